// Level costs: building the heaviest level through the menu path (scene load, store, 20 zombies),
// and one frame of a 20-zombie level in play (walkers, crowd, physics, animation).
//
//     build/bench/level/bench_level
#include <benchmark/benchmark.h>

#include "tests/level/level_world.h"

namespace {

// Mission 4 levels have 20 zombies from every mission's sets, raised ones among them; level 50
// stands at the last archer position.
constexpr int kHeaviestMission = 4;
constexpr int kHeaviestLevel = 50;

void BM_BuildHeaviestLevel(benchmark::State& state) {
    level_test::LevelWorld lw(/*with_audio=*/true);
    if (!lw.start(kHeaviestMission, kHeaviestLevel)) state.SkipWithError(lw.last_error.c_str());
    for (auto _ : state) {
        std::string error;
        if (!StartLevel(*lw.world, kHeaviestMission, kHeaviestLevel, true, error))
            state.SkipWithError(error.c_str());
        lw.world->step_frame(level_test::kFrame);  // the build runs in the scene's first frame
    }
}
BENCHMARK(BM_BuildHeaviestLevel)->Unit(benchmark::kMillisecond);

void BM_FrameOfATwentyZombieLevel(benchmark::State& state) {
    level_test::LevelWorld lw(/*with_audio=*/true);
    if (!lw.start(1, 27)) state.SkipWithError(lw.last_error.c_str());
    lw.seconds(2.0f);  // past the first plans
    for (auto _ : state) lw.world->step_frame(level_test::kFrame);
    state.counters["zombies"] = lw.gm().ZombieToKill;
}
BENCHMARK(BM_FrameOfATwentyZombieLevel)->Unit(benchmark::kMicrosecond);

}  // namespace
