// Contact-enter events on scene objects: both sides once, the body's object as `other_body`,
// swept arrows through thin moving bones, and handlers that remove bodies and colliders.
#include <cmath>

#include "tests/engine/physics/scene_fixture.h"

namespace physics_scene_test {
namespace {

using SceneContacts = SceneFixture;

Object& falling_ball(World& world, const char* name, glm::vec3 at, float radius = 0.25f) {
    Object& o = world.create_object(name);
    o.set_position(at);
    o.add_component<Body>();
    o.add_component<SphereCollider>().set_radius(radius);
    o.add_component<ContactLog>();
    return o;
}

TEST_F(SceneContacts, EnterReachesBothObjectsOnceWithTheOtherSide) {
    Object& g = ground();
    auto& ground_log = g.add_component<ContactLog>();
    Object& ball = falling_ball(world, "Ball", {0.0f, 2.0f, 0.0f});
    frames(100);  // falls, lands, rests: still one enter each

    auto& ball_log = *ball.get_component<ContactLog>();
    ASSERT_EQ(ball_log.events.size(), 1u);
    ASSERT_EQ(ground_log.events.size(), 1u);
    const ContactEvent& to_ball = ball_log.events[0];
    EXPECT_TRUE(to_ball.other == &g);
    EXPECT_TRUE(to_ball.other_body == &g) << "a static collider is its own body object";
    EXPECT_TRUE(to_ball.other_collider == g.get_component<BoxCollider>());
    EXPECT_GT(to_ball.normal.y, 0.9f) << "from the other side towards this one";
    EXPECT_NEAR(to_ball.point.y, 0.0f, 0.1f);
    // Other minus own, before the step: the ball fell 1.75 m, so it met the ground at ~6 m/s.
    EXPECT_GT(to_ball.relative_velocity.y, 5.0f);
    EXPECT_LT(to_ball.relative_velocity.y, 6.5f);
    const ContactEvent& to_ground = ground_log.events[0];
    EXPECT_TRUE(to_ground.other == &ball);
    EXPECT_TRUE(to_ground.other_body == &ball);
    EXPECT_LT(to_ground.normal.y, -0.9f);
    EXPECT_FLOAT_EQ(to_ground.relative_velocity.y, -to_ball.relative_velocity.y);
}

TEST_F(SceneContacts, ColliderBelowABodyOnAnAncestorNamesTheAncestorAsOtherBody) {
    load(R"({"objects": [{"name": "Zombie", "components": [{"type": "Body", "isKinematic": true}],
      "children": [{"name": "Bip001", "position": [0, 1, 0], "children": [
        {"name": "Bip001 Head", "position": [0, 0.7, 0], "components": [
          {"type": "SphereCollider", "radius": 0.1}, {"type": "ContactLog"}]}]}]}]})");
    Object& zombie = find("Zombie");
    Object& head = find("Zombie/Bip001/Bip001 Head");
    const auto* head_collider = head.get_component<SphereCollider>();
    ASSERT_TRUE(head_collider->attached_body() == zombie.get_component<Body>());
    EXPECT_EQ(physics().collider_info(head_collider->collider_id()).body,
              zombie.get_component<Body>()->body_id());

    Object& ball = falling_ball(world, "Ball", {0.0f, 2.6f, 0.0f}, 0.05f);
    frames(40);
    auto& ball_log = *ball.get_component<ContactLog>();
    ASSERT_EQ(ball_log.events.size(), 1u);
    EXPECT_TRUE(ball_log.events[0].other == &head);
    EXPECT_TRUE(ball_log.events[0].other_body == &zombie);
    EXPECT_TRUE(ball_log.events[0].other_collider == head_collider);
    EXPECT_EQ(head.get_component<ContactLog>()->count_with(ball), 1);
    EXPECT_TRUE(zombie.get_component<ContactLog>() == nullptr);
}

/// An arrow as the game makes it: a collider without response on the template, a body added
/// at the release, a sweep of its tip and one push of `power`.
Object& release_arrow(World& world, glm::vec3 at, glm::vec3 direction, float power) {
    Object& arrow = world.create_object("Arrow(Clone)");
    arrow.set_position(at);
    arrow.set_forward(direction);
    auto& box = arrow.add_component<BoxCollider>();
    box.set_size({0.02f, 0.02f, 0.8f});
    box.set_no_response(true);
    arrow.add_component<ContactLog>();
    Body& body = arrow.add_component<Body>();
    body.set_mass(0.2f);
    body.set_sweep(0.01f, {0.0f, 0.0f, 0.4f});
    body.add_force(glm::normalize(direction) * power);
    return arrow;
}

