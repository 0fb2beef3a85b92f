// The shot replay: the last shot seen from the side, the path drawn at its release and the
// path the arrow really flew drawn together, the real one growing as the arrow flew it, with
// the hit point and its distance. It plays the record the flight left (ShotRecorder), nothing
// is simulated again. Opened by "ReplayButton" on the hit report or the V key; closed by a tap,
// the key again, or 4 s after the flight's end. Play goes on underneath.
#pragma once

#include "archer/ShotRecorder.h"
#include "engine/input/input.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

class ShotReplay final : public engine::Behaviour {
public:
    static constexpr float kHoldSeconds = 4.0f;        ///< the finished picture stays this long
    static constexpr float kElevationDegrees = 12.0f;  ///< the side view looks down this much
    static constexpr engine::Key kKey = engine::Key::v;

    engine::Ref<engine::Camera> replayCamera;         ///< "ReplayCamera"
    engine::Ref<engine::LineRenderer> predictedLine;  ///< "ReplayPredicted"
    engine::Ref<engine::LineRenderer> flownLine;      ///< "ReplayFlown"
    engine::Ref<engine::LineRenderer> hitMark;        ///< "ReplayHitMark"
    engine::Ref<engine::Object> replayView;           ///< "ReplayView": the panel over the game
    engine::Ref<engine::Text> replayInfo;             ///< "ReplayInfo"

    /// Starts the replay of the last finished shot. Nothing (logged) without one, while the
    /// archer aims or while a panel is open.
    void Play();
    /// Ends the replay; the view is the game's again.
    void Stop();
    bool playing() const { return playing_; }
    /// Seconds of replay shown so far (real time).
    float passed() const { return passed_; }

    /// The replay's caption for a record, e.g. "Hit Head at 42.3m  ·  aimed 41.8m".
    static std::string InfoText(const ShotRecord& record);
    /// The flown path as shown `seconds` into its replay: the samples flown by then, the last
    /// one between two samples.
    static std::vector<glm::vec3> FlownUpTo(const ShotRecord& record, float seconds);

private:
    void on_start() override;
    void on_update() override;
    void on_destroy() override;
    void PlaceCamera();
    void FindParts();

    ShotRecord shown_;
    bool playing_ = false;
    float passed_ = 0.0f;
};
