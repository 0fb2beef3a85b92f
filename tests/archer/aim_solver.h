// The turn that puts a shot through a point: the yaw and pitch the look must add to the
// archer's present rotation, found by flying the arrow's path as the physics steps it (one
// 0.02 s step of the launch force, then gravity), and the finger drag that makes that turn.
#pragma once

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <optional>

#include "archer/MouseLook.h"

namespace archer_test {

struct AimTurn {
    float yaw = 0.0f;    ///< degrees added about up (right positive)
    float pitch = 0.0f;  ///< degrees added about left (up positive)
    float miss = 0.0f;   ///< m, closest approach of the solved path to the point
};

struct ShotSetup {
    glm::vec3 archer{0.0f};                    ///< archer position (the look turns about it)
    glm::quat base{1.0f, 0.0f, 0.0f, 0.0f};    ///< archer rotation when the aim begins
    glm::vec3 anchor_local{0.0f, 1.4f, 0.4f};  ///< "ArrowHere" in the archer's frame
    float speed = 84.0f;                       ///< m/s after the launch step
    float gravity = 10.44f;
};

inline glm::quat TurnBy(const ShotSetup& s, float yaw, float pitch) {
    return s.base * glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0)) *
           glm::angleAxis(glm::radians(pitch), glm::vec3(-1, 0, 0));
}

/// Closest approach of the stepped path to `target`, and the height error there (+ above).
inline float PathMiss(const ShotSetup& s, float yaw, float pitch, glm::vec3 target, float* above = nullptr) {
    const glm::quat r = TurnBy(s, yaw, pitch);
    glm::vec3 p = s.archer + r * s.anchor_local;
    const glm::vec3 dir = r * glm::vec3(0, 0, 1);
    glm::vec3 v = dir * s.speed;
    const float dt = 0.02f;
    float best = 1e9f;
    float best_above = 0.0f;
    for (int i = 0; i < 600; ++i) {
        v.y -= s.gravity * dt;
        const glm::vec3 next = p + v * dt;
        // Closest point of the segment.
        const glm::vec3 seg = next - p;
        const float t =
            glm::clamp(glm::dot(target - p, seg) / glm::max(glm::dot(seg, seg), 1e-9f), 0.0f, 1.0f);
        const glm::vec3 q = p + seg * t;
        const float d = glm::distance(q, target);
        if (d < best) {
            best = d;
            best_above = q.y - target.y;
        }
        p = next;
        if (glm::dot(p - target, dir) > 5.0f && p.y < target.y - 5.0f) break;
    }
    if (above) *above = best_above;
    return best;
}

inline float Wrap180(float a) {
    while (a > 180.0f) a -= 360.0f;
    while (a < -180.0f) a += 360.0f;
    return a;
}

/// Yaw so that the path leaves the anchor heading at the point (the anchor may sit off the
/// archer's axis, on the bow hand); pitch by bisection on the height error.
inline AimTurn SolveAim(const ShotSetup& s, glm::vec3 target) {
    float yaw = 0.0f, pitch = 0.0f;
    for (int outer = 0; outer < 4; ++outer) {
        for (int k = 0; k < 8; ++k) {
            const glm::quat r = TurnBy(s, yaw, pitch);
            const glm::vec3 anchor = s.archer + r * s.anchor_local;
            const glm::vec3 to = target - anchor;
            const glm::vec3 heading = r * glm::vec3(0, 0, 1);
            const float want = glm::degrees(std::atan2(to.x, to.z));
            const float have = glm::degrees(std::atan2(heading.x, heading.z));
            yaw = Wrap180(yaw + Wrap180(want - have));
        }
        float lo = -20.0f, hi = 20.0f;
        for (int i = 0; i < 60; ++i) {
            const float mid = 0.5f * (lo + hi);
            float above = 0.0f;
            PathMiss(s, yaw, mid, target, &above);
            if (above > 0.0f)
                hi = mid;
            else
                lo = mid;
        }
        pitch = 0.5f * (lo + hi);
    }
    AimTurn turn;
    turn.yaw = yaw;
    turn.pitch = pitch;
    turn.miss = PathMiss(s, yaw, turn.pitch, target);
    return turn;
}

/// Degrees of yaw or pitch a pixel of drag turns at 1080 pixels high (0.002 axis units a pixel).
inline float DegreesPerPixel() {
    return MouseLook::AimDragRate * 0.002f;
}

/// Pixels of drag for a turn at 1080 pixels high.
inline glm::vec2 DragFor(const AimTurn& turn) {
    return glm::vec2(turn.yaw, turn.pitch) / DegreesPerPixel();
}

}  // namespace archer_test
