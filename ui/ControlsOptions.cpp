/*
 * Carries the player's options between the controls on the screen and PlayerSettings. on_start
 * fills the sliders from the stored values; from then on each action changes one setting and ends
 * in Changed, which logs, saves, applies and redraws. The class keeps no choices of its own:
 * ShowChoices rewrites the captions from PlayerSettings::current(). Controls are looked up by name
 * at each use, so the names here and in the scene must match.
 */
#include "ui/ControlsOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/ui/ui.h"
#include "game_data/PlayerSettings.h"

namespace {

const char* OnOff(bool on) {
    return on ? "On" : "Off";
}

const char* ShadowsText(PlayerSettings::Shadows s) {
    switch (s) {
        case PlayerSettings::Shadows::Off:
            return "Off";
        case PlayerSettings::Shadows::Low:
            return "Low";
        case PlayerSettings::Shadows::High:
            return "High";
    }
    // Reached only by a value outside the three enumerators; having no default case lets the
    // compiler warn when one is added.
    return "Low";
}

engine::Slider* SliderOf(engine::World& world, const char* name) {
    engine::Object* o = world.find(name);
    return o ? o->get_component<engine::Slider>() : nullptr;
}

}  // namespace

std::string ControlsOptions::AimSensitivityText(float sensitivity) {
    char text[16];
    // Two decimals, so a quarter reads "0.25x"; snprintf cuts the text at the buffer's size rather
    // than writing past it.
    std::snprintf(text, sizeof text, "%.2fx", static_cast<double>(sensitivity));
    return text;
}

std::string ControlsOptions::FrameCapText(int frameCap) {
    return frameCap == PlayerSettings::kUncapped ? "Max" : std::to_string(frameCap);
}

void ControlsOptions::on_start() {
    const PlayerSettings& s = PlayerSettings::current();
    if (engine::Slider* aim = SliderOf(world(), "AimSensitivitySlider")) {
        aim->set_min_value(kSensitivitySliderMin);
        aim->set_max_value(kSensitivitySliderMax);
        // The slider holds the exponent, so a stored 2x sits at 1 and 0.5x at -1. Setting it
        // without notifying keeps the opening of the screen from counting as a change and saving.
        aim->set_value_without_notify(std::log2(s.aimSensitivity));
    } else {
        engine::log_warning("ControlsOptions: no \"AimSensitivitySlider\" on this screen");
    }
    if (engine::Slider* scale = SliderOf(world(), "ResolutionScaleSlider")) {
        scale->set_min_value(static_cast<float>(PlayerSettings::kMinResolutionScale));
        scale->set_max_value(static_cast<float>(PlayerSettings::kMaxResolutionScale));
        scale->set_whole_numbers(true);
        scale->set_value_without_notify(static_cast<float>(s.resolutionScale));
    } else {
        engine::log_warning("ControlsOptions: no \"ResolutionScaleSlider\" on this screen");
    }
    ShowChoices();
}

void ControlsOptions::ChangeAimSensitivity(engine::Ref<engine::Object> slider) {
    const engine::Slider* s = slider ? slider->get_component<engine::Slider>() : nullptr;
    if (!s) return;
    // Undoes the log2 of on_start: position 1.5 gives about 2.83x. The clamp holds the setting to
    // its own limits whatever range the slider has.
    const float factor = std::clamp(std::exp2(s->value()), PlayerSettings::kMinAimSensitivity,
                                    PlayerSettings::kMaxAimSensitivity);
    PlayerSettings::current().aimSensitivity = factor;
    Changed(PlayerSettings::kAimSensitivityKey, AimSensitivityText(factor));
}

void ControlsOptions::ChangeResolutionScale(engine::Ref<engine::Object> slider) {
    const engine::Slider* s = slider ? slider->get_component<engine::Slider>() : nullptr;
    if (!s) return;
    // Rounds to the nearest percent rather than cutting off, so 74.6 becomes 75.
    const int percent = std::clamp(static_cast<int>(std::lround(s->value())),
                                   PlayerSettings::kMinResolutionScale, PlayerSettings::kMaxResolutionScale);
    PlayerSettings::current().resolutionScale = percent;
    Changed(PlayerSettings::kResolutionScaleKey, std::to_string(percent) + " %");
}

