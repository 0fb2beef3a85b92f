// Contact-enter events: once per touch, again after separation, keys, filters, destruction.
#include "tests/engine/physics/fixture.h"

namespace physics_test {
namespace {

using ContactsTest = PhysicsFixture;

// These tests step a small scene and read contacts_began after each step, counting the events for
// a pair of colliders. The list covers the last step, so a count over time has to be summed inside
// the loop. Which collider comes as a and which as b is left open, so the checks accept either
// order. Here a box falls, rests and is lifted away, and a touch that lasts must count once, while
// a new one after a separation counts again.
TEST_F(ContactsTest, EnterFiresOncePerTouchAndAgainAfterSeparation) {
    world.set_gravity({0.0f, -game_gravity, 0.0f});
    ColliderId ground = make_ground();
    BodyId box = make_body({0.0f, 1.0f, 0.0f});
    ColliderId c = attach_box(box);
    int enters = 0;
    for (int i = 0; i < 300; ++i) {  // falls, lands, rests (and falls asleep)
        world.step();
        enters += began_between(c, ground);
    }
    EXPECT_EQ(enters, 1);

    // Lifts the resting box until its underside is 2.5 m up. The single step that follows lets the
    // world see the pair apart before the second fall is counted.
    world.set_pose(box, {0.0f, 3.0f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    world.step();
    EXPECT_EQ(began_between(c, ground), 0);  // apart now
    enters = 0;
    for (int i = 0; i < 300; ++i) {
        world.step();
        enters += began_between(c, ground);
    }
    EXPECT_EQ(enters, 1);
}

TEST_F(ContactsTest, EventNamesBothCollidersAndTheirBodiesKeys) {
    world.set_gravity({0.0f, -game_gravity, 0.0f});
    ColliderId ground = make_ground(0.0f, 11);
    BodyId body = make_body({0.0f, 0.6f, 0.0f}, 1.0f, 22);
    ColliderId c = attach_box(body, glm::vec3(0.5f), 33);
    PhysicsContact event;
    int found = 0;
    // Stops after the first step with an event, but counts every event in that step, so a pair
    // reported twice fails the ASSERT below. The underside starts 0.1 m above the ground.
    for (int i = 0; i < 20 && !found; ++i) {
        world.step();
        for (const PhysicsContact& e : world.contacts_began()) {
            event = e;
            ++found;
        }
    }
    ASSERT_EQ(found, 1);
    // Sorts the two sides by collider, as the event may name them in either order.
    const ColliderInfo& mine = event.a.collider == c ? event.a : event.b;
    const ColliderInfo& other = event.a.collider == c ? event.b : event.a;
    EXPECT_EQ(mine.user, 33u);
    EXPECT_EQ(mine.body, body);
    EXPECT_EQ(mine.body_user, 22u);
    EXPECT_EQ(other.collider, ground);
    EXPECT_EQ(other.user, 11u);
    // The ground has no body, so its handle is empty and its body key is 0.
    EXPECT_FALSE(other.body);
    EXPECT_EQ(other.body_user, 0u);
    EXPECT_NEAR(event.point.y, 0.0f, 0.05f);
    // The normal points from b towards a.
    const float up = event.b.collider == ground ? 1.0f : -1.0f;
    // The box is above, so the normal is +1 in y when the ground is b, and -1 when the ground is
    // a.
    EXPECT_NEAR(event.normal.y, up, 1e-3f);
}

TEST_F(ContactsTest, ABodyWithTwoCollidersReportsTheOneThatTouches) {
    world.set_gravity({0.0f, -game_gravity, 0.0f});
    ColliderId ground = make_ground();
    BodyId body = make_body({0.0f, 1.5f, 0.0f});
    ColliderId low = attach_sphere(body, 0.3f, {0.0f, -1.0f, 0.0f}, 1);
    ColliderId high = attach_sphere(body, 0.3f, {0.0f, 1.0f, 0.0f}, 2);
    // Without this the body could topple and bring the high sphere to the ground, which would
    // spoil the count of 0.
    world.set_constraints(body, Freeze::rotation);
    int low_enters = 0;
    int high_enters = 0;
    for (int i = 0; i < 100; ++i) {
        world.step();
        low_enters += began_between(low, ground);
        high_enters += began_between(high, ground);
    }
    EXPECT_EQ(low_enters, 1);
    EXPECT_EQ(high_enters, 0);
    // The low sphere's centre is 1.0 below the body and its radius is 0.3, so the body rests at
    // 1.0 + 0.3 = 1.3.
    EXPECT_NEAR(world.pose(body).position.y, 1.3f, 0.05f);  // standing on the low sphere
}

// The ball starts 3 m away and touches once the centres are 0.5 + 0.1 = 0.6 m apart, after 2.4 m
// of travel.
TEST_F(ContactsTest, TriggerReportsAndDoesNotPush) {
    BodyId ball = make_body({-3.0f, 0.0f, 0.0f});
    ColliderId c = attach_sphere(ball, 0.1f);
    world.set_use_gravity(ball, false);
    world.set_velocity(ball, {5.0f, 0.0f, 0.0f});
    ColliderId trigger = static_sphere({0.0f, 0.0f, 0.0f}, 0.5f, 300, true);
    int enters = 0;
    for (int i = 0; i < 60; ++i) {
        world.step();
        for (const PhysicsContact& e : world.contacts_began()) {
            // Falls back to b when a is not the trigger, so an event between two solid colliders
            // would fail the check.
            const ColliderInfo& t = e.a.collider == trigger ? e.a : e.b;
            EXPECT_TRUE(t.trigger);
        }
        enters += began_between(c, trigger);
    }
    EXPECT_EQ(enters, 1);
    // Compared exactly: passing through the trigger must not change the velocity at all, nor may
    // gravity, which is off for this ball.
    EXPECT_EQ(world.velocity(ball), glm::vec3(5.0f, 0.0f, 0.0f));
}

TEST_F(ContactsTest, KinematicBodiesPassStaticSceneryButEnterTriggers) {
    make_ground();
    BodyDef def;
    def.kinematic = true;
    def.position = {-5.0f, 0.0f, 0.0f};  // half sunk into the ground
    BodyId bone = world.create_body(def);
    attach_sphere(bone, 0.3f);
    ColliderId trigger = static_sphere({0.0f, 0.0f, 0.0f}, 0.5f, 300, true);
    int events = 0;
    int trigger_events = 0;
    for (int i = 1; i <= 100; ++i) {
        // The target is worked out from i instead of being added up, so rounding does not build
        // up. The bone goes from x = -4.9 to 5.0 and overlaps the trigger while its centre is
        // within 0.5 + 0.3 = 0.8 of the origin.
        world.move_kinematic(bone, {-5.0f + 0.1f * static_cast<float>(i), 0.0f, 0.0f}, glm::quat(1, 0, 0, 0));
        world.step();
        for (const PhysicsContact& e : world.contacts_began()) {
            ++events;
            if (e.a.collider == trigger || e.b.collider == trigger) ++trigger_events;
        }
    }
    EXPECT_EQ(trigger_events, 1);
    // Equal to the trigger count, so the ground, which the bone cuts through, gave no event.
    EXPECT_EQ(events, 1);
}

TEST_F(ContactsTest, LayerMatrixKeepsLayersApart) {
    world.set_gravity({0.0f, -game_gravity, 0.0f});
    // Built by hand because make_ground does not set a layer.
    ColliderDef ground;
    ground.half_extents = {20.0f, 0.5f, 20.0f};
    ground.position = {0.0f, -0.5f, 0.0f};
    ground.layer = 2;
    world.create_collider(ground);
    BodyId body = make_body({0.0f, 1.0f, 0.0f});
    ColliderDef box;
    box.body = body;
    box.layer = 1;
    world.create_collider(box);
    steps(30);  // lands on the ground first
    EXPECT_NEAR(world.pose(body).position.y, 0.5f, 0.05f);
    // Switched off while the box rests on the ground, so a contact that already exists has to let
    // go too. The pair is set as (1, 2) and read as (2, 1) to show that the order does not matter.
    world.set_layers_collide(1, 2, false);
    EXPECT_FALSE(world.layers_collide(2, 1));
    int events = 0;
    for (int i = 0; i < 60; ++i) {
        world.step();
        events += static_cast<int>(world.contacts_began().size());
    }
    EXPECT_EQ(events, 0);
    EXPECT_LT(world.pose(body).position.y, -3.0f);  // through it
}

// The three boxes start with their undersides exactly at the ground's top, so one step is enough
// for their contacts.
TEST_F(ContactsTest, DestroyingThingsMidContactIsSafe) {
    world.set_gravity({0.0f, -game_gravity, 0.0f});
    ColliderId ground = make_ground();
    BodyId a = make_body({0.0f, 0.5f, 0.0f});
    ColliderId ca = attach_box(a);
    BodyId b = make_body({3.0f, 0.5f, 0.0f});
    attach_box(b);
    BodyId c = make_body({6.0f, 0.5f, 0.0f});
    ColliderId cc = attach_box(c);
    world.step();
    ASSERT_GE(world.contacts_began().size(), 3u);

    // Destroy while reading the events: the list stays readable, later entries may be stale.
    for (const PhysicsContact& e : world.contacts_began()) {
        // The check passes over the ground's side, which has no body, and any body already
        // destroyed by an earlier entry.
        if (world.valid(e.a.body)) world.destroy_body(e.a.body);
        if (world.valid(e.b.body)) world.destroy_body(e.b.body);
    }
    EXPECT_FALSE(world.valid(a));
    world.destroy_collider(ca);  // now static and touching the ground
    world.destroy_collider(cc);
    // The box that belonged to b is left in place as a static collider at x = 3, clear of the new
    // body made at x = 0 below.
    world.destroy_collider(ground);
    steps(5);
    // What remains is static, so no pair is left to begin a contact.
    EXPECT_TRUE(world.contacts_began().empty());

    // A new body in a reused slot at the same place is a new touch.
    make_ground();
    BodyId again = make_body({0.0f, 0.5f, 0.0f});
    attach_box(again);
    // One step must report the touch, even though a box stood at this very place before: the old
    // pair must not count as still touching.
    world.step();
    EXPECT_FALSE(world.contacts_began().empty());
}

TEST_F(ContactsTest, DestroyingAColliderOfAMovingBodyRebuildsIt) {
    world.set_gravity({0.0f, -game_gravity, 0.0f});
    make_ground();
    BodyId body = make_body({0.0f, 0.5f, 0.0f});
    ColliderId box = attach_box(body);
    steps(5);
    // Takes the body's sole collider while it rests on the ground. The body must stay valid and
    // keep falling.
    world.destroy_collider(box);  // the body keeps moving, shapeless, through the ground
    steps(30);
    EXPECT_TRUE(world.valid(body));
    EXPECT_LT(world.pose(body).position.y, -1.0f);
    // The ground is the one collider left.
    EXPECT_EQ(world.collider_count(), 1u);
}

}  // namespace
}  // namespace physics_test
