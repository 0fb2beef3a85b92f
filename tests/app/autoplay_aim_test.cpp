// The autoplayer's aiming arithmetic on its own: solved aims put the physics' stepped flight
// through the point, leads meet a walking point, and drags turn the look by the asked angle.
// And its sight: a zombie behind a rock, or one the line only grazes a rock to reach, or any
// line from a bow held against a rock, is blocked; an arc over a low wall, a zombie in front of the one aimed
// at and a shooter that stands in its own line are not.
#include <gtest/gtest.h>

#include <cmath>

#include "app/autoplay/Aim.h"
#include "app/autoplay/Autoplayer.h"
#include "app/autoplay/Sight.h"

namespace {

using namespace autoplay;

// The flight as the physics steps it, written out again here: the closest it comes to `target`.
float stepped_miss(glm::vec3 from, Aim aim, glm::vec3 target, const Ballistics& b, float* when = nullptr) {
    glm::vec3 p = from;
    glm::vec3 v = direction_of(aim) * b.speed;
    float best = 1e9f;
    for (int i = 0; i < 2000; ++i) {
        v.y -= b.gravity * b.step;
        const glm::vec3 next = p + v * b.step;
        const glm::vec3 seg = next - p;
        const float t = glm::clamp(glm::dot(target - p, seg) / glm::dot(seg, seg), 0.0f, 1.0f);
        const float d = glm::distance(p + seg * t, target);
        if (d < best) {
            best = d;
            if (when) *when = (static_cast<float>(i) + t) * b.step;
        }
        p = next;
    }
    return best;
}

struct Shot {
    const char* name;
    float speed;
    glm::vec3 target;
};

TEST(AutoplayAim, SolvedAimsPutTheSteppedFlightThroughThePoint) {
    const glm::vec3 from{1.0f, 1.6f, -2.0f};
    const Shot shots[] = {
        {"near, level, mission 1 speed", 84.0f, {6.0f, 1.6f, 18.0f}},
        {"far, below", 84.0f, {-60.0f, -4.0f, 90.0f}},
        {"far, above, mission 2 speed", 42.0f, {70.0f, 6.0f, 40.0f}},
        {"behind the archer", 42.0f, {-20.0f, 2.0f, -60.0f}},
        {"straight down the x axis", 42.0f, {95.0f, 1.6f, -2.0f}},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        Ballistics b;
        b.speed = shot.speed;
        const Solution s = solve(from, shot.target, b);
        ASSERT_TRUE(s.reachable);
        float when = 0.0f;
        EXPECT_LT(stepped_miss(from, s.aim, shot.target, b, &when), 0.01f);
        EXPECT_NEAR(s.flight_time, when, 0.02f);
        EXPECT_LT(std::abs(s.miss), 0.01f);
    }
}

TEST(AutoplayAim, APointBeyondTheBestRangeIsUnreachable) {
    Ballistics b;
    b.speed = 42.0f;  // best range about v^2 / g = 169 m
    EXPECT_FALSE(solve({0, 0, 0}, {0, 0, 200}, b).reachable);
    EXPECT_TRUE(solve({0, 0, 0}, {0, 0, 150}, b).reachable);
    EXPECT_FALSE(solve({0, 0, 0}, {0, 0, 150}, Ballistics{0.0f, 10.0f, 0.02f}).reachable);
}

TEST(AutoplayAim, TheLeadMeetsAWalkingPointOnArrival) {
    Ballistics b;
    b.speed = 42.0f;
    const glm::vec3 from{0.0f, 1.6f, 0.0f};
    const glm::vec3 now{30.0f, 1.5f, 60.0f};
    const glm::vec3 walk{1.5f, 0.0f, -0.5f};
    const float delay = 0.15f;
    const Solution s = solve_lead(from, now, walk, delay, b);
    ASSERT_TRUE(s.reachable);
    const glm::vec3 there = now + walk * (delay + s.flight_time);
    EXPECT_LT(stepped_miss(from, s.aim, there, b), 0.02f);
    // Aiming where it stands now would miss by about its walk during the flight.
    EXPECT_GT(stepped_miss(from, solve(from, now, b).aim, there, b), 1.0f);
}

TEST(AutoplayAim, AnglesAndDirections) {
    EXPECT_NEAR(aim_of({1, 0, 0}).yaw, 90.0f, 1e-4f);
    EXPECT_NEAR(aim_of({0, 0, -1}).yaw, 180.0f, 1e-4f);
    EXPECT_NEAR(aim_of({0, 1, 1}).pitch, 45.0f, 1e-4f);
    const Aim a{-123.0f, 12.5f};
    const Aim back = aim_of(direction_of(a));
    EXPECT_NEAR(back.yaw, a.yaw, 1e-3f);
    EXPECT_NEAR(back.pitch, a.pitch, 1e-3f);
    // The short way round.
    EXPECT_NEAR(aim_difference({170.0f, 0.0f}, {-170.0f, 1.0f}).yaw, 20.0f, 1e-4f);
    EXPECT_NEAR(aim_difference({-170.0f, 0.0f}, {170.0f, 1.0f}).yaw, -20.0f, 1e-4f);
    EXPECT_NEAR(wrap_degrees(540.0f), 180.0f, 1e-4f);
    EXPECT_NEAR(wrap_degrees(-190.0f), 170.0f, 1e-4f);
}

TEST(AutoplayAim, DragsFollowTheLookGainAndTheScreenHeight) {
    // 0.002 axis units a pixel at 1080 pixels, 50 and 20 degrees a unit.
    const DragGain hd = drag_gain(0.002f, 1080.0f, 1080.0f, 50.0f, 20.0f);
    EXPECT_FLOAT_EQ(hd.yaw_per_pixel, 0.1f);
    EXPECT_FLOAT_EQ(hd.pitch_per_pixel, 0.04f);
    const glm::vec2 px = drag_for({10.0f, -2.0f}, hd);
    EXPECT_NEAR(px.x, 100.0f, 1e-3f);
    EXPECT_NEAR(px.y, -50.0f, 1e-3f);
    // A shorter screen turns more a pixel, so the same share of it turns the same.
    const DragGain small = drag_gain(0.002f, 1080.0f, 720.0f, 50.0f, 20.0f);
    EXPECT_NEAR(small.yaw_per_pixel, 0.15f, 1e-6f);
}

TEST(AutoplayReport, OneLineALevelAndTheSummary) {
    LevelResult a;
    a.id = {1, 1};
    a.zombies = 5;
    a.arrows_given = 15;
    a.arrows_used = 6;
    a.head = 5;
    a.score = 40;
    a.stars = 3;
    a.won = true;
    a.simulated_seconds = 31.2;
    a.wall_ms = 700.4;
    LevelResult b = a;
    b.id = {1, 2};
    b.arrows_used = 30;
    b.head = 4;
    b.limb = 1;
    b.score = 34;
    b.stars = 0;
    b.won = false;
    b.over_budget = true;
    b.simulated_seconds = 68.8;
    b.wall_ms = 1200.0;
    EXPECT_EQ(report_csv({a, b}, 2.0),
              "mission,level,zombies,arrows_given,arrows_used,head_kills,body_kills,limb_kills,score,stars,"
              "simulated_s,wall_ms\n"
              "1,1,5,15,6,5,0,0,40,3,31.20,700\n"
              "1,2,5,15,30,4,0,1,34,0,68.80,1200\n"
              "summary: won 1 of 2, three stars 1, simulated 100.0 s, wall 2.0 s, 50.0 x real time\n");
}

TEST(AutoplayReport, PlayOrderRunsThroughTheMissions) {
    EXPECT_EQ(next_level({1, 49}), (LevelId{1, 50}));
    EXPECT_EQ(next_level({1, 50}), (LevelId{2, 1}));
    EXPECT_EQ(play_index({1, 1}), 0);
    EXPECT_EQ(play_index({4, 50}), 199);
}

struct SightCase {
    const char* name;
    glm::vec3 rock_centre;
    glm::vec3 rock_size;
    const char* rock_name;
    glm::vec3 target;
    bool clear;
};

TEST(AutoplaySight, RocksBlockTheLineZombiesDoNot) {
    const Ballistics b{84.0f, 10.44f, 0.02f};
    const glm::vec3 from{0.0f, 1.5f, 0.0f};
    const SightCase cases[] = {
        {"nothing in the way", {0, -50, 0}, {1, 1, 1}, "Stone", {0, 1.6f, 60}, true},
        {"a mesa in the way", {0, 1.25f, 30}, {22, 5.5f, 14}, "Stone_Mesa", {0, 1.6f, 60}, false},
        {"the zombie on this side of the mesa",
         {0, 1.25f, 30},
         {22, 5.5f, 14},
         "Stone_Mesa",
         {0, 1.6f, 22},
         true},
        // The line passes 0.1 m beside the corner: the arrow, longer than its tip, meets it.
        {"a grazed corner", {-1.1f, 1.25f, 30}, {2, 5.5f, 2}, "Stone", {0, 1.6f, 60}, false},
        {"a corner 0.5 m aside", {-1.5f, 1.25f, 30}, {2, 5.5f, 2}, "Stone", {0, 1.6f, 60}, true},
        // The arc to a zombie 120 m off rises over 4 m around 40 m out.
        {"a low wall under the arc", {0, 0.5f, 40}, {10, 1, 1}, "Stone", {0, 1.6f, 120}, true},
        {"another zombie in front", {0, 1.6f, 30}, {0.4f, 0.4f, 0.4f}, "Bip001 Head", {0, 1.6f, 60}, true},
        // The bow 0.1 m from a rock face: the swept sphere starts in the rock.
        {"a bow against a rock", {0, 1.25f, 7.1f}, {22, 5.5f, 14}, "Stone_Mesa", {0, 1.6f, 60}, false},
    };
    for (const SightCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine::World world;
        world.add_system<engine::PhysicsSystem>();
        engine::Object& rock = world.create_object(c.rock_name);
        rock.set_position(c.rock_centre);
        rock.add_component<engine::BoxCollider>().set_size(c.rock_size);
        // The shooter stands where the line starts; the filter passes it by.
        engine::Object& shooter = world.create_object("Shooter");
        shooter.set_position(from - glm::vec3(0, 0.5f, 0));
        auto& body = shooter.add_component<engine::Body>();
        body.set_kinematic(true);
        shooter.add_component<engine::CapsuleCollider>();
        world.step_frame(1.0f / 60.0f);
        engine::QueryFilter filter;
        filter.include_triggers = false;
        filter.skip_body = body.body_id();
        const Solution aim = solve(from, c.target, b);
        ASSERT_TRUE(aim.reachable);
        const auto is_zombie = [](engine::Object* o) { return o && o->name().rfind("Bip001", 0) == 0; };
        EXPECT_EQ(clear_line(world, from, aim.aim, c.target, b, filter, 0.2f, is_zombie), c.clear);
    }
}

}  // namespace
