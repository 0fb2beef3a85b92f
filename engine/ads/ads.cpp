/*
 * Carries calls from ad objects to a backend and brings its events back to the game's handlers. An
 * ad registers in a shared Hub under a fresh id, and its released and loaded flags decide which
 * calls reach the backend. The backend answers by posting events with that id into the Hub's
 * queue. Once a frame the system updates and syncs the backend, empties the queue and has the Hub
 * find each event's ad, change its loaded flag and run the matching handler.
 */
#include "engine/ads/ads.h"

#include <unordered_map>

// Design notes.
//
// The ad objects the game holds and the service they report to meet in a Hub that the system
// owns and the objects see through weak pointers, so an ad object kept past its world's end is
// harmless. Ids are never reused: an event for a released ad finds nothing and is dropped.
//
// Delivery happens only in AdsSystem::begin_frame, on the game thread, so a handler never runs
// inside a backend call or on a network thread: a handler may load, show or release ads freely.
// Events are looked up one at a time, so one released by an earlier handler of the same frame
// gets nothing more.

namespace engine::ads {

namespace detail {
// The system holds the strong reference and each ad locks a weak one for the length of a call. The
// map owns nothing, so an ad has to leave it before it dies; AdHandle's destructor sees to that.
struct Hub {
    std::unique_ptr<AdBackend> backend;
    AdEventQueue queue;
    std::unordered_map<std::uint64_t, AdHandle*> ads;
    std::uint64_t next_id = 1;

