// A stand-in for the ad service: an "AdsManager" with its "AdMob" on one surviving object that
// counts the operations the level and its panels call by name.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/content/content.h"

namespace level_test {

class FakeAdMob final : public engine::Behaviour {
public:
    static inline std::map<std::string, int> calls;
    void ShowInterstitialAd() { ++calls["ShowInterstitialAd"]; }
    void ShowRewardBasedVideoAd() { ++calls["ShowRewardBasedVideoAd"]; }
    void RequestRewardBasedVideoAd() { ++calls["RequestRewardBasedVideoAd"]; }
};

class FakeAdsManager final : public engine::Behaviour {
public:
    static inline std::vector<int> events;
    void ShowAdvertisment(int evt) { events.push_back(evt); }
};

inline void register_fake_ads_once() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::TypeBuilder<FakeAdMob>("AdMob")
        .message("ShowInterstitialAd", &FakeAdMob::ShowInterstitialAd)
        .message("ShowRewardBasedVideoAd", &FakeAdMob::ShowRewardBasedVideoAd)
        .message("RequestRewardBasedVideoAd", &FakeAdMob::RequestRewardBasedVideoAd);
    engine::TypeBuilder<FakeAdsManager>("AdsManager")
        .message("ShowAdvertisment", &FakeAdsManager::ShowAdvertisment);
}

/// Puts a live ad service into the world (it survives scene loads, as the real one does).
inline void add_fake_ads(engine::World& world) {
    register_fake_ads_once();
    FakeAdMob::calls.clear();
    FakeAdsManager::events.clear();
    engine::Object& o = world.create_object("AdsManager");
    o.add_component("AdsManager");
    o.add_component("AdMob");
    o.set_survive_loads(true);
}

}  // namespace level_test
