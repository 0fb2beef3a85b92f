// The level inspector: a plain-text listing of one level as the level builder will create
// it (counts, then one line per zombie slot with its catalogue entry, placement code,
// waypoint set and spawn-point child). Backs the `--print-level MISSION LEVEL` option.
#pragma once

#include <string>
#include <string_view>

struct LevelInspection {
    bool ok = false;
    /// The listing when ok, else one line saying what was wrong. Ends with a newline.
    std::string text;
};

/// Fills the tables if needed (the fill is idempotent) and lists mission 1..4, level 1..50:
///   mission=1 level=1 row=0 zombies=5 arrows=15
///   slot=0 index=7 code=11201 set=Waypoints_Near_2 spawn=0
///   ...
/// A slot that names no set prints `set=` with nothing after it.
LevelInspection InspectLevel(int mission, int level);

/// Same, from the command line's words; a word that is not a whole decimal number is an error.
LevelInspection InspectLevel(std::string_view mission, std::string_view level);
