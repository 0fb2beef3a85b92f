// One press and release as one shot: the out-of-arrows press, the aiming arrow and track
// balls, the predicted path's label, the released arrow's flight, the arrow count, the flight
// bar and the completion check three seconds after the release.
#include "archer/TrajectoryPredictor.h"
#include "archer_world.h"

namespace {

using namespace archer_test;

// Half of 1920 by 1080. press() and release() both use this point, so a shot here is a press and a
// lift with no drag in between.
constexpr glm::vec2 kCentre{960, 540};

struct ShotTest : testing::Test {
    ArcherWorld w;
    engine::LogCapture log;

    // The counts are written after the load and its two frames, so the tests start from these
    // figures whatever the scene has set up. Later checks depend on them: the text "14/15", and
    // the 7 arrows that are half of 15.
    void SetUp() override {
        engine::set_log_console(false);
        w.load(kRange);
        w.frames(2);
        GameManager& gm = w.gm();
        gm.ArrowTotalCount = 15;
        gm.ArrowLeft = 15;
        gm.ZombieToKill = 5;
    }
    void TearDown() override { engine::set_log_console(true); }

    // Looks through the root objects alone, so the arrow held on the bow, a child of ArrowHere
    // with the same name as a released one, is not counted. Objects already marked for destruction
    // are left out too.
    int count(const std::string& name) {
        int n = 0;
        for (engine::Object* r : w.world.roots())
            if (r->name() == name && !r->is_destroying()) ++n;
        return n;
    }
    bool aimed() { return w.get<engine::AnimatorComponent>("sd_Archer").get_bool("isAimed"); }
    // Null when there is no bow or no arrow on it, which the tests read as "not aiming".
    engine::Object* aiming_arrow() {
        engine::Object* bow = w.world.find("ArrowHere");
        return bow ? bow->find_child("Arrow(Clone)") : nullptr;
    }
    void press() {
        w.down(kCentre);
        w.frames(1);
    }
    void release() {
        w.up(kCentre);
        w.frames(1);
    }
    // Returns one frame after the release, so the times a test runs afterwards are measured from
    // just past the release.
    void shoot(float hold = 0.5f) {
        press();
        w.run(hold);
        release();
    }
    // The position is the box's centre: a board 0.1 deep at z = 20 has its near face at 19.95. The
    // world owns the object, so the reference must not be used once the box is destroyed.
    engine::Object& box(const std::string& name, glm::vec3 at, glm::vec3 size) {
        engine::Object& o = w.world.create_object(name);
        o.set_position(at);
        o.add_component<engine::BoxCollider>().set_size(size);
        return o;
    }
};

TEST_F(ShotTest, APressWithNoArrowLeftOpensTheOutOfArrowsPanelAndDoesNotAim) {
    w.gm().ArrowLeft = 0;
    press();
    EXPECT_TRUE(log.contains("Out Of Arrows !"));
    EXPECT_FALSE(aimed());
    EXPECT_EQ(aiming_arrow(), nullptr);
    // The lift is sent although the press was refused, since an arrow is fired on release and this
    // one must fire none.
    release();
    EXPECT_EQ(count("Arrow(Clone)"), 0) << "a refused press fires nothing";
    EXPECT_FALSE(w.actions().bArrowFlying);
}

TEST_F(ShotTest, AimingShowsTheMarkerAndLaunchesATrackBallEveryTenthOfASecond) {
    press();
    EXPECT_TRUE(aimed());
    EXPECT_TRUE(w.gm().isAiming);
    ASSERT_NE(aiming_arrow(), nullptr);
    // The marker is shown and hidden by its scale: 2.7 during the aim, 0 after the release.
    EXPECT_FLOAT_EQ(w.find("PredictHit").local_scale().x, 2.7f);
    w.run(1.0f);
    const int balls = count("TrackBall(Clone)");
    // One ball each 0.1 s over 1.0 s makes about ten; one either way allows for where the frames
    // fall. None has reached the end of its 3.5 s life yet.
    EXPECT_GE(balls, 9);
    EXPECT_LE(balls, 11);
    // Each ball flies from the anchor along the archer's forward at the shot's speed.
    engine::Object* ball = w.actions().ObjArrorLookAt.get();
    ASSERT_NE(ball, nullptr);
    w.frames(3);
    const glm::vec3 v = ball->get_component<engine::Body>()->velocity();
    EXPECT_NEAR(v.z, 84.0f, 0.5f);
    EXPECT_NEAR(v.x, 0.0f, 0.01f);
    release();
    EXPECT_EQ(w.find("PredictHit").local_scale().x, 0.0f);
    // Outlasts the last ball launched before the release, so a count of zero also shows that
    // launching stopped with the aim.
    w.run(3.6f);
    EXPECT_EQ(count("TrackBall(Clone)"), 0) << "each ball lives 3.5 s";
}

TEST_F(ShotTest, TheLabelNamesWhatThePathMeetsAndItsDistance) {
    // The score on the label comes from the name of the part: Score06 reads as 6, without its
    // leading zero, and Score10 in a later test as 10.
    engine::Object& board = box("Score06", {0, 1.2f, 20}, {3, 3, 0.1f});
    press();
    w.frames(2);
    auto& label = w.get<engine::Text>("PredictHitLabel");
    auto& marker = w.get<engine::Image>("PredictHit");
    auto* predictor = aiming_arrow()->get_component<TrajectoryPredictor>();
    ASSERT_TRUE(predictor->hasHit);
    const float shown = w.actions().ShootDistance;
    // From the released arrow's tip (anchor 0.4 m out, tip 0.6 m ahead) to the board's face,
    // met by the arrow's 3 cm sweep.
    EXPECT_NEAR(shown, (20.0f - 0.05f - 1.0f - 0.03f) * 1.25f, 0.1f);
    EXPECT_EQ(label.text, "6/" + w.actions().sDistance + "m");
    EXPECT_EQ(label.colour, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(marker.colour, glm::vec4(1, 0, 0, 0.5f));
    EXPECT_GE(w.get<engine::LineRenderer>("Arrow(Clone)").points.size(), 3u) << "the path is drawn";

    // The tree takes the same place and size as the board, so the name is what changes the label.
    // The path still meets something, hence dashes for the score but a distance that ends in "m".
    w.world.destroy(board);
    box("Tree", {0, 1.2f, 20}, {3, 3, 0.1f});
    w.frames(3);
    EXPECT_EQ(label.text.substr(0, 4), "---/");
    EXPECT_EQ(label.text.back(), 'm');
    EXPECT_EQ(label.colour, glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(marker.colour, glm::vec4(1, 1, 0, 0.5f));
    release();
}

// With the player's path label off the label is not drawn, yet keeps saying what it would;
// turned on again, the next frame of the aim shows it.
TEST_F(ShotTest, APathLabelTurnedOffIsNotDrawnButKeepsItsText) {
    box("Score06", {0, 1.2f, 20}, {3, 3, 0.1f});
    PlayerSettings::current().pathLabel = false;
    press();
    w.frames(2);
    auto& label = w.get<engine::Text>("PredictHitLabel");
    EXPECT_FALSE(label.enabled());
    EXPECT_EQ(label.text.substr(0, 2), "6/");
    // Searches what would be drawn instead of trusting the enabled flag, because the text itself
    // still begins with "6/" while the label is off.
    auto drawn = [this] {
        for (const engine::UiDrawItem& item : engine::build_ui_draw_list(w.world))
            if (item.text.substr(0, 2) == "6/") return true;
        return false;
    };
    EXPECT_FALSE(drawn());
    EXPECT_TRUE(w.find("PredictHit").local_scale().x > 0.0f) << "the marker itself stays";
    PlayerSettings::current().pathLabel = true;
    w.frames(1);
    EXPECT_TRUE(label.enabled());
    EXPECT_TRUE(drawn());
    release();
}

TEST_F(ShotTest, APathThatMeetsNothingShowsNoStalePart) {
    engine::Object& board = box("Score10", {0, 1.2f, 20}, {3, 3, 0.1f});
    // Without this the path would come down on the ground once the board is gone, and would still
    // have a part to name.
    w.world.destroy(*w.world.find("Patch_Ground"));
    press();
    w.frames(2);
    EXPECT_EQ(w.text("PredictHitLabel").substr(0, 3), "10/");
    w.world.destroy(board);
    w.frames(3);
    EXPECT_EQ(w.text("PredictHitLabel").substr(0, 4), "---/");
    release();
}

TEST_F(ShotTest, ReleaseFiresAnArrowFromTheLastBallsPoseAndCountsIt) {
    press();
    // Long enough for about three balls, so the pose compared below comes from a launch during
    // this aim.
    w.run(0.35f);
    const glm::vec3 from = w.actions().position_Orig;
    EXPECT_NEAR(glm::distance(from, w.find("ArrowHere").position()), 0.0f, 1e-3f);
    release();
    EXPECT_EQ(w.text("myArrow"), "Arrow Left : 14/15");
    EXPECT_EQ(w.gm().ArrowLeft, 14);
    EXPECT_FALSE(aimed());
    EXPECT_FALSE(w.gm().isAiming);
    EXPECT_EQ(aiming_arrow(), nullptr);
    engine::Object* arrow = w.actions().CurrentArrow.get();
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->name(), "Arrow(Clone)");
    EXPECT_EQ(arrow->local_scale(), glm::vec3(4.0f));
    EXPECT_FLOAT_EQ(arrow->get_component<engine::Body>()->mass(), 0.2f);
    EXPECT_TRUE(arrow->find_child("ArrowCamera")->get_component<engine::Camera>()->enabled())
        << "the view follows it";
    EXPECT_FLOAT_EQ(w.find("ProgressBarUI15").local_scale().x, 1.0f);
    bool logged = false;
    // rfind with position 0 matches at the start of the text alone, so this asks whether an entry
    // begins with "Offset = ", whatever follows it.
    for (const auto& e : log.entries()) logged |= e.text.rfind("Offset = ", 0) == 0;
    EXPECT_TRUE(logged);

    w.frames(3);
    // The push gives 840 × t / 0.2 = 84 units a second, which makes the physics step t 0.02 s. The
    // margin of 1 leaves room for what gravity does in three frames.
    const glm::vec3 v = arrow->get_component<engine::Body>()->velocity();
    EXPECT_NEAR(glm::length(v), 84.0f, 1.0f) << "840 N for one step on 0.2 kg";
    EXPECT_GT(v.z, 83.0f);
    // It faces the ball ahead of it and its camera is pulled back each frame.
    engine::Object* ball = w.actions().ObjArrorLookAt.get();
    ASSERT_NE(ball, nullptr);
    // The line from child 1 to child 0 is the way the arrow points. A dot product of unit vectors
    // above 0.99 keeps it within about 8 degrees of the direction to the ball.
    const glm::vec3 tip = arrow->child(0)->position() - arrow->child(1)->position();
    const glm::vec3 to_ball = ball->position() - arrow->position();
    EXPECT_GT(glm::dot(glm::normalize(tip), glm::normalize(to_ball)), 0.99f);
}

TEST_F(ShotTest, AQuickReleaseStillLeavesFromTheBow) {
    // Press and release are one frame apart, less than the tenth of a second between balls, so the
    // arrow's pose and the ball it faces cannot depend on that interval having passed.
    w.actions().TimePassed = 0.0f;
    press();
    release();
    ASSERT_NE(w.actions().CurrentArrow.get(), nullptr);
    EXPECT_LT(glm::distance(w.actions().position_Orig, w.find("ArrowHere").position()), 1e-3f)
        << "not the scene's initial pose";
    EXPECT_NE(w.actions().ObjArrorLookAt.get(), nullptr) << "a ball to face";
}

TEST_F(ShotTest, PressesDuringTheFlightAreIgnoredAndTheCheckRunsThreeSecondsAfterRelease) {
    // The quota is already met, one of one, so the check after the flight finds the level
    // complete.
    w.gm().ZombieToKill = 1;
    w.gm().ZombieKilled = 1;
    shoot();
    const int stars = log.count("$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$");
    EXPECT_EQ(stars, 0);
    w.run(1.0f);
    // One second of a three second flight fills a third of the bar; the margin of 0.03 is worth
    // 0.09 s.
    const float bar = w.find("ProgressFill").get_component<engine::ProgressBar>()->value;
    EXPECT_NEAR(bar, 1.0f / 3.0f, 0.03f);
    press();
    EXPECT_FALSE(aimed()) << "an arrow is still flying";
    release();
    EXPECT_EQ(w.gm().ArrowLeft, 14) << "a refused press uses no arrow";
    // With the 1.0 s above and the frames of the refused press this comes to just over 2.9 s,
    // still short of the check. The 0.15 s that follows carries it past 3 s.
    w.run(1.9f);
    EXPECT_EQ(log.count("$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$"), 0);
    w.run(0.15f);
    EXPECT_EQ(log.count("$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$"), 1) << "once, 3 s after the release";
    EXPECT_EQ(w.find("ProgressBarUI15").local_scale().x, 0.0f);
    EXPECT_TRUE(w.actions().isLevelComplete);
    press();
    EXPECT_TRUE(aimed()) << "accepted 3 s after the release";
    release();
}

TEST_F(ShotTest, TheCheckRunsAlsoWhenTheArrowHitNothing) {
    // With no ground the arrow has nothing to land on, so it is time and not a hit that must end
    // the flight and clear bArrowFlying.
    w.world.destroy(*w.world.find("Patch_Ground"));
    shoot(0.2f);
    w.run(3.1f);
    EXPECT_FALSE(w.actions().isLevelComplete);
    EXPECT_FALSE(w.actions().bArrowFlying);
}

// The out-of-arrows offer comes when the last arrow lands, not at the next press; a last arrow
// that wins the level offers nothing.
TEST_F(ShotTest, TheLastArrowsLandingWithZombiesStandingOpensTheOutOfArrowsPanel) {
    const struct {
        const char* what;
        int killed;  // of 5 when the arrow lands
        bool offered;
    } cases[] = {{"the last zombie down", 5, false}, {"zombies still standing", 4, true}};
    // Both cases play in the same world, so the arrow and kill counts are set again for each, and
    // a new log capture keeps the first case's lines out of the second's count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine::LogCapture seen;
        w.gm().ArrowLeft = 1;
        w.gm().ZombieKilled = 0;
        shoot(0.2f);
        EXPECT_EQ(w.text("myArrow"), "Arrow Left : 0/15");
        // Set after the release, as if the kills came during the flight, so the check three
        // seconds later is what finds them.
        w.gm().ZombieKilled = c.killed;
        w.run(2.5f);
        EXPECT_FALSE(seen.contains("Out Of Arrows !")) << "not while the arrow flies";
        w.run(0.6f);
        EXPECT_EQ(seen.count("Out Of Arrows !"), c.offered ? 1 : 0);
        if (c.offered) {
            // 15 / 2 in whole numbers.
            EXPECT_EQ(w.gm().ArrowLeft, 7) << "half the level's arrows come with the panel";
            // Longer than another three seconds, so a check that ran again would show up as a
            // second offer.
            w.run(3.5f);
            EXPECT_EQ(seen.count("Out Of Arrows !"), 1) << "once a landing";
        }
    }
}

// The expected scale is half for each full 800 pixels of width: 1599 holds one and gives 0.5, 1920
// holds two and gives 1.0, 2400 holds three and gives 1.5.
struct BarCase {
    float width;
    float scale;
};

TEST(FlightBarScale, ByScreenWidth) {
    engine::set_log_console(false);
    for (BarCase c : {BarCase{799, 0.0f}, BarCase{800, 0.5f}, BarCase{1599, 0.5f}, BarCase{1600, 1.0f},
                      BarCase{1920, 1.0f}, BarCase{2400, 1.5f}}) {
        // A new world for each width, as the screen size is given when the world is made. The
        // height is 9/16 of the width.
        ArcherWorld w({c.width, c.width * 0.5625f});
        w.load(kRange);
        w.frames(1);
        EXPECT_FLOAT_EQ(w.actions().ProgressScale, c.scale) << c.width;
    }
    engine::set_log_console(true);
}

}  // namespace
