// Opening a level the way a player does: from the logo (or from wherever the game is) through
// the main menu, the mission screen and the level table, by finger taps on the named controls.
#pragma once

#include <string>

#include "app/autoplay/Autoplayer.h"

namespace autoplay {

/// Walks the menus to level `id` and returns once it is being played. An empty world starts at
/// the logo; from inside a level the pause panel's "Levels" button (or the win dialog's "Next"
/// at the table's end) leads out. Runs the world's frames itself at fixed 1/60 s. False, with
/// the scene it was stuck in and why, when the level is not reached within a minute of menus.
/// A locked level is unlocked first in the progress store (see unlock_up_to).
bool open_by_menus(engine::World& world, LevelId id, std::string& error);

/// Opens the missions up to `id`'s and the levels before it in play order in the progress
/// store and saves it, as if a player had won their way there (stars and scores untouched), so
/// the menus let the bot in. Does nothing when `id` is open already or has no record. True
/// when it changed something; needs the store (false without it).
bool unlock_up_to(LevelId id);

}  // namespace autoplay
