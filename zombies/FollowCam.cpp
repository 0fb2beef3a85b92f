/*
 * Turns the camera towards a lagging copy of the target's position, not the target itself.
 * on_start saves the pose that Follow(false) restores. Changing the target leaves the lagging
 * point where it was, so the view swings over gradually.
 */
#include "zombies/FollowCam.h"

#include <algorithm>

void FollowCam::on_start() {
    m_defaultPosition = object().position();
    m_defaultRotation = object().rotation();
    m_lastTargetPosition = m_target ? m_target->position() : object().position() + object().forward();
}

void FollowCam::on_update() {
    if (!m_target) return;
    // With m_smooth 1 and a 0.02 s frame the point closes 2% of the gap; the clamp prevents
    // overshooting.
    const float t = std::clamp(m_smooth * world().time().delta_time, 0.0f, 1.0f);
    m_lastTargetPosition = glm::mix(m_lastTargetPosition, m_target->position(), t);
    object().look_at(m_lastTargetPosition);
}

void FollowCam::Follow(bool on) {
    if (on) {
        set_enabled(true);
        return;
    }
    object().set_position(m_defaultPosition);
    object().set_rotation(m_defaultRotation);
    set_enabled(false);
}

void FollowCam::SetTarget(engine::Ref<engine::Object> obj) {
    m_target = obj;
}

void FollowCam::OnChangeCharControl(engine::Ref<engine::Object> character) {
    if (!character) return;
    // The character's camera target is a child of that name when it has one.
    engine::Object* target = character->find_child("CameraTarget");
    m_target = target ? target : character.get();
}
