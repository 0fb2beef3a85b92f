// The heaviest frame's physics: an 80k-triangle valley, 20 zombies of 11 kinematic bones,
// 35 track balls in flight with continuous collision, one arrow sweep and 100 prediction
// rays. Measured through PhysicsWorld and, for comparison, with bare Bullet calls doing the
// same work (the budget is 1.25x the bare cost).
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "engine/physics/physics.h"

namespace {

using namespace engine;

// Runs one scripted scene in two implementations, EngineScene on PhysicsWorld and BareScene on
// Bullet itself, and times a step of each. Both take the ground, the bone layout, the zombies'
// paths and the shooting direction from the same functions, which depend on nothing but a step
// index, so equal indices mean equal input. Each constructor builds the ground, bones and joints
// and runs step() until the flying balls reach their full number. A step launches what is due,
// poses the bones, advances the simulation, then counts contacts and ray hits. A change to one
// scene's work needs its match in the other, or the comparison no longer holds.
constexpr int grid = 200;  // cells a side: 2 x 200 x 200 = 80,000 triangles
constexpr float cell = 1.0f;
constexpr float gravity = 10.44f;
constexpr int zombies = 20;
constexpr int bones = 11;
constexpr int balls = 35;
constexpr int ball_interval = 5;  // steps: one every 0.1 s, each lives 3.5 s
constexpr int arrow_life = 150;   // steps: 3 s
constexpr int rays = 100;
constexpr float dt = 0.02f;

float terrain_height(float x, float z) {
    // Waves of up to 3 m on a shallow bowl centred on (100, 100), the middle of the grid. The bowl
    // adds 0.002 * 20000 / 10 = 4 m at a corner.
    return 3.0f * std::sin(x / 15.0f) * std::cos(z / 20.0f) +
           0.002f * ((x - 100) * (x - 100) + (z - 100) * (z - 100)) / 10.0f;
}

struct Terrain {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;
    Terrain() {
        for (int z = 0; z <= grid; ++z)
            for (int x = 0; x <= grid; ++x) {
                const float fx = static_cast<float>(x) * cell;
                const float fz = static_cast<float>(z) * cell;
                vertices.emplace_back(fx, terrain_height(fx, fz), fz);
            }
        // A row holds one more vertex than it has cells: 201, so 40,401 vertices in all. The cell
        // at x = 2, z = 1 starts at index 203, and its two triangles both wind to face up.
        const auto w = static_cast<std::uint32_t>(grid + 1);
        for (std::uint32_t z = 0; z < static_cast<std::uint32_t>(grid); ++z)
            for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(grid); ++x) {
                const std::uint32_t i = z * w + x;
                indices.insert(indices.end(), {i, i + w, i + 1, i + 1, i + w, i + w + 1});
            }
    }
};

const Terrain& terrain() {
    // Built on the first call and shared from then on, so repeated runs of either benchmark reuse
    // one mesh.
    static const Terrain t;
    return t;
}

/// Bone layout of a standing zombie: offset from the root and capsule radius and length.
struct BoneShape {
    // Added to the root without rotation: a zombie moves round its circle but does not turn to
    // face along it.
    glm::vec3 offset;
    float radius;
    // Full length including both round ends; BareScene takes the two radii off for Bullet.
    float length;
};
constexpr BoneShape skeleton[bones] = {
    {{0.0f, 1.0f, 0.0f}, 0.15f, 0.3f},                                          // pelvis
    {{0.0f, 1.3f, 0.0f}, 0.15f, 0.35f},                                         // spine
    {{0.0f, 1.7f, 0.0f}, 0.1f, 0.25f},                                          // head
    {{-0.25f, 1.45f, 0.0f}, 0.06f, 0.3f},                                       // upper arms
    {{0.25f, 1.45f, 0.0f}, 0.06f, 0.3f},  {{-0.3f, 1.15f, 0.0f}, 0.05f, 0.3f},  // forearms
    {{0.3f, 1.15f, 0.0f}, 0.05f, 0.3f},   {{-0.1f, 0.7f, 0.0f}, 0.08f, 0.4f},   // thighs
    {{0.1f, 0.7f, 0.0f}, 0.08f, 0.4f},    {{-0.1f, 0.3f, 0.0f}, 0.06f, 0.4f},   // calves
    {{0.1f, 0.3f, 0.0f}, 0.06f, 0.4f},
};
// Index of the bone each one hangs from, -1 for the pelvis. A parent must come before its
// children, because the joint to it is made as soon as the child exists. Ten of the eleven bones
// have one, which gives 200 joints for 20 zombies.
constexpr int parent[bones] = {-1, 0, 1, 1, 1, 3, 4, 0, 0, 7, 8};

