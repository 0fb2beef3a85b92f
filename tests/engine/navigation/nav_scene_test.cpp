// The scene side of navigation: NavAgent, NavObstacle and NavSurface in scene files, the NavigationSystem's
// build and cache at scene load, and what the game does with agents (walk and stop, switch off,
// move, switch on, simulate without moving the body, destroy).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <string>

#include "engine/content/content.h"
#include "engine/core/core.h"
#include "engine/core/log.h"
#include "engine/navigation/navigation.h"

namespace {

using namespace engine;

// Runs navigation through whole worlds: the fixture writes small scene files to a temporary
// folder, a World loads them through a ContentLibrary, and frames are stepped at a fixed 1/30 s.
// Tests then compare an object's position with its agent's next position, and watch the crowd's
// slot count and the log. Most need make_world before load_scene, because the NavigationSystem has
// to be in the world when the scene arrives. Later parts cover the mesh cache, scene changes,
// surfaces made in code, obstacles and scene files that must be refused.
constexpr float dt = 1.0f / 30.0f;

// Distance on the ground, leaving out y: mesh heights are approximate and a base offset lifts the
// object, so a full 3D distance would mix those into the walking checks.
float planar(glm::vec3 a, glm::vec3 b) {
    return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z));
}

// Only the start of an entry is compared, so whatever a message adds after the given text does not
// matter. rfind with position 0 tries a match at the start and nowhere else.
bool logged_prefix(const LogCapture& log, const std::string& prefix) {
    for (const LogEntry& e : log.entries())
        if (e.text.rfind(prefix, 0) == 0) return true;
    return false;
}

// 40 x 40 m of flat ground, with a walker standing at (-5, 0, 0).
const char* field_scene = R"({"objects": [
  {"name": "Ground", "components": [{"type": "NavSurface", "size": [40, 0, 40]}]},
  {"name": "Walker", "position": [-5, 0, 0],
   "components": [{"type": "NavAgent", "speed": 3, "stoppingDistance": 0.5}]}
]})";

// A 20 x 20 m slope rising 0.2 m a metre along +z, and an agent that stands 1 m above it.
const char* slope_scene = R"({"objects": [
  {"name": "Slope", "position": [0, 0, 0], "components": [{"type": "NavSurface",
     "grid": {"columns": 2, "rows": 2, "cellSize": 10, "heights": [-2, -2, -2, 0, 0, 0, 2, 2, 2]}}]},
  {"name": "Climber", "position": [0, 0, -7],
   "components": [{"type": "NavAgent", "baseOffset": 1, "stoppingDistance": 0.3}]}
]})";

// Ground elsewhere, for a scene change.
const char* other_scene = R"({"objects": [
  {"name": "Ground", "position": [100, 0, 0], "components": [{"type": "NavSurface", "size": [20, 0, 20]}]}
]})";

// Loads without trouble but has nothing to walk on, so a scene change to it leaves the system
// without a mesh.
const char* empty_scene = R"({"objects": [{"name": "Nothing"}]})";

class NavSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_log_console(false);
        register_navigation_types();
        // Process id and test name together keep tests that run side by side out of each other's
        // folders.
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("deadeye_navscene_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "content" / "scenes");
        // Mesh caches go below this folder. It starts out empty for each test, so the first load
        // of a scene has to build.
        set_data_folder(dir_ / "data");
        write("Field", field_scene);
        write("Slope", slope_scene);
        write("Other", other_scene);
        write("Empty", empty_scene);
    }
    void TearDown() override {
        // The world goes first because it was given a raw pointer to the library. The files go
        // after both, and then the process-wide data folder is reset so that the next test does
        // not inherit a deleted path.
        world_.reset();
        library_.reset();
        std::filesystem::remove_all(dir_);
        set_data_folder({});
    }

    void write(const std::string& scene, const std::string& text) {
        std::ofstream(dir_ / "content" / "scenes" / (scene + ".json")) << text;
    }
    // A fresh world with a NavigationSystem, reading the scene files written so far.
    NavigationSystem& make_world(const NavigationDef& settings = {}) {
        // The old world has to go before library_ is replaced, since it still points to the old
        // library. Calling this again in one test acts as a new run of the game: the files and the
        // cache stay, everything in memory is new.
        world_.reset();
        library_ = std::make_unique<ContentLibrary>(dir_ / "content");
        world_ = std::make_unique<World>();
        world_->set_content(library_.get());
        return world_->add_system<NavigationSystem>(settings);
    }
    World& world() { return *world_; }
    NavigationSystem& nav() { return *world_->get_system<NavigationSystem>(); }
    NavAgent& agent(const char* name) {
        Object* o = world_->find(name);
        EXPECT_NE(o, nullptr) << name;
        return *o->get_component<NavAgent>();
    }
    // An object with an agent made in code; `configure` sets fields before its creation steps.
    template <class Configure>
    NavAgent& add_agent(const std::string& name, glm::vec3 at, Configure configure) {
        // Deferred, so that the position and the fields are in place when finish_construction runs
        // the creation steps. Otherwise the agent would start at the default position with default
        // settings.
        Object& o = world_->create_object_deferred(name);
        o.set_position(at);
        NavAgent& a = o.add_component<NavAgent>();
        configure(a);
        world_->finish_construction(o);
        return a;
    }
    NavAgent& add_agent(const std::string& name, glm::vec3 at) {
        return add_agent(name, at, [](NavAgent&) {});
    }
    // 30 frames are one second of game time.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) world_->step_frame(dt);
    }
    // Steps until `done` holds after a frame; the frames used, or -1.
    template <class Done>
    int run_until(int frames, Done done) {
        // Counting starts at 1, so a result above 0 means success. `done` runs once after each
        // frame and not before the first, which lets callers also take measurements in it.
        for (int i = 1; i <= frames; ++i) {
            world_->step_frame(dt);
            if (done()) return i;
        }
        return -1;
    }

    std::filesystem::path dir_;
    // Declared before world_, so that it is destroyed after it even where TearDown did not reset
    // them.
    std::unique_ptr<ContentLibrary> library_;
    std::unique_ptr<World> world_;
};

