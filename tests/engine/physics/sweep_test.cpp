// Swept bodies: a full-power arrow registers its first contact with a thin bone every time.
#include <random>
#include <vector>

#include "tests/engine/physics/fixture.h"

namespace physics_test {
namespace {

using SweepTest = PhysicsFixture;

// The bone is thin next to one step of flight. At 0.02 s per step the arrow covers about 0.84 at
// the lower power and 1.68 at full power, some 8 and 17 times this bone's width, so checking for
// overlap only at the end of each step would mostly miss it.
constexpr float bone_radius = 0.05f;  // a 0.1 m bone
constexpr float tip = 0.4f;           // tip marker ahead of the arrow's origin

// Holds all that a launch depends on, so the same shot can be flown twice along the same path.
struct Shot {
    glm::vec3 start;
    glm::quat rotation;  // arrow's local +z along the launch direction
    float power;
};

/// Rotation taking +z onto the direction (never exactly -z here).
glm::quat facing(glm::vec3 direction) {
    const glm::vec3 from(0.0f, 0.0f, 1.0f);
    const glm::vec3 to = glm::normalize(direction);
    const glm::vec3 axis = glm::cross(from, to);
    // The scalar part 1 + cos and the cross product together give a quaternion of half the angle
    // once normalized. For a target of +x this is (1, 0, 1, 0) before scaling, a quarter turn
    // about y. For -z all four parts would be zero, and there would be nothing to normalize.
    return glm::normalize(glm::quat(1.0f + glm::dot(from, to), axis.x, axis.y, axis.z));
}

// Makes the arrow's body and collider and pushes it once along its own +z. The caller owns both
// handles and has to destroy both. The force acts during the next step: 840 / 0.2 * 0.02 gives 84
// m/s. The keys differ, 77 for the body and 78 for the collider, so that a contact can be checked
// for both.
BodyId launch(PhysicsWorld& world, const Shot& s, ColliderId* collider) {
    BodyDef def;
    def.mass = 0.2f;
    def.position = s.start;
    def.rotation = s.rotation;
    def.sweep_radius = 0.01f;
    // The sweep follows the tip and not the origin. The box has the same half length, so its front
    // face ends at the swept point.
    def.sweep_point = {0.0f, 0.0f, tip};
    def.user = 77;
    BodyId arrow = world.create_body(def);
    ColliderDef box;
    box.half_extents = {0.01f, 0.01f, tip};
    box.no_response = true;
    box.body = arrow;
    box.user = 78;
    *collider = world.create_collider(box);
    world.add_force(arrow, s.rotation * glm::vec3(0.0f, 0.0f, 1.0f) * s.power);
    return arrow;
}

TEST_F(SweepTest, FullPowerArrowNeverMissesAThinBone) {
    world.set_gravity({0.0f, -game_gravity, 0.0f});
    // The fixed seed makes the 500 shots the same on each run. The order of the random draws
    // matters too: an extra call to in() changes every later shot.
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto in = [&](float lo, float hi) { return lo + (hi - lo) * unit(rng); };

    constexpr int shots = 500;
    constexpr int flight_steps = 30;
    int missed = 0;
    int doubled = 0;
    for (int shot = 0; shot < shots; ++shot) {
        const float yaw = in(-3.14f, 3.14f);
        const float pitch = in(-0.3f, 0.5f);
        const glm::vec3 dir(std::cos(pitch) * std::sin(yaw), std::sin(pitch),
                            std::cos(pitch) * std::cos(yaw));
        const Shot s{glm::vec3(in(-5.0f, 5.0f), in(0.5f, 2.0f), in(-5.0f, 5.0f)), facing(dir),
                     shot % 2 ? 840.0f : 420.0f};

        // First flight, alone: where the tip is after each step.
        ColliderId arrow_collider;
        BodyId arrow = launch(world, s, &arrow_collider);
        // Entry 0 is the tip at launch and entry i the tip after step i, so step k runs from
        // tips[k - 1] to tips[k].
        std::vector<glm::vec3> tips{s.start + s.rotation * glm::vec3(0.0f, 0.0f, tip)};
        for (int i = 0; i < flight_steps; ++i) {
            world.step();
            const BodyPose p = world.pose(arrow);
            tips.push_back(p.position + p.rotation * glm::vec3(0.0f, 0.0f, tip));
        }
        // The first arrow has to be gone before the second flight, or two arrows would share the
        // path.
        world.destroy_body(arrow);
        world.destroy_collider(arrow_collider);

        // A bone placed across a random step of that path, a little off its line, moving.
        const int k = 3 + static_cast<int>(in(0.0f, 1.0f) * static_cast<float>(flight_steps - 6));
        // k lies between 3 and 27, which keeps both indices in range and leaves steps before and
        // after the crossing.
        const glm::vec3 along = tips[static_cast<std::size_t>(k)] - tips[static_cast<std::size_t>(k - 1)];
        const glm::vec3 crossing = tips[static_cast<std::size_t>(k - 1)] + along * in(0.0f, 1.0f);
        // The fixed vector only serves to get a direction at right angles to the flight. It climbs
        // at about 1.2 rad while launches climb at most 0.5, so the two aren't parallel at launch.
        glm::vec3 side = glm::cross(glm::normalize(along), glm::vec3(0.3f, 1.0f, 0.2f));
        side = glm::normalize(side);
        // The offset is at most 0.045, under the radius of 0.05. The path therefore passes through
        // the bone whatever its rotation, and a shot without contact is a true miss.
        const glm::vec3 center = crossing + side * (0.9f * bone_radius * in(0.0f, 1.0f));
        const glm::vec3 drift = glm::vec3(in(-1.0f, 1.0f), 0.0f, in(-1.0f, 1.0f)) * 0.02f;  // per step
        const glm::quat bone_rotation = glm::normalize(glm::quat(in(-1, 1), in(-1, 1), in(-1, 1), in(-1, 1)));
        BodyDef bone_def;
        bone_def.kinematic = true;
        // The bone starts k steps of drift back, so it reaches the chosen centre exactly at step
        // k. The loop below uses the same formula with i - k.
        bone_def.position = center - drift * static_cast<float>(k);
        bone_def.rotation = bone_rotation;
        bone_def.user = 900;
        BodyId bone = world.create_body(bone_def);
        ColliderDef shape;
        shape.body = bone;
        shape.shape = shot % 3 ? ShapeType::capsule : ShapeType::sphere;
        shape.radius = bone_radius;
        shape.height = 0.3f;
        shape.user = 901;
        ColliderId bone_collider = world.create_collider(shape);

        // Second flight, the same, with the bone there.
        arrow = launch(world, s, &arrow_collider);
        int enters = 0;
        for (int i = 1; i <= flight_steps; ++i) {
            // The bone's target has to be set before the step that should carry it there.
            world.move_kinematic(bone, center + drift * static_cast<float>(i - k), bone_rotation);
            world.step();
            // The list covers the step just taken, so it is read after each one and the matches
            // are added up over the whole flight.
            for (const PhysicsContact& e : world.contacts_began()) {
                // Either collider may be side a or side b, so both orders are accepted here, and
                // the arrow's side is picked out below.
                const bool pair = (e.a.collider == arrow_collider && e.b.collider == bone_collider) ||
                                  (e.a.collider == bone_collider && e.b.collider == arrow_collider);
                if (!pair) continue;
                ++enters;
                const ColliderInfo& hit = e.a.collider == bone_collider ? e.b : e.a;
                EXPECT_EQ(hit.user, 78u);
                EXPECT_EQ(hit.body_user, 77u);
                EXPECT_LT(glm::distance(e.point, center), 0.3f);
            }
        }
        // Misses and repeats are counted apart, because a repeat in one shot must not hide a miss
        // in another.
        if (enters == 0) ++missed;
        if (enters > 1) ++doubled;
        world.destroy_body(arrow);
        world.destroy_collider(arrow_collider);
        world.destroy_body(bone);
        world.destroy_collider(bone_collider);
    }
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(doubled, 0);
    // After 1000 launches and 500 bones nothing may remain, which also shows that no arrow or bone
    // from one shot stood in the way of the next.
    EXPECT_EQ(world.body_count(), 0u);
    EXPECT_EQ(world.collider_count(), 0u);
}

TEST_F(SweepTest, EveryColliderAlongOneStepIsReportedInPathOrder) {
    // The far sphere is made first on purpose. If events came in order of creation, the checks
    // below would find the two swapped.
    ColliderId far = static_sphere({0.0f, 0.0f, 1.2f}, 0.05f, 2);
    ColliderId near = static_sphere({0.0f, 0.0f, 0.6f}, 0.05f, 1);
    BodyDef def;
    def.use_gravity = false;
    def.sweep_radius = 0.01f;
    def.user = 5;
    BodyId arrow = world.create_body(def);  // no collider: events carry the body's key
    world.set_velocity(arrow, {0.0f, 0.0f, 84.0f});
    world.step();  // 1.68 m: through both
    const auto events = world.contacts_began();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].b.collider, near);
    EXPECT_EQ(events[1].b.collider, far);
    // A swept body needs no collider to report contacts. Its side then has an empty collider id,
    // and user holds the body's own key.
    EXPECT_FALSE(events[0].a.collider);
    EXPECT_EQ(events[0].a.body, arrow);
    EXPECT_EQ(events[0].a.user, 5u);
    // The near sphere's front is at 0.6 - 0.05. The normal points back towards the oncoming body.
    EXPECT_NEAR(events[0].point.z, 0.55f, 0.02f);
    EXPECT_NEAR(events[0].normal.z, -1.0f, 0.05f);
    world.step();
    // The body is now past both spheres, and contacts from the previous step must not be listed
    // again.
    EXPECT_TRUE(world.contacts_began().empty());
}