/// Where zombie z's root stands at step s: walking a circle round the valley's middle.
glm::vec3 zombie_root(int z, long s) {
    // Zombies start 18 degrees apart and advance 0.01 rad a step, on four rings of 15, 18, 21 and
    // 24 m. Zombie 5 at step 0 has a = 90 degrees and r = 18, so it stands at x = 100, z = 118.
    const float a = 6.2831853f * static_cast<float>(z) / zombies + 0.01f * static_cast<float>(s);
    const float r = 15.0f + static_cast<float>(z % 4) * 3.0f;
    const float x = 100.0f + r * std::cos(a);
    const float zz = 100.0f + r * std::sin(a);
    return {x, terrain_height(x, zz), zz};
}

glm::quat bone_sway(int bone, long s) {
    // Swings up to 0.3 rad either way about x. The bone index shifts the phase, so the bones of
    // one zombie do not swing together.
    return glm::angleAxis(0.3f * std::sin(0.2f * static_cast<float>(s) + static_cast<float>(bone)),
                          glm::vec3(1, 0, 0));
}

// 30 m from the middle of the circles and so 6 m outside the widest ring, at 1.5 m above the
// ground.
const glm::vec3 archer_position(100.0f, terrain_height(100.0f, 70.0f) + 1.5f, 70.0f);

glm::vec3 aim(long s) {
    // Sweeps 0.6 rad to either side of +z, which points at the zombies, once in about 483 steps.
    // The result is a unit vector, so the factor a caller applies is the exact force or speed.
    const float yaw = 0.6f * std::sin(0.013f * static_cast<float>(s));
    return glm::normalize(glm::vec3(std::sin(yaw), 0.12f, std::cos(yaw)));
}

// --- Through PhysicsWorld ------------------------------------------------------------------

struct EngineScene {
    PhysicsWorld world;
    std::vector<BodyId> bone_bodies;
    // Oldest ball in front. Body and collider ids are kept together because launch_ball destroys
    // both.
    std::deque<std::pair<BodyId, ColliderId>> flying;
    BodyId arrow;
    ColliderId arrow_collider;
    long step_index = 0;

    EngineScene() {
        world.set_gravity({0.0f, -gravity, 0.0f});
        ColliderDef ground;
        ground.shape = ShapeType::mesh;
        ground.vertices = terrain().vertices;
        ground.indices = terrain().indices;
        world.create_collider(ground);
        for (int z = 0; z < zombies; ++z) {
            const glm::vec3 root = zombie_root(z, 0);
            const std::size_t first = bone_bodies.size();
            for (int b = 0; b < bones; ++b) {
                BodyDef def;
                def.kinematic = true;
                def.mass = 3.0f;
                def.position = root + skeleton[b].offset;
                // Unique for each bone as long as there are fewer than 100 a zombie: zombie 3,
                // bone 7 gets 307.
                def.user = static_cast<std::uint64_t>(z * 100 + b);
                bone_bodies.push_back(world.create_body(def));
                ColliderDef c;
                c.shape = ShapeType::capsule;
                c.radius = skeleton[b].radius;
                c.height = skeleton[b].length;
                c.body = bone_bodies.back();
                world.create_collider(c);
                if (parent[b] >= 0) {
                    JointDef j;
                    // first is where this zombie's bones begin. For zombie 2 it is 22, so forearm
                    // 5 with parent 3 joins body 25.
                    j.body_a = bone_bodies[first + static_cast<std::size_t>(parent[b])];
                    j.body_b = bone_bodies.back();
                    j.anchor = def.position;
                    world.create_joint(j);
                }
            }
        }
        // 195 steps launch 39 balls, at steps 0, 5, up to 190. The cap of 35 is passed at step
        // 175, so timing starts with a full queue in which each launch also retires a ball.
        for (int i = 0; i < balls * ball_interval + 20; ++i) step();
    }

