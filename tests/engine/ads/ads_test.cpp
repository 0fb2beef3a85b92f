// The SDK's objects and the service: events raised on another thread reach the handlers on the
// game thread, at the start of a frame and not before; readiness; show and release rules.
#include "engine/ads/ads.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace engine::ads;

/// A network that answers every load from a thread of its own; sync() waits for that thread.
class ThreadedNetwork final : public AdBackend {
public:
    // Written by the worker thread. Read it after join(), which makes sure the write has happened.
    std::thread::id poster;
    std::vector<std::uint64_t> shown;
    std::vector<std::uint64_t> released;
    // The worker reads this while it builds its event, so set it before load() and leave it alone
    // until the worker is joined.
    bool fail = false;

    // Destroying a std::thread that is still joinable ends the program, so the worker is joined
    // first.
    ~ThreadedNetwork() override { join(); }
    std::string_view name() const override { return "threaded"; }
    void start(engine::World&, AdEventQueue& events) override { events_ = &events; }
    void initialize(std::string_view) override {}
    // Waits for the previous worker, because assigning to a joinable std::thread also ends the
    // program. The ad's id is copied into the lambda, as the AdLoad is a reference that need not
    // last until the thread runs. start() must have come first, since events_ is null until then.
    void load(const AdLoad& l) override {
        join();
        worker_ = std::thread([this, id = l.ad] {
            poster = std::this_thread::get_id();
            AdEvent e;
            e.ad = id;
            e.kind = fail ? AdEventKind::failed_to_load : AdEventKind::loaded;
            e.message = fail ? "no fill" : "";
            events_->post(e);
        });
    }
    // Notes the id and raises no event of its own; a test brings the events of a show about with
    // raise().
    void show(std::uint64_t id) override { shown.push_back(id); }
    void hide(std::uint64_t) override {}
    void release(std::uint64_t id) override { released.push_back(id); }
    // Tests that step a frame right after a load, with no join() of their own, depend on this wait
    // to have the event in the queue.
    void sync() override { join(); }
    /// Raises an event for `id` from the game thread (what a show would bring).
    void raise(std::uint64_t id, AdEventKind kind) {
        AdEvent e;
        e.ad = id;
        e.kind = kind;
        // Goes through the same queue as the worker's events, so the handler runs at the next
        // frame and not inside this call.
        events_->post(e);
    }
    void join() {
        // The check lets join() be called repeatedly, by a test, by the next load and by the
        // destructor: after the first call the thread is no longer joinable.
        if (worker_.joinable()) worker_.join();
    }

private:
    AdEventQueue* events_ = nullptr;
    std::thread worker_;
};

struct Service : ::testing::Test {
    void SetUp() override {
        engine::set_log_console(false);
        auto backend = std::make_unique<ThreadedNetwork>();
        // The pointer is taken before the backend is moved into the service, which owns it from
        // then on. Both network and ads are plain pointers into what the world holds.
        network = backend.get();
        ads = &world.add_system<AdsSystem>(world, std::move(backend));
    }
    void frame() { world.step_frame(1.0f / 60.0f); }
    engine::World world;
    ThreadedNetwork* network = nullptr;
    AdsSystem* ads = nullptr;
};

TEST_F(Service, EventsFromTheNetworkThreadReachHandlersOnTheGameThreadAtTheNextFrame) {
    const auto game_thread = std::this_thread::get_id();
    std::vector<std::thread::id> handled_on;
    RewardBasedVideoAd& video = ads->rewarded_video();
    video.on_loaded = [&] { handled_on.push_back(std::this_thread::get_id()); };
    video.load(AdRequestBuilder().build(), "unit");
    network->join();  // the event is in the queue now, posted by the other thread
    EXPECT_NE(network->poster, game_thread);
    EXPECT_TRUE(handled_on.empty());  // nothing runs inside the network's call or its thread
    // Readiness changes when the event is delivered, not when it is posted.
    EXPECT_FALSE(video.is_loaded());
    frame();
    ASSERT_EQ(handled_on.size(), 1u);
    EXPECT_EQ(handled_on[0], game_thread);
    EXPECT_TRUE(video.is_loaded());
    frame();
    EXPECT_EQ(handled_on.size(), 1u);  // delivered once
}

TEST_F(Service, ReadinessFollowsLoadsAndShowsAndShowNeedsALoadedAd) {
    auto ad = ads->create_interstitial("unit");
    std::vector<std::string> seen;
    ad->on_loaded = [&] { seen.push_back("loaded"); };
    ad->on_failed_to_load = [&](const std::string& m) { seen.push_back("failed: " + m); };
    ad->show();  // nothing loaded: nothing happens, nothing is queued
    EXPECT_TRUE(network->shown.empty());
    ad->load(AdRequestBuilder().build());
    frame();
    EXPECT_TRUE(ad->is_loaded());
    ad->show();
    EXPECT_EQ(network->shown, std::vector<std::uint64_t>{ad->id()});
    EXPECT_FALSE(ad->is_loaded());  // a full-screen ad is used up by its show
    ad->show();
    // Still the one show from before: the second call found no loaded ad and did not reach the
    // network.
    EXPECT_EQ(network->shown.size(), 1u);
    network->fail = true;
    ad->load(AdRequestBuilder().build());
    frame();
    EXPECT_FALSE(ad->is_loaded());
    EXPECT_EQ(seen, (std::vector<std::string>{"loaded", "failed: no fill"}));
}

