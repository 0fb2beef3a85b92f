// The plus and minus buttons beside a slider: one `step` up or down, stopping at the ends.
#pragma once

#include "engine/core/core.h"

class SliderButtons final : public engine::Behaviour {
public:
    float step = 0.1f;

    void Increase();
    void Decrease();
};
