// Animation: controller assets (parameters, states, transitions) read from
// content/animation/<Name>.json, the Animator that runs them, a simple ClipPlayer of named clips,
// and the procedural skeletons and clips of our characters and dialogs. An update yields a pose
// (bone -> local translation, rotation, scale) and a root delta; the scene components at the end
// (AnimatorComponent, ClipPlayerComponent, AnimationSystem) write them onto scene objects.
#pragma once

#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/content.h"
#include "engine/core/core.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// Skeletons. Local frame of every skeleton: +x right, +y up, +z forward, metres. Rest rotations are
// identity, so limbs hang straight down in the rest pose.

/// A bone's local transform.
struct BoneTransform {
    glm::vec3 translation{0.0f};  ///< local position in the parent's frame
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
};

struct BoneDef {
    std::string name;
    std::string parent;           ///< empty: the object that carries the animator
    glm::vec3 rest_offset{0.0f};  ///< position in the parent's frame, metres
};

struct SkeletonDef {
    std::string name;
    std::vector<BoneDef> bones;         ///< parents before children
    std::vector<std::string> channels;  ///< animated scalars besides bones ("alpha")
};

class Skeleton {
public:
    /// Returns nullptr and logs why when names repeat or a parent is unknown or listed later.
    static std::shared_ptr<const Skeleton> create(const SkeletonDef& def);

    const std::string& name() const { return name_; }
    int bone_count() const { return static_cast<int>(bones_.size()); }
    const std::string& bone_name(int bone) const { return bones_[bone].name; }
    /// Parent bone index, or -1 for a bone directly under the owner object.
    int parent(int bone) const { return parents_[bone]; }
    glm::vec3 rest_offset(int bone) const { return bones_[bone].rest_offset; }
    /// Every bone at rest (rest offset, identity rotation, unit scale), index-aligned with the bones.
    const std::vector<BoneTransform>& rest_pose() const { return rest_pose_; }
    /// Index of the bone, or -1.
    int find_bone(std::string_view name) const;
    /// Levels from the bone up to the owner object: 1 for a bone directly under it.
    int levels_up_to_root(int bone) const;
    const std::vector<std::string>& channels() const { return channels_; }
    /// Index of the channel, or -1.
    int find_channel(std::string_view name) const;

private:
    std::string name_;
    std::vector<BoneDef> bones_;
    std::vector<int> parents_;
    std::vector<BoneTransform> rest_pose_;  // built once: each sample starts from it
    std::vector<std::string> channels_;
};

/// The zombie's biped: "Bip001" under the zombie root, then "Bip001 Pelvis", "Bip001 Spine",
/// "Bip001 Neck", "Bip001 Head", clavicles, arms, hands, legs and feet (L and R).
std::shared_ptr<const Skeleton> zombie_skeleton();
/// The archer: "Archer Hips" to "Archer Head", both arms, the bow on the left hand, both legs.
std::shared_ptr<const Skeleton> archer_skeleton();
/// A dialog or interface element: one bone "self" (the animated object) and channel "alpha".
std::shared_ptr<const Skeleton> ui_skeleton();

// ---------------------------------------------------------------------------------------------
// Poses and root motion.

/// Local transforms of every bone of one skeleton, plus its channels. An empty pose (no skeleton)
/// means "write nothing": an animator without a controller asset leaves the bones to physics.
struct Pose {
    std::shared_ptr<const Skeleton> skeleton;
    std::vector<BoneTransform> bones;  ///< index-aligned with the skeleton's bones
    std::vector<float> channels;       ///< index-aligned with the skeleton's channels

    Pose() = default;
    /// The rest pose of `skeleton`: rest offsets, identity rotations, unit scales, channels 1.
    explicit Pose(std::shared_ptr<const Skeleton> skeleton);

    bool empty() const { return skeleton == nullptr; }
    /// The bone's transform, or nullptr when the pose has no such bone.
    const BoneTransform* find(std::string_view bone) const;
    /// The channel's value, or `fallback` when the pose has no such channel.
    float channel(std::string_view name, float fallback = 0.0f) const;
    /// Back to the rest pose (keeps the skeleton).
    void set_rest();
};

/// out = a blended towards b by `t` (0 gives a, 1 gives b): lerped translations, scales and
/// channels, shortest-path slerped rotations. An empty side yields the other; both empty give empty.
void blend_poses(const Pose& a, const Pose& b, float t, Pose& out);

