// The look control (clamp, first-frame rule, the turn back after a shot, a second finger) and
// the layout of the in-level controls for the screen.
#include <glm/gtc/quaternion.hpp>

#include "archer/Joystick.h"
#include "archer_world.h"

namespace {

using namespace archer_test;

constexpr glm::vec2 kCentre{960, 540};

struct ClampCase {
    float angle, min, max, result;
};

TEST(ClampAngle, WrapsOnceThenClamps) {
    const ClampCase cases[] = {
        {-370, -360, 360, -10}, {370, -360, 360, 10},  {-720, -360, 360, -360}, {725, -360, 360, 360},
        {25, -20, 20, 20},      {-25, -20, 20, -20},   {0, -20, 20, 0},         {361, -20, 20, 1},
        {-361, -20, 20, -1},    {360, -360, 360, 360}, {-360, -360, 360, -360}, {12.5f, -20, 20, 12.5f},
    };
    for (const ClampCase& c : cases)
        EXPECT_FLOAT_EQ(MouseLook::ClampAngle(c.angle, c.min, c.max), c.result) << c.angle;
}

struct LookTest : testing::Test {
    ArcherWorld w;
    engine::Object* archer = nullptr;
    MouseLook* look = nullptr;

    void SetUp() override {
        engine::set_log_console(false);
        w.load(kRange);
        w.frames(2);
        w.gm().ArrowLeft = w.gm().ArrowTotalCount = 10;
        archer = &w.find("sd_Archer");
        look = archer->get_component<MouseLook>();
    }
    void TearDown() override { engine::set_log_console(true); }

