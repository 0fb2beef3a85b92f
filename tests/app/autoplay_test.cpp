// The autoplayer end to end through the executable: a short run wins its levels through the
// real controls, writes the report, and repeats byte for byte for a seed; bad options refuse.
// Levels are reached through the menus from the logo, as the log's scene path shows: the
// mission screen paged on to a later mission, and from the table's last level back out by its
// win dialog's "Next".
// A short soak goes back and forth between two levels, restarting each visit once with the
// refresh button, and wins every level it plays.
#include <filesystem>

#include "autoplay_run.h"

namespace {

using namespace autoplay_test;

TEST(Autoplay, TwoLevelsAreWonAndTheReportRepeatsForASeed) {
    const Outcome first = run("repeat_a", "--from 1 1 --to 1 2 --seed 5");
    ASSERT_EQ(first.code, 0) << first.out;
    const std::vector<std::string> rows = lines(first.report);
    ASSERT_EQ(rows.size(), 4u) << first.report;
    EXPECT_EQ(rows[0],
              "mission,level,zombies,arrows_given,arrows_used,head_kills,body_kills,limb_kills,score,stars,"
              "simulated_s,wall_ms");
    EXPECT_EQ(rows[1].rfind("1,1,5,15,", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("1,2,5,15,", 0), 0u) << rows[2];
    EXPECT_EQ(rows[3].rfind("summary: won 2 of 2, three stars ", 0), 0u) << rows[3];
    EXPECT_NE(rows[3].find(" x real time"), std::string::npos);
    // The summary is printed too.
    EXPECT_NE(first.out.find("summary: won 2 of 2"), std::string::npos) << first.out;

    const Outcome again = run("repeat_b", "--from 1 1 --to 1 2 --seed 5");
    ASSERT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(without_wall(again.report), without_wall(first.report));
}

std::vector<std::string> prefixed(const std::string& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : lines(log))
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

std::string read(const std::string& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using Path = std::vector<std::string>;
constexpr const char* kLevel = "Scene_VovevuzAzaz_Empty";

struct MenuRun {
    const char* name;
    const char* levels;
    Path scenes;
    Path taps;  ///< the taps on named controls, in order
    Path unlocked;
    int won;
};

TEST(Autoplay, LevelsAreReachedThroughTheMenusFromTheLogo) {
    const MenuRun cases[] = {
        // Level 2 by the win dialog's "Next", in place.
        {"menus_first",
         "--from 1 1 --to 1 2",
         {"Logo", "Main", "Missions", "Levels", kLevel},
         {"PlayButton", "Mission-01", "Level-1", "WinNextButton"},
         {},
         2},
        // Mission 2 is locked on a fresh data folder: unlocked first, then the slider's next page.
        {"menus_second_mission",
         "--from 2 1 --to 2 1",
         {"Logo", "Main", "Missions", "Levels", kLevel},
         {"PlayButton", "NextButton", "Mission-02", "Level-1"},
         {"mission 2 level 1"},
         1},
        // "Next" after the table's last level leads to the table: back to the missions from there.
        {"menus_table_end",
         "--from 1 50 --to 2 1",
         {"Logo", "Main", "Missions", "Levels", kLevel, "Levels", "Missions", "Levels", kLevel},
         {"PlayButton", "Mission-01", "Level-50", "WinNextButton", "BackButton", "NextButton", "Mission-02",
          "Level-1"},
         {"mission 1 level 50"},
         2},
    };
    for (const MenuRun& c : cases) {
        SCOPED_TRACE(c.levels);
        const std::string log_file = ::testing::TempDir() + "deadeye_autoplay_" + c.name + ".log";
        std::remove(log_file.c_str());
        // The run's data folder fresh each time: the locks are a first run's.
        std::filesystem::remove_all(::testing::TempDir() + "deadeye_autoplay_" + c.name);
        const Outcome r = run(c.name, std::string(c.levels) + " --log-file " + log_file);
        EXPECT_EQ(r.code, 0) << r.out;
        const std::string log = read(log_file);
        EXPECT_EQ(prefixed(log, "[info] scene: "), c.scenes) << log;
        Path taps;
        // A tap that did not take yet (the win dialog still coming in) is made again: once here.
        for (const std::string& t : prefixed(log, "[info] autoplay: tap \"")) {
            const std::string control = t.substr(0, t.find('"'));
            if (taps.empty() || taps.back() != control) taps.push_back(control);
        }
        EXPECT_EQ(taps, c.taps) << log;
        EXPECT_EQ(prefixed(log, "[info] autoplay: progress unlocked up to "), c.unlocked) << log;
        const std::string n = std::to_string(c.won);
        EXPECT_EQ(lines(r.report).back().rfind("summary: won " + n + " of " + n + ",", 0), 0u) << r.report;
        EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    }
}

TEST(Autoplay, ASoakWinsEveryLevelItPlaysAcrossRestarts) {
    const Outcome r = run("soak", "--from 1 1 --soak 90");
    EXPECT_EQ(r.code, 0) << r.out;
    const std::vector<std::string> rows = lines(r.report);
    ASSERT_GE(rows.size(), 5u) << r.report;
    for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        EXPECT_TRUE(rows[i].rfind(i % 2 == 1 ? "1,1,5,15," : "1,2,5,15,", 0) == 0);
        std::vector<std::string> cells;
        std::stringstream row(rows[i]);
        for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
        ASSERT_EQ(cells.size(), 12u);
        EXPECT_GE(std::stoi(cells[9]), 1) << "won, with stars";
    }
    const std::string n = std::to_string(rows.size() - 2);
    EXPECT_EQ(rows.back().rfind("summary: won " + n + " of " + n + ",", 0), 0u) << rows.back();
    EXPECT_NE(r.out.find("soak: simulated "), std::string::npos) << r.out;
}

TEST(Autoplay, BadLevelsAreRefused) {
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"--from 5 1", "--from takes MISSION LEVEL"},
        {"--from 1 51", "--from takes MISSION LEVEL"},
        {"--to 0 3", "--to takes MISSION LEVEL"},
        {"--from 2 1 --to 1 5", "the last level comes before the first"},
    };
    for (const Case& c : cases) {
        const Outcome r = run("refused", c.args);
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
}

}  // namespace
