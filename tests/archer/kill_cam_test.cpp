// The kill cam: quarter speed for the last 0.6 s of a killing arrow's flight of more than 20 m,
// then normal time; a tap skips it; never on a miss, a short kill or while a panel is open; the
// level clock keeps counting game seconds.
#include <gtest/gtest.h>

#include "kill_shot.h"

namespace {

using namespace archer_test;

TEST(KillCam, ScaleFollowsTheSightOfTheHit) {
    const struct {
        const char* what;
        KillCamSight sight;
        bool panel, skipped;
        float scale;
    } cases[] = {
        {"a kill 0.6 s ahead after 20.1 m", {true, 0.6f, 20.1f}, false, false, 0.25f},
        {"a kill a step ahead", {true, 0.01f, 45.0f}, false, false, 0.25f},
        {"a kill at the hit itself", {true, 0.0f, 45.0f}, false, false, 0.25f},
        {"a kill 0.61 s ahead: not yet", {true, 0.61f, 45.0f}, false, false, 1.0f},
        {"a kill after exactly 20 m: not longer", {true, 0.3f, 20.0f}, false, false, 1.0f},
        {"a kill after 19.9 m", {true, 0.3f, 19.9f}, false, false, 1.0f},
        {"a miss 0.3 s ahead", {false, 0.3f, 45.0f}, false, false, 1.0f},
        {"a kill with a panel open", {true, 0.3f, 45.0f}, true, false, 1.0f},
        {"a kill skipped by a tap", {true, 0.3f, 45.0f}, false, true, 1.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(KillCamScale(c.sight, c.panel, c.skipped), c.scale) << c.what;
}

// What one shot did with time, frame by frame from its release to its hit.
struct Watch {
    int slowFrames = 0;       // frames run at quarter speed
    double slowFrom = -1.0;   // game time when the slow motion began
    double hitAt = -1.0;      // game time of the frame that counted the kill
    float scaleAtHit = 0.0f;  // the scale the frame after the hit ran at
    bool otherScale = false;  // a scale other than 1 and 0.25 was seen
};

enum class During { nothing, tap, pause, pauseMid };

bool Logged(const engine::LogCapture& log, std::string_view start) {
    for (const auto& e : log.entries())
        if (e.text.rfind(start, 0) == 0) return true;
    return false;
}

Watch Fly(KillShot& k, During during, float seconds = 3.2f) {
    Watch w;
    const int killed = k.lw.gm().ZombieKilled;
    const double end = k.lw.world->time().time + seconds;
    bool tapped = false;
    if (during == During::pause) UIEvents::instance->GameScenePauseButton();
    k.Release();
    while (k.lw.world->time().time < end) {
        const bool wasHit = w.hitAt >= 0.0;
        k.lw.frames(1);
        const float scale = k.Scale();
        if (wasHit && w.scaleAtHit == 0.0f) w.scaleAtHit = scale;
        if (scale == KillCam::kSlowScale) {
            ++w.slowFrames;
            if (w.slowFrom < 0.0) w.slowFrom = k.lw.world->time().time;
            if (during == During::tap && !tapped && w.slowFrames == 20) {
                // A finger anywhere: it lands on the full-screen aim control.
                k.lw.input_ptr->push(engine::InputEvent::down({700.0f, 500.0f}));
                k.lw.ui->push({engine::PointerPhase::down, 0, {700.0f, 500.0f}});
                k.lw.frames(1);
                k.lw.input_ptr->push(engine::InputEvent::up({700.0f, 500.0f}));
                k.lw.ui->push({engine::PointerPhase::up, 0, {700.0f, 500.0f}});
                tapped = true;
            }
            if (during == During::pauseMid && w.slowFrames == 20) UIEvents::instance->GameScenePauseButton();
        } else if (scale != 1.0f) {
            w.otherScale = true;
        }
        if (!wasHit && k.lw.gm().ZombieKilled > killed) w.hitAt = k.lw.world->time().time;
    }
    return w;
}

TEST(KillCam, AFarKillSlowsItsLastSixTenthsThenTimeRunsOn) {
    engine::LogCapture log;
    KillShot k;
    ASSERT_TRUE(k.Begin());
    // Far enough that the flight lasts longer than the slow motion.
    ASSERT_TRUE(k.AimAtZombie(60.0f)) << "no clear path to a zombie 60 m away";
    ASSERT_GT(k.metres, 70.0f);
    const int clockBefore = Timer::instance->timeInSeconds;
    const double timeBefore = k.lw.world->time().time;
    const Watch w = Fly(k, During::nothing);
    ASSERT_GE(w.hitAt, 0.0) << "the arrow killed the zombie";
    ASSERT_GE(w.slowFrom, 0.0) << "slow motion before the hit";
    // Game seconds of slow motion, as frame ends see it: the physics step that slows time sees
    // the hit 0.58 to 0.6 s ahead, and lies up to a normal frame before the first slow frame
    // ends; the hit is counted at the end of its step.
    EXPECT_GE(w.hitAt - w.slowFrom, 0.58 - 1.0 / 60.0 - 1e-3);
    EXPECT_LE(w.hitAt - w.slowFrom, 0.6 + 0.02 + 1.0 / 240.0 + 1e-3);
    // At a quarter of 1/60 s a frame: about 144 frames for 0.6 game seconds.
    EXPECT_GE(w.slowFrames, 134);
    EXPECT_LE(w.slowFrames, 150);
    EXPECT_EQ(w.scaleAtHit, 1.0f) << "normal time from the hit on";
    EXPECT_FALSE(w.otherScale);
    EXPECT_EQ(k.Scale(), 1.0f);
    EXPECT_TRUE(Logged(log, "kill cam: slow motion "));
    // The clock counts game seconds: 3 s of play, however long they took to show.
    const double played = k.lw.world->time().time - timeBefore;
    EXPECT_NEAR(Timer::instance->timeInSeconds - clockBefore, played, 1.0);
    EXPECT_EQ(k.lw.gm().ShotOnHeadAndNeck, 1);
}

TEST(KillCam, ATapSkipsItAtOnceAndTheKillStillCounts) {
    engine::LogCapture log;
    KillShot k;
    ASSERT_TRUE(k.Begin());
    ASSERT_TRUE(k.AimAtZombie(60.0f));
    const Watch w = Fly(k, During::tap);
    ASSERT_GE(w.hitAt, 0.0);
    EXPECT_EQ(w.slowFrames, 20) << "the tap's frame runs at normal time again";
    EXPECT_TRUE(log.contains("kill cam: skipped by a tap"));
    EXPECT_EQ(k.lw.gm().ZombieKilled, 1);
    EXPECT_EQ(k.lw.gm().ArrowLeft, 14) << "the tap shot nothing";
    EXPECT_FALSE(k.lw.actions().bArrowFlying);
}

TEST(KillCam, APanelOpeningMidSlowMotionBringsNormalTime) {
    KillShot k;
    ASSERT_TRUE(k.Begin());
    ASSERT_TRUE(k.AimAtZombie(60.0f));
    const Watch w = Fly(k, During::pauseMid);
    EXPECT_EQ(w.slowFrames, 20);
    EXPECT_EQ(k.Scale(), 1.0f);
    UIEvents::instance->PausePanelContinueButton();
}

TEST(KillCam, NeverOnAShortKillAMissOrWithAPanelOpen) {
    {
        SCOPED_TRACE("a kill at 15 m");
        KillShot k;
        ASSERT_TRUE(k.Begin());
        ASSERT_TRUE(k.AimAtZombie(11.0f));
        ASSERT_LT(k.metres, 18.0f);
        const Watch w = Fly(k, During::nothing);
        EXPECT_GE(w.hitAt, 0.0);
        EXPECT_EQ(w.slowFrames, 0);
    }
    {
        SCOPED_TRACE("a far kill with the pause panel open");
        KillShot k;
        ASSERT_TRUE(k.Begin());
        ASSERT_TRUE(k.AimAtZombie(36.0f));
        const Watch w = Fly(k, During::pause);
        EXPECT_EQ(w.slowFrames, 0);
        UIEvents::instance->PausePanelContinueButton();
    }
    {
        SCOPED_TRACE("a far miss: just over a zombie's head");
        KillShot k;
        ASSERT_TRUE(k.Begin());
        ASSERT_TRUE(k.AimAtZombie(36.0f));
        k.Drop();
        const glm::vec3 over =
            InLevelWorld::BoneCentre(*k.zombie, "Bip001 Head") + glm::vec3(0.0f, 0.6f, 0.0f);
        ASSERT_TRUE(k.Aim(over));
        const int killed = k.lw.gm().ZombieKilled;
        const Watch w = Fly(k, During::nothing);
        EXPECT_EQ(k.lw.gm().ZombieKilled, killed);
        EXPECT_EQ(w.slowFrames, 0);
    }
}

TEST(KillCam, AFlightShorterThanTheSlowMotionIsSlowAllTheWay) {
    KillShot k;
    ASSERT_TRUE(k.Begin());
    ASSERT_TRUE(k.AimAtZombie(30.0f));
    ASSERT_GT(k.metres, 30.0f);
    const Watch w = Fly(k, During::nothing);
    ASSERT_GE(w.hitAt, 0.0);
    ASSERT_GE(w.slowFrom, 0.0);
    // From the first physics step that sees the arrow moving to the hit.
    EXPECT_NEAR(w.hitAt - w.slowFrom, k.metres / 1.25f / 84.0f, 0.06);
    EXPECT_EQ(w.scaleAtHit, 1.0f);
}

TEST(KillCam, ALevelLeftMidSlowMotionLeavesNormalTime) {
    KillShot k;
    ASSERT_TRUE(k.Begin());
    ASSERT_TRUE(k.AimAtZombie(36.0f));
    k.Release();
    for (int i = 0; i < 200 && k.Scale() == 1.0f; ++i) k.lw.frames(1);
    ASSERT_EQ(k.Scale(), KillCam::kSlowScale);
    k.lw.world->load_scene("Levels");
    k.lw.frames(2);
    EXPECT_EQ(k.Scale(), 1.0f);
}

TEST(KillCam, TheGameMayEndMidSlowMotion) {
    KillShot k;
    ASSERT_TRUE(k.Begin());
    ASSERT_TRUE(k.AimAtZombie(36.0f));
    k.Release();
    for (int i = 0; i < 200 && k.Scale() == 1.0f; ++i) k.lw.frames(1);
    ASSERT_EQ(k.Scale(), KillCam::kSlowScale);
    k.lw.world_ptr.reset();  // the world goes with its slowed arrow
    k.lw.world = nullptr;
    SUCCEED();
}

}  // namespace
