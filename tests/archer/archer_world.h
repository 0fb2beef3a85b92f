// A headless world for the archer's tests: input, interface, physics, animation and null audio
// (pointer events are fed like a device's: to the Input and the interface router alike), the content library,
// and a small practice range scene: flat ground, a score board, a tree, one zombie of bones, the archer with
// its anchor and the in-level controls.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/runtime/runtime.h"
#include "archer/ArcherActions.h"
#include "archer/ArcherInput.h"
#include "archer/Arrow_Hit.h"
#include "archer/MouseLook.h"
#include "archer/SetupButtonSize.h"
#include "archer/register.h"
#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/content/content.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game_data/GlobalData.h"
#include "game_data/PlayerSettings.h"
#include "level/GameManager.h"
#include "level/Timer.h"
#include "progress/ProgressTypes.h"
#include "selection/Mission.h"
#include "selection/SelectionKeeper.h"
#include "ui/UIEvents.h"
#include "ui/register.h"
#include "zombies/register.h"

namespace archer_test {

// Step length used by `play` in any case and by `frames` and `run` unless a test passes its own;
// at 1/60 s, half a second of game time is 30 steps.
inline constexpr float kFrame = 1.0f / 60.0f;

// Keeps no flag of its own: each ArcherWorld that is built calls through to register_all_types().
inline void register_types_once() {
    register_all_types();
}

/// A practice range: "Patch_Ground" at y 0, the archer at the origin facing +z with its anchor
/// "ArrowHere" at 1.4 m (its -y, the way arrows leave, along the archer's forward), the controls of the
/// in-level canvas, a level controller and handler.
inline const char* kRange = R"({"objects": [
 {"name": "Settings", "components": [{"type": "PhysicsSettings", "gravity": [0, -10.44, 0],
   "ignoredLayerPairs": [[9, 8], [9, 9], [9, 10], [9, 11], [10, 11], [8, 8]]}]},
 {"name": "Patch_Ground", "components": [{"type": "MeshCollider", "shape": "plane", "size": [400, 0, 400]}]},
 {"name": "sd_Archer", "components": [
   {"type": "AnimatorComponent", "controller": "ArcherController", "skeleton": "archer"},
   {"type": "Body", "mass": 60, "isKinematic": true},
   {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0], "layer": 11},
   {"type": "CharacterController", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0], "stepOffset": 0.3,
    "slopeLimit": 40, "layer": 11},
   {"type": "ArcherActions", "theArrow": "Arrow", "theTrackBall": "TrackBall"},
   {"type": "MouseLook"},
   {"type": "ThirdPersonCharacter"},
   {"type": "ThirdPersonUserControl"}],
  "children": [
   {"name": "ArrowHere", "position": [0, 1.4, 0.4], "rotation": [-90, 0, 0]},
   {"name": "Main Camera", "tag": "MainCamera", "position": [0.6, 2.0, -2.6], "components": [{"type": "Camera"}]}]},
 {"name": "SoundEffect", "components": [{"type": "AudioSource", "playOnAwake": false},
   {"type": "LoadSoundEffect", "audioArrowShot": "arrow_release", "audioZombieHit": "zombie_hit"}]},
 {"name": "Music", "components": [{"type": "AudioSource", "playOnAwake": false, "volume": 1}]},
 {"name": "GameManager", "components": [{"type": "GameManager"}]},
 {"name": "UIEvents", "components": [{"type": "UIEvents"}]},
 {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
  {"name": "myArrow", "components": [{"type": "UiRect"}, {"type": "Text"}]},
  {"name": "myZombieKilled", "components": [{"type": "UiRect"}, {"type": "Text"}]},
  {"name": "AimControls", "components": [
    {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
    {"type": "SetupButtonSize"}],
   "children": [
    {"name": "BigAimButton", "components": [
      {"type": "UiRect", "sizeDelta": [100, 100]},
      {"type": "Image", "colour": "#ffffff00"},
      {"type": "Button",
       "onPress": [{"target": "sd_Archer", "operation": "ArcherAimedPlay"}],
       "onRelease": [{"target": "sd_Archer", "operation": "ArcherAimedStop"}]}]},
    {"name": "JoystickBackground", "components": [
      {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [100, 100], "sizeDelta": [220, 220]},
      {"type": "Image", "raycastTarget": false}]},
    {"name": "JoystickCnob", "components": [
      {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [100, 100], "sizeDelta": [110, 110]},
      {"type": "Image"}, {"type": "Joystick"}]},
    {"name": "PredictHit", "components": [{"type": "UiRect", "sizeDelta": [80, 80]}, {"type": "Image"}], "children": [
      {"name": "PredictHitDot", "components": [{"type": "UiRect"}]},
      {"name": "PredictHitLabel", "components": [{"type": "UiRect"}, {"type": "Text"}]}]},
    {"name": "Report", "components": [{"type": "UiRect"}, {"type": "ShowTime"}], "children": [
      {"name": "ReportLine1", "components": [{"type": "UiRect"}, {"type": "Text", "text": "first"}]},
      {"name": "ReportLine2", "components": [{"type": "UiRect"}, {"type": "Text", "text": "second"}]}]},
    {"name": "ProgressBarUI15", "scale": 0, "components": [{"type": "UiRect", "sizeDelta": [520, 36]}], "children": [
      {"name": "ProgressBack", "components": [{"type": "UiRect"}, {"type": "Image"}]},
      {"name": "ProgressFill", "components": [{"type": "UiRect"}, {"type": "Image"},
        {"type": "ProgressBar", "fill": "Canvas/AimControls/ProgressBarUI15/ProgressFill"}]}]}]}]}
]})";

