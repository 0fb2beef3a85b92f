/*
 * Checks generated meshes by their geometry alone, with no renderer involved. A table of shapes
 * feeds one parameterised test, which checks indices, normals and winding, then counts directed
 * edges to tell closed surfaces from open ones and compares volumes with the ideal solids. Terrain
 * tests build small height grids and look at positions, normals, sampling steps, tiles, skirts and
 * refused input. The edge and volume helpers index vertices without a bounds check, so the shape
 * test verifies the indices before it calls them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

#include "engine/core/log.h"
#include "engine/render/render.h"

namespace {

using engine::MeshData;

// Vertices at the same place (seams, poles, split normals) count as one for edge checks.
std::vector<int> weld(const MeshData& m) {
    // Positions are rounded to a ten-thousandth of a unit, so seam vertices that differ by a
    // little rounding normally get one id: 0.50001 and 0.5 both give 5000. Distinct vertices
    // closer than that would merge too, so tested shapes need larger features.
    std::map<std::tuple<long, long, long>, int> ids;
    std::vector<int> out;
    for (const auto& v : m.vertices) {
        auto key = std::make_tuple(std::lround(v.position.x * 1e4f), std::lround(v.position.y * 1e4f),
                                   std::lround(v.position.z * 1e4f));
        auto [it, added] = ids.emplace(key, static_cast<int>(ids.size()));
        out.push_back(it->second);
    }
    return out;
}

// In a closed, consistently wound surface a directed edge occurs once and its reverse once, in the
// neighbouring triangle, so both counts are 0.
struct EdgeCount {
    int unmatched = 0;  // directed edges with no reverse: the open border
    int repeated = 0;   // the same directed edge twice: inconsistent winding or overlap
};

// Works on welded ids, because faces with split normals share no indices and would look open along
// their common edges. A lone triangle 0, 1, 2 has the edges 0-1, 1-2 and 2-0, none with a reverse,
// so unmatched is 3.
EdgeCount edges(const MeshData& m) {
    const std::vector<int> w = weld(m);
    std::map<std::pair<int, int>, int> directed;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        for (int k = 0; k < 3; ++k) {
            const int a = w[m.indices[t + k]], b = w[m.indices[t + (k + 1) % 3]];
            ++directed[{a, b}];
        }
    }
    EdgeCount c;
    for (const auto& [e, n] : directed) {
        if (n > 1) c.repeated += n - 1;
        if (!directed.count({e.second, e.first})) ++c.unmatched;
    }
    return c;
}

// Adds the signed volumes of the tetrahedra between the origin and each triangle. For a closed
// mesh the parts outside it cancel, so its position does not matter; for an open one the sum has
// no such meaning. Reversed winding flips the sign.
float signed_volume(const MeshData& m) {
    double v = 0.0;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const glm::vec3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                        c = m.vertices[m.indices[t + 2]].position;
        v += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    return static_cast<float>(v);
}

struct ShapeCase {
    // Becomes the suffix of a test name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    MeshData mesh;
    int open_edges;          // directed border edges (0 = closed)
    float volume;            // expected enclosed volume; < 0 to skip
    float volume_tolerance;  // relative
};

constexpr float pi = std::numbers::pi_v<float>;

// A grid of 8 x 6 cells, centred on the origin in x and z. Heights go in row by row, so column c
// of row r is heights[r * columns + c]; they run from about -0.98 to 0.99.
engine::HeightGrid bumpy_grid() {
    engine::HeightGrid g;
    g.columns = 9;
    g.rows = 7;
    g.cell_size = 0.5f;
    g.origin = {-2.0f, 0.0f, -1.5f};
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c) g.heights.push_back(std::sin(c * 0.7f) * std::cos(r * 0.4f));
    return g;
}

std::vector<ShapeCase> shapes() {
    // Flat facets make round meshes differ a little from the ideal solids, hence tolerances of 2
    // to 4 percent. Capsule height is tip to tip: 2.0 less two caps of 0.5 leaves a body of 1.0,
    // so 0.785 + 0.524 = 1.309. Open edges follow the border cells: step 3 over 9 x 7 samples
    // takes columns 0, 3, 6, 8 and rows 0, 3, 6, giving 2 * (3 + 2) = 10.
    return {
        {"box", engine::make_box({1.0f, 2.0f, 3.0f}), 0, 6.0f, 1e-4f},
        {"sphere", engine::make_sphere(0.5f, 24, 16), 0, 4.0f / 3.0f * pi * 0.125f, 0.04f},
        {"coarse_sphere", engine::make_sphere(1.0f, 3, 2), 0, -1.0f, 0.0f},
        {"capsule", engine::make_capsule(0.5f, 2.0f, 16, 6), 0, pi * 0.25f * 1.0f + 4.0f / 3.0f * pi * 0.125f,
         0.04f},
        {"capsule_no_body", engine::make_capsule(0.5f, 1.0f, 24, 8), 0, 4.0f / 3.0f * pi * 0.125f, 0.04f},
        {"cylinder", engine::make_cylinder(0.5f, 2.0f, 32), 0, pi * 0.25f * 2.0f, 0.02f},
        {"cone", engine::make_cone(0.5f, 1.0f, 32), 0, pi * 0.25f / 3.0f, 0.02f},
        {"plane", engine::make_plane({4.0f, 2.0f}, 3), 4 * 3, -1.0f, 0.0f},
        {"blob", engine::make_blob(16), 16, -1.0f, 0.0f},
        {"terrain", engine::make_terrain(bumpy_grid()), 2 * (8 + 6), -1.0f, 0.0f},
        {"terrain_step", engine::make_terrain(bumpy_grid(), {.step = 3}), 2 * (3 + 2), -1.0f, 0.0f},
        {"terrain_tile", engine::make_terrain(bumpy_grid(), {.column = 2, .row = 1, .columns = 5, .rows = 4}),
         2 * (4 + 3), -1.0f, 0.0f},
    };
}

class ShapeTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ShapeTest, IsWellFormed) {
    // Copied, because shapes() returns a temporary and a reference into it would dangle after this
    // statement.
    const ShapeCase s = shapes()[GetParam()];
    SCOPED_TRACE(s.name);
    const MeshData& m = s.mesh;
    ASSERT_FALSE(m.vertices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    for (std::uint32_t i : m.indices) ASSERT_LT(i, m.vertices.size());

    for (const auto& v : m.vertices) EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);

    // Every triangle has area and faces the way its vertex normals say (front = counter-clockwise).
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const auto& a = m.vertices[m.indices[t]];
        const auto& b = m.vertices[m.indices[t + 1]];
        const auto& c = m.vertices[m.indices[t + 2]];
        const glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
        ASSERT_GT(glm::length(n), 1e-7f) << "degenerate triangle " << t / 3;
        for (const auto* v : {&a, &b, &c})
            ASSERT_GT(glm::dot(n, v->normal), 0.0f) << "triangle " << t / 3 << " winds against its normals";
    }

    const EdgeCount e = edges(m);
    EXPECT_EQ(e.repeated, 0);
    EXPECT_EQ(e.unmatched, s.open_edges);
    // The loop above ties winding to the normals; this ties both to the outside. A shape turned
    // inside out together with its normals would pass the loop but give a negative volume.
    if (s.open_edges == 0) {
        EXPECT_GT(signed_volume(m), 0.0f) << "closed shapes face outwards";
    }
    if (s.volume > 0.0f) {
        EXPECT_NEAR(signed_volume(m), s.volume, s.volume * s.volume_tolerance);
    }
}

// Range leaves out its end, so a new row in the table becomes a new test without further edits
// here.
INSTANTIATE_TEST_SUITE_P(Shapes, ShapeTest, ::testing::Range<std::size_t>(0, shapes().size()),
                         [](const auto& info) { return std::string(shapes()[info.param].name); });

// The height at column c is 0.5 * c * 2 = c, at x = 10 + 2c. A surface rising by s along x has the
// normal (-s, 1, 0), normalised, and border samples must agree with it too. The last vertex is
// column 3, row 2: (10 + 6, 1 + 3, 20 + 4).
TEST(Terrain, FollowsHeightsAndSlopes) {
    engine::HeightGrid g;
    g.columns = 4;
    g.rows = 3;
    g.cell_size = 2.0f;
    g.origin = {10.0f, 1.0f, 20.0f};
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c)
            g.heights.push_back(0.5f * c * g.cell_size);  // rises 0.5 per metre in x
    const MeshData m = engine::make_terrain(g);
    ASSERT_EQ(m.vertices.size(), 12u);
    const glm::vec3 slope = glm::normalize(glm::vec3(-0.5f, 1.0f, 0.0f));
    for (const auto& v : m.vertices) {
        EXPECT_NEAR(v.position.y, 1.0f + 0.5f * (v.position.x - 10.0f), 1e-5f);
        EXPECT_NEAR(glm::dot(v.normal, slope), 1.0f, 1e-5f);
    }
    EXPECT_EQ(m.vertices.back().position, glm::vec3(16.0f, 4.0f, 24.0f));
}

TEST(Terrain, StepKeepsTheFarEdges) {
    engine::HeightGrid g;
    g.columns = 6;
    g.rows = 6;
    g.heights.assign(36, 0.0f);
    const MeshData m = engine::make_terrain(g, {.step = 4});  // samples 0, 4, 5
    ASSERT_EQ(m.vertices.size(), 9u);
    EXPECT_FLOAT_EQ(m.vertices[1].position.x, 4.0f);
    EXPECT_FLOAT_EQ(m.vertices[2].position.x, 5.0f);
    EXPECT_FLOAT_EQ(m.vertices.back().position.z, 5.0f);
}

// Both tiles own column 4, and their 4 + 4 cells make up the grid's 8. Equality is exact because a
// differing position would open a crack, and a normal worked out from one tile's samples alone
// would light the two sides differently.
TEST(Terrain, TilesMeetWithoutSeams) {
    const engine::HeightGrid g = bumpy_grid();
    const MeshData whole = engine::make_terrain(g);
    const MeshData left = engine::make_terrain(g, {.columns = 5});
    const MeshData right = engine::make_terrain(g, {.column = 4});
    EXPECT_EQ(left.indices.size() + right.indices.size(), whole.indices.size());
    // Samples on the shared column have the same position and normal in both tiles and the whole.
    for (int r = 0; r < g.rows; ++r) {
        const auto& a = left.vertices[r * 5 + 4];
        const auto& b = right.vertices[r * 5 + 0];
        const auto& w = whole.vertices[r * g.columns + 4];
        EXPECT_EQ(a.position, w.position);
        EXPECT_EQ(b.position, w.position);
        EXPECT_EQ(a.normal, w.normal);
        EXPECT_EQ(b.normal, w.normal);
    }
}

// Step 2 leaves 5 x 4 samples, so 4 x 3 cells with 14 border samples, each of which gets one lower
// vertex. The test relies on the skirt being appended after the surface, so that everything past
// the plain mesh's sizes belongs to the skirt.
TEST(Terrain, SkirtHangsBelowTheBorderFacingOut) {
    const engine::HeightGrid g = bumpy_grid();
    const MeshData plain = engine::make_terrain(g, {.step = 2});
    const MeshData skirted = engine::make_terrain(g, {.step = 2, .skirt = 1.5f});
    const std::size_t border = skirted.vertices.size() - plain.vertices.size();
    EXPECT_EQ(border, std::size_t(2 * (4 + 3)));
    const EdgeCount e = edges(skirted);
    EXPECT_EQ(e.repeated, 0);
    EXPECT_EQ(e.unmatched, static_cast<int>(border));  // only the skirt's lower edge stays open
    const glm::vec3 centre = g.origin + glm::vec3(4.0f * g.cell_size, 0.0f, 3.0f * g.cell_size);
    for (std::size_t t = plain.indices.size(); t < skirted.indices.size(); t += 3) {
        const auto& a = skirted.vertices[skirted.indices[t]].position;
        const auto& b = skirted.vertices[skirted.indices[t + 1]].position;
        const auto& c = skirted.vertices[skirted.indices[t + 2]].position;
        const glm::vec3 n = glm::cross(b - a, c - a);
        const glm::vec3 out = (a + b + c) / 3.0f - centre;
        EXPECT_GT(n.x * out.x + n.z * out.z, 0.0f) << "skirt triangle " << t / 3 << " faces inwards";
    }
    // No height is above 0.99, so hanging 1.5 below the border puts the lower edge under -0.5.
    for (std::size_t i = plain.vertices.size(); i < skirted.vertices.size(); ++i)
        EXPECT_LT(skirted.vertices[i].position.y, -0.4f);
}

TEST(Terrain, BadGridsGiveAnEmptyMeshAndAnError) {
    struct Case {
        const char* name;
        int columns, rows;
        float cell;
        std::size_t heights;
    };
    const Case cases[] = {
        {"too few columns", 1, 4, 1.0f, 4},
        {"heights missing", 3, 3, 1.0f, 8},
        {"zero cell", 3, 3, 0.0f, 9},
        {"nan cell", 3, 3, NAN, 9},
    };
    engine::set_log_console(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::HeightGrid g;
        g.columns = c.columns;
        g.rows = c.rows;
        g.cell_size = c.cell;
        g.heights.assign(c.heights, 0.0f);
        engine::LogCapture log;
        const MeshData m = engine::make_terrain(g);
        EXPECT_TRUE(m.vertices.empty());
        EXPECT_TRUE(m.indices.empty());
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].level, engine::LogLevel::error);
    }
    // On the 9 x 7 grid these start before the first column, start on the last column with no cell
    // to its right, run from row 3 past the end, and span a single sample.
    const engine::TerrainTile tiles[] = {
        {.column = -1}, {.column = 8}, {.row = 3, .rows = 9}, {.columns = 1}};
    for (const engine::TerrainTile& t : tiles) {
        engine::LogCapture log;
        EXPECT_TRUE(engine::make_terrain(bumpy_grid(), t).vertices.empty());
        EXPECT_EQ(log.entries().size(), 1u);
    }
    engine::set_log_console(true);
}

// A bad height also enters the slopes of its neighbours, so the normals are checked as well; a NaN
// length fails the comparison.
TEST(Terrain, NonFiniteHeightsAreFlattened) {
    engine::HeightGrid g;
    g.columns = 2;
    g.rows = 2;
    g.heights = {0.0f, NAN, INFINITY, 1.0f};
    const MeshData m = engine::make_terrain(g);
    for (const auto& v : m.vertices) {
        EXPECT_TRUE(std::isfinite(v.position.y));
        EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-5f);
    }
}

// Primitives correct bad arguments where make_terrain refuses them; the capsule, for one, is
// shorter than its two caps. Open edges are not checked, since the plane and the blob have a
// border by nature.
TEST(Shapes, OutOfRangeArgumentsStillGiveValidMeshes) {
    for (const MeshData& m :
         {engine::make_sphere(-1.0f, 0, 0), engine::make_capsule(1.0f, 0.5f, 1, 0),
          engine::make_cylinder(0.5f, -2.0f, 2), engine::make_cone(-1.0f, -1.0f, 1),
          engine::make_plane({1.0f, 1.0f}, 0), engine::make_box({-1.0f, 1.0f, 1.0f}), engine::make_blob(1)}) {
        EXPECT_FALSE(m.vertices.empty());
        EXPECT_EQ(edges(m).repeated, 0);
        for (const auto& v : m.vertices) EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
    }
}

TEST(Shapes, BlobIsSolidInsideAndFadesToNothingAtItsRim) {
    const MeshData m = engine::make_blob(12);
    for (const auto& v : m.vertices) {
        const float r = glm::length(glm::vec2(v.position.x, v.position.z));
        EXPECT_EQ(v.position.y, 0.0f);
        EXPECT_LE(r, 1.0f + 1e-5f);
        EXPECT_FLOAT_EQ(v.colour.a, r > 0.75f ? 0.0f : 1.0f) << "at radius " << r;
        EXPECT_EQ(glm::vec3(v.colour), glm::vec3(1.0f));
    }
}

}  // namespace
