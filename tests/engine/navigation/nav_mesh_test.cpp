// NavMesh: building the test scene, surface and path queries on it, and builds that must fail cleanly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "engine/core/log.h"
#include "engine/navigation/navigation.h"
#include "tests/engine/navigation/nav_test_scene.h"

namespace {

using engine::NavMesh;
using engine::NavPathStatus;
using nav_test::make_scene;
using nav_test::scene_def;

// Checks mesh building and the surface, path and ray queries against one scene with a wall, a ramp
// up to a platform and a block that cannot be climbed. The fixture builds that scene once and
// shares the mesh and its build report, so its tests only query them; a test that needs another
// build makes its own mesh. The plain build tests further down cover other settings, refused input
// and clearing. Expected positions follow from the scene's measures and the 0.5 m agent radius, by
// which the walkable surface keeps back from walls.
class NavMeshTest : public ::testing::Test {
protected:
    // Runs once for the suite, not once per test. A failed build is not caught here:
    // BuildsTheSceneAcrossSeveralTiles reports it through report_.
    static void SetUpTestSuite() {
        soup_ = new nav_test::Soup(make_scene());
        mesh_ = new NavMesh();
        report_ = mesh_->build(scene_def(*soup_));
    }
    static void TearDownTestSuite() {
        delete mesh_;
        delete soup_;
    }
    // Static because googletest makes a new fixture object for each test; ordinary members would
    // be gone after the first one.
    static nav_test::Soup* soup_;
    static NavMesh* mesh_;
    static engine::NavBuildReport report_;
};

nav_test::Soup* NavMeshTest::soup_ = nullptr;
NavMesh* NavMeshTest::mesh_ = nullptr;
engine::NavBuildReport NavMeshTest::report_;

TEST_F(NavMeshTest, BuildsTheSceneAcrossSeveralTiles) {
    ASSERT_TRUE(report_.ok) << report_.error;
    EXPECT_TRUE(report_.error.empty());
    EXPECT_FALSE(report_.from_cache);
    // 40 / 12.8 = 3.125, which takes four tiles a side. A single row could not exceed 4, so this
    // also shows tiling along the second axis.
    EXPECT_GT(report_.tiles, 4);  // 40 m at 12.8 m a tile
    EXPECT_EQ(report_.tiles, mesh_->tile_count());
    EXPECT_EQ(report_.polygons, mesh_->polygon_count());
    EXPECT_FALSE(mesh_->empty());
    // The key depends on the definition alone, so it can be worked out without building and then
    // compared with a mesh's own.
    EXPECT_EQ(mesh_->key(), NavMesh::source_key(scene_def(*soup_)));
    EXPECT_FLOAT_EQ(mesh_->agent_radius(), 0.5f);
    EXPECT_FLOAT_EQ(mesh_->agent_height(), 2.0f);
}

TEST_F(NavMeshTest, ClosestPointFindsGroundPlatformAndNothingFarAway) {
    struct Case {
        glm::vec3 probe;
        bool found;
        // Expected y of the answer, read only when `found` is set. The x and z are expected to be
        // those of the probe, since each found probe lies straight above or below the surface.
        float height;
    };
    const Case cases[] = {
        {{-10, 0.3f, -15}, true, 0.0f},  // open ground
        {{11, 1.0f, 13}, true, 1.5f},    // platform top, probed from below its surface
        {{11, 0.75f, 7}, true, 0.75f},   // half way up the ramp
        {{-14, 3.0f, 14}, true, 3.0f},   // the island's top exists, even if nobody reaches it
        {{100, 0, 100}, false, 0.0f},    // far outside
        {{-10, 20, -15}, false, 0.0f},   // far above the ground
    };
    for (const Case& c : cases) {
        const std::optional<glm::vec3> p = mesh_->closest_point(c.probe);
        ASSERT_EQ(p.has_value(), c.found) << c.probe.x << "," << c.probe.y << "," << c.probe.z;
        EXPECT_EQ(mesh_->is_on_mesh(c.probe), c.found);
        if (!p) continue;
        // Height gets more room than x and z: Recast builds the surface from height cells, so y is
        // rounded, while a point over the mesh keeps its own x and z.
        EXPECT_NEAR(p->y, c.height, 0.15f);
        EXPECT_NEAR(p->x, c.probe.x, 0.01f);
        EXPECT_NEAR(p->z, c.probe.z, 0.01f);
    }
    // NaN makes every ordered comparison false, so it can slip past a range test. The query has to
    // answer "nothing" for it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(mesh_->closest_point({nan, 0, 0}).has_value());
}

// A search box a million metres wide once made Detour walk every tile slot under it (hours);
// it answers like any box that covers the mesh.
TEST_F(NavMeshTest, AHugeSearchBoxAnswersLikeOneThatCoversTheMesh) {
    const glm::vec3 huge(1e6f, 1e6f, 1e6f);
    const std::optional<glm::vec3> far = mesh_->closest_point({100, 0, 100}, huge);
    // From x = z = 100 a reach of 200 gets past the far side of the 40 m scene, so this box
    // already holds the whole mesh and a bigger one can add nothing.
    const std::optional<glm::vec3> wide = mesh_->closest_point({100, 0, 100}, {200, 50, 200});
    ASSERT_TRUE(far.has_value());
    ASSERT_TRUE(wide.has_value());
    EXPECT_NEAR(glm::distance(*far, *wide), 0.0f, 0.01f);
    EXPECT_FALSE(mesh_->find_path({-10, 0.3f, -15}, {11, 1.0f, 13}, huge).points.empty());
}

TEST_F(NavMeshTest, PathAcrossTheWallGoesRoundItsEnd) {
    const engine::NavPath path = mesh_->find_path({-6, 0, 0}, {6, 0, 0});
    ASSERT_EQ(path.status, NavPathStatus::complete);
    // Start, at least one corner, end. Two points would mean a straight line through the wall.
    ASSERT_GE(path.points.size(), 3u);
    EXPECT_NEAR(path.points.front().x, -6.0f, 0.01f);
    EXPECT_NEAR(path.points.back().x, 6.0f, 0.01f);
    // Round an end at |z| = 10 plus the agent radius: at least 2 * |(4.5, 10.5)| + 3.
    EXPECT_GT(path.length, 25.5f);
    // The shortest way round is about 2 * 11.42 + 3 = 25.8 m, against 12 m straight through. The
    // upper bound leaves some 2 m for corners that are not quite tight, but not for a real detour.
    EXPECT_LT(path.length, 28.0f);
    for (std::size_t i = 1; i < path.points.size(); ++i) {
        // Every leg stays out of the wall (sampled along the leg).
        for (float t = 0.0f; t <= 1.0f; t += 0.05f) {
            const glm::vec3 p = path.points[i - 1] + (path.points[i] - path.points[i - 1]) * t;
            // The wall reaches 1 m to each side in x and 10 m in z. Corners should keep 0.5 m off
            // it; testing at 0.2 m leaves 0.3 m for the rounding of the mesh edge.
            EXPECT_FALSE(std::abs(p.x) < 1.2f && std::abs(p.z) < 10.2f) << p.x << "," << p.z;
        }
    }
}

TEST_F(NavMeshTest, PathUpTheRampAndPartialPathToTheIsland) {
    const engine::NavPath up = mesh_->find_path({11, 0, 0}, {11, 1.5f, 14});
    ASSERT_EQ(up.status, NavPathStatus::complete);
    EXPECT_NEAR(up.points.back().y, 1.5f, 0.15f);
    // The goal is 14 m away in z alone, so a shorter length would mean the climb or part of the
    // route was not counted.
    EXPECT_GE(up.length, 14.0f);

    const engine::NavPath island = mesh_->find_path({-14, 0, 5}, {-14, 3, 14});
    ASSERT_EQ(island.status, NavPathStatus::partial);
    // Ends on the ground beside the block (the search's best guess at "nearest", not the exact one).
    const glm::vec3 end = island.points.back();
    EXPECT_NEAR(end.y, 0.0f, 0.15f);
    // Distance outside the block, which covers x -16 to -12 and z 12 to 16, one axis at a time; 0
    // means within that span. An end at (-14, 11.5) gives dx = 0 and dz = 0.5.
    const float dx = std::max({-16.0f - end.x, 0.0f, end.x + 12.0f});
    const float dz = std::max({12.0f - end.z, 0.0f, end.z - 16.0f});
    EXPECT_LT(std::hypot(dx, dz), 3.0f);
    // The agent radius keeps the end about 0.5 m off the block. Less than 0.4 m would put it
    // against the side or under the block.
    EXPECT_GT(std::hypot(dx, dz), 0.4f);

    // Partial is kept for a goal that is on the mesh but out of reach. With either end off the
    // mesh there is no path at all.
    EXPECT_EQ(mesh_->find_path({100, 0, 100}, {0, 0, -15}).status, NavPathStatus::failed);
    EXPECT_EQ(mesh_->find_path({0, 0, -15}, {100, 0, 100}).status, NavPathStatus::failed);
}

TEST_F(NavMeshTest, RaycastStopsAtTheWallOnly) {
    const engine::NavRaycast blocked = mesh_->raycast({-6, 0, 0}, {6, 0, 0});
    ASSERT_TRUE(blocked.valid);
    EXPECT_TRUE(blocked.hit);
    EXPECT_NEAR(blocked.point.x, -1.5f, 0.25f);  // wall face minus the agent radius
    // The ray covers 4.5 m, from -6 to -1.5, of its 12 m: a fraction of 0.375.
    EXPECT_NEAR(blocked.fraction, 4.5f / 12.0f, 0.03f);
    // The normal points back towards the side the ray came from, here -x.
    EXPECT_LT(blocked.normal.x, -0.9f);

    // At z = -15 the ray passes beyond the wall's end at |z| = 10. A clear ray reports fraction 1
    // and its own target as the point.
    const engine::NavRaycast open = mesh_->raycast({-6, 0, -15}, {6, 0, -15});
    ASSERT_TRUE(open.valid);
    EXPECT_FALSE(open.hit);
    EXPECT_FLOAT_EQ(open.fraction, 1.0f);
    EXPECT_NEAR(open.point.x, 6.0f, 0.01f);

    // A start off the mesh makes the result invalid, which is different from a ray that hit
    // nothing; `valid` has to be read first.
    EXPECT_FALSE(mesh_->raycast({100, 0, 100}, {0, 0, 0}).valid);
}

TEST_F(NavMeshTest, SameBytesWhateverTheThreadCount) {
    engine::NavMeshDef one = scene_def(*soup_);
    one.build_threads = 1;
    engine::NavMeshDef four = one;
    four.build_threads = 4;
    // Both settings share one key, so a mesh stored under it may have been built with either
    // thread count. That only works if the bytes are equal too, which the rest of the test
    // compares.
    EXPECT_EQ(NavMesh::source_key(one), NavMesh::source_key(four));
    NavMesh a, b;
    ASSERT_TRUE(a.build(one).ok);
    ASSERT_TRUE(b.build(four).ok);
    EXPECT_EQ(a.serialize(), b.serialize());
}

// Recast's own "no detail sampling" (distance 0) crashes in this Recast; ours must not.
TEST(NavMeshBuild, BuildsWithPolygonHeightsOnly) {
    const nav_test::Soup s = make_scene();
    engine::NavMeshDef def = scene_def(s);
    def.detail_sample_distance = 0.0f;
    NavMesh mesh;
    const engine::NavBuildReport r = mesh.build(def);
    ASSERT_TRUE(r.ok) << r.error;
    const std::optional<glm::vec3> top = mesh.closest_point({11, 1.0f, 13});
    ASSERT_TRUE(top.has_value());
    // Without detail samples the height comes from the polygons alone, hence a wider tolerance
    // than the 0.15 m used for the shared mesh.
    EXPECT_NEAR(top->y, 1.5f, 0.2f);
    EXPECT_EQ(mesh.find_path({-6, 0, 0}, {6, 0, 0}).status, NavPathStatus::complete);
}

TEST(NavMeshBuild, BadGeometryAndSettingsFailCleanlyAndKeepTheMesh) {
    const nav_test::Soup good = make_scene();
    NavMesh mesh;
    ASSERT_TRUE(mesh.build(scene_def(good)).ok);
    // Taken after a good build. All the cases below run against this one mesh, and each must leave
    // these three values as they are.
    const std::uint64_t key = mesh.key();
    const int polygons = mesh.polygon_count();
    const std::uint32_t revision = mesh.revision();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    nav_test::Soup tiny;  // smaller than the agent once eroded by its radius
    // 0.6 m less 0.5 m from each side leaves nothing to stand on.
    tiny.floor(0, 0, 0.6f, 0.6f, 0);
    nav_test::Soup wall;  // nothing to stand on
    wall.quad({0, 0, 0}, {0, 3, 0}, {5, 3, 0}, {5, 0, 0});
    nav_test::Soup steep;  // a 60 degree slope
    // 17.3 m up over 10 m along: tan 60 degrees is 1.73.
    steep.quad({0, 0, 0}, {0, 17.3f, 10}, {10, 17.3f, 10}, {10, 0, 0});
    nav_test::Soup flat;  // three points on one spot, repeated
    flat.vertices = {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}};
    flat.indices = {0, 1, 2, 2, 1, 0};
    nav_test::Soup nan_vertex = tiny;
    nan_vertex.vertices[2].y = nan;
    nav_test::Soup huge;
    huge.floor(-1e6f, -1e6f, 1e6f, 1e6f, 0);
    nav_test::Soup wide;
    // 50 km passes the 100 km limit on extent, so this one gets as far as the tile count. 16384
    // tiles are 128 x 128, and to span 50 km each would have to be about 390 m wide.
    wide.floor(0, 0, 50000, 50000, 0);

    // Declared at test scope so that they outlive each definition they are assigned to, up to the
    // end of its build.
    const std::vector<std::uint32_t> four_indices = {0, 1, 2, 3};
    const std::vector<std::uint32_t> out_of_range = {0, 1, 7};

    struct Case {
        const char* name;
        // A function, so the definition is made when the loop reaches its case. `error` is only a
        // part of the expected message.
        std::function<engine::NavMeshDef()> def;
        const char* error;
    };
    auto with = [&](std::function<void(engine::NavMeshDef&)> edit) {
        // `edit` is captured by value because the parameter ends with this call, while the
        // returned function runs later. `good` lives until the test ends, so a reference is
        // enough.
        return [&good, edit] {
            engine::NavMeshDef d = scene_def(good);
            edit(d);
            return d;
        };
    };
    const Case cases[] = {
        {"nothing", [] { return engine::NavMeshDef{}; }, "no triangles"},
        {"indices without vertices",
         [&] {
             engine::NavMeshDef d;
             d.indices = out_of_range;
             return d;
         },
         "no triangles"},
        {"index count",
         [&] {
             engine::NavMeshDef d = tiny.def();
             // All four indices are valid for the floor's four vertices; only their count is
             // wrong.
             d.indices = four_indices;
             return d;
         },
         "multiple of 3"},
        {"index out of range",
         [&] {
             engine::NavMeshDef d = tiny.def();
             // Three indices pass the count check, so the value 7 is what gets reported.
             d.indices = out_of_range;
             return d;
         },
         "refers to vertex 7 of 4"},
        {"NaN vertex", [&] { return nan_vertex.def(); }, "not finite"},
        {"degenerate triangles", [&] { return flat.def(); }, "no walkable surface"},
        {"only a wall", [&] { return wall.def(); }, "no walkable surface"},
        {"too steep", [&] { return steep.def(); }, "no walkable surface"},
        {"smaller than the agent", [&] { return tiny.def(); }, "no walkable surface"},
        {"spans 2000 km", [&] { return huge.def(); }, "more than 100 km"},
        {"too many tiles",
         [&] {
             engine::NavMeshDef d = wide.def();
             d.tile_size = 16;
             return d;
         },
         "more than 16384 tiles"},
        {"cell size 0", with([](engine::NavMeshDef& d) { d.cell_size = 0; }), "cell_size"},
        {"cell size NaN", with([nan](engine::NavMeshDef& d) { d.cell_size = nan; }), "cell_size"},
        {"agent lower than 3 cells", with([](engine::NavMeshDef& d) { d.agent_height = 0.25f; }),
         "agent_height"},
        {"negative radius", with([](engine::NavMeshDef& d) { d.agent_radius = -1; }), "agent_radius"},
        {"slope 95", with([](engine::NavMeshDef& d) { d.walkable_slope = 95; }), "walkable_slope"},
        {"tile size 8", with([](engine::NavMeshDef& d) { d.tile_size = 8; }), "tile_size"},
        {"negative threads", with([](engine::NavMeshDef& d) { d.build_threads = -1; }), "build_threads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::LogCapture log;
        const engine::NavBuildReport r = mesh.build(c.def());
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        // The log must carry the same text as the report, so a caller that ignores the report
        // still leaves a trace.
        EXPECT_TRUE(log.contains(engine::LogLevel::error, "NavMesh::build: " + r.error));
        EXPECT_EQ(mesh.key(), key);
        EXPECT_EQ(mesh.polygon_count(), polygons);
        EXPECT_EQ(mesh.revision(), revision);
        // Equal counters could hide a half-replaced mesh, so a query has to work as well.
        EXPECT_TRUE(mesh.is_on_mesh({-10, 0, -15}));
    }
}

TEST(NavMeshBuild, ClearEmptiesAndQueriesStaySafe) {
    const nav_test::Soup s = make_scene();
    NavMesh mesh;
    EXPECT_TRUE(mesh.empty());
    EXPECT_TRUE(mesh.serialize().empty());
    EXPECT_FALSE(mesh.closest_point({0, 0, 0}).has_value());
    EXPECT_EQ(mesh.find_path({0, 0, -15}, {5, 0, -15}).status, NavPathStatus::failed);
    ASSERT_TRUE(mesh.build(scene_def(s)).ok);
    const std::uint32_t revision = mesh.revision();
    mesh.clear();
    EXPECT_TRUE(mesh.empty());
    EXPECT_EQ(mesh.key(), 0u);
    // Clearing counts as a change: whoever remembers the old revision can tell that the mesh is no
    // longer the one they knew.
    EXPECT_NE(mesh.revision(), revision);
    EXPECT_FALSE(mesh.raycast({-6, 0, 0}, {6, 0, 0}).valid);
}

}  // namespace
