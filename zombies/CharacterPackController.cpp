/*
 * Records each hit in the public fields first, so that it counts even on a model with no animator.
 */
#include "zombies/CharacterPackController.h"

#include "engine/animation/animation.h"

void CharacterPackController::Damage(CharacterPackController* attacker, glm::vec3 position,
                                     glm::vec3 direction, float amount) {
    hitCount += 1;
    damageTaken += amount;
    lastHitPosition = position;
    lastHitDirection = direction;
    if (auto* animator = object().get_component<engine::AnimatorComponent>())
        if (animator->has_parameter("Hit")) animator->set_trigger("Hit");
    // Projectile passes no attacker, so its hits are logged as by "none".
    engine::log_info("Damage " + object().name() + " by " + (attacker ? attacker->object().name() : "none") +
                     ": " + std::to_string(amount));
}
