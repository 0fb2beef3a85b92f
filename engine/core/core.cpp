// Design notes
// - Handles: one global slot table maps (index, generation) to live entities. An entity frees
//   its slot in its destructor and bumps the generation, so every handle to it reads empty.
// - Lifecycle: objects built by a loader are "constructing" until finish_construction; only
//   then do creation and enable steps run, so a behaviour's on_create sees configured fields.
// - Step lists: `live_` holds started components in start order. Destroyed components leave
//   a null that is compacted at the next frame start; a component whose default step ran once
//   loses that step's bit and leaves that step's list of live_ indices.
// - Routines: a top-level routine and the nested routines it awaits form a chain; the world
//   resumes the innermost one whose wait is over, and a finished child resumes its parent at
//   once. A routine is never destroyed while it runs: stopping marks it, the pass frees it.
#include "engine/core/core.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>
#include <limits>
#include <random>

namespace engine {

// ---------------------------------------------------------------------------------------------
// Slot table

namespace {

using detail::EntitySlot;

// Freed indices are recycled through `free`, so one index can serve many entities in turn; the
// generation beside it tells them apart. With one blank entry at the start, the first entity gets
// index 1.
struct SlotTable {
    std::vector<EntitySlot> slots{EntitySlot{}};  // index 0 is never used: an empty handle
    std::vector<std::uint32_t> free;
};

// A function-local static is built on first use, so an entity constructed during static
// initialisation elsewhere still finds the table ready.
SlotTable& slot_table() {
    static SlotTable table;
    return table;
}

// Backs World::current(). A World's constructor installs itself here; step_frame and the
// destructor switch it for their duration and then put a value back.
World* g_current_world = nullptr;

}  // namespace

// Takes the most recently freed slot if there is one and otherwise appends a new one.
Entity::Entity() {
    SlotTable& t = slot_table();
    if (!t.free.empty()) {
        slot_ = t.free.back();
        t.free.pop_back();
    } else {
        slot_ = static_cast<std::uint32_t>(t.slots.size());
        t.slots.emplace_back();
        // Appending may move the vector's storage, so the published pointer and size must be
        // refreshed here. Reusing a freed slot moves nothing and needs no update.
        detail::g_entity_slots = {t.slots.data(), t.slots.size()};
    }
    t.slots[slot_].entity = this;
    // The previous occupant's destructor has already bumped this number, so a handle made from it
    // matches this entity and none of the earlier ones.
    generation_ = t.slots[slot_].generation;
}

Entity::~Entity() {
    SlotTable& t = slot_table();
    EntitySlot& s = t.slots[slot_];
    s.entity = nullptr;
    // On wrap-around the counter skips 0 and continues at 1, so a slot's bump never produces
    // generation 0.
    if (++s.generation == 0) s.generation = 1;
    t.free.push_back(slot_);
}

// Does not return: the process is aborted after the log line.
void fail_dead_handle() {
    log_error("Ref: dereferenced an empty handle (the object or component was destroyed)");
    std::abort();
}

// ---------------------------------------------------------------------------------------------
// Type registry

TypeRegistry& TypeRegistry::get() {
    static TypeRegistry registry;
    return registry;
}

// Entries live behind unique_ptr, so the references and pointers handed out stay valid when the
// maps grow. A second registration under the same name assigns into the existing TypeInfo, which
// keeps older pointers to it usable.
TypeInfo& TypeRegistry::add(TypeInfo info) {
    auto it = by_name_.find(info.name);
    if (it != by_name_.end()) {
        // Registering twice (two tests in one process) replaces the entry in place.
        by_type_.erase(it->second->cpp_type);
        *it->second = std::move(info);
        // The new entry may carry another cpp_type than the old one, which is why the old key was
        // erased before the assignment and the new one is added after it.
        by_type_[it->second->cpp_type] = it->second.get();
        return *it->second;
    }
    auto owned = std::make_unique<TypeInfo>(std::move(info));
    TypeInfo& ref = *owned;
    by_type_[ref.cpp_type] = &ref;
    // `ref` names the heap object and not the unique_ptr, so it stays valid after `owned` is moved
    // into the map.
    by_name_.emplace(ref.name, std::move(owned));
    return ref;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
    auto it = by_name_.find(std::string(name));
    return it == by_name_.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::find(std::type_index type) const {
    auto it = by_type_.find(type);
    return it == by_type_.end() ? nullptr : it->second;
}

TypeInfo* TypeRegistry::find_mutable(std::type_index type) {
    auto it = by_type_.find(type);
    return it == by_type_.end() ? nullptr : it->second;
}

// Sorted by name, so the result does not depend on the order in which the map iterates.
std::vector<const TypeInfo*> TypeRegistry::all() const {
    std::vector<const TypeInfo*> out;
    for (auto& [name, info] : by_name_) out.push_back(info.get());
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->name < b->name; });
    return out;
}

// ---------------------------------------------------------------------------------------------
// Routines: awaiters

namespace detail {
// Runs as the routine suspends and writes into its promise what wait_over will test later.
// Durations become absolute deadlines here: at game time 10, a wait of 2.5 seconds stores 12.5.
void WaitAwaiter::await_suspend(Routine::Handle h) noexcept {
    auto& p = h.promise();
    // start_routine sets the world on the outer promise and Routine::Awaiter copies it to nested
    // ones; the current world is the fallback for a promise that has none.
    World* w = p.world ? p.world : World::current();
    p.wait = kind;
    p.predicate = std::move(predicate);
    switch (kind) {
        case Routine::Wait::game_seconds:
            p.until = w->time().time + seconds;
            break;
        case Routine::Wait::real_seconds:
            p.until = w->time().unscaled_time + seconds;
            break;
        case Routine::Wait::next_frame:
            // Stores the present count and wait_over asks for a greater one. A routine that
            // suspends in frame 7 is therefore not due again in frame 7's own pass, but is in
            // frame 8.
            p.until = static_cast<double>(w->time().frame_count);
            break;
        case Routine::Wait::fixed_step:
            p.until = static_cast<double>(w->fixed_step_count());
            break;
        default:
            p.until = 0;
            break;
    }
}
}  // namespace detail

// Only links the two routines; the child is not resumed here. Control returns to whoever resumed
// the parent, and the loop in advance_routine then finds the child as the innermost routine.
// Passing the world down makes the child's waits use the same clocks.
void Routine::Awaiter::await_suspend(Handle parent) noexcept {
    parent.promise().child = child;
    child.promise().world = parent.promise().world;
    parent.promise().wait = Wait::none;
}

// Measured on scaled game time, so the wait stands still while time_scale is 0.
detail::WaitAwaiter wait_seconds(float seconds) {
    return {Routine::Wait::game_seconds, seconds, {}};
}
// Measured on unscaled time, which ignores time_scale but still advances by the clamped frame step
// of step_frame.
detail::WaitAwaiter wait_seconds_realtime(float seconds) {
    return {Routine::Wait::real_seconds, seconds, {}};
}
detail::WaitAwaiter next_frame() {
    return {Routine::Wait::next_frame, 0, {}};
}
// Comes due only in the routine pass that follows a fixed step, not in the per-frame pass.
detail::WaitAwaiter next_fixed_step() {
    return {Routine::Wait::fixed_step, 0, {}};
}
// The predicate is tested when the per-frame pass, or the immediate advance in start_routine,
// reaches the routine. An empty function counts as satisfied.
detail::WaitAwaiter wait_until(std::function<bool()> predicate) {
    return {Routine::Wait::until, 0, std::move(predicate)};
}

