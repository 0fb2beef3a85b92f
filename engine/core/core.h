// The engine core: scene objects with transforms and a hierarchy, components and behaviours
// with one lifecycle, generational handles, time, timed routines (C++20 coroutines), delayed
// calls and messages by name, templates, deferred destruction and the scene manager.
// Built on GLM; the debug log is in log.h. One game thread: nothing here is thread-safe.
#pragma once

#ifndef __EMSCRIPTEN__  // the browser build's libc++ has it in web/compat.h
#include <coroutine>
#endif
#include <cstdint>
#include <filesystem>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/log.h"

namespace engine {

class World;
class Object;
class Component;
class Behaviour;

// ---------------------------------------------------------------------------------------------
// Handles

/// Anything a handle can point at. The slot table maps (index, generation) to a live entity.
class Entity {
public:
    Entity();
    virtual ~Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    std::uint32_t slot_index() const { return slot_; }
    std::uint32_t slot_generation() const { return generation_; }
    /// A stable id for this entity's lifetime, unique across the run (index + generation).
    std::uint64_t id() const { return (std::uint64_t(generation_) << 32) | slot_; }

private:
    std::uint32_t slot_;
    std::uint32_t generation_;
};

namespace detail {
struct EntitySlot {
    Entity* entity = nullptr;
    std::uint32_t generation = 1;
};
/// The slot table as handles read it: handles resolve many times a frame, so the lookup is
/// inline. Plain data, set by Entity's constructor whenever the table grows.
struct EntitySlots {
    const EntitySlot* data = nullptr;
    std::size_t size = 0;
};
inline EntitySlots g_entity_slots;

/// The live entity in a slot, or null when the generation no longer matches.
inline Entity* lookup_entity(std::uint32_t index, std::uint32_t generation) {
    if (index >= g_entity_slots.size) return nullptr;
    const EntitySlot& s = g_entity_slots.data[index];
    return s.generation == generation ? s.entity : nullptr;
}
inline Entity* lookup_entity(std::uint64_t id) {
    return lookup_entity(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id >> 32));
}
}  // namespace detail

/// A generational handle to an object or component: reads empty once the thing is destroyed.
/// Copyable and cheap; never owns. `if (ref)` tests "still exists".
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) {
        if (p) {
            index_ = p->slot_index();
            generation_ = p->slot_generation();
        }
    }
    Ref(T& p) : Ref(&p) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    /// The target, or null once destroyed.
    T* get() const {
        if (generation_ == 0) return nullptr;
        return static_cast<T*>(detail::lookup_entity(index_, generation_));
    }
    T* operator->() const {
        T* p = get();
        assert_live(p);
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() { index_ = generation_ = 0; }
    /// Identity comparison (two empty handles to different dead things are still different).
    bool operator==(const Ref& o) const { return index_ == o.index_ && generation_ == o.generation_; }
    bool operator==(const T* p) const { return get() == p; }
    std::uint64_t id() const { return (std::uint64_t(generation_) << 32) | index_; }

private:
    static void assert_live(const T* p);
    std::uint32_t index_ = 0;
    std::uint32_t generation_ = 0;
};

void fail_dead_handle();  // programmer error: dereferencing an empty handle
template <class T>
void Ref<T>::assert_live(const T* p) {
    if (!p) fail_dead_handle();
}

/// A handle of a derived component type from a base handle; empty when the type differs.
template <class To, class From>
Ref<To> ref_cast(const Ref<From>& from) {
    return Ref<To>(dynamic_cast<To*>(from.get()));
}

// ---------------------------------------------------------------------------------------------
// Messages and the type registry

/// The one optional argument of a message sent by name.
using MessageArg = std::variant<std::monostate, int, float, bool, std::string, Ref<Object>>;
using MessageFn = std::function<void(Component&, const MessageArg&)>;

/// What the engine knows of a component type: its name, a factory, its messages by name.
/// Scene files name types; the content module adds the configured fields.
struct TypeInfo {
    std::string name;
    std::type_index cpp_type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::unordered_map<std::string, MessageFn> messages;
};

