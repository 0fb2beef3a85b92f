// NavCrowd on the test scene: walking, stopping, the remaining distance the walker reads, enabling
// and placing, moving the body, avoidance, handles, mesh changes and bad input.

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec2.hpp>
#include <limits>
#include <memory>

#include "engine/core/log.h"
#include "engine/navigation/navigation.h"
#include "tests/engine/navigation/nav_test_scene.h"

namespace {

using engine::NavAgentDef;
using engine::NavAgentId;
using engine::NavCrowd;
using engine::NavMesh;
using engine::NavPathStatus;

// The tests count time in these steps: 30 updates are one second.
constexpr float dt = 1.0f / 30.0f;
constexpr float inf = std::numeric_limits<float>::infinity();

// Ignores height, because the surface of the mesh may lie a little above or below the y a test
// asks for.
float planar(glm::vec3 a, glm::vec3 b) {
    return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z));
}

// Everything not set here keeps the NavAgentDef defaults; later tests rely on a radius of 0.5 and
// a speed of 3.5.
NavAgentDef agent_at(glm::vec3 p, float stopping = 0.0f) {
    NavAgentDef d;
    d.position = p;
    d.stopping_distance = stopping;
    return d;
}

// All tests of the suite share one mesh and must not change it; the tests that build or clear a
// mesh use their own. The crowd holds the mutable state and is new for each test.
class NavCrowdTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        soup_ = new nav_test::Soup(nav_test::make_scene());
        mesh_ = new NavMesh();
        ASSERT_TRUE(mesh_->build(nav_test::scene_def(*soup_)).ok);
    }
    // Each test's crowd dies with its fixture object, so none is left referring to the mesh when
    // it is deleted here.
    static void TearDownTestSuite() {
        delete mesh_;
        delete soup_;
    }
    // Some tests call this again inside a loop to start each case with an empty crowd. Ids from
    // the previous crowd must not be used after that.
    void SetUp() override { crowd_ = std::make_unique<NavCrowd>(*mesh_); }

    // Updates until `done` holds (checked after each frame) or `frames` run out; returns frames used.
    template <class Done>
    int run_until(int frames, Done done) {
        // Counting from 1 keeps success positive, so callers can assert a result above 0, while
        // running out gives -1. A condition that is never true simply runs the given number of
        // updates.
        for (int i = 1; i <= frames; ++i) {
            crowd_->update(dt);
            if (done()) return i;
        }
        return -1;
    }
    // The exact comparison needs the crowd to set the velocity to zero on arrival, not just let it
    // fade. An agent that has not set off yet is also still, so callers check path_pending as
    // well.
    bool halted(NavAgentId a) const { return glm::length(crowd_->velocity(a)) == 0.0f; }

    static nav_test::Soup* soup_;
    static NavMesh* mesh_;
    std::unique_ptr<NavCrowd> crowd_;
};

nav_test::Soup* NavCrowdTest::soup_ = nullptr;
NavMesh* NavCrowdTest::mesh_ = nullptr;

TEST_F(NavCrowdTest, WalksRoundTheWallToItsDestination) {
    const NavAgentId a = crowd_->create_agent(agent_at({-6, 0, 0}, 0.3f));
    ASSERT_TRUE(a);
    ASSERT_TRUE(crowd_->is_on_mesh(a));
    const glm::vec3 goal(6, 0, 0);
    ASSERT_TRUE(crowd_->set_destination(a, goal));
    EXPECT_TRUE(crowd_->path_pending(a));
    // Infinity while the path is pending: a caller testing for a small distance must not take an
    // unknown one for arrival.
    EXPECT_EQ(crowd_->remaining_distance(a), inf);
    // A path query on the same mesh gives the length to expect, about 26 m round the end of the
    // wall.
    const float planned = mesh_->find_path({-6, 0, 0}, goal).length;

    bool saw_first_distance = false;
    // Starting at infinity lets the first finite distance pass the shrinking check.
    float last = inf;
    const int frames = run_until(900, [&] {
        const glm::vec3 p = crowd_->next_position(a);
        // The wall stands across the straight line, around x = 0. The box is checked on every
        // frame, since a shortcut through it would still reach the goal.
        EXPECT_FALSE(std::abs(p.x) < 1.2f && std::abs(p.z) < 10.2f)
            << "inside the wall at " << p.x << "," << p.z;
        // Until the path is there the distance is infinite, so the checks below would fail.
        // Returning false just waits for another frame.
        if (crowd_->path_pending(a)) return false;
        const float r = crowd_->remaining_distance(a);
        EXPECT_TRUE(std::isfinite(r));
        if (!saw_first_distance) {
            EXPECT_NEAR(r, planned, 1.0f);  // the corner path, not the straight 12 m
            saw_first_distance = true;
        }
        EXPECT_LE(r, last + 0.05f);  // only shrinks (small slack for steering)
        last = r;
        return halted(a);
    });
    ASSERT_GT(frames, 0) << "never arrived";
    // 26 m at 3.5 m/s is about 7.4 s, or 223 updates. The limit of 150 leaves room but still
    // exposes an agent that jumps or cuts through.
    EXPECT_GT(frames, 150);  // 26 m at 3.5 m/s can't take less than ~7.5 s
    EXPECT_LT(crowd_->remaining_distance(a), 0.3f);
    EXPECT_LT(planar(crowd_->next_position(a), goal), 0.3f);
    EXPECT_EQ(crowd_->path_status(a), NavPathStatus::complete);
    EXPECT_TRUE(crowd_->has_destination(a));
    EXPECT_NEAR(crowd_->destination(a).x, 6.0f, 0.01f);
}