/// A zombie of bare bones under `root`: every bone of the table with a kinematic body and a
/// small collider, at the depths the bone table counts, plus the walker's stand-ins.
inline const char* kZombieBones = R"({"objects": [
 {"name": "ZombieRoot", "position": [0, 0, 30], "rotation": [0, 180, 0], "components": [
   {"type": "AnimatorComponent", "controller": "NPC_ZombieController", "skeleton": "zombie"}],
  "children": [{"name": "Bip001", "position": [0, 0.98, 0], "children": [
   {"name": "Bip001 Pelvis", "components": [{"type": "Body", "isKinematic": true, "mass": 10},
      {"type": "BoxCollider", "size": [0.3, 0.2, 0.2], "layer": 8}], "children": [
     {"name": "Bip001 L Thigh", "position": [-0.1, -0.05, 0], "components": [{"type": "Body", "isKinematic": true},
        {"type": "CapsuleCollider", "radius": 0.08, "height": 0.44, "center": [0, -0.22, 0], "layer": 8}], "children": [
       {"name": "Bip001 L Calf", "position": [0, -0.44, 0], "components": [{"type": "Body", "isKinematic": true},
          {"type": "CapsuleCollider", "radius": 0.06, "height": 0.42, "center": [0, -0.21, 0], "layer": 8}]}]},
     {"name": "Bip001 R Thigh", "position": [0.1, -0.05, 0], "components": [{"type": "Body", "isKinematic": true},
        {"type": "CapsuleCollider", "radius": 0.08, "height": 0.44, "center": [0, -0.22, 0], "layer": 8}], "children": [
       {"name": "Bip001 R Calf", "position": [0, -0.44, 0], "components": [{"type": "Body", "isKinematic": true},
          {"type": "CapsuleCollider", "radius": 0.06, "height": 0.42, "center": [0, -0.21, 0], "layer": 8}]}]},
     {"name": "Bip001 Spine", "position": [0, 0.1, 0], "components": [{"type": "Body", "isKinematic": true},
        {"type": "CapsuleCollider", "radius": 0.15, "height": 0.5, "center": [0, 0.22, 0], "layer": 8}], "children": [
       {"name": "Bip001 Neck", "position": [0, 0.45, 0], "children": [
         {"name": "Bip001 Head", "position": [0, 0.1, 0], "components": [{"type": "Body", "isKinematic": true},
            {"type": "SphereCollider", "radius": 0.12, "center": [0, 0.1, 0], "layer": 8}]}]},
       {"name": "Bip001 L Clavicle", "position": [-0.04, 0.4, 0], "children": [
         {"name": "Bip001 L UpperArm", "position": [-0.15, 0, 0], "components": [{"type": "Body", "isKinematic": true},
            {"type": "CapsuleCollider", "radius": 0.05, "height": 0.28, "center": [0, -0.14, 0], "layer": 8}], "children": [
           {"name": "Bip001 L Forearm", "position": [0, -0.28, 0], "components": [{"type": "Body", "isKinematic": true},
              {"type": "CapsuleCollider", "radius": 0.045, "height": 0.26, "center": [0, -0.13, 0], "layer": 8}]}]}]},
       {"name": "Bip001 R Clavicle", "position": [0.04, 0.4, 0], "children": [
         {"name": "Bip001 R UpperArm", "position": [0.15, 0, 0], "components": [{"type": "Body", "isKinematic": true},
            {"type": "CapsuleCollider", "radius": 0.05, "height": 0.28, "center": [0, -0.14, 0], "layer": 8}], "children": [
           {"name": "Bip001 R Forearm", "position": [0, -0.28, 0], "components": [{"type": "Body", "isKinematic": true},
              {"type": "CapsuleCollider", "radius": 0.045, "height": 0.26, "center": [0, -0.13, 0], "layer": 8}]}]}]}]}]}]}]}
]})";

