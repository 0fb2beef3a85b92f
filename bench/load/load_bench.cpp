// Load times:
//   LevelLoadWarm   opening mission 4, level 1 the way the menus do, up to the end of its first
//                   frame (where the level is built), the data folder's caches filled;
//   LevelLoadCold   the same with the data folder emptied before each load (navigation mesh and
//                   sound clips made anew);
//   ProcessToFirstFrame  the game executable from spawn to exit after one frame of the level,
//                   headless and drawn (an offscreen 1280x720 screenshot).
//
//     build/bench/load/bench_load --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/frame/aiming_level.h"

extern char** environ;

namespace {

/// Each load starts in a fresh runtime (content library, systems), as a run of the game does.
void load_level(benchmark::State& state, bool cold) {
    engine::set_log_console(false);
    const auto dir = frame_bench::data_dir(cold ? "load_cold" : "load_warm");
    engine::set_data_folder(dir);
    std::string error;
    {
        // A first load fills the caches (and is not counted).
        GameRuntime rt;
        if (!StartLevel(rt.world(), 4, 1, true, error)) state.SkipWithError(error.c_str());
        rt.world().step_frame(frame_bench::kFrame);
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (cold)
            for (const auto& entry : std::filesystem::directory_iterator(dir))
                if (entry.is_directory()) std::filesystem::remove_all(entry.path());
        auto rt = std::make_unique<GameRuntime>();
        state.ResumeTiming();
        if (!StartLevel(rt->world(), 4, 1, true, error)) state.SkipWithError(error.c_str());
        rt->world().step_frame(frame_bench::kFrame);
        state.PauseTiming();
        rt.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
}

void BM_LevelLoadWarm(benchmark::State& state) {
    load_level(state, false);
}
BENCHMARK(BM_LevelLoadWarm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LevelLoadCold(benchmark::State& state) {
    load_level(state, true);
}
BENCHMARK(BM_LevelLoadCold)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// The executable opening a level and exiting after its first frame; the data folder is warm
/// after the first run (not counted).
void process_to_first_frame(benchmark::State& state, bool drawn) {
    const auto dir = frame_bench::data_dir(drawn ? "start_drawn" : "start_headless");
    const auto png = dir / "first.png";
    std::vector<std::string> args = {
        DEADEYE_BINARY, "--data-dir", dir.string(), "--start-level", "4",       "1",
        "--unlock-all", "--frames",   "1",          "--size",        "1280x720"};
    if (drawn) {
        args.insert(args.end(), {"--screenshot", png.string(), "--offscreen"});
    } else {
        args.push_back("--headless");
    }
    if (run(args) != 0) state.SkipWithError("the game did not run");
    for (auto _ : state)
        if (run(args) != 0) state.SkipWithError("the game did not run");
    std::filesystem::remove_all(dir);
}

void BM_ProcessToFirstFrameHeadless(benchmark::State& state) {
    process_to_first_frame(state, false);
}
BENCHMARK(BM_ProcessToFirstFrameHeadless)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_ProcessToFirstFrameDrawn(benchmark::State& state) {
    process_to_first_frame(state, true);
}
BENCHMARK(BM_ProcessToFirstFrameDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