TEST_F(NavCrowdTest, StopsWithinItsStoppingDistanceAndStaysPut) {
    for (float stopping : {0.0f, 0.5f, 2.0f}) {
        SCOPED_TRACE(stopping);
        SetUp();
        const NavAgentId a = crowd_->create_agent(agent_at({-8, 0, -15}, stopping));
        const glm::vec3 goal(8, 0, -15);
        ASSERT_TRUE(crowd_->set_destination(a, goal));
        ASSERT_GT(run_until(900, [&] { return !crowd_->path_pending(a) && halted(a); }), 0);
        // The crowd stops an agent at 0.05 m even when its stopping distance is 0, so the expected
        // threshold is 0.05, 0.5 and 2 for the three runs.
        const float threshold = std::max(stopping, 0.05f);
        const float remaining = crowd_->remaining_distance(a);
        EXPECT_LT(remaining, threshold);         // a "remaining < stopping distance" test sees arrival
        EXPECT_GT(remaining, threshold - 0.2f);  // and it stopped there, not short of it
        // The lane at z = -15 is clear, so the path is straight and its remaining length equals
        // the planar distance.
        EXPECT_NEAR(planar(crowd_->next_position(a), goal), remaining, 0.01f);

        const glm::vec3 rest = crowd_->next_position(a);
        // Two more seconds of updates must not set the agent moving again, as could happen if it
        // kept correcting towards a goal it stopped short of.
        for (int i = 0; i < 60; ++i) {
            crowd_->update(dt);
            EXPECT_TRUE(halted(a));
        }
        EXPECT_LT(glm::distance(crowd_->next_position(a), rest), 1e-4f);
    }
}

TEST_F(NavCrowdTest, RemainingDistanceWithoutPendingAndAfterStop) {
    const NavAgentId a = crowd_->create_agent(agent_at({-8, 0, -15}));
    // Zero means there is no destination, in contrast to infinity for a path not yet found. A
    // caller that needs to tell idle from arrived has to ask has_destination.
    EXPECT_EQ(crowd_->remaining_distance(a), 0.0f);  // nothing to walk
    EXPECT_EQ(crowd_->path_status(a), NavPathStatus::none);
    EXPECT_FALSE(crowd_->path_pending(a));

    ASSERT_TRUE(crowd_->set_destination(a, {8, 0, -15}));
    EXPECT_EQ(crowd_->path_status(a), NavPathStatus::pending);
    EXPECT_EQ(crowd_->remaining_distance(a), inf);  // unknown, never a stale zero
    ASSERT_GT(run_until(30, [&] { return !crowd_->path_pending(a); }), 0);
    // From x = -8 to x = 8 is 16 m. The slack covers what the agent walks or drifts before the
    // first reading.
    EXPECT_NEAR(crowd_->remaining_distance(a), 16.0f, 0.3f);
    // After 1.5 s the agent is well under way, so the checks on stop below have real speed to
    // cancel.
    run_until(45, [] { return false; });
    ASSERT_GT(glm::length(crowd_->velocity(a)), 1.0f);

    // No update runs between this call and the checks, so the destination, distance and velocity
    // must be cleared by stop itself.
    crowd_->stop(a);
    EXPECT_FALSE(crowd_->has_destination(a));
    EXPECT_EQ(crowd_->remaining_distance(a), 0.0f);
    EXPECT_EQ(crowd_->path_status(a), NavPathStatus::none);
    EXPECT_TRUE(halted(a));  // at once: no coasting
    const glm::vec3 at = crowd_->next_position(a);
    run_until(30, [] { return false; });
    EXPECT_LT(glm::distance(crowd_->next_position(a), at), 1e-3f);
}