TEST_F(Service, AHandlerMayReleaseItsOwnAdAndAReleasedAdHearsNothing) {
    std::unique_ptr<InterstitialAd> ad = ads->create_interstitial("unit");
    int next_loads = 0;
    // Kept aside because the handler replaces the ad, and its id is needed afterwards to raise and
    // check events for the old one.
    const std::uint64_t first = ad->id();
    ad->on_closed = [&] {
        // The assignment destroys the ad whose handler is running, and next_loads is reached
        // through that handler afterwards, so the service has to keep the handler alive until it
        // returns.
        ad = ads->create_interstitial("unit");  // the closed handler replaces its own ad
        ++next_loads;
    };
    // Both events are queued before the frame, so the second is already waiting when the first
    // one's handler removes the ad.
    network->raise(first, AdEventKind::closed);
    network->raise(first, AdEventKind::closed);  // the old ad is gone by now: dropped
    frame();
    EXPECT_EQ(next_loads, 1);
    EXPECT_EQ(network->released, std::vector<std::uint64_t>{first});
    EXPECT_NE(ad->id(), first);
}

TEST_F(Service, BannersStayLoadedWhenShownAndEveryEventKindReachesItsHandler) {
    auto banner = ads->create_banner("unit", AdSize::full_width_adaptive, AdPosition::top);
    std::vector<std::string> seen;
    banner->on_opening = [&] { seen.push_back("opening"); };
    banner->on_closed = [&] { seen.push_back("closed"); };
    banner->on_left_application = [&] { seen.push_back("left"); };
    banner->load(AdRequestBuilder().build());
    frame();
    banner->show();
    // Unlike the interstitial above, a banner is not used up by its show.
    EXPECT_TRUE(banner->is_loaded());
    network->raise(banner->id(), AdEventKind::opening);
    network->raise(banner->id(), AdEventKind::left_application);
    network->raise(banner->id(), AdEventKind::closed);
    frame();
    // Handlers run in the order the events were raised, not in the order the handlers were set.
    EXPECT_EQ(seen, (std::vector<std::string>{"opening", "left", "closed"}));

    RewardBasedVideoAd& video = ads->rewarded_video();
    std::vector<std::string> vseen;
    video.on_opening = [&] { vseen.push_back("opening"); };
    video.on_started = [&] { vseen.push_back("started"); };
    video.on_rewarded = [&](const Reward& r) {
        vseen.push_back(r.type + " " + std::to_string(int(r.amount)));
    };
    video.on_closed = [&] { vseen.push_back("closed"); };
    video.on_left_application = [&] { vseen.push_back("left"); };
    // No rewarded event is among these, so the expected list has no reward in it: closing a video
    // does not grant one by itself.
    for (AdEventKind k :
         {AdEventKind::opening, AdEventKind::started, AdEventKind::left_application, AdEventKind::closed})
        network->raise(video.id(), k);
    frame();
    EXPECT_EQ(vseen, (std::vector<std::string>{"opening", "started", "left", "closed"}));
}

TEST(NoNetwork, EveryLoadFailsWithAMessageAndNothingShows) {
    engine::set_log_console(false);
    engine::World world;
    AdsSystem& ads = world.add_system<AdsSystem>(world, make_backend("none"));
    EXPECT_EQ(ads.backend_name(), "none");
    std::string message;
    ads.rewarded_video().on_failed_to_load = [&](const std::string& m) { message = m; };
    ads.rewarded_video().load(AdRequestBuilder().build(), "unit");
    world.step_frame(1.0f / 60.0f);
    // The wording is left open; a handler must just be given some text to report.
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(ads.rewarded_video().is_loaded());
    // An unknown name gives null and not the "none" network, so a caller has to check the result.
    EXPECT_EQ(make_backend("elsewhere"), nullptr);
}

TEST(AdObjects, OutlivingTheirServiceIsHarmless) {
    engine::set_log_console(false);
    // Declared outside the block so that it outlives the world and the service in it, which are
    // destroyed at the closing brace.
    std::unique_ptr<BannerView> banner;
    {
        engine::World world;
        AdsSystem& ads = world.add_system<AdsSystem>(world, make_test_network());
        banner = ads.create_banner("unit", AdSize::banner, AdPosition::bottom);
    }
    // With the service gone these calls have nothing to act on and must simply return, as must the
    // banner's destructor at the end of the test.
    banner->load(AdRequestBuilder().build());
    banner->show();
    banner->release();
    EXPECT_FALSE(banner->is_loaded());
}

}  // namespace
