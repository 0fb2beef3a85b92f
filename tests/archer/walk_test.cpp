// Walking: the joystick's virtual axes, the input control's move and the motor's figures.
#include <cmath>

#include "archer/Joystick.h"
#include "archer/ThirdPersonCharacter.h"
#include "archer/ThirdPersonUserControl.h"
#include "archer_world.h"

namespace {

using namespace archer_test;

constexpr glm::vec2 kKnob{240, 240};

struct WalkTest : testing::Test {
    ArcherWorld w;
    engine::Object* archer = nullptr;

    void SetUp() override {
        engine::set_log_console(false);
        w.load(kRange);
        w.frames(2);
        archer = &w.find("sd_Archer");
    }
    void TearDown() override { engine::set_log_console(true); }

    float h() { return w.input.axis("Horizontal"); }
    float v() { return w.input.axis("Vertical"); }
    void drag(glm::vec2 to) {
        w.down(kKnob);
        w.frames(1);
        w.move(to);
        w.frames(1);
    }
    void lift(glm::vec2 at) {
        w.up(at);
        w.frames(1);
    }
    float yaw() {
        const glm::vec3 f = archer->forward();
        return glm::degrees(std::atan2(f.x, f.z));
    }
};

struct StickCase {
    glm::vec2 offset;  // from the knob's rest, pixels
    float h, v;
};

TEST_F(WalkTest, TheKnobFeedsBothAxesWithinItsRange) {
    const StickCase cases[] = {
        {{109, 0}, 0.5f, 0.0f},           {{0, 109}, 0.0f, 0.5f},
        {{-218, 0}, -1.0f, 0.0f},         {{0, -500}, 0.0f, -1.0f},
        {{300, 300}, 0.70711f, 0.70711f}, {{50.7f, -20.9f}, 50.0f / 218, -20.0f / 218},
    };
    for (const StickCase& c : cases) {
        drag(kKnob + c.offset);
        EXPECT_NEAR(h(), c.h, 1e-3f) << c.offset.x << "," << c.offset.y;
        EXPECT_NEAR(v(), c.v, 1e-3f) << c.offset.x << "," << c.offset.y;
        const glm::vec3 knob = w.find("JoystickCnob").position();
        EXPECT_LE(glm::length(glm::vec2(knob) - kKnob), 218.0f + 1e-3f);
        lift(kKnob + c.offset);
        EXPECT_EQ(h(), 0.0f);
        EXPECT_EQ(v(), 0.0f);
        EXPECT_EQ(glm::vec2(w.find("JoystickCnob").position()), kKnob) << "back to rest";
    }
    EXPECT_FALSE(w.gm().isAiming) << "a touch on the knob does not aim";
}

TEST_F(WalkTest, AnAxisNameIsRegisteredOnce) {
    engine::LogCapture log;
    engine::Object& second = w.world.create_object("SecondKnob");
    second.add_component<Joystick>();
    EXPECT_TRUE(log.contains(engine::LogLevel::error,
                             "There is already a virtual axis named Horizontal registered."));
    drag(kKnob + glm::vec2(109, 0));
    EXPECT_NEAR(h(), 0.5f, 1e-3f) << "the first keeps feeding it";
    lift(kKnob + glm::vec2(109, 0));
}

TEST_F(WalkTest, OnlyHorizontalLeavesTheVerticalAxisUnfed) {
    auto& knob = w.get<Joystick>("JoystickCnob");
    knob.set_enabled(false);
    EXPECT_FALSE(w.input.virtual_input().axis_exists("Horizontal")) << "removed on disable";
    knob.axesToUse = Joystick::AxisOption::OnlyHorizontal;
    knob.set_enabled(true);
    EXPECT_FALSE(w.input.virtual_input().axis_exists("Vertical"));
    drag(kKnob + glm::vec2(109, 109));
    EXPECT_NEAR(h(), 0.5f, 1e-3f);
    EXPECT_EQ(v(), 0.0f);
    lift(kKnob);
}

TEST_F(WalkTest, FullForwardWalksThreeUnitsASecondWithoutTurning) {
    auto& motor = w.get<ThirdPersonCharacter>("sd_Archer");
    w.input.virtual_input().set_axis("Vertical", 1.0f);
    const glm::vec3 from = archer->position();
    w.run(1.0f);
    EXPECT_FLOAT_EQ(motor.m_ForwardAmount, 1.0f);
    EXPECT_NEAR(motor.m_TurnAmount, 0.0f, 1e-5f);
    EXPECT_TRUE(motor.m_IsGrounded);
    EXPECT_NEAR(glm::distance(archer->position(), from), 3.0f, 0.08f);
    EXPECT_NEAR(archer->position().z - from.z, 3.0f, 0.08f);
    EXPECT_NEAR(yaw(), 0.0f, 1e-3f);
    EXPECT_GT(w.get<engine::AnimatorComponent>("sd_Archer").get_float("Forward"), 0.9f);
}

TEST_F(WalkTest, StickBackTurnsAboutThreeHundredSeventySevenDegreesASecond) {
    auto& motor = w.get<ThirdPersonCharacter>("sd_Archer");
    w.input.virtual_input().set_axis("Vertical", -1.0f);
    w.frames(3);
    const float before = yaw();
    const std::int64_t steps0 = w.world.fixed_step_count();
    w.frames(3);
    const float turned = yaw() - before;
    const auto steps = static_cast<float>(w.world.fixed_step_count() - steps0);
    EXPECT_FLOAT_EQ(motor.m_ForwardAmount, 1.0f);
    EXPECT_NEAR(motor.m_TurnAmount, glm::pi<float>() / 3.0f, 1e-4f);
    EXPECT_NEAR(turned / (steps * 0.02f), 360.0f * glm::pi<float>() / 3.0f, 1.0f);
}

TEST_F(WalkTest, ShiftHalvesTheMoveAndAimingStopsIt) {
    auto& motor = w.get<ThirdPersonCharacter>("sd_Archer");
    w.input.virtual_input().set_axis("Vertical", 1.0f);
    w.input.push(engine::InputEvent::key_down(engine::Key::left_shift));
    w.run(0.2f);
    EXPECT_FLOAT_EQ(motor.m_ForwardAmount, 0.5f);
    w.input.push(engine::InputEvent::key_up(engine::Key::left_shift));
    w.gm().isAiming = true;
    w.run(0.1f);
    const glm::vec3 at = archer->position();
    w.run(0.5f);
    EXPECT_EQ(motor.m_ForwardAmount, 0.0f);
    EXPECT_EQ(archer->position(), at);
}

TEST_F(WalkTest, ArrowKeysWalkToo) {
    w.input.push(engine::InputEvent::key_down(engine::Key::up));
    w.run(0.5f);
    EXPECT_NEAR(archer->position().z, 1.5f, 0.1f);
    w.input.push(engine::InputEvent::key_up(engine::Key::up));
    w.frames(1);
}

TEST_F(WalkTest, TheArcherKeepsToTheGroundOverASlope) {
    engine::Object& ramp = w.world.create_object("Patch_Ramp");
    ramp.set_position({0, 0, 6});
    ramp.set_euler_angles({-10, 0, 0});
    ramp.add_component<engine::BoxCollider>().set_size({10, 0.2f, 8});
    w.input.virtual_input().set_axis("Vertical", 1.0f);
    w.run(2.0f);
    const float z = archer->position().z;
    EXPECT_GT(z, 4.0f);
    const float surface = 0.1f / std::cos(glm::radians(10.0f)) + std::tan(glm::radians(10.0f)) * (z - 6.0f);
    EXPECT_NEAR(archer->position().y, surface, 0.15f);
}

}  // namespace
