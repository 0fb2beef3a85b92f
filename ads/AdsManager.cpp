#include "ads/AdsManager.h"

#include "engine/ui/ui.h"

void AdsManager::on_create() {
    if (instance && instance.get() != this) {
        world().destroy(object());
        return;
    }
    instance = this;
    object().set_survive_loads(true);
    if (!admob) admob = object().get_component<AdMob>();
    if (!chartBoostAd) chartBoostAd = object().get_component<ChartboostAd>();
    if (!kestrelAd) kestrelAd = object().get_component<KestrelAd>();
}

void AdsManager::ShowAdvertismentByValue(int evt) {
    if (evt < 0 || evt >= AdPackage::AdEvent::kEventCount) {
        engine::log_warning("AdsManager.ShowAdvertisment: no ad event " + std::to_string(evt));
        return;
    }
    ShowAdvertisment(static_cast<AdPackage::AdEvent::Event>(evt));
}

void AdsManager::ShowAdvertisment(AdPackage::AdEvent::Event evt) {
    if (engine::Object* debug = world().find("DebugMessage"))
        if (auto* text = debug->get_component<engine::Text>()) text->text = "Call ShowAdvertisment";
    for (const AdPackage& package : adPackages) {
        if (!package.isEnabled) continue;
        const AdPackage::AdEvent* entry = nullptr;
        for (const auto& e : package.adEvents)
            if (e.evt == evt) {
                entry = &e;
                break;
            }
        if (!entry || !entry->isEnabled) continue;
        switch (package.package) {
            case AdPackage::Package::ADMOB:
                ShowAdMob(*entry);
                break;
            case AdPackage::Package::KESTREL:
                if (kestrelAd) kestrelAd->ShowKestrelAd();
                break;
            case AdPackage::Package::CHARTBOOST:
                break;
        }
    }
}

void AdsManager::ShowAdMob(const AdPackage::AdEvent& entry) {
    AdMob* ads = admob.get();
    if (!ads) {
        engine::log_warning("AdsManager.ShowAdvertisment: no AdMob component");
        return;
    }
    switch (entry.type) {
        case AdPackage::AdEvent::Type::RewardBasedVideo:
            if (ads->androidRewardBasedVideoAdUnitID.empty() && ads->IOSRewardBasedVideoAdUnitID.empty())
                engine::log_warning("RewardBasedVideo AdUnit is not defined in AdMob component");
            else
                ads->ShowRewardBasedVideoAd();
            break;
        case AdPackage::AdEvent::Type::INTERSTITIAL:
            if (ads->androidInterstitialAdUnitID.empty() && ads->IOSInterstitialAdUnitID.empty())
                engine::log_warning("Interstitial AdUnit is not defined in AdMob component");
            else
                ads->ShowInterstitialAd();
            break;
        case AdPackage::AdEvent::Type::BANNER:
            if (ads->androidBannerAdUnitID.empty() && ads->IOSBannerAdUnitID.empty())
                engine::log_warning("Banner AdUnit is not defined in AdMob component");
            else
                ads->RequestBannerAd(entry.adPostion);
            break;
    }
}

void AdsManager::Build() {
    if (adPackages.size() != static_cast<std::size_t>(AdPackage::kPackageCount)) adPackages.clear();
    for (int p = 0; p < AdPackage::kPackageCount; ++p) {
        const auto value = static_cast<AdPackage::Package>(p);
        bool found = false;
        for (const auto& package : adPackages) found |= package.package == value;
        if (found) continue;
        AdPackage fresh;
        fresh.package = value;
        adPackages.push_back(std::move(fresh));
    }
    for (AdPackage& package : adPackages) {
        if (package.adEvents.size() != static_cast<std::size_t>(AdPackage::AdEvent::kEventCount))
            package.adEvents.clear();
        for (int e = 0; e < AdPackage::AdEvent::kEventCount; ++e) {
            const auto value = static_cast<AdPackage::AdEvent::Event>(e);
            bool found = false;
            for (const auto& entry : package.adEvents) found |= entry.evt == value;
            if (found) continue;
            AdPackage::AdEvent fresh;
            fresh.evt = value;
            package.adEvents.push_back(fresh);
        }
    }
}
