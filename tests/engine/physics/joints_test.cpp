// Ragdoll joints: kinematic bones follow their targets, fall as a connected chain once dynamic.
#include <algorithm>
#include <vector>

#include "tests/engine/physics/fixture.h"

namespace physics_test {
namespace {

struct JointsTest : PhysicsFixture {
    static constexpr int bones = 5;
    static constexpr float length = 0.4f;  // bone length, joints at their ends
    std::vector<BodyId> chain;
    std::vector<JointId> joints;

    /// A vertical chain of capsule bones hanging down from y = top, kinematic.
    void make_chain(float top, JointType type = JointType::cone_twist) {
        for (int i = 0; i < bones; ++i) {
            BodyDef def;
            def.kinematic = true;
            def.mass = 2.0f;
            def.position = {0.0f, top - length * (static_cast<float>(i) + 0.5f), 0.0f};
            def.user = static_cast<std::uint64_t>(i);
            chain.push_back(world.create_body(def));
            ColliderDef c;
            c.shape = ShapeType::capsule;
            c.radius = 0.08f;
            c.height = length;
            c.body = chain.back();
            world.create_collider(c);
        }
        for (int i = 0; i + 1 < bones; ++i) {
            JointDef j;
            j.type = type;
            j.body_a = chain[static_cast<std::size_t>(i)];
            j.body_b = chain[static_cast<std::size_t>(i) + 1];
            j.anchor = {0.0f, top - length * static_cast<float>(i + 1), 0.0f};
            joints.push_back(world.create_joint(j));
        }
    }

    /// Largest gap between the two ends of a joint (bone i's bottom, bone i+1's top).
    float worst_gap() const {
        float worst = 0.0f;
        for (int i = 0; i + 1 < bones; ++i) {
            const BodyPose a = world.pose(chain[static_cast<std::size_t>(i)]);
            const BodyPose b = world.pose(chain[static_cast<std::size_t>(i) + 1]);
            const glm::vec3 bottom = a.position + a.rotation * glm::vec3(0.0f, -0.5f * length, 0.0f);
            const glm::vec3 top = b.position + b.rotation * glm::vec3(0.0f, 0.5f * length, 0.0f);
            worst = std::max(worst, glm::distance(bottom, top));
        }
        return worst;
    }
};

TEST_F(JointsTest, KinematicChainFollowsItsTargetsThenFallsConnectedOnceDynamic) {
    world.set_gravity({0.0f, -game_gravity, 0.0f});
    make_ground();
    make_chain(3.0f);
    // Follows the animation: the whole chain walks along x.
    for (int s = 1; s <= 50; ++s) {
        for (int i = 0; i < bones; ++i) {
            const float y = 3.0f - length * (static_cast<float>(i) + 0.5f);
            world.move_kinematic(chain[static_cast<std::size_t>(i)], {0.02f * static_cast<float>(s), y, 0.0f},
                                 glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        }
        world.step();
    }
    for (int i = 0; i < bones; ++i)
        EXPECT_NEAR(world.pose(chain[static_cast<std::size_t>(i)]).position.x, 1.0f, 1e-5f);

    // Killed: every bone goes dynamic and the chain collapses onto the ground, held together.
    for (BodyId b : chain) world.set_kinematic(b, false);
    float worst = 0.0f;
    int ground_touches = 0;
    for (int s = 0; s < 200; ++s) {
        world.step();
        worst = std::max(worst, worst_gap());
        ground_touches += static_cast<int>(world.contacts_began().size());
    }
    for (BodyId b : chain) EXPECT_LT(world.pose(b).position.y, 0.5f);
    EXPECT_LT(worst, 0.06f);
    EXPECT_LT(worst_gap(), 0.02f);
    EXPECT_GE(ground_touches, bones);

    // The arrow's push on a hit bone (5000 N on 2 kg) flings the chain; it comes back together.
    const float x = world.pose(chain[0]).position.x;
    world.add_force(chain[0], {5000.0f, 0.0f, 0.0f});
    steps(200);
    EXPECT_GT(world.pose(chain[0]).position.x, x + 3.0f);
    EXPECT_LT(worst_gap(), 0.02f);
}

TEST_F(JointsTest, BallJointToTheWorldHoldsItsAnchor) {
    // A 1 m rod hanging from its top end, let go sideways.
    world.set_gravity({0.0f, -game_gravity, 0.0f});
    const glm::quat flat = glm::angleAxis(1.5707963f, glm::vec3(0.0f, 0.0f, 1.0f));
    BodyId rod = world.create_body(BodyDef{.position = {0.5f, 5.0f, 0.0f}, .rotation = flat});
    ColliderDef c;
    c.shape = ShapeType::capsule;
    c.radius = 0.05f;
    c.height = 1.0f;
    c.body = rod;
    world.create_collider(c);
    JointDef j;
    j.type = JointType::ball;
    j.body_a = rod;
    j.anchor = {0.0f, 5.0f, 0.0f};
    ASSERT_TRUE(world.create_joint(j));
    float lowest = 5.0f;
    float worst = 0.0f;
    for (int s = 0; s < 100; ++s) {
        world.step();
        worst = std::max(worst, std::abs(glm::distance(world.pose(rod).position, j.anchor) - 0.5f));
        lowest = std::min(lowest, world.pose(rod).position.y);
    }
    EXPECT_LT(worst, 0.02f);
    EXPECT_LT(lowest, 4.6f);  // swung through the bottom
}

TEST_F(JointsTest, DestroyingABoneTakesItsJointsAlong) {
    make_chain(3.0f, JointType::ball);
    EXPECT_EQ(world.joint_count(), 4u);
    world.destroy_body(chain[2]);
    EXPECT_FALSE(world.valid(joints[1]));
    EXPECT_FALSE(world.valid(joints[2]));
    EXPECT_TRUE(world.valid(joints[0]));
    EXPECT_EQ(world.joint_count(), 2u);
    for (BodyId b : chain)
        if (world.valid(b)) world.set_kinematic(b, false);
    steps(20);
    world.destroy_joint(joints[0]);
    world.destroy_joint(joints[0]);  // stale now: reported, harmless
    EXPECT_EQ(world.joint_count(), 1u);
    for (BodyId b : chain)
        if (world.valid(b)) world.destroy_body(b);
    EXPECT_EQ(world.joint_count(), 0u);
    steps(5);
}

TEST_F(JointsTest, BadJointsAreRefused) {
    LogCapture log;
    BodyId a = make_body({0.0f, 0.0f, 0.0f});
    JointDef same;
    same.body_a = a;
    same.body_b = a;
    EXPECT_FALSE(world.create_joint(same));
    JointDef stale;
    stale.body_a = BodyId{123, 1};
    EXPECT_FALSE(world.create_joint(stale));
    EXPECT_EQ(world.joint_count(), 0u);
    EXPECT_EQ(log.count("PhysicsWorld::create_joint: body handle is stale; joint not created"), 1);
}

}  // namespace
}  // namespace physics_test
