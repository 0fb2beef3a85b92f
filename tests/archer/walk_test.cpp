// Walking: the joystick's virtual axes, the input control's move and the motor's figures.
#include <cmath>

#include "archer/Joystick.h"
#include "archer/ThirdPersonCharacter.h"
#include "archer/ThirdPersonUserControl.h"
#include "in_level_world.h"

namespace {

using namespace archer_test;

// The knob's rest position in pixels. A drag has to start here for the touch to land on the knob,
// and the knob must return to exactly this point when let go.
constexpr glm::vec2 kKnob{240, 240};

// Fixture with the archer looked up once after the load. The pointer belongs to the world and
// holds as long as the archer is not destroyed.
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

    // Read from the input and not from the joystick, so these show what a user of the axes gets,
    // including 0 for an axis that is not registered.
    float h() { return w.input.axis("Horizontal"); }
    float v() { return w.input.axis("Vertical"); }
    // The touch goes down and gets a frame of its own before it moves, so the knob has taken it by
    // the time the move arrives.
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
    // With x before z in atan2, 0 faces +z and a positive yaw turns towards +x: a forward of (1,
    // 0, 0) gives 90. The result lies between -180 and 180.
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
    // An axis is the offset over 218 pixels, so 109 gives 0.5. The limit is on the length, not on
    // each axis: (300, 300) is 424 long, is pulled back to 218 and gives 0.70711 on both.
    // Fractions of a pixel are dropped towards zero, so 50.7 counts as 50 and -20.9 as -20.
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
    // The new joystick tries to register as soon as it is added; no frame runs before the log is
    // checked. Its claim fails with an error and the first registration stays in force.
    second.add_component<Joystick>();
    EXPECT_TRUE(log.contains(engine::LogLevel::error,
                             "There is already a virtual axis named Horizontal registered."));
    drag(kKnob + glm::vec2(109, 0));
    EXPECT_NEAR(h(), 0.5f, 1e-3f) << "the first keeps feeding it";
    lift(kKnob + glm::vec2(109, 0));
}

TEST_F(WalkTest, OnlyHorizontalLeavesTheVerticalAxisUnfed) {
    auto& knob = w.get<Joystick>("JoystickCnob");
    // Axes are registered when the joystick is enabled and removed when it is disabled, so the
    // choice of axes is changed in between, and the second enabling registers Horizontal alone.
    knob.set_enabled(false);
    EXPECT_FALSE(w.input.virtual_input().axis_exists("Horizontal")) << "removed on disable";
    knob.axesToUse = Joystick::AxisOption::OnlyHorizontal;
    knob.set_enabled(true);
    EXPECT_FALSE(w.input.virtual_input().axis_exists("Vertical"));
    // Moves the knob up as well, so a vertical value of 0 is due to the missing axis. The offset
    // is 154 long, inside the range of 218, which leaves the horizontal at 109 / 218 = 0.5.
    drag(kKnob + glm::vec2(109, 109));
    EXPECT_NEAR(h(), 0.5f, 1e-3f);
    EXPECT_EQ(v(), 0.0f);
    lift(kKnob);
}

TEST_F(WalkTest, FullForwardWalksThreeUnitsASecondWithoutTurning) {
    auto& motor = w.get<ThirdPersonCharacter>("sd_Archer");
    // Writes the axis directly, without the knob. The value holds over the following frames until
    // it is set again.
    w.input.virtual_input().set_axis("Vertical", 1.0f);
    const glm::vec3 from = archer->position();
    w.run(1.0f);
    EXPECT_FLOAT_EQ(motor.m_ForwardAmount, 1.0f);
    EXPECT_NEAR(motor.m_TurnAmount, 0.0f, 1e-5f);
    EXPECT_TRUE(motor.m_IsGrounded);
    // The whole distance and its z part are both near 3, which leaves no room for a real drift
    // sideways or upwards.
    EXPECT_NEAR(glm::distance(archer->position(), from), 3.0f, 0.08f);
    EXPECT_NEAR(archer->position().z - from.z, 3.0f, 0.08f);
    EXPECT_NEAR(yaw(), 0.0f, 1e-3f);
    EXPECT_GT(w.get<engine::AnimatorComponent>("sd_Archer").get_float("Forward"), 0.9f);
}

