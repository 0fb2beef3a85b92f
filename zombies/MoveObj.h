// Pushes the physics bodies a character controller walks into.
#pragma once

#include "engine/physics/physics.h"

class MoveObj final : public engine::Behaviour, public engine::ControllerHitReceiver {
public:
    float pushPower = 2.0f;

    void on_controller_hit(const engine::ControllerHit& hit) override;
};
