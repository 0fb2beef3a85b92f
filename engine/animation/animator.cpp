// The Animator: runs a controller asset.
//
// One update, in order: advance the playing state (and the cross-fade's destination), finish a
// cross-fade whose time is up, try the transitions (any-state ones first, then those of the
// playing state, each needing all its conditions and, when it has one, its exit time), sample
// the pose, then hand out the root motion and the events. Callbacks run last, when the animator
// is consistent, so they may call back into it.
//
// Cross-fades are linear in time. While one runs, only any-state transitions are tried; one that
// fires interrupts it, and the pose shown at that moment is frozen as the new source, so an
// interruption never jumps. Exit time on a looping state means "when playback passes exit_time +
// k for a whole k >= 0", so a transition whose conditions are false at that moment waits for the
// next cycle; on a non-looping state it means "once playback has reached exit_time".
//
// Damped floats follow the target as a critically damped spring with w = 2 / damp_time. For a
// target held over a step dt the spring has an exact solution, used here, so the result does not
// depend on how the time is cut into frames:
//     y = x - target,  x' = target + (y + (v + w y) dt) e^(-w dt),  v' = (v - w (v + w y) dt) e^(-w dt).
#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/animation/animation.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// Booleans and triggers stand in for each other because both are stored as 0 or 1. Other types
// must match exactly, so asking for a float never reaches an integer parameter.
bool compatible(ParameterType have, ParameterType wanted) {
    auto flag = [](ParameterType t) { return t == ParameterType::boolean || t == ParameterType::trigger; };
    return flag(wanted) ? flag(have) : have == wanted;
}

// A looping time wraps, also below zero: 2.25 gives 0.25 and -0.25 gives 0.75. A non-looping time
// is held at its ends, so 1.4 keeps showing phase 1.
float phase_of(double t, bool loop) {
    if (loop) return static_cast<float>(t - std::floor(t));
    return static_cast<float>(std::clamp(t, 0.0, 1.0));
}

// The rest pose is set on every call, even when the skeleton already matches, because callers
// sample a clip on top of it right afterwards.
void ensure_skeleton(Pose& pose, const std::shared_ptr<const Skeleton>& skeleton) {
    if (pose.skeleton != skeleton) pose.skeleton = skeleton;
    pose.set_rest();
}

// Most crossings of one event a single update may report; a frame never passes more cycles.
constexpr int kMaxCrossings = 16;

}  // namespace

// No state callback can have been set yet, so the enter event of the default state is dropped
// during construction.
Animator::Animator(const AnimatorDef& def) : speed_(def.speed), apply_root_motion_(def.apply_root_motion) {
    set_controller(def.controller);
}

void Animator::set_controller(std::shared_ptr<const ControllerAsset> controller) {
    // Setting the same asset again is a no-op, so playback and parameter values survive. Any other
    // asset restarts everything except the speed, the root motion switch and the callbacks.
    if (controller == asset_) return;
    if (controller && controller->states.empty()) {
        log_warning("Animator::set_controller: controller \"" + controller->name +
                    "\" has no states; none set");
        controller = nullptr;
    }
    asset_ = std::move(controller);
    warned_.clear();
    transition_.reset();
    fired_events_.clear();
    state_events_.clear();
    root_delta_ = {};
    applied_root_motion_ = {};
    values_.clear();
    current_ = Playback{};
    if (!asset_) {
        pose_ = Pose();
        skeleton_ = nullptr;
        return;
    }
    // Without a skeleton of its own, the controller borrows that of the first clip in its first
    // state, so that state must have at least one motion entry with a clip.
    skeleton_ = asset_->skeleton ? asset_->skeleton : asset_->states.front().motion.front().clip->skeleton;
    values_.resize(asset_->parameters.size());
    for (size_t i = 0; i < values_.size(); ++i) {
        const ParameterDef& p = asset_->parameters[i];
        // A trigger always starts unset, whatever default the asset gives it, so no transition
        // fires on it before set_trigger or set_bool.
        values_[i].value = p.type == ParameterType::trigger ? 0.0f : p.default_value;
    }
    // The index is clamped, so a default_state of 7 among 3 states starts state 2. Parameters are
    // filled before this point because computing the pose reads them to choose blends.
    int start = std::clamp(asset_->default_state, 0, static_cast<int>(asset_->states.size()) - 1);
    current_ = Playback{start, 0.0, true};
    compute_output(pose_);
    queue_state_event(StateEventKind::enter, start);
    flush_state_events();
}