// The zombie walker's loop: aim at a waypoint, read the remaining distance when it is finite and the
// straight line to the waypoint otherwise, and take the next waypoint once that is under the stopping
// distance. Eight walkers cross a pillar field at once, so their paths stay pending for several
// frames; a pending path must never read as arrival, and nobody may get stuck.
TEST(NavCrowdWalker, WaypointWalkersNeverArriveEarlyNorGetStuck) {
    const nav_test::Soup field = nav_test::make_pillar_field();
    NavMesh mesh;
    ASSERT_TRUE(mesh.build(nav_test::scene_def(field)).ok);
    NavCrowd crowd(mesh);
    // The four corners of the field and then the middles of its four sides, so that the walks
    // cross each other.
    const glm::vec3 corners[] = {{-19, 0, -19}, {19, 0, 19}, {-19, 0, 19}, {19, 0, -19},
                                 {0, 0, -19},   {0, 0, 19},  {-19, 0, 0},  {19, 0, 0}};
    struct Walker {
        NavAgentId agent;
        int leg = 0;
        glm::vec3 target{0.0f};
    };
    std::vector<Walker> walkers;
    auto target_of = [&](std::size_t w, int leg) {
        // Walker 0 visits points 1, 4 and 7, and walker 7 starts with point 0. On any one leg the
        // eight targets differ, and no walker is sent to the point it stands on.
        return corners[(w + 3 * static_cast<std::size_t>(leg) + 1) % 8];
    };
    for (std::size_t w = 0; w < 8; ++w) {
        Walker k{crowd.create_agent(agent_at(corners[w], 0.5f))};
        k.target = target_of(w, 0);
        ASSERT_TRUE(crowd.set_destination(k.agent, k.target));
        walkers.push_back(k);
    }
    constexpr int legs = 3;
    int pending_reads = 0;
    // 4000 frames are about 133 seconds. The loop has no early exit, so a stuck walker shows up as
    // an unfinished leg at the end.
    for (int frame = 0; frame < 4000; ++frame) {
        crowd.update(dt);
        for (std::size_t w = 0; w < walkers.size(); ++w) {
            Walker& k = walkers[w];
            // A finished walker gets no new target but stays in the crowd, where the others still
            // have to get past it.
            if (k.leg == legs) continue;
            const float r = crowd.remaining_distance(k.agent);
            pending_reads += crowd.path_pending(k.agent) ? 1 : 0;
            const glm::vec3 p = crowd.next_position(k.agent);
            // A pending path reads as infinity and falls back to the straight line. A zero here
            // would count as arrival and skip the waypoint.
            const float distance = std::isfinite(r) && r >= 0.0f ? r : glm::distance(p, k.target);
            if (distance >= crowd.stopping_distance(k.agent)) continue;
            // The stopping distance of 0.5 plus 0.1 of slack. A leg taken on a wrong reading would
            // leave the walker much farther away.
            EXPECT_LT(planar(p, k.target), 0.6f) << "walker " << w << " took leg " << k.leg << " from afar";
            if (++k.leg < legs) {
                k.target = target_of(w, k.leg);
                ASSERT_TRUE(crowd.set_destination(k.agent, k.target));
            }
        }
    }
    // Eight walkers with three legs each set 24 destinations. More than 24 pending reads mean that
    // a path took over one frame on average.
    EXPECT_GT(pending_reads, 8 * 3);  // the case this guards did happen
    for (std::size_t w = 0; w < walkers.size(); ++w)
        EXPECT_EQ(walkers[w].leg, legs) << "walker " << w << " stuck";
}

