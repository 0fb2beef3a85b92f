// What the level and the archer tell the in-level panels, which sit above them (ui/).
// app/runtime connects these when it registers the game's types; left unconnected, play goes
// on without the panels.
#pragma once

#include <functional>

#include "engine/core/core.h"
#include "progress/StarsNumber.h"

struct LevelEvents {
    /// A won level has been recorded and the screen dimmed: the panels open the win dialog.
    static inline std::function<void(StarsNumber)> levelCompleted;
    /// The aim was pressed with no arrow left. False when no panel could open.
    static inline std::function<bool()> outOfArrows;
    /// A level has been built (first start, next, back or restart): the archer stands idle.
    static inline std::function<void(engine::World&)> levelStarted;
};
