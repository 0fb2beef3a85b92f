/*
 * Simulates an ad network with no connection. Calls from the service and clicks on the close
 * button mostly leave marks in a map of ads keyed by id. Once a frame update() goes through that
 * map: it drops released ads, raises the outcome of loads that are due, and builds, animates or
 * removes banners and full-screen views. Events pass to NetworkThread, which posts them to the
 * service's queue, and sync() lets the service wait for them. start() has to come first, since it
 * creates that thread.
 */
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>

#include "engine/ads/ads.h"
#include "engine/ui/ui.h"

// Design notes.
//
// The test network decides on the game thread and speaks from its own. Timers (load delays, the
// video's length, the close button's delay) run on the world's unscaled clock in update(), so a
// fixed-step run sees each event at the same frame every time; what is decided is handed to the
// network thread, which posts it into the service's queue, as a real network's callback thread
// would. sync() waits until the thread has posted everything handed to it, so the service
// delivers it the same frame: repeatable, and still a genuine cross-thread hand-over.
//
// Everything it draws lives on one canvas of its own, above the game's canvases, kept across
// scene loads. Backend calls only note what is wanted; update() builds and removes the objects,
// so nothing touches the world from a release during teardown.

namespace engine::ads {
namespace {

constexpr glm::vec2 kReference{1280.0f, 720.0f};  // canvas units: the height is always 720
constexpr glm::vec4 kBackdrop{0.02f, 0.02f, 0.04f, 0.86f};
constexpr glm::vec4 kCard{0.96f, 0.94f, 0.86f, 1.0f};
constexpr glm::vec4 kInk{0.12f, 0.12f, 0.14f, 1.0f};
constexpr glm::vec4 kBadge{0.95f, 0.72f, 0.12f, 1.0f};
constexpr glm::vec4 kBanner{0.16f, 0.36f, 0.62f, 0.97f};
constexpr glm::vec4 kClose{0.78f, 0.18f, 0.16f, 1.0f};
constexpr glm::vec4 kWhite{1.0f};

#ifdef __EMSCRIPTEN__
/// The page has one thread: the network speaks from the game thread, in the same order.
class NetworkThread {
public:
    explicit NetworkThread(AdEventQueue& out) : out_(out) {}
    void raise(AdEvent e) { out_.post(std::move(e)); }
    void sync() {}

private:
    AdEventQueue& out_;
};
#else
/// The thread the network speaks from.
class NetworkThread {
public:
    explicit NetworkThread(AdEventQueue& out) : out_(out), thread_([this] { run(); }) {}
    // Events already handed over are still posted before the join ends, because run() returns only
    // with jobs_ empty; the queue therefore has to outlive this object. The lock is dropped before
    // join(), as run() needs it to wake and finish.
    ~NetworkThread() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void raise(AdEvent e) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(e));
            ++handed_;
        }
        wake_.notify_one();
    }
    // Compares counts instead of testing for an empty jobs_: run() takes an event out before
    // posting it, so the deque can be empty with the last event still on its way. With 3 handed
    // over and 2 posted it waits for the third.
    void sync() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return posted_ == handed_; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping with nothing left
            AdEvent e = std::move(jobs_.front());
            jobs_.pop_front();
            // Posting happens unlocked, so a raise() on the game thread isn't held up and this
            // mutex and the queue's aren't held together.
            lock.unlock();
            out_.post(std::move(e));
            lock.lock();
            // Counted only after the post has returned, so when sync() sees equal counts each
            // event is really in the queue.
            ++posted_;
            done_.notify_all();
        }
    }

    AdEventQueue& out_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<AdEvent> jobs_;
    std::uint64_t handed_ = 0;
    std::uint64_t posted_ = 0;
    bool stop_ = false;
    std::thread thread_;  // last: starts once everything above exists
};
#endif

