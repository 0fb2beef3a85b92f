// The save-slot scheme's run-long state: the level counts of the worlds and the world and level
// of the last level button pressed, carried from the list screen into the level scene.
#pragma once

#include <vector>

#include "engine/core/core.h"

class gm_GameManager final : public engine::Behaviour {
public:
    /// The one live instance; later copies destroy themselves at creation.
    static inline engine::Ref<gm_GameManager> Instance;

    std::vector<int> worldsAndLevels;  ///< level count of each world, in world order
    int loadedLevel = 0;               ///< 1-based level of the last level button pressed
    int loadedWorld = 0;               ///< 1-based world of the last level button pressed

private:
    void on_create() override;
};