    float yaw() {
        const glm::vec3 f = archer->forward();
        return glm::degrees(std::atan2(f.x, f.z));
    }
    float pitch() {
        const glm::vec3 f = archer->forward();
        return glm::degrees(std::asin(glm::clamp(f.y, -1.0f, 1.0f)));
    }
    // 1 pixel is 0.002 axis units at 1080 pixels high: 0.05 degrees of yaw or of pitch.
    void drag_to(glm::vec2 p) {
        w.move(p);
        w.frames(1);
    }
};

TEST_F(LookTest, DraggingTurnsOnlyWhileTheAimIsHeld) {
    w.gm().ArrowLeft = 0;  // a refused press does not aim
    w.down(kCentre);
    w.frames(1);
    drag_to(kCentre + glm::vec2(300, 0));
    EXPECT_NEAR(yaw(), 0.0f, 1e-3f);
    w.up(kCentre + glm::vec2(300, 0));
    w.frames(1);
}

TEST_F(LookTest, YawAndPitchFollowTheFingerAndThePitchStopsAtTwentyDegrees) {
    w.down({960, 100});
    w.frames(2);
    drag_to({1260, 100});
    EXPECT_NEAR(yaw(), 15.0f, 0.05f);
    drag_to({1260, 350});
    EXPECT_NEAR(pitch(), 12.5f, 0.05f) << "dragging up raises the aim";
    drag_to({1260, 1050});
    EXPECT_NEAR(pitch(), 20.0f, 0.05f);
    EXPECT_FLOAT_EQ(look->rotationY, 20.0f);
    drag_to({1260, 50});
    EXPECT_NEAR(pitch(), -20.0f, 0.05f);
    drag_to({1260, 2000});  // off the screen: ignored
    EXPECT_NEAR(pitch(), -20.0f, 0.05f);
}

TEST_F(LookTest, TheFirstHeldFrameAfterAPressAppliesNoRotation) {
    w.down(kCentre);
    w.move(kCentre + glm::vec2(200, 100));  // moved in the press's own frame
    w.frames(1);
    EXPECT_NEAR(yaw(), 0.0f, 1e-3f);
    EXPECT_FALSE(MouseLook::bVeryBegin);
    // The flag is what guards it: set again, the next movement is dropped whatever its size.
    MouseLook::bVeryBegin = true;
    engine::LogCapture log;
    drag_to(kCentre + glm::vec2(700, 100));
    EXPECT_NEAR(yaw(), 0.0f, 1e-3f);
    EXPECT_TRUE(log.contains("=============Very Beginning ================="));
    drag_to(kCentre + glm::vec2(800, 100));
    EXPECT_NEAR(yaw(), 5.0f, 0.05f);
}

TEST_F(LookTest, HalfASecondAfterAShotTheArcherIsLevelAndKeepsTheShotsYaw) {
    w.down(kCentre);
    w.frames(2);
    drag_to(kCentre + glm::vec2(-250, 300));
    const float shot_yaw = yaw();
    EXPECT_NEAR(shot_yaw, -12.5f, 0.05f);
    EXPECT_NEAR(pitch(), 15.0f, 0.05f);
    w.up(kCentre + glm::vec2(-250, 300));
    w.frames(1);
    w.run(0.4f);
    EXPECT_NEAR(pitch(), 15.0f, 0.05f);
    EXPECT_TRUE(w.get<engine::AnimatorComponent>("sd_Archer").get_bool("isShoot"));
    w.run(0.2f);
    EXPECT_NEAR(pitch(), 0.0f, 0.01f);
    EXPECT_NEAR(yaw(), shot_yaw, 0.05f);
    EXPECT_FALSE(w.get<engine::AnimatorComponent>("sd_Archer").get_bool("isShoot"));
    EXPECT_EQ(look->rotationX, 0.0f);
    EXPECT_EQ(look->rotationY, 0.0f);

    // The next aim starts from the shot's yaw: yaw accumulates across shots.
    w.run(3.0f);
    w.down(kCentre);
    w.frames(2);
    drag_to(kCentre + glm::vec2(-100, 0));
    EXPECT_NEAR(yaw(), shot_yaw - 5.0f, 0.05f);
    w.up(kCentre + glm::vec2(-100, 0));
    w.frames(1);
}

TEST_F(LookTest, ASecondFingerSuspendsTheLook) {
    w.down(kCentre);
    w.frames(2);
    w.down({1500, 900}, 7);
    w.frames(1);
    drag_to(kCentre + glm::vec2(300, 0));
    EXPECT_NEAR(yaw(), 0.0f, 1e-3f);
    w.up({1500, 900}, 7);
    w.frames(1);
    drag_to(kCentre + glm::vec2(400, 0));
    EXPECT_NEAR(yaw(), 5.0f, 0.05f);
}

// Yaw and pitch turn at one rate per share of the screen, set in one place; on a phone-sized
// screen a head 50 m away is a few pixels of drag wide, so it can be reached by a small move.
TEST_F(LookTest, YawAndPitchTurnAtOneRateAndAFarHeadIsAFewPixelsOfDrag) {
    struct ScreenCase {
        glm::vec2 size;
        float drag;  // a share of the screen's height
    };
    const ScreenCase screens[] = {{{1920, 1080}, 0.1f}, {{2340, 1080}, 0.1f}, {{1280, 720}, 0.1f}};
    float turned_first = 0.0f;
    for (const ScreenCase& c : screens) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.size.x)) + "x" +
                     std::to_string(static_cast<int>(c.size.y)));
        w.set_screen(c.size);
        const glm::vec2 centre = c.size * 0.5f;
        const float px = c.drag * c.size.y;
        w.down(centre);
        w.frames(2);
        drag_to(centre + glm::vec2(px, 0));
        const float yawed = yaw();
        drag_to(centre + glm::vec2(px, px));
        const float pitched = pitch();
        w.up(centre + glm::vec2(px, px));
        w.frames(1);
        EXPECT_NEAR(pitched, yawed, 0.05f) << "one rate for yaw and pitch";
        if (turned_first == 0.0f) turned_first = yawed;
        EXPECT_NEAR(yawed, turned_first, 0.05f) << "the same share of any screen turns the same";
        // A head (0.25 m) at 50 m, in pixels of drag on this screen.
        const float head_degrees = glm::degrees(2.0f * std::atan(0.125f / 50.0f));
        const float head_pixels = head_degrees / (yawed / px);
        EXPECT_GE(head_pixels, 3.0f);
        EXPECT_LE(head_pixels, 12.0f);
        w.run(3.6f);
        archer->set_rotation(glm::quat(1, 0, 0, 0));
        w.frames(1);
    }
    // The one setting turns both.
    MouseLook::AimDragRate = 50.0f;
    w.set_screen({1920, 1080});
    w.down(kCentre);
    w.frames(2);
    drag_to(kCentre + glm::vec2(108, 108));
    EXPECT_NEAR(yaw(), 2.0f * turned_first, 0.1f);
    EXPECT_NEAR(pitch(), 2.0f * turned_first, 0.1f);
    w.up(kCentre + glm::vec2(108, 108));
    w.frames(1);
}

