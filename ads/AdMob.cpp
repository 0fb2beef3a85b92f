#include "ads/AdMob.h"

#include <charconv>

#include "ads/AdsManager.h"
#include "engine/settings/settings.h"
#include "engine/ui/ui.h"
#include "game_data/GlobalData.h"
#include "progress/DataManager.h"
#include "selection/Mission.h"

namespace {

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

/// Shortest general form: 10 prints as "10", 2.5 as "2.5".
std::string amount_text(double amount) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, amount);
    return ec == std::errc() ? std::string(buf, end) : std::to_string(amount);
}

void run_hook(const std::function<void()>& hook, const char* what) {
    if (hook)
        hook();
    else
        engine::log_warning(std::string("AdMob: nothing is connected to ") + what);
}

}  // namespace

engine::ads::AdsSystem* AdMob::Service(const char* function) {
    engine::ads::AdsSystem* service = engine::ads::AdsSystem::of(world());
    if (!service)
        engine::log_warning(std::string("AdMob.") + function + ": this world has no advertising SDK");
    return service;
}

void AdMob::on_start() {
    // A duplicate ad service object is on its way out; only the surviving one talks to the SDK.
    if (AdsManager::instance && &AdsManager::instance->object() != &object()) return;
    engine::ads::AdsSystem* service = Service("Start");
    if (!service) return;
    const std::string appId = trimmed(androidAppId);
    if (appId.empty()) engine::log_warning("App ID is undefined");
    service->initialize(appId);

    rewardBasedVideoAd = &service->rewarded_video();
    const engine::Ref<AdMob> self(this);
    auto& video = *rewardBasedVideoAd;
    video.on_loaded = [self] {
        if (self) self->HandleRewardBasedVideoLoaded();
    };
    video.on_failed_to_load = [self](const std::string& m) {
        if (self) self->HandleRewardBasedVideoFailedToLoad(m);
    };
    video.on_opening = [self] {
        if (self) self->HandleRewardBasedVideoOpened();
    };
    video.on_started = [self] {
        if (self) self->HandleRewardBasedVideoStarted();
    };
    video.on_rewarded = [self](const engine::ads::Reward& r) {
        if (self) self->HandleRewardBasedVideoRewarded(r);
    };
    video.on_closed = [self] {
        if (self) self->HandleRewardBasedVideoClosed();
    };
    video.on_left_application = [self] {
        if (self) self->HandleRewardBasedVideoLeftApplication();
    };

    RequestInterstitialAd();
    RequestRewardBasedVideoAd();
}

void AdMob::on_destroy() {
    if (rewardBasedVideoAd) {
        auto& video = *rewardBasedVideoAd;
        video.on_loaded = {};
        video.on_failed_to_load = {};
        video.on_opening = {};
        video.on_started = {};
        video.on_rewarded = {};
        video.on_closed = {};
        video.on_left_application = {};
    }
}

// ---------------------------------------------------------------------------------------------
// Loading

void AdMob::RequestInterstitialAd() {
    const std::string id = trimmed(androidInterstitialAdUnitID);
    if (id.empty()) return;
    engine::ads::AdsSystem* service = Service("RequestInterstitialAd");
    if (!service) return;
    if (interstitialAd) interstitialAd->release();
    interstitialAd = service->create_interstitial(id);
    const engine::Ref<AdMob> self(this);
    auto& ad = *interstitialAd;
    ad.on_loaded = [self] {
        if (self) self->HandleInterstitialLoaded();
    };
    ad.on_failed_to_load = [self](const std::string& m) {
        if (self) self->HandleInterstitialFailedToLoad(m);
    };
    ad.on_opening = [self] {
        if (self) self->HandleInterstitialOpened();
    };
    ad.on_closed = [self] {
        if (self) self->HandleInterstitialClosed();
    };
    ad.on_left_application = [self] {
        if (self) self->HandleInterstitialLeftApplication();
    };
    ad.load(engine::ads::AdRequestBuilder().build());
}

void AdMob::RequestRewardBasedVideoAd() {
    const std::string id = trimmed(androidRewardBasedVideoAdUnitID);
    if (id.empty()) return;
    if (!rewardBasedVideoAd) {
        engine::log_warning("AdMob.RequestRewardBasedVideoAd: the SDK has not started");
        return;
    }
    rewardBasedVideoAd->load(engine::ads::AdRequestBuilder().build(), id);
}

void AdMob::RequestBannerAd(engine::ads::AdPosition adPostion) {
    const std::string id = trimmed(androidBannerAdUnitID);
    if (id.empty()) return;
    engine::ads::AdsSystem* service = Service("RequestBannerAd");
    if (!service) return;
    if (bannerView) bannerView->release();
    bannerView = service->create_banner(id, engine::ads::AdSize::full_width_adaptive, adPostion);
    const engine::Ref<AdMob> self(this);
    auto& ad = *bannerView;
    ad.on_loaded = [self] {
        if (self) self->HandleBannerLoaded();
    };
    ad.on_failed_to_load = [self](const std::string& m) {
        if (self) self->HandleBannerFailedToLoad(m);
    };
    ad.on_opening = [self] {
        if (self) self->HandleBannerOpened();
    };
    ad.on_closed = [self] {
        if (self) self->HandleBannerClosed();
    };
    ad.on_left_application = [self] {
        if (self) self->HandleBannerLeftApplication();
    };
    ad.load(engine::ads::AdRequestBuilder().build());
}

void AdMob::RequestBannerByValue(int adPostion) {
    if (adPostion < 0 || adPostion > 6) {
        engine::log_warning("AdMob.RequestBannerAd: no banner position " + std::to_string(adPostion));
        return;
    }
    RequestBannerAd(static_cast<engine::ads::AdPosition>(adPostion));
}

