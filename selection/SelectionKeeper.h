// Keeps the chosen mission, the chosen level and the level table's buttons readable after
// their scenes unload: just before a scene goes, their objects move under one inactive
// object that survives loads ("SelectionRecords"), and kept objects that no record names
// any more are freed. Inactive, they are invisible to lookups and take no steps.
#pragma once

#include "engine/core/core.h"

class SelectionKeeper final : public engine::System {
public:
    void scene_unloading(engine::World& world) override;
};

/// Adds the keeper to a world (once).
void install_selection_keeper(engine::World& world);

/// Forgets the chosen mission and level, the level table's buttons, the mission screen's last
/// page and the slider, as a fresh process has them. Part of the run-state reset.
void reset_selection_state();

/// Registers the selection records' behaviours for scene files and connects the progress
/// store's readers of them (DataManager::readSceneMission, readSelection).
void register_selection_types();