namespace {

// Works from the innermost child outwards, so a parent's frame is still intact while the routine
// it awaits is being destroyed.
void destroy_chain(Routine::Handle h) {
    if (!h) return;
    destroy_chain(h.promise().child);
    h.destroy();
}

// `fixed` tells which pass is asking: fixed-step waits are due only in the fixed pass, the other
// timed and predicate waits only in the frame pass. A routine without a wait is due in both.
bool wait_over(const Routine::promise_type& p, const World& w, bool fixed) {
    switch (p.wait) {
        case Routine::Wait::none:
            return true;
        case Routine::Wait::next_frame:
            return !fixed && static_cast<double>(w.time().frame_count) > p.until;
        case Routine::Wait::game_seconds:
            // The small tolerance accepts a clock that lands a hair short of the deadline through
            // rounding, which would otherwise cost a whole extra frame.
            return !fixed && w.time().time >= p.until - 1e-9;
        case Routine::Wait::real_seconds:
            return !fixed && w.time().unscaled_time >= p.until - 1e-9;
        case Routine::Wait::fixed_step:
            // step_frame raises the count before the fixed routine pass. A routine that suspends
            // inside on_fixed_update at count 5 resumes in the pass right after it at count 6; one
            // that suspends within that pass waits for 7.
            return fixed && static_cast<double>(w.fixed_step_count()) > p.until;
        case Routine::Wait::until:
            return !fixed && (!p.predicate || p.predicate());
    }
    return true;
}

}  // namespace

// The entry owns the coroutine frames, so erasing it from routines_ frees the whole chain. It must
// therefore not be erased while one of them is running.
World::RoutineEntry::~RoutineEntry() {
    destroy_chain(handle);
}

// ---------------------------------------------------------------------------------------------
// Component and Behaviour

World& Component::world() const {
    return object_->world();
}

// The flag is stored even when no hook can run yet. On an object that is inactive or still
// constructing, call_enable reads it later, when the component becomes live.
void Component::set_enabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!object_ || object_->constructing_ || !object_->active_in_hierarchy_ || destroying_) return;
    if (enabled) {
        object_->world_->call_enable(*this);
    } else {
        object_->world_->call_disable(*this);
    }
}

bool Component::is_active_and_enabled() const {
    return enabled_ && object_ && object_->active_in_hierarchy_ && !object_->constructing_;
}

// typeid on *this gives the dynamic type, so a call through a base pointer still finds the derived
// class's entry. Returns null for an unregistered type.
const TypeInfo* Component::type_info() const {
    return TypeRegistry::get().find(std::type_index(typeid(*this)));
}

std::string_view Component::type_name() const {
    const TypeInfo* info = type_info();
    return info ? std::string_view(info->name) : std::string_view("<unregistered>");
}

// Returns false both for an unregistered type and for a missing handler, which lets senders and
// run_invokes report that nobody received the message.
bool Component::call_message(std::string_view name, const MessageArg& arg) {
    const TypeInfo* info = type_info();
    if (!info) return false;
    auto it = info->messages.find(std::string(name));
    if (it == info->messages.end()) return false;
    it->second(*this, arg);
    return true;
}

// Runs the routine up to its first unfinished wait before returning. One that is already done is
// dropped silently; one on an inactive object is dropped with a warning.
void Behaviour::start_routine(std::string name, Routine routine) {
    if (routine.done()) return;
    World& w = world();
    if (!object().active_in_hierarchy()) {
        log_warning("start_routine: '" + name + "' not started, object '" + object().name() +
                    "' is inactive");
        return;
    }
    auto entry = std::make_unique<World::RoutineEntry>();
    entry->owner = Ref<Behaviour>(this);
    entry->name = std::move(name);
    entry->handle = routine.release();
    // Must be set before the first resume, because the routine's first wait reads this world's
    // clocks.
    entry->handle.promise().world = &w;
    // The entry sits on the heap, so this pointer stays valid when the running routine starts
    // others and routines_ reallocates.
    World::RoutineEntry* raw = entry.get();
    w.routines_.push_back(std::move(entry));
    // The result is ignored: a routine that finishes at once keeps its entry until a later routine
    // pass removes it. That is why is_routine_running also checks done().
    w.advance_routine(*raw, false);
}

void Behaviour::stop_routine(std::string_view name) {
    world().stop_routines_of(*this, name, false);
}

void Behaviour::stop_all_routines() {
    world().stop_routines_of(*this, {}, true);
}

bool Behaviour::is_routine_running(std::string_view name) const {
    for (auto& e : object().world().routines_)
        if (!e->stopped && e->owner == this && e->name == name && !e->handle.done()) return true;
    return false;
}

// The due time is in game seconds. A rate of -1 marks a one-shot entry, since run_invokes treats a
// negative rate as "call once".
void Behaviour::invoke(std::string name, float delay) {
    World& w = world();
    w.invokes_.push_back({Ref<Behaviour>(this), std::move(name), w.time().time + delay, -1, false});
}

// Negative rates are raised to 0 so they cannot be taken for the one-shot marker. A rate of 0
// still repeats, spaced by at least one fixed_delta_time in run_invokes.
void Behaviour::invoke_repeating(std::string name, float delay, float rate) {
    World& w = world();
    w.invokes_.push_back(
        {Ref<Behaviour>(this), std::move(name), w.time().time + delay, std::max(rate, 0.0f), false});
}

// Only marks the entries; run_invokes erases them after its loop. An invoked operation may thus
// cancel itself or others without shifting the indices being walked.
void Behaviour::cancel_invoke(std::string_view name) {
    for (auto& e : world().invokes_)
        if (e.owner == this && e.name == name) e.cancelled = true;
}

void Behaviour::cancel_invoke() {
    for (auto& e : world().invokes_)
        if (e.owner == this) e.cancelled = true;
}

bool Behaviour::is_invoking(std::string_view name) const {
    for (auto& e : object().world().invokes_)
        if (!e.cancelled && e.owner == this && e.name == name) return true;
    return false;
}

bool Behaviour::is_invoking() const {
    for (auto& e : object().world().invokes_)
        if (!e.cancelled && e.owner == this) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Object

Object::Object(World& world, std::string name) : world_(&world), name_(std::move(name)) {}

Object::~Object() = default;

// Takes ownership. The back pointer and list entry are set first because the hooks may use them.
// On a live object on_create and on_enable run before this returns; during construction they wait
// for finish_construction, and on an inactive object for activation.
void Object::attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.object_ = this;
    components_.push_back(std::move(component));
    if (!constructing_ && active_in_hierarchy_ && !destroying_) world_->component_became_live(c);
}

// Returns null and logs if the name is unknown or its type has no factory. The returned pointer is
// not owning; the object keeps the component.
Component* Object::add_component(std::string_view type_name) {
    const TypeInfo* info = TypeRegistry::get().find(type_name);
    if (!info || !info->create) {
        log_error("add_component: unknown component type '" + std::string(type_name) + "'");
        return nullptr;
    }
    auto c = info->create();
    Component* raw = c.get();
    attach(std::move(c));
    return raw;
}

// Changes only the object's own flag. Whether it is really active also depends on its ancestors,
// so a child set active below an inactive parent triggers no hooks until the parent is activated.
void Object::set_active(bool active) {
    if (active_self_ == active) return;
    active_self_ = active;
    refresh_active(parent_ ? parent_->active_in_hierarchy_ : true);
}

