#include "ads/SceneStartup.h"

#include "ads/AdsManager.h"

std::optional<AdPackage::AdEvent::Event> SceneStartup::EventOfScene(std::string_view sceneName) {
    using Event = AdPackage::AdEvent::Event;
    if (sceneName == "Logo") return Event::ON_LOAD_LOGO_SCENE;
    if (sceneName == "Main") return Event::ON_LOAD_MAIN_SCENE;
    if (sceneName == "Options") return Event::ON_LOAD_OPTIONS_SCENE;
    if (sceneName == "HowToPlay") return Event::ON_LOAD_HTP_SCENE;
    if (sceneName == "Missions") return Event::ON_LOAD_MISSIONS_SCENE;
    if (sceneName == "Levels") return Event::ON_LOAD_LEVELS_SCENE;
    if (sceneName == "Game") return Event::ON_LOAD_GAME_SCENE;
    return std::nullopt;
}

void SceneStartup::on_start() {
    ShowAd();
}

void SceneStartup::ShowAd() {
    AdsManager* manager = AdsManager::instance.get();
    if (hideBanner && manager && manager->admob) manager->admob->HideBannerAd();
    const auto evt = EventOfScene(world().active_scene_name());
    if (!evt) return;
    if (!manager) {
        engine::log_warning("SceneStartup.ShowAd: no ad service");
        return;
    }
    manager->ShowAdvertisment(*evt);
}