// ---- walking ------------------------------------------------------------------------------------

TEST_F(NavSceneTest, SceneAgentWalksToItsDestinationAndStopsWithinStoppingDistance) {
    make_world();
    LogCapture log;
    ASSERT_TRUE(world().load_scene("Field"));
    EXPECT_TRUE(logged_prefix(log, "navigation: built Field in "));
    NavAgent& a = agent("Walker");
    EXPECT_FLOAT_EQ(a.speed, 3.0f);
    EXPECT_FLOAT_EQ(a.stopping_distance, 0.5f);
    ASSERT_TRUE(a.is_on_nav_mesh());

    const glm::vec3 goal(5, 0, 3);
    ASSERT_TRUE(a.set_destination(goal));
    EXPECT_TRUE(a.has_destination());
    Object& body = a.object();
    // 600 frames allow 20 s. The way is about 10.4 m, of which the last 0.5 m is not walked: some
    // 3.3 s at full speed, or 100 frames.
    const int frames = run_until(600, [&] { return a.remaining_distance() < a.stopping_distance; });
    ASSERT_GT(frames, 0);
    // 50 frames at 3 m/s cover at most 5 m, so an agent that jumped to its goal would fail here.
    EXPECT_GT(frames, 50);  // 11 m at 3 m/s: it walked there
    EXPECT_LT(planar(body.position(), goal), 0.5f);
    // Exactly zero, on the very frame that brings it within the stopping distance: the agent stops
    // at once instead of slowing down past it.
    EXPECT_EQ(glm::length(a.velocity()), 0.0f);
    // Holds exactly only because this agent has no base offset and moves its object itself.
    EXPECT_EQ(body.position(), a.next_position());

    const glm::vec3 stopped = body.position();
    run(30);
    EXPECT_LT(glm::distance(body.position(), stopped), 1e-3f);  // stays stopped
}

TEST_F(NavSceneTest, AgentTurnsItsObjectWhileWalkingAndKeepsTheGamesTurnWhenIdle) {
    make_world();
    ASSERT_TRUE(world().load_scene("Field"));
    NavAgent& a = agent("Walker");
    Object& body = a.object();
    ASSERT_TRUE(a.set_destination({5, 0, 0}));  // along +x; the object starts facing +z
    ASSERT_GT(run_until(600, [&] { return a.remaining_distance() < a.stopping_distance; }), 0);
    // Within about 18 degrees of +x.
    EXPECT_GT(body.forward().x, 0.95f);

    body.set_forward({0, 0, -1});  // the game turns the idle object
    run(20);
    EXPECT_LT(body.forward().z, -0.99f);
    // The new goal lies along -z, the way the game has just turned the object. An agent that went
    // on from its own old heading would first swing back towards +x.
    ASSERT_TRUE(a.set_destination({5, 0, -6}));  // and the agent turns on from there
    run(20);
    EXPECT_LT(body.forward().z, -0.9f);
}

TEST_F(NavSceneTest, HeightGridCarriesTheObjectAtItsBaseOffset) {
    make_world();
    ASSERT_TRUE(world().load_scene("Slope"));
    NavAgent& a = agent("Climber");
    Object& body = a.object();
    ASSERT_TRUE(a.is_on_nav_mesh());
    // The scene file puts the object at y = 0. It takes a frame for the agent to set it on the
    // slope.
    run(1);
    EXPECT_NEAR(body.position().y, -1.4f + 1.0f, 0.25f);  // z = -7 lies 1.4 m down the slope
    // Destinations are given on the surface, 7 * 0.2 = 1.4 m up, without the base offset. The
    // object then ends 1 m higher, at about 2.4.
    const glm::vec3 goal(0, 1.4f, 7);
    ASSERT_TRUE(a.set_destination(goal));
    ASSERT_GT(run_until(900, [&] { return a.remaining_distance() < a.stopping_distance; }), 0);
    EXPECT_LT(planar(body.position(), goal), 0.3f);
    EXPECT_NEAR(body.position().y, 1.4f + 1.0f, 0.25f);
    // next_position already includes the base offset, so it can be compared with the object
    // directly.
    EXPECT_NEAR(a.next_position().y, body.position().y, 1e-5f);
}

