// What the kill cam's look-ahead costs a physics step of a flying arrow, against the predicted
// path the aim already steps every frame, both timed in the same loop (interleaved) on the
// heaviest level: mission 4, level 1, 20 walking zombies of 11 bone bodies each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "app/runtime/runtime.h"
#include "archer/ArcherActions.h"
#include "archer/KillCam.h"
#include "archer/TrajectoryPredictor.h"
#include "engine/core/log.h"
#include "level/StartLevel.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

void BM_KillCamLookAheadAgainstPrediction(benchmark::State& state) {
    engine::set_log_console(false);
    const auto dir =
        std::filesystem::temp_directory_path() / ("deadeye_killcam_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    engine::set_data_folder(dir);
    RuntimeDef options;
    options.screen_size = {1920, 1080};
    auto rt = std::make_unique<GameRuntime>(options);
    std::string error;
    if (!StartLevel(rt->world(), 4, 1, true, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    engine::World& world = rt->world();
    rt->run_frames(60, kFrame);
    auto* actions = world.find("sd_Archer")->get_component<ArcherActions>();
    actions->ArcherAimedPlay();
    rt->run_frames(40, kFrame);
    engine::Object* aiming = world.find("ArrowHere")->find_child("Arrow(Clone)");
    if (!aiming) {
        state.SkipWithError("no aim");
        return;
    }
    // The aim's path as the aim steps it (the aiming arrow goes with the release; the flying
    // one carries the same predictor).
    const TrajectoryPredictor& aim = *aiming->get_component<TrajectoryPredictor>();
    const float timeStep = aim.timeStep, radius = aim.radius, lead = aim.lead;
    const int iterationLimit = aim.iterationLimit;
    const glm::vec3 start = aiming->position();
    const glm::vec3 velocity =
        glm::normalize(aiming->child(0)->position() - aiming->child(1)->position()) * 42.0f;
    const glm::vec3 gravity{0.0f, -10.44f, 0.0f};
    actions->ArcherAimedStop();
    rt->run_frames(3, kFrame);  // the arrow is off and moving
    KillCam* cam = actions->CurrentArrow ? actions->CurrentArrow->get_component<KillCam>() : nullptr;
    auto* predictor =
        actions->CurrentArrow ? actions->CurrentArrow->get_component<TrajectoryPredictor>() : nullptr;
    if (!cam || !predictor) {
        state.SkipWithError("no flying arrow with a kill cam");
        return;
    }
    predictor->timeStep = timeStep;
    predictor->radius = radius;
    predictor->lead = lead;
    predictor->iterationLimit = iterationLimit;
    predictor->drawLine = false;
    using Clock = std::chrono::steady_clock;
    double look_ns = 0.0, predict_ns = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(cam->LookAhead());
        const auto t1 = Clock::now();
        predictor->Predict3D(start, velocity, gravity, 0.0f);
        const auto t2 = Clock::now();
        look_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        predict_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["look_ahead_us"] = look_ns / n / 1000.0;
    state.counters["prediction_us"] = predict_ns / n / 1000.0;
    state.counters["ratio"] = predict_ns > 0.0 ? look_ns / predict_ns : 0.0;
    state.counters["prediction_steps"] = static_cast<double>(predictor->points.size() - 1);
    engine::set_log_console(true);
}
BENCHMARK(BM_KillCamLookAheadAgainstPrediction)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