// ---- parameters ---------------------------------------------------------------------------------

void Animator::warn_once(std::string_view function, std::string_view name, std::string_view problem) const {
    // Once per name and problem, whichever call met it: per-frame setters must not flood the log.
    std::string key = std::string(name) + "|" + std::string(problem);
    // The list lasts until set_controller clears it, so a new controller reports its own problems
    // afresh. Callers must have checked asset_ first, since the message uses its name.
    if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
    warned_.push_back(key);
    log_warning(std::string(function) + ": " + std::string(problem) + " in controller \"" + asset_->name +
                "\"");
}

// Gives the index into both asset_->parameters and values_, which run in parallel, or -1 when the
// call should do nothing. A missing controller is silent; an unknown name or a wrong type is
// logged once.
int Animator::parameter_for(std::string_view function, std::string_view name, ParameterType wanted) const {
    if (!asset_) return -1;
    int i = asset_->find_parameter(name);
    if (i < 0) {
        warn_once(function, name, "no parameter \"" + std::string(name) + "\"");
        return -1;
    }
    ParameterType have = asset_->parameters[i].type;
    if (!compatible(have, wanted)) {
        warn_once(function, name,
                  "\"" + std::string(name) + "\" is a " + parameter_type_name(have) + " parameter");
        return -1;
    }
    return i;
}

void Animator::set_bool(std::string_view name, bool value) {
    int i = parameter_for("Animator::set_bool", name, ParameterType::boolean);
    if (i >= 0) values_[i].value = value ? 1.0f : 0.0f;
}

void Animator::set_float(std::string_view name, float value) {
    int i = parameter_for("Animator::set_float", name, ParameterType::floating);
    if (i < 0) return;
    if (!std::isfinite(value)) {
        warn_once("Animator::set_float", name,
                  "a value that is not finite for \"" + std::string(name) + "\"");
        return;
    }
    // The velocity is cleared as well, so a later damped call starts from rest rather than
    // carrying on an older movement.
    values_[i] = {value, 0.0f};
}

// Moves the value one step towards the target and keeps the velocity for the next call, so it is
// meant to be called repeatedly. From rest at 0 with target 1, damp_time 0.2 and dt 0.1: w = 10, y
// = -1, k = -10, e = 0.368, which gives a value of about 0.264 and a velocity of about 3.68.
void Animator::set_float(std::string_view name, float target, float damp_time, float dt) {
    int i = parameter_for("Animator::set_float", name, ParameterType::floating);
    if (i < 0) return;
    if (!std::isfinite(target) || !std::isfinite(damp_time) || !std::isfinite(dt)) {
        warn_once("Animator::set_float", name,
                  "a value that is not finite for \"" + std::string(name) + "\"");
        return;
    }
    Value& v = values_[i];
    // No damping time means a jump to the target. This also keeps the division below away from
    // zero.
    if (damp_time <= 0.0f) {
        v = {target, 0.0f};
        return;
    }
    if (dt <= 0.0f) return;
    double w = 2.0 / damp_time;
    double y = static_cast<double>(v.value) - target;
    double vel = v.velocity;
    double e = std::exp(-w * dt);
    // Both results use k and the old y and vel, which is why these are taken into locals before v
    // is overwritten.
    double k = vel + w * y;
    v.value = static_cast<float>(target + (y + k * dt) * e);
    v.velocity = static_cast<float>((vel - w * k * dt) * e);
}

void Animator::set_integer(std::string_view name, int value) {
    int i = parameter_for("Animator::set_integer", name, ParameterType::integer);
    // All types share one float slot. Whole numbers up to 16,777,216 are held exactly.
    if (i >= 0) values_[i].value = static_cast<float>(value);
}

void Animator::set_trigger(std::string_view name) {
    int i = parameter_for("Animator::set_trigger", name, ParameterType::trigger);
    // Stays set until an update takes a transition that has this parameter among its conditions,
    // or until reset_trigger or set_bool clears it.
    if (i >= 0) values_[i].value = 1.0f;
}

