/*
 * Uses the same ZombieHitBoxEnter as the body, with 5 and -50000.
 */
#include "archer/Hit_Zombie_Head.h"

#include "archer/ZombieHitBox.h"

void Hit_Zombie_Head::on_contact_enter(const engine::ContactEvent& contact) {
    ZombieHitBoxEnter(*this, contact, 5, -50000.0f, CurrentArrow, CurrentZombie);
}
