// Scene files with bodies and colliders: they load, simulate and settle; broken ones are clear
// content errors; the scene's gravity and layer settings apply; the testbed runs.
#include <cmath>

#include "tests/engine/physics/scene_fixture.h"

namespace physics_scene_test {
namespace {

using SceneLoad = SceneFixture;

// 33 points a side, 1 m apart, make a patch 32 m wide, and its offset of -16 is half of that. The
// fixed seed gives the same ground each run. The crate starts tilted and well above it, so it has
// to tumble before it rests.
const char* kCrateOnValley = R"({"objects": [
  {"name": "Settings", "components": [{"type": "PhysicsSettings", "gravity": [0, -10.44, 0]}]},
  {"name": "Patch Valley", "position": [-16, 0, -16], "components": [
    {"type": "MeshCollider", "shape": "terrain", "walkable": true,
     "terrain": {"columns": 33, "rows": 33, "cellSize": 1, "seed": 7, "amplitude": 1.0,
                 "featureSize": 8, "octaves": 2, "bowl": 2}}]},
  {"name": "Crate", "position": [0.3, 6, -0.4], "rotation": [20, 30, 10], "components": [
    {"type": "Body", "mass": 2, "constraints": ["none"]},
    {"type": "BoxCollider", "size": [1, 1, 1]}]}
]})";

// Follows one crate from scene text to rest: first the counts and gravity that the load produced,
// then the fall, then the resting height against the terrain, and last that body and object agree
// on the pose.
TEST_F(SceneLoad, CrateFallsOntoTheTerrainAndRestsThereWithItsObject) {
    load(kCrateOnValley);
    Object& crate = find("Crate");
    Body& body = get<Body>("Crate");
    const MeshCollider& valley = get<MeshCollider>("Patch Valley");
    EXPECT_EQ(physics().body_count(), 1u);
    // The crate's box and the terrain; the terrain has no body, so the body count stays at one.
    EXPECT_EQ(physics().collider_count(), 2u);
    EXPECT_FLOAT_EQ(physics().gravity().y, -10.44f);

    // After 0.2 s of free fall the speed is about 10.44 * 0.2 = 2.1 m/s, well past the 1 m/s asked
    // for below.
    frames(10);
    EXPECT_LT(crate.position().y, 6.0f) << "the object follows its falling body";
    EXPECT_LT(body.velocity().y, -1.0f);

    frames(250);
    // The ground is uneven, so the height is taken under the place where the crate ended up, not
    // where it was dropped.
    const float ground = valley.terrain_height_at(crate.position());
    EXPECT_TRUE(std::isfinite(ground));
    // Resting on a corner, an edge or a face: its centre is 0.5 to 0.87 m above the ground.
    EXPECT_GT(crate.position().y - ground, 0.4f);
    EXPECT_LT(crate.position().y - ground, 0.95f);
    EXPECT_LT(glm::length(body.velocity()), 0.05f);
    const BodyPose pose = physics().pose(body.body_id());
    EXPECT_NEAR(glm::distance(pose.position, crate.position()), 0.0f, 1e-4f);
    // A quaternion and its negative are the same rotation, so the dot product may be near 1 or -1;
    // hence the absolute value.
    EXPECT_GT(std::abs(glm::dot(pose.rotation, crate.rotation())), 0.9999f);
}

TEST_F(SceneLoad, TestbedSceneLoadsAndItsBodiesSettle) {
    ContentLibrary shipped(ContentLibrary::default_root());
    // The world is given a pointer to this local library, so the library has to stay alive while
    // the world loads from it.
    world.set_content(&shipped);
    ASSERT_TRUE(world.load_scene("PhysicsTestbed"));
    ASSERT_GT(physics().body_count(), 11u);
    ASSERT_GT(physics().joint_count(), 0u);
    frames(200);
    const MeshCollider& valley = get<MeshCollider>("Patch Valley");
    for (Body* b : world.find_components<Body>()) {
        // Kinematic bodies do not fall, so their height says nothing about whether the ground
        // holds.
        if (b->is_kinematic()) continue;
        // Each body is measured against the terrain below its own position, with 5 cm allowed for
        // sinking in.
        const glm::vec3 p = b->object().position();
        EXPECT_GT(p.y, valley.terrain_height_at(p) - 0.05f)
            << b->object().name() << " fell through the ground";
    }
    EXPECT_FALSE(Physics::walkable_triangles(world).indices.empty());
}

