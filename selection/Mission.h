// A mission entry of the mission screen: its identifier, title, level list and lock. The
// screen's own steps join this class with the mission screen.
#pragma once

#include "selection/LevelsManager.h"

#include <string>

class Mission final : public engine::Behaviour {
public:
    /// The mission the player chose; stays readable after the mission screen unloads.
    static inline engine::Ref<Mission> selectedMission;

    std::int32_t ID = -1;
    std::string missionTitle = "New Mission";
    std::int32_t rowsNumber = 0;  ///< authoring value; nothing reads it
    std::int32_t colsNumber = 0;  ///< authoring value; nothing reads it
    engine::Ref<LevelsManager> levelsManagerComponent;
    bool isLocked = false;

private:
    void on_create() override;
};
