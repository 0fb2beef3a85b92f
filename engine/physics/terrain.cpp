// Terrain heights and the triangles of collider shapes.
//
// The terrain recipe is value noise on an integer lattice (hashed, so a seed gives the same
// hills on every machine), summed over octaves, plus an optional quadratic bowl that raises the
// border into a valley rim. Heights are computed per sample, so the renderer, the colliders and
// the navigation mesh agree on every sample without passing arrays around.
//
// Bullet's height field splits each cell along the diagonal from sample (c + 1, r) to
// (c, r + 1); terrain_height and terrain_grid use the same split so that a point placed with
// terrain_height lies on the collider and on the navigation source exactly.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/physics/scene_impl.h"

namespace engine {

namespace {

// Bounds each side separately, so a terrain has at most 2049 × 2049 = 4,198,401 samples, and their
// count fits easily in the 32-bit indices that terrain_grid writes. Only terrain_problem enforces
// it.
constexpr int max_samples_a_side = 2049;

// The casts to unsigned make negative lattice coordinates wrap modulo 2^32, which is defined
// everywhere, as is the overflow of the multiplications. Changing a constant or a shift changes
// the hills of every generated terrain.
std::uint32_t hash(std::uint32_t seed, std::int32_t x, std::int32_t z) {
    std::uint32_t h = seed * 0x9E3779B1u;
    h ^= static_cast<std::uint32_t>(x) * 0x85EBCA77u;
    h ^= static_cast<std::uint32_t>(z) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

/// Lattice value in [-1, 1].
float lattice(std::uint32_t seed, std::int32_t x, std::int32_t z) {
    // Only the top 24 bits are kept because a float holds every 24-bit integer exactly. 0 maps to
    // -1 and 16777215 to just under 1.
    return static_cast<float>(hash(seed, x, z) >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

// Maps 0 to 0 and 1 to 1 with zero slope at both ends, so neighbouring noise cells meet without a
// crease. For example, 0.25 becomes 0.0625 × 2.5 = 0.15625.
float smooth(float t) {
    return t * t * (3.0f - 2.0f * t);
}

float value_noise(std::uint32_t seed, float x, float z) {
    // Floor rather than a plain cast, which would round towards zero: x = -0.25 must fall in cell
    // -1 with fraction 0.75.
    const float fx = std::floor(x);
    const float fz = std::floor(z);
    const auto ix = static_cast<std::int32_t>(fx);
    const auto iz = static_cast<std::int32_t>(fz);
    const float u = smooth(x - fx);
    const float v = smooth(z - fz);
    const float a = lattice(seed, ix, iz);
    const float b = lattice(seed, ix + 1, iz);
    const float c = lattice(seed, ix, iz + 1);
    const float d = lattice(seed, ix + 1, iz + 1);
    // Blends along x on the cell's two z edges, then blends those two results along z.
    return (a + (b - a) * u) + ((c + (d - c) * u) - (a + (b - a) * u)) * v;
}

// std::isfinite is overloaded, so its bare name cannot be passed to std::all_of; this gives it one
// signature.
bool finite_number(float v) {
    return std::isfinite(v);
}

}  // namespace

// Returns the first problem found, or an empty string when the terrain is usable. The size check
// comes first, so the later product of columns and rows is known to be small and positive.
std::string terrain_problem(const TerrainDef& d) {
    if (d.columns < 2 || d.rows < 2 || d.columns > max_samples_a_side || d.rows > max_samples_a_side)
        return "a terrain needs 2 to " + std::to_string(max_samples_a_side) + " columns and rows, got " +
               std::to_string(d.columns) + " x " + std::to_string(d.rows);
    // NaN compares false with everything, so the `<= 0` test alone would let it through.
    if (!finite_number(d.cell_size) || d.cell_size <= 0.0f) return "a terrain's cell size must be above 0";
    if (!d.heights.empty()) {
        const std::size_t n = static_cast<std::size_t>(d.columns) * static_cast<std::size_t>(d.rows);
        if (d.heights.size() != n)
            return "a terrain of " + std::to_string(d.columns) + " x " + std::to_string(d.rows) + " needs " +
                   std::to_string(n) + " heights, got " + std::to_string(d.heights.size());
        if (!std::all_of(d.heights.begin(), d.heights.end(), finite_number))
            return "a terrain's heights must be finite";
        // Given heights replace the recipe: terrain_sample returns from the array before reading
        // feature size, octaves, base, amplitude or bowl, so those are not checked here.
        return {};
    }
    if (!finite_number(d.feature_size) || d.feature_size <= 0.0f)
        return "a terrain's feature size must be above 0";
    if (d.octaves < 0 || d.octaves > 8) return "a terrain has 0 to 8 octaves";
    if (!finite_number(d.base) || !finite_number(d.amplitude) || !finite_number(d.bowl))
        return "a terrain's base, amplitude and bowl must be finite";
    return {};
}

float terrain_sample(const TerrainDef& d, int column, int row) {
    if (d.columns < 1 || d.rows < 1) return 0.0f;
    // A column or row beyond the border repeats the nearest edge sample.
    column = std::clamp(column, 0, d.columns - 1);
    row = std::clamp(row, 0, d.rows - 1);
    if (!d.heights.empty()) {
        const std::size_t i = static_cast<std::size_t>(row) * static_cast<std::size_t>(d.columns) +
                              static_cast<std::size_t>(column);
        // An array shorter than columns × rows yields 0 for its missing samples instead of a read
        // past the end.
        return i < d.heights.size() ? d.heights[i] : 0.0f;
    }
    // Noise is evaluated at distances, not sample numbers, so a smaller cell size samples the same
    // hills more finely.
    const float x = static_cast<float>(column) * d.cell_size;
    const float z = static_cast<float>(row) * d.cell_size;
    float h = d.base;
    if (d.feature_size > 0.0f) {
        float frequency = 1.0f / d.feature_size;
        float amplitude = d.amplitude;
        // Each octave halves the amplitude and doubles the frequency. With amplitude 8 and 3
        // octaves the terms reach 8, 4 and 2, so the sum stays within 14 of the base. The seed
        // changes per octave because at x = z = 0 all octaves would otherwise read the same
        // lattice value and add up there.
        for (int o = 0; o < std::clamp(d.octaves, 0, 8); ++o) {
            h += amplitude *
                 value_noise(d.seed + static_cast<std::uint32_t>(o) * 1013u, x * frequency, z * frequency);
            frequency *= 2.0f;
            amplitude *= 0.5f;
        }
    }
    if (d.bowl != 0.0f) {
        // Distance from the centre is scaled to 0 in the middle and 1 at the border, so the bowl
        // adds its full value at the middle of an edge and twice that at a corner.
        const float cx = 0.5f * static_cast<float>(d.columns - 1) * d.cell_size;
        const float cz = 0.5f * static_cast<float>(d.rows - 1) * d.cell_size;
        // A single column has cx = 0; the test avoids dividing by it.
        const float dx = cx > 0.0f ? (x - cx) / cx : 0.0f;
        const float dz = cz > 0.0f ? (z - cz) / cz : 0.0f;
        h += d.bowl * (dx * dx + dz * dz);
    }
    return h;
}

// An empty result means terrain_problem rejected the definition. Otherwise the samples come row by
// row, the order in which terrain_sample and terrain_grid index them.
std::vector<float> terrain_heights(const TerrainDef& d) {
    std::vector<float> out;
    if (!terrain_problem(d).empty()) return out;
    if (!d.heights.empty()) return d.heights;
    out.reserve(static_cast<std::size_t>(d.columns) * static_cast<std::size_t>(d.rows));
    for (int r = 0; r < d.rows; ++r)
        for (int c = 0; c < d.columns; ++c) out.push_back(terrain_sample(d, c, r));
    return out;
}

float terrain_height(const TerrainDef& d, float x, float z) {
    // Written as `!(cell_size > 0)` so that NaN also takes this branch, which falls back to the
    // first sample.
    if (d.columns < 2 || d.rows < 2 || !(d.cell_size > 0.0f) || !std::isfinite(x) || !std::isfinite(z))
        return terrain_sample(d, 0, 0);
    // Clamping happens before the conversion to int, so a far-off position cannot overflow it and
    // gets the height of the nearest border point.
    const float fx = std::clamp(x / d.cell_size, 0.0f, static_cast<float>(d.columns - 1));
    const float fz = std::clamp(z / d.cell_size, 0.0f, static_cast<float>(d.rows - 1));
    // A point on the far edge belongs to the last cell with fraction 1: with 5 columns, fx = 4
    // gives c = 3 and u = 1, so c + 1 stays a real column.
    const int c = std::min(static_cast<int>(fx), d.columns - 2);
    const int r = std::min(static_cast<int>(fz), d.rows - 2);
    const float u = fx - static_cast<float>(c);
    const float v = fz - static_cast<float>(r);
    const float h00 = terrain_sample(d, c, r);
    const float h10 = terrain_sample(d, c + 1, r);
    const float h01 = terrain_sample(d, c, r + 1);
    const float h11 = terrain_sample(d, c + 1, r + 1);
    // Each half of the cell is a plane through its three corners, the second measured back from
    // h11. With h00 = 0, h10 = 2, h01 = 4, h11 = 10, the point u = v = 0.25 gives 1.5 and u = v =
    // 0.75 gives 6.5. On the diagonal both formulas agree: 3 at u = v = 0.5.
    if (u + v <= 1.0f) return h00 + u * (h10 - h00) + v * (h01 - h00);
    return h11 + (1.0f - u) * (h01 - h11) + (1.0f - v) * (h10 - h11);
}

// --- Shape triangles -------------------------------------------------------------------------

namespace shapes {

namespace {

// The index counts from the start of the whole soup, so shapes can be appended one after another.
std::uint32_t add_vertex(TriangleSoup& out, glm::vec3 v) {
    out.vertices.push_back(v);
    return static_cast<std::uint32_t>(out.vertices.size() - 1);
}

void triangle(TriangleSoup& out, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    out.indices.insert(out.indices.end(), {a, b, c});
}

/// Rows of latitude (top to bottom), each a ring of `segments` points around y; quads between
/// neighbouring rows, skipping the collapsed triangles at the poles.
void latitude_mesh(TriangleSoup& out, const std::vector<std::pair<float, float>>& rows, float radius,
                   int segments, glm::vec3 center, int axis) {
    // A plain swap of two coordinates would be a mirror image and turn the triangles inside out;
    // the negated coordinate prevents that.
    auto orient = [axis](glm::vec3 p) {
        // Proper rotations taking +y onto the axis (windings stay outward).
        if (axis == 0) return glm::vec3(p.y, -p.x, p.z);
        if (axis == 2) return glm::vec3(p.x, -p.z, p.y);
        return p;
    };
    // Vertices already in the soup shift every index of this mesh by this amount.
    const auto first = static_cast<std::uint32_t>(out.vertices.size());
    const auto n = static_cast<std::uint32_t>(segments);
    for (const auto& [theta, shift] : rows)
        for (int j = 0; j < segments; ++j) {
            // The ring stops one step short of the full turn; the `% n` below joins the last point
            // to the first.
            const float phi =
                2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / static_cast<float>(segments);
            const glm::vec3 p(radius * std::sin(theta) * std::cos(phi), radius * std::cos(theta) + shift,
                              radius * std::sin(theta) * std::sin(phi));
            // The shift was added along y before turning, so it ends up along the chosen axis.
            out.vertices.push_back(center + orient(p));
        }
    const auto count = static_cast<std::uint32_t>(rows.size());
    for (std::uint32_t k = 0; k + 1 < count; ++k)
        for (std::uint32_t j = 0; j < n; ++j) {
            const std::uint32_t a = first + k * n + j;
            const std::uint32_t b = first + (k + 1) * n + j;
            const std::uint32_t c = first + (k + 1) * n + (j + 1) % n;
            const std::uint32_t d = first + k * n + (j + 1) % n;
            // On a row at theta = pi all points coincide, so b and c are one place and this
            // triangle has no area. The test below does the same for a and d at theta = 0. A
            // sphere of 8 segments and 6 rings thus gets 8 × (2 × 6 - 2) = 80 triangles.
            if (k + 2 < count || rows[k + 1].first < std::numbers::pi_v<float> - 1e-4f)
                triangle(out, a, c, b);
            if (k > 0 || rows[k].first > 1e-4f) triangle(out, a, d, c);
        }
}

}  // namespace

// Each face has its own four vertices, 24 in all, with 12 triangles. Since u × v = n, going from
// -u-v to +u-v to +u+v is counter-clockwise from outside; swapping u and v in a table entry would
// flip that face.
void box(TriangleSoup& out, glm::vec3 center, glm::vec3 size) {
    const glm::vec3 h = 0.5f * size;
    struct Face {
        glm::vec3 n, u, v;  // u × v = n
    };
    static const Face faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Face& f : faces) {
        const glm::vec3 c = center + f.n * h;
        const glm::vec3 u = f.u * h;
        const glm::vec3 v = f.v * h;
        const std::uint32_t a = add_vertex(out, c - u - v);
        const std::uint32_t b = add_vertex(out, c + u - v);
        const std::uint32_t d = add_vertex(out, c + u + v);
        const std::uint32_t e = add_vertex(out, c - u + v);
        triangle(out, a, b, d);
        triangle(out, a, d, e);
    }
}

// `rings` counts the bands from pole to pole, so there are rings + 1 rows, 30 degrees apart for 6.
// It is also the divisor and must be at least 1.
void sphere(TriangleSoup& out, glm::vec3 center, float radius, int segments, int rings) {
    std::vector<std::pair<float, float>> rows;
    for (int i = 0; i <= rings; ++i)
        rows.emplace_back(std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(rings),
                          0.0f);
    latitude_mesh(out, rows, radius, segments, center, 1);
}

void capsule(TriangleSoup& out, glm::vec3 center, float radius, float height, int axis, int segments,
             int rings) {
    // Half the length of the straight part: radius 1 and height 5 give 1.5. At a height of 2 ×
    // radius or less it is 0 and the shape is a sphere.
    const float half_middle = std::max(0.0f, 0.5f * height - radius);
    const int half = std::max(1, rings / 2);
    std::vector<std::pair<float, float>> rows;
    for (int i = 0; i <= half; ++i)
        rows.emplace_back(0.5f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(half),
                          half_middle);
    // The equator appears twice, shifted up by the first loop and down by this one; the band
    // between those two rows is the straight wall.
    for (int i = 0; i <= half; ++i)
        rows.emplace_back(
            0.5f * std::numbers::pi_v<float> * (1.0f + static_cast<float>(i) / static_cast<float>(half)),
            -half_middle);
    latitude_mesh(out, rows, radius, segments, center, axis);
}

void plane(TriangleSoup& out, glm::vec3 size) {
    const float x = 0.5f * size.x;
    const float z = 0.5f * size.z;
    const std::uint32_t a = add_vertex(out, {-x, 0.0f, -z});
    const std::uint32_t b = add_vertex(out, {-x, 0.0f, z});
    const std::uint32_t c = add_vertex(out, {x, 0.0f, z});
    const std::uint32_t d = add_vertex(out, {x, 0.0f, -z});
    triangle(out, a, b, c);
    triangle(out, a, c, d);
}

// Top and bottom rim points alternate, so angle j sits at first + 2j and first + 2j + 1. Walls and
// caps share them: 8 segments give 18 vertices and 32 triangles.
void cylinder(TriangleSoup& out, float radius, float height, int segments) {
    const float top = 0.5f * height;
    const auto n = static_cast<std::uint32_t>(segments);
    const std::uint32_t t = add_vertex(out, {0.0f, top, 0.0f});
    const std::uint32_t bottom = add_vertex(out, {0.0f, -top, 0.0f});
    const auto first = static_cast<std::uint32_t>(out.vertices.size());
    for (int j = 0; j < segments; ++j) {
        const float phi =
            2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / static_cast<float>(segments);
        const float x = radius * std::cos(phi);
        const float z = radius * std::sin(phi);
        out.vertices.emplace_back(x, top, z);
        out.vertices.emplace_back(x, -top, z);
    }
    for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint32_t a = first + 2 * j;              // top, this angle
        const std::uint32_t b = a + 1;                      // bottom, this angle
        const std::uint32_t d = first + 2 * ((j + 1) % n);  // top, next angle
        const std::uint32_t c = d + 1;                      // bottom, next angle
        triangle(out, a, c, b);
        triangle(out, a, d, c);
        // The caps run round the rim in opposite directions because one is seen from above and the
        // other from below.
        triangle(out, t, d, a);
        triangle(out, bottom, b, c);
    }
}

void cone(TriangleSoup& out, float radius, float height, int segments) {
    const float top = 0.5f * height;
    const auto n = static_cast<std::uint32_t>(segments);
    const std::uint32_t apex = add_vertex(out, {0.0f, top, 0.0f});
    const std::uint32_t bottom = add_vertex(out, {0.0f, -top, 0.0f});
    const auto first = static_cast<std::uint32_t>(out.vertices.size());
    for (int j = 0; j < segments; ++j) {
        const float phi =
            2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / static_cast<float>(segments);
        out.vertices.emplace_back(radius * std::cos(phi), -top, radius * std::sin(phi));
    }
    for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint32_t a = first + j;
        const std::uint32_t b = first + (j + 1) % n;
        // The side runs from b to a and the base from a to b, so both face outward along their
        // shared rim edge.
        triangle(out, apex, b, a);
        triangle(out, bottom, a, b);
    }
}

void terrain_grid(TriangleSoup& out, const TerrainDef& d, const std::vector<float>& heights,
                  glm::vec3 origin) {
    const std::size_t n = static_cast<std::size_t>(d.columns) * static_cast<std::size_t>(d.rows);
    // Heights come from the argument, not from d.heights. A wrong count adds nothing, which covers
    // the empty result of terrain_heights for a rejected definition.
    if (d.columns < 2 || d.rows < 2 || heights.size() != n) return;
    const auto first = static_cast<std::uint32_t>(out.vertices.size());
    out.vertices.reserve(out.vertices.size() + n);
    for (int r = 0; r < d.rows; ++r)
        for (int c = 0; c < d.columns; ++c)
            out.vertices.push_back(origin + glm::vec3(static_cast<float>(c) * d.cell_size,
                                                      heights[static_cast<std::size_t>(r) * d.columns + c],
                                                      static_cast<float>(r) * d.cell_size));
    const auto w = static_cast<std::uint32_t>(d.columns);
    // Six indices a cell, as (columns - 1) × (rows - 1) = n - (columns + rows) + 1. For 3 × 3
    // samples that is 6 × (9 - 6 + 1) = 24.
    out.indices.reserve(out.indices.size() + 6 * (n - static_cast<std::size_t>(d.columns + d.rows) + 1));
    for (std::uint32_t r = 0; r + 1 < static_cast<std::uint32_t>(d.rows); ++r)
        for (std::uint32_t c = 0; c + 1 < w; ++c) {
            const std::uint32_t i = first + r * w + c;
            // (c, r), (c, r + 1), (c + 1, r) and (c + 1, r), (c, r + 1), (c + 1, r + 1): faces up.
            triangle(out, i, i + w, i + 1);
            // Both triangles share the edge from i + 1 to i + w, the diagonal where terrain_height
            // switches formulas; changing one split requires changing the other.
            triangle(out, i + 1, i + w, i + w + 1);
        }
}

}  // namespace shapes

}  // namespace engine