/// Type name -> info. Registration is explicit (no static initialisers), once per run.
class TypeRegistry {
public:
    static TypeRegistry& get();
    TypeInfo& add(TypeInfo info);
    const TypeInfo* find(std::string_view name) const;
    const TypeInfo* find(std::type_index type) const;
    TypeInfo* find_mutable(std::type_index type);
    std::vector<const TypeInfo*> all() const;

private:
    std::unordered_map<std::string, std::unique_ptr<TypeInfo>> by_name_;
    std::unordered_map<std::type_index, TypeInfo*> by_type_;
};

enum class SendOptions { require_receiver, dont_require_receiver };

// ---------------------------------------------------------------------------------------------
// Timed routines

/// A timed routine: a coroutine that `co_await`s `wait_seconds`, `next_frame`, another
/// Routine, ... Started by name on a behaviour; the world resumes it once per frame.
class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    enum class Wait { none, next_frame, game_seconds, real_seconds, fixed_step, until };

    struct promise_type {
        Wait wait = Wait::none;
        double until = 0;  // game or real time to resume at
        std::function<bool()> predicate;
        Handle child;  // a nested routine this one awaits
        World* world = nullptr;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Routine() { reset(); }

    bool done() const { return !handle_ || handle_.done(); }
    Handle release() { return std::exchange(handle_, {}); }

    /// `co_await other_routine()` runs it to its end before going on.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        void await_suspend(Handle parent) noexcept;
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() && { return Awaiter{release()}; }

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
struct WaitAwaiter {
    Routine::Wait kind;
    double seconds = 0;
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}
};
}  // namespace detail

/// Resumes after `seconds` of game time (scaled by the time scale), at a frame's routine step.
detail::WaitAwaiter wait_seconds(float seconds);
/// Resumes after `seconds` of real time, whatever the time scale.
detail::WaitAwaiter wait_seconds_realtime(float seconds);
/// Resumes at the next frame's routine step.
detail::WaitAwaiter next_frame();
/// Resumes after the next fixed (physics) step.
detail::WaitAwaiter next_fixed_step();
/// Resumes at the first routine step where `predicate` is true.
detail::WaitAwaiter wait_until(std::function<bool()> predicate);

// ---------------------------------------------------------------------------------------------
// Components

/// What a contact-enter handler receives: the other collider's object and the body's object.
struct ContactEvent {
    Ref<Object> other;       ///< the object of the other collider
    Ref<Object> other_body;  ///< the object of the other collider's body (or `other`)
    Ref<Component> other_collider;
    glm::vec3 point{0};         ///< first contact point, world space
    glm::vec3 normal{0, 1, 0};  ///< pointing from the other collider towards this one
    glm::vec3 relative_velocity{0};
};

/// Steps a component takes part in; the default (empty) step clears its bit, so a component
/// that does not override a step costs nothing in it after the first frame.
enum StepBits : std::uint8_t {
    step_update = 1,
    step_late_update = 2,
    step_fixed_update = 4,
};

/// A component on a scene object. The lifecycle, documented once:
///  - on_create: while the object is being created or instantiated (after its fields are
///    configured), or on its first activation when created inactive. Runs once.
///  - on_enable / on_disable: when the component becomes active and enabled / stops being so
///    (object activation, set_enabled, destruction). on_enable follows on_create.
///  - on_start: once, before the component's first per-frame step, at the start of the first
///    frame it is active and enabled in.
///  - on_update, on_late_update: every frame while active and enabled; on_fixed_update: every
///    fixed 0.02 s step while active and enabled.
///  - on_contact_enter: once when one of the object's colliders starts touching another,
///    after the physics step (delivered to disabled components too).
///  - on_destroy: when the object or component is destroyed (end of frame), if it was created.
/// Nothing is called on a destroyed component.
class Component : public Entity {
public:
    Component() = default;
    ~Component() override = default;

