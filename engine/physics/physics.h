// Rigid-body physics as a service: bodies, colliders, triggers, contact-enter events, ray and
// sphere queries, joints for ragdolls and a sweep-and-slide character controller, all behind
// generation-checked handles. Built on Bullet; no Bullet type appears here. The second part
// puts it on scene objects: Body, colliders, Joint, CharacterController and the PhysicsSystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/content.h"
#include "engine/core/core.h"

namespace engine {

/// A generation-checked reference into the world. Empty (false) by default; it reads as
/// invalid in `PhysicsWorld::valid` once the thing it named has been destroyed.
template <class Tag>
struct PhysicsHandle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  ///< 0 = empty
    explicit operator bool() const { return generation != 0; }
    friend bool operator==(PhysicsHandle, PhysicsHandle) = default;
};
using BodyId = PhysicsHandle<struct BodyTag>;
using ColliderId = PhysicsHandle<struct ColliderTag>;
using JointId = PhysicsHandle<struct JointTag>;
using CharacterId = PhysicsHandle<struct CharacterTag>;

/// Body constraint bits, world axes. Combine with |; set and reset as a whole.
struct Freeze {
    static constexpr std::uint32_t none = 0;
    static constexpr std::uint32_t position_x = 1u << 0;
    static constexpr std::uint32_t position_y = 1u << 1;
    static constexpr std::uint32_t position_z = 1u << 2;
    static constexpr std::uint32_t rotation_x = 1u << 3;
    static constexpr std::uint32_t rotation_y = 1u << 4;
    static constexpr std::uint32_t rotation_z = 1u << 5;
    static constexpr std::uint32_t position = position_x | position_y | position_z;
    static constexpr std::uint32_t rotation = rotation_x | rotation_y | rotation_z;
    static constexpr std::uint32_t all = position | rotation;
};

/// A world pose without scale: position m, unit rotation.
struct BodyPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

/// A rigid body. Colliders give it shape; a body without colliders still moves.
struct BodyDef {
    float mass = 1.0f;         ///< kg, > 0 (kept while kinematic)
    glm::vec3 position{0.0f};  ///< m, world
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 velocity{0.0f};          ///< m/s
    glm::vec3 angular_velocity{0.0f};  ///< rad/s
    bool use_gravity = true;
    bool kinematic = false;  ///< moved by the caller, pushes dynamic bodies
    std::uint32_t constraints = Freeze::none;
    float linear_damping = 0.0f;    ///< fraction of velocity lost per second, 0..1
    float angular_damping = 0.05f;  ///< fraction of angular velocity lost per second, 0..1
    float ccd_radius = 0.0f;        ///< m; > 0 turns on continuous collision (fast balls)
    float sweep_radius = 0.0f;      ///< m; > 0 reports contacts along the path each step
    glm::vec3 sweep_point{0.0f};    ///< body-local point whose path is swept (an arrow's tip)
    std::uint64_t user = 0;         ///< owner key reported by events and queries
};

enum class ShapeType { box, sphere, capsule, mesh, height_field };
enum class Axis { x, y, z };

/// A collider, attached to a body or static. Mesh and height-field colliders are static only.
struct ColliderDef {
    ShapeType shape = ShapeType::box;
    glm::vec3 half_extents{0.5f};                ///< box, m, > 0
    float radius = 0.5f;                         ///< sphere and capsule, m, > 0
    float height = 2.0f;                         ///< capsule end to end, m; below 2 × radius it is a sphere
    Axis axis = Axis::y;                         ///< capsule's long axis
    std::span<const glm::vec3> vertices;         ///< mesh, collider-local m (copied)
    std::span<const std::uint32_t> indices;      ///< mesh, three per triangle (copied)
    std::span<const float> heights;              ///< height field, m, row-major rows × columns (copied)
    int columns = 0;                             ///< height-field samples along x, >= 2
    int rows = 0;                                ///< height-field samples along z, >= 2
    glm::vec2 cell_size{1.0f};                   ///< height-field sample spacing along x and z, m
    glm::vec3 scale{1.0f};                       ///< shape scale, > 0
    BodyId body;                                 ///< owning body; empty = static collider
    glm::vec3 position{0.0f};                    ///< static only: owner's world position, m
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  ///< static only: owner's world rotation
    glm::vec3 offset{0.0f};                      ///< centre relative to the body (or static owner), m
    glm::quat local_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool trigger = false;      ///< reports contacts, never pushes
    bool no_response = false;  ///< like a trigger for pushing, but not flagged as one
    std::uint32_t layer = 0;   ///< 0..31, for query masks and the layer matrix
    float friction = 0.6f;
    float restitution = 0.0f;
    std::uint64_t user = 0;  ///< owner key reported by events and queries
};

