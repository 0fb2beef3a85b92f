// The flight is stepped as Aim.h steps it (gravity, then the move), a cast a step.
#include "app/autoplay/Sight.h"

#include <glm/geometric.hpp>

namespace autoplay {

namespace {
float flat_distance(glm::vec3 a, glm::vec3 b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}
}  // namespace

bool clear_line(engine::World& world, glm::vec3 from, Aim aim, glm::vec3 target, const Ballistics& b,
                const engine::QueryFilter& filter, float margin,
                const std::function<bool(engine::Object*)>& clear_if) {
    // The part's own half width: a hit this close to it is on it.
    const float reach = flat_distance(target, from) - 0.3f;
    glm::vec3 v = direction_of(aim) * b.speed;
    glm::vec3 p = from;
    const float dt = b.step;
    if (dt <= 0.0f || b.speed <= 0.0f) return false;
    // A cast passes by what its start lies in: a bow against a rock is blocked at once.
    for (const engine::QueryHit& in : engine::Physics::sphere_overlap(world, from, margin, filter))
        if (!clear_if || !clear_if(in.object.get())) return false;
    for (int i = 0; i < 1000; ++i) {
        if (flat_distance(p, from) >= reach) return true;
        v.y -= b.gravity * dt;
        const glm::vec3 next = p + v * dt;
        const float len = glm::length(next - p);
        engine::QueryHit hit;
        if (len > 1e-6f &&
            engine::Physics::sphere_cast(world, p, margin, (next - p) / len, len, hit, filter)) {
            if (clear_if && clear_if(hit.object.get())) return true;
            return flat_distance(hit.point, from) >= reach;
        }
        p = next;
    }
    return false;
}

}  // namespace autoplay
