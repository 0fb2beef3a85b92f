// The animation scene components: bone posing, parameters from behaviours, root motion, the
// ragdoll hand-over, events as messages, the clip player and the scene-file fields.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/content/content.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// Steps a world with an AnimationSystem in fixed 1/60 s frames and checks what the animation
// components do to their objects: bone rotations, owner position, dialog scale and the messages
// sent to behaviours. The fixture registers the types and adds the system; a test then builds a
// rig from a skeleton, attaches an animator or clip player, sets its fields and runs it. Small
// behaviours on the same object drive parameters or record what reaches them. The last tests build
// components from JSON text instead and check the fields read or the errors reported.
constexpr float kFrame = 1.0f / 60.0f;

/// Counts the dialog events it receives by name, and runs an optional reaction.
struct EventProbe : Behaviour {
    std::vector<std::string> heard;
    std::function<void(const std::string&)> react;
    // Records before reacting, so the event is in `heard` even when the reaction switches the
    // animator off.
    void note(const std::string& e) {
        heard.push_back(e);
        if (react) react(e);
    }
    void OpenComplete() { note("OpenComplete"); }
    void CloseComplete() { note("CloseComplete"); }
    void TakeHandAxe() { note("TakeHandAxe"); }
    void ThrowAxe() { note("ThrowAxe"); }
};

/// Sets animator parameters from its per-frame step, as the game's walkers do.
struct Driver : Behaviour {
    Ref<AnimatorComponent> anim;
    int frames = 0;
    int start_moving_at = 10;
    void on_start() override { anim = object().get_component<AnimatorComponent>(); }
    // The count goes up before the comparison, so with start_moving_at 10 the first nine updates
    // leave the parameters alone and the tenth starts setting them.
    void on_update() override {
        ++frames;
        if (frames >= start_moving_at) {
            anim->set_bool("move", true);
            // The damped form moves the value only part of the way per call, so it has to be
            // repeated every frame with that frame's delta time; a single call would leave vely
            // far below 1.
            anim->set_float("vely", 1.0f, 0.1f, world().time().delta_time);
        }
    }
};

/// Takes the root motion of its object's animator, summing what it is handed.
struct RootTaker : Behaviour {
    glm::vec3 taken{0.0f};
    int calls = 0;
    // Starts true and can only turn false, so one bad frame is remembered to the end. It says
    // something only when `calls` is above zero.
    bool position_matched = true;
    // Looks the animator up at creation and uses it unchecked, so the AnimatorComponent must be
    // added to the object before this behaviour.
    void on_create() override {
        auto* anim = object().get_component<AnimatorComponent>();
        // Passing *this ties the callback to this behaviour: while it is disabled the motion goes
        // to the owner again, as the "taker_disabled" case checks.
        anim->set_root_motion_callback(*this, [this, anim](const RootMotion& m) {
            ++calls;
            taken += m.delta_position;
            // While the callback takes the motion the object itself is not moved, so its position
            // is still the one from before the frame and the delta has to be added to get the root
            // position.
            glm::vec3 expected = object().position() + anim->delta_position();
            if (glm::length(anim->root_position() - expected) > 1e-5f) position_matched = false;
        });
    }
};

void register_once() {
    // A static local is initialised once per process, so the types are registered a single time
    // however many tests call this. The strings given to message() are the event names under which
    // the probe's methods are reached.
    static bool done = [] {
        register_animation_types();
        TypeBuilder<EventProbe>("EventProbe")
            .message("OpenComplete", &EventProbe::OpenComplete)
            .message("CloseComplete", &EventProbe::CloseComplete)
            .message("TakeHandAxe", &EventProbe::TakeHandAxe)
            .message("ThrowAxe", &EventProbe::ThrowAxe);
        return true;
    }();
    (void)done;
}

/// Bone objects of `skeleton` under a new object, at their rest offsets.
Object& make_rig(World& world, const std::string& name, const Skeleton& skeleton) {
    Object& owner = world.create_object(name);
    std::vector<Object*> bones;
    for (int i = 0; i < skeleton.bone_count(); ++i) {
        // Relies on the skeleton listing parents before their children, since bones[parent] is
        // read while the list is still being filled. A bone with a negative parent index goes
        // directly under the owner.
        Object* parent = skeleton.parent(i) >= 0 ? bones[skeleton.parent(i)] : &owner;
        Object& b = world.create_object(skeleton.bone_name(i), parent);
        b.set_local_position(skeleton.rest_offset(i));
        bones.push_back(&b);
    }
    return owner;
}

