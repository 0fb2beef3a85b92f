// The headless game with no input: mission 4, level 1 (20 zombies walking), the way tests and
// the autoplayer run it (null renderer, null audio, fixed 1/60 s frames). x_real_time is how many
// seconds of play one second of this machine simulates.
//
//     build/bench/headless/bench_headless --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/frame/aiming_level.h"

namespace {

void BM_HeadlessNoInput(benchmark::State& state) {
    frame_bench::AimingLevel level(/*aim=*/false);
    engine::World& world = level.world();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) world.step_frame(frame_bench::kFrame);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double played = static_cast<double>(state.iterations()) * frame_bench::kFrame;
    state.counters["x_real_time"] = seconds > 0 ? played / seconds : 0.0;
}
BENCHMARK(BM_HeadlessNoInput)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace
