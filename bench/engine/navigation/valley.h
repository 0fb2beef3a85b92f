// The benchmarks' valley: 200 x 200 m of hills as an n x n quad heightfield with 40 rock columns
// (1.2 m square, 5 m tall, standing in the ground), and a small seeded generator.
#pragma once

#include <cmath>
#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

namespace nav_bench {

// Builds a terrain mesh that comes out the same on every run for a given n. make_valley samples
// height_at on a grid centred on the origin, then appends rock columns at spots drawn from Lcg,
// whose fixed start value puts them in the same places for each n. Callers can get the ground
// height under a point from height_at without the mesh.
struct Valley {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;
};

inline float height_at(float x, float z) {
    // r2 is a squared distance: the 14 m hill with r2 = 250 is down to 14 / e, about 5.2 m, at
    // 15.8 m from its centre.
    auto hill = [](float x, float z, float cx, float cz, float h, float r2) {
        return h * std::exp(-((x - cx) * (x - cx) + (z - cz) * (z - cz)) / r2);
    };
    return 6.0f * std::sin(x * 0.03f) * std::cos(z * 0.025f) +
           4.0f * std::sin(x * 0.07f + 1.0f) * std::sin(z * 0.05f) + hill(x, z, 40, -30, 12, 600) +
           hill(x, z, -50, 40, 9, 400) + hill(x, z, 10, 60, 14, 250) +
           1.5f * std::sin(x * 0.3f) * std::sin(z * 0.27f);
}

struct Lcg {
    std::uint32_t s = 12345;
    float next() {  // [0, 1)
        // The product wraps modulo 2^32. From 12345 the state becomes 87628868; its top 24 bits,
        // 342300, over 2^24 give about 0.0204.
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 16777216.0f;
    }
};

inline Valley make_valley(int n) {
    Valley v;
    constexpr float size = 200.0f, half = size / 2;
    const float step = size / static_cast<float>(n);
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            const float wx = -half + static_cast<float>(x) * step, wz = -half + static_cast<float>(z) * step;
            v.vertices.push_back({wx, height_at(wx, wz), wz});
        }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // b and c lie one row further along z, so both triangles face up. For n = 120 the
            // first cell has a = 0, b = 121, c = 122, d = 1.
            const std::uint32_t a = z * (n + 1) + x, b = a + (n + 1), c = b + 1, d = a + 1;
            v.indices.insert(v.indices.end(), {a, b, c, a, c, d});
        }
    // Rock columns: 1.2 m square, 4 m tall, standing in the ground.
    Lcg rng;
    for (int i = 0; i < 40; ++i) {
        const float cx = -90 + rng.next() * 180, cz = -90 + rng.next() * 180;
        // The base sinks 1 m below the ground at the column's centre, which leaves 4 m standing
        // above it.
        const float y0 = height_at(cx, cz) - 1.0f, y1 = y0 + 5.0f;
        const glm::vec3 lo(cx - 0.6f, y0, cz - 0.6f), hi(cx + 0.6f, y1, cz + 0.6f);
        auto quad = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
            const auto base = static_cast<std::uint32_t>(v.vertices.size());
            v.vertices.insert(v.vertices.end(), {a, b, c, d});
            v.indices.insert(v.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        };
        quad({lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z});
        quad({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z});
        quad({hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z});
        quad({lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z});
        quad({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z});
    }
    return v;
}

}  // namespace nav_bench
