// The zombie walker on a flat floor: waypoint choice, its controller asset, its states and
// what it logs when its parts or waypoints are missing.
#include <gtest/gtest.h>

#include <set>

#include "tests/level/level_world.h"
#include "zombies/npcIndividual.h"

namespace {

using level_test::LevelWorld;

// Each test gets a fresh fixture, and so its own world with a floor and an empty waypoint set. The
// tests then add waypoints, build the mesh and only then make zombies, so that walkers find both
// ready.
struct Walker : ::testing::Test {
    void SetUp() override {
        engine::Object& floor = lw.world->create_object("Floor");
        auto& surface = floor.add_component<engine::NavSurface>();
        surface.size = {60.0f, 0.0f, 60.0f};
        set = &lw.world->create_object("Waypoints_Test");
    }
    engine::Object& waypoint(glm::vec3 p) {
        // The number is taken before the object joins the set, so the first waypoint is WP1, the
        // next WP2.
        engine::Object& w = lw.world->create_object("WP" + std::to_string(set->child_count() + 1), set);
        w.set_position(p);
        return w;
    }
    void build_mesh() { lw.world->get_system<engine::NavigationSystem>()->rebuild(*lw.world); }
    npcIndividual& zombie(const char* name = "Zombie01", glm::vec3 at = {0, 0, 0},
                          const char* rename = nullptr) {
        // Set before instantiate, so the walker already has the name of its set while it is being
        // created.
        GlobalData::g_ZombieWaypointsName = "Waypoints_Test";
        // glm::quat takes w first, so this is no rotation and the zombie faces +z. Tests that
        // speak of ahead and behind rely on it.
        engine::Object* z = lw.world->instantiate(name, at, glm::quat(1, 0, 0, 0));
        EXPECT_NE(z, nullptr);
        // The rename comes after instantiate, so whatever reads the name during creation does not
        // see the new one.
        if (rename) z->set_name(rename);
        return *z->get_component<npcIndividual>();
    }
    LevelWorld lw;
    engine::Object* set = nullptr;
};

TEST_F(Walker, NeverPicksItsCurrentDestinationAndPrefersWaypointsAhead) {
    const glm::vec3 front[] = {{-3, 0, 8}, {0, 0, 10}, {3, 0, 8}};
    const glm::vec3 back[] = {{0, 0, -10}, {5, 0, -6}};
    for (auto p : front) waypoint(p);
    for (auto p : back) waypoint(p);
    build_mesh();
    npcIndividual& w = zombie();  // faces +z
    // Stored as pairs because glm::vec3 has no ordering for std::set; all the waypoints have y =
    // 0, so nothing is lost.
    std::set<std::pair<float, float>> seen;
    for (int i = 0; i < 300; ++i) {
        // The omitted waypoint rotates, so each front one is left out 100 times and may be chosen
        // in the other 200 draws. The checks hold on each draw, so no particular random sequence
        // is needed.
        const glm::vec3 omit = front[i % 3];
        const glm::vec3 got = w.getAWaypoint(omit, 0.0f, 90.0f);
        EXPECT_NE(got, omit);
        EXPECT_GT(got.z, 0.0f) << "a waypoint behind was taken while some lie ahead";
        seen.insert({got.x, got.z});
    }
    EXPECT_EQ(seen.size(), 3u);  // uniformly among the ahead ones
}

TEST_F(Walker, FacingAwayFromEveryWaypointItStillPicksOneAside) {
    waypoint({0, 0, -8});
    waypoint({4, 0, -9});
    build_mesh();
    npcIndividual& w = zombie();
    // No frame has run, so destination is still the origin and rules out neither waypoint. Both
    // lie behind, and being ahead must stay a preference and not a condition.
    const glm::vec3 got = w.getAWaypoint(w.destination, 0.0f, 90.0f);
    EXPECT_LT(got.z, 0.0f);
}

TEST_F(Walker, RangeDemotesFarWaypointsOnlyWhenLimited) {
    waypoint({0, 0, 4});
    waypoint({0, 0, 25});
    build_mesh();
    npcIndividual& w = zombie();
    w.range = 10.0f;
    w.limitRange = true;
    // The omitted point matches no waypoint, so both are candidates, and with a range of 10 the
    // one at 4 must beat the one at 25 on all 50 draws.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(w.getAWaypoint({9, 9, 9}, 0.0f, 90.0f), glm::vec3(0, 0, 4));
    EXPECT_EQ(w.getAWaypoint({0, 0, 4}, 0.0f, 90.0f), glm::vec3(0, 0, 25));  // far, as a last resort
}

TEST_F(Walker, ASetWhoseOnlyWaypointIsTheDestinationGivesNone) {
    waypoint({0, 0, 6});
    build_mesh();
    npcIndividual& w = zombie();
    // Capture starts after the zombie is made, so the error found below comes from this call
    // alone.
    engine::LogCapture log;
    const glm::vec3 got = w.getAWaypoint({0, 0, 6}, 0.0f, 90.0f);
    EXPECT_TRUE(log.contains(engine::LogLevel::error, "Need to have more than one waypoint defined."));
    // With nothing to return the result is infinite, so a caller has to test for that before using
    // it as a place to go.
    EXPECT_TRUE(std::isinf(got.x));
}

TEST_F(Walker, TheControllerAssetFollowsTheName) {
    waypoint({0, 0, 6});
    build_mesh();
    // The bare "TZ_M" shows that nothing needs to follow the prefix, and "TZ_F_Walker" that TZ
    // alone is not enough.
    const struct {
        const char* name;
        const char* controller;
    } cases[] = {{"TZ_M_Walker", "NPC_ZombieController"},
                 {"TZ_F_Walker", "KestrelStandardClipsController"},
                 {"TZ_M", "NPC_ZombieController"},
                 {"Zombie01", "KestrelStandardClipsController"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name counts while the walker is being created, so build the object under it.
        GlobalData::g_ZombieWaypointsName = "Waypoints_Test";
        engine::Object& o = lw.world->create_object_deferred(c.name);
        auto& anim = o.add_component<engine::AnimatorComponent>();
        anim.skeleton = "zombie";
        o.add_component<engine::NavAgent>();
        o.add_component<npcIndividual>();
        lw.world->finish_construction(o);
        EXPECT_EQ(anim.controller_name(), c.controller);
    }
}

TEST_F(Walker, MissingPartsAndWaypointsAreLoggedNotFatal) {
    // Capture starts before the object is built, because missing parts may be reported during
    // construction.
    engine::LogCapture log;
    GlobalData::g_ZombieWaypointsName = "No Such Set";
    engine::Object& bare = lw.world->create_object_deferred("Bare");
    bare.add_component<npcIndividual>();
    lw.world->finish_construction(bare);
    // Frames run too, so the walker's updates as well as its creation must cope with having no
    // animator, agent or waypoints.
    lw.frames(3);
    EXPECT_TRUE(log.contains(engine::LogLevel::error, "npcIndividual: \"Bare\" has no animation controller"));
    EXPECT_TRUE(log.contains(engine::LogLevel::error, "npcIndividual: \"Bare\" has no navigation agent"));
    EXPECT_TRUE(log.contains(engine::LogLevel::error, "Need to define some waypoints."));
    EXPECT_EQ(bare.position(), glm::vec3(0.0f));
}

TEST_F(Walker, ItsFirstDestinationComesAfterTheLevelHasSetItsSpeed) {
    // Places them at x = -8, -4, 0, 4 and 8, all at z = 8, so whichever is drawn gives the same z
    // to check.
    for (int i = 0; i < 5; ++i) waypoint({-8.0f + 4.0f * i, 0.0f, 8.0f});
    build_mesh();
    npcIndividual& w = zombie();
    EXPECT_EQ(w.agent->stopping_distance, 0.5f);  // the template's
    // Set after creation but before the first frame, as a level would do it. The destination is
    // still the origin here; the first frame then picks one and takes 1.7 as the target speed.
    w.usualSpeed = 1.7f;
    EXPECT_EQ(w.destination, glm::vec3(0.0f));
    lw.frames(1);
    EXPECT_EQ(w.curState, "Travel");
    EXPECT_EQ(w.targetSpeed, 1.7f);
    EXPECT_GT(w.destination.z, 7.0f);
    EXPECT_FALSE(w.agent->update_position);
}

TEST_F(Walker, ArrivingPausesForAFrameThenHeadsForTheNextWaypoint) {
    for (int i = 0; i < 4; ++i) waypoint({-3.0f + 2.0f * i, 0.0f, 3.0f});
    build_mesh();
    npcIndividual& w = zombie();
    // Turned on before the first frame so that the log holds the state changes from the start; the
    // order check below reads them.
    w.debugFSM = true;
    engine::LogCapture log;
    glm::vec3 first{0.0f};
    for (int f = 0; f < 900; ++f) {
        lw.frames(1);
        // The first destination is chosen during the first frame. Taking it earlier would record
        // the origin, and that first choice would then look like an arrival.
        if (f == 0) first = w.destination;
        if (w.destination != first && f > 0) break;
    }
    ASSERT_NE(w.destination, first);
    // The loop stops on the frame where the destination changes; one more lets the walker enter
    // "Travel" again.
    lw.frames(1);
    // Travel -> Paused (one frame) -> NewDestination (one frame) -> Travel
    std::vector<std::string> order;
    for (const auto& e : log.entries())
        if (e.text.size() > 10 && e.text.find(": entering") != std::string::npos) order.push_back(e.text);
    // ASSERT, because n is unsigned and n - 3 on a shorter list would wrap round to a huge index.
    ASSERT_GE(order.size(), 5u);
    const std::size_t n = order.size();
    // Read from the end, so the entries logged at start-up do not shift the three that matter.
    EXPECT_EQ(order[n - 3], "Paused: entering");
    EXPECT_EQ(order[n - 2], "NewDestination: entering");
    EXPECT_EQ(order[n - 1], "Travel: entering");
    EXPECT_TRUE(log.contains("Travel: Leaving "));
}

}  // namespace

// Zombies sharing a small set, as the levels place them, over a minute: each turns before it
// walks off (its walk never plays backwards), they keep apart, and their heading does not
// wobble while they walk. Two placed at one spawn start side by side.
namespace {

// What is remembered about one zombie from frame to frame. last_rate means something only once
// has_rate is true, which keeps the first frame out of the wobble count.
struct Track {
    engine::Ref<engine::Object> zombie;
    float last_yaw = 0.0f;
    float last_rate = 0.0f;
    bool has_rate = false;
    int reversed_frames = 0;
    int wobbles = 0;  // quick reversals of the turn while walking
};

// Heading in degrees, 0 along +z and 90 along +x. It jumps from 180 to -180 when facing -z, so
// differences between two headings have to be wrapped.
float YawOf(const engine::Object& o) {
    const glm::vec3 f = o.forward();
    return glm::degrees(std::atan2(f.x, f.z));
}

TEST_F(Walker, ASharedSmallSetKeepsItsZombiesApartTurningBeforeTheyWalkAndWithoutWobble) {
    const glm::vec3 corners[] = {{-4, 0, 4}, {4, 0, 4}, {4, 0, -4}, {-4, 0, -4}, {0, 0, 6}};
    for (auto p : corners) waypoint(p);
    build_mesh();
    std::vector<Track> tracks;
    const glm::vec3 spawns[] = {{-4, 0, 4}, {-4, 0, 4}, {4, 0, -4}, {0, 0, 6}};
    for (int i = 0; i < 4; ++i) {
        npcIndividual& w = zombie("Zombie01", spawns[i], ("TZ_M_Crowd" + std::to_string(i)).c_str());
        w.usualSpeed = 1.2f;
        Track t;
        t.zombie = &w.object();
        tracks.push_back(t);
    }
    lw.frames(2);
    // The two sharing a spawn start side by side on the mesh.
    const float start_gap = glm::distance(tracks[0].zombie->position(), tracks[1].zombie->position());
    // The lower limit is twice the body radius of 0.4 m, so the two are clear of each other from
    // the start.
    EXPECT_GT(start_gap, 0.8f);
    EXPECT_LT(start_gap, 1.5f);

    float closest = 1e9f;
    const float dt = 1.0f / 60.0f;
    // 3600 steps of 1/60 s make the minute.
    for (int f = 0; f < 60 * 60; ++f) {
        lw.world->step_frame(dt);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            Track& t = tracks[i];
            engine::Object& z = *t.zombie;
            auto* anim = z.get_component<engine::AnimatorComponent>();
            if (anim->is_in_state("Walk") && anim->get_float("vely") < -0.05f) ++t.reversed_frames;
            const float yaw = YawOf(z);
            // remainder brings the difference into -180 to 180: from 179 to -179 it is 2 degrees
            // and not -358, which over one frame is a rate of 120 degrees a second.
            const float rate = std::remainder(yaw - t.last_yaw, 360.0f) / dt;
            auto* walker = z.get_component<npcIndividual>();
            const bool walking = walker->agentSpeed > 0.5f;
            // Counts a wobble when two frames in a row turn faster than 20 degrees a second in
            // opposite directions. +30 then -30 counts; +30 then -10 does not, so small
            // corrections are let through.
            if (walking && t.has_rate && std::abs(rate) > 20.0f && std::abs(t.last_rate) > 20.0f &&
                (rate > 0.0f) != (t.last_rate > 0.0f))
                ++t.wobbles;
            // Updated even while the zombie stands, so the next frame always compares with the one
            // just before it.
            t.last_yaw = yaw;
            t.last_rate = rate;
            t.has_rate = true;
            // Starting at i + 1 measures each pair once. The world has already stepped, so both
            // positions belong to the same frame.
            for (std::size_t j = i + 1; j < tracks.size(); ++j) {
                glm::vec3 d = z.position() - tracks[j].zombie->position();
                d.y = 0.0f;
                // Leaves out the first 31 frames, about half a second; the gap at the start has
                // its own check above.
                if (f > 30) closest = std::min(closest, glm::length(d));
            }
        }
    }
    RecordProperty("closest", std::to_string(closest));
    for (const Track& t : tracks) {
        SCOPED_TRACE(t.zombie->name());
        EXPECT_EQ(t.reversed_frames, 0) << "frames of the walk played backwards";
        EXPECT_LE(t.wobbles, 8) << "quick reversals of the turn while walking";
    }
    EXPECT_GT(closest, 0.7f) << "two zombies' bodies (radius 0.4 m) overlapped";
}

}  // namespace