enum class JointType { ball, cone_twist };

/// A joint between two bodies (ragdoll bones), or from one body to a fixed world point.
struct JointDef {
    JointType type = JointType::cone_twist;
    BodyId body_a;
    BodyId body_b;                           ///< empty = fixed to the world
    glm::vec3 anchor{0.0f};                  ///< world point at the bodies' present poses, m
    glm::vec3 twist_axis{0.0f, 1.0f, 0.0f};  ///< world axis of twist (cone_twist)
    float swing_limit_1 = 0.7f;              ///< rad, 0..pi
    float swing_limit_2 = 0.7f;              ///< rad, 0..pi
    float twist_limit = 0.4f;                ///< rad, 0..pi
    bool collide_connected = false;
};

/// A capsule moved only by `move_character`, blocked by solid colliders.
struct CharacterDef {
    glm::vec3 position{0.0f};  ///< owner's world position, m (capsule centre = position + center)
    glm::vec3 center{0.0f, 1.0f, 0.0f};
    float radius = 0.5f;        ///< m, > 0
    float height = 2.0f;        ///< m, end to end, >= 2 × radius
    float step_offset = 0.3f;   ///< m, highest step climbed
    float slope_limit = 45.0f;  ///< degrees, steepest slope walked up
    float skin_width = 0.02f;   ///< m, gap kept to obstacles
    std::uint32_t layer = 0;
    std::uint64_t user = 0;
};

/// Who was touched: the collider with its and its body's keys.
struct ColliderInfo {
    ColliderId collider;          ///< empty only for a swept body without colliders
    BodyId body;                  ///< empty for a static collider or a character
    std::uint64_t user = 0;       ///< collider's key (a swept body without colliders: the body's)
    std::uint64_t body_user = 0;  ///< body's key, 0 without a body
    bool trigger = false;
};

/// A pair that started touching in the last step. `normal` points from b towards a.
struct PhysicsContact {
    ColliderInfo a;
    ColliderInfo b;
    glm::vec3 point{0.0f};  ///< m, world, on b
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
};

struct RayHit {
    ColliderInfo hit;
    glm::vec3 point{0.0f};  ///< m, world
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;  ///< m from the origin along the direction
};

struct QueryFilter {
    std::uint32_t layer_mask = 0xffffffffu;  ///< bit n = layer n
    bool include_triggers = true;
    /// A body and a character the query passes by (a shot's shooter: the released arrow is
    /// told to ignore it); empty = none.
    BodyId skip_body;
    CharacterId skip_character;
};

struct CollisionFlags {
    bool sides = false;
    bool above = false;
    bool below = false;
};

/// One obstacle met by a character move.
struct CharacterHit {
    ColliderInfo hit;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec3 move_direction{0.0f};  ///< unit direction of the part of the move that met it
    float move_length = 0.0f;        ///< m, length of that part
};

/// The physics world. Single-threaded; the caller runs the fixed step.
class PhysicsWorld {
public:
    static constexpr float fixed_step = 0.02f;  ///< s

    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // --- World -----------------------------------------------------------------------------

    /// m/s², default (0, -9.81, 0).
    void set_gravity(glm::vec3 gravity);
    glm::vec3 gravity() const;

    /// Runs exactly one step of `dt` seconds (> 0): kinematic targets, pending forces, the
    /// solver, swept bodies, then the contact-enter list.
    void step(float dt = fixed_step);

    /// Pairs that began touching in the last step, each once, sweeps first in path order.
    /// Valid until the next step; entries may name things destroyed since.
    std::span<const PhysicsContact> contacts_began() const;

    /// Whether colliders on layers a and b (0..31) touch at all. Default: every pair does.
    void set_layers_collide(std::uint32_t a, std::uint32_t b, bool collide);
    bool layers_collide(std::uint32_t a, std::uint32_t b) const;

    /// Whether two bodies (with all their colliders) touch at all. Default: they do. A body
    /// that is destroyed forgets its pairs.
    void set_bodies_collide(BodyId a, BodyId b, bool collide);
    bool bodies_collide(BodyId a, BodyId b) const;