// The angle in degrees of the rotation that leads from a to b; 0 when they are equal.
float angle_between(glm::quat a, glm::quat b) {
    return glm::degrees(glm::angle(glm::normalize(glm::inverse(a) * b)));
}

struct AnimatorComponentTest : ::testing::Test {
    void SetUp() override {
        set_log_console(false);
        register_once();
        world.add_system<AnimationSystem>();
    }
    void run(float seconds) {
        // Rounds instead of truncating, so that a quotient such as 29.9999 does not lose a frame;
        // run(5 * kFrame) is exactly five steps.
        int frames = static_cast<int>(std::lround(seconds / kFrame));
        for (int i = 0; i < frames; ++i) world.step_frame(kFrame);
    }
    /// A zombie rig walking straight ahead (move on, vely 1, velx 0) with root motion on.
    AnimatorComponent& walking_zombie(Object*& owner) {
        // Hands the new rig back through the reference parameter, whatever it held before. No
        // frame is stepped here, so callers can still change fields or add behaviours before the
        // animator first runs.
        owner = &make_rig(world, "Zombie", *zombie_skeleton());
        auto& anim = owner->add_component<AnimatorComponent>();
        anim.controller = {"KestrelStandardClipsController"};
        anim.skeleton = "zombie";
        anim.apply_root_motion = true;
        // Initial parameters are all given as floats, so the boolean "move" is switched on with
        // 1.0.
        anim.parameters = {{"move", 1.0f}, {"vely", 1.0f}};
        return anim;
    }
    World world;
};

TEST_F(AnimatorComponentTest, TemplateRigIsPosedFrameByFrame) {
    ContentLibrary library(ContentLibrary::default_root());
    world.set_content(&library);
    Object* zombie = world.instantiate("TestbedZombie");
    ASSERT_NE(zombie, nullptr);
    auto* anim = zombie->get_component<AnimatorComponent>();
    ASSERT_NE(anim, nullptr);
    Object* thigh = zombie->find_child("Bip001/Bip001 Pelvis/Bip001 L Thigh");
    Object* head = zombie->find_child("Bip001/Bip001 Pelvis/Bip001 Spine/Bip001 Neck/Bip001 Head");
    ASSERT_TRUE(thigh && head);
    // The animator's lookup by bare bone name must give the same object as the full path through
    // the hierarchy.
    EXPECT_EQ(anim->bone("Bip001 L Thigh"), thigh);

    std::vector<glm::quat> seen;
    for (int i = 0; i < 30; ++i) {
        world.step_frame(kFrame);
        // The pose holds what the animator computed and the object what was written to it;
        // comparing them after every step catches a bone that lags a frame behind.
        const BoneTransform* posed = anim->pose().find("Bip001 L Thigh");
        ASSERT_NE(posed, nullptr);
        EXPECT_LT(angle_between(thigh->local_rotation(), posed->rotation), 1e-3f) << "frame " << i;
        EXPECT_NEAR(glm::length(head->local_position() - anim->pose().find("Bip001 Head")->translation), 0.0f,
                    1e-6f);
        seen.push_back(thigh->local_rotation());
    }
    EXPECT_EQ(anim->current_state_name(), "Walk");
    // Guards against a pose that never changes, which would pass the loop above: frames 0 and 15
    // are a quarter of a second apart and must differ by more than 5 degrees.
    EXPECT_GT(angle_between(seen.front(), seen[15]), 5.0f) << "the thigh swings while walking";
}

TEST_F(AnimatorComponentTest, ParametersSetByBehaviourChangeTheState) {
    Object& zombie = make_rig(world, "Zombie", *zombie_skeleton());
    auto& anim = zombie.add_component<AnimatorComponent>();
    anim.controller = {"NPC_ZombieController"};
    auto& driver = zombie.add_component<Driver>();
    driver.start_moving_at = 10;

    // Five frames are below the driver's threshold of 10, so nothing has been set yet.
    run(5 * kFrame);
    EXPECT_EQ(anim.current_state_name(), "Idle");
    EXPECT_FALSE(anim.get_bool("move"));
    // By frame 35 the driver has been setting vely for about 26 frames, some 0.43 s. That is
    // several times the 0.1 s damping, enough to pass 0.9 but not to reach 1.
    run(30 * kFrame);
    EXPECT_EQ(anim.current_state_name(), "Walk");
    EXPECT_TRUE(anim.get_bool("move"));
    EXPECT_GT(anim.get_float("vely"), 0.9f) << "damped towards 1 over 0.1 s";
    EXPECT_LT(anim.get_float("vely"), 1.0f);

    // The driver goes on setting move and vely during these 0.3 s, so the throw has to take over
    // from a walk that is still being asked for.
    anim.set_trigger("Attack01");  // a boolean fired as a trigger
    run(0.3f);
    EXPECT_EQ(anim.current_state_name(), "Throw");
}

