// Notes on the store:
// - Records are shared pointers: the screens and the level controller keep the records of the
//   working list and change them in place, and a record stays valid for its holder even after
//   the next InitGameData has replaced the lists.
// - The settings-store load updates the scene records in place and returns that list, so the
//   merge that follows finds every mission equal and entering the mission screen never writes.
// - Incremental settings writes touch at most five keys: what a level completion changes.

#include "progress/DataManager.h"

#include <filesystem>
#include <limits>

#include "engine/settings/settings.h"
#include "progress/CommonUtil.h"
#include "progress/FileManager.h"

// The first store to be created claims the static `instance` and stays across scene loads. It also
// clears the static `saveAllToSettingsStore`, which belongs to no single object and would
// otherwise carry its value over from an earlier store.
void DataManager::on_create() {
    if (!instance) {
        saveAllToSettingsStore = false;
        instance = this;
        object().set_survive_loads(true);
    } else {
        world().destroy(object());
    }
}

// Control runs from scene to storage to merge: fresh records are built, the stored ones are read,
// and `filterdMissionsData` ends up as the list to work with. Both flags describe this run only,
// so they are cleared first. When no mission is found the method returns early and the three lists
// keep what the previous call left in them.
void DataManager::InitGameData(engine::Object* callBackHolder, std::string_view callBack) {
    isNullOrEmpty = false;
    needsToSaveNewData = false;

    MissionDataListPtr fromScene = LoadMissionsDataFromScene();
    if (!fromScene || fromScene->empty()) return;
    sceneMissionsData = std::move(fromScene);

    // `sceneMissionsData` must be set before this call, because the settings-store load has no
    // list of its own and fills in the scene records.
    fileMissionsData = LoadMissions();
    if (!fileMissionsData || fileMissionsData->empty()) isNullOrEmpty = true;

    if (isNullOrEmpty) {
        if (serilizationMethod == SerilizationMethod::SETTINGS_STORE) saveAllToSettingsStore = true;
        SaveMissions(sceneMissionsData);
        // Both names now refer to one list, so a later change to a working record shows in the
        // scene list too.
        filterdMissionsData = sceneMissionsData;
    } else {
        filterdMissionsData = GetFilterdMissionsData();
        if (needsToSaveNewData) {
            if (serilizationMethod == SerilizationMethod::SETTINGS_STORE) saveAllToSettingsStore = true;
            SaveMissions(filterdMissionsData);
        }
    }

    // Sent last, so the receiver finds `filterdMissionsData` already in place.
    if (callBackHolder && !callBack.empty()) callBackHolder->send_message(callBack);
}

MissionDataListPtr DataManager::LoadMissionsDataFromScene() {
    engine::log_info("Loading Missions Data from Scene");
    // The name order of these objects becomes the order of the records, and with it decides which
    // mission starts open.
    const std::vector<engine::Object*> objects = CommonUtil::FindSceneObjectsOfTag("Mission");
    if (objects.empty()) {
        engine::log_warning("No Mission with 'Mission' tag found");
        return nullptr;
    }
    if (!readSceneMission) {
        engine::log_error("LoadMissionsDataFromScene: the selection records are not connected");
        return nullptr;
    }
    // From here on the result is a list, even if every object is skipped below. InitGameData
    // treats an empty list like a null one.
    auto missions = std::make_shared<MissionDataList>();
    for (engine::Object* object : objects) {
        const SceneMission mission = readSceneMission(*object);
        if (!mission.hasMission || !mission.hasLevels) {
            engine::log_warning("LoadMissionsDataFromScene: '" + object->name() +
                                "' is tagged 'Mission' but has no " +
                                (mission.hasMission ? "LevelsManager" : "Mission") + "; it is left out");
            continue;
        }
        auto data = std::make_shared<MissionData>();
        data->ID = mission.ID;
        data->levelsData = GetLevelData(mission.levelCount);
        missions->push_back(std::move(data));
    }
    // Runs after objects have been left out, so the first mission that was kept starts open, even
    // if an object skipped above came before it.
    SetStartingLocks(*missions);
    return missions;
}