TEST_F(NavCrowdTest, IgnoresDestinationsWhileDisabledOrOffTheMesh) {
    const NavAgentId a = crowd_->create_agent(agent_at({-8, 0, -15}));
    crowd_->set_enabled(a, false);
    EXPECT_FALSE(crowd_->enabled(a));
    // A disabled agent counts as off the mesh even though it stands over walkable ground, so its
    // destination is refused.
    EXPECT_FALSE(crowd_->is_on_mesh(a));
    EXPECT_FALSE(crowd_->set_destination(a, {8, 0, -15}));
    EXPECT_FALSE(crowd_->has_destination(a));
    run_until(30, [] { return false; });
    EXPECT_LT(planar(crowd_->next_position(a), {-8, 0, -15}), 1e-4f);
    EXPECT_TRUE(halted(a));

    // An agent placed far from the mesh is still created and enabled, and its position is kept
    // exactly as given. Callers must ask is_on_mesh, since a good handle does not promise
    // placement.
    const NavAgentId lost = crowd_->create_agent(agent_at({100, 0, 100}));
    ASSERT_TRUE(lost);
    EXPECT_TRUE(crowd_->enabled(lost));
    EXPECT_FALSE(crowd_->is_on_mesh(lost));
    EXPECT_FALSE(crowd_->set_destination(lost, {8, 0, -15}));
    EXPECT_EQ(crowd_->next_position(lost), glm::vec3(100, 0, 100));

    const NavAgentId b = crowd_->create_agent(agent_at({-8, 0, 15}));
    // The agent itself is on the mesh here, so the refusal comes from the target. Neither this nor
    // the NaN below may leave a destination behind.
    EXPECT_FALSE(crowd_->set_destination(b, {100, 0, 100}));  // destination off the mesh
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(crowd_->set_destination(b, {nan, 0, 0}));
    EXPECT_FALSE(crowd_->has_destination(b));
}

