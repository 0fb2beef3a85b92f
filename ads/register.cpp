#include "ads/register.h"

#include "ads/AdsManager.h"
#include "ads/SceneStartup.h"
#include "engine/content/content.h"

void register_ads_types() {
    using engine::TypeBuilder;
    TypeBuilder<AdMob>("AdMob")
        .field("androidAppId", &AdMob::androidAppId)
        .field("IOSAppId", &AdMob::IOSAppId)
        .field("androidBannerAdUnitID", &AdMob::androidBannerAdUnitID)
        .field("IOSBannerAdUnitID", &AdMob::IOSBannerAdUnitID)
        .field("androidInterstitialAdUnitID", &AdMob::androidInterstitialAdUnitID)
        .field("IOSInterstitialAdUnitID", &AdMob::IOSInterstitialAdUnitID)
        .field("androidRewardBasedVideoAdUnitID", &AdMob::androidRewardBasedVideoAdUnitID)
        .field("IOSRewardBasedVideoAdUnitID", &AdMob::IOSRewardBasedVideoAdUnitID)
        .message("RequestInterstitialAd", &AdMob::RequestInterstitialAd)
        .message("RequestRewardBasedVideoAd", &AdMob::RequestRewardBasedVideoAd)
        .message("RequestBannerAd", &AdMob::RequestBannerByValue)
        .message("ShowInterstitialAd", &AdMob::ShowInterstitialAd)
        .message("ShowRewardBasedVideoAd", &AdMob::ShowRewardBasedVideoAd)
        .message("HideBannerAd", &AdMob::HideBannerAd);
    TypeBuilder<ChartboostAd>("ChartboostAd");
    TypeBuilder<KestrelAd>("KestrelAd")
        .field("androidGameID", &KestrelAd::androidGameID)
        .field("iosGameID", &KestrelAd::iosGameID)
        .field("testMode", &KestrelAd::testMode)
        .message("ShowKestrelAd", &KestrelAd::ShowKestrelAd);
    TypeBuilder<AdsManager>("AdsManager")
        .field("admob", &AdsManager::admob)
        .field("chartBoostAd", &AdsManager::chartBoostAd)
        .field("kestrelAd", &AdsManager::kestrelAd)
        .field("adPackages", &AdsManager::adPackages)
        .message("ShowAdvertisment", &AdsManager::ShowAdvertismentByValue)
        .message("Build", &AdsManager::Build);
    TypeBuilder<SceneStartup>("SceneStartup")
        .field("hideBanner", &SceneStartup::hideBanner)
        .message("ShowAd", &SceneStartup::ShowAd);
}
