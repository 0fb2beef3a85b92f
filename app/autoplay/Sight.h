// What the autoplayer sees before it spends an arrow: whether a shot's flight reaches a point
// before it meets scenery, read from the scene's colliders as a player reads the scene.
#pragma once

#include <functional>

#include "app/autoplay/Aim.h"
#include "engine/physics/physics.h"

namespace autoplay {

/// Does the stepped flight along `aim` from `from` come within reach of `target` (over the
/// ground plane) before it meets anything the filter sees? A sphere of `margin` m is swept,
/// so a line that only grazes a rock is blocked. A collider whose object `clear_if` accepts
/// (another zombie's part: that is a kill too) ends the line as clear.
bool clear_line(engine::World& world, glm::vec3 from, Aim aim, glm::vec3 target, const Ballistics& b,
                const engine::QueryFilter& filter, float margin,
                const std::function<bool(engine::Object*)>& clear_if = {});

}  // namespace autoplay
