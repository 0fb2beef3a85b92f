// Bodies: forces, velocities, constraints, kinematic motion, handles and bad input.
#include <cmath>

#include "tests/engine/physics/fixture.h"

namespace physics_test {
namespace {

using BodiesTest = PhysicsFixture;

// The expected speed is force / mass times the 0.02 s default step: 840 N on 0.2 kg gives 840 /
// 0.2 * 0.02 = 84 m/s, and 50 N on 2 kg gives 0.5 m/s. A change of the default step makes these
// numbers wrong.
struct ForceCase {
    float force;
    float mass;
    float expected_speed;
};

TEST_F(BodiesTest, OneForceChangesVelocityByForceOverMassTimesStep) {
    // Mission 1 and missions 2-4 launch forces on the 0.2 kg arrow, and a heavier body.
    const ForceCase cases[] = {{840.0f, 0.2f, 84.0f}, {420.0f, 0.2f, 42.0f}, {50.0f, 2.0f, 0.5f}};
    // Unit length, so that scaling it by a force or a speed gives a vector of just that size.
    const glm::vec3 direction = glm::normalize(glm::vec3(0.3f, 0.4f, -0.8f));
    for (const ForceCase& c : cases) {
        SCOPED_TRACE(c.force);
        world.set_gravity({0.0f, -game_gravity, 0.0f});
        BodyId body = make_body({0.0f, 50.0f, 0.0f}, c.mass);
        attach_box(body, {0.01f, 0.01f, 0.4f});
        world.add_force(body, direction * c.force);
        world.step();
        // The same step also applies gravity, so its share, game_gravity * 0.02 downwards, is
        // added to the speed from the force.
        const glm::vec3 expected =
            direction * c.expected_speed + glm::vec3(0.0f, -game_gravity * 0.02f, 0.0f);
        const glm::vec3 v = world.velocity(body);
        EXPECT_NEAR(v.x, expected.x, 1e-3f);
        EXPECT_NEAR(v.y, expected.y, 1e-3f);
        EXPECT_NEAR(v.z, expected.z, 1e-3f);
        // Once: the next step only adds gravity.
        world.step();
        // A force that stayed on the body would add another direction.y * expected_speed here, far
        // outside the tolerance.
        EXPECT_NEAR(world.velocity(body).y, expected.y - game_gravity * 0.02f, 1e-3f);
        world.destroy_body(body);
    }
}

TEST_F(BodiesTest, ForcesAddedBeforeAStepAddUpAndWakeASleepingBody) {
    make_ground();
    BodyId box = make_body({0.0f, 0.5f, 0.0f});
    attach_box(box);
    // 300 steps of 0.02 s are 6 s, time for the box to settle and fall asleep. The assert stops
    // the test if it has not, since the wake-up below would then prove nothing.
    steps(300);
    ASSERT_TRUE(world.sleeping(box));
    world.add_force(box, {30.0f, 0.0f, 0.0f});
    // The second force must add to the first, not replace it: 20 N alone would give at most 20 / 1
    // * 0.02 = 0.4 m/s, below the 0.5 checked after the step.
    world.add_force(box, {20.0f, 0.0f, 0.0f});
    world.step();
    EXPECT_FALSE(world.sleeping(box));
    EXPECT_GT(world.velocity(box).x, 0.5f);  // 50 N on 1 kg: 1 m/s less this step's friction
}

TEST_F(BodiesTest, ForceOnAKinematicBodyIsIgnored) {
    BodyDef def;
    def.kinematic = true;
    BodyId body = world.create_body(def);
    world.add_force(body, {100.0f, 0.0f, 0.0f});
    world.step();
    // Turning the body dynamic shows whether the force was dropped or merely held back: a stored
    // 100 N would act in the next step. Gravity goes off too, so the velocity can be compared with
    // exact zero.
    world.set_kinematic(body, false);
    world.set_use_gravity(body, false);
    world.step();
    EXPECT_EQ(world.velocity(body), glm::vec3(0.0f));
}

// The name only labels failures through SCOPED_TRACE; the mask is an OR of Freeze bits, so single
// axes of position and rotation can be mixed.
struct FreezeCase {
    const char* name;
    std::uint32_t mask;
};

TEST_F(BodiesTest, ConstraintsFreezeExactlyTheirAxes) {
    const FreezeCase cases[] = {
        {"none", Freeze::none},
        {"position", Freeze::position},
        {"rotation", Freeze::rotation},
        {"position x and rotation y", Freeze::position_x | Freeze::rotation_y},
        {"position y and z", Freeze::position_y | Freeze::position_z},
        {"rotation x and z", Freeze::rotation_x | Freeze::rotation_z},
        {"all", Freeze::all},
    };
    make_ground(-2.0f);
    for (const FreezeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::vec3 start(1.0f, 1.0f, -1.0f);
        BodyId body = make_body(start);
        attach_box(body, {0.5f, 0.2f, 0.3f});
        world.set_constraints(body, c.mask);
        // Velocity, spin and force are all set after the constraints and push on every axis, so a
        // frozen axis has something to resist and a free one has a reason to move.
        world.set_velocity(body, {1.0f, 2.0f, 3.0f});
        world.set_angular_velocity(body, {2.0f, 3.0f, 4.0f});
        world.add_force(body, {40.0f, 0.0f, -40.0f});
        steps(100);  // flies, lands on the ground and tumbles
        const BodyPose p = world.pose(body);
        const glm::vec3 w = world.angular_velocity(body);
        const bool frozen[3] = {(c.mask & Freeze::position_x) != 0, (c.mask & Freeze::position_y) != 0,
                                (c.mask & Freeze::position_z) != 0};
        for (int axis = 0; axis < 3; ++axis) {
            if (frozen[axis]) {
                EXPECT_NEAR(p.position[axis], start[axis], 1e-4f) << "axis " << axis;
            } else {
                // A free axis has to travel more than 0.1 m, which catches a mask that freezes
                // more than it names. Without this half, a body that never moved would pass.
                EXPECT_GT(std::abs(p.position[axis] - start[axis]), 0.1f) << "axis " << axis;
            }
        }
        if (c.mask & Freeze::rotation_x) {
            EXPECT_EQ(w.x, 0.0f);
        }
        if (c.mask & Freeze::rotation_y) {
            EXPECT_EQ(w.y, 0.0f);
        }
        if (c.mask & Freeze::rotation_z) {
            EXPECT_EQ(w.z, 0.0f);
        }
        // Only with all three axes frozen must the orientation stay at identity; with fewer, the
        // body may still turn about the free ones. The dot product is taken as an absolute value
        // because q and -q are the same rotation.
        if ((c.mask & Freeze::rotation) == Freeze::rotation) {
            EXPECT_NEAR(std::abs(glm::dot(p.rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f))), 1.0f, 1e-5f);
        }
        world.destroy_body(body);
    }
}

TEST_F(BodiesTest, ConstraintsAreSetAndResetAsAWhole) {
    world.set_gravity({0.0f, -10.0f, 0.0f});
    BodyId body = make_body({0.0f, 10.0f, 0.0f});
    world.set_constraints(body, Freeze::position);
    EXPECT_EQ(world.constraints(body), Freeze::position);
    steps(10);
    EXPECT_FLOAT_EQ(world.pose(body).position.y, 10.0f);
    world.set_constraints(body, Freeze::rotation_y);  // replaces: the position is free again
    EXPECT_EQ(world.constraints(body), Freeze::rotation_y);
    // Ten steps are 0.2 s, in which a free body falls about 0.2 m at 10 m/s², enough to get below
    // 9.9. A position freeze left over from the first mask would hold it at 10.
    steps(10);
    EXPECT_LT(world.pose(body).position.y, 9.9f);
}

TEST_F(BodiesTest, VelocityOnAFrozenAxisStaysZero) {
    BodyId body = make_body({0.0f, 0.0f, 0.0f});
    world.set_use_gravity(body, false);
    world.set_constraints(body, Freeze::position_x);
    world.set_velocity(body, {5.0f, 1.0f, 0.0f});
    // Read before any step: set_velocity itself drops the component on the frozen axis, so x is 0
    // at once while y keeps its 1 m/s.
    EXPECT_EQ(world.velocity(body), glm::vec3(0.0f, 1.0f, 0.0f));
    steps(5);
    EXPECT_FLOAT_EQ(world.pose(body).position.x, 0.0f);
}

TEST_F(BodiesTest, GravityCanBeSwitchedOffPerBody) {
    world.set_gravity({0.0f, -game_gravity, 0.0f});
    BodyDef def;
    def.use_gravity = false;
    def.position = {0.0f, 5.0f, 0.0f};
    BodyId floating = world.create_body(def);
    BodyId falling = make_body({2.0f, 5.0f, 0.0f});
    steps(50);
    EXPECT_FLOAT_EQ(world.pose(floating).position.y, 5.0f);
    // 50 steps of 0.02 s make 1 s of fall, so the speed equals game_gravity. The floating body has
    // been through the same steps and serves as the contrast.
    EXPECT_NEAR(world.velocity(falling).y, -game_gravity * 1.0f, 1e-3f);
    // Changing the world's gravity leaves the switched-off body alone.
    world.set_gravity({0.0f, -20.0f, 0.0f});
    steps(10);
    EXPECT_FLOAT_EQ(world.pose(floating).position.y, 5.0f);
    world.set_use_gravity(floating, true);
    world.step();
    // One step at the new gravity gives -20 * 0.02 = -0.4 m/s, so nothing was saved up while
    // gravity was off for this body.
    EXPECT_NEAR(world.velocity(floating).y, -20.0f * 0.02f, 1e-4f);
}

TEST_F(BodiesTest, KinematicBodyReachesItsTargetAndPushesDynamicBodies) {
    make_ground();
    BodyDef def;
    def.kinematic = true;
    def.position = {-3.0f, 0.5f, 0.0f};
    BodyId pusher = world.create_body(def);
    attach_box(pusher);
    BodyId box = make_body({0.0f, 0.5f, 0.0f});
    attach_box(box);
    for (int i = 1; i <= 100; ++i) {
        // Each target is computed from the step number rather than from the last pose, so errors
        // do not build up. The pusher goes from x = -3 to x = 1, through the place where the box
        // stands, at 0.04 m / 0.02 s = 2 m/s.
        const glm::vec3 target(-3.0f + 0.04f * static_cast<float>(i), 0.5f, 0.0f);
        world.move_kinematic(pusher, target, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        world.step();
        // The target must be reached within the one step that follows move_kinematic; the assert
        // ends the test at the first miss instead of repeating the failure for the remaining
        // steps.
        ASSERT_NEAR(world.pose(pusher).position.x, target.x, 1e-5f);
    }
    EXPECT_NEAR(world.velocity(pusher).x, 2.0f, 1e-3f);       // derived from the motion
    EXPECT_GT(world.pose(box).position.x, 1.5f);              // pushed along
    EXPECT_NEAR(world.pose(pusher).position.y, 0.5f, 1e-6f);  // no gravity on it
}

TEST_F(BodiesTest, SwitchingToDynamicStartsAtRestAndFalls) {
    world.set_gravity({0.0f, -game_gravity, 0.0f});
    BodyDef def;
    def.kinematic = true;
    def.position = {0.0f, 5.0f, 0.0f};
    BodyId body = world.create_body(def);
    attach_box(body, glm::vec3(0.1f));
    for (int i = 1; i <= 10; ++i) {
        // 1 m per step is a motion of 50 m/s. If that speed were kept on the switch to dynamic,
        // the body would be far past x = 10 after the 50 steps of falling below.
        world.move_kinematic(body, {static_cast<float>(i), 5.0f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        world.step();
    }
    world.set_kinematic(body, false);
    EXPECT_FALSE(world.kinematic(body));
    EXPECT_EQ(world.velocity(body), glm::vec3(0.0f));
    steps(50);
    EXPECT_NEAR(world.pose(body).position.x, 10.0f, 1e-4f);
    EXPECT_LT(world.pose(body).position.y, 0.0f);
    world.set_kinematic(body, true);
    // The body is falling fast at this point, so an exactly equal position ten steps later shows
    // that turning kinematic stops it at once.
    const glm::vec3 held = world.pose(body).position;
    steps(10);
    EXPECT_EQ(world.pose(body).position, held);
}

TEST_F(BodiesTest, SetPoseTeleportsWithoutVelocity) {
    BodyDef def;
    def.kinematic = true;
    BodyId body = world.create_body(def);
    // Treated as a motion to be finished in one step, these 10 m would show as 500 m/s, so a zero
    // velocity after the step tells a teleport from move_kinematic.
    world.set_pose(body, {10.0f, 0.0f, 0.0f}, glm::angleAxis(1.0f, glm::vec3(0.0f, 1.0f, 0.0f)));
    world.step();
    EXPECT_EQ(world.velocity(body), glm::vec3(0.0f));
    EXPECT_NEAR(world.pose(body).position.x, 10.0f, 1e-6f);
    EXPECT_NEAR(glm::angle(world.pose(body).rotation), 1.0f, 1e-5f);
}

TEST_F(BodiesTest, CcdBallDoesNotTunnelThroughTheGround) {
    world.set_gravity({0.0f, -game_gravity, 0.0f});
    ColliderDef thin;
    thin.half_extents = {20.0f, 0.02f, 20.0f};
    world.create_collider(thin);
    BodyDef def;
    def.mass = 0.2f;
    def.position = {0.0f, 3.0f, 0.0f};
    // Downwards this is about 82 m/s, or 1.64 m per 0.02 s step, against a plate 0.04 m thick.
    // Checked only at step ends, the ball would go from y = 3 to about 1.36 and then to about
    // -0.3, never touching the plate.
    def.velocity = glm::normalize(glm::vec3(0.2f, -1.0f, 0.1f)) * 84.0f;
    def.ccd_radius = 0.04f;
    BodyId ball = world.create_body(def);
    attach_sphere(ball, 0.05f);
    steps(30);
    EXPECT_GT(world.pose(ball).position.y, 0.0f);
}

TEST_F(BodiesTest, DestroyedHandlesAreDetected) {
    BodyId body = make_body({0.0f, 0.0f, 0.0f}, 1.0f, 42);
    EXPECT_TRUE(world.valid(body));
    EXPECT_EQ(world.body_user(body), 42u);
    world.destroy_body(body);
    EXPECT_FALSE(world.valid(body));
    EXPECT_FALSE(world.valid(BodyId{}));
    // The new body takes the same slot, so the index alone cannot tell the two handles apart. The
    // calls on the dead handle below would otherwise reach this body.
    BodyId reused = make_body({0.0f, 0.0f, 0.0f}, 1.0f, 43);
    EXPECT_EQ(reused.index, body.index);  // the slot comes back, the old handle stays dead
    EXPECT_FALSE(world.valid(body));
    EXPECT_TRUE(world.valid(reused));

    LogCapture log;
    world.set_velocity(body, {1.0f, 0.0f, 0.0f});
    world.add_force(body, {1.0f, 0.0f, 0.0f});
    world.destroy_body(body);
    // Reading through a dead handle gives zero values, not the data of the body now in the slot,
    // whose user value is 43.
    EXPECT_EQ(world.velocity(body), glm::vec3(0.0f));
    EXPECT_EQ(world.body_user(body), 0u);
    EXPECT_TRUE(log.contains(LogLevel::warning, "PhysicsWorld::set_velocity: stale or empty handle"));
    EXPECT_TRUE(log.contains(LogLevel::warning, "PhysicsWorld::destroy_body: stale or empty handle"));
    EXPECT_EQ(world.velocity(reused), glm::vec3(0.0f));  // untouched by calls on the dead handle
    // The second destroy_body on the old handle must not remove the new body or lower the count.
    EXPECT_EQ(world.body_count(), 1u);
}

TEST_F(BodiesTest, BadInputIsReportedAndChangesNothing) {
    LogCapture log;
    BodyDef def;
    def.mass = 0.0f;
    BodyId body = world.create_body(def);
    // A bad mass does not make creation fail: the caller still gets a usable body, with 1 kg in
    // place of the 0 asked for.
    ASSERT_TRUE(world.valid(body));
    EXPECT_FLOAT_EQ(world.mass(body), 1.0f);
    EXPECT_TRUE(log.contains(LogLevel::error,
                             "PhysicsWorld::create_body: mass must be above 0 kg and finite; using 1 kg"));

    // With gravity off, any movement in the valid step below can only come from bad input that got
    // through, so position and velocity can be compared with exact zero.
    world.set_use_gravity(body, false);
    const float nan = std::nanf("");
    world.add_force(body, {nan, 0.0f, 0.0f});
    world.set_velocity(body, {0.0f, INFINITY, 0.0f});
    world.set_pose(body, {nan, 0.0f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    world.set_mass(body, -3.0f);
    world.step(0.0f);
    // NaN compares false with everything, so a guard written as "step <= 0" would let it pass; it
    // needs its own case beside 0.
    world.step(nan);
    // One valid step after all the bad calls brings out any NaN or infinity that was stored, as it
    // would spread into the pose and fail the comparisons.
    world.step();
    EXPECT_EQ(world.pose(body).position, glm::vec3(0.0f));
    EXPECT_EQ(world.velocity(body), glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(world.mass(body), 1.0f);
    EXPECT_TRUE(log.contains(LogLevel::warning, "PhysicsWorld::add_force: force must be finite; ignored"));
    EXPECT_TRUE(
        log.contains(LogLevel::warning, "PhysicsWorld::step: time step must be above 0; step skipped"));
}

TEST_F(BodiesTest, DestroyingABodyLeavesItsCollidersStaticWhereTheyWere) {
    BodyId body = make_body({3.0f, 2.0f, 1.0f}, 1.0f, 7);
    ColliderId solid = attach_box(body, glm::vec3(0.5f), 8);
    ColliderDef trigger;
    trigger.shape = ShapeType::sphere;
    trigger.radius = 0.3f;
    trigger.trigger = true;
    trigger.body = body;
    trigger.offset = {0.0f, 1.0f, 0.0f};
    ColliderId sensor = world.create_collider(trigger);
    world.destroy_body(body);
    ASSERT_TRUE(world.valid(solid));
    ASSERT_TRUE(world.valid(sensor));
    EXPECT_FALSE(world.collider_info(solid).body);
    // The sensor stays at the body's last position plus its offset: (3, 2, 1) + (0, 1, 0) = (3, 3,
    // 1).
    EXPECT_EQ(world.collider_pose(sensor).position, glm::vec3(3.0f, 3.0f, 1.0f));
    const auto hit = world.ray_cast({3.0f, 10.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, 20.0f);
    ASSERT_TRUE(hit);
    // The ray comes down from y = 10 and meets the sensor first, at 3 + 0.3 = 3.3, above the box
    // centred at y = 2. The trigger is therefore still found by queries, and its body user reads 0
    // rather than 7.
    EXPECT_EQ(hit->hit.collider, sensor);
    EXPECT_EQ(hit->hit.body_user, 0u);
}

TEST_F(BodiesTest, ColliderMovesOntoABodyCreatedLater) {
    // An arrow's collider exists before its body (the body comes with the release).
    ColliderDef box;
    box.half_extents = {0.02f, 0.02f, 0.4f};
    box.position = {0.0f, 2.0f, 0.0f};
    box.no_response = true;
    box.user = 5;
    ColliderId c = world.create_collider(box);
    BodyId arrow = make_body({0.0f, 2.0f, 0.0f}, 0.2f, 6);
    // The collider and the body are both at (0, 2, 0), so attaching causes no jump, and the z
    // checked after the step is purely the body's motion: 10 m/s * 0.02 s = 0.2 m.
    world.attach_collider(c, arrow);
    world.set_use_gravity(arrow, false);
    world.set_velocity(arrow, {0.0f, 0.0f, 10.0f});
    world.step();
    EXPECT_EQ(world.collider_info(c).body, arrow);
    EXPECT_EQ(world.collider_info(c).body_user, 6u);
    EXPECT_NEAR(world.collider_pose(c).position.z, 0.2f, 1e-4f);
    world.attach_collider(c, BodyId{});  // back to static where it is
    // The body still flies at 10 m/s and reaches z = 0.4 in this step; the detached collider has
    // to stay behind at 0.2.
    world.step();
    EXPECT_FALSE(world.collider_info(c).body);
    EXPECT_NEAR(world.collider_pose(c).position.z, 0.2f, 1e-4f);
}

}  // namespace
}  // namespace physics_test
