/*
 * Replaces a struck dynamic body's velocity with a horizontal one, so repeated contacts do not add
 * up.
 */
#include "zombies/MoveObj.h"

void MoveObj::on_controller_hit(const engine::ControllerHit& hit) {
    engine::Body* body = hit.body.get();
    if (!body || body->is_kinematic()) return;
    if (hit.move_direction.y < -0.3f) return;  // pushing down moves nothing
    body->set_velocity(glm::vec3(hit.move_direction.x, 0.0f, hit.move_direction.z) * pushPower);
}
