// Registers the archer's behaviours (and the zombies' axe skill and attack switches) for scene
// files: their configurable fields and the operations callable by name.
#pragma once

void register_archer_types();
/// Puts the archer's class-level state (camera choice, joystick scale, look flags) back to its
/// values at process start. Part of the run-state reset.
void reset_archer_state();