void Object::refresh_active(bool parent_active) {
    bool now = parent_active && active_self_;
    // Stopping here also skips the subtree: the children depend on this object only through its
    // effective state, and that has not changed.
    if (now == active_in_hierarchy_) return;
    active_in_hierarchy_ = now;
    if (!constructing_ && !destroying_) {
        if (now) {
            // Indexed and re-reading the size, because a hook may add components and so move the
            // vector's storage.
            for (std::size_t i = 0; i < components_.size(); ++i)
                world_->component_became_live(*components_[i]);
        } else {
            // Deactivating an object ends its routines for good; activating it again does not
            // resume them. Disabling a single component leaves its routines running.
            world_->stop_routines_of_object(*this);
            for (std::size_t i = 0; i < components_.size(); ++i) world_->call_disable(*components_[i]);
        }
    }
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->refresh_active(now);
}

// Stored on the root because unload_scene looks at roots only; the flag therefore covers the whole
// hierarchy, whichever member it was set through.
void Object::set_survive_loads(bool survive) {
    Object& r = root();
    r.survive_loads_ = survive;
}

Object& Object::root() {
    Object* o = this;
    while (o->parent_) o = o->parent_;
    return *o;
}

// Only update_world clears the flag, and it clears an object's ancestors first: so below a
// dirty object everything is dirty, and marking one that already is reaches nothing new
// (a pose written into a whole skeleton marks each bone once, not each subtree again).
void Object::mark_dirty() {
    if (world_dirty_) return;
    world_dirty_ = true;
    for (Object* c : children_) c->mark_dirty();
}

// Recomputes the cached world pose on demand. The parent is brought up to date first, so a read
// deep in a dirty chain refreshes its ancestors from the top down. Scale is multiplied per axis,
// so shear from a rotated child under a non-uniform scale is not represented.
void Object::update_world() const {
    if (!world_dirty_) return;
    if (parent_) {
        parent_->update_world();
        world_rotation_ = parent_->world_rotation_ * local_rotation_;
        world_scale_ = parent_->world_scale_ * local_scale_;
        // A local position is scaled, then rotated, then offset by the parent. For an unrotated
        // parent at x = 10 with scale 2, a child at local x = 1 ends up at 10 + 2 * 1 = 12.
        world_position_ =
            parent_->world_position_ + parent_->world_rotation_ * (parent_->world_scale_ * local_position_);
    } else {
        world_rotation_ = local_rotation_;
        world_scale_ = local_scale_;
        world_position_ = local_position_;
    }
    world_dirty_ = false;
}

void Object::set_local_position(glm::vec3 p) {
    local_position_ = p;
    mark_dirty();
}

void Object::set_local_rotation(glm::quat r) {
    // Normalising on each write keeps rounding from repeated products out of the stored rotation.
    local_rotation_ = glm::normalize(r);
    mark_dirty();
}

void Object::set_local_pose(glm::vec3 p, glm::quat r) {
    const glm::quat q = glm::normalize(r);
    // Writing an unchanged pose returns early and keeps the cached world poses of the subtree. The
    // comparison uses the normalised rotation, since that is what is stored.
    if (p == local_position_ && q == local_rotation_) return;
    local_position_ = p;
    local_rotation_ = q;
    mark_dirty();
}

void Object::set_local_scale(glm::vec3 s) {
    local_scale_ = s;
    mark_dirty();
}

glm::vec3 Object::local_euler_angles() const {
    return quat_to_euler(local_rotation_);
}
void Object::set_local_euler_angles(glm::vec3 d) {
    set_local_rotation(euler_to_quat(d));
}

glm::vec3 Object::position() const {
    update_world();
    return world_position_;
}

glm::quat Object::rotation() const {
    update_world();
    return world_rotation_;
}

glm::vec3 Object::lossy_scale() const {
    update_world();
    return world_scale_;
}

namespace {
// An axis with zero scale yields 0 instead of infinity or NaN, so a flattened parent cannot poison
// a child's pose.
float safe_div(float a, float b) {
    return b == 0 ? 0 : a / b;
}
glm::vec3 safe_div(glm::vec3 a, glm::vec3 b) {
    return {safe_div(a.x, b.x), safe_div(a.y, b.y), safe_div(a.z, b.z)};
}
}  // namespace

void Object::set_position(glm::vec3 p) {
    if (!parent_) return set_local_position(p);
    // Needed because the next statement reads the parent's cached fields directly. It undoes the
    // formula of update_world: with the parent at x = 10 and scale 2, world x = 12 becomes local
    // (12 - 10) / 2 = 1.
    parent_->update_world();
    set_local_position(safe_div(glm::inverse(parent_->world_rotation_) * (p - parent_->world_position_),
                                parent_->world_scale_));
}

void Object::set_rotation(glm::quat r) {
    if (!parent_) return set_local_rotation(r);
    // World rotation is parent times local, so the local one is the parent's inverse times the
    // wanted world rotation; the order matters.
    set_local_rotation(glm::inverse(parent_->rotation()) * r);
}

glm::vec3 Object::euler_angles() const {
    return quat_to_euler(rotation());
}
void Object::set_euler_angles(glm::vec3 d) {
    set_rotation(euler_to_quat(d));
}

glm::vec3 Object::forward() const {
    return rotation() * glm::vec3(0, 0, 1);
}
glm::vec3 Object::right() const {
    return rotation() * glm::vec3(1, 0, 0);
}
glm::vec3 Object::up() const {
    return rotation() * glm::vec3(0, 1, 0);
}

// A zero direction leaves the rotation as it is, because look_at then gets the object's own
// position as its target.
void Object::set_forward(glm::vec3 direction) {
    look_at(position() + direction);
}

// Translation times rotation times scale, the same order in which transform_point applies them to
// a point.
glm::mat4 Object::world_matrix() const {
    update_world();
    glm::mat4 m = glm::translate(glm::mat4(1), world_position_) * glm::mat4_cast(world_rotation_);
    return glm::scale(m, world_scale_);
}

glm::vec3 Object::transform_point(glm::vec3 local) const {
    update_world();
    return world_position_ + world_rotation_ * (world_scale_ * local);
}

// Undoes transform_point in reverse order: offset, rotation, then scale. An axis of zero scale
// gives 0.
glm::vec3 Object::inverse_transform_point(glm::vec3 world) const {
    update_world();
    return safe_div(glm::inverse(world_rotation_) * (world - world_position_), world_scale_);
}

// Applies rotation alone, so the vector keeps its length and neither position nor scale affects
// it.
glm::vec3 Object::transform_direction(glm::vec3 local) const {
    return rotation() * local;
}
glm::vec3 Object::inverse_transform_direction(glm::vec3 world) const {
    return glm::inverse(rotation()) * world;
}

// In self space the delta follows the object's rotated axes but is not multiplied by its scale.
void Object::translate(glm::vec3 delta, Space space) {
    set_position(position() + (space == Space::self ? rotation() * delta : delta));
}

void Object::rotate(glm::vec3 euler_degrees, Space space) {
    glm::quat q = euler_to_quat(euler_degrees);
    if (space == Space::self) {
        // Multiplying on the right turns about the object's own axes; multiplying on the left, as
        // in the other branch, turns about the world axes.
        set_local_rotation(local_rotation_ * q);
    } else {
        set_rotation(q * rotation());
    }
}

// Moves the object on a circle around the point and turns it by the same angle. Around the origin
// with the Y axis and 90 degrees, (0,0,1) goes to (1,0,0). A zero axis cannot be normalised, so it
// does nothing.
void Object::rotate_around(glm::vec3 point, glm::vec3 axis, float degrees) {
    if (glm::length(axis) == 0) return;
    glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    set_position(point + q * (position() - point));
    set_rotation(q * rotation());
}

