// The world button of the save-slot list screen: shows "World <n>".
#pragma once

#include "engine/ui/ui.h"

class WorldButton final : public engine::Behaviour {
public:
    engine::Ref<engine::Text> WorldText;
    int unlocked = 0;  ///< not read by anything
};
