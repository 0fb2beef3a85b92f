// A settings button that shows or hides the camera controls.
#pragma once

#include "engine/core/core.h"

class CameraSetting final : public engine::Behaviour {
public:
    engine::Ref<engine::Object> Camera_Control;

    /// Flips the active state of Camera_Control.
    void SettingButtonPressed();
};
