// Private to engine/navigation: the Detour state behind NavMesh that NavCrowd shares, and the
// build and blob helpers split across the module's sources.
#pragma once

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/navigation/navigation.h"

namespace engine::nav_detail {

static_assert(sizeof(glm::vec3) == 3 * sizeof(float), "glm::vec3 must be three packed floats");

struct QueryDeleter {
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};
using QueryPtr = std::unique_ptr<dtNavMeshQuery, QueryDeleter>;

/// A dtNavMesh owned by shared pointer: a crowd keeps the mesh it runs on alive until it re-binds.
std::shared_ptr<dtNavMesh> make_mesh();
/// A query with `max_nodes` search nodes on `mesh`, or null when Detour refuses.
QueryPtr make_query(const dtNavMesh* mesh, int max_nodes);

/// Tile sides the builder can write (16..1024 cells of 0.01..10 m); a blob outside is damaged.
inline constexpr float min_tile_world = 16 * 0.01f;
inline constexpr float max_tile_world = 1024 * 10.0f;

/// Detour visits every tile slot a query box covers, with no bound: a box many tiles wide (or
/// a very small tile) is a near-endless loop. Every query's half box goes through this, which
/// keeps it within 128 tiles each way; a wider search finds nothing more on any mesh we build.
glm::vec3 bounded_extents(const dtNavMeshQuery& query, glm::vec3 half_extents);

/// Polygons we build all carry this flag; the default filter accepts it.
inline constexpr unsigned short walk_flag = 1;

/// Settings stored with a mesh (and in its blob).
struct MeshInfo {
    std::uint64_t key = 0;
    float agent_radius = 0.0f;
    float agent_height = 0.0f;
    float agent_max_climb = 0.0f;
    int tiles = 0;
    int polygons = 0;
};

/// A finished mesh before it replaces the live one.
struct BuiltMesh {
    std::shared_ptr<dtNavMesh> mesh;
    MeshInfo info;
};

/// Runs the Recast build; on failure returns null mesh and sets `error`.
BuiltMesh build_mesh(const NavMeshDef& def, std::string& error);
/// Writes a mesh as bytes / reads it back with every check. On failure returns null mesh and sets `error`.
std::vector<std::uint8_t> write_blob(const dtNavMesh& mesh, const MeshInfo& info);
BuiltMesh read_blob(std::span<const std::uint8_t> bytes, std::string& error);
std::uint64_t hash_source(const NavMeshDef& def);

inline const float* fptr(const glm::vec3& v) {
    return &v.x;
}
inline float* fptr(glm::vec3& v) {
    return &v.x;
}
inline glm::vec3 to_vec(const float* p) {
    return {p[0], p[1], p[2]};
}
inline bool finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace engine::nav_detail

namespace engine {

struct NavMesh::Impl {
    std::shared_ptr<dtNavMesh> mesh;
    nav_detail::QueryPtr query;
    dtQueryFilter filter;
    nav_detail::MeshInfo info;
    std::uint32_t revision = 0;
    // Scratch for find_path; single game thread.
    mutable std::vector<dtPolyRef> path;
    mutable std::vector<float> corners;

    /// Makes `built` the live mesh; false (nothing changed) when no query can be made on it.
    bool install(nav_detail::BuiltMesh built);
};

}  // namespace engine
