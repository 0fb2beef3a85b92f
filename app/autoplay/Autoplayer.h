// The autoplayer: plays the game as a person does, through finger events on the real controls.
// It reads the scene (where the zombies are, what the labels say, where the controls sit) and
// never writes game state: it presses the aim control, drags until the predicted path's label
// names the part it wants, leads a walking zombie, releases, waits for the flight bar, taps
// "Next" on the win dialog and "Continue" on the out-of-arrows panel (the free half; never the
// video). One report row a level.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/autoplay/Aim.h"
#include "engine/core/core.h"

namespace autoplay {

struct LevelId {
    int mission = 1;  ///< 1..4
    int level = 1;    ///< 1..50
    bool operator==(const LevelId&) const = default;
};

/// The level after `id` in play order (mission 1 level 50 is followed by mission 2 level 1).
LevelId next_level(LevelId id);
/// Position of a level in play order, 0 for mission 1 level 1.
int play_index(LevelId id);

/// Opens a level the way the player reaches it; false, with a reason, when it cannot.
using LevelOpener = std::function<bool(engine::World&, LevelId, std::string& error)>;

struct Options {
    LevelId from{1, 1};
    LevelId to{4, 50};
    /// Opens `from`, and any level the bot must reach other than by the win dialog's "Next"
    /// (after a level it could not win, when "Next" leads out of the in-level scene, or back to
    /// `from` in a soak).
    LevelOpener open_level;
    /// Simulated seconds a level may take before the bot gives it up as not won.
    float level_time_limit = 1200.0f;
    /// Soak: keep playing this many simulated seconds, moving back and forth between `from` and
    /// the level after it (on by "Next", back by the opener) and tapping the refresh button (a
    /// restart in place) after the first shot of each visit; 0 plays from..to once.
    float soak_seconds = 0.0f;
};

/// One played level, as the report lists it.
struct LevelResult {
    LevelId id;
    int zombies = 0;
    int arrows_given = 0;  ///< the level table's arrows (the free half comes on top)
    int arrows_used = 0;
    int head = 0, body = 0, limb = 0;  ///< kills by zone: head and neck, body and legs, arms and feet
    int score = 0;
    int stars = 0;  ///< 0: not won
    bool won = false;
    bool over_budget = false;  ///< more arrows than given plus the free half were needed
    double simulated_seconds = 0.0;
    double wall_ms = 0.0;
};

/// Counters of how the shots went, for tuning and the log.
struct ShotStats {
    int shots = 0;
    int confirmed_head = 0, confirmed_body = 0;  ///< releases after the label named the part
    int unconfirmed = 0;                         ///< releases forced without a confirmed part
    /// Confirmations found off the flown aim: the drawn path and the flight disagree there.
    int confirmed_off_path = 0;
    float worst_offset = 0.0f;  ///< degrees, the largest such disagreement
};

class Autoplayer {
public:
    Autoplayer(engine::World& world, Options options);
    ~Autoplayer();
    Autoplayer(const Autoplayer&) = delete;
    Autoplayer& operator=(const Autoplayer&) = delete;

    /// Opens the first level. False, with `error`, when it cannot.
    bool begin(std::string& error);
    /// Looks at the scene and pushes this frame's finger events; call before every frame.
    void before_frame();
    bool finished() const { return finished_; }
    const std::vector<LevelResult>& results() const { return results_; }
    const ShotStats& stats() const { return stats_; }
    /// Why the run stopped early, or empty.
    const std::string& error() const { return error_; }

    /// Plays to the end at fixed frames of `dt` seconds, as fast as the machine allows;
    /// `each_frame` (optional) runs after every frame. Returns the wall seconds taken.
    double run(float dt = 1.0f / 60.0f, const std::function<void()>& each_frame = {});

private:
    struct State;
    engine::World& world_;
    Options options_;
    std::vector<LevelResult> results_;
    ShotStats stats_;
    bool finished_ = false;
    std::string error_;
    State* s_ = nullptr;  // owned; the per-frame state kept out of this header
};

/// The report: a header, one CSV line a level, then
/// "summary: won W of N, three stars S, simulated T s, wall T s, R x real time".
/// Everything but the wall-clock figures (the last column and the summary's wall and ratio)
/// repeats byte for byte for the same seed.
std::string report_csv(const std::vector<LevelResult>& results, double wall_seconds);

/// Screen point (pixels, origin bottom-left) where a finger lands on the control named `name`,
/// found as scripted taps find it (engine::locate_control). False when it is hidden or covered.
bool control_point(engine::World& world, std::string_view name, glm::vec2& at);

}  // namespace autoplay