// State of one ad from its first load until the update() after its release. It lasts over many
// loads and shows, so load() and show() reset the parts they reuse.
struct TestAd {
    AdFormat format = AdFormat::interstitial;
    AdSize size = AdSize::full_width_adaptive;
    AdPosition position = AdPosition::bottom;
    bool loading = false;
    double load_due = 0;
    std::string failure;  ///< the pending load's failure; empty fills it
    bool showing = false;
    double shown_at = -1;  ///< set when its view is first built
    bool rewarded = false;
    bool close_pressed = false;
    bool released = false;
    Ref<Object> view;
    Ref<Object> close_button;
    Ref<Text> countdown;
    Ref<Text> caption;
    Ref<Image> bar;
};

// Where the two anchors meet, size is the rectangle's own size. Where they stretch, it is added to
// the anchored span, so anchors 0 to 1 with size {0, 0} cover the parent and a negative size
// leaves a margin.
Object& rect_object(World& world, Object& parent, std::string name, glm::vec2 anchor_min,
                    glm::vec2 anchor_max, glm::vec2 pivot, glm::vec2 position, glm::vec2 size) {
    Object& o = world.create_object(std::move(name), &parent);
    auto& r = o.add_component<UiRect>();
    r.set_anchors(anchor_min, anchor_max);
    r.set_pivot(pivot);
    r.set_size_delta(size);
    r.set_anchored_position(position);
    return o;
}

Image& fill(Object& o, glm::vec4 colour, std::string sprite = {}, bool raycast = true) {
    auto& image = o.add_component<Image>();
    image.colour = colour;
    image.raycast_target = raycast;
    if (!sprite.empty()) {
        image.sprite.name = std::move(sprite);
        // Read from the image because sprite has just been moved from. Only "rounded" is sliced;
        // "circle" isn't.
        image.sliced = image.sprite.name == "rounded";
    }
    return image;
}

Text& label(World& world, Object& parent, std::string name, std::string text, float size, glm::vec4 colour,
            glm::vec2 position, glm::vec2 box, Alignment alignment = Alignment::middle_center) {
    Object& o =
        rect_object(world, parent, std::move(name), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, position, box);
    auto& t = o.add_component<Text>();
    t.text = std::move(text);
    t.font_size = size;
    t.colour = colour;
    t.alignment = alignment;
    t.wrap = true;
    return t;
}

/// The "TEST AD" badge every test ad carries, so nobody takes one for a real ad.
void badge(World& world, Object& parent, glm::vec2 position, float scale = 1.0f) {
    Object& b = rect_object(world, parent, "TestAdBadge", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, position,
                            glm::vec2(150.0f, 40.0f) * scale);
    fill(b, kBadge, "rounded", false);
    auto& t = b.add_component<Text>();
    t.text = "TEST AD";
    t.font_size = 26.0f * scale;
    t.colour = kInk;
    t.alignment = Alignment::middle_center;
}

// Rounds up, so 4.2 shows as 5 and 0 appears only when the time is up. The small subtraction keeps
// a rounding error such as 3.0000001 from showing as 4; negative times are clamped to 0.
std::string whole_seconds(double seconds) {
    return std::to_string(static_cast<int>(std::ceil(std::max(0.0, seconds) - 1e-6)));
}

class TestNetwork final : public AdBackend {
public:
    explicit TestNetwork(const TestNetworkDef& def) : def_(def) {}

    std::string_view name() const override { return "test"; }

    void start(World&, AdEventQueue& events) override { thread_ = std::make_unique<NetworkThread>(events); }

    void initialize(std::string_view app_id) override {
        log_info("Test ad network: started for application '" + std::string(app_id) + "' (offline test ads)");
    }

    void load(const AdLoad& l) override {
        // Creates the entry on an ad's first load and reuses it afterwards. A load during a
        // pending one replaces its timer and result, so a single event follows; showing isn't
        // touched, so a reloading banner stays up.
        TestAd& ad = ads_[l.ad];
        ad.format = l.format;
        ad.size = l.size;
        ad.position = l.position;
        ad.loading = true;
        // now_ is the time of the latest update(), not of the call: with the default delay, a load
        // made after the update at 10.0 s is due at 10.5 s.
        ad.load_due = now_ + (def_.fill == TestFill::slow ? def_.slow_load_seconds : def_.load_seconds);
        ++loads_;
        ad.failure.clear();
        // The outcome is settled now and kept until the load is due. An empty unit id is checked
        // first, so it fails under every fill mode. With alternate, the network's 1st load
        // succeeds and its 2nd fails, whichever ads they belong to.
        if (l.ad_unit_id.empty())
            ad.failure = "Invalid ad unit id (test network)";
        else if (def_.fill == TestFill::never)
            ad.failure = "No fill (test network: never fills)";
        else if (def_.fill == TestFill::alternate && loads_ % 2 == 0)
            ad.failure = "Network error (test network: every other load fails)";
    }

