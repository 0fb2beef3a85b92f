/*
 * Samples clips into poses and checks the numbers that come out: joint positions, rotations, root
 * travel and blends. A pose holds one local transform per bone, so the helpers below turn it into
 * something testable, by chaining parents into a position or by measuring the angle between two
 * rotations. The tests of the built-in clips read the shared library and look up bones by name, so
 * renaming a bone or clip breaks them. The root motion and blending tests use tiny clips and
 * skeletons from anim_test instead, whose results can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <string>

#include "engine/animation/animation.h"
#include "engine/core/log.h"
#include "tests/engine/animation/test_clips.h"

namespace {

using engine::ClipLibrary;
using engine::Pose;

/// Position of a bone's joint in the owner's frame.
glm::vec3 joint(const Pose& pose, std::string_view name) {
    int bone = pose.skeleton->find_bone(name);
    // A missing bone only records a failure here. The chain then stays empty, the matrix stays the
    // identity and the caller gets the origin, so a position check that follows may fail as well.
    EXPECT_GE(bone, 0) << name;
    glm::mat4 m(1.0f);
    std::vector<int> chain;
    // Collects the bone first and the root last, since a negative parent ends the walk. The
    // product below needs the root leftmost, hence the reverse iteration.
    for (int b = bone; b >= 0; b = pose.skeleton->parent(b)) chain.push_back(b);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const engine::BoneTransform& t = pose.bones[*it];
        // Scale applies first, then rotation, then translation, so each parent's turn and scale
        // also carry the offsets of the bones below it.
        m = m * glm::translate(glm::mat4(1.0f), t.translation) * glm::mat4_cast(t.rotation) *
            glm::scale(glm::mat4(1.0f), t.scale);
    }
    // Column 3 holds the translation, which is where the bone's own origin ends up.
    return glm::vec3(m[3]);
}

// The pose is built on the clip's own skeleton first, because samplers write into its bones by
// index and need them to exist.
Pose sample(const engine::Clip& clip, float phase) {
    Pose pose(clip.skeleton);
    clip.sample(phase, pose);
    return pose;
}

// The dot product of unit quaternions is the cosine of half the angle, hence the doubling: a dot
// of 0.7071 gives 45, so 90 degrees. The absolute value makes q and -q, which are the same turn,
// compare as 0. The clamp keeps a dot rounded to just over 1 from making acos return NaN.
float angle_between(const glm::quat& a, const glm::quat& b) {
    return glm::degrees(2.0f * std::acos(std::min(1.0f, std::fabs(glm::dot(a, b)))));
}

TEST(Skeletons, ZombieBonesSitAsManyLevelsBelowTheRootAsTheHitTableCounts) {
    auto s = engine::zombie_skeleton();
    const std::pair<const char*, int> table[] = {
        {"Bip001 Head", 5},      {"Bip001 L UpperArm", 5}, {"Bip001 R UpperArm", 5}, {"Bip001 Spine", 3},
        {"Bip001 Pelvis", 2},    {"Bip001 L Thigh", 3},    {"Bip001 R Thigh", 3},    {"Bip001 L Forearm", 6},
        {"Bip001 R Forearm", 6}, {"Bip001 L Calf", 4},     {"Bip001 R Calf", 4},
    };
    // The numbers pin the depth of the hierarchy: a thigh is at 3 and its calf at 4, an upper arm
    // at 5 and its forearm at 6. A bone inserted between them shifts all those below it.
    for (auto [name, levels] : table) {
        int bone = s->find_bone(name);
        ASSERT_GE(bone, 0) << name;
        EXPECT_EQ(s->levels_up_to_root(bone), levels) << name;
    }
    // Left is -x, the head is on top, the feet are near the ground in the rest pose.
    Pose rest(s);
    EXPECT_LT(joint(rest, "Bip001 L Hand").x, 0.0f);
    EXPECT_GT(joint(rest, "Bip001 R Hand").x, 0.0f);
    EXPECT_NEAR(joint(rest, "Bip001 L Foot").y, 0.07f, 0.03f);
    EXPECT_GT(joint(rest, "Bip001 Head").y, 1.5f);
}

TEST(Skeletons, ArcherHasItsBowOnTheLeftHand) {
    auto s = engine::archer_skeleton();
    int bow = s->find_bone("Archer Bow");
    ASSERT_GE(bow, 0);
    EXPECT_EQ(s->bone_name(s->parent(bow)), "Archer L Hand");
    EXPECT_EQ(engine::ui_skeleton()->find_bone("self"), 0);
    EXPECT_EQ(engine::ui_skeleton()->find_channel("alpha"), 0);
}

TEST(Skeletons, BadDescriptionsAreRefusedWithAReason) {
    engine::set_log_console(false);
    // The capture has to exist before the refused calls, as it is what the message check reads.
    // The console is muted only to keep these expected errors out of the test output.
    engine::LogCapture log;
    // Two bones of one name are refused, then a child listed before its parent.
    EXPECT_FALSE(engine::Skeleton::create({"s", {{"a", "", {}}, {"a", "", {}}}, {}}));
    EXPECT_FALSE(engine::Skeleton::create({"s", {{"child", "parent", {}}, {"parent", "", {}}}, {}}));
    EXPECT_TRUE(log.contains(
        engine::LogLevel::error,
        "Skeleton::create: bone \"child\" of skeleton \"s\" names parent \"parent\", which is not "
        "listed before it"));
    engine::set_log_console(true);
}

TEST(BuiltinClips, SampleToFiniteSmoothPosesThatCloseTheirLoops) {
    const ClipLibrary& lib = ClipLibrary::builtin();
    // Without a minimum count, an empty library would pass the loops below with nothing checked.
    ASSERT_GE(lib.names().size(), 25u);
    for (const std::string& name : lib.names()) {
        auto clip = lib.find(name);
        Pose previous = sample(*clip, 0.0f);
        const int steps = 200;
        for (int i = 1; i <= steps; ++i) {
            Pose pose = sample(*clip, static_cast<float>(i) / steps);
            for (size_t b = 0; b < pose.bones.size(); ++b) {
                const auto& t = pose.bones[b];
                // One sum covers three values: a NaN or infinity in any of them leaves the sum not
                // finite.
                ASSERT_TRUE(std::isfinite(t.translation.x + t.translation.y + t.translation.z)) << name;
                ASSERT_NEAR(glm::length(t.rotation), 1.0f, 1e-4f) << name << " bone " << b;
                // The limit is per step of 1/200 of the clip, not per second, so a short clip may
                // turn faster than a long one. Fewer steps would need a larger limit.
                EXPECT_LT(angle_between(t.rotation, previous.bones[b].rotation), 12.0f)
                    << name << " snaps bone " << pose.skeleton->bone_name(static_cast<int>(b)) << " at phase "
                    << static_cast<float>(i) / steps;
            }
            previous = pose;
        }
        // A one-shot may end in another pose than it started in, so only loops must match at
        // phases 0 and 1.
        if (!clip->loop) continue;
        Pose start = sample(*clip, 0.0f);
        Pose end = sample(*clip, 1.0f);
        for (size_t b = 0; b < start.bones.size(); ++b) {
            EXPECT_LT(glm::length(start.bones[b].translation - end.bones[b].translation), 1e-4f) << name;
            EXPECT_LT(angle_between(start.bones[b].rotation, end.bones[b].rotation), 0.2f) << name;
            EXPECT_LT(glm::length(start.bones[b].scale - end.bones[b].scale), 1e-4f) << name;
        }
    }
}

TEST(BuiltinClips, SampleTheSamePoseWhateverWasSampledJustBefore) {
    // Gaits share work between clips sampled at one phase (a turning walk blends two); a clip
    // must never pick up another's numbers, nor its own from another phase.
    const ClipLibrary& lib = ClipLibrary::builtin();
    // Comparing raw bytes lets a difference in the last bit fail the test, where a tolerance would
    // hide it.
    auto bits = [](const Pose& pose) {
        return std::string(reinterpret_cast<const char*>(pose.bones.data()),
                           pose.bones.size() * sizeof(engine::BoneTransform));
    };
    for (float phase : {0.0f, 0.3f, 0.77f}) {
        std::map<std::string, std::string> alone;  // each clip sampled right after another phase
        for (const std::string& name : lib.names()) {
            // The result is dropped on purpose: sampling at another phase first means the
            // reference cannot come from work left over at this one.
            sample(*lib.find(name), phase + 0.1f);
            alone[name] = bits(sample(*lib.find(name), phase));
        }
        for (const std::string& first : lib.names()) {
            for (const std::string& name : lib.names()) {
                // Every ordered pair is tried, a clip after itself included, both at one phase,
                // which is when shared work could be mixed up.
                sample(*lib.find(first), phase);
                EXPECT_EQ(bits(sample(*lib.find(name), phase)), alone[name])
                    << name << " after " << first << " at " << phase;
            }
        }
    }
}

TEST(BuiltinClips, WalksTravelOneMetrePerSecondOfPlaybackAndTheRunThree) {
    const std::pair<const char*, float> speeds[] = {
        {"zombie_walk", 1.0f},   {"zombie_walk_left", 1.0f},   {"zombie_walk_right", 1.0f},
        {"zombie_stride", 1.0f}, {"zombie_stride_left", 1.0f}, {"zombie_stride_right", 1.0f},
        {"zombie_run", 3.0f},
    };
    for (auto [name, speed] : speeds) {
        auto clip = ClipLibrary::builtin().find(name);
        ASSERT_TRUE(clip) << name;
        // The range counts cycles, not seconds, so the speed divides by three durations. A 1.2 s
        // clip that moves 1.2 m per cycle covers 3.6 m in 3.6 s, which is 1 m/s.
        engine::RootMotion m = engine::clip_root_motion(*clip, 0.0, 3.0, true);
        EXPECT_NEAR(m.delta_position.z / (3.0f * clip->duration), speed, 1e-4f) << name;
        EXPECT_NEAR(m.delta_position.x, 0.0f, 1e-5f) << name;
    }
    EXPECT_FALSE(ClipLibrary::builtin().find("archer_walk")->root) << "the archer walks by translation";
}

TEST(BuiltinClips, GroundedClipsKeepAFootOnTheGround) {
    // Ankles rest 7 cm above the ground; at every moment one of them should be near that height.
    // (The run is left out: it has a flight phase.)
    const char* grounded[] = {"zombie_idle",   "zombie_walk",   "zombie_walk_left", "zombie_stride",
                              "zombie_attack", "zombie_kick",   "zombie_throw",     "archer_idle",
                              "archer_walk",   "archer_crouch", "archer_aim",       "archer_shoot"};
    for (const char* name : grounded) {
        auto clip = ClipLibrary::builtin().find(name);
        bool zombie = clip->skeleton->name() == "zombie";
        for (int i = 0; i <= 40; ++i) {
            Pose pose = sample(*clip, i / 40.0f);
            // Taking the lower ankle lets the other foot swing freely. The band of 2 to 12 cm
            // allows 5 cm either way round the resting height.
            float lowest = std::min(joint(pose, zombie ? "Bip001 L Foot" : "Archer L Foot").y,
                                    joint(pose, zombie ? "Bip001 R Foot" : "Archer R Foot").y);
            EXPECT_GT(lowest, 0.02f) << name << " sinks at phase " << i / 40.0f;
            EXPECT_LT(lowest, 0.12f) << name << " floats at phase " << i / 40.0f;
        }
    }
}

TEST(BuiltinClips, AimHoldsTheBowArmStraightAlongTheArchersForward) {
    // An arrow laid along the bow flies where the archer faces only if the held aim points there.
    auto aim = ClipLibrary::builtin().find("archer_aim");
    ASSERT_FALSE(aim->loop);
    // Phase 1 is the end where a one-shot stays. Checking 0.8 too requires the arm to be in place
    // well before that.
    for (float phase : {0.8f, 1.0f}) {
        Pose pose = sample(*aim, phase);
        glm::vec3 dir = glm::normalize(joint(pose, "Archer L Hand") - joint(pose, "Archer L UpperArm"));
        EXPECT_NEAR(dir.x, 0.0f, 1e-4f);
        EXPECT_NEAR(dir.y, 0.0f, 1e-4f);
        EXPECT_NEAR(dir.z, 1.0f, 1e-4f);
    }
}

TEST(BuiltinClips, ThrowTakesTheAxeBeforeItThrows) {
    auto clip = ClipLibrary::builtin().find("zombie_throw");
    // This must stop the test on a mismatch, because the next lines index both events.
    ASSERT_EQ(clip->events.size(), 2u);
    EXPECT_EQ(clip->events[0].name, "TakeHandAxe");
    EXPECT_EQ(clip->events[1].name, "ThrowAxe");
    EXPECT_LT(clip->events[0].time, clip->events[1].time);
}

TEST(RootMotion, LoopsChainWholeCyclesAndSplitsAddUp) {
    // 1 m forward and a quarter turn right per cycle.
    engine::Clip clip = anim_test::walk_clip("turning", 1.0f, 1.0f, 90.0f);
    // The first cycle moves (0, 0, 1) and turns 90 degrees about +y, which carries +z onto +x. The
    // second therefore adds (1, 0, 0), for (1, 0, 1) and a half turn in all.
    engine::RootMotion two = engine::clip_root_motion(clip, 0.0, 2.0, true);
    EXPECT_NEAR(two.delta_position.x, 1.0f, 1e-5f);  // forward, then forward again after turning right
    EXPECT_NEAR(two.delta_position.z, 1.0f, 1e-5f);
    EXPECT_NEAR(angle_between(two.delta_rotation, glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0))),
                0.0f, 0.01f);

    // The ranges cover a split inside the first cycle, one after several whole cycles, and a start
    // before zero that crosses both 0 and 1.
    const double splits[][3] = {{0.2, 0.7, 1.9}, {0.0, 2.5, 3.25}, {-0.4, 0.1, 1.3}};
    for (const auto& s : splits) {
        engine::RootMotion whole = engine::clip_root_motion(clip, s[0], s[2], true);
        engine::RootMotion parts = engine::clip_root_motion(clip, s[0], s[1], true)
                                       .then(engine::clip_root_motion(clip, s[1], s[2], true));
        EXPECT_LT(glm::length(whole.delta_position - parts.delta_position), 1e-5f);
        EXPECT_LT(angle_between(whole.delta_rotation, parts.delta_rotation), 0.01f);
        // With the end before the start the motion runs backwards, so chaining it after the
        // forward motion must return to the origin.
        engine::RootMotion back = engine::clip_root_motion(clip, s[2], s[0], true);
        EXPECT_LT(glm::length(whole.then(back).delta_position), 1e-5f) << "playing back undoes the movement";
    }
    // Only the part from 0.5 to 1 counts, half a cycle at 1 m per cycle, although the range spans
    // 3.5. The length is compared because the clip has already turned at 0.5.
    engine::RootMotion once = engine::clip_root_motion(clip, 0.5, 4.0, false);
    EXPECT_NEAR(glm::length(once.delta_position), 0.5f, 1e-5f) << "a one-shot stops at its end";
}

TEST(Poses, BlendTakesTheShortWayRoundAndKeepsEmptyPosesEmpty) {
    auto s = anim_test::test_skeleton();
    Pose a(s), b(s), out;
    a.bones[0].rotation = glm::angleAxis(glm::radians(10.0f), glm::vec3(0, 1, 0));
    // The negated quaternion has a negative dot with the one in a, so mixing them as they are
    // would miss the 20 degrees halfway between 10 and 30.
    b.bones[0].rotation = -glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));  // same turn, other sign
    b.bones[0].translation = glm::vec3(2.0f, 0.0f, 0.0f);
    b.channels[0] = 0.0f;
    engine::blend_poses(a, b, 0.5f, out);
    EXPECT_NEAR(angle_between(out.bones[0].rotation, glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 1, 0))),
                0.0f, 0.01f);
    EXPECT_FLOAT_EQ(out.bones[0].translation.x, 1.0f);
    // Only b's channel was set, to 0, so the halfway value of 0.5 relies on a fresh pose starting
    // this channel at 1.
    EXPECT_FLOAT_EQ(out.channel("alpha"), 0.5f);
    EXPECT_FLOAT_EQ(out.channel("missing", -1.0f), -1.0f);
    Pose none;
    // An empty side has nothing to mix, so the other pose comes through whole: x stays 2.0 and is
    // not scaled by the weight to 0.6.
    engine::blend_poses(none, b, 0.3f, out);
    EXPECT_FLOAT_EQ(out.bones[0].translation.x, 2.0f);
    // The output still holds a bone from the call before, so this also shows that blending two
    // empty poses clears it.
    engine::blend_poses(none, Pose(), 0.3f, out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
