// The ad service over the advertising SDK (engine/ads): loads and shows the interstitial, the
// rewarded video and banners for the configured ad units, keeps the readiness flags in
// GlobalData, and pays rewards. Lives on the surviving ad service object next to AdsManager.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/ads/ads.h"
#include "engine/core/core.h"

class AdMob final : public engine::Behaviour {
public:
    /// What a paid video does above this folder: the level and its panels. app/runtime connects
    /// them; one left empty logs a warning when it is needed.
    struct RewardHooks {
        std::function<void()> clearAllZombie;      ///< GameManager.instance.ClearAllZombie()
        std::function<void()> gameOneStarWin;      ///< UIEvents.instance.GameOneStarWin()
        std::function<void()> showGetRewardPanel;  ///< UIEvents.instance.ShowGetRewardPanel()
        std::function<void()> continueLevelTimer;  ///< Timer.instance.Continue()
    };
    static inline RewardHooks rewardHooks;

    std::unique_ptr<engine::ads::BannerView> bannerView;
    std::unique_ptr<engine::ads::InterstitialAd> interstitialAd;
    engine::ads::RewardBasedVideoAd* rewardBasedVideoAd = nullptr;  ///< the SDK's own, taken at start
    std::string androidAppId;
    std::string IOSAppId;
    std::string androidBannerAdUnitID;
    std::string IOSBannerAdUnitID;
    std::string androidInterstitialAdUnitID;
    std::string IOSInterstitialAdUnitID;
    std::string androidRewardBasedVideoAdUnitID;
    std::string IOSRewardBasedVideoAdUnitID;

    /// Replaces the interstitial with a new one for the Android ad unit and loads it.
    void RequestInterstitialAd();
    /// Loads the rewarded video for the Android ad unit.
    void RequestRewardBasedVideoAd();
    /// Replaces the banner with a new full-width one at `adPostion` and loads it; it shows itself
    /// once loaded.
    void RequestBannerAd(engine::ads::AdPosition adPostion);
    /// Show only what the SDK reports loaded; otherwise nothing happens and nothing is queued.
    void ShowInterstitialAd();
    void ShowRewardBasedVideoAd();
    /// Takes the banner off the screen (scenes that want none, such as the level).
    void HideBannerAd();

    // SDK event handlers: each logs one line (see the .cpp for the effects).
    void HandleBannerLoaded();
    void HandleBannerFailedToLoad(const std::string& message);
    void HandleBannerOpened();
    void HandleBannerClosed();
    void HandleBannerLeftApplication();
    void HandleInterstitialLoaded();
    void HandleInterstitialFailedToLoad(const std::string& message);
    void HandleInterstitialOpened();
    void HandleInterstitialClosed();
    void HandleInterstitialLeftApplication();
    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad(const std::string& message);
    void HandleRewardBasedVideoOpened();
    void HandleRewardBasedVideoStarted();
    void HandleRewardBasedVideoRewarded(const engine::ads::Reward& reward);
    void HandleRewardBasedVideoClosed();
    void HandleRewardBasedVideoLeftApplication();

    /// The reward of GlobalData.gCurrentRewardType: 3 bypass, 2 arrows, 1 unlock the selected mission.
    void GiveReward();

private:
    friend void register_ads_types();
    void on_start() override;
    void on_destroy() override;
    void RequestBannerByValue(int adPostion);
    engine::ads::AdsSystem* Service(const char* function);
    void UnlockSelectedMission();
};