// Members are set up in the order they are declared, and that order matters: `world` refers to
// what `world_ptr` owns, and `input` comes from a system added to `world`. Nothing is in the scene
// until a test calls `load`, which may be called several times to put more objects into the same
// world.
struct ArcherWorld {
    // Held by pointer so that the destructor can end the world early, while the other members are
    // still there.
    std::unique_ptr<engine::World> world_ptr = std::make_unique<engine::World>();
    engine::World& world = *world_ptr;
    // Adding the input system in this initialiser makes it the first system in the world, ahead of
    // those the constructor body adds.
    engine::Input& input = world.add_system<engine::InputSystem>().input();
    // The world is handed this object's address. Members die in reverse order, so without the
    // explicit reset in the destructor the library would go before the world that points to it.
    engine::ContentLibrary library{engine::ContentLibrary::default_root()};
    // Owned by the world; null until the constructor body adds the system.
    engine::UiSystem* ui = nullptr;

    explicit ArcherWorld(glm::vec2 screen = {1920, 1080}) {
        // Registration comes before any `load`, because scene text names its components by type,
        // such as "ArcherActions".
        register_types_once();
        use_own_data_folder();
        // Done here as well as in the destructor, so that a test starts from the same state
        // whatever ran before it in the process.
        reset_class_state();
        world.set_content(&library);
        ui = &world.add_system<engine::UiSystem>(world);
        world.add_system<engine::PhysicsSystem>();
        world.add_system<engine::AnimationSystem>();
        engine::AudioSystemDef audio;
        // The tests need no sound device, yet the scene's audio sources still have a system to
        // work with.
        audio.output.null_output = true;
        world.add_system<engine::AudioSystem>(audio);
        // Has to follow the creation of the interface system, since set_screen goes through `ui`.
        set_screen(screen);
    }
    ~ArcherWorld() {
        // The world goes first, while the library still exists, and the class state is reset
        // afterwards, so whatever the components write while they are torn down is cleared too.
        // `world`, `input` and `ui` dangle from here on.
        world_ptr.reset();
        reset_class_state();
    }

    /// The player's choices come from the settings store: a folder of the test run's own, never
    /// a real one. Tests set PlayerSettings::current() in memory.
    static void use_own_data_folder() {
        // Worked out once per process. The process id keeps test runs going on side by side out of
        // each other's folder, while all worlds of one process share it; nothing here empties it
        // between tests.
        static const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("deadeye_archer_range_" + std::to_string(::getpid()));
        // Does nothing when the folder is already there, so calling it for each world does no
        // harm.
        std::filesystem::create_directories(dir);
        engine::set_data_folder(dir);
    }

    // The fixed seed makes random choices repeat from run to run; the test that counts shares of
    // taunts leans on this.
    static void reset_class_state() {
        reset_run_state();
        engine::random_seed(11);
    }

    // Both receivers need the same size because each pointer event goes to both with the same
    // coordinates. Input takes whole pixels, so a fraction is cut off there: 1080.5 becomes 1080
    // for the input and stays 1080.5 for the interface.
    void set_screen(glm::vec2 size) {
        ui->set_screen_size(size);
        input.set_screen_size(static_cast<int>(size.x), static_cast<int>(size.y));
    }