TEST_F(SceneContacts, FullPowerArrowHitsAThinBoneOnAMovingKinematicBoneEveryTime) {
    struct Shot {
        float distance;  // m to the bone
        float offset;    // m sideways from the bone's axis at the crossing (bone radius 0.05)
    };
    const Shot shots[] = {{3.0f, 0.0f},    {5.3f, 0.03f},  {7.7f, -0.03f},  {10.1f, 0.04f},
                          {12.4f, -0.04f}, {15.0f, 0.02f}, {18.9f, -0.01f}, {24.2f, 0.035f}};
    for (const Shot& s : shots) {
        SCOPED_TRACE(testing::Message() << "bone at " << s.distance << " m, " << s.offset << " m off");
        // Where the tip crosses x = distance: flight time from the step the push lands on.
        const float speed = 840.0f / 0.2f * 0.02f;
        const float t = (s.distance - 0.4f) / speed + 0.02f;
        const float drop = 0.5f * 10.44f * t * t;
        // A vertical 0.1 m bone, 0.3 m tall, rising at 1 m/s so that it is level with the arrow then.
        Object& bone = world.create_object("Bip001 Head");
        bone.set_position({s.distance, 1.5f - drop - t * 1.0f, s.offset});
        Body& bone_body = bone.add_component<Body>();
        bone_body.set_kinematic(true);
        bone.add_component<CapsuleCollider>().set_radius(0.05f);
        bone.get_component<CapsuleCollider>()->set_height(0.3f);
        auto& bone_log = bone.add_component<ContactLog>();

        Object& arrow = release_arrow(world, {0.0f, 1.5f, 0.0f}, {1.0f, 0.0f, 0.0f}, 840.0f);
        for (int i = 0; i < 30; ++i) {
            bone.set_position(bone.position() + glm::vec3(0.0f, 0.02f, 0.0f));
            frames(1);
        }
        EXPECT_EQ(arrow.get_component<ContactLog>()->count_with(bone), 1);
        EXPECT_EQ(bone_log.count_with(arrow), 1);
        EXPECT_GT(arrow.position().x, s.distance + 1.0f) << "no response: the arrow flies on";
        world.destroy(arrow);
        world.destroy(bone);
        frames(1);
    }
    EXPECT_EQ(physics().body_count(), 0u);
    EXPECT_EQ(physics().collider_count(), 0u);
}

/// Sticks its arrow in what it hits: stops it and removes body and collider, as a hit on a
/// score object does, either at the end of the frame or at once.
class Sticker : public Behaviour {
public:
    bool at_once = false;
    int hits = 0;
    void on_contact_enter(const ContactEvent& e) override {
        if (!e.other || e.other->name() != "Target") return;
        ++hits;
        Body* body = object().get_component<Body>();
        Collider* box = object().get_component<BoxCollider>();
        if (!body || !box) return;
        body->set_velocity(glm::vec3(0.0f));
        if (at_once) {
            body->set_enabled(false);
            box->set_enabled(false);
        }
        world().destroy(*body);
        world().destroy(*box);
    }
};

class RemovedMidContact : public SceneFixture, public testing::WithParamInterface<bool> {};

TEST_P(RemovedMidContact, BodyAddedAtReleaseAndRemovedInTheHandlerIsSafe) {
    Object& target = world.create_object("Target");
    target.set_position({10.0f, 1.5f, 0.0f});
    target.add_component<BoxCollider>().set_size({1.0f, 3.0f, 3.0f});
    auto& target_log = target.add_component<ContactLog>();

    Object& arrow = release_arrow(world, {0.0f, 1.5f, 0.0f}, {1.0f, 0.0f, 0.0f}, 840.0f);
    auto& sticker = arrow.add_component<Sticker>();
    sticker.at_once = GetParam();
    frames(12);
    ASSERT_EQ(sticker.hits, 1);
    EXPECT_EQ(target_log.count_with(arrow), 1);
    EXPECT_TRUE(arrow.get_component<Body>() == nullptr);
    EXPECT_EQ(physics().body_count(), 0u);
    EXPECT_EQ(physics().collider_count(), 1u) << "only the target's";

    const glm::vec3 stuck = arrow.position();
    EXPECT_GT(stuck.x, 9.5f - 0.4f);
    EXPECT_LT(stuck.x, 10.5f + 1.7f);
    frames(20);
    EXPECT_EQ(arrow.position(), stuck) << "no body: it stays where it stuck";
    EXPECT_EQ(target_log.events.size(), 1u);
}
INSTANTIATE_TEST_SUITE_P(EndOfFrameOrAtOnce, RemovedMidContact, testing::Bool());

/// Switches the other side's collider off when touched.
class SwitchOther : public Behaviour {
public:
    int heard = 0;
    void on_contact_enter(const ContactEvent& e) override {
        ++heard;
        if (auto* c = ref_cast<Collider>(e.other_collider).get()) c->set_enabled(false);
    }
};

