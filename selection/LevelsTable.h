// The level table of the "Levels" scene. Its class-level list holds the level buttons in
// level order (entry i is level i + 1) and stays readable in the in-level scene.
#pragma once

#include "selection/TableLevel.h"

#include <vector>

class LevelsTable final : public engine::Behaviour {
public:
    static inline std::vector<engine::Ref<TableLevel>> levels;
};
