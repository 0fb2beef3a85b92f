// The stored progress of one level: lock, stars and best score.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "progress/StarsNumber.h"

struct LevelData {
    std::int32_t ID = 0;  ///< 1-based position of the level in its mission
    bool isLocked = true;
    /// Stars of the last completion (each completion overwrites it).
    StarsNumber starsNumber = StarsNumber::ZERO;
    /// Kept in the progress file; only a reset writes it.
    float bestScore = std::numeric_limits<float>::infinity();
};

/// Records are shared: screens and the level controller keep and change them in place.
using LevelDataList = std::vector<std::shared_ptr<LevelData>>;
