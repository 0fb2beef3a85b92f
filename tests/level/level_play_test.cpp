// A minute of a 20-zombie level: every zombie keeps walking among the waypoints of its own set,
// never picks its current destination again, is never stuck, and its animation follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/level/level_world.h"
#include "zombies/npcIndividual.h"

namespace {

using level_test::LevelWorld;

// Holds what one zombie did over the run: filled before the first frame, updated after each frame,
// judged at the end. repeated and foreign stay set once raised. zombie is a Ref that is tested
// each frame, while walker is a plain pointer into that object, so it may be used only after that
// test.
struct Track {
    engine::Ref<engine::Object> zombie;
    npcIndividual* walker = nullptr;
    std::vector<glm::vec3> waypoints;
    glm::vec3 destination{0.0f};
    int destinations = 0;
    bool repeated = false;
    bool foreign = false;
    float farthest = 0.0f;  // from the nearest waypoint of its set, on the ground plane
    float path = 0.0f;
    glm::vec3 last{0.0f};
    int moving_frames = 0;
    // Start beyond real values so the first frame sets both.
    float vely_min = 1e9f, vely_max = -1e9f;
    int turning_frames = 0;
};

float ground_distance(glm::vec3 a, glm::vec3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

TEST(LevelPlay, ZombiesWanderAmongTheirOwnWaypointsForAMinute) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(4, 1));  // 20 zombies from every mission's sets, raised ones too
    ASSERT_EQ(lw.gm().ZombieToKill, 20);
    std::vector<Track> tracks;
    for (int i = 0; i < 20; ++i) {
        Track t;
        t.zombie = GameManager::ZombieToShoot[i];
        ASSERT_TRUE(t.zombie);
        t.walker = t.zombie->get_component<npcIndividual>();
        // The positions are copied once and later matched with ==, so a destination must be
        // exactly a waypoint's position, and the waypoints must not move during the run.
        for (engine::Object* w : t.walker->waypointParent->children()) t.waypoints.push_back(w->position());
        // The starting destination is the baseline for the first new pick and is not counted in
        // destinations.
        t.destination = t.walker->destination;
        t.last = t.zombie->position();
        tracks.push_back(t);
    }
    engine::LogCapture log;
    // 3600 steps of 1/60 second make the minute.
    for (int frame = 0; frame < 60 * 60; ++frame) {
        lw.frames(1);
        for (Track& t : tracks) {
            ASSERT_TRUE(t.zombie);
            // A new destination is picked in the one frame the walker spends in NewDestination.
            if (t.walker->curState == "NewDestination") {
                const glm::vec3 d = t.walker->destination;
                // Compared before t.destination is overwritten below; the other way round every
                // pick would look repeated.
                if (d == t.destination) t.repeated = true;
                if (std::find(t.waypoints.begin(), t.waypoints.end(), d) == t.waypoints.end())
                    t.foreign = true;
                t.destination = d;
                ++t.destinations;
            }
            const glm::vec3 p = t.zombie->position();
            float nearest = 1e9f;
            for (const glm::vec3& w : t.waypoints) nearest = std::min(nearest, ground_distance(p, w));
            t.farthest = std::max(t.farthest, nearest);
            t.path += ground_distance(p, t.last);
            t.last = p;
            auto* anim = t.walker->anim.get();
            if (anim->get_bool("move")) ++t.moving_frames;
            t.vely_min = std::min(t.vely_min, anim->get_float("vely"));
            t.vely_max = std::max(t.vely_max, anim->get_float("vely"));
            if (std::abs(anim->get_float("velx")) > 0.01f) ++t.turning_frames;
        }
    }
    for (const auto& e : log.entries()) EXPECT_EQ(e.level, engine::LogLevel::info) << e.text;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        SCOPED_TRACE("zombie " + std::to_string(i) + " of " + t.walker->waypointParent->name());
        EXPECT_FALSE(t.foreign) << "a destination outside its own set";
        EXPECT_FALSE(t.repeated);
        EXPECT_GE(t.destinations, 4) << "stuck";
        EXPECT_GT(t.path, 15.0f);
        EXPECT_LT(t.farthest, 8.0f) << "strayed from its set";
        // More than 1800 of the 3600 frames, so over half the time is spent moving.
        EXPECT_GT(t.moving_frames, 60 * 30);
        // The vely value must both drop below 0.3 and rise above 0.6, so an animation stuck at one
        // value fails.
        EXPECT_LT(t.vely_min, 0.3f);
        EXPECT_GT(t.vely_max, 0.6f);
        EXPECT_GT(t.turning_frames, 60);
    }
}

}  // namespace