// One combination of switches and who should receive the motion. The last two fields are the
// expectations; callback_gets_motion is checked only when there is a taker.
struct RootCase {
    const char* label;
    bool apply_root_motion;
    bool callback;       // a RootTaker sets a callback
    bool taker_enabled;  // ... and stays enabled
    bool owner_moves;
    bool callback_gets_motion;
};

// GoogleTest finds this by argument-dependent lookup and prints the label where it would otherwise
// dump the struct's bytes, so it must stay in the namespace of RootCase.
void PrintTo(const RootCase& c, std::ostream* os) {
    *os << c.label;
}

class RootMotionTest : public AnimatorComponentTest, public ::testing::WithParamInterface<RootCase> {};

TEST_P(RootMotionTest, GoesToTheCallbackOrMovesTheOwner) {
    const RootCase& c = GetParam();
    Object* zombie = nullptr;
    AnimatorComponent& anim = walking_zombie(zombie);
    // Overrides the helper's `true`, and the taker is disabled right after; both happen before the
    // first frame, so no motion is handed out under the wrong setting.
    anim.apply_root_motion = c.apply_root_motion;
    RootTaker* taker = c.callback ? &zombie->add_component<RootTaker>() : nullptr;
    if (taker && !c.taker_enabled) taker->set_enabled(false);

    run(1.0f);
    const glm::vec3 moved = zombie->position();
    if (c.owner_moves) {
        EXPECT_GT(moved.z, 0.6f) << "about 1 m forward in 1 s at vely 1";
        EXPECT_LT(moved.z, 1.2f);
        EXPECT_NEAR(moved.x, 0.0f, 0.05f);
    } else {
        EXPECT_EQ(moved, glm::vec3(0.0f));
    }
    if (taker) {
        // Compares two booleans, so a taker that should get nothing must not have been called at
        // all, not merely been handed zero motion.
        EXPECT_EQ(taker->calls > 0, c.callback_gets_motion);
        if (c.callback_gets_motion) {
            EXPECT_GT(taker->taken.z, 0.6f);
            EXPECT_TRUE(taker->position_matched) << "root_position() is the position plus the world delta";
        }
    }
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores. The rows show that an enabled callback replaces the owner's movement, a
// disabled one gives it back, and with root motion off neither gets any.
INSTANTIATE_TEST_SUITE_P(Cases, RootMotionTest,
                         ::testing::Values(RootCase{"applied", true, false, false, true, false},
                                           RootCase{"taken", true, true, true, false, true},
                                           RootCase{"taker_disabled", true, true, false, true, false},
                                           RootCase{"off", false, false, false, false, false},
                                           RootCase{"off_with_taker", false, true, true, false, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(AnimatorComponentTest, RootMotionFollowsTheOwnersTurnAndScale) {
    Object* zombie = nullptr;
    walking_zombie(zombie);
    // A quarter turn about y carries +z to +x, so the walk should show up in x and leave z near 0.
    zombie->set_rotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));  // faces +x
    // Scale 2 doubles the stride, so the lower bound of 0.6 m used for the unscaled walk becomes
    // 1.2 m.
    zombie->set_local_scale(glm::vec3(2.0f));
    run(1.0f);
    EXPECT_GT(zombie->position().x, 1.2f) << "twice the stride, along its own forward";
    EXPECT_NEAR(zombie->position().z, 0.0f, 0.1f);
}

TEST_F(AnimatorComponentTest, ClearedControllerStopsPosingAndTellsListeners) {
    Object* zombie = nullptr;
    AnimatorComponent& anim = walking_zombie(zombie);
    // An empty behaviour whose only role is to own the listener, so that destroying it can end the
    // subscription.
    struct Watcher : Behaviour {};
    auto& watcher = zombie->add_component<Watcher>();
    std::vector<bool> heard;
    anim.add_controller_listener(watcher, [&](AnimatorComponent& a) { heard.push_back(a.has_controller()); });

    run(0.5f);
    ASSERT_TRUE(anim.has_controller());
    EXPECT_EQ(anim.controller_name(), "KestrelStandardClipsController");
    Object* calf = anim.bone("Bip001 R Calf");
    ASSERT_NE(calf, nullptr);

    anim.clear_controller();  // the kill: the ragdoll takes over
    EXPECT_FALSE(anim.has_controller());
    EXPECT_EQ(anim.current_state_name(), "");
    // The listener was added before the first frame, yet the controller named in the field made no
    // entry when it came into use; only the clear did, and within the call itself, as no frame has
    // run since.
    EXPECT_EQ(heard, std::vector<bool>{false});
    const glm::quat limp = glm::angleAxis(glm::radians(70.0f), glm::vec3(1, 0, 0));
    // Set after the clear, so any posing that still went on would overwrite it in the next frame
    // and show up as an angle.
    calf->set_local_rotation(limp);  // as physics would
    const glm::vec3 where = zombie->position();
    run(0.5f);
    EXPECT_LT(angle_between(calf->local_rotation(), limp), 1e-4f) << "no longer posed";
    EXPECT_EQ(zombie->position(), where) << "no root motion without a controller";

    anim.clear_controller();  // no change, no news
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_TRUE(anim.set_controller("NPC_ZombieController"));
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
    // The watcher is destroyed and a frame stepped before the next clear. That clear is a real
    // change, since a controller is set again, so a listener still attached would make a third
    // entry.
    world.destroy(watcher);
    run(kFrame);
    anim.clear_controller();
    EXPECT_EQ(heard.size(), 2u) << "a destroyed listener hears nothing";
}

TEST_F(AnimatorComponentTest, WrongControllerIsRefusedWithAnError) {
    Object* zombie = nullptr;
    AnimatorComponent& anim = walking_zombie(zombie);
    LogCapture log;
    // A refused controller leaves the animator with none at all; it does not fall back to the one
    // the helper put in the field.
    EXPECT_FALSE(anim.set_controller("ArcherController"));
    EXPECT_FALSE(anim.has_controller());
    EXPECT_TRUE(
        log.contains(LogLevel::error,
                     "AnimatorComponent::set_controller: controller \"ArcherController\" animates skeleton "
                     "\"archer\", but 'Zombie' has skeleton \"zombie\"; no controller set"));
    EXPECT_FALSE(anim.set_controller("NoSuchController"));
    EXPECT_TRUE(log.contains(
        LogLevel::error,
        "AnimatorComponent::set_controller: no controller asset \"NoSuchController\" for 'Zombie'"));
    run(kFrame);  // and nothing breaks
}

TEST_F(AnimatorComponentTest, DialogEventsArriveAsMessagesAndScaleTheDialog) {
    Object& dialog = world.create_object("Dialog");
    auto& anim = dialog.add_component<AnimatorComponent>();
    anim.controller = {"DialogController"};
    auto& probe = dialog.add_component<EventProbe>();
    // As the game's dialogs do: the open animation's end disables the controller.
    probe.react = [&](const std::string& e) {
        // Switches the animator off from inside the delivery of its own event, so the component
        // must cope with being disabled at that point.
        if (e == "OpenComplete") anim.set_enabled(false);
    };

    run(0.1f);
    EXPECT_EQ(dialog.local_scale(), glm::vec3(0.0f)) << "closed dialogs sit at scale 0";
    EXPECT_EQ(anim.alpha(), 0.0f);

    // A fade of 0 s switches straight to the state, so the 0.35 s animation counts from here:
    // about 21 of the 30 frames that follow.
    anim.cross_fade("dialog_open", 0.0f);
    run(0.5f);  // the pop-in lasts 0.35 s
    EXPECT_EQ(probe.heard, std::vector<std::string>{"OpenComplete"});
    // The animator was disabled by the event at the end of the clip, and the final scale and alpha
    // must have been applied all the same.
    EXPECT_NEAR(dialog.local_scale().x, 1.0f, 1e-3f);
    EXPECT_NEAR(anim.alpha(), 1.0f, 1e-6f);
    EXPECT_FALSE(anim.enabled());
    run(0.5f);
    EXPECT_EQ(probe.heard.size(), 1u) << "a disabled controller stands still";

    // Needed before the hide, because a disabled animator does not advance and CloseComplete would
    // never come.
    anim.set_enabled(true);
    anim.cross_fade("dialog_hide", 0.0f);
    run(0.4f);
    EXPECT_EQ(probe.heard, (std::vector<std::string>{"OpenComplete", "CloseComplete"}));
    EXPECT_NEAR(dialog.local_scale().x, 0.0f, 1e-3f);
}

TEST_F(AnimatorComponentTest, ClipEventsOfAThrowReachTheObject) {
    Object* zombie = nullptr;
    AnimatorComponent& anim = walking_zombie(zombie);
    auto& probe = zombie->add_component<EventProbe>();
    run(0.2f);
    // The boolean is left on, unlike the trigger used in the earlier test, and each throw event
    // must still arrive just once within the 1.5 s.
    anim.set_bool("Attack01", true);
    run(1.5f);
    EXPECT_EQ(probe.heard, (std::vector<std::string>{"TakeHandAxe", "ThrowAxe"}));
}

TEST_F(AnimatorComponentTest, StateListenersRunBeforeRootMotion) {
    // A hook that switches root motion off for its state, as the game's state hooks do.
    ControllerLoad load = parse_controller(R"({
      "name": "HookedWalk", "skeleton": "zombie",
      "parameters": [{"name": "stop", "type": "bool"}],
      "states": [{"name": "Walk", "clip": "zombie_walk"},
                 {"name": "Still", "clip": "zombie_walk", "hooks": ["RootMotionOff"]}],
      "default_state": "Walk",
      "transitions": [{"from": "Walk", "to": "Still", "duration": 0, "conditions": [{"parameter": "stop"}]}]
    })",
                                           "HookedWalk.json");
    // Both states play the same walking clip, so only the hook's reaction can stop the movement.
    // The transition lasts 0 s, which lets the change of state fall within a single frame.
    ASSERT_TRUE(load.asset) << (load.errors.empty() ? "" : load.errors.front().text());
    Object& zombie = make_rig(world, "Zombie", *zombie_skeleton());
    auto& anim = zombie.add_component<AnimatorComponent>();
    anim.apply_root_motion = true;
    anim.set_controller(load.asset);
    struct Hook : Behaviour {};
    auto& hook = zombie.add_component<Hook>();
    std::vector<std::string> entered;
    anim.add_state_listener(hook, [&](const StateEvent& e) {
        // Events of other kinds are skipped, so `entered` lists entries only, including the one
        // into the default state at the start.
        if (e.kind != StateEventKind::enter) return;
        entered.push_back(e.state);
        for (const std::string& h : e.hooks)
            if (h == "RootMotionOff") anim.apply_root_motion = false;
    });

    run(0.5f);
    EXPECT_EQ(entered, std::vector<std::string>{"Walk"});
    const float walked = zombie.position().z;
    EXPECT_GT(walked, 0.1f);
    anim.set_bool("stop", true);
    world.step_frame(kFrame);
    EXPECT_EQ(entered, (std::vector<std::string>{"Walk", "Still"}));
    // An exact comparison is right here: the listener turns root motion off before this frame's
    // motion is applied, so nothing may be added to z. With the opposite order the frame would
    // still move the owner by one step.
    EXPECT_EQ(zombie.position().z, walked) << "the frame that enters the hooked state does not move";
    run(0.5f);
    EXPECT_EQ(zombie.position().z, walked);
}

