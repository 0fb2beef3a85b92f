/*
 * Derives the ragdoll state afresh from has_controller at each controller notification, so giving
 * a controller back ends the ragdoll.
 */
#include "zombies/ZombieRagdoll.h"

#include "engine/physics/physics.h"

void ZombieRagdoll::on_create() {
    auto* animator = object().get_component<engine::AnimatorComponent>();
    if (!animator) {
        engine::log_error("ZombieRagdoll: \"" + object().name() + "\" has no animator");
        return;
    }
    animator->add_controller_listener(*this, [](engine::AnimatorComponent& a) {
        engine::Body::set_ragdoll(a.object(), !a.has_controller());
    });
}
