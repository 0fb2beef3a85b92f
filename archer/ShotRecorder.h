// The record of one shot for its replay, taken from the simulation as the shot happens: the
// path drawn at the release, the arrow's tip at every physics step of its flight, and where and
// at what distance it met something. Sits on the released arrow (the release adds it); the
// last shot's record outlives the arrow.
#pragma once

#include <string>
#include <vector>

#include "engine/core/core.h"

struct ShotRecord {
    int number = 0;  ///< shots released this run, counting this one
    /// The path drawn when the arrow left (world points, as the aim showed it).
    std::vector<glm::vec3> predicted;
    std::string predictedName;     ///< what that path met ("" for nothing)
    float predictedMetres = 0.0f;  ///< display metres the aim label showed
    /// The arrow's tip at the start of each physics step of the flight, then the point where it
    /// met what it hit. kStepSeconds apart, the last step shorter.
    std::vector<glm::vec3> flown;
    bool hit = false;  ///< the flight ended on a bone, a score object or scenery
    glm::vec3 hitPoint{0.0f};
    std::string hitName;
    /// Display metres of the hit: the hit report's figure on a bone or a score object; the
    /// archer's distance to the point in scenery.
    float hitMetres = 0.0f;
    bool finished = false;  ///< the flight is over (a hit, or the arrow gone)

    static constexpr float kStepSeconds = 0.02f;
    static constexpr std::size_t kMaxSamples = 400;  ///< 8 s of flight; an arrow lives 3

    /// Game seconds from the release to the last sample.
    float FlightSeconds() const;
};

class ShotRecorder final : public engine::Behaviour {
public:
    /// The last shot released; empty (number 0) before the first.
    static inline ShotRecord last;

    /// Starts the record of a shot that just left along `predicted`.
    void Begin(std::vector<glm::vec3> predicted, std::string predictedName, float predictedMetres);
    /// The arrow met `name` at `point`; the flight ends there.
    void Hit(glm::vec3 point, const std::string& name, float metres);

private:
    void on_fixed_update() override;
    void on_destroy() override;
    glm::vec3 Tip() const;
    bool recording_ = false;
};
