// How much faster than real time the autoplayer plays a 20-zombie level headless at fixed
// 1/60 s frames: mission 1 level 27, from the level's first frame to its win dialog. The
// counter x_real_time is simulated seconds per wall second (the goal is 50 or more).
//   build/bench/app/bench_autoplay
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "app/autoplay/Run.h"
#include "app/runtime/runtime.h"

namespace {

void BM_AutoplayTwentyZombieLevel(benchmark::State& state) {
    engine::set_log_console(false);
    const auto dir =
        std::filesystem::temp_directory_path() / ("deadeye_bench_autoplay_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    engine::set_data_folder(dir);
    double simulated = 0.0;
    int won = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine::random_seed(1);
        RuntimeDef options;
        options.audio = false;
        auto rt = std::make_unique<GameRuntime>(options);
        autoplay::Options o;
        o.from = o.to = {1, 27};
        o.open_level = autoplay::open_by_start_level;
        autoplay::Autoplayer bot(rt->world(), o);
        std::string error;
        if (!bot.begin(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        rt->world().step_frame(1.0f / 60.0f);  // the level's build
        state.ResumeTiming();
        bot.run();
        state.PauseTiming();
        for (const auto& r : bot.results()) {
            simulated += r.simulated_seconds;
            won += r.won ? 1 : 0;
        }
        rt.reset();
        state.ResumeTiming();
    }
    state.counters["x_real_time"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    state.counters["simulated_s"] = benchmark::Counter(simulated, benchmark::Counter::kAvgIterations);
    state.counters["won"] = benchmark::Counter(won, benchmark::Counter::kAvgIterations);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_AutoplayTwentyZombieLevel)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace
