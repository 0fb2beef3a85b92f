// NavMesh bytes: round trip, the geometry-keyed cache, and rejection of damaged or forged blobs.
//
// The forged cases rewrite a tile and then fix the checksum, so only the tile checks stand between
// the bytes and Detour; under the sanitizer build they also prove nothing is read out of bounds.

#include <gtest/gtest.h>
#include <recastnavigation/DetourNavMesh.h>

#include <cstring>
#include <functional>

#include "engine/core/log.h"
#include "engine/navigation/navigation.h"
#include "tests/engine/navigation/nav_test_scene.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using engine::NavMesh;

// The forged cases reach into this part by fixed offsets: magic at 0, format at 4, two floats at
// 28 and 32, and the tile count at 56. The first tile's 4-byte size sits at 60, so its data starts
// at 64.
constexpr std::size_t blob_header = 60;  // fixed part before the first tile's size
constexpr std::size_t first_tile = blob_header + 4;

// 64-bit FNV-1a, with the xor before the multiply. It has to match the blob's own checksum
// exactly, or the re-signed cases would stop there instead of at the check they target.
std::uint64_t fnv(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// The sum covers everything except the last 8 bytes, which hold it. The blob needs at least 8
// bytes, since the unsigned subtraction would wrap on a shorter one.
void resign(Bytes& b) {
    const std::uint64_t sum = fnv(b.data(), b.size() - 8);
    std::memcpy(b.data() + b.size() - 8, &sum, 8);
}

// Goes through memcpy because a byte offset need not suit T's alignment. T must be trivially
// copyable, and the caller keeps the whole value inside the blob.
template <class T>
T read(const Bytes& b, std::size_t at) {
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// Leaves the checksum stale, so a forged case has to call resign afterwards.
template <class T>
void write(Bytes& b, std::size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

// Offsets inside the first tile, laid out as Detour stores it.
struct TileLayout {
    dtMeshHeader header;
    // Offsets count from the start of the blob, not of the tile, so the cases can pass them
    // straight to write.
    std::size_t polys, detail_meshes, detail_tris, bv_nodes;
};

// Rounds up to a multiple of 4, the padding Detour gives each block: 5 becomes 8, and 8 stays 8.
std::size_t align4(std::size_t x) {
    return (x + 3) & ~std::size_t{3};
}

// Walks the blocks in Detour's order: header, vertices, polygons, links, detail meshes, detail
// vertices, detail triangles, tree nodes. Each start is the previous start plus that block's
// padded size, so one wrong size shifts everything after it. The counts are read from the blob
// itself, so it must be an undamaged one.
TileLayout first_tile_layout(const Bytes& b) {
    TileLayout t{};
    t.header = read<dtMeshHeader>(b, first_tile);
    const dtMeshHeader& h = t.header;
    const std::size_t verts = first_tile + align4(sizeof(dtMeshHeader));
    t.polys = verts + align4(12 * static_cast<std::size_t>(h.vertCount));
    const std::size_t links = t.polys + align4(sizeof(dtPoly) * static_cast<std::size_t>(h.polyCount));
    // Detour reserves room for maxLinkCount links whether or not they are in use, so that count
    // gives the block's size.
    t.detail_meshes = links + align4(sizeof(dtLink) * static_cast<std::size_t>(h.maxLinkCount));
    const std::size_t detail_verts =
        t.detail_meshes + align4(sizeof(dtPolyDetail) * static_cast<std::size_t>(h.detailMeshCount));
    t.detail_tris = detail_verts + align4(12 * static_cast<std::size_t>(h.detailVertCount));
    t.bv_nodes = t.detail_tris + align4(4 * static_cast<std::size_t>(h.detailTriCount));
    return t;
}

class NavCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        soup_ = nav_test::make_scene();
        ASSERT_TRUE(mesh_.build(nav_test::scene_def(soup_)).ok);
        bytes_ = mesh_.serialize();
        // Guarantees that reading the first tile's header stays inside the blob.
        ASSERT_GT(bytes_.size(), first_tile + sizeof(dtMeshHeader));
    }
    nav_test::Soup soup_;
    NavMesh mesh_;
    Bytes bytes_;
};

TEST_F(NavCacheTest, RoundTripGivesTheSameMesh) {
    NavMesh loaded;
    ASSERT_TRUE(loaded.deserialize(bytes_));
    EXPECT_EQ(loaded.key(), mesh_.key());
    EXPECT_EQ(loaded.tile_count(), mesh_.tile_count());
    EXPECT_EQ(loaded.polygon_count(), mesh_.polygon_count());
    EXPECT_FLOAT_EQ(loaded.agent_radius(), mesh_.agent_radius());
    // Writing the loaded mesh out again must give identical bytes, which also covers state the
    // getters above do not show.
    EXPECT_EQ(loaded.serialize(), bytes_);
    const engine::NavPath a = mesh_.find_path({-6, 0, 0}, {11, 1.5f, 14});
    const engine::NavPath b = loaded.find_path({-6, 0, 0}, {11, 1.5f, 14});
    EXPECT_EQ(a.status, engine::NavPathStatus::complete);
    EXPECT_EQ(a.points, b.points);
}

TEST_F(NavCacheTest, CacheIsUsedUntilTheGeometryOrSettingsChange) {
    const engine::NavMeshDef def = nav_test::scene_def(soup_);
    Bytes cache;
    NavMesh first;
    // An empty cache leads to a build, and the buffer is filled with the bytes that serialize gave
    // in SetUp. The comparison below therefore also needs two builds of one scene to agree byte
    // for byte.
    const engine::NavBuildReport built = first.build_cached(def, cache);
    ASSERT_TRUE(built.ok);
    EXPECT_FALSE(built.from_cache);
    EXPECT_EQ(cache, bytes_);

    NavMesh second;
    engine::LogCapture quiet;
    const engine::NavBuildReport loaded = second.build_cached(def, cache);
    ASSERT_TRUE(loaded.ok);
    EXPECT_TRUE(loaded.from_cache);
    EXPECT_EQ(second.key(), first.key());
    EXPECT_EQ(loaded.polygons, built.polygons);
    EXPECT_TRUE(quiet.entries().empty());

    // Moving the platform is an edit: the stale cache is rebuilt without complaint.
    const nav_test::Soup moved = nav_test::make_scene(2.0f);
    // The buffer is both input and output: the old contents no longer fit the geometry, and the
    // new build overwrites them.
    const engine::NavBuildReport rebuilt = second.build_cached(nav_test::scene_def(moved), cache);
    ASSERT_TRUE(rebuilt.ok);
    EXPECT_FALSE(rebuilt.from_cache);
    EXPECT_NE(second.key(), first.key());
    EXPECT_NE(cache, bytes_);
    EXPECT_TRUE(quiet.entries().empty());

    // The buffer now belongs to the moved scene, so it is the key comparison that isolates the
    // radius: both definitions there share the same geometry.
    engine::NavMeshDef wider = def;
    wider.agent_radius = 0.7f;
    EXPECT_NE(NavMesh::source_key(wider), NavMesh::source_key(def));
    EXPECT_FALSE(second.build_cached(wider, cache).from_cache);
}

TEST_F(NavCacheTest, DamagedCacheIsRebuiltWithAWarning) {
    Bytes cache = bytes_;
    // Xor with a nonzero mask is sure to change the byte. The checksum is left as it was, so the
    // mismatch is what gets reported.
    cache[cache.size() / 2] ^= 0x40;
    NavMesh mesh;
    engine::LogCapture log;
    const engine::NavBuildReport r = mesh.build_cached(nav_test::scene_def(soup_), cache);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.from_cache);
    EXPECT_TRUE(log.contains(engine::LogLevel::warning,
                             "NavMesh::build_cached: cache unusable (checksum mismatch), rebuilding"));
    EXPECT_EQ(cache, bytes_);
}