TEST_F(AnimatorComponentTest, OnlyActiveEnabledComponentsAreStepped) {
    Object* zombie = nullptr;
    walking_zombie(zombie);
    Object& other = make_rig(world, "Other", *zombie_skeleton());
    other.add_component<AnimatorComponent>().controller = {"NPC_ZombieController"};
    run(kFrame);
    auto& system = *world.get_system<AnimationSystem>();
    EXPECT_EQ(system.animated_count(), 2u);
    zombie->set_active(false);
    // Read without stepping a frame, so the count has to follow the active flag at once.
    EXPECT_EQ(system.animated_count(), 1u);
    const glm::vec3 where = zombie->position();
    run(0.3f);
    EXPECT_EQ(zombie->position(), where);
    zombie->set_active(true);
    EXPECT_EQ(system.animated_count(), 2u);
    world.destroy(other);
    // Unlike the active flag, the destroyed object is given a frame before the count is read. The
    // same frame moves the reactivated zombie on, which the check on z relies on.
    run(kFrame);
    EXPECT_EQ(system.animated_count(), 1u);
    EXPECT_GT(zombie->position().z, where.z);
}

TEST_F(AnimatorComponentTest, MissingBonesAreReportedOnceAndSkipped) {
    Object& zombie = world.create_object("Stub");
    // Only one of the skeleton's 19 bones exists, which gives the 18 missing ones in the warning.
    world.create_object("Bip001", &zombie);
    auto& anim = zombie.add_component<AnimatorComponent>();
    anim.controller = {"NPC_ZombieController"};
    LogCapture log;
    run(0.2f);
    int warnings = 0;
    for (const LogEntry& e : log.entries())
        if (e.level == LogLevel::warning &&
            e.text.starts_with("AnimationSystem: 'Stub' lacks 18 of the 19 bones"))
            ++warnings;
    // The run covers 12 frames, so a warning repeated in each of them would be counted 12 times.
    EXPECT_EQ(warnings, 1);
    EXPECT_NE(anim.bone("Bip001"), nullptr);
    EXPECT_EQ(anim.bone("Bip001 Head"), nullptr);
}

