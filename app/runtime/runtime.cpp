// One way to build a world, shared by the executable and every scene test.
//
// System order matters because the world runs systems in the order added, within each phase:
// the input frame starts before the interface routes its queued pointers; physics steps before
// navigation reads bodies; the interface's end-of-frame layout runs before the renderer reads
// the draw list; audio places its listener after everything moved. The selection keeper only
// acts when a scene unloads.
#include "app/runtime/runtime.h"

#include "ads/AdMob.h"
#include "ads/register.h"
#include "app/DemoBehaviours.h"
#include "archer/register.h"
#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "game_data/GlobalData.h"
#include "game_data/PlayerSettings.h"
#include "level/GameManager.h"
#include "level/Timer.h"
#include "level/register.h"
#include "progress/ProgressTypes.h"
#include "selection/SelectionKeeper.h"
#include "services/register.h"
#include "ui/UIEvents.h"
#include "ui/register.h"
#include "zombies/register.h"

namespace {
// Process-wide, not per world: main registers before it builds a runtime and each GameRuntime
// constructor registers again, so the later calls must do nothing.
bool registered = false;

// The ads sit below the level and its panels; what a paid video does up there is connected here.
void connect_reward_hooks() {
    // The hooks look up the instance when they run instead of capturing it now. They are set once
    // per process, while the objects they reach can come and go, so each call must allow for a
    // null instance.
    AdMob::rewardHooks.clearAllZombie = [] {
        if (GameManager* gm = GameManager::instance.get())
            gm->ClearAllZombie();
        else
            engine::log_warning("AdMob: no level to bypass");
    };
    AdMob::rewardHooks.gameOneStarWin = [] {
        if (UIEvents* ui = UIEvents::instance.get())
            ui->GameOneStarWin();
        else
            engine::log_warning("AdMob: no handler object for the one-star win");
    };
    AdMob::rewardHooks.showGetRewardPanel = [] {
        if (UIEvents* ui = UIEvents::instance.get())
            ui->ShowGetRewardPanel();
        else
            engine::log_warning("AdMob: no handler object for the arrow reward panel");
    };
    // Outside the level there is no clock to continue.
    AdMob::rewardHooks.continueLevelTimer = [] {
        // A null clock is passed over without a warning, unlike in the hooks above, because having
        // none is a normal case here.
        if (Timer* clock = Timer::instance.get()) clock->Continue();
    };
}
}  // namespace

void register_all_types() {
    if (registered) return;
    registered = true;
    // Engine modules.
    engine::register_ui_types();
    engine::register_render_types();
    engine::register_physics_types();
    engine::register_navigation_types();
    engine::register_animation_types();
    engine::register_audio_types();
    // Game folders.
    register_game_data_types();
    register_service_types();
    register_selection_types();
    register_progress_types();
    register_level_types();
    register_zombie_types();
    register_archer_types();
    register_game_ui_types();
    register_ads_types();
    connect_reward_hooks();
    demo::register_demo_types();
}

// None of these calls takes a world: they reset state kept outside it, which would otherwise carry
// over from one GameRuntime to the next in the same process. The constructor calls this before it
// installs systems or loads a scene.
void reset_run_state() {
    reset_game_data_state();
    reset_service_state();
    reset_progress_state();
    reset_selection_state();
    reset_level_state();
    reset_archer_state();
    reset_ui_state();
}

// Shared by GameRuntime and by main's content check, so both use a library with the same asset
// kinds registered.
void register_content_assets(engine::ContentLibrary& library) {
    engine::register_animation_assets(library);
    engine::register_audio_assets(library);
}