TEST_F(NavCrowdTest, DisableMoveEnablePlacesAtTheNewPosition) {
    // As the level builder moves the archer: off, move (keeping its own height), on.
    struct Case {
        const char* how;
        // The two differ only in height: the platform cases ask for y = 0 and must end on its top
        // at 1.5.
        glm::vec3 to;
        glm::vec3 expect;
    };
    const Case cases[] = {
        {"warp", {-5, 0, 5}, {-5, 0, 5}},
        {"move_position", {-5, 0, 5}, {-5, 0, 5}},
        {"warp", {11, 0, 13}, {11, 1.5f, 13}},  // below the platform top: lands on it
        {"move_position", {11, 0, 13}, {11, 1.5f, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " to " + std::to_string(c.to.x));
        SetUp();
        const NavAgentId a = crowd_->create_agent(agent_at({-10, 0, -10}));
        crowd_->set_enabled(a, false);
        if (std::string(c.how) == "warp") {
            // Succeeds on a disabled agent, but only the later set_enabled puts it on the mesh.
            EXPECT_TRUE(crowd_->warp(a, c.to));
        } else {
            crowd_->move_position(a, c.to);
        }
        EXPECT_FALSE(crowd_->is_on_mesh(a));
        crowd_->set_enabled(a, true);
        ASSERT_TRUE(crowd_->is_on_mesh(a));
        EXPECT_LT(glm::distance(crowd_->next_position(a), c.expect), 0.15f);
        // The first update after enabling is where an old position kept inside the crowd would
        // pull the agent back to (-10, 0, -10).
        crowd_->update(dt);
        EXPECT_LT(glm::distance(crowd_->next_position(a), c.expect), 0.15f);  // stays, no pull back
        // Walking off shows that the agent is properly attached at its new place, not merely
        // reporting it. From the platform this includes the way down.
        ASSERT_TRUE(crowd_->set_destination(a, {-8, 0, -15}));
        EXPECT_GT(run_until(1200, [&] { return !crowd_->path_pending(a) && halted(a); }), 0);
        EXPECT_LT(planar(crowd_->next_position(a), {-8, 0, -15}), 0.1f);
    }
}

TEST_F(NavCrowdTest, WarpKeepsTheDestinationAndOffMeshWarpLeavesIt) {
    const NavAgentId a = crowd_->create_agent(agent_at({-8, 0, -15}));
    ASSERT_TRUE(crowd_->set_destination(a, {8, 0, -15}));
    // No update has run yet, so the warp comes while the path is still pending. The agent must
    // find its way from the new position.
    EXPECT_TRUE(crowd_->warp(a, {0, 0, -18}));
    EXPECT_TRUE(crowd_->has_destination(a));
    ASSERT_GT(run_until(600, [&] { return !crowd_->path_pending(a) && halted(a); }), 0);
    EXPECT_LT(planar(crowd_->next_position(a), {8, 0, -15}), 0.1f);

    // False here does not mean nothing happened: the agent leaves the mesh and loses its
    // destination, so the distance falls to 0.
    EXPECT_FALSE(crowd_->warp(a, {100, 0, 100}));
    EXPECT_FALSE(crowd_->is_on_mesh(a));
    EXPECT_FALSE(crowd_->has_destination(a));
    EXPECT_EQ(crowd_->remaining_distance(a), 0.0f);
    // Warping back to walkable ground is enough to recover; no call to set_enabled is needed.
    EXPECT_TRUE(crowd_->warp(a, {-8, 0, -15}));
    EXPECT_TRUE(crowd_->is_on_mesh(a));
}

TEST_F(NavCrowdTest, MovePositionFollowsTheSurfaceAndStopsAtWalls) {
    const NavAgentId a = crowd_->create_agent(agent_at({-4, 0, 0}));
    // The return value is where the agent ended up, which need not be the point asked for.
    const glm::vec3 open = crowd_->move_position(a, {-4, 0, 0.5f});
    EXPECT_LT(planar(open, {-4, 0, 0.5f}), 1e-3f);
    EXPECT_NEAR(open.y, 0.0f, 0.15f);                                  // on the surface
    const glm::vec3 blocked = crowd_->move_position(a, {0, 0, 0.5f});  // into the wall
    // The target lies inside the wall, so the agent ends at its near side, about x = -1.5, while z
    // still gets to 0.5.
    EXPECT_NEAR(blocked.x, -1.5f, 0.25f);
    EXPECT_NEAR(blocked.z, 0.5f, 0.05f);
    EXPECT_EQ(crowd_->next_position(a), blocked);

    // Moved while walking: carries on from the new place.
    ASSERT_TRUE(crowd_->set_destination(a, {-8, 0, -15}));
    run_until(10, [] { return false; });
    const glm::vec3 p = crowd_->next_position(a);
    // Pushed 0.3 m sideways in mid-walk, so the path has to continue from a point the agent did
    // not steer to.
    crowd_->move_position(a, p + glm::vec3(-0.3f, 0, 0));
    EXPECT_GT(run_until(900, [&] { return !crowd_->path_pending(a) && halted(a); }), 0);
    EXPECT_LT(planar(crowd_->next_position(a), {-8, 0, -15}), 0.1f);
}

TEST_F(NavCrowdTest, UnreachableDestinationEndsAtTheNearestReachablePoint) {
    const NavAgentId a = crowd_->create_agent(agent_at({-14, 0, 5}, 0.5f));
    // The island top cannot be reached from the ground, yet the destination is accepted. Only
    // path_status, once the path is found, tells that it is partial.
    ASSERT_TRUE(crowd_->set_destination(a, {-14, 3, 14}));  // the island top
    ASSERT_GT(run_until(900, [&] { return !crowd_->path_pending(a) && halted(a); }), 0);
    EXPECT_EQ(crowd_->path_status(a), NavPathStatus::partial);
    // The distance runs to the end of the partial path, not to the island, so a walker waiting for
    // it to drop below 0.5 still sees arrival.
    EXPECT_LT(crowd_->remaining_distance(a), 0.5f);
    // Where a path query ends too.
    const glm::vec3 end = mesh_->find_path({-14, 0, 5}, {-14, 3, 14}).points.back();
    // The agent halts within its stopping distance of 0.5 from that end, with 0.1 of slack.
    EXPECT_LT(planar(crowd_->next_position(a), end), 0.6f);
    EXPECT_NEAR(crowd_->next_position(a).y, 0.0f, 0.15f);
}

// Walkers skip measuring the path while its lower bound is beyond their stopping distance, so the
// bound must never exceed the measured path: round the wall, straight on, and to the nearest
// point of an unreachable goal, at every frame of the walk.
TEST_F(NavCrowdTest, RemainingDistanceLowerBoundNeverExceedsThePath) {
    struct Case {
        const char* name;
        glm::vec3 from, to;
    };
    const Case cases[] = {
        {"round the wall", {-6, 0, 0}, {6, 0, 0}},
        {"straight", {-8, 0, -15}, {8, 0, -15}},
        {"unreachable island", {-14, 0, 5}, {-14, 3, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const NavAgentId a = crowd_->create_agent(agent_at(c.from, 0.3f));
        EXPECT_EQ(crowd_->remaining_distance_lower_bound(a), 0.0f);  // no destination yet
        ASSERT_TRUE(crowd_->set_destination(a, c.to));
        int measured = 0;
        run_until(900, [&] {
            const float r = crowd_->remaining_distance(a);
            // While the path is pending the distance is infinite and any bound would pass, so only
            // finite readings are compared and counted.
            if (std::isfinite(r)) {
                EXPECT_LE(crowd_->remaining_distance_lower_bound(a), r + 1e-4f);
                ++measured;
            }
            return !crowd_->path_pending(a) && halted(a);
        });
        // Ensures that the comparison really ran; a path that never came would otherwise pass
        // without a single check.
        EXPECT_GT(measured, 10);
    }
}

// Both walk the same line from opposite ends, so each stands in the other's way and has to step
// aside.
TEST_F(NavCrowdTest, TwoAgentsPassEachOther) {
    const NavAgentId a = crowd_->create_agent(agent_at({-6, 0, -15}));
    const NavAgentId b = crowd_->create_agent(agent_at({6, 0, -15}));
    ASSERT_TRUE(crowd_->set_destination(a, {6, 0, -15}));
    ASSERT_TRUE(crowd_->set_destination(b, {-6, 0, -15}));
    float closest = inf;
    const int frames = run_until(900, [&] {
        // Keeps the smallest gap over the whole walk, since the final positions would not reveal a
        // pass through each other.
        closest = std::min(closest, planar(crowd_->next_position(a), crowd_->next_position(b)));
        return !crowd_->path_pending(a) && !crowd_->path_pending(b) && halted(a) && halted(b);
    });
    ASSERT_GT(frames, 0);
    // Centres 1.0 m apart mean the agents just touch, so 0.8 allows 0.2 m of overlap.
    EXPECT_GT(closest, 0.8f);  // two 0.5 m radii, a little overlap allowed
    EXPECT_LT(planar(crowd_->next_position(a), {6, 0, -15}), 0.3f);
    EXPECT_LT(planar(crowd_->next_position(b), {-6, 0, -15}), 0.3f);
}

TEST_F(NavCrowdTest, FacingTurnsAtTheAngularSpeed) {
    NavAgentDef d = agent_at({-8, 0, -15});
    d.forward = {0, 0, -1};  // facing away from +x, where it will walk
    d.angular_speed = 90.0f;
    const NavAgentId a = crowd_->create_agent(d);
    EXPECT_LT(glm::distance(crowd_->forward(a), glm::vec3(0, 0, -1)), 1e-5f);
    ASSERT_TRUE(crowd_->set_destination(a, {8, 0, -15}));
    glm::vec3 before = crowd_->forward(a);
    for (int i = 0; i < 60; ++i) {
        crowd_->update(dt);
        const glm::vec3 now = crowd_->forward(a);
        // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN;
        // the clamp prevents that.
        const float turned = glm::degrees(std::acos(std::clamp(glm::dot(before, now), -1.0f, 1.0f)));
        // At 90 degrees a second one update may turn the agent by 3 degrees at most, plus a little
        // for rounding.
        EXPECT_LE(turned, 90.0f * dt + 0.01f);
        before = now;
    }
    EXPECT_GT(crowd_->forward(a).x, 0.99f);  // 90 degrees takes a second; it had two
}

TEST_F(NavCrowdTest, HandlesSettingsAndUserKey) {
    NavAgentDef d = agent_at({-8, 0, -15});
    // The value needs 48 bits, so it would not survive being squeezed into a 32-bit field.
    d.user = 0xfeedbeefcafe;
    d.update_position = false;
    const NavAgentId a = crowd_->create_agent(d);
    EXPECT_EQ(crowd_->user(a), 0xfeedbeefcafeu);
    EXPECT_FALSE(crowd_->update_position(a));
    crowd_->set_update_position(a, true);
    EXPECT_TRUE(crowd_->update_position(a));
    crowd_->set_speed(a, 1.25f);
    crowd_->set_stopping_distance(a, 0.5f);
    EXPECT_FLOAT_EQ(crowd_->speed(a), 1.25f);
    EXPECT_FLOAT_EQ(crowd_->stopping_distance(a), 0.5f);
    EXPECT_FLOAT_EQ(crowd_->radius(a), 0.5f);
    ASSERT_TRUE(crowd_->set_destination(a, {8, 0, -15}));
    // Three seconds are plenty to reach full speed, so the check below tests the new limit of 1.25
    // and not a slow start.
    run_until(90, [] { return false; });
    EXPECT_LE(glm::length(crowd_->velocity(a)), 1.25f + 1e-3f);

    EXPECT_EQ(crowd_->agent_count(), 1);
    crowd_->destroy_agent(a);
    EXPECT_FALSE(crowd_->valid(a));
    EXPECT_EQ(crowd_->agent_count(), 0);
    // With a stale handle the setter returns false and user gives 0. The distance is infinity, not
    // the 0 of an idle agent, so a destroyed agent cannot pass for one that has arrived.
    EXPECT_FALSE(crowd_->set_destination(a, {8, 0, -15}));
    EXPECT_EQ(crowd_->user(a), 0u);
    EXPECT_EQ(crowd_->remaining_distance(a), inf);
    crowd_->destroy_agent(a);  // twice is harmless
    const NavAgentId b = crowd_->create_agent(agent_at({-8, 0, -15}));
    EXPECT_EQ(b.index, a.index);  // slot reused ...
    EXPECT_NE(b, a);              // ... under a new generation
    EXPECT_FALSE(crowd_->valid(a));
    // A default-constructed id names no agent, so it can stand for none.
    EXPECT_FALSE(crowd_->valid(NavAgentId{}));
}

TEST_F(NavCrowdTest, BadInputIsRefusedWithAClearError) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; that is why the
        // NaN case fetches its value anew.
        void (*edit)(NavAgentDef&);
        const char* error;
    };
    const Case cases[] = {
        {"radius 0", [](NavAgentDef& d) { d.radius = 0; }, "radius"},
        {"radius -1", [](NavAgentDef& d) { d.radius = -1; }, "radius"},
        {"radius beyond the crowd's", [](NavAgentDef& d) { d.radius = 3; }, "radius"},
        {"radius NaN", [](NavAgentDef& d) { d.radius = std::numeric_limits<float>::quiet_NaN(); }, "radius"},
        {"height 0", [](NavAgentDef& d) { d.height = 0; }, "height"},
        {"speed -1", [](NavAgentDef& d) { d.speed = -1; }, "speed"},
        {"acceleration inf", [](NavAgentDef& d) { d.acceleration = std::numeric_limits<float>::infinity(); },
         "acceleration"},
        {"position NaN", [](NavAgentDef& d) { d.position.y = std::numeric_limits<float>::quiet_NaN(); },
         "position"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavAgentDef d = agent_at({-8, 0, -15});
        c.edit(d);
        engine::LogCapture log;
        EXPECT_FALSE(crowd_->create_agent(d));
        // Exactly one message per refused agent, and the search below makes it name the offending
        // field.
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].text.rfind("NavCrowd::create_agent: ", 0), 0u);
        EXPECT_NE(log.entries()[0].text.find(c.error), std::string::npos) << log.entries()[0].text;
    }
    // A refused definition must not use up a slot.
    EXPECT_EQ(crowd_->agent_count(), 0);

    const NavAgentId a = crowd_->create_agent(agent_at({-8, 0, -15}));
    engine::LogCapture log;
    // A bad frame time skips the update instead of spreading NaN into positions. The message
    // contains the value, so the two calls log different texts.
    crowd_->update(nan);
    crowd_->update(-1.0f);
    EXPECT_EQ(log.count("NavCrowd::update: frame time nan ignored"), 1);
    EXPECT_TRUE(log.contains(engine::LogLevel::warning, "NavCrowd::update: frame time -1.000000 ignored"));
    // The bad speed is dropped and the default of 3.5 stays in force.
    crowd_->set_speed(a, -2.0f);
    EXPECT_FLOAT_EQ(crowd_->speed(a), 3.5f);
    // Unlike a warp to a finite point off the mesh, a NaN target leaves the agent where it was and
    // still on the mesh.
    EXPECT_FALSE(crowd_->warp(a, {nan, 0, 0}));
    EXPECT_TRUE(crowd_->is_on_mesh(a));
    EXPECT_LT(planar(crowd_->next_position(a), {-8, 0, -15}), 1e-4f);

    // A second crowd can use the same mesh. With room for two, the third agent is refused although
    // its position is fine.
    NavCrowd small(*mesh_, {.max_agents = 2});
    EXPECT_TRUE(small.create_agent(agent_at({0, 0, -15})));
    EXPECT_TRUE(small.create_agent(agent_at({2, 0, -15})));
    EXPECT_FALSE(small.create_agent(agent_at({4, 0, -15})));
    EXPECT_TRUE(log.contains(engine::LogLevel::error, "NavCrowd::create_agent: the crowd is full"));
}