    /// Builds scene text and starts it; fails the test on content errors.
    std::vector<engine::Object*> load(const std::string& text,
                                      const std::string& label = "scenes/Range.json") {
        // Errors are gathered and each is reported as a failure that does not stop the test, so
        // building goes on with the roots that were made and later checks may fail as a result.
        std::vector<engine::ContentError> errors;
        auto roots = library.build_from_text(world, text, label, false, errors);
        for (const auto& e : errors) ADD_FAILURE() << e.to_string();
        // Physics is told about the scene only after the objects are finished, so it does not meet
        // half-built ones.
        world.finish_construction(roots);
        if (auto* physics = world.get_system<engine::PhysicsSystem>()) physics->scene_loaded(world);
        return roots;
    }

    // Counts steps, not time. Tests use one or two frames to let new objects start and to let
    // destroyed ones go.
    void frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) world.step_frame(dt);
    }
    /// Runs frames until `seconds` of game time have passed.
    void run(float seconds, float dt = kFrame) {
        // The end is reckoned from the clock as it stands, so calls follow on from one another:
        // run(1.9) then run(0.2) ends about 2.1 s after the first began. The 1e-6 slack in the
        // loop keeps a rounding error from adding a whole extra frame. Game time must advance, or
        // the loop does not end.
        const double until = world.time().time + seconds;
        while (world.time().time + 1e-6 < until) world.step_frame(dt);
    }

    // Pointer events reach the Input and the interface router at the next frame, like a finger.
    void down(glm::vec2 p, std::int64_t id = 0) {
        // The same point and id go to both receivers. Separate fingers need separate ids; a move
        // or release should carry the id of its press.
        input.push(engine::InputEvent::down(p, id));
        ui->push({engine::PointerPhase::down, id, p});
    }
    void move(glm::vec2 p, std::int64_t id = 0) {
        input.push(engine::InputEvent::move(p, id));
        ui->push({engine::PointerPhase::move, id, p});
    }
    void up(glm::vec2 p, std::int64_t id = 0) {
        input.push(engine::InputEvent::up(p, id));
        ui->push({engine::PointerPhase::up, id, p});
    }
    /// Plays a script's events into both at their times, one frame at a time, for `seconds`.
    void play(engine::ScriptedInput script, float seconds) {
        // Script times count from the moment of this call, not from the start of the world, so a
        // script works the same after any warm-up.
        const double start = world.time().time;
        const double until = start + seconds;
        // The script was passed by value, so rewinding touches only this copy and the caller may
        // play the same script again.
        script.rewind();
        // Index of the next event to deliver; it only goes up, so no event is sent twice.
        std::size_t fed = 0;
        while (world.time().time + 1e-6 < until) {
            const double t = world.time().time - start;
            const auto& events = script.events();
            // Hands over all events that are due before stepping the frame. An event at 0.04 s
            // waits for the frame that starts at about 0.05 s, since the one before starts at
            // 0.033 s. The events must be in order of time, as a later one holds back those behind
            // it, and any due after the last frame starts are not delivered.
            while (fed < events.size() && events[fed].time <= t + 1e-9) {
                const engine::InputEvent& e = events[fed].event;
                switch (e.type) {
                    case engine::InputEventType::pointer_down:
                        down(e.position, e.pointer_id);
                        break;
                    case engine::InputEventType::pointer_move:
                        move(e.position, e.pointer_id);
                        break;
                    case engine::InputEventType::pointer_up:
                        up(e.position, e.pointer_id);
                        break;
                    // Kinds other than pointer events go to the input alone; the interface is fed
                    // only down, move and up.
                    default:
                        input.push(e);
                        break;
                }
                ++fed;
            }
            world.step_frame(kFrame);
        }
    }

    // Throws when the name is missing, which ends the test with a clear message instead of a null
    // access. A test that expects an object to be gone uses `world.find`, which gives null.
    engine::Object& find(const std::string& name) {
        engine::Object* o = world.find(name);
        if (!o) throw std::runtime_error("no object " + name);
        return *o;
    }
    // Fails with its own message when the object exists but lacks the component, so the two cases
    // can be told apart.
    template <class T>
    T& get(const std::string& name) {
        T* c = find(name).get_component<T>();
        if (!c) throw std::runtime_error("no component on " + name);
        return *c;
    }
    // Returns a copy, so a test can keep the string while the label changes.
    std::string text(const std::string& name) { return get<engine::Text>(name).text; }
    // Goes through the class's one static instance, so a scene with a GameManager, such as kRange,
    // has to be loaded first.
    GameManager& gm() { return *GameManager::instance; }
    ArcherActions& actions() { return get<ArcherActions>("sd_Archer"); }
};

}  // namespace archer_test
