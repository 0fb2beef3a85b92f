// Starting a level the way the menus do: the level tables, the progress store initialised from
// the mission objects, the mission and the level selected (locked ones refused), and the
// in-level scene opened. Used by the executable's --start-level and by tests.
#pragma once

#include <string>

#include "engine/core/core.h"

/// Name of the in-level scene, used for every mission.
inline constexpr const char* kInLevelScene = "Scene_VovevuzAzaz_Empty";

/// Opens level `level` (1..50) of mission `mission` (1..4) in `world`, which needs its content
/// and systems set up. The level is built by the scene's first frame. False, with `error` saying
/// why, when the scene cannot load, the mission or level does not exist, or either is locked
/// (unless `unlock_all`).
bool StartLevel(engine::World& world, int mission, int level, bool unlock_all, std::string& error);
