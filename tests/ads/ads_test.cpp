// The ad service over a scripted network: start and loading, the handlers with their log lines
// and readiness flags, the clock after each video, rewards by type, dispatch through the event
// table, scene-start events, the authoring helper and the surviving instance.
#include <nlohmann/json.hpp>

#include "tests/ads/ads_fixture.h"

namespace {

using namespace ads_test;
using Event = AdPackage::AdEvent::Event;
using Type = AdPackage::AdEvent::Type;
using engine::ads::AdPosition;

// Three services are built one after another in one world. Spaces around an id are cut off, so "
// ca-app-1 " is sent as "ca-app-1"; an id of spaces only becomes empty, which still reaches the
// network but with a warning.
TEST_F(AdsFixture, StartInitialisesWithTheTrimmedAppIdAndLoadsBothFullScreenAds) {
    const struct {
        const char* app;
        const char* sent;
        bool warned;
    } cases[] = {{"  ca-app-1 ", "ca-app-1", false}, {"   ", "", true}, {"", "", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app);
        AdsManager::instance.reset();
        // The checks below compare whole lists and index the loads from 0, so nothing recorded for
        // the previous case may remain.
        network->app_ids.clear();
        network->loads.clear();
        engine::LogCapture log;
        // The lambda runs after the fixture has filled in its defaults and before construction
        // finishes, so these values are the ones the service starts with.
        make_service([&](AdMob& a, AdsManager&) {
            a.androidAppId = c.app;
            a.androidInterstitialAdUnitID = " interstitial ";
        });
        EXPECT_EQ(network->app_ids, std::vector<std::string>{c.sent});
        EXPECT_EQ(log.contains(engine::LogLevel::warning, "App ID is undefined"), c.warned);
        // ASSERT rather than EXPECT, because the next lines index both elements and a shorter list
        // would be read past its end.
        ASSERT_EQ(network->loads.size(), 2u);
        EXPECT_EQ(network->loads[0].format, AdFormat::interstitial);
        EXPECT_EQ(network->loads[0].ad_unit_id, "interstitial");
        EXPECT_EQ(network->loads[1].format, AdFormat::rewarded_video);
        EXPECT_EQ(network->loads[1].ad_unit_id, "video");
        // The service object survives scene loads, so the test removes it itself before the next
        // case makes another.
        world.destroy(AdsManager::instance->object());
        frames(1);
    }
}

TEST_F(AdsFixture, EmptyAdUnitsLoadNothingAndTheTableWarnsOnlyWhenBothPlatformsAreEmpty) {
    const struct {
        Type type;
        const char* warning;
    } cases[] = {{Type::RewardBasedVideo, "RewardBasedVideo AdUnit is not defined in AdMob component"},
                 {Type::INTERSTITIAL, "Interstitial AdUnit is not defined in AdMob component"},
                 {Type::BANNER, "Banner AdUnit is not defined in AdMob component"}};
    // At start all three units hold a single space, so neither first load happens; the loop then
    // sets them empty to meet the other check.
    AdsManager& m = make_service([](AdMob& a, AdsManager&) {
        a.androidBannerAdUnitID = a.androidInterstitialAdUnitID = a.androidRewardBasedVideoAdUnitID = " ";
    });
    EXPECT_TRUE(network->loads.empty());  // only spaces: loading stops silently
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        m.adPackages = {admob_package({Event::ON_LOAD_MAIN_SCENE}, c.type)};
        // Spaces are not empty for the check, but both empty is.
        AdMob& a = admob();
        a.androidBannerAdUnitID = a.androidInterstitialAdUnitID = a.androidRewardBasedVideoAdUnitID = "";
        engine::LogCapture log;
        m.ShowAdvertisment(Event::ON_LOAD_MAIN_SCENE);
        EXPECT_TRUE(log.contains(engine::LogLevel::warning, c.warning));
        // An iOS unit alone passes the check; loading still uses the Android one and stops.
        a.IOSBannerAdUnitID = a.IOSInterstitialAdUnitID = a.IOSRewardBasedVideoAdUnitID = "ios";
        // Without this the warning from the first dispatch would still be found and the check
        // below would fail.
        log.clear();
        m.ShowAdvertisment(Event::ON_LOAD_MAIN_SCENE);
        EXPECT_FALSE(log.contains(engine::LogLevel::warning, c.warning));
        // The iOS units must be empty again, or the next case's first dispatch would pass the
        // check and log no warning.
        a.IOSBannerAdUnitID = a.IOSInterstitialAdUnitID = a.IOSRewardBasedVideoAdUnitID = "";
    }
    // Two dispatches in each of three cases make six, and none of them may reach the network.
    EXPECT_TRUE(network->loads.empty());
    EXPECT_TRUE(network->shows.empty());
}