// Builds a right-handed basis with local Z on the target and converts it to a rotation. A target
// closer than 1e-6 gives no direction and leaves the rotation unchanged.
void Object::look_at(glm::vec3 target, glm::vec3 up) {
    glm::vec3 d = target - position();
    if (glm::length(d) < 1e-6f) return;
    d = glm::normalize(d);
    glm::vec3 u = glm::length(up) > 0 ? glm::normalize(up) : glm::vec3(0, 1, 0);
    // With up almost parallel to the view direction, within about 0.8 degrees, the cross product
    // below would nearly vanish. World Z then stands in for it, or world X when the direction
    // itself runs along Z.
    if (std::abs(glm::dot(d, u)) > 0.9999f)
        u = std::abs(d.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    glm::vec3 right = glm::normalize(glm::cross(u, d));
    glm::vec3 up2 = glm::cross(d, right);
    glm::mat3 m(right, up2, d);  // columns: local X, Y, Z in world space
    set_rotation(glm::quat_cast(m));
}

void Object::set_parent(Object* parent, bool keep_world) {
    if (parent == parent_) return;
    // Walks up from the new parent; meeting this object there means the move would close a cycle,
    // and the walks over parents and children would not end.
    for (Object* p = parent; p; p = p->parent_) {
        if (p == this) {
            log_error("set_parent: '" + parent->name() + "' is below '" + name_ + "'");
            return;
        }
    }
    if (parent && parent->world_ != world_) {
        log_error("set_parent: objects of different worlds");
        return;
    }
    // The world pose must be read before parent_ changes, since it is computed through the old
    // parent.
    glm::vec3 wp = position();
    glm::quat wr = rotation();
    glm::vec3 ws = lossy_scale();
    auto& old_list = parent_ ? parent_->children_ : world_->roots_;
    old_list.erase(std::remove(old_list.begin(), old_list.end(), this), old_list.end());
    parent_ = parent;
    (parent ? parent->children_ : world_->roots_).push_back(this);
    if (keep_world) {
        glm::vec3 ps = parent ? parent->lossy_scale() : glm::vec3(1);
        // Written directly without mark_dirty, because set_rotation right after it marks the
        // object. A world scale of 6 under a parent of scale 2 gives local 3.
        local_scale_ = safe_div(ws, ps);
        set_rotation(wr);
        set_position(wp);
    } else {
        // The local values stay and take effect relative to the new parent, so the object may jump
        // in the world.
        mark_dirty();
    }
    // The new parent may differ in activity from the old one, so the enable or disable hooks can
    // run from here.
    refresh_active(parent ? parent->active_in_hierarchy_ : true);
}

Object* Object::child(int index) const {
    if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

// Follows direct children one path part at a time, taking the first sibling of that name without
// backtracking: with two children "a", only the first is searched for "a/b". Inactive children are
// found as well. An empty path returns null.
Object* Object::find_child(std::string_view path) const {
    const Object* o = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Object* next = nullptr;
        for (Object* c : o->children_)
            if (c->name_ == part && !c->destroying_) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        o = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return o == this ? nullptr : const_cast<Object*>(o);
}

int Object::sibling_index() const {
    const auto& list = parent_ ? parent_->children_ : world_->roots_;
    auto it = std::find(list.begin(), list.end(), this);
    return static_cast<int>(it - list.begin());
}

// The index counts positions among the other siblings, as the object is removed before clamping.
// With 4 siblings in total, an index of 10 is clamped to 3, the last place.
void Object::set_sibling_index(int index) {
    auto& list = parent_ ? parent_->children_ : world_->roots_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, this);
}

// An object counts as a child of itself here, since the walk starts at this object.
bool Object::is_child_of(const Object& ancestor) const {
    for (const Object* p = this; p; p = p->parent_)
        if (p == &ancestor) return true;
    return false;
}

// Delivers to components that are not being destroyed, disabled ones included. The Refs read empty
// for a component that an earlier handler destroyed, so it is skipped.
bool Object::deliver_message(std::string_view name, const MessageArg& arg) {
    bool received = false;
    // Copy: a message may add or remove components.
    std::vector<Ref<Component>> targets;
    targets.reserve(components_.size());
    for (auto& c : components_)
        if (!c->destroying_) targets.emplace_back(c.get());
    for (auto& t : targets)
        if (Component* c = t.get()) received |= c->call_message(name, arg);
    return received;
}

// An inactive object receives nothing, which also counts as having no receiver for the error
// below.
bool Object::send_message(std::string_view name, const MessageArg& arg, SendOptions options) {
    bool received = active_in_hierarchy_ && deliver_message(name, arg);
    if (!received && options == SendOptions::require_receiver)
        log_error("send_message: no receiver for '" + std::string(name) + "' on '" + name_ + "'");
    return received;
}

// Depth first with parents before children. An inactive object cuts off its whole subtree.
bool Object::broadcast_message(std::string_view name, const MessageArg& arg, SendOptions options) {
    bool received = false;
    std::vector<Ref<Object>> stack{Ref<Object>(this)};
    while (!stack.empty()) {
        Ref<Object> r = stack.back();
        stack.pop_back();
        Object* o = r.get();
        if (!o || !o->active_in_hierarchy_) continue;
        received |= o->deliver_message(name, arg);
        // The children are read after the object's own handlers ran, so a child added by a handler
        // is visited too. Pushing them in reverse makes the stack pop them in sibling order.
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.emplace_back(*it);
    }
    if (!received && options == SendOptions::require_receiver)
        log_error("broadcast_message: no receiver for '" + std::string(name) + "' below '" + name_ + "'");
    return received;
}

// Reaches only components whose on_create has run, so a contact handler can rely on that set-up. A
// disabled component still gets the event.
void Object::dispatch_contact(const ContactEvent& event) {
    if (destroying_) return;
    std::vector<Ref<Component>> targets;
    for (auto& c : components_)
        if (!c->destroying_ && c->created_) targets.emplace_back(c.get());
    for (auto& t : targets)
        if (Component* c = t.get()) c->on_contact_enter(event);
}

// ---------------------------------------------------------------------------------------------
// World

World::World() {
    previous_current_ = g_current_world;
    g_current_world = this;
}

// Makes itself current while hooks run, as they may ask for World::current(). destroy_now unlinks
// the last root each time, which is what lets the loop end.
World::~World() {
    World* saved = g_current_world;
    g_current_world = this;
    in_frame_ = false;
    while (!roots_.empty()) destroy_now(*roots_.back());
    routines_.clear();
    // A system's destructor that looks another up finds what is still there, and nothing kept
    // afterwards points at a destroyed system.
    system_cache_.clear();
    systems_.clear();
    system_cache_.clear();
    // If this world was the current one, the world that was current when it was constructed takes
    // over again; otherwise the current one stays.
    g_current_world = saved == this ? previous_current_ : saved;
}

World* World::current() {
    return g_current_world;
}

// The raw new is paired with the delete in free_object; in between, the hierarchy lists hold the
// object. It also raises the counters that instantiate_placed checks against its limits.
Object& World::new_object(std::string name, Object* parent, bool deferred) {
    Object* o = new Object(*this, std::move(name));
    ++object_count_;
    ++created_this_frame_;
    // An object made below a constructing parent is constructing too, so its creation steps wait
    // for the finish_construction walk over that hierarchy.
    o->constructing_ = deferred || (parent && parent->constructing_);
    o->parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(o);
    o->active_in_hierarchy_ = parent ? parent->active_in_hierarchy_ : true;
    return *o;
}

Object& World::create_object(std::string name, Object* parent) {
    return new_object(std::move(name), parent, false);
}

Object& World::create_object_deferred(std::string name, Object* parent) {
    return new_object(std::move(name), parent, true);
}

void World::finish_construction(Object& root) {
    finish_construction(std::vector<Object*>{&root});
}

void World::finish_construction(const std::vector<Object*>& roots) {
    // Clear the flag over every hierarchy first: creation steps may look at the others.
    std::vector<Object*> order;
    for (Object* root : roots) {
        std::vector<Object*> stack{root};
        while (!stack.empty()) {
            Object* o = stack.back();
            stack.pop_back();
            o->constructing_ = false;
            order.push_back(o);
            for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
        }
    }
    // Creation steps may destroy objects later in the list; their Refs then read empty and the
    // loop passes them by.
    std::vector<Ref<Object>> refs(order.begin(), order.end());
    for (auto& r : refs) {
        Object* o = r.get();
        // An inactive object is left out, yet its constructing flag is already cleared. Its
        // creation steps run from refresh_active when it is first activated.
        if (!o || !o->active_in_hierarchy_ || o->destroying_) continue;
        run_creation(*o);
    }
}

// Unlinks the root and frees the hierarchy without calling any hook, as objects that were never
// finished have had no on_create to undo.
void World::discard_construction(Object& root) {
    auto& list = root.parent_ ? root.parent_->children_ : roots_;
    list.erase(std::remove(list.begin(), list.end(), &root), list.end());
    root.parent_ = nullptr;
    free_object(root);
}

void World::run_creation(Object& o) {
    for (std::size_t i = 0; i < o.components_.size(); ++i) component_became_live(*o.components_[i]);
}

// Entry point for a component becoming live, on attaching, on activation and at the end of
// construction. `created_` is set before the call, so on_create runs at most once, and later
// activations go straight to enabling.
void World::component_became_live(Component& c) {
    if (c.destroying_) return;
    Ref<Component> ref(&c);
    if (!c.created_) {
        c.created_ = true;
        c.on_create();
        if (!ref) return;
    }
    // on_create may have deactivated or doomed the object, so its state is read again; enabling
    // then waits for the next activation.
    if (c.object_->active_in_hierarchy_ && !c.object_->destroying_) call_enable(c);
}

// `enable_called_` pairs the hooks: on_enable is not repeated until call_disable has cleared it.
// Toggling before the first start can queue a component twice; run_starts skips the second entry
// through `started_`.
void World::call_enable(Component& c) {
    if (c.enable_called_ || !c.enabled_ || !c.created_ || c.destroying_) return;
    c.enable_called_ = true;
    c.on_enable();
    if (!c.started_) pending_start_.emplace_back(&c);
}

void World::call_disable(Component& c) {
    if (!c.enable_called_) return;
    c.enable_called_ = false;
    c.on_disable();
}

void World::run_starts() {
    // Starts may create objects whose starts wait for the next frame.
    std::vector<Ref<Component>> batch;
    batch.swap(pending_start_);
    for (auto& r : batch) {
        Component* c = r.get();
        if (!c || c->started_ || c->destroying_) continue;
        if (!c->is_active_and_enabled()) continue;  // queued again when enabled
        c->started_ = true;
        // Listed before on_start runs, so a destruction inside that hook finds the entry and nulls
        // it.
        live_.push_back(c);
        c->on_start();
    }
}

// Closing the gaps shifts the indices that the step lists hold: [A, null, C] becomes [A, C] and C
// moves from 2 to 1. The lists are therefore emptied and run_step rebuilds them. It runs at frame
// start, before the frame's steps walk them.
void World::compact_lists() {
    if (!lists_dirty_) return;
    live_.erase(std::remove(live_.begin(), live_.end(), nullptr), live_.end());
    lists_dirty_ = false;
    for (int k = 0; k < 3; ++k) {
        step_lists_[k].clear();
        step_listed_[k] = 0;
    }
}

void World::run_step(std::uint8_t bit) {
    // Most components drop most steps after the first frame: each step walks its own list of
    // those that still take it (a bit, once dropped, never comes back), in start order.
    const int k = bit == step_update ? 0 : bit == step_late_update ? 1 : 2;
    // A nested call must not touch the step lists, because the outer walk is compacting one of
    // them in place.
    if (running_step_) {  // a step run from inside another: the plain walk, lists untouched
        for (std::size_t i = 0, n = live_.size(); i < n; ++i) run_component_step(live_[i], bit);
        return;
    }
    std::vector<std::uint32_t>& list = step_lists_[k];
    // `i` refers to the stored counter, so a component is examined once after it is added instead
    // of in each frame; compact_lists resets the counter.
    for (std::size_t& i = step_listed_[k]; i < live_.size(); ++i)
        if (live_[i] && (live_[i]->steps_ & bit)) list.push_back(static_cast<std::uint32_t>(i));
    // Entries that no longer take the step drop out as the walk passes them; a handler that
    // throws leaves the rest of the list as it was.
    struct Walk {
        std::vector<std::uint32_t>& list;
        bool& running;
        std::size_t keep = 0, next = 0;
        ~Walk() {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(keep),
                       list.begin() + static_cast<std::ptrdiff_t>(next));
            running = false;
        }
    } walk{list, running_step_};
    running_step_ = true;
    while (walk.next < list.size()) {
        const std::uint32_t i = list[walk.next++];
        Component* c = live_[i];
        if (!c || !(c->steps_ & bit)) continue;
        // Kept before the handler runs, so an entry whose handler throws stays listed. One whose
        // bit is cleared during the call drops out in the next walk.
        list[walk.keep++] = i;
        run_component_step(c, bit);
    }
}

