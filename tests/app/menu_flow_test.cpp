// The menu path through the real executable, headless, from no scene option at all: scripted
// taps on controls by name walk the logo, the menus and the level table into a level, and the
// back key walks them back; the run's path is read from its log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int code = -1;
    std::string log;
};

// One headless run with its own data folder (a fresh player unless `data` is reused).
Outcome play(const std::string& name, const std::string& script, int frames, const std::string& extra = "",
             const std::string& data = "") {
    const std::string dir = ::testing::TempDir() + "deadeye_menu_" + name + "_" + std::to_string(::getpid());
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    std::ofstream(dir + "/script.json") << script;
    const std::string cmd = std::string(DEADEYE_EXE) + " --headless --data-dir " +
                            (data.empty() ? dir : data) + " --frames " + std::to_string(frames) +
                            " --input-script " + dir + "/script.json" + " --log-file " + dir + "/run.log " +
                            extra + " > /dev/null 2>&1";
    Outcome r;
    r.code = std::system(cmd.c_str());
    std::ifstream in(dir + "/run.log");
    std::stringstream s;
    s << in.rdbuf();
    r.log = s.str();
    return r;
}

std::vector<std::string> scenes(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[info] scene: ", 0) == 0) out.push_back(line.substr(14));
    return out;
}

using Path = std::vector<std::string>;

// The logo moves on after 5 s; each tap finds its control in the scene of that moment.
constexpr const char* kToLevel1 = R"([{"t": 6.0, "type": "tap", "object": "PlayButton"},
                                      {"t": 7.0, "type": "tap", "object": "Mission-01"},
                                      {"t": 8.5, "type": "tap", "object": "Level-1"})";

TEST(MenuFlow, FromTheLogoThroughTheMenusIntoTheFirstLevel) {
    const Outcome r = play("walk", std::string(kToLevel1) + "]", 600);
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(scenes(r.log), (Path{"Logo", "Main", "Missions", "Levels", "Scene_VovevuzAzaz_Empty"}))
        << r.log;
    EXPECT_NE(r.log.find("[info] CurrentMission=1  CurrentLevel1\n"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("[error]"), std::string::npos) << r.log;
}

// In the level the back key pauses and never leaves; the pause panel's "Levels" button does,
// and from there the back key goes one screen back at a time.
TEST(MenuFlow, TheBackKeyPausesTheLevelAndWalksTheMenusBackToMain) {
    const Outcome r = play("back", std::string(kToLevel1) + R"(,
        {"t": 10.0, "type": "key_down", "key": "escape"}, {"t": 10.1, "type": "key_up", "key": "escape"},
        {"t": 11.0, "type": "tap", "object": "PauseLevelsButton"},
        {"t": 12.5, "type": "key_down", "key": "escape"}, {"t": 12.6, "type": "key_up", "key": "escape"},
        {"t": 13.5, "type": "key_down", "key": "escape"}, {"t": 13.6, "type": "key_up", "key": "escape"}])",
                           900);
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(scenes(r.log), (Path{"Logo", "Main", "Missions", "Levels", "Scene_VovevuzAzaz_Empty", "Levels",
                                   "Missions", "Main"}))
        << r.log;
    EXPECT_NE(r.log.find("[info] Pause Button Pressed!\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("headless: ran 900 frames of 'Main'"), std::string::npos) << r.log;
}

// "R" in a level builds the same level again in place: a second build, no scene change.
TEST(MenuFlow, TheRefreshButtonRebuildsTheLevelInPlace) {
    const Outcome r = play("refresh", std::string(kToLevel1) + R"(,
        {"t": 10.0, "type": "tap", "object": "RefreshButton"}])",
                           720);
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(scenes(r.log), (Path{"Logo", "Main", "Missions", "Levels", "Scene_VovevuzAzaz_Empty"}))
        << r.log;
    const std::string build = "[info] levelTitleText.text===Level 1\n";
    int builds = 0;
    for (auto at = r.log.find(build); at != std::string::npos; at = r.log.find(build, at + 1)) ++builds;
    EXPECT_EQ(builds, 2) << r.log;
    EXPECT_EQ(r.log.find("[error]"), std::string::npos) << r.log;
}

