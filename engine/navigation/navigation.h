// Navigation: a walkable mesh built from the scene's triangles (cached as bytes), surface and path
// queries on it, and a crowd of agents that plan, steer around each other and simulate positions.
// The scene side (NavAgent, NavSurface, NavigationSystem) is at the end. Built on Recast (mesh
// build), Detour (queries) and DetourCrowd (agents); none of their types appear here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/core.h"

namespace engine {

/// Source triangles and build settings of a navigation mesh. Distances in metres, angles in degrees.
struct NavMeshDef {
    std::span<const glm::vec3> vertices;     ///< world positions; read by build() only, not kept
    std::span<const std::uint32_t> indices;  ///< three per triangle, each < vertices.size()
    float cell_size = 0.3f;                  ///< horizontal voxel size; 0.01..10
    float cell_height = 0.1f;       ///< vertical voxel size; 0.01..10; the surface sits 1-2 of these high
    float agent_radius = 0.5f;      ///< walkable area keeps this clear of walls; 0..50
    float agent_height = 2.0f;      ///< headroom needed; at least 3 cell heights
    float agent_max_climb = 0.4f;   ///< highest step walked up or down; >= 0
    float walkable_slope = 45.0f;   ///< steepest walkable slope; 0..89
    float max_edge_length = 12.0f;  ///< longest polygon edge along walls; 0 = unlimited
    float max_simplification_error = 1.3f;  ///< wall outline deviation, in cells; 0..10
    float min_region_area = 4.0f;           ///< isolated walkable patches smaller than this are dropped; m^2
    float merge_region_area = 20.0f;        ///< regions smaller than this merge into neighbours; m^2
    float detail_sample_distance = 1.8f;    ///< height sampling step of the detail mesh; 0 = polygon heights
    float detail_max_error = 0.2f;          ///< height error allowed in the detail mesh; >= 0
    int tile_size = 64;                     ///< cells per tile side; 16..1024
    int build_threads = 0;                  ///< worker threads for build(); 0 = hardware threads (at most 8)
};

struct NavBuildReport {
    bool ok = false;
    bool from_cache = false;  ///< build_cached() loaded the cache instead of building
    double build_ms = 0.0;    ///< wall time of the build or load, milliseconds
    int tiles = 0;            ///< tiles holding polygons
    int polygons = 0;
    std::string error;  ///< why it failed; empty when ok
};

enum class NavPathStatus {
    none,      ///< no destination
    pending,   ///< the path is being planned
    complete,  ///< the path reaches the destination
    partial,   ///< the destination is unreachable; the path ends as near to it as the search got
    failed,    ///< no path (start or destination off the mesh)
};

struct NavPath {
    NavPathStatus status = NavPathStatus::failed;
    std::vector<glm::vec3> points;  ///< corners from start to end, on the mesh
    float length = 0.0f;            ///< metres along the corners
};

struct NavRaycast {
    bool valid = false;      ///< the start lies on the mesh
    bool hit = false;        ///< a mesh edge stopped the ray before `to`
    float fraction = 1.0f;   ///< 0..1 along from -> to where the ray stopped
    glm::vec3 point{0.0f};   ///< where it stopped, on the mesh surface
    glm::vec3 normal{0.0f};  ///< horizontal wall normal at the hit; zero without a hit
};

/// Default search box for snapping a point onto the mesh, half sizes in metres.
inline constexpr glm::vec3 nav_default_extents{1.5f, 3.0f, 1.5f};

/// A navigation mesh. Single game thread; build() may use worker threads internally.
/// Not movable: crowds refer to it. It must outlive the crowds made on it.
class NavMesh {
public:
    NavMesh();
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    /// Builds from `def`. On failure logs the reason, keeps the previous mesh and returns ok = false.
    NavBuildReport build(const NavMeshDef& def);
    /// Loads `cache` when it holds a valid mesh of exactly this geometry and these settings; otherwise
    /// builds and, on success, replaces `cache` with the new mesh's bytes.
    NavBuildReport build_cached(const NavMeshDef& def, std::vector<std::uint8_t>& cache);
    /// Key of everything in `def` that changes the built mesh (triangles and settings, not threads).
    static std::uint64_t source_key(const NavMeshDef& def);

