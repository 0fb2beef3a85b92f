// The ad service object: survives scene loads (the first one stays, later copies go), holds the
// ad event table, and shows at each ad moment what the table's enabled entries ask for.
#pragma once

#include <vector>

#include "ads/AdMob.h"
#include "ads/AdPackage.h"
#include "ads/ChartboostAd.h"
#include "ads/KestrelAd.h"

class AdsManager final : public engine::Behaviour {
public:
    engine::Ref<AdMob> admob;
    engine::Ref<ChartboostAd> chartBoostAd;
    engine::Ref<KestrelAd> kestrelAd;
    static inline engine::Ref<AdsManager> instance;
    std::vector<AdPackage> adPackages;

    /// Every enabled package whose entry for `evt` is enabled shows its ad (several may act).
    void ShowAdvertisment(AdPackage::AdEvent::Event evt);
    /// Authoring helper: completes the table to one package per network and one entry per
    /// event, keeping entries that exist. Play never calls it.
    void Build();

private:
    friend void register_ads_types();
    void on_create() override;
    void ShowAdvertismentByValue(int evt);
    void ShowAdMob(const AdPackage::AdEvent& entry);
};
