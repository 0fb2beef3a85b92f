/*
 * Hands contacts to the shared ZombieHitBoxEnter with the body's own values.
 */
#include "archer/Hit_Zombie_Body.h"

#include "archer/ZombieHitBox.h"

void Hit_Zombie_Body::on_contact_enter(const engine::ContactEvent& contact) {
    ZombieHitBoxEnter(*this, contact, 3, -500.0f, CurrentArrow, CurrentZombie);
}