/// Movement of the animated root over one update, in the owner's local frame at the start of it.
struct RootMotion {
    glm::vec3 delta_position{0.0f};  ///< metres; +z forward
    glm::quat delta_rotation{1.0f, 0.0f, 0.0f, 0.0f};

    /// This motion followed by `next` (next is expressed in the frame this one ends in).
    RootMotion then(const RootMotion& next) const;
    RootMotion inverse() const;
};

/// Weighted mix of two root motions (0 gives a, 1 gives b).
RootMotion blend_root_motion(const RootMotion& a, const RootMotion& b, float t);

// ---------------------------------------------------------------------------------------------
// Clips.

/// A named moment of a clip; an animator reports it when its playback passes `time`.
struct ClipEvent {
    float time = 0.0f;  ///< normalised, 0..1
    std::string name;
};

/// Where the root is at a phase of one cycle, relative to phase 0.
struct RootKey {
    glm::vec3 position{0.0f};  ///< metres, in the frame at phase 0
    float yaw_degrees = 0.0f;  ///< about +y; positive turns +z towards +x (to the right)
};

struct Clip {
    std::string name;
    std::shared_ptr<const Skeleton> skeleton;
    float duration = 1.0f;  ///< seconds for one cycle at speed 1; > 0
    bool loop = true;       ///< default wrap of states and players that play it
    std::vector<ClipEvent> events;
    /// Writes the pose at `phase` (0..1); `pose` holds the rest pose on entry.
    std::function<void(float phase, Pose& pose)> sample;
    /// Root offset since phase 0; empty: the clip stays in place.
    std::function<RootKey(float phase)> root;
};

/// Root movement of `clip` from unwrapped normalised time t0 to t1 (either order). Looping
/// playback chains whole cycles; otherwise the root stays within phase 0..1.
RootMotion clip_root_motion(const Clip& clip, double t0, double t1, bool loop);

/// Clips by name, shared by the controller assets and clip players that use them.
class ClipLibrary {
public:
    /// Adds or replaces the clip of that name. Logs and ignores a clip without a sampler,
    /// skeleton or positive duration.
    void add(Clip clip);
    /// The clip, or nullptr.
    std::shared_ptr<const Clip> find(std::string_view name) const;
    /// A skeleton some clip of the library uses, or nullptr.
    std::shared_ptr<const Skeleton> find_skeleton(std::string_view name) const;
    std::vector<std::string> names() const;

    /// The game's procedural clips (zombie_*, archer_*, ui_*, star_*).
    static const ClipLibrary& builtin();

private:
    std::vector<std::shared_ptr<const Clip>> clips_;
};

// ---------------------------------------------------------------------------------------------
// Controller assets.

enum class ParameterType { boolean, floating, integer, trigger };
/// "bool", "float", "int" or "trigger", as asset files write them.
const char* parameter_type_name(ParameterType type);

struct ParameterDef {
    std::string name;
    ParameterType type = ParameterType::boolean;
    float default_value = 0.0f;  ///< booleans 0 or 1; triggers always start clear
};

enum class ConditionMode { is_true, is_false, greater, less, equals, not_equals };

struct ConditionDef {
    int parameter = -1;  ///< index into ControllerAsset::parameters
    ConditionMode mode = ConditionMode::is_true;
    float value = 0.0f;  ///< threshold of greater, less, equals and not_equals
};

/// One clip of a state's motion; a state with several blends them by a float parameter.
struct BlendPoint {
    std::shared_ptr<const Clip> clip;
    float threshold = 0.0f;  ///< strictly increasing along the state's motion
};

struct StateDef {
    std::string name;
    std::vector<BlendPoint> motion;  ///< one clip, or a 1D blend
    int blend_parameter = -1;        ///< float parameter of a blend
    float speed = 1.0f;              ///< playback rate; negative plays backwards
    int speed_parameter = -1;        ///< float parameter multiplying `speed`, or -1
    bool loop = true;
    std::vector<ClipEvent> events;   ///< besides the clips' own events
    std::vector<std::string> hooks;  ///< names handed to state listeners ("RootMotionOff")
};

