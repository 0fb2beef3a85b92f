// A small walkable test scene as triangle soup, seen from above (x right, z forward), 40 x 40 m:
//   - ground at y = 0 over [-20, 20] x [-20, 20], 1 m quads, with no ground under the solids below;
//   - a wall x in [-1, 1], z in [-10, 10], 3 m tall: crossing it at z = 0 means walking round an end;
//   - a platform x in [8, 14], z in [10, 16], top at 1.5 m, reached by a ramp x in [9, 13] rising
//     from z = 4 (ground) to z = 10 (platform top);
//   - an island block x in [-16, -12], z in [12, 16], 3 m tall: its top is walkable but unreachable.
// And a pillar field for planning that spans frames.
#pragma once

#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/navigation/navigation.h"

namespace nav_test {

struct Soup {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;

    // Four corners in order round the quad; faces up when a -> b runs along +z and b -> c along +x.
    void quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
        const auto base = static_cast<std::uint32_t>(vertices.size());
        vertices.insert(vertices.end(), {a, b, c, d});
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    void floor(float x0, float z0, float x1, float z1, float y) {
        quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0});
    }
    // Top and four sides; the bottom is never seen.
    void box(glm::vec3 lo, glm::vec3 hi) {
        floor(lo.x, lo.z, hi.x, hi.z, hi.y);
        quad({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z});
        quad({hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z});
        quad({lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z});
        quad({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z});
    }
    engine::NavMeshDef def() const {
        engine::NavMeshDef d;
        d.vertices = vertices;
        d.indices = indices;
        return d;
    }
};

inline bool inside(float x, float z, float x0, float z0, float x1, float z1) {
    return x >= x0 && x < x1 && z >= z0 && z < z1;
}

/// `platform_shift` moves the platform and its ramp along x (a geometry edit for cache tests).
inline Soup make_scene(float platform_shift = 0.0f) {
    Soup s;
    const float px = platform_shift;
    for (int z = -20; z < 20; ++z) {
        for (int x = -20; x < 20; ++x) {
            const float cx = static_cast<float>(x) + 0.5f, cz = static_cast<float>(z) + 0.5f;
            if (inside(cx, cz, -1, -10, 1, 10) || inside(cx, cz, 8 + px, 10, 14 + px, 16) ||
                inside(cx, cz, 9 + px, 4, 13 + px, 10) || inside(cx, cz, -16, 12, -12, 16))
                continue;
            s.floor(static_cast<float>(x), static_cast<float>(z), static_cast<float>(x + 1),
                    static_cast<float>(z + 1), 0.0f);
        }
    }
    s.box({-1, 0, -10}, {1, 3, 10});
    s.box({8 + px, 0, 10}, {14 + px, 1.5f, 16});
    s.quad({9 + px, 0, 4}, {9 + px, 1.5f, 10}, {13 + px, 1.5f, 10}, {13 + px, 0, 4});
    s.box({-16, 0, 12}, {-12, 3, 16});
    return s;
}

/// 40 x 40 m of ground with 0.6 m pillars every 2.5 m: hundreds of polygons, so a path across it
/// takes the crowd several frames to plan.
inline Soup make_pillar_field() {
    Soup s;
    s.floor(-20, -20, 20, 20, 0);
    for (float z = -17.5f; z < 18.0f; z += 2.5f)
        for (float x = -17.5f; x < 18.0f; x += 2.5f)
            s.box({x - 0.3f, -0.5f, z - 0.3f}, {x + 0.3f, 3, z + 0.3f});
    return s;
}

/// The settings the tests build with: fine cells and 12.8 m tiles, so paths cross tile seams.
inline engine::NavMeshDef scene_def(const Soup& s) {
    engine::NavMeshDef d = s.def();
    d.cell_size = 0.2f;
    d.cell_height = 0.1f;
    d.agent_radius = 0.5f;
    d.agent_height = 2.0f;
    d.agent_max_climb = 0.4f;
    d.tile_size = 64;
    return d;
}

}  // namespace nav_test