// The win dialog's next button on the table's last level goes back to the table.
TEST(MenuFlow, NextAfterTheLastLevelOfTheTableReturnsToTheLevels) {
    const Outcome r = play("last", R"([{"t": 1.0, "type": "tap", "object": "PauseButton"},
                                   {"t": 1.5, "type": "tap", "object": "BypassLevel"},
                                   {"t": 8.0, "type": "tap", "object": "TestAdClose"},
                                   {"t": 10.0, "type": "tap", "object": "WinNextButton"}])",
                           720, "--start-level 1 50 --unlock-all");
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.log.find("[info] You completed level 50\n"), std::string::npos) << r.log;
    EXPECT_EQ(scenes(r.log), (Path{"Scene_VovevuzAzaz_Empty", "Levels"})) << r.log;
    EXPECT_NE(r.log.find("[info] New levels have been created\n"), std::string::npos) << r.log;
}

TEST(MenuFlow, ATapOnAControlThatIsNotThereIsAnErrorNamingIt) {
    const Outcome r = play("missing", R"([{"t": 0.5, "type": "tap", "object": "NoSuchButton"},
                                      {"t": 0.6, "type": "tap", "object": "PlayButton"}])",
                           60);
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.log.find("[error] input script: tap \"NoSuchButton\""), std::string::npos) << r.log;
    // The logo has no play button yet: named too, and nothing else happens.
    EXPECT_NE(r.log.find("[error] input script: tap \"PlayButton\""), std::string::npos) << r.log;
    EXPECT_EQ(scenes(r.log), (Path{"Logo"}));
}

// The main menu's exit and back key ask first; "No" stays, "Yes" ends the run a second later.
TEST(MenuFlow, ExitAsksFirstAndQuitsASecondAfterYes) {
    const Outcome r = play("exit", R"([{"t": 6.0, "type": "key_down", "key": "escape"},
                                       {"t": 6.1, "type": "key_up", "key": "escape"},
                                       {"t": 7.0, "type": "tap", "object": "NoButton"},
                                       {"t": 8.0, "type": "tap", "object": "ExitButton"},
                                       {"t": 9.0, "type": "tap", "object": "YesButton"}])",
                           1200);
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.log.find("[info] Exit Confirm Dialog : No button clicked\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("[info] Exit Confirm Dialog : Yes button clicked\n"), std::string::npos) << r.log;
    // 9 s of script and the second's wait: about 600 frames of the 1200 allowed.
    const std::size_t at = r.log.find("headless: ran ");
    ASSERT_NE(at, std::string::npos) << r.log;
    const int ran = std::stoi(r.log.substr(at + 14));
    EXPECT_GE(ran, 595);
    EXPECT_LE(ran, 610);
}

// Options: the music slider's step button moves the volume; reset asks first, and afterwards the
// mission screen reads the first run's progress again.
TEST(MenuFlow, OptionsStepTheMusicAndResetAfterYes) {
    const Outcome r = play("options", R"([{"t": 6.0, "type": "tap", "object": "OptionsButton"},
                                          {"t": 7.0, "type": "tap", "object": "MusicSliderPlus"},
                                          {"t": 7.5, "type": "tap", "object": "ResetButton"},
                                          {"t": 8.5, "type": "tap", "object": "YesButton"},
                                          {"t": 9.5, "type": "tap", "object": "BackButton"}])",
                           660);
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(scenes(r.log), (Path{"Logo", "Main", "Options", "Main"})) << r.log;
    EXPECT_NE(r.log.find("[info] Music volume: 0.60\n"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("[error]"), std::string::npos) << r.log;
}

