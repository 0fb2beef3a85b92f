// The game's skeletons and its procedural clips.
//
// Every clip is a function of phase (0..1 of one cycle) written with sines for cycles and with
// smoothed keys for one-shot moves. Conventions (see the header): +x right, +y up, +z forward;
// rest rotations are identity with limbs hanging down. So for a hanging limb a rotation of -a
// degrees about x swings it forward by a; for an upright bone (spine, neck, head) +a about x leans
// it forward; +a about y turns towards the right.
//
// Zombie depths follow the hit table of the arrow: the zombie root is 5 levels above the head and
// the upper arms, 6 above the forearms, 4 above the calves, 3 above the spine and thighs, 2 above
// the pelvis. Hence the clavicles hang off the spine, and there is no second spine bone.
//
// Walk clips travel 1 m per second of playback, so a state whose speed is the "vely" parameter
// (forward speed in m/s) moves the body exactly as fast as the navigation agent.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <initializer_list>

#include "engine/animation/animation.h"

namespace engine {
namespace {

constexpr float kTau = 6.28318530718f;
const glm::vec3 kX(1.0f, 0.0f, 0.0f);
const glm::vec3 kY(0.0f, 1.0f, 0.0f);
const glm::vec3 kZ(0.0f, 0.0f, 1.0f);

glm::quat qx(float degrees) {
    return glm::angleAxis(glm::radians(degrees), kX);
}
glm::quat qy(float degrees) {
    return glm::angleAxis(glm::radians(degrees), kY);
}
glm::quat qz(float degrees) {
    return glm::angleAxis(glm::radians(degrees), kZ);
}
/// Forward swing of a hanging limb, with a sideways raise (positive towards +x).
glm::quat swing(float forward, float side = 0.0f) {
    return qz(side) * qx(-forward);
}
/// swing() with its sideways factor qz(side) already built: samplers run every frame, and a
/// constant raise need not cost a sine and cosine each time. The product is the same.
glm::quat swing_from(const glm::quat& side, float forward) {
    return side * qx(-forward);
}
/// Forward lean of an upright bone, then a turn to the right and a roll to the left.
glm::quat lean(float forward, float turn = 0.0f, float roll = 0.0f) {
    return qy(turn) * qx(forward) * qz(roll);
}

float smooth(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

struct Key {
    float t;
    float v;
};

/// Value at p over keys sorted by time, eased between neighbours and held outside.
float keys(float p, std::initializer_list<Key> ks) {
    const Key* prev = ks.begin();
    if (p <= prev->t) return prev->v;
    for (const Key* k = ks.begin() + 1; k != ks.end(); ++k) {
        if (p <= k->t) return prev->v + (k->v - prev->v) * smooth((p - prev->t) / (k->t - prev->t));
        prev = k;
    }
    return prev->v;
}

float ease_out_back(float p) {
    constexpr float c1 = 1.70158f;
    constexpr float c3 = c1 + 1.0f;
    float q = p - 1.0f;
    return 1.0f + c3 * q * q * q + c1 * q * q;
}

// ---- skeletons --------------------------------------------------------------------------------

std::shared_ptr<const Skeleton> make_zombie_skeleton() {
    SkeletonDef d;
    d.name = "zombie";
    auto side = [&](const char* s, float x) {
        std::string p = std::string("Bip001 ") + s + " ";
        d.bones.push_back({p + "Clavicle", "Bip001 Spine", {0.04f * x, 0.40f, 0.0f}});
        d.bones.push_back({p + "UpperArm", p + "Clavicle", {0.15f * x, 0.0f, 0.0f}});
        d.bones.push_back({p + "Forearm", p + "UpperArm", {0.0f, -0.28f, 0.0f}});
        d.bones.push_back({p + "Hand", p + "Forearm", {0.0f, -0.26f, 0.0f}});
    };
    auto leg = [&](const char* s, float x) {
        std::string p = std::string("Bip001 ") + s + " ";
        d.bones.push_back({p + "Thigh", "Bip001 Pelvis", {0.10f * x, -0.05f, 0.0f}});
        d.bones.push_back({p + "Calf", p + "Thigh", {0.0f, -0.44f, 0.0f}});
        d.bones.push_back({p + "Foot", p + "Calf", {0.0f, -0.42f, 0.0f}});
    };
    d.bones.push_back({"Bip001", "", {0.0f, 0.98f, 0.0f}});
    d.bones.push_back({"Bip001 Pelvis", "Bip001", {0.0f, 0.0f, 0.0f}});
    d.bones.push_back({"Bip001 Spine", "Bip001 Pelvis", {0.0f, 0.10f, 0.0f}});
    d.bones.push_back({"Bip001 Neck", "Bip001 Spine", {0.0f, 0.45f, 0.0f}});
    d.bones.push_back({"Bip001 Head", "Bip001 Neck", {0.0f, 0.10f, 0.01f}});
    side("L", -1.0f);
    side("R", 1.0f);
    leg("L", -1.0f);
    leg("R", 1.0f);
    return Skeleton::create(d);
}

std::shared_ptr<const Skeleton> make_archer_skeleton() {
    SkeletonDef d;
    d.name = "archer";
    d.bones.push_back({"Archer Hips", "", {0.0f, 0.95f, 0.0f}});
    d.bones.push_back({"Archer Spine", "Archer Hips", {0.0f, 0.12f, 0.0f}});
    d.bones.push_back({"Archer Chest", "Archer Spine", {0.0f, 0.20f, 0.0f}});
    d.bones.push_back({"Archer Neck", "Archer Chest", {0.0f, 0.20f, 0.0f}});
    d.bones.push_back({"Archer Head", "Archer Neck", {0.0f, 0.10f, 0.01f}});
    auto side = [&](const char* s, float x) {
        std::string p = std::string("Archer ") + s + " ";
        d.bones.push_back({p + "Shoulder", "Archer Chest", {0.05f * x, 0.17f, 0.0f}});
        d.bones.push_back({p + "UpperArm", p + "Shoulder", {0.13f * x, 0.0f, 0.0f}});
        d.bones.push_back({p + "Forearm", p + "UpperArm", {0.0f, -0.28f, 0.0f}});
        d.bones.push_back({p + "Hand", p + "Forearm", {0.0f, -0.25f, 0.0f}});
    };
    side("L", -1.0f);
    side("R", 1.0f);
    d.bones.push_back({"Archer Bow", "Archer L Hand", {0.0f, -0.06f, 0.03f}});
    auto leg = [&](const char* s, float x) {
        std::string p = std::string("Archer ") + s + " ";
        d.bones.push_back({p + "Thigh", "Archer Hips", {0.10f * x, -0.05f, 0.0f}});
        d.bones.push_back({p + "Calf", p + "Thigh", {0.0f, -0.43f, 0.0f}});
        d.bones.push_back({p + "Foot", p + "Calf", {0.0f, -0.40f, 0.0f}});
    };
    leg("L", -1.0f);
    leg("R", 1.0f);
    return Skeleton::create(d);
}

std::shared_ptr<const Skeleton> make_ui_skeleton() {
    SkeletonDef d;
    d.name = "ui";
    d.bones.push_back({"self", "", {0.0f, 0.0f, 0.0f}});
    d.channels.push_back("alpha");
    return Skeleton::create(d);
}

// ---- zombie clips -----------------------------------------------------------------------------

struct ZombieBones {
    int bip, pelvis, spine, neck, head;
    int clav[2], upper[2], fore[2], thigh[2], calf[2], foot[2];  // [0] left, [1] right

    explicit ZombieBones(const Skeleton& s) {
        bip = s.find_bone("Bip001");
        pelvis = s.find_bone("Bip001 Pelvis");
        spine = s.find_bone("Bip001 Spine");
        neck = s.find_bone("Bip001 Neck");
        head = s.find_bone("Bip001 Head");
        const char* sides[2] = {"L", "R"};
        for (int i = 0; i < 2; ++i) {
            std::string p = std::string("Bip001 ") + sides[i] + " ";
            clav[i] = s.find_bone(p + "Clavicle");
            upper[i] = s.find_bone(p + "UpperArm");
            fore[i] = s.find_bone(p + "Forearm");
            thigh[i] = s.find_bone(p + "Thigh");
            calf[i] = s.find_bone(p + "Calf");
            foot[i] = s.find_bone(p + "Foot");
        }
    }
};

/// A two-step walking cycle; the zombie gaits differ only in these numbers.
struct Gait {
    float duration;     // seconds a cycle
    float speed;        // metres a second of playback
    float surge;        // 0..1: how much the body lurches forward at each step
    float thigh;        // forward swing amplitude, degrees
    float knee;         // extra knee bend while a leg swings through
    float arm_forward;  // mean forward raise of the arms
    float arm_sway;     // arm swing amplitude, opposite to the legs
    float spine_lean;   // forward lean
    float bob;          // pelvis drop at mid-stride, metres
    float head_loll;    // sideways tilt of the head
    float drag;         // 0..1: the right leg drags
};

constexpr Gait kShamble{1.3f, 1.0f, 0.3f, 22.0f, 35.0f, 80.0f, 6.0f, 14.0f, 0.03f, 14.0f, 0.45f};
constexpr Gait kStride{1.1f, 1.0f, 0.1f, 28.0f, 45.0f, 10.0f, 20.0f, 5.0f, 0.035f, 4.0f, 0.0f};
constexpr Gait kRun{0.7f, 3.0f, 0.15f, 42.0f, 75.0f, 55.0f, 18.0f, 22.0f, 0.06f, 6.0f, 0.0f};

/// The part of a gait's pose that does not depend on its turn, at one phase.
struct GaitCycle {
    const Gait* gait = nullptr;
    std::uint32_t phase_bits = 0;
    float s = 0.0f;
    float twice = 0.0f;  // 0 at contact, 1 at mid-stride
    glm::quat pelvis, head_nod, thigh[2], calf[2], foot[2], clavicle, upper[2], fore[2];
};

void compute_gait_cycle(const Gait& g, float p, GaitCycle& k) {
    // Constant factors, built once with the same calls the plain swing() would make.
    static const struct {
        glm::quat no_side = qz(0.0f);
        glm::quat arm_side[2] = {qz(-8.0f), qz(8.0f)};
    } q;
    float s = std::sin(kTau * p);
    float c = std::cos(kTau * p);
    float c2 = std::cos(2.0f * kTau * p);
    k.s = s;
    k.twice = 0.5f - 0.5f * c2;
    k.pelvis = qy(6.0f * s) * qz(3.0f * s);
    k.head_nod = qx(4.0f * c2);

    float swing_l = g.thigh * s;
    float swing_r = -g.thigh * s * (1.0f - g.drag) - 6.0f * g.drag;
    float bend_l = 5.0f + g.knee * (0.5f + 0.5f * c) * (0.5f + 0.5f * c);
    float bend_r = 5.0f + g.knee * (0.5f - 0.5f * c) * (0.5f - 0.5f * c) * (1.0f - 0.6f * g.drag);
    k.thigh[0] = swing_from(q.no_side, swing_l);
    k.thigh[1] = swing_from(q.no_side, swing_r);
    k.calf[0] = swing_from(q.no_side, -bend_l);
    k.calf[1] = swing_from(q.no_side, -bend_r);
    k.foot[0] = swing_from(q.no_side, 0.6f * (bend_l - swing_l));
    k.foot[1] = swing_from(q.no_side, 0.6f * (bend_r - swing_r));

    k.clavicle = qz(-3.0f * s);
    k.upper[0] = swing_from(q.arm_side[0], g.arm_forward - g.arm_sway * s);
    k.upper[1] = swing_from(q.arm_side[1], g.arm_forward + g.arm_sway * s);
    k.fore[0] = swing_from(q.no_side, 12.0f + 5.0f * c);
    k.fore[1] = swing_from(q.no_side, 12.0f - 5.0f * c);
}

/// The turn-free part of `gait` at phase p. A turning walk blends two clips of one gait (straight
/// and turning) at the same phase, so the second sample reuses what the first computed. Keyed by
/// the phase's bits: +0 and -0 give different sines.
const GaitCycle& gait_cycle(const Gait& gait, float p) {
    thread_local GaitCycle last;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(p);
    if (last.gait != &gait || last.phase_bits != bits) {
        compute_gait_cycle(gait, p, last);
        last.gait = &gait;
        last.phase_bits = bits;
    }
    return last;
}

/// What a gait clip samples from: its gait (one of the constants above, whose address keys the
/// shared cycle), its bones, and the turn's rotations, which hold for the whole cycle.
struct GaitSampler {
    const Gait* gait;
    ZombieBones b;
    float turn;
    glm::quat spine_forward = qx(gait->spine_lean);
    glm::quat spine_roll = qz(-8.0f * turn);
    glm::quat neck = lean(6.0f, 0.0f, 0.0f);
    glm::quat head_turn = qy(12.0f * turn);
    glm::quat head_roll = qz(gait->head_loll);

    void operator()(float p, Pose& pose) const;
};

void GaitSampler::operator()(float p, Pose& pose) const {
    const GaitCycle& k = gait_cycle(*gait, p);
    // lean(forward, turn, roll) is qy(turn) * qx(forward) * qz(roll), multiplied in that order.
    pose.bones[b.bip].translation.y -= gait->bob * k.twice;
    pose.bones[b.pelvis].rotation = k.pelvis;
    pose.bones[b.spine].rotation = qy(-8.0f * k.s + 10.0f * turn) * spine_forward * spine_roll;
    pose.bones[b.neck].rotation = neck;
    pose.bones[b.head].rotation = head_turn * k.head_nod * head_roll;
    for (int i = 0; i < 2; ++i) {
        pose.bones[b.thigh[i]].rotation = k.thigh[i];
        pose.bones[b.calf[i]].rotation = k.calf[i];
        pose.bones[b.foot[i]].rotation = k.foot[i];
        pose.bones[b.clav[i]].rotation = k.clavicle;
        pose.bones[b.upper[i]].rotation = k.upper[i];
        pose.bones[b.fore[i]].rotation = k.fore[i];
    }
}

Clip gait_clip(const std::string& name, const Gait& g, float turn, std::shared_ptr<const Skeleton> skeleton) {
    GaitSampler sampler{&g, ZombieBones(*skeleton), turn};
    Clip clip;
    clip.name = name;
    clip.skeleton = std::move(skeleton);
    clip.duration = g.duration;
    clip.loop = true;
    clip.sample = sampler;
    float distance = g.speed * g.duration;
    float surge = g.surge;
    clip.root = [distance, surge](float p) {
        RootKey key;
        key.position.z = distance * (p + surge * std::sin(2.0f * kTau * p) / (2.0f * kTau));
        return key;
    };
    return clip;
}

Clip zombie_idle(std::shared_ptr<const Skeleton> skeleton) {
    ZombieBones b(*skeleton);
    Clip clip;
    clip.name = "zombie_idle";
    clip.skeleton = std::move(skeleton);
    clip.duration = 3.2f;
    // The rotations that hold still through the cycle, built once.
    struct Still {
        glm::quat no_turn = qy(0.0f);
        glm::quat neck = lean(10.0f);
        glm::quat arm_side[2] = {qz(-6.0f), qz(6.0f)};
        glm::quat fore[2] = {swing(15.0f), swing(18.0f)};
        glm::quat thigh = swing(6.0f), calf = swing(-10.0f), foot = swing(4.0f);
    };
    clip.sample = [b, k = Still{}](float p, Pose& pose) {
        float s = std::sin(kTau * p);
        float s2 = std::sin(2.0f * kTau * p);
        pose.bones[b.bip].translation.x += 0.015f * s;
        pose.bones[b.spine].rotation = k.no_turn * qx(12.0f + 2.0f * s2) * qz(3.0f * s);
        pose.bones[b.neck].rotation = k.neck;
        pose.bones[b.head].rotation = lean(2.0f * s2, 8.0f * std::sin(kTau * p + 1.0f), 14.0f + 5.0f * s);
        pose.bones[b.upper[0]].rotation = swing_from(k.arm_side[0], 12.0f + 4.0f * s);
        pose.bones[b.upper[1]].rotation = swing_from(k.arm_side[1], 10.0f + 4.0f * std::sin(kTau * p + 0.7f));
        pose.bones[b.fore[0]].rotation = k.fore[0];
        pose.bones[b.fore[1]].rotation = k.fore[1];
        for (int i = 0; i < 2; ++i) {
            pose.bones[b.thigh[i]].rotation = k.thigh;
            pose.bones[b.calf[i]].rotation = k.calf;
            pose.bones[b.foot[i]].rotation = k.foot;
        }
    };
    return clip;
}

/// Both arms raised and slammed down.
Clip zombie_attack(std::shared_ptr<const Skeleton> skeleton) {
    ZombieBones b(*skeleton);
    Clip clip;
    clip.name = "zombie_attack";
    clip.skeleton = std::move(skeleton);
    clip.duration = 1.0f;
    clip.loop = false;
    clip.sample = [b](float p, Pose& pose) {
        float arm_r = keys(p, {{0.0f, 80.0f}, {0.35f, 150.0f}, {0.55f, 40.0f}, {1.0f, 80.0f}});
        float arm_l = keys(p, {{0.0f, 80.0f}, {0.4f, 145.0f}, {0.6f, 45.0f}, {1.0f, 80.0f}});
        float elbow = keys(p, {{0.0f, 10.0f}, {0.35f, 60.0f}, {0.55f, 0.0f}, {1.0f, 10.0f}});
        float spine = keys(p, {{0.0f, 14.0f}, {0.35f, 0.0f}, {0.55f, 30.0f}, {1.0f, 14.0f}});
        float drop = keys(p, {{0.0f, 0.0f}, {0.55f, 0.08f}, {1.0f, 0.0f}});
        pose.bones[b.bip].translation.y -= drop;
        pose.bones[b.spine].rotation = lean(spine);
        pose.bones[b.head].rotation = lean(0.0f, 0.0f, keys(p, {{0.0f, 14.0f}, {0.4f, 5.0f}, {1.0f, 14.0f}}));
        pose.bones[b.upper[0]].rotation = swing(arm_l, -8.0f);
        pose.bones[b.upper[1]].rotation = swing(arm_r, 8.0f);
        pose.bones[b.fore[0]].rotation = swing(elbow);
        pose.bones[b.fore[1]].rotation = swing(elbow);
        for (int i = 0; i < 2; ++i) {
            pose.bones[b.thigh[i]].rotation = swing(20.0f * drop / 0.08f);
            pose.bones[b.calf[i]].rotation = swing(-40.0f * drop / 0.08f - 5.0f);
        }
    };
    return clip;
}

/// A forward kick with the right leg.
Clip zombie_kick(std::shared_ptr<const Skeleton> skeleton) {
    ZombieBones b(*skeleton);
    Clip clip;
    clip.name = "zombie_kick";
    clip.skeleton = std::move(skeleton);
    clip.duration = 0.9f;
    clip.loop = false;
    clip.sample = [b](float p, Pose& pose) {
        float thigh = keys(p, {{0.0f, 0.0f}, {0.25f, -20.0f}, {0.5f, 75.0f}, {1.0f, 0.0f}});
        float knee = keys(p, {{0.0f, 10.0f}, {0.25f, 70.0f}, {0.5f, 5.0f}, {1.0f, 10.0f}});
        float spine = keys(p, {{0.0f, 12.0f}, {0.25f, 5.0f}, {0.5f, -5.0f}, {1.0f, 12.0f}});
        float arms = keys(p, {{0.0f, 80.0f}, {0.5f, 40.0f}, {1.0f, 80.0f}});
        pose.bones[b.spine].rotation = lean(spine);
        pose.bones[b.head].rotation = lean(0.0f, 0.0f, 10.0f);
        pose.bones[b.thigh[1]].rotation = swing(thigh);
        pose.bones[b.calf[1]].rotation = swing(-knee);
        pose.bones[b.thigh[0]].rotation = swing(-5.0f);
        pose.bones[b.calf[0]].rotation = swing(-12.0f);
        pose.bones[b.upper[0]].rotation = swing(arms, -15.0f);
        pose.bones[b.upper[1]].rotation = swing(arms, 15.0f);
        pose.bones[b.fore[0]].rotation = swing(15.0f);
        pose.bones[b.fore[1]].rotation = swing(15.0f);
    };
    return clip;
}

/// Reaches for the axe, winds up over the head and throws. The axe skill listens for the events.
Clip zombie_throw(std::shared_ptr<const Skeleton> skeleton) {
    ZombieBones b(*skeleton);
    Clip clip;
    clip.name = "zombie_throw";
    clip.skeleton = std::move(skeleton);
    clip.duration = 1.6f;
    clip.loop = false;
    clip.events = {{0.12f, "TakeHandAxe"}, {0.5f, "ThrowAxe"}};
    clip.sample = [b](float p, Pose& pose) {
        float arm = keys(
            p,
            {{0.0f, 80.0f}, {0.2f, 160.0f}, {0.42f, 190.0f}, {0.55f, 60.0f}, {0.7f, 30.0f}, {1.0f, 80.0f}});
        float elbow = keys(p, {{0.0f, 10.0f}, {0.2f, 100.0f}, {0.42f, 120.0f}, {0.55f, 0.0f}, {1.0f, 10.0f}});
        float twist = keys(p, {{0.0f, 0.0f}, {0.42f, 25.0f}, {0.6f, -20.0f}, {1.0f, 0.0f}});
        float spine = keys(p, {{0.0f, 14.0f}, {0.42f, 0.0f}, {0.6f, 25.0f}, {1.0f, 14.0f}});
        float step = keys(p, {{0.0f, 0.0f}, {0.5f, 15.0f}, {1.0f, 0.0f}});
        pose.bones[b.spine].rotation = lean(spine, twist);
        pose.bones[b.head].rotation = lean(0.0f, -0.5f * twist, 8.0f);
        pose.bones[b.upper[1]].rotation = swing(arm, 10.0f);
        pose.bones[b.fore[1]].rotation = swing(elbow);
        pose.bones[b.upper[0]].rotation =
            swing(keys(p, {{0.0f, 80.0f}, {0.42f, 60.0f}, {0.6f, 90.0f}, {1.0f, 80.0f}}), -10.0f);
        pose.bones[b.fore[0]].rotation = swing(15.0f);
        pose.bones[b.thigh[0]].rotation = swing(step);
        pose.bones[b.calf[0]].rotation = swing(-0.5f * step - 5.0f);
        pose.bones[b.thigh[1]].rotation = swing(-0.5f * step);
        pose.bones[b.calf[1]].rotation = swing(-8.0f);
    };
    return clip;
}

// ---- archer clips -----------------------------------------------------------------------------

struct ArcherBones {
    int hips, spine, chest, neck, head;
    int upper[2], fore[2], thigh[2], calf[2], foot[2];

    explicit ArcherBones(const Skeleton& s) {
        hips = s.find_bone("Archer Hips");
        spine = s.find_bone("Archer Spine");
        chest = s.find_bone("Archer Chest");
        neck = s.find_bone("Archer Neck");
        head = s.find_bone("Archer Head");
        const char* sides[2] = {"L", "R"};
        for (int i = 0; i < 2; ++i) {
            std::string p = std::string("Archer ") + sides[i] + " ";
            upper[i] = s.find_bone(p + "UpperArm");
            fore[i] = s.find_bone(p + "Forearm");
            thigh[i] = s.find_bone(p + "Thigh");
            calf[i] = s.find_bone(p + "Calf");
            foot[i] = s.find_bone(p + "Foot");
        }
    }
};

// Standing with the bow held low in the left hand; the start and end of most archer clips.
void archer_stand(const ArcherBones& b, Pose& pose) {
    // Built once: every archer clip starts from these every frame.
    struct Stand {
        glm::quat upper[2] = {swing(8.0f, -6.0f), swing(5.0f, 5.0f)};
        glm::quat fore[2] = {swing(15.0f), swing(10.0f)};
        glm::quat thigh[2] = {swing(4.0f), swing(-2.0f)};
        glm::quat calf = swing(-4.0f), foot = swing(0.0f);
    };
    static const Stand k;
    pose.bones[b.upper[0]].rotation = k.upper[0];
    pose.bones[b.fore[0]].rotation = k.fore[0];
    pose.bones[b.upper[1]].rotation = k.upper[1];
    pose.bones[b.fore[1]].rotation = k.fore[1];
    pose.bones[b.thigh[0]].rotation = k.thigh[0];
    pose.bones[b.thigh[1]].rotation = k.thigh[1];
    pose.bones[b.calf[0]].rotation = k.calf;
    pose.bones[b.foot[0]].rotation = k.foot;
}

Clip archer_clip(const char* name, std::shared_ptr<const Skeleton> skeleton, float duration, bool loop,
                 void (*body)(const ArcherBones&, float, Pose&)) {
    ArcherBones b(*skeleton);
    Clip clip;
    clip.name = name;
    clip.skeleton = std::move(skeleton);
    clip.duration = duration;
    clip.loop = loop;
    clip.sample = [b, body](float p, Pose& pose) { body(b, p, pose); };
    return clip;
}

void archer_idle(const ArcherBones& b, float p, Pose& pose) {
    float s = std::sin(kTau * p);
    archer_stand(b, pose);
    pose.bones[b.hips].translation.y -= 0.005f * (0.5f + 0.5f * s);
    pose.bones[b.chest].rotation = lean(2.0f * s);
    pose.bones[b.head].rotation = lean(-1.0f * s, 4.0f * std::sin(kTau * p + 0.5f));
    pose.bones[b.upper[0]].rotation = swing(8.0f + 2.0f * s, -6.0f);
}

// The archer walks by direct translation, so the walk stays in place.
void archer_walk(const ArcherBones& b, float p, Pose& pose) {
    float s = std::sin(kTau * p);
    float c = std::cos(kTau * p);
    pose.bones[b.hips].translation.y -= 0.03f * (0.5f - 0.5f * std::cos(2.0f * kTau * p));
    pose.bones[b.hips].rotation = qy(5.0f * s);
    pose.bones[b.spine].rotation = lean(3.0f, -6.0f * s);
    float bend_l = 5.0f + 40.0f * (0.5f + 0.5f * c) * (0.5f + 0.5f * c);
    float bend_r = 5.0f + 40.0f * (0.5f - 0.5f * c) * (0.5f - 0.5f * c);
    pose.bones[b.thigh[0]].rotation = swing(24.0f * s);
    pose.bones[b.thigh[1]].rotation = swing(-24.0f * s);
    pose.bones[b.calf[0]].rotation = swing(-bend_l);
    pose.bones[b.calf[1]].rotation = swing(-bend_r);
    pose.bones[b.foot[0]].rotation = swing(0.6f * (bend_l - 24.0f * s));
    pose.bones[b.foot[1]].rotation = swing(0.6f * (bend_r + 24.0f * s));
    pose.bones[b.upper[0]].rotation = swing(10.0f - 6.0f * s, -6.0f);
    pose.bones[b.fore[0]].rotation = swing(20.0f);
    pose.bones[b.upper[1]].rotation = swing(12.0f * s, 5.0f);
    pose.bones[b.fore[1]].rotation = swing(15.0f + 5.0f * s);
}

void archer_airborne(const ArcherBones& b, float p, Pose& pose) {
    float s = std::sin(kTau * p);
    pose.bones[b.spine].rotation = lean(8.0f);
    pose.bones[b.thigh[0]].rotation = swing(35.0f + 3.0f * s);
    pose.bones[b.thigh[1]].rotation = swing(10.0f - 3.0f * s);
    pose.bones[b.calf[0]].rotation = swing(-60.0f);
    pose.bones[b.calf[1]].rotation = swing(-30.0f);
    pose.bones[b.upper[0]].rotation = swing(20.0f, -35.0f - 3.0f * s);
    pose.bones[b.upper[1]].rotation = swing(10.0f, 35.0f + 3.0f * s);
    pose.bones[b.fore[0]].rotation = swing(20.0f);
    pose.bones[b.fore[1]].rotation = swing(25.0f);
}

void archer_crouch(const ArcherBones& b, float p, Pose& pose) {
    float s = std::sin(kTau * p);
    archer_stand(b, pose);
    pose.bones[b.hips].translation.y -= 0.435f;  // keeps the ankles at their standing height
    pose.bones[b.spine].rotation = lean(20.0f + 1.5f * s);
    for (int i = 0; i < 2; ++i) {
        pose.bones[b.thigh[i]].rotation = swing(75.0f, i == 0 ? -6.0f : 6.0f);
        pose.bones[b.calf[i]].rotation = swing(-120.0f);
        pose.bones[b.foot[i]].rotation = swing(45.0f);
    }
}

// Raises the bow and draws. The held end pose points the left arm exactly along +z at shoulder
// height with the spine straight, so an arrow laid along the bow hand flies where the archer faces.
void archer_aim(const ArcherBones& b, float p, Pose& pose) {
    float k = smooth(p / 0.8f);
    archer_stand(b, pose);
    pose.bones[b.upper[0]].rotation = swing(8.0f + (90.0f - 8.0f) * k, -6.0f * (1.0f - k));
    pose.bones[b.fore[0]].rotation = swing(15.0f * (1.0f - k));
    pose.bones[b.upper[1]].rotation = qy(-20.0f * k) * swing(5.0f + 85.0f * k, 5.0f * (1.0f - k));
    pose.bones[b.fore[1]].rotation = swing(10.0f + 140.0f * smooth((p - 0.3f) / 0.7f));
    pose.bones[b.head].rotation = lean(5.0f * k);
    pose.bones[b.thigh[0]].rotation = swing(4.0f + 6.0f * k);
    pose.bones[b.thigh[1]].rotation = swing(-2.0f - 6.0f * k);
}

// Releases the string and lowers the bow back to the standing pose.
void archer_shoot(const ArcherBones& b, float p, Pose& pose) {
    archer_stand(b, pose);
    float bow = keys(p, {{0.0f, 90.0f}, {0.3f, 90.0f}, {1.0f, 8.0f}});
    float draw_arm = keys(p, {{0.0f, 90.0f}, {0.15f, 75.0f}, {1.0f, 5.0f}});
    float draw_turn = keys(p, {{0.0f, -20.0f}, {0.15f, 10.0f}, {1.0f, 0.0f}});
    float draw_elbow = keys(p, {{0.0f, 150.0f}, {0.15f, 60.0f}, {1.0f, 10.0f}});
    float k = keys(p, {{0.0f, 1.0f}, {0.3f, 1.0f}, {1.0f, 0.0f}});
    pose.bones[b.upper[0]].rotation = swing(bow, -6.0f * (1.0f - k));
    pose.bones[b.fore[0]].rotation = swing(15.0f * (1.0f - k));
    pose.bones[b.upper[1]].rotation = qy(draw_turn) * swing(draw_arm, 5.0f * (1.0f - k));
    pose.bones[b.fore[1]].rotation = swing(draw_elbow);
    pose.bones[b.chest].rotation = lean(keys(p, {{0.0f, 0.0f}, {0.15f, -3.0f}, {1.0f, 0.0f}}));
    pose.bones[b.head].rotation = lean(5.0f * k);
}

// ---- interface clips (bone "self", channel "alpha") ------------------------------------------

Clip ui_clip(const char* name, std::shared_ptr<const Skeleton> skeleton, float duration, bool loop,
             void (*body)(float p, BoneTransform& self, float& alpha)) {
    Clip clip;
    clip.name = name;
    clip.skeleton = std::move(skeleton);
    clip.duration = duration;
    clip.loop = loop;
    clip.sample = [body](float p, Pose& pose) { body(p, pose.bones[0], pose.channels[0]); };
    return clip;
}

ClipLibrary make_builtin() {
    ClipLibrary lib;
    auto zombie = zombie_skeleton();
    lib.add(zombie_idle(zombie));
    const struct {
        const char* name;
        const Gait* gait;
    } gaits[] = {{"zombie_walk", &kShamble}, {"zombie_stride", &kStride}};
    for (const auto& g : gaits) {
        lib.add(gait_clip(g.name, *g.gait, 0.0f, zombie));
        lib.add(gait_clip(std::string(g.name) + "_left", *g.gait, -1.0f, zombie));
        lib.add(gait_clip(std::string(g.name) + "_right", *g.gait, 1.0f, zombie));
    }
    lib.add(gait_clip("zombie_run", kRun, 0.0f, zombie));
    lib.add(zombie_attack(zombie));
    lib.add(zombie_kick(zombie));
    lib.add(zombie_throw(zombie));

    auto archer = archer_skeleton();
    lib.add(archer_clip("archer_idle", archer, 2.6f, true, archer_idle));
    lib.add(archer_clip("archer_walk", archer, 1.0f, true, archer_walk));
    lib.add(archer_clip("archer_airborne", archer, 0.8f, true, archer_airborne));
    lib.add(archer_clip("archer_crouch", archer, 2.0f, true, archer_crouch));
    lib.add(archer_clip("archer_aim", archer, 0.5f, false, archer_aim));
    lib.add(archer_clip("archer_shoot", archer, 0.6f, false, archer_shoot));

    auto ui = ui_skeleton();
    lib.add(ui_clip("ui_hidden", ui, 1.0f, true, [](float, BoneTransform& self, float& alpha) {
        self.scale = glm::vec3(0.0f);
        alpha = 0.0f;
    }));
    lib.add(ui_clip("ui_shown", ui, 1.0f, true, [](float, BoneTransform& self, float& alpha) {
        self.scale = glm::vec3(1.0f);
        alpha = 1.0f;
    }));
    lib.add(ui_clip("ui_pop_in", ui, 0.35f, false, [](float p, BoneTransform& self, float& alpha) {
        self.scale = glm::vec3(ease_out_back(p));
        alpha = std::min(1.0f, 3.0f * p);
    }));
    lib.add(ui_clip("ui_pop_out", ui, 0.25f, false, [](float p, BoneTransform& self, float& alpha) {
        self.scale = glm::vec3(1.0f - smooth(p));
        alpha = 1.0f - p;
    }));
    lib.add(ui_clip("ui_fade_in", ui, 0.3f, false,
                    [](float p, BoneTransform&, float& alpha) { alpha = smooth(p); }));
    lib.add(ui_clip("ui_fade_out", ui, 0.3f, false,
                    [](float p, BoneTransform&, float& alpha) { alpha = 1.0f - smooth(p); }));
    lib.add(ui_clip("ui_pulse", ui, 1.2f, true, [](float p, BoneTransform& self, float& alpha) {
        float w = 0.5f - 0.5f * std::cos(kTau * p);
        self.scale = glm::vec3(1.0f + 0.12f * w);
        alpha = 0.75f + 0.25f * w;
    }));
    lib.add(ui_clip("star_pop_in", ui, 0.45f, false, [](float p, BoneTransform& self, float& alpha) {
        self.scale = glm::vec3(keys(p, {{0.0f, 0.0f}, {0.6f, 1.35f}, {1.0f, 1.0f}}));
        self.rotation = qz(-90.0f * (1.0f - smooth(p / 0.6f)));
        alpha = std::min(1.0f, 2.0f * p);
    }));
    return lib;
}

}  // namespace

std::shared_ptr<const Skeleton> zombie_skeleton() {
    static const std::shared_ptr<const Skeleton> s = make_zombie_skeleton();
    return s;
}

std::shared_ptr<const Skeleton> archer_skeleton() {
    static const std::shared_ptr<const Skeleton> s = make_archer_skeleton();
    return s;
}

std::shared_ptr<const Skeleton> ui_skeleton() {
    static const std::shared_ptr<const Skeleton> s = make_ui_skeleton();
    return s;
}

const ClipLibrary& ClipLibrary::builtin() {
    static const ClipLibrary lib = make_builtin();
    return lib;
}

}  // namespace engine
