// The advertising SDK as the game calls it: initialise; one rewarded-video object; interstitials
// and banners created for an ad unit; their events; a request builder. A backend serves the ads:
// `test`, an offline network that draws clearly labelled test ads over the game with our own
// interface, and `none`, where every load fails. Backends may raise events on any thread (real
// networks do); the AdsSystem queues them and hands them to the handlers on the game thread, at
// the start of a frame, before any behaviour runs. Built on core and ui; no network library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/core.h"

namespace engine::ads {

// ---------------------------------------------------------------------------------------------
// Plain values

/// Where a banner sits. Stored as a 32-bit integer (0 to 6).
enum class AdPosition : int { top, bottom, top_left, top_right, bottom_left, bottom_right, center };

/// Banner sizes: the standard 320 x 50 strip, or the full screen width with a height fitted to
/// the screen (the adaptive size).
enum class AdSize : int { banner, full_width_adaptive };

/// What a load asks for. The game asks with no targeting.
struct AdRequest {
    std::vector<std::string> keywords;
};

/// Builds requests; `build()` with nothing added is the empty request.
class AdRequestBuilder {
public:
    AdRequestBuilder& add_keyword(std::string keyword);
    AdRequest build() const { return request_; }

private:
    AdRequest request_;
};

/// What a rewarded video pays, as the network reports it.
struct Reward {
    std::string type;
    double amount = 0;
};

enum class AdFormat : int { rewarded_video, interstitial, banner };

enum class AdEventKind : int { loaded, failed_to_load, opening, started, rewarded, closed, left_application };

/// One event of one ad, as a backend raises it.
struct AdEvent {
    std::uint64_t ad = 0;  ///< the ad's id (AdHandle::id)
    AdEventKind kind = AdEventKind::loaded;
    std::string message;  ///< failed_to_load: the network's reason
    Reward reward;        ///< rewarded
};

/// Events on their way to the game thread. post() is safe from any thread.
class AdEventQueue {
public:
    void post(AdEvent event);
    /// Everything posted so far, oldest first, and empties the queue.
    std::vector<AdEvent> take();

private:
    std::mutex mutex_;
    std::vector<AdEvent> events_;
};

// ---------------------------------------------------------------------------------------------
// Backends

/// What a backend is asked to load.
struct AdLoad {
    std::uint64_t ad = 0;
    AdFormat format = AdFormat::interstitial;
    std::string ad_unit_id;
    AdRequest request;
    AdSize size = AdSize::full_width_adaptive;  ///< banners
    AdPosition position = AdPosition::bottom;   ///< banners
};

/// A network behind the SDK operations. Every call comes on the game thread; events go into the
/// queue given to start(), from whichever thread the network likes. A phone build adds its
/// network as one more implementation of this.
class AdBackend {
public:
    virtual ~AdBackend() = default;
    virtual std::string_view name() const = 0;
    /// Once, before anything else: the world the game runs in and where events go (both outlive
    /// the backend's use of them).
    virtual void start(World& world, AdEventQueue& events) = 0;
    /// The SDK's initialisation with the application identifier (possibly empty).
    virtual void initialize(std::string_view app_id) = 0;
    /// Starts a load; its outcome is a loaded or failed_to_load event.
    virtual void load(const AdLoad& load) = 0;
    /// Shows a loaded ad (the service checks that it is).
    virtual void show(std::uint64_t ad) = 0;
    /// Takes a banner off the screen; it may be shown again.
    virtual void hide(std::uint64_t ad) = 0;
    /// Forgets the ad: no more events for it, nothing of it on screen.
    virtual void release(std::uint64_t ad) = 0;
    /// Once a frame on the game thread, before events are handed out: timers and drawing.
    virtual void update(World&) {}
    /// Returns once every event the backend has decided to raise so far is in the queue. Keeps
    /// fixed-step runs repeatable however the network thread is scheduled.
    virtual void sync() {}
};

/// How the test network fills requests.
enum class TestFill : int {
    always,     ///< every load succeeds
    never,      ///< every load fails ("no fill")
    alternate,  ///< the 2nd, 4th, ... load fails
    slow,       ///< every load succeeds, after slow_load_seconds
};
/// "always", "never", "alternate" or "slow"; nothing for other names.
std::optional<TestFill> parse_test_fill(std::string_view name);

struct TestNetworkDef {
    TestFill fill = TestFill::always;
    float load_seconds = 0.5f;         ///< real seconds from load to its event
    float slow_load_seconds = 8.0f;    ///< the same with TestFill::slow
    float video_seconds = 5.0f;        ///< length of a rewarded "video"
    float close_delay_seconds = 2.0f;  ///< an interstitial's close button appears after this
    int canvas_sort_order = 30000;     ///< test ads draw and take touches above the game
};

/// The offline test network. Its events come from its own thread. Ads are drawn on a canvas of
/// their own ("TestAdCanvas", kept across scene loads): an interstitial card whose close button
/// ("TestAdClose") appears after close_delay_seconds; a rewarded video with a countdown and a
/// close button from the start (closing before the end pays nothing; the end raises the reward
/// of 10 "coins"); a banner strip at its position, taking touches only on itself.
std::unique_ptr<AdBackend> make_test_network(const TestNetworkDef& def = {});
/// No network: every load fails with a message, nothing is ever shown.
std::unique_ptr<AdBackend> make_no_network();
/// "test" or "none"; null for other names.
std::unique_ptr<AdBackend> make_backend(std::string_view name, const TestNetworkDef& test = {});

// ---------------------------------------------------------------------------------------------
// The SDK's ad objects

namespace detail {
struct Hub;
}

/// What the three ad objects share: an id, the loaded state and the service they belong to.
/// Handlers run on the game thread only. An object whose service has gone does nothing.
class AdHandle {
public:
    virtual ~AdHandle();
    AdHandle(const AdHandle&) = delete;
    AdHandle& operator=(const AdHandle&) = delete;

