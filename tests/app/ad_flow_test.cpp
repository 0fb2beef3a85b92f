// The rewarded videos end to end: a level opened the way --start-level opens it, with its ad
// service, and taps replayed through the real input path onto the panels and the test network's
// own ads. The executable does the same in the runs at the end, checked by their logs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ads/AdsManager.h"
#include "tests/level/level_world.h"

namespace {

using level_test::kFrame;

// Fixture that owns one world per test. The level's state also sits in statics such as
// GameManager::instance and GlobalData, so both ends of a test reset them. A test calls open()
// first, then play_from_now(), then until() with rising times, checking the scene between taps.
struct AdFlow : ::testing::Test {
    // `ads` picks the ad service: "test" brings the network whose objects the scripts tap, "none"
    // leaves the video buttons unavailable. The data folder is set before the progress is cleared,
    // and the statics are reset before a new world fills them.
    void open(const std::string& ads, int mission = 1, int level = 1) {
        engine::set_log_console(false);
        level_test::register_all_types_once();
        std::filesystem::create_directories(level_test::data_dir());
        engine::set_data_folder(level_test::data_dir());
        level_test::clear_progress();
        level_test::reset_class_state();
        world = std::make_unique<engine::World>();
        world->set_content(&level_test::shared_library());
        RuntimeDef def;
        def.audio = false;
        def.ads = ads;
        install_systems(*world, def);
        world->instantiate("AdsManager");  // what --start-level adds when no menu brought one
        std::string error;
        ASSERT_TRUE(StartLevel(*world, mission, level, false, error)) << error;
        frames(1);
    }
    void TearDown() override {
        // The world goes first, so whatever its objects still write to the statics while being
        // destroyed is wiped by the reset after it.
        world.reset();
        level_test::reset_class_state();
    }
    // A script that does not parse fails the test with the parser's message, and nothing is
    // played.
    void play(const std::string& json) {
        std::string error;
        auto script = engine::ScriptedInput::parse(json, "flow.json", &error);
        ASSERT_TRUE(script) << error;
        engine::InputSystem::of(*world)->play(std::move(*script));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world->step_frame(kFrame);
    }
    /// Runs until `t` seconds after play() started (the script's clock).
    void until(double t) {
        while (world->time().unscaled_time - start_ < t - 1e-6) frames(1);
    }
    void play_from_now(const std::string& json) {
        // The start is taken before the script begins, so `until(1.5)` and a script's "t": 1.5
        // mean the same moment. until() steps whole frames and only forward: a time already past
        // runs none, and its small tolerance keeps rounding in the summed clock from costing an
        // extra frame.
        start_ = world->time().unscaled_time;
        play(json);
    }
    // The panels stay in the scene and are shown or hidden by scale, so 1 reads as open and 0 as
    // closed. The object must exist, as the result of find() is used unchecked.
    float scale(const char* name) const { return world->find(name)->local_scale().x; }
    // The label is the Text on the button's first child; button, child and Text must all be there.
    std::string label_of(const char* button) const {
        return world->find(button)->child(0)->get_component<engine::Text>()->text;
    }
    std::string text(const char* name) const {
        engine::Object* o = world->find(name);
        auto* t = o ? o->get_component<engine::Text>() : nullptr;
        return t ? t->text : std::string("<none>");
    }
    // Looked up at each call, so a test that starts another level gets the manager current at that
    // time. Only valid once a level is open.
    GameManager& gm() const { return *GameManager::instance; }
    // False both for a stopped timer and for no timer at all.
    bool clock_running() const { return Timer::instance && Timer::instance->isRunning; }

