// Turns its object about its own depth axis at `speed` degrees per second (a spinner).
#pragma once

#include "engine/core/core.h"

class AutoRotate final : public engine::Behaviour {
public:
    float speed = 0.1f;  ///< degrees per second

private:
    void on_update() override { object().rotate({0.0f, 0.0f, world().time().delta_time * speed}); }
};