TEST_F(AdsFixture, HandlersLogTheirLineAndSetTheReadinessFlags) {
    make_service();
    const std::uint64_t interstitial = network->last(AdFormat::interstitial);
    // The rows form one sequence: each pair of flags is the state after that event and carries on
    // from the row before. Loading sets an ad's own flag, opening or leaving changes neither, and
    // a failure clears its own flag, so the pair goes from true, true to false, true and then
    // false, false.
    const struct {
        std::uint64_t ad;
        AdEventKind kind;
        const char* line;
        bool video_ready, interstitial_ready;
    } steps[] = {
        {video(), AdEventKind::loaded, "HandleRewardBasedVideoLoaded event received", true, false},
        {interstitial, AdEventKind::loaded, "HandleInterstitialLoaded event received", true, true},
        {video(), AdEventKind::opening, "HandleRewardBasedVideoOpened event received", true, true},
        {video(), AdEventKind::started, "HandleRewardBasedVideoStarted event received", true, true},
        {video(), AdEventKind::left_application, "HandleRewardBasedVideoLeftApplication event received", true,
         true},
        {interstitial, AdEventKind::opening, "HandleInterstitialOpened event received", true, true},
        {interstitial, AdEventKind::left_application, "HandleInterstitialLeftApplication event received",
         true, true},
        {video(), AdEventKind::failed_to_load,
         "HandleRewardBasedVideoFailedToLoad event received with message: no fill", false, true},
        {interstitial, AdEventKind::failed_to_load,
         "HandleInterstitialFailedToLoad event received with message: no fill", false, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.line);
        // A new capture for each step makes a count of 1 mean that this event logged its line
        // exactly once.
        engine::LogCapture log;
        deliver(s.ad, s.kind, "no fill");
        EXPECT_EQ(log.count(s.line), 1);
        EXPECT_EQ(GlobalData::gRewardAdsReady, s.video_ready);
        EXPECT_EQ(GlobalData::gInterStitialAdsReady, s.interstitial_ready);
    }
}

TEST_F(AdsFixture, ShowingNeedsALoadedAdAndLeavesTheFlagsAlone) {
    make_service();
    admob().ShowRewardBasedVideoAd();
    admob().ShowInterstitialAd();
    EXPECT_TRUE(network->shows.empty());  // nothing loaded: nothing shown, nothing queued
    deliver(video(), AdEventKind::loaded);
    deliver(network->last(AdFormat::interstitial), AdEventKind::loaded);
    // The flags are not what decides: a flag set by hand shows nothing either way.
    admob().ShowRewardBasedVideoAd();
    admob().ShowInterstitialAd();
    // Exactly two shows, in call order: the loaded events alone showed nothing, whereas a banner
    // shows itself once loaded.
    EXPECT_EQ(network->shows, (std::vector<std::uint64_t>{video(), network->last(AdFormat::interstitial)}));
    EXPECT_TRUE(GlobalData::gRewardAdsReady);
    EXPECT_TRUE(GlobalData::gInterStitialAdsReady);
}

TEST_F(AdsFixture, AClosedInterstitialIsReplacedByANewLoad) {
    make_service();
    // The id is kept before the event, because afterwards last() returns the replacement.
    const std::uint64_t first = network->last(AdFormat::interstitial);
    engine::LogCapture log;
    deliver(first, AdEventKind::closed);
    EXPECT_TRUE(log.contains("HandleInterstitialClosed event received"));
    EXPECT_EQ(network->count(AdFormat::interstitial), 2);
    EXPECT_NE(network->last(AdFormat::interstitial), first);
    EXPECT_EQ(network->releases, std::vector<std::uint64_t>{first});
}