void Animator::reset_trigger(std::string_view name) {
    int i = parameter_for("Animator::reset_trigger", name, ParameterType::trigger);
    if (i >= 0) values_[i].value = 0.0f;
}

bool Animator::get_bool(std::string_view name) const {
    int i = parameter_for("Animator::get_bool", name, ParameterType::boolean);
    return i >= 0 && values_[i].value != 0.0f;
}

float Animator::get_float(std::string_view name) const {
    int i = parameter_for("Animator::get_float", name, ParameterType::floating);
    return i >= 0 ? values_[i].value : 0.0f;
}

int Animator::get_integer(std::string_view name) const {
    int i = parameter_for("Animator::get_integer", name, ParameterType::integer);
    return i >= 0 ? static_cast<int>(std::lround(values_[i].value)) : 0;
}

// Unlike the getters this ignores the type and logs nothing, so it suits probing for optional
// parameters.
bool Animator::has_parameter(std::string_view name) const {
    return asset_ && asset_->find_parameter(name) >= 0;
}

// ---- playback -----------------------------------------------------------------------------------

void Animator::play(std::string_view state, float normalised_time) {
    if (!asset_) return;
    int i = asset_->find_state(state);
    if (i < 0) {
        warn_once("Animator::play", state, "no state \"" + std::string(state) + "\"");
        return;
    }
    // Playing the state that is already current restarts it, with an exit and an enter event. The
    // state changes at once, but pose_ is only recomputed by the next update.
    enter_now(i, std::isfinite(normalised_time) ? normalised_time : 0.0f);
    flush_state_events();
}

void Animator::cross_fade(std::string_view state, float duration) {
    if (!asset_) return;
    int i = asset_->find_state(state);
    if (i < 0) {
        warn_once("Animator::cross_fade", state, "no state \"" + std::string(state) + "\"");
        return;
    }
    // Compares with the state being headed for, so calling this every frame with the same name
    // does not restart the fade. During a fade from A to B, asking for A is not ignored: it
    // interrupts the fade.
    if (transition_ ? i == transition_->next.state : i == current_.state) return;
    start_transition(i, std::isfinite(duration) ? duration : 0.0f, 0.0f);
    flush_state_events();
}

void Animator::set_root_motion_callback(std::function<void(const RootMotion&)> callback) {
    root_motion_callback_ = std::move(callback);
}
void Animator::set_event_callback(std::function<void(std::string_view)> callback) {
    event_callback_ = std::move(callback);
}
void Animator::set_state_callback(std::function<void(const StateEvent&)> callback) {
    state_callback_ = std::move(callback);
}

std::string_view Animator::current_state_name() const {
    if (!asset_ || current_.state < 0) return {};
    return asset_->states[current_.state].name;
}

float Animator::normalised_time() const {
    // The time is unwrapped: 2.25 means a quarter of the way through the third cycle. During a
    // cross-fade it belongs to the source, not the destination.
    return asset_ ? static_cast<float>(current_.time) : 0.0f;
}

std::string_view Animator::next_state_name() const {
    if (!asset_ || !transition_) return {};
    return asset_->states[transition_->next.state].name;
}

float Animator::transition_weight() const {
    if (!transition_) return 0.0f;
    // Guards the division. start_transition enters the state directly for such durations, so no
    // fade is built with one.
    if (transition_->duration <= 0.0f) return 1.0f;
    return std::clamp(transition_->elapsed / transition_->duration, 0.0f, 1.0f);
}

// Finds the two neighbouring motions around the parameter and the weight of the second. With
// thresholds 0, 2 and 6 and a value of 3 the result is {1, 2, 0.25}. Outside the range the end
// motion plays alone, shown by a == b. Thresholds must ascend.
Animator::BlendPick Animator::pick_blend(const StateDef& s) const {
    int last = static_cast<int>(s.motion.size()) - 1;
    if (last <= 0 || s.blend_parameter < 0) return {0, 0, 0.0f};
    float v = values_[s.blend_parameter].value;
    if (v <= s.motion.front().threshold) return {0, 0, 0.0f};
    if (v >= s.motion.back().threshold) return {last, last, 0.0f};
    for (int i = 0; i < last; ++i) {
        float lo = s.motion[i].threshold;
        float hi = s.motion[i + 1].threshold;
        // Getting here means v is above lo, so hi - lo is positive even when two thresholds are
        // equal. Only a NaN falls through the whole loop.
        if (v <= hi) return {i, i + 1, (v - lo) / (hi - lo)};
    }
    return {last, last, 0.0f};
}

