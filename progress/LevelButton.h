// A level button of the save-slot list screen: number, lock, earned stars, and the world and
// level it stands for.
#pragma once

#include "engine/ui/ui.h"

class LevelButton final : public engine::Behaviour {
public:
    engine::Ref<engine::Text> LevelText;
    int unlocked = 0;
    engine::Ref<engine::Object> Star1;  ///< activated by the list when earned
    engine::Ref<engine::Object> Star2;
    engine::Ref<engine::Object> Star3;
    engine::Ref<engine::Image> LevelImage;
    int myWorld = 0;
    int myLevel = 0;

    /// The button's click handler: remembers this world and level in gm_GameManager.
    void PushData();
};
