// Clips with values that are easy to read back, for animator and clip player tests: each writes
// the x translation of the one bone "b" so a blend weight or a phase shows up as a number.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/animation/animation.h"

namespace anim_test {

inline std::shared_ptr<const engine::Skeleton> test_skeleton() {
    static auto s = engine::Skeleton::create({"test", {{"b", "", {0.0f, 0.0f, 0.0f}}}, {"alpha"}});
    return s;
}

inline engine::Clip constant_clip(const std::string& name, float x, float duration = 1.0f, bool loop = true) {
    engine::Clip c;
    c.name = name;
    c.skeleton = test_skeleton();
    c.duration = duration;
    c.loop = loop;
    c.sample = [x](float, engine::Pose& p) { p.bones[0].translation.x = x; };
    return c;
}

/// x = phase, so the pose shows where playback is.
inline engine::Clip ramp_clip(const std::string& name, float duration, bool loop) {
    engine::Clip c = constant_clip(name, 0.0f, duration, loop);
    c.sample = [](float phase, engine::Pose& p) { p.bones[0].translation.x = phase; };
    return c;
}

/// Travels `metres` forward per cycle at a constant rate and turns `yaw` degrees per cycle.
inline engine::Clip walk_clip(const std::string& name, float duration, float metres, float yaw = 0.0f) {
    engine::Clip c = constant_clip(name, 0.0f, duration, true);
    c.root = [metres, yaw](float phase) {
        engine::RootKey k;
        k.position.z = metres * phase;
        k.yaw_degrees = yaw * phase;
        return k;
    };
    return c;
}

/// "a" (x 0), "b" (x 1), "ramp" (1 s loop), "once" (1 s, events "mid" at 0.5 and "done" at 1),
/// "walk" (1 m per 1 s cycle), "long" (x 2, 2 s loop), "other" (on another skeleton).
inline const engine::ClipLibrary& test_library() {
    static const engine::ClipLibrary lib = [] {
        engine::ClipLibrary l;
        l.add(constant_clip("a", 0.0f));
        l.add(constant_clip("b", 1.0f));
        l.add(constant_clip("long", 2.0f, 2.0f));
        l.add(ramp_clip("ramp", 1.0f, true));
        engine::Clip once = ramp_clip("once", 1.0f, false);
        once.events = {{0.5f, "mid"}, {1.0f, "done"}};
        l.add(once);
        l.add(walk_clip("walk", 1.0f, 1.0f));
        engine::Clip other = constant_clip("other", 0.0f);
        other.skeleton = engine::Skeleton::create({"other_skeleton", {{"b", "", {}}}, {}});
        l.add(other);
        return l;
    }();
    return lib;
}

/// Parses a controller over the test clips and fails the test on any error.
inline std::shared_ptr<const engine::ControllerAsset> test_controller(const std::string& json) {
    engine::ControllerLoad load = engine::parse_controller(json, "Test.json", test_library());
    for (const auto& e : load.errors) ADD_FAILURE() << e.text();
    return load.asset;
}

inline float x_of(const engine::Pose& pose) {
    return pose.empty() ? NAN : pose.bones[0].translation.x;
}

}  // namespace anim_test