    std::size_t body_count() const;
    std::size_t collider_count() const;
    std::size_t joint_count() const;

    // --- Bodies ----------------------------------------------------------------------------

    BodyId create_body(const BodyDef& def);
    /// Its joints go with it; its colliders stay as static colliders where they are.
    void destroy_body(BodyId body);
    bool valid(BodyId body) const;
    std::uint64_t body_user(BodyId body) const;

    /// N, once: the next step changes velocity by force / mass × dt. Ignored while kinematic.
    void add_force(BodyId body, glm::vec3 force);
    void set_velocity(BodyId body, glm::vec3 velocity);  ///< m/s, frozen axes stay 0
    glm::vec3 velocity(BodyId body) const;
    void set_angular_velocity(BodyId body, glm::vec3 velocity);  ///< rad/s
    glm::vec3 angular_velocity(BodyId body) const;

    /// Teleports the body (no velocity from the jump) and its colliders.
    void set_pose(BodyId body, glm::vec3 position, glm::quat rotation);
    BodyPose pose(BodyId body) const;
    /// Kinematic only: the pose the body reaches at the next step, moving what it meets.
    void move_kinematic(BodyId body, glm::vec3 position, glm::quat rotation);

    /// Switching to dynamic starts at rest and wakes the body.
    void set_kinematic(BodyId body, bool kinematic);
    bool kinematic(BodyId body) const;
    void set_use_gravity(BodyId body, bool use_gravity);
    bool use_gravity(BodyId body) const;
    /// `Freeze` bits; replaces the previous set and zeroes frozen velocity components.
    void set_constraints(BodyId body, std::uint32_t constraints);
    std::uint32_t constraints(BodyId body) const;
    void set_mass(BodyId body, float mass);  ///< kg, > 0
    float mass(BodyId body) const;
    /// Sweeps a sphere of `radius` m (0 = off) along the path of body-local `point` each step.
    void set_sweep(BodyId body, float radius, glm::vec3 point);
    /// Continuous collision with a swept sphere of `radius` m (0 = off).
    void set_ccd_radius(BodyId body, float radius);
    bool sleeping(BodyId body) const;

    // --- Colliders -------------------------------------------------------------------------

