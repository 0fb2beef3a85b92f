// The menu path in one call: the logo scene's game data, the mission screen's store
// initialisation from the tagged mission objects (they stand in the in-level scene too), the
// level table's records, and the two button handlers' selection.
#include "level/StartLevel.h"

#include "game_data/GlobalData.h"
#include "progress/DataManager.h"
#include "selection/LevelsTable.h"
#include "selection/Mission.h"
#include "selection/TableLevel.h"
#include "services/AudioSources.h"

bool StartLevel(engine::World& world, int mission, int level, bool unlock_all, std::string& error) {
    GlobalData::SetupZombieData();
    GlobalData::SetupLevels();

    if (!DataManager::instance) world.create_object("DataManager").add_component<DataManager>();
    if (!AudioSources::instance && world.content() && world.content()->has_template("AudioSources"))
        world.instantiate("AudioSources");

    if (!world.load_scene(kInLevelScene)) {
        error = std::string("the scene \"") + kInLevelScene + "\" cannot be loaded";
        return false;
    }
    DataManager& store = *DataManager::instance;
    store.InitGameData(nullptr, "");

    Mission* chosen = nullptr;
    for (Mission* m : world.find_components<Mission>())
        if (m->ID == mission) chosen = m;
    auto record = DataManager::FindMissionDataById(mission, store.filterdMissionsData);
    if (!chosen || !record || !chosen->levelsManagerComponent) {
        error = "there is no mission " + std::to_string(mission);
        return false;
    }
    chosen->isLocked = record->isLocked;
    if (chosen->isLocked && !unlock_all) {
        error = "mission " + std::to_string(mission) + " is locked";
        return false;
    }
    const int count = static_cast<int>(chosen->levelsManagerComponent->levels.size());
    auto levelRecord = record->FindLevelDataById(level);
    if (level < 1 || level > count || !levelRecord) {
        error = "mission " + std::to_string(mission) + " has no level " + std::to_string(level);
        return false;
    }
    if (levelRecord->isLocked && !unlock_all) {
        error = "level " + std::to_string(level) + " of mission " + std::to_string(mission) + " is locked";
        return false;
    }

    // The level table's buttons, as the "Levels" scene builds them.
    engine::Object& table = world.create_object("LevelTable");
    table.set_active(false);  // records only: nothing to draw, nothing found by name
    LevelsTable::levels.clear();
    for (int id = 1; id <= count; ++id) {
        engine::Object& button = world.create_object("Level-" + std::to_string(id), &table);
        TableLevel& entry = button.add_component<TableLevel>();
        entry.ID = id;
        if (auto data = record->FindLevelDataById(id)) {
            entry.isLocked = data->isLocked;
            entry.starsNumber = data->starsNumber;
        }
        LevelsTable::levels.emplace_back(&entry);
    }
    Mission::selectedMission = chosen;
    TableLevel::selectedLevel = LevelsTable::levels[level - 1];
    return true;
}