float Animator::state_speed(int state) const {
    const StateDef& s = asset_->states[state];
    // The parameter multiplies the state's own speed, so a negative value plays the state
    // backwards and 0 holds it still.
    return s.speed * (s.speed_parameter >= 0 ? values_[s.speed_parameter].value : 1.0f);
}

float Animator::state_duration(const StateDef& s, const BlendPick& b) const {
    float da = s.motion[b.a].clip->duration;
    float db = s.motion[b.b].clip->duration;
    return da + (db - da) * b.weight;
}

void Animator::advance(Playback& playback, float dt, RootMotion& root) {
    const StateDef& s = asset_->states[playback.state];
    double t0 = playback.time;
    BlendPick b = pick_blend(s);  // one pick serves the duration, the root and the events
    // Time counts cycles, not seconds: 0.1 s at speed 1 in a 0.5 s state adds 0.2. It is never
    // wrapped or clamped here, because root motion, events and exit times all need to see whole
    // cycles pass.
    double t1 = t0 + static_cast<double>(dt) * state_speed(playback.state) / state_duration(s, b);
    RootMotion ra = clip_root_motion(*s.motion[b.a].clip, t0, t1, s.loop);
    root = b.a == b.b
               ? ra
               : blend_root_motion(ra, clip_root_motion(*s.motion[b.b].clip, t0, t1, s.loop), b.weight);
    // Must run before the two assignments below, as it reads the fresh flag to decide whether the
    // start time itself counts.
    collect_events(playback, b, t0, t1);
    playback.time = t1;
    playback.fresh = false;
}

void Animator::collect_events(const Playback& playback, const BlendPick& b, double t0, double t1) {
    const StateDef& s = asset_->states[playback.state];
    // Only one clip of a blend reports events, so two blended walks do not both sound a footstep.
    // At exactly 0.5 the second clip is used.
    const Clip& heaviest = *s.motion[b.weight < 0.5f ? b.a : b.b].clip;
    if (heaviest.events.empty() && s.events.empty()) return;
    // A paused state must not report the same event on every update. A fresh one still reports
    // events at its start time, once, even when dt is 0.
    if (t0 == t1 && !playback.fresh) return;
    bool forward = t1 >= t0;
    double lo = std::min(t0, t1);
    double hi = std::max(t0, t1);
    // Forward play reports (t0, t1]; backward [t1, t0); a state just entered also its start time.
    auto inside = [&](double p) {
        if (p < lo || p > hi) return false;
        if (playback.fresh) return true;
        return forward ? p > lo : p < hi;
    };
    struct Hit {
        double at;
        const std::string* name;
    };
    std::vector<Hit> hits;
    auto scan = [&](const std::vector<ClipEvent>& events) {
        for (const ClipEvent& e : events) {
            if (!s.loop) {
                if (inside(e.time)) hits.push_back({e.time, &e.name});
                continue;
            }
            // First cycle in which the event is not before lo. For an event at 0.25 and a step
            // from 1.9 to 2.3, ceil(1.65) = 2, so it is tested at 2.25 and reported.
            double first = std::ceil(lo - e.time);
            if (lo >= 0.0) first = std::max(first, 0.0);  // an event at 1 is not also one at 0
            int n = 0;
            for (double k = first; e.time + k <= hi && n < kMaxCrossings; k += 1.0, ++n)
                if (inside(e.time + k)) hits.push_back({e.time + k, &e.name});
        }
    };
    scan(heaviest.events);
    scan(s.events);
    // Sorted in the order playback met them. The sort is stable, so at equal times clip events
    // come before state events, as scanned.
    std::stable_sort(hits.begin(), hits.end(),
                     [forward](const Hit& x, const Hit& y) { return forward ? x.at < y.at : x.at > y.at; });
    for (const Hit& h : hits) fired_events_.push_back(*h.name);
}