struct TransitionDef {
    int from = -1;  ///< state index, or -1 for any state
    int to = 0;
    std::vector<ConditionDef> conditions;  ///< all must hold
    float duration = 0.1f;                 ///< cross-fade, seconds
    std::optional<float> exit_time;        ///< normalised time the source must pass first
    float offset = 0.0f;                   ///< normalised start time in the destination
    bool to_self = false;                  ///< an any-state transition may restart its own target
};

struct ControllerAsset {
    std::string name;
    std::shared_ptr<const Skeleton> skeleton;
    std::vector<ParameterDef> parameters;
    std::vector<StateDef> states;
    std::vector<TransitionDef> transitions;  ///< any-state ones are tried first, then file order
    int default_state = 0;

    /// Index, or -1.
    int find_parameter(std::string_view name) const;
    int find_state(std::string_view name) const;
};

/// A problem in a content file: which file, where in it (a JSON path such as
/// `transitions[2].conditions[0].parameter`, empty for the whole file) and what is wrong.
struct AssetError {
    std::string file;
    std::string path;
    std::string message;

    /// "file: path: message".
    std::string text() const;
};

struct ControllerLoad {
    std::shared_ptr<const ControllerAsset> asset;  ///< nullptr when any error was found
    std::vector<AssetError> errors;                ///< every problem found, in file order
};

/// Reads a controller asset from JSON text; `file` names it in errors. Never throws.
ControllerLoad parse_controller(std::string_view json_text, std::string_view file,
                                const ClipLibrary& clips = ClipLibrary::builtin());
/// Reads a controller asset file; a missing file is one error. Never throws.
ControllerLoad load_controller_file(const std::string& path,
                                    const ClipLibrary& clips = ClipLibrary::builtin());
/// Folder of the controller assets: "animation" in ContentLibrary::default_root().
std::string controller_folder();
/// The asset `<controller_folder()>/<name>.json`, read once and then shared. Logs every error of a
/// broken file; nullptr when the file is missing or broken (missing files are not logged here).
std::shared_ptr<const ControllerAsset> load_controller(std::string_view name);
/// Forgets the assets read by load_controller (tests, content reloads).
void clear_controller_cache();

// ---------------------------------------------------------------------------------------------
// The Animator: a controller asset's state machine with its parameter values.

enum class StateEventKind { enter, exit };

/// A state change, for state hooks: enter when a transition to the state starts, exit when the
/// cross-fade away from it ends (or at once for play).
struct StateEvent {
    StateEventKind kind = StateEventKind::enter;
    std::string state;
    std::vector<std::string> hooks;
};

struct AnimatorDef {
    std::shared_ptr<const ControllerAsset> controller;  ///< none: inert
    float speed = 1.0f;                                 ///< playback rate of the whole machine
    bool apply_root_motion = false;
};

class Animator {
public:
    Animator() = default;
    explicit Animator(const AnimatorDef& def);

    /// Installs an asset (parameters to their defaults, the default state from its start), or none:
    /// then the animator is inert (no state, empty pose, no root motion) until an asset is set.
    /// Setting the asset already installed changes nothing.
    void set_controller(std::shared_ptr<const ControllerAsset> controller);
    const std::shared_ptr<const ControllerAsset>& controller() const { return asset_; }

    // Parameters. Unknown names and wrong types log a warning (once per name and problem) and
    // change nothing; with no asset they are silently ignored. A trigger and a boolean accept each
    // other's setters: set_trigger on a boolean sets it true, set_bool on a trigger sets or clears
    // it. So "Running" can be fired as a trigger and cleared as a flag on the same asset.
    void set_bool(std::string_view name, bool value);
    void set_float(std::string_view name, float value);
    /// Moves the value towards `target` as a critically damped follow whose smoothing time is
    /// `damp_time` seconds: after a step change the remaining gap is (1 + 2t/T) e^(-2t/T), so about
    /// 41 % at T, 9.2 % at 2T, 1.7 % at 3T, exactly for any frame times. damp_time <= 0 sets it.
    void set_float(std::string_view name, float target, float damp_time, float dt);
    void set_integer(std::string_view name, int value);
    /// Sets the trigger until a transition that tests it fires (or reset_trigger).
    void set_trigger(std::string_view name);
    void reset_trigger(std::string_view name);
    /// Boolean or trigger value; false when unknown.
    bool get_bool(std::string_view name) const;
    float get_float(std::string_view name) const;
    int get_integer(std::string_view name) const;
    bool has_parameter(std::string_view name) const;

