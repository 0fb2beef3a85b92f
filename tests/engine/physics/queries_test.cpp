// Ray casts, sphere overlaps and sphere casts, on every shape kind.
#include <cmath>
#include <vector>

#include "tests/engine/physics/fixture.h"

namespace physics_test {
namespace {

using QueriesTest = PhysicsFixture;

const glm::vec3 down(0.0f, -1.0f, 0.0f);

TEST_F(QueriesTest, RayReportsTheBodysKeyForAColliderUnderABody) {
    // A bone collider sits under the zombie's body; the label needs the body's object.
    BodyDef def;
    def.kinematic = true;
    def.position = {0.0f, 1.0f, 0.0f};
    def.user = 1000;
    BodyId body = world.create_body(def);
    ColliderId c = attach_box(body, glm::vec3(0.5f), 2000);
    const auto hit = world.ray_cast({0.0f, 5.0f, 0.0f}, down, 10.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->hit.collider, c);
    EXPECT_EQ(hit->hit.body, body);
    EXPECT_EQ(hit->hit.user, 2000u);
    EXPECT_EQ(hit->hit.body_user, 1000u);
    EXPECT_NEAR(hit->distance, 3.5f, 1e-4f);
    EXPECT_NEAR(hit->point.y, 1.5f, 1e-4f);
    EXPECT_NEAR(hit->normal.y, 1.0f, 1e-4f);
}

TEST_F(QueriesTest, RayFindsTheRightColliderOfABody) {
    BodyDef def;
    def.kinematic = true;
    BodyId body = world.create_body(def);
    ColliderId left = attach_sphere(body, 0.2f, {-1.0f, 0.0f, 0.0f}, 1);
    ColliderId right = attach_sphere(body, 0.2f, {1.0f, 0.0f, 0.0f}, 2);
    EXPECT_EQ(world.ray_cast({-1.0f, 5.0f, 0.0f}, down, 10.0f)->hit.collider, left);
    EXPECT_EQ(world.ray_cast({1.0f, 5.0f, 0.0f}, down, 10.0f)->hit.collider, right);
    EXPECT_FALSE(world.ray_cast({0.0f, 5.0f, 0.0f}, down, 10.0f));
    const auto near_left = world.sphere_overlap({-1.0f, 0.3f, 0.0f}, 0.2f);
    ASSERT_EQ(near_left.size(), 1u);
    EXPECT_EQ(near_left[0].collider, left);
    const auto cast = world.sphere_cast({1.0f, 5.0f, 0.0f}, 0.1f, down, 10.0f);
    ASSERT_TRUE(cast);
    EXPECT_EQ(cast->hit.collider, right);
}

TEST_F(QueriesTest, ScalingAColliderResizesItsShape) {
    // The arrow is scaled by 4 after its body is added.
    ColliderDef box;
    box.half_extents = {0.1f, 0.1f, 0.1f};
    ColliderId still = world.create_collider(box);
    BodyId body = make_body({5.0f, 0.0f, 0.0f});
    world.set_use_gravity(body, false);
    ColliderId moving = attach_box(body, glm::vec3(0.1f));
    EXPECT_FALSE(world.ray_cast({0.3f, 5.0f, 0.0f}, down, 10.0f));
    EXPECT_FALSE(world.ray_cast({5.3f, 5.0f, 0.0f}, down, 10.0f));
    world.set_collider_scale(still, glm::vec3(4.0f));
    world.set_collider_scale(moving, glm::vec3(4.0f));
    EXPECT_NEAR(world.ray_cast({0.3f, 5.0f, 0.0f}, down, 10.0f)->distance, 4.6f, 1e-3f);
    EXPECT_NEAR(world.ray_cast({5.3f, 5.0f, 0.0f}, down, 10.0f)->distance, 4.6f, 1e-3f);
    EXPECT_FLOAT_EQ(world.mass(body), 1.0f);
}

TEST_F(QueriesTest, RayFiltersByDistanceLayerTriggerAndStartInside) {
    ColliderDef box;
    box.position = {0.0f, 0.0f, 0.0f};
    box.layer = 3;
    ColliderId solid = world.create_collider(box);
    ColliderId trigger = static_sphere({0.0f, 2.0f, 0.0f}, 0.5f, 300, true);

    EXPECT_EQ(world.ray_cast({0.0f, 5.0f, 0.0f}, down, 10.0f)->hit.collider, trigger);
    QueryFilter no_triggers;
    no_triggers.include_triggers = false;
    EXPECT_EQ(world.ray_cast({0.0f, 5.0f, 0.0f}, down, 10.0f, no_triggers)->hit.collider, solid);
    QueryFilter not_layer_3;
    not_layer_3.layer_mask = ~(1u << 3);
    not_layer_3.include_triggers = false;
    EXPECT_FALSE(world.ray_cast({0.0f, 5.0f, 0.0f}, down, 10.0f, not_layer_3));
    EXPECT_FALSE(world.ray_cast({0.0f, 5.0f, 0.0f}, down, 2.0f));  // stops short of the trigger
    // From inside the box: it is not hit, the ray goes on.
    EXPECT_FALSE(world.ray_cast({0.0f, 0.2f, 0.0f}, down, 10.0f));
    EXPECT_EQ(world.ray_cast({0.0f, 0.2f, 0.0f}, {0.0f, 1.0f, 0.0f}, 10.0f)->hit.collider, trigger);
}

// A shot's path passes by its shooter, a kinematic body with a capsule and a character on the
// same spot, and still meets a wall just behind it and another body.
TEST_F(QueriesTest, QueriesPassByTheSkippedBodyAndCharacterOnly) {
    BodyDef def;
    def.kinematic = true;
    BodyId shooter = world.create_body(def);
    attach_sphere(shooter, 0.6f, {0.0f, 0.0f, 0.0f}, 1);
    CharacterDef cd;
    cd.center = {0.0f, 0.0f, 0.0f};
    cd.radius = 0.5f;
    cd.height = 1.0f;
    CharacterId character = world.create_character(cd);
    BodyId other = world.create_body(def);
    attach_sphere(other, 0.5f, {0.0f, -3.0f, 0.0f}, 2);
    ColliderId wall = static_sphere({0.0f, -6.0f, 0.0f}, 0.5f, 3, false);

    QueryFilter by_shooter;
    by_shooter.skip_body = shooter;
    by_shooter.skip_character = character;
    QueryFilter by_body = by_shooter;
    by_body.skip_character = {};
    const glm::vec3 above(0.0f, 5.0f, 0.0f);
    EXPECT_EQ(world.ray_cast(above, down, 20.0f)->hit.body, shooter);
    EXPECT_EQ(world.ray_cast(above, down, 20.0f, by_body)->hit.collider, world.character_collider(character));
    const auto ray = world.ray_cast(above, down, 20.0f, by_shooter);
    ASSERT_TRUE(ray);
    EXPECT_EQ(ray->hit.body, other);
    const auto cast = world.sphere_cast(above, 0.1f, down, 20.0f, by_shooter);
    ASSERT_TRUE(cast);
    EXPECT_EQ(cast->hit.body, other);
    EXPECT_EQ(world.sphere_overlap({0.0f, 0.0f, 0.0f}, 0.2f).size(), 2u);
    EXPECT_TRUE(world.sphere_overlap({0.0f, 0.0f, 0.0f}, 0.2f, by_shooter).empty());
    // Skipping the other body leaves the wall behind it.
    QueryFilter by_other;
    by_other.skip_body = other;
    EXPECT_EQ(world.ray_cast({0.0f, -1.5f, 0.0f}, down, 20.0f, by_other)->hit.collider, wall);
    // A stale handle skips nothing.
    world.destroy_body(shooter);
    BodyId again = world.create_body(def);
    attach_sphere(again, 0.6f, {0.0f, 0.0f, 0.0f}, 4);
    EXPECT_EQ(world.ray_cast(above, down, 20.0f, by_body)->hit.body, again);
}

TEST_F(QueriesTest, RayHitsMeshAndHeightFieldTerrain) {
    // The same bumpy 4 x 4 terrain as a mesh (at x >= 0) and as a height field (at x < 0).
    const int n = 5;
    std::vector<float> heights;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) heights.push_back(0.25f * static_cast<float>((x * 3 + z * 5) % 4));
    std::vector<glm::vec3> vertices;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            vertices.emplace_back(static_cast<float>(x) * 2.0f, heights[static_cast<std::size_t>(z * n + x)],
                                  static_cast<float>(z) * 2.0f);
    std::vector<std::uint32_t> indices;
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            const auto i = static_cast<std::uint32_t>(z * n + x);
            const auto w = static_cast<std::uint32_t>(n);
            indices.insert(indices.end(), {i, i + w, i + 1, i + 1, i + w, i + w + 1});
        }
    ColliderDef mesh;
    mesh.shape = ShapeType::mesh;
    mesh.vertices = vertices;
    mesh.indices = indices;
    mesh.user = 1;
    ColliderId mesh_id = world.create_collider(mesh);
    ColliderDef field;
    field.shape = ShapeType::height_field;
    field.heights = heights;
    field.columns = n;
    field.rows = n;
    field.cell_size = {2.0f, 2.0f};
    field.position = {-20.0f, 0.0f, 0.0f};
    field.user = 2;
    ColliderId field_id = world.create_collider(field);
    ASSERT_TRUE(mesh_id);
    ASSERT_TRUE(field_id);
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const float h = heights[static_cast<std::size_t>(z * n + x)];
            // Just inside the terrain at each sample, so border samples are not on its very edge.
            const glm::vec3 inward(x == n - 1 ? -1e-3f : 1e-3f, 0.0f, z == n - 1 ? -1e-3f : 1e-3f);
            const glm::vec3 sample =
                glm::vec3(static_cast<float>(x) * 2.0f, 10.0f, static_cast<float>(z) * 2.0f) + inward;
            const auto on_mesh = world.ray_cast(sample, down, 20.0f);
            const auto on_field = world.ray_cast(sample + glm::vec3(-20.0f, 0.0f, 0.0f), down, 20.0f);
            ASSERT_TRUE(on_mesh && on_field) << x << "," << z;
            EXPECT_EQ(on_mesh->hit.collider, mesh_id);
            EXPECT_EQ(on_field->hit.collider, field_id);
            EXPECT_NEAR(on_mesh->point.y, h, 2e-3f);
            EXPECT_NEAR(on_field->point.y, h, 2e-3f);
        }
    }
}

