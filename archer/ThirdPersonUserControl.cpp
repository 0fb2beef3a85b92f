#include "archer/ThirdPersonUserControl.h"

#include "archer/ArcherInput.h"
#include "archer/ThirdPersonCharacter.h"
#include "level/GameManager.h"

void ThirdPersonUserControl::on_start() {
    engine::Object* camera = world().find_with_tag("MainCamera");
    if (camera) {
        m_Cam = camera;
    } else {
        engine::log_warning(
            "ThirdPersonUserControl: no main camera found; moves relative to the camera need a camera tagged "
            "\"MainCamera\". Moving along the world axes.");
    }
    m_Character = object().get_component<ThirdPersonCharacter>();
    m_Animator = object().get_component<engine::AnimatorComponent>();
}

void ThirdPersonUserControl::on_update() {
    if (m_Jump) return;
    engine::Input* input = ArcherInput::of(world());
    m_Jump = input && input->virtual_input().button_pressed("Jump");
}

void ThirdPersonUserControl::on_fixed_update() {
    engine::Input* input = ArcherInput::of(world());
    const float h = input ? input->axis("Horizontal") : 0.0f;
    const float v = input ? input->axis("Vertical") : 0.0f;
    const bool crouch = input && input->key_held(engine::Key::c);

    if (engine::Object* cam = m_Cam.get()) {
        glm::vec3 f = cam->forward();
        f.y = 0.0f;
        m_CamForward = glm::length(f) > 1e-6f ? glm::normalize(f) : glm::vec3(0.0f);
        m_Move = v * m_CamForward + h * cam->right();
    } else {
        m_Move = v * glm::vec3(0.0f, 0.0f, 1.0f) + h * glm::vec3(1.0f, 0.0f, 0.0f);
    }
    if (GameManager* gm = GameManager::instance.get())
        if (gm->isAiming) m_Move = glm::vec3(0.0f);
    if (input && input->key_held(engine::Key::left_shift)) m_Move *= 0.5f;

    if (m_Character) m_Character->Move(m_Move, crouch, m_Jump);
    m_Jump = false;
}