    std::uint64_t id() const { return id_; }
    AdFormat format() const { return format_; }
    /// True after a loaded event, until a failed load, a new load or (not for banners) a show.
    bool is_loaded() const { return loaded_; }

protected:
    AdHandle(std::weak_ptr<detail::Hub> hub, AdFormat format);
    void start_load(const AdRequest& request, std::string_view ad_unit_id, AdSize size, AdPosition position);
    bool start_show();
    void backend_hide();
    void backend_release();

private:
    friend struct detail::Hub;
    virtual void deliver(const AdEvent& event) = 0;
    std::weak_ptr<detail::Hub> hub_;
    std::uint64_t id_ = 0;
    AdFormat format_;
    bool loaded_ = false;
    bool released_ = false;
};

/// The SDK's single rewarded-video object (AdsSystem::rewarded_video) and its seven events.
class RewardBasedVideoAd final : public AdHandle {
public:
    std::function<void()> on_loaded;
    std::function<void(const std::string& message)> on_failed_to_load;
    std::function<void()> on_opening;
    std::function<void()> on_started;
    std::function<void(const Reward& reward)> on_rewarded;
    std::function<void()> on_closed;
    std::function<void()> on_left_application;

    explicit RewardBasedVideoAd(std::weak_ptr<detail::Hub> hub);
    void load(const AdRequest& request, std::string_view ad_unit_id);
    /// Shows it when loaded; otherwise nothing happens and nothing is queued.
    void show();

private:
    void deliver(const AdEvent& event) override;
};

/// A full-screen ad for one ad unit and its five events.
class InterstitialAd final : public AdHandle {
public:
    std::function<void()> on_loaded;
    std::function<void(const std::string& message)> on_failed_to_load;
    std::function<void()> on_opening;
    std::function<void()> on_closed;
    std::function<void()> on_left_application;

    InterstitialAd(std::weak_ptr<detail::Hub> hub, std::string ad_unit_id);
    const std::string& ad_unit_id() const { return ad_unit_id_; }
    void load(const AdRequest& request);
    /// Shows it when loaded; otherwise nothing happens.
    void show();
    /// Off the screen and forgotten; later calls do nothing. The destructor does it too.
    void release();
    ~InterstitialAd() override;

private:
    void deliver(const AdEvent& event) override;
    std::string ad_unit_id_;
};

/// A banner for one ad unit at a position, and its five events.
class BannerView final : public AdHandle {
public:
    std::function<void()> on_loaded;
    std::function<void(const std::string& message)> on_failed_to_load;
    std::function<void()> on_opening;
    std::function<void()> on_closed;
    std::function<void()> on_left_application;

    BannerView(std::weak_ptr<detail::Hub> hub, std::string ad_unit_id, AdSize size, AdPosition position);
    const std::string& ad_unit_id() const { return ad_unit_id_; }
    AdSize size() const { return size_; }
    AdPosition position() const { return position_; }
    void load(const AdRequest& request);
    /// Puts it on the screen when loaded.
    void show();
    void hide();
    /// Off the screen and forgotten; later calls do nothing. The destructor does it too.
    void release();
    ~BannerView() override;

private:
    void deliver(const AdEvent& event) override;
    std::string ad_unit_id_;
    AdSize size_;
    AdPosition position_;
};

// ---------------------------------------------------------------------------------------------
// The service

/// The SDK entry point of a world: owns the backend, the event queue and the rewarded-video
/// object; creates interstitials and banners. Its begin_frame step updates the backend, waits for
/// it to sync, then delivers every queued event in order on the game thread. Add it after the
/// UiSystem: `world.add_system<AdsSystem>(world, make_test_network())`.
class AdsSystem final : public System {
public:
    AdsSystem(World& world, std::unique_ptr<AdBackend> backend);
    ~AdsSystem() override;

    /// The world's system, or null.
    static AdsSystem* of(const World& world);

    std::string_view backend_name() const;
    AdBackend& backend();

    /// The SDK's initialisation; later calls are passed on as well (the network decides).
    void initialize(std::string_view app_id);
    bool initialized() const { return initialized_; }

    /// The single rewarded-video object.
    RewardBasedVideoAd& rewarded_video() { return *rewarded_; }
    std::unique_ptr<InterstitialAd> create_interstitial(std::string ad_unit_id);
    std::unique_ptr<BannerView> create_banner(std::string ad_unit_id, AdSize size, AdPosition position);

    /// Events delivered so far (for tools and tests).
    std::int64_t delivered() const { return delivered_; }

    void begin_frame(World& world) override;

private:
    std::shared_ptr<detail::Hub> hub_;
    std::unique_ptr<RewardBasedVideoAd> rewarded_;
    bool initialized_ = false;
    std::int64_t delivered_ = 0;
};

/// Readable names ("rewarded_video", "loaded", "bottom", ...), for log lines.
std::string_view to_string(AdFormat format);
std::string_view to_string(AdEventKind kind);
std::string_view to_string(AdPosition position);

}  // namespace engine::ads