TEST_F(QueriesTest, BadShapesAreRefusedWithAnError) {
    LogCapture log;
    const glm::vec3 v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const std::uint32_t out_of_range[3] = {0, 1, 3};
    const std::uint32_t two[2] = {0, 1};
    const float heights[3] = {0, 0, 0};
    ColliderDef mesh;
    mesh.shape = ShapeType::mesh;
    mesh.vertices = v;
    mesh.indices = out_of_range;
    EXPECT_FALSE(world.create_collider(mesh));
    mesh.indices = two;
    EXPECT_FALSE(world.create_collider(mesh));
    ColliderDef field;
    field.shape = ShapeType::height_field;
    field.heights = heights;
    field.columns = 2;
    field.rows = 2;
    EXPECT_FALSE(world.create_collider(field));
    ColliderDef box;
    box.half_extents = {1.0f, 0.0f, 1.0f};
    EXPECT_FALSE(world.create_collider(box));
    ColliderDef sphere;
    sphere.shape = ShapeType::sphere;
    sphere.radius = std::nanf("");
    EXPECT_FALSE(world.create_collider(sphere));
    ColliderDef on_body;
    on_body.shape = ShapeType::mesh;
    on_body.vertices = v;
    on_body.indices = two;
    on_body.body = make_body({0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(world.create_collider(on_body));
    EXPECT_TRUE(log.contains(LogLevel::error, "PhysicsWorld::create_collider: mesh index out of range"));
    EXPECT_TRUE(
        log.contains(LogLevel::error, "PhysicsWorld::create_collider: box half extents must be above 0"));
    EXPECT_EQ(world.collider_count(), 0u);
    // Queries with bad arguments find nothing.
    EXPECT_FALSE(world.ray_cast({std::nanf(""), 0.0f, 0.0f}, down, 1.0f));
    EXPECT_FALSE(world.ray_cast({0.0f, 0.0f, 0.0f}, glm::vec3(0.0f), 1.0f));
    EXPECT_TRUE(world.sphere_overlap({0.0f, 0.0f, 0.0f}, -1.0f).empty());
    EXPECT_FALSE(world.sphere_cast({0.0f, 0.0f, 0.0f}, 0.5f, down, INFINITY));
}

TEST_F(QueriesTest, SphereOverlapListsTouchingCollidersInCreationOrder) {
    // Created in this order, placed so that neither distance nor position gives that order.
    ColliderId first = static_sphere({0.9f, 0.0f, 0.0f}, 0.2f, 1);
    BodyId body = make_body({0.0f, 0.0f, -0.8f});
    world.set_use_gravity(body, false);
    ColliderId second = attach_box(body, glm::vec3(0.1f), 2);
    ColliderId third = static_sphere({0.0f, 0.3f, 0.0f}, 0.1f, 3, true);
    ColliderId fourth = static_sphere({-0.5f, 0.0f, 0.5f}, 0.3f, 4);
    static_sphere({0.0f, 3.0f, 0.0f}, 0.5f, 5);  // out of reach
    const std::vector<ColliderId> expected{first, second, third, fourth};
    for (int repeat = 0; repeat < 3; ++repeat) {
        const auto found = world.sphere_overlap({0.0f, 0.0f, 0.0f}, 1.0f);
        std::vector<ColliderId> ids;
        for (const ColliderInfo& i : found) ids.push_back(i.collider);
        EXPECT_EQ(ids, expected);
        ASSERT_EQ(found.size(), 4u);
        EXPECT_EQ(found[1].body_user, 100u);
        EXPECT_TRUE(found[2].trigger);
        world.step();
    }
    QueryFilter no_triggers;
    no_triggers.include_triggers = false;
    EXPECT_EQ(world.sphere_overlap({0.0f, 0.0f, 0.0f}, 1.0f, no_triggers).size(), 3u);
    // A sphere that ends short of a collider does not touch it.
    EXPECT_TRUE(world.sphere_overlap({0.0f, 1.9f, 0.0f}, 0.55f).empty());
    EXPECT_EQ(world.sphere_overlap({0.0f, 1.9f, 0.0f}, 0.65f).size(), 1u);
}

TEST_F(QueriesTest, SphereCastUpFindsTheCeilingAndSkipsWhatItStartsIn) {
    ColliderDef ceiling;
    ceiling.half_extents = {5.0f, 0.1f, 5.0f};
    ceiling.position = {0.0f, 3.0f, 0.0f};
    ColliderId roof = world.create_collider(ceiling);
    // The character's own capsule surrounds the cast's start.
    ColliderDef capsule;
    capsule.shape = ShapeType::capsule;
    capsule.radius = 0.4f;
    capsule.height = 1.8f;
    capsule.position = {0.0f, 0.9f, 0.0f};
    world.create_collider(capsule);
    const auto hit = world.sphere_cast({0.0f, 0.2f, 0.0f}, 0.2f, {0.0f, 1.0f, 0.0f}, 5.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->hit.collider, roof);
    EXPECT_NEAR(hit->distance, 2.9f - 0.2f - 0.2f, 0.01f);
    EXPECT_NEAR(hit->normal.y, -1.0f, 1e-3f);
    EXPECT_FALSE(world.sphere_cast({0.0f, 0.2f, 0.0f}, 0.2f, {0.0f, 1.0f, 0.0f}, 2.0f));
    // Sideways it finds nothing.
    EXPECT_FALSE(world.sphere_cast({0.0f, 0.2f, 0.0f}, 0.2f, {1.0f, 0.0f, 0.0f}, 5.0f));
}

// The start is tested per collider, not per Bullet object: one body's colliders share an object,
// so the cast passes through the one it starts in and still meets the body's other one, and a
// second cast from outside meets the first.
TEST_F(QueriesTest, SphereCastSkipsOnlyTheCollidersOfABodyItStartsIn) {
    BodyDef def;
    def.kinematic = true;
    def.position = {0.0f, 0.0f, 0.0f};
    BodyId body = world.create_body(def);
    ColliderDef around;  // round the start
    around.shape = ShapeType::sphere;
    around.radius = 0.6f;
    around.body = body;
    const ColliderId inner = world.create_collider(around);
    ColliderDef above;  // further up the same body
    above.half_extents = {1.0f, 0.1f, 1.0f};
    above.offset = {0.0f, 2.0f, 0.0f};
    above.body = body;
    const ColliderId lid = world.create_collider(above);
    const auto up = world.sphere_cast({0.0f, 0.0f, 0.0f}, 0.2f, {0.0f, 1.0f, 0.0f}, 5.0f);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->hit.collider, lid);
    EXPECT_NEAR(up->distance, 1.9f - 0.2f, 0.01f);
    // From beside the body, the sphere it started in the first time is met first.
    const auto across = world.sphere_cast({-3.0f, 0.0f, 0.0f}, 0.2f, {1.0f, 0.0f, 0.0f}, 5.0f);
    ASSERT_TRUE(across);
    EXPECT_EQ(across->hit.collider, inner);
    EXPECT_NEAR(across->distance, 3.0f - 0.6f - 0.2f, 0.01f);
}

}  // namespace
}  // namespace physics_test