// Enabled and active state is tested at the moment of the call, because an earlier component in
// the same walk may have changed it.
void World::run_component_step(Component* c, std::uint8_t bit) {
    if (!c || !(c->steps_ & bit) || !c->enabled_ || !c->object_->active_in_hierarchy_) return;
    {
        switch (bit) {
            case step_update:
                c->on_update();
                break;
            case step_late_update:
                c->on_late_update();
                break;
            case step_fixed_update:
                c->on_fixed_update();
                break;
            default:
                break;
        }
    }
}

// Returns true when the entry can be dropped, because it finished, failed or was stopped. One call
// may resume the chain several times, until the innermost routine has a wait that is not over.
bool World::advance_routine(RoutineEntry& e, bool fixed) {
    if (e.stopped || !e.handle) return true;
    // Shields the entry from being erased while its frames are on the call stack; the clean-up
    // loops skip running entries.
    e.running = true;
    bool finished = false;
    // Walk down to the innermost routine, resume what is due, bubble finished children up.
    for (;;) {
        Routine::Handle parent;
        Routine::Handle inner = e.handle;
        while (inner.promise().child) {
            parent = inner;
            inner = inner.promise().child;
        }
        if (inner.done()) {
            // An exception in a nested routine is logged and ends the whole chain; it is not
            // passed on to the awaiting parent.
            if (inner.promise().error) {
                try {
                    std::rethrow_exception(inner.promise().error);
                } catch (const std::exception& ex) {
                    log_error("routine '" + e.name + "' failed: " + ex.what());
                } catch (...) {
                    log_error("routine '" + e.name + "' failed");
                }
                e.stopped = true;
            }
            if (!parent || e.stopped) {
                finished = true;
                break;
            }
            // The link is cleared before the frame is destroyed, so neither this loop nor
            // destroy_chain can reach the freed child.
            parent.promise().child = {};
            inner.destroy();
            parent.promise().wait = Routine::Wait::none;
            continue;  // the parent resumes right after its co_await
        }
        auto& p = inner.promise();
        if (!wait_over(p, *this, fixed)) break;
        // Cleared before resuming, since the routine may set its next wait during resume() and
        // that must not be overwritten.
        p.wait = Routine::Wait::none;
        p.predicate = nullptr;
        inner.resume();
        // The routine may have stopped itself, or caused its owner to be stopped, while it ran. It
        // must not be resumed again; the frames are freed once the entry is erased.
        if (e.stopped) break;
    }
    e.running = false;
    return finished || e.stopped;
}

