#include "game_data/GlobalData.h"

#include <iterator>

#include "engine/content/content.h"
#include "game_data/PlayerSettings.h"
#include "game_data/StartValues.h"

// The catalogue walks the waypoint sets in a fixed order and, within a set, its spawn points
// 1, 2, 3 ... so entry k = block start + (p - 1) holds set code * 100 + p. The level rows
// come from LevelRows.inc, written once by tools/levelgen and kept as constant data: the
// game never draws a level at run time.
//
// Entry 215 is left empty on purpose (0, no set): no row names it, so every zombie of every
// level has a placement. Entry 52 is defined but no row uses it.

namespace {

struct CatalogueBlock {
    std::int32_t setCode;
    std::int32_t spawnPoints;
    const char* wayName;  ///< the waypoint set the code names
};

// In catalogue order; the first block starts at entry 1. Two blocks share Waypoints_Mix_Hard2.
constexpr CatalogueBlock kCatalogue[] = {
    {111, 6, "Waypoints_Near_1"},     {112, 6, "Waypoints_Near_2"},       // Near 1-2: 1-12
    {113, 6, "Waypoints_Near_3"},     {114, 6, "Waypoints_Near_4"},       // Near 3-4: 13-24
    {121, 6, "Waypoints_Middle_1"},   {122, 8, "Waypoints_Middle_2"},     // Middle 1-2: 25-38
    {123, 7, "Waypoints_Middle_3"},   {124, 7, "Waypoints_Middle_4"},     // Middle 3-4: 39-52
    {131, 5, "Waypoints_Far_1"},      {132, 7, "Waypoints_Far_2"},        // Far 1-2: 53-64
    {133, 8, "Waypoints_Far_3"},      {134, 5, "Waypoints_Far_4"},        // Far 3-4: 65-77
    {211, 8, "Waypoints_G1"},         {212, 8, "Waypoints_G2"},           // G1-G2: 78-93
    {213, 5, "Waypoints_G3"},         {214, 5, "Waypoints_G4"},           // G3-G4: 94-103
    {215, 8, "Waypoints_G5"},                                             // G5: 104-111
    {221, 5, "Waypoints_H1"},         {222, 6, "Waypoints_H2"},           // H1-H2: 112-122
    {223, 6, "Waypoints_H3"},         {224, 6, "Waypoints_H4"},           // H3-H4: 123-134
    {225, 6, "Waypoints_H5"},         {226, 5, "Waypoints_H6"},           // H5-H6: 135-145
    {227, 8, "Waypoints_H7"},         {228, 7, "Waypoints_H8"},           // H7-H8: 146-160
    {311, 12, "Waypoints_Mix_Easy"},  {321, 10, "Waypoints_Mix_Middle"},  // Mix: 161-182
    {331, 10, "Waypoints_Mix_Hard1"}, {332, 12, "Waypoints_Mix_Hard2"},   // Mix: 183-204
    {333, 10, "Waypoints_Mix_Hard2"},                                     // Mix: 205-214
};

constexpr int catalogueEntries() {
    int n = 0;
    for (const CatalogueBlock& b : kCatalogue) n += b.spawnPoints;
    return n;
}
static_assert(catalogueEntries() == GlobalData::kCatalogueSize);

struct LevelRow {
    std::int32_t zombies;
    std::int32_t arrows;
    std::array<std::int32_t, GlobalData::kSlotCount> ids;
};

constexpr LevelRow kLevelRows[] = {
#include "game_data/LevelRows.inc"
};
static_assert(std::size(kLevelRows) == GlobalData::kLevelRowCount);

}  // namespace

void GlobalData::SetupZombieData() {
    int k = 1;
    for (const CatalogueBlock& b : kCatalogue)
        for (int p = 1; p <= b.spawnPoints; ++p) ZombieData[k++] = b.setCode * 100 + p;
}

void GlobalData::SetupLevels() {
    for (int r = 0; r < kLevelRowCount; ++r) {
        ZombieCount[r] = kLevelRows[r].zombies;
        ArrowCount[r] = kLevelRows[r].arrows;
        ZombieData_ID[r] = kLevelRows[r].ids;
    }
}

std::string GlobalData::GetWayName(int iCode) {
    for (const CatalogueBlock& b : kCatalogue)
        if (b.setCode == iCode) return b.wayName;
    return "";
}

std::int32_t GlobalData::GetSpawnChild(int code) {
    const int point = code % 100;
    return point >= 1 ? point - 1 : 0;
}

int GlobalData::GetLevelRow(int mission, int level) {
    if (mission < 1 || mission > kMissionCount || level < 1 || level > kLevelsPerMission) return -1;
    return (mission - 1) * kLevelsPerMission + (level - 1);
}

GlobalData::ZombiePlacement GlobalData::GetZombiePlacement(int row, int slot) {
    ZombiePlacement placement;
    if (row < 0 || row >= kLevelRowCount || slot < 0 || slot >= kSlotCount) return placement;
    placement.index = ZombieData_ID[row][slot];
    if (placement.index >= 0 && placement.index < kZombieDataSize)
        placement.code = ZombieData[placement.index];
    placement.wayName = GetWayName(placement.code / 100);
    placement.spawnChild = GetSpawnChild(placement.code);
    return placement;
}

void GlobalData::on_start() {
    SetupZombieData();
    SetupLevels();
}

void register_game_data_types() {
    engine::TypeBuilder<GlobalData>("GlobalData");
}

namespace {

using GD = GlobalData;
const StartValues kStart(GD::g_ZombieWaypointsName, GD::ZombieData, GD::g_CurrentMission, GD::g_CurrentLevel,
                         GD::gCurrentRewardType, GD::gRewardAdsReady, GD::gInterStitialAdsReady,
                         GD::ZombieCount, GD::ArrowCount, GD::ZombieData_ID, GD::myArcherPower,
                         GD::myTrajectoryFactor, GD::myPowerFactor, GD::gMusicVolumeRate,
                         GD::gEffectVolumeRate, GD::gTimeElapse, GD::gCurrentHTP_Pageidx);

}  // namespace

void reset_game_data_state() {
    kStart.restore();
    PlayerSettings::Forget();
}
