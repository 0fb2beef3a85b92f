/*
 * Shows where the axe is by switching two props: TakeHandAxe shows the one in the hand, ThrowAxe
 * hides both and launches projectiles, and a delayed ResetAxe brings back the one at rest. Throws
 * are counted before launching, so the throw that gains a level already sends the extra axe.
 */
#include "zombies/ZombieSkill.h"

#include "zombies/Projectile.h"

namespace {
// Draws points in a cube until one lies in the unit sphere, which keeps the spread even; about
// half the draws pass.
glm::vec3 InsideUnitSphere() {
    for (;;) {
        const glm::vec3 p(engine::random_range(-1.0f, 1.0f), engine::random_range(-1.0f, 1.0f),
                          engine::random_range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}
}  // namespace

void ZombieSkill::on_start() {
    ResetAxe();
}

void ZombieSkill::ResetAxe() {
    if (m_axeHand) m_axeHand->set_active(false);
    if (m_axeHead) m_axeHead->set_active(true);
}

void ZombieSkill::TakeHandAxe() {
    // A reset still pending from the last throw would take the axe out of the hand again.
    cancel_invoke("ResetAxe");
    if (m_axeHand) m_axeHand->set_active(true);
    if (m_axeHead) m_axeHead->set_active(false);
}

void ZombieSkill::ThrowAxe() {
    if (m_axeHand) m_axeHand->set_active(false);
    if (m_axeHead) m_axeHead->set_active(false);
    invoke("ResetAxe", 4.0f);
    m_exp += 1;
    // With m_expUp 10, the eleventh throw brings m_exp to 11, which clears it and raises the
    // level.
    if (m_exp > m_expUp) {
        m_exp = 0;
        m_level += 1;
    }
    const engine::Object& from = m_axeHand ? *m_axeHand : object();
    const glm::vec3 position = from.position();
    const glm::quat rotation = from.rotation();
    const glm::vec3 forward = object().forward();
    CreateProjectile(position, rotation, forward);
    for (int i = 0; i < m_level; ++i) {
        const glm::vec3 r = InsideUnitSphere();
        // The offset is at most 0.5 long against a unit forward, so extra axes still fly ahead;
        // CreateProjectile normalises the sum.
        CreateProjectile(position, rotation, forward + glm::vec3(r.x, r.y * 0.5f, r.z) * 0.5f);
    }
}

void ZombieSkill::CreateProjectile(glm::vec3 position, glm::quat rotation, glm::vec3 direction) {
    if (!m_axeProjectile) return;
    engine::Object* axe = world().instantiate(m_axeProjectile.name, position, rotation);
    if (!axe) return;
    if (auto* projectile = axe->get_component<Projectile>()) {
        const float l = glm::length(direction);
        projectile->m_direction = l > 1e-6f ? direction / l : glm::vec3(0.0f, 0.0f, 1.0f);
        projectile->m_owner = &object();
    } else {
        engine::log_warning("ZombieSkill.CreateProjectile: \"" + m_axeProjectile.name +
                            "\" has no Projectile");
    }
}