    // Playback.
    /// Switches to the state at once (no blend) at normalised time `normalised_time`.
    /// Logs a warning and does nothing for an unknown state.
    void play(std::string_view state, float normalised_time = 0.0f);
    /// Blends to the state over `duration` seconds (0 is play). Does nothing when the state is
    /// already the one playing or being blended to. Logs a warning for an unknown state.
    void cross_fade(std::string_view state, float duration);
    /// Advances by `dt` seconds (times speed()): playback, cross-fades, transitions, pose; then
    /// the root-motion, event and state callbacks, which may call back into the animator.
    void update(float dt);

    /// The state playing (the source while a cross-fade runs); empty with no asset.
    std::string_view current_state_name() const;
    bool is_in_state(std::string_view state) const { return current_state_name() == state; }
    /// Normalised time of the current state; unwrapped, so its whole part counts finished cycles.
    float normalised_time() const;
    bool in_transition() const { return transition_.has_value(); }
    /// The destination of the running cross-fade, else empty.
    std::string_view next_state_name() const;
    /// Weight of the destination in the running cross-fade (0..1), else 0.
    float transition_weight() const;

    /// Playback rate of the whole machine (cross-fades included), 1 by default; 0 freezes it.
    void set_speed(float speed) { speed_ = speed; }
    float speed() const { return speed_; }

    /// With root motion on, each update's root delta goes to the callback if one is set (and is
    /// not applied), else to applied_root_motion() for the owner to move by. Off: discarded.
    void set_apply_root_motion(bool on) { apply_root_motion_ = on; }
    bool apply_root_motion() const { return apply_root_motion_; }
    void set_root_motion_callback(std::function<void(const RootMotion&)> callback);
    /// The last update's root delta, whoever used it.
    const RootMotion& root_delta() const { return root_delta_; }
    /// What the owner should move by after the last update: identity unless root motion is on
    /// and no callback took it.
    const RootMotion& applied_root_motion() const { return applied_root_motion_; }

    /// The last update's pose; empty with no asset.
    const Pose& pose() const { return pose_; }

    /// Clip and state events passed by the last update, in order.
    const std::vector<std::string>& fired_events() const { return fired_events_; }
    void set_event_callback(std::function<void(std::string_view event)> callback);
    void set_state_callback(std::function<void(const StateEvent&)> callback);

private:
    struct Playback {
        int state = -1;
        double time = 0.0;  // normalised, unwrapped
        bool fresh = true;  // events at the start time still due
    };
    struct Transition {
        Playback next;
        float duration = 0.0f;
        float elapsed = 0.0f;
        bool frozen_source = false;  // source is a snapshot of an interrupted blend
    };
    struct Value {
        float value = 0.0f;
        float velocity = 0.0f;  // state of the damped follow
    };

    struct BlendPick {
        int a = 0, b = 0;     // motion entries to sample
        float weight = 0.0f;  // of b
    };

    int parameter_for(std::string_view function, std::string_view name, ParameterType wanted) const;
    BlendPick pick_blend(const StateDef& state) const;
    void warn_once(std::string_view function, std::string_view name, std::string_view problem) const;
    float state_speed(int state) const;
    float state_duration(const StateDef& state, const BlendPick& pick) const;
    void advance(Playback& playback, float dt, RootMotion& root);
    void collect_events(const Playback& playback, const BlendPick& pick, double t0, double t1);
    bool conditions_hold(const TransitionDef& transition) const;
    bool exit_time_passed(const TransitionDef& transition, const Playback& source, double t0) const;
    int pick_transition(double current_t0) const;
    void start_transition(int state, float duration, float offset);
    void enter_now(int state, float normalised_time);
    void sample_state(const Playback& playback, Pose& out);
    void compute_output(Pose& out);
    void queue_state_event(StateEventKind kind, int state);
    void flush_state_events();

    std::shared_ptr<const ControllerAsset> asset_;
    std::shared_ptr<const Skeleton> skeleton_;
    std::vector<Value> values_;
    Playback current_;
    std::optional<Transition> transition_;
    Pose frozen_pose_;
    float speed_ = 1.0f;
    bool apply_root_motion_ = false;
    RootMotion root_delta_;
    RootMotion applied_root_motion_;
    Pose pose_;
    Pose scratch_a_, scratch_b_, scratch_c_;
    std::vector<std::string> fired_events_;
    std::vector<StateEvent> state_events_;
    std::function<void(const RootMotion&)> root_motion_callback_;
    std::function<void(std::string_view)> event_callback_;
    std::function<void(const StateEvent&)> state_callback_;
    mutable std::vector<std::string> warned_;
};