    // The flag changes before the handler runs, so an on_loaded handler can call show() at once
    // and pass the check in start_show. The handler may destroy the ad, so nothing may touch it
    // after ad.deliver returns.
    void deliver(const AdEvent& event) {
        auto it = ads.find(event.ad);
        if (it == ads.end()) return;
        AdHandle& ad = *it->second;
        if (event.kind == AdEventKind::loaded) ad.loaded_ = true;
        if (event.kind == AdEventKind::failed_to_load) ad.loaded_ = false;
        ad.deliver(event);
    }
};
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Plain values

AdRequestBuilder& AdRequestBuilder::add_keyword(std::string keyword) {
    request_.keywords.push_back(std::move(keyword));
    return *this;
}

void AdEventQueue::post(AdEvent event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

// Swaps in an empty vector under the lock, so the lock is free again before handlers run. Events
// posted meanwhile wait for the next take.
std::vector<AdEvent> AdEventQueue::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
}

std::string_view to_string(AdFormat format) {
    switch (format) {
        case AdFormat::rewarded_video:
            return "rewarded_video";
        case AdFormat::interstitial:
            return "interstitial";
        case AdFormat::banner:
            return "banner";
    }
    return "?";
}

std::string_view to_string(AdEventKind kind) {
    switch (kind) {
        case AdEventKind::loaded:
            return "loaded";
        case AdEventKind::failed_to_load:
            return "failed_to_load";
        case AdEventKind::opening:
            return "opening";
        case AdEventKind::started:
            return "started";
        case AdEventKind::rewarded:
            return "rewarded";
        case AdEventKind::closed:
            return "closed";
        case AdEventKind::left_application:
            return "left_application";
    }
    return "?";
}

std::string_view to_string(AdPosition position) {
    switch (position) {
        case AdPosition::top:
            return "top";
        case AdPosition::bottom:
            return "bottom";
        case AdPosition::top_left:
            return "top left";
        case AdPosition::top_right:
            return "top right";
        case AdPosition::bottom_left:
            return "bottom left";
        case AdPosition::bottom_right:
            return "bottom right";
        case AdPosition::center:
            return "centre";
    }
    return "?";
}

std::optional<TestFill> parse_test_fill(std::string_view name) {
    if (name == "always") return TestFill::always;
    if (name == "never") return TestFill::never;
    if (name == "alternate") return TestFill::alternate;
    if (name == "slow") return TestFill::slow;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// No network

namespace {
class NoNetwork final : public AdBackend {
public:
    std::string_view name() const override { return "none"; }
    void start(World&, AdEventQueue& events) override { events_ = &events; }
    void initialize(std::string_view) override {}
    // Posts the failure instead of reporting it from inside the call, so the handler runs in the
    // next begin_frame. start() must have set the queue first; AdsSystem's constructor does so.
    void load(const AdLoad& load) override {
        AdEvent e;
        e.ad = load.ad;
        e.kind = AdEventKind::failed_to_load;
        e.message = "No ad network in this build";
        events_->post(std::move(e));
    }
    void show(std::uint64_t) override {}
    void hide(std::uint64_t) override {}
    void release(std::uint64_t) override {}

private:
    AdEventQueue* events_ = nullptr;
};
}  // namespace

std::unique_ptr<AdBackend> make_no_network() {
    return std::make_unique<NoNetwork>();
}

std::unique_ptr<AdBackend> make_backend(std::string_view name, const TestNetworkDef& test) {
    if (name == "test") return make_test_network(test);
    if (name == "none") return make_no_network();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Ad objects

AdHandle::AdHandle(std::weak_ptr<detail::Hub> hub, AdFormat format) : hub_(std::move(hub)), format_(format) {
    // Registers this object's address, which is why handles can't be copied. With the hub already
    // gone the id stays 0 and later calls do nothing.
    if (auto h = hub_.lock()) {
        id_ = h->next_id++;
        h->ads[id_] = this;
    }
}

AdHandle::~AdHandle() {
    // Removes the map's pointer but doesn't tell the backend; interstitials and banners have done
    // that through release() by now. Erasing an id that is already out does nothing.
    if (auto h = hub_.lock()) h->ads.erase(id_);
}

void AdHandle::start_load(const AdRequest& request, std::string_view ad_unit_id, AdSize size,
                          AdPosition position) {
    auto h = hub_.lock();
    if (!h || released_) return;
    loaded_ = false;
    AdLoad l;
    l.ad = id_;
    l.format = format_;
    l.ad_unit_id = std::string(ad_unit_id);
    l.request = request;
    l.size = size;
    l.position = position;
    h->backend->load(l);
}

// For an interstitial, the first show() after a loaded event gives true and a second gives false
// until another loaded event. A banner keeps its flag, so hide() and show() can alternate on one
// load.
bool AdHandle::start_show() {
    auto h = hub_.lock();
    if (!h || released_ || !loaded_) return false;
    if (format_ != AdFormat::banner) loaded_ = false;  // a full-screen ad is used up by showing it
    h->backend->show(id_);
    return true;
}

// Doesn't ask for a loaded ad: a banner may be reloading, with its flag down, while it is still on
// screen.
void AdHandle::backend_hide() {
    auto h = hub_.lock();
    if (h && !released_) h->backend->hide(id_);
}

void AdHandle::backend_release() {
    if (released_) return;
    // Set before anything else, so a second release, such as the destructor's after an explicit
    // one, returns at the top. It is set even when the hub has gone.
    released_ = true;
    loaded_ = false;
    if (auto h = hub_.lock()) {
        h->backend->release(id_);
        h->ads.erase(id_);
    }
}

namespace {
// By value: a handler may release or destroy the very ad it belongs to (the interstitial's closed
// handler loads the next one), and the copy keeps its captures alive until it returns.
template <class... Args, class F>
void call(F handler, Args&&... args) {
    // An unset handler is skipped. The arguments refer into the event, which lives in
    // begin_frame's batch and not in the ad, so they stay valid even if the handler destroys the
    // ad.
    if (handler) handler(std::forward<Args>(args)...);
}
}  // namespace

RewardBasedVideoAd::RewardBasedVideoAd(std::weak_ptr<detail::Hub> hub)
    : AdHandle(std::move(hub), AdFormat::rewarded_video) {}

void RewardBasedVideoAd::load(const AdRequest& request, std::string_view ad_unit_id) {
    start_load(request, ad_unit_id, AdSize::full_width_adaptive, AdPosition::center);
}

void RewardBasedVideoAd::show() {
    start_show();
}

// Hub::deliver has already brought the loaded flag up to date. Each case ends right after its
// handler, since this object may no longer exist by then.
void RewardBasedVideoAd::deliver(const AdEvent& e) {
    switch (e.kind) {
        case AdEventKind::loaded:
            call(on_loaded);
            break;
        case AdEventKind::failed_to_load:
            call(on_failed_to_load, e.message);
            break;
        case AdEventKind::opening:
            call(on_opening);
            break;
        case AdEventKind::started:
            call(on_started);
            break;
        case AdEventKind::rewarded:
            call(on_rewarded, e.reward);
            break;
        case AdEventKind::closed:
            call(on_closed);
            break;
        case AdEventKind::left_application:
            call(on_left_application);
            break;
    }
}

InterstitialAd::InterstitialAd(std::weak_ptr<detail::Hub> hub, std::string ad_unit_id)
    : AdHandle(std::move(hub), AdFormat::interstitial), ad_unit_id_(std::move(ad_unit_id)) {}

InterstitialAd::~InterstitialAd() {
    release();
}

void InterstitialAd::load(const AdRequest& request) {
    start_load(request, ad_unit_id_, AdSize::full_width_adaptive, AdPosition::center);
}

void InterstitialAd::show() {
    start_show();
}

void InterstitialAd::release() {
    backend_release();
}

void InterstitialAd::deliver(const AdEvent& e) {
    switch (e.kind) {
        case AdEventKind::loaded:
            call(on_loaded);
            break;
        case AdEventKind::failed_to_load:
            call(on_failed_to_load, e.message);
            break;
        case AdEventKind::opening:
            call(on_opening);
            break;
        case AdEventKind::closed:
            call(on_closed);
            break;
        case AdEventKind::left_application:
            call(on_left_application);
            break;
        default:
            break;  // not an interstitial's event
    }
}

BannerView::BannerView(std::weak_ptr<detail::Hub> hub, std::string ad_unit_id, AdSize size,
                       AdPosition position)
    : AdHandle(std::move(hub), AdFormat::banner),
      ad_unit_id_(std::move(ad_unit_id)),
      size_(size),
      position_(position) {}

BannerView::~BannerView() {
    release();
}

void BannerView::load(const AdRequest& request) {
    start_load(request, ad_unit_id_, size_, position_);
}

void BannerView::show() {
    start_show();
}

void BannerView::hide() {
    backend_hide();
}

void BannerView::release() {
    backend_release();
}

void BannerView::deliver(const AdEvent& e) {
    switch (e.kind) {
        case AdEventKind::loaded:
            call(on_loaded);
            break;
        case AdEventKind::failed_to_load:
            call(on_failed_to_load, e.message);
            break;
        case AdEventKind::opening:
            call(on_opening);
            break;
        case AdEventKind::closed:
            call(on_closed);
            break;
        case AdEventKind::left_application:
            call(on_left_application);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// The service

AdsSystem::AdsSystem(World& world, std::unique_ptr<AdBackend> backend)
    : hub_(std::make_shared<detail::Hub>()) {
    // A null backend becomes the failing one, so the pointer is set for the system's whole life
    // and backend_name() and backend() can use it unchecked. start() comes before any ad exists,
    // so no load can precede it.
    hub_->backend = backend ? std::move(backend) : make_no_network();
    hub_->backend->start(world, hub_->queue);
    rewarded_ = std::make_unique<RewardBasedVideoAd>(hub_);
}

AdsSystem::~AdsSystem() {
    // The order matters. The rewarded ad unregisters while the hub is alive. The backend goes
    // before the queue because its thread may still post: left to the hub, members would be
    // destroyed in reverse order and the queue would go first.
    rewarded_.reset();
    // Ads the game still holds see the hub go and fall silent; the backend stops its thread.
    hub_->ads.clear();
    hub_->backend.reset();
}

AdsSystem* AdsSystem::of(const World& world) {
    return world.get_system<AdsSystem>();
}

std::string_view AdsSystem::backend_name() const {
    return hub_->backend->name();
}

AdBackend& AdsSystem::backend() {
    return *hub_->backend;
}

// The flag is only reported through initialized(); start_load doesn't consult it, so a load
// reaches the backend whether or not this was called.
void AdsSystem::initialize(std::string_view app_id) {
    initialized_ = true;
    hub_->backend->initialize(app_id);
}

std::unique_ptr<InterstitialAd> AdsSystem::create_interstitial(std::string ad_unit_id) {
    return std::make_unique<InterstitialAd>(hub_, std::move(ad_unit_id));
}

std::unique_ptr<BannerView> AdsSystem::create_banner(std::string ad_unit_id, AdSize size,
                                                     AdPosition position) {
    return std::make_unique<BannerView>(hub_, std::move(ad_unit_id), size, position);
}

void AdsSystem::begin_frame(World& world) {
    // update() decides what is due, sync() waits until those events are queued, and only then is
    // the queue taken. Taking it sooner would let thread timing push an event into the next frame.
    hub_->backend->update(world);
    hub_->backend->sync();
    for (const AdEvent& e : hub_->queue.take()) {
        // Counts events whose ad has gone as well, since the lookup comes afterwards.
        ++delivered_;
        hub_->deliver(e);
    }
}

}  // namespace engine::ads