    void launch_ball() {
        BodyDef def;
        def.mass = 0.2f;
        def.position = archer_position;
        def.ccd_radius = 0.04f;
        BodyId ball = world.create_body(def);
        ColliderDef c;
        c.shape = ShapeType::sphere;
        c.radius = 0.05f;
        c.body = ball;
        ColliderId collider = world.create_collider(c);
        world.add_force(ball, aim(step_index) * 840.0f);
        flying.emplace_back(ball, collider);
        // Checked after the new ball is added, so the count touches 36 and drops back to 35. With
        // a launch every 5 steps, a ball is removed 175 steps after its own launch.
        if (flying.size() > static_cast<std::size_t>(balls)) {
            world.destroy_body(flying.front().first);
            world.destroy_collider(flying.front().second);
            flying.pop_front();
        }
    }

    void launch_arrow() {
        // There is no arrow yet at step 0; later launches replace the previous one, so one arrow
        // flies at a time.
        if (arrow) {
            world.destroy_body(arrow);
            world.destroy_collider(arrow_collider);
        }
        BodyDef def;
        def.mass = 0.2f;
        def.position = archer_position;
        def.sweep_radius = 0.01f;
        // The middle of the box's front face: its half length along z is 0.4. BareScene sweeps its
        // tip sphere from the same local point.
        def.sweep_point = {0.0f, 0.0f, 0.4f};
        arrow = world.create_body(def);
        ColliderDef c;
        c.half_extents = {0.01f, 0.01f, 0.4f};
        c.no_response = true;
        c.body = arrow;
        arrow_collider = world.create_collider(c);
        // A ball leaves from the same position on every step that launches an arrow, as 150 is a
        // multiple of 5. The 7 steps of offset give the arrow a different direction.
        world.add_force(arrow, aim(step_index + 7) * 840.0f);
    }

    /// One frame's physics work.
    int step() {
        // Launches come before world.step so that a new body and its force take part in this same
        // step.
        if (step_index % ball_interval == 0) launch_ball();
        if (step_index % arrow_life == 0) launch_arrow();
        for (int z = 0; z < zombies; ++z) {
            const glm::vec3 root = zombie_root(z, step_index);
            for (int b = 0; b < bones; ++b)
                world.move_kinematic(bone_bodies[static_cast<std::size_t>(z * bones + b)],
                                     root + skeleton[b].offset, bone_sway(b, step_index));
        }
        world.step(dt);
        int found = static_cast<int>(world.contacts_began().size());
        // The predicted path: speed 26 under gravity 1, one ray a segment.
        glm::vec3 p = archer_position;
        glm::vec3 v = aim(step_index) * 26.0f;
        const float t = 0.05f;
        for (int r = 0; r < rays; ++r) {
            // The segment uses the velocity from before this round's gravity. The first is 26 *
            // 0.05 = 1.3 m long, and 100 of them cover 5 s of flight. A hit does not end the loop,
            // so the number of rays per step stays fixed.
            const glm::vec3 next = p + v * t;
            v.y -= 1.0f * t;
            const glm::vec3 d = next - p;
            if (world.ray_cast(p, d, glm::length(d))) ++found;
            p = next;
        }
        // Advanced last: launches, bone poses and the predicted path of one step must all use the
        // same index.
        ++step_index;
        return found;
    }
};