// ---------------------------------------------------------------------------------------------
// The ClipPlayer: plays named clips directly, with cross-fades and a queue. No state machine.

struct NamedClip {
    std::string name;  ///< the name the player answers to ("Run")
    std::string clip;  ///< the library clip ("zombie_run")
};

struct ClipPlayerDef {
    std::vector<NamedClip> clips;          ///< all on one skeleton; others are left out with a warning
    std::string play_automatically;        ///< a clip to start with, or empty
    const ClipLibrary* library = nullptr;  ///< nullptr: ClipLibrary::builtin(); must outlive the player
    float speed = 1.0f;
};

class ClipPlayer {
public:
    ClipPlayer() : ClipPlayer(ClipPlayerDef{}) {}
    explicit ClipPlayer(const ClipPlayerDef& def);

    /// Plays the clip alone from its start. False (and a warning) for an unknown name.
    bool play(std::string_view name);
    /// Fades the clip in and every other clip out over `duration` seconds; a clip already playing
    /// keeps its time, so calling this every frame is harmless. False for an unknown name.
    bool cross_fade(std::string_view name, float duration = 0.3f);
    /// Plays the clip once nothing else plays (at once when idle). False for an unknown name.
    bool play_queued(std::string_view name);
    void stop();
    /// Advances the clips and fades by `dt` seconds. Non-looping clips stop at their end (the pose
    /// keeps their last frame) and let the queue start.
    void update(float dt);

    /// True while the clip contributes to the pose (also while fading out).
    bool is_playing(std::string_view name) const;
    bool is_playing() const { return !tracks_.empty(); }
    /// The clip's blend weight, 0..1 (0 when not playing).
    float weight(std::string_view name) const;
    /// The clip's unwrapped normalised time, 0 when not playing.
    float normalised_time(std::string_view name) const;
    bool has_clip(std::string_view name) const { return find_entry(name) >= 0; }

    void set_speed(float speed) { speed_ = speed; }
    float speed() const { return speed_; }
    /// The last update's pose; empty until something has played.
    const Pose& pose() const { return pose_; }
    /// Clip events passed by the last update, in order.
    const std::vector<std::string>& fired_events() const { return fired_events_; }

private:
    struct Entry {
        std::string name;
        std::shared_ptr<const Clip> clip;
    };
    struct Track {
        int entry = -1;
        double time = 0.0;
        float weight = 1.0f;
        float target = 1.0f;
        float rate = 0.0f;  // weight change per second towards target
    };

    int find_entry(std::string_view name) const;
    const Track* find_track(int entry) const;
    void refresh_pose();

    std::vector<Entry> entries_;
    std::vector<Track> tracks_;
    std::vector<int> queue_;
    float speed_ = 1.0f;
    Pose pose_;
    Pose scratch_;
    std::vector<std::string> fired_events_;
};

// ---------------------------------------------------------------------------------------------
// Scene components. An AnimatorComponent or ClipPlayerComponent on a character's top object poses
// the bone objects below it (found by bone name, any depth); the ui skeleton's bone "self" is the
// object itself (local scale and rotation) and its "alpha" channel is read by the interface. The
// AnimationSystem steps every active, enabled one once a frame, after routines and before late
// steps. Add the system to the world before loading scenes.

/// The built-in skeleton of that name: "zombie", "archer" or "ui"; nullptr for any other.
std::shared_ptr<const Skeleton> find_skeleton(std::string_view name);

/// A callback held for a component: dropped once its owner is destroyed.
template <class... Args>
struct OwnedCallback {
    Ref<Component> owner;
    std::function<void(Args...)> fn;
};

