// A world with the interface and an SDK whose network is scripted by the test: it records what
// the service asks for, and the test raises the network's events. An ad service object
// ("AdsManager" with its AdMob) configured with every ad unit and an empty event table.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ads/AdsManager.h"
#include "ads/SceneStartup.h"
#include "ads/register.h"
#include "engine/ads/ads.h"
#include "engine/ui/ui.h"
#include "game_data/GlobalData.h"

namespace ads_test {

using engine::ads::AdEvent;
using engine::ads::AdEventKind;
using engine::ads::AdFormat;

class ScriptedNetwork final : public engine::ads::AdBackend {
public:
    std::vector<engine::ads::AdLoad> loads;
    std::vector<std::uint64_t> shows;
    std::vector<std::uint64_t> hides;
    std::vector<std::uint64_t> releases;
    std::vector<std::string> app_ids;

    std::string_view name() const override { return "scripted"; }
    void start(engine::World&, engine::ads::AdEventQueue& events) override { events_ = &events; }
    void initialize(std::string_view app_id) override { app_ids.emplace_back(app_id); }
    void load(const engine::ads::AdLoad& l) override { loads.push_back(l); }
    void show(std::uint64_t ad) override { shows.push_back(ad); }
    void hide(std::uint64_t ad) override { hides.push_back(ad); }
    void release(std::uint64_t ad) override { releases.push_back(ad); }

    /// Loads of one format so far.
    int count(AdFormat format) const {
        int n = 0;
        for (const auto& l : loads) n += l.format == format;
        return n;
    }
    /// The ad of the last load of `format` (0 when none).
    std::uint64_t last(AdFormat format) const {
        for (auto it = loads.rbegin(); it != loads.rend(); ++it)
            if (it->format == format) return it->ad;
        return 0;
    }
    void raise(std::uint64_t ad, AdEventKind kind, std::string message = {},
               engine::ads::Reward reward = {}) {
        AdEvent e;
        e.ad = ad;
        e.kind = kind;
        e.message = std::move(message);
        e.reward = std::move(reward);
        events_->post(std::move(e));
    }

private:
    engine::ads::AdEventQueue* events_ = nullptr;
};

/// Which reward hook ran, in order.
inline std::vector<std::string>& hook_journal() {
    static std::vector<std::string> journal;
    return journal;
}

struct AdsFixture : ::testing::Test {
    void SetUp() override {
        engine::set_log_console(false);
        engine::register_ui_types();
        register_ads_types();
        AdsManager::instance.reset();
        GlobalData::gRewardAdsReady = false;
        GlobalData::gInterStitialAdsReady = false;
        GlobalData::gCurrentRewardType = 1;
        hook_journal().clear();
        AdMob::rewardHooks.clearAllZombie = [] { hook_journal().push_back("clearAllZombie"); };
        AdMob::rewardHooks.gameOneStarWin = [] { hook_journal().push_back("gameOneStarWin"); };
        AdMob::rewardHooks.showGetRewardPanel = [] { hook_journal().push_back("showGetRewardPanel"); };
        AdMob::rewardHooks.continueLevelTimer = [] { hook_journal().push_back("continueLevelTimer"); };
        world.add_system<engine::UiSystem>(world);
        auto backend = std::make_unique<ScriptedNetwork>();
        network = backend.get();
        world.add_system<engine::ads::AdsSystem>(world, std::move(backend));
    }
    void TearDown() override { AdMob::rewardHooks = {}; }

    /// The ad service object; `configure` sets fields before its creation step runs.
    AdsManager& make_service(const std::function<void(AdMob&, AdsManager&)>& configure = {}) {
        engine::Object& o = world.create_object_deferred("AdsManager");
        AdMob& admob = o.add_component<AdMob>();
        admob.androidAppId = "app";
        admob.androidBannerAdUnitID = "banner";
        admob.androidInterstitialAdUnitID = "interstitial";
        admob.androidRewardBasedVideoAdUnitID = "video";
        o.add_component<KestrelAd>();
        o.add_component<ChartboostAd>();
        AdsManager& manager = o.add_component<AdsManager>();
        if (configure) configure(admob, manager);
        world.finish_construction(o);
        frames(1);  // AdMob's first-frame step: initialise and the first loads
        return manager;
    }
    AdMob& admob() { return *AdsManager::instance->admob; }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step_frame(1.0f / 60.0f);
    }
    /// Raises the event and lets the frame deliver it.
    void deliver(std::uint64_t ad, AdEventKind kind, std::string message = {},
                 engine::ads::Reward reward = {}) {
        network->raise(ad, kind, std::move(message), std::move(reward));
        frames(1);
    }
    std::uint64_t video() const { return network->last(AdFormat::rewarded_video); }

    engine::World world;
    ScriptedNetwork* network = nullptr;
};

/// An enabled ADMOB package whose entries for `events` are enabled with `type`.
inline AdPackage admob_package(std::vector<AdPackage::AdEvent::Event> events, AdPackage::AdEvent::Type type,
                               engine::ads::AdPosition position = engine::ads::AdPosition::bottom) {
    AdPackage p;
    for (auto e : events) {
        AdPackage::AdEvent entry;
        entry.evt = e;
        entry.type = type;
        entry.adPostion = position;
        entry.isEnabled = true;
        p.adEvents.push_back(entry);
    }
    return p;
}

}  // namespace ads_test
