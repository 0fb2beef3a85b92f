/*
 * Turns the knob's offset from its rest position into virtual axis values. Enabling registers the
 * chosen axes, start records the rest position and range, and each drag or release moves the knob
 * and then publishes its offset. Without an input system the knob still moves but no axis is
 * written.
 */
#include "archer/Joystick.h"

#include <cmath>

#include "archer/ArcherInput.h"
#include "archer/SetupButtonSize.h"

engine::VirtualInput* Joystick::Axes() const {
    engine::Input* input = ArcherInput::of(world());
    return input ? &input->virtual_input() : nullptr;
}

void Joystick::on_enable() {
    // Fixed here until the next enable, so on_disable unregisters the same axes that were chosen.
    m_UseX = axesToUse == AxisOption::Both || axesToUse == AxisOption::OnlyHorizontal;
    m_UseY = axesToUse == AxisOption::Both || axesToUse == AxisOption::OnlyVertical;
    engine::VirtualInput* axes = Axes();
    if (!axes) return;
    if (m_UseX) m_HorizontalVirtualAxis = axes->register_axis(horizontalAxisName);
    if (m_UseY) m_VerticalVirtualAxis = axes->register_axis(verticalAxisName);
}

void Joystick::on_disable() {
    engine::VirtualInput* axes = Axes();
    if (!axes) return;
    if (m_UseX) axes->unregister_axis(m_HorizontalVirtualAxis);
    if (m_UseY) axes->unregister_axis(m_VerticalVirtualAxis);
    m_HorizontalVirtualAxis = {};
    m_VerticalVirtualAxis = {};
}

void Joystick::on_start() {
    m_StartPos = object().position();
    // Replaces any preset range: a tmpScale of 1.5 gives 150 pixels.
    MovementRange = static_cast<int>(SetupButtonSize::tmpScale * 100.0f);
}

void Joystick::UpdateVirtualAxes(glm::vec3 value) {
    glm::vec3 delta = m_StartPos - value;
    // Together with the negated x below, this makes right and up positive: 50 pixels right at
    // range 100 gives -0.5, sent as 0.5.
    delta.y = -delta.y;
    // Avoids dividing by zero when the range is 0.
    const float range = MovementRange != 0 ? static_cast<float>(MovementRange) : 1.0f;
    delta /= range;
    engine::VirtualInput* axes = Axes();
    if (!axes) return;
    if (m_UseX) axes->set_axis(m_HorizontalVirtualAxis, -delta.x);
    if (m_UseY) axes->set_axis(m_VerticalVirtualAxis, delta.y);
}

void Joystick::on_pointer_drag(const engine::PointerEvent& e) {
    glm::vec3 d(0.0f);
    if (m_UseX) d.x = std::trunc(e.position.x - m_StartPos.x);
    if (m_UseY) d.y = std::trunc(e.position.y - m_StartPos.y);
    const float range = static_cast<float>(MovementRange);
    const float length = glm::length(d);
    // Limits the drag to a circle, keeping its direction: (120, 160) at range 100 becomes (60,
    // 80), so the axes read 0.6 and 0.8.
    if (length > range && length > 0.0f) d *= range / length;
    object().set_position(m_StartPos + d);
    UpdateVirtualAxes(object().position());
}

void Joystick::on_pointer_up(const engine::PointerEvent&) {
    object().set_position(m_StartPos);
    UpdateVirtualAxes(m_StartPos);
}

void Joystick::on_pointer_down(const engine::PointerEvent&) {}
