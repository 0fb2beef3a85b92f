// The heaviest aiming frame against its floor, interleaved in one run:
//   game  the real scene (mission 4, level 1, 20 zombies, aim held) stepped by World::step_frame;
//   bare  bare Bullet and a bare dtCrowd doing the game's work: the same static colliders (terrain
//         and props, copied from the scene), the same kinematic bone bodies following the poses
//         the game gave them (recorded from the game), a track ball with continuous collision
//         every 0.1 s living 3.5 s launched as the game launches them; each frame the predicted
//         path as the predictor casts it (a sphere overlap at the arrow's tip and at its centre,
//         a sphere cast of the arrow's sweep radius from centre to tip, then one a segment);
//         each physics step the archer's character move (a capsule overlap, a capsule sweep
//         down), his ground ray and his headroom sphere cast; and as many crowd agents with the
//         game's settings on the same navigation mesh (its cached bytes); 5 physics steps per
//         6 frames of 1/60 s.
// Blocks of 6 frames alternate between the sides; the counters are medians over the blocks:
//   game_ms, bare_ms (per frame) and ratio = game_ms / bare_ms.
// The bare floor keeps Bullet's default broadphase; a third side, bare_tuned_ms, is the same floor
// with the broadphase tuned as the game tunes it (bounds stretched ahead as they move), and
// ratio_tuned = game_ms / bare_tuned_ms is what the game costs beyond that library work.
//
// BM_InLevelFrameDrawn is the same level without the aim drawn at 1280 x 720 on SDL's offscreen
// driver (Mesa llvmpipe here), closed by glFinish(), with the process's resident memory.
// BM_ResolutionScaleFrame draws it at the resolution scales 100 % and 50 %, interleaved.
//
//     build/bench/frame/bench_frame --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <epoxy/gl.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <vector>

#include "bench/frame/aiming_level.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"

namespace {

using frame_bench::kFrame;

btVector3 bt(glm::vec3 v) {
    return {v.x, v.y, v.z};
}
btQuaternion bt(glm::quat q) {
    return {q.x, q.y, q.z, q.w};
}

void each_object(engine::Object& o, const std::function<void(engine::Object&)>& f) {
    if (!o.active_in_hierarchy()) return;
    f(o);
    for (engine::Object* c : o.children()) each_object(*c, f);
}

/// A collider's shape in world units and its centre's pose, as the physics module makes it.
struct ShapeCopy {
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    std::vector<float> vertices;
    std::vector<int> indices;
    btTransform pose;
};

ShapeCopy copy_shape(const engine::Collider& c) {
    ShapeCopy out;
    const engine::Object& o = c.object();
    const glm::vec3 s = glm::max(glm::abs(o.lossy_scale()), glm::vec3(1e-4f));
    out.pose = btTransform(bt(o.rotation()), bt(o.position() + o.rotation() * (s * c.center())));
    if (auto* box = dynamic_cast<const engine::BoxCollider*>(&c)) {
        out.shape = std::make_unique<btBoxShape>(bt(0.5f * box->size() * s));
    } else if (auto* sphere = dynamic_cast<const engine::SphereCollider*>(&c)) {
        out.shape = std::make_unique<btSphereShape>(sphere->radius() * std::max({s.x, s.y, s.z}));
    } else if (auto* cap = dynamic_cast<const engine::CapsuleCollider*>(&c)) {
        const int a = cap->direction();
        const float r = cap->radius() * std::max(s[(a + 1) % 3], s[(a + 2) % 3]);
        const float h = std::max(0.0f, cap->height() * s[a] - 2.0f * r);
        if (a == 0)
            out.shape = std::make_unique<btCapsuleShapeX>(r, h);
        else if (a == 1)
            out.shape = std::make_unique<btCapsuleShape>(r, h);
        else
            out.shape = std::make_unique<btCapsuleShapeZ>(r, h);
    } else {
        engine::TriangleSoup soup;
        c.append_triangles(soup);
        for (const glm::vec3& v : soup.vertices) out.vertices.insert(out.vertices.end(), {v.x, v.y, v.z});
        out.indices.assign(soup.indices.begin(), soup.indices.end());
        out.mesh = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(out.indices.size() / 3), out.indices.data(), 3 * static_cast<int>(sizeof(int)),
            static_cast<int>(soup.vertices.size()), out.vertices.data(), 3 * static_cast<int>(sizeof(float)));
        out.shape = std::make_unique<btBvhTriangleMeshShape>(out.mesh.get(), true);
        out.pose.setIdentity();
    }
    return out;
}