void World::run_routines(bool fixed) {
    in_routine_pass_ = true;
    // Routines started during this pass are left for a later one, as start_routine has already
    // advanced them to their first wait.
    const std::size_t n = routines_.size();
    for (std::size_t i = 0; i < n && i < routines_.size(); ++i) {
        RoutineEntry& e = *routines_[i];
        if (e.stopped) continue;
        Behaviour* owner = e.owner.get();
        // A routine does not outlive its owner component, nor its object being inactive when the
        // pass gets to it.
        if (!owner || !owner->object().active_in_hierarchy()) {
            e.stopped = true;
            continue;
        }
        if (advance_routine(e, fixed)) e.stopped = true;
    }
    in_routine_pass_ = false;
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                   [](const auto& e) { return e->stopped && !e->running; }),
                    routines_.end());
}

// Marks first and erases only when no routine is running or being walked. Otherwise the erase
// would shift run_routines' indices or destroy a frame in use.
void World::stop_routines_of(Behaviour& b, std::string_view name, bool all) {
    for (auto& e : routines_)
        if (e->owner == &b && (all || e->name == name)) e->stopped = true;
    if (!in_routine_pass()) {
        routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                       [](const auto& e) { return e->stopped && !e->running; }),
                        routines_.end());
    }
}

// The per-entry check covers a routine advanced directly by start_routine, where no pass is under
// way and the flag alone would miss it.
bool World::in_routine_pass() const {
    for (auto& e : routines_)
        if (e->running) return true;
    return in_routine_pass_;
}

// Only marks the entries; a later clean-up erases them. Entries whose owner is already gone are
// marked along the way.
void World::stop_routines_of_object(Object& o) {
    for (auto& e : routines_) {
        Behaviour* b = e->owner.get();
        if (!b || &b->object() == &o) e->stopped = true;
    }
}

// Entries are addressed by index throughout, because an operation may add invokes and reallocate
// the vector. Those added during the loop wait for the next frame.
void World::run_invokes() {
    const std::size_t n = invokes_.size();
    for (std::size_t i = 0; i < n && i < invokes_.size(); ++i) {
        if (invokes_[i].cancelled) continue;
        Behaviour* b = invokes_[i].owner.get();
        if (!b) {
            invokes_[i].cancelled = true;
            continue;
        }
        if (time_.time < invokes_[i].at - 1e-9) continue;
        // Copied because the operation called below may reallocate invokes_, and the name is still
        // needed for the call and the error message.
        std::string name = invokes_[i].name;
        if (invokes_[i].rate < 0) {
            // Cancelled before the call, so inside the operation is_invoking no longer reports
            // this entry and it may schedule itself anew.
            invokes_[i].cancelled = true;
        } else {
            // Advances from the due time and not from now, so lateness does not add up: due at 1.0
            // with rate 0.5 and run at 1.2, the next is due at 1.5. An entry fires at most once a
            // frame, so a backlog is worked off over several frames.
            invokes_[i].at += std::max<double>(invokes_[i].rate, time_.fixed_delta_time);
        }
        // The occurrence is used up without a call while the object is inactive; a one-shot invoke
        // is then lost.
        if (!b->object().active_in_hierarchy()) continue;
        if (!b->call_message(name))
            log_error("invoke: '" + std::string(b->type_name()) + "' has no operation '" + name + "'");
    }
    invokes_.erase(
        std::remove_if(invokes_.begin(), invokes_.end(), [](const InvokeEntry& e) { return e.cancelled; }),
        invokes_.end());
}

// Only queues the object; it stays alive until run_destructions. Without a positive delay the due
// time is -1, which lies before game time, so it goes at the next destruction pass.
void World::destroy(Object& object, float delay) {
    doomed_.push_back({Ref<Object>(&object), {}, delay > 0 ? time_.time + delay : -1.0});
}

void World::destroy(Component& component, float delay) {
    doomed_.push_back({{}, Ref<Component>(&component), delay > 0 ? time_.time + delay : -1.0});
}

void World::run_destructions() {
    for (std::size_t i = 0; i < doomed_.size();) {
        // Copied and erased before any hook runs, because hooks may queue more. Those without a
        // delay land at the end and are handled in this same loop. An entry whose target is
        // already gone does nothing.
        Doom d = doomed_[i];
        if (d.at > time_.time + 1e-9) {
            ++i;
            continue;
        }
        doomed_.erase(doomed_.begin() + static_cast<std::ptrdiff_t>(i));
        if (Object* o = d.object.get()) destroy_now(*o);
        if (Component* c = d.component.get()) destroy_component_now(*c);
    }
}

// The order matters: on_disable runs while the component still counts as alive, then `destroying_`
// is set and on_destroy follows. A component that was never created gets neither hook.
void World::destroy_component_now(Component& c) {
    if (c.destroying_) return;
    Object& o = *c.object_;
    Ref<Component> ref(&c);
    if (c.created_) {
        call_disable(c);
        c.destroying_ = true;
        c.on_destroy();
    }
    c.destroying_ = true;
    // A hook may have led to this component being freed already, and then nothing of it may be
    // touched.
    if (!ref) return;
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
        stop_routines_of(*b, {}, true);
        b->cancel_invoke();
    }
    // Nulled and not erased, because run_step may be walking live_ by index at this moment.
    auto it = std::find(live_.begin(), live_.end(), &c);
    if (it != live_.end()) {
        *it = nullptr;
        lists_dirty_ = true;
    }
    auto& list = o.components_;
    for (auto cit = list.begin(); cit != list.end(); ++cit)
        if (cit->get() == &c) {
            // Dropping the unique_ptr deletes the component, so `c` must not be used after this.
            list.erase(cit);
            break;
        }
}

void World::destroy_now(Object& object) {
    if (object.destroying_) return;
    // Mark the whole hierarchy first so nothing below is found or messaged meanwhile.
    std::vector<Object*> order;
    std::vector<Object*> stack{&object};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        order.push_back(o);
        for (Object* c : o->children_) stack.push_back(c);
    }
    std::vector<Ref<Object>> refs(order.begin(), order.end());
    // Every component in the hierarchy gets its on_disable before the first on_destroy runs, so a
    // parent's on_destroy already finds its children disabled.
    for (Object* o : order) {
        stop_routines_of_object(*o);
        for (auto& c : o->components_) call_disable(*c);
    }
    for (Object* o : order) o->destroying_ = true;
    for (auto& r : refs) {
        Object* o = r.get();
        if (!o) continue;
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            if (c.created_ && !c.destroying_) {
                c.destroying_ = true;
                c.on_destroy();
            }
            c.destroying_ = true;
        }
    }
    // Systems are told after the on_destroy hooks but before memory is freed, so they can still
    // read the object while dropping their references to it.
    for (auto& r : refs)
        if (Object* o = r.get())
            for (auto& s : systems_) s->object_destroyed(*this, *o);
    // A hook or a system may have freed the root in the meantime, in which case `object` is
    // dangling and there is nothing left to unlink.
    if (!refs.front()) return;
    auto& list = object.parent_ ? object.parent_->children_ : roots_;
    list.erase(std::remove(list.begin(), list.end(), &object), list.end());
    object.parent_ = nullptr;
    free_object(object);
}

