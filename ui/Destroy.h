// Removes its object `time` seconds after its first frame.
#pragma once

#include "engine/core/core.h"

class Destroy final : public engine::Behaviour {
public:
    float time = 0.0f;  ///< seconds

private:
    void on_start() override { world().destroy(object(), time); }
};