TEST_F(AdsFixture, AfterAVideoClosesANewOneLoadsAndTheClockRunsAgainExceptAfterAnUnlock) {
    const struct {
        // By these rows type 1 is the mission unlock, 2 the reward panel and 3 the level bypass;
        // closing early pays none of them.
        int rewardType;
        bool rewarded;
        std::vector<std::string> hooks;
    } cases[] = {
        {3, false, {"continueLevelTimer"}},  // bypass closed early: the level goes on, not completed
        {3, true, {"clearAllZombie", "gameOneStarWin", "continueLevelTimer"}},
        {2, false, {"continueLevelTimer"}},
        {2, true, {"showGetRewardPanel", "continueLevelTimer"}},
        {1, false, {}},
        {1, true, {}},  // no selected mission: the unlock logs and changes nothing
    };
    make_service();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rewardType) + (c.rewarded ? " rewarded" : " closed early"));
        GlobalData::gCurrentRewardType = c.rewardType;
        hook_journal().clear();
        // Taken anew for each case, since every close adds one load: the count grows from 1 to 7
        // over the six cases.
        const int loads = network->count(AdFormat::rewarded_video);
        // The reward is only queued here; the frame inside deliver hands over both events in the
        // order raised. For type 3 the journal therefore reads clearAllZombie, gameOneStarWin and
        // then continueLevelTimer, which the close adds.
        if (c.rewarded) network->raise(video(), AdEventKind::rewarded, {}, {"coins", 10});
        engine::LogCapture log;
        deliver(video(), AdEventKind::closed);
        EXPECT_EQ(hook_journal(), c.hooks);
        EXPECT_TRUE(log.contains("HandleRewardBasedVideoClosed event received"));
        EXPECT_EQ(network->count(AdFormat::rewarded_video), loads + 1);
    }
}

TEST_F(AdsFixture, TheRewardLineGivesTheAmountInItsShortestFormAndOtherTypesPayNothing) {
    make_service();
    // The line is logged whatever the type: 0 and 7 call no hook, yet their amounts appear. The
    // double 10.0 must print as 10, while 2.5 and 0.1 keep their one decimal.
    const struct {
        double amount;
        int rewardType;
        const char* line;
        std::vector<std::string> hooks;
    } cases[] = {
        {10.0, 2, "HandleRewardBasedVideoRewarded event received for 10 coins", {"showGetRewardPanel"}},
        {2.5, 0, "HandleRewardBasedVideoRewarded event received for 2.5 coins", {}},
        {0.1, 7, "HandleRewardBasedVideoRewarded event received for 0.1 coins", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        GlobalData::gCurrentRewardType = c.rewardType;
        hook_journal().clear();
        engine::LogCapture log;
        // No closed event follows, so continueLevelTimer stays out of the journal and type 2
        // leaves a single entry.
        deliver(video(), AdEventKind::rewarded, {}, {"coins", c.amount});
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_EQ(hook_journal(), c.hooks);
    }
}

TEST_F(AdsFixture, DispatchShowsWhatEnabledEntriesAskForInEveryEnabledPackage) {
    // Either switch alone must stop the banner: one copy has its entry off in an enabled package,
    // the other its package off around an enabled entry.
    auto disabled_entry = admob_package({Event::ON_LOAD_MAIN_SCENE}, Type::BANNER);
    disabled_entry.adEvents[0].isEnabled = false;
    auto disabled_package = admob_package({Event::ON_LOAD_MAIN_SCENE}, Type::BANNER);
    disabled_package.isEnabled = false;
    const struct {
        const char* what;
        std::vector<AdPackage> table;
        int banners;
    } cases[] = {
        {"no packages", {}, 0},
        {"no entry for the event", {admob_package({Event::ON_LOAD_LEVELS_SCENE}, Type::BANNER)}, 0},
        {"a disabled entry", {disabled_entry}, 0},
        {"a disabled package", {disabled_package}, 0},
        {"one enabled entry", {admob_package({Event::ON_LOAD_MAIN_SCENE}, Type::BANNER, AdPosition::top)}, 1},
        {"two enabled packages both act",
         {admob_package({Event::ON_LOAD_MAIN_SCENE}, Type::BANNER, AdPosition::top),
          admob_package({Event::ON_LOAD_MAIN_SCENE}, Type::BANNER, AdPosition::top)},
         2},
    };
    AdsManager& m = make_service();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Loads start afresh for each case but releases add up over all six. The last two cases
        // request 1 + 2 = 3 banners and each one after the first releases its predecessor, which
        // gives the 2 releases checked after the loop.
        network->loads.clear();
        m.adPackages = c.table;
        m.ShowAdvertisment(Event::ON_LOAD_MAIN_SCENE);
        EXPECT_EQ(network->count(AdFormat::banner), c.banners);
        // The helper's default position is bottom, so finding top proves that the entry's own
        // position was passed on.
        for (const auto& l : network->loads) EXPECT_EQ(l.position, AdPosition::top);
    }
    // Each request replaced the banner before it; the one left shows itself when loaded.
    ASSERT_EQ(network->releases.size(), 2u);
    deliver(network->last(AdFormat::banner), AdEventKind::loaded);
    EXPECT_EQ(network->shows, std::vector<std::uint64_t>{network->last(AdFormat::banner)});
}