void install_systems(engine::World& world, const RuntimeDef& options) {
    // Both references are kept because the script callbacks below join these two systems.
    auto& input = world.add_system<engine::InputSystem>();
    auto& ui = world.add_system<engine::UiSystem>(world);
    // After the interface: a tap on a test ad's close button is seen the frame it lands.
    auto backend = engine::ads::make_backend(options.ads, options.test_ads);
    // An unknown network name is logged and replaced with the no-network backend, so the world
    // still gets its AdsSystem. The command line accepts only "test" and "none", so this branch is
    // for other callers.
    if (!backend) {
        engine::log_error("install_systems: no ad network '" + options.ads + "' (test or none); ads are off");
        backend = engine::ads::make_no_network();
    }
    world.add_system<engine::ads::AdsSystem>(world, std::move(backend));
    // Scripted pointers reach the controls the way fingers do (feed_window_event does the same).
    input.set_script_listener([&ui](const engine::InputEvent& e) {
        using engine::InputEventType;
        // Key events stop here, since the interface queue takes pointers only. Of the rest,
        // whatever is neither a down nor an up is passed on as a move.
        if (e.type == InputEventType::key_down || e.type == InputEventType::key_up) return;
        engine::PointerInput p;
        p.phase = e.type == InputEventType::pointer_down ? engine::PointerPhase::down
                  : e.type == InputEventType::pointer_up ? engine::PointerPhase::up
                                                         : engine::PointerPhase::move;
        p.id = e.pointer_id;
        p.position = e.position;
        ui.push(p);
    });
    // The screen size is asked for at each lookup, so a control is still located correctly after a
    // resize. The world is captured by reference and must stay at its address; GameRuntime holds
    // it through a unique_ptr.
    input.set_control_locator([&world, &ui](std::string_view name, std::string& why) {
        return engine::locate_control(world, name, ui.screen_size(), why);
    });
    world.add_system<engine::PhysicsSystem>();
    engine::NavigationDef nav;
    nav.use_cache = options.navigation_cache;
    auto& navigation = world.add_system<engine::NavigationSystem>(nav);
    navigation.set_geometry_source(
        [](engine::World& w, std::vector<glm::vec3>& vertices, std::vector<std::uint32_t>& indices) {
            const engine::TriangleSoup soup = engine::Physics::walkable_triangles(w);
            // Read before the insert, because the soup's indices count from its own first vertex.
            // With 4 vertices already in the list, base is 4 and a triangle 0, 1, 2 is appended as
            // 4, 5, 6. Taken after the insert, base would point past the new vertices.
            const auto base = static_cast<std::uint32_t>(vertices.size());
            vertices.insert(vertices.end(), soup.vertices.begin(), soup.vertices.end());
            for (std::uint32_t i : soup.indices) indices.push_back(base + i);
        });
    world.add_system<engine::AnimationSystem>();
    std::unique_ptr<engine::Renderer> renderer;
    if (options.make_renderer) renderer = options.make_renderer();
    // The system is added even when there is no factory or the factory returned null. A headless
    // run passes a null renderer here, and run_screenshot checks for that result itself once the
    // runtime is built.
    world.add_system<engine::RenderSystem>(std::move(renderer));
    // The player's quality choices hold from the first frame; the options change them live.
    PlayerSettings::current().ApplyVideo(world);
    if (options.audio) {
        engine::AudioSystemDef audio;
        audio.open_device = options.audio_device;
        // Exactly one of the two outputs is chosen: the device when audio_device is set, otherwise
        // the null output.
        audio.output.null_output = !options.audio_device;
        // Nobody hears the null output: clips there only need their lengths.
        audio.synthesise_for_null_output = false;
        // The path is fixed at this moment, so the data folder has to be set before the runtime is
        // built, as main does.
        if (options.clip_cache) audio.clip_cache_folder = engine::data_folder() / "soundcache";
        world.add_system<engine::AudioSystem>(audio);
    }
    install_selection_keeper(world);
    // Comes last because set_screen_size skips systems it can't find; called earlier, it would
    // leave those added afterwards without a size.
    set_screen_size(world, options.screen_size);
}

namespace {
// Searches depth first and stops at the first match. An inactive object rules out its whole
// subtree, so a handler on a hidden panel does not count.
bool has_back_handler(const engine::Object& o) {
    if (!o.active_in_hierarchy()) return false;
    // The match is on the registered type name, so renaming that type would silently make the back
    // key quit in every scene. A disabled component is ignored.
    for (const auto& c : o.components())
        if (c->enabled() && c->type_name() == "EscapeEvent") return true;
    for (const engine::Object* child : o.children())
        if (has_back_handler(*child)) return true;
    return false;
}
}  // namespace

// The window loop asks this on each first press of escape: true leaves the key to the scene, false
// ends the game.
bool scene_handles_back_key(const engine::World& world) {
    for (const engine::Object* r : world.roots())
        if (has_back_handler(*r)) return true;
    return false;
}

// Keeps the renderer, interface and input on one size, as pointer positions and layout must agree.
// A size below 1 x 1 is refused before anything changes, so the three never end up split between
// old and new.
void set_screen_size(engine::World& world, glm::ivec2 pixels) {
    if (pixels.x < 1 || pixels.y < 1) {
        engine::log_error("set_screen_size: a screen needs at least 1 x 1 pixels; got " +
                          std::to_string(pixels.x) + " x " + std::to_string(pixels.y));
        return;
    }
    if (auto* render = engine::RenderSystem::of(world)) render->set_target_size(pixels);
    if (auto* ui = world.get_system<engine::UiSystem>()) ui->set_screen_size(glm::vec2(pixels));
    if (auto* input = engine::InputSystem::of(world)) input->input().set_screen_size(pixels.x, pixels.y);
}