    /// The mesh as bytes, for caching with the scene; empty when there is no mesh.
    std::vector<std::uint8_t> serialize() const;
    /// Loads bytes from serialize(); checks size, checksum, format and every tile. On failure logs the
    /// reason, keeps the current mesh and returns false.
    bool deserialize(std::span<const std::uint8_t> bytes);
    void clear();

    bool empty() const;
    std::uint64_t key() const;  ///< source_key() of the loaded mesh; 0 when empty
    int tile_count() const;
    int polygon_count() const;
    /// Changes whenever the mesh is replaced (build, load, clear).
    std::uint32_t revision() const;
    float agent_radius() const;  ///< settings the mesh was built for, metres
    float agent_height() const;
    float agent_max_climb() const;

    /// Nearest point on the mesh within the box of `half_extents` around `point`.
    std::optional<glm::vec3> closest_point(glm::vec3 point,
                                           glm::vec3 half_extents = nav_default_extents) const;
    bool is_on_mesh(glm::vec3 point, glm::vec3 half_extents = nav_default_extents) const;
    /// Walks a ray along the surface from `from` (snapped to the mesh) towards `to`, stopping at edges.
    NavRaycast raycast(glm::vec3 from, glm::vec3 to) const;
    /// Shortest corner path over the mesh; at most 2048 polygons long.
    NavPath find_path(glm::vec3 from, glm::vec3 to, glm::vec3 half_extents = nav_default_extents) const;

private:
    friend class NavCrowd;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Agent handle. Reads false when empty; a destroyed agent's handle stays invalid for good.
struct NavAgentId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    explicit operator bool() const { return generation != 0; }
    friend bool operator==(const NavAgentId&, const NavAgentId&) = default;
};

enum class NavAvoidance { none, low, medium, good, high };

/// Describes an agent. Distances in metres, speeds in m/s, angles in degrees.
struct NavAgentDef {
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f};  ///< initial facing; only its horizontal part counts
    float radius = 0.5f;                  ///< (0, NavCrowdDef::max_agent_radius]
    float height = 2.0f;                  ///< > 0
    float speed = 3.5f;                   ///< top speed; >= 0
    float acceleration = 8.0f;            ///< m/s^2; >= 0
    float stopping_distance = 0.0f;       ///< halts once the remaining distance is below this (or 5 cm)
    float angular_speed = 120.0f;         ///< turning rate of forward(), degrees per second; >= 0
    bool update_position = true;  ///< the scene object follows next_position(); off: the game moves it
    bool update_rotation = true;  ///< the scene object turns with forward()
    bool enabled = true;
    NavAvoidance avoidance = NavAvoidance::good;
    std::uint64_t user = 0;  ///< the owner's key for its scene object
};

struct NavCrowdDef {
    int max_agents = 64;                                ///< live agents at most; 1..1024
    float max_agent_radius = 2.0f;                      ///< largest agent radius allowed
    glm::vec3 placement_extents = nav_default_extents;  ///< half box for snapping agents and destinations
};

/// Agents moving over one NavMesh. Call update(dt) once a frame. When the mesh is rebuilt or reloaded
/// the crowd re-places its agents on the next call that changes it (update, create, set_...).
/// Calls with an empty or destroyed handle do nothing and return false, zero or infinity.
class NavCrowd {
public:
    explicit NavCrowd(NavMesh& mesh, const NavCrowdDef& def = {});
    ~NavCrowd();
    NavCrowd(const NavCrowd&) = delete;
    NavCrowd& operator=(const NavCrowd&) = delete;

    /// Returns an empty handle (and logs why) for bad settings or a full crowd. An agent whose
    /// position is off the mesh exists but stays put until warped or moved onto the mesh.
    NavAgentId create_agent(const NavAgentDef& def);
    void destroy_agent(NavAgentId agent);
    bool valid(NavAgentId agent) const;
    int agent_count() const;

    /// Plans and moves every enabled agent on the mesh by `dt` seconds; dt <= 0 does nothing.
    void update(float dt);