TEST_F(AdsFixture, DispatchByTypeAndNetwork) {
    AdsManager& m = make_service();
    engine::Object& debug = world.create_object("DebugMessage");
    debug.add_component<engine::Text>();
    deliver(video(), AdEventKind::loaded);
    deliver(network->last(AdFormat::interstitial), AdEventKind::loaded);

    m.adPackages = {admob_package({Event::ON_SHOW_EXIT_DIALOG}, Type::RewardBasedVideo),
                    admob_package({Event::ON_SHOW_RESET_GAME_DIALOG}, Type::INTERSTITIAL)};
    m.ShowAdvertisment(Event::ON_SHOW_EXIT_DIALOG);
    // The list holds the video alone, so the interstitial package, whose entry names another
    // event, stayed out.
    EXPECT_EQ(network->shows, std::vector<std::uint64_t>{video()});
    EXPECT_EQ(debug.get_component<engine::Text>()->text, "Call ShowAdvertisment");
    m.ShowAdvertisment(Event::ON_SHOW_RESET_GAME_DIALOG);
    EXPECT_EQ(network->shows.back(), network->last(AdFormat::interstitial));

    auto kestrel = admob_package({Event::ON_SHOW_WIN_DIALOG}, Type::BANNER);
    kestrel.package = AdPackage::Package::KESTREL;
    auto chartboost = admob_package({Event::ON_SHOW_WIN_DIALOG}, Type::BANNER);
    chartboost.package = AdPackage::Package::CHARTBOOST;
    // These two packages send nothing to the scripted network; the Kestrel one shows by the
    // routine it starts.
    m.adPackages = {kestrel, chartboost};
    network->loads.clear();
    m.ShowAdvertisment(Event::ON_SHOW_WIN_DIALOG);
    EXPECT_TRUE(network->loads.empty());
    EXPECT_TRUE(m.kestrelAd->is_routine_running("KestrelAdRoutine"));
    frames(2);
    EXPECT_FALSE(m.kestrelAd->is_routine_running("KestrelAdRoutine"));  // one frame, then it ends

    // By value, as the win dialog raises it; values outside the table are refused.
    engine::LogCapture log;
    // The call returns true even though 42 is refused, so the warning, not the result, tells that
    // no event was raised.
    EXPECT_TRUE(m.call_message("ShowAdvertisment", 42));
    EXPECT_TRUE(log.contains(engine::LogLevel::warning, "AdsManager.ShowAdvertisment: no ad event 42"));
}

