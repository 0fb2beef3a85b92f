// The offline test network: fills as configured, on the world's clock; draws its ads over the
// game on its own canvas; a video pays only when watched to the end; an interstitial's close
// button waits 2 seconds; banners sit at their position and leave the rest of the screen to the game.
#include <gtest/gtest.h>

#include "engine/ads/ads.h"
#include "engine/ui/ui.h"

namespace {

using namespace engine::ads;

// Runs the test ad network inside a real world and checks what the player and the game would
// notice. make() builds the UI system, the ads system and a full-screen game button beneath; the
// tests then load and show ads, step fixed frames and tap at screen points. Results come back
// through ad callbacks, through objects looked up by name and through game_clicks, which tells
// whether a tap got past the ad. Since delays run on the world's clock, a wait here is a count of
// frames, not real time. Call make() before using ui or ads.
constexpr float kFrame = 1.0f / 60.0f;

struct TestAds : ::testing::Test {
    void SetUp() override { engine::set_log_console(false); }
    // Points ui and ads at systems of the current world, so after `owned` is replaced both are
    // stale until this runs again.
    void make(TestNetworkDef def = {}) {
        engine::register_ui_types();
        ui = &world().add_system<engine::UiSystem>(world());
        ui->set_screen_size({1280, 720});
        ads = &world().add_system<AdsSystem>(world(), make_test_network(def));
        // The game underneath: a full-screen button on an ordinary canvas.
        engine::Object& canvas = world().create_object("GameCanvas");
        canvas.add_component<engine::Canvas>();
        engine::Object& b = world().create_object("GameButton", &canvas);
        auto& r = b.add_component<engine::UiRect>();
        // Anchors at opposite corners with no size delta stretch the button over the whole canvas,
        // so a tap that no ad takes lands on it wherever it falls.
        r.set_anchors({0, 0}, {1, 1});
        r.set_size_delta({0, 0});
        b.add_component<engine::Image>();
        b.add_component<engine::Button>().click_listeners.push_back([this] { ++game_clicks; });
        frames(1);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world().step_frame(kFrame);
    }
    // Adding a half rounds to the nearest frame, where a plain cast could lose one to float error:
    // 0.4 s gives 24.5, cut to 24 frames.
    void seconds(float s) { frames(static_cast<int>(s * 60.0f + 0.5f)); }
    void tap(glm::vec2 at) {
        ui->handle({engine::PointerPhase::down, 1, at});
        ui->handle({engine::PointerPhase::up, 1, at});
        frames(1);
    }
    // Lays the UI out again first, so a scale or position changed since the last frame already
    // counts. A missing object gives a default box.
    engine::UiBox box(const char* name) {
        engine::refresh_ui_layout(world());
        engine::Object* o = world().find(name);
        return o ? o->get_component<engine::UiRect>()->screen_rect() : engine::UiBox{};
    }
    std::string text(const char* name) {
        engine::Object* o = world().find(name);
        return o ? o->get_component<engine::Text>()->text : "<none>";
    }
    void watch(RewardBasedVideoAd& video) {
        video.on_opening = [this] { journal.push_back("opening"); };
        video.on_started = [this] { journal.push_back("started"); };
        // The cast to int keeps decimals out of the entry, so an amount of 10 is logged as
        // "rewarded coins 10".
        video.on_rewarded = [this](const Reward& r) {
            journal.push_back("rewarded " + r.type + " " + std::to_string(static_cast<int>(r.amount)));
        };
        video.on_closed = [this] { journal.push_back("closed"); };
    }