    void show(std::uint64_t id) override {
        auto it = ads_.find(id);
        if (it == ads_.end() || it->second.released) return;
        TestAd& ad = it->second;
        // A banner only gets its flag: showing it raises no opening event, and repeating the call
        // changes nothing.
        if (ad.format == AdFormat::banner) {
            ad.showing = true;
            return;
        }
        if (ad.showing) return;
        ad.showing = true;
        ad.rewarded = false;
        ad.close_pressed = false;
        // Negative means not timed yet; update_full_screen starts the clock when the view appears,
        // so the wait for the next update doesn't shorten the video.
        ad.shown_at = -1;
        raise(id, AdEventKind::opening);
        if (ad.format == AdFormat::rewarded_video) raise(id, AdEventKind::started);
    }

    void hide(std::uint64_t id) override {
        if (auto it = ads_.find(id); it != ads_.end() && it->second.format == AdFormat::banner)
            it->second.showing = false;
    }

    void release(std::uint64_t id) override {
        if (auto it = ads_.find(id); it != ads_.end()) it->second.released = true;
    }

    void update(World& world) override {
        now_ = world.time().unscaled_time;
        for (auto it = ads_.begin(); it != ads_.end();) {
            TestAd& ad = it->second;
            const std::uint64_t id = it->first;
            // Checked first, so an ad released during its load raises no outcome. erase() gives
            // the next iterator, hence the continue past ++it.
            if (ad.released) {
                if (Object* v = ad.view.get()) world.destroy(*v);
                it = ads_.erase(it);
                continue;
            }
            // The margin absorbs rounding in summed frame times: a due time of 0.5 is met at
            // 0.4999999999 instead of one frame late.
            if (ad.loading && now_ + 1e-9 >= ad.load_due) {
                ad.loading = false;
                if (ad.failure.empty()) {
                    raise(id, AdEventKind::loaded);
                } else {
                    AdEvent e;
                    e.ad = id;
                    e.kind = AdEventKind::failed_to_load;
                    e.message = ad.failure;
                    thread_->raise(std::move(e));
                }
            }
            if (ad.format == AdFormat::banner)
                update_banner(world, ad);
            else
                update_full_screen(world, id, ad);
            ++it;
        }
    }

    void sync() override { thread_->sync(); }

private:
    void raise(std::uint64_t id, AdEventKind kind) {
        AdEvent e;
        e.ad = id;
        e.kind = kind;
        thread_->raise(std::move(e));
    }

    Object& canvas(World& world) {
        if (Object* c = canvas_.get()) return *c;
        Object& c = world.create_object("TestAdCanvas");
        c.set_survive_loads(true);
        auto& cv = c.add_component<Canvas>();
        cv.scale_mode = CanvasScaleMode::scale_with_screen_size;
        cv.reference_resolution = kReference;
        // Scales by height alone: a 2400 x 1080 screen gives a factor of 1.5 and 1600 x 720 units,
        // so the width in units varies with the screen's shape.
        cv.match_width_or_height = 1.0f;
        cv.sort_order = def_.canvas_sort_order;
        canvas_ = c.ref();
        return c;
    }