namespace detail {
/// The bone objects of one skeleton under an owner, found once and kept (refound only when the
/// skeleton changes). Missing bones are logged once and skipped.
class BoneBinding {
public:
    /// Finds the bones of `skeleton` under `owner` (no-op when already bound to it).
    void bind(Object& owner, const std::shared_ptr<const Skeleton>& skeleton);
    /// Writes the pose onto the bones, binding to its skeleton first when needed.
    void write(Object& owner, const Pose& pose);
    /// The object of the bone, or null when unbound, missing or destroyed.
    Object* bone(std::string_view name) const;
    const std::shared_ptr<const Skeleton>& skeleton() const { return skeleton_; }

private:
    std::shared_ptr<const Skeleton> skeleton_;
    std::vector<Ref<Object>> bones_;  // index-aligned with the skeleton's bones
    std::vector<bool> is_owner_;      // the bone is the owner itself ("self")
    glm::quat owner_rest_{1.0f, 0.0f, 0.0f, 0.0f};
};
}  // namespace detail

/// What the AnimationSystem steps: both scene components below.
class AnimatedComponent : public Component {
public:
    /// One frame of `dt` game seconds: advance, pose the bones, root motion, events as messages.
    virtual void animate(float dt) = 0;
    /// The skeleton this component poses, or null when it has none (yet).
    virtual std::shared_ptr<const Skeleton> posed_skeleton() const = 0;
    /// The object of the named bone below the owner (the owner for "self"), or null. Bones are
    /// looked up on first use and kept.
    Object* bone(std::string_view name);
    /// Looks the bone objects up again (after code has rebuilt the rig).
    void rebind();

protected:
    void on_enable() override;
    void on_disable() override;
    /// Writes the pose onto the bones.
    void write_pose(const Pose& pose);
    /// Sends each event as a message by name to the object's components (no receiver needed).
    void deliver_events(std::vector<std::string> events);

private:
    friend class AnimationSystem;
    detail::BoneBinding binding_;
    bool registered_ = false;
};

/// A controller asset's state machine on a scene object. Scene type "AnimatorComponent", fields
/// "controller", "skeleton", "applyRootMotion", "speed" and "parameters" (start values by name,
/// e.g. {"move": true, "vely": 1.0}, applied whenever a controller is installed). The configured
/// controller is installed on first use (any call, or the first frame), so other components may
/// set parameters or install another controller from their on_create.
class AnimatorComponent final : public AnimatedComponent {
public:
    // Configured fields. speed and apply_root_motion may be changed at any time.
    ControllerRef controller;        ///< the asset installed on first use; empty: none
    std::string skeleton;            ///< "zombie", "archer", "ui", or empty: the controller's
    bool apply_root_motion = false;  ///< move the owner (or feed the callback) by the animation
    float speed = 1.0f;              ///< playback rate; 0 freezes the pose
    std::vector<std::pair<std::string, float>> parameters;  ///< start values; booleans 0 or 1

    // Controller.
    /// Loads the asset by name and installs it. False (error logged) when it is missing or
    /// animates another skeleton than `skeleton`; the component then has no controller.
    bool set_controller(std::string_view name);
    /// Installs an asset, or none: then the bones are no longer posed (ragdoll physics may take
    /// over) and there is no root motion. Listeners hear of every change.
    void set_controller(std::shared_ptr<const ControllerAsset> asset);
    void clear_controller() { set_controller(std::shared_ptr<const ControllerAsset>()); }
    bool has_controller() const;
    /// The installed asset's name, empty for none.
    std::string_view controller_name() const;
    /// Calls `fn` after each change of controller (set or cleared), while `owner` exists.
    void add_controller_listener(Component& owner, std::function<void(AnimatorComponent&)> fn);

    // Parameters (see Animator: unknown names warn once, wrong types are refused).
    void set_bool(std::string_view name, bool value);
    void set_float(std::string_view name, float value);
    /// Damped: moves towards `target` with smoothing time `damp_time` over `dt` seconds.
    void set_float(std::string_view name, float target, float damp_time, float dt);
    void set_integer(std::string_view name, int value);
    void set_trigger(std::string_view name);
    void reset_trigger(std::string_view name);
    bool get_bool(std::string_view name) const;
    float get_float(std::string_view name) const;
    int get_integer(std::string_view name) const;
    bool has_parameter(std::string_view name) const;

    // Playback.
    void play(std::string_view state, float normalised_time = 0.0f);
    void cross_fade(std::string_view state, float duration);
    /// The state playing (the source while a cross-fade runs); empty with no controller.
    std::string_view current_state_name() const;
    bool is_in_state(std::string_view state) const { return current_state_name() == state; }
    /// Unwrapped normalised time of the current state (whole part = finished cycles).
    float normalised_time() const;
    bool in_transition() const;
    std::string_view next_state_name() const;

