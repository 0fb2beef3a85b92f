// The heaviest frame's physics through scene components: 20 zombie-like ragdolls of 11
// kinematic bone bodies following animated bone objects, 35 track balls with continuous
// collision (one made every 0.1 s, each destroyed after 3.5 s), an arrow with a swept tip every
// 3 s, 100 prediction rays from game code, on an 80k-triangle valley. The same work as
// bench_physics's BM_PhysicsWorldFrame, so the difference is what the components cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <vector>

#include "engine/physics/physics.h"

namespace {

using namespace engine;

// Times one simulated frame of a busy physics scene and, as a baseline, the posing of the same
// bones without physics. SceneBench builds the valley and the ragdolls in its constructor, then
// runs step() until the number of balls in flight has settled, so timing starts from a steady
// load. Each step() launches, poses, simulates and casts rays, in that order. Poses and launch
// directions are computed from step_index, not from a clock or random numbers. BM_SceneFrame and
// BM_SceneFrameTerrain differ only in how the ground is given to the collider.
constexpr int grid = 200;  // cells a side: 2 x 200 x 200 = 80,000 triangles
constexpr int zombies = 20;
constexpr int bones = 11;
constexpr int balls = 35;
// At 0.02 s a step this is 0.1 s between launches; 35 balls times 5 steps gives the 175 steps, or
// 3.5 s, that a ball exists.
constexpr int ball_interval = 5;  // steps
constexpr int arrow_life = 150;   // steps
constexpr int rays = 100;

// Both kinds of ground, the zombie roots and the archer sample this one function, so they agree on
// the surface. Waves of up to 3 units lie in a shallow bowl centred on (100, 100), which adds
// 0.002 * 20000 / 10 = 4 at a corner.
float valley_height(float x, float z) {
    return 3.0f * std::sin(x / 15.0f) * std::cos(z / 20.0f) +
           0.002f * ((x - 100) * (x - 100) + (z - 100) * (z - 100)) / 10.0f;
}

struct BoneShape {
    const char* name;
    glm::vec3 offset;  // from the zombie's root, standing
    float radius;
    float length;
    // Index into skeleton, or -1 to hang from the zombie's root. A parent must come earlier in the
    // table than its children, because the constructor looks it up among the bones already made.
    int parent;
};
constexpr BoneShape skeleton[bones] = {
    {"Bip001 Pelvis", {0.0f, 1.0f, 0.0f}, 0.15f, 0.3f, -1},
    {"Bip001 Spine", {0.0f, 1.3f, 0.0f}, 0.15f, 0.35f, 0},
    {"Bip001 Head", {0.0f, 1.7f, 0.0f}, 0.1f, 0.25f, 1},
    {"Bip001 L UpperArm", {-0.25f, 1.45f, 0.0f}, 0.06f, 0.3f, 1},
    {"Bip001 R UpperArm", {0.25f, 1.45f, 0.0f}, 0.06f, 0.3f, 1},
    {"Bip001 L Forearm", {-0.3f, 1.15f, 0.0f}, 0.05f, 0.3f, 3},
    {"Bip001 R Forearm", {0.3f, 1.15f, 0.0f}, 0.05f, 0.3f, 4},
    {"Bip001 L Thigh", {-0.1f, 0.7f, 0.0f}, 0.08f, 0.4f, 0},
    {"Bip001 R Thigh", {0.1f, 0.7f, 0.0f}, 0.08f, 0.4f, 0},
    {"Bip001 L Calf", {-0.1f, 0.3f, 0.0f}, 0.06f, 0.4f, 7},
    {"Bip001 R Calf", {0.1f, 0.3f, 0.0f}, 0.06f, 0.4f, 8},
};

glm::vec3 zombie_root(int z, long s) {
    const float a = 6.2831853f * static_cast<float>(z) / zombies + 0.01f * static_cast<float>(s);
    // The radii are 15, 18, 21 and 24, so x and z stay between 76 and 124, well inside the 0 to
    // 200 grid.
    const float r = 15.0f + static_cast<float>(z % 4) * 3.0f;
    const float x = 100.0f + r * std::cos(a);
    const float zz = 100.0f + r * std::sin(a);
    return {x, valley_height(x, zz), zz};
}

glm::quat bone_sway(int bone, long s) {
    // Adding the bone index to the phase keeps the bones out of step with each other; the swing is
    // at most 0.3 rad either way.
    return glm::angleAxis(0.3f * std::sin(0.2f * static_cast<float>(s) + static_cast<float>(bone)),
                          glm::vec3(1, 0, 0));
}

// The ground here is about -0.87, which puts the launch point at a height of about 0.63.
const glm::vec3 archer_position(100.0f, valley_height(100.0f, 70.0f) + 1.5f, 70.0f);

// Unit direction towards +z, where the zombies circle, swinging up to 0.6 rad to either side.
// Callers multiply it by a force or a speed, so it has to stay normalized.
glm::vec3 aim(long s) {
    const float yaw = 0.6f * std::sin(0.013f * static_cast<float>(s));
    return glm::normalize(glm::vec3(std::sin(yaw), 0.12f, std::cos(yaw)));
}

enum class Ground { mesh, terrain };

struct SceneBench {
    World world;
    // Initialized from world, so world must stay declared above it.
    PhysicsSystem& system = world.add_system<PhysicsSystem>();
    std::vector<Object*> roots;
    std::vector<Object*> bone_objects;
    // Balls in launch order, oldest at the front, which is the one launch_ball() retires.
    std::deque<Object*> flying;
    Object* arrow = nullptr;
    long step_index = 0;
    int found = 0;

