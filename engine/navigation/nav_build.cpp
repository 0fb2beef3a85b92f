// Recast build of a tiled navigation mesh from triangle soup.
//
// The mesh is cut into square tiles of `tile_size` cells. Each tile is voxelised with a border of
// agent radius + 3 cells so that its edges match its neighbours', then filtered (steps, ledges,
// headroom), eroded by the agent radius, split into watershed regions, outlined, turned into convex
// polygons and given a detail mesh that follows the ground height. Tiles are independent, so they
// are built by worker threads; the results are added to the Detour mesh on the calling thread in
// row order, which makes the bytes the same for any thread count. The detail mesh is most of the
// cost (about three quarters on a hilly valley), which is why the scene caches the result.
//
// Nothing here logs: Recast's messages are collected per tile and the caller logs one line.

#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <glm/common.hpp>
#include <limits>
#include <thread>

#include "engine/navigation/nav_detail.h"

namespace engine::nav_detail {
namespace {

// Keeps Recast's last error text for the build report.
class BuildContext final : public rcContext {
public:
    // Logging has to stay enabled, because rcContext passes messages to doLog only then and
    // last_error would otherwise stay empty. The timers are turned off since nothing here reads
    // them.
    BuildContext() : rcContext(true) { enableTimer(false); }
    std::string last_error;

protected:
    // Each error overwrites the one before, so the last one wins. Warnings and progress messages
    // are dropped. The text is copied by its length because Recast owns the buffer.
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category == RC_LOG_ERROR && msg && len > 0) last_error.assign(msg, static_cast<std::size_t>(len));
    }
};

template <class T, void (*Free)(T*)>
struct RcDeleter {
    void operator()(T* p) const { Free(p); }
};
using HeightfieldPtr = std::unique_ptr<rcHeightfield, RcDeleter<rcHeightfield, rcFreeHeightField>>;
using CompactPtr =
    std::unique_ptr<rcCompactHeightfield, RcDeleter<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContoursPtr = std::unique_ptr<rcContourSet, RcDeleter<rcContourSet, rcFreeContourSet>>;
using PolyMeshPtr = std::unique_ptr<rcPolyMesh, RcDeleter<rcPolyMesh, rcFreePolyMesh>>;
using DetailPtr = std::unique_ptr<rcPolyMeshDetail, RcDeleter<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

// Outcome of one tile. An empty error with null data is a normal result: the tile had nothing to
// walk on and is skipped when the mesh is filled.
struct TileResult {
    unsigned char* data = nullptr;  // dtAlloc'd; owned until added to the mesh
    int size = 0;
    int polygons = 0;
    std::string error;
};

// Everything the workers need, filled once by make_plan and only read after that, so they share it
// without a lock. verts points into the NavMeshDef's own vertex array, so the definition must stay
// alive and unchanged until the last tile is built.
struct Plan {
    rcConfig cfg{};  // per-tile config; bmin/bmax filled per tile
    const float* verts = nullptr;
    int vert_count = 0;
    float slope = 0.0f;
    float grid_min[3]{};
    float grid_max[3]{};
    int tiles_x = 0;
    int tiles_z = 0;
    float tile_world = 0.0f;
    int max_polys_per_tile = 0;
    float agent_radius = 0.0f;
    float agent_height = 0.0f;
    float agent_climb = 0.0f;
    // A triangle near a tile edge is listed in several tiles. The lists hold vertex indices, not
    // triangle numbers, so they can go to Recast as they are.
    std::vector<std::vector<int>> tile_tris;  // triangle indices (3 vertex indices each) per tile
};

bool in_range(float v, float lo, float hi) {
    return std::isfinite(v) && v >= lo && v <= hi;
}