    Object& object() const { return *object_; }
    World& world() const;
    /// Enabled flag of the component itself.
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    /// Enabled and its object active in the hierarchy.
    bool is_active_and_enabled() const;
    /// The registered type, or null for unregistered types.
    const TypeInfo* type_info() const;
    std::string_view type_name() const;

    /// Calls the message `name` on this component when its type has it. True when called.
    bool call_message(std::string_view name, const MessageArg& arg = {});

    virtual void on_create() {}
    virtual void on_enable() {}
    virtual void on_disable() {}
    virtual void on_start() {}
    virtual void on_update() { steps_ &= ~step_update; }
    virtual void on_late_update() { steps_ &= ~step_late_update; }
    virtual void on_fixed_update() { steps_ &= ~step_fixed_update; }
    virtual void on_contact_enter(const ContactEvent&) {}
    virtual void on_destroy() {}

private:
    friend class Object;
    friend class World;
    Object* object_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool enable_called_ = false;  // on_enable was the last of on_enable/on_disable called
    bool destroying_ = false;
    std::uint8_t steps_ = step_update | step_late_update | step_fixed_update;
};

/// A component with timed routines and delayed calls. Routines stop when the object is
/// deactivated or destroyed; delayed calls are skipped while it is inactive.
class Behaviour : public Component {
public:
    /// Starts `routine` under `name`; it runs to its first wait at once.
    void start_routine(std::string name, Routine routine);
    /// Stops every routine of this behaviour started under `name`.
    void stop_routine(std::string_view name);
    void stop_all_routines();
    bool is_routine_running(std::string_view name) const;

    /// Calls the message `name` of this behaviour after `delay` seconds of game time.
    void invoke(std::string name, float delay);
    /// ... and then every `rate` seconds until cancelled.
    void invoke_repeating(std::string name, float delay, float rate);
    void cancel_invoke(std::string_view name);
    void cancel_invoke();
    bool is_invoking(std::string_view name) const;
    bool is_invoking() const;
};

// ---------------------------------------------------------------------------------------------
// Scene objects

enum class Space { self, world };

/// A scene object: name, tag, active flag, transform, parent and ordered children, components.
/// Owned by its World; hold `Ref<Object>` handles, never pointers across frames.
class Object : public Entity {
public:
    ~Object() override;

    World& world() const { return *world_; }
    Ref<Object> ref() { return Ref<Object>(this); }

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void set_tag(std::string tag) { tag_ = std::move(tag); }
    bool compare_tag(std::string_view tag) const { return tag_ == tag; }

    /// Own active flag.
    bool active_self() const { return active_self_; }
    /// Active and every ancestor active.
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    void set_active(bool active);
    /// True between destroy() taking effect and the end of the frame it happens in.
    bool is_destroying() const { return destroying_; }

    /// Kept when the scene manager loads another scene (applies to the root of this object).
    void set_survive_loads(bool survive);
    bool survives_loads() const { return survive_loads_; }

    // Transform. Rotations are unit quaternions; euler angles are degrees, applied Z, X, Y.
    glm::vec3 local_position() const { return local_position_; }
    glm::quat local_rotation() const { return local_rotation_; }
    glm::vec3 local_scale() const { return local_scale_; }
    void set_local_position(glm::vec3 p);
    void set_local_rotation(glm::quat r);
    void set_local_scale(glm::vec3 s);
    /// Position and rotation at once (a bone's pose): the children are marked once, and not at
    /// all when neither changed.
    void set_local_pose(glm::vec3 p, glm::quat r);
    glm::vec3 local_euler_angles() const;
    void set_local_euler_angles(glm::vec3 degrees);

    glm::vec3 position() const;
    glm::quat rotation() const;
    /// World scale as the product of the local scales (exact without skewed parents).
    glm::vec3 lossy_scale() const;
    void set_position(glm::vec3 p);
    void set_rotation(glm::quat r);
    glm::vec3 euler_angles() const;
    void set_euler_angles(glm::vec3 degrees);
    /// Local +Z, +X and +Y axes in world space.
    glm::vec3 forward() const;
    glm::vec3 right() const;
    glm::vec3 up() const;
    void set_forward(glm::vec3 direction);
    glm::mat4 world_matrix() const;
    glm::vec3 transform_point(glm::vec3 local) const;
    glm::vec3 inverse_transform_point(glm::vec3 world) const;
    glm::vec3 transform_direction(glm::vec3 local) const;
    glm::vec3 inverse_transform_direction(glm::vec3 world) const;

