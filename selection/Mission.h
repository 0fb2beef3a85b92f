// A mission entry of the mission screen: its identifier (read from its own name "Mission-NN"),
// title, level list and lock, and the star total it shows. The screen's own steps join this
// class with the mission screen.
#pragma once

#include <functional>
#include <string>

#include "selection/LevelsManager.h"

class Mission final : public engine::Behaviour {
public:
    /// The mission the player chose; stays readable after the mission screen unloads.
    static inline engine::Ref<Mission> selectedMission;
    /// A mission button was pressed (its object given): the scene-flow handler above answers.
    /// ui/ connects it; false when no handler is there.
    static inline std::function<bool(engine::Object&)> buttonPressed;

    std::int32_t ID = -1;
    std::string missionTitle = "New Mission";
    std::int32_t rowsNumber = 0;  ///< authoring value; nothing reads it
    std::int32_t colsNumber = 0;  ///< authoring value; nothing reads it
    engine::Ref<LevelsManager> levelsManagerComponent;
    bool isLocked = false;

    /// Wiring, identifier from the name, default title, the "Title" label (creation step).
    void InitMission();
    /// The "Score"/"StarsCount" label shows GetStarsCount(this) (first-frame step).
    void SetStarsScore();
    /// Stars earned in the store's working list and stars possible, "7 / 36"; empty when the
    /// mission has no record or no level list.
    static std::string GetStarsCount(const Mission* mission);

private:
    void on_create() override;
    void on_start() override;
};
