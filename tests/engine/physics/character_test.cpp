// The character controller: standing, sliding, steps, slopes, bumps.
#include <cmath>

#include "tests/engine/physics/fixture.h"

namespace physics_test {
namespace {

// Drives a kinematic-style walker through small scenes and checks where it ends up, whether it is
// grounded and which hits it reports. A test builds static boxes or bodies first, creates a
// capsule, usually settles it onto the ground, then repeats move_character with a fixed step per
// frame. Results are read from the world afterwards through the character's handle. The capsule's
// centre sits half its height above its position, so position.y is the height of the feet, and 0
// means standing on the default ground.
struct CharacterTest : PhysicsFixture {
    CharacterId make_character(glm::vec3 position, std::uint64_t user = 50) {
        CharacterDef def;
        def.position = position;
        def.center = {0.0f, 1.0f, 0.0f};
        def.radius = 0.5f;
        def.height = 2.0f;
        def.user = user;
        return world.create_character(def);
    }

    // Leaves the body unset, so the box is static. The arguments are centre and half extents:
    // centre x 2.0 with half 0.5 puts the near face at x = 1.5.
    ColliderId static_box(glm::vec3 center, glm::vec3 half, glm::quat rotation = glm::quat(1, 0, 0, 0)) {
        ColliderDef c;
        c.half_extents = half;
        c.position = center;
        c.rotation = rotation;
        return world.create_collider(c);
    }