TEST_F(WalkTest, StickBackWalksBackWithoutTurning) {
    auto& motor = w.get<ThirdPersonCharacter>("sd_Archer");
    w.input.virtual_input().set_axis("Vertical", -1.0f);
    w.run(1.0f);
    EXPECT_FLOAT_EQ(motor.m_ForwardAmount, -1.0f);
    EXPECT_EQ(motor.m_TurnAmount, 0.0f);
    EXPECT_NEAR(archer->position().z, -3.0f, 0.1f);
    EXPECT_NEAR(yaw(), 0.0f, 1e-3f);
    // The motor's amount is negative when walking back, but the animator's Forward is still
    // positive.
    EXPECT_GT(w.get<engine::AnimatorComponent>("sd_Archer").get_float("Forward"), 0.9f) << "the walk plays";
}

TEST_F(WalkTest, ShiftHalvesTheMoveAndAimingStopsIt) {
    auto& motor = w.get<ThirdPersonCharacter>("sd_Archer");
    w.input.virtual_input().set_axis("Vertical", 1.0f);
    w.input.push(engine::InputEvent::key_down(engine::Key::left_shift));
    w.run(0.2f);
    EXPECT_FLOAT_EQ(motor.m_ForwardAmount, 0.5f);
    w.input.push(engine::InputEvent::key_up(engine::Key::left_shift));
    w.gm().isAiming = true;
    // The axis still asks for full speed here. The short run lets the walk come to rest before the
    // position is taken, since the comparison below is exact.
    w.run(0.1f);
    const glm::vec3 at = archer->position();
    w.run(0.5f);
    EXPECT_EQ(motor.m_ForwardAmount, 0.0f);
    EXPECT_EQ(archer->position(), at);
}

TEST_F(WalkTest, ArrowKeysWalkToo) {
    w.input.push(engine::InputEvent::key_down(engine::Key::up));
    w.run(0.5f);
    // Half a second at 3 units a second, from a start at z = 0.
    EXPECT_NEAR(archer->position().z, 1.5f, 0.1f);
    w.input.push(engine::InputEvent::key_up(engine::Key::up));
    w.frames(1);
}

TEST_F(WalkTest, TheArcherKeepsToTheGroundOverASlope) {
    engine::Object& ramp = w.world.create_object("Patch_Ramp");
    ramp.set_position({0, 0, 6});
    // A negative tilt about x lifts the far end, so the ramp rises along +z.
    ramp.set_euler_angles({-10, 0, 0});
    ramp.add_component<engine::BoxCollider>().set_size({10, 0.2f, 8});
    w.input.virtual_input().set_axis("Vertical", 1.0f);
    w.run(2.0f);
    const float z = archer->position().z;
    EXPECT_GT(z, 4.0f);
    // Height of the ramp's top at the archer's z: half its 0.2 thickness measured straight up, 0.1
    // / cos 10°, plus the rise from its centre at z = 6. That is about 0.10 at z = 6 and 0.18 more
    // for each unit further on.
    const float surface = 0.1f / std::cos(glm::radians(10.0f)) + std::tan(glm::radians(10.0f)) * (z - 6.0f);
    EXPECT_NEAR(archer->position().y, surface, 0.15f);
}

// Walking through the character controller: scenery blocks, a low step is climbed, a slope
// steeper than the limit is not.
struct BlockCase {
    const char* what;
    glm::vec3 at;    // box centre
    glm::vec3 size;  // box size
    float tilt;      // degrees about x (a ramp rising along +z)
    float max_z;     // the archer stays short of this
    float min_z;     // and gets at least this far
    float max_y;     // and no higher than this
};

TEST_F(WalkTest, SceneryAndSteepSlopesBlockTheWalkAndLowStepsAreClimbed) {
    // The block's near face is at 1.5 and the archer is held 0.3 short of it, at about 1.2. The
    // low step is 0.2 high and must be crossed past its far side at 2.5. The steep ramp's top
    // comes out of the ground at 4 - 0.1 / sin 55°, about 3.88, so the archer must stop near there
    // without gaining height.
    const BlockCase cases[] = {
        {"Stone_Block", {0, 0.5f, 2.0f}, {2, 1, 1}, 0.0f, 1.5f - 0.3f + 0.05f, 1.5f - 0.3f - 0.1f, 0.05f},
        {"Cylinder_Low", {0, 0.1f, 2.0f}, {2, 0.2f, 1}, 0.0f, 10.0f, 2.5f, 0.25f},
        {"Mount_Steep", {0, 0, 4.0f}, {6, 0.2f, 8}, -55.0f, 3.9f, 3.3f, 0.1f},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the origin and, with the identity rotation, facing +z, since the limits in the
        // table are measured from there.
        archer->set_position({0, 0, 0});
        archer->set_rotation(glm::quat(1, 0, 0, 0));
        engine::Object& block = w.world.create_object(c.what);
        block.set_position(c.at);
        block.set_euler_angles({c.tilt, 0, 0});
        block.add_component<engine::BoxCollider>().set_size(c.size);
        w.frames(1);
        w.input.virtual_input().set_axis("Vertical", 1.0f);
        w.run(3.0f);
        // The axis keeps its value, so without this the archer would walk on into the next case.
        w.input.virtual_input().set_axis("Vertical", 0.0f);
        w.frames(2);
        const glm::vec3 at = archer->position();
        EXPECT_LT(at.z, c.max_z);
        EXPECT_GT(at.z, c.min_z);
        EXPECT_LT(at.y, c.max_y);
        EXPECT_NEAR(at.x, 0.0f, 0.01f) << "blocked straight on, not pushed aside";
        w.world.destroy(block);
        w.frames(1);
    }
}

}  // namespace

