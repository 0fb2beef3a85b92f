// Queries from game code, the shared terrain heights, the walkable triangles, and poses,
// scales and hierarchy changes reaching the service.
#include <cmath>
#include <random>

#include "tests/engine/physics/scene_fixture.h"

namespace physics_scene_test {
namespace {

using SceneQueries = SceneFixture;

// Everything sits at height 1.3 on the z axis, so one ray along +z from the origin meets the parts
// in a known order: the trigger Zone at 4.75 (5 minus half of 0.5), the spine capsule at 9.85 and
// the cylinder at 19.5. The zombie's Body is on the parent while its only collider is on the child
// bone, which lets the tests tell the object hit from the object that owns the body. Score10 and
// Zone have no Body at all.
const char* kTargets = R"({"objects": [
  {"name": "Zombie", "position": [0, 0, 10], "components": [{"type": "Body", "isKinematic": true}],
   "children": [{"name": "Bip001 Spine", "position": [0, 1.3, 0], "components": [
     {"type": "CapsuleCollider", "radius": 0.15, "height": 0.5}]}]},
  {"name": "Score10", "position": [0, 1.3, 20], "components": [
    {"type": "MeshCollider", "shape": "cylinder", "radius": 0.5, "height": 0.1, "segments": 24}]},
  {"name": "Zone", "position": [0, 1.3, 5], "components": [
    {"type": "BoxCollider", "size": [2, 2, 0.5], "isTrigger": true}]}
]})";

TEST_F(SceneQueries, RayCastNamesTheObjectItsBodyAndTheDistance) {
    load(kTargets);
    Object& spine = find("Zombie/Bip001 Spine");
    QueryHit hit;
    // No filter is passed here, so the nearest collider of either kind wins. That is the Zone's
    // front face, about five metres ahead of the capsule.
    ASSERT_TRUE(Physics::ray_cast(world, {0.0f, 1.3f, 0.0f}, {0.0f, 0.0f, 1.0f}, 100.0f, hit));
    EXPECT_TRUE(hit.object == &find("Zone")) << "triggers count unless filtered";
    EXPECT_TRUE(hit.trigger);
    QueryFilter solid;
    // With triggers left out the same ray goes on through the Zone to the capsule behind it. The
    // same hit variable is passed again, so the checks below also show that the old result was
    // replaced.
    solid.include_triggers = false;
    ASSERT_TRUE(Physics::ray_cast(world, {0.0f, 1.3f, 0.0f}, {0.0f, 0.0f, 1.0f}, 100.0f, hit, solid));
    EXPECT_TRUE(hit.object == &spine);
    EXPECT_TRUE(hit.body_object == &find("Zombie"));
    EXPECT_TRUE(hit.body == find("Zombie").get_component<Body>());
    EXPECT_TRUE(hit.collider == spine.get_component<CapsuleCollider>());
    // The capsule's axis stands upright at z = 10 and the ray meets it at mid-height, so the
    // distance is 10 minus the radius and the normal points straight back along the ray.
    EXPECT_NEAR(hit.distance, 10.0f - 0.15f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);

    // Past the zombie, behind it: the score cylinder, its own body object.
    ASSERT_TRUE(Physics::ray_cast(world, {0.0f, 1.3f, 12.0f}, {0.0f, 0.0f, 1.0f}, 100.0f, hit, solid));
    EXPECT_TRUE(hit.object == &find("Score10"));
    // Without a Body on the object or above it, body_object falls back to the collider's own
    // object while body stays null. Game code can therefore read body_object after a hit, but must
    // test body before using it.
    EXPECT_TRUE(hit.body_object == &find("Score10"));
    EXPECT_FALSE(hit.body);
    // The tolerance is wider than for the capsule because a round side built from 24 flat segments
    // lies slightly inside the true circle: at most 0.5 * (1 - cos 7.5°), about 0.004.
    EXPECT_NEAR(hit.distance, 8.0f - 0.5f, 0.02f);
    // Looking back from z = 12, the capsule's rear surface is at 10.15, which is 1.85 away. The
    // maximum distance of 1 must therefore turn this into a miss.
    EXPECT_FALSE(Physics::ray_cast(world, {0.0f, 1.3f, 12.0f}, {0.0f, 0.0f, -1.0f}, 1.0f, hit, solid));
}

TEST_F(SceneQueries, SphereOverlapListsInTheOrderMadeAndSkipsNothingTouching) {
    load(kTargets);
    // The sphere reaches from z = 4.9 to 10.1. The Zone's surface is 2.25 away and the capsule's
    // 2.35, so both are inside 2.6 and the Zone is the nearer. The spine still comes first, which
    // shows that the list follows creation and not distance.
    std::vector<QueryHit> hits = Physics::sphere_overlap(world, {0.0f, 1.3f, 7.5f}, 2.6f);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_TRUE(hits[0].object == &find("Zombie/Bip001 Spine"));
    EXPECT_TRUE(hits[1].object == &find("Zone"));
    EXPECT_TRUE(hits[1].trigger);
    EXPECT_TRUE(Physics::sphere_overlap(world, {0.0f, 1.3f, 30.0f}, 1.0f).empty());

    QueryHit hit;
    // The cast starts beyond the zombie and the Zone, so the cylinder is the one target ahead of
    // it.
    ASSERT_TRUE(Physics::sphere_cast(world, {0.0f, 1.3f, 12.0f}, 0.2f, {0.0f, 0.0f, 1.0f}, 20.0f, hit));
    EXPECT_TRUE(hit.object == &find("Score10"));
}

// No frame runs anywhere in this test. Each query has to see components added since the last step,
// or code that spawns an object and probes for it in the same frame would miss it.
TEST_F(SceneQueries, BodiesAndCollidersMadeThisFrameAreFoundAtOnce) {
    Object& crate = world.create_object("Crate");
    crate.set_position({0.0f, 0.0f, 3.0f});
    crate.add_component<BoxCollider>();
    QueryHit hit;
    ASSERT_TRUE(Physics::ray_cast(world, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 10.0f, hit));
    EXPECT_TRUE(hit.object == &crate);
    EXPECT_FALSE(hit.body);
    // The collider was made first and stood alone. Adding a Body to the same object afterwards
    // must re-attach that existing collider, again before any step, so the next hit carries the
    // new body.
    Body& body = crate.add_component<Body>();
    ASSERT_TRUE(Physics::ray_cast(world, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 10.0f, hit));
    EXPECT_TRUE(hit.body == &body) << "the static collider joined its new body";
}

TEST_F(SceneQueries, MovedObjectsReachTheQueriesAtTheNextStepOrOnSync) {
    Object& wall = world.create_object("Wall");
    wall.set_position({0.0f, 0.0f, 5.0f});
    wall.add_component<BoxCollider>().set_size({4.0f, 4.0f, 1.0f});
    QueryHit hit;
    ASSERT_TRUE(Physics::ray_cast(world, {}, {0.0f, 0.0f, 1.0f}, 20.0f, hit));
    // The wall is 1 thick and centred at z = 5, so its front face is at 4.5.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    wall.set_position({0.0f, 0.0f, 8.0f});
    // Moving an object doesn't by itself promise that queries see the new pose. Code that needs it
    // within the same frame calls this first; otherwise the next step brings the change over, as
    // the scale change below shows.
    system.sync_transforms();
    ASSERT_TRUE(Physics::ray_cast(world, {}, {0.0f, 0.0f, 1.0f}, 20.0f, hit));
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
    wall.set_local_scale({1.0f, 1.0f, 3.0f});  // 3 m thick now
    frames(1);
    ASSERT_TRUE(Physics::ray_cast(world, {}, {0.0f, 0.0f, 1.0f}, 20.0f, hit));
    // Scale multiplies the box's own size: a thickness of 1 times 3 puts the front face 1.5 ahead
    // of the centre, at 8 - 1.5.
    EXPECT_NEAR(hit.distance, 6.5f, 1e-3f);
}

TEST_F(SceneQueries, ShapeChangesRebuildTheColliderAndABadShapeCanBeMended) {
    Object& archer = world.create_object("sd_Archer");
    // All motion is frozen so that gravity can't shift the archer during the frame below. The
    // expected heights then depend on the capsule's shape alone.
    archer.add_component<Body>().set_constraints(Freeze::all);
    auto& capsule = archer.add_component<CapsuleCollider>();
    capsule.set_center({0.0f, 0.9f, 0.0f});
    capsule.set_height(1.8f);
    capsule.set_radius(0.3f);
    QueryHit hit;
    ASSERT_TRUE(Physics::ray_cast(world, {0.0f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 10.0f, hit));
    // The top of the capsule is its centre plus half its height, 0.9 + 0.9. After the crouch it is
    // 0.45 + 0.45, so the feet stay at 0 in both poses.
    EXPECT_NEAR(hit.point.y, 1.8f, 1e-3f);
    // Crouching: half the height, half the centre.
    capsule.set_height(0.9f);
    capsule.set_center({0.0f, 0.45f, 0.0f});
    frames(1);
    ASSERT_TRUE(Physics::ray_cast(world, {0.0f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 10.0f, hit));
    EXPECT_NEAR(hit.point.y, 0.9f, 1e-3f);

    Object& post = world.create_object("Post");
    post.set_position({3.0f, 0.0f, 0.0f});
    auto& mesh = post.add_component<MeshCollider>();
    mesh.set_triangles({{0, 0, 0}, {1, 0, 0}}, {0, 1, 2});  // logged: index 2 is no vertex
    // A rejected shape leaves the component on its object with an empty collider id, so callers
    // should test the id before handing it to the service.
    EXPECT_FALSE(mesh.collider_id());
    // The second call replaces the bad triangle list and brings the collider into being with no
    // frame in between. The vertices are wound so that the face looks up, towards the ray that
    // comes down on it, and the point under the post's origin lies inside the triangle.
    mesh.set_triangles({{-1, 1, -1}, {-1, 1, 1}, {1, 1, 0}}, {0, 1, 2});
    ASSERT_TRUE(mesh.collider_id());
    ASSERT_TRUE(Physics::ray_cast(world, {3.0f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 10.0f, hit));
    EXPECT_TRUE(hit.object == &post);
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-4f);
}

TEST_F(SceneQueries, AHitBoxAnimatedBelowItsBodyIsWhereItsObjectIs) {
    Object& zombie = world.create_object("Zombie");
    // The body stays on the root, which never moves here. Only the bone below it is animated, so
    // the collider's offset within its body has to be refreshed each frame, not just the body's
    // pose.
    zombie.add_component<Body>().set_kinematic(true);
    Object& hand = world.create_object("Bip001 R Hand", &zombie);
    hand.add_component<SphereCollider>().set_radius(0.1f);
    for (int i = 0; i < 10; ++i) {
        hand.set_local_position({0.0f, 1.0f + 0.1f * static_cast<float>(i), 0.5f});
        frames(1);
        QueryHit hit;
        ASSERT_TRUE(Physics::ray_cast(world, {0.0f, 5.0f, 0.5f}, {0.0f, -1.0f, 0.0f}, 10.0f, hit));
        EXPECT_TRUE(hit.body_object == &zombie);
        // The ray falls through the sphere's centre, so it lands one radius above the hand. With i
        // = 3 the hand is at 1.3 and the hit at 1.4. An offset kept from an earlier frame would be
        // 0.1 or more too low.
        EXPECT_NEAR(hit.point.y, hand.position().y + 0.1f, 1e-4f);
    }
}

TEST_F(SceneQueries, CollidersFollowReparentingAndTheirBodiesComingAndGoing) {
    Object& cart = world.create_object("Cart");
    Body& cart_body = cart.add_component<Body>();
    cart_body.set_kinematic(true);
    Object& crate = world.create_object("Crate");
    crate.set_position({2.0f, 0.0f, 0.0f});
    auto& box = crate.add_component<BoxCollider>();
    EXPECT_EQ(box.attached_body(), nullptr);

    // The cart is at the origin, so the crate stays at x = 2 under its new parent. The attachment
    // is checked after a frame, on the component and in the service, because both sides hold a
    // link to the body.
    crate.set_parent(&cart);
    frames(1);
    EXPECT_EQ(box.attached_body(), &cart_body);
    EXPECT_EQ(physics().collider_info(box.collider_id()).body, cart_body.body_id());
    cart.set_position({0.0f, 0.0f, 5.0f});  // carries the crate
    frames(1);
    EXPECT_NEAR(physics().collider_pose(box.collider_id()).position.z, 5.0f, 1e-4f);
    EXPECT_NEAR(physics().collider_pose(box.collider_id()).position.x, 2.0f, 1e-4f);

    Body& own = crate.add_component<Body>();
    own.set_kinematic(true);
    // Adding a Body between the collider and the cart takes effect without a frame. A collider
    // belongs to the closest Body found going up from its own object.
    EXPECT_EQ(box.attached_body(), &own) << "the nearest body wins";
    world.destroy(own);
    frames(2);
    EXPECT_EQ(box.attached_body(), &cart_body) << "back to the next body up";
    world.destroy(cart_body);
    frames(2);
    EXPECT_EQ(box.attached_body(), nullptr);
    // With no Body left above it the collider isn't destroyed. It becomes static and keeps its
    // object's pose, here (2, 0, 5), because only the cart's Body was removed and the cart itself
    // is still the parent.
    EXPECT_FALSE(physics().collider_info(box.collider_id()).body);
    const BodyPose pose = physics().collider_pose(box.collider_id());
    EXPECT_NEAR(glm::distance(pose.position, crate.position()), 0.0f, 1e-4f) << "static where its object is";
    EXPECT_EQ(physics().body_count(), 0u);
}

TEST_F(SceneQueries, TerrainHeightIsWhereTheColliderIsAndTheRecipeRepeats) {
    TerrainDef d;
    d.columns = 41;
    d.rows = 37;
    d.cell_size = 1.5f;
    d.seed = 11;
    d.amplitude = 3.0f;
    d.feature_size = 12.0f;
    d.octaves = 3;
    d.bowl = 4.0f;
    ASSERT_EQ(terrain_problem(d), "");
    // Two separate builds from one recipe must match exactly, since the heights may be computed
    // more than once and have to agree with each other.
    EXPECT_EQ(terrain_heights(d), terrain_heights(d));
    TerrainDef other = d;
    other.seed = 12;
    EXPECT_NE(terrain_heights(d), terrain_heights(other));
    // The grid spacing is 1.5, so the point (3, 4.5) falls on column 2, row 3, and no blending
    // between neighbours takes part.
    EXPECT_FLOAT_EQ(terrain_height(d, 3.0f, 4.5f), terrain_sample(d, 2, 3)) << "samples sit on the grid";

    Object& ground = world.create_object("Patch Ground");
    // The grid has 40 by 36 cells of 1.5, or 60 by 54. Its origin is a corner, so this offset
    // centres it in x and z, and the random points below stay 1 inside every edge.
    ground.set_position({-30.0f, 2.0f, -27.0f});
    ground.add_component<MeshCollider>().set_terrain(d);
    const auto& collider = *ground.get_component<MeshCollider>();
    // A fixed seed gives the same points on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(-29.0f, 29.0f);
    std::uniform_real_distribution<float> z(-26.0f, 26.0f);
    for (int i = 0; i < 200; ++i) {
        const glm::vec3 p(x(rng), 50.0f, z(rng));
        QueryHit hit;
        ASSERT_TRUE(Physics::ray_cast(world, p, {0.0f, -1.0f, 0.0f}, 100.0f, hit));
        EXPECT_NEAR(hit.point.y, collider.terrain_height_at(p), 2e-3f) << "at " << p.x << ", " << p.z;
        // terrain_height_at takes a world position, while terrain_height wants coordinates
        // measured from the grid's corner. Hence the added 30 and 27, and the 2 for the object's
        // own height. Agreement of all three means that the ray, the component and the plain
        // function share one surface.
        EXPECT_NEAR(hit.point.y, 2.0f + terrain_height(d, p.x + 30.0f, p.z + 27.0f), 2e-3f);
    }
}

TEST_F(SceneQueries, TerrainProblemsAreNamed) {
    TerrainDef d;
    d.columns = 1;
    EXPECT_NE(terrain_problem(d).find("columns and rows"), std::string::npos);
    d = {};
    // Given heights must fill the whole grid. The 4225 in the message is the default columns times
    // rows, because d was reset just before.
    d.heights = {1, 2, 3};
    EXPECT_NE(terrain_problem(d).find("needs 4225 heights, got 3"), std::string::npos);
    d = {};
    d.octaves = 9;
    EXPECT_NE(terrain_problem(d).find("octaves"), std::string::npos);
    d = {};
    d.cell_size = 0.0f;
    EXPECT_NE(terrain_problem(d).find("cell size"), std::string::npos);
    // A recipe with a problem gives an empty list of heights, so callers can't index the result
    // without checking it.
    EXPECT_TRUE(terrain_heights(d).empty());
}

/// Unit normal of triangle t of a soup.
glm::vec3 normal_of(const TriangleSoup& s, std::size_t t) {
    const glm::vec3 a = s.vertices[s.indices[3 * t]];
    const glm::vec3 b = s.vertices[s.indices[3 * t + 1]];
    const glm::vec3 c = s.vertices[s.indices[3 * t + 2]];
    // The winding decides the sign: vertices that run counter-clockwise as seen from outside give
    // an outward normal. The triangle must have some area, as a zero cross product can't be
    // normalized.
    return glm::normalize(glm::cross(b - a, c - a));
}

TEST_F(SceneQueries, WalkableTrianglesComeFromWalkableCollidersFacingOutwards) {
    load(R"({"objects": [
      {"name": "Patch Flat", "position": [-5, 0, -5], "components": [
        {"type": "MeshCollider", "shape": "terrain", "walkable": true,
         "terrain": {"columns": 11, "rows": 11, "cellSize": 1}}]},
      {"name": "Stone Rock", "position": [2, 1.5, 2], "rotation": [0, 30, 0], "components": [
        {"type": "BoxCollider", "size": [2, 3, 2], "walkable": true}]},
      {"name": "Wall", "position": [-3, 1, 0], "components": [{"type": "BoxCollider", "size": [1, 2, 6]}]},
      {"name": "Hidden", "active": false, "components": [{"type": "BoxCollider", "walkable": true}]}
    ]})");
    const TriangleSoup soup = Physics::walkable_triangles(world);
    // The 11 by 11 samples make 100 cells of two triangles each, and a box has six faces of two.
    // Wall isn't marked walkable and Hidden is inactive, so neither adds anything.
    ASSERT_EQ(soup.indices.size(), 3u * (200u + 12u)) << "terrain cells and the rock's box only";
    int up = 0;
    for (std::size_t t = 0; t < soup.indices.size() / 3; ++t) {
        const glm::vec3 n = normal_of(soup, t);
        const glm::vec3 a = soup.vertices[soup.indices[3 * t]];
        // This split relies on the terrain's triangles coming before the rock's, in the order of
        // the scene text. Reordering the objects there breaks the loop.
        if (t < 200) {
            EXPECT_GT(n.y, 0.999f) << "terrain faces up";
            continue;
        }
        // The rock's faces point away from its centre; its top is at y = 3.
        const glm::vec3 centre(2.0f, 1.5f, 2.0f);
        // One corner is enough to judge a face, because every point of a box face lies equally far
        // along its normal from the centre: 1 for the sides, 1.5 for top and bottom.
        EXPECT_GT(glm::dot(n, a - centre), 0.0f);
        if (n.y > 0.999f) {
            ++up;
            EXPECT_NEAR(a.y, 3.0f, 1e-5f);
        }
    }
    // The rock is turned only about the vertical axis, so its top stays level and gives exactly
    // two upward triangles.
    EXPECT_EQ(up, 2);
}