void BM_PhysicsWorldFrame(benchmark::State& state) {
    EngineScene scene;
    // Returning the count and handing it to DoNotOptimize keeps the queries' results in use. The
    // scene's construction and warm-up stay outside the timed loop.
    for (auto _ : state) benchmark::DoNotOptimize(scene.step());
    state.SetLabel("bodies " + std::to_string(scene.world.body_count()));
}
BENCHMARK(BM_PhysicsWorldFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// --- Bare Bullet, the same work ------------------------------------------------------------

struct BareScene {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Holds pointers to the four objects above, so it must be declared after them: they are then
    // built before it and destroyed after it.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<float> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    std::unique_ptr<btBvhTriangleMeshShape> ground_shape;
    btCollisionObject ground;
    std::vector<std::unique_ptr<btCapsuleShape>> bone_shapes;
    std::vector<std::unique_ptr<btRigidBody>> bone_bodies;
    std::vector<std::unique_ptr<btConeTwistConstraint>> joints;
    btSphereShape ball_shape{0.05f};
    std::deque<std::unique_ptr<btRigidBody>> flying;
    btBoxShape arrow_shape{btVector3(0.01f, 0.01f, 0.4f)};
    std::unique_ptr<btRigidBody> arrow;
    btSphereShape tip{0.01f};
    btCollisionObject tip_object;
    btVector3 tip_from;
    long step_index = 0;

    static btVector3 bt(glm::vec3 v) { return {v.x, v.y, v.z}; }

    BareScene() {
        world.setGravity(btVector3(0, -gravity, 0));
        for (const glm::vec3& v : terrain().vertices) vertices.insert(vertices.end(), {v.x, v.y, v.z});
        indices.assign(terrain().indices.begin(), terrain().indices.end());
        // Bullet reads these buffers in place and does not copy them, so vertices and indices must
        // not be resized while the ground shape is alive.
        mesh = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(indices.size() / 3), indices.data(), 3 * static_cast<int>(sizeof(int)),
            static_cast<int>(terrain().vertices.size()), vertices.data(),
            3 * static_cast<int>(sizeof(float)));
        ground_shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
        ground.setCollisionShape(ground_shape.get());
        // Static group, colliding with everything except that group.
        world.addCollisionObject(&ground, btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        // The tip object is not added to the world; it exists to be passed to contactTest.
        tip_object.setCollisionShape(&tip);
        for (int z = 0; z < zombies; ++z) {
            const glm::vec3 root = zombie_root(z, 0);
            const std::size_t first = bone_bodies.size();
            for (int b = 0; b < bones; ++b) {
                // Bullet's capsule height is the distance between the centres of the end spheres.
                // The spine gives 0.35 - 0.3 = 0.05; the pelvis gives 0.3 - 0.3 = 0, a plain
                // sphere, and max guards against rounding below zero.
                bone_shapes.push_back(std::make_unique<btCapsuleShape>(
                    skeleton[b].radius, std::max(0.0f, skeleton[b].length - 2 * skeleton[b].radius)));
                auto body = std::make_unique<btRigidBody>(0.0f, nullptr, bone_shapes.back().get());
                // Must be set before addRigidBody, which picks the collision group from it. As
                // kinematic bodies the bones join the static group and form no pairs with the
                // ground or each other, only with balls and arrow.
                body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
                body->setActivationState(DISABLE_DEACTIVATION);
                body->setWorldTransform(
                    btTransform(btQuaternion::getIdentity(), bt(root + skeleton[b].offset)));
                world.addRigidBody(body.get());
                bone_bodies.push_back(std::move(body));
                if (parent[b] >= 0) {
                    btRigidBody& a = *bone_bodies[first + static_cast<std::size_t>(parent[b])];
                    btRigidBody& c = *bone_bodies.back();
                    // The joint sits at the child bone's position. Multiplying by each body's
                    // inverse transform expresses that one world frame in both bodies' local
                    // space.
                    const btTransform frame(btQuaternion::getIdentity(), bt(root + skeleton[b].offset));
                    auto j =
                        std::make_unique<btConeTwistConstraint>(a, c, a.getWorldTransform().inverse() * frame,
                                                                c.getWorldTransform().inverse() * frame);
                    // Registered but disabled, so the world carries the joint while the solver
                    // adds no rows for it. The true below also turns off collision between the two
                    // linked bones.
                    j->setEnabled(false);
                    world.addConstraint(j.get(), true);
                    joints.push_back(std::move(j));
                }
            }
        }
        for (int i = 0; i < balls * ball_interval + 20; ++i) step();
    }

    ~BareScene() {
        // The bodies and joints are declared after world and would be destroyed before it, leaving
        // it with dangling pointers. Joints go first because they refer to the bodies.
        for (auto& j : joints) world.removeConstraint(j.get());
        for (auto& b : bone_bodies) world.removeRigidBody(b.get());
        for (auto& b : flying) world.removeRigidBody(b.get());
        if (arrow) world.removeRigidBody(arrow.get());
        world.removeCollisionObject(&ground);
    }

    std::unique_ptr<btRigidBody> dynamic_body(btCollisionShape* shape, glm::vec3 force) {
        btVector3 inertia;
        shape->calculateLocalInertia(0.2f, inertia);
        auto body = std::make_unique<btRigidBody>(0.2f, nullptr, shape, inertia);
        // Placed before being added, since addRigidBody computes the bounding box for the
        // broadphase from the current transform.
        body->setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(archer_position)));
        world.addRigidBody(body.get());
        // Acts for one step, as Bullet clears forces after stepping: 840 / 0.2 kg * 0.02 s gives a
        // launch speed of 84 m/s.
        body->applyCentralForce(bt(force));
        return body;
    }

    int step() {
        if (step_index % ball_interval == 0) {
            flying.push_back(dynamic_body(&ball_shape, aim(step_index) * 840.0f));
            // At 84 m/s a ball covers 1.68 m a step, far more than its 0.05 m radius, and could
            // pass through a bone. Motion beyond 0.02 m in a step turns on the swept test.
            flying.back()->setCcdMotionThreshold(0.02f);
            flying.back()->setCcdSweptSphereRadius(0.04f);
            if (flying.size() > static_cast<std::size_t>(balls)) {
                world.removeRigidBody(flying.front().get());
                flying.pop_front();
            }
        }
        if (step_index % arrow_life == 0) {
            // The old arrow has to leave the world before the assignment below destroys it.
            if (arrow) world.removeRigidBody(arrow.get());
            arrow = dynamic_body(&arrow_shape, aim(step_index + 7) * 840.0f);
            arrow->setCollisionFlags(arrow->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        }
        for (int z = 0; z < zombies; ++z) {
            const glm::vec3 root = zombie_root(z, step_index);
            for (int b = 0; b < bones; ++b) {
                const glm::quat q = bone_sway(b, step_index);
                bone_bodies[static_cast<std::size_t>(z * bones + b)]->setWorldTransform(
                    btTransform(btQuaternion(q.x, q.y, q.z, q.w), bt(root + skeleton[b].offset)));
            }
        }
        // Read before the simulation moves the arrow, as the start of the sweep. The arrow exists
        // by now because step 0 launches one.
        tip_from = arrow->getWorldTransform() * btVector3(0, 0, 0.4f);
        // With 0 as the substep limit Bullet takes a single step of exactly dt, with no leftover
        // time carried over.
        world.stepSimulation(dt, 0, dt);
        int found = 0;
        // Touching pairs, as the contact-enter comparison reads them.
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            // Adds one for each point at distance zero or below, so a pair touching at three
            // points adds three. EngineScene counts contacts_began instead, so the two totals are
            // not meant to match.
            for (int p = 0; p < m->getNumContacts(); ++p)
                if (m->getContactPoint(p).getDistance() <= 0) ++found;
        }
        // The arrow tip's sweep and its end overlap.
        const btVector3 tip_to = arrow->getWorldTransform() * btVector3(0, 0, 0.4f);
        btCollisionWorld::ClosestConvexResultCallback sweep(tip_from, tip_to);
        // Covers the straight line the tip travelled in this step, so something thinner than that
        // distance is still met.
        world.convexSweepTest(&tip, btTransform(btQuaternion::getIdentity(), tip_from),
                              btTransform(btQuaternion::getIdentity(), tip_to), sweep);
        struct Count : btCollisionWorld::ContactResultCallback {
            int n = 0;
            btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                                     const btCollisionObjectWrapper*, int, int) override {
                // Called for each contact point found, so n counts points and not objects.
                ++n;
                return 0;
            }
        } overlap;
        tip_object.setWorldTransform(btTransform(btQuaternion::getIdentity(), tip_to));
        world.contactTest(&tip_object, overlap);
        found += overlap.n + (sweep.hasHit() ? 1 : 0);
        glm::vec3 p = archer_position;
        glm::vec3 v = aim(step_index) * 26.0f;
        const float t = 0.05f;
        for (int r = 0; r < rays; ++r) {
            const glm::vec3 next = p + v * t;
            v.y -= 1.0f * t;
            // Bullet takes the two end points, where the PhysicsWorld version passes a direction
            // and a length; both test the same segment.
            btCollisionWorld::ClosestRayResultCallback ray(bt(p), bt(next));
            world.rayTest(bt(p), bt(next), ray);
            if (ray.hasHit()) ++found;
            p = next;
        }
        ++step_index;
        return found;
    }
};

void BM_BareBulletFrame(benchmark::State& state) {
    BareScene scene;
    // Divide BM_PhysicsWorldFrame's time by this one for the wrapper's cost: 1000 us against 800
    // us is 1.25.
    for (auto _ : state) benchmark::DoNotOptimize(scene.step());
}
BENCHMARK(BM_BareBulletFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
