// The path is stepped by time, each step long about `accuracy` metres at the start speed, with
// the exact ballistic position inside a step (so the drawn curve does not drift with the step
// size) and drag as a per-step factor. Each segment is one ray cast.
#include "archer/TrajectoryPredictor.h"

#include <glm/geometric.hpp>

void TrajectoryPredictor::Predict3D(glm::vec3 start, glm::vec3 velocity, glm::vec3 gravity,
                                    float linearDrag) {
    points.clear();
    points.push_back(start);
    hasHit = false;
    hitInfo = engine::QueryHit{};
    lineDistance = 0.0f;

    const float speed = glm::length(velocity);
    const float step_length = accuracy > 0.0f ? accuracy : 1.5f;
    if (speed <= 1e-4f || iterationLimit <= 0) {
        if (drawLine)
            if (auto* line = object().get_component<engine::LineRenderer>()) line->points = points;
        return;
    }

    engine::QueryFilter filter;
    filter.include_triggers = false;
    for (int layer : ignoreLayers)
        if (layer >= 0 && layer < 32) filter.layer_mask &= ~(1u << static_cast<unsigned>(layer));

    const float dt = step_length / speed;
    const float damping = linearDrag > 0.0f ? 1.0f / (1.0f + linearDrag * dt) : 1.0f;
    glm::vec3 p = start;
    glm::vec3 v = velocity;
    for (int i = 0; i < iterationLimit; ++i) {
        const glm::vec3 next = p + v * dt + 0.5f * gravity * dt * dt;
        v = (v + gravity * dt) * damping;
        const glm::vec3 segment = next - p;
        const float length = glm::length(segment);
        if (length <= 1e-6f) continue;
        engine::QueryHit hit;
        if (engine::Physics::ray_cast(world(), p, segment / length, length, hit, filter)) {
            hasHit = true;
            hitInfo = hit;
            lineDistance += hit.distance;
            points.push_back(hit.point);
            break;
        }
        lineDistance += length;
        points.push_back(next);
        p = next;
    }
    if (drawLine)
        if (auto* line = object().get_component<engine::LineRenderer>()) line->points = points;
}

std::string TrajectoryPredictor::HitObjectName() const {
    if (!hasHit) return {};
    if (engine::Object* o = hitInfo.body_object.get()) return o->name();
    if (engine::Object* o = hitInfo.object.get()) return o->name();
    return {};
}
