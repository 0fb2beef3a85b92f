// Primitive generators. Every shape winds its triangles counter-clockwise seen from outside;
// round shapes are one "lathe" of rings swept around y, so sphere and capsule share their code
// and the poles never produce zero-area triangles.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/core/log.h"
#include "engine/render/render_internal.h"

namespace engine {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

// One horizontal circle of vertices for lathe. The radius is not stored here because lathe applies
// one radius to the whole shape; y_offset is added after that scaling, so it is a plain length in
// mesh units.
struct Ring {
    float phi;       // angle from +y: 0 = north pole, pi = south pole
    float y_offset;  // moves the ring along y (capsule halves)
};

// Sweeps rings (ordered north to south) around y. Point at angle theta on ring phi:
// (sin phi cos theta, cos phi, -sin phi sin theta), which makes (a, b, c) below outward-facing.
void lathe(MeshData& m, const std::vector<Ring>& rings, float radius, int segments) {
    // Indices are relative to the vertices already in m, so the sweep can be appended to a mesh
    // that has some. At least two rings are needed: total_v would be zero with one, and the v
    // coordinate divides by it.
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    // The column at theta = 0 is repeated at 2 pi with u = 1. Sharing it would make the last
    // segment run its texture backwards from near 1 to 0.
    const int columns = segments + 1;
    const float total_v = static_cast<float>(rings.size() - 1);
    for (std::size_t i = 0; i < rings.size(); ++i) {
        const float phi = rings[i].phi;
        for (int j = 0; j <= segments; ++j) {
            const float theta = 2.0f * pi * static_cast<float>(j) / static_cast<float>(segments);
            glm::vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), -std::sin(phi) * std::sin(theta));
            // The first and last rings are taken to be poles whatever their phi. Setting the
            // normal outright puts all their vertices on exactly one point, where sin of a float
            // pi would leave a tiny remainder.
            if (i == 0) n = {0, 1, 0};
            if (i + 1 == rings.size()) n = {0, -1, 0};
            Vertex v;
            v.normal = n;
            v.position = n * radius + glm::vec3(0.0f, rings[i].y_offset, 0.0f);
            // v follows the ring number, not the height, so the straight body of a capsule gets
            // one ring step of texture however long it is.
            v.uv = {static_cast<float>(j) / static_cast<float>(segments),
                    1.0f - static_cast<float>(i) / total_v};
            m.vertices.push_back(v);
        }
    }
    for (std::size_t i = 0; i + 1 < rings.size(); ++i) {
        for (int j = 0; j < segments; ++j) {
            // a and d lie on the upper ring, b and c directly below them on the next. In the band
            // touching a pole, two of the four corners coincide, so half of each quad is dropped.
            // With 3 rings and 3 segments that gives 12 vertices and 3 + 3 = 6 triangles.
            const auto row = static_cast<std::uint32_t>(i * columns);
            const std::uint32_t a = base + row + j, d = a + 1;
            const std::uint32_t b = a + columns, c = b + 1;
            if (i + 2 < rings.size()) m.indices.insert(m.indices.end(), {a, b, c});  // not at south pole
            if (i > 0) m.indices.insert(m.indices.end(), {a, c, d});                 // not at north pole
        }
    }
}

