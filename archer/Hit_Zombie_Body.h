// A hit box inside a zombie model (body): an arrow entering it turns the zombie into a ragdoll,
// stops its walker and pushes the arrow on along its flight. Counts nothing.
#pragma once

#include "engine/core/core.h"

class Hit_Zombie_Body final : public engine::Behaviour {
public:
    engine::Ref<engine::Object> CurrentArrow;
    engine::Ref<engine::Object> CurrentZombie;  ///< the hit box's ancestor 3 levels up

private:
    void on_contact_enter(const engine::ContactEvent& contact) override;
};
