/*
 * Registers one listener at creation; events of states without the hook leave root motion as it
 * is.
 */
#include "zombies/RootMotionOff.h"

#include <algorithm>

void RootMotionOff::on_create() {
    auto* animator = object().get_component<engine::AnimatorComponent>();
    if (!animator) {
        engine::log_error("RootMotionOff: \"" + object().name() + "\" has no animator");
        return;
    }
    engine::Ref<engine::AnimatorComponent> ref = animator;
    animator->add_state_listener(*this, [ref](const engine::StateEvent& e) {
        if (!ref || std::find(e.hooks.begin(), e.hooks.end(), "RootMotionOff") == e.hooks.end()) return;
        // Only the exit event gives true; any other event of a hooked state turns root motion off.
        ref->apply_root_motion = e.kind == engine::StateEventKind::exit;
    });
}