// A flat disc at height y facing up or down.
void disc(MeshData& m, float radius, float y, bool up, int segments) {
    // The disc brings its own centre and rim vertices instead of reusing those of a side wall. The
    // flat normal then stays apart from the side normals and the edge is shaded as a hard crease.
    const auto centre = static_cast<std::uint32_t>(m.vertices.size());
    const glm::vec3 n(0.0f, up ? 1.0f : -1.0f, 0.0f);
    m.vertices.push_back({{0.0f, y, 0.0f}, n, {0.5f, 0.5f}, glm::vec4(1.0f)});
    for (int j = 0; j <= segments; ++j) {
        const float theta = 2.0f * pi * static_cast<float>(j) / static_cast<float>(segments);
        const float c = std::cos(theta), s = std::sin(theta);
        m.vertices.push_back(
            {{radius * c, y, -radius * s}, n, {0.5f + 0.5f * c, 0.5f + 0.5f * s}, glm::vec4(1.0f)});
    }
    for (int j = 0; j < segments; ++j) {
        // q never needs to wrap, since the rim holds segments + 1 vertices and its last one
        // repeats the first. Theta runs counter-clockwise seen from above, so the downward disc
        // swaps p and q to face the other way.
        const std::uint32_t p = centre + 1 + j, q = p + 1;
        if (up)
            m.indices.insert(m.indices.end(), {centre, p, q});
        else
            m.indices.insert(m.indices.end(), {centre, q, p});
    }
}

// Grid of (cols × rows) vertices in xz facing +y; position from (column, row).
template <class PositionFn, class NormalFn>
MeshData grid_mesh(int cols, int rows, PositionFn position, NormalFn normal) {
    // Both callbacks receive grid indices, not positions, and are called once per vertex in row
    // order. cols and rows must be at least 2, because the uv divides by cols - 1 and rows - 1;
    // make_plane and make_terrain ensure this before calling.
    MeshData m;
    m.vertices.reserve(static_cast<std::size_t>(cols) * rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            Vertex v;
            v.position = position(c, r);
            v.normal = normal(c, r);
            v.uv = {static_cast<float>(c) / static_cast<float>(cols - 1),
                    1.0f - static_cast<float>(r) / static_cast<float>(rows - 1)};
            m.vertices.push_back(v);
        }
    }
    m.indices.reserve(static_cast<std::size_t>(cols - 1) * (rows - 1) * 6);
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < cols; ++c) {
            // For a 2 x 2 grid the corners are i00 = 0, i10 = 1, i01 = 2 and i11 = 3, giving
            // triangles 0, 2, 1 and 1, 2, 3.
            const auto i00 = static_cast<std::uint32_t>(r * cols + c);
            const std::uint32_t i10 = i00 + 1, i01 = i00 + cols, i11 = i01 + 1;
            // Seen from +y, +z points down the screen, so this order is counter-clockwise. Cells
            // split from (c + 1, r) to (c, r + 1), as the physics height field does, so a terrain
            // looks exactly as high as it collides.
            m.indices.insert(m.indices.end(), {i00, i01, i10, i10, i01, i11});
        }
    }
    return m;
}

}  // namespace