    std::unique_ptr<engine::World> world;
    double start_ = 0;
};

TEST_F(AdFlow, OutOfArrowsTheVideoPlaysFiveSecondsAndTheConfirmAddsTheArrows) {
    open("test");
    // With the count at zero the panel is up by 1.5 s, without fifteen shots first.
    gm().ArrowLeft = 0;  // the executable run below shoots all fifteen
    play_from_now(
        R"([{"t": 1.0, "type": "down", "x": 640, "y": 300}, {"t": 1.2, "type": "up", "x": 640, "y": 300},
                      {"t": 2.0, "type": "tap", "object": "GetArrow"},
                      {"t": 8.0, "type": "tap", "object": "TestAdClose"},
                      {"t": 9.0, "type": "tap", "object": "GetArrowOKButton"}])");
    until(1.5);
    EXPECT_EQ(scale("OutOfArrowPanel"), 1.0f);
    EXPECT_EQ(label_of("GetArrow"), "Get 7 arrows more");
    // Half of the level's 15 arrows, cut to a whole 7, is credited as soon as the panel opens,
    // before any video is watched.
    EXPECT_EQ(gm().ArrowLeft, 7);
    EXPECT_FALSE(clock_running());
    until(4.6);  // 2.5 s into the video
    ASSERT_NE(world->find("TestRewardedVideo"), nullptr);
    // About 2.5 of the 5 seconds remain, and the countdown rounds up to 3.
    EXPECT_EQ(text("TestAdCountdown"), "3");
    EXPECT_EQ(scale("GetRewardPanel"), 0.0f);
    until(7.3);  // the video's end pays: the reward panel waits behind the video
    EXPECT_EQ(scale("GetRewardPanel"), 1.0f);
    EXPECT_EQ(text("TestAdCountdown"), "Done");
    until(8.2);
    EXPECT_EQ(world->find("TestRewardedVideo"), nullptr);
    until(9.2);
    // The free 7 plus the video's 7 make 14. The tap on the OK button at 9.0 s adds the second 7,
    // which is why the count is read after it.
    EXPECT_EQ(gm().ArrowLeft, 14);
    EXPECT_EQ(text("myArrow"), "Arrow Left : 14/15");
    EXPECT_EQ(scale("GetRewardPanel"), 0.0f);
    EXPECT_TRUE(clock_running());
}

// One script makes two attempts: the first video opens at 1.5 s and is closed at 3.0 s, too early
// to pay; the second opens at 4.5 s and runs its full five seconds.
TEST_F(AdFlow, BypassByVideoWinsWithOneStarAndStoresItClosingEarlyGoesBackToTheLevel) {
    open("test");
    play_from_now(R"([{"t": 1.0, "type": "tap", "object": "PauseButton"},
                      {"t": 1.5, "type": "tap", "object": "BypassLevel"},
                      {"t": 3.0, "type": "tap", "object": "TestAdClose"},
                      {"t": 4.0, "type": "tap", "object": "PauseButton"},
                      {"t": 4.5, "type": "tap", "object": "BypassLevel"},
                      {"t": 11.0, "type": "tap", "object": "TestAdClose"}])");
    until(1.2);
    EXPECT_EQ(label_of("BypassLevel"), "Bypass This  Level\n(By watching video)");
    until(3.2);  // closed after 1.5 s: nothing paid, the clock runs, the zombies are there
    EXPECT_EQ(world->find("TestRewardedVideo"), nullptr);
    EXPECT_TRUE(clock_running());
    EXPECT_TRUE(gm().isRunning);
    EXPECT_TRUE(GameManager::ZombieToShoot[0]);
    // The second video ends near 9.5 s and its close tap comes at 11.0 s, so 10.0 s falls between
    // them: the win must come from the reward, not from closing the video.
    until(10.0);  // watched to the end
    EXPECT_FALSE(GameManager::ZombieToShoot[0]);
    EXPECT_EQ(WinDialog::instance->starsNumber, StarsNumber::ONE);
    EXPECT_EQ(scale("WinDialog"), 1.0f);
    until(11.5);
    // The stars are asked back through LoadMissions, so this checks what was stored and not just
    // what the dialog shows.
    auto stored = DataManager::instance->LoadMissions();
    ASSERT_TRUE(stored);
    auto mission = DataManager::FindMissionDataById(1, stored);
    ASSERT_TRUE(mission);
    EXPECT_EQ(mission->FindLevelDataById(1)->starsNumber, StarsNumber::ONE);
    // Bypassing level 1 counts as a win for the progress too, so level 2 opens.
    EXPECT_FALSE(mission->FindLevelDataById(2)->isLocked);
}

