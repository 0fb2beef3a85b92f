// Registers the progress store's behaviours and the save-slot scheme's behaviours for scene
// files: their configurable fields and the operations callable by name.
#pragma once

void register_progress_types();
/// Forgets the store and the save-slot manager and clears the full-write flag, as a fresh
/// process has them. Part of the run-state reset.
void reset_progress_state();