MeshData make_box(glm::vec3 size) {
    // A negative component would move a face to the side opposite its normal, so only the
    // magnitude counts.
    size = glm::abs(size);
    const glm::vec3 half = size * 0.5f;
    struct Face {
        glm::vec3 n, u, v;  // u × v = n, so corners in u/v order wind counter-clockwise
    };
    static const Face faces[6] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    MeshData m;
    for (const Face& f : faces) {
        // Corners are not shared between faces, since each needs the normal of its own face: 24
        // vertices and 36 indices in all.
        const auto base = static_cast<std::uint32_t>(m.vertices.size());
        for (const auto& c : corners) {
            Vertex v;
            // n, u and v are unit axes, so the sum has 1 or -1 in each component and half scales
            // it per axis. For size (2, 4, 6), the first corner of the +x face is (1, -1, 1) * (1,
            // 2, 3) = (1, -2, 3).
            v.position = (f.n + f.u * c[0] + f.v * c[1]) * half;
            v.normal = f.n;
            v.uv = {(c[0] + 1.0f) * 0.5f, (c[1] + 1.0f) * 0.5f};
            m.vertices.push_back(v);
        }
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return m;
}

MeshData make_sphere(float radius, int segments, int rings) {
    segments = std::max(segments, 3);
    // One ring step would leave just the two poles, for which lathe emits no triangles at all.
    rings = std::max(rings, 2);
    std::vector<Ring> rs;
    for (int i = 0; i <= rings; ++i)
        rs.push_back({pi * static_cast<float>(i) / static_cast<float>(rings), 0.0f});
    MeshData m;
    lathe(m, rs, std::abs(radius), segments);
    return m;
}

MeshData make_capsule(float radius, float height, int segments, int rings) {
    radius = std::abs(radius);
    segments = std::max(segments, 3);
    rings = std::max(rings, 1);
    // height is the full height including both caps. Radius 0.5 and height 2 give half_body = 0.5,
    // so the top pole lies at 0.5 + 0.5 = 1. A height below twice the radius gives a plain sphere
    // of that radius, which is then taller than asked.
    const float half_body = std::max(0.0f, height * 0.5f - radius);
    std::vector<Ring> rs;
    for (int i = 0; i <= rings; ++i)
        rs.push_back({0.5f * pi * static_cast<float>(i) / static_cast<float>(rings), half_body});
    // The band between the two equators is the body; skip the second equator when there is none.
    for (int i = half_body > 0.0f ? 0 : 1; i <= rings; ++i)
        rs.push_back({0.5f * pi + 0.5f * pi * static_cast<float>(i) / static_cast<float>(rings), -half_body});
    MeshData m;
    lathe(m, rs, radius, segments);
    return m;
}

MeshData make_cylinder(float radius, float height, int segments) {
    radius = std::abs(radius);
    const float h = std::abs(height) * 0.5f;
    segments = std::max(segments, 3);
    MeshData m;
    // The side wall goes in first, while m is empty, so its indices can start at 0. The discs work
    // out their own base from the vertex count and may follow in either order.
    const int columns = segments + 1;
    for (int row = 0; row < 2; ++row) {
        for (int j = 0; j <= segments; ++j) {
            const float theta = 2.0f * pi * static_cast<float>(j) / static_cast<float>(segments);
            const glm::vec3 n(std::cos(theta), 0.0f, -std::sin(theta));
            m.vertices.push_back(
                {n * radius + glm::vec3(0.0f, row == 0 ? h : -h, 0.0f),
                 n,
                 {static_cast<float>(j) / static_cast<float>(segments), row == 0 ? 1.0f : 0.0f},
                 glm::vec4(1.0f)});
        }
    }
    for (int j = 0; j < segments; ++j) {
        // Row 0 is the top edge, so a and d are above b and c, the same layout and winding as in
        // lathe.
        const auto a = static_cast<std::uint32_t>(j), d = a + 1;
        const std::uint32_t b = a + columns, c = b + 1;
        m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
    }
    disc(m, radius, h, true, segments);
    disc(m, radius, -h, false, segments);
    return m;
}

MeshData make_cone(float radius, float height, int segments) {
    radius = std::abs(radius);
    height = std::abs(height);
    const float h = height * 0.5f;
    segments = std::max(segments, 3);
    MeshData m;
    auto side_normal = [&](float theta) {
        // This is perpendicular to the slope, which runs by (-radius, height) from rim to apex.
        // For radius 3 and height 4 the outward and upward parts are (4, 3) / 5 = (0.8, 0.6).
        return glm::normalize(glm::vec3(height * std::cos(theta), radius, -height * std::sin(theta)));
    };
    // The apex is repeated per segment so each face keeps its own slanted normal.
    for (int j = 0; j < segments; ++j) {
        // Each apex copy takes the angle halfway between its two rim vertices, so both its normal
        // and its u sit in the middle of the face.
        const float mid = 2.0f * pi * (static_cast<float>(j) + 0.5f) / static_cast<float>(segments);
        m.vertices.push_back({{0.0f, h, 0.0f},
                              side_normal(mid),
                              {(static_cast<float>(j) + 0.5f) / static_cast<float>(segments), 1.0f},
                              glm::vec4(1.0f)});
    }
    for (int j = 0; j <= segments; ++j) {
        const float theta = 2.0f * pi * static_cast<float>(j) / static_cast<float>(segments);
        m.vertices.push_back({{radius * std::cos(theta), -h, -radius * std::sin(theta)},
                              side_normal(theta),
                              {static_cast<float>(j) / static_cast<float>(segments), 0.0f},
                              glm::vec4(1.0f)});
    }
    for (int j = 0; j < segments; ++j) {
        const auto apex = static_cast<std::uint32_t>(j);
        // The apex copies fill indices 0 to segments - 1, so the rim starts at segments. Its
        // repeated last vertex makes b + 1 valid for the last face.
        const auto b = static_cast<std::uint32_t>(segments + j);
        m.indices.insert(m.indices.end(), {apex, b, b + 1});
    }
    disc(m, radius, -h, false, segments);
    return m;
}

MeshData make_blob(int segments) {
    // A flat disc of radius 1 at y = 0, to be scaled by the user of the mesh. The solid part and
    // the fade come from vertex alpha, interpolated between the two rings.
    segments = std::clamp(segments, 3, 128);
    MeshData m;
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    m.vertices.push_back({{0.0f, 0.0f, 0.0f}, up, {0.5f, 0.5f}, glm::vec4(1.0f)});
    // Rings of vertices: solid out to half the radius, fading to nothing at the rim.
    for (const float r : {0.5f, 1.0f}) {
        for (int j = 0; j < segments; ++j) {
            const float theta = 2.0f * pi * static_cast<float>(j) / static_cast<float>(segments);
            const float c = std::cos(theta), s = std::sin(theta);
            m.vertices.push_back({{r * c, 0.0f, -r * s},
                                  up,
                                  {0.5f + 0.5f * r * c, 0.5f + 0.5f * r * s},
                                  glm::vec4(1.0f, 1.0f, 1.0f, r < 1.0f ? 1.0f : 0.0f)});
        }
    }
    const auto n = static_cast<std::uint32_t>(segments);
    for (std::uint32_t j = 0; j < n; ++j) {
        // No seam column is needed here, as the uv depends on position alone, so the last segment
        // wraps to the first. With n = 3 and j = 2: i0 = 3, i1 = 1, o0 = 6, o1 = 4. The first
        // triangle fills the centre, the other two the outer band.
        const std::uint32_t i0 = 1 + j, i1 = 1 + (j + 1) % n, o0 = i0 + n, o1 = i1 + n;
        m.indices.insert(m.indices.end(), {0, i0, i1, i0, o0, o1, i0, o1, i1});
    }
    return m;
}

MeshData make_plane(glm::vec2 size, int subdivisions) {
    // The lower bound gives grid_mesh its two vertices per side; the upper one caps the plane at
    // 1025 x 1025 = 1,050,625 vertices.
    subdivisions = std::clamp(subdivisions, 1, 1024);
    size = glm::abs(size);
    const int n = subdivisions + 1;
    return grid_mesh(
        n, n,
        [&](int c, int r) {
            // Centres the plane on the origin. With size.x = 10 and 4 subdivisions, column 1 lies
            // at 10 * (0.25 - 0.5) = -2.5.
            return glm::vec3(size.x * (static_cast<float>(c) / subdivisions - 0.5f), 0.0f,
                             size.y * (static_cast<float>(r) / subdivisions - 0.5f));
        },
        [](int, int) { return glm::vec3(0, 1, 0); });
}

MeshData make_terrain(const HeightGrid& g, const TerrainTile& tile) {
    // Writing the test as !(cell_size > 0) also rejects NaN, for which every ordered comparison is
    // false. The size check guards the unchecked indexing in height below. Failure returns an
    // empty mesh, which validate_mesh refuses.
    if (g.columns < 2 || g.rows < 2 || !(g.cell_size > 0.0f) || !std::isfinite(g.cell_size) ||
        g.heights.size() != static_cast<std::size_t>(g.columns) * static_cast<std::size_t>(g.rows)) {
        log_error(
            "make_terrain: the height grid needs at least 2 x 2 samples, a positive cell size and "
            "columns x rows heights; got " +
            std::to_string(g.columns) + " x " + std::to_string(g.rows) + " with " +
            std::to_string(g.heights.size()) + " heights");
        return {};
    }
    const int c0 = tile.column, r0 = tile.row;
    // c1 and r1 are inclusive. A tile counts samples, not cells, so 33 columns from 0 end at
    // sample 32, and a neighbour must start at 32 to share that edge. Zero or less means up to the
    // end of the grid.
    const int c1 = tile.columns > 0 ? c0 + tile.columns - 1 : g.columns - 1;
    const int r1 = tile.rows > 0 ? r0 + tile.rows - 1 : g.rows - 1;
    if (c0 < 0 || r0 < 0 || c1 >= g.columns || r1 >= g.rows || c1 <= c0 || r1 <= r0) {
        log_error("make_terrain: the tile from sample (" + std::to_string(c0) + ", " + std::to_string(r0) +
                  ") of " + std::to_string(tile.columns) + " x " + std::to_string(tile.rows) +
                  " samples does not lie within the " + std::to_string(g.columns) + " x " +
                  std::to_string(g.rows) + " grid");
        return {};
    }
    const int step = std::max(tile.step, 1);
    // The last sample is added even when step does not divide the span, so the tile reaches its
    // full extent. From 0 to 10 with step 4 this gives 0, 4, 8, 10; the final cell is just
    // narrower. Stopping before last avoids a duplicate, and first < last guarantees two entries.
    auto samples = [step](int first, int last) {
        std::vector<int> s;
        for (int i = first; i < last; i += step) s.push_back(i);
        s.push_back(last);
        return s;
    };
    const std::vector<int> cs = samples(c0, c1), rs = samples(r0, r1);
    auto height = [&](int c, int r) {
        c = std::clamp(c, 0, g.columns - 1);
        r = std::clamp(r, 0, g.rows - 1);
        const float h = g.heights[static_cast<std::size_t>(r) * g.columns + c];
        // A NaN or infinite sample counts as height 0, so one bad value does not spread into
        // positions and neighbouring normals.
        return std::isfinite(h) ? h : 0.0f;
    };
    MeshData m = grid_mesh(
        static_cast<int>(cs.size()), static_cast<int>(rs.size()),
        [&](int c, int r) {
            // c and r index the chosen samples, while cs[c] and rs[r] are grid coordinates.
            // Positions are measured from the grid origin, not the tile corner, so tiles of one
            // grid fall into place without further offsets.
            return g.origin + glm::vec3(cs[c] * g.cell_size, height(cs[c], rs[r]), rs[r] * g.cell_size);
        },
        [&](int ci, int ri) {
            // Central differences over the sampling step on the whole grid, one-sided at its border.
            const int c = cs[ci], r = rs[ri];
            // Reading beyond the tile gives two neighbours with the same step equal normals along
            // their shared edge, so no lighting seam appears. At column 0 with step 2 the span is
            // 0 to 2. The divisor cannot be zero, as step is at least 1 and the grid has at least
            // 2 samples each way.
            const int ca = std::max(c - step, 0), cb = std::min(c + step, g.columns - 1);
            const int ra = std::max(r - step, 0), rb = std::min(r + step, g.rows - 1);
            const float dx = (height(cb, r) - height(ca, r)) / (static_cast<float>(cb - ca) * g.cell_size);
            const float dz = (height(c, rb) - height(c, ra)) / (static_cast<float>(rb - ra) * g.cell_size);
            // A slope rising 1 per unit along x gives (-1, 1, 0) before normalising, leaning away
            // from the climb.
            return glm::normalize(glm::vec3(-dx, 1.0f, -dz));
        });
    const float skirt = std::isfinite(tile.skirt) ? std::max(tile.skirt, 0.0f) : 0.0f;
    if (skirt > 0.0f) {
        // Walk the border counter-clockwise seen from above (the way its triangles' edges run) and
        // hang a strip below each edge, wound to face outwards.
        const int nc = static_cast<int>(cs.size()), nr = static_cast<int>(rs.size());
        std::vector<std::uint32_t> ring;
        // Each of the four loops stops short of the corner where the next begins, so no corner is
        // listed twice. For 3 columns and 2 rows the ring is 0, 3, 4, 5, 2, 1.
        for (int r = 0; r < nr - 1; ++r) ring.push_back(static_cast<std::uint32_t>(r * nc));  // x min, +z
        for (int c = 0; c < nc - 1; ++c)
            ring.push_back(static_cast<std::uint32_t>((nr - 1) * nc + c));  // z max, +x
        for (int r = nr - 1; r > 0; --r)
            ring.push_back(static_cast<std::uint32_t>(r * nc + nc - 1));                 // x max, -z
        for (int c = nc - 1; c > 0; --c) ring.push_back(static_cast<std::uint32_t>(c));  // z min, -x
        const auto first_low = static_cast<std::uint32_t>(m.vertices.size());
        for (std::uint32_t i : ring) {
            // The lowered copy keeps the normal and uv of the border vertex, so the strip is
            // shaded like the terrain edge it hangs from and blends with it.
            Vertex v = m.vertices[i];
            v.position.y -= skirt;
            m.vertices.push_back(v);
        }
        const auto n = static_cast<std::uint32_t>(ring.size());
        for (std::uint32_t k = 0; k < n; ++k) {
            // Entry k of the ring has its lowered copy at first_low + k. The modulo joins the last
            // edge back to the start and closes the skirt.
            const std::uint32_t a = ring[k], b = ring[(k + 1) % n];
            const std::uint32_t al = first_low + k, bl = first_low + (k + 1) % n;
            m.indices.insert(m.indices.end(), {b, a, al, b, al, bl});
        }
    }
    return m;
}

namespace render_detail {

bool validate_mesh(const MeshData& data, const char* who, MeshRecord& out) {
    if (data.vertices.empty() || data.indices.empty() || data.indices.size() % 3 != 0) {
        log_error(std::string(who) + ": a mesh needs vertices and a whole number of triangles; got " +
                  std::to_string(data.vertices.size()) + " vertices and " +
                  std::to_string(data.indices.size()) + " indices");
        return false;
    }
    // Both counts are stored as int further down, so anything above the largest 32-bit signed
    // value is refused before the casts.
    if (data.vertices.size() > 0x7fffffffu || data.indices.size() > 0x7fffffffu) {
        log_error(std::string(who) + ": mesh too large");
        return false;
    }
    for (std::uint32_t i : data.indices) {
        if (i >= data.vertices.size()) {
            log_error(std::string(who) + ": index " + std::to_string(i) + " is past the " +
                      std::to_string(data.vertices.size()) + " vertices");
            return false;
        }
    }
    // Starting from inverted infinities lets the first vertex set both bounds. The check for an
    // empty mesh above ensures there is one.
    glm::vec3 lo(INFINITY), hi(-INFINITY);
    for (const Vertex& v : data.vertices) {
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.position.z)) {
            log_error(std::string(who) + ": a vertex position is not finite");
            return false;
        }
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    // out is first written here, after all checks have passed, so a rejected mesh leaves the
    // record as it was.
    out.vertex_count = static_cast<int>(data.vertices.size());
    out.index_count = static_cast<int>(data.indices.size());
    out.centre = (lo + hi) * 0.5f;
    // The sphere is centred on the bounding box, which is known only after the first pass, hence
    // the second. It reaches the farthest vertex but need not be the smallest sphere possible.
    // Vertices (0, 0, 0) and (6, 8, 0) give centre (3, 4, 0) and radius 5.
    float r2 = 0.0f;
    for (const Vertex& v : data.vertices)
        r2 = std::max(r2, glm::dot(v.position - out.centre, v.position - out.centre));
    out.radius = std::sqrt(r2);
    return true;
}

}  // namespace render_detail
}  // namespace engine
