// The smaller character behaviours: the zombie rig's ragdoll switch, the root-motion state hook,
// pushing bodies, timed removal, the named-animation list and broadcasting.
#include <gtest/gtest.h>

#include "tests/level/level_world.h"
#include "zombies/AnimationList.h"
#include "zombies/DestroyTime.h"
#include "zombies/FollowCam.h"
#include "zombies/Message.h"
#include "zombies/MoveObj.h"
#include "zombies/RootMotionOff.h"

namespace {

using level_test::LevelWorld;

// Counts the bodies under root whose kinematic flag equals the argument. Each comparison adds 0 or
// 1, so calls with true and with false split the same bodies into two groups.
int bodies(engine::Object& root, bool kinematic) {
    int n = 0;
    for (engine::Body* b : root.get_components_in_children<engine::Body>(true))
        n += b->is_kinematic() == kinematic;
    return n;
}

TEST(ZombieRig, TheBonesFollowTheAnimationUntilTheControllerIsTakenAway) {
    LevelWorld lw;
    // This setting is global and not part of lw, so it is given a value before the zombie is made.
    GlobalData::g_ZombieWaypointsName = "";
    engine::Object* zombie = lw.world->instantiate("Zombie01");
    ASSERT_NE(zombie, nullptr);
    EXPECT_EQ(bodies(*zombie, /*kinematic=*/true), 11);  // every bone that takes hits
    auto* animator = zombie->get_component<engine::AnimatorComponent>();
    ASSERT_TRUE(animator->has_controller());
    animator->clear_controller();  // the kill
    // No frame runs between clearing the controller and this count, so the bodies must switch
    // inside that call. The number is the same as before, so every bone that was kinematic has to
    // be released.
    EXPECT_EQ(bodies(*zombie, /*kinematic=*/false), 11);
}

TEST(ZombieRig, HitBonesSitTheirLevelsBelowTheZombieRoot) {
    LevelWorld lw;
    GlobalData::g_ZombieWaypointsName = "";
    engine::Object* zombie = lw.world->instantiate("Zombie03");
    // levels is the number of parent() steps from the bone up to the zombie's root object. A
    // forearm is 6 and its upper arm 5, a calf 4 and its thigh 3. Changing the skeleton's nesting
    // means changing these numbers.
    const struct {
        const char* bone;
        int levels;
    } table[] = {{"Bip001 Head", 5},    {"Bip001 L UpperArm", 5}, {"Bip001 R UpperArm", 5},
                 {"Bip001 Spine", 3},   {"Bip001 Pelvis", 2},     {"Bip001 L Thigh", 3},
                 {"Bip001 R Thigh", 3}, {"Bip001 L Forearm", 6},  {"Bip001 R Forearm", 6},
                 {"Bip001 L Calf", 4},  {"Bip001 R Calf", 4}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.bone);
        std::vector<engine::Object*> stack{zombie};
        engine::Object* bone = nullptr;
        // Searches depth first through the whole tree with its own stack and stops at the first
        // object of that name, so bone names must be unique under the zombie.
        while (!stack.empty() && !bone) {
            engine::Object* o = stack.back();
            stack.pop_back();
            if (o->name() == row.bone) bone = o;
            for (engine::Object* c : o->children()) stack.push_back(c);
        }
        ASSERT_NE(bone, nullptr);
        engine::Object* up = bone;
        for (int i = 0; i < row.levels; ++i) up = up->parent();
        EXPECT_EQ(up, zombie);
        EXPECT_NE(bone->get_component<engine::Body>(), nullptr);
        EXPECT_NE(bone->get_component<engine::Collider>(), nullptr);
    }
}

TEST(RootMotionOffHook, StatesWithTheHookPlayWithoutRootMotion) {
    LevelWorld lw;
    // Both transitions have duration 0, so no blend between the two states blurs which one the
    // flag belongs to. Only "Hit" carries the hook.
    auto load = engine::parse_controller(R"({"name": "Hooked", "skeleton": "zombie",
        "parameters": [{"name": "hit", "type": "trigger"}, {"name": "back", "type": "trigger"}],
        "states": [{"name": "Idle", "clip": "zombie_idle"},
                   {"name": "Hit", "clip": "zombie_attack", "hooks": ["RootMotionOff"]}],
        "default_state": "Idle",
        "transitions": [{"from": "Idle", "to": "Hit", "duration": 0, "conditions": [{"parameter": "hit"}]},
                        {"from": "Hit", "to": "Idle", "duration": 0, "conditions": [{"parameter": "back"}]}]})",
                                         "Hooked.json");
    // Prints the first parse error on failure, and guards against an empty error list.
    ASSERT_TRUE(load.asset) << (load.errors.empty() ? "" : load.errors[0].text());
    // Creation is deferred so that both components are in place before finish_construction
    // completes the object.
    engine::Object& o = lw.world->create_object_deferred("Walker");
    auto& animator = o.add_component<engine::AnimatorComponent>();
    // Starts as true so that the false seen in "Hit" can only come from entering that state, and
    // the true seen later shows that leaving it restores the flag.
    animator.apply_root_motion = true;
    o.add_component<RootMotionOff>();
    lw.world->finish_construction(o);
    animator.set_controller(load.asset);
    animator.set_trigger("hit");
    lw.frames(2);
    EXPECT_TRUE(animator.is_in_state("Hit"));
    EXPECT_FALSE(animator.apply_root_motion);
    animator.set_trigger("back");
    lw.frames(2);
    EXPECT_TRUE(animator.is_in_state("Idle"));
    EXPECT_TRUE(animator.apply_root_motion);
}

