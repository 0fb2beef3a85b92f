// A button that loads the scene now loaded again.
#pragma once

#include "engine/core/core.h"

class ButtonReload final : public engine::Behaviour {
public:
    void ReloadGame() { world().load_scene_async(world().active_scene_name()); }
};
