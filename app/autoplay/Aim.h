// The autoplayer's aiming arithmetic, free of any scene: the direction that puts a stepped
// arrow flight through a point, the lead for a point that moves, the angles of a direction and
// the finger drag that turns the look by an angle.
#pragma once

#include <glm/glm.hpp>

namespace autoplay {

/// An aim as the look turns it: degrees of yaw about up (from +z towards +x, so dragging right
/// adds) and of pitch above the horizontal.
struct Aim {
    float yaw = 0.0f;
    float pitch = 0.0f;
};

/// How a released arrow flies: its speed after the launch step, the scene's gravity (m/s^2,
/// downwards) and the physics step. The flight is stepped as the physics steps it: each step
/// gravity changes the velocity, then the velocity moves the arrow.
struct Ballistics {
    float speed = 84.0f;
    float gravity = 10.44f;
    float step = 0.02f;
};

/// An aim that reaches a point, and what the flight takes to get there.
struct Solution {
    Aim aim;
    float flight_time = 0.0f;  ///< s from the launch step to the point
    float miss = 0.0f;         ///< m, height error left at the point (0 once solved)
    bool reachable = false;    ///< false: no low arc of this speed reaches the point
};

/// Wraps degrees into (-180, 180].
float wrap_degrees(float degrees);
/// The aim of a unit direction.
Aim aim_of(glm::vec3 direction);
/// The unit direction of an aim.
glm::vec3 direction_of(Aim aim);
/// `to` minus `from`, the yaw taken the short way round.
Aim aim_difference(Aim from, Aim to);

/// Height of the stepped flight from `from` along `aim` where it has come `reach` metres over
/// the ground plane, and the time that takes (s).
float height_at_reach(glm::vec3 from, Aim aim, float reach, const Ballistics& b, float* time = nullptr);

/// The low arc from `from` through `target`: yaw straight at it, pitch by bisection within
/// [-45, 45] degrees. Unreachable when even the flattest best-range arc falls short.
Solution solve(glm::vec3 from, glm::vec3 target, const Ballistics& b);

/// The aim that meets a point now at `target` and moving at `velocity` (m/s), for a flight
/// that starts `delay` seconds from now: the point is taken where it will be on arrival.
Solution solve_lead(glm::vec3 from, glm::vec3 target, glm::vec3 velocity, float delay, const Ballistics& b);

/// Degrees the look turns per pixel of drag, along x (yaw) and y (pitch).
struct DragGain {
    float yaw_per_pixel = 0.1f;
    float pitch_per_pixel = 0.04f;
};

/// The look's gain: pointer axis units per pixel at a reference screen height, the screen's
/// height, and the look's degrees per axis unit.
DragGain drag_gain(float axis_per_pixel, float reference_height, float screen_height, float yaw_per_unit,
                   float pitch_per_unit);

/// Pixels of drag (right and up positive) that turn the look by `turn`.
glm::vec2 drag_for(Aim turn, const DragGain& gain);

}  // namespace autoplay