    void update_banner(World& world, TestAd& ad) {
        if (!ad.showing) {
            if (Object* v = ad.view.get()) world.destroy(*v);
            ad.view.reset();
            return;
        }
        if (ad.view) return;
        Object& root = canvas(world);
        const glm::vec2 size = ad.size == AdSize::banner ? glm::vec2(320.0f, 50.0f) : glm::vec2(0.0f, 60.0f);
        // Serves as both anchor and pivot, so an offset of zero puts the strip just inside the
        // screen's edge: for bottom_right, {1, 0} lays its lower right corner on the screen's.
        glm::vec2 anchor{0.5f, 0.5f};
        switch (ad.position) {
            case AdPosition::top:
                anchor = {0.5f, 1.0f};
                break;
            case AdPosition::bottom:
                anchor = {0.5f, 0.0f};
                break;
            case AdPosition::top_left:
                anchor = {0.0f, 1.0f};
                break;
            case AdPosition::top_right:
                anchor = {1.0f, 1.0f};
                break;
            case AdPosition::bottom_left:
                anchor = {0.0f, 0.0f};
                break;
            case AdPosition::bottom_right:
                anchor = {1.0f, 0.0f};
                break;
            case AdPosition::center:
                anchor = {0.5f, 0.5f};
                break;
        }
        // The full-width strip stretches across the screen; the standard one sits in its corner.
        const glm::vec2 amin = ad.size == AdSize::banner ? anchor : glm::vec2(0.0f, anchor.y);
        const glm::vec2 amax = ad.size == AdSize::banner ? anchor : glm::vec2(1.0f, anchor.y);
        Object& strip = rect_object(world, root, "TestBanner", amin, amax, anchor, {0.0f, 0.0f}, size);
        fill(strip, kBanner);  // takes touches on itself only: the game's controls around it stay usable
        badge(world, strip, {-0.0f, 0.0f}, 0.8f);
        // Relies on the badge being the strip's first child, so nothing may be added to the strip
        // before it. The badge, 120 x 32 at scale 0.8, is then moved from the centre to 10 units
        // inside the left end.
        auto& badge_rect = *strip.child(0)->get_component<UiRect>();
        badge_rect.set_anchors({0.0f, 0.5f}, {0.0f, 0.5f});
        badge_rect.set_pivot({0.0f, 0.5f});
        badge_rect.set_anchored_position({10.0f, 0.0f});
        // Leaves room for the badge: on the 320-unit strip the text is 320 - 150 = 170 wide and
        // centred at 160 + 60 = 220, so it runs from 135 to 305, clear of the badge, which ends at
        // 130.
        Object& text = rect_object(world, strip, "TestBannerText", {0.0f, 0.0f}, {1.0f, 1.0f}, {0.5f, 0.5f},
                                   {60.0f, 0.0f}, {-150.0f, 0.0f});
        auto& t = text.add_component<Text>();
        t.text = "Test banner (" + std::string(to_string(ad.position)) + ") - offline test network";
        t.font_size = ad.size == AdSize::banner ? 16.0f : 24.0f;
        t.colour = kWhite;
        t.alignment = Alignment::middle_center;
        ad.view = strip.ref();
    }

    void update_full_screen(World& world, std::uint64_t id, TestAd& ad) {
        if (!ad.showing) return;
        if (!ad.view) build_full_screen(world, id, ad);
        if (ad.shown_at < 0) ad.shown_at = now_;
        const double shown_for = now_ - ad.shown_at;
        if (ad.format == AdFormat::rewarded_video) {
            const double left = def_.video_seconds - shown_for;
            // Pays once per showing; rewarded stays set until show() clears it. This runs before
            // the close check below, so a press handled in the same update as the video's end
            // still raises rewarded ahead of closed.
            if (left <= 1e-9 && !ad.rewarded) {
                ad.rewarded = true;
                AdEvent e;
                e.ad = id;
                e.kind = AdEventKind::rewarded;
                e.reward = Reward{"coins", 10.0};
                thread_->raise(std::move(e));
            }
            // With 5 s of video and 1.5 s shown, left is 3.5, the countdown says 4 and the bar
            // stands at 0.3. After the reward the view stays up until it is closed.
            if (Text* c = ad.countdown.get()) c->text = ad.rewarded ? "Done" : whole_seconds(left);
            if (Text* c = ad.caption.get())
                c->text = ad.rewarded ? "Reward earned. Close the video to collect it."
                                      : "Reward in " + whole_seconds(left) + " s. Closing now pays nothing.";
            if (Image* b = ad.bar.get())
                b->fill_amount = static_cast<float>(std::clamp(shown_for / def_.video_seconds, 0.0, 1.0));
        } else if (Object* close = ad.close_button.get()) {
            const bool open = shown_for + 1e-9 >= def_.close_delay_seconds;
            close->set_local_scale(glm::vec3(open ? 1.0f : 0.0f));
        }
        // The press is acted on here and not in the listener, so the button isn't destroyed in the
        // middle of its own click. The entry stays in the map for the next load.
        if (ad.close_pressed) {
            ad.close_pressed = false;
            ad.showing = false;
            if (Object* v = ad.view.get()) world.destroy(*v);
            ad.view.reset();
            raise(id, AdEventKind::closed);
        }
    }