TEST_F(NavSceneTest, FieldsChangedWhileWalkingTakeEffect) {
    make_world();
    ASSERT_TRUE(world().load_scene("Field"));
    NavAgent& a = agent("Walker");
    ASSERT_TRUE(a.set_destination({8, 0, 0}));
    run(20);
    a.speed = 0.0f;  // as the walker's speed smoothing does each frame
    run(30);         // lets it brake
    // Taken only after the braking frames. The distance covered while slowing down would otherwise
    // count as movement at speed 0.
    const glm::vec3 held = a.next_position();
    run(10);
    EXPECT_LT(planar(a.next_position(), held), 1e-3f);

    a.speed = 3.0f;
    a.height = 1.6f;  // re-creates the crowd agent: the destination goes with it
    a.avoidance = NavAvoidance::low;
    run(1);
    EXPECT_TRUE(a.has_destination());
    // One frame at 3 m/s is 0.1 m. More than that would mean the new crowd agent was placed
    // somewhere other than where the old one stood.
    EXPECT_NEAR(planar(a.next_position(), held), 0.0f, 0.1f);
    ASSERT_GT(run_until(600, [&] { return a.remaining_distance() < a.stopping_distance; }), 0);
    // Read from the crowd and not from the component, to show that the new height really arrived
    // there.
    EXPECT_FLOAT_EQ(nav().crowd().height(a.agent()), 1.6f);
}

TEST_F(NavSceneTest, WithoutAutoBrakingTheAgentKeepsItsSpeedNearTheGoal) {
    make_world();
    ASSERT_TRUE(world().load_scene("Field"));
    // Walks to the goal and returns the speed on the first frame with less than 0.5 m to go; -1
    // means not measured yet. Frames with the path still pending are passed over, so that the
    // distance belongs to the route being walked.
    auto speed_near_goal = [&](NavAgent& a, glm::vec3 goal) {
        EXPECT_TRUE(a.set_destination(goal));
        float speed = -1.0f;
        run_until(600, [&] {
            if (speed < 0 && !a.path_pending() && a.remaining_distance() < 0.5f)
                speed = glm::length(a.velocity());
            return a.remaining_distance() < 0.05f;
        });
        return speed;
    };
    // The two walk at z = 10 and z = -10, each 10 m from the scene's own walker, so avoidance does
    // not alter their speed.
    NavAgent& braking = add_agent("Braking", {-8, 0, 10}, [](NavAgent& a) { a.speed = 3; });
    NavAgent& coasting = add_agent("Coasting", {-8, 0, -10}, [](NavAgent& a) {
        a.speed = 3;
        a.auto_braking = false;
    });
    EXPECT_LT(speed_near_goal(braking, {8, 0, 10}), 2.0f);  // the crowd eases in over two radii
    // Close to the full 3 m/s with under 0.5 m to go. The check below then makes sure that it
    // still ends on the goal and does not run past it.
    EXPECT_GT(speed_near_goal(coasting, {8, 0, -10}), 2.5f);
    EXPECT_LT(planar(coasting.object().position(), {8, 0, -10}), 0.1f);
}

// ---- refusals -----------------------------------------------------------------------------------