    std::unique_ptr<engine::World> owned = std::make_unique<engine::World>();
    engine::World& world() { return *owned; }
    engine::UiSystem* ui = nullptr;
    AdsSystem* ads = nullptr;
    int game_clicks = 0;
    std::vector<std::string> journal;
};

TEST_F(TestAds, FillsAsConfiguredAfterItsDelay) {
    const struct {
        TestFill fill;
        float not_yet;        // seconds after the load with no answer yet
        float by;             // seconds after the load with the answer in
        std::string outcome;  // one letter per load: l loaded, f failed
    } cases[] = {{TestFill::always, 0.4f, 0.6f, "lll"},
                 {TestFill::never, 0.4f, 0.6f, "fff"},
                 {TestFill::alternate, 0.4f, 0.6f, "lfl"},
                 {TestFill::slow, 7.5f, 8.2f, "lll"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fill));
        owned = std::make_unique<engine::World>();  // each case gets its own world and network
        TestNetworkDef def;
        def.fill = c.fill;
        make(def);
        std::string got;
        // The ad lives for one pass of the loop, so it is gone before the next pass replaces its
        // world; `got` is declared earlier and outlives the callbacks that write to it.
        auto ad = ads->create_interstitial("unit");
        ad->on_loaded = [&] { got += 'l'; };
        ad->on_failed_to_load = [&](const std::string& m) {
            got += 'f';
            EXPECT_FALSE(m.empty());
        };
        // Three loads are needed to see the alternation. Each must stay silent for not_yet and
        // then answer exactly once by the second time: 24 frames, then 12 more for the 0.4 and 0.6
        // pair. An answer given inside load() would already be counted in `before` and fail the
        // last check.
        for (int i = 0; i < 3; ++i) {
            ad->load(AdRequestBuilder().build());
            const std::size_t before = got.size();
            seconds(c.not_yet);
            EXPECT_EQ(got.size(), before);
            seconds(c.by - c.not_yet);
            EXPECT_EQ(got.size(), before + 1);
        }
        EXPECT_EQ(got, c.outcome);
    }
}

TEST_F(TestAds, AnEmptyAdUnitNeverFills) {
    make();
    std::string message;
    ads->rewarded_video().on_failed_to_load = [&](const std::string& m) { message = m; };
    ads->rewarded_video().load(AdRequestBuilder().build(), "");
    seconds(1);
    EXPECT_NE(message.find("Invalid ad unit"), std::string::npos) << message;
}

TEST_F(TestAds, ARewardedVideoCountsDownAndPaysOnlyWhenWatchedToTheEnd) {
    make();
    RewardBasedVideoAd& video = ads->rewarded_video();
    watch(video);
    video.load(AdRequestBuilder().build(), "unit");
    seconds(1);
    ASSERT_TRUE(video.is_loaded());

    // Closed after 2.5 s: no reward.
    video.show();
    frames(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"opening", "started"}));
    EXPECT_EQ(text("TestAdCountdown"), "5");
    // With the frame above, 151 frames or about 2.52 s have been watched. The 2.48 s left show as
    // "3" because the countdown rounds up, and the bar stands at 2.52 / 5, about 0.5.
    seconds(2.5f);
    EXPECT_EQ(text("TestAdCountdown"), "3");
    EXPECT_NEAR(world().find("TestAdProgressFill")->get_component<engine::Image>()->fill_amount, 0.5f, 0.02f);
    tap(glm::vec2(640, 360));  // the card itself does nothing, and the game below gets nothing
    EXPECT_EQ(game_clicks, 0);
    tap(box("TestAdClose").center());
    EXPECT_EQ(journal, (std::vector<std::string>{"opening", "started", "closed"}));
    frames(1);
    EXPECT_EQ(world().find("TestRewardedVideo"), nullptr);

    // Watched to the end: the reward comes at 5 s, the close after it.
    journal.clear();
    video.load(AdRequestBuilder().build(), "unit");
    seconds(1);
    video.show();
    // 4.9 s is 294 frames, just short of the 300 that make 5 s, so only "opening" and "started"
    // are in; the next 12 frames cross the mark.
    seconds(4.9f);
    EXPECT_EQ(journal.size(), 2u);
    seconds(0.2f);
    EXPECT_EQ(journal.back(), "rewarded coins 10");
    EXPECT_EQ(text("TestAdCountdown"), "Done");
    seconds(3);
    EXPECT_NE(world().find("TestRewardedVideo"), nullptr);  // stays until the player closes it
    tap(box("TestAdClose").center());
    EXPECT_EQ(journal, (std::vector<std::string>{"opening", "started", "rewarded coins 10", "closed"}));
}

