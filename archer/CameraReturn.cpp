/*
 * Blends from the pose held at start to the tagged camera's pose, looked up again each frame so a
 * moving goal is still met.
 */
#include "archer/CameraReturn.h"

#include <algorithm>
#include <glm/gtc/quaternion.hpp>

void CameraReturn::on_start() {
    fromPosition_ = object().position();
    fromRotation_ = object().rotation();
    passed_ = 0.0f;
}

void CameraReturn::on_update() {
    const engine::Object* home = world().find_with_tag("MainCamera");
    if (!home) return;
    passed_ += world().time().delta_time;
    const float u = Duration > 0.0f ? std::clamp(passed_ / Duration, 0.0f, 1.0f) : 1.0f;
    // Smoothstep, flat at both ends: u = 0.25 gives 0.0625 * 2.5, about 0.156.
    const float s = u * u * (3.0f - 2.0f * u);
    object().set_position(glm::mix(fromPosition_, home->position(), s));
    object().set_rotation(glm::slerp(fromRotation_, home->rotation(), s));
}
