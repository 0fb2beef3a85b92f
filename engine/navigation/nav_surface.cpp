// NavSurface: walkable ground written in a scene file, turned into world-space triangles for the
// mesh build.
//
// Winding: a triangle faces up when its first edge runs along +z and its second along +x (the
// build takes upward faces as floor). An object mirrored by a negative scale would turn every
// face over, so its triangles are wound the other way round.

#include <cmath>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>
#include <limits>
#include <string>

#include "engine/core/log.h"
#include "engine/navigation/navigation.h"

namespace engine {
namespace {

// Equal to the loader's limit, so a grid that loads is not refused here. At most 1025 * 1025 =
// 1050625 vertices per grid.
constexpr int max_grid_side = 1024;

bool finite3(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Appends to the caller's two arrays through references, so it must not outlive them. Indices
// count from the start of the shared vertex array, which lets several surfaces follow one another
// in it.
struct Emitter {
    std::vector<glm::vec3>& vertices;
    std::vector<std::uint32_t>& indices;
    glm::mat4 world;
    bool mirrored;

    std::uint32_t vertex(glm::vec3 local) {
        vertices.push_back(glm::vec3(world * glm::vec4(local, 1.0f)));
        return static_cast<std::uint32_t>(vertices.size() - 1);
    }
    // Swapping the last two corners reverses the facing, which undoes the flip of a mirrored
    // transform.
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        if (mirrored)
            indices.insert(indices.end(), {a, c, b});
        else
            indices.insert(indices.end(), {a, b, c});
    }
    // Corners in order round the quad; faces up when a -> b runs along +z and b -> c along +x.
    void quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
        // Adds four vertices of its own and splits along the a-c diagonal. Both triangles keep the
        // winding of the quad.
        const std::uint32_t ia = vertex(a), ib = vertex(b), ic = vertex(c), id = vertex(d);
        triangle(ia, ib, ic);
        triangle(ia, ic, id);
    }
};

}  // namespace

// Every check comes before the first vertex is added, so a false return leaves both arrays as they
// were.
bool NavSurface::append_triangles(std::vector<glm::vec3>& vertices,
                                  std::vector<std::uint32_t>& indices) const {
    auto fail = [&](const std::string& why) {
        log_error("NavSurface::append_triangles: '" + object().name() + "': " + why + "; surface skipped");
        return false;
    };
    if (!finite3(center)) return fail("center is not finite");
    const glm::mat4 world = object().world_matrix();
    // The determinant is negative when an odd number of axes is flipped: scale (-1, 1, 1) mirrors,
    // while (-1, 1, -1) is just a half turn and keeps the winding.
    Emitter out{vertices, indices, world, glm::determinant(glm::mat3(world)) < 0.0f};

    if (shape == Shape::box) {
        if (!finite3(size) || !(size.x > 0.0f) || !(size.z > 0.0f) || size.y < 0.0f)
            return fail("size needs x and z above 0 and y of 0 or more");
        // Center (0, 1, 0) with size (4, 2, 6) gives lo (-2, 0, -3) and hi (2, 2, 3).
        const glm::vec3 lo = center - size * 0.5f, hi = center + size * 0.5f;
        out.quad({lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z});
        // Four sides, each going up first and then along the edge so that it faces outward. No
        // underside is emitted, and at height 0 the sides would have no area.
        if (size.y > 0.0f) {
            out.quad({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z});
            out.quad({hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z});
            out.quad({lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z});
            out.quad({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z});
        }
        return true;
    }

    // Must precede the casts below, where a negative count would wrap to a huge size.
    if (columns < 1 || columns > max_grid_side || rows < 1 || rows > max_grid_side)
        return fail("columns and rows must be 1 to " + std::to_string(max_grid_side));
    if (!std::isfinite(cell_size) || !(cell_size > 0.0f)) return fail("cell size must be above 0");
    const std::size_t across = static_cast<std::size_t>(columns) + 1;
    const std::size_t want = across * (static_cast<std::size_t>(rows) + 1);
    if (heights.size() != want)
        return fail("a " + std::to_string(columns) + " x " + std::to_string(rows) + " grid needs " +
                    std::to_string(want) + " heights, got " + std::to_string(heights.size()));
    for (float h : heights)
        if (!std::isfinite(h)) return fail("a height is not finite");
    // Indices are 32 bits wide, and vertex() would cut off a larger one.
    if (vertices.size() + want > std::numeric_limits<std::uint32_t>::max()) return fail("too many vertices");

    // Centers the grid in x and z only: 4 x 2 cells of 1.5 start at center - (3, 0, 1.5). Heights
    // therefore count from center.y.
    const glm::vec3 origin =
        center -
        glm::vec3(static_cast<float>(columns) * cell_size, 0.0f, static_cast<float>(rows) * cell_size) * 0.5f;
    // Taken before the grid's own vertices go in, to skip those of earlier geometry.
    const auto base = static_cast<std::uint32_t>(vertices.size());
    // Row by row along z, x running fastest. The index arithmetic below relies on this order.
    for (int k = 0; k <= rows; ++k)
        for (int i = 0; i <= columns; ++i)
            out.vertex(origin +
                       glm::vec3(static_cast<float>(i) * cell_size,
                                 heights[static_cast<std::size_t>(k) * across + static_cast<std::size_t>(i)],
                                 static_cast<float>(k) * cell_size));
    const auto stride = static_cast<std::uint32_t>(across);
    for (int k = 0; k < rows; ++k)
        for (int i = 0; i < columns; ++i) {
            // With base 100 and 3 columns the stride is 4, so the cell at k = 1, i = 2 has a =
            // 106, b = 110, c = 111 and d = 107. Here a to b runs along +z and b to c along +x,
            // which faces up, and neighbouring cells share their corners.
            const std::uint32_t a =
                base + static_cast<std::uint32_t>(k) * stride + static_cast<std::uint32_t>(i);
            const std::uint32_t b = a + stride, c = b + 1, d = a + 1;
            out.triangle(a, b, c);
            out.triangle(a, c, d);
        }
    return true;
}

}  // namespace engine
