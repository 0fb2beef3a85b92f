/*
 * Checks the static zombie tables and the functions that decode them. A level's row and slot give
 * a catalogue index, the catalogue turns that into a code, and the code splits into a waypoint set
 * and a spawn point. The tables are shared by the whole process, so tests that read filled data
 * call Fill() first, and the one that damages a table restores it. Expected level counts come from
 * ruleFor(), written apart from the tables, while hand-made rows are compared id by id.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game_data/GlobalData.h"

namespace {

using GD = GlobalData;

// Called at the start of the tests that need data, so they do not depend on another test having
// run before them.
void Fill() {
    GD::SetupZombieData();
    GD::SetupLevels();
}

// Kept first: every other test fills the tables.
TEST(GlobalDataInitial, FieldsStartAtTheirInitialValues) {
    EXPECT_TRUE(GD::g_ZombieWaypointsName.empty());
    EXPECT_EQ(GD::g_CurrentMission, 0);
    EXPECT_EQ(GD::g_CurrentLevel, 0);
    EXPECT_EQ(GD::gCurrentRewardType, 1);
    EXPECT_FALSE(GD::gRewardAdsReady);
    EXPECT_FALSE(GD::gInterStitialAdsReady);
    EXPECT_EQ(GD::myArcherPower, 840.0f);
    EXPECT_EQ(GD::myTrajectoryFactor, 26.0f);
    EXPECT_EQ(GD::myPowerFactor, 1.0f);
    EXPECT_EQ(GD::gMusicVolumeRate, 0.5f);
    EXPECT_EQ(GD::gEffectVolumeRate, 0.0f);
    EXPECT_EQ(GD::gTimeElapse, 0.0f);
    EXPECT_EQ(GD::gCurrentHTP_Pageidx, 1);
    // Pins the shapes at compile time: 300 catalogue entries, and 200 rows of 20 slots.
    static_assert(sizeof(GD::ZombieData) == 300 * sizeof(std::int32_t));
    static_assert(sizeof(GD::ZombieData_ID) == 200 * 20 * sizeof(std::int32_t));
    for (int v : GD::ZombieData) EXPECT_EQ(v, 0);
    for (int r = 0; r < GD::kLevelRowCount; ++r) {
        EXPECT_EQ(GD::ZombieCount[r], 0);
        EXPECT_EQ(GD::ArrowCount[r], 0);
        for (int v : GD::ZombieData_ID[r]) EXPECT_EQ(v, 0);
    }
}

// ---- Zombie catalogue ----

TEST(ZombieCatalogue, BlocksRunThroughTheSetsInOrder) {
    Fill();
    // Cut the catalogue into runs of one set code; each run must count 1, 2, 3 ...
    std::vector<std::pair<int, int>> runs;  // (set code, spawn points)
    // The catalogue counts from 1. Entry 0 stays zero, which lets index 0 mean an unused slot in
    // the level table.
    for (int k = 1; k <= GD::kCatalogueSize; ++k) {
        const int code = GD::ZombieData[k];
        // A code is the set times 100 plus a spawn point that counts from 1, so 12205 is set 122,
        // point 5.
        const int set = code / 100, point = code % 100;
        if (runs.empty() || runs.back().first != set) {
            ASSERT_EQ(point, 1) << "entry " << k << " starts set " << set;
            runs.emplace_back(set, 0);
        }
        // The run's length goes up before the comparison, so a skipped or repeated point fails at
        // the entry where it happens. A set that came back later would open a second run and fail
        // the comparison with the expected list.
        ASSERT_EQ(point, ++runs.back().second) << "entry " << k;
    }
    // The lengths add up to 214, the last filled entry. The order matters as much as the lengths,
    // since level rows refer to entries by index: a longer block would shift the meaning of the
    // indexes behind it.
    const std::vector<std::pair<int, int>> expected = {
        {111, 6}, {112, 6},  {113, 6},  {114, 6},  {121, 6},  {122, 8}, {123, 7}, {124, 7},
        {131, 5}, {132, 7},  {133, 8},  {134, 5},  {211, 8},  {212, 8}, {213, 5}, {214, 5},
        {215, 8}, {221, 5},  {222, 6},  {223, 6},  {224, 6},  {225, 6}, {226, 5}, {227, 8},
        {228, 7}, {311, 12}, {321, 10}, {331, 10}, {332, 12}, {333, 10}};
    EXPECT_EQ(runs, expected);

    EXPECT_EQ(GD::ZombieData[0], 0);
    for (int k = GD::kCatalogueSize + 1; k < GD::kZombieDataSize; ++k) EXPECT_EQ(GD::ZombieData[k], 0) << k;
}

TEST(ZombieCatalogue, KnownEntries) {
    Fill();
    // Mostly the edges of blocks: 6 ends set 111 and 7 starts 112, 204 ends 332 and 205 starts
    // 333.
    const std::map<int, int> entries = {{1, 11101},   {6, 11106},   {7, 11201},   {25, 12101},
                                        {52, 12407},  {53, 13101},  {78, 21101},  {104, 21501},
                                        {160, 22807}, {161, 31101}, {183, 33101}, {197, 33205},
                                        {204, 33212}, {205, 33301}, {209, 33305}, {214, 33310}};
    for (auto [k, code] : entries) EXPECT_EQ(GD::ZombieData[k], code) << "entry " << k;
}

TEST(ZombieCatalogue, FillingTwiceWritesTheSameValues) {
    Fill();
    const auto data = GD::ZombieData;
    const auto zombies = GD::ZombieCount;
    const auto arrows = GD::ArrowCount;
    const auto ids = GD::ZombieData_ID;
    // The setup functions must overwrite and not add to what is there, because the tests in this
    // process fill the same tables again and again.
    Fill();
    EXPECT_EQ(GD::ZombieData, data);
    EXPECT_EQ(GD::ZombieCount, zombies);
    EXPECT_EQ(GD::ArrowCount, arrows);
    EXPECT_EQ(GD::ZombieData_ID, ids);
}

// ---- Names and decoding ----

TEST(GetWayName, NamesEverySetCodeAndNothingElse) {
    // The argument is the set code, not the full code, so callers divide by 100 first and 11201
    // names nothing. Codes 332 and 333 share one name, so a name cannot be turned back into a
    // single set code.
    const std::vector<std::pair<int, std::string>> cases = {
        {111, "Waypoints_Near_1"},
        {112, "Waypoints_Near_2"},
        {113, "Waypoints_Near_3"},
        {114, "Waypoints_Near_4"},
        {121, "Waypoints_Middle_1"},
        {122, "Waypoints_Middle_2"},
        {123, "Waypoints_Middle_3"},
        {124, "Waypoints_Middle_4"},
        {131, "Waypoints_Far_1"},
        {132, "Waypoints_Far_2"},
        {133, "Waypoints_Far_3"},
        {134, "Waypoints_Far_4"},
        {211, "Waypoints_G1"},
        {212, "Waypoints_G2"},
        {213, "Waypoints_G3"},
        {214, "Waypoints_G4"},
        {215, "Waypoints_G5"},
        {221, "Waypoints_H1"},
        {222, "Waypoints_H2"},
        {223, "Waypoints_H3"},
        {224, "Waypoints_H4"},
        {225, "Waypoints_H5"},
        {226, "Waypoints_H6"},
        {227, "Waypoints_H7"},
        {228, "Waypoints_H8"},
        {311, "Waypoints_Mix_Easy"},
        {321, "Waypoints_Mix_Middle"},
        {331, "Waypoints_Mix_Hard1"},
        {332, "Waypoints_Mix_Hard2"},
        {333, "Waypoints_Mix_Hard2"},
        // Neighbours of real codes, whole placement codes and nonsense name no set.
        {0, ""},
        {110, ""},
        {115, ""},
        {120, ""},
        {125, ""},
        {135, ""},
        {210, ""},
        {216, ""},
        {220, ""},
        {229, ""},
        {312, ""},
        {322, ""},
        {330, ""},
        {334, ""},
        {-111, ""},
        {11201, ""},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(GD::GetWayName(code), name) << "code " << code;
}

TEST(GetSpawnChild, NumberOneIsTheFirstChildAndZeroStaysThere) {
    // The child is the last two digits less one: 12205 ends in 05 and gives 4. A result below zero
    // is held at 0, as for 11200, where 0 less 1 would be -1, and for negative codes.
    const std::vector<std::pair<int, int>> cases = {{11201, 0}, {12205, 4}, {33310, 9}, {31112, 11},
                                                    {11200, 0}, {0, 0},     {-12205, 0}};
    for (auto [code, child] : cases) EXPECT_EQ(GD::GetSpawnChild(code), child) << "code " << code;
}

TEST(GetLevelRow, MissionsOfFiftyRowsAndNothingOutside) {
    struct Case {
        int mission, level, row;
    };
    // The row is (mission - 1) * 50 + level - 1, so 4/50 gives 150 + 49 = 199. The level needs its
    // own check: 1/51 would come out as 50, a valid row that belongs to another mission.
    const Case cases[] = {
        {1, 1, 0},    {1, 50, 49}, {2, 1, 50}, {2, 50, 99}, {3, 1, 100}, {4, 1, 150},
        {4, 50, 199}, {1, 51, -1},  // must not read mission 2's first row
        {4, 51, -1},  {1, 0, -1},  {0, 1, -1}, {5, 1, -1},  {-1, 1, -1}, {2, -3, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GD::GetLevelRow(c.mission, c.level), c.row) << c.mission << "/" << c.level;
}

TEST(ZombiePlacement, MissionOneLevelOneAndTheSharedHard2Set) {
    Fill();
    struct Expected {
        int index, code;
        const char* set;
        int child;
    };
    // Slot 3 shows the whole chain: it holds index 35, entry 35 is 12205, set 122 is
    // Waypoints_Middle_2, and point 5 is child 4.
    const Expected level1[] = {{7, 11201, "Waypoints_Near_2", 0},
                               {25, 12101, "Waypoints_Middle_1", 0},
                               {2, 11102, "Waypoints_Near_1", 1},
                               {35, 12205, "Waypoints_Middle_2", 4},
                               {29, 12105, "Waypoints_Middle_1", 4}};
    for (int s = 0; s < 5; ++s) {
        const GD::ZombiePlacement p = GD::GetZombiePlacement(0, s);
        EXPECT_EQ(p.index, level1[s].index) << "slot " << s;
        EXPECT_EQ(p.code, level1[s].code) << "slot " << s;
        EXPECT_EQ(p.wayName, level1[s].set) << "slot " << s;
        EXPECT_EQ(p.spawnChild, level1[s].child) << "slot " << s;
    }
    // Entries 209 (code 33305) and 197 (33205): same set, spawn point 5.
    for (int index : {209, 197}) {
        const int code = GD::ZombieData[index];
        EXPECT_EQ(GD::GetWayName(code / 100), "Waypoints_Mix_Hard2") << index;
        EXPECT_EQ(GD::GetSpawnChild(code), 4) << index;
    }
}

TEST(ZombiePlacement, OutOfRangeReadsNothingAndNamesNoSet) {
    Fill();
    // Each pair breaks one bound by a single step: row 200 and slot 20 are the first values past
    // the end.
    for (auto [row, slot] : {std::pair{-1, 0}, {200, 0}, {0, -1}, {0, 20}}) {
        const GD::ZombiePlacement p = GD::GetZombiePlacement(row, slot);
        EXPECT_EQ(p.index, 0);
        EXPECT_EQ(p.code, 0);
        EXPECT_EQ(p.wayName, "");
        EXPECT_EQ(p.spawnChild, 0);
    }
    // A damaged table: the empty entry 215, the last element, and indexes past either end.
    for (int index : {215, 299, 300, -1, 100000}) {
        GD::ZombieData_ID[0][0] = index;
        const GD::ZombiePlacement p = GD::GetZombiePlacement(0, 0);
        EXPECT_EQ(p.index, index);
        EXPECT_EQ(p.code, 0) << index;
        EXPECT_EQ(p.wayName, "") << index;
        EXPECT_EQ(p.spawnChild, 0) << index;
    }
    // Rebuilds the table this test has just overwritten. Without it a later test that reads
    // without filling would see the bad index in row 0.
    GD::SetupLevels();
    EXPECT_EQ(GD::ZombieData_ID[0][0], 7);
}

// ---- Level table ----

struct Pool {
    // Catalogue index ranges, with both ends included.
    std::vector<std::pair<int, int>> ranges;
    bool contains(int k) const {
        for (auto [a, b] : ranges)
            if (k >= a && k <= b) return true;
        return false;
    }
};

// Indexed by mission - 1. Mission 4 draws on the pools of the first three missions together.
const Pool kEasier[4] = {{{{1, 52}}}, {{{78, 103}}}, {{{161, 183}}}, {{{1, 52}, {78, 103}, {161, 183}}}};
// The third range overlaps the easier pool at 183 and reaches one past the last filled entry, 214.
// This check alone would accept 215; the placement test below rejects it, as it does the unused
// entry 52.
const Pool kHarder[4] = {{{{53, 77}}}, {{{104, 160}}}, {{{183, 215}}}, {{{53, 77}, {104, 160}, {183, 215}}}};

struct RowRule {
    int zombies, arrows, easier;
};

// Counts and easier zombies per row, from the level design's tables.
RowRule ruleFor(int row) {
    // Row 149 gives mission 149 / 50 + 1 = 3 and level 149 % 50 + 1 = 50.
    const int mission = row / 50 + 1, level = row % 50 + 1;
    if (mission == 4) {
        // Mission 4 keeps 20 zombies and 60 arrows throughout and gets harder by trading easier
        // zombies for harder ones, from 10 down to 5.
        const int easier = level <= 16   ? 10
                           : level <= 22 ? 9
                           : level <= 30 ? 8
                           : level <= 37 ? 7
                           : level <= 46 ? 6
                                         : 5;
        return {20, 60, easier};
    }
    struct Span {
        int firstLevel, lastLevel, zombies, arrows, easier;
    };
    // The spans include both ends and cover levels 1 to 40 without a gap. Later levels are handled
    // by the formula below, before this table is searched.
    static const Span kMission1[] = {{1, 6, 5, 15, 5},    {7, 7, 6, 21, 5},     {8, 8, 7, 27, 5},
                                     {9, 9, 8, 33, 5},    {10, 10, 9, 39, 5},   {11, 12, 10, 45, 5},
                                     {13, 15, 11, 48, 6}, {16, 26, 16, 66, 10}, {27, 40, 20, 84, 12}};
    static const Span kMission2Start[] = {
        {1, 1, 9, 33, 5}, {2, 7, 8, 33, 5}, {8, 8, 7, 27, 5}, {9, 9, 8, 33, 5}, {10, 10, 9, 39, 5}};
    // From level 41 each step adds three arrows and swaps one easier zombie for a harder one.
    // Level 45 has 87 + 12 = 99 arrows and 11 - 4 = 7 easier zombies; level 50 has 114 and 2.
    if (level >= 41) return {20, 87 + 3 * (level - 41), 11 - (level - 41)};
    // Mission 2 has its own first ten levels and then falls through to the mission 1 table, which
    // mission 3 uses from the start. Row 57 is mission 2, level 8: 7 zombies and 27 arrows.
    if (mission == 2)
        for (const Span& s : kMission2Start)
            if (level >= s.firstLevel && level <= s.lastLevel) return {s.zombies, s.arrows, s.easier};
    for (const Span& s : kMission1)
        if (level >= s.firstLevel && level <= s.lastLevel) return {s.zombies, s.arrows, s.easier};
    // Reached when the spans leave a gap. The failure is recorded without stopping the test, and
    // the zeros returned make the caller's comparisons fail as well.
    ADD_FAILURE() << "no rule for row " << row;
    return {};
}

TEST(LevelTable, CountsFollowTheMissionLayout) {
    Fill();
    for (int r = 0; r < GD::kLevelRowCount; ++r) {
        const RowRule rule = ruleFor(r);
        EXPECT_EQ(GD::ZombieCount[r], rule.zombies) << "row " << r;
        EXPECT_EQ(GD::ArrowCount[r], rule.arrows) << "row " << r;
    }
    // Spot checks straight from the layout.
    EXPECT_EQ(GD::ArrowCount[40], 87);
    EXPECT_EQ(GD::ArrowCount[49], 114);
    EXPECT_EQ(GD::ArrowCount[99], 114);
    EXPECT_EQ(GD::ZombieCount[57], 7);
    EXPECT_EQ(GD::ArrowCount[57], 27);
    for (int r = 0; r < 50; ++r) EXPECT_EQ(GD::ZombieCount[100 + r], GD::ZombieCount[r]) << r;
    // Starts at 10 because the first ten levels of mission 2 have counts of their own.
    for (int r = 10; r < 50; ++r) EXPECT_EQ(GD::ArrowCount[50 + r], GD::ArrowCount[r]) << r;
    // Mission 4 gives fewer arrows a zombie than any 20-zombie level before it.
    for (int r = 0; r < 150; ++r) {
        // Both sides have 20 zombies, so comparing arrows is the same as comparing arrows per
        // zombie. The closest case is 84 against 60, first met in row 26.
        if (GD::ZombieCount[r] == 20) {
            EXPECT_GT(GD::ArrowCount[r], GD::ArrowCount[150 + r % 50]) << r;
        }
    }
}

TEST(LevelTable, EasierZombiesComeFirstFromEachMissionsPools) {
    Fill();
    for (int r = 0; r < GD::kLevelRowCount; ++r) {
        const int mission = r / 50 + 1;
        const RowRule rule = ruleFor(r);
        const int zombies = GD::ZombieCount[r];
        // The slots fall into three stretches. Row 7 has 7 zombies, 5 of them easier: slots 0 to 4
        // come from the easier pool, 5 and 6 from the harder one, and 7 to 19 must be zero.
        for (int s = 0; s < GD::kSlotCount; ++s) {
            const int id = GD::ZombieData_ID[r][s];
            if (s >= zombies) {
                EXPECT_EQ(id, 0) << "row " << r << " unused slot " << s;
            } else if (s < rule.easier) {
                EXPECT_TRUE(kEasier[mission - 1].contains(id)) << "row " << r << " slot " << s << " = " << id;
            } else {
                EXPECT_TRUE(kHarder[mission - 1].contains(id)) << "row " << r << " slot " << s << " = " << id;
            }
        }
    }
}

TEST(LevelTable, EveryZombieHasAPlacementAndEntry52StaysUnused) {
    Fill();
    // Children a set needs: its highest spawn point over all its blocks.
    std::map<std::string, int> children;
    for (int k = 1; k <= GD::kCatalogueSize; ++k) {
        const int code = GD::ZombieData[k];
        int& n = children[GD::GetWayName(code / 100)];
        // Keeps the largest point seen under a name. Waypoints_Mix_Hard2 is met twice, with 12
        // points from set 332 and 10 from 333, so it needs 12 children.
        n = std::max(n, code % 100);
    }
    EXPECT_EQ(children["Waypoints_Mix_Easy"], 12);
    EXPECT_EQ(children["Waypoints_Mix_Hard2"], 12);

    for (int r = 0; r < GD::kLevelRowCount; ++r) {
        for (int s = 0; s < GD::ZombieCount[r]; ++s) {
            const GD::ZombiePlacement p = GD::GetZombiePlacement(r, s);
            EXPECT_GE(p.index, 1) << "row " << r << " slot " << s;
            EXPECT_LE(p.index, GD::kCatalogueSize) << "row " << r << " slot " << s;
            // Entry 52 is filled with a valid code, 12407, so the range checks above would let it
            // through.
            EXPECT_NE(p.index, 52) << "row " << r << " slot " << s;
            ASSERT_FALSE(p.wayName.empty()) << "row " << r << " slot " << s << " index " << p.index;
            // Children count from 0, so a set with 12 of them ends at child 11 and the comparison
            // is strict.
            EXPECT_LT(p.spawnChild, children[p.wayName]) << "row " << r << " slot " << s;
        }
    }
}

// Rows whose ids are fixed by hand. They are exempt from the limit of two per spawn point, which
// row 49 breaks by using index 54 four times. Keep this set in step with the list in
// DesignedRowsAreKeptExactly.
const std::set<int> kDesignedRows = {0, 1, 2, 3, 4, 5, 6, 7, 26, 49, 50, 100, 150, 199};

TEST(LevelTable, DrawnRowsPutAtMostTwoZombiesOnOneSpawnPoint) {
    Fill();
    for (int r = 0; r < GD::kLevelRowCount; ++r) {
        if (kDesignedRows.count(r)) continue;
        std::map<int, int> uses;
        // Counts by catalogue index, which stands for one spawn point of one set code.
        for (int s = 0; s < GD::ZombieCount[r]; ++s) ++uses[GD::ZombieData_ID[r][s]];
        for (auto [index, n] : uses) EXPECT_LE(n, 2) << "row " << r << " index " << index;
    }
}

TEST(LevelTable, DesignedRowsAreKeptExactly) {
    Fill();
    struct Designed {
        int row, zombies, arrows;
        std::vector<int> ids;
    };
    const Designed rows[] = {
        {0, 5, 15, {7, 25, 2, 35, 29}},
        {1, 5, 15, {31, 22, 32, 17, 37}},
        {2, 5, 15, {13, 7, 49, 9, 40}},
        {3, 5, 15, {26, 9, 26, 51, 35}},
        {4, 5, 15, {40, 43, 51, 45, 8}},
        {5, 5, 15, {10, 3, 44, 5, 2}},
        {6, 6, 21, {34, 18, 41, 16, 15, 64}},
        {7, 7, 27, {8, 29, 12, 31, 39, 53, 75}},
        {26, 20, 84, {7, 25, 5, 51, 48, 32, 21, 10, 24, 35, 8, 41, 73, 76, 66, 67, 60, 55, 62, 58}},
        {49, 20, 114, {23, 23, 68, 54, 54, 76, 68, 54, 70, 73, 54, 57, 63, 77, 69, 56, 76, 71, 69, 58}},
        {50, 9, 33, {83, 89, 81, 78, 79, 141, 104, 116, 116}},
        {100, 5, 15, {182, 165, 171, 161, 172}},
        {150, 20, 60, {180, 92, 82,  96,  163, 86,  80, 96, 163, 180,
                       197, 68, 194, 206, 195, 106, 64, 67, 65,  119}},
        {199, 20, 60, {51, 177, 14, 181, 21,  135, 201, 53,  153, 113,
                       69, 57,  53, 190, 213, 148, 125, 109, 153, 156}},
    };
    // The equal sizes here and the membership check in the loop tie the two lists together, so a
    // row added to one of them alone fails.
    ASSERT_EQ(std::size(rows), kDesignedRows.size());
    for (const Designed& d : rows) {
        EXPECT_TRUE(kDesignedRows.count(d.row)) << d.row;
        EXPECT_EQ(GD::ZombieCount[d.row], d.zombies) << "row " << d.row;
        EXPECT_EQ(GD::ArrowCount[d.row], d.arrows) << "row " << d.row;
        // Reads as many slots as the row has listed ids. The zeros behind them are checked by the
        // pool test.
        std::vector<int> ids(d.ids.size());
        for (size_t s = 0; s < ids.size(); ++s) ids[s] = GD::ZombieData_ID[d.row][s];
        EXPECT_EQ(ids, d.ids) << "row " << d.row;
    }
}

}  // namespace