// ---------------------------------------------------------------------------------------------
// Input

engine::Key to_key(engine::WindowKey key, int key_code) {
    using engine::Key;
    using engine::WindowKey;
    // Named keys return from the switch; only WindowKey::other falls through to the character
    // ranges below.
    switch (key) {
        case WindowKey::left:
            return Key::left;
        case WindowKey::right:
            return Key::right;
        case WindowKey::up:
            return Key::up;
        case WindowKey::down:
            return Key::down;
        case WindowKey::shift:
            return Key::left_shift;
        case WindowKey::c:
            return Key::c;
        case WindowKey::z:
            return Key::z;
        case WindowKey::x:
            return Key::x;
        case WindowKey::escape:
            return Key::escape;
        case WindowKey::f11:
            return Key::f11;
        case WindowKey::space:
            return Key::space;
        case WindowKey::enter:
            return Key::enter;
        case WindowKey::other:
            break;
    }
    // Printable keys carry their lower-case character as the platform's key code.
    if (key_code >= 'a' && key_code <= 'z')
        return static_cast<Key>(static_cast<int>(Key::a) + (key_code - 'a'));
    // Works by offset, so the digit and letter enumerators must each stay consecutive: '7' gives
    // num0 + 7, and 'd' gives a + 3.
    if (key_code >= '0' && key_code <= '9')
        return static_cast<Key>(static_cast<int>(Key::num0) + (key_code - '0'));
    return Key::unknown;
}

// Returns whether the event was taken up. A world lacking one of the two systems still serves the
// other for pointers, while keys need the input system.
bool feed_window_event(engine::World& world, const engine::WindowEvent& e) {
    using engine::WindowEventType;
    engine::InputSystem* input = engine::InputSystem::of(world);
    auto* ui = world.get_system<engine::UiSystem>();
    switch (e.type) {
        case WindowEventType::finger_down:
        case WindowEventType::finger_move:
        case WindowEventType::finger_up: {
            const bool down = e.type == WindowEventType::finger_down;
            const bool up = e.type == WindowEventType::finger_up;
            if (input) {
                // The same pointer goes to both queues with the same id and position: game code
                // reads it from the input system and controls get it from the interface. The id
                // keeps simultaneous fingers apart.
                input->input().push(down ? engine::InputEvent::down(e.position, e.id)
                                    : up ? engine::InputEvent::up(e.position, e.id)
                                         : engine::InputEvent::move(e.position, e.id));
            }
            if (ui) {
                engine::PointerInput p;
                p.phase = down ? engine::PointerPhase::down
                          : up ? engine::PointerPhase::up
                               : engine::PointerPhase::move;
                p.id = e.id;
                p.position = e.position;
                ui->push(p);
            }
            return input || ui;
        }
        case WindowEventType::key_down:
        case WindowEventType::key_up: {
            const engine::Key k = to_key(e.key, e.key_code);
            // Auto-repeat is dropped, so holding a key gives one down and later one up. Keys that
            // to_key can't map are dropped too.
            if (!input || k == engine::Key::unknown || e.repeat) return false;
            input->input().push(e.type == WindowEventType::key_down ? engine::InputEvent::key_down(k)
                                                                    : engine::InputEvent::key_up(k));
            return true;
        }
        case WindowEventType::resize:
            if (e.size.x < 1 || e.size.y < 1) return false;  // minimised
            set_screen_size(world, e.size);
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// GameRuntime

GameRuntime::GameRuntime(const RuntimeDef& options, std::filesystem::path content_root)
    : library_(std::move(content_root)), world_(std::make_unique<engine::World>()) {
    // The order matters: types and asset kinds are registered before any scene can be loaded, and
    // leftover state is cleared before the systems are installed.
    register_all_types();
    reset_run_state();
    register_content_assets(library_);
    // The world gets a plain pointer to library_, so the library has to outlive it.
    world_->set_content(&library_);
    install_systems(*world_, options);
}

GameRuntime::~GameRuntime() {
    world_.reset();  // before the library its objects came from
}

bool GameRuntime::load(std::string_view scene) {
    return world_->load_scene(scene);
}

int GameRuntime::run_frames(int frames, float dt) {
    int run = 0;
    // Quit is checked before each step, so the frame that asks for it still counts: with 600
    // frames asked and a quit during the tenth, the result is 10. Zero or negative frames run
    // nothing and return 0.
    for (; run < frames && !world_->quit_requested(); ++run) world_->step_frame(dt);
    return run;
}
