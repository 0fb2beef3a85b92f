// The player's controls and quality choices from the "Options" screen: aim sensitivity,
// inverted vertical aim, left-handed layout, the predicted path's label, the frame-rate cap,
// the resolution scale and the shadows. Kept in the settings store under keys of their own,
// read once at start and changed in place by the options, which save at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {
class SettingsStore;
class World;
}  // namespace engine

struct PlayerSettings {
    enum class Shadows : std::int32_t { Off = 0, Low = 1, High = 2 };

    static constexpr std::string_view kAimSensitivityKey = "Controls.AimSensitivity";
    static constexpr std::string_view kInvertAimKey = "Controls.InvertAim";
    static constexpr std::string_view kLeftHandedKey = "Controls.LeftHanded";
    static constexpr std::string_view kPathLabelKey = "Controls.PathLabel";
    static constexpr std::string_view kFrameCapKey = "Video.FrameCap";
    static constexpr std::string_view kResolutionScaleKey = "Video.ResolutionScale";
    static constexpr std::string_view kShadowsKey = "Video.Shadows";

    static constexpr float kMinAimSensitivity = 0.25f;
    static constexpr float kMaxAimSensitivity = 4.0f;
    static constexpr int kMinResolutionScale = 50;  ///< percent
    static constexpr int kMaxResolutionScale = 100;
    static constexpr int kUncapped = 0;  ///< frameCap value: the display's own rate

    float aimSensitivity = 1.0f;  ///< factor on the default aim drag rate, 0.25..4
    bool invertAim = false;       ///< dragging up lowers the aim
    bool leftHanded = false;      ///< joystick and side buttons mirrored
    bool pathLabel = true;        ///< the predicted path's label is shown
    int frameCap = 60;            ///< frames a second at most: 30, 60 or kUncapped
    int resolutionScale = 100;    ///< percent of the screen's pixels the 3D view draws, 50..100
    Shadows shadows = Shadows::Low;

    friend bool operator==(const PlayerSettings&, const PlayerSettings&) = default;

    /// Reads every key from `store`; a missing key keeps its default, a value out of range or of
    /// another kind is logged and replaced by its default.
    static PlayerSettings Read(const engine::SettingsStore& store);
    /// Writes every key to `store` (not flushed).
    void Write(engine::SettingsStore& store) const;

    /// The run's settings, read from the shared store at first use.
    static PlayerSettings& current();
    /// Writes current() to the shared store and flushes it. False (logged) when the flush fails;
    /// the choices still hold for this run.
    static bool Save();
    /// Forgets current(); the next call reads the store again (a fresh run in a test).
    static void Forget();

    /// The rate the frame loop is held to: 30 or 60 (never above the display's rate), or the
    /// display's rate when uncapped. `display_rate` 0 or less is unknown (taken as 60).
    int FrameRateFor(int display_rate) const;
    /// Resolution scale and shadows on the world's renderer; nothing without a RenderSystem.
    void ApplyVideo(engine::World& world) const;
    /// One line for the log: "aim 1.00x, invert aim off, ...".
    std::string Describe() const;
};