TEST_F(AnimatorComponentTest, ClipPlayerPosesAndQueues) {
    Object& zombie = make_rig(world, "Enemy", *zombie_skeleton());
    auto& player = zombie.add_component<ClipPlayerComponent>();
    // The first string is the name the player answers to, the second the animation clip behind it.
    player.clips = {{"Run", "zombie_run"}, {"Idle", "zombie_idle"}};
    auto& probe = zombie.add_component<EventProbe>();
    EXPECT_TRUE(player.play_queued("Idle"));  // idle: starts at once
    run(0.2f);
    EXPECT_TRUE(player.is_playing("Idle"));
    Object* thigh = player.bone("Bip001 L Thigh");
    ASSERT_NE(thigh, nullptr);
    EXPECT_LT(angle_between(thigh->local_rotation(), player.pose().find("Bip001 L Thigh")->rotation), 1e-3f);

    EXPECT_TRUE(player.cross_fade("Run", 0.3f));
    // 0.5 s outlasts the 0.3 s fade, so Run must hold the full weight and Idle must no longer
    // count as playing.
    run(0.5f);
    EXPECT_TRUE(player.is_playing("Run"));
    EXPECT_FALSE(player.is_playing("Idle"));
    EXPECT_FLOAT_EQ(player.weight("Run"), 1.0f);
    EXPECT_LT(angle_between(thigh->local_rotation(), player.pose().find("Bip001 L Thigh")->rotation), 1e-3f);
    // An unknown name is refused through the return value.
    EXPECT_FALSE(player.play("Dance"));
    EXPECT_TRUE(probe.heard.empty());
}

