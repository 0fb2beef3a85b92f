/*
 * Turns a mission and level into a printable listing, or into an error line when either is bad.
 * The word version parses both arguments and hands the numbers to the integer version, which
 * checks the ranges, refills GlobalData's shared tables and reads the row back through the lookup
 * calls. The range checks come first, so a refused request leaves those tables untouched.
 */
#include "game_data/LevelInspector.h"

#include <charconv>
#include <utility>

#include "game_data/GlobalData.h"

namespace {

LevelInspection failure(std::string message) {
    return {false, std::move(message) + "\n"};
}

}  // namespace

LevelInspection InspectLevel(int mission, int level) {
    if (mission < 1 || mission > GlobalData::kMissionCount)
        return failure("no mission " + std::to_string(mission) + ": missions are 1 to " +
                       std::to_string(GlobalData::kMissionCount));
    if (level < 1 || level > GlobalData::kLevelsPerMission)
        return failure("no level " + std::to_string(level) + ": levels are 1 to " +
                       std::to_string(GlobalData::kLevelsPerMission));

    // The same fill the game's first scene does; rereading it here shows exactly what the
    // builder reads.
    GlobalData::SetupZombieData();
    GlobalData::SetupLevels();

    // The range checks above rule out the -1 result, so the row can index the tables directly.
    // Mission 2, level 3 gives 1 * 50 + 2 = 52.
    const int row = GlobalData::GetLevelRow(mission, level);
    const int zombies = GlobalData::ZombieCount[row];
    std::string text = "mission=" + std::to_string(mission) + " level=" + std::to_string(level) +
                       " row=" + std::to_string(row) + " zombies=" + std::to_string(zombies) +
                       " arrows=" + std::to_string(GlobalData::ArrowCount[row]) + "\n";
    for (int slot = 0; slot < zombies && slot < GlobalData::kSlotCount; ++slot) {
        const GlobalData::ZombiePlacement p = GlobalData::GetZombiePlacement(row, slot);
        text += "slot=" + std::to_string(slot) + " index=" + std::to_string(p.index) +
                " code=" + std::to_string(p.code) + " set=" + p.wayName +
                " spawn=" + std::to_string(p.spawnChild) + "\n";
    }
    return {true, std::move(text)};
}

LevelInspection InspectLevel(std::string_view mission, std::string_view level) {
    // from_chars accepts neither leading spaces nor a plus sign, and reports an overflowing number
    // through ec. Comparing ptr with the end refuses trailing text, so "12a" fails although 12 was
    // read.
    const auto parse = [](std::string_view word, int& out) {
        const char* end = word.data() + word.size();
        const auto [ptr, ec] = std::from_chars(word.data(), end, out);
        return !word.empty() && ec == std::errc() && ptr == end;
    };
    int m = 0, l = 0;
    if (!parse(mission, m))
        return failure("mission \"" + std::string(mission) + "\" is not a number: missions are 1 to " +
                       std::to_string(GlobalData::kMissionCount));
    if (!parse(level, l))
        return failure("level \"" + std::string(level) + "\" is not a number: levels are 1 to " +
                       std::to_string(GlobalData::kLevelsPerMission));
    return InspectLevel(m, l);
}