TEST_F(SceneQueries, ShapesOfEveryKindTriangulateClosedAndOutwards) {
    load(R"({"objects": [{"name": "Shapes", "position": [1, 2, 3], "rotation": [10, 20, 30], "children": [
      {"name": "S", "components": [{"type": "SphereCollider", "radius": 0.5, "center": [0, 1, 0], "walkable": true}]},
      {"name": "C", "components": [{"type": "CapsuleCollider", "radius": 0.3, "height": 2, "direction": 0,
                                   "walkable": true}]},
      {"name": "Y", "components": [{"type": "MeshCollider", "shape": "cylinder", "radius": 1, "height": 2,
                                   "walkable": true}]},
      {"name": "K", "components": [{"type": "MeshCollider", "shape": "cone", "radius": 1, "height": 2,
                                   "walkable": true}]}]}]})");
    for (const char* name : {"Shapes/S", "Shapes/C", "Shapes/Y", "Shapes/K"}) {
        SCOPED_TRACE(name);
        const Collider& c = *find(name).get_component<Collider>();
        TriangleSoup soup;
        c.append_triangles(soup);
        ASSERT_FALSE(soup.indices.empty());
        // Vertices are taken relative to a point inside the shape. Each of these shapes is convex,
        // so an outward face can't turn towards that point.
        const glm::vec3 centre = c.bounds().center();
        // Closed and outward: the signed volume from the centre is positive and every face
        // looks away from the centre.
        float volume = 0.0f;
        for (std::size_t t = 0; t < soup.indices.size() / 3; ++t) {
            const glm::vec3 a = soup.vertices[soup.indices[3 * t]] - centre;
            const glm::vec3 b = soup.vertices[soup.indices[3 * t + 1]] - centre;
            const glm::vec3 d = soup.vertices[soup.indices[3 * t + 2]] - centre;
            // Each triangle forms a tetrahedron with the centre, and this adds its signed volume.
            // A triangle with flipped winding would subtract instead.
            volume += glm::dot(a, glm::cross(b, d)) / 6.0f;
            // The sum of the corners is three times the vector from the centre to the middle of
            // the face. The small negative margin allows for rounding and for slivers of almost no
            // area.
            EXPECT_GE(glm::dot(glm::cross(b - a, d - a), a + b + d), -1e-5f);
        }
        EXPECT_GT(volume, 0.0f);
    }
}

}  // namespace
}  // namespace physics_scene_test