    /// Falls as a walker does: a little down every frame.
    void settle(CharacterId ch, int frames = 30) {
        for (int i = 0; i < frames; ++i) world.move_character(ch, {0.0f, -0.2f, 0.0f});
    }
};

// The feet start 2 m up and settle asks for 30 x 0.2 = 6 m down, so about ten moves fall and the
// rest press on the ground.
TEST_F(CharacterTest, StandsOnTheGround) {
    ColliderId ground = make_ground();
    CharacterId ch = make_character({0.0f, 2.0f, 0.0f});
    EXPECT_FALSE(world.character_grounded(ch));
    settle(ch);
    EXPECT_TRUE(world.character_grounded(ch));
    EXPECT_NEAR(world.character_position(ch).y, 0.0f, 0.03f);
    const CollisionFlags flags = world.move_character(ch, {0.0f, -0.2f, 0.0f});
    EXPECT_TRUE(flags.below);
    EXPECT_FALSE(flags.sides);
    // An ASSERT, because the lines below index the first entry. One entry after 31 moves shows
    // that hits do not pile up over the frames spent standing.
    ASSERT_EQ(world.character_hits(ch).size(), 1u);
    EXPECT_EQ(world.character_hits(ch)[0].hit.collider, ground);
    // The direction has unit length although the move was 0.2 long.
    EXPECT_EQ(world.character_hits(ch)[0].move_direction, glm::vec3(0.0f, -1.0f, 0.0f));
    // Walking on flat ground keeps it grounded without any downward move.
    for (int i = 0; i < 20; ++i) world.move_character(ch, {0.1f, 0.0f, 0.0f});
    EXPECT_TRUE(world.character_grounded(ch));
    EXPECT_NEAR(world.character_position(ch).x, 2.0f, 1e-3f);
    EXPECT_NEAR(world.character_position(ch).y, 0.0f, 0.03f);
}

// The owner's own body stands where the capsule is and never blocks it, wherever it is met: the
// capsule walks out of it, and a copy of the same body that is not its own still blocks.
TEST_F(CharacterTest, ItsOwnBodyNeverBlocksAndAnotherBodyDoes) {
    make_ground();
    CharacterId ch = make_character({0.0f, 0.0f, 0.0f});
    settle(ch, 5);
    auto box_body = [&](glm::vec3 at) {
        BodyDef def;
        def.kinematic = true;
        def.position = at;
        BodyId b = world.create_body(def);
        attach_box(b, {0.6f, 1.0f, 0.6f});
        return b;
    };
    // Spans x from -0.6 to 0.6 and y from 0 to 2, so the capsule at the origin starts wholly
    // inside it.
    const BodyId own = box_body({0.0f, 1.0f, 0.0f});
    box_body({4.0f, 1.0f, 0.0f});  // another's, near face at x = 3.4
    world.step(0.02f);
    world.set_character_own_body(ch, own);
    // Asks for 3.0 m in all, but the other box stops the capsule at 3.4 - 0.5 = 2.9. The tolerance
    // of 0.05 is what tells the two apart.
    for (int i = 0; i < 30; ++i) world.move_character(ch, {0.1f, 0.0f, 0.0f});
    EXPECT_NEAR(world.character_position(ch).x, 3.4f - 0.5f, 0.05f)
        << "out of its own body, stopped by the other";
    for (const CharacterHit& h : world.character_hits(ch)) EXPECT_NE(h.hit.body, own);
    // Walking back through its own body from outside.
    for (int i = 0; i < 40; ++i) world.move_character(ch, {-0.1f, 0.0f, 0.0f});
    // The full 4 m back is covered. Had its own body blocked, the capsule would have stopped near
    // 0.6 + 0.5 = 1.1.
    EXPECT_NEAR(world.character_position(ch).x, 2.9f - 4.0f, 0.05f);
    // With no own body, the first box blocks too.
    world.set_character_own_body(ch, BodyId{});
    // The walk back ended at x = -1.1, just where the box should now stop the capsule. Starting
    // again from -3 makes the result come from being blocked, not from having stood there already.
    world.set_character_position(ch, {-3.0f, 0.0f, 0.0f});
    for (int i = 0; i < 30; ++i) world.move_character(ch, {0.1f, 0.0f, 0.0f});
    EXPECT_NEAR(world.character_position(ch).x, -0.6f - 0.5f, 0.05f);
}

TEST_F(CharacterTest, SlidesAlongAWallAndReportsTheBump) {
    make_ground();
    ColliderId wall = static_box({2.0f, 1.0f, 0.0f}, {0.5f, 2.0f, 10.0f});  // face at x = 1.5
    CharacterId ch = make_character({0.0f, 0.0f, 0.0f});
    settle(ch, 5);
    const glm::vec3 step = glm::vec3(1.0f, 0.0f, 1.0f) * 0.1f;
    bool sides = false;
    for (int i = 0; i < 30; ++i) {
        const CollisionFlags f = world.move_character(ch, step);
        // Gathered over the whole walk, since the flags describe one move and the first frames are
        // still clear of the wall.
        sides = sides || f.sides;
    }
    const glm::vec3 p = world.character_position(ch);
    EXPECT_TRUE(sides);
    EXPECT_NEAR(p.x, 1.0f, 0.05f);  // radius and skin short of the face
    // 30 steps of 0.1 ask for 3.0 along z. Blocking the whole move instead of its x part would
    // leave z near 1.
    EXPECT_GT(p.z, 2.8f);           // kept nearly all of its motion along the wall
    EXPECT_NEAR(p.y, 0.0f, 0.03f);
    bool bumped_wall = false;
    for (const CharacterHit& h : world.character_hits(ch)) {
        if (h.hit.collider != wall) continue;
        bumped_wall = true;
        EXPECT_NEAR(h.normal.x, -1.0f, 1e-3f);
        // This is the direction asked for, (1, 0, 1) normalised, so x is 0.7071. The direction of
        // the slide along the wall would have x = 0.
        EXPECT_NEAR(h.move_direction.x, std::sqrt(0.5f), 1e-4f);
        EXPECT_NEAR(h.move_direction.y, 0.0f, 1e-6f);
    }
    EXPECT_TRUE(bumped_wall);
}

TEST_F(CharacterTest, BumpsIntoABodyAndNamesIt) {
    // The crate's near face is at 1.5 - 0.5 = 1.0, so the capsule stops at x = 0.5 out of the 0.8
    // asked. Body and collider carry different keys, 700 and 701, to catch a mix-up. The world is
    // not stepped here, so the crate stays put.
    make_ground();
    BodyId crate = make_body({1.5f, 0.5f, 0.0f}, 5.0f, 700);
    attach_box(crate, glm::vec3(0.5f), 701);
    CharacterId ch = make_character({0.0f, 0.0f, 0.0f});
    settle(ch, 5);
    world.move_character(ch, {0.8f, -0.01f, 0.0f});
    bool found = false;
    for (const CharacterHit& h : world.character_hits(ch)) {
        if (h.hit.body != crate) continue;
        found = true;
        EXPECT_EQ(h.hit.user, 701u);
        EXPECT_EQ(h.hit.body_user, 700u);
        // The move asked for, normalised, has y of about -0.0125, while a hit met going straight
        // down would have -1.
        EXPECT_GT(h.move_direction.y, -0.3f);  // a sideways push, not the step down
    }
    EXPECT_TRUE(found);
    EXPECT_NEAR(world.character_position(ch).x, 0.5f, 0.03f);  // stopped at the crate's face
}

// The step offset is left at its default, which has to let a 0.2 m step through and refuse a 0.5 m
// one.
TEST_F(CharacterTest, ClimbsStepsUpToTheStepOffsetOnly) {
    make_ground();
    static_box({3.0f, 0.1f, 0.0f}, {1.0f, 0.1f, 5.0f});    // 0.2 m step at x = 2
    static_box({3.0f, 0.25f, 5.0f}, {1.0f, 0.25f, 0.5f});  // 0.5 m ledge at z = 4.5.. elsewhere
    CharacterId low = make_character({0.0f, 0.0f, 0.0f});
    settle(low, 5);
    for (int i = 0; i < 30; ++i) world.move_character(low, {0.1f, -0.1f, 0.0f});
    // 30 x 0.1 is the full distance, to within a millimetre: climbing the step costs no forward
    // travel.
    EXPECT_NEAR(world.character_position(low).x, 3.0f, 1e-3f);
    EXPECT_NEAR(world.character_position(low).y, 0.2f, 0.03f);
    EXPECT_TRUE(world.character_grounded(low));

    // Walks at z = 5, where the ledge spans z from 4.5 to 5.5 and its face is at x = 2, so the
    // capsule stops at 2 - 0.5. The first character stays at z = 0, out of the way.
    CharacterId high = make_character({0.0f, 0.0f, 5.0f});
    settle(high, 5);
    for (int i = 0; i < 30; ++i) world.move_character(high, {0.1f, -0.1f, 0.0f});
    EXPECT_NEAR(world.character_position(high).x, 1.5f, 0.05f);  // stopped at the ledge
    EXPECT_NEAR(world.character_position(high).y, 0.0f, 0.03f);
}

TEST_F(CharacterTest, WalksUpGentleSlopesButNotSteepOnes) {
    make_ground();
    const float pi = 3.14159265f;
    // Two ramps rising along +x, starting at x = 2.
    const float gentle = 20.0f * pi / 180.0f;
    const float steep = 60.0f * pi / 180.0f;
    // Half the ramp's length is 5, so moving the centre by 5 cos and 5 sin puts the low end at x =
    // 2, with the middle of the slab 0.1 below the ground. The ramps are 10 m apart in z and 4 m
    // wide, so each walker meets one of them.
    static_box({2.0f + 5.0f * std::cos(gentle), 5.0f * std::sin(gentle) - 0.1f, 0.0f}, {5.0f, 0.1f, 2.0f},
               glm::angleAxis(gentle, glm::vec3(0.0f, 0.0f, 1.0f)));
    static_box({2.0f + 5.0f * std::cos(steep), 5.0f * std::sin(steep) - 0.1f, 10.0f}, {5.0f, 0.1f, 2.0f},
               glm::angleAxis(steep, glm::vec3(0.0f, 0.0f, 1.0f)));
    CharacterId walker = make_character({0.0f, 0.0f, 0.0f});
    CharacterId climber = make_character({0.0f, 0.0f, 10.0f});
    settle(walker, 5);
    settle(climber, 5);
    for (int i = 0; i < 60; ++i) {
        world.move_character(walker, {0.1f, -0.2f, 0.0f});
        world.move_character(climber, {0.1f, -0.2f, 0.0f});
    }
    // Walking 4 m onto the 20 degree ramp rises about 4 x tan 20 = 1.46 m. On the 60 degree one,
    // reaching x = 3 would already mean about 1.7 m, so both bounds below fail if it is climbed.
    EXPECT_GT(world.character_position(walker).y, 1.0f);
    EXPECT_LT(world.character_position(climber).y, 0.6f);
    EXPECT_LT(world.character_position(climber).x, 3.0f);
}

TEST_F(CharacterTest, ALongMoveDoesNotPassThroughAThinWall) {
    make_ground();
    static_box({5.0f, 1.0f, 0.0f}, {0.02f, 2.0f, 5.0f});
    CharacterId ch = make_character({0.0f, 0.0f, 0.0f});
    settle(ch, 5);
    // The end point lies 15 m past a wall 0.04 m thick, so a check for overlap at the end alone
    // would miss it. The near face is at 4.98, which leaves the capsule at about 4.48.
    world.move_character(ch, {20.0f, 0.0f, 0.0f});
    EXPECT_LT(world.character_position(ch).x, 4.5f);
}

TEST_F(CharacterTest, IsPushedOutOfWhatMovedIntoIt) {
    make_ground();
    CharacterId ch = make_character({0.0f, 0.0f, 0.0f});
    settle(ch, 5);
    // Created after the character has settled, so the overlap comes from the box's arrival and not
    // from a move.
    static_box({0.8f, 1.0f, 0.0f}, {0.5f, 2.0f, 2.0f});  // overlaps the capsule by 0.2 m
    // The move has no x part, so the shift to about -0.2 comes from the push out of the box alone.
    world.move_character(ch, {0.0f, -0.1f, 0.0f});
    EXPECT_LT(world.character_position(ch).x, -0.19f);
}

// No ground is made and the character is never moved: its collider must be found by queries and
// met by bodies from creation on.
TEST_F(CharacterTest, IsAColliderOthersMeet) {
    CharacterId ch = make_character({0.0f, 0.0f, 0.0f}, 51);
    const auto hit = world.ray_cast({0.0f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 10.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->hit.collider, world.character_collider(ch));
    EXPECT_EQ(hit->hit.user, 51u);
    // A falling body lands on its head.
    world.set_gravity({0.0f, -game_gravity, 0.0f});
    BodyId ball = make_body({0.0f, 4.0f, 0.0f});
    attach_sphere(ball, 0.2f);
    steps(100);
    // The head is at y = 2.0 and the ball's radius is 0.2.
    EXPECT_NEAR(world.pose(ball).position.y, 2.2f, 0.05f);
    world.destroy_character(ch);
    EXPECT_FALSE(world.valid(ch));
    // The collider handle was taken from the ray hit before the destruction, so this shows that
    // the capsule goes with its character.
    EXPECT_FALSE(world.valid(hit->hit.collider));
    // With nothing beneath it, the ball must leave its resting height of 2.2 and fall past 0.
    steps(60);
    EXPECT_LT(world.pose(ball).position.y, 0.0f);
}

}  // namespace
}  // namespace physics_test
