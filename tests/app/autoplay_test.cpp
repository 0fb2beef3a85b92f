// The autoplayer end to end through the executable: a short run wins its levels through the
// real controls, writes the report, and repeats byte for byte for a seed; bad options refuse.
// A short soak goes back and forth between two levels, restarting each visit once with the
// refresh button, and wins every level it plays.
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
