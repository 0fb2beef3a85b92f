// Private to engine/physics: the state behind PhysicsWorld, shared by its source files.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/physics/physics.h"

namespace engine {

inline constexpr std::uint32_t no_slot = std::numeric_limits<std::uint32_t>::max();

inline btVector3 to_bt(glm::vec3 v) {
    return {v.x, v.y, v.z};
}
inline glm::vec3 to_glm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion to_bt(glm::quat q) {
    return {q.x, q.y, q.z, q.w};
}
inline glm::quat to_glm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}
inline btTransform to_bt(glm::vec3 p, glm::quat q) {
    return btTransform(to_bt(q), to_bt(p));
}

bool finite(glm::vec3 v);
bool finite(glm::quat q);
/// Unit quaternion, or identity when it cannot be normalised.
glm::quat normalized(glm::quat q);

/// What a Bullet object stands for, kept in its user indices.
enum ObjectKind : int { kind_none = 0, kind_body = 1, kind_collider = 2 };

enum class Motion { fixed, kinematic, dynamic };

struct ColliderRecord {
    std::uint32_t generation = 0;
    bool alive = false;
    std::uint64_t serial = 0;
    ShapeType shape = ShapeType::box;
    std::unique_ptr<btCollisionShape> bt_shape;
    std::unique_ptr<btTriangleIndexVertexArray> mesh_interface;
    std::vector<float> vertices;
    std::vector<int> indices;
    std::vector<float> heights;
    float height_min = 0.0f;
    float height_max = 0.0f;
    glm::vec2 cell_size{1.0f};
    int columns = 0;
    int rows = 0;
    glm::vec3 scale{1.0f};
    btTransform shape_adjust = btTransform::getIdentity();  // height-field centring
    // Own Bullet object: static colliders, colliders without response on a body, characters.
    // Solid colliders on a body live in the body's shape instead and have none.
    std::unique_ptr<btCollisionObject> object;
    std::uint32_t body = no_slot;
    std::uint32_t character = no_slot;
    btTransform local = btTransform::getIdentity();  // relative to the body or static owner
    btTransform owner = btTransform::getIdentity();  // static owner's world pose
    bool trigger = false;
    bool no_response = false;
    std::uint32_t layer = 0;
    float friction = 0.6f;
    float restitution = 0.0f;
    std::uint64_t user = 0;

    bool solid() const { return !trigger && !no_response; }
    /// Transform of the Bullet shape relative to its owner.
    btTransform shape_local() const { return local * shape_adjust; }
};

struct BodyRecord {
    std::uint32_t generation = 0;
    bool alive = false;
    std::uint64_t serial = 0;
    std::uint64_t user = 0;
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;
    bool uses_compound = true;
    std::vector<std::uint32_t> solids;  // in the order of the compound's children
    std::vector<std::uint32_t> followers;
    std::vector<std::uint32_t> joints;
    float mass = 1.0f;
    bool kinematic = false;
    bool use_gravity = true;
    std::uint32_t constraints = 0;
    btVector3 pending_force{0, 0, 0};
    bool has_target = false;
    btTransform target = btTransform::getIdentity();
    float sweep_radius = 0.0f;
    btVector3 sweep_point{0, 0, 0};
    btVector3 sweep_from{0, 0, 0};
};

struct JointRecord {
    std::uint32_t generation = 0;
    bool alive = false;
    std::unique_ptr<btTypedConstraint> constraint;
    std::uint32_t body_a = no_slot;
    std::uint32_t body_b = no_slot;
};

struct CharacterRecord {
    std::uint32_t generation = 0;
    bool alive = false;
    std::uint32_t collider = no_slot;
    btVector3 position{0, 0, 0};  // owner position
    btVector3 center{0, 1, 0};
    float radius = 0.5f;
    float height = 2.0f;
    float step_offset = 0.3f;
    float slope_cos = 0.7071f;
    float skin = 0.02f;
    bool grounded = false;
    std::uint32_t own_body = no_slot;  // its colliders never block (the owner's own body)
    std::unique_ptr<btCapsuleShape> sweep_shape;
    std::vector<CharacterHit> hits;
};

/// Slot storage with generations: an index is reused, its generation moves on.
template <class Record>
struct Slots {
    std::vector<Record> items;
    std::vector<std::uint32_t> free;
    std::size_t live = 0;

    std::uint32_t allocate() {
        std::uint32_t index;
        if (!free.empty()) {
            index = free.back();
            free.pop_back();
        } else {
            index = static_cast<std::uint32_t>(items.size());
            items.emplace_back();
        }
        Record& r = items[index];
        const std::uint32_t generation = r.generation + 1 == 0 ? 1 : r.generation + 1;
        r = Record{};
        r.generation = generation;
        r.alive = true;
        ++live;
        return index;
    }
    void release(std::uint32_t index) {
        Record& r = items[index];
        const std::uint32_t generation = r.generation;
        r = Record{};
        r.generation = generation;
        free.push_back(index);
        --live;
    }
    template <class Handle>
    Record* find(Handle h) {
        if (h.generation == 0 || h.index >= items.size()) return nullptr;
        Record& r = items[h.index];
        return r.alive && r.generation == h.generation ? &r : nullptr;
    }
    template <class Handle>
    const Record* find(Handle h) const {
        if (h.generation == 0 || h.index >= items.size()) return nullptr;
        const Record& r = items[h.index];
        return r.alive && r.generation == h.generation ? &r : nullptr;
    }
};