    /// Sends the agent to the mesh point nearest `point`. Only for an enabled agent on the mesh and a
    /// point near the mesh; otherwise returns false and nothing changes.
    bool set_destination(NavAgentId agent, glm::vec3 point);
    /// Drops the destination and halts at once (velocity zero).
    void stop(NavAgentId agent);
    bool has_destination(NavAgentId agent) const;
    glm::vec3 destination(NavAgentId agent) const;  ///< the mesh point it was sent to
    /// Length of the corner path to the destination, metres: 0 without a destination (disabling drops
    /// it); infinity while the path is pending or failed, or when the agent is off the mesh.
    float remaining_distance(NavAgentId agent) const;
    /// Never more than remaining_distance while that is finite, and cheap: the straight line from
    /// the agent to the end of its path (a path is never shorter). 0 without a destination.
    float remaining_distance_lower_bound(NavAgentId agent) const;
    bool path_pending(NavAgentId agent) const;
    NavPathStatus path_status(NavAgentId agent) const;

    /// The simulated position: where the agent is after the last update.
    glm::vec3 next_position(NavAgentId agent) const;
    glm::vec3 velocity(NavAgentId agent) const;  ///< m/s; zero when disabled or stopped
    glm::vec3 forward(NavAgentId agent) const;   ///< unit horizontal facing, turning at angular_speed
    void set_forward(NavAgentId agent, glm::vec3 forward);

    /// Puts the agent at `point` (snapped onto the mesh) and re-plans its destination from there.
    /// Returns whether the point is on the mesh; off it, the agent waits there with no destination.
    /// A disabled agent keeps the point for when it is enabled.
    bool warp(NavAgentId agent, glm::vec3 point);
    /// The game moved the body to `point`: the agent follows over the surface, blocked by walls (meant
    /// for a frame's motion; use warp to jump). Returns the agent's new position.
    glm::vec3 move_position(NavAgentId agent, glm::vec3 point);

    /// Disabling drops the destination and takes the agent out of the crowd; enabling places it at its
    /// current (possibly warped) position.
    void set_enabled(NavAgentId agent, bool enabled);
    bool enabled(NavAgentId agent) const;
    /// Enabled and standing on the mesh.
    bool is_on_mesh(NavAgentId agent) const;

    float speed(NavAgentId agent) const;
    void set_speed(NavAgentId agent, float speed);
    float acceleration(NavAgentId agent) const;
    void set_acceleration(NavAgentId agent, float acceleration);
    float stopping_distance(NavAgentId agent) const;
    void set_stopping_distance(NavAgentId agent, float distance);
    float angular_speed(NavAgentId agent) const;
    void set_angular_speed(NavAgentId agent, float degrees_per_second);
    float radius(NavAgentId agent) const;
    void set_radius(NavAgentId agent, float radius);
    float height(NavAgentId agent) const;
    bool update_position(NavAgentId agent) const;
    void set_update_position(NavAgentId agent, bool on);
    bool update_rotation(NavAgentId agent) const;
    void set_update_rotation(NavAgentId agent, bool on);
    std::uint64_t user(NavAgentId agent) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------------------------
// Scene components. The NavigationSystem builds the scene's mesh when a scene loads, from the
// NavSurface components and the geometry source, and steps every NavAgent once a frame at the
// start of the frame (begin_frame): per-frame steps read this frame's next_position(), and a
// destination set in them is planned from the next frame on. Add the system to the world before
// loading scenes.

class NavigationSystem;

/// Walkable ground described in fields, for scenes without physics geometry: a box (its top is
/// walkable, its sides are walls) or a height grid, centred on `center` in the object's local
/// space. Scene type "NavSurface", fields "center", "size" (a box) or "grid" ({"columns",
/// "rows", "cellSize", "heights"}). Read when the mesh is built; later changes need a rebuild.
class NavSurface final : public Component {
public:
    enum class Shape { box, grid };
    Shape shape = Shape::box;
    glm::vec3 center{0.0f};              ///< local centre of the box, or of the grid at height 0
    glm::vec3 size{10.0f, 0.0f, 10.0f};  ///< box size in local units; x, z > 0; y = 0: a flat floor
    int columns = 0;                     ///< grid quads along x; 1..1024
    int rows = 0;                        ///< grid quads along z; 1..1024
    float cell_size = 1.0f;              ///< grid quad side, local units; > 0
    /// (columns + 1) x (rows + 1) local heights above `center`, row by row along +z, x fastest.
    std::vector<float> heights;

