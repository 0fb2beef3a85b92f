/*
 * Wanders by a countdown: when it runs out, a new target and state are drawn, and in between the
 * body turns to the target and either runs or idles. Horizontal motion is blended in
 * moveDirection, while the vertical part is kept in fallvelocity and written over moveDirection.y
 * every frame. Without a character controller the object still turns and animates but does not
 * move.
 */
#include "zombies/Enemy.h"

#include <algorithm>
#include <glm/gtc/quaternion.hpp>

void Enemy::on_start() {
    if (!AnimationObject) AnimationObject = object().get_component<engine::ClipPlayerComponent>();
    characterController = object().get_component<engine::CharacterController>();
    if (AnimationObject) AnimationObject->play_queued(IdlePose);
}

bool Enemy::GroundCheck() {
    engine::CharacterController* cc = characterController.get();
    if (!cc) return false;
    if (cc->is_grounded()) return true;
    engine::QueryHit hit;
    const glm::vec3 from = cc->bounds().center();
    if (!engine::Physics::ray_cast(world(), from, {0.0f, -1.0f, 0.0f}, DistanceToGround + 0.1f, hit))
        return false;
    // The ray starts within the walker's own bounds, so a hit on itself must not count as ground.
    return hit.object.get() != &object();
}

void Enemy::on_update() {
    const float dt = world().time().delta_time;
    engine::Object& self = object();
    if (timethink <= 0.0f) {
        targetPosition = {engine::random_range(-PatolDistance, PatolDistance), 0.0f,
                          engine::random_range(-PatolDistance, PatolDistance)};
        timethink = engine::random_range(AiDelayMin, AiDelayMax);
        state = engine::random_range(0, 2);
    } else {
        timethink -= dt;
    }
    isGrounded = GroundCheck();

    const glm::vec3 here = self.position();
    // Levelling the target with the body keeps the heading horizontal, so the walker does not
    // tilt.
    targetPosition.y = here.y;
    const glm::vec3 to = targetPosition - here;
    const glm::vec3 dir = glm::length(to) > 1e-4f ? glm::normalize(to) : self.forward();
    const glm::quat look = glm::quatLookAtLH(dir, glm::vec3(0.0f, 1.0f, 0.0f));
    // At 0.02 s a frame this turns a tenth of the remaining angle; the clamp stops frames over 0.2
    // s from overshooting.
    self.set_rotation(glm::slerp(self.rotation(), look, std::clamp(dt * 5.0f, 0.0f, 1.0f)));

    if (state == 0) {
        if (AnimationObject) AnimationObject->cross_fade(RunPose, 0.3f);
        moveDirection = glm::mix(moveDirection, dir, std::clamp(dt * Slip, 0.0f, 1.0f));
    } else {
        if (AnimationObject) AnimationObject->cross_fade(IdlePose, 0.3f);
        moveDirection = glm::vec3(0.0f);
    }
    moveDirection.y = fallvelocity;
    if (characterController)
        characterController->move(glm::vec3(moveDirection.x, fallvelocity, moveDirection.z) * Speed * dt);
    if (!isGrounded) fallvelocity += GravityMult * -90.0f * dt;
}