TEST_F(NavCacheTest, CorruptOrForgedBlobsAreRejectedAndTheMeshKept) {
    const TileLayout tile = first_tile_layout(bytes_);
    const std::size_t tile_size = read<std::uint32_t>(bytes_, blob_header);
    // The error is a fragment to find in the log, so a case shows which check refused the blob and
    // not merely that one did.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* error;
    };
    // The first five cases do not re-sign, so they end at the length or checksum test. The rest
    // call resign and have to be caught by a later check.
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }, "blob too short (0 bytes)"},
        {"ten bytes", [](Bytes& b) { b.resize(10); }, "blob too short"},
        {"cut in half", [](Bytes& b) { b.resize(b.size() / 2); }, "checksum mismatch"},
        {"last byte gone", [](Bytes& b) { b.pop_back(); }, "checksum mismatch"},
        {"one bit flipped", [](Bytes& b) { b[b.size() / 3] ^= 1; }, "checksum mismatch"},
        {"other magic",
         [](Bytes& b) {
             b[0] = 'X';
             resign(b);
         },
         "not a navigation mesh blob"},
        {"newer format",
         [](Bytes& b) {
             write<std::uint32_t>(b, 4, 99);
             resign(b);
         },
         "blob format 99, expected 1"},
        {"tiles a hair wide",  // every query would visit millions of tile slots
         [](Bytes& b) {
             write<float>(b, 28, 1e-6f);
             resign(b);
         },
         "header out of range"},
        {"tiles wider than any build",
         [](Bytes& b) {
             write<float>(b, 32, 1e9f);
             resign(b);
         },
         "header out of range"},
        {"no tiles",
         [](Bytes& b) {
             write<std::uint32_t>(b, 56, 0);
             resign(b);
         },
         "header out of range"},
        {"tiles missing",
         [tile_size](Bytes& b) {
             // The 8 extra bytes make room for the checksum. The header still announces the
             // original number of tiles, so the reader runs out at tile 1.
             b.resize(align4(first_tile + tile_size) + 8);  // keep the first tile only
             resign(b);
         },
         "truncated at tile 1"},
        {"tile size past the end",
         [](Bytes& b) {
             write<std::uint32_t>(b, blob_header, 0x7fffffff);
             resign(b);
         },
         "truncated at tile 0"},
        {"tile size short of its counts",
         [tile_size](Bytes& b) {
             // Four bytes less still fits in the blob, so the bounds test passes and only the
             // comparison with the size implied by the counts can object.
             write<std::uint32_t>(b, blob_header, static_cast<std::uint32_t>(tile_size - 4));
             resign(b);
         },
         "tile size does not match its counts"},
        {"bytes after the tiles",
         [](Bytes& b) {
             // The bytes go in front of the checksum, because resign overwrites the last 8.
             b.insert(b.end() - 8, {0, 0, 0, 0});
             resign(b);
         },
         "after its tiles"},
        {"tile magic",
         [](Bytes& b) {
             write<int>(b, first_tile, 0);
             resign(b);
         },
         "wrong magic"},
        {"tile polygon count",
         [](Bytes& b) {
             write<int>(b, first_tile + offsetof(dtMeshHeader, polyCount), -5);
             resign(b);
         },
         "bad count"},
        {"polygon vertex index",
         [tile](Bytes& b) {
             write<unsigned short>(b, tile.polys + offsetof(dtPoly, verts), 0xfff0);
             resign(b);
         },
         "polygon vertex index out of range"},
        {"polygon neighbour",
         [tile](Bytes& b) {
             // Detour marks links to other tiles with the top bit, 0x8000. With that bit clear,
             // 0x7fff is taken as a neighbour inside this tile, where no such polygon exists.
             write<unsigned short>(b, tile.polys + offsetof(dtPoly, neis), 0x7fff);
             resign(b);
         },
         "neighbour out of range"},
        {"detail triangles",
         [tile](Bytes& b) {
             write<unsigned int>(b, tile.detail_meshes + offsetof(dtPolyDetail, triBase), 0x7fffffff);
             resign(b);
         },
         "detail mesh out of range"},
        // Found by fuzz/nav_blob_fuzz: Detour's nearest-point search read through a null pointer.
        {"polygon without detail triangles",
         [tile](Bytes& b) {
             b[tile.detail_meshes + offsetof(dtPolyDetail, triCount)] = 0;
             resign(b);
         },
         "polygon without detail triangles"},
        {"detail triangles without an outline edge",
         [tile](Bytes& b) {
             // A detail triangle takes four bytes, three vertex indices and then its edge flags.
             // Clearing every flag byte leaves no edge marked as lying on a polygon's outline.
             for (int t = 0; t < tile.header.detailTriCount; ++t) b[tile.detail_tris + 4 * t + 3] = 0;
             resign(b);
         },
         "polygon detail mesh without an outline edge"},
        {"vertex a long way out",
         [](Bytes& b) {
             // The vertices follow the padded header directly, so this is the x of the first one.
             // It is finite, which leaves the distance limit to catch it.
             write<float>(b, first_tile + align4(sizeof(dtMeshHeader)), 1e30f);
             resign(b);
         },
         "tile vertex not finite or too far out"},
        {"detail triangle index",
         [tile](Bytes& b) {
             b[tile.detail_tris] = 250;
             resign(b);
         },
         "detail triangle index out of range"},
        {"tree escape",
         [tile](Bytes& b) {
             // A negative value in a tree node is the distance to skip when its box is missed, so
             // this one would jump far past the last node.
             write<int>(b, tile.bv_nodes + offsetof(dtBVNode, i), -1000000);
             resign(b);
         },
         "bounding tree index out of range"},
        {"tree leaf",
         [tile](Bytes& b) {
             // A positive value names a leaf's polygon, here 1048576, far beyond the tile's
             // polygons.
             write<int>(b, tile.bv_nodes + offsetof(dtBVNode, i), 1 << 20);
             resign(b);
         },
         "bounding tree index out of range"},
    };
    // The two tree cases write into the first node. Without nodes they would hit other bytes, so
    // stop before the loop runs them.
    ASSERT_GT(tile.header.bvNodeCount, 0);

    // One mesh takes all the cases in turn, so harm done by a refused blob would show in the key
    // and byte comparisons.
    NavMesh target;
    ASSERT_TRUE(target.deserialize(bytes_));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = bytes_;
        c.damage(bad);
        engine::LogCapture log;
        EXPECT_FALSE(target.deserialize(bad));
        // The capture is new for each case, so exactly one entry means the failure was reported
        // once and nothing else was logged.
        ASSERT_EQ(log.entries().size(), 1u);
        const engine::LogEntry& e = log.entries()[0];
        EXPECT_EQ(e.level, engine::LogLevel::error);
        // rfind with position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(e.text.rfind("NavMesh::deserialize: ", 0), 0u) << e.text;
        EXPECT_NE(e.text.find(c.error), std::string::npos) << e.text;
        EXPECT_NE(e.text.find("mesh unchanged"), std::string::npos);
        EXPECT_EQ(target.key(), mesh_.key());
        EXPECT_EQ(target.serialize(), bytes_);
    }
}

}  // namespace
