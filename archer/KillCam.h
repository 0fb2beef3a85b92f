// The kill cam: a released arrow that is about to kill a zombie after a flight of more than
// 20 m shows its last 0.6 s before the hit at quarter speed through the arrow camera, then
// time runs normally again. A tap skips it; a miss never gets it, and neither does a shot while
// a panel is open. Sits on the released arrow (the release adds it) and owns the world's time
// scale only while it slows it.
#pragma once

#include "engine/core/core.h"

/// What the look-ahead of a flying arrow saw.
struct KillCamSight {
    bool killing = false;       ///< the path meets a bone of a zombie still standing
    float secondsToHit = 0.0f;  ///< game seconds from now until it does
    float flightMetres = 0.0f;  ///< display metres of flight from the release to that hit
};

/// The time scale the kill cam asks for: kSlowScale while a killing arrow that flies more than
/// kMinMetres is within its last kSlowSeconds, and no panel is open and no tap skipped it; 1
/// otherwise.
float KillCamScale(const KillCamSight& sight, bool panelOpen, bool skipped);

class KillCam final : public engine::Behaviour {
public:
    static constexpr float kSlowScale = 0.25f;
    static constexpr float kSlowSeconds = 0.6f;
    static constexpr float kMinMetres = 20.0f;  ///< display metres, as the hit report shows them

    /// False turns the kill cam off for the run (a bot playing levels has no one to show it to).
    static inline bool enabled = true;

    /// True while this arrow holds time slowed.
    bool slowing() const { return slowing_; }
    /// True once a tap skipped this arrow's kill cam.
    bool skipped() const { return skipped_; }
    /// The last look-ahead.
    const KillCamSight& sight() const { return sight_; }

    /// Whether one of the in-level panels or the win dialog is open (shown at scale > 0).
    static bool PanelOpen(engine::World& world);

    /// Steps the arrow's flight ahead from where it is, as the physics will, up to kSlowSeconds
    /// and a step more, and says what it meets first. Changes nothing.
    KillCamSight LookAhead();

private:
    void on_start() override;
    void on_fixed_update() override;
    void on_update() override;
    void on_disable() override;
    void on_destroy() override;
    void Apply(float scale);
    void Finish();

    KillCamSight sight_;
    bool slowing_ = false;
    bool skipped_ = false;
    bool done_ = false;
    float flownMetres_ = 0.0f;  // scene metres of flight so far
    glm::vec3 lastPosition_{0.0f};
    bool started_ = false;
};
