// Rigid-body physics as a service: bodies, colliders, triggers, contact-enter events, ray and
// sphere queries, joints for ragdolls and a sweep-and-slide character controller, all behind
// generation-checked handles. Built on Bullet; no Bullet type appears here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <optional>
#include <span>
#include <vector>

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

struct Pose {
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
    Pose pose(BodyId body) const;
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
    Pose collider_pose(ColliderId collider) const;
    /// Moves the collider onto `body` at the given local pose; an empty body makes it static
    /// where it is now.
    void attach_collider(ColliderId collider, BodyId body, glm::vec3 offset = glm::vec3(0.0f),
                         glm::quat local_rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    void set_collider_scale(ColliderId collider, glm::vec3 scale);  ///< > 0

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
    ColliderId character_collider(CharacterId character) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