// Code that sets a shape each step to the value it already has (a character standing up from a
// crouch it never took) must not restart the collider's contacts: still one enter.
TEST_F(SceneContacts, SettingAShapeToTheValueItHasKeepsItsContacts) {
    Object& g = ground();
    auto& ground_log = g.add_component<ContactLog>();
    Object& ball = falling_ball(world, "Ball", {0.0f, 1.0f, 0.0f});
    Object& capsule = world.create_object("Capsule");
    capsule.set_position({2.0f, 1.0f, 0.0f});
    capsule.add_component<Body>();
    auto& shape = capsule.add_component<CapsuleCollider>();
    shape.set_radius(0.3f);
    shape.set_height(1.2f);
    Object& crate = world.create_object("Crate");
    crate.set_position({-2.0f, 1.0f, 0.0f});
    crate.add_component<Body>();
    auto& box = crate.add_component<BoxCollider>();
    box.set_size({0.5f, 0.5f, 0.5f});
    for (int i = 0; i < 80; ++i) {
        auto& sphere = *ball.get_component<SphereCollider>();
        sphere.set_radius(sphere.radius());
        sphere.set_center(sphere.center());
        shape.set_height(shape.height());
        shape.set_radius(shape.radius());
        shape.set_direction(shape.direction());
        shape.set_center(shape.center());
        box.set_size(box.size());
        frames(1);
    }
    EXPECT_EQ(ground_log.count_with(ball), 1);
    EXPECT_EQ(ground_log.count_with(capsule), 1);
    EXPECT_EQ(ground_log.count_with(crate), 1);
    // A real change still rebuilds the shape: the capsule, halved, drops and lands again.
    shape.set_height(0.6f);
    frames(60);
    EXPECT_EQ(ground_log.count_with(capsule), 2);
}

TEST_F(SceneContacts, AColliderSwitchedOffByTheFirstHandlerHearsNothing) {
    Object& g = ground();
    auto& on_ground = g.add_component<SwitchOther>();
    Object& ball = falling_ball(world, "Ball", {0.0f, 1.0f, 0.0f});
    auto& on_ball = ball.add_component<SwitchOther>();
    frames(60);
    EXPECT_EQ(on_ground.heard + on_ball.heard, 1);
    // Whichever side was switched off is gone from the world; the other still stands.
    EXPECT_EQ(physics().collider_count(), 1u);
}

TEST_F(SceneContacts, KinematicBodyMovedThroughATriggerEntersOnce) {
    Object& zone = world.create_object("Zone");
    zone.set_position({5.0f, 0.0f, 0.0f});
    auto& box = zone.add_component<BoxCollider>();
    box.set_size({1.0f, 1.0f, 1.0f});
    box.set_trigger(true);
    auto& zone_log = zone.add_component<ContactLog>();
    Object& mover = world.create_object("Mover");
    mover.add_component<Body>().set_kinematic(true);
    mover.add_component<SphereCollider>().set_radius(0.2f);
    for (int i = 0; i < 100; ++i) {
        mover.set_position({0.1f * static_cast<float>(i), 0.0f, 0.0f});
        frames(1);
    }
    EXPECT_EQ(zone_log.count_with(mover), 1);
}

// The arrow leaves from inside the archer's capsule: without the ignored pair its first contact
// is the archer himself. With it, the archer is never touched and the zombie still is.
TEST_F(SceneContacts, AnArrowIgnoringItsArcherNeverTouchesHimAndStillHitsTheRest) {
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "ignored" : "not ignored");
        Object& archer = world.create_object("sd_Archer");
        archer.add_component<Body>().set_constraints(Freeze::rotation);
        archer.add_component<CapsuleCollider>().set_radius(0.3f);
        archer.get_component<CapsuleCollider>()->set_height(1.8f);
        archer.get_component<CapsuleCollider>()->set_center({0.0f, 0.9f, 0.0f});
        auto& archer_log = archer.add_component<ContactLog>();
        Object& zombie = world.create_object("Zombie");
        zombie.set_position({8.0f, 1.0f, 0.0f});
        zombie.add_component<Body>().set_kinematic(true);
        zombie.add_component<BoxCollider>().set_size({0.5f, 3.0f, 0.5f});

        Object& arrow = world.create_object("Arrow(Clone)");
        arrow.set_position({0.0f, 1.5f, 0.0f});
        arrow.set_forward({1.0f, 0.0f, 0.0f});
        auto& box = arrow.add_component<BoxCollider>();
        box.set_size({0.02f, 0.02f, 0.8f});
        box.set_no_response(true);
        auto& arrow_log = arrow.add_component<ContactLog>();
        Body& body = arrow.add_component<Body>();
        if (ignore) body.ignore_collisions_with(archer);
        body.set_mass(0.2f);
        body.set_sweep(0.01f, {0.0f, 0.0f, 0.4f});
        body.add_force({420.0f, 0.0f, 0.0f});
        frames(30);

        EXPECT_EQ(arrow_log.count_with(archer) > 0, !ignore);
        EXPECT_EQ(archer_log.count_with(arrow) > 0, !ignore);
        EXPECT_EQ(arrow_log.count_with(zombie), 1);
        if (ignore) {
            EXPECT_FALSE(physics().bodies_collide(body.body_id(), archer.get_component<Body>()->body_id()));
        }
        world.destroy(arrow);
        world.destroy(zombie);
        world.destroy(archer);
        frames(1);
    }
}

}  // namespace
}  // namespace physics_scene_test