TEST_F(NavSceneTest, DisabledOrInactiveAgentIgnoresDestinations) {
    struct Case {
        const char* what;
        // Plain function pointers are enough, since the lambdas in the table capture nothing.
        void (*switch_off)(NavAgent&);
        void (*switch_on)(NavAgent&);
    };
    const Case cases[] = {
        {"component disabled", [](NavAgent& a) { a.set_enabled(false); },
         [](NavAgent& a) { a.set_enabled(true); }},
        {"object inactive", [](NavAgent& a) { a.object().set_active(false); },
         [](NavAgent& a) { a.object().set_active(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_world();
        ASSERT_TRUE(world().load_scene("Field"));
        NavAgent& a = *world().find("Walker")->get_component<NavAgent>();
        ASSERT_TRUE(a.set_destination({5, 0, 0}));
        run(5);
        c.switch_off(a);
        // No frame has run since the switch: the crowd agent goes at once, and a destination given
        // in the same frame is refused.
        EXPECT_FALSE(a.agent());
        EXPECT_FALSE(a.is_on_nav_mesh());
        EXPECT_FALSE(a.set_destination({5, 0, 5}));
        const glm::vec3 at = a.object().position();
        run(30);
        EXPECT_EQ(a.object().position(), at);
        c.switch_on(a);
        // Coming back is just as immediate; the agent is on the mesh before the next frame.
        EXPECT_TRUE(a.is_on_nav_mesh());
        EXPECT_FALSE(a.has_destination());  // switching off dropped the path
        run(10);
        EXPECT_LT(planar(a.object().position(), at), 1e-3f);
    }
}

TEST_F(NavSceneTest, OffMeshDestinationsAndAgentsAreRefused) {
    make_world();
    ASSERT_TRUE(world().load_scene("Field"));
    NavAgent& a = agent("Walker");
    // Beyond the ground, which ends at 20 m; far above it; and not a number. A refused call must
    // also leave no destination behind.
    for (glm::vec3 p : {glm::vec3(60, 0, 60), glm::vec3(0, 20, 0), glm::vec3(NAN, 0, 0)}) {
        EXPECT_FALSE(a.set_destination(p)) << p.x << " " << p.y << " " << p.z;
        EXPECT_FALSE(a.has_destination());
    }
    const glm::vec3 at = a.object().position();
    run(10);
    EXPECT_LT(planar(a.object().position(), at), 1e-4f);

    NavAgent& outside = add_agent("Outside", {70, 0, 0});
    // It has a crowd agent but no place on the mesh. The two are separate states, and
    // set_destination needs both.
    EXPECT_TRUE(outside.agent());
    EXPECT_FALSE(outside.is_on_nav_mesh());
    EXPECT_FALSE(outside.set_destination({0, 0, 0}));
    // So 0 does not prove arrival by itself; has_destination tells the two apart.
    EXPECT_EQ(outside.remaining_distance(), 0.0f);  // no destination
    run(5);
    EXPECT_EQ(outside.object().position(), glm::vec3(70, 0, 0));  // left where the game put it
}

TEST_F(NavSceneTest, WorldWithoutNavigationSystemWarnsAndRefuses) {
    // Done by hand because make_world would add the NavigationSystem. nav() cannot be used in this
    // test for the same reason.
    library_ = std::make_unique<ContentLibrary>(dir_ / "content");
    world_ = std::make_unique<World>();
    world_->set_content(library_.get());
    ASSERT_TRUE(world_->load_scene("Field"));
    NavAgent& a = agent("Walker");
    EXPECT_FALSE(a.set_destination({5, 0, 0}));
    // With no crowd to ask, the agent answers with its object's own position.
    EXPECT_EQ(a.next_position(), a.object().position());
    EXPECT_EQ(a.system(), nullptr);
    // Frames must also pass without trouble for an agent that has no system.
    run(3);
}

// ---- the game moving objects --------------------------------------------------------------------

TEST_F(NavSceneTest, SwitchOffMoveSwitchOnPlacesTheAgentWhereTheObjectNowStands) {
    make_world();
    ASSERT_TRUE(world().load_scene("Field"));
    NavAgent& a = agent("Walker");
    Object& body = a.object();
    ASSERT_TRUE(a.set_destination({5, 0, 0}));
    run(10);

    // As level construction places the archer: off, move in x and z, on.
    a.set_enabled(false);
    // A move by the difference, so y stays as it is while x and z land on -2 and 8.
    body.translate({-2 - body.position().x, 0, 8 - body.position().z}, Space::world);
    a.set_enabled(true);
    EXPECT_TRUE(a.is_on_nav_mesh());
    // Checked before a frame has run: switching on is what places the agent, not the next step.
    EXPECT_LT(planar(a.next_position(), {-2, 0, 8}), 1e-3f);
    EXPECT_FALSE(a.has_destination());
    run(5);
    EXPECT_LT(planar(body.position(), {-2, 0, 8}), 1e-3f);  // not pulled back to where it was

    // A fresh 12 m walk shows that the agent is fully usable again after the move.
    ASSERT_TRUE(a.set_destination({-2, 0, -4}));
    ASSERT_GT(run_until(600, [&] { return a.remaining_distance() < a.stopping_distance; }), 0);
    EXPECT_LT(planar(body.position(), {-2, 0, -4}), 0.5f);
}

TEST_F(NavSceneTest, WithUpdatePositionOffTheObjectStaysWhileTheAgentRunsAhead) {
    make_world();
    ASSERT_TRUE(world().load_scene("Field"));
    NavAgent& a = agent("Walker");
    Object& body = a.object();
    a.update_position = false;  // as the zombie walker does in its first-frame step
    ASSERT_TRUE(a.set_destination({5, 0, 0}));
    run(30);
    EXPECT_EQ(body.position(), glm::vec3(-5, 0, 0));
    // At least 1.5 m gained in one second. Full speed would give 3 m, less what it takes to get
    // going.
    EXPECT_GT(a.next_position().x, -3.5f);

    // The body follows a little behind, as the walker's drift correction moves it: the walking
    // agent is not pulled back to it.
    glm::vec3 last = a.next_position();
    for (int i = 0; i < 20; ++i) {
        // Each frame closes a tenth of the gap while the agent adds up to 0.1 m. The two balance
        // at 1 m (0.9 * 1 + 0.1 = 1), so the 0.5 m asked for below leaves room.
        body.set_position(glm::mix(body.position(), a.next_position(), 0.1f));
        run(1);
        // It has to gain ground on every frame. An agent pulled towards the object behind it would
        // fall back.
        EXPECT_GT(a.next_position().x, last.x);
        last = a.next_position();
    }
    EXPECT_GT(planar(a.next_position(), body.position()), 0.5f);

    // Once the agent has arrived, moving the object brings it along (its destination stands, so
    // it then sets off back towards it).
    ASSERT_GT(run_until(600, [&] { return a.remaining_distance() < a.stopping_distance; }), 0);
    body.set_position({2, 0, 6});
    run(1);
    // Some slack, because the destination still stands and the agent may already have taken its
    // first step back within this frame.
    EXPECT_LT(planar(a.next_position(), {2, 0, 6}), 0.05f);
    EXPECT_EQ(body.position(), glm::vec3(2, 0, 6));  // and the object stays the game's

    // Without a path it simply goes along, by a step or a jump.
    a.reset_path();
    // First a step of 0.5 m, then a jump of about 17 m. With no path both must end exactly where
    // the object was put.
    for (glm::vec3 p : {glm::vec3(2.5f, 0, 6), glm::vec3(-6, 0, -9)}) {
        body.set_position(p);
        run(1);
        EXPECT_LT(planar(a.next_position(), p), 1e-3f);
        EXPECT_EQ(body.position(), p);
    }
}

TEST_F(NavSceneTest, MovingAnObjectWhoseAgentUpdatesPositionBringsTheAgentAlong) {
    struct Case {
        const char* what;
        glm::vec3 from, to;
        // Equal to `to` unless that point is off the mesh.
        glm::vec3 expect;  // where object and agent end up
        float tolerance;
    };
    // The ground ends at x = 20 and the agent radius takes off 0.5 m, so the mesh ends near 19.5.
    // An object put at 20.5 is brought back there, with a wider tolerance for the rounding of the
    // edge.
    const Case cases[] = {
        {"a step", {0, 0, 0}, {0.5f, 0, 0.3f}, {0.5f, 0, 0.3f}, 1e-3f},
        {"a jump warps", {0, 0, 0}, {10, 0, -12}, {10, 0, -12}, 1e-3f},
        {"held at the mesh edge", {18.5f, 0, 0}, {20.5f, 0, 0}, {19.5f, 0, 0}, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_world();
        ASSERT_TRUE(world().load_scene("Field"));
        NavAgent& a = add_agent("Mover", c.from);
        // Lets the agent settle at `from`, so that the following move is seen as one made by the
        // game.
        run(1);
        a.object().set_position(c.to);
        run(1);
        EXPECT_LT(planar(a.object().position(), c.expect), c.tolerance);
        EXPECT_LT(planar(a.next_position(), a.object().position()), 1e-4f);
    }
}

// ---- lifetime -----------------------------------------------------------------------------------

TEST_F(NavSceneTest, DestroyingAgentsFreesCrowdSlots) {
    NavigationDef settings;
    // The scene's walker takes one slot and "Second" the other, so "Third" finds the crowd full.
    settings.crowd.max_agents = 2;
    make_world(settings);
    ASSERT_TRUE(world().load_scene("Field"));
    NavAgent& second = add_agent("Second", {0, 0, 5});
    EXPECT_EQ(nav().crowd().agent_count(), 2);
    LogCapture log;
    NavAgent& third = add_agent("Third", {0, 0, -5});
    EXPECT_FALSE(third.agent());  // the crowd is full
    // Being left without a slot is logged and does not pass silently.
    EXPECT_FALSE(log.entries().empty());

    world().destroy(second.object());
    run(1);  // destroyed at the end of the frame
    EXPECT_EQ(nav().crowd().agent_count(), 1);
    // The slot is free only after the frame that destroys its owner, so the waiting agent needs
    // one frame more.
    run(1);  // the waiting agent gets the free slot
    ASSERT_TRUE(third.agent());
    EXPECT_EQ(nav().crowd().agent_count(), 2);
    EXPECT_TRUE(third.set_destination({4, 0, -5}));

    world().destroy(*third.object().get_component<NavAgent>());  // the component alone
    world().destroy(*world().find("Walker"));
    run(1);
    EXPECT_EQ(nav().crowd().agent_count(), 0);
    // The system counts its agents apart from the crowd's slots. Both must reach zero, whether the
    // component alone or its whole object was destroyed.
    EXPECT_EQ(nav().agent_count(), 0u);
}

TEST_F(NavSceneTest, SecondLoadUsesTheCacheAndADamagedCacheIsRebuilt) {
    make_world();
    {
        // A capture of its own for each load, so messages from an earlier one cannot satisfy or
        // spoil the checks.
        LogCapture log;
        ASSERT_TRUE(world().load_scene("Field"));
        EXPECT_TRUE(logged_prefix(log, "navigation: built Field in "));
    }
    const std::filesystem::path cache = dir_ / "data" / "navcache" / "Field.bin";
    EXPECT_EQ(nav().cache_path("Field"), cache);
    ASSERT_TRUE(std::filesystem::exists(cache));

    make_world();  // a new run
    {
        LogCapture log;
        ASSERT_TRUE(world().load_scene("Field"));
        EXPECT_TRUE(logged_prefix(log, "navigation: loaded Field from cache in "));
        EXPECT_FALSE(logged_prefix(log, "navigation: built"));
    }
    // A mesh read from the cache must also work, not just load.
    ASSERT_TRUE(agent("Walker").set_destination({5, 0, 0}));

    // Cut in half, the file is still there under the right name, so only a check of its content
    // can turn it down.
    std::filesystem::resize_file(cache, std::filesystem::file_size(cache) / 2);
    make_world();
    {
        LogCapture log;
        ASSERT_TRUE(world().load_scene("Field"));
        EXPECT_TRUE(logged_prefix(log, "navigation: built Field in "));
    }
    // The rebuild must also have replaced the damaged file; otherwise each later run would build
    // again.
    make_world();
    {
        LogCapture log;
        ASSERT_TRUE(world().load_scene("Field"));
        EXPECT_TRUE(logged_prefix(log, "navigation: loaded Field from cache in "));
    }

    NavigationDef no_cache;
    no_cache.use_cache = false;
    EXPECT_TRUE(make_world(no_cache).cache_path("Field").empty());
}

TEST_F(NavSceneTest, SceneChangesDropTheMeshAndReplaceSurvivingAgents) {
    make_world();
    ASSERT_TRUE(world().load_scene("Field"));
    NavAgent& keeper = add_agent("Keeper", {2, 0, 2});
    // Keeps this object through the scene changes below, while the walker goes with its scene.
    keeper.object().set_survive_loads(true);
    ASSERT_TRUE(keeper.set_destination({6, 0, 6}));
    run(3);

    {
        LogCapture log;
        ASSERT_TRUE(world().load_scene("Empty"));
        EXPECT_TRUE(nav().mesh().empty());
        EXPECT_TRUE(log.contains(LogLevel::warning, "navigation: Empty has agents but no walkable geometry"));
    }
    EXPECT_FALSE(keeper.is_on_nav_mesh());
    EXPECT_FALSE(keeper.set_destination({3, 0, 3}));
    // The keeper holds its crowd slot even with no mesh to stand on. The walker's slot is free
    // again.
    EXPECT_EQ(nav().crowd().agent_count(), 1);

    // Moved before the load, onto ground that will lie at x 90 to 110. The load then has to place
    // the agent where its object stands, not where the agent last was.
    keeper.object().set_position({100, 0, 3});
    ASSERT_TRUE(world().load_scene("Other"));
    EXPECT_FALSE(nav().mesh().empty());
    EXPECT_TRUE(keeper.is_on_nav_mesh());
    EXPECT_FALSE(keeper.has_destination());  // the old scene's path is gone
    EXPECT_LT(planar(keeper.next_position(), {100, 0, 3}), 1e-3f);
    EXPECT_TRUE(keeper.set_destination({104, 0, -3}));
}

TEST_F(NavSceneTest, GeometrySourceAddsTrianglesAndCodeBuiltScenesRebuildByHand) {
    NavigationSystem& system = make_world();
    system.set_geometry_source([](World&, std::vector<glm::vec3>& v, std::vector<std::uint32_t>& i) {
        // The lists may already hold triangles, so new indices count from the present end of v.
        // Starting at 0 would tie them to someone else's vertices.
        const auto base = static_cast<std::uint32_t>(v.size());
        // The corner order makes both triangles face up. For the first, the edges (0, 0, 20) and
        // (20, 0, 20) have a cross product with y = 400.
        v.insert(v.end(), {{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {10, 0, -10}});
        i.insert(i.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    });
    NavAgent& a = add_agent("Coded", {-4, 0, 0});
    EXPECT_FALSE(a.is_on_nav_mesh());  // no mesh until it is built
    LogCapture log;
    // Nothing was loaded from a scene file, so nothing has triggered a build. The rebuild also
    // puts the waiting agent on the mesh without a frame in between.
    const NavBuildReport report = system.rebuild(world());
    ASSERT_TRUE(report.ok);
    EXPECT_FALSE(report.from_cache);
    EXPECT_TRUE(logged_prefix(log, "navigation: built (unnamed scene) in "));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "data" / "navcache"));  // nothing to name a cache by
    ASSERT_TRUE(a.is_on_nav_mesh());
    ASSERT_TRUE(a.set_destination({4, 0, 0}));
    ASSERT_GT(run_until(300, [&] { return a.remaining_distance() < 0.05f; }), 0);
    EXPECT_LT(planar(a.object().position(), {4, 0, 0}), 0.1f);
}

// ---- NavSurface in code ---------------------------------------------------------------------------

TEST_F(NavSceneTest, SurfaceTrianglesFollowTheObjectAndRefuseBadGrids) {
    make_world();
    Object& o = world().create_object("Surface");
    o.set_position({10, 2, 0});
    // One negative axis makes this a mirror image. The width of 4 doubles to 8, so the corners lie
    // 4 m to each side of x = 10.
    o.set_local_scale({2, 1, -1});  // mirrored: the winding turns over with it
    NavSurface& s = o.add_component<NavSurface>();
    s.size = {4, 0, 4};
    std::vector<glm::vec3> v;
    std::vector<std::uint32_t> i;
    ASSERT_TRUE(s.append_triangles(v, i));
    ASSERT_EQ(i.size(), 6u);
    for (const glm::vec3& p : v) {
        EXPECT_FLOAT_EQ(p.y, 2.0f);
        EXPECT_FLOAT_EQ(std::abs(p.x - 10), 4.0f);
    }
    // The normal of the first triangle, from its winding. Without a correction for the mirroring
    // it would point down, and the ground would not count as walkable.
    const glm::vec3 n = glm::cross(v[i[1]] - v[i[0]], v[i[2]] - v[i[0]]);
    EXPECT_GT(n.y, 0.0f);  // still faces up

    s.shape = NavSurface::Shape::grid;
    s.columns = 2;
    s.rows = 1;
    // Heights sit on the corners of the cells, so a grid of 2 by 1 needs (2 + 1) * (1 + 1) = 6.
    s.heights = {0, 0, 0, 1, 1};  // needs 6
    LogCapture log;
    // append_triangles adds to what is there, so leftovers from the first call would spoil the
    // counts.
    v.clear();
    i.clear();
    EXPECT_FALSE(s.append_triangles(v, i));
    // A refused grid adds nothing at all, so the caller's lists stay usable.
    EXPECT_TRUE(v.empty());
    EXPECT_FALSE(log.entries().empty());
    s.heights.push_back(1);
    EXPECT_TRUE(s.append_triangles(v, i));
    EXPECT_EQ(v.size(), 6u);
    // Two cells of two triangles each, three indices a triangle, over six shared corners.
    EXPECT_EQ(i.size(), 12u);
}

// ---- obstacles ----------------------------------------------------------------------------------

// A post in the walker's straight way, alone or with an idle agent of its own standing in for it:
// the walker goes round it, keeping the two radii apart, and the post's agent stays where the post
// stands. Moving the post takes its agent along.
TEST_F(NavSceneTest, AnObstacleIsWalkedRoundAndNeverPushedAside) {
    for (bool own_agent : {false, true}) {
        SCOPED_TRACE(own_agent ? "with its own idle agent" : "alone");
        make_world();
        ASSERT_TRUE(world().load_scene("Field"));
        // Deferred, so that in the second round the obstacle and the agent are both present when
        // the creation steps run.
        Object& post = world().create_object_deferred("Post");
        NavObstacle& ob = post.add_component<NavObstacle>();
        ob.radius = 0.5f;
        NavAgent* stand_in = own_agent ? &post.add_component<NavAgent>() : nullptr;
        world().finish_construction(post);
        NavAgent& walker = agent("Walker");
        ASSERT_TRUE(walker.set_destination({5, 0, 0}));
        run(1);
        // An object with an agent of its own already takes up room in the crowd. A second crowd
        // agent on the same spot would be counted twice, so the obstacle stands back.
        EXPECT_EQ(static_cast<bool>(ob.agent()), !own_agent) << "one crowd agent for the post";
        const NavAgentId post_agent = own_agent ? stand_in->agent() : ob.agent();
        ASSERT_TRUE(post_agent);
        float closest = 1e9f, pushed = 0.0f;
        const int frames = run_until(600, [&] {
            closest = std::min(closest, planar(walker.object().position(), post.position()));
            // The crowd's own position for the post is watched, not just the object's, since a
            // push would show there even if it never reached the object.
            pushed = std::max(pushed, planar(nav().crowd().next_position(post_agent), {0, 0, 0}));
            return walker.remaining_distance() < walker.stopping_distance;
        });
        ASSERT_GT(frames, 0) << "it got there";
        EXPECT_GT(closest, 0.9f);  // 0.5 + 0.5 m, a little overlap allowed
        EXPECT_LT(pushed, 1e-3f);
        EXPECT_LT(planar(post.position(), {0, 0, 0}), 1e-3f);  // (an agent of its own stands it on the mesh)

        post.set_position({0, 0, 4});
        run(1);
        EXPECT_LT(planar(nav().crowd().next_position(post_agent), {0, 0, 4}), 1e-3f);
    }
}

// Aiming, the archer's own agent is off: the obstacle takes its place at once, and gives it back
// when the agent comes on again. Switching the obstacle off frees its crowd slot.
TEST_F(NavSceneTest, AnObstacleStandsInWhileItsObjectsAgentIsOff) {
    make_world();
    ASSERT_TRUE(world().load_scene("Field"));
    const int before = nav().crowd().agent_count();
    Object& post = world().create_object_deferred("Post");
    NavObstacle& ob = post.add_component<NavObstacle>();
    NavAgent& own = post.add_component<NavAgent>();
    world().finish_construction(post);
    // Gives the obstacle a frame to settle whether its object's own agent is on.
    run(1);
    EXPECT_FALSE(ob.agent());
    EXPECT_EQ(nav().crowd().agent_count(), before + 1);
    own.set_enabled(false);
    run(1);
    EXPECT_TRUE(ob.agent());
    // The total has not moved: one crowd agent left and another came for the same object.
    EXPECT_EQ(nav().crowd().agent_count(), before + 1);
    own.set_enabled(true);
    run(1);
    EXPECT_FALSE(ob.agent());
    // Off again, so that the obstacle holds the slot when it is itself switched off. That last
    // step frees it at once, without a frame.
    own.set_enabled(false);
    run(1);
    ob.set_enabled(false);
    EXPECT_EQ(nav().crowd().agent_count(), before);
}

// ---- broken scene files -------------------------------------------------------------------------

struct BadComponent {
    const char* what;
    const char* component;  // JSON of the one component
    // The test puts "/objects/0/components/0" in front, which is where its one component always
    // lies.
    const char* path;       // JSON path of the first error, below the component
    const char* message;    // part of its message
};

// Joins the scene fixture with googletest's parameter, so each broken component gets a folder, a
// library and a world of its own.
class NavSceneBadFiles : public NavSceneTest, public ::testing::WithParamInterface<BadComponent> {};

// Wraps one broken component in an otherwise sound scene, so the first error can only come from
// that component. The file is checked twice: the library alone must name place and reason, and
// then the world must refuse to load it.
TEST_P(NavSceneBadFiles, AreClearErrorsAndLoadNothing) {
    const BadComponent& c = GetParam();
    write("Bad", std::string(R"({"objects": [{"name": "A", "components": [)") + c.component + "]}]}");
    make_world();
    const auto errors = library_->check_file("scenes/Bad.json");
    ASSERT_FALSE(errors.empty()) << c.what;
    EXPECT_EQ(errors[0].path, std::string("/objects/0/components/0") + c.path) << errors[0].to_string();
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].to_string();
    LogCapture log;
    EXPECT_FALSE(world().load_scene("Bad"));
    // Not even object "A" may remain, although its name is valid; a bad component turns down the
    // whole scene.
    EXPECT_EQ(world().object_count(), 0u);
}

// Each row breaks one rule. Paths go down to the exact entry: the "x" at index 2 of its heights is
// reported at /grid/heights/2. A missing `rows` is reported under its own path with the range
// allowed for it.
INSTANTIATE_TEST_SUITE_P(
    Navigation, NavSceneBadFiles,
    ::testing::Values(
        BadComponent{"negative speed", R"({"type": "NavAgent", "speed": -1})", "/speed", "from 0 to"},
        BadComponent{"zero radius", R"({"type": "NavAgent", "radius": 0})", "/radius", "above 0"},
        BadComponent{"speed as text", R"({"type": "NavAgent", "speed": "fast"})", "/speed",
                     "expected a number"},
        BadComponent{"unknown avoidance", R"({"type": "NavAgent", "avoidance": "lots"})", "/avoidance",
                     "\"none\", \"low\""},
        BadComponent{"unknown field", R"({"type": "NavAgent", "sped": 2})", "/sped", "unknown field"},
        BadComponent{"obstacle without width", R"({"type": "NavObstacle", "radius": 0})", "/radius",
                     "above 0"},
        BadComponent{"obstacle height as text", R"({"type": "NavObstacle", "height": "tall"})", "/height",
                     "expected a number"},
        BadComponent{"flat size", R"({"type": "NavSurface", "size": [0, 0, 4]})", "/size", "x and z above 0"},
        BadComponent{"box and grid", R"({"type": "NavSurface", "size": [4, 0, 4],
            "grid": {"columns": 1, "rows": 1, "heights": [0, 0, 0, 0]}})",
                     "/size", "not both"},
        BadComponent{"too few heights", R"({"type": "NavSurface",
            "grid": {"columns": 2, "rows": 1, "heights": [0, 0, 0, 0, 0]}})",
                     "/grid/heights", "needs 6 heights, got 5"},
        BadComponent{"height not a number", R"({"type": "NavSurface",
            "grid": {"columns": 1, "rows": 1, "heights": [0, 0, "x", 0]}})",
                     "/grid/heights/2", "expected a number"},
        BadComponent{"no rows", R"({"type": "NavSurface", "grid": {"columns": 1, "heights": [0, 0]}})",
                     "/grid/rows", "1 to 1024"},
        BadComponent{"grid key", R"({"type": "NavSurface",
            "grid": {"columns": 1, "rows": 1, "cellsize": 2, "heights": [0, 0, 0, 0]}})",
                     "/grid/cellsize", "unknown key"}));

}  // namespace