// Frees children before their parent. The caller must already have unlinked the object from its
// parent's or the root list, as this does not touch that list.
void World::free_object(Object& object) {
    for (Object* c : object.children_) {
        c->parent_ = nullptr;
        free_object(*c);
    }
    object.children_.clear();
    for (auto& c : object.components_) {
        // live_ holds plain pointers, so an entry must be nulled before the delete below frees its
        // component. compact_lists removes the gap later.
        auto it = std::find(live_.begin(), live_.end(), c.get());
        if (it != live_.end()) {
            *it = nullptr;
            lists_dirty_ = true;
        }
    }
    --object_count_;
    delete &object;
}

// A name with a slash is a path whose first part must be a root; further roots of the same name
// are tried if one lacks the rest. A plain name is searched depth first in sibling order. Only
// active, finished objects are returned.
Object* World::find(std::string_view name) const {
    if (name.find('/') != std::string_view::npos) {
        std::size_t slash = name.find('/');
        std::string_view first = name.substr(0, slash);
        for (Object* r : roots_)
            if (r->name_ == first && r->active_in_hierarchy_ && !r->constructing_ && !r->destroying_)
                if (Object* o = r->find_child(name.substr(slash + 1)); o && o->active_in_hierarchy_) return o;
        return nullptr;
    }
    std::vector<Object*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        // Passing over an object here also leaves out everything below it, since its children are
        // never pushed.
        if (!o->active_in_hierarchy_ || o->constructing_ || o->destroying_) continue;
        if (o->name_ == name) return o;
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
    }
    return nullptr;
}