// The controls and quality rows through the executable: taps on "Options" change every choice,
// the first level opened in the same run already has the controls mirrored, and a second run
// on the same data folder reads every choice back.
TEST(MenuFlow, OptionsControlsAreKeptAcrossRuns) {
    const std::string data =
        ::testing::TempDir() + "deadeye_menu_controls_data_" + std::to_string(::getpid());
    std::system(("rm -rf " + data + " && mkdir -p " + data).c_str());
    const Outcome first = play("controls", R"([{"t": 6.0, "type": "tap", "object": "OptionsButton"},
        {"t": 7.0, "type": "tap", "object": "InvertAimToggle"},
        {"t": 7.2, "type": "tap", "object": "LeftHandedToggle"},
        {"t": 7.4, "type": "tap", "object": "PathLabelToggle"},
        {"t": 7.6, "type": "tap", "object": "FrameCapButton"},
        {"t": 7.8, "type": "tap", "object": "FrameCapButton"},
        {"t": 8.0, "type": "tap", "object": "ShadowsButton"},
        {"t": 8.2, "type": "tap", "object": "AimSensitivitySliderPlus"},
        {"t": 8.4, "type": "tap", "object": "AimSensitivitySliderPlus"},
        {"t": 8.6, "type": "tap", "object": "ResolutionScaleSliderMinus"},
        {"t": 8.8, "type": "tap", "object": "ResolutionScaleSliderMinus"},
        {"t": 9.0, "type": "tap", "object": "ResolutionScaleSliderMinus"},
        {"t": 9.5, "type": "tap", "object": "BackButton"},
        {"t": 10.5, "type": "tap", "object": "PlayButton"},
        {"t": 11.5, "type": "tap", "object": "Mission-01"},
        {"t": 13.0, "type": "tap", "object": "Level-1"}])",
                               960, "", data);
    ASSERT_EQ(first.code, 0) << first.log;
    EXPECT_EQ(scenes(first.log),
              (Path{"Logo", "Main", "Options", "Main", "Missions", "Levels", "Scene_VovevuzAzaz_Empty"}))
        << first.log;
    for (const char* line :
         {"Options: Controls.InvertAim = On", "Options: Controls.LeftHanded = On",
          "Options: Controls.PathLabel = Off", "Options: Video.FrameCap = 30",
          "Options: Video.Shadows = High", "Options: Controls.AimSensitivity = 1.41x",
          "Options: Video.ResolutionScale = 70 %", "SetupButtonSize: controls mirrored for the left hand"})
        EXPECT_NE(first.log.find(std::string("[info] ") + line + "\n"), std::string::npos) << line << "\n"
                                                                                           << first.log;
    EXPECT_EQ(first.log.find("[error]"), std::string::npos) << first.log;
    EXPECT_EQ(first.log.find("[warning]"), std::string::npos) << first.log;

    const Outcome second = play("controls_again", "[]", 30, "--scene Options", data);
    ASSERT_EQ(second.code, 0) << second.log;
    EXPECT_NE(
        second.log.find("[info] PlayerSettings: aim 1.41x, invert aim on, left-handed on, path label off, "
                        "frame cap 30, resolution 70 %, shadows high\n"),
        std::string::npos)
        << second.log;
    std::system(("rm -rf " + data).c_str());
}

std::vector<std::string> lines_starting(const std::string& log, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

// A finger on the music slider's middle dragged towards its right end: the volume follows the
// finger, and the effects volume is left alone. The slider spans x 470 to 890 at y 566.
TEST(MenuFlow, OptionsMusicSliderFollowsADragThenBack) {
    const Outcome r = play("drag", R"([{"t": 6.0, "type": "tap", "object": "OptionsButton"},
                                       {"t": 7.0, "type": "down", "x": 680, "y": 566},
                                       {"t": 7.2, "type": "move", "x": 760, "y": 566},
                                       {"t": 7.4, "type": "move", "x": 848, "y": 566},
                                       {"t": 7.5, "type": "up", "x": 848, "y": 566},
                                       {"t": 8.0, "type": "tap", "object": "BackButton"}])",
                           540);
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(scenes(r.log), (Path{"Logo", "Main", "Options", "Main"})) << r.log;
    const std::vector<std::string> music = lines_starting(r.log, "[info] Music volume: ");
    ASSERT_FALSE(music.empty()) << r.log;
    EXPECT_EQ(music.back(), "0.90");
    EXPECT_TRUE(lines_starting(r.log, "[info] Effects volume: ").empty()) << r.log;
    EXPECT_EQ(r.log.find("[error]"), std::string::npos) << r.log;
}

// In a level the pause panel's music slider is the music volume too (at 1280x720 it spans x 567
// to 820 at y 437, under the level and clock line); the level goes on after Continue.
TEST(MenuFlow, ThePauseSliderSetsTheMusicVolume) {
    const Outcome r = play("pause_music", R"([{"t": 1.0, "type": "tap", "object": "PauseButton"},
                                              {"t": 2.0, "type": "down", "x": 693, "y": 437},
                                              {"t": 2.2, "type": "move", "x": 650, "y": 437},
                                              {"t": 2.4, "type": "move", "x": 617, "y": 437},
                                              {"t": 2.5, "type": "up", "x": 617, "y": 437},
                                              {"t": 3.0, "type": "tap", "object": "ContinueButton"}])",
                           240, "--start-level 1 1");
    ASSERT_EQ(r.code, 0) << r.log;
    const std::vector<std::string> music = lines_starting(r.log, "[info] Music volume: ");
    ASSERT_FALSE(music.empty()) << r.log;
    EXPECT_EQ(music.back(), "0.20");
    EXPECT_EQ(r.log.find("[error]"), std::string::npos) << r.log;
}

