// The on-screen joystick on the knob "JoystickCnob": dragging the knob (at most MovementRange
// pixels from its rest) feeds the virtual axes "Horizontal" and "Vertical" from -1 to 1; the
// knob springs back when the finger lifts.
#pragma once

#include <string>

#include "engine/input/input.h"
#include "engine/ui/ui.h"

class Joystick final : public engine::Behaviour, public engine::PointerHandler {
public:
    enum class AxisOption : int { Both = 0, OnlyHorizontal = 1, OnlyVertical = 2 };

    int MovementRange = 100;  ///< pixels; replaced at the first frame from the joystick scale
    AxisOption axesToUse = AxisOption::Both;
    std::string horizontalAxisName = "Horizontal";
    std::string verticalAxisName = "Vertical";
    glm::vec3 m_StartPos{0.0f};
    bool m_UseX = false;
    bool m_UseY = false;
    engine::VirtualAxisId m_HorizontalVirtualAxis;
    engine::VirtualAxisId m_VerticalVirtualAxis;

    void on_pointer_drag(const engine::PointerEvent& e) override;
    void on_pointer_up(const engine::PointerEvent& e) override;
    void on_pointer_down(const engine::PointerEvent& e) override;

private:
    void on_enable() override;
    void on_disable() override;
    void on_start() override;
    void UpdateVirtualAxes(glm::vec3 value);
    engine::VirtualInput* Axes() const;
};
