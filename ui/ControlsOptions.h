// The controls and quality rows of "Options": the aim sensitivity and resolution scale sliders,
// the invert-aim, left-handed and path-label toggles, the frame-cap and shadows buttons. Shows
// the player's stored choices when the screen opens; each change is kept in PlayerSettings,
// saved at once, and the quality ones are applied to the renderer on the spot.
#pragma once

#include <string>

#include "engine/core/core.h"

class ControlsOptions final : public engine::Behaviour {
public:
    // The aim sensitivity slider runs over powers of two, -2..2: 0.25x to 4x with 1x in the
    // middle, and each step of its buttons multiplies by the same factor.
    static constexpr float kSensitivitySliderMin = -2.0f;
    static constexpr float kSensitivitySliderMax = 2.0f;

    /// Value-change action of "AimSensitivitySlider".
    void ChangeAimSensitivity(engine::Ref<engine::Object> slider);
    /// Value-change action of "ResolutionScaleSlider" (50..100 %).
    void ChangeResolutionScale(engine::Ref<engine::Object> slider);
    /// Click actions of "InvertAimToggle", "LeftHandedToggle" and "PathLabelToggle".
    void ToggleInvertAim();
    void ToggleLeftHanded();
    void TogglePathLabel();
    /// Click action of "FrameCapButton": 30, 60, uncapped, then 30 again.
    void NextFrameCap();
    /// Click action of "ShadowsButton": off, low, high, then off again.
    void NextShadows();

    /// What each control shows for the current choices ("Invert Aim: Off", "1.00x", ...).
    static std::string AimSensitivityText(float sensitivity);
    static std::string FrameCapText(int frameCap);

private:
    void on_start() override;
    /// Saves, applies the quality choices and refreshes every caption; logs the key changed.
    void Changed(std::string_view key, const std::string& value);
    void ShowChoices();
    void SetCaption(const char* control, const std::string& text);
    void ShowToggle(const std::string& toggle, const char* caption, bool on);
};
