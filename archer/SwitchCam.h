// Camera buttons: turn the target camera by 90 or 180 degrees about its own y axis.
#pragma once

#include "engine/core/core.h"

class SwitchCam final : public engine::Behaviour {
public:
    engine::Ref<engine::Object> TargetCamera;
    static inline int CurrentCam = 0;

    void Newcam();
    void RotateCam180();
};
