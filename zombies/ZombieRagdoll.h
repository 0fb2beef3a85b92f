// The zombie's rig: its bone bodies follow the animation (kinematic) until the controller asset
// is taken away at the kill; then they turn dynamic and fall as a ragdoll.
#pragma once

#include "engine/animation/animation.h"

class ZombieRagdoll final : public engine::Behaviour {
private:
    void on_create() override;
};