// One row per broken component. The path and message are matched separately, so a case fails if
// the error is right but points at the wrong key.
struct BrokenCase {
    const char* label;
    const char* component;  // JSON of one component
    const char* path;       // JSON path of the error, below the component
    const char* message;    // part of the message
};

class BrokenSceneFile : public SceneFixture, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenSceneFile, IsAClearContentErrorAndLeavesNothing) {
    const BrokenCase& c = GetParam();
    // A valid Body comes first, which puts the broken component at index 1 of the path below. It
    // also means there is something good to clean up: the failed load must not leave that Body or
    // its object behind.
    const std::string text =
        std::string(R"({"objects": [{"name": "Thing", "components": [{"type": "Body"}, )") + c.component +
        "]}]}";
    const std::vector<ContentError> errors = load_errors(text);
    // Exactly one error: a single mistake must not set off follow-up errors. It is an assert
    // because the first entry is read next.
    ASSERT_EQ(errors.size(), 1u) << c.label;
    EXPECT_EQ(errors[0].path, std::string("/objects/0/components/1") + c.path) << c.label;
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].to_string();
    EXPECT_EQ(world.object_count(), 0u);
    EXPECT_EQ(physics().body_count() + physics().collider_count(), 0u);
}

// Paths go down to the exact element where there is one: in the pair [1, 32] the 32 is
// /ignoredLayerPairs/0/1, and the index 3 in [0, 1, 3] is /mesh/indices/2, as three vertices allow
// only 0 to 2. A 3 x 3 terrain needs 9 heights.
const BrokenCase kBroken[] = {
    {"zero radius", R"({"type": "SphereCollider", "radius": 0})", "/radius", "above 0"},
    {"layer out of range", R"({"type": "BoxCollider", "layer": 40})", "/layer", "0..31"},
    {"capsule axis", R"({"type": "CapsuleCollider", "direction": 3})", "/direction", "0 (x), 1 (y) or 2 (z)"},
    {"negative box size", R"({"type": "BoxCollider", "size": [1, -1, 1]})", "/size", "above 0"},
    {"unknown shape", R"({"type": "MeshCollider", "shape": "torus"})", "/shape", "\"terrain\""},
    {"short heights", R"({"type": "MeshCollider", "shape": "terrain",
       "terrain": {"columns": 3, "rows": 3, "heights": [0, 1, 2]}})",
     "/terrain", "needs 9 heights, got 3"},
    {"unknown terrain key", R"({"type": "MeshCollider", "terrain": {"colums": 3}})", "/terrain/colums",
     "unknown key 'colums'"},
    {"mesh index out of range", R"({"type": "MeshCollider", "shape": "triangles",
       "mesh": {"vertices": [[0, 0, 0], [1, 0, 0], [0, 0, 1]], "indices": [0, 1, 3]}})",
     "/mesh/indices/2", "not one of the 3 vertices"},
    {"joint type", R"({"type": "Joint", "jointType": "hinge"})", "/jointType", "\"coneTwist\" or \"ball\""},
    {"joint limit", R"({"type": "Joint", "twistLimit": 200})", "/twistLimit", "0 to 180"},
    {"joint to nothing", R"({"type": "Joint", "connectedBody": "Nowhere"})", "/connectedBody", "no object"},
    {"controller slope", R"({"type": "CharacterController", "slopeLimit": 95})", "/slopeLimit", "0 to 90"},
    {"settings pairs", R"({"type": "PhysicsSettings", "ignoredLayerPairs": [[1, 32]]})",
     "/ignoredLayerPairs/0/1", "0..31"},
};
INSTANTIATE_TEST_SUITE_P(Cases, BrokenSceneFile, testing::ValuesIn(kBroken));