    void build_full_screen(World& world, std::uint64_t id, TestAd& ad) {
        Object& root = canvas(world);
        const bool video = ad.format == AdFormat::rewarded_video;
        Object& view = rect_object(world, root, video ? "TestRewardedVideo" : "TestInterstitial", {0, 0},
                                   {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        fill(view, kBackdrop);  // covers the game: nothing below takes a touch while it shows
        Object& card = rect_object(world, view, "TestAdCard", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f},
                                   {0, 0}, {760.0f, 460.0f});
        fill(card, kCard, "rounded");
        badge(world, card, {0.0f, 180.0f});
        label(world, card, "TestAdTitle", video ? "Rewarded video" : "Interstitial", 44.0f, kInk,
              {0.0f, 115.0f}, {680.0f, 60.0f});
        if (video) {
            ad.countdown = &label(world, card, "TestAdCountdown", whole_seconds(def_.video_seconds), 110.0f,
                                  kInk, {0.0f, 10.0f}, {400.0f, 130.0f});
            Object& track = rect_object(world, card, "TestAdProgress", {0.5f, 0.5f}, {0.5f, 0.5f},
                                        {0.5f, 0.5f}, {0.0f, -85.0f}, {600.0f, 18.0f});
            fill(track, glm::vec4(0.75f, 0.73f, 0.66f, 1.0f), {}, false);
            Object& bar =
                rect_object(world, track, "TestAdProgressFill", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
            Image& b = fill(bar, kBadge, {}, false);
            b.fill_method = FillMethod::horizontal;
            b.fill_amount = 0.0f;
            ad.bar = &b;
            ad.caption =
                &label(world, card, "TestAdCaption", "", 24.0f, kInk, {0.0f, -150.0f}, {680.0f, 60.0f});
        } else {
            label(world, card, "TestAdBody",
                  "A full-screen ad from the offline test network.\nNo real ad is shown.", 28.0f, kInk,
                  {0.0f, -10.0f}, {660.0f, 160.0f});
        }
        // Close button at the card's top right: 64 x 64, centred 40 units in from the corner.
        Object& close = rect_object(world, card, "TestAdClose", {1.0f, 1.0f}, {1.0f, 1.0f}, {0.5f, 0.5f},
                                    {-40.0f, -40.0f}, {64.0f, 64.0f});
        fill(close, kClose, "circle");
        auto& button = close.add_component<Button>();
        // Captures the id and looks it up on each click, because a reference to the entry would
        // dangle once update() erases it.
        button.click_listeners.push_back([this, id] {
            if (auto it = ads_.find(id); it != ads_.end()) it->second.close_pressed = true;
        });
        Object& x = rect_object(world, close, "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        auto& xt = x.add_component<Text>();
        xt.text = "X";
        xt.font_size = 36.0f;
        xt.colour = kWhite;
        xt.alignment = Alignment::middle_center;
        if (!video) close.set_local_scale(glm::vec3(0.0f));  // appears after the delay
        ad.view = view.ref();
        ad.close_button = close.ref();
    }

    TestNetworkDef def_;
    std::unique_ptr<NetworkThread> thread_;
    // Ordered by id, so loads that fall due in one update raise their events in the same order on
    // each run.
    std::map<std::uint64_t, TestAd> ads_;
    Ref<Object> canvas_;
    double now_ = 0;
    std::uint64_t loads_ = 0;
};

}  // namespace

// The definition is copied into the backend, so the caller's object, or the default temporary,
// need not outlive this call.
std::unique_ptr<AdBackend> make_test_network(const TestNetworkDef& def) {
    return std::make_unique<TestNetwork>(def);
}

}  // namespace engine::ads