// ---- scene files -------------------------------------------------------------------------------

std::vector<ContentError> load(World& world, ContentLibrary& library, const std::string& components,
                               std::vector<Object*>* out = nullptr) {
    std::vector<ContentError> errors;
    // Wraps the component text in a single object, so errors are reported under
    // /objects/0/components/ followed by the component's index. The text may hold several
    // components separated by commas.
    auto built = library.build_from_text(
        world, R"({"objects": [{"name": "Thing", "components": [)" + components + "]}]}", "scenes/T.json",
        false, errors);
    // Completes the built objects without stepping the world, so what the tests read afterwards
    // comes from the fields alone.
    for (Object* o : built) world.finish_construction(*o);
    if (out) *out = built;
    return errors;
}

TEST_F(AnimatorComponentTest, SceneFieldsAreRead) {
    ContentLibrary library(ContentLibrary::default_root());
    register_animation_assets(library);
    std::vector<Object*> built;
    auto errors =
        load(world, library,
             R"({"type": "AnimatorComponent", "controller": "ArcherController", "skeleton": "archer",
                           "applyRootMotion": true, "speed": 0.5, "parameters": {"isAimed": true, "Forward": 0.25}},
                          {"type": "ClipPlayerComponent", "clips": [{"name": "Run", "clip": "archer_walk"},
                           {"clip": "archer_idle"}], "playAutomatically": "Run", "speed": 2})",
             &built);
    // The message is evaluated only when the assertion fails, so front() is not called on an empty
    // list.
    ASSERT_TRUE(errors.empty()) << errors.front().to_string();
    ASSERT_EQ(built.size(), 1u);
    auto* anim = built[0]->get_component<AnimatorComponent>();
    auto* player = built[0]->get_component<ClipPlayerComponent>();
    ASSERT_TRUE(anim && player);
    EXPECT_EQ(anim->skeleton, "archer");
    EXPECT_TRUE(anim->apply_root_motion);
    EXPECT_EQ(anim->speed, 0.5f);
    // No frame has been stepped, so parameters, controller and the automatically played clip must
    // all be in place once construction is finished.
    EXPECT_TRUE(anim->get_bool("isAimed"));
    EXPECT_FLOAT_EQ(anim->get_float("Forward"), 0.25f);
    EXPECT_EQ(anim->controller_name(), "ArcherController");
    EXPECT_TRUE(player->has_clip("archer_idle")) << "a clip without a name answers to its own";
    EXPECT_TRUE(player->is_playing("Run"));
    EXPECT_EQ(player->speed, 2.0f);
}

