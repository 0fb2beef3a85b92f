// The mission and level progress store: builds fresh records from the tagged mission objects
// of the mission screen, merges them with what was stored, publishes the working list
// `filterdMissionsData`, and writes progress to a binary or XML progress file or to the
// settings store. One store per run; it survives scene loads.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/core.h"
#include "progress/MissionData.h"
#include "progress/SerilizationMethod.h"

/// What the store reads of a tagged mission object.
struct SceneMission {
    bool hasMission = false;  ///< the object carries a Mission
    bool hasLevels = false;   ///< the object carries a LevelsManager
    std::int32_t ID = 0;      ///< the Mission's ID
    std::size_t levelCount = 0;
};

/// The chosen mission and level, by ID.
struct SelectedLevelIds {
    std::int32_t mission = 0;
    std::int32_t level = 0;
};

class DataManager final : public engine::Behaviour {
public:
    // The selection records sit above the store: they connect these two readers when they
    // register (register_selection_types). Unconnected, the store finds no mission objects and
    // no choice.
    /// Reads the Mission and LevelsManager of a tagged mission object.
    static inline std::function<SceneMission(const engine::Object&)> readSceneMission;
    /// The chosen mission and level; nullopt while either is unset.
    static inline std::function<std::optional<SelectedLevelIds>()> readSelection;

    /// The store in charge; later copies destroy themselves at creation.
    static inline engine::Ref<DataManager> instance;
    /// Settings-store method: true writes every key, false only what a level completion changes.
    static inline bool saveAllToSettingsStore = false;

    SerilizationMethod serilizationMethod = SerilizationMethod::BINARY;
    /// Fresh records built from the scene.
    MissionDataListPtr sceneMissionsData;
    /// What storage returned (the scene list itself with the settings store).
    MissionDataListPtr fileMissionsData;
    /// The merged working list every screen reads and changes in place.
    MissionDataListPtr filterdMissionsData;
    std::string fileName = "ui_kit";
    bool isNullOrEmpty = false;       ///< storage returned nothing at the last initialisation
    bool needsToSaveNewData = false;  ///< the last merge found scene and storage different
    std::string missionPrefix = "Mission";
    std::string levelPrefix = "Level";
    std::string seperator = "_";

    /// Builds, loads, merges and (when storage was empty or out of date) saves; then sends the
    /// message `callBack` to `callBackHolder` when both are given. Without tagged missions it
    /// logs, changes nothing and sends nothing.
    void InitGameData(engine::Object* callBackHolder, std::string_view callBack);
    /// Clears stored progress (every settings key, or the progress file's locks and stars).
    /// The working list in memory is left as it is until the next InitGameData.
    void ResetGameData();
    /// Writes the list with the chosen method. True when it reached storage.
    bool SaveMissions(const MissionDataListPtr& missionsData);
    /// Reads with the chosen method; null when there is nothing (or the method is unknown).
    MissionDataListPtr LoadMissions();
    /// Fresh records from the objects tagged "Mission", in name order; null when there are none.
    MissionDataListPtr LoadMissionsDataFromScene();
    /// Fresh level records for a mission of `levelCount` levels: IDs 1..N, level 1 open.
    static LevelDataList GetLevelData(std::size_t levelCount);
    /// The starting state of a first run and of a reset, in one place: the first mission of the
    /// list open and the others locked; in every mission level 1 open, the others locked, no
    /// stars, no best score.
    static void SetStartingLocks(MissionDataList& missions);
    /// The scene list merged with storage; null when either is missing.
    MissionDataListPtr GetFilterdMissionsData();
    /// The first record with this ID; null for a null list or no match.
    static std::shared_ptr<MissionData> FindMissionDataById(std::int32_t ID,
                                                            const MissionDataListPtr& missionsData);
    /// "<data folder>/<fileName>.bin" or ".xml" (no extension for the settings store).
    std::string GetDrawLinesFilePath() const;

    /// Full or incremental (see saveAllToSettingsStore), then one flush. True when flushed.
    bool SaveDataToSettingsStore(const MissionDataListPtr& missionsData);
    /// Updates the scene records in place from the stored keys and returns that same list.
    MissionDataListPtr LoadDataFromSettingsStore();
    void SaveMissionLockedData(const MissionData& missionData);
    void SaveLevelLockedData(const MissionData& missionData, const LevelData& levelData);
    /// Reset for the file methods. True when storage ends in the reset state (also when there
    /// was nothing stored).
    bool ResetGameUsingSerilization();

private:
    void on_create() override;
    static void StartLevel(LevelData& level);
    /// The stored record when its levels are numbered 1..N as the scene's; otherwise a rebuilt
    /// record keeping the stored levels found by number and the scene's fresh ones for the rest.
    static std::shared_ptr<MissionData> MergeMission(const std::shared_ptr<MissionData>& scene,
                                                     const std::shared_ptr<MissionData>& stored);

    std::string MissionLockKey(const MissionData& mission) const;
    std::string LevelKey(const MissionData& mission, const LevelData& level, std::string_view what) const;
    void SaveLevelStarsData(const MissionData& missionData, const LevelData& levelData);
};
