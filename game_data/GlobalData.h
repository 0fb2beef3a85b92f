// Game data: the class-level state every scene shares (current mission and level, archer
// tunables, ad flags, volume rates, play-time accumulator, how-to-play page) and the
// built-in tables that define every level: the zombie catalogue and the level table.
// One copy per process, set to its initial values at start, never saved.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/core.h"

class GlobalData final : public engine::Behaviour {
public:
    static constexpr int kMissionCount = 4;
    static constexpr int kLevelsPerMission = 50;
    static constexpr int kLevelRowCount = kMissionCount * kLevelsPerMission;  ///< 200 rows
    static constexpr int kSlotCount = 20;                                     ///< zombies a row at most
    static constexpr int kZombieDataSize = 300;
    static constexpr int kCatalogueSize = 214;  ///< entries 1..214 hold codes

    /// Waypoint set the zombie about to be created walks; empty means none (no set is
    /// named by the empty text).
    static inline std::string g_ZombieWaypointsName;
    /// Zombie catalogue: element k (1..214) is the placement code of entry k; 0 elsewhere.
    static inline std::array<std::int32_t, kZombieDataSize> ZombieData{};
    static inline std::int32_t g_CurrentMission = 0;
    static inline std::int32_t g_CurrentLevel = 0;  ///< from 1 within its mission
    /// Reward of the rewarded video being shown: 1 unlock mission, 2 extra arrows, 3 bypass level.
    static inline std::int32_t gCurrentRewardType = 1;
    static inline bool gRewardAdsReady = false;
    static inline bool gInterStitialAdsReady = false;
    /// Level table, by row: zombies, arrows, catalogue index of each slot (row-major).
    static inline std::array<std::int32_t, kLevelRowCount> ZombieCount{};
    static inline std::array<std::int32_t, kLevelRowCount> ArrowCount{};
    static inline std::array<std::array<std::int32_t, kSlotCount>, kLevelRowCount> ZombieData_ID{};
    static inline float myArcherPower = 840.0f;          ///< launch force of an arrow and a track ball
    static inline float myTrajectoryFactor = 26.0f;      ///< speed of the predicted path
    static inline float myPowerFactor = 1.0f;            ///< arrow camera pull-back factor per frame
    static inline float gMusicVolumeRate = 0.5f;         ///< 0..1
    static inline float gEffectVolumeRate = 0.0f;        ///< 0..1
    static inline float gTimeElapse = 0.0f;              ///< seconds of won play since the last interstitial
    static inline std::int32_t gCurrentHTP_Pageidx = 1;  ///< how-to-play page, 1..10

    /// Where one zombie of a level row is created.
    struct ZombiePlacement {
        std::int32_t index = 0;       ///< catalogue index, ZombieData_ID[row][slot]
        std::int32_t code = 0;        ///< placement code, ZombieData[index]; 0 when none
        std::string wayName;          ///< waypoint set; empty when the code names no set
        std::int32_t spawnChild = 0;  ///< child index of the spawn point within the set
    };

    /// Writes ZombieData[1..214]. Plain stores; safe to run any number of times.
    static void SetupZombieData();
    /// Writes ZombieCount, ArrowCount and ZombieData_ID for every row (unused slots 0).
    static void SetupLevels();

    /// Name of the waypoint set of a three-digit set code (placement code / 100); empty for
    /// a code that names no set.
    static std::string GetWayName(int iCode);
    /// Spawn-point child of a placement code: (code mod 100) - 1, or child 0 when the
    /// number is 0 (or the code is not a placement at all).
    static std::int32_t GetSpawnChild(int code);
    /// Level row of mission 1..4, level 1..50: (mission - 1) * 50 + level - 1; -1 when
    /// either is out of range, so a bad number never reads another mission's row.
    static int GetLevelRow(int mission, int level);
    /// Decodes slot `slot` of level row `row` from the tables as they are now. A row or slot
    /// out of range, or an index outside the catalogue, gives index/code 0 and no set.
    static ZombiePlacement GetZombiePlacement(int row, int slot);

private:
    /// Fills the catalogue and the level table.
    void on_start() override;
};

/// Registers the game data behaviours for scene files.
void register_game_data_types();
/// Puts every class-level field of GlobalData back to the value it has when the process starts
/// (tables empty until a GlobalData behaviour fills them). Part of the run-state reset.
void reset_game_data_state();
