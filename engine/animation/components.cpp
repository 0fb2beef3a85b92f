// The scene components of animation and the system that steps them.
//
// Bones are scene objects named like the skeleton's bones, anywhere below the animated object;
// each is looked for first below its parent bone's object, then anywhere below the owner. The
// lookup runs once, on first use (the first frame, usually), so rigs built in code after the
// component was added are still found; rebind() looks again. The ui skeleton's one bone "self"
// is the owner itself: its scale is written as is and its rotation on top of the rotation the
// owner had when bound, so a tilted element stays tilted. Character bones get their local
// position and rotation; their scale is left alone.
//
// One frame of an AnimatorComponent: advance the state machine, write the pose, hand state
// changes to the state listeners (a hook may switch root motion off for the state just entered,
// so they run before root motion is used), then the root motion (to the callback or onto the
// owner), then the clip and state events as messages by name. Everything that calls out runs
// after the pose is written, so a handler sees this frame's pose.
//
// The controller named in the "controller" field is installed on first use (the first frame, or
// the first call), not in on_create: a behaviour on the same object may install its own in its
// on_create, which runs before or after ours depending on component order, and code that adds
// the component sets the field after on_create has run. An explicit set_controller always wins.
//
// Components register with the world's AnimationSystem while enabled and active, so the system
// steps only those, in the order they became active.
#include <algorithm>
#include <cmath>

#include "engine/animation/animation.h"
#include "engine/core/log.h"