// From the main menu's button through every page: nine Next taps reach page 10, a tenth stays
// there, and Home goes back to the main menu.
TEST(MenuFlow, HowToPlayTurnsToTheLastPageStaysThereAndGoesHome) {
    std::string script = R"([{"t": 6.0, "type": "tap", "object": "HowToPlayButton"})";
    for (int i = 0; i < 10; ++i)
        script += R"(, {"t": )" + std::to_string(7.0 + 0.25 * i) +
                  R"(, "type": "tap", "object": "NextPageButton"})";
    script += R"(, {"t": 10.0, "type": "tap", "object": "HomeButton"}])";
    const Outcome r = play("howto", script, 660);
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(scenes(r.log), (Path{"Logo", "Main", "HowToPlay", "Main"})) << r.log;
    EXPECT_EQ(lines_starting(r.log, "[info] How to play: page "),
              (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9", "10"}))
        << r.log;
    EXPECT_EQ(r.log.find("[error]"), std::string::npos) << r.log;
}

// A level won (by the bypass video), then reset from the options: the level table has level 2
// locked again and the second mission is locked, in this run and in a second run on the same
// data folder.
TEST(MenuFlow, ResetAfterAWonLevelLocksAllButTheFirstAlsoAfterARestart) {
    const std::string locked_level = "[info] tableLevel Locked, ID =  2\n";
    const std::string locked_mission = "[info] Mission Locked, ID =  2\n";
    const Outcome first = play("reset", R"([{"t": 1.0, "type": "tap", "object": "PauseButton"},
        {"t": 1.5, "type": "tap", "object": "BypassLevel"},
        {"t": 8.0, "type": "tap", "object": "TestAdClose"},
        {"t": 10.0, "type": "tap", "object": "WinNextButton"},
        {"t": 11.0, "type": "tap", "object": "PauseButton"},
        {"t": 11.5, "type": "tap", "object": "PauseLevelsButton"},
        {"t": 12.5, "type": "key_down", "key": "escape"}, {"t": 12.6, "type": "key_up", "key": "escape"},
        {"t": 13.5, "type": "key_down", "key": "escape"}, {"t": 13.6, "type": "key_up", "key": "escape"},
        {"t": 14.5, "type": "tap", "object": "OptionsButton"},
        {"t": 15.5, "type": "tap", "object": "ResetButton"},
        {"t": 16.5, "type": "tap", "object": "YesButton"},
        {"t": 17.5, "type": "tap", "object": "BackButton"},
        {"t": 18.5, "type": "tap", "object": "PlayButton"},
        {"t": 19.5, "type": "tap", "object": "Mission-01"},
        {"t": 21.0, "type": "tap", "object": "Level-2"},
        {"t": 22.0, "type": "key_down", "key": "escape"}, {"t": 22.1, "type": "key_up", "key": "escape"},
        {"t": 23.0, "type": "tap", "object": "NextButton"},
        {"t": 24.5, "type": "tap", "object": "Mission-02"}])",
                               1530, "--start-level 1 1");
    ASSERT_EQ(first.code, 0) << first.log;
    EXPECT_NE(first.log.find("[info] You completed level 1\n"), std::string::npos) << first.log;
    EXPECT_NE(first.log.find("[info] Game Data has been reset successfully\n"), std::string::npos)
        << first.log;
    EXPECT_EQ(scenes(first.log), (Path{"Scene_VovevuzAzaz_Empty", "Levels", "Missions", "Main", "Options",
                                       "Main", "Missions", "Levels", "Missions"}))
        << first.log;
    EXPECT_NE(first.log.find(locked_level), std::string::npos) << first.log;
    EXPECT_NE(first.log.find(locked_mission), std::string::npos) << first.log;
    EXPECT_EQ(first.log.find("[error]"), std::string::npos) << first.log;

    const std::string data = ::testing::TempDir() + "deadeye_menu_reset_" + std::to_string(::getpid());
    const Outcome again =
        play("reset_again", std::string(R"([{"t": 6.0, "type": "tap", "object": "PlayButton"},
        {"t": 7.0, "type": "tap", "object": "Mission-01"},
        {"t": 8.5, "type": "tap", "object": "Level-2"},
        {"t": 9.5, "type": "key_down", "key": "escape"}, {"t": 9.6, "type": "key_up", "key": "escape"},
        {"t": 10.5, "type": "tap", "object": "NextButton"},
        {"t": 12.0, "type": "tap", "object": "Mission-02"}])"),
             780, "", data);
    ASSERT_EQ(again.code, 0) << again.log;
    EXPECT_EQ(scenes(again.log), (Path{"Logo", "Main", "Missions", "Levels", "Missions"})) << again.log;
    EXPECT_NE(again.log.find(locked_level), std::string::npos) << again.log;
    EXPECT_NE(again.log.find(locked_mission), std::string::npos) << again.log;
}

}  // namespace