TEST_F(AdFlow, WithoutANetworkThePanelsSaySoAndTheLevelGoesOn) {
    open("none");
    // The free half does not depend on an ad: the count goes from 0 to 7 when the panel opens, and
    // to 6 after the shot released at 3.5 s.
    gm().ArrowLeft = 0;
    play_from_now(
        R"([{"t": 1.0, "type": "down", "x": 640, "y": 300}, {"t": 1.2, "type": "up", "x": 640, "y": 300},
                      {"t": 2.0, "type": "tap", "object": "GetArrow"},
                      {"t": 2.5, "type": "tap", "object": "OutOfArrowContinue"},
                      {"t": 3.0, "type": "down", "x": 640, "y": 300}, {"t": 3.5, "type": "up", "x": 640, "y": 300},
                      {"t": 7.0, "type": "tap", "object": "PauseButton"}])");
    until(1.5);
    EXPECT_EQ(label_of("GetArrow"), "Video Not Available");
    EXPECT_FALSE(world->find("GetArrow")->get_component<engine::Button>()->interactable);
    until(2.7);  // the video button does nothing; the panel's continue leaves it
    EXPECT_EQ(scale("OutOfArrowPanel"), 0.0f);
    EXPECT_TRUE(clock_running());
    until(4.0);
    EXPECT_EQ(gm().ArrowLeft, 6);  // the half given at once is shot as usual
    until(7.3);
    EXPECT_EQ(label_of("BypassLevel"), "Video Not Available");
    // The test network's canvas must not exist when another service was chosen, even after the
    // video button was tapped.
    EXPECT_EQ(world->find("TestAdCanvas"), nullptr);
    // And the level is won as ever.
    gm().ZombieKilled = gm().ZombieToKill;
    // Every kill is counted as a head or neck shot, for the three stars expected below.
    gm().ShotOnHeadAndNeck = gm().ZombieToKill;
    GlobalData::gTimeElapse = 200.0f;
    EXPECT_TRUE(gm().CheckLevelComplete());
    EXPECT_EQ(WinDialog::instance->starsNumber, StarsNumber::THREE);
}

// Checks the ad table itself first, then one banner's life from request to level start.
TEST_F(AdFlow, TheConfiguredTableShowsBannersOnTheMenusAndKeepsTheLevelClear) {
    open("test");
    const AdsManager& m = *AdsManager::instance;
    ASSERT_FALSE(m.adPackages.empty());
    const AdPackage& admob = m.adPackages[0];
    EXPECT_EQ(admob.package, AdPackage::Package::ADMOB);
    EXPECT_TRUE(admob.isEnabled);
    for (const auto& e : admob.adEvents) {
        SCOPED_TRACE(static_cast<int>(e.evt));
        // The expected state of each event follows from this flag alone: the two menu events must
        // be enabled, and any other event in the table must be off.
        const bool menu = e.evt == AdPackage::AdEvent::Event::ON_LOAD_MAIN_SCENE ||
                          e.evt == AdPackage::AdEvent::Event::ON_LOAD_LEVELS_SCENE;
        EXPECT_EQ(e.isEnabled, menu);  // the win dialog's interstitial comes only by the 120-second rule
        if (menu) {
            EXPECT_EQ(e.type, AdPackage::AdEvent::Type::BANNER);
        }
    }
    // Starts at 1 because entry 0 is the one enabled package, checked above.
    for (std::size_t i = 1; i < m.adPackages.size(); ++i) EXPECT_FALSE(m.adPackages[i].isEnabled);

    // A banner from the menus is taken down when the level opens.
    m.admob->RequestBannerAd(engine::ads::AdPosition::bottom);
    // The banner does not have to appear at once; the request gets 60 frames to be answered.
    frames(60);
    // Without this check, the banner's absence after the level start would prove nothing.
    EXPECT_NE(world->find("TestBanner"), nullptr);
    std::string error;
    ASSERT_TRUE(StartLevel(*world, 1, 1, false, error)) << error;
    frames(2);
    EXPECT_EQ(world->find("TestBanner"), nullptr);
}