    /// Appends the surface's triangles in world space. False (logged, nothing added) when the
    /// fields are inconsistent.
    bool append_triangles(std::vector<glm::vec3>& vertices, std::vector<std::uint32_t>& indices) const;

private:
    friend struct NavSurfaceFields;
    bool size_given_ = false;  // a file gave "size", so it may not also give "grid"
};

/// A navigation agent on a scene object. Scene type "NavAgent", fields "speed",
/// "acceleration", "angularSpeed", "stoppingDistance", "radius", "height", "baseOffset",
/// "updatePosition", "updateRotation", "autoBraking", "avoidance" ("none", "low", "medium",
/// "good", "high"). Fields may be changed at any time: the system hands them to the crowd at
/// the next frame (a new height or avoidance re-creates the agent, keeping its destination).
/// The component's enabled flag is the agent's: disabling (or deactivating the object) takes it
/// out of the crowd and drops its path; enabling places it at its object's current position.
/// Positions are the object's: the agent's point on the mesh is `base_offset` below it.
class NavAgent final : public Component {
public:
    float speed = 3.5f;              ///< top speed, m/s; >= 0
    float acceleration = 8.0f;       ///< m/s^2; >= 0
    float angular_speed = 120.0f;    ///< how fast the heading turns, degrees per second; >= 0
    float stopping_distance = 0.0f;  ///< halts once the remaining distance is below this (or 5 cm)
    float radius = 0.5f;             ///< metres; above 0, at most the crowd's max_agent_radius
    float height = 2.0f;             ///< metres; > 0
    float base_offset = 0.0f;        ///< the object stands this far above the mesh, metres
    bool update_position = true;     ///< the system moves the object; off: the game moves it
    bool update_rotation = true;     ///< the system turns the object to the heading while walking
    bool auto_braking = true;        ///< slow down over the last two radii; off: full speed to the end
    NavAvoidance avoidance = NavAvoidance::good;

    /// Sends the agent to the mesh point nearest `point`. Refused (false, nothing changes) unless
    /// the component is active and enabled, the agent is on the mesh and the point is near it.
    bool set_destination(glm::vec3 point);
    /// The mesh point it was sent to; zero without a destination.
    glm::vec3 destination() const;
    bool has_destination() const;
    /// Metres along the path to the destination: 0 without one (and without a crowd agent);
    /// infinity while it is being planned, when planning failed, or off the mesh.
    float remaining_distance() const;
    /// See NavCrowd::remaining_distance_lower_bound.
    float remaining_distance_lower_bound() const;
    bool path_pending() const;
    NavPathStatus path_status() const;
    /// Where the simulation has the object: the agent's point plus base_offset. With
    /// update_position off the object stays where the game put it and this runs ahead of it.
    glm::vec3 next_position() const;
    glm::vec3 velocity() const;  ///< m/s; zero when disabled or halted
    /// Active, enabled and standing on the mesh.
    bool is_on_nav_mesh() const;
    /// Drops the destination and halts at once.
    void reset_path();
    /// Puts the agent at `position` (snapped to the mesh) and re-plans its destination from there;
    /// the object goes along when update_position is on. False when the point is off the mesh or
    /// the component is not active and enabled.
    bool warp(glm::vec3 position);

    /// The crowd agent; empty while disabled, without a NavigationSystem or when creation failed.
    NavAgentId agent() const { return id_; }
    /// The world's NavigationSystem while enabled, else null.
    NavigationSystem* system() const { return system_; }

private:
    friend class NavigationSystem;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    NavCrowd* crowd() const;

    // What the crowd was last given, to hand over changes only (and log a bad value once).
    struct Synced {
        float speed = 0.0f, acceleration = 0.0f, angular_speed = 0.0f, stopping_distance = 0.0f;
        float radius = 0.0f, height = 0.0f;
        NavAvoidance avoidance = NavAvoidance::good;
        bool update_position = true, update_rotation = true;
        bool operator==(const Synced&) const = default;
    };
    NavigationSystem* system_ = nullptr;
    NavAgentId id_;
    Synced synced_;
    bool creation_failed_ = false;         // refused by the crowd; retried when the fields change
    bool failed_full_ = false;             // ... or, when the crowd was full, once it has room
    glm::vec3 seen_position_{0.0f};        // the object's position after the last step
    glm::quat seen_rotation_{1, 0, 0, 0};  // ... and its rotation
    glm::vec3 heading_{0.0f, 0.0f, 1.0f};  // the agent's forward after the last step
};

/// Something standing that the crowd's agents go round: a cylinder of `radius` at its object on
/// the mesh (a character who walks by other means, say). It never walks, and pushes from agents
/// that press into it move only them. Scene type "NavObstacle", fields "radius", "height". While
/// a NavAgent on the same object is enabled and idle, that agent stands in for it, held at the
/// object the same way (so the two never push each other); while that agent walks, it avoids the
/// others itself.
class NavObstacle final : public Component {
public:
    float radius = 0.5f;  ///< metres; above 0, at most the crowd's max_agent_radius
    float height = 2.0f;  ///< metres; > 0