TEST_F(SweepTest, TeleportRestartsTheSweepWhereTheBodyWasPut) {
    static_sphere({0.0f, 0.0f, 5.0f}, 0.2f);
    BodyDef def;
    def.use_gravity = false;
    def.sweep_radius = 0.01f;
    BodyId arrow = world.create_body(def);
    // One step at the origin gives the sweep an earlier position. Joined to the new pose at z =
    // 10, it would make a path straight through the sphere at 5.
    world.step();
    world.set_pose(arrow, {0.0f, 0.0f, 10.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));  // jumps over it
    world.step();
    EXPECT_TRUE(world.contacts_began().empty());
}

TEST_F(SweepTest, RestingInsideACollidersCountsAsOneTouch) {
    ColliderId big = static_sphere({0.0f, 0.0f, 0.0f}, 2.0f, 3, true);
    BodyDef def;
    def.use_gravity = false;
    def.sweep_radius = 0.01f;
    def.position = {0.0f, 0.0f, -3.0f};
    BodyId probe = world.create_body(def);
    // From z = -3 the probe needs about 1 m, or 50 steps, to reach the surface at -2. The steps
    // after that begin inside the sphere, and none of them may count as a new touch.
    world.set_velocity(probe, {0.0f, 0.0f, 1.0f});
    int enters = 0;
    for (int i = 0; i < 200; ++i) {  // into the sphere, through its inside, out
        world.step();
        for (const PhysicsContact& e : world.contacts_began())
            if (e.b.collider == big || e.a.collider == big) ++enters;
    }
    EXPECT_EQ(enters, 1);
}

}  // namespace
}  // namespace physics_test
