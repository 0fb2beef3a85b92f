// Registers the level controller and the level clock for scene files.
#pragma once

void register_level_types();
/// Forgets the level controller, its zombies and the clock, as a fresh process has them. Part
/// of the run-state reset.
void reset_level_state();
