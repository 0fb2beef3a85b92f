// A two-state block (a star lit or not): `enable` shows the on or the off state; switching on
// replays the block's effect from the start.
#pragma once

#include "engine/core/core.h"

class SwitchBlock final : public engine::Behaviour {
public:
    engine::Ref<engine::Object> stateOn;
    engine::Ref<engine::Object> stateOff;
    /// The effect replayed when switched on: deactivated and activated again, so what runs on
    /// it starts over.
    engine::Ref<engine::Object> particle;

    /// The write-only `enable` property.
    void set_enable(bool value);
};