TEST_F(TestAds, AnInterstitialsCloseButtonAppearsAfterTwoSeconds) {
    make();
    auto ad = ads->create_interstitial("unit");
    int closed = 0;
    ad->on_closed = [&] { ++closed; };
    ad->load(AdRequestBuilder().build());
    seconds(1);
    ad->show();
    frames(1);
    // The hidden button has scale 0 and so no area to measure. It is enlarged, measured and shrunk
    // again without stepping a frame, so the ad's own timing is not disturbed.
    const glm::vec2 where = [&] {
        engine::Object* close = world().find("TestAdClose");
        close->set_local_scale(glm::vec3(1));  // measure where it will be
        const glm::vec2 c = box("TestAdClose").center();
        close->set_local_scale(glm::vec3(0));
        return c;
    }();
    // One frame plus 108 is about 1.82 s, still under 2 s. The tap below adds a frame and the 0.3
    // s wait 18 more, which makes 128 frames or about 2.13 s.
    seconds(1.8f);
    EXPECT_EQ(world().find("TestAdClose")->local_scale().x, 0.0f);
    tap(where);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(game_clicks, 0);
    seconds(0.3f);
    EXPECT_EQ(world().find("TestAdClose")->local_scale().x, 1.0f);
    tap(where);
    EXPECT_EQ(closed, 1);
    frames(1);
    EXPECT_EQ(world().find("TestInterstitial"), nullptr);
}

TEST_F(TestAds, BannersSitAtTheirPositionAndTheGameKeepsTheRestOfTheScreen) {
    make();
    const struct {
        AdPosition position;
        AdSize size;
        glm::vec2 corner;  // the banner corner that touches the screen's edge (or its centre)
    } cases[] = {{AdPosition::top, AdSize::full_width_adaptive, {0, 720}},
                 {AdPosition::bottom, AdSize::full_width_adaptive, {0, 0}},
                 {AdPosition::center, AdSize::full_width_adaptive, {0, 360}},
                 {AdPosition::top_left, AdSize::banner, {0, 720}},
                 {AdPosition::top_right, AdSize::banner, {1280, 720}},
                 {AdPosition::bottom_left, AdSize::banner, {0, 0}},
                 {AdPosition::bottom_right, AdSize::banner, {1280, 0}},
                 {AdPosition::center, AdSize::banner, {640, 360}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(to_string(c.position)) + (c.size == AdSize::banner ? " standard" : " full"));
        auto banner = ads->create_banner("unit", c.size, c.position);
        banner->load(AdRequestBuilder().build());
        seconds(1);
        banner->show();
        frames(1);
        const engine::UiBox b = box("TestBanner");
        ASSERT_FALSE(b.empty());
        const glm::vec2 size = b.size();
        if (c.size == AdSize::banner) {
            EXPECT_NEAR(size.x, 320, 1);
            EXPECT_NEAR(size.y, 50, 1);
        } else {
            EXPECT_NEAR(size.x, 1280, 1);
        }
        // The expected corner also selects which edge to compare: 0 means the low edge, the full
        // screen size the high edge, anything else the centre. For top_right, {1280, 720} compares
        // b.max.x and b.max.y, with y growing upwards.
        const bool top = c.corner.y == 720, bottom = c.corner.y == 0;
        const float y = top ? b.max.y : bottom ? b.min.y : b.center().y;
        EXPECT_NEAR(y, c.corner.y, 1);
        const float x = c.corner.x == 0 ? b.min.x : c.corner.x == 1280 ? b.max.x : b.center().x;
        EXPECT_NEAR(x, c.corner.x, 1);
        // A tap on the banner stays there; one beside it reaches the game.
        const int before = game_clicks;
        tap(b.center());
        EXPECT_EQ(game_clicks, before);
        // Picks a height far from the banner: 100 is near the bottom for top banners, 650 near the
        // top for the others.
        tap(glm::vec2(640, top ? 100 : 650));
        EXPECT_EQ(game_clicks, before + 1);
        // hide() removes the banner's object and show() brings it back without another load. The
        // release() at the end clears the name "TestBanner" for the next case, which finds its
        // banner by it.
        banner->hide();
        frames(1);
        EXPECT_EQ(world().find("TestBanner"), nullptr);
        banner->show();
        frames(1);
        EXPECT_NE(world().find("TestBanner"), nullptr);
        banner->release();
        frames(2);
        EXPECT_EQ(world().find("TestBanner"), nullptr);
    }
}

}  // namespace