LevelDataList DataManager::GetLevelData(std::size_t levelCount) {
    LevelDataList out;
    out.reserve(levelCount);
    for (std::size_t i = 0; i < levelCount; ++i) {
        auto level = std::make_shared<LevelData>();
        level->ID = static_cast<std::int32_t>(i + 1);
        // The ID has to be set before this call, since StartLevel derives the lock from it.
        StartLevel(*level);
        out.push_back(std::move(level));
    }
    return out;
}

// The lock follows the record's ID and not its place in a list: ID 1 is open, ID 2 and up are
// locked. Infinity stands for "no best score".
void DataManager::StartLevel(LevelData& level) {
    level.isLocked = level.ID != 1;
    level.starsNumber = StarsNumber::ZERO;
    level.bestScore = std::numeric_limits<float>::infinity();
}

void DataManager::SetStartingLocks(MissionDataList& missions) {
    bool first = true;
    for (const auto& mission : missions) {
        // A null record does not use up the open slot: the list null, A, B opens A and locks B.
        if (!mission) continue;
        mission->isLocked = !first;
        first = false;
        for (const auto& level : mission->levelsData)
            if (level) StartLevel(*level);
    }
}

// Returns the very same `stored` pointer when nothing had to change, and GetFilterdMissionsData
// relies on that to tell whether a save is needed. A rebuilt record shares the stored level
// records it keeps. For scene levels 1, 2, 3 and stored levels 1, 1, 3, the result holds stored 1,
// the scene's fresh 2 and stored 3.
std::shared_ptr<MissionData> DataManager::MergeMission(const std::shared_ptr<MissionData>& scene,
                                                       const std::shared_ptr<MissionData>& stored) {
    if (!stored) return nullptr;
    // The stored levels, by number; each number once, in level order, and nothing else.
    bool exact = stored->levelsData.size() == scene->levelsData.size();
    // `exact` is part of the loop condition, so differing sizes skip the loop and the first null
    // or misnumbered level ends it.
    for (std::size_t i = 0; exact && i < stored->levelsData.size(); ++i)
        exact = stored->levelsData[i] && stored->levelsData[i]->ID == static_cast<std::int32_t>(i + 1);
    if (exact) return stored;

    auto rebuilt = std::make_shared<MissionData>();
    rebuilt->ID = stored->ID;
    // The mission's own lock comes from storage; only the level list is put together anew.
    rebuilt->isLocked = stored->isLocked;
    for (const auto& fresh : scene->levelsData) {
        std::shared_ptr<LevelData> kept = fresh ? stored->FindLevelDataById(fresh->ID) : nullptr;
        rebuilt->levelsData.push_back(kept ? kept : fresh);
    }
    return rebuilt;
}

MissionDataListPtr DataManager::LoadMissions() {
    switch (serilizationMethod) {
        case SerilizationMethod::BINARY:
            return FileManager::LoadDataFromBinaryFile<MissionDataList>(GetDrawLinesFilePath());
        case SerilizationMethod::XML:
            return FileManager::LoadDataFromXMLFile<MissionDataList>(GetDrawLinesFilePath());
        case SerilizationMethod::SETTINGS_STORE:
            return LoadDataFromSettingsStore();
    }
    return nullptr;
}

// A null list gives false with each of the three methods.
bool DataManager::SaveMissions(const MissionDataListPtr& missionsData) {
    switch (serilizationMethod) {
        case SerilizationMethod::BINARY:
            return FileManager::SaveDataToBinaryFile(missionsData, GetDrawLinesFilePath());
        case SerilizationMethod::XML:
            return FileManager::SaveDataToXMLFile(missionsData, GetDrawLinesFilePath());
        case SerilizationMethod::SETTINGS_STORE:
            return SaveDataToSettingsStore(missionsData);
    }
    return false;
}

