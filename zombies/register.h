// Registers the zombie behaviours for scene files.
#pragma once

void register_zombie_types();
