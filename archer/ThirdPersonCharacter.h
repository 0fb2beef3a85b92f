// The third-person motor: turns a move into turning, a forward amount, ground handling, crouch
// and the animation parameters; the archer "sd_Archer" walks along its forward at up to 3 units
// a second through its character controller, which stops it at scenery and steep slopes.
#pragma once

#include "engine/animation/animation.h"
#include "engine/physics/physics.h"

class ThirdPersonCharacter final : public engine::Behaviour {
public:
    // Settings (scene fields).
    float m_MovingTurnSpeed = 360.0f;
    float m_StationaryTurnSpeed = 180.0f;
    float m_JumpPower = 6.0f;
    float m_GravityMultiplier = 2.0f;
    float m_RunCycleLegOffset = 0.2f;
    float m_MoveSpeedMultiplier = 1.0f;
    float m_AnimSpeedMultiplier = 1.0f;
    float m_GroundCheckDistance = 0.3f;

    engine::Ref<engine::Body> m_Rigidbody;
    engine::Ref<engine::AnimatorComponent> m_Animator;
    bool m_IsGrounded = false;
    float m_OrigGroundCheckDistance = 0.0f;
    static constexpr float k_Half = 0.5f;
    float m_TurnAmount = 0.0f;
    float m_ForwardAmount = 0.0f;
    glm::vec3 m_GroundNormal{0.0f, 1.0f, 0.0f};
    float m_CapsuleHeight = 0.0f;
    glm::vec3 m_CapsuleCenter{0.0f};
    engine::Ref<engine::CapsuleCollider> m_Capsule;
    bool m_Crouching = false;
    bool m_HeadroomClear = false;  // this step's check found it clear, the capsule unchanged
    bool isSchoolGirl = false;
    bool isArcherSD = false;

    /// One physics step's move: `move` in world space, at most unit length. Its part along the
    /// character's forward walks (back walks back), its part to the side turns.
    void Move(glm::vec3 move, bool crouch, bool jump);

    /// Walking speed at a forward amount of 1, m/s.
    static constexpr float kWalkSpeed = 3.0f;

private:
    void on_start() override;
    void CheckGroundStatus();
    void HandleGroundedMovement(bool crouch, bool jump);
    void HandleAirborneMovement();
    void ScaleCapsuleForCrouching(bool crouch);
    void PreventStandingInLowHeadroom();
    bool HeadroomBlocked() const;
    void UpdateAnimator(glm::vec3 move);
    void Walk(float dt);
    void FollowGround();
    void OnAnimatorMove();

    engine::Ref<engine::CharacterController> m_Controller;
    float fallSpeed_ = 0.0f;  // m/s down, while the controller finds no ground
};