// Walks the scene list, so the result has the scene's order. A stored mission that the scene no
// longer has is left out, and that alone does not ask for a save. If the scene has missions 1 and
// 2 with 10 levels each and storage holds 10 and 8, mission 1 keeps its progress and mission 2
// starts over with the scene's fresh record.
MissionDataListPtr DataManager::GetFilterdMissionsData() {
    if (!fileMissionsData || !sceneMissionsData) return nullptr;
    auto merged = std::make_shared<MissionDataList>();
    merged->reserve(sceneMissionsData->size());
    for (const auto& scene : *sceneMissionsData) {
        if (!scene) continue;
        std::shared_ptr<MissionData> stored = FindMissionDataById(scene->ID, fileMissionsData);
        if (stored && stored->levelsData.size() == scene->levelsData.size()) {
            // Levels are matched by number; what does not match is rebuilt and written back.
            std::shared_ptr<MissionData> kept = MergeMission(scene, stored);
            // Compares pointers, not contents: a different pointer means MergeMission built a new
            // record.
            if (kept != stored) needsToSaveNewData = true;
            merged->push_back(kept);
        } else {
            // A new mission, or its level count changed: its progress starts over.
            needsToSaveNewData = true;
            merged->push_back(scene);
        }
    }
    return merged;
}

std::shared_ptr<MissionData> DataManager::FindMissionDataById(std::int32_t ID,
                                                              const MissionDataListPtr& missionsData) {
    if (!missionsData) return nullptr;
    for (const auto& mission : *missionsData)
        if (mission && mission->ID == ID) return mission;
    return nullptr;
}

// Loading, saving and the reset check all take the path from here, so they agree on one file. The
// extension follows the chosen method, so progress saved as ".bin" is not found after switching to
// XML.
std::string DataManager::GetDrawLinesFilePath() const {
    std::string path = FileManager::GetCurrentPlatformFileFolder() + "/" + fileName;
    if (serilizationMethod == SerilizationMethod::BINARY)
        path += ".bin";
    else if (serilizationMethod == SerilizationMethod::XML)
        path += ".xml";
    return path;
}

// ---------------------------------------------------------------------------------------------
// Settings-store form

std::string DataManager::MissionLockKey(const MissionData& mission) const {
    // With the default prefixes, mission 2 gives "Mission2_isLocked". The prefixes and the
    // separator are part of each stored key, so changing one of them leaves earlier progress under
    // names that are no longer read.
    return missionPrefix + std::to_string(mission.ID) + seperator + "isLocked";
}

std::string DataManager::LevelKey(const MissionData& mission, const LevelData& level,
                                  std::string_view what) const {
    // With the default prefixes, mission 2, level 3 and "starsNumber" give
    // "Mission2_Level3_starsNumber".
    return missionPrefix + std::to_string(mission.ID) + seperator + levelPrefix + std::to_string(level.ID) +
           seperator + std::string(what);
}

void DataManager::SaveMissionLockedData(const MissionData& missionData) {
    engine::shared_settings().set_int(MissionLockKey(missionData),
                                      CommonUtil::TrueFalseBoolToZeroOne(missionData.isLocked));
}

void DataManager::SaveLevelLockedData(const MissionData& missionData, const LevelData& levelData) {
    engine::shared_settings().set_int(LevelKey(missionData, levelData, "isLocked"),
                                      CommonUtil::TrueFalseBoolToZeroOne(levelData.isLocked));
}

// Stars are stored as the numbers 0 to 3. Lock and stars are the only level values with a key; the
// best score has none in the settings store.
void DataManager::SaveLevelStarsData(const MissionData& missionData, const LevelData& levelData) {
    engine::shared_settings().set_int(LevelKey(missionData, levelData, "starsNumber"),
                                      CommonUtil::LevelStarsNumberEnumToIntNumber(levelData.starsNumber));
}