    explicit SceneBench(Ground ground) {
        set_log_console(false);
        Object& valley = world.create_object("Patch Valley");
        auto& collider = valley.add_component<MeshCollider>();
        if (ground == Ground::mesh) {
            std::vector<glm::vec3> vertices;
            std::vector<std::uint32_t> indices;
            for (int z = 0; z <= grid; ++z)
                for (int x = 0; x <= grid; ++x)
                    vertices.emplace_back(static_cast<float>(x),
                                          valley_height(static_cast<float>(x), static_cast<float>(z)),
                                          static_cast<float>(z));
            const auto w = static_cast<std::uint32_t>(grid + 1);
            for (std::uint32_t z = 0; z < static_cast<std::uint32_t>(grid); ++z)
                for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(grid); ++x) {
                    const std::uint32_t i = z * w + x;
                    // Two triangles a cell, split along the i + 1 to i + w diagonal and both wound
                    // to face up. With w = 201, cell (0, 0) gives 0, 201, 1 and 1, 201, 202. This
                    // relies on the vertices being stored row by row in z.
                    indices.insert(indices.end(), {i, i + w, i + 1, i + 1, i + w, i + w + 1});
                }
            collider.set_triangles(std::move(vertices), std::move(indices));
        } else {
            TerrainDef d;
            // Samples, not cells: 200 cells need 201 heights a side, pushed in the same row order
            // as the mesh vertices.
            d.columns = d.rows = grid + 1;
            d.cell_size = 1.0f;
            for (int z = 0; z <= grid; ++z)
                for (int x = 0; x <= grid; ++x)
                    d.heights.push_back(valley_height(static_cast<float>(x), static_cast<float>(z)));
            collider.set_terrain(std::move(d));
        }
        for (int z = 0; z < zombies; ++z) {
            Object& root = world.create_object("TZ_M Zombie");
            root.set_position(zombie_root(z, 0));
            roots.push_back(&root);
            std::vector<Object*> mine;
            for (int b = 0; b < bones; ++b) {
                const BoneShape& s = skeleton[b];
                Object* parent = s.parent < 0 ? &root : mine[static_cast<std::size_t>(s.parent)];
                const glm::vec3 from = s.parent < 0 ? glm::vec3(0.0f) : skeleton[s.parent].offset;
                Object& bone = world.create_object(s.name, parent);
                // The table measures from the root but this setter wants the distance from the
                // parent: the head at 1.7 under the spine at 1.3 becomes 0.4.
                bone.set_local_position(s.offset - from);
                Body& body = bone.add_component<Body>();
                body.set_kinematic(true);
                body.set_mass(3.0f);
                auto& capsule = bone.add_component<CapsuleCollider>();
                capsule.set_radius(s.radius);
                capsule.set_height(s.length);
                if (s.parent >= 0) bone.add_component<Joint>();
                mine.push_back(&bone);
                bone_objects.push_back(&bone);
            }
        }
        // Runs 195 steps outside the timing. They launch 39 balls and retire 4, leaving the full
        // 35 in flight.
        for (int i = 0; i < balls * ball_interval + 20; ++i) step();
    }

    // Balls and arrows are built the way templates are: configured first, then started.
    void launch_ball() {
        Object& ball = world.create_object_deferred("TrackBall(Clone)");
        ball.set_position(archer_position);
        Body& body = ball.add_component<Body>();
        body.set_mass(0.2f);
        body.set_ccd_radius(0.04f);
        ball.add_component<SphereCollider>().set_radius(0.05f);
        world.finish_construction(ball);
        body.add_force(aim(step_index) * 840.0f);
        flying.push_back(&ball);
        // Checked after the push, so the 36th launch, at step 175, is the first to destroy a ball.
        if (flying.size() > static_cast<std::size_t>(balls)) {
            world.destroy(*flying.front());
            flying.pop_front();
        }
    }