    // Root motion.
    /// With root motion on, each frame's root delta goes to `fn` instead of moving the owner,
    /// while `owner` (a behaviour on this object, say) exists and is active and enabled.
    /// Replaces an earlier callback.
    void set_root_motion_callback(Component& owner, std::function<void(const RootMotion&)> fn);
    void clear_root_motion_callback() { root_motion_callback_ = {}; }
    /// This frame's root delta in the owner's local frame (identity with root motion off).
    const RootMotion& root_motion() const { return root_motion_; }
    /// The same in world space: metres moved and the turn (valid from the callback on).
    glm::vec3 delta_position() const { return delta_position_; }
    glm::quat delta_rotation() const { return delta_rotation_; }
    /// Where the animation takes the owner this frame: its world pose plus the delta.
    glm::vec3 root_position() const { return root_position_; }
    glm::quat root_rotation() const { return root_rotation_; }

    // Output.
    /// The last frame's pose; empty with no controller.
    const Pose& pose() const { return animator_.pose(); }
    /// A channel of the last pose ("alpha" of the ui skeleton), or `fallback`.
    float channel(std::string_view name, float fallback = 1.0f) const;
    float alpha() const { return channel("alpha"); }
    /// Calls `fn` for each state entered or left (with the state's hooks), while `owner` exists.
    void add_state_listener(Component& owner, std::function<void(const StateEvent&)> fn);
    /// The state machine underneath.
    Animator& animator() { return animator_; }
    const Animator& animator() const { return animator_; }

    void animate(float dt) override;
    std::shared_ptr<const Skeleton> posed_skeleton() const override;

private:
    void configure() const;  // installs the configured controller on first use
    bool fits_skeleton(const ControllerAsset& asset, std::string_view function) const;
    void install(std::shared_ptr<const ControllerAsset> asset) const;
    void deliver_state_events();

    mutable Animator animator_;
    mutable bool configured_ = false;
    mutable std::vector<StateEvent> pending_state_events_;
    OwnedCallback<const RootMotion&> root_motion_callback_;
    std::vector<OwnedCallback<AnimatorComponent&>> controller_listeners_;
    std::vector<OwnedCallback<const StateEvent&>> state_listeners_;
    RootMotion root_motion_;
    glm::vec3 delta_position_{0.0f};
    glm::quat delta_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 root_position_{0.0f};
    glm::quat root_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

/// Named clips played directly on a scene object (no state machine). Scene type
/// "ClipPlayerComponent", fields "clips" ([{"name": "Run", "clip": "zombie_run"}, ...]),
/// "playAutomatically" and "speed".
class ClipPlayerComponent final : public AnimatedComponent {
public:
    std::vector<NamedClip> clips;    ///< all on one skeleton
    std::string play_automatically;  ///< a clip name to start with, or empty
    float speed = 1.0f;

    bool play(std::string_view name);
    bool cross_fade(std::string_view name, float duration = 0.3f);
    bool play_queued(std::string_view name);
    void stop();
    bool is_playing(std::string_view name) const;
    bool is_playing() const;
    bool has_clip(std::string_view name) const;
    float weight(std::string_view name) const;
    float normalised_time(std::string_view name) const;
    const Pose& pose() const { return player().pose(); }
    /// The player underneath (built from the fields on first use).
    ClipPlayer& player() const;

    void animate(float dt) override;
    std::shared_ptr<const Skeleton> posed_skeleton() const override;

private:
    mutable std::optional<ClipPlayer> player_;
};

/// Steps the scene's animated components each frame (the `animate` phase). One per world.
class AnimationSystem final : public System {
public:
    void animate(World& world) override;
    /// Components stepped now (active and enabled ones).
    std::size_t animated_count() const;

private:
    friend class AnimatedComponent;
    void add(AnimatedComponent& component);
    void remove(AnimatedComponent& component);
    std::vector<Ref<AnimatedComponent>> members_;
    std::vector<Ref<AnimatedComponent>> batch_;  // animate()'s copy of members_, kept for its buffer
};

/// Registers "AnimatorComponent" and "ClipPlayerComponent" for scene files. Once per run.
void register_animation_types();
/// Makes the controller assets of controller_folder() known to `library`, so scene files that
/// name another controller fail to load, and adds a checker that reads every controller file.
void register_animation_assets(ContentLibrary& library);

}  // namespace engine
