/*
 * Checks the text report that InspectLevel builds for one level: a header line with the counts,
 * then a line per zombie with its index, code, set and spawn child. One level is compared word for
 * word, and the 200 levels are then checked for shape against the shared tables. The rest covers
 * refusals, where ok is false and the text holds the message, both for numbers and for
 * command-line words.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game_data/GlobalData.h"
#include "game_data/LevelInspector.h"

namespace {

// getline drops the line ends, and a final newline adds no empty line: "a\nb\n" gives two lines.
// The counts below rely on that.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(LevelInspector, MissionOneLevelOne) {
    const LevelInspection result = InspectLevel(1, 1);
    ASSERT_TRUE(result.ok) << result.text;
    EXPECT_EQ(result.text,
              "mission=1 level=1 row=0 zombies=5 arrows=15\n"
              "slot=0 index=7 code=11201 set=Waypoints_Near_2 spawn=0\n"
              "slot=1 index=25 code=12101 set=Waypoints_Middle_1 spawn=0\n"
              "slot=2 index=2 code=11102 set=Waypoints_Near_1 spawn=1\n"
              "slot=3 index=35 code=12205 set=Waypoints_Middle_2 spawn=4\n"
              "slot=4 index=29 code=12105 set=Waypoints_Middle_1 spawn=4\n");
}

TEST(LevelInspector, EveryLevelListsEachZombieWithASet) {
    for (int mission = 1; mission <= 4; ++mission) {
        for (int level = 1; level <= 50; ++level) {
            const LevelInspection result = InspectLevel(mission, level);
            ASSERT_TRUE(result.ok) << mission << "/" << level;
            const int row = (mission - 1) * 50 + level - 1;
            const std::vector<std::string> lines = Lines(result.text);
            // One header plus a line per zombie, so mission 1 level 1 has 6. This is an ASSERT
            // because lines[0] is read next. The count is read after InspectLevel has run, as this
            // test does not fill the tables itself.
            ASSERT_EQ(static_cast<int>(lines.size()), GlobalData::ZombieCount[row] + 1) << result.text;
            EXPECT_EQ(lines[0], "mission=" + std::to_string(mission) + " level=" + std::to_string(level) +
                                    " row=" + std::to_string(row) +
                                    " zombies=" + std::to_string(GlobalData::ZombieCount[row]) +
                                    " arrows=" + std::to_string(GlobalData::ArrowCount[row]));
            for (size_t i = 1; i < lines.size(); ++i) {
                EXPECT_EQ(lines[i].rfind("slot=" + std::to_string(i - 1) + " index=", 0), 0u) << lines[i];
                // An empty set name would leave "set=" directly followed by the space before
                // "spawn".
                EXPECT_EQ(lines[i].find("set= "), std::string::npos)
                    << mission << "/" << level << ": " << lines[i];
            }
        }
    }
    EXPECT_EQ(Lines(InspectLevel(4, 50).text)[0], "mission=4 level=50 row=199 zombies=20 arrows=60");
}

TEST(LevelInspector, BadNumbersAreErrors) {
    struct Case {
        int mission, level;
        const char* text;
    };
    // The mission is checked before the level: 9/99 is wrong in both and reports the mission.
    const Case cases[] = {
        {0, 1, "no mission 0: missions are 1 to 4\n"},   {5, 1, "no mission 5: missions are 1 to 4\n"},
        {-2, 1, "no mission -2: missions are 1 to 4\n"}, {1, 0, "no level 0: levels are 1 to 50\n"},
        {1, 51, "no level 51: levels are 1 to 50\n"},    {4, 51, "no level 51: levels are 1 to 50\n"},
        {9, 99, "no mission 9: missions are 1 to 4\n"},
    };
    for (const Case& c : cases) {
        const LevelInspection result = InspectLevel(c.mission, c.level);
        EXPECT_FALSE(result.ok) << c.mission << "/" << c.level;
        EXPECT_EQ(result.text, c.text);
    }
}

TEST(LevelInspector, CommandLineWords) {
    EXPECT_EQ(InspectLevel("3", "17").text, InspectLevel(3, 17).text);
    EXPECT_TRUE(InspectLevel("4", "50").ok);
    // A word that does parse goes on to the same range check and message as the numeric form.
    EXPECT_EQ(InspectLevel("7", "1").text, "no mission 7: missions are 1 to 4\n");

    struct Case {
        const char *mission, *level, *text;
    };
    // The whole word has to be a number. A leading space, trailing letters and a decimal point are
    // refused, and so is 99999999999, which does not fit a 32-bit int. The message quotes the word
    // as typed, so an empty one still shows.
    const Case cases[] = {
        {"", "1", "mission \"\" is not a number: missions are 1 to 4\n"},
        {"one", "1", "mission \"one\" is not a number: missions are 1 to 4\n"},
        {"1x", "1", "mission \"1x\" is not a number: missions are 1 to 4\n"},
        {" 1", "1", "mission \" 1\" is not a number: missions are 1 to 4\n"},
        {"1", "2.5", "level \"2.5\" is not a number: levels are 1 to 50\n"},
        {"1", "99999999999", "level \"99999999999\" is not a number: levels are 1 to 50\n"},
    };
    for (const Case& c : cases) {
        const LevelInspection result = InspectLevel(c.mission, c.level);
        EXPECT_FALSE(result.ok) << c.mission << "/" << c.level;
        EXPECT_EQ(result.text, c.text);
    }
}

}  // namespace
