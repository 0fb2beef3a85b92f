// Raises the scene-start ad event of the scene it is in, by the scene's name, before its first
// frame. A scene that wants no banner over it (the level) sets `hideBanner`.
#pragma once

#include <optional>
#include <string_view>

#include "ads/AdPackage.h"
#include "engine/core/core.h"

class SceneStartup final : public engine::Behaviour {
public:
    /// Takes the banner off the screen at the scene's start (a field of our own: the level's
    /// controls and aim get the whole screen).
    bool hideBanner = false;

    void ShowAd();
    /// The event of a scene name ("Logo", "Main", "Options", "HowToPlay", "Missions", "Levels",
    /// "Game"); nothing for any other name.
    static std::optional<AdPackage::AdEvent::Event> EventOfScene(std::string_view sceneName);

private:
    void on_start() override;
};