    /// Returns an empty id (and logs why) for a shape it cannot build.
    ColliderId create_collider(const ColliderDef& def);
    void destroy_collider(ColliderId collider);
    bool valid(ColliderId collider) const;
    ColliderInfo collider_info(ColliderId collider) const;
    /// Static colliders: moves the owner pose (the offset still applies).
    void set_collider_pose(ColliderId collider, glm::vec3 position, glm::quat rotation);
    /// World pose of the collider's centre.
    BodyPose collider_pose(ColliderId collider) const;
    /// Moves the collider onto `body` at the given local pose; an empty body makes it static
    /// where it is now.
    void attach_collider(ColliderId collider, BodyId body, glm::vec3 offset = glm::vec3(0.0f),
                         glm::quat local_rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    void set_collider_scale(ColliderId collider, glm::vec3 scale);  ///< > 0
    /// Moves the collider relative to its body or static owner (not a character's), m.
    void set_collider_offset(ColliderId collider, glm::vec3 offset,
                             glm::quat local_rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

    // --- Queries ---------------------------------------------------------------------------

    /// First hit along the ray within max_distance m (capped at 10 km). Colliders that
    /// contain the origin are not hit.
    std::optional<RayHit> ray_cast(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                   const QueryFilter& filter = {}) const;
    /// Colliders overlapping the sphere (touching counts), in creation order.
    std::vector<ColliderInfo> sphere_overlap(glm::vec3 center, float radius,
                                             const QueryFilter& filter = {}) const;
    /// First collider met by a sphere moved along the direction; colliders that already
    /// overlap the start are not hit.
    std::optional<RayHit> sphere_cast(glm::vec3 origin, float radius, glm::vec3 direction, float max_distance,
                                      const QueryFilter& filter = {}) const;

    // --- Joints ----------------------------------------------------------------------------

    JointId create_joint(const JointDef& def);
    void destroy_joint(JointId joint);
    bool valid(JointId joint) const;

    // --- Character controller --------------------------------------------------------------

    CharacterId create_character(const CharacterDef& def);
    void destroy_character(CharacterId character);
    bool valid(CharacterId character) const;
    /// Moves by `displacement` m now, sliding along what it meets and climbing steps up to
    /// the step offset. The bumps are in `character_hits` until the next move.
    CollisionFlags move_character(CharacterId character, glm::vec3 displacement);
    bool character_grounded(CharacterId character) const;
    std::span<const CharacterHit> character_hits(CharacterId character) const;
    glm::vec3 character_position(CharacterId character) const;  ///< owner position
    void set_character_position(CharacterId character, glm::vec3 position);
    /// The colliders of `body` never block the character (the body of its own owner, whose
    /// shape stands where the capsule is); an empty or stale id clears it.
    void set_character_own_body(CharacterId character, BodyId body);
    ColliderId character_collider(CharacterId character) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// =============================================================================================
// Scene components. A Body moves its object (or follows it while kinematic); a collider gives
// the nearest Body on its object or an ancestor its shape, or stands static where its object
// is. The PhysicsSystem owns the PhysicsWorld: before each fixed step it pushes poses that
// game code changed, then steps, writes dynamic bodies' poses back to their objects and hands
// the new contacts to the components of both objects (ContactEvent::relative_velocity is the
// other body's velocity minus this one's before the step). Add the system to the world before
// loading scenes; components enabled without one log once and do nothing.

class PhysicsSystem;
class Body;

/// Terrain heights on a regular grid, described once so that colliders, the renderer and the
/// navigation mesh all get the same ground. Sample (c, r) lies at local
/// (c × cell_size, height, r × cell_size). Explicit heights win; else a seeded recipe.
struct TerrainDef {
    int columns = 65;            ///< samples along x, 2..2049
    int rows = 65;               ///< samples along z, 2..2049
    float cell_size = 1.0f;      ///< m between samples, > 0
    std::vector<float> heights;  ///< m, row-major (row = z), columns × rows; empty = recipe
    std::uint32_t seed = 1;      ///< recipe: noise seed
    float base = 0.0f;           ///< recipe: m added everywhere
    float amplitude = 0.0f;      ///< recipe: m, largest noise height of the first octave
    float feature_size = 20.0f;  ///< recipe: m, size of the first octave's hills, > 0
    int octaves = 3;             ///< recipe: 0..8, each half as tall and half as wide
    float bowl = 0.0f;           ///< recipe: m the grid's edge midpoints rise (a valley), quadratic
};
/// Why the description cannot make a terrain, or empty when it can.
std::string terrain_problem(const TerrainDef& def);
/// Height of sample (c, r), m; indices are clamped into the grid.
float terrain_sample(const TerrainDef& def, int column, int row);
/// Every sample, row-major, columns × rows (empty for a bad description).
std::vector<float> terrain_heights(const TerrainDef& def);
/// Height of the surface at local (x, z), m, over the same two triangles a cell the colliders
/// use (split from (c + 1, r) to (c, r + 1)); clamped to the grid's edge outside it.
float terrain_height(const TerrainDef& def, float x, float z);

/// Triangles, three indices each, counter-clockwise seen from outside (from above for ground).
struct TriangleSoup {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;
};

/// Axis-aligned box in world space, m.
struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    glm::vec3 center() const { return 0.5f * (min + max); }
    glm::vec3 size() const { return max - min; }
};

/// A rigid body on a scene object. Dynamic, it moves its object each fixed step; kinematic, it
/// follows its object (pushing what it meets). Moving the object from code teleports the body
/// at the next step. Scene type "Body"; fields "mass", "useGravity", "isKinematic",
/// "constraints" (Freeze bits, or names like ["positionX", "rotation"]), "velocity",
/// "angularVelocity", "linearDamping", "angularDamping", "ccdRadius", "sweepRadius",
/// "sweepPoint". Setters work before and after the body exists.
class Body final : public Component {
public:
    float mass() const { return mass_; }
    void set_mass(float kg);  ///< > 0
    bool use_gravity() const { return use_gravity_; }
    void set_use_gravity(bool use);
    bool is_kinematic() const { return kinematic_; }
    /// Switching to dynamic starts from the object's present pose, at rest.
    void set_kinematic(bool kinematic);
    std::uint32_t constraints() const { return constraints_; }
    /// `Freeze` bits; replaces the whole set (Freeze::none resets).
    void set_constraints(std::uint32_t freeze);
    /// m/s; set_velocity on a frozen axis keeps 0 there.
    glm::vec3 velocity() const;
    void set_velocity(glm::vec3 velocity);
    glm::vec3 angular_velocity() const;  ///< rad/s
    void set_angular_velocity(glm::vec3 velocity);
    /// N, once: the next fixed step changes velocity by force / mass × 0.02 s. Ignored while
    /// kinematic or while the body does not exist (object inactive).
    void add_force(glm::vec3 force);
    /// m; > 0 turns on continuous collision (fast balls that would pass through the ground).
    float ccd_radius() const { return ccd_radius_; }
    void set_ccd_radius(float radius);
    float sweep_radius() const { return sweep_radius_; }
    glm::vec3 sweep_point() const { return sweep_point_; }
    /// Sweeps a sphere of `radius` m (0 = off) along the path of `point` (object-local, so
    /// it scales with the object: an arrow's tip marker) every step; what it meets is a contact.
    void set_sweep(float radius, glm::vec3 point);
    bool sleeping() const;
    /// The service body, empty while the component is disabled or has no system.
    BodyId body_id() const { return id_; }

    /// Never touches the body of `other` (the Body on it or its nearest ancestor's): no contact,
    /// no sweep hit, no push, for as long as both exist. An arrow and its archer.
    void ignore_collisions_with(Object& other);

    /// Makes every Body on `root` and below dynamic (a ragdoll takes over) or kinematic
    /// (animation drives it again). Returns how many bodies it switched.
    static int set_ragdoll(Object& root, bool dynamic);

private:
    friend class PhysicsSystem;
    friend void register_physics_types();
    void on_enable() override;
    void on_disable() override;

    float mass_ = 1.0f;
    bool use_gravity_ = true;
    bool kinematic_ = false;
    std::uint32_t constraints_ = Freeze::none;
    glm::vec3 velocity_{0.0f};
    glm::vec3 angular_velocity_{0.0f};
    float linear_damping_ = 0.0f;
    float angular_damping_ = 0.05f;
    float ccd_radius_ = 0.0f;
    float sweep_radius_ = 0.0f;
    glm::vec3 sweep_point_{0.0f};
    std::vector<Ref<Body>> ignored_;  // bodies this one never touches

    PhysicsSystem* system_ = nullptr;
    BodyId id_;
    glm::vec3 synced_position_{0.0f};  // the object's pose as the body last saw it
    glm::quat synced_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 synced_scale_{1.0f};
    glm::vec3 step_velocity_{0.0f};  // before the last step, for contacts
    std::size_t index_ = 0;          // in the system's list
};

/// What every collider has. Scene fields shared by all: "center" (object-local m),
/// "isTrigger" (reports contacts, never pushes), "noResponse" (passes through solids but
/// reports like a solid: an arrow), "layer" (0..31), "walkable" (navigation mesh source),
/// "friction", "bounciness"; and "enabled" like any component.
class Collider : public Component {
public:
    glm::vec3 center() const { return center_; }
    void set_center(glm::vec3 center);
    bool is_trigger() const { return trigger_; }
    void set_trigger(bool trigger);
    bool no_response() const { return no_response_; }
    void set_no_response(bool no_response);
    std::uint32_t layer() const { return layer_; }
    void set_layer(std::uint32_t layer);  ///< 0..31
    bool walkable() const { return walkable_; }
    void set_walkable(bool walkable) { walkable_ = walkable; }
    float friction() const { return friction_; }
    float bounciness() const { return bounciness_; }

    /// The Body whose shape this collider is part of, or null for a static collider.
    Body* attached_body() const;
    /// World box around the shape.
    Bounds bounds() const;
    /// Appends the shape's world-space triangles (spheres and capsules coarsely).
    void append_triangles(TriangleSoup& out) const;
    /// The service collider, empty while disabled or without a system.
    ColliderId collider_id() const { return id_; }

protected:
    /// Shape fields into the def (mesh vertices point into the collider's own storage).
    /// False (logged) when the shape's fields cannot make a shape.
    virtual bool describe(ColliderDef& def) const = 0;
    /// Triangles and box of the shape in object-local coordinates (center included).
    virtual void local_triangles(TriangleSoup& out) const = 0;
    virtual Bounds local_bounds() const = 0;
    /// Shape scale from the object's world scale (spheres and capsules take the largest axis).
    virtual glm::vec3 shape_scale(glm::vec3 object_scale) const;
    /// Shapes the service keeps static even under a Body.
    virtual bool static_only() const { return false; }
    /// After a shape field changed: makes the service collider anew (when enabled).
    void rebuild();

private:
    friend class PhysicsSystem;
    friend void register_physics_types();
    void on_enable() override;
    void on_disable() override;

    glm::vec3 center_{0.0f};
    bool trigger_ = false;
    bool no_response_ = false;
    std::uint32_t layer_ = 0;
    bool walkable_ = false;
    float friction_ = 0.6f;
    float bounciness_ = 0.0f;

    PhysicsSystem* system_ = nullptr;
    ColliderId id_;
    Ref<Body> body_;                    // owner now; empty = static
    std::vector<const Object*> chain_;  // object up to the owner (or the root): reparent check
    glm::vec3 synced_position_{0.0f};   // static: owner pose pushed; on a body: object pose
    glm::quat synced_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 synced_scale_{1.0f};
    glm::vec3 offset_{0.0f};  // on a body: pose relative to it
    glm::quat offset_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    bool rehome_ = false;  // its body went away: find the owner again
    std::size_t index_ = 0;
};

/// Scene type "BoxCollider": "size" (object-local m, each > 0).
class BoxCollider final : public Collider {
public:
    glm::vec3 size() const { return size_; }
    void set_size(glm::vec3 size);

private:
    friend void register_physics_types();
    bool describe(ColliderDef& def) const override;
    void local_triangles(TriangleSoup& out) const override;
    Bounds local_bounds() const override;
    glm::vec3 size_{1.0f};
};

/// Scene type "SphereCollider": "radius" (m, > 0).
class SphereCollider final : public Collider {
public:
    float radius() const { return radius_; }
    void set_radius(float radius);

private:
    friend void register_physics_types();
    bool describe(ColliderDef& def) const override;
    void local_triangles(TriangleSoup& out) const override;
    Bounds local_bounds() const override;
    glm::vec3 shape_scale(glm::vec3 object_scale) const override;
    float radius_ = 0.5f;
};

/// Scene type "CapsuleCollider": "radius" (m, > 0), "height" (m, end to end; below twice the
/// radius it is a sphere), "direction" (long axis: 0 = x, 1 = y, 2 = z).
class CapsuleCollider final : public Collider {
public:
    float radius() const { return radius_; }
    void set_radius(float radius);
    float height() const { return height_; }
    void set_height(float height);
    int direction() const { return direction_; }
    void set_direction(int axis);  ///< 0, 1 or 2

private:
    friend void register_physics_types();
    bool describe(ColliderDef& def) const override;
    void local_triangles(TriangleSoup& out) const override;
    Bounds local_bounds() const override;
    glm::vec3 shape_scale(glm::vec3 object_scale) const override;
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

/// Shapes a MeshCollider generates, as static triangle meshes (an ancestor's Body is ignored).
enum class MeshShape { terrain, plane, cylinder, cone, triangles };

/// Scene type "MeshCollider": a generated static shape. "shape": "terrain" (with "terrain":
/// {"columns", "rows", "cellSize", "heights" | "seed", "base", "amplitude", "featureSize",
/// "octaves", "bowl"}; sample (0, 0) at "center"), "plane" ("size": x and z, facing +y),
/// "cylinder" or "cone" ("radius", "height", "segments", along y), or "triangles" ("mesh":
/// {"vertices": [[x, y, z], ...], "indices": [...]}).
class MeshCollider final : public Collider {
public:
    MeshShape shape() const { return shape_; }
    const TerrainDef& terrain() const { return terrain_; }
    void set_terrain(TerrainDef terrain);  ///< also makes the shape a terrain
    /// Triangles of any shape but a terrain, object-local without the center.
    void set_triangles(std::vector<glm::vec3> vertices, std::vector<std::uint32_t> indices);
    /// Terrain surface height at a world point's (x, z), m (world y); NaN for other shapes.
    float terrain_height_at(glm::vec3 world_point) const;

private:
    friend void register_physics_types();
    void on_create() override;
    bool describe(ColliderDef& def) const override;
    void local_triangles(TriangleSoup& out) const override;
    Bounds local_bounds() const override;
    bool static_only() const override { return true; }
    void generate();

    MeshShape shape_ = MeshShape::plane;
    TerrainDef terrain_;
    glm::vec3 size_{10.0f, 0.0f, 10.0f};
    float radius_ = 0.5f;
    float height_ = 1.0f;
    int segments_ = 16;
    // Generated once (and again by the setters); a terrain's grid too.
    std::vector<glm::vec3> vertices_;
    std::vector<std::uint32_t> indices_;
    bool generated_ = false;
};

/// A bump of a character move, as behaviours on the character's object receive it.
struct ControllerHit {
    Ref<Object> object;       ///< the object of the collider met
    Ref<Component> collider;  ///< the Collider (or CharacterController) met
    Ref<Body> body;           ///< its body; empty for static colliders
    glm::vec3 point{0.0f};    ///< m, world
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec3 move_direction{0.0f};  ///< unit direction of the part of the move that met it
    float move_length = 0.0f;        ///< m
};

/// Implemented by behaviours that want the bumps of their object's CharacterController:
/// `class MoveObj : public Behaviour, public ControllerHitReceiver`.
class ControllerHitReceiver {
public:
    virtual ~ControllerHitReceiver() = default;
    /// Called inside CharacterController::move, once per obstacle met, in the move's order.
    virtual void on_controller_hit(const ControllerHit& hit) = 0;
};

/// A capsule moved only by `move`, blocked by solid colliders, sliding along them and
/// climbing steps. Scene type "CharacterController": "center" (from the object's position,
/// m), "radius", "height", "stepOffset", "slopeLimit" (degrees), "skinWidth", "layer".
/// Sizes take the object's scale when the character is made.
class CharacterController final : public Component {
public:
    /// Moves by `displacement` m now and puts the object where the capsule ended; bumps go to
    /// ControllerHitReceiver behaviours on the object before it returns.
    CollisionFlags move(glm::vec3 displacement);
    /// Touched ground in the last move.
    bool is_grounded() const;
    CollisionFlags collision_flags() const { return flags_; }
    /// m/s of the last move (its distance over the frame's delta time).
    glm::vec3 velocity() const { return velocity_; }
    glm::vec3 center() const { return center_; }
    float radius() const { return radius_; }
    float height() const { return height_; }
    float step_offset() const { return step_offset_; }
    float slope_limit() const { return slope_limit_; }
    /// World box around the capsule.
    Bounds bounds() const;
    CharacterId character_id() const { return id_; }

private:
    friend class PhysicsSystem;
    friend void register_physics_types();
    void on_enable() override;
    void on_disable() override;

    glm::vec3 center_{0.0f, 1.0f, 0.0f};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    float step_offset_ = 0.3f;
    float slope_limit_ = 45.0f;
    float skin_width_ = 0.02f;
    std::uint32_t layer_ = 0;

    PhysicsSystem* system_ = nullptr;
    CharacterId id_;
    CollisionFlags flags_;
    glm::vec3 velocity_{0.0f};
    glm::vec3 synced_position_{0.0f};
    bool moving_ = false;
    std::size_t index_ = 0;
};

/// A joint from the Body on its object to another (a ragdoll's bone to its parent bone),
/// made when both bodies exist, at their poses then. Scene type "Joint": "connectedBody"
/// (object path; empty: the nearest Body on an ancestor, or the world when there is none),
/// "jointType" ("coneTwist" or "ball"), "anchor" and "axis" (object-local; the twist axis),
/// "swingLimit1", "swingLimit2", "twistLimit" (degrees, 0..180), "collideConnected".
class Joint final : public Component {
public:
    Ref<Body> connected_body;
    JointType type = JointType::cone_twist;
    glm::vec3 anchor{0.0f};
    glm::vec3 axis{0.0f, 1.0f, 0.0f};
    float swing_limit_1 = 40.0f;  ///< degrees
    float swing_limit_2 = 40.0f;  ///< degrees
    float twist_limit = 20.0f;    ///< degrees
    bool collide_connected = false;

    /// The service joint, empty until both bodies exist.
    JointId joint_id() const { return id_; }

private:
    friend class PhysicsSystem;
    void on_enable() override;
    void on_disable() override;
    bool try_create();

    PhysicsSystem* system_ = nullptr;
    JointId id_;
    bool warned_ = false;
    std::size_t index_ = 0;
};

/// The scene's physics settings, read when the scene loads (and when enabled). Scene type
/// "PhysicsSettings": "gravity" (m/s²), "ignoredLayerPairs" ([[a, b], ...]: layers that never
/// touch). A scene without one gets PhysicsSystem::default_gravity and every pair touching.
class PhysicsSettings final : public Component {
public:
    glm::vec3 gravity{0.0f, -10.44f, 0.0f};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ignored_layer_pairs;

private:
    void on_enable() override;
};

/// A query result in scene terms.
struct QueryHit {
    Ref<Object> object;       ///< the object of the collider hit
    Ref<Object> body_object;  ///< the object of its body, or `object` without one
    Ref<Component> collider;  ///< the Collider, CharacterController or swept Body hit
    Ref<Body> body;           ///< empty for static colliders and characters
    bool trigger = false;
    glm::vec3 point{0.0f};  ///< casts only: m, world
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;  ///< casts only: m from the origin
};

/// Queries for game code. They see colliders where the last fixed step left them (plus
/// bodies and colliders made since); call PhysicsSystem::sync_transforms to include objects
/// moved this frame. A world without a PhysicsSystem finds nothing (logged once).
struct Physics {
    /// First collider along the ray within max_distance m.
    static bool ray_cast(World& world, glm::vec3 origin, glm::vec3 direction, float max_distance,
                         QueryHit& hit, const QueryFilter& filter = {});
    /// First collider met by a sphere of `radius` m moved along the direction.
    static bool sphere_cast(World& world, glm::vec3 origin, float radius, glm::vec3 direction,
                            float max_distance, QueryHit& hit, const QueryFilter& filter = {});
    /// Colliders overlapping the sphere (touching counts), in the order they were made.
    static std::vector<QueryHit> sphere_overlap(World& world, glm::vec3 center, float radius,
                                                const QueryFilter& filter = {});
    /// World-space triangles of every active, enabled walkable collider, in hierarchy order.
    static TriangleSoup walkable_triangles(const World& world);
};

/// Owns the PhysicsWorld of a World and keeps it in step with the scene's components.
/// Add one per world: `world.add_system<PhysicsSystem>()`.
class PhysicsSystem final : public System {
public:
    static inline const glm::vec3 default_gravity{0.0f, -10.44f, 0.0f};

    PhysicsSystem();
    ~PhysicsSystem() override;

    PhysicsWorld& physics() { return physics_; }
    const PhysicsWorld& physics() const { return physics_; }
    /// The world's system, or null (logged once) when it has none.
    static PhysicsSystem* of(const World& world);

    /// Pushes what game code changed since the last step (object poses and scales, reparented
    /// colliders, bodies that went away) into the service. Runs before every step.
    void sync_transforms();
    /// Contacts delivered in the last fixed step (both sides count once each).
    std::size_t delivered_last_step() const { return delivered_; }

    void fixed_step(World& world) override;
    void scene_loaded(World& world) override;
    void object_destroyed(World& world, Object& object) override;

    /// Applies the settings of a PhysicsSettings component (or the defaults for null).
    void apply_settings(const PhysicsSettings* settings);

private:
    friend class Body;
    friend class Collider;
    friend class CharacterController;
    friend class Joint;
    friend struct Physics;

    template <class T>
    static void list_add(std::vector<T*>& list, T& item);
    template <class T>
    static void list_remove(std::vector<T*>& list, T& item);

    void add(Body& body);
    void remove(Body& body);
    void add(Collider& collider);
    void remove(Collider& collider);
    void add(CharacterController& character);
    void remove(CharacterController& character);
    void add(Joint& joint);
    void remove(Joint& joint);

    /// Makes (or moves) the service collider for its nearest owner.
    void home(Collider& collider);
    /// Re-homes the colliders in the subtree of `root` (a body came or went).
    void rehome_subtree(Object& root);
    void flush_rehomes();
    void sync_collider(Collider& collider);
    void write_back();
    void deliver_contacts();

    PhysicsWorld physics_;
    std::vector<Body*> bodies_;
    std::vector<Collider*> colliders_;
    std::vector<CharacterController*> characters_;
    std::vector<Joint*> joints_;
    std::vector<Ref<Collider>> rehomes_;
    std::vector<std::pair<int, Body*>> order_;  // scratch: dynamic bodies by depth
    std::vector<PhysicsContact> contacts_;      // scratch: this step's contacts
    std::size_t delivered_ = 0;
};

/// Reads a terrain description from a scene file's nested object (see MeshCollider), so
/// components of other modules describe the same ground with the same keys.
template <>
struct FieldCodec<TerrainDef> {
    static constexpr const char* name = "a terrain description";
    static bool read(const nlohmann::json& j, TerrainDef& out, LoadContext& ctx, const std::string& path);
};

/// Registers Body, BoxCollider, SphereCollider, CapsuleCollider, MeshCollider,
/// CharacterController, Joint and PhysicsSettings for scene files. Once per run.
void register_physics_types();

}  // namespace engine