std::vector<Object*> World::find_all_with_tag(std::string_view tag) const {
    std::vector<Object*> out;
    std::vector<Object*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (!o->active_in_hierarchy_ || o->constructing_ || o->destroying_) continue;
        if (o->tag_ == tag) out.push_back(o);
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

// Returns the first match in hierarchy order, but at the cost of collecting every match first.
Object* World::find_with_tag(std::string_view tag) const {
    auto all = find_all_with_tag(tag);
    return all.empty() ? nullptr : all.front();
}

// The roots are told not to report a missing receiver, so at most one error is logged for the
// whole call, not one per root.
bool World::send_message_to_all(std::string_view name, const MessageArg& arg, SendOptions options) {
    bool received = false;
    std::vector<Ref<Object>> roots(roots_.begin(), roots_.end());
    for (auto& r : roots)
        if (Object* o = r.get())
            if (!o->constructing_)
                received |= o->broadcast_message(name, arg, SendOptions::dont_require_receiver);
    if (!received && options == SendOptions::require_receiver)
        log_error("send_message_to_all: no receiver for '" + std::string(name) + "'");
    return received;
}

Object* World::instantiate(std::string_view name, Object* parent) {
    return instantiate_placed(name, parent, nullptr, nullptr);
}

Object* World::instantiate(std::string_view name, glm::vec3 position, glm::quat rotation, Object* parent) {
    return instantiate_placed(name, parent, &position, &rotation);
}

// The order is what lets on_create see the final name and pose: the template is built in the
// constructing state, then named and placed, and only then finished. A null position or rotation
// keeps the template's own.
Object* World::instantiate_placed(std::string_view name, Object* parent, const glm::vec3* position,
                                  const glm::quat* rotation) {
    if (!content_) {
        log_error("instantiate: no content to build '" + std::string(name) + "' from");
        return nullptr;
    }
    const auto refuse = [&](const std::string& why) -> Object* {
        log_error("instantiate: '" + std::string(name) + "' refused: " + why);
        return nullptr;
    };
    // Tested before building, so a template with many objects may take the count past the limit;
    // the next call is then refused.
    if (object_count_ >= max_objects)
        return refuse(std::to_string(object_count_) + " objects exist, the limit is " +
                      std::to_string(max_objects));
    if (created_this_frame_ >= max_objects_per_frame)
        return refuse(std::to_string(created_this_frame_) +
                      " objects were created this frame, the limit is " +
                      std::to_string(max_objects_per_frame));
    // A clone whose creation steps make clones of a template that makes clones of the first
    // never ends; any such chain stops at this depth.
    if (instantiate_nesting_ >= max_instantiate_nesting)
        return refuse("templates instantiate each other more than " +
                      std::to_string(max_instantiate_nesting) + " deep");
    Object* o = content_->build_template(*this, name, parent);
    if (!o) return nullptr;
    o->set_name(std::string(name) + "(Clone)");
    if (position) o->set_position(*position);
    if (rotation) o->set_rotation(*rotation);
    // Counted around the creation steps only, since that is where a clone's on_create can call
    // instantiate again.
    ++instantiate_nesting_;
    finish_construction(*o);
    --instantiate_nesting_;
    return o;
}

// Inside a frame this only records the name, and true means accepted, not loaded. Outside a frame
// the swap is done before it returns.
bool World::load_scene(std::string_view name) {
    if (!content_ || !content_->has_scene(name)) {
        log_error("load_scene: no scene named '" + std::string(name) + "'");
        return false;
    }
    if (in_frame_) {
        // Objects of the running frame may still be on the stack: swap at the next frame.
        pending_scene_ = std::string(name);
        return true;
    }
    // The new scene is built beside the old one, so a failed build can be discarded with the old
    // scene untouched. Its objects are still constructing, which is how unload_scene tells them
    // from the ones to remove.
    std::vector<Object*> built;
    if (!content_->build_scene(*this, name, built)) {
        for (Object* o : built) discard_construction(*o);
        log_error("load_scene: scene '" + std::string(name) + "' failed to load; keeping '" + scene_name_ +
                  "'");
        return false;
    }
    for (auto& s : systems_) s->scene_unloading(*this);
    unload_scene();
    scene_name_ = std::string(name);
    log_info("scene: " + scene_name_);  // one line a change, so a run's path reads from its log
    // Runs after the old scene is gone, so creation steps do not find its objects. Systems hear of
    // the new scene only once these steps are done.
    finish_construction(built);
    for (auto& s : systems_) s->scene_loaded(*this);
    return true;
}

// Takes effect in the next step_frame. A later request replaces one still waiting.
void World::load_scene_async(std::string_view name) {
    if (!content_ || !content_->has_scene(name)) {
        log_error("load_scene_async: no scene named '" + std::string(name) + "'");
        return;
    }
    pending_scene_ = std::string(name);
}

void World::unload_scene() {
    // Held as Refs because destroying one root may run hooks that destroy another.
    std::vector<Ref<Object>> roots;
    for (Object* r : roots_)
        if (!r->survive_loads_ && !r->constructing_) roots.emplace_back(r);
    for (auto& r : roots)
        if (Object* o = r.get()) destroy_now(*o);
}

void World::apply_pending_load() {
    if (pending_scene_.empty()) return;
    std::string name = std::move(pending_scene_);
    // Cleared before loading, so a load_scene_async call from a creation step of the new scene
    // stays queued for the next frame.
    pending_scene_.clear();
    bool saved = in_frame_;
    // load_scene would otherwise only store the name again, as it does for calls made during a
    // frame.
    in_frame_ = false;
    load_scene(name);
    in_frame_ = saved;
}

// Runs one frame: clocks, pending scene, starts, fixed steps, update, routines, invokes,
// animation, late update, destructions. Later stages rely on earlier ones; an object destroyed in
// update, for instance, still takes part in late update.
void World::step_frame(float dt) {
    World* saved = g_current_world;
    g_current_world = this;
    in_frame_ = true;
    created_this_frame_ = 0;
    compact_lists();

    // Caps a long hitch and rejects negative steps. The unscaled clock uses the capped value too,
    // so it may lag behind the wall clock.
    dt = std::clamp(dt, 0.0f, time_.maximum_delta_time);
    time_.unscaled_delta_time = dt;
    time_.delta_time = dt * time_.time_scale;
    // Moves a fifth of the way to the new value each frame: from 0.016 with a delta of 0.036 it
    // goes to 0.020. The first frame has no history and takes the delta as it is.
    time_.smooth_delta_time =
        time_.frame_count == 0
            ? time_.delta_time
            : time_.smooth_delta_time + (time_.delta_time - time_.smooth_delta_time) * 0.2f;
    time_.time += time_.delta_time;
    time_.unscaled_time += dt;
    ++time_.frame_count;

    for (auto& s : systems_) s->begin_frame(*this);
    // Placed before run_starts, so the components of a newly loaded scene start in this same
    // frame.
    apply_pending_load();
    run_starts();

    fixed_accumulator_ += time_.delta_time;
    const float frame_delta = time_.delta_time;
    // Runs as many fixed steps as the elapsed time holds and carries the rest over: 0.05 seconds
    // at a step of 0.02 gives two steps and leaves 0.01. With time_scale 0 nothing is added. The
    // tolerance keeps rounding from delaying a step.
    while (fixed_accumulator_ >= time_.fixed_delta_time - 1e-7) {
        fixed_accumulator_ -= time_.fixed_delta_time;
        in_fixed_step_ = true;
        // Code that reads delta_time during a fixed step gets the fixed length; the frame's own
        // value is restored after the loop.
        time_.delta_time = time_.fixed_delta_time;
        run_step(step_fixed_update);
        for (auto& s : systems_) s->fixed_step(*this);
        ++fixed_step_count_;
        run_routines(true);
        in_fixed_step_ = false;
    }
    time_.delta_time = frame_delta;

    run_step(step_update);
    run_routines(false);
    run_invokes();
    for (auto& s : systems_) s->animate(*this);
    run_step(step_late_update);
    run_destructions();
    for (auto& s : systems_) s->end_frame(*this);

    in_frame_ = false;
    // If no world was current before, this one stays current after the frame.
    g_current_world = saved ? saved : this;
}

// ---------------------------------------------------------------------------------------------
// Helpers

glm::quat euler_to_quat(glm::vec3 d) {
    glm::quat qx = glm::angleAxis(glm::radians(d.x), glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(glm::radians(d.y), glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(glm::radians(d.z), glm::vec3(0, 0, 1));
    // Applied to a vector, this turns about Z first, then X, then Y. quat_to_euler relies on
    // exactly this order.
    return qy * qx * qz;
}

// Reads the angles, in degrees, back from the matrix of Y * X * Z, where row 1, column 2 is
// -sin(x). As asin gives -90 to 90, an input of x = 120 comes back as another triple for the same
// rotation.
glm::vec3 quat_to_euler(glm::quat q) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    auto el = [&](int r, int c) { return m[c][r]; };  // glm is column-major
    // Rounding can push the element slightly beyond 1, where asin would return NaN.
    float sx = std::clamp(-el(1, 2), -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(el(0, 2), el(2, 2));
        z = std::atan2(el(1, 0), el(1, 1));
    } else {
        // With x at about 90 or -90 degrees, Y and Z turn about the same axis and cannot be told
        // apart. Z is set to 0 and Y takes the whole turn.
        y = std::atan2(-el(2, 0), el(0, 0));
        z = 0;
    }
    // Brings an angle into 0 up to 360 degrees: -90 becomes 270. Values within a hair of 360
    // become 0, so a tiny negative angle does not show as 360.
    auto wrap = [](float rad) {
        float deg = glm::degrees(rad);
        deg = std::fmod(deg, 360.0f);
        if (deg < 0) deg += 360.0f;
        if (deg >= 359.9999f) deg = 0;
        return deg;
    };
    return {wrap(x), wrap(y), wrap(z)};
}

// Moves current towards target and updates the caller's velocity, which must be kept between
// calls. From 0 to 10 with velocity 0, smooth_time 1 and dt 0.5: omega is 2, x is 1, decay is
// about 0.368, and the result is about 2.63 with velocity 7.37.
float smooth_damp(float current, float target, float& velocity, float smooth_time, float dt) {
    smooth_time = std::max(0.0001f, smooth_time);
    // A zero step leaves the velocity alone, so motion carries on unchanged after a pause.
    if (dt <= 0.0f) return current;
    // Exact decay of a critically damped spring, approximated by its series to third order.
    const float omega = 2.0f / smooth_time;
    const float x = omega * dt;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;
    if ((target - current > 0.0f) == (output > target)) {  // never overshoot
        output = target;
        velocity = 0.0f;
    }
    return output;
}

// Gives the shortest signed turn, above -180 and up to 180. From 350 to 10 the raw difference is
// -340, which becomes 20; an exact half turn comes out as +180.
float delta_angle(float from, float to) {
    float d = std::fmod(to - from, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

// The target is moved to within half a turn of current, so damping takes the short way round. From
// 350 to 10 it aims at 370, so the result is not wrapped and may pass 360.
float smooth_damp_angle(float current, float target, float& velocity, float smooth_time, float dt) {
    return smooth_damp(current, current + delta_angle(current, target), velocity, smooth_time, dt);
}

namespace {
std::filesystem::path& data_folder_override() {
    static std::filesystem::path folder;
    return folder;
}
}  // namespace

// Picks the first that is set: the override, XDG_DATA_HOME, HOME, then the temporary directory. An
// empty variable counts as unset. The folder is not created here.
std::filesystem::path data_folder() {
    if (!data_folder_override().empty()) return data_folder_override();
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "Deadeye";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/Deadeye";
    return std::filesystem::temp_directory_path() / "Deadeye";
}

// Passing an empty path removes the override and brings back the lookup through the environment.
void set_data_folder(std::filesystem::path folder) {
    data_folder_override() = std::move(folder);
}

namespace {
// One generator serves all the random functions. Its seed is fixed, so a run repeats the same
// sequence for the same calls unless random_seed is used.
std::mt19937_64& rng() {
    static std::mt19937_64 engine(12345);
    return engine;
}
}  // namespace

void random_seed(std::uint64_t seed) {
    rng().seed(seed);
}

// The upper bound is excluded: 0 and 3 give 0, 1 or 2. Equal or reversed bounds return min without
// drawing a number, so the sequence does not advance.
int random_range(int min, int max) {
    if (max <= min) return min;
    std::uniform_int_distribution<int> d(min, max - 1);
    return d(rng());
}

float random_range(float min, float max) {
    if (max <= min) return min;
    std::uniform_real_distribution<float> d(min, max);
    return d(rng());
}

float random_value() {
    return random_range(0.0f, 1.0f);
}

}  // namespace engine
