// One navigation frame through the scene side: a world with a NavigationSystem on the 120-quad
// valley and 21 objects carrying a NavAgent and a walker-like behaviour that, each frame, reads
// the agent's next position, remaining distance and path state, writes its speed, and sends it to
// a new waypoint within 30 m on arrival. Measures World::step_frame, so it includes the frame's
// per-frame steps; compare with BM_CrowdUpdate21 (the crowd alone with the same reads).
//   - UpdatePosition: the system moves and turns the objects.
//   - WalkerStyle: update position off; the behaviour moves the body after the agent (most of the
//     agent's motion, then a tenth of the drift), as the zombie walker does with root motion.
//
//   build-<name>/bench/engine/navigation/bench_navigation --benchmark_filter=NavSystem

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/engine/navigation/valley.h"
#include "engine/core/core.h"
#include "engine/core/log.h"
#include "engine/navigation/navigation.h"

namespace {

using nav_bench::height_at;
using nav_bench::Lcg;

const nav_bench::Valley& coarse_valley() {
    static const nav_bench::Valley v = nav_bench::make_valley(120);
    return v;
}

struct Waypoints {
    const engine::NavMesh* mesh = nullptr;
    Lcg rng;
    glm::vec3 near(glm::vec3 c) {
        const glm::vec3 tall(1.5f, 60.0f, 1.5f);
        for (;;) {
            const float x = c.x - 30 + rng.next() * 60, z = c.z - 30 + rng.next() * 60;
            if (auto p = mesh->closest_point({x, height_at(x, z), z}, tall)) return *p;
        }
    }
    glm::vec3 anywhere() { return near({0, 0, 0}); }
};

class BenchWalker final : public engine::Behaviour {
public:
    engine::Ref<engine::NavAgent> agent;
    Waypoints* waypoints = nullptr;
    bool moves_body = false;

    void on_start() override { next_ = agent->next_position(); }
    void on_update() override {
        engine::NavAgent& a = *agent;
        const glm::vec3 previous = next_;
        next_ = a.next_position();
        if (moves_body) {
            engine::Object& o = object();
            glm::vec3 p = o.position() + (next_ - previous) * 0.95f;
            p += (next_ - p) * 0.1f;
            p.y = next_.y;
            o.set_position(p);
        }
        a.speed = 1.5f;
        if (!a.path_pending() && a.remaining_distance() < a.stopping_distance)
            a.set_destination(waypoints->near(next_));
    }

private:
    glm::vec3 next_{0.0f};
};

struct Scene {
    std::unique_ptr<engine::World> world;
    std::unique_ptr<Waypoints> waypoints;
};

Scene make_scene(bool update_position) {
    engine::set_log_console(false);
    Scene s;
    s.world = std::make_unique<engine::World>();
    engine::NavigationDef settings;
    settings.use_cache = false;
    auto& nav = s.world->add_system<engine::NavigationSystem>(settings);
    nav.set_geometry_source([](engine::World&, std::vector<glm::vec3>& v, std::vector<std::uint32_t>& i) {
        v = coarse_valley().vertices;
        i = coarse_valley().indices;
    });
    nav.rebuild(*s.world);
    s.waypoints = std::make_unique<Waypoints>();
    s.waypoints->mesh = &nav.mesh();
    for (int k = 0; k < 21; ++k) {
        engine::Object& o = s.world->create_object_deferred("Zombie" + std::to_string(k));
        o.set_position(s.waypoints->anywhere());
        auto& agent = o.add_component<engine::NavAgent>();
        agent.speed = 1.5f;
        agent.stopping_distance = 0.5f;
        agent.update_position = update_position;
        auto& walker = o.add_component<BenchWalker>();
        walker.agent = engine::Ref<engine::NavAgent>(&agent);
        walker.waypoints = s.waypoints.get();
        walker.moves_body = !update_position;
        s.world->finish_construction(o);
        agent.set_destination(s.waypoints->near(o.position()));
    }
    return s;
}

void run_frames(benchmark::State& state, bool update_position) {
    Scene s = make_scene(update_position);
    constexpr float dt = 1.0f / 60.0f;
    for (int i = 0; i < 120; ++i) s.world->step_frame(dt);  // walking, not starting
    for (auto _ : state) s.world->step_frame(dt);
    auto* nav = s.world->get_system<engine::NavigationSystem>();
    state.counters["agents"] = static_cast<double>(nav->agent_count());
}

void BM_NavSystemFrame21_UpdatePosition(benchmark::State& state) {
    run_frames(state, true);
}
BENCHMARK(BM_NavSystemFrame21_UpdatePosition)->Unit(benchmark::kMicrosecond);

void BM_NavSystemFrame21_WalkerStyle(benchmark::State& state) {
    run_frames(state, false);
}
BENCHMARK(BM_NavSystemFrame21_WalkerStyle)->Unit(benchmark::kMicrosecond);

}  // namespace