// ---------------------------------------------------------------------------------------------
// Showing

void AdMob::ShowInterstitialAd() {
    if (interstitialAd && interstitialAd->is_loaded()) interstitialAd->show();
}

void AdMob::ShowRewardBasedVideoAd() {
    if (rewardBasedVideoAd && rewardBasedVideoAd->is_loaded()) rewardBasedVideoAd->show();
}

void AdMob::HideBannerAd() {
    if (bannerView) bannerView->hide();
}

// ---------------------------------------------------------------------------------------------
// Handlers

void AdMob::HandleBannerLoaded() {
    if (bannerView) bannerView->show();
    engine::log_info("HandleBannerLoaded event received");
}

void AdMob::HandleBannerFailedToLoad(const std::string& message) {
    engine::log_info("HandleBannerFailedToLoad event received with message: " + message);
}

void AdMob::HandleBannerOpened() {
    engine::log_info("HandleBannerOpened event received");
}

void AdMob::HandleBannerClosed() {
    engine::log_info("HandleBannerClosed event received");
}

void AdMob::HandleBannerLeftApplication() {
    engine::log_info("HandleBannerLeftApplication event received");
}

void AdMob::HandleInterstitialLoaded() {
    engine::log_info("HandleInterstitialLoaded event received");
    GlobalData::gInterStitialAdsReady = true;
}

void AdMob::HandleInterstitialFailedToLoad(const std::string& message) {
    engine::log_info("HandleInterstitialFailedToLoad event received with message: " + message);
    GlobalData::gInterStitialAdsReady = false;
}

void AdMob::HandleInterstitialOpened() {
    engine::log_info("HandleInterstitialOpened event received");
}

void AdMob::HandleInterstitialClosed() {
    engine::log_info("HandleInterstitialClosed event received");
    RequestInterstitialAd();
}

void AdMob::HandleInterstitialLeftApplication() {
    engine::log_info("HandleInterstitialLeftApplication event received");
}

void AdMob::HandleRewardBasedVideoLoaded() {
    engine::log_info("HandleRewardBasedVideoLoaded event received");
    GlobalData::gRewardAdsReady = true;
}

void AdMob::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
    engine::log_info("HandleRewardBasedVideoFailedToLoad event received with message: " + message);
    GlobalData::gRewardAdsReady = false;
}

void AdMob::HandleRewardBasedVideoOpened() {
    engine::log_info("HandleRewardBasedVideoOpened event received");
}

void AdMob::HandleRewardBasedVideoStarted() {
    engine::log_info("HandleRewardBasedVideoStarted event received");
}

void AdMob::HandleRewardBasedVideoRewarded(const engine::ads::Reward& reward) {
    engine::log_info("HandleRewardBasedVideoRewarded event received for " + amount_text(reward.amount) + " " +
                     reward.type);
    GiveReward();
}

void AdMob::HandleRewardBasedVideoClosed() {
    RequestRewardBasedVideoAd();
    engine::log_info("HandleRewardBasedVideoClosed event received");
    // The unlock video is watched on the mission screen, where there is no level clock.
    if (GlobalData::gCurrentRewardType != 1) run_hook(rewardHooks.continueLevelTimer, "the level timer");
}

void AdMob::HandleRewardBasedVideoLeftApplication() {
    engine::log_info("HandleRewardBasedVideoLeftApplication event received");
}

// ---------------------------------------------------------------------------------------------
// Rewards

void AdMob::GiveReward() {
    switch (GlobalData::gCurrentRewardType) {
        case 3:
            run_hook(rewardHooks.clearAllZombie, "clearing the zombies");
            run_hook(rewardHooks.gameOneStarWin, "the one-star win");
            break;
        case 2:
            run_hook(rewardHooks.showGetRewardPanel, "the arrow reward panel");
            break;
        case 1:
            UnlockSelectedMission();
            break;
        default:
            break;
    }
}

void AdMob::UnlockSelectedMission() {
    Mission* mission = Mission::selectedMission.get();
    if (!mission) {
        engine::log_warning("AdMob.GiveReward: no mission is selected; nothing is unlocked");
        return;
    }
    mission->isLocked = false;
    if (engine::Object* entry = world().find("Mission-0" + std::to_string(mission->ID))) {
        engine::Object* lockPicture = entry->child(1);
        if (auto* image = lockPicture ? lockPicture->get_component<engine::Image>() : nullptr)
            image->set_enabled(false);
    }
    DataManager* store = DataManager::instance.get();
    if (!store) {
        engine::log_warning(
            "AdMob.GiveReward: no progress store; the unlock lasts only while the screen is open");
        return;
    }
    auto record = DataManager::FindMissionDataById(mission->ID, store->filterdMissionsData);
    if (!record) {
        engine::log_warning("AdMob.GiveReward: mission " + std::to_string(mission->ID) +
                            " has no progress record");
        return;
    }
    record->isLocked = false;
    auto firstLevel = record->FindLevelDataById(1);
    if (firstLevel) firstLevel->isLocked = false;
    // Written at once: the mission screen rebuilds its list from storage each time it opens, and
    // an unlock kept only in memory would be lost there although the video was watched.
    bool saved = false;
    if (store->serilizationMethod == SerilizationMethod::SETTINGS_STORE) {
        store->SaveMissionLockedData(*record);
        if (firstLevel) store->SaveLevelLockedData(*record, *firstLevel);
        saved = engine::shared_settings().flush();
    } else {
        saved = store->SaveMissions(store->filterdMissionsData);
    }
    if (!saved)
        engine::log_error("AdMob.GiveReward: the unlock of mission " + std::to_string(mission->ID) +
                          " could not be saved");
}
