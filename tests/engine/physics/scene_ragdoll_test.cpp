// Ragdolls from joints on nested bone bodies: kinematic bones follow their animated objects,
// switched dynamic they fall and the objects follow them; destruction and deactivation free
// every service handle.
#include <cmath>

#include "tests/engine/physics/scene_fixture.h"

namespace physics_scene_test {
namespace {

using SceneRagdoll = SceneFixture;

// The scene has four nested bone bodies and three joints. The head's joint names its partner by
// path, while the spine's and the thigh's leave it out and rely on the hierarchy. Positions are
// local, so the pelvis starts at 1, the spine at 1.3, the head at 1.8 and the thigh at 0.95, all
// clear of the ground, whose top is at 0. The bones start kinematic, and the root itself has no
// components.
const char* kRagdoll = R"({"objects": [
  {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
  {"name": "TZ_M Test", "children": [
    {"name": "Bip001 Pelvis", "position": [0, 1, 0], "components": [
      {"type": "Body", "isKinematic": true, "mass": 3},
      {"type": "CapsuleCollider", "radius": 0.15, "height": 0.4, "direction": 0}],
     "children": [
      {"name": "Bip001 Spine", "position": [0, 0.3, 0], "components": [
        {"type": "Body", "isKinematic": true, "mass": 3},
        {"type": "CapsuleCollider", "radius": 0.14, "height": 0.45, "center": [0, 0.2, 0]},
        {"type": "Joint", "swingLimit1": 30, "swingLimit2": 30, "twistLimit": 15}],
       "children": [
        {"name": "Bip001 Head", "position": [0, 0.5, 0], "components": [
          {"type": "Body", "isKinematic": true, "mass": 1},
          {"type": "SphereCollider", "radius": 0.12, "center": [0, 0.1, 0]},
          {"type": "Joint", "connectedBody": "TZ_M Test/Bip001 Pelvis/Bip001 Spine"}]}]},
      {"name": "Bip001 L Thigh", "position": [-0.1, -0.05, 0], "components": [
        {"type": "Body", "isKinematic": true, "mass": 2},
        {"type": "CapsuleCollider", "radius": 0.08, "height": 0.45, "center": [0, -0.22, 0]},
        {"type": "Joint", "jointType": "ball"}]}]}]}
]})";

// The tests pick bones by index: 0 pelvis, 1 spine, 2 head, 3 thigh. Index 0 must stay the pelvis,
// because the ragdoll test treats it as the one bone free to leave its place under the root.
constexpr const char* kBones[] = {"TZ_M Test/Bip001 Pelvis", "TZ_M Test/Bip001 Pelvis/Bip001 Spine",
                                  "TZ_M Test/Bip001 Pelvis/Bip001 Spine/Bip001 Head",
                                  "TZ_M Test/Bip001 Pelvis/Bip001 L Thigh"};

TEST_F(SceneRagdoll, KinematicBonesFollowTheirAnimatedObjects) {
    load(kRagdoll);
    EXPECT_EQ(physics().joint_count(), 3u);
    Object& root = find("TZ_M Test");
    Object& spine = find(kBones[1]);
    for (int i = 0; i < 30; ++i) {
        // Both the root and one bone inside the chain move before each frame, so the bodies have
        // to follow inherited motion as well as their own. The last pass has i = 29, which puts
        // the root at 0.58.
        root.set_position({0.02f * static_cast<float>(i), 0.0f, 0.0f});
        spine.set_local_euler_angles({10.0f * std::sin(0.2f * static_cast<float>(i)), 0.0f, 0.0f});
        frames(1);
    }
    for (const char* path : kBones) {
        SCOPED_TRACE(path);
        const Object& bone = find(path);
        const BodyPose p = physics().pose(bone.get_component<Body>()->body_id());
        EXPECT_LT(glm::distance(p.position, bone.position()), 1e-4f);
        // A quaternion and its negative describe the same rotation, so the dot product is compared
        // by size and not by sign.
        EXPECT_GT(std::abs(glm::dot(p.rotation, bone.rotation())), 0.99999f);
    }
    // The animation moved them, the bodies did not push them back.
    EXPECT_NEAR(find(kBones[0]).position().x, 0.58f, 1e-4f);
}

