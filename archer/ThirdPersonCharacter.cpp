// The archer's body keeps its position frozen (the aim freezes it), so physics never carries it
// over the ground. Its walk goes through its character controller: blocked by stones, cylinders
// and walls, climbing steps up to the step offset and no slope steeper than the slope limit,
// and kept on the ground. Without a controller the walk translates and is set onto the ground.
//
// Steering: the move is taken in the character's own frame. Its forward part is the forward
// amount, signed, so a stick pulled back walks back; its side part turns at a bounded rate
// (a full side stick turns pi / 6 of the turn speed, about 94 degrees a second standing). Turning
// the character towards the stick's direction instead, with the camera riding on the
// character, made a sideways stick spin for ever and a back stick spin at 377 degrees a second.
#include "archer/ThirdPersonCharacter.h"

#include <cmath>

#include "archer/ArcherInput.h"

namespace {
glm::vec3 ProjectOnPlane(glm::vec3 v, glm::vec3 n) {
    const float l2 = glm::dot(n, n);
    return l2 > 1e-12f ? v - n * (glm::dot(v, n) / l2) : v;
}
}  // namespace

void ThirdPersonCharacter::on_start() {
    m_Animator = object().get_component<engine::AnimatorComponent>();
    m_Rigidbody = object().get_component<engine::Body>();
    m_Capsule = object().get_component<engine::CapsuleCollider>();
    m_Controller = object().get_component<engine::CharacterController>();
    if (m_Capsule) {
        m_CapsuleHeight = m_Capsule->height();
        m_CapsuleCenter = m_Capsule->center();
    }
    if (m_Rigidbody) m_Rigidbody->set_constraints(engine::Freeze::rotation);
    m_OrigGroundCheckDistance = m_GroundCheckDistance;
    isSchoolGirl = object().name() == "SchoolGirl";
    isArcherSD = object().name() == "sd_Archer";
    if (m_Animator)
        m_Animator->set_root_motion_callback(*this, [this](const engine::RootMotion&) { OnAnimatorMove(); });
}

void ThirdPersonCharacter::Move(glm::vec3 move, bool crouch, bool jump) {
    if (glm::length(move) > 1.0f) move = glm::normalize(move);
    move = object().inverse_transform_direction(move);
    // Steering comes from the stick itself: the ground's tilt under a straight move is no turn
    // (the walk follows the ground through the controller). Rounding noise is none either.
    const float side = std::abs(move.x) < 1e-5f ? 0.0f : move.x;
    m_TurnAmount = side * glm::pi<float>() / 6.0f;
    m_ForwardAmount = std::abs(move.z) < 1e-5f ? 0.0f : move.z;
    CheckGroundStatus();
    move = ProjectOnPlane(move, m_GroundNormal);

    const float dt = world().time().delta_time;
    const float speed =
        m_StationaryTurnSpeed + (m_MovingTurnSpeed - m_StationaryTurnSpeed) * std::abs(m_ForwardAmount);
    object().rotate({0.0f, m_TurnAmount * speed * dt, 0.0f});

    if (m_IsGrounded) {
        HandleGroundedMovement(crouch, jump);
    } else {
        HandleAirborneMovement();
    }
    ScaleCapsuleForCrouching(crouch);
    PreventStandingInLowHeadroom();
    UpdateAnimator(move);
}

void ThirdPersonCharacter::CheckGroundStatus() {
    engine::QueryHit hit;
    const glm::vec3 from = object().position() + glm::vec3(0.0f, 0.1f, 0.0f);
    engine::QueryFilter filter;
    filter.include_triggers = false;
    if (engine::Physics::ray_cast(world(), from, {0.0f, -1.0f, 0.0f}, m_GroundCheckDistance, hit, filter)) {
        m_GroundNormal = hit.normal;
        m_IsGrounded = true;
        if (m_Animator) m_Animator->apply_root_motion = true;
    } else {
        m_IsGrounded = false;
        m_GroundNormal = {0.0f, 1.0f, 0.0f};
        if (m_Animator) m_Animator->apply_root_motion = false;
    }
}

void ThirdPersonCharacter::HandleGroundedMovement(bool crouch, bool jump) {
    if (jump && !crouch && m_Animator && m_Animator->is_in_state("Grounded")) {
        if (m_Rigidbody) {
            const glm::vec3 v = m_Rigidbody->velocity();
            m_Rigidbody->set_velocity({v.x, m_JumpPower, v.z});
        }
        m_IsGrounded = false;
        m_Animator->apply_root_motion = false;
        m_GroundCheckDistance = 0.1f;
    }
}

void ThirdPersonCharacter::HandleAirborneMovement() {
    engine::PhysicsSystem* physics = engine::PhysicsSystem::of(world());
    if (m_Rigidbody && physics) {
        const glm::vec3 g = physics->physics().gravity();
        m_Rigidbody->add_force(g * m_GravityMultiplier - g);
    }
    const float vy = m_Rigidbody ? m_Rigidbody->velocity().y : 0.0f;
    m_GroundCheckDistance = vy < 0.0f ? m_OrigGroundCheckDistance : 0.01f;
}