/// Class of a Bullet object for pair filtering.
struct ObjectClass {
    std::uint32_t body = no_slot;
    std::uint32_t collider = no_slot;  // own collider, or a body's first solid
    Motion motion = Motion::fixed;
    std::uint32_t layer = 0;
    bool trigger = false;
    bool empty = false;  // a body with no solid collider touches nothing itself
};

struct PairFilter : btOverlapFilterCallback {
    const PhysicsWorld::Impl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};

/// Pair of collider serials, smaller first.
struct PairKey {
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
    friend bool operator==(const PairKey&, const PairKey&) = default;
    friend bool operator<(const PairKey& x, const PairKey& y) {
        return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi;
    }
};

/// A pair seen touching in this step, before it is compared with the last step.
struct Candidate {
    PairKey key;
    ColliderInfo a;
    ColliderInfo b;
    btVector3 point{0, 0, 0};
    btVector3 normal{0, 1, 0};
    bool touching = false;  // contact distance <= 0, or met by a sweep
};

/// Static and kinematic objects get fresh bounds where they are moved (or reshaped), and stand
/// still through the step; so the step refreshes only the bodies it moves itself, not the
/// hundreds of bones and props again.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void updateAabbs() override {
        for (int i = 0; i < m_collisionObjects.size(); ++i) {
            btCollisionObject* o = m_collisionObjects[i];
            if (!o->isStaticOrKinematicObject()) updateSingleAabb(o);
        }
    }
};

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    PairFilter filter;

    Slots<BodyRecord> bodies;
    Slots<ColliderRecord> colliders;
    Slots<JointRecord> joints;
    Slots<CharacterRecord> characters;
    std::uint64_t next_serial = 1;
    std::uint32_t layer_matrix[32];
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ignored_bodies;  // body slots, lower first
    bool bodies_ignored(std::uint32_t a, std::uint32_t b) const {
        const auto key = std::minmax(a, b);
        return std::find(ignored_bodies.begin(), ignored_bodies.end(), std::pair(key.first, key.second)) !=
               ignored_bodies.end();
    }

    std::vector<PhysicsContact> events;
    std::vector<PairKey> event_keys;
    std::vector<PairKey> touching;       // sorted, last step
    std::vector<PairKey> touching_next;  // scratch
    std::vector<Candidate> candidates;   // scratch

    // Query shapes, reused.
    mutable btSphereShape query_sphere{1.0f};
    mutable btCollisionObject query_object;

    Impl();
    ~Impl();

    // Objects and classes. The broadphase asks for the class of every overlapping pair of
    // moved objects each step, so it is packed into the object's third user index when the
    // object joins the world (`stamp`) and read back from there (`classify`).
    ObjectClass classify_records(const btCollisionObject* object) const;
    static ObjectClass classify(const btCollisionObject* object);
    void stamp(btCollisionObject* object) const;
    bool pair_allowed(const ObjectClass& a, const ObjectClass& b) const;
    bool layers_collide(std::uint32_t a, std::uint32_t b) const {
        return (layer_matrix[a & 31] >> (b & 31)) & 1u;
    }
    /// Collider slot behind a Bullet object and child index, or no_slot.
    std::uint32_t collider_at(const btCollisionObject* object, int child) const;
    ColliderInfo info(std::uint32_t collider_slot) const;
    Motion body_motion(std::uint32_t body_slot) const;

    // Bodies.
    void add_body_to_world(BodyRecord& b);
    void remove_body_from_world(BodyRecord& b);
    /// Rebuilds the body's shape from its solid colliders and its mass properties.
    void rebuild_body_shape(std::uint32_t body_slot);
    void apply_mass(BodyRecord& b);
    void apply_constraints(BodyRecord& b);
    void update_followers(const BodyRecord& b);
    void update_joint_enabled(JointRecord& j);
    /// Re-filters every pair of the body and its followers.
    void refresh_pairs(std::uint32_t body_slot);

    // Colliders.
    bool build_shape(ColliderRecord& c, const ColliderDef& def);
    void apply_scale(ColliderRecord& c, glm::vec3 scale);
    void make_object(std::uint32_t collider_slot);  // static or follower object
    void drop_object(ColliderRecord& c);
    void detach_from_body(std::uint32_t collider_slot);
    btTransform collider_world(const ColliderRecord& c) const;

    // Step parts.
    void sweep_bodies(std::vector<Candidate>& out);
    void collect_contacts();
    /// Removes and re-adds an object so the filter sees it anew (its pairs are rebuilt in
    /// the next step's collision pass, before contacts are compared).
    void readd(btCollisionObject* object);
    void readd_all();
};

void log_stale(std::string_view function);

}  // namespace engine
