// NavMesh: owns the live Detour mesh and answers surface and path queries on it.
//
// A failed build or load never touches the live mesh: the new one is made aside and swapped in only
// when complete. The Detour mesh is held by shared pointer so that a crowd still running on the old
// mesh keeps it alive until the crowd re-binds (see nav_crowd.cpp); `revision` tells it when.

#include <chrono>
#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "engine/core/log.h"
#include "engine/navigation/nav_detail.h"

namespace engine {
namespace {

// Size of the query's search node pool. A search that runs out of nodes still succeeds with the
// best route found so far, which find_path then sees as a route not ending on the goal polygon.
constexpr int query_nodes = 8192;
// Shared capacity of the scratch buffers and the limit handed to Detour with them, so the two must
// stay equal. The corner buffer holds three floats per point: 2048 * 3 = 6144.
constexpr int max_path_polys = 2048;

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The query is made first because it is the only step that can refuse; until it exists no member
// has changed. It keeps a raw pointer to its mesh, so mesh and query must be replaced together.
// Callers check that `built.mesh` is not null beforehand.
bool NavMesh::Impl::install(nav_detail::BuiltMesh built) {
    nav_detail::QueryPtr q = nav_detail::make_query(built.mesh.get(), query_nodes);
    if (!q) return false;
    mesh = std::move(built.mesh);
    query = std::move(q);
    info = built.info;
    ++revision;
    return true;
}

NavMesh::NavMesh() : impl_(std::make_unique<Impl>()) {
    impl_->filter.setIncludeFlags(nav_detail::walk_flag);
    impl_->filter.setExcludeFlags(0);
}

NavMesh::~NavMesh() = default;

// `build_ms` here covers build_mesh alone, not the install. The counts are copied out before
// `built` is moved away.
NavBuildReport NavMesh::build(const NavMeshDef& def) {
    const auto start = std::chrono::steady_clock::now();
    NavBuildReport report;
    nav_detail::BuiltMesh built = nav_detail::build_mesh(def, report.error);
    report.build_ms = ms_since(start);
    if (!built.mesh) {
        log_error("NavMesh::build: " + report.error);
        return report;
    }
    report.tiles = built.info.tiles;
    report.polygons = built.info.polygons;
    if (!impl_->install(std::move(built))) {
        // Replaces the whole report, so the counts of the mesh that was not installed don't reach
        // the caller; only the time is carried over.
        report = {.build_ms = report.build_ms, .error = "query init failed"};
        log_error("NavMesh::build: " + report.error);
        return report;
    }
    report.ok = true;
    return report;
}

// Tries the blob first and rebuilds when it is empty, unreadable or made from other source
// settings. `cache` is overwritten only after a successful build, so a failed one leaves the old
// bytes in place.
NavBuildReport NavMesh::build_cached(const NavMeshDef& def, std::vector<std::uint8_t>& cache) {
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t want = source_key(def);
    if (!cache.empty()) {
        std::string error;
        nav_detail::BuiltMesh loaded = nav_detail::read_blob(cache, error);
        // A readable blob is not enough: its stored key must equal the hash of `def`, or an edited
        // level would run on its old mesh.
        if (loaded.mesh && loaded.info.key == want) {
            NavBuildReport report;
            report.tiles = loaded.info.tiles;
            report.polygons = loaded.info.polygons;
            if (impl_->install(std::move(loaded))) {
                report.ok = true;
                report.from_cache = true;
                report.build_ms = ms_since(start);
                return report;
            }
        }
        // A stale cache is the normal case after an edit; a damaged one is worth a line.
        if (!loaded.mesh) log_warning("NavMesh::build_cached: cache unusable (" + error + "), rebuilding");
    }
    NavBuildReport report = build(def);
    if (report.ok) cache = serialize();
    // Overwrites the time set by build() so that it also covers hashing, the cache attempt and
    // serializing.
    report.build_ms = ms_since(start);
    return report;
}

std::uint64_t NavMesh::source_key(const NavMeshDef& def) {
    return nav_detail::hash_source(def);
}

// With no mesh the result is an empty vector, which build_cached takes as having no cache.
std::vector<std::uint8_t> NavMesh::serialize() const {
    if (!impl_->mesh) return {};
    return nav_detail::write_blob(*impl_->mesh, impl_->info);
}

// Unlike build_cached, this accepts a blob whatever its source key; a caller that cares can
// compare key() with source_key() afterwards.
bool NavMesh::deserialize(std::span<const std::uint8_t> bytes) {
    std::string error;
    nav_detail::BuiltMesh loaded = nav_detail::read_blob(bytes, error);
    if (!loaded.mesh) {
        log_error("NavMesh::deserialize: " + error + "; mesh unchanged");
        return false;
    }
    if (!impl_->install(std::move(loaded))) {
        log_error("NavMesh::deserialize: query init failed; mesh unchanged");
        return false;
    }
    return true;
}

// Clearing an empty mesh returns early and leaves the revision alone, so it moves only when the
// mesh really changes. Resetting `info` brings the key, counts and agent sizes back to zero.
void NavMesh::clear() {
    if (!impl_->mesh) return;
    impl_->mesh.reset();
    impl_->query.reset();
    impl_->info = {};
    ++impl_->revision;
}

bool NavMesh::empty() const {
    return !impl_->mesh;
}
std::uint64_t NavMesh::key() const {
    return impl_->info.key;
}
int NavMesh::tile_count() const {
    return impl_->info.tiles;
}
int NavMesh::polygon_count() const {
    return impl_->info.polygons;
}
std::uint32_t NavMesh::revision() const {
    return impl_->revision;
}
float NavMesh::agent_radius() const {
    return impl_->info.agent_radius;
}
float NavMesh::agent_height() const {
    return impl_->info.agent_height;
}
float NavMesh::agent_max_climb() const {
    return impl_->info.agent_max_climb;
}

std::optional<glm::vec3> NavMesh::closest_point(glm::vec3 point, glm::vec3 half_extents) const {
    if (!impl_->query || !nav_detail::finite(point) || !nav_detail::finite(half_extents)) return std::nullopt;
    dtPolyRef ref = 0;
    glm::vec3 nearest(0.0f);
    const glm::vec3 ext = nav_detail::bounded_extents(*impl_->query, half_extents);
    // Detour reports success even when the box holds no polygon and leaves the reference at 0, so
    // both must be tested.
    if (dtStatusFailed(impl_->query->findNearestPoly(nav_detail::fptr(point), nav_detail::fptr(ext),
                                                     &impl_->filter, &ref, nav_detail::fptr(nearest))) ||
        ref == 0)
        return std::nullopt;
    return nearest;
}

// True when a polygon lies within the box around the point, not only when the point touches the
// surface; larger extents make the test looser.
bool NavMesh::is_on_mesh(glm::vec3 point, glm::vec3 half_extents) const {
    return closest_point(point, half_extents).has_value();
}

NavRaycast NavMesh::raycast(glm::vec3 from, glm::vec3 to) const {
    NavRaycast out;
    if (!impl_->query || !nav_detail::finite(from) || !nav_detail::finite(to)) return out;
    dtPolyRef start = 0;
    glm::vec3 snapped(0.0f);
    // The ray needs a starting polygon, so `from` is first snapped to the mesh. Everything after
    // this measures from `snapped`.
    if (dtStatusFailed(impl_->query->findNearestPoly(nav_detail::fptr(from),
                                                     nav_detail::fptr(nav_default_extents), &impl_->filter,
                                                     &start, nav_detail::fptr(snapped))) ||
        start == 0)
        return out;
    float t = 0.0f;
    glm::vec3 normal(0.0f);
    // Borrows find_path's scratch buffer, so even these const queries must not run at the same
    // time on one NavMesh.
    impl_->path.resize(max_path_polys);
    int visited = 0;
    if (dtStatusFailed(impl_->query->raycast(start, nav_detail::fptr(snapped), nav_detail::fptr(to),
                                             &impl_->filter, &t, nav_detail::fptr(normal), impl_->path.data(),
                                             &visited, max_path_polys)))
        return out;
    out.valid = true;
    // Detour leaves `t` at a huge value when the ray reaches its end unblocked, and within 0..1
    // when a wall stops it. For a snapped start at x = 0 and a target at x = 10, t = 0.4 gives a
    // hit at x = 4; no hit gives fraction 1 and the target itself.
    out.hit = t <= 1.0f;
    out.fraction = out.hit ? t : 1.0f;
    out.normal = out.hit ? normal : glm::vec3(0.0f);
    out.point = snapped + (to - snapped) * out.fraction;
    // The ray runs in the horizontal plane; put the end point back on the surface.
    float h = out.point.y;
    // The last visited polygon is where the ray ended. If it gives no height there, the
    // interpolated one stays.
    if (visited > 0 &&
        dtStatusSucceed(impl_->query->getPolyHeight(impl_->path[static_cast<std::size_t>(visited - 1)],
                                                    nav_detail::fptr(out.point), &h)))
        out.point.y = h;
    return out;
}

// Works in three steps: snap both ends to polygons, search a corridor of polygons between them,
// then pull a straight line of corner points through it. A failure at any step returns a path
// without points.
NavPath NavMesh::find_path(glm::vec3 from, glm::vec3 to, glm::vec3 half_extents) const {
    NavPath out;
    if (!impl_->query || !nav_detail::finite(from) || !nav_detail::finite(to) ||
        !nav_detail::finite(half_extents))
        return out;
    const glm::vec3 ext = nav_detail::bounded_extents(*impl_->query, half_extents);
    dtPolyRef a = 0, b = 0;
    glm::vec3 pa(0.0f), pb(0.0f);
    const dtNavMeshQuery& q = *impl_->query;
    if (dtStatusFailed(q.findNearestPoly(nav_detail::fptr(from), nav_detail::fptr(ext), &impl_->filter, &a,
                                         nav_detail::fptr(pa))) ||
        dtStatusFailed(q.findNearestPoly(nav_detail::fptr(to), nav_detail::fptr(ext), &impl_->filter, &b,
                                         nav_detail::fptr(pb))) ||
        a == 0 || b == 0)
        return out;
    impl_->path.resize(max_path_polys);
    int count = 0;
    const dtStatus st = q.findPath(a, b, nav_detail::fptr(pa), nav_detail::fptr(pb), &impl_->filter,
                                   impl_->path.data(), &count, max_path_polys);
    // A partial result is not a failed status in Detour, so it passes here and is sorted out by
    // comparing the last polygon.
    if (dtStatusFailed(st) || count == 0) return out;
    const dtPolyRef last = impl_->path[static_cast<std::size_t>(count - 1)];
    glm::vec3 end = pb;
    out.status = NavPathStatus::complete;
    if (last != b) {
        // Unreachable (or longer than the buffer): end at the nearest reachable point.
        out.status = NavPathStatus::partial;
        // Moves the goal onto the last polygon reached. A fresh NavPath is returned on failure
        // because `status` has already been set.
        if (dtStatusFailed(q.closestPointOnPoly(last, nav_detail::fptr(pb), nav_detail::fptr(end), nullptr)))
            return NavPath{};
    }
    impl_->corners.resize(static_cast<std::size_t>(max_path_polys) * 3);
    int corners = 0;
    if (dtStatusFailed(q.findStraightPath(nav_detail::fptr(pa), nav_detail::fptr(end), impl_->path.data(),
                                          count, impl_->corners.data(), nullptr, nullptr, &corners,
                                          max_path_polys)))
        return NavPath{};
    out.points.reserve(static_cast<std::size_t>(corners));
    // Length is summed in 3D, climbs included. Corners (0,0,0), (3,0,4) and (3,0,10) give 5 + 6 =
    // 11; a single corner gives 0.
    for (int i = 0; i < corners; ++i) {
        out.points.push_back(nav_detail::to_vec(&impl_->corners[static_cast<std::size_t>(i) * 3]));
        if (i > 0)
            out.length += glm::distance(out.points[static_cast<std::size_t>(i - 1)], out.points.back());
    }
    return out;
}

}  // namespace engine