// Returns the text of the first broken rule, or an empty string when the settings can be used.
// make_plan relies on this running first, since it later divides by cell_size and cell_height.
std::string check_settings(const NavMeshDef& d) {
    if (!in_range(d.cell_size, 0.01f, 10.0f)) return "cell_size must be 0.01 to 10";
    if (!in_range(d.cell_height, 0.01f, 10.0f)) return "cell_height must be 0.01 to 10";
    if (!in_range(d.agent_radius, 0.0f, 50.0f)) return "agent_radius must be 0 to 50";
    // Recast needs at least 3 cells of headroom. The lower bound depends on cell_height, which has
    // already passed its own check: with cells of 0.2 the agent must be at least 0.6 high.
    if (!in_range(d.agent_height, 3.0f * d.cell_height, 1000.0f))
        return "agent_height must be at least 3 cell heights";
    if (!in_range(d.agent_max_climb, 0.0f, 1000.0f)) return "agent_max_climb must be 0 or more";
    if (!in_range(d.walkable_slope, 0.0f, 89.0f)) return "walkable_slope must be 0 to 89 degrees";
    if (!in_range(d.max_edge_length, 0.0f, 1e4f)) return "max_edge_length must be 0 or more";
    if (!in_range(d.max_simplification_error, 0.0f, 10.0f)) return "max_simplification_error must be 0 to 10";
    if (!in_range(d.min_region_area, 0.0f, 1e6f)) return "min_region_area must be 0 or more";
    if (!in_range(d.merge_region_area, 0.0f, 1e6f)) return "merge_region_area must be 0 or more";
    if (!in_range(d.detail_sample_distance, 0.0f, 1e4f)) return "detail_sample_distance must be 0 or more";
    if (!in_range(d.detail_max_error, 0.0f, 1e4f)) return "detail_max_error must be 0 or more";
    if (d.tile_size < 16 || d.tile_size > 1024) return "tile_size must be 16 to 1024";
    if (d.build_threads < 0) return "build_threads must be 0 or more";
    return {};
}

