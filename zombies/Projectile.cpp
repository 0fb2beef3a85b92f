/*
 * Runs the lifetime down first each frame, then spins, moves and tests a sphere at the new place.
 * Striking something without a character controller sets m_moveStop, which ends movement and tests
 * but not the countdown. ZombieSkill fills in m_direction and m_owner when it creates the axe.
 */
#include "zombies/Projectile.h"

#include "engine/physics/physics.h"
#include "zombies/CharacterPackController.h"

void Projectile::on_start() {
    m_moveStop = false;
    m_speed = engine::random_range(m_speedMin, m_speedMax);
    m_rotation = {engine::random_range(m_rotationMin.x, m_rotationMax.x),
                  engine::random_range(m_rotationMin.y, m_rotationMax.y),
                  engine::random_range(m_rotationMin.z, m_rotationMax.z)};
}

void Projectile::on_update() {
    const float dt = world().time().delta_time;
    m_lifeTime -= dt;
    if (m_lifeTime <= 0.0f) {
        world().destroy(object());
        return;
    }
    if (m_moveStop) return;
    object().rotate(m_rotation * dt);
    object().translate(m_direction * m_speed * dt, engine::Space::world);
    CheckHit();
}

void Projectile::CheckHit() {
    // The first overlap that qualifies decides: if scenery is listed before a character, the axe
    // stops and deals no damage.
    for (const engine::QueryHit& hit :
         engine::Physics::sphere_overlap(world(), object().position(), m_hitRadius)) {
        if (hit.trigger) continue;
        engine::Object* o = hit.object.get();
        if (!o || o->is_child_of(object()) || o == &object()) continue;  // the axe's own parts
        auto* controller = o->get_component_in_parent<CharacterPackController>();
        if (!controller) {
            m_moveStop = true;
            return;
        }
        // The thrower is recognised only if its controller sits on the very object stored in
        // m_owner.
        if (m_owner && &controller->object() == m_owner.get()) continue;
        controller->Damage(nullptr, object().position(), m_direction, 1.0f);
        world().destroy(object());
        return;
    }
}
