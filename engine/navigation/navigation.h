// Navigation: a walkable mesh built from the scene's triangles (cached as bytes), surface and path
// queries on it, and a crowd of agents that plan, steer around each other and simulate positions.
// Built on Recast (mesh build), Detour (queries) and DetourCrowd (agents); none of their types appear here.
#pragma once

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

}  // namespace engine
