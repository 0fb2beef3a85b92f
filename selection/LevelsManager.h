// The configured level list of a mission object and how its levels are delivered.
#pragma once

#include <cstdint>
#include <vector>

#include "selection/Level.h"

enum class ContentType : std::int32_t { SCENE_OBJECT = 0, SCENE = 1 };

class LevelsManager final : public engine::Behaviour {
public:
    bool showLevels = false;  ///< authoring flag; nothing reads it
    std::vector<Level> levels;
    ContentType contentType = ContentType::SCENE_OBJECT;
};
