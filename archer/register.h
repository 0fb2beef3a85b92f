// Registers the archer's behaviours (and the zombies' axe skill and attack switches) for scene
// files: their configurable fields and the operations callable by name.
#pragma once

void register_archer_types();