// An incremental write covers the chosen level and what its completion can open. With mission 2
// and level 3 chosen it writes the lock of mission 2, the lock and stars of its level 3, the lock
// of its level 4 and the lock of mission 3.
bool DataManager::SaveDataToSettingsStore(const MissionDataListPtr& missionsData) {
    if (!missionsData) return false;
    engine::log_info("Saving Missions Data to the settings store");

    bool all = saveAllToSettingsStore;
    const std::optional<SelectedLevelIds> chosen = readSelection ? readSelection() : std::nullopt;
    if (!all && !chosen) {
        // Without a choice there is no "what changed"; writing everything loses nothing.
        engine::log_warning("SaveDataToSettingsStore: no selected mission or level; every key is written");
        all = true;
    }
    // The zero IDs used when there is no choice are never compared, because `all` is true in that
    // case.
    const SelectedLevelIds selected = chosen.value_or(SelectedLevelIds{});

    for (const auto& mission : *missionsData) {
        if (!mission) continue;
        if (!all && mission->ID != selected.mission) {
            // The next mission is found by ID + 1, not by its place in the list, so a gap in the
            // numbering means no further mission is written.
            if (mission->ID == selected.mission + 1) SaveMissionLockedData(*mission);
            continue;
        }
        SaveMissionLockedData(*mission);
        for (const auto& level : mission->levelsData) {
            if (!level) continue;
            if (!all && level->ID != selected.level) {
                // After the last level of a mission no record matches, and only the chosen level
                // is written.
                if (level->ID == selected.level + 1) SaveLevelLockedData(*mission, *level);
                continue;
            }
            SaveLevelLockedData(*mission, *level);
            SaveLevelStarsData(*mission, *level);
        }
    }
    return engine::shared_settings().flush();
}

MissionDataListPtr DataManager::LoadDataFromSettingsStore() {
    engine::log_info("Loading Missions Data from the settings store");
    if (!sceneMissionsData) return nullptr;
    engine::SettingsStore& store = engine::shared_settings();
    // A key holding something other than an integer reads as absent: the fresh value stays.
    auto read_lock = [&](const std::string& key, bool& isLocked) {
        // The record's present state is the fallback. A stored 1 means locked and any other
        // integer means open.
        if (store.has_key(key))
            isLocked = CommonUtil::ZeroOneToTrueFalseBool(
                store.get_int(key, CommonUtil::TrueFalseBoolToZeroOne(isLocked)));
    };
    for (const auto& mission : *sceneMissionsData) {
        if (!mission) continue;
        read_lock(MissionLockKey(*mission), mission->isLocked);
        for (const auto& level : mission->levelsData) {
            if (!level) continue;
            read_lock(LevelKey(*mission, *level, "isLocked"), level->isLocked);
            // A stored number outside 0 to 3 becomes ZERO.
            if (const std::string key = LevelKey(*mission, *level, "starsNumber"); store.has_key(key))
                level->starsNumber = CommonUtil::IntNumberToLevelStarsNumberEnum(
                    store.get_int(key, CommonUtil::LevelStarsNumberEnumToIntNumber(level->starsNumber)));
        }
    }
    return sceneMissionsData;
}

// ---------------------------------------------------------------------------------------------
// Reset

void DataManager::ResetGameData() {
    bool done = false;
    if (serilizationMethod == SerilizationMethod::SETTINGS_STORE) {
        engine::SettingsStore& store = engine::shared_settings();
        // Removes all keys of the shared store, including the level locks and scores that
        // LevelManager keeps there.
        store.delete_all();
        done = store.flush();
    } else {
        done = ResetGameUsingSerilization();
    }
    if (done)
        engine::log_info("Game Data has been reset successfully");
    else
        engine::log_error("Game Data could not be reset; stored progress is unchanged");
}

// Rewrites the stored list instead of deleting the file, so mission and level IDs stay and only
// locks, stars and best scores go back to the start. The file is read into new records, which
// leaves the working list untouched.
bool DataManager::ResetGameUsingSerilization() {
    try {
        fileMissionsData = LoadMissions();
        if (!fileMissionsData) {
            // Nothing stored (or a damaged file, now moved aside): storage already reads as new.
            std::error_code ec;
            // A damaged file that could not be moved aside still exists here, so the reset counts
            // as failed.
            return !std::filesystem::exists(GetDrawLinesFilePath(), ec);
        }
        // The stored list is in the scene's name order, so a reset opens what a first run opens.
        SetStartingLocks(*fileMissionsData);
        return SaveMissions(fileMissionsData);
    } catch (const std::exception& e) {
        engine::log_error(e.what());
        return false;
    }
}