TEST_F(SceneRagdoll, SwitchedDynamicItFallsHeldTogetherAndItsObjectsFollow) {
    load(kRagdoll);
    Object& root = find("TZ_M Test");
    std::vector<glm::vec3> rest;
    // Local positions are noted before the switch. They are the offsets from bone to parent that
    // the joints have to keep.
    for (const char* path : kBones) rest.push_back(find(path).local_position());

    // The return value counts the bodies that changed over, not the bodies found. That is why the
    // repeated call gives 0.
    EXPECT_EQ(Body::set_ragdoll(root, true), 4);
    EXPECT_EQ(Body::set_ragdoll(root, true), 0) << "already dynamic";
    find(kBones[2]).get_component<Body>()->add_force({0.0f, 0.0f, 3000.0f});  // a head shot
    // This leaves enough frames for the fall, the push on the head and the settling, since the
    // checks below expect a body at rest.
    frames(200);

    const Object& pelvis = find(kBones[0]);
    EXPECT_LT(pelvis.position().y, 0.6f) << "it fell";
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(kBones[i]);
        const Object& bone = find(kBones[i]);
        const BodyPose p = physics().pose(bone.get_component<Body>()->body_id());
        EXPECT_LT(glm::distance(p.position, bone.position()), 1e-4f) << "the object follows its body";
        EXPECT_GT(std::abs(glm::dot(p.rotation, bone.rotation())), 0.9999f);
        EXPECT_GT(bone.position().y, 0.0f) << "on the ground, not through it";
        // The pelvis is left out because its parent is the root, which stays put while the pelvis
        // falls. The other bones hang from a bone, so their local position changes only if a joint
        // stretches.
        if (i > 0) {
            EXPECT_LT(glm::distance(bone.local_position(), rest[i]), 0.05f) << "the joint holds";
        }
    }
    // Either sign of rest will do, so the test doesn't depend on exactly when the solver puts the
    // body to sleep.
    EXPECT_TRUE(find(kBones[0]).get_component<Body>()->sleeping() ||
                glm::length(find(kBones[0]).get_component<Body>()->velocity()) < 0.2f);

    // Back to animation: kinematic again, where the ragdoll left them.
    const glm::vec3 lying = pelvis.position();
    EXPECT_EQ(Body::set_ragdoll(root, false), 4);
    frames(20);
    // After the switch back the objects lead again. As nothing animates them, the pelvis must
    // neither sink further nor jump back to its starting pose.
    EXPECT_LT(glm::distance(pelvis.position(), lying), 1e-4f);
}

TEST_F(SceneRagdoll, DestroyingAndDeactivatingFreesEveryServiceHandle) {
    load(kRagdoll);
    Object& walker = world.create_object("Walker");
    walker.set_position({5.0f, 0.0f, 0.0f});
    // The id is kept by value so that it can still be asked about once its component is gone.
    const CharacterId character = walker.add_component<CharacterController>().character_id();
    Object& root = find("TZ_M Test");
    EXPECT_EQ(physics().body_count(), 4u);
    EXPECT_EQ(physics().collider_count(), 6u) << "ground, four bones and the character's capsule";
    EXPECT_EQ(physics().joint_count(), 3u);

    root.set_active(false);
    EXPECT_EQ(physics().body_count(), 0u);
    // Deactivation takes effect without a frame. The four bone colliders go and two stay, the
    // ground's and the walker's.
    EXPECT_EQ(physics().collider_count(), 2u);
    EXPECT_EQ(physics().joint_count(), 0u);
    root.set_active(true);
    // Reactivation is checked only after a frame. The counts must return to exactly what they
    // were, with nothing doubled or left behind.
    frames(1);
    EXPECT_EQ(physics().body_count(), 4u);
    EXPECT_EQ(physics().collider_count(), 6u);
    EXPECT_EQ(physics().joint_count(), 3u);

    world.destroy(root);
    world.destroy(walker);
    frames(1);
    EXPECT_EQ(physics().body_count(), 0u);
    EXPECT_EQ(physics().collider_count(), 1u) << "the ground's";
    EXPECT_EQ(physics().joint_count(), 0u);
    // Asking about an id whose character was destroyed is allowed and answers false.
    EXPECT_FALSE(physics().valid(character));
    world.destroy(find("Ground"));
    frames(1);
    EXPECT_EQ(physics().collider_count(), 0u);
}

TEST_F(SceneRagdoll, ABoneBodyRemovedLeavesItsColliderToTheParentBone) {
    load(kRagdoll);
    Object& head = find(kBones[2]);
    Body& spine_body = *find(kBones[1]).get_component<Body>();
    // Only the Body component goes. The head object and its collider stay, so the collider has to
    // find a new owner further up the chain.
    world.destroy(*head.get_component<Body>());
    frames(2);
    EXPECT_EQ(head.get_component<SphereCollider>()->attached_body(), &spine_body);
    EXPECT_EQ(physics().joint_count(), 2u) << "the head's joint went with its body";
    EXPECT_EQ(physics().body_count(), 3u);
}

}  // namespace
}  // namespace physics_scene_test
