// The cached form of a navigation mesh, and the source key it is filed under.
//
// Layout (little-endian; phones and desktops alike):
//   u32 magic "DENM", u32 format version, u64 source key,
//   f32 origin[3], f32 tile width, f32 tile depth, i32 max tiles, i32 max polygons per tile,
//   f32 agent radius, height, climb, u32 tile count,
//   per tile: u32 byte count, Detour tile data, zero padding to 4 bytes,
//   u64 FNV-1a checksum of everything before it.
//
// Detour trusts its tile data completely: a wrong count or index in it reads out of bounds. The
// checksum catches a damaged file, and each tile is also walked before Detour sees it (sizes against
// counts, every vertex, neighbour, detail and tree index in range, floats finite), so a blob that
// passes cannot make a query read outside its tile. We never build off-mesh links, so a tile with
// any is refused rather than checked.

#include <recastnavigation/DetourAlloc.h>

#include <bit>
#include <cstring>

#include "engine/core/hash.h"
#include "engine/navigation/nav_detail.h"

namespace engine::nav_detail {
namespace {

static_assert(std::endian::native == std::endian::little, "navigation blobs are written little-endian");

constexpr std::uint32_t blob_magic = 'D' | ('E' << 8) | ('N' << 16) | ('M' << 24);
constexpr std::uint32_t blob_version = 1;
constexpr std::uint32_t source_version = 1;  // bump when the build changes its output

// The key of a build's inputs: values hashed as their bytes.
struct Fnv : Fnv1a {
    template <class T>
    void value(T v) {
        bytes(&v, sizeof v);
    }
    void real(float f) { value(f == 0.0f ? 0.0f : f); }  // -0 and +0 build the same mesh
};

std::uint64_t checksum(const std::uint8_t* data, std::size_t n) {
    Fnv1a f;
    f.bytes(data, n);
    return f.h;
}

#pragma pack(push, 1)
struct BlobHeader {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint64_t key;
    float origin[3];
    float tile_width;
    float tile_depth;
    std::int32_t max_tiles;
    std::int32_t max_polys;
    float agent_radius;
    float agent_height;
    float agent_max_climb;
    std::uint32_t tile_count;
};
#pragma pack(pop)

std::int64_t align4(std::int64_t x) {
    return (x + 3) & ~std::int64_t{3};
}
// Finite and within a million metres: Detour's distance sums then stay finite too (a huge
// coordinate makes every distance infinite, and its nearest-edge search reads a null pointer).
bool finite3(const float* p) {
    constexpr float reach = 1e6f;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(p[i]) || std::fabs(p[i]) > reach) return false;
    return true;
}
bool pow2(std::int32_t v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// Walks one tile the way Detour will read it. `data` is 4-byte aligned.
std::string check_tile(const unsigned char* data, std::int64_t size, int max_polys) {
    if (size < static_cast<std::int64_t>(sizeof(dtMeshHeader))) return "tile smaller than its header";
    const auto* h = reinterpret_cast<const dtMeshHeader*>(data);
    if (h->magic != DT_NAVMESH_MAGIC || h->version != DT_NAVMESH_VERSION)
        return "tile has a wrong magic or version";
    constexpr int limit = 1 << 24;
    for (int c : {h->polyCount, h->vertCount, h->maxLinkCount, h->detailMeshCount, h->detailVertCount,
                  h->detailTriCount, h->bvNodeCount, h->offMeshConCount})
        if (c < 0 || c > limit) return "tile has a bad count";
    if (h->polyCount < 1 || h->polyCount > max_polys) return "tile polygon count out of range";
    if (h->vertCount < 3 || h->vertCount > 0xffff) return "tile vertex count out of range";
    if (h->maxLinkCount < 1) return "tile has no link space";
    if (h->offMeshConCount != 0 || h->offMeshBase != h->polyCount) return "tile has off-mesh links";
    if (h->detailMeshCount != h->polyCount) return "tile detail mesh count differs from polygon count";
    if (!finite3(h->bmin) || !finite3(h->bmax) || !std::isfinite(h->walkableHeight) ||
        !std::isfinite(h->walkableRadius) || !std::isfinite(h->walkableClimb) ||
        !std::isfinite(h->bvQuantFactor) || h->bvQuantFactor <= 0.0f)
        return "tile header has bad numbers";

    const std::int64_t header_size = align4(sizeof(dtMeshHeader));
    const std::int64_t verts_size = align4(std::int64_t{12} * h->vertCount);
    const std::int64_t polys_size = align4(static_cast<std::int64_t>(sizeof(dtPoly)) * h->polyCount);
    const std::int64_t links_size = align4(static_cast<std::int64_t>(sizeof(dtLink)) * h->maxLinkCount);
    const std::int64_t dmesh_size =
        align4(static_cast<std::int64_t>(sizeof(dtPolyDetail)) * h->detailMeshCount);
    const std::int64_t dverts_size = align4(std::int64_t{12} * h->detailVertCount);
    const std::int64_t dtris_size = align4(std::int64_t{4} * h->detailTriCount);
    const std::int64_t bv_size = align4(static_cast<std::int64_t>(sizeof(dtBVNode)) * h->bvNodeCount);
    if (header_size + verts_size + polys_size + links_size + dmesh_size + dverts_size + dtris_size +
            bv_size !=
        size)
        return "tile size does not match its counts";

    const unsigned char* p = data + header_size;
    const auto* verts = reinterpret_cast<const float*>(p);
    p += verts_size;
    const auto* polys = reinterpret_cast<const dtPoly*>(p);
    p += polys_size + links_size;
    const auto* dmeshes = reinterpret_cast<const dtPolyDetail*>(p);
    p += dmesh_size;
    const auto* dverts = reinterpret_cast<const float*>(p);
    p += dverts_size;
    const unsigned char* dtris = p;
    p += dtris_size;
    const auto* nodes = reinterpret_cast<const dtBVNode*>(p);

    for (int i = 0; i < h->vertCount; ++i)
        if (!finite3(verts + 3 * i)) return "tile vertex not finite or too far out";
    for (int i = 0; i < h->detailVertCount; ++i)
        if (!finite3(dverts + 3 * i)) return "tile detail vertex not finite or too far out";
    for (int i = 0; i < h->polyCount; ++i) {
        const dtPoly& poly = polys[i];
        if (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON)
            return "polygon vertex count out of range";
        if (poly.getType() != DT_POLYTYPE_GROUND) return "polygon of unknown type";
        for (int j = 0; j < poly.vertCount; ++j) {
            if (poly.verts[j] >= h->vertCount) return "polygon vertex index out of range";
            const unsigned short n = poly.neis[j];
            if (n != 0 && !(n & DT_EXT_LINK) && n - 1 >= h->polyCount)
                return "polygon neighbour out of range";
        }
        const dtPolyDetail& pd = dmeshes[i];
        // Detour's nearest-point search walks a polygon's detail triangles and reads through a
        // null pointer when it has none; every polygon we build has at least one.
        if (pd.triCount < 1) return "polygon without detail triangles";
        if (std::int64_t{pd.vertBase} + pd.vertCount > h->detailVertCount ||
            std::int64_t{pd.triBase} + pd.triCount > h->detailTriCount)
            return "detail mesh out of range";
        bool outlined = false;  // the same search needs an edge on the polygon's outline
        for (int t = 0; t < pd.triCount; ++t) {
            const unsigned char* tri = dtris + 4 * (std::int64_t{pd.triBase} + t);
            for (int k = 0; k < 3; ++k)
                if (tri[k] >= poly.vertCount + pd.vertCount) return "detail triangle index out of range";
            outlined |= (tri[3] & 0x15) != 0;  // DT_DETAIL_EDGE_BOUNDARY of any of the three edges
        }
        if (!outlined) return "polygon detail mesh without an outline edge";
    }
    for (int i = 0; i < h->bvNodeCount; ++i) {
        const int idx = nodes[i].i;
        if (idx >= 0 ? idx >= h->polyCount : (idx < -h->bvNodeCount || i - idx > h->bvNodeCount))
            return "bounding tree index out of range";
    }
    return {};
}

void put(std::vector<std::uint8_t>& out, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

}  // namespace

std::uint64_t hash_source(const NavMeshDef& d) {
    Fnv f;
    f.value(source_version);
    f.value(static_cast<std::uint64_t>(d.vertices.size()));
    for (const glm::vec3& v : d.vertices) {
        f.real(v.x);
        f.real(v.y);
        f.real(v.z);
    }
    f.value(static_cast<std::uint64_t>(d.indices.size()));
    if (!d.indices.empty()) f.bytes(d.indices.data(), d.indices.size_bytes());
    for (float s : {d.cell_size, d.cell_height, d.agent_radius, d.agent_height, d.agent_max_climb,
                    d.walkable_slope, d.max_edge_length, d.max_simplification_error, d.min_region_area,
                    d.merge_region_area, d.detail_sample_distance, d.detail_max_error})
        f.real(s);
    f.value(static_cast<std::int32_t>(d.tile_size));
    return f.h == 0 ? 1 : f.h;  // 0 means "no mesh"
}

std::vector<std::uint8_t> write_blob(const dtNavMesh& mesh, const MeshInfo& info) {
    const dtNavMeshParams* params = mesh.getParams();
    BlobHeader head{};
    head.magic = blob_magic;
    head.version = blob_version;
    head.key = info.key;
    std::memcpy(head.origin, params->orig, sizeof head.origin);
    head.tile_width = params->tileWidth;
    head.tile_depth = params->tileHeight;
    head.max_tiles = params->maxTiles;
    head.max_polys = params->maxPolys;
    head.agent_radius = info.agent_radius;
    head.agent_height = info.agent_height;
    head.agent_max_climb = info.agent_max_climb;

    std::vector<const dtMeshTile*> tiles;
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* t = mesh.getTile(i);
        if (t && t->header && t->data && t->dataSize > 0) tiles.push_back(t);
    }
    head.tile_count = static_cast<std::uint32_t>(tiles.size());

    std::vector<std::uint8_t> out;
    put(out, &head, sizeof head);
    for (const dtMeshTile* t : tiles) {
        const auto n = static_cast<std::uint32_t>(t->dataSize);
        put(out, &n, sizeof n);
        put(out, t->data, n);
        out.resize(static_cast<std::size_t>(align4(static_cast<std::int64_t>(out.size()))), 0);
    }
    const std::uint64_t sum = checksum(out.data(), out.size());
    put(out, &sum, sizeof sum);
    return out;
}

BuiltMesh read_blob(std::span<const std::uint8_t> bytes, std::string& error) {
    const std::size_t n = bytes.size();
    if (n < sizeof(BlobHeader) + sizeof(std::uint64_t)) {
        error = "blob too short (" + std::to_string(n) + " bytes)";
        return {};
    }
    std::uint64_t stored = 0;
    std::memcpy(&stored, bytes.data() + n - sizeof stored, sizeof stored);
    if (checksum(bytes.data(), n - sizeof stored) != stored) {
        error = "checksum mismatch";
        return {};
    }
    BlobHeader head{};
    std::memcpy(&head, bytes.data(), sizeof head);
    if (head.magic != blob_magic) {
        error = "not a navigation mesh blob";
        return {};
    }
    if (head.version != blob_version) {
        error = "blob format " + std::to_string(head.version) + ", expected " + std::to_string(blob_version);
        return {};
    }
    // Tile sides as the builder writes them: a tiny tile makes every query visit millions of slots.
    if (head.key == 0 || !finite3(head.origin) || !(head.tile_width >= min_tile_world) ||
        !(head.tile_depth >= min_tile_world) || !(head.tile_width <= max_tile_world) ||
        !(head.tile_depth <= max_tile_world) || !pow2(head.max_tiles) || !pow2(head.max_polys) ||
        head.max_tiles > (1 << 14) || head.tile_count == 0 ||
        head.tile_count > static_cast<std::uint32_t>(head.max_tiles) || !std::isfinite(head.agent_radius) ||
        !std::isfinite(head.agent_height) || !std::isfinite(head.agent_max_climb)) {
        error = "blob header out of range";
        return {};
    }

    BuiltMesh built;
    built.mesh = make_mesh();
    dtNavMeshParams params{};
    std::memcpy(params.orig, head.origin, sizeof params.orig);
    params.tileWidth = head.tile_width;
    params.tileHeight = head.tile_depth;
    params.maxTiles = head.max_tiles;
    params.maxPolys = head.max_polys;
    if (!built.mesh || dtStatusFailed(built.mesh->init(&params))) {
        error = "blob mesh parameters refused";
        return {};
    }

    std::size_t at = sizeof head;
    const std::size_t end = n - sizeof stored;
    for (std::uint32_t t = 0; t < head.tile_count; ++t) {
        std::uint32_t size = 0;
        if (end - at < sizeof size) {
            error = "blob truncated at tile " + std::to_string(t);
            return {};
        }
        std::memcpy(&size, bytes.data() + at, sizeof size);
        at += sizeof size;
        if (size == 0 || size > end - at) {
            error = "blob truncated at tile " + std::to_string(t);
            return {};
        }
        auto* data = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
        if (!data) {
            error = "out of memory";
            return {};
        }
        std::memcpy(data, bytes.data() + at, size);
        if (std::string why = check_tile(data, size, head.max_polys); !why.empty()) {
            dtFree(data);
            error = "tile " + std::to_string(t) + ": " + why;
            return {};
        }
        if (dtStatusFailed(
                built.mesh->addTile(data, static_cast<int>(size), DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(data);
            error = "tile " + std::to_string(t) + " refused (duplicate place or too many tiles)";
            return {};
        }
        built.info.polygons += reinterpret_cast<const dtMeshHeader*>(data)->polyCount;
        ++built.info.tiles;
        at = static_cast<std::size_t>(align4(static_cast<std::int64_t>(at + size)));
        if (at > end) {
            error = "blob truncated after tile " + std::to_string(t);
            return {};
        }
    }
    if (at != end) {
        error = "blob has " + std::to_string(end - at) + " bytes after its tiles";
        return {};
    }
    built.info.key = head.key;
    built.info.agent_radius = head.agent_radius;
    built.info.agent_height = head.agent_height;
    built.info.agent_max_climb = head.agent_max_climb;
    return built;
}

}  // namespace engine::nav_detail
