// What the two zombie hit boxes share: an arrow "Arrow(Clone)" entering makes the zombie a
// ragdoll, disables its walker and pushes the arrow on along its flight.
#pragma once

#include "engine/core/core.h"

void ZombieHitBoxEnter(engine::Component& box, const engine::ContactEvent& contact, int levelsUp,
                       float forceFactor, engine::Ref<engine::Object>& currentArrow,
                       engine::Ref<engine::Object>& currentZombie);