/// Bullet and Detour alone, given the game's scene and a recording of its bone poses.
struct Floor {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};

    std::vector<ShapeCopy> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::vector<std::unique_ptr<btRigidBody>> bones;
    std::vector<std::unique_ptr<btConeTwistConstraint>> joints;
    std::vector<std::vector<btTransform>> trace;  // per recorded frame, one pose a bone
    btSphereShape ball_shape{0.05f};
    std::deque<std::unique_ptr<btRigidBody>> balls;
    btVector3 ball_from, ball_velocity;
    btVector3 archer;  // his feet
    btCapsuleShape capsule{0.3f, 1.2f};
    btCollisionObject capsule_probe;
    float capsule_centre = 0.9f, capsule_height = 1.8f;
    float press_down = 0.35f;  // a standing move presses down a step, and probes 5 cm beyond
    btSphereShape headroom{0.15f};
    std::vector<glm::vec3> path;  // the predicted path's points
    btSphereShape path_sphere{0.03f};
    btCollisionObject path_probe;
    btVector3 arrow_centre;  // where the path's start check looks besides the tip

    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtCrowd* crowd = nullptr;
    dtQueryFilter filter;
    std::vector<int> walkers;  // agents sent somewhere, re-sent on arrival
    unsigned seed = 1;

    int frame = 0;
    double accumulator = 0.0;
    long steps = 0;
    int found = 0;

    Floor(const Floor&) = delete;
    /// `prediction`: how far ahead a moved bound is stretched (Bullet's default is none).
    Floor(frame_bench::AimingLevel& level, float prediction) {
        broadphase.m_prediction = prediction;
        engine::World& game = level.world();
        world.setGravity(bt(engine::PhysicsSystem::of(game)->physics().gravity()));
        std::vector<engine::Body*> kinematic;
        for (engine::Object* root : game.roots())
            each_object(*root, [&](engine::Object& o) {
                for (engine::Collider* c : o.get_components<engine::Collider>()) {
                    if (!c->enabled()) continue;
                    engine::Body* body = c->attached_body();
                    if (body && !body->is_kinematic()) continue;  // balls and arrows: launched below
                    ShapeCopy copy = copy_shape(*c);
                    const int response =
                        (c->is_trigger() || c->no_response()) ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
                    if (!body) {
                        auto obj = std::make_unique<btCollisionObject>();
                        obj->setCollisionShape(copy.shape.get());
                        obj->setWorldTransform(copy.pose);
                        obj->setCollisionFlags(obj->getCollisionFlags() | response);
                        world.addCollisionObject(
                            obj.get(), btBroadphaseProxy::StaticFilter,
                            btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
                        statics.push_back(std::move(obj));
                    } else {
                        auto rb = std::make_unique<btRigidBody>(0.0f, nullptr, copy.shape.get());
                        rb->setCollisionFlags(rb->getCollisionFlags() | response |
                                              btCollisionObject::CF_KINEMATIC_OBJECT);
                        rb->setActivationState(DISABLE_DEACTIVATION);
                        rb->setWorldTransform(copy.pose);
                        world.addRigidBody(rb.get());
                        bones.push_back(std::move(rb));
                        kinematic.push_back(body);
                    }
                    shapes.push_back(std::move(copy));
                }
            });
        // Ragdoll joints wait disabled while the bones are animated, as in the game.
        for (std::size_t i = 0; i < bones.size(); ++i) {
            const engine::Object& o = kinematic[i]->object();
            if (!o.get_component<engine::Joint>()) continue;
            std::size_t parent = bones.size();
            for (const engine::Object* up = o.parent(); up && parent == bones.size(); up = up->parent())
                for (std::size_t k = 0; k < bones.size(); ++k)
                    if (&kinematic[k]->object() == up) parent = k;
            if (parent == bones.size()) continue;
            btRigidBody& a = *bones[parent];
            btRigidBody& b = *bones[i];
            const btTransform at = b.getWorldTransform();
            auto j = std::make_unique<btConeTwistConstraint>(a, b, a.getWorldTransform().inverse() * at,
                                                             btTransform::getIdentity());
            j->setEnabled(false);
            world.addConstraint(j.get(), true);
            joints.push_back(std::move(j));
        }

        // The aim: where balls start and how fast, and the path the predictor casts.
        TrajectoryPredictor* predictor = level.predictor();
        if (!predictor || predictor->points.size() < 2) throw std::runtime_error("no aim held");
        path = predictor->points;
        ball_from = bt(path.front());
        if (predictor->radius > 0.0f) path_sphere.setUnscaledRadius(predictor->radius);
        path_probe.setCollisionShape(&path_sphere);
        engine::Object* youngest = nullptr;
        for (engine::Object* r : game.roots())
            if (r->name() == "TrackBall(Clone)") youngest = r;
        if (!youngest) throw std::runtime_error("no track ball in flight");
        ball_velocity = bt(youngest->get_component<engine::Body>()->velocity());
        engine::Object* a = game.find("sd_Archer(Clone)");
        if (!a) a = game.find("sd_Archer");
        archer = bt(a ? a->position() : path.front());
        if (auto* c = a ? a->get_component<engine::CapsuleCollider>() : nullptr) {
            capsule = btCapsuleShape(c->radius(), std::max(0.0f, c->height() - 2.0f * c->radius()));
            headroom.setUnscaledRadius(0.5f * c->radius());
            capsule_centre = c->center().y;
            capsule_height = c->height();
        }
        if (auto* c = a ? a->get_component<engine::CharacterController>() : nullptr)
            press_down = c->step_offset() + 0.05f;
        capsule_probe.setCollisionShape(&capsule);
        arrow_centre = ball_from - ball_velocity.normalized() * predictor->lead;

        // Record the bone poses of 4 s of the game's frames; the floor replays them.
        for (int f = 0; f < 240; ++f) {
            game.step_frame(kFrame);
            std::vector<btTransform> poses;
            poses.reserve(kinematic.size());
            for (engine::Body* b : kinematic) {
                const engine::Object& o = b->object();
                poses.emplace_back(bt(o.rotation()), bt(o.position()));
            }
            trace.push_back(std::move(poses));
        }

        // The same navigation mesh, from its cached bytes: header, then Detour tiles.
        auto* nav = game.get_system<engine::NavigationSystem>();
        const std::vector<std::uint8_t> blob = nav->mesh().serialize();
        load_mesh(blob);
        query = dtAllocNavMeshQuery();
        query->init(mesh, 2048);
        crowd = dtAllocCrowd();
        const engine::NavCrowdDef crowd_def = nav->settings().crowd;
        crowd->init(crowd_def.max_agents, crowd_def.max_agent_radius, mesh);
        const float ext[3] = {crowd_def.placement_extents.x, crowd_def.placement_extents.y,
                              crowd_def.placement_extents.z};
        for (engine::Object* root : game.roots())
            each_object(*root, [&](engine::Object& o) {
                auto* agent = o.get_component<engine::NavAgent>();
                if (!agent || !agent->enabled()) return;
                dtCrowdAgentParams p{};
                p.radius = agent->radius;
                p.height = agent->height;
                p.maxAcceleration = agent->acceleration;
                p.maxSpeed = agent->speed;
                p.collisionQueryRange = agent->radius * 12.0f;
                p.pathOptimizationRange = agent->radius * 30.0f;
                p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
                if (agent->avoidance != engine::NavAvoidance::none)
                    p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
                p.obstacleAvoidanceType =
                    static_cast<unsigned char>(std::max(0, static_cast<int>(agent->avoidance) - 1));
                const glm::vec3 at = o.position() - glm::vec3(0.0f, agent->base_offset, 0.0f);
                float pos[3] = {at.x, at.y, at.z}, nearest[3];
                dtPolyRef ref = 0;
                query->findNearestPoly(pos, ext, &filter, &ref, nearest);
                const int idx = crowd->addAgent(nearest, &p);
                if (idx >= 0 && agent->has_destination()) {
                    walkers.push_back(idx);
                    send(idx);
                }
            });
        for (int i = 0; i < 60; ++i) step();
    }

    ~Floor() {
        for (auto& j : joints) world.removeConstraint(j.get());
        for (auto& b : bones) world.removeRigidBody(b.get());
        for (auto& b : balls) world.removeRigidBody(b.get());
        for (auto& s : statics) world.removeCollisionObject(s.get());
        dtFreeCrowd(crowd);
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }

    void load_mesh(const std::vector<std::uint8_t>& blob) {
        // Layout in engine/navigation/nav_blob.cpp; the bytes come from this process.
        std::size_t at = 16;
        auto take = [&](void* to, std::size_t n) {
            std::memcpy(to, blob.data() + at, n);
            at += n;
        };
        dtNavMeshParams params{};
        take(params.orig, 12);
        take(&params.tileWidth, 4);
        take(&params.tileHeight, 4);
        take(&params.maxTiles, 4);
        take(&params.maxPolys, 4);
        at += 12;
        std::uint32_t tiles = 0;
        take(&tiles, 4);
        mesh = dtAllocNavMesh();
        mesh->init(&params);
        for (std::uint32_t t = 0; t < tiles; ++t) {
            std::uint32_t n = 0;
            take(&n, 4);
            auto* data = static_cast<unsigned char*>(dtAlloc(n, DT_ALLOC_PERM));
            take(data, n);
            at = (at + 3) & ~std::size_t{3};
            mesh->addTile(data, static_cast<int>(n), DT_TILE_FREE_DATA, 0, nullptr);
        }
    }

    float random01() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    }

    void send(int idx) {
        const dtCrowdAgent* ag = crowd->getAgent(idx);
        dtPolyRef start = ag->corridor.getFirstPoly(), ref = 0;
        float to[3];
        if (dtStatusSucceed(query->findRandomPointAroundCircle(
                start, ag->npos, 20.0f, &filter, [] { return 0.5f; }, &ref, to)))
            crowd->requestMoveTarget(idx, ref, to);
    }

    void launch_ball() {
        btVector3 inertia;
        ball_shape.calculateLocalInertia(0.2f, inertia);
        auto body = std::make_unique<btRigidBody>(0.2f, nullptr, &ball_shape, inertia);
        body->setWorldTransform(btTransform(btQuaternion::getIdentity(), ball_from));
        body->setLinearVelocity(ball_velocity);
        body->setCcdMotionThreshold(0.02f);
        body->setCcdSweptSphereRadius(0.04f);
        world.addRigidBody(body.get());
        balls.push_back(std::move(body));
        if (balls.size() > 35) {
            world.removeRigidBody(balls.front().get());
            balls.pop_front();
        }
    }

    struct Overlaps : btCollisionWorld::ContactResultCallback {
        int found = 0;
        btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            ++found;
            return 0;
        }
    };

    int overlaps(btCollisionObject& probe, btVector3 at) {
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        Overlaps r;
        world.contactTest(&probe, r);
        return r.found;
    }

    bool sweep(const btConvexShape& shape, btVector3 from, btVector3 to) {
        btCollisionWorld::ClosestConvexResultCallback r(from, to);
        world.convexSweepTest(&shape, btTransform(btQuaternion::getIdentity(), from),
                              btTransform(btQuaternion::getIdentity(), to), r);
        return r.hasHit();
    }

    // The archer's part of a physics step: his character move standing still (out of overlaps,
    // then the ground probe), his ground check and his headroom check.
    void archer_step() {
        const btVector3 centre = archer + btVector3(0, capsule_centre, 0);
        found += overlaps(capsule_probe, centre);
        found += sweep(capsule, centre, centre - btVector3(0, press_down, 0));
        found += ray(archer + btVector3(0, 0.1f, 0), archer - btVector3(0, 0.2f, 0));
        const float r = headroom.getRadius();
        found += sweep(headroom, archer + btVector3(0, r, 0), archer + btVector3(0, capsule_height, 0));
    }

    void physics_step() {
        archer_step();
        if (steps % 5 == 0) launch_ball();
        const std::vector<btTransform>& poses = trace[static_cast<std::size_t>(frame) % trace.size()];
        for (std::size_t i = 0; i < bones.size(); ++i) bones[i]->setWorldTransform(poses[i]);
        world.stepSimulation(0.02f, 0, 0.02f);
        // Touching pairs, as the contact-enter comparison reads them.
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            for (int p = 0; p < m->getNumContacts(); ++p)
                if (m->getContactPoint(p).getDistance() <= 0) ++found;
        }
        ++steps;
    }

    bool ray(btVector3 from, btVector3 to) {
        btCollisionWorld::ClosestRayResultCallback r(from, to);
        world.rayTest(from, to, r);
        return r.hasHit();
    }

    void step() {
        accumulator += kFrame;
        while (accumulator >= 0.02 - 1e-7) {
            accumulator -= 0.02;
            physics_step();
        }
        crowd->update(kFrame, nullptr);
        for (int idx : walkers) {
            const dtCrowdAgent* ag = crowd->getAgent(idx);
            const float dx = ag->npos[0] - ag->targetPos[0], dz = ag->npos[2] - ag->targetPos[2];
            if (dx * dx + dz * dz < 0.25f) send(idx);
        }
        found += overlaps(path_probe, bt(path.front()));
        found += overlaps(path_probe, arrow_centre);
        found += sweep(path_sphere, arrow_centre, bt(path.front()));
        for (std::size_t i = 1; i < path.size(); ++i)
            if (sweep(path_sphere, bt(path[i - 1]), bt(path[i]))) ++found;
        ++frame;
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_HeaviestFrameAgainstFloor(benchmark::State& state) {
    frame_bench::AimingLevel level;
    Floor floor(level, 0.0f);
    Floor tuned(level, 1.0f);
    engine::World& world = level.world();
    using clock = std::chrono::steady_clock;
    auto ms = [](clock::time_point a, clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count() / 6.0;
    };
    std::vector<double> game_ms, bare_ms, tuned_ms;
    for (auto _ : state) {
        // One iteration: 6 frames of each side in turn (5 physics steps each).
        auto t0 = clock::now();
        for (int i = 0; i < 6; ++i) world.step_frame(kFrame);
        auto t1 = clock::now();
        for (int i = 0; i < 6; ++i) floor.step();
        auto t2 = clock::now();
        for (int i = 0; i < 6; ++i) tuned.step();
        auto t3 = clock::now();
        game_ms.push_back(ms(t0, t1));
        bare_ms.push_back(ms(t1, t2));
        tuned_ms.push_back(ms(t2, t3));
    }
    const double g = median(game_ms), b = median(bare_ms), t = median(tuned_ms);
    state.counters["game_ms"] = g;
    state.counters["bare_ms"] = b;
    state.counters["ratio"] = b > 0 ? g / b : 0.0;
    state.counters["bare_tuned_ms"] = t;
    state.counters["ratio_tuned"] = t > 0 ? g / t : 0.0;
    state.counters["track_balls"] = level.balls();
    state.counters["bones"] = static_cast<double>(floor.bones.size());
    state.counters["statics"] = static_cast<double>(floor.statics.size());
    int agents = 0;
    for (int i = 0; i < floor.crowd->getAgentCount(); ++i) agents += floor.crowd->getAgent(i)->active ? 1 : 0;
    state.counters["agents"] = agents;
    state.counters["joints"] = static_cast<double>(floor.joints.size());
    state.counters["path_casts"] = static_cast<double>(floor.path.size() - 1);
}

BENCHMARK(BM_HeaviestFrameAgainstFloor)->Unit(benchmark::kMillisecond)->MinTime(3.0);

/// Resident memory of this process, MiB (VmRSS).
double resident_mib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib / 1024.0;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0.0;
}