    /// The crowd agent standing for it; empty while disabled, standing aside or without a system.
    NavAgentId agent() const { return id_; }

private:
    friend class NavigationSystem;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

    NavigationSystem* system_ = nullptr;
    NavAgentId id_;
    float made_radius_ = 0.0f, made_height_ = 0.0f;  // what the crowd agent was made with
};

/// Settings of a world's navigation.
struct NavigationDef {
    NavMeshDef mesh;  ///< build settings; vertices and indices are ignored (gathered per scene)
    NavCrowdDef crowd;
    bool use_cache = true;               ///< keep built meshes in cache_folder, keyed by scene name
    std::filesystem::path cache_folder;  ///< empty: data_folder() / "navcache"
};

/// Owns a world's navigation mesh and crowd. When a scene loads it gathers the walkable
/// triangles (the geometry source's, then every active NavSurface's), builds the mesh or loads
/// it from "<cache_folder>/<scene>.bin" when the geometry is unchanged, logs "navigation: built
/// <scene> in N ms" or "navigation: loaded <scene> from cache in N ms", and places every agent at
/// its object. At the start of each frame it hands changed fields to the crowd, brings agents
/// along with objects the game moved, steps the crowd by the frame's game time and moves and turns
/// the objects of agents that update position or rotation. The mesh is dropped when the scene
/// unloads. One per world.
class NavigationSystem final : public System {
public:
    /// Appends walkable triangles in world space (three indices each, into `vertices`).
    using GeometrySource =
        std::function<void(World&, std::vector<glm::vec3>& vertices, std::vector<std::uint32_t>& indices)>;

    explicit NavigationSystem(const NavigationDef& settings = {});
    ~NavigationSystem() override;

    /// Replaces the geometry source (the physics module's walkable colliders, say). Takes effect
    /// at the next build.
    void set_geometry_source(GeometrySource source);
    /// Gathers the geometry, builds or loads the mesh and re-places every agent at its object,
    /// dropping paths. Runs at each scene load; call it after building a scene in code.
    NavBuildReport rebuild(World& world);

    NavMesh& mesh() { return mesh_; }
    const NavMesh& mesh() const { return mesh_; }
    NavCrowd& crowd() { return crowd_; }
    const NavCrowd& crowd() const { return crowd_; }
    const NavigationDef& settings() const { return settings_; }
    /// Enabled NavAgent components the system steps.
    std::size_t agent_count() const;
    /// The cache file of a scene; empty when caching is off or the name is empty.
    std::filesystem::path cache_path(std::string_view scene) const;

    void begin_frame(World& world) override;
    void scene_loaded(World& world) override;
    void scene_unloading(World& world) override;

private:
    friend class NavAgent;
    friend class NavObstacle;
    void attach(NavAgent& agent);
    void attach(NavObstacle& obstacle);
    void detach(NavObstacle& obstacle);
    void place_obstacles(bool after_step);
    void detach(NavAgent& agent);
    void create(NavAgent& agent);
    void sync(NavAgent& agent);
    void place_at_object(NavAgent& agent);
    int max_agents() const;
    static NavAgent::Synced wanted(const NavAgent& agent);

    NavigationDef settings_;
    GeometrySource source_;
    NavMesh mesh_;  // before crowd_: the crowd runs on it
    NavCrowd crowd_;
    std::vector<Ref<NavAgent>> members_;
    std::vector<Ref<NavObstacle>> obstacles_;
    std::vector<glm::vec3> vertices_;  // gathering scratch
    std::vector<std::uint32_t> indices_;
};

/// Registers "NavAgent", "NavObstacle" and "NavSurface" for scene files. Once per run.
void register_navigation_types();

}  // namespace engine