namespace engine {

namespace {

Object* find_below(const Object& root, std::string_view name) {
    for (Object* c : root.children()) {
        if (c->is_destroying()) continue;
        if (c->name() == name) return c;
    }
    for (Object* c : root.children()) {
        if (c->is_destroying()) continue;
        if (Object* f = find_below(*c, name)) return f;
    }
    return nullptr;
}

std::shared_ptr<const Skeleton> skeleton_of(const ControllerAsset& asset) {
    if (asset.skeleton) return asset.skeleton;
    if (!asset.states.empty() && !asset.states.front().motion.empty() &&
        asset.states.front().motion.front().clip)
        return asset.states.front().motion.front().clip->skeleton;
    return nullptr;
}

template <class Callbacks>
void prune(Callbacks& list) {
    std::erase_if(list, [](const auto& cb) { return !cb.owner; });
}

bool warned_no_system = false;

}  // namespace

std::shared_ptr<const Skeleton> find_skeleton(std::string_view name) {
    if (name == "zombie") return zombie_skeleton();
    if (name == "archer") return archer_skeleton();
    if (name == "ui") return ui_skeleton();
    return nullptr;
}

// ---- bone binding -------------------------------------------------------------------------------

namespace detail {

void BoneBinding::bind(Object& owner, const std::shared_ptr<const Skeleton>& skeleton) {
    if (skeleton == skeleton_ && !bones_.empty()) return;
    skeleton_ = skeleton;
    bones_.clear();
    is_owner_.clear();
    if (!skeleton_) return;
    const int n = skeleton_->bone_count();
    bones_.resize(n);
    is_owner_.assign(n, false);
    std::string missing;
    int missing_count = 0;
    for (int i = 0; i < n; ++i) {
        const std::string& name = skeleton_->bone_name(i);
        if (name == "self") {
            bones_[i] = Ref<Object>(&owner);
            is_owner_[i] = true;
            owner_rest_ = owner.local_rotation();
            continue;
        }
        Object* parent = &owner;
        if (int p = skeleton_->parent(i); p >= 0)
            if (Object* po = bones_[p].get()) parent = po;
        Object* found = find_below(*parent, name);
        if (!found && parent != &owner) found = find_below(owner, name);
        if (found) {
            bones_[i] = Ref<Object>(found);
            continue;
        }
        if (missing_count < 4) missing += (missing.empty() ? "\"" : ", \"") + name + "\"";
        ++missing_count;
    }
    if (missing_count > 0)
        log_warning("AnimationSystem: '" + owner.name() + "' lacks " + std::to_string(missing_count) +
                    " of the " + std::to_string(n) + " bones of skeleton \"" + skeleton_->name() + "\" (" +
                    missing + (missing_count > 4 ? ", ..." : "") + "); those are not posed");
}

void BoneBinding::write(Object& owner, const Pose& pose) {
    if (pose.empty()) return;
    if (pose.skeleton != skeleton_ || bones_.empty()) bind(owner, pose.skeleton);
    const std::size_t n = std::min(bones_.size(), pose.bones.size());
    for (std::size_t i = 0; i < n; ++i) {
        Object* o = bones_[i].get();
        if (!o || o->is_destroying()) continue;
        const BoneTransform& b = pose.bones[i];
        if (is_owner_[i]) {
            o->set_local_scale(b.scale);
            o->set_local_rotation(owner_rest_ * b.rotation);
        } else {
            o->set_local_pose(b.translation, b.rotation);
        }
    }
}

Object* BoneBinding::bone(std::string_view name) const {
    if (!skeleton_) return nullptr;
    int i = skeleton_->find_bone(name);
    if (i < 0 || i >= static_cast<int>(bones_.size())) return nullptr;
    return bones_[i].get();
}

}  // namespace detail

// ---- animated components ------------------------------------------------------------------------

void AnimatedComponent::on_enable() {
    if (auto* system = world().get_system<AnimationSystem>()) {
        system->add(*this);
    } else if (!warned_no_system) {
        warned_no_system = true;
        log_warning("AnimatedComponent::on_enable: the world has no AnimationSystem; '" + object().name() +
                    "' is not animated");
    }
}

void AnimatedComponent::on_disable() {
    if (auto* system = world().get_system<AnimationSystem>()) system->remove(*this);
}

Object* AnimatedComponent::bone(std::string_view name) {
    if (!binding_.skeleton())
        if (auto skeleton = posed_skeleton()) binding_.bind(object(), skeleton);
    return binding_.bone(name);
}

void AnimatedComponent::rebind() {
    binding_ = detail::BoneBinding();
    if (auto skeleton = posed_skeleton()) binding_.bind(object(), skeleton);
}

void AnimatedComponent::write_pose(const Pose& pose) {
    binding_.write(object(), pose);
}

void AnimatedComponent::deliver_events(std::vector<std::string> events) {
    // Our own copy: a handler may step the animation again.
    for (const std::string& e : events) object().send_message(e, {}, SendOptions::dont_require_receiver);
}

// ---- AnimatorComponent --------------------------------------------------------------------------

bool AnimatorComponent::fits_skeleton(const ControllerAsset& asset, std::string_view function) const {
    if (skeleton.empty()) return true;
    auto have = skeleton_of(asset);
    if (have && have->name() == skeleton) return true;
    log_error(std::string(function) + ": controller \"" + asset.name + "\" animates skeleton \"" +
              (have ? have->name() : std::string("?")) + "\", but '" + object().name() + "' has skeleton \"" +
              skeleton + "\"; no controller set");
    return false;
}

void AnimatorComponent::install(std::shared_ptr<const ControllerAsset> asset) const {
    configured_ = true;
    animator_.set_state_callback([this](const StateEvent& e) { pending_state_events_.push_back(e); });
    animator_.set_controller(std::move(asset));
    if (!animator_.controller()) return;
    for (const auto& [name, value] : parameters) {
        const ControllerAsset& a = *animator_.controller();
        int i = a.find_parameter(name);
        ParameterType type = i >= 0 ? a.parameters[i].type : ParameterType::floating;
        switch (type) {
            case ParameterType::boolean:
                animator_.set_bool(name, value != 0.0f);
                break;
            case ParameterType::trigger:
                if (value != 0.0f) animator_.set_trigger(name);
                break;
            case ParameterType::integer:
                animator_.set_integer(name, static_cast<int>(std::lround(value)));
                break;
            case ParameterType::floating:
                animator_.set_float(name, value);  // an unknown name warns here
                break;
        }
    }
}

void AnimatorComponent::configure() const {
    if (configured_) return;
    configured_ = true;
    if (!controller) return;
    auto asset = load_controller(controller.name);
    if (!asset) {
        log_error("AnimatorComponent: no controller asset \"" + controller.name + "\" for '" +
                  object().name() + "'");
        return;
    }
    if (!fits_skeleton(*asset, "AnimatorComponent")) return;
    install(std::move(asset));
}

bool AnimatorComponent::set_controller(std::string_view name) {
    configured_ = true;
    auto asset = load_controller(name);
    if (!asset) {
        log_error("AnimatorComponent::set_controller: no controller asset \"" + std::string(name) +
                  "\" for '" + object().name() + "'");
        set_controller(std::shared_ptr<const ControllerAsset>());
        return false;
    }
    set_controller(asset);
    return animator_.controller() == asset;
}

void AnimatorComponent::set_controller(std::shared_ptr<const ControllerAsset> asset) {
    configured_ = true;
    if (asset && !fits_skeleton(*asset, "AnimatorComponent::set_controller")) asset = nullptr;
    if (asset == animator_.controller()) return;
    install(std::move(asset));
    if (!animator_.controller()) {
        root_motion_ = {};
        delta_position_ = glm::vec3(0.0f);
        delta_rotation_ = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    prune(controller_listeners_);
    auto listeners = controller_listeners_;
    for (auto& l : listeners)
        if (l.owner) l.fn(*this);
}

bool AnimatorComponent::has_controller() const {
    configure();
    return animator_.controller() != nullptr;
}

std::string_view AnimatorComponent::controller_name() const {
    configure();
    return animator_.controller() ? std::string_view(animator_.controller()->name) : std::string_view();
}

void AnimatorComponent::add_controller_listener(Component& owner,
                                                std::function<void(AnimatorComponent&)> fn) {
    configure();
    prune(controller_listeners_);
    controller_listeners_.push_back({Ref<Component>(&owner), std::move(fn)});
}

void AnimatorComponent::add_state_listener(Component& owner, std::function<void(const StateEvent&)> fn) {
    configure();
    prune(state_listeners_);
    state_listeners_.push_back({Ref<Component>(&owner), std::move(fn)});
}

void AnimatorComponent::set_root_motion_callback(Component& owner,
                                                 std::function<void(const RootMotion&)> fn) {
    root_motion_callback_ = {Ref<Component>(&owner), std::move(fn)};
}

std::shared_ptr<const Skeleton> AnimatorComponent::posed_skeleton() const {
    configure();
    if (!skeleton.empty()) return find_skeleton(skeleton);
    return animator_.controller() ? skeleton_of(*animator_.controller()) : nullptr;
}

void AnimatorComponent::set_bool(std::string_view name, bool value) {
    configure();
    animator_.set_bool(name, value);
}
void AnimatorComponent::set_float(std::string_view name, float value) {
    configure();
    animator_.set_float(name, value);
}
void AnimatorComponent::set_float(std::string_view name, float target, float damp_time, float dt) {
    configure();
    animator_.set_float(name, target, damp_time, dt);
}
void AnimatorComponent::set_integer(std::string_view name, int value) {
    configure();
    animator_.set_integer(name, value);
}
void AnimatorComponent::set_trigger(std::string_view name) {
    configure();
    animator_.set_trigger(name);
}
void AnimatorComponent::reset_trigger(std::string_view name) {
    configure();
    animator_.reset_trigger(name);
}
bool AnimatorComponent::get_bool(std::string_view name) const {
    configure();
    return animator_.get_bool(name);
}
float AnimatorComponent::get_float(std::string_view name) const {
    configure();
    return animator_.get_float(name);
}
int AnimatorComponent::get_integer(std::string_view name) const {
    configure();
    return animator_.get_integer(name);
}
bool AnimatorComponent::has_parameter(std::string_view name) const {
    configure();
    return animator_.has_parameter(name);
}
void AnimatorComponent::play(std::string_view state, float normalised_time) {
    configure();
    animator_.play(state, normalised_time);
}
void AnimatorComponent::cross_fade(std::string_view state, float duration) {
    configure();
    animator_.cross_fade(state, duration);
}
std::string_view AnimatorComponent::current_state_name() const {
    configure();
    return animator_.current_state_name();
}
float AnimatorComponent::normalised_time() const {
    configure();
    return animator_.normalised_time();
}
bool AnimatorComponent::in_transition() const {
    configure();
    return animator_.in_transition();
}
std::string_view AnimatorComponent::next_state_name() const {
    configure();
    return animator_.next_state_name();
}

float AnimatorComponent::channel(std::string_view name, float fallback) const {
    const Pose& p = animator_.pose();
    return p.empty() ? fallback : p.channel(name, fallback);
}

void AnimatorComponent::deliver_state_events() {
    if (pending_state_events_.empty()) return;
    std::vector<StateEvent> events;
    events.swap(pending_state_events_);
    prune(state_listeners_);
    auto listeners = state_listeners_;
    for (const StateEvent& e : events)
        for (auto& l : listeners)
            if (l.owner) l.fn(e);
}

void AnimatorComponent::animate(float dt) {
    configure();
    root_motion_ = {};
    delta_position_ = glm::vec3(0.0f);
    delta_rotation_ = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    Object& owner = object();
    root_position_ = owner.position();
    root_rotation_ = owner.rotation();
    if (!animator_.controller()) {
        deliver_state_events();  // the exits of a controller just removed
        return;
    }

    animator_.set_speed(speed);
    animator_.set_apply_root_motion(apply_root_motion);
    animator_.update(dt);
    write_pose(animator_.pose());
    // Kept aside for the end, as the calls below may update the animator; most frames have none.
    std::vector<std::string> events;
    if (!animator_.fired_events().empty()) events = animator_.fired_events();
    deliver_state_events();

    if (apply_root_motion && animator_.controller()) {
        root_motion_ = animator_.root_delta();
        const glm::quat r = owner.rotation();
        delta_position_ = r * (owner.lossy_scale() * root_motion_.delta_position);
        delta_rotation_ = glm::normalize(r * root_motion_.delta_rotation * glm::inverse(r));
        root_position_ = owner.position() + delta_position_;
        root_rotation_ = glm::normalize(r * root_motion_.delta_rotation);
        Component* taker = root_motion_callback_.owner.get();
        if (taker && taker->is_active_and_enabled() && root_motion_callback_.fn) {
            auto fn = root_motion_callback_.fn;  // it may replace itself
            fn(root_motion_);
        } else {
            const bool moves = root_motion_.delta_position != glm::vec3(0.0f) ||
                               root_motion_.delta_rotation != glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
            if (moves) {
                owner.set_position(root_position_);
                owner.set_rotation(root_rotation_);
            }
        }
    }
    deliver_events(std::move(events));
}

// ---- ClipPlayerComponent ------------------------------------------------------------------------

ClipPlayer& ClipPlayerComponent::player() const {
    if (!player_) {
        ClipPlayerDef def;
        def.clips = clips;
        def.play_automatically = play_automatically;
        def.speed = speed;
        player_.emplace(def);
    }
    return *player_;
}

std::shared_ptr<const Skeleton> ClipPlayerComponent::posed_skeleton() const {
    for (const NamedClip& c : clips)
        if (auto clip = ClipLibrary::builtin().find(c.clip)) return clip->skeleton;
    return nullptr;
}

bool ClipPlayerComponent::play(std::string_view name) {
    return player().play(name);
}
bool ClipPlayerComponent::cross_fade(std::string_view name, float duration) {
    return player().cross_fade(name, duration);
}
bool ClipPlayerComponent::play_queued(std::string_view name) {
    return player().play_queued(name);
}
void ClipPlayerComponent::stop() {
    player().stop();
}
bool ClipPlayerComponent::is_playing(std::string_view name) const {
    return player().is_playing(name);
}
bool ClipPlayerComponent::is_playing() const {
    return player().is_playing();
}
bool ClipPlayerComponent::has_clip(std::string_view name) const {
    return player().has_clip(name);
}
float ClipPlayerComponent::weight(std::string_view name) const {
    return player().weight(name);
}
float ClipPlayerComponent::normalised_time(std::string_view name) const {
    return player().normalised_time(name);
}

void ClipPlayerComponent::animate(float dt) {
    ClipPlayer& p = player();
    p.set_speed(speed);
    p.update(dt);
    write_pose(p.pose());
    if (!p.fired_events().empty()) deliver_events(p.fired_events());
}

// ---- AnimationSystem ----------------------------------------------------------------------------

void AnimationSystem::add(AnimatedComponent& component) {
    if (component.registered_) return;
    component.registered_ = true;
    members_.emplace_back(&component);
}

void AnimationSystem::remove(AnimatedComponent& component) {
    if (!component.registered_) return;
    component.registered_ = false;
    Ref<AnimatedComponent> ref(&component);
    std::erase(members_, ref);
}

std::size_t AnimationSystem::animated_count() const {
    return static_cast<std::size_t>(std::count_if(members_.begin(), members_.end(), [](const auto& r) {
        const AnimatedComponent* c = r.get();
        return c && c->registered_ && c->is_active_and_enabled();
    }));
}

void AnimationSystem::animate(World& world) {
    const float dt = world.time().delta_time;
    // A handler may enable or disable others: step a copy, skip whoever left meanwhile. The copy
    // reuses last frame's buffer (taken out while in use, in case a handler steps the system).
    std::vector<Ref<AnimatedComponent>> batch;
    batch.swap(batch_);
    batch.assign(members_.begin(), members_.end());
    for (auto& r : batch) {
        AnimatedComponent* c = r.get();
        if (!c || !c->registered_ || !c->is_active_and_enabled() || c->object().is_destroying()) continue;
        c->animate(dt);
    }
    batch_.swap(batch);
    std::erase_if(members_, [](const auto& r) { return !r; });
}

}  // namespace engine