TEST_F(AnimatorComponentTest, BadSceneFieldsAreContentErrors) {
    ContentLibrary library(ContentLibrary::default_root());
    register_animation_assets(library);
    // Each row has one mistake and names the place where it is reported. When two clips clash, by
    // skeleton or by name, the error points at the later one, index 1.
    const struct {
        const char* component;
        const char* path;
        const char* message;
    } cases[] = {
        {R"({"type": "AnimatorComponent", "skeleton": "horse"})", "/objects/0/components/0/skeleton",
         "no skeleton named 'horse' (expected \"zombie\", \"archer\" or \"ui\")"},
        {R"({"type": "AnimatorComponent", "skeleton": 3})", "/objects/0/components/0/skeleton",
         "expected \"zombie\", \"archer\", \"ui\" or null, got an integer"},
        {R"({"type": "AnimatorComponent", "controller": "Nope"})", "/objects/0/components/0/controller",
         "unknown controller 'Nope'"},
        {R"({"type": "AnimatorComponent", "parameters": {"move": "yes"}})",
         "/objects/0/components/0/parameters/move", "expected true, false or a number, got a string"},
        {R"({"type": "AnimatorComponent", "parameters": [1]})", "/objects/0/components/0/parameters",
         "expected an object of parameter names to values, got an array"},
        {R"({"type": "ClipPlayerComponent", "clips": [{"clip": "zombie_moonwalk"}]})",
         "/objects/0/components/0/clips/0/clip", "no animation clip named 'zombie_moonwalk'"},
        {R"({"type": "ClipPlayerComponent", "clips": [{"clip": "zombie_run"}, {"clip": "archer_walk"}]})",
         "/objects/0/components/0/clips/1/clip",
         "clip 'archer_walk' animates skeleton 'archer', not 'zombie' like the first"},
        {R"({"type": "ClipPlayerComponent", "clips": [{"clip": "zombie_run", "loop": true}]})",
         "/objects/0/components/0/clips/0/loop", "unknown key 'loop'"},
        {R"({"type": "ClipPlayerComponent", "clips": [{"name": "A", "clip": "zombie_run"}, {"name": "A", "clip": "zombie_idle"}]})",
         "/objects/0/components/0/clips/1/name", "the name 'A' is used twice"},
        {R"({"type": "ClipPlayerComponent", "clips": "zombie_run"})", "/objects/0/components/0/clips",
         "expected an array of {\"name\": ..., \"clip\": ...}, got a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.component);
        std::vector<Object*> built;
        auto errors = load(world, library, c.component, &built);
        EXPECT_TRUE(built.empty()) << "a broken file builds nothing";
        // Exactly one error also means that a bad field must not set off further ones. The
        // assertion stops the test before errors[0] is read from an empty list.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].path, c.path);
        EXPECT_EQ(errors[0].message, c.message);
    }
}

TEST_F(AnimatorComponentTest, ControllerFilesPassTheChecker) {
    ContentLibrary library(ContentLibrary::default_root());
    register_animation_assets(library);
    // rfind with position 0 matches only at the start of the string, so this fails just for errors
    // in files under animation/; errors elsewhere in the content are passed over.
    for (const ContentError& e : library.check_all())
        EXPECT_TRUE(e.file.rfind("animation/", 0) != 0) << e.to_string();
}

}  // namespace
}  // namespace engine