// The drawn benchmarks' window: 1280x720 on SDL's offscreen driver, no vsync. False (and the
// benchmark skipped) when there is no GLES 3 context.
bool open_drawn_window(engine::Window& window, benchmark::State& state) {
    engine::set_log_console(false);
    engine::set_data_folder(frame_bench::data_dir("frame_bench"));
    engine::WindowDef def;
    def.width = 1280;
    def.height = 720;
    def.offscreen = true;
    def.vsync = false;
    def.resizable = false;
    def.high_dpi = false;
    if (!window.init(def)) {
        state.SkipWithError("no GLES 3 context on SDL's offscreen driver");
        return false;
    }
    return true;
}

// A runtime drawing into `window` with mission 4 level 1 started, or null (benchmark skipped).
std::unique_ptr<GameRuntime> drawn_level(const engine::Window& window, benchmark::State& state) {
    RuntimeDef options;
    options.screen_size = window.drawable_size();
    options.make_renderer = [] { return std::unique_ptr<engine::Renderer>(engine::GlRenderer::create()); };
    auto rt = std::make_unique<GameRuntime>(options);
    std::string error;
    if (!StartLevel(rt->world(), 4, 1, true, error)) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    return rt;
}

void BM_InLevelFrameDrawn(benchmark::State& state) {
    engine::Window window;
    if (!open_drawn_window(window, state)) return;
    {
        std::unique_ptr<GameRuntime> level = drawn_level(window, state);
        if (!level) return;
        GameRuntime& rt = *level;
        rt.run_frames(60, kFrame);
        glFinish();
        for (auto _ : state) {
            rt.world().step_frame(kFrame);
            glFinish();
        }
        const engine::RenderStats& s = rt.render().renderer().stats();
        state.counters["triangles"] = s.triangles;
        state.counters["draw_calls"] = s.draw_calls;
        state.counters["rss_mib"] = resident_mib();
    }
    window.shutdown();
}
BENCHMARK(BM_InLevelFrameDrawn)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same drawn level at the player's resolution scales 100 % and 50 %, interleaved: blocks of 6
// frames alternate between the two in one world. Each frame is the whole frame (game step, draw,
// glFinish); the counters are the medians, full_ms and half_ms, and ratio = half_ms / full_ms.
void BM_ResolutionScaleFrame(benchmark::State& state) {
    engine::Window window;
    if (!open_drawn_window(window, state)) return;
    {
        std::unique_ptr<GameRuntime> level = drawn_level(window, state);
        if (!level) return;
        GameRuntime& rt = *level;
        // Both targets made before timing starts.
        for (const float scale : {0.5f, 1.0f}) {
            rt.render().set_resolution_scale(scale);
            rt.run_frames(30, kFrame);
        }
        glFinish();
        const float scales[2] = {1.0f, 0.5f};
        std::vector<double> ms[2];
        int block = 0;
        for (auto _ : state) {
            const int k = block++ % 2;
            rt.render().set_resolution_scale(scales[k]);
            for (int i = 0; i < 6; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                rt.world().step_frame(kFrame);
                glFinish();
                ms[k].push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            }
        }
        if (ms[0].empty() || ms[1].empty()) return;
        const double full = median(ms[0]), half = median(ms[1]);
        state.counters["full_ms"] = full;
        state.counters["half_ms"] = half;
        state.counters["ratio"] = half / full;
    }
    window.shutdown();
}
BENCHMARK(BM_ResolutionScaleFrame)->Unit(benchmark::kMillisecond)->MinTime(4.0);

}  // namespace
