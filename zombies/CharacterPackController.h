// The character models' controller, as far as the game uses it: the damage operation a thrown
// axe calls. It keeps no health and changes nothing in the level; it counts the hits and fires
// the model's "Hit" trigger when its controller asset has one.
#pragma once

#include "engine/core/core.h"

class CharacterPackController final : public engine::Behaviour {
public:
    int hitCount = 0;          ///< damage calls received
    float damageTaken = 0.0f;  ///< amounts added up
    glm::vec3 lastHitPosition{0.0f};
    glm::vec3 lastHitDirection{0.0f};

    /// Damage from `attacker` (may be none) at a world position along a direction.
    void Damage(CharacterPackController* attacker, glm::vec3 position, glm::vec3 direction, float amount);
};
