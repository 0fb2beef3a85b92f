// A thrown axe: flies straight at a random speed, spins, and damages the first character it
// meets other than its thrower; it stops where it strikes anything else and goes after its
// lifetime.
#pragma once

#include "engine/core/core.h"

class Projectile final : public engine::Behaviour {
public:
    float m_lifeTime = 10.0f;     ///< seconds left
    float m_speed = 3.0f;         ///< m/s
    glm::vec3 m_rotation{0.0f};   ///< degrees a second about its own axes
    glm::vec3 m_direction{0.0f};  ///< unit flight direction; set by the thrower
    float m_speedMin = 3.0f;
    float m_speedMax = 3.0f;
    glm::vec3 m_rotationMin{0.0f};
    glm::vec3 m_rotationMax{0.0f};
    float m_hitRadius = 0.5f;
    engine::Ref<engine::Object> m_owner;  ///< the thrower; never hit
    bool m_moveStop = false;

    void CheckHit();

private:
    void on_start() override;
    void on_update() override;
};