// The stick steers the archer of the level itself (its camera rides on it, framed a little to
// the side): forward walks straight, a side stick turns at a bounded steady rate and stops
// turning when let go, back walks back.
namespace {

using namespace archer_test;

// Both limits at zero mark a case that must not turn but walk along its forward; otherwise they
// bound the turning rate.
struct SteerCase {
    float h, v;
    float min_rate, max_rate;  // degrees a second, right positive
};

TEST(Steering, ForwardWalksStraightSidewaysTurnsSteadilyAndStopsOnRelease) {
    InLevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    // Clears the level's zombies away so that they cannot get in the archer's path; entries
    // without an object are skipped.
    for (auto& z : GameManager::ZombieToShoot)
        if (z) lw.world->destroy(*z);
    lw.run(0.5f);
    engine::Object& archer = lw.find("sd_Archer");
    auto yaw = [&] {
        const glm::vec3 f = archer.forward();
        return glm::degrees(std::atan2(f.x, f.z));
    };
    // Yaw jumps between 180 and -180, so a plain difference can be a full circle out: from 170 to
    // -170 it gives -340 for a turn of 20 degrees.
    auto turned = [&](float from) { return Wrap180(yaw() - from); };
    engine::VirtualInput& axes = lw.input_ptr->virtual_input();
    const SteerCase cases[] = {
        {0.0f, 1.0f, 0.0f, 0.0f},    {1.0f, 0.0f, 45.0f, 120.0f}, {-1.0f, 0.0f, -120.0f, -45.0f},
        {0.7f, 0.7f, 30.0f, 150.0f}, {0.0f, -1.0f, 0.0f, 0.0f},
    };
    for (const SteerCase& c : cases) {
        SCOPED_TRACE("stick " + std::to_string(c.h) + ", " + std::to_string(c.v));
        // Each case begins where the last one left the archer, so position and heading are noted
        // before the stick moves and the results are taken relative to them.
        const glm::vec3 from = archer.position();
        const glm::vec3 ahead = archer.forward();
        axes.set_axis("Horizontal", c.h);
        axes.set_axis("Vertical", c.v);
        lw.run(0.2f);  // the turn settles in
        const float y0 = yaw();
        // Two half-second windows give two rates to compare. Even the highest limit, 150 degrees a
        // second, turns 75 degrees in a window, well below the 180 at which a wrapped difference
        // becomes ambiguous.
        lw.run(0.5f);
        const float first = turned(y0) / 0.5f;
        const float y1 = yaw();
        lw.run(0.5f);
        const float second = turned(y1) / 0.5f;
        if (c.min_rate == 0.0f && c.max_rate == 0.0f) {
            EXPECT_NEAR(first, 0.0f, 0.05f);
            EXPECT_NEAR(second, 0.0f, 0.05f);
            // The part of the move along the starting forward, laid flat. The stick was held for
            // 0.2 + 0.5 + 0.5 = 1.2 s at 3 units a second, so 3.6 is expected, and -3.6 with the
            // stick back.
            const float along =
                glm::dot(archer.position() - from, glm::normalize(glm::vec3(ahead.x, 0, ahead.z)));
            EXPECT_NEAR(along, 3.6f * c.v, 0.3f) << "walks along its own forward";
        } else {
            EXPECT_GE(first, c.min_rate);
            EXPECT_LE(first, c.max_rate);
            EXPECT_NEAR(second, first, std::abs(first) * 0.02f) << "a steady rate";
        }
        axes.set_axis("Horizontal", 0.0f);
        axes.set_axis("Vertical", 0.0f);
        // Two frames for the released stick to take effect before the yaw is noted.
        lw.frames(2);
        const float let_go = yaw();
        lw.run(0.5f);
        EXPECT_NEAR(turned(let_go), 0.0f, 0.01f) << "stops turning when let go";
    }
}

}  // namespace
