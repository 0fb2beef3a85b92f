#include "game_data/GlobalData.h"

#include "engine/content/content.h"

#include <iterator>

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
};

// In catalogue order; the first block starts at entry 1.
constexpr CatalogueBlock kCatalogue[] = {
    {111, 6},  {112, 6},  {113, 6},  {114, 6},                        // Near 1-4: 1-24
    {121, 6},  {122, 8},  {123, 7},  {124, 7},                        // Middle 1-4: 25-52
    {131, 5},  {132, 7},  {133, 8},  {134, 5},                        // Far 1-4: 53-77
    {211, 8},  {212, 8},  {213, 5},  {214, 5},  {215, 8},             // G1-G5: 78-111
    {221, 5},  {222, 6},  {223, 6},  {224, 6},  {225, 6},  {226, 5},  // H1-H6: 112-145
    {227, 8},  {228, 7},                                              // H7-H8: 146-160
    {311, 12}, {321, 10}, {331, 10}, {332, 12}, {333, 10},            // Mix: 161-214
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
    switch (iCode) {
        case 111:
            return "Waypoints_Near_1";
        case 112:
            return "Waypoints_Near_2";
        case 113:
            return "Waypoints_Near_3";
        case 114:
            return "Waypoints_Near_4";
        case 121:
            return "Waypoints_Middle_1";
        case 122:
            return "Waypoints_Middle_2";
        case 123:
            return "Waypoints_Middle_3";
        case 124:
            return "Waypoints_Middle_4";
        case 131:
            return "Waypoints_Far_1";
        case 132:
            return "Waypoints_Far_2";
        case 133:
            return "Waypoints_Far_3";
        case 134:
            return "Waypoints_Far_4";
        case 211:
            return "Waypoints_G1";
        case 212:
            return "Waypoints_G2";
        case 213:
            return "Waypoints_G3";
        case 214:
            return "Waypoints_G4";
        case 215:
            return "Waypoints_G5";
        case 221:
            return "Waypoints_H1";
        case 222:
            return "Waypoints_H2";
        case 223:
            return "Waypoints_H3";
        case 224:
            return "Waypoints_H4";
        case 225:
            return "Waypoints_H5";
        case 226:
            return "Waypoints_H6";
        case 227:
            return "Waypoints_H7";
        case 228:
            return "Waypoints_H8";
        case 311:
            return "Waypoints_Mix_Easy";
        case 321:
            return "Waypoints_Mix_Middle";
        case 331:
            return "Waypoints_Mix_Hard1";
        case 332:  // two catalogue blocks share this set
        case 333:
            return "Waypoints_Mix_Hard2";
        default:
            return "";
    }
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

void register_game_data_types() { engine::TypeBuilder<GlobalData>("GlobalData"); }
