// A row of star blocks: lights the first n of the SwitchBlocks below it, or turns all off.
#pragma once

#include "engine/core/core.h"

class StarsModule final : public engine::Behaviour {
public:
    /// Lights the first `starsAmount` blocks (active ones, hierarchy order); the others stay.
    void Show(int starsAmount);
    void Hide();
};
