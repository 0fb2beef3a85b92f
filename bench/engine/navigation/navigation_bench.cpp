// Navigation costs on a valley-like terrain: 200 x 200 m of hills as a 120 x 120 quad heightfield
// (28,800 triangles; 200 x 200 quads gives 80,000) with 40 rock columns. Measures the mesh build
// (one thread and all threads), loading the cached bytes, and one crowd update of 21 walking agents
// with the reads a walker makes, on the 120-quad valley.
//
//   build-<name>/bench/engine/navigation/bench_navigation

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/engine/navigation/valley.h"
#include "engine/core/log.h"
#include "engine/navigation/navigation.h"

namespace {

using nav_bench::height_at;
using nav_bench::Lcg;
using nav_bench::make_valley;
using nav_bench::Valley;

const Valley& valley(int n = 120) {
    static const Valley coarse = make_valley(120);
    static const Valley fine = make_valley(200);
    return n == 200 ? fine : coarse;
}

engine::NavMeshDef valley_def(int threads, int n = 120) {
    engine::NavMeshDef d;  // the defaults: 0.3 x 0.1 m cells, 0.5 m radius, 2 m tall, 64-cell tiles
    d.vertices = valley(n).vertices;
    d.indices = valley(n).indices;
    d.build_threads = threads;
    return d;
}

engine::NavMesh& valley_mesh() {
    static engine::NavMesh* mesh = [] {
        auto* m = new engine::NavMesh();
        m->build(valley_def(0));
        return m;
    }();
    return *mesh;
}

void BM_BuildValley(benchmark::State& state) {
    const engine::NavMeshDef def =
        valley_def(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
    engine::NavBuildReport report;
    for (auto _ : state) {
        engine::NavMesh mesh;
        report = mesh.build(def);
        if (!report.ok) state.SkipWithError(report.error.c_str());
    }
    state.counters["triangles"] = static_cast<double>(def.indices.size() / 3);
    state.counters["tiles"] = report.tiles;
    state.counters["polygons"] = report.polygons;
    state.counters["build_ms"] = report.build_ms;
}
BENCHMARK(BM_BuildValley)
    ->ArgsProduct({{120, 200}, {1, 0}})
    ->ArgNames({"quads", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_LoadValleyCache(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = valley_mesh().serialize();
    for (auto _ : state) {
        engine::NavMesh mesh;
        if (!mesh.deserialize(bytes)) state.SkipWithError("load failed");
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LoadValleyCache)->Unit(benchmark::kMillisecond);

// One frame of 21 walkers: the crowd update, then per agent the reads the zombie walker makes
// (next position, remaining distance, path pending) and a new waypoint for those that arrived.
void BM_CrowdUpdate21(benchmark::State& state) {
    engine::NavMesh& mesh = valley_mesh();
    engine::NavCrowd crowd(mesh);
    Lcg rng;
    const glm::vec3 tall(1.5f, 60.0f, 1.5f);
    auto random_point = [&] {
        for (;;) {
            const float x = -70 + rng.next() * 140, z = -70 + rng.next() * 140;
            if (auto p = mesh.closest_point({x, height_at(x, z), z}, tall)) return *p;
        }
    };
    // Waypoints within 30 m of the agent, as a waypoint set spreads them.
    auto waypoint_near = [&](glm::vec3 c) {
        for (;;) {
            const float x = c.x - 30 + rng.next() * 60, z = c.z - 30 + rng.next() * 60;
            if (auto p = mesh.closest_point({x, height_at(x, z), z}, tall)) return *p;
        }
    };
    std::vector<engine::NavAgentId> agents;
    for (int i = 0; i < 21; ++i) {
        engine::NavAgentDef d;
        d.position = random_point();
        d.speed = 1.5f;
        d.stopping_distance = 0.5f;
        agents.push_back(crowd.create_agent(d));
        crowd.set_destination(agents.back(), waypoint_near(d.position));
    }
    constexpr float dt = 1.0f / 60.0f;
    float sink = 0.0f;
    auto frame = [&] {
        crowd.update(dt);
        for (engine::NavAgentId a : agents) {
            const glm::vec3 p = crowd.next_position(a);
            const float r = crowd.remaining_distance(a);
            sink += p.y;
            if (!crowd.path_pending(a) && r < crowd.stopping_distance(a))
                crowd.set_destination(a, waypoint_near(p));
        }
    };
    for (int i = 0; i < 120; ++i) frame();  // walking, not starting
    for (auto _ : state) frame();
    benchmark::DoNotOptimize(sink);
    state.counters["agents"] = static_cast<double>(agents.size());
}
BENCHMARK(BM_CrowdUpdate21)->Unit(benchmark::kMicrosecond);

}  // namespace
