// A button that loads the scene at position 1 of the game's scene list, the main menu.
#pragma once

#include "engine/core/core.h"

class ButtonLoadScene2 final : public engine::Behaviour {
public:
    /// The game's scenes in flow order; position 1 is the main menu.
    static constexpr const char* kSceneList[] = {"Logo", "Main", "Missions", "Levels",
                                                 "Scene_VovevuzAzaz_Empty"};
    void LoadScene2() { world().load_scene_async(kSceneList[1]); }
};
