/*
 * Gathers input at two rates: on_update latches a jump press in m_Jump, while on_fixed_update
 * reads the held keys and axes, builds a world-space move and passes it with the latch to
 * ThirdPersonCharacter::Move. The latch is cleared after that step, so one press makes one jump
 * request.
 */
#include "archer/ThirdPersonUserControl.h"

#include "archer/ArcherInput.h"
#include "archer/ThirdPersonCharacter.h"
#include "level/GameManager.h"

namespace {
bool IsCarriedBy(const engine::Object& o, const engine::Object& carrier) {
    for (const engine::Object* p = o.parent(); p; p = p->parent())
        if (p == &carrier) return true;
    return false;
}
// Dropping y before normalising keeps a pitched camera's directions at full length on the ground;
// a vertical vector gives zero instead of a division by zero.
glm::vec3 Flat(glm::vec3 v) {
    v.y = 0.0f;
    return glm::length(v) > 1e-6f ? glm::normalize(v) : glm::vec3(0.0f);
}
}  // namespace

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
    // A frame can pass without a physics step, so a latched press must wait for the next step and
    // not be overwritten by a later frame's false.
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
        // A camera carried by the character turns with every turn the move makes: moves
        // relative to it would chase themselves, and its framing yaw would be a drift.
        const engine::Object& frame = IsCarriedBy(*cam, object()) ? object() : *cam;
        m_CamForward = Flat(frame.forward());
        m_Move = v * m_CamForward + h * Flat(frame.right());
    } else {
        m_Move = v * glm::vec3(0.0f, 0.0f, 1.0f) + h * glm::vec3(1.0f, 0.0f, 0.0f);
    }
    // Aiming zeroes the move, but Move still runs, so ground checks, crouching and animation carry
    // on.
    if (GameManager* gm = GameManager::instance.get())
        if (gm->isAiming) m_Move = glm::vec3(0.0f);
    if (input && input->key_held(engine::Key::left_shift)) m_Move *= 0.5f;

    if (m_Character) m_Character->Move(m_Move, crouch, m_Jump);
    m_Jump = false;
}
