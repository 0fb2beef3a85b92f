// A level button of the level table: level number, stars and lock.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/core.h"
#include "progress/StarsNumber.h"

class TableLevel final : public engine::Behaviour {
public:
    /// The level the player chose; stays readable after the level table unloads.
    static inline engine::Ref<TableLevel> selectedLevel;
    /// A level button was pressed: the scene-flow handler above answers (ui/ connects it).
    /// False when no handler is there.
    static inline std::function<bool(TableLevel&)> buttonPressed;

    std::int32_t ID = -1;  ///< 1-based level number within the mission
    StarsNumber starsNumber = StarsNumber::ZERO;
    bool isLocked = false;

private:
    void on_start() override;
};