TEST_F(AdsFixture, ScenesRaiseTheirStartEventByNameAndTheLevelHidesTheBanner) {
    const struct {
        const char* scene;
        std::optional<Event> evt;
    } cases[] = {{"Logo", Event::ON_LOAD_LOGO_SCENE},
                 {"Main", Event::ON_LOAD_MAIN_SCENE},
                 {"Options", Event::ON_LOAD_OPTIONS_SCENE},
                 {"HowToPlay", Event::ON_LOAD_HTP_SCENE},
                 {"Missions", Event::ON_LOAD_MISSIONS_SCENE},
                 {"Levels", Event::ON_LOAD_LEVELS_SCENE},
                 {"Game", Event::ON_LOAD_GAME_SCENE},
                 {"Scene_VovevuzAzaz_Empty", std::nullopt},
                 {"main", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        // The match is exact, case included: "Main" has an event while "main" has none. The lookup
        // is static and needs no service, which is made afterwards.
        EXPECT_EQ(SceneStartup::EventOfScene(c.scene), c.evt);
    }
    make_service();
    // The banner is requested but never reported as loaded; hiding it must reach the network all
    // the same.
    admob().RequestBannerAd(AdPosition::bottom);
    engine::Object& level = world.create_object("SceneStartup");
    level.add_component<SceneStartup>().hideBanner = true;
    frames(1);
    EXPECT_EQ(network->hides, std::vector<std::uint64_t>{network->last(AdFormat::banner)});
}

TEST_F(AdsFixture, BuildCompletesTheTableAndKeepsWhatIsThere) {
    AdsManager& m = make_service();
    m.Build();
    ASSERT_EQ(m.adPackages.size(), 3u);
    // Index and enumeration value must agree, packages 0 to 2 and events 0 to 9, which makes 30
    // entries in fixed order.
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(static_cast<int>(m.adPackages[p].package), p);
        EXPECT_TRUE(m.adPackages[p].isEnabled);
        ASSERT_EQ(m.adPackages[p].adEvents.size(), 10u);
        for (int e = 0; e < 10; ++e) {
            const auto& entry = m.adPackages[p].adEvents[e];
            EXPECT_EQ(static_cast<int>(entry.evt), e);
            EXPECT_EQ(entry.type, Type::BANNER);
            EXPECT_EQ(entry.adPostion, AdPosition::bottom);
            EXPECT_FALSE(entry.isEnabled);
        }
    }
    // A complete table keeps its settings; an incomplete package list starts again.
    m.adPackages[1].isEnabled = false;
    m.adPackages[1].adEvents[4].isEnabled = true;
    m.Build();
    EXPECT_FALSE(m.adPackages[1].isEnabled);
    EXPECT_TRUE(m.adPackages[1].adEvents[4].isEnabled);
    // Two packages remain, so the whole list is rebuilt and package 1, switched off above, comes
    // back enabled.
    m.adPackages.pop_back();
    m.Build();
    ASSERT_EQ(m.adPackages.size(), 3u);
    EXPECT_TRUE(m.adPackages[1].isEnabled);
    // A package with a wrong number of entries gets a fresh list.
    m.adPackages[0].adEvents.resize(2);
    // Switched on so that the final loop can tell a fresh list from the old entries padded out to
    // 10.
    m.adPackages[0].adEvents[1].isEnabled = true;
    m.Build();
    ASSERT_EQ(m.adPackages[0].adEvents.size(), 10u);
    for (const auto& entry : m.adPackages[0].adEvents) EXPECT_FALSE(entry.isEnabled);
}

TEST_F(AdsFixture, TheFirstServiceObjectSurvivesAndLaterCopiesGo) {
    AdsManager& first = make_service();
    EXPECT_TRUE(first.object().survives_loads());
    EXPECT_EQ(first.admob.get(), first.object().get_component<AdMob>());
    EXPECT_EQ(first.kestrelAd.get(), first.object().get_component<KestrelAd>());
    EXPECT_EQ(first.chartBoostAd.get(), first.object().get_component<ChartboostAd>());
    const std::size_t loads = network->loads.size();
    engine::Object& copy = world.create_object_deferred("AdsManager");
    // The copy has a non-empty unit, so a load it started would change the count compared below.
    copy.add_component<AdMob>().androidRewardBasedVideoAdUnitID = "video";
    copy.add_component<AdsManager>();
    // Taken before construction finishes, since the copy may be gone after that and its plain
    // reference unusable.
    const engine::Ref<engine::Object> copy_ref(copy);
    world.finish_construction(copy);
    frames(2);
    EXPECT_FALSE(copy_ref);
    EXPECT_EQ(AdsManager::instance.get(), &first);
    EXPECT_EQ(network->loads.size(), loads);  // the copy never talked to the SDK
    // The survivor's handlers still answer.
    deliver(video(), AdEventKind::loaded);
    EXPECT_TRUE(GlobalData::gRewardAdsReady);
}

TEST(AdTable, FilesAreCheckedAgainstTheEnumerations) {
    // Package 3 and event 10 lie just past the ranges 0 to 2 and 0 to 9; an unknown key and an
    // array in place of the object are refused too.
    const struct {
        const char* json;
        bool ok;
    } cases[] = {
        {R"({"isEnabled": true, "package": 0, "adEvents": [{"evt": 4, "type": 0, "adPostion": 6, "isEnabled": true}]})",
         true},
        {R"({"package": 3})", false},
        {R"({"adEvents": [{"evt": 10}]})", false},
        {R"({"adEvents": [{"type": 3}]})", false},
        {R"({"adEvents": [{"adPostion": -1}]})", false},
        {R"({"adEvents": [{"position": 1}]})", false},
        {R"([1, 2])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        engine::LoadContext ctx;
        AdPackage p;
        EXPECT_EQ(engine::FieldCodec<AdPackage>::read(nlohmann::json::parse(c.json), p, ctx, "/p"), c.ok);
        // The result and the error list must agree, so a refused table also leaves a reason.
        EXPECT_EQ(ctx.errors.empty(), c.ok);
        if (c.ok) {
            EXPECT_EQ(p.adEvents.at(0).adPostion, AdPosition::center);
        }
    }
}

}  // namespace
