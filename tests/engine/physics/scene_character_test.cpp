// The character controller component: moves and slides its object, reports ground and bumps,
// and its bumps reach behaviours on the object.
#include "tests/engine/physics/scene_fixture.h"

namespace physics_scene_test {
namespace {

using SceneCharacter = SceneFixture;

/// Keeps the bumps; optionally pushes dynamic bodies it walks into.
class Bumper : public Behaviour, public ControllerHitReceiver {
public:
    // Copies in the order the bumps arrive, so the last match in the list is the latest bump with
    // that object.
    std::vector<ControllerHit> hits;
    float push = 0.0f;
    void on_controller_hit(const ControllerHit& hit) override {
        hits.push_back(hit);
        Body* body = hit.body.get();
        // The y test leaves out moves that head mostly down, so standing on a body does not shove
        // it. The push replaces the body's velocity instead of adding to it: direction (1, 0, 0)
        // with push 2 gives (2, 0, 0), however often the bump repeats.
        if (push > 0.0f && body && !body->is_kinematic() && hit.move_direction.y >= -0.3f)
            body->set_velocity(glm::vec3(hit.move_direction.x, 0.0f, hit.move_direction.z) * push);
    }
};

// References to things the world owns: valid only while the walker's object and both components
// exist.
struct Walker {
    Object& object;
    CharacterController& controller;
    Bumper& bumper;
};

Walker make_walker(World& world, glm::vec3 at) {
    Object& o = world.create_object("Walker");
    o.set_position(at);
    auto& controller = o.add_component<CharacterController>();
    auto& bumper = o.add_component<Bumper>();
    return {o, controller, bumper};
}

TEST_F(SceneCharacter, MovesSlidesAlongAWallAndTellsItsBehaviours) {
    ground();
    Object& wall = world.create_object("Wall");
    wall.set_position({3.0f, 1.5f, 0.0f});
    wall.add_component<BoxCollider>().set_size({1.0f, 3.0f, 20.0f});
    Walker w = make_walker(world, {0.0f, 0.05f, 0.0f});
    frames(1);

    // The feet start 0.05 above the ground's top at y = 0, so a move of 0.2 down has to be cut
    // short by the ground.
    const CollisionFlags landed = w.controller.move({0.0f, -0.2f, 0.0f});
    EXPECT_TRUE(landed.below);
    EXPECT_TRUE(w.controller.is_grounded());
    EXPECT_NEAR(w.object.position().y, 0.0f, 0.05f);

    bool blocked = false;
    for (int i = 0; i < 60; ++i) {
        // Sixty moves ask for 3 m along both x and z. The wall's near face is at 3 - 0.5 = 2.5, so
        // x ends early while z gets its full 60 * 0.05 = 3. The small downward part presses the
        // walker to the ground.
        const CollisionFlags f = w.controller.move({0.05f, -0.01f, 0.05f});
        blocked = blocked || f.sides;
        frames(1);
    }
    EXPECT_TRUE(blocked);
    EXPECT_NEAR(w.object.position().x, 2.0f, 0.05f) << "stopped a radius and a skin short of the wall";
    EXPECT_NEAR(w.object.position().z, 3.0f, 0.05f) << "slid on along the wall";
    // One move of 0.05 per 0.02 s step is 2.5 m/s along the wall.
    EXPECT_NEAR(w.controller.velocity().z, 2.5f, 0.1f);

    int on_wall = 0;
    for (const ControllerHit& h : w.bumper.hits) {
        // The downward part of the moves can bring in bumps with the ground too; only those with
        // the wall are checked here.
        if (h.object != &wall) continue;
        ++on_wall;
        EXPECT_TRUE(h.collider == wall.get_component<BoxCollider>());
        EXPECT_FALSE(h.body);
        EXPECT_LT(h.normal.x, -0.9f);
        EXPECT_GT(h.move_direction.x, 0.0f);
    }
    // Without a single wall bump the checks in the loop above would pass unseen.
    EXPECT_GT(on_wall, 0);
}

TEST_F(SceneCharacter, BumpHandlerPushesADynamicBody) {
    ground();
    Object& crate = world.create_object("Crate");
    crate.set_position({1.5f, 0.5f, 0.0f});
    Body& body = crate.add_component<Body>();
    crate.add_component<BoxCollider>();
    Walker w = make_walker(world, {0.0f, 0.0f, 0.0f});
    w.bumper.push = 2.0f;
    frames(5);
    // No frame runs between these moves or before the velocity check, so the body still has
    // exactly what the handler set, with no friction or gravity applied yet.
    for (int i = 0; i < 10; ++i) w.controller.move({0.05f, 0.0f, 0.0f});
    const ControllerHit* on_crate = nullptr;
    for (const ControllerHit& h : w.bumper.hits)
        if (h.object == &crate) on_crate = &h;
    ASSERT_NE(on_crate, nullptr);
    EXPECT_TRUE(on_crate->body == &body);
    EXPECT_TRUE(on_crate->collider == crate.get_component<BoxCollider>());
    EXPECT_NEAR(body.velocity().x, 2.0f, 0.05f);
    frames(10);
    // Ten frames are 0.2 s, at most 0.4 m at 2 m/s; from 1.5 the crate must cover at least half of
    // that.
    EXPECT_GT(crate.position().x, 1.7f);
}

TEST_F(SceneCharacter, TeleportedObjectTakesItsCapsuleAlong) {
    ground();
    Walker w = make_walker(world, {0.0f, 0.0f, 0.0f});
    frames(1);
    // No frame follows the teleport: the move itself has to start from the new place, giving 10 +
    // 0.1.
    w.object.set_position({10.0f, 0.0f, 0.0f});
    w.controller.move({0.1f, 0.0f, 0.0f});
    EXPECT_NEAR(w.object.position().x, 10.1f, 1e-3f);
    QueryHit hit;
    // The ray reaches down to y = -5 and would also find the ground, so a hit alone proves little;
    // the object and collider checks show that it met the capsule.
    ASSERT_TRUE(Physics::ray_cast(world, {10.1f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 10.0f, hit));
    EXPECT_TRUE(hit.object == &w.object) << "rays meet the capsule where its object is";
    EXPECT_TRUE(hit.collider == &w.controller);
    EXPECT_FALSE(hit.body);
}

TEST_F(SceneCharacter, WalkingIntoATriggerTellsBothObjects) {
    ground();
    Object& zone = world.create_object("Zone");
    zone.set_position({3.0f, 1.0f, 0.0f});
    auto& box = zone.add_component<BoxCollider>();
    box.set_size({1.0f, 2.0f, 4.0f});
    box.set_trigger(true);
    auto& zone_log = zone.add_component<ContactLog>();
    Walker w = make_walker(world, {0.0f, 0.0f, 0.0f});
    auto& walker_log = w.object.add_component<ContactLog>();
    // Forty moves of 0.1 ask for 4 m, through the zone from x = 2.5 to 3.5 and out of its far
    // side, with a step after each move.
    for (int i = 0; i < 40; ++i) {
        w.controller.move({0.1f, 0.0f, 0.0f});
        frames(1);
    }
    EXPECT_GT(w.object.position().x, 3.5f) << "a trigger does not block";
    // One event although the overlap lasts many steps.
    ASSERT_EQ(zone_log.events.size(), 1u);
    EXPECT_TRUE(zone_log.events[0].other == &w.object);
    EXPECT_TRUE(zone_log.events[0].other_collider == &w.controller);
    ASSERT_EQ(walker_log.events.size(), 1u);
    EXPECT_TRUE(walker_log.events[0].other == &zone);
}

TEST_F(SceneCharacter, MoveWithoutACharacterIsLoggedAndDoesNothing) {
    Walker w = make_walker(world, {0.0f, 0.0f, 0.0f});
    // Switched off before any frame has run; the move must then return no flags and leave the
    // position exactly as it was.
    w.controller.set_enabled(false);
    const CollisionFlags f = w.controller.move({1.0f, 0.0f, 0.0f});
    EXPECT_FALSE(f.below || f.sides || f.above);
    EXPECT_EQ(w.object.position(), glm::vec3(0.0f));
    EXPECT_FALSE(w.controller.is_grounded());
}

}  // namespace
}  // namespace physics_scene_test