// An empty condition list holds, which lets a transition depend on its exit time alone.
bool Animator::conditions_hold(const TransitionDef& transition) const {
    for (const ConditionDef& c : transition.conditions) {
        float v = values_[c.parameter].value;
        bool ok = false;
        switch (c.mode) {
            case ConditionMode::is_true:
                ok = v != 0.0f;
                break;
            case ConditionMode::is_false:
                ok = v == 0.0f;
                break;
            case ConditionMode::greater:
                ok = v > c.value;
                break;
            case ConditionMode::less:
                ok = v < c.value;
                break;
            case ConditionMode::equals:
                // Both sides are rounded because integers are stored as floats; 2.4 therefore
                // equals 2.
                ok = std::lround(v) == std::lround(c.value);
                break;
            case ConditionMode::not_equals:
                ok = std::lround(v) != std::lround(c.value);
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// t0 is the source's time before this update and source.time the time after it. Playback that
// moved backwards never passes an exit time.
bool Animator::exit_time_passed(const TransitionDef& transition, const Playback& source, double t0) const {
    if (!transition.exit_time) return true;
    double e = *transition.exit_time;
    double t1 = source.time;
    if (t1 < e || t1 < t0) return false;
    if (!asset_->states[source.state].loop) return true;
    double k = std::floor(t1 - e);  // the last crossing at or before t1 is at e + k
    // With an exit time of 0.75, a step from 1.6 to 1.8 gives k = 1 and a crossing at 1.75, so it
    // passes. The next step, 1.8 to 2.0, finds the same crossing behind t0 and fails. The second
    // test covers a state standing still exactly on a crossing.
    return e + k > t0 || (t0 == t1 && e + k == t1);
}

// Returns the first match in asset order, so that order is the priority among equals. During a
// fade, the destination is the active state: exit times are measured on it, and active_t0 must be
// its start time too.
int Animator::pick_transition(double active_t0) const {
    const Playback& active = transition_ ? transition_->next : current_;
    const auto& ts = asset_->transitions;
    for (size_t i = 0; i < ts.size(); ++i) {
        const TransitionDef& t = ts[i];
        // A from of -1 marks an any-state transition. Without to_self it skips the state already
        // active; otherwise a lasting true condition would restart that state on every update.
        if (t.from != -1 || (t.to == active.state && !t.to_self)) continue;
        if (conditions_hold(t) && exit_time_passed(t, active, active_t0)) return static_cast<int>(i);
    }
    if (transition_) return -1;
    for (size_t i = 0; i < ts.size(); ++i) {
        const TransitionDef& t = ts[i];
        if (t.from != current_.state) continue;
        if (conditions_hold(t) && exit_time_passed(t, current_, active_t0)) return static_cast<int>(i);
    }
    return -1;
}

void Animator::queue_state_event(StateEventKind kind, int state) {
    // A default Playback has no state yet, so there is nothing to announce.
    if (state < 0) return;
    const StateDef& s = asset_->states[state];
    state_events_.push_back({kind, s.name, s.hooks});
}

// Switches without a fade. The exits are queued before transition_ and current_ are overwritten,
// since they read the old states.
void Animator::enter_now(int state, float normalised_time) {
    queue_state_event(StateEventKind::exit, current_.state);
    if (transition_) queue_state_event(StateEventKind::exit, transition_->next.state);
    transition_.reset();
    current_ = Playback{state, normalised_time, true};
    queue_state_event(StateEventKind::enter, state);
}

void Animator::start_transition(int state, float duration, float offset) {
    if (duration <= 0.0f) {
        enter_now(state, offset);
        return;
    }
    bool frozen = false;
    if (transition_) {
        // Interrupted: what shows now becomes a still source, so nothing jumps.
        compute_output(frozen_pose_);
        if (!transition_->frozen_source) queue_state_event(StateEventKind::exit, current_.state);
        // The old destination becomes the current state for names and events, but it is no longer
        // advanced or sampled; the frozen pose takes its place. This must follow compute_output,
        // which still needs the old pair.
        current_ = transition_->next;
        frozen = true;
    }
    // Elapsed time 0 means weight 0, so the first pose shown is still the source. The new state is
    // marked fresh and does not advance until the next update.
    transition_ = Transition{Playback{state, offset, true}, duration, 0.0f, frozen};
    queue_state_event(StateEventKind::enter, state);
}

void Animator::sample_state(const Playback& playback, Pose& out) {
    const StateDef& s = asset_->states[playback.state];
    float phase = phase_of(playback.time, s.loop);
    BlendPick b = pick_blend(s);
    ensure_skeleton(out, skeleton_);
    s.motion[b.a].clip->sample(phase, out);
    if (b.a != b.b) {
        // scratch_c_ is reserved for this second sample, because compute_output passes scratch_a_
        // and scratch_b_ in as out.
        ensure_skeleton(scratch_c_, skeleton_);
        s.motion[b.b].clip->sample(phase, scratch_c_);
        blend_poses(out, scratch_c_, b.weight, out);
    }
}

// When a fade with a frozen source is interrupted, out is frozen_pose_ itself and also the blend's
// source, so blend_poses must accept an output that is its first input. sample_state relies on the
// same.
void Animator::compute_output(Pose& out) {
    if (!transition_) {
        sample_state(current_, out);
        return;
    }
    if (!transition_->frozen_source) sample_state(current_, scratch_a_);
    sample_state(transition_->next, scratch_b_);
    const Pose& source = transition_->frozen_source ? frozen_pose_ : scratch_a_;
    blend_poses(source, scratch_b_, transition_weight(), out);
}

void Animator::flush_state_events() {
    if (state_events_.empty()) return;
    std::vector<StateEvent> events;
    // The queue is emptied before any callback runs, so a callback may call play or cross_fade,
    // which queue and flush again. Events from such a nested call arrive before the rest of this
    // batch.
    events.swap(state_events_);
    if (!state_callback_) return;
    for (const StateEvent& e : events) state_callback_(e);
}

void Animator::update(float dt) {
    // Cleared before the controller check, so an animator without one does not keep showing the
    // last update's results.
    fired_events_.clear();
    root_delta_ = {};
    applied_root_motion_ = {};
    if (!asset_) return;
    // A bad dt becomes a zero step rather than an early return, so transitions are still tried and
    // the pose still follows parameter changes.
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    float step = dt * speed_;

    RootMotion root;
    // Taken before advance moves the time; exit_time_passed needs both ends of the step. During a
    // fade the destination's time replaces it.
    double active_t0 = current_.time;
    if (transition_) {
        RootMotion from, to;
        if (!transition_->frozen_source) advance(current_, step, from);
        active_t0 = transition_->next.time;
        advance(transition_->next, step, to);
        // The fade runs forward even when the animator plays backwards. Speed scales it as well:
        // at speed 2, a dt of 0.1 uses up 0.2 of the duration.
        transition_->elapsed += std::fabs(step);
        root = transition_->frozen_source ? to : blend_root_motion(from, to, transition_weight());
        // Finishing before the transitions are tried lets the new current state's own transitions
        // fire in this same update. Its time carries over from the fade.
        if (transition_->elapsed >= transition_->duration) {
            queue_state_event(StateEventKind::exit, current_.state);
            current_ = transition_->next;
            transition_.reset();
        }
    } else {
        advance(current_, step, root);
    }

    int pick = pick_transition(active_t0);
    if (pick >= 0) {
        const TransitionDef& t = asset_->transitions[pick];
        // Only the transition taken uses up its triggers. Those of the ones not chosen stay set
        // for a later update.
        for (const ConditionDef& c : t.conditions)
            if (asset_->parameters[c.parameter].type == ParameterType::trigger)
                values_[c.parameter].value = 0.0f;
        start_transition(t.to, t.duration, t.offset);
    }

    compute_output(pose_);
    // This is the movement of the states that played during the step, not of a state entered just
    // now.
    root_delta_ = root;

    // Callbacks last; each may change the animator, so work from copies.
    auto asset = asset_;
    // Root motion goes either to the callback or to applied_root_motion_, never both. With the
    // switch off neither gets it, and it remains in root_delta_.
    if (apply_root_motion_) {
        if (root_motion_callback_)
            root_motion_callback_(root);
        else
            applied_root_motion_ = root;
    }
    if (event_callback_ && !fired_events_.empty()) {
        // A callback that sets another controller clears fired_events_, which would break a loop
        // running over the member.
        std::vector<std::string> events = fired_events_;
        for (const std::string& e : events) event_callback_(e);
    }
    // If a callback changed the controller, set_controller has already dropped the old events and
    // sent the new enter event.
    if (asset_ == asset) flush_state_events();
}

}  // namespace engine
