// Registers the progress store's behaviours and the save-slot scheme's behaviours for scene
// files: their configurable fields and the operations callable by name.
#pragma once

void register_progress_types();