// Checks each value on its way down: the component's own fields, then mass and constraints as the
// physics world holds them, then the motion that results.
TEST_F(SceneLoad, BodyFieldsAreReadAndAppliedAndConstraintNamesCombine) {
    load(R"({"objects": [{"name": "Ball", "position": [0, 5, 0], "components": [
      {"type": "Body", "mass": 0.2, "useGravity": false, "velocity": [1, 0, 0],
       "constraints": ["positionY", "rotation"], "ccdRadius": 0.04, "sweepRadius": 0.01,
       "sweepPoint": [0, 0, 0.4]},
      {"type": "SphereCollider", "radius": 0.05}]}]})");
    Body& b = get<Body>("Ball");
    EXPECT_FLOAT_EQ(b.mass(), 0.2f);
    EXPECT_FALSE(b.use_gravity());
    EXPECT_EQ(b.constraints(), Freeze::position_y | Freeze::rotation);
    EXPECT_FLOAT_EQ(physics().mass(b.body_id()), 0.2f);
    EXPECT_EQ(physics().constraints(b.body_id()), Freeze::position_y | Freeze::rotation);
    // 50 steps of 0.02 s are 1 s, so 1 m/s along x gives x = 1. The height stays at 5, with
    // gravity off and y frozen.
    frames(50);
    EXPECT_NEAR(find("Ball").position().x, 1.0f, 1e-3f);
    EXPECT_NEAR(find("Ball").position().y, 5.0f, 1e-5f);
}

TEST_F(SceneLoad, OneForceOnceGivesForceOverMassTimesTheStep) {
    // DESIGN: 840 N once on a 0.2 kg arrow is 84 m/s after the next fixed step.
    Object& arrow = world.create_object("Arrow");
    Body& body = arrow.add_component<Body>();
    body.set_mass(0.2f);
    // Leaves the push as the one thing that changes the velocity.
    body.set_use_gravity(false);
    body.add_force({0.0f, 0.0f, 840.0f});
    frames(1);
    EXPECT_NEAR(body.velocity().z, 84.0f, 1e-3f);
    // A force that stayed on would give 168 m/s after this second step.
    frames(1);
    EXPECT_NEAR(body.velocity().z, 84.0f, 1e-3f) << "a force is applied once";
}

// Two balls above one floor differ only in layer and place, so whether each is held shows the
// layer pair at work. Afterwards the settings are taken away, and gravity and pairs must return to
// the defaults.
TEST_F(SceneLoad, SettingsGiveGravityAndLayerPairsAndASceneWithoutThemGetsTheDefaults) {
    load(R"({"objects": [
      {"name": "Settings", "components": [{"type": "PhysicsSettings", "gravity": [0, -1, 0],
        "ignoredLayerPairs": [[3, 4]]}]},
      {"name": "Floor", "position": [0, -0.5, 0], "components": [
        {"type": "BoxCollider", "size": [20, 1, 20], "layer": 3}]},
      {"name": "Ghost", "position": [0, 1, 0], "components": [
        {"type": "Body"}, {"type": "SphereCollider", "radius": 0.25, "layer": 4}]},
      {"name": "Ball", "position": [2, 1, 0], "components": [
        {"type": "Body"}, {"type": "SphereCollider", "radius": 0.25, "layer": 5}]}
    ]})");
    // Unlike the default of -10.44, so this value can only come from the scene's settings.
    EXPECT_FLOAT_EQ(physics().gravity().y, -1.0f);
    frames(200);  // 4 s under 1 m/s²: 8 m of fall unless something holds it
    // Free fall from y = 1 would end near -7; the floor's top is at y = 0, where the other ball
    // rests at its radius of 0.25.
    EXPECT_LT(find("Ghost").position().y, -3.0f) << "layers 3 and 4 do not touch";
    EXPECT_NEAR(find("Ball").position().y, 0.25f, 0.05f) << "layers 3 and 5 do";

    // Null stands for a scene without settings. It must also clear the ignored pair left by the
    // earlier scene, not just reset gravity.
    system.apply_settings(nullptr);
    EXPECT_FLOAT_EQ(physics().gravity().y, PhysicsSystem::default_gravity.y);
    EXPECT_FLOAT_EQ(PhysicsSystem::default_gravity.y, -10.44f);
    EXPECT_TRUE(physics().layers_collide(3, 4));
}

}  // namespace
}  // namespace physics_scene_test
