// The game's runtime: every type a scene file may name, and the systems every world gets, in
// one place, so the executable, the scene tests and the benchmarks build worlds the same way.
// Also the input system and the window-event conversion the windowed loop uses.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/ads/ads.h"
#include "engine/content/content.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

/// How a world is set up.
struct RuntimeDef {
    glm::ivec2 screen_size{1280, 720};  ///< pixels: render target, canvases and pointer axes
    /// Makes the renderer (a GlRenderer once a window's context is current); null or a null
    /// result gives a NullRenderer.
    std::function<std::unique_ptr<engine::Renderer>()> make_renderer;
    bool audio = true;             ///< an audio system at all (tests that do not listen skip it)
    bool audio_device = false;     ///< the SDL audio device (null output when none opens)
    bool navigation_cache = true;  ///< keep built navigation meshes in the data folder
    bool clip_cache = true;        ///< keep synthesised sound clips in the data folder
    /// The ad network: "test" (offline test ads drawn over the game) or "none" (every load fails).
    std::string ads = "test";
    engine::ads::TestNetworkDef test_ads;  ///< how the test network fills and times its ads
};

/// Registers every component and behaviour type for scene files: the engine's and the game's.
/// Safe to call more than once (later calls do nothing).
void register_all_types();

/// The run-state reset: every game folder's class-level state back to its values at process
/// start (instances, selection records, GlobalData, the archer's flags ...). The runtime calls
/// it when it starts; every test fixture calls it too.
void reset_run_state();

/// Makes the other content kinds (sound recipes, animation controllers) known to `library`, so
/// scene files naming a missing one fail to load and --check-content reads them too.
void register_content_assets(engine::ContentLibrary& library);

/// Adds the systems in the order their phases need: input, interface, ads, physics, navigation,
/// animation, render, audio, selection keeper. Call once, before loading a scene.
void install_systems(engine::World& world, const RuntimeDef& options = {});

/// True when the scene decides what the back key (Escape) does: an active, enabled
/// "EscapeEvent" behaviour is in it. Otherwise the windowed game quits on it.
bool scene_handles_back_key(const engine::World& world);

/// Sets the screen size of everything that reads it (render target, canvases, pointer axes).
/// Sizes below 1 pixel are refused (logged).
void set_screen_size(engine::World& world, glm::ivec2 pixels);

// ---------------------------------------------------------------------------------------------
// Input

/// The engine key of a window key; letters and digits come by their key code. unknown for
/// keys the game does not read.
engine::Key to_key(engine::WindowKey key, int key_code);

/// Hands one window event to the world: fingers (touches, and the left mouse button acting as
/// one) to both the Input and the UiSystem pointer router, keys to the Input, a resize to
/// set_screen_size. Other events are ignored. Returns true when the event was used.
bool feed_window_event(engine::World& world, const engine::WindowEvent& event);

// ---------------------------------------------------------------------------------------------
// A ready world

/// A content library and a world with every system installed, for the executable and tests:
///     GameRuntime rt;                 // headless: NullRenderer, null audio
///     rt.load("Showcase");
///     rt.run_frames(3);
class GameRuntime {
public:
    explicit GameRuntime(const RuntimeDef& options = {},
                         std::filesystem::path content_root = engine::ContentLibrary::default_root());
    ~GameRuntime();
    GameRuntime(const GameRuntime&) = delete;
    GameRuntime& operator=(const GameRuntime&) = delete;

    engine::World& world() { return *world_; }
    engine::ContentLibrary& content() { return library_; }
    engine::RenderSystem& render() { return *engine::RenderSystem::of(*world_); }
    engine::UiSystem& ui() { return *world_->get_system<engine::UiSystem>(); }
    engine::Input& input() { return engine::InputSystem::of(*world_)->input(); }

    /// Loads a scene now. False (logged) when it cannot.
    bool load(std::string_view scene);
    /// Runs `frames` frames of `dt` seconds each, stopping early when the game quits.
    /// Returns the frames run.
    int run_frames(int frames, float dt = 1.0f / 60.0f);

private:
    engine::ContentLibrary library_;
    std::unique_ptr<engine::World> world_;
};
