// A mission entry's own steps: its identifier from its name, its default title, its labels and
// the star total over the store's working list.
#include <gtest/gtest.h>

#include "tests/level/level_world.h"

namespace {

using level_test::LevelWorld;

// Builds mission objects and a progress store by hand in a world with no scene loaded. Google Test
// makes a new fixture for each test, so worlds and stores are not shared.
struct MissionEntry : ::testing::Test {
    /// A mission object as the mission screen has it: title and score labels, a level list.
    Mission& make(const std::string& name, int levels, const std::string& title = "") {
        // The object stays deferred until its labels, title and level list are in place;
        // finish_construction then lets Mission set itself up from them, and the identifier and
        // title tests read the results without running a frame.
        engine::Object& o = lw.world->create_object_deferred(name);
        o.set_tag("Mission");
        engine::Object& t = lw.world->create_object_deferred("Title", &o);
        t.add_component<engine::Text>();
        engine::Object& score = lw.world->create_object_deferred("Score", &o);
        engine::Object& count = lw.world->create_object_deferred("StarsCount", &score);
        count.add_component<engine::Text>();
        auto& m = o.add_component<Mission>();
        // Left alone, the title keeps the component's own default, New Mission, which setup
        // replaces with one made from the number.
        if (!title.empty()) m.missionTitle = title;
        o.add_component<LevelsManager>().levels.resize(levels);
        lw.world->finish_construction(o);
        return m;
    }
    std::string label(Mission& m, const char* path) {
        return m.object().find_child(path)->get_component<engine::Text>()->text;
    }
    /// A store whose working list has one record for mission `id` with these stars.
    void store(int id, const std::vector<StarsNumber>& stars) {
        engine::Object& o = lw.world->create_object("DataManager");
        DataManager& dm = o.add_component<DataManager>();
        auto mission = std::make_shared<MissionData>();
        mission->ID = id;
        for (std::size_t i = 0; i < stars.size(); ++i) {
            auto level = std::make_shared<LevelData>();
            level->ID = static_cast<int>(i) + 1;
            level->starsNumber = stars[i];
            mission->levelsData.push_back(level);
        }
        // Replaces the whole working list, so other mission IDs have no record.
        dm.filterdMissionsData = std::make_shared<MissionDataList>(MissionDataList{mission});
    }
    LevelWorld lw;
};

TEST_F(MissionEntry, TakesItsIdentifierFromItsNameAndADefaultTitle) {
    engine::LogCapture log;
    Mission& m = make("Mission-04", 3);
    EXPECT_EQ(m.ID, 4);
    EXPECT_EQ(m.missionTitle, "Mission 4");
    EXPECT_EQ(label(m, "Title"), "Mission 4");
    EXPECT_TRUE(log.contains("Setting up Mission <b>Mission 4</b> of ID 4"));
    EXPECT_TRUE(m.levelsManagerComponent);
}

TEST_F(MissionEntry, AConfiguredTitleIsKept) {
    Mission& m = make("Mission-02", 3, "Canyon");
    EXPECT_EQ(m.ID, 2);
    EXPECT_EQ(m.missionTitle, "Canyon");
    EXPECT_EQ(label(m, "Title"), "Canyon");
}

TEST_F(MissionEntry, ANameWithoutANumberIsAWarningAndKeepsTheDefaults) {
    // No dash, no digits, digits followed by a letter, and a word between the dashes: a number
    // must make up all that follows the first dash, so 1a is not read as 1.
    const char* names[] = {"MissionX", "Mission-", "Mission-1a", "Mission-x-3"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        engine::LogCapture log;
        Mission& m = make(name, 2);
        EXPECT_EQ(m.ID, -1);
        EXPECT_EQ(m.missionTitle, "New Mission");
        EXPECT_TRUE(log.contains(engine::LogLevel::warning,
                                 std::string("Invalid Mission Name : <i>") + name + "</i>"));
    }
}

TEST_F(MissionEntry, StarTotalCountsTheWorkingListAgainstThreeALevel) {
    using S = StarsNumber;
    // 3 + 3 + 0 + 3 + 1 = 10 stars, and twelve levels at three each make 36.
    store(7, {S::THREE, S::THREE, S::ZERO, S::THREE, S::ONE, S::ZERO, S::ZERO, S::ZERO, S::ZERO, S::ZERO,
              S::ZERO, S::ZERO});
    Mission& m = make("Mission-07", 12);
    EXPECT_EQ(Mission::GetStarsCount(&m), "10 / 36");
    // GetStarsCount works on demand, but the label is read after a frame has passed.
    lw.frames(1);
    EXPECT_EQ(label(m, "Score/StarsCount"), "10 / 36");
    Mission& other = make("Mission-08", 12);
    EXPECT_EQ(Mission::GetStarsCount(&other), "");  // no record for it
    EXPECT_EQ(Mission::GetStarsCount(nullptr), "");
}

}  // namespace