TEST_F(NavCrowdTest, SurvivesTheMeshBeingRebuiltClearedAndRebuilt) {
    // This test rebuilds and clears its mesh, so it cannot use the one shared by the suite.
    NavMesh mesh;
    ASSERT_TRUE(mesh.build(nav_test::scene_def(*soup_)).ok);
    NavCrowd crowd(mesh);
    const NavAgentId a = crowd.create_agent(agent_at({-6, 0, 0}));
    ASSERT_TRUE(crowd.set_destination(a, {6, 0, 0}));
    for (int i = 0; i < 60; ++i) crowd.update(dt);
    const glm::vec3 before = crowd.next_position(a);

    ASSERT_TRUE(mesh.build(nav_test::scene_def(*soup_)).ok);  // same scene, new mesh object
    EXPECT_FALSE(std::isnan(crowd.remaining_distance(a)));    // still reads the old mesh safely
    // This update is the point where the crowd takes up the new mesh. The agent stays placed and
    // keeps its destination.
    crowd.update(dt);
    EXPECT_TRUE(crowd.is_on_mesh(a));
    EXPECT_TRUE(crowd.has_destination(a));
    // One update at 3.5 m/s covers about 0.12 m, so 0.5 rules out a jump while allowing a small
    // shift in placement.
    EXPECT_LT(planar(crowd.next_position(a), before), 0.5f);

    mesh.clear();
    // Updating on an empty mesh must work. It takes the agent off the mesh and drops its
    // destination, which is why the distance reads 0.
    crowd.update(dt);
    EXPECT_FALSE(crowd.is_on_mesh(a));
    EXPECT_FALSE(crowd.set_destination(a, {6, 0, 0}));
    EXPECT_EQ(crowd.remaining_distance(a), 0.0f);

    ASSERT_TRUE(mesh.build(nav_test::scene_def(*soup_)).ok);
    // The agent is picked up again by this update, but its destination is gone and has to be set
    // anew.
    crowd.update(dt);
    ASSERT_TRUE(crowd.is_on_mesh(a));
    ASSERT_TRUE(crowd.set_destination(a, {6, 0, 0}));
    int frames = 0;
    // The path is pending right after set_destination, so the loop starts even though the agent is
    // still at rest. The limit of 900 frames keeps a stuck agent from hanging the test.
    while (frames++ < 900 && (crowd.path_pending(a) || glm::length(crowd.velocity(a)) > 0.0f))
        crowd.update(dt);
    EXPECT_LT(planar(crowd.next_position(a), {6, 0, 0}), 0.1f);
}

// A crowd may be created before its mesh is built. Agents get valid handles at once but take no
// destination until an update finds a mesh under them.
TEST(NavCrowdEmpty, AgentsOnAnEmptyMeshWaitForOne) {
    NavMesh mesh;
    NavCrowd crowd(mesh);
    const NavAgentId a = crowd.create_agent(agent_at({-8, 0, -15}));
    ASSERT_TRUE(a);
    EXPECT_FALSE(crowd.is_on_mesh(a));
    EXPECT_FALSE(crowd.set_destination(a, {8, 0, -15}));
    crowd.update(dt);
    const nav_test::Soup s = nav_test::make_scene();
    ASSERT_TRUE(mesh.build(nav_test::scene_def(s)).ok);
    // This update places the waiting agent; the test needs neither warp nor set_enabled after the
    // build.
    crowd.update(dt);
    EXPECT_TRUE(crowd.is_on_mesh(a));
    EXPECT_TRUE(crowd.set_destination(a, {8, 0, -15}));
}

}  // namespace
