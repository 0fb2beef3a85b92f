// The flight is the physics' own stepping, not the smooth parabola: at 84 m/s an arrow moves
// 1.7 m a step, and the stepped path falls short of the parabola by half a step of gravity a
// step, which is already a head's height over a long shot.
#include "app/autoplay/Aim.h"

#include <algorithm>
#include <cmath>

namespace autoplay {

namespace {
constexpr float kPi = 3.14159265358979f;
float radians(float d) {
    return d * kPi / 180.0f;
}
float degrees(float r) {
    return r * 180.0f / kPi;
}
}  // namespace

// fmod keeps the sign and leaves less than a full turn, so one correction is enough: 190 becomes
// -170, and -180 becomes 180.
float wrap_degrees(float d) {
    d = std::fmod(d, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

// Only the ratios of the components count, so a direction of any non-zero length gives the same
// angles.
Aim aim_of(glm::vec3 d) {
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    return {degrees(std::atan2(d.x, d.z)), degrees(std::atan2(d.y, flat))};
}

glm::vec3 direction_of(Aim a) {
    const float y = radians(a.yaw), p = radians(a.pitch);
    return {std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p)};
}

// From yaw 170 to -170 is +20, not -340.
Aim aim_difference(Aim from, Aim to) {
    return {wrap_degrees(to.yaw - from.yaw), to.pitch - from.pitch};
}

float height_at_reach(glm::vec3 from, Aim aim, float reach, const Ballistics& b, float* time) {
    const float p = radians(aim.pitch);
    const float vh = b.speed * std::cos(p);
    const float vy = b.speed * std::sin(p);
    const float dt = b.step;
    // A flight with almost no forward speed never covers the reach; the huge step count stands for
    // that.
    const float steps = vh > 1e-4f ? reach / (vh * dt) : 1e9f;
    const float k = std::floor(steps);
    // Gravity acts before each move, so the drops add up as 1 + 2 + ... + n. At the default
    // ballistics, 42 m flown level takes 25 steps and drops 1.36 m, against 1.31 m on the smooth
    // parabola.
    auto y_at = [&](float n) { return from.y + vy * n * dt - b.gravity * dt * dt * n * (n + 1.0f) * 0.5f; };
    if (time) *time = steps * dt;
    const float y0 = y_at(k), y1 = y_at(k + 1.0f);
    // Within a step the arrow moves in a straight line, so the height between two whole steps is
    // interpolated linearly.
    return y0 + (y1 - y0) * (steps - k);
}

Solution solve(glm::vec3 from, glm::vec3 target, const Ballistics& b) {
    Solution s;
    const glm::vec3 to = target - from;
    const float reach = std::sqrt(to.x * to.x + to.z * to.z);
    s.aim.yaw = degrees(std::atan2(to.x, to.z));
    if (reach < 1e-3f || b.speed <= 0.0f) {
        s.aim.pitch = to.y >= 0.0f ? 45.0f : -45.0f;
        return s;
    }
    // Above this pitch the height at the reach falls again (the high arc's side).
    float hi = b.gravity > 0.0f ? degrees(std::atan(b.speed * b.speed / (b.gravity * reach))) : 45.0f;
    // With the default speed and gravity the cap of 45 applies up to a reach of about 676 m;
    // beyond that the arctangent is lower.
    hi = std::min(hi, 45.0f);
    float lo = -45.0f;
    Aim probe = s.aim;
    probe.pitch = hi;
    // Even the highest arc falls short: its pitch is returned with a negative miss, and
    // `reachable` stays false.
    if (height_at_reach(from, probe, reach, b) < target.y) {
        s.aim.pitch = hi;
        s.miss = height_at_reach(from, probe, reach, b, &s.flight_time) - target.y;
        return s;
    }
    // Up to `hi` the height grows with pitch, which the halving relies on. Forty halvings shrink
    // 90 degrees below what a float can tell apart.
    for (int i = 0; i < 40; ++i) {
        probe.pitch = 0.5f * (lo + hi);
        if (height_at_reach(from, probe, reach, b) > target.y)
            hi = probe.pitch;
        else
            lo = probe.pitch;
    }
    s.aim.pitch = 0.5f * (lo + hi);
    s.miss = height_at_reach(from, s.aim, reach, b, &s.flight_time) - target.y;
    s.reachable = true;
    return s;
}

Solution solve_lead(glm::vec3 from, glm::vec3 target, glm::vec3 velocity, float delay, const Ballistics& b) {
    Solution s = solve(from, target, b);
    // The flight time depends on the meeting point and the other way round, so each pass re-aims
    // using the last flight time. An unreachable pass ends the loop and is what the caller gets.
    for (int i = 0; i < 6 && s.reachable; ++i)
        s = solve(from, target + velocity * (delay + s.flight_time), b);
    return s;
}

DragGain drag_gain(float axis_per_pixel, float reference_height, float screen_height, float yaw_per_unit,
                   float pitch_per_unit) {
    // A screen twice the reference height halves the turn per pixel; an unknown height leaves it
    // unscaled.
    const float scale =
        reference_height > 0.0f && screen_height > 0.0f ? reference_height / screen_height : 1.0f;
    return {axis_per_pixel * scale * yaw_per_unit, axis_per_pixel * scale * pitch_per_unit};
}

glm::vec2 drag_for(Aim turn, const DragGain& g) {
    return {g.yaw_per_pixel != 0.0f ? turn.yaw / g.yaw_per_pixel : 0.0f,
            g.pitch_per_pixel != 0.0f ? turn.pitch / g.pitch_per_pixel : 0.0f};
}

}  // namespace autoplay