// The archer stands in the zombies' way: a zombie whose waypoints lie on both sides of him walks
// round him, whether his own agent is on (standing) or off (aiming), and he is not pushed.
namespace {

TEST_F(Walker, ZombiesGoRoundTheArcherStandingOrAiming) {
    for (bool aiming : {false, true}) {
        SCOPED_TRACE(aiming ? "aiming" : "standing");
        // The pointers are copied first so that the loop does not walk the set's own child list
        // while its objects are being destroyed. On the first pass the set is empty and nothing
        // happens.
        for (engine::Object* o : std::vector<engine::Object*>(set->children().begin(), set->children().end()))
            lw.world->destroy(*o);
        lw.frames(1);
        // The line between these two waypoints runs exactly through the origin, where the archer
        // stands, so a straight walk would hit him.
        waypoint({0.2f, 0.0f, 7.0f});
        waypoint({-0.2f, 0.0f, -7.0f});
        build_mesh();
        engine::Object* archer = lw.world->instantiate("sd_Archer", {0, 0, 0}, glm::quat(1, 0, 0, 0));
        ASSERT_NE(archer, nullptr);
        if (aiming) archer->get_component<engine::NavAgent>()->set_enabled(false);
        npcIndividual& w = zombie("Zombie01", {0.0f, 0.0f, -7.0f});
        w.usualSpeed = 1.7f;
        engine::Object& z = w.object();
        float closest = 1e9f;
        int passes = 0;
        bool north = false;
        for (int f = 0; f < 60 * 40; ++f) {
            lw.frames(1);
            const glm::vec3 d = z.position() - archer->position();
            closest = std::min(closest, std::hypot(d.x, d.z));
            if ((d.z > 1.0f) != north) {
                north = d.z > 1.0f;
                ++passes;
            }
        }
        EXPECT_GE(passes, 2) << "it walked past him both ways";
        // His capsule is 0.3 m, the zombie's body some 0.2 m about its root.
        EXPECT_GT(closest, 0.6f);
        // He may shift by less than 5 cm across the floor; height is ignored.
        EXPECT_LT(glm::length(glm::vec2(archer->position().x, archer->position().z)), 0.05f);
        // Both go before the aiming pass, which makes its own pair in the same world. w and z must
        // not be used after this.
        lw.world->destroy(z);
        lw.world->destroy(*archer);
        lw.frames(1);
    }
}

}  // namespace
