/*
 * Sums pointer drag into two clamped angles and rebuilds the object's local rotation from a stored
 * base and those angles, instead of nudging the current rotation. on_update follows the animator's
 * flags: it turns only while "isAimed" is set, and starts TurnBack when "isShoot" is set without
 * it. TurnBack then levels the pitch and zeroes the angles for the next aim. The flags that mark a
 * new press and ask for a new base are static, so instances share them.
 */
#include "archer/MouseLook.h"

#include <algorithm>

#include "archer/ArcherInput.h"
#include "engine/physics/physics.h"

// One drag rate for yaw and pitch: 50 and 20 degrees a unit (0.1 and 0.04 degrees a pixel at
// 1080p) made the horizontal twitchy, a head at 50 m a third of a pixel of drag wide.

namespace {
glm::quat AboutUp(float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 1.0f, 0.0f));
}
// The axis is -x, so a positive angle tilts +z towards +y.
glm::quat AboutLeft(float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::vec3(-1.0f, 0.0f, 0.0f));
}
}  // namespace

// At most one turn is undone: with limits of -360 and 360, an angle of 365 becomes 5 and the turn
// goes on instead of stopping. min must not exceed max, as std::clamp requires.
float MouseLook::ClampAngle(float angle, float min, float max) {
    if (angle < -360.0f) angle += 360.0f;
    if (angle > 360.0f) angle -= 360.0f;
    return std::clamp(angle, min, max);
}

void MouseLook::on_start() {
    const glm::vec2 screen = ArcherInput::screen_size(world());
    MotionStartingArea = engine::UiBox{{0.0f, 0.0f}, screen};
    if (auto* body = object().get_component<engine::Body>())
        body->set_constraints(body->constraints() | engine::Freeze::rotation);
    originalRotation = object().local_rotation();
    m_Animator = object().get_component<engine::AnimatorComponent>();
}

void MouseLook::on_update() {
    engine::Input* input = ArcherInput::of(world());
    if (!input || !m_Animator) return;
    if (input->touch_count() > 1) return;

    const bool isAimed = m_Animator->get_bool("isAimed");
    if (m_Animator->get_bool("isShoot") && !isAimed) {
        start_routine("TurnBack", TurnBack());
        return;
    }
    if (!isAimed) return;

    if (bGetOriginalR) {
        // TurnBack leaves the yaw in the object's rotation but zeroes rotationX, so without a new
        // base the next drag would start from the old heading.
        originalRotation = object().local_rotation();
        bGetOriginalR = false;
    }
    // The edges count as inside, so a finger on the border still turns.
    const glm::vec2 p = input->pointer_position();
    const engine::UiBox& area = MotionStartingArea;
    if (p.x < area.min.x || p.y < area.min.y || p.x > area.max.x || p.y > area.max.y) return;

    if (!input->pointer_held()) {
        if (MousePrevState) bVeryBegin = true;
        MousePrevState = false;
        return;
    }
    MousePrevState = true;

    switch (axes) {
        case RotationAxes::MouseXAndY: {
            const glm::vec2 drag = ArcherInput::aim_drag(*input);
            deltaX = drag.x;
            deltaY = drag.y;
            if (bVeryBegin) {
                engine::log_info("=============Very Beginning =================");
                deltaX = 0.0f;
                deltaY = 0.0f;
                bVeryBegin = false;
            }
            rotationX += deltaX * AimDragRate;
            rotationY += deltaY * AimDragRate;
            rotationX = ClampAngle(rotationX, minimumX, maximumX);
            rotationY = ClampAngle(rotationY, minimumY, maximumY);
            // Pitch is applied inside yaw, so it tilts about the sideways axis as already turned.
            // At a rate of 25, a drag of 0.4 units adds 10 degrees.
            object().set_local_rotation(originalRotation * AboutUp(rotationX) * AboutLeft(rotationY));
            break;
        }
        case RotationAxes::MouseX:
            rotationX += ArcherInput::aim_drag(*input).x * AimDragRate;
            rotationX = ClampAngle(rotationX, minimumX, maximumX);
            object().set_local_rotation(originalRotation * AboutUp(rotationX));
            break;
        case RotationAxes::MouseY:
            rotationY += ArcherInput::aim_drag(*input).y * AimDragRate;
            rotationY = ClampAngle(rotationY, minimumY, maximumY);
            object().set_local_rotation(originalRotation * AboutLeft(rotationY));
            break;
    }
}

engine::Routine MouseLook::TurnBack() {
    co_await engine::wait_seconds(0.5f);
    // Pitch is the last factor of the rotation, so multiplying by its inverse cancels it and
    // leaves base and yaw. rotationY must still hold its value here, hence the reset afterwards.
    object().set_local_rotation(object().local_rotation() * AboutLeft(0.0f - rotationY));
    if (m_Animator) m_Animator->set_bool("isShoot", false);
    rotationX = 0.0f;
    rotationY = 0.0f;
    deltaX = 0.0f;
    deltaY = 0.0f;
}
