// The game's heaviest frame, set up the way the game sets it up: mission 4, level 1 (20 walking
// zombies of 11 bone bodies each), the aim held long enough for 35 track balls to be in flight,
// the predicted path stepped and ray-cast every frame. Headless: null renderer, null audio.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/runtime/runtime.h"
#include "archer/TrajectoryPredictor.h"
#include "engine/core/log.h"
#include "level/StartLevel.h"

namespace frame_bench {

inline constexpr float kFrame = 1.0f / 60.0f;

/// A data folder of this process (navigation cache, progress), shared by its worlds.
inline std::filesystem::path data_dir(const std::string& tag) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("deadeye_" + tag + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

struct AimingLevel {
    std::unique_ptr<GameRuntime> rt;

    explicit AimingLevel(bool aim = true, int mission = 4, int level = 1) {
        engine::set_log_console(false);
        engine::set_data_folder(data_dir("frame_bench"));
        RuntimeDef options;
        options.screen_size = {1920, 1080};
        rt = std::make_unique<GameRuntime>(options);
        std::string error;
        if (!StartLevel(rt->world(), mission, level, true, error)) throw std::runtime_error(error);
        rt->run_frames(60, kFrame);
        if (!aim) return;
        // Press in the middle of the screen and hold: a ball every 0.1 s, each living 3.5 s.
        const glm::vec2 at{960, 540};
        rt->input().push(engine::InputEvent::down(at));
        rt->ui().push({engine::PointerPhase::down, 0, at});
        rt->run_frames(static_cast<int>(3.6f / kFrame), kFrame);
    }

    engine::World& world() { return rt->world(); }

    int balls() const {
        int n = 0;
        for (engine::Object* r : rt->world().roots())
            if (r->name() == "TrackBall(Clone)") ++n;
        return n;
    }

    /// The aiming arrow's predictor, or null when no aim is held.
    TrajectoryPredictor* predictor() {
        engine::Object* bow = world().find("ArrowHere");
        engine::Object* aiming = bow ? bow->find_child("Arrow(Clone)") : nullptr;
        return aiming ? aiming->get_component<TrajectoryPredictor>() : nullptr;
    }
};

}  // namespace frame_bench