    void launch_arrow() {
        if (arrow) world.destroy(*arrow);
        arrow = &world.create_object_deferred("Arrow(Clone)");
        arrow->set_position(archer_position);
        auto& box = arrow->add_component<BoxCollider>();
        box.set_size({0.02f, 0.02f, 0.8f});
        box.set_no_response(true);
        Body& body = arrow->add_component<Body>();
        body.set_mass(0.2f);
        // The swept point lies 0.4 along z, half the box's 0.8 length.
        body.set_sweep(0.01f, {0.0f, 0.0f, 0.4f});
        world.finish_construction(*arrow);
        // A ball leaves on the same step, as 150 is a multiple of 5. The 7-step shift changes the
        // arrow's direction: at step 0 its yaw is about 0.055 rad while the ball's is 0.
        body.add_force(aim(step_index + 7) * 840.0f);
    }

    /// One frame: the game's launches, the animation's bone poses, one fixed step, the rays.
    int step() {
        if (step_index % ball_interval == 0) launch_ball();
        if (step_index % arrow_life == 0) launch_arrow();
        // The bones take the same world poses as in BM_PhysicsWorldFrame (parents first).
        for (int z = 0; z < zombies; ++z) {
            const glm::vec3 root = zombie_root(z, step_index);
            roots[static_cast<std::size_t>(z)]->set_position(root);
            for (int b = 0; b < bones; ++b) {
                // bone_objects was filled zombie by zombie, so bone 3 of zombie 2 is at 2 * 11 + 3
                // = 25.
                Object& bone = *bone_objects[static_cast<std::size_t>(z * bones + b)];
                bone.set_rotation(bone_sway(b, step_index));
                bone.set_position(root + skeleton[b].offset);
            }
        }
        world.step_frame(0.02f);
        // Starts the count afresh each frame; the ray hits are added below, and the sum is
        // returned so the benchmark has a result to keep.
        found = static_cast<int>(system.delivered_last_step());
        glm::vec3 p = archer_position;
        glm::vec3 v = aim(step_index) * 26.0f;
        const float t = 0.05f;
        QueryHit hit;
        for (int r = 0; r < rays; ++r) {
            // The rays form one chain along a falling path, each starting where the last ended.
            // The first is 26 * 0.05 = 1.3 long. A hit does not end the chain, so the number of
            // rays is the same in each frame.
            const glm::vec3 next = p + v * t;
            v.y -= 1.0f * t;
            const glm::vec3 d = next - p;
            if (Physics::ray_cast(world, p, d, glm::length(d), hit)) ++found;
            p = next;
        }
        // Advanced last, so the launches, poses and rays of a frame share one index.
        ++step_index;
        return found;
    }
};

void BM_SceneFrame(benchmark::State& state) {
    // Built before the loop, so scene creation and the settling steps are not timed.
    SceneBench scene(Ground::mesh);
    for (auto _ : state) benchmark::DoNotOptimize(scene.step());
    state.SetLabel("bodies " + std::to_string(scene.system.physics().body_count()));
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

/// The same valley described as a terrain grid (a MeshCollider "terrain"), as scene files do.
void BM_SceneFrameTerrain(benchmark::State& state) {
    SceneBench scene(Ground::terrain);
    for (auto _ : state) benchmark::DoNotOptimize(scene.step());
    state.SetLabel("bodies " + std::to_string(scene.system.physics().body_count()));
}
BENCHMARK(BM_SceneFrameTerrain)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

/// What BM_SceneFrame spends posing the bone objects and stepping the world's frame, without
/// physics: subtract it to get what the physics components themselves cost.
void BM_BonePosingOnly(benchmark::State& state) {
    // No PhysicsSystem is added and the bones get no bodies, colliders or joints, but the
    // hierarchy and the poses match SceneBench.
    World world;
    std::vector<Object*> roots;
    std::vector<Object*> bone_objects;
    for (int z = 0; z < zombies; ++z) {
        Object& root = world.create_object("TZ_M Zombie");
        roots.push_back(&root);
        std::vector<Object*> mine;
        for (int b = 0; b < bones; ++b) {
            const BoneShape& s = skeleton[b];
            Object* parent = s.parent < 0 ? &root : mine[static_cast<std::size_t>(s.parent)];
            mine.push_back(&world.create_object(s.name, parent));
            bone_objects.push_back(mine.back());
        }
    }
    long step_index = 0;
    for (auto _ : state) {
        for (int z = 0; z < zombies; ++z) {
            const glm::vec3 root = zombie_root(z, step_index);
            roots[static_cast<std::size_t>(z)]->set_position(root);
            for (int b = 0; b < bones; ++b) {
                Object& bone = *bone_objects[static_cast<std::size_t>(z * bones + b)];
                bone.set_rotation(bone_sway(b, step_index));
                bone.set_position(root + skeleton[b].offset);
            }
        }
        world.step_frame(0.02f);
        benchmark::DoNotOptimize(bone_objects.back()->position());
        ++step_index;
    }
}
BENCHMARK(BM_BonePosingOnly)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
