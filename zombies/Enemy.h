// A self-contained walker for character scenes: picks a random target in a square about the
// origin now and then, runs to it or idles, on a character controller with a clip player.
#pragma once

#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/physics/physics.h"

class Enemy final : public engine::Behaviour {
public:
    float GravityMult = 1.0f;
    float Slip = 10.0f;  ///< how fast the move direction follows the target, per second
    float fallvelocity = 0.0f;
    glm::vec3 moveDirection{0.0f};
    engine::Ref<engine::ClipPlayerComponent> AnimationObject;  ///< own when unset
    float Speed = 3.0f;
    float PatolDistance = 200.0f;  ///< half size of the square of random targets, m
    float AiDelayMax = 10.0f;
    float AiDelayMin = 1.0f;
    std::vector<engine::ClipRef> footstepSound;  ///< not used
    glm::vec3 targetPosition{0.0f};
    std::string RunPose = "Run";
    std::string IdlePose = "Idle";
    int state = 0;  ///< 0 runs to the target, 1 idles
    float timethink = 0.0f;
    engine::Ref<engine::CharacterController> characterController;
    float DistanceToGround = 0.1f;
    bool isGrounded = false;

private:
    void on_start() override;
    void on_update() override;
    bool GroundCheck();
};