void ControlsOptions::ToggleInvertAim() {
    bool& on = PlayerSettings::current().invertAim;
    on = !on;
    Changed(PlayerSettings::kInvertAimKey, OnOff(on));
}

void ControlsOptions::ToggleLeftHanded() {
    bool& on = PlayerSettings::current().leftHanded;
    on = !on;
    Changed(PlayerSettings::kLeftHandedKey, OnOff(on));
}

void ControlsOptions::TogglePathLabel() {
    bool& on = PlayerSettings::current().pathLabel;
    on = !on;
    Changed(PlayerSettings::kPathLabelKey, OnOff(on));
}

void ControlsOptions::NextFrameCap() {
    int& cap = PlayerSettings::current().frameCap;
    // A cap that is neither 30 nor 60, uncapped included, goes to 30, so an unexpected value finds
    // its way back into the cycle.
    cap = cap == 30 ? 60 : cap == 60 ? PlayerSettings::kUncapped : 30;
    Changed(PlayerSettings::kFrameCapKey, FrameCapText(cap));
}

void ControlsOptions::NextShadows() {
    PlayerSettings::Shadows& s = PlayerSettings::current().shadows;
    s = s == PlayerSettings::Shadows::Off   ? PlayerSettings::Shadows::Low
        : s == PlayerSettings::Shadows::Low ? PlayerSettings::Shadows::High
                                            : PlayerSettings::Shadows::Off;
    Changed(PlayerSettings::kShadowsKey, ShadowsText(s));
}

// The caller must have written the setting already: Save and ApplyVideo are given no value here,
// and `key` and `value` serve only the log.
void ControlsOptions::Changed(std::string_view key, const std::string& value) {
    engine::log_info("Options: " + std::string(key) + " = " + value);
    PlayerSettings::Save();
    PlayerSettings::current().ApplyVideo(world());
    ShowChoices();
}

void ControlsOptions::ShowChoices() {
    const PlayerSettings& s = PlayerSettings::current();
    SetCaption("AimSensitivityValue", AimSensitivityText(s.aimSensitivity));
    SetCaption("ResolutionScaleValue", std::to_string(s.resolutionScale) + " %");
    ShowToggle("InvertAimToggle", "Invert Aim: ", s.invertAim);
    ShowToggle("LeftHandedToggle", "Left-Handed: ", s.leftHanded);
    ShowToggle("PathLabelToggle", "Path Label: ", s.pathLabel);
    SetCaption("FrameCapButtonLabel", "Frame Cap: " + FrameCapText(s.frameCap));
    SetCaption("ShadowsButtonLabel", std::string("Shadows: ") + ShadowsText(s.shadows));
}

void ControlsOptions::ShowToggle(const std::string& toggle, const char* caption, bool on) {
    // The text of "InvertAimToggle" sits on "InvertAimToggleLabel". One side is made a std::string
    // because two char pointers cannot be added.
    SetCaption((toggle + "Label").c_str(), caption + std::string(OnOff(on)));
    // Green when on, the screen's wood when off: the state reads at a glance.
    engine::Object* o = world().find(toggle);
    if (auto* image = o ? o->get_component<engine::Image>() : nullptr)
        image->colour =
            on ? glm::vec4(0.239f, 0.545f, 0.290f, 1.0f) : glm::vec4(0.420f, 0.290f, 0.173f, 1.0f);
}

// A missing control, or one without text, is skipped silently, so a screen may leave rows out.
void ControlsOptions::SetCaption(const char* control, const std::string& text) {
    engine::Object* o = world().find(control);
    if (auto* label = o ? o->get_component<engine::Text>() : nullptr) label->text = text;
}