// The player's aim sensitivity multiplies the drag rate of both axes; inverting the aim turns
// the vertical drag around. A drag of 300 right and 100 up is 15 and 5 degrees at 1x.
TEST(LookSettings, SensitivityScalesAndInversionReversesThePitch) {
    struct Case {
        float sensitivity;
        bool invert;
        float yaw, pitch;
    };
    const Case cases[] = {
        {1.0f, false, 15.0f, 5.0f},  {2.0f, false, 30.0f, 10.0f}, {0.25f, false, 3.75f, 1.25f},
        {4.0f, false, 60.0f, 20.0f},  // the pitch still stops at 20 degrees
        {1.0f, true, 15.0f, -5.0f},  {0.5f, true, 7.5f, -2.5f},   {4.0f, true, 60.0f, -20.0f},
    };
    engine::set_log_console(false);
    for (const Case& c : cases) {
        ArcherWorld w;
        PlayerSettings::current().aimSensitivity = c.sensitivity;
        PlayerSettings::current().invertAim = c.invert;
        w.load(kRange);
        w.frames(2);
        w.gm().ArrowLeft = w.gm().ArrowTotalCount = 10;
        engine::Object& archer = w.find("sd_Archer");
        w.down({960, 400});
        w.frames(2);
        w.move({1260, 500});
        w.frames(1);
        const glm::vec3 f = archer.forward();
        EXPECT_NEAR(glm::degrees(std::atan2(f.x, f.z)), c.yaw, 0.05f)
            << c.sensitivity << (c.invert ? " inverted" : "");
        EXPECT_NEAR(glm::degrees(std::asin(glm::clamp(f.y, -1.0f, 1.0f))), c.pitch, 0.05f)
            << c.sensitivity << (c.invert ? " inverted" : "");
        w.up({1260, 500});
        w.frames(1);
    }
    engine::set_log_console(true);
}

// Left-handed: the joystick sits in the lower-right corner as far from the edge as it was from
// the left one, and walking with it still reads the knob against its (mirrored) rest.
TEST(Layout, LeftHandedMirrorsTheJoystick) {
    engine::set_log_console(false);
    for (const bool left : {false, true}) {
        ArcherWorld w({1920, 1080});
        PlayerSettings::current().leftHanded = left;
        w.load(kRange);
        w.frames(1);
        const float x = left ? 1920.0f - 240.0f : 240.0f;
        for (const char* name : {"JoystickBackground", "JoystickCnob"}) {
            EXPECT_NEAR(w.find(name).position().x, x, 1e-3f) << name << (left ? " left-handed" : "");
            EXPECT_NEAR(w.find(name).position().y, 240.0f, 1e-3f) << name;
        }
        auto& knob = w.get<Joystick>("JoystickCnob");
        EXPECT_NEAR(knob.m_StartPos.x, x, 1e-3f);
        w.down({x, 240});
        w.frames(1);
        w.move({x + 100, 240});
        w.frames(1);
        EXPECT_NEAR(w.input.virtual_input().axis("Horizontal"), 100.0f / 218.0f, 1e-3f);
        w.up({x + 100, 240});
        w.frames(1);
    }
    engine::set_log_console(true);
}

