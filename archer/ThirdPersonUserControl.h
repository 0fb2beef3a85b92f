// Turns the joystick's virtual axes (and on a desktop the arrow keys, shift and C) into a move
// relative to the main camera, every physics step; nothing moves while the archer aims. A
// camera that rides on the character turns with it, so its moves are relative to the
// character itself: the stick steers (forward walks straight, sideways turns, back walks back).
#pragma once

#include "engine/animation/animation.h"

class ThirdPersonCharacter;

class ThirdPersonUserControl final : public engine::Behaviour {
public:
    engine::Ref<ThirdPersonCharacter> m_Character;
    engine::Ref<engine::Object> m_Cam;  ///< the main camera's object; empty without one
    glm::vec3 m_CamForward{0.0f};
    glm::vec3 m_Move{0.0f};
    bool m_Jump = false;
    engine::Ref<engine::AnimatorComponent> m_Animator;

private:
    void on_start() override;
    void on_update() override;
    void on_fixed_update() override;
};
