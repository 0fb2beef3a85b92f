// The heaviest aiming frame: mission 4, level 1 (20 walking zombies of 11 bone bodies each),
// the aim held long enough for 35 track balls to be in flight, the predicted path stepped and
// ray-cast every frame. Built the way the game builds its worlds (the shared runtime).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "app/runtime/runtime.h"
#include "archer/ArcherActions.h"
#include "archer/LoadSoundEffect.h"
#include "archer/MouseLook.h"
#include "archer/SetupButtonSize.h"
#include "archer/ShowTime.h"
#include "archer/ThirdPersonCharacter.h"
#include "archer/ThirdPersonUserControl.h"
#include "archer/TrajectoryPredictor.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/ui/ui.h"
#include "level/GameManager.h"
#include "level/StartLevel.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct AimingLevel {
    std::unique_ptr<GameRuntime> rt;

    explicit AimingLevel(bool aim = true) {
        engine::set_log_console(false);
        const auto dir =
            std::filesystem::temp_directory_path() / ("deadeye_archer_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        engine::set_data_folder(dir);
        RuntimeDef options;
        options.screen_size = {1920, 1080};
        rt = std::make_unique<GameRuntime>(options);
        std::string error;
        if (!StartLevel(rt->world(), 4, 1, true, error)) throw std::runtime_error(error);
        rt->run_frames(60, kFrame);
        if (!aim) return;
        // Press in the middle of the screen and hold: a ball every 0.1 s, each living 3.5 s.
        const glm::vec2 at{960, 540};
        rt->input().push(engine::InputEvent::down(at));
        rt->ui().push({engine::PointerPhase::down, 0, at});
        rt->run_frames(static_cast<int>(3.6f / kFrame), kFrame);
    }
    ~AimingLevel() { engine::set_log_console(true); }

    int balls() const {
        int n = 0;
        for (engine::Object* r : rt->world().roots())
            if (r->name() == "TrackBall(Clone)") ++n;
        return n;
    }
};

void BM_AimingFrame(benchmark::State& state) {
    AimingLevel level;
    engine::World& world = level.rt->world();
    for (auto _ : state) world.step_frame(kFrame);
    auto* gm = GameManager::instance.get();
    state.counters["zombies"] = gm ? gm->ZombieToKill : 0;
    state.counters["track_balls"] = level.balls();
    auto* bow = world.find("ArrowHere");
    auto* aiming = bow ? bow->find_child("Arrow(Clone)") : nullptr;
    auto* predictor = aiming ? aiming->get_component<TrajectoryPredictor>() : nullptr;
    state.counters["path_steps"] = predictor ? static_cast<double>(predictor->points.size() - 1) : 0.0;
}
BENCHMARK(BM_AimingFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same level and frame without an aim: what the aim adds is the difference.
void BM_LevelFrameWithoutAim(benchmark::State& state) {
    AimingLevel level(false);
    engine::World& world = level.rt->world();
    for (auto _ : state) world.step_frame(kFrame);
    state.counters["track_balls"] = level.balls();
}
BENCHMARK(BM_LevelFrameWithoutAim)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_PredictionOnly(benchmark::State& state) {
    AimingLevel level;
    engine::World& world = level.rt->world();
    auto* aiming = world.find("ArrowHere")->find_child("Arrow(Clone)");
    auto* predictor = aiming->get_component<TrajectoryPredictor>();
    const glm::vec3 start = aiming->child(0)->position();
    const glm::vec3 dir = glm::normalize(aiming->child(0)->position() - aiming->child(1)->position());
    for (auto _ : state) predictor->Predict3D(start, dir * 26.0f, {0, -1, 0}, 0.0f);
    state.counters["path_steps"] = static_cast<double>(predictor->points.size() - 1);
}
BENCHMARK(BM_PredictionOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