    /// Moves by `delta` along own axes (Space::self) or world axes.
    void translate(glm::vec3 delta, Space space = Space::self);
    /// Rotates by euler degrees about own axes (Space::self) or world axes.
    void rotate(glm::vec3 euler_degrees, Space space = Space::self);
    void rotate_around(glm::vec3 point, glm::vec3 axis, float degrees);
    /// Turns +Z towards `target` with +Y as near to `up` as possible.
    void look_at(glm::vec3 target, glm::vec3 up = {0, 1, 0});

    // Hierarchy.
    Object* parent() const { return parent_; }
    Object& root();
    /// Reparents; with keep_world the world pose stays, otherwise the local pose does.
    /// A null parent makes it a root. Refuses cycles (logged).
    void set_parent(Object* parent, bool keep_world = true);
    int child_count() const { return static_cast<int>(children_.size()); }
    /// Child by index, null when out of range.
    Object* child(int index) const;
    const std::vector<Object*>& children() const { return children_; }
    /// Child by name, or a path "a/b/c" below this object; inactive children included.
    Object* find_child(std::string_view path) const;
    int sibling_index() const;
    void set_sibling_index(int index);
    bool is_child_of(const Object& ancestor) const;

    // Components.
    template <class T, class... Args>
    T& add_component(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    /// Adds a component of a registered type by name; null when the name is unknown.
    Component* add_component(std::string_view type_name);
    template <class T>
    T* get_component() const {
        for (auto& c : components_)
            if (!c->destroying_)
                if (T* t = cast_component<T>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> get_components() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (!c->destroying_)
                if (T* t = cast_component<T>(c.get())) out.push_back(t);
        return out;
    }
    /// Depth-first over this object and its descendants (inactive ones when asked).
    template <class T>
    T* get_component_in_children(bool include_inactive = false) const {
        if (include_inactive || active_in_hierarchy_)
            if (T* t = get_component<T>()) return t;
        for (Object* c : children_)
            if (T* t = c->get_component_in_children<T>(include_inactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> get_components_in_children(bool include_inactive = false) const {
        std::vector<T*> out;
        collect_in_children<T>(out, include_inactive);
        return out;
    }
    template <class T>
    T* get_component_in_parent() const {
        for (const Object* o = this; o; o = o->parent_)
            if (T* t = o->get_component<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Messages by name.
    /// Calls `name` on every component of this object that has it. Inactive objects get none.
    bool send_message(std::string_view name, const MessageArg& arg = {},
                      SendOptions options = SendOptions::require_receiver);
    /// Same, on this object and all its active descendants.
    bool broadcast_message(std::string_view name, const MessageArg& arg = {},
                           SendOptions options = SendOptions::require_receiver);
    /// Calls on_contact_enter on every component (the physics system does this).
    void dispatch_contact(const ContactEvent& event);

private:
    friend class World;
    friend class Component;
    Object(World& world, std::string name);
    // A final type is matched by its exact type, which the interface and the game's per-frame
    // lookups make often; a dynamic_cast walks the class graph for every miss.
    template <class T>
    static T* cast_component(Component* c) {
        if constexpr (std::is_final_v<T> && std::is_base_of_v<Component, T>)
            return typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
        else
            return dynamic_cast<T*>(c);
    }
    void attach(std::unique_ptr<Component> component);
    void mark_dirty();
    void update_world() const;
    void refresh_active(bool parent_active);
    template <class T>
    void collect_in_children(std::vector<T*>& out, bool include_inactive) const {
        if (include_inactive || active_in_hierarchy_)
            for (T* t : get_components<T>()) out.push_back(t);
        for (Object* c : children_) c->collect_in_children<T>(out, include_inactive);
    }
    bool deliver_message(std::string_view name, const MessageArg& arg);

    World* world_;
    std::string name_;
    std::string tag_ = "Untagged";
    bool active_self_ = true;
    bool active_in_hierarchy_ = true;
    bool constructing_ = false;  // fields being configured; lifecycle waits
    bool destroying_ = false;
    bool survive_loads_ = false;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    std::vector<std::unique_ptr<Component>> components_;

    glm::vec3 local_position_{0};
    glm::quat local_rotation_{1, 0, 0, 0};
    glm::vec3 local_scale_{1};
    mutable bool world_dirty_ = true;
    mutable glm::vec3 world_position_{0};
    mutable glm::quat world_rotation_{1, 0, 0, 0};
    mutable glm::vec3 world_scale_{1};
};

// ---------------------------------------------------------------------------------------------
// Time

/// Time of the running frame. Inside fixed steps `delta_time` reads the fixed step.
struct Time {
    float delta_time = 0;           ///< seconds, scaled, of this frame (fixed step inside one)
    float unscaled_delta_time = 0;  ///< seconds of this frame, unscaled
    float fixed_delta_time = 0.02f;
    float smooth_delta_time = 0;  ///< delta time smoothed over recent frames
    double time = 0;              ///< game seconds at this frame's start (scaled)
    double unscaled_time = 0;     ///< real seconds since the world started
    float time_scale = 1;
    std::int64_t frame_count = 0;
    /// Upper bound for one frame's delta (a hitch never runs more than this).
    float maximum_delta_time = 0.3333f;
};

// ---------------------------------------------------------------------------------------------
// Systems and content hooks

/// An engine service stepped by the world at its phases. All hooks default to nothing.
class System {
public:
    virtual ~System() = default;
    virtual void begin_frame(World&) {}                ///< input, before anything else
    virtual void fixed_step(World&) {}                 ///< after the components' fixed steps
    virtual void animate(World&) {}                    ///< after routines, before late steps
    virtual void end_frame(World&) {}                  ///< after destructions: render, audio
    virtual void scene_unloading(World&) {}            ///< before the current scene's objects go
    virtual void scene_loaded(World&) {}               ///< after a scene's objects are created
    virtual void object_destroyed(World&, Object&) {}  ///< just before an object is freed
};

/// Creates objects from content: templates by name and scenes by name.
class ContentSource {
public:
    virtual ~ContentSource() = default;
    /// Builds the template `name` under `parent` (configured, lifecycle not started); null and
    /// logged when it cannot.
    virtual Object* build_template(World& world, std::string_view name, Object* parent) = 0;
    /// Builds every root object of scene `name`; false and logged when it cannot.
    virtual bool build_scene(World& world, std::string_view name, std::vector<Object*>& roots) = 0;
    virtual bool has_template(std::string_view name) const = 0;
    virtual bool has_scene(std::string_view name) const = 0;
};

// ---------------------------------------------------------------------------------------------
// The world

/// Owns the objects of the loaded scene and the survivors, steps frames in the fixed order:
/// input; a pending scene load; first-frame steps; fixed steps (components, then systems:
/// physics and contacts); per-frame steps; routines and delayed calls; animation; late steps;
/// due and deferred destructions; render.
class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// The world whose frame is running (or the most recently created one).
    static World* current();

    // Objects.
    /// A new active object at the origin, under `parent` (local pose identity) or as a root.
    Object& create_object(std::string name, Object* parent = nullptr);
    /// Same, with the lifecycle held back until finish_construction(root): for loaders that
    /// configure fields first.
    Object& create_object_deferred(std::string name, Object* parent = nullptr);
    /// Runs creation and enable steps over a deferred hierarchy.
    void finish_construction(Object& root);
    /// Same over several hierarchies at once: every one of them is visible to lookups before
    /// the first creation step runs (a scene's objects find each other in on_create).
    void finish_construction(const std::vector<Object*>& roots);
    /// Frees a deferred hierarchy whose construction failed (no lifecycle calls).
    void discard_construction(Object& root);

    /// Destroys at the end of this frame, or after `delay` game seconds.
    void destroy(Object& object, float delay = 0);
    void destroy(Component& component, float delay = 0);

    /// First active object named exactly `name`; a path "a/b" starts at a root.
    Object* find(std::string_view name) const;
    Object* find_with_tag(std::string_view tag) const;
    std::vector<Object*> find_all_with_tag(std::string_view tag) const;
    /// First component of type T on an active object, depth-first over the roots.
    template <class T>
    T* find_component() const {
        for (Object* r : roots_)
            if (T* t = r->get_component_in_children<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> find_components() const {
        std::vector<T*> out;
        for (Object* r : roots_)
            for (T* t : r->get_components_in_children<T>()) out.push_back(t);
        return out;
    }
    const std::vector<Object*>& roots() const { return roots_; }
    /// Calls `name` on every active object. True when someone received it.
    bool send_message_to_all(std::string_view name, const MessageArg& arg = {},
                             SendOptions options = SendOptions::dont_require_receiver);

    // Templates.
    /// A clone of template `name` named "<name>(Clone)", under `parent` with the template's
    /// local pose, lifecycle creation steps run before it returns. Null (logged) if unknown.
    Object* instantiate(std::string_view name, Object* parent = nullptr);
    /// Same, placed at a world pose.
    Object* instantiate(std::string_view name, glm::vec3 position, glm::quat rotation,
                        Object* parent = nullptr);
    void set_content(ContentSource* content) { content_ = content; }
    ContentSource* content() const { return content_; }

    // Scenes.
    /// Replaces the current scene now (survivors kept). False (logged) when it cannot load.
    bool load_scene(std::string_view name);
    /// Replaces the current scene at the start of the next frame.
    void load_scene_async(std::string_view name);
    const std::string& active_scene_name() const { return scene_name_; }
    bool has_pending_load() const { return !pending_scene_.empty(); }
    void quit() { quit_requested_ = true; }
    bool quit_requested() const { return quit_requested_; }

    // Frames.
    /// Runs one frame of `dt` seconds (clamped to the time's maximum delta).
    void step_frame(float dt);
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    bool in_fixed_step() const { return in_fixed_step_; }
    /// Fixed steps run since the world started.
    std::int64_t fixed_step_count() const { return fixed_step_count_; }
    /// True while step_frame runs (scene loads then wait for the next frame's start).
    bool in_frame() const { return in_frame_; }

    /// Adds a system; the world owns it. Systems run in the order added.
    template <class T, class... Args>
    T& add_system(Args&&... args) {
        auto s = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *s;
        systems_.push_back(std::move(s));
        system_cache_.clear();
        return ref;
    }
    /// The first system that is a T, or null. Queries ask for their system many times a frame,
    /// so each type's answer is kept until a system is added.
    template <class T>
    T* get_system() const {
        const std::type_index type(typeid(T));
        for (const auto& [cached, system] : system_cache_)
            if (cached == type) return static_cast<T*>(system);
        T* found = nullptr;
        for (auto& s : systems_)
            if ((found = dynamic_cast<T*>(s.get()))) break;
        system_cache_.emplace_back(type, found);
        return found;
    }

    /// Objects alive (including ones waiting for end-of-frame destruction).
    std::size_t object_count() const { return object_count_; }

    /// Runaway content stops here: instantiate refuses (null, logged) past these.
    static constexpr std::size_t max_objects = 200000;           ///< alive at once in the world
    static constexpr std::size_t max_objects_per_frame = 20000;  ///< created in one frame
    static constexpr int max_instantiate_nesting = 16;           ///< clones made while making a clone

    // Internal: routines and delayed calls (used by Behaviour).
    struct RoutineEntry;
    struct InvokeEntry;

private:
    friend class Object;
    friend class Component;
    friend class Behaviour;
    friend struct Routine::Awaiter;
    friend struct detail::WaitAwaiter;

    Object& new_object(std::string name, Object* parent, bool deferred);
    Object* instantiate_placed(std::string_view name, Object* parent, const glm::vec3* position,
                               const glm::quat* rotation);
    void run_creation(Object& object);
    void component_became_live(Component& c);
    void call_enable(Component& c);
    void call_disable(Component& c);
    void run_starts();
    void run_step(std::uint8_t bit);
    void run_component_step(Component* c, std::uint8_t bit);
    void run_routines(bool fixed);
    bool advance_routine(RoutineEntry& entry, bool fixed);
    bool in_routine_pass() const;
    void run_invokes();
    void run_destructions();
    void destroy_now(Object& object);
    void destroy_component_now(Component& c);
    void free_object(Object& object);
    void unload_scene();
    void apply_pending_load();
    void stop_routines_of(Behaviour& b, std::string_view name, bool all);
    void stop_routines_of_object(Object& o);
    void compact_lists();

    std::vector<Object*> roots_;
    std::size_t object_count_ = 0;
    std::size_t created_this_frame_ = 0;
    int instantiate_nesting_ = 0;
    std::vector<Ref<Component>> pending_start_;
    std::vector<Component*> live_;  // started components, in start order
    // Per step (update, late, fixed): indices into live_ of the components that still take it,
    // in live_ order, and how far live_ has been looked through for them.
    std::vector<std::uint32_t> step_lists_[3];
    std::size_t step_listed_[3] = {0, 0, 0};
    bool running_step_ = false;
    std::vector<std::unique_ptr<RoutineEntry>> routines_;
    std::vector<InvokeEntry> invokes_;
    struct Doom {
        Ref<Object> object;
        Ref<Component> component;
        double at;
    };
    std::vector<Doom> doomed_;
    std::vector<std::unique_ptr<System>> systems_;
    mutable std::vector<std::pair<std::type_index, System*>> system_cache_;
    ContentSource* content_ = nullptr;
    Time time_;
    double fixed_accumulator_ = 0;
    bool in_fixed_step_ = false;
    bool in_frame_ = false;
    bool in_routine_pass_ = false;
    std::int64_t fixed_step_count_ = 0;
    bool lists_dirty_ = false;
    std::string scene_name_;
    std::string pending_scene_;
    bool quit_requested_ = false;
    World* previous_current_ = nullptr;
    std::uint64_t seed_ = 0;
};

struct World::RoutineEntry {
    Ref<Behaviour> owner;
    std::string name;
    Routine::Handle handle;
    bool stopped = false;
    bool running = false;
    ~RoutineEntry();
};

struct World::InvokeEntry {
    Ref<Behaviour> owner;
    std::string name;
    double at = 0;
    float rate = -1;  // < 0: once
    bool cancelled = false;
};

// ---------------------------------------------------------------------------------------------
// Small helpers

/// Euler degrees (applied Z, X, Y) to a rotation and back.
glm::quat euler_to_quat(glm::vec3 degrees);
glm::vec3 quat_to_euler(glm::quat q);

/// Critically damped follow of `target` over `smooth_time` seconds; `velocity` carries the
/// state between calls. Never overshoots; dt <= 0 returns `current`.
float smooth_damp(float current, float target, float& velocity, float smooth_time, float dt);
/// Signed smallest difference from `from` to `to`, degrees in (-180, 180].
float delta_angle(float from, float to);
/// smooth_damp for angles in degrees, taking the short way round.
float smooth_damp_angle(float current, float target, float& velocity, float smooth_time, float dt);

/// The per-application data folder (progress, settings). The app sets it from the platform
/// or from --data-dir; until then it is $XDG_DATA_HOME/Deadeye or ~/.local/share/Deadeye.
std::filesystem::path data_folder();
void set_data_folder(std::filesystem::path folder);

/// The run's random numbers (seeded, so headless runs repeat).
void random_seed(std::uint64_t seed);
/// Integer in [min, max) (min when max <= min).
int random_range(int min, int max);
/// Float in [min, max].
float random_range(float min, float max);
/// Float in [0, 1].
float random_value();

}  // namespace engine