bool ThirdPersonCharacter::HeadroomBlocked() const {
    if (!m_Capsule) return false;
    const float r = m_Capsule->radius() * k_Half;
    engine::QueryHit hit;
    engine::QueryFilter filter;
    filter.include_triggers = false;
    const glm::vec3 up = object().up();
    return engine::Physics::sphere_cast(world(), object().position() + up * r, r, up, m_CapsuleHeight - r,
                                        hit, filter);
}

void ThirdPersonCharacter::ScaleCapsuleForCrouching(bool crouch) {
    m_HeadroomClear = false;
    if (!m_Capsule) return;
    if (m_IsGrounded && crouch) {
        if (m_Crouching) return;
        m_Capsule->set_height(m_Capsule->height() / 2.0f);
        m_Capsule->set_center(m_Capsule->center() / 2.0f);
        m_Crouching = true;
    } else {
        if (HeadroomBlocked()) {
            m_Crouching = true;
            return;
        }
        // Already standing, nothing in the world changes before the next check: it would find
        // the same clear headroom, so it is not cast again.
        m_HeadroomClear = m_Capsule->height() == m_CapsuleHeight && m_Capsule->center() == m_CapsuleCenter;
        m_Capsule->set_height(m_CapsuleHeight);
        m_Capsule->set_center(m_CapsuleCenter);
        m_Crouching = false;
    }
}

void ThirdPersonCharacter::PreventStandingInLowHeadroom() {
    if (!m_Crouching && !m_HeadroomClear && HeadroomBlocked()) m_Crouching = true;
}

void ThirdPersonCharacter::UpdateAnimator(glm::vec3 move) {
    const float dt = world().time().delta_time;
    if (!m_Animator) return;
    m_Animator->set_float("Forward", std::abs(m_ForwardAmount), 0.1f, dt);
    if (isSchoolGirl) object().translate({0.0f, 0.0f, m_ForwardAmount * dt * kWalkSpeed});
    if (isArcherSD) Walk(dt);
    m_Animator->set_float("Turn", m_TurnAmount, 0.1f, dt);
    m_Animator->set_bool("Crouch", m_Crouching);
    m_Animator->set_bool("OnGround", m_IsGrounded);
    if (!m_IsGrounded && m_Rigidbody) m_Animator->set_float("Jump", m_Rigidbody->velocity().y);

    const float t = m_Animator->normalised_time() + m_RunCycleLegOffset;
    const float runCycle = t - std::floor(t);
    const float jumpLeg = (runCycle < k_Half ? 1.0f : -1.0f) * std::abs(m_ForwardAmount);
    if (m_IsGrounded) m_Animator->set_float("JumpLeg", jumpLeg);

    engine::Input* input = ArcherInput::of(world());
    m_Animator->set_bool("FootAttack", input && input->key_held(engine::Key::z));
    m_Animator->set_bool("PunchAttack", input && input->key_held(engine::Key::x));

    const bool moving = glm::length(move) > 0.0f;
    m_Animator->speed = (m_IsGrounded && moving) ? m_AnimSpeedMultiplier : 1.0f;
}

void ThirdPersonCharacter::Walk(float dt) {
    glm::vec3 ahead = object().forward();
    ahead.y = 0.0f;
    ahead = glm::length(ahead) > 1e-6f ? glm::normalize(ahead) : glm::vec3(0.0f);
    const glm::vec3 step = ahead * (m_ForwardAmount * dt * kWalkSpeed);
    engine::CharacterController* controller = m_Controller.get();
    if (!controller) {
        object().translate(object().inverse_transform_direction(step));
        if (m_ForwardAmount != 0.0f) FollowGround();
        return;
    }
    // On the ground the capsule is pressed down by up to a step, so it follows the ground down
    // a slope and off a step; off it, it falls.
    float down = controller->step_offset();
    if (!controller->is_grounded()) {
        glm::vec3 g = engine::PhysicsSystem::default_gravity;
        if (auto* physics = engine::PhysicsSystem::of(world())) g = physics->physics().gravity();
        fallSpeed_ += -g.y * dt;
        down = std::max(fallSpeed_ * dt, 0.0f);
    } else {
        fallSpeed_ = 0.0f;
    }
    controller->move(step - glm::vec3(0.0f, down, 0.0f));
}

void ThirdPersonCharacter::FollowGround() {
    engine::QueryHit hit;
    engine::QueryFilter filter;
    filter.include_triggers = false;
    const glm::vec3 at = object().position();
    if (engine::Physics::ray_cast(world(), at + glm::vec3(0.0f, 1.0f, 0.0f), {0.0f, -1.0f, 0.0f}, 2.0f, hit,
                                  filter))
        object().set_position({at.x, hit.point.y, at.z});
}

void ThirdPersonCharacter::OnAnimatorMove() {
    const float dt = world().time().delta_time;
    if (!m_IsGrounded || dt <= 0.0f || !m_Animator || !m_Rigidbody) return;
    glm::vec3 v = m_Animator->delta_position() * m_MoveSpeedMultiplier / dt;
    v.y = m_Rigidbody->velocity().y;
    m_Rigidbody->set_velocity(v);
}