TEST(MoveObjPush, PushesDynamicBodiesSidewaysOnly) {
    LevelWorld lw;
    engine::Object& walker = lw.world->create_object("Walker");
    walker.set_position({0, 0, 0});
    walker.add_component<engine::CharacterController>();
    walker.add_component<MoveObj>().pushPower = 3.0f;
    // The first two cases differ only in the kinematic flag, so that flag alone decides whether
    // the crate moves. The third puts a dynamic crate underfoot and moves straight down.
    const struct {
        bool kinematic;
        glm::vec3 crate, move;
        bool pushed;
    } cases[] = {{false, {0, 1, 1.6f}, {0, 0, 2}, true},      // walked into
                 {true, {0, 1, 1.6f}, {0, 0, 2}, false},      // kinematic bodies stay
                 {false, {0, -0.6f, 0}, {0, -1, 0}, false}};  // stood on and pushed down
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kinematic);
        // The previous case has moved the walker, so each one starts again from the origin.
        walker.set_position({0, 0, 0});
        engine::Object& crate = lw.world->create_object("Crate");
        crate.set_position(c.crate);
        auto& body = crate.add_component<engine::Body>();
        body.set_kinematic(c.kinematic);
        // Without gravity the crate hangs where it was put, and whatever velocity it has
        // afterwards comes from the push.
        body.set_use_gravity(false);
        crate.add_component<engine::BoxCollider>();
        lw.frames(1);
        const engine::CollisionFlags met = walker.get_component<engine::CharacterController>()->move(c.move);
        // Without this the two cases that expect no push would also pass if the walker missed the
        // crate.
        EXPECT_TRUE(met.sides || met.below);  // it did meet the crate
        const glm::vec3 v = body.velocity();
        if (c.pushed) {
            // The push uses the direction of the move and not its length: (0, 0, 2) normalizes to
            // z = 1, so the crate should have about 3 and not 6.
            EXPECT_NEAR(v.z, 3.0f * glm::normalize(c.move).z, 0.3f);
            EXPECT_EQ(v.y, 0.0f);
        } else {
            EXPECT_NEAR(glm::length(v), 0.0f, 1e-4f);
        }
        // The first two cases use the same spot, so the old crate has to go before the next one is
        // made.
        lw.world->destroy(crate);
        lw.frames(1);
    }
}

TEST(SmallBehaviours, DestroyTimeRemovesItsObjectAfterItsLifetime) {
    LevelWorld lw;
    engine::Object& o = lw.world->create_object("Spark");
    o.add_component<DestroyTime>().m_lifeTime = 1.0f;
    // The Ref turns false once the object is gone, while the plain reference o must not be used
    // after that.
    engine::Ref<engine::Object> ref = &o;
    lw.seconds(0.9f);
    EXPECT_TRUE(ref);
    // Brings the total to 1.1 s, just past the lifetime of 1 s; the check before it was at 0.9 s,
    // so removal is pinned to that gap.
    lw.seconds(0.2f);
    EXPECT_FALSE(ref);
}

TEST(SmallBehaviours, AnimationListPlaysOnlyListedStates) {
    LevelWorld lw;
    GlobalData::g_ZombieWaypointsName = "";
    engine::Object* zombie = lw.world->instantiate("Zombie01");
    auto& list = zombie->add_component<AnimationList>();
    list.m_animationList = {"Punch"};
    auto* animator = zombie->get_component<engine::AnimatorComponent>();
    // "Kick" is not in the list, so the request has to be ignored and the zombie stays in "Idle".
    list.PlayAnimation("Kick");
    lw.frames(2);
    EXPECT_TRUE(animator->is_in_state("Idle"));
    list.PlayAnimation("Punch");
    lw.frames(20);
    // Either answer is accepted because the animator may still be blending into "Punch" after 20
    // frames, with the state known only as the next one.
    EXPECT_TRUE(animator->is_in_state("Punch") || animator->next_state_name() == "Punch");
}

TEST(SmallBehaviours, BroadcastReachesEveryActiveObject) {
    LevelWorld lw;
    engine::Object& cam = lw.world->create_object("Cam");
    auto& follow = cam.add_component<FollowCam>();
    engine::Object& hero = lw.world->create_object("Hero");
    lw.frames(1);
    // The receiver is found by the method's name as text, so renaming the handler in FollowCam
    // would break this without a compile error. The target is checked with no frame in between, so
    // delivery is immediate.
    Message::Broadcast("OnChangeCharControl", engine::Ref<engine::Object>(&hero));
    EXPECT_EQ(follow.m_target.get(), &hero);
    Message::Broadcast("NobodyHasThis");  // no receiver needed
}

TEST(SmallBehaviours, FollowCamLooksAtItsTargetAndGoesBackWhenReleased) {
    LevelWorld lw;
    engine::Object& cam = lw.world->create_object("Cam");
    cam.set_position({0, 2, -5});
    auto& follow = cam.add_component<FollowCam>();
    engine::Object& hero = lw.world->create_object("Hero");
    hero.set_position({10, 0, 0});
    follow.SetTarget(&hero);
    lw.seconds(5.0f);
    // From the camera's starting place the hero lies at (10, -2, 5), which normalizes to x = 0.88.
    // The limit of 0.5 leaves room for a view that has not fully settled.
    EXPECT_GT(cam.forward().x, 0.5f);
    // Releasing must put back the position and heading from before the follow and disable the
    // component, all within this call, as no frame runs before the checks.
    follow.Follow(false);
    EXPECT_EQ(cam.position(), glm::vec3(0, 2, -5));
    EXPECT_NEAR(cam.forward().z, 1.0f, 1e-4f);
    EXPECT_FALSE(follow.enabled());
}

}  // namespace
