// The executable's --autoplay: a headless world, the level opener (the menus, from the logo),
// the play to the end, the report and the exit status.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <string>

#include "app/autoplay/Autoplayer.h"

namespace autoplay {

struct Command {
    Options options;               ///< open_level: open_by_menus unless set
    std::string report_file;       ///< empty: the report goes to standard output
    std::uint64_t seed = 1;        ///< the run's random numbers
    glm::ivec2 screen{1280, 720};  ///< pixels
};

/// Opens a level the way --start-level does (the menu path in one call), locked or not: a
/// shortcut for measuring play alone. --autoplay walks the menus (open_by_menus).
bool open_by_start_level(engine::World& world, LevelId id, std::string& error);

/// Plays `command` headless. Exit status: 0 when every level was won within its arrows, 1 when
/// one was not, 2 when the run could not start or write its report. Soak runs also print the
/// memory taken and the objects alive at the start and at the end.
int run(const Command& command);

/// Resident memory of this process in kB (0 when unknown).
long resident_kb();

}  // namespace autoplay
