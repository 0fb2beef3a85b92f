// A hook on states of the animator on the same object: states that list the hook
// "RootMotionOff" switch root motion off while they play and back on when they are left.
#pragma once

#include "engine/animation/animation.h"

class RootMotionOff final : public engine::Behaviour {
public:
    float ColliderTestTime = 0.0f;  ///< not read

private:
    void on_create() override;
};
