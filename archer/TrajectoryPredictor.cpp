// The path is stepped by time, each step long about `accuracy` metres at the start speed, with
// the exact ballistic position inside a step (so the drawn curve does not drift with the step
// size) and drag as a per-step factor. Each segment is one ray cast.
//
// With a time step the path is stepped as the physics integrates a body (velocity changed by
// gravity and drag, then position moved by the new velocity), so the path of a body launched
// with the same velocity matches to rounding, at any distance; a parabola drifts from it by
// g × dt × t / 2 (9 cm at 150 m at mission one's speed).
#include "archer/TrajectoryPredictor.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

bool TrajectoryPredictor::Cast(glm::vec3 from, glm::vec3 to, const engine::QueryFilter& filter) {
    const glm::vec3 segment = to - from;
    const float length = glm::length(segment);
    if (length <= 1e-6f) return false;
    engine::QueryHit hit;
    const bool met =
        radius > 0.0f
            ? engine::Physics::sphere_cast(world(), from, radius, segment / length, length, hit, filter)
            : engine::Physics::ray_cast(world(), from, segment / length, length, hit, filter);
    if (!met) {
        lineDistance += length;
        points.push_back(to);
        return false;
    }
    hasHit = true;
    hitInfo = hit;
    lineDistance += hit.distance;
    points.push_back(hit.point);
    return true;
}

// A cast skips what its start lies in, but a body that starts inside a collider touches it at
// once: the path meets it where it starts.
bool TrajectoryPredictor::StartsInside(glm::vec3 start, const engine::QueryFilter& filter) {
    const std::vector<engine::QueryHit> inside =
        engine::Physics::sphere_overlap(world(), start, std::max(radius, kPointRadius), filter);
    if (inside.empty()) return false;
    hasHit = true;
    hitInfo = inside.front();
    hitInfo.point = start;
    hitInfo.distance = 0.0f;
    if (points.empty() || points.back() != start) points.push_back(start);
    return true;
}

void TrajectoryPredictor::Draw() {
    if (drawLine)
        if (auto* line = object().get_component<engine::LineRenderer>()) line->points = points;
}

void TrajectoryPredictor::StepLikePhysics(glm::vec3 start, glm::vec3 velocity, glm::vec3 gravity,
                                          float linearDrag, const engine::QueryFilter& filter) {
    const float dt = timeStep;
    const float damping = linearDrag > 0.0f ? std::pow(1.0f - std::min(linearDrag, 1.0f), dt) : 1.0f;
    glm::vec3 p = start;
    glm::vec3 v = velocity;
    glm::vec3 heading = glm::normalize(velocity);
    if (lead > 0.0f) {
        // The arrow's fore half, centre to tip, is out there already at the launch: a bow held
        // against a rock has its tip in the rock, and the arrow meets the rock at once (where
        // the tip is; where the shaft enters it when only the shaft is in it), so the path must
        // too. The path proper, traced at the tip, starts where the tip is.
        const glm::vec3 tip = p + heading * lead;
        points.assign(1, tip);
        if (StartsInside(tip, filter)) return;
        points.assign(1, p);
        if (StartsInside(p, filter) || Cast(p, tip, filter)) {
            lineDistance = 0.0f;
            return;
        }
        lineDistance = 0.0f;
        points.assign(1, tip);
    } else if (StartsInside(p, filter)) {
        return;
    }
    for (int i = 0; i < iterationLimit; ++i) {
        endBodyPosition = p;
        endBodyVelocity = v;
        const float speed = glm::length(v);
        if (speed > 1e-4f) heading = v / speed;
        v = (v + gravity * dt) * damping;
        const glm::vec3 next = p + v * dt;
        // The traced point keeps this step's heading over the whole step, as a body turned only
        // between steps does.
        if (Cast(p + heading * lead, next + heading * lead, filter)) return;
        p = next;
    }
}

void TrajectoryPredictor::Predict3D(glm::vec3 start, glm::vec3 velocity, glm::vec3 gravity,
                                    float linearDrag) {
    points.clear();
    points.push_back(start);
    hasHit = false;
    hitInfo = engine::QueryHit{};
    lineDistance = 0.0f;
    endBodyPosition = start;
    endBodyVelocity = velocity;

    const float speed = glm::length(velocity);
    const float step_length = accuracy > 0.0f ? accuracy : 1.5f;
    if (speed <= 1e-4f || iterationLimit <= 0) {
        Draw();
        return;
    }

    engine::QueryFilter filter;
    filter.include_triggers = false;
    if (engine::Object* s = shooter.get()) {
        if (auto* body = s->get_component<engine::Body>()) filter.skip_body = body->body_id();
        if (auto* character = s->get_component<engine::CharacterController>())
            filter.skip_character = character->character_id();
    }
    for (int layer : ignoreLayers)
        if (layer >= 0 && layer < 32) filter.layer_mask &= ~(1u << static_cast<unsigned>(layer));

    if (timeStep > 0.0f) {
        StepLikePhysics(start, velocity, gravity, linearDrag, filter);
        Draw();
        return;
    }

    if (StartsInside(start, filter)) {
        Draw();
        return;
    }
    const float dt = step_length / speed;
    const float damping = linearDrag > 0.0f ? 1.0f / (1.0f + linearDrag * dt) : 1.0f;
    glm::vec3 p = start;
    glm::vec3 v = velocity;
    for (int i = 0; i < iterationLimit; ++i) {
        const glm::vec3 next = p + v * dt + 0.5f * gravity * dt * dt;
        v = (v + gravity * dt) * damping;
        if (glm::length(next - p) <= 1e-6f) continue;
        if (Cast(p, next, filter)) break;
        p = next;
    }
    Draw();
}

std::string TrajectoryPredictor::HitObjectName() const {
    if (!hasHit) return {};
    if (engine::Object* o = hitInfo.body_object.get()) return o->name();
    if (engine::Object* o = hitInfo.object.get()) return o->name();
    return {};
}
