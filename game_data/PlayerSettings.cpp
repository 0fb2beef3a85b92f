/*
 * Loads, checks, saves and applies the player's choices, with one lazily created copy shared by
 * the whole run. Read starts from the defaults and replaces a field when the stored value passes
 * its check, so one bad key does not cost the others. Callers change the object returned by
 * current() in place, then call Save to write and flush it; ApplyVideo and FrameRateFor turn the
 * stored numbers into what the renderer and frame loop use.
 */
#include "game_data/PlayerSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "engine/core/log.h"
#include "engine/render/render.h"
#include "engine/settings/settings.h"

namespace {

void Refuse(std::string_view key, const std::string& what) {
    engine::log_warning("PlayerSettings::Read: " + std::string(key) + " holds " + what +
                        "; using the default");
}

// The store answers a key of another kind with the fallback; two fallbacks tell the cases apart.
std::optional<std::int32_t> ReadInt(const engine::SettingsStore& store, std::string_view key) {
    if (!store.has_key(key)) return std::nullopt;
    // A stored 7 comes back as 7 both times, while a value of another kind comes back as 0 and
    // then 1, and the difference gives it away.
    const std::int32_t a = store.get_int(key, 0), b = store.get_int(key, 1);
    if (a != b) {
        Refuse(key, "a value that is not a whole number");
        return std::nullopt;
    }
    return a;
}

std::optional<float> ReadFloat(const engine::SettingsStore& store, std::string_view key) {
    if (!store.has_key(key)) return std::nullopt;
    const float a = store.get_float(key, 0.0f), b = store.get_float(key, 1.0f);
    // A stored NaN is refused here as well, because NaN compares unequal even to itself.
    if (a != b) {
        Refuse(key, "a value that is not a number");
        return std::nullopt;
    }
    return a;
}

// Leaves out untouched when the key is missing or refused, so the default the caller put there
// survives.
void ReadBool(const engine::SettingsStore& store, std::string_view key, bool& out) {
    if (const auto v = ReadInt(store, key)) {
        if (*v == 0 || *v == 1)
            out = *v == 1;
        else
            Refuse(key, std::to_string(*v) + " (0 or 1 expected)");
    }
}

// Holds the run's one copy. It is null until PlayerSettings::current() fills it and again after
// Forget().
std::unique_ptr<PlayerSettings>& Current() {
    static std::unique_ptr<PlayerSettings> current;
    return current;
}

const char* OnOff(bool on) {
    return on ? "on" : "off";
}

}  // namespace

PlayerSettings PlayerSettings::Read(const engine::SettingsStore& store) {
    PlayerSettings s;
    if (const auto v = ReadFloat(store, kAimSensitivityKey)) {
        if (std::isfinite(*v) && *v >= kMinAimSensitivity && *v <= kMaxAimSensitivity)
            s.aimSensitivity = *v;
        else
            Refuse(kAimSensitivityKey, std::to_string(*v) + " (0.25 to 4 expected)");
    }
    ReadBool(store, kInvertAimKey, s.invertAim);
    ReadBool(store, kLeftHandedKey, s.leftHanded);
    ReadBool(store, kPathLabelKey, s.pathLabel);
    if (const auto v = ReadInt(store, kFrameCapKey)) {
        if (*v == 30 || *v == 60 || *v == kUncapped)
            s.frameCap = *v;
        else
            Refuse(kFrameCapKey, std::to_string(*v) + " (30, 60 or 0 expected)");
    }
    if (const auto v = ReadInt(store, kResolutionScaleKey)) {
        if (*v >= kMinResolutionScale && *v <= kMaxResolutionScale)
            s.resolutionScale = *v;
        else
            Refuse(kResolutionScaleKey, std::to_string(*v) + " (50 to 100 expected)");
    }
    if (const auto v = ReadInt(store, kShadowsKey)) {
        // The range is checked before the cast, so shadows cannot hold a number without a named
        // quality.
        if (*v >= 0 && *v <= 2)
            s.shadows = static_cast<Shadows>(*v);
        else
            Refuse(kShadowsKey, std::to_string(*v) + " (0 off, 1 low or 2 high expected)");
    }
    return s;
}

void PlayerSettings::Write(engine::SettingsStore& store) const {
    store.set_float(kAimSensitivityKey, aimSensitivity);
    store.set_int(kInvertAimKey, invertAim ? 1 : 0);
    store.set_int(kLeftHandedKey, leftHanded ? 1 : 0);
    store.set_int(kPathLabelKey, pathLabel ? 1 : 0);
    store.set_int(kFrameCapKey, frameCap);
    store.set_int(kResolutionScaleKey, resolutionScale);
    store.set_int(kShadowsKey, static_cast<std::int32_t>(shadows));
}

PlayerSettings& PlayerSettings::current() {
    std::unique_ptr<PlayerSettings>& c = Current();
    if (!c) {
        c = std::make_unique<PlayerSettings>(Read(engine::shared_settings()));
        engine::log_info("PlayerSettings: " + c->Describe());
    }
    return *c;
}

bool PlayerSettings::Save() {
    engine::SettingsStore& store = engine::shared_settings();
    // If nothing has been read yet, current() loads the stored values first, so saving early
    // writes those back instead of bare defaults.
    current().Write(store);
    if (store.flush()) return true;
    engine::log_warning("PlayerSettings::Save: the choices hold for this run only");
    return false;
}

void PlayerSettings::Forget() {
    // This destroys the object, so a reference obtained from current() earlier must not be used
    // afterwards.
    Current().reset();
}

// A cap of 60 on a 50 Hz display gives 50, a cap of 30 on a 144 Hz display gives 30, and uncapped
// on the latter gives 144.
int PlayerSettings::FrameRateFor(int display_rate) const {
    const int display = display_rate > 0 ? display_rate : 60;
    if (frameCap == kUncapped) return display;
    return std::min(frameCap, display);
}

void PlayerSettings::ApplyVideo(engine::World& world) const {
    engine::RenderSystem* render = engine::RenderSystem::of(world);
    if (!render) return;
    // The setting is a percentage and the renderer takes a fraction, so 75 becomes 0.75.
    render->set_resolution_scale(static_cast<float>(resolutionScale) / 100.0f);
    render->set_shadow_quality(shadows == Shadows::Off   ? engine::ShadowQuality::off
                               : shadows == Shadows::Low ? engine::ShadowQuality::low
                                                         : engine::ShadowQuality::high);
}

std::string PlayerSettings::Describe() const {
    char aim[16];
    std::snprintf(aim, sizeof aim, "%.2fx", static_cast<double>(aimSensitivity));
    const char* shadow = shadows == Shadows::Off ? "off" : shadows == Shadows::Low ? "low" : "high";
    return std::string("aim ") + aim + ", invert aim " + OnOff(invertAim) + ", left-handed " +
           OnOff(leftHanded) + ", path label " + OnOff(pathLabel) + ", frame cap " +
           (frameCap == kUncapped ? std::string("none") : std::to_string(frameCap)) + ", resolution " +
           std::to_string(resolutionScale) + " %, shadows " + shadow;
}