// Checks the triangles and fills the grid bounds from the referenced vertices.
std::string check_geometry(const NavMeshDef& d, Plan& plan) {
    if (d.vertices.empty() || d.indices.empty()) return "no triangles";
    if (d.indices.size() % 3 != 0) return "index count is not a multiple of 3";
    // The vertex limit is a third of the int range because Recast addresses the positions as a
    // flat float array, at index times 3, with int arithmetic.
    if (d.vertices.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 3) ||
        d.indices.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return "too many vertices or indices";
    // Starting from inverted extremes lets the first vertex set both corners. Vertices that no
    // index refers to are not looked at, so a stray one neither widens the grid nor fails the
    // build.
    glm::vec3 lo(std::numeric_limits<float>::max());
    glm::vec3 hi(-std::numeric_limits<float>::max());
    for (std::size_t i = 0; i < d.indices.size(); ++i) {
        const std::uint32_t v = d.indices[i];
        if (v >= d.vertices.size())
            return "index " + std::to_string(i) + " refers to vertex " + std::to_string(v) + " of " +
                   std::to_string(d.vertices.size());
        const glm::vec3 p = d.vertices[v];
        if (!finite(p)) return "vertex " + std::to_string(v) + " is not finite";
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    if (hi.x - lo.x > 1e5f || hi.z - lo.z > 1e5f || hi.y - lo.y > 1e5f)
        return "geometry spans more than 100 km";
    // Recast keeps span heights in 13 bits.
    if ((hi.y - lo.y + d.agent_height) / d.cell_height > 8000.0f) return "geometry too tall for cell_height";
    std::memcpy(plan.grid_min, fptr(lo), sizeof plan.grid_min);
    std::memcpy(plan.grid_max, fptr(hi), sizeof plan.grid_max);
    return {};
}

std::string make_plan(const NavMeshDef& d, Plan& plan) {
    if (std::string e = check_settings(d); !e.empty()) return e;
    if (std::string e = check_geometry(d, plan); !e.empty()) return e;

    rcConfig& cfg = plan.cfg;
    cfg.cs = d.cell_size;
    cfg.ch = d.cell_height;
    cfg.walkableSlopeAngle = d.walkable_slope;
    // Height and radius round up and climb rounds down, so the voxel agent is never more capable
    // than the real one. With cell_size 0.3 and cell_height 0.2, a height of 1.9 gives 10 cells, a
    // climb of 0.5 gives 2 and a radius of 0.5 gives 2.
    cfg.walkableHeight = static_cast<int>(std::ceil(d.agent_height / d.cell_height));
    cfg.walkableClimb = static_cast<int>(std::floor(d.agent_max_climb / d.cell_height));
    cfg.walkableRadius = static_cast<int>(std::ceil(d.agent_radius / d.cell_size));
    // Truncated to whole cells. A result of 0, which any length below one cell also gives, tells
    // Recast not to split long edges.
    cfg.maxEdgeLen = static_cast<int>(d.max_edge_length / d.cell_size);
    cfg.maxSimplificationError = d.max_simplification_error;
    cfg.minRegionArea = static_cast<int>(d.min_region_area / (d.cell_size * d.cell_size));
    cfg.mergeRegionArea = static_cast<int>(d.merge_region_area / (d.cell_size * d.cell_size));
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.tileSize = d.tile_size;
    // In cells on each side. A radius of 2 cells gives a border of 5, so a tile of 64 cells is
    // voxelised as 74 by 74.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    // Below about a cell Recast would sample nothing, but this Recast crashes in the detail mesh when
    // told to sample nothing (distance 0). "Polygon heights only" is therefore a sampling step far
    // beyond any tile: edges keep their end points and no interior sample lands inside a polygon.
    cfg.detailSampleDist = d.detail_sample_distance < 0.9f * d.cell_size ? 1e5f : d.detail_sample_distance;
    cfg.detailSampleMaxError = d.detail_max_error;

    // Headroom above the highest surface, so a spanned tile's box holds the agent.
    plan.grid_max[1] += d.agent_height;
    int gw = 0, gh = 0;
    rcCalcGridSize(plan.grid_min, plan.grid_max, cfg.cs, &gw, &gh);
    // rcCalcGridSize rounds to the nearest cell, so geometry thinner than half a cell, such as an
    // upright wall, gives 0. At least one cell means at least one tile each way, which the clamp
    // in tile_of also needs for a valid range.
    gw = std::max(gw, 1);
    gh = std::max(gh, 1);
    // Division rounded up: 130 cells with a tile_size of 64 give (130 + 63) / 64 = 3 tiles, the
    // last one partly empty.
    plan.tiles_x = (gw + cfg.tileSize - 1) / cfg.tileSize;
    plan.tiles_z = (gh + cfg.tileSize - 1) / cfg.tileSize;
    plan.tile_world = static_cast<float>(cfg.tileSize) * cfg.cs;
    // 32-bit polygon references: tile bits + polygon bits <= 22 leaves 10 bits of salt.
    const long long tile_count = static_cast<long long>(plan.tiles_x) * plan.tiles_z;
    // With 14 tile bits at most, 8 or more bits are left for polygons, so a tile can always number
    // at least 256 of them.
    if (tile_count > (1 << 14)) return "area needs more than 16384 tiles; raise tile_size or cell_size";
    int tile_bits = 0;
    while ((1LL << tile_bits) < tile_count) ++tile_bits;
    // Example: 5 tiles need 3 bits, which leaves 19 for polygons, or 524288 per tile. build_mesh
    // must round its tile count up to the same power of two for this split to hold.
    plan.max_polys_per_tile = 1 << (22 - tile_bits);

    plan.verts = fptr(d.vertices[0]);
    plan.vert_count = static_cast<int>(d.vertices.size());
    plan.slope = d.walkable_slope;
    plan.agent_radius = d.agent_radius;
    plan.agent_height = d.agent_height;
    plan.agent_climb = d.agent_max_climb;

    // Bin triangles into every tile whose bordered box they touch.
    plan.tile_tris.assign(static_cast<std::size_t>(tile_count), {});
    const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
    // Clamping puts anything beyond the grid into the nearest edge tile. This happens regularly: a
    // vertex exactly on the far edge of two 32 m tiles gives floor(64 / 32) = 2, which becomes
    // tile 1, and the added border reaches past the grid too.
    auto tile_of = [&](float v, float origin, int count) {
        const int t = static_cast<int>(std::floor((v - origin) / plan.tile_world));
        return std::clamp(t, 0, count - 1);
    };
    for (std::size_t t = 0; t + 2 < d.indices.size(); t += 3) {
        const glm::vec3& a = d.vertices[d.indices[t]];
        const glm::vec3& b = d.vertices[d.indices[t + 1]];
        const glm::vec3& c = d.vertices[d.indices[t + 2]];
        // Growing the triangle's box by the border is the same test as growing every tile. With 32
        // m tiles and a border of 2.5, a triangle from x = 30 to 31 becomes 27.5 to 33.5 and lands
        // in tiles 0 and 1. The test uses boxes, so a slanted triangle may be listed where it does
        // not reach; Recast clips it away there.
        const float x0 = std::min({a.x, b.x, c.x}) - border, x1 = std::max({a.x, b.x, c.x}) + border;
        const float z0 = std::min({a.z, b.z, c.z}) - border, z1 = std::max({a.z, b.z, c.z}) + border;
        const int tx0 = tile_of(x0, plan.grid_min[0], plan.tiles_x),
                  tx1 = tile_of(x1, plan.grid_min[0], plan.tiles_x);
        const int tz0 = tile_of(z0, plan.grid_min[2], plan.tiles_z),
                  tz1 = tile_of(z1, plan.grid_min[2], plan.tiles_z);
        for (int tz = tz0; tz <= tz1; ++tz) {
            for (int tx = tx0; tx <= tx1; ++tx) {
                auto& list = plan.tile_tris[static_cast<std::size_t>(tz * plan.tiles_x + tx)];
                list.push_back(static_cast<int>(d.indices[t]));
                list.push_back(static_cast<int>(d.indices[t + 1]));
                list.push_back(static_cast<int>(d.indices[t + 2]));
            }
        }
    }
    return {};
}

// Runs the whole Recast pipeline for one tile and returns a Detour data block. It may run on
// several threads at once, since it only reads the plan and keeps its context, config and buffers
// local. Running out of surface at any stage returns an empty result without an error.
TileResult build_tile(const Plan& plan, int tx, int tz) {
    TileResult out;
    const std::vector<int>& tris = plan.tile_tris[static_cast<std::size_t>(tz * plan.tiles_x + tx)];
    if (tris.empty()) return out;

    BuildContext ctx;
    // A copy, because the bounds set below differ per tile while the plan is shared.
    rcConfig cfg = plan.cfg;
    const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
    float tile_min[3] = {plan.grid_min[0] + static_cast<float>(tx) * plan.tile_world, plan.grid_min[1],
                         plan.grid_min[2] + static_cast<float>(tz) * plan.tile_world};
    float tile_max[3] = {tile_min[0] + plan.tile_world, plan.grid_max[1], tile_min[2] + plan.tile_world};
    // The box grows by the border on x and z only, and so matches cfg.width and cfg.height. The
    // vertical range is the same for the whole grid, which keeps height steps aligned between
    // neighbouring tiles.
    cfg.bmin[0] = tile_min[0] - border;
    cfg.bmin[1] = tile_min[1];
    cfg.bmin[2] = tile_min[2] - border;
    cfg.bmax[0] = tile_max[0] + border;
    cfg.bmax[1] = tile_max[1];
    cfg.bmax[2] = tile_max[2] + border;

    // Joins the step name with Recast's own message, if there was one. It returns a copy of out,
    // so it must not be used once out.data is set, or two results would point at the same block.
    auto fail = [&](const char* step) {
        out.error = std::string(step) + (ctx.last_error.empty() ? "" : ": " + ctx.last_error);
        return out;
    };

    const int tri_count = static_cast<int>(tris.size() / 3);
    HeightfieldPtr solid(rcAllocHeightfield());
    if (!solid ||
        !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return fail("heightfield");
    // The zeros matter: rcMarkWalkableTriangles only writes the triangles that are flat enough and
    // leaves the rest as unwalkable. It looks at the upward part of the normal, so winding counts
    // and a floor wound to face down is not walkable.
    std::vector<unsigned char> areas(static_cast<std::size_t>(tri_count), 0);
    rcMarkWalkableTriangles(&ctx, plan.slope, plan.verts, plan.vert_count, tris.data(), tri_count,
                            areas.data());
    // Steep triangles are rasterised too, since they still block space. The climb value lets spans
    // whose tops lie that close together keep the walkable mark when they merge.
    if (!rcRasterizeTriangles(&ctx, plan.verts, plan.vert_count, tris.data(), areas.data(), tri_count, *solid,
                              cfg.walkableClimb))
        return fail("rasterize");
    // This filter comes first because it adds walkable spans, such as kerbs within climb height,
    // while the next two take spans away. Run last, it could bring back spans they had rejected.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    CompactPtr chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return fail("compact heightfield");
    // Later steps read only the compact field, so the solid one is released early to keep memory
    // down while several tiles are in progress.
    solid.reset();
    if (chf->spanCount == 0) return out;
    // Erosion has to come before the distance field and the regions, which are derived from the
    // remaining walkable cells. It lets the agent be treated as a point when paths are planned.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return fail("erode");
    if (!rcBuildDistanceField(&ctx, *chf)) return fail("distance field");
    // The watershed reads the distance field built just above. Passing the border size marks those
    // cells as border regions, so they produce no polygons of their own.
    if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
        return fail("regions");

    ContoursPtr cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return fail("contours");
    // Spans can exist and still leave no outline, for example when erosion removes a narrow ledge
    // or the regions fall under minRegionArea.
    if (cset->nconts == 0) return out;

    PolyMeshPtr pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return fail("polygons");
    cset.reset();
    if (pmesh->npolys == 0) return out;
    // Detour stores vertex indices in 16 bits and refuses such a tile as well. Testing here gives
    // the report a clear reason.
    if (pmesh->nverts >= 0xffff) return fail("polygons: more than 65534 vertices in one tile");
    // A polygon number above this limit would not fit the bits reserved for it in a reference.
    if (pmesh->npolys > plan.max_polys_per_tile) return fail("polygons: too many in one tile");

    DetailPtr dmesh(rcAllocPolyMeshDetail());
    if (!dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return fail("detail mesh");
    // The detail mesh was the last reader of the compact field, from which it takes its ground
    // heights.
    chf.reset();

    for (int i = 0; i < pmesh->npolys; ++i) {
        pmesh->areas[i] = 0;
        // Query filters accept a polygon only if its flags share a bit with their include mask.
        // Left at zero, the polygons would be ignored by such queries.
        pmesh->flags[i] = walk_flag;
    }

    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // These three are in world units, unlike the cell counts of the same names in cfg.
    params.walkableHeight = plan.agent_height;
    params.walkableRadius = plan.agent_radius;
    params.walkableClimb = plan.agent_climb;
    params.tileX = tx;
    // Detour calls the second grid axis y; here it is the row along z.
    params.tileY = tz;
    params.tileLayer = 0;
    // Recast has already taken the border off these bounds, so they describe the tile proper, not
    // the larger box in cfg.
    std::memcpy(params.bmin, pmesh->bmin, sizeof params.bmin);
    std::memcpy(params.bmax, pmesh->bmax, sizeof params.bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    // The builder copies its input into one new block, so the Recast meshes can be freed on
    // return. The block belongs to out until the mesh takes it over or dtFree releases it.
    if (!dtCreateNavMeshData(&params, &out.data, &out.size)) return fail("tile data");
    out.polygons = pmesh->npolys;
    return out;
}

int worker_count(const NavMeshDef& d, int tiles) {
#ifdef __EMSCRIPTEN__
    (void)d, (void)tiles;
    return 1;  // the page has one thread
#else
    int n = d.build_threads;
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. The cap
    // of 8 applies only to this automatic choice; an explicit build_threads is limited by the tile
    // count alone.
    if (n == 0) n = static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    return std::clamp(n, 1, std::max(1, tiles));
#endif
}

}  // namespace

std::shared_ptr<dtNavMesh> make_mesh() {
    // The mesh comes from Detour's allocator and must go back through dtFreeNavMesh. If allocation
    // fails the pointer is null, which build_mesh checks.
    return std::shared_ptr<dtNavMesh>(dtAllocNavMesh(), [](dtNavMesh* m) { dtFreeNavMesh(m); });
}

// Returns null when allocation or init fails. The query keeps a plain pointer to the mesh, so the
// caller must keep the mesh alive for as long as the query.
QueryPtr make_query(const dtNavMesh* mesh, int max_nodes) {
    QueryPtr q(dtAllocNavMeshQuery());
    if (!q || dtStatusFailed(q->init(mesh, max_nodes))) return nullptr;
    return q;
}

// Makes the extents positive and limits them to 128 tiles each way on the ground plane. Detour
// visits every grid position under the search box, so a huge extent would cost a very long loop.
// Height needs no limit, as the grid has only x and z.
glm::vec3 bounded_extents(const dtNavMeshQuery& query, glm::vec3 half_extents) {
    glm::vec3 e = glm::abs(half_extents);
    if (const dtNavMesh* mesh = query.getAttachedNavMesh()) {
        const dtNavMeshParams* p = mesh->getParams();
        e.x = std::min(e.x, 128.0f * p->tileWidth);
        e.z = std::min(e.z, 128.0f * p->tileHeight);
    }
    return e;
}

// Plans, builds the tiles, then assembles them. On failure it returns an empty BuiltMesh with the
// reason in error; on success error is left empty.
BuiltMesh build_mesh(const NavMeshDef& def, std::string& error) {
    Plan plan;
    if (error = make_plan(def, plan); !error.empty()) return {};

    const int tile_count = plan.tiles_x * plan.tiles_z;
    std::vector<TileResult> results(static_cast<std::size_t>(tile_count));
    // Each increment hands out a different tile, so no two workers write the same result slot and
    // no lock is needed. Workers that get cheap tiles simply take more of them.
    std::atomic<int> next{0};
    auto work = [&] {
        // Tiles are numbered row by row: with 4 tiles per row, number 6 is column 2 of row 1.
        for (int i = next++; i < tile_count; i = next++)
            results[static_cast<std::size_t>(i)] = build_tile(plan, i % plan.tiles_x, i / plan.tiles_x);
    };
    const int workers = worker_count(def, tile_count);
    if (workers == 1) {
        work();
    } else {
        // The pool must go out of scope before the results are read, because the jthread
        // destructors do the joining. The threads also refer to locals of this function.
        std::vector<std::jthread> pool;
        pool.reserve(static_cast<std::size_t>(workers));
        for (int i = 0; i < workers; ++i) pool.emplace_back(work);
    }

    // Releases the blocks still owned here. Tiles already given to the mesh have a null pointer by
    // then, so they are not freed twice.
    auto free_results = [&] {
        for (TileResult& r : results) {
            dtFree(r.data);
            r.data = nullptr;
        }
    };
    // Scanning by index reports the same failed tile whichever thread finished first. No mesh
    // exists yet, so the blocks of the good tiles have to be freed by hand.
    for (int i = 0; i < tile_count; ++i) {
        const TileResult& r = results[static_cast<std::size_t>(i)];
        if (!r.error.empty()) {
            error = "tile (" + std::to_string(i % plan.tiles_x) + ", " + std::to_string(i / plan.tiles_x) +
                    ") failed at " + r.error;
            free_results();
            return {};
        }
    }

    BuiltMesh built;
    built.mesh = make_mesh();
    dtNavMeshParams params{};
    std::memcpy(params.orig, plan.grid_min, sizeof params.orig);
    params.tileWidth = plan.tile_world;
    params.tileHeight = plan.tile_world;
    // Rounded up to a power of two to match the tile bits counted in make_plan: 5 tiles become 8,
    // which takes 3 bits.
    params.maxTiles = 1;
    while (params.maxTiles < tile_count) params.maxTiles *= 2;
    params.maxPolys = plan.max_polys_per_tile;
    if (!built.mesh || dtStatusFailed(built.mesh->init(&params))) {
        error = "mesh init failed";
        free_results();
        return {};
    }
    for (TileResult& r : results) {
        if (!r.data) continue;
        // DT_TILE_FREE_DATA makes the mesh free the block later. When the call fails the block is
        // still ours, and free_results releases it with those not yet added.
        if (dtStatusFailed(built.mesh->addTile(r.data, r.size, DT_TILE_FREE_DATA, 0, nullptr))) {
            error = "adding a tile failed";
            free_results();
            return {};
        }
        r.data = nullptr;  // the mesh owns it now
        ++built.info.tiles;
        built.info.polygons += r.polygons;
    }
    // Nothing has to be freed here: a tile holds data only if it has polygons, so a total of zero
    // means there were no blocks.
    if (built.info.polygons == 0) {
        error = "no walkable surface";
        return {};
    }
    built.info.key = hash_source(def);
    // The agent's size is reported as requested, not as rounded to cells.
    built.info.agent_radius = def.agent_radius;
    built.info.agent_height = def.agent_height;
    built.info.agent_max_climb = def.agent_max_climb;
    return built;
}

}  // namespace engine::nav_detail