TEST_F(AdFlow, TheWinShowsAnInterstitialOnlyAfter120SecondsOfWonPlay) {
    open("test");
    frames(60);  // the interstitial has loaded
    const struct {
        float elapsed;
        bool shown;
    } cases[] = {{30.0f, false}, {150.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        std::string error;
        // Each case starts the level afresh, so the second win does not build on the kills and
        // dialog of the first.
        ASSERT_TRUE(StartLevel(*world, 1, 1, false, error)) << error;
        frames(2);
        // Set after the start and its frames, so neither can overwrite it. 30 is below the
        // 120-second limit and 150 is above it by itself, whatever the first case left behind.
        GlobalData::gTimeElapse = c.elapsed;
        gm().ZombieKilled = gm().ZombieToKill;
        gm().ShotOnHeadAndNeck = gm().ZombieToKill;
        ASSERT_TRUE(gm().CheckLevelComplete());
        frames(2);
        EXPECT_EQ(world->find("TestInterstitial") != nullptr, c.shown);
    }
}

// ---------------------------------------------------------------------------------------------
// The executable

std::string slurp(const std::string& path) {
    // A file that cannot be opened gives an empty string, which in_order() then reports as its
    // first line missing.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ExeRun {
    std::string log;
    // The raw status from std::system, not a decoded exit code; 0 still means a normal exit with
    // code 0.
    int code = -1;
};

/// Runs the executable headless in the data folder of `name` (emptied first unless `keep`).
ExeRun run_exe(const std::string& name, const std::string& args, const std::string& script,
               bool keep = false) {
    // The process id keeps test processes running side by side apart, while two runs with the same
    // `name` in one process share a folder. That is what `keep` relies on.
    const std::string dir = ::testing::TempDir() + "deadeye_ads_" + name + "_" + std::to_string(::getpid());
    if (!keep) std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    // The temporary stream closes at the end of this statement, so the script is fully on disk
    // before the executable starts.
    std::ofstream(dir + "/script.json") << script;
    ExeRun r;
    // The fixed size gives the scripts' pixel positions a meaning: x 640 is the middle of 1280.
    // Console output is dropped because the checks read the log file.
    const std::string cmd = std::string(DEADEYE_EXE) + " --data-dir " + dir + " --headless --size 1280x720 " +
                            args + " --input-script " + dir + "/script.json --log-file " + dir +
                            "/run.log > /dev/null 2>&1";
    r.code = std::system(cmd.c_str());
    r.log = slurp(dir + "/run.log");
    return r;
}

/// The lines in this order (others may come between).
::testing::AssertionResult in_order(const std::string& log, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const auto& line : lines) {
        // The prefix and the newline make this match a whole info message, so one with extra text
        // at its end does not count.
        const std::size_t found = log.find("[info] " + line + "\n", at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing after " << at << ": " << line;
        // The next search starts inside the matched line but past its "[info] ", so one log line
        // cannot satisfy two entries. A message listed twice must have been logged twice.
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

// The out-of-arrows panel opens by itself when the fifteenth arrow lands; no further press.
TEST(AdFlowExe, FifteenShotsThenTheArrowVideo) {
    std::string script = "[";
    double t = 1.0;
    // Presses start at 1.0 s and come 3.6 s apart, each held 0.4 s. The last starts at 51.4 s, and
    // `t` leaves the loop at about 55.
    for (int k = 0; k < 15; ++k, t += 3.6)
        script += R"({"t": )" + std::to_string(t) + R"(, "type": "down", "x": 640, "y": 300}, {"t": )" +
                  std::to_string(t + 0.4) + R"(, "type": "up", "x": 640, "y": 300}, )";
    // With `t` at 55 the video opens at 56 s, is closed at 62 s, a second after its end, and is
    // confirmed at 63 s. Each shot left a trailing comma, so these taps continue the array and the
    // last one closes it.
    script += R"({"t": )" + std::to_string(t + 1) + R"(, "type": "tap", "object": "GetArrow"}, )";
    script += R"({"t": )" + std::to_string(t + 7) + R"(, "type": "tap", "object": "TestAdClose"}, )";
    script += R"({"t": )" + std::to_string(t + 8) + R"(, "type": "tap", "object": "GetArrowOKButton"}])";
    // At 60 frames a second, (55 + 9) * 60 is about 3840 frames, one second past the last tap.
    const ExeRun r =
        run_exe("arrows", "--start-level 1 1 --frames " + std::to_string(int((t + 9) * 60)), script);
    ASSERT_EQ(r.code, 0);
    // The loaded message stands at both ends of the list: after the first video closes, another
    // must load for the next use.
    EXPECT_TRUE(in_order(
        r.log,
        {"HandleRewardBasedVideoLoaded event received", "Out Of Arrows !",
         "HandleRewardBasedVideoOpened event received", "HandleRewardBasedVideoStarted event received",
         "HandleRewardBasedVideoRewarded event received for 10 coins",
         "HandleRewardBasedVideoClosed event received", "HandleRewardBasedVideoLoaded event received"}))
        << r.log;
    EXPECT_EQ(r.log.find("[error]"), std::string::npos) << r.log;
}

TEST(AdFlowExe, BypassByVideoCompletesTheLevel) {
    const ExeRun r = run_exe("bypass", "--start-level 1 1 --frames 600",
                             R"([{"t": 1.0, "type": "tap", "object": "PauseButton"},
                              {"t": 1.5, "type": "tap", "object": "BypassLevel"},
                              {"t": 8.0, "type": "tap", "object": "TestAdClose"}])");
    ASSERT_EQ(r.code, 0);
    // The completion line must come between the reward and the close, so the level is won while
    // the video is still on screen.
    EXPECT_TRUE(in_order(r.log, {"Pause Button Pressed!", "HandleRewardBasedVideoOpened event received",
                                 "HandleRewardBasedVideoRewarded event received for 10 coins",
                                 "You completed level 1", "HandleRewardBasedVideoClosed event received"}))
        << r.log;
}

TEST(AdFlowExe, WithoutANetworkEveryLoadFailsAndTheGameGoesOn) {
    const ExeRun r = run_exe("none", "--ads none --start-level 1 1 --frames 240",
                             R"([{"t": 1.0, "type": "tap", "object": "PauseButton"},
                              {"t": 1.5, "type": "tap", "object": "BypassLevel"},
                              {"t": 2.0, "type": "tap", "object": "ContinueButton"}])");
    ASSERT_EQ(r.code, 0);
    // The failure is logged before the pause tap, so the load was tried at the level's start and
    // not on demand.
    EXPECT_TRUE(
        in_order(r.log, {"HandleRewardBasedVideoFailedToLoad event received with message: No ad network in "
                         "this build",
                         "Pause Button Pressed!"}))
        << r.log;
    // The bypass tap at 1.5 s must open nothing.
    EXPECT_EQ(r.log.find("HandleRewardBasedVideoOpened"), std::string::npos);
}

TEST(AdFlowExe, AMissionUnlockedByVideoStaysOpenAfterItsLevelTableAndARestart) {
    // Mission 2 is on the second page of the mission screen; the screen keeps its page.
    const ExeRun first = run_exe("unlock", "--scene Main --frames 960",
                                 R"([{"t": 1.0, "type": "tap", "object": "PlayButton"},
                                     {"t": 2.5, "type": "tap", "object": "NextButton"},
                                     {"t": 4.0, "type": "tap", "object": "Mission-02"},
                                     {"t": 4.5, "type": "tap", "object": "AdToUnLockYes"},
                                     {"t": 10.5, "type": "tap", "object": "TestAdClose"},
                                     {"t": 11.5, "type": "tap", "object": "Mission-02"},
                                     {"t": 13.0, "type": "tap", "object": "BackButton"},
                                     {"t": 15.0, "type": "tap", "object": "Mission-02"}])");
    ASSERT_EQ(first.code, 0);
    // The first tap on the mission finds it locked and leads to the video. The tap at 11.5 s
    // enters its levels, and after the way back the tap at 15.0 s enters them again.
    EXPECT_TRUE(in_order(first.log, {"scene: Missions", "Mission Locked, ID =  2",
                                     "HandleRewardBasedVideoRewarded event received for 10 coins",
                                     "HandleRewardBasedVideoClosed event received", "scene: Levels",
                                     "scene: Missions", "scene: Levels"}))
        << first.log;
    EXPECT_EQ(first.log.find("[error]"), std::string::npos) << first.log;
    // The first tap logs the locked message rightly, so only the log after the video's close is
    // searched. Were the close line absent, this search would find nothing and pass; the ordered
    // check above catches that case.
    EXPECT_EQ(first.log.find("Mission Locked", first.log.find("HandleRewardBasedVideoClosed")),
              std::string::npos);

    // A new process on the same folder, so the unlock can only come from what the first run saved.
    // No video is in this script, and 330 frames leave 1.5 s after the tap at 4.0 s.
    const ExeRun again = run_exe("unlock", "--scene Main --frames 330",
                                 R"([{"t": 1.0, "type": "tap", "object": "PlayButton"},
                                     {"t": 2.5, "type": "tap", "object": "NextButton"},
                                     {"t": 4.0, "type": "tap", "object": "Mission-02"}])",
                                 /*keep=*/true);
    ASSERT_EQ(again.code, 0);
    EXPECT_TRUE(in_order(again.log, {"scene: Missions", "scene: Levels"})) << again.log;
    // Here the whole log is searched, since even the first tap must find the mission open.
    EXPECT_EQ(again.log.find("Mission Locked"), std::string::npos) << again.log;
}

}  // namespace