TEST(Layout, LandscapeFiguresAt1920x1080) {
    engine::set_log_console(false);
    engine::LogCapture log;
    ArcherWorld w({1920, 1080});
    GlobalData::gMusicVolumeRate = 0.3f;
    w.load(kRange);
    w.frames(1);
    auto& setup = w.get<SetupButtonSize>("AimControls");
    EXPECT_NEAR(SetupButtonSize::tmpScale, 480.0f / 220.0f, 1e-5f);
    EXPECT_TRUE(log.contains("tmpScale=2.18182"));
    EXPECT_FLOAT_EQ(setup.PredictScale, 2.7f);
    EXPECT_FLOAT_EQ(setup.ReportScale, 1.875f);
    EXPECT_FLOAT_EQ(setup.ScrSizeX, 1920.0f);
    EXPECT_FLOAT_EQ(setup.ScrSizeY, 1080.0f);
    for (const char* name : {"JoystickBackground", "JoystickCnob"}) {
        engine::Object& o = w.find(name);
        EXPECT_NEAR(o.local_scale().x, 2.1818f, 1e-3f) << name;
        EXPECT_NEAR(o.position().x, 240.0f, 1e-3f) << name;
        EXPECT_NEAR(o.position().y, 240.0f, 1e-3f) << name;
    }
    EXPECT_EQ(w.find("PredictHit").local_scale(), glm::vec3(0.0f));
    EXPECT_EQ(w.find("Report").local_scale(), glm::vec3(0.0f));
    const engine::UiBox aim = w.get<engine::UiRect>("BigAimButton").screen_rect();
    EXPECT_NEAR(aim.min.x, 0.0f, 1e-2f);
    EXPECT_NEAR(aim.min.y, 0.0f, 1e-2f);
    EXPECT_NEAR(aim.max.x, 1920.0f, 1e-2f);
    EXPECT_NEAR(aim.max.y, 1080.0f, 1e-2f);
    EXPECT_EQ(aim.center(), glm::vec2(960, 540));
    EXPECT_FLOAT_EQ(w.get<engine::AudioSource>("Music").volume, 0.3f);
    EXPECT_EQ(w.get<Joystick>("JoystickCnob").MovementRange, 218);
    EXPECT_EQ(w.get<MouseLook>("sd_Archer").MotionStartingArea.max, glm::vec2(1920, 1080));
    engine::set_log_console(true);
}

TEST(Layout, PortraitKeepsTheSceneScalesAndCentresTheJoystickLower) {
    engine::set_log_console(false);
    ArcherWorld w({1080, 1920});
    w.load(kRange);
    w.frames(1);
    auto& setup = w.get<SetupButtonSize>("AimControls");
    EXPECT_NEAR(SetupButtonSize::tmpScale, 540.0f / 220.0f, 1e-5f);
    EXPECT_FLOAT_EQ(setup.PredictScale, 1.0f);
    EXPECT_FLOAT_EQ(setup.ReportScale, 1.0f);
    EXPECT_EQ(w.find("PredictHit").local_scale(), glm::vec3(1.0f)) << "not hidden here";
    EXPECT_NEAR(w.find("JoystickBackground").position().x, 810.0f, 1e-3f);
    EXPECT_NEAR(w.find("JoystickBackground").position().y, 270.0f, 1e-3f);
    EXPECT_NEAR(w.find("JoystickCnob").position().x, 810.0f, 1e-3f);
    const engine::UiBox aim = w.get<engine::UiRect>("BigAimButton").screen_rect();
    EXPECT_NEAR(aim.max.x - aim.min.x, 1080.0f, 1e-2f);
    EXPECT_NEAR(aim.max.y - aim.min.y, 1920.0f, 1e-2f);
    engine::set_log_console(true);
}

}  // namespace
