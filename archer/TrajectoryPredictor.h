// The ballistic path predictor of the aiming arrow: steps a path from a start, a velocity, a
// gravity and a linear drag, ray-casting each step, draws it through the LineRenderer on its
// object, and keeps what the path met first (its hit record) and the path's length up to it.
#pragma once

#include <vector>

#include "engine/physics/physics.h"
#include "engine/render/render.h"

class TrajectoryPredictor final : public engine::Component {
public:
    // Settings (scene fields).
    float accuracy = 1.5f;          ///< metres of path a step, > 0
    int iterationLimit = 120;       ///< steps at most; the path ends there when it meets nothing
    std::vector<int> ignoreLayers;  ///< collider layers the path passes through (arrows, the archer)
    bool drawLine = true;           ///< hand the points to the LineRenderer on this object
    /// s; > 0 steps the path as the physics steps a body, velocity first and then position,
    /// so the drawn path is the one a body launched with the same velocity flies. 0 steps it
    /// by `accuracy` metres along the exact parabola.
    float timeStep = 0.0f;
    /// m; > 0 sweeps a sphere of this radius instead of a ray, as a swept body meets things.
    float radius = 0.0f;
    /// m; with `timeStep`, the traced point leads the body by this along the velocity it has at
    /// the start of each step (the tip of an arrow kept facing its flight).
    float lead = 0.0f;
    /// The path passes by this object's body (and its colliders), as the released arrow passes
    /// by its shooter; empty = none.
    engine::Ref<engine::Object> shooter;

    // Results of the last prediction.
    /// What the path met first. A path that meets nothing clears it, so a stale part is never
    /// reported for a path that no longer reaches it.
    engine::QueryHit hitInfo;
    bool hasHit = false;
    /// Metres of path from the start up to the hit (the whole stepped path without one).
    float lineDistance = 0.0f;
    /// World points of the last path: the start, each step, the hit point.
    std::vector<glm::vec3> points;
    /// The body's own place and velocity at the start of the step that met the hit (or of the
    /// last step), with `timeStep`.
    glm::vec3 endBodyPosition{0.0f};
    glm::vec3 endBodyVelocity{0.0f};

    /// Steps the path and updates the results (and the line). With `timeStep` and `lead`,
    /// `start` is the body's own place and the path is that of the point leading it.
    void Predict3D(glm::vec3 start, glm::vec3 velocity, glm::vec3 gravity, float linearDrag);

    /// Name of what the path met: the object of the hit collider's body, or the collider's own
    /// object when it has none; empty without a hit.
    std::string HitObjectName() const;

private:
    /// m; the sphere that stands for a ray's start when testing what the start lies in.
    static constexpr float kPointRadius = 0.001f;

    bool StartsInside(glm::vec3 start, const engine::QueryFilter& filter);
    bool Cast(glm::vec3 from, glm::vec3 to, const engine::QueryFilter& filter);
    void StepLikePhysics(glm::vec3 start, glm::vec3 velocity, glm::vec3 gravity, float linearDrag,
                         const engine::QueryFilter& filter);
    void Draw();
};
