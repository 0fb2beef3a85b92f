/*
 * Checks that the chosen mission and level stay readable through their static references after the
 * scenes they came from have been replaced, and that a misspelt key in a level record is reported
 * with its exact place. The fixture writes three tiny scenes and a template to a folder of its
 * own, builds a content library on it and installs the selection keeper in the world. The tests
 * load the scenes in the order a player meets them and set the static selection by hand, because
 * no screen code runs here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game_data/GlobalData.h"
#include "progress/ProgressTypes.h"
#include "selection/LevelsTable.h"
#include "selection/Mission.h"
#include "selection/SelectionKeeper.h"

using namespace engine;

namespace {

struct SelectionRecords : ::testing::Test {
    void SetUp() override {
        set_log_console(false);
        register_selection_types();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = std::filesystem::path(::testing::TempDir()) / ("deadeye_sel_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "templates");
        std::ofstream(dir / "templates/Level_01.json") << R"({"name": "Level_01"})";
        // Two levels name a template and the third a scene, so both kinds of level record can be
        // read back after the scene has gone.
        std::ofstream(dir / "scenes/Missions.json") << R"({"objects": [
          {"name": "Mission-02", "tag": "Mission", "components": [
            {"type": "Mission", "missionTitle": "Canyon"},
            {"type": "LevelsManager", "contentType": 0, "levels": [
              {"levelContent": "Level_01"}, {"levelContent": "Level_01"}, {"sceneName": "Extra"}]}]}]})";
        std::ofstream(dir / "scenes/Levels.json") << R"({"objects": [
          {"name": "Table", "components": [{"type": "LevelsTable"}], "children": [
            {"name": "L1", "components": [{"type": "TableLevel", "ID": 1, "starsNumber": 2}]},
            {"name": "L2", "components": [{"type": "TableLevel", "ID": 2, "isLocked": true}]}]}]})";
        std::ofstream(dir / "scenes/Play.json") << R"({"objects": [{"name": "Ground"}]})";
        lib = std::make_unique<ContentLibrary>(dir);
        world.set_content(lib.get());
        install_selection_keeper(world);
        // The selection is static and outlives the world, so it is cleared before each test;
        // StartEmpty depends on this.
        reset_game_data_state();
        reset_progress_state();
        reset_selection_state();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::unique_ptr<ContentLibrary> lib;
    // Declared after the library and so destroyed before it, because the world holds a plain
    // pointer to it.
    World world;
};

TEST_F(SelectionRecords, StartEmpty) {
    EXPECT_FALSE(Mission::selectedMission);
    EXPECT_FALSE(TableLevel::selectedLevel);
}

TEST_F(SelectionRecords, ChoiceStaysReadableInTheNextScenesAndOnlyThere) {
    ASSERT_TRUE(world.load_scene("Missions"));
    Mission* m = world.find("Mission-02")->get_component<Mission>();
    ASSERT_TRUE(m->levelsManagerComponent);  // found at creation
    EXPECT_EQ(m->levelsManagerComponent->levels.size(), 3u);
    Mission::selectedMission = m;

    ASSERT_TRUE(world.load_scene("Levels"));
    ASSERT_TRUE(Mission::selectedMission);
    EXPECT_EQ(Mission::selectedMission->missionTitle, "Canyon");
    EXPECT_EQ(Mission::selectedMission->levelsManagerComponent->levels[1].levelContent.name, "Level_01");
    EXPECT_EQ(Mission::selectedMission->levelsManagerComponent->levels[2].sceneName, "Extra");
    EXPECT_EQ(world.find_all_with_tag("Mission").size(), 0u);  // kept, but not found by lookups

    LevelsTable::levels = {world.find("L1")->get_component<TableLevel>(),
                           world.find("L2")->get_component<TableLevel>()};
    TableLevel::selectedLevel = LevelsTable::levels[0];
    ASSERT_TRUE(world.load_scene("Play"));
    ASSERT_TRUE(TableLevel::selectedLevel);
    EXPECT_EQ(TableLevel::selectedLevel->starsNumber, StarsNumber::TWO);
    // L2 was never selected, yet it survives as well: the whole list is kept, not just the chosen
    // level.
    ASSERT_TRUE(LevelsTable::levels[1]);
    EXPECT_TRUE(LevelsTable::levels[1]->isLocked);
    EXPECT_TRUE(Mission::selectedMission);

    // Back to the table: the rebuilt table replaces the list; the old buttons go at the next load.
    ASSERT_TRUE(world.load_scene("Levels"));
    // Watches a button of the first table. A Ref reads as false once its object is gone, which is
    // how the test sees that the replaced list was let go.
    Ref<TableLevel> old_second = LevelsTable::levels[1];
    LevelsTable::levels = {world.find("L1")->get_component<TableLevel>()};
    TableLevel::selectedLevel = LevelsTable::levels[0];
    ASSERT_TRUE(world.load_scene("Play"));
    world.step_frame(0.016f);
    EXPECT_FALSE(old_second);
    EXPECT_TRUE(TableLevel::selectedLevel);
}

TEST_F(SelectionRecords, BadLevelRecordIsAContentError) {
    std::ofstream(dir / "scenes/Bad.json") << R"({"objects": [{"name": "M", "components": [
        {"type": "LevelsManager", "levels": [{"levelContnt": "Level_01"}]}]}]})";
    // The file was written after the fixture built its library, so a new library is made to read
    // it.
    ContentLibrary fresh(dir);
    auto errors = fresh.check_file("scenes/Bad.json");
    ASSERT_EQ(errors.size(), 1u);
    // The path counts from 0 at each step and ends in the misspelt key itself, so an author can
    // find it in the file.
    EXPECT_EQ(errors[0].path, "/objects/0/components/0/levels/0/levelContnt");
}

}  // namespace
