// The axe skill: how many axes a throw launches, the reset and its cancel, and what a flying
// axe does with what it meets.
#include "archer_world.h"
#include "zombies/AttakFootScript.h"
#include "zombies/AttakPunchScript.h"
#include "zombies/CharacterPackController.h"
#include "zombies/Projectile.h"
#include "zombies/ZombieSkill.h"

namespace {

using namespace archer_test;

// Thrower hangs 30 above the plane, so its axes start far from the ground. The two child paths
// name the axe shown at rest and the one in the hand, and the bare name "Axe" is the template that
// clones are made from.
const char* kYard = R"({"objects": [
 {"name": "Patch_Ground", "components": [{"type": "MeshCollider", "shape": "plane", "size": [400, 0, 400]}]},
 {"name": "Thrower", "position": [0, 30, 0], "components": [
   {"type": "ZombieSkill", "m_axeHead": "Thrower/AxeRest", "m_axeHand": "Thrower/AxeHand", "m_axeProjectile": "Axe"},
   {"type": "CharacterPackController"},
   {"type": "BoxCollider", "size": [0.6, 1.8, 0.4], "center": [0, 0.9, 0]}],
  "children": [{"name": "AxeRest", "position": [0, 1.2, -0.2]}, {"name": "AxeHand", "position": [0.3, 1.2, 0.3]}]}
]})";

// Each test loads a fresh yard. The skill pointer belongs to that world, so it must not be used
// once Thrower is gone.
struct AxeTest : testing::Test {
    ArcherWorld w;
    ZombieSkill* skill = nullptr;

    void SetUp() override {
        // The console switch is global to the process, so TearDown has to turn it back on for the
        // tests that follow.
        engine::set_log_console(false);
        w.load(kYard, "scenes/Yard.json");
        w.frames(1);
        skill = &w.get<ZombieSkill>("Thrower");
    }
    void TearDown() override { engine::set_log_console(true); }

    // Counts axes among the root objects only. One already marked for destruction is left out, so
    // an axe that has just hit stops counting even if the world has yet to remove it.
    int axes() {
        int n = 0;
        for (engine::Object* r : w.world.roots())
            if (r->name() == "Axe(Clone)" && !r->is_destroying()) ++n;
        return n;
    }
    // Reads the child's own active flag. The child must exist, because the result of find_child is
    // dereferenced unchecked.
    bool hand() { return w.find("Thrower").find_child("AxeHand")->active_self(); }
    bool rest() { return w.find("Thrower").find_child("AxeRest")->active_self(); }
};

TEST_F(AxeTest, ThrowsLaunchOneAxeAndOneMoreForEveryLevel) {
    EXPECT_FALSE(hand());
    EXPECT_TRUE(rest());
    // One expected row per throw; level is the value after the throw, not before it.
    struct Throw {
        int number, axes, level;
    };
    std::vector<Throw> expected;
    // A throw launches level + 1 axes. Throws 1 to 10 stay at level 0 with one axe each; throw 11
    // raises the level first and already launches two. Eleven more throws lead to throw 22, which
    // launches three at level 2.
    for (int i = 1; i <= 10; ++i) expected.push_back({i, 1, 0});
    expected.push_back({11, 2, 1});
    for (int i = 12; i <= 21; ++i) expected.push_back({i, 2, 1});
    expected.push_back({22, 3, 2});
    for (const Throw& t : expected) {
        // No frame is stepped between throws, so the difference is exactly what this throw
        // launched, with no axe expiring or hitting in between.
        const int before = axes();
        skill->ThrowAxe();
        EXPECT_EQ(axes() - before, t.axes) << "throw " << t.number;
        EXPECT_EQ(skill->m_level, t.level) << "throw " << t.number;
    }
    // The count starts again at each level-up, and throw 22 has just been one.
    EXPECT_EQ(skill->m_exp, 0);
}

TEST_F(AxeTest, ExtraAxesSpreadAroundTheForward) {
    skill->m_level = 3;
    skill->ThrowAxe();
    w.frames(1);
    for (engine::Object* r : w.world.roots()) {
        if (r->name() != "Axe(Clone)") continue;
        const glm::vec3 d = r->get_component<Projectile>()->m_direction;
        EXPECT_NEAR(glm::length(d), 1.0f, 1e-4f);
        // The bound is loose: a forward of (0, 0, 1) with 0.5 added sideways normalises to z = 1 /
        // 1.118, about 0.89.
        EXPECT_GT(d.z, 0.5f) << "forward plus at most 0.5 sideways";
        EXPECT_EQ(r->get_component<Projectile>()->m_owner.get(), &w.find("Thrower"));
    }
}

TEST_F(AxeTest, AThrowHidesBothAxesUntilTheResetFourSecondsLater) {
    skill->TakeHandAxe();
    EXPECT_TRUE(hand());
    EXPECT_FALSE(rest());
    skill->ThrowAxe();
    EXPECT_FALSE(hand());
    EXPECT_FALSE(rest());
    // The two runs bracket the reset: at 3.9 s it has not happened, at 4.1 s it has.
    w.run(3.9f);
    EXPECT_FALSE(rest());
    w.run(0.2f);
    EXPECT_TRUE(rest());
    EXPECT_FALSE(hand());
}

TEST_F(AxeTest, TakingTheAxeWithinFourSecondsCancelsTheReset) {
    skill->ThrowAxe();
    w.run(2.0f);
    skill->TakeHandAxe();
    // The check falls 5 s after the throw, past the 4 s mark where a reset still pending would
    // have put the axe back at rest.
    w.run(3.0f);
    EXPECT_TRUE(hand());
    EXPECT_FALSE(rest());
}

TEST_F(AxeTest, AnAxeThatMeetsTheGroundStopsAndLiesThereUntilItsTimeRunsOut) {
    // Made directly, not through ThrowAxe, so the test picks the spot just above the plane and the
    // direction itself.
    engine::Object* axe = w.world.instantiate("Axe", glm::vec3(5, 0.2f, 5), glm::quat(1, 0, 0, 0));
    axe->get_component<Projectile>()->m_direction = {1, 0, 0};
    // The Ref turns false once the axe is destroyed, which the raw pointer cannot show. That is
    // why it is asserted before the pointer is used again.
    engine::Ref<engine::Object> ref = axe;
    w.frames(2);
    EXPECT_TRUE(axe->get_component<Projectile>()->m_moveStop);
    const glm::vec3 at = axe->position();
    // With the two frames before it, this ends a little over 9.5 s after the axe was made; the
    // next run passes 10 s, by when it must be gone.
    w.run(9.5f);
    ASSERT_TRUE(ref);
    EXPECT_EQ(axe->position(), at);
    w.run(0.6f);
    EXPECT_FALSE(ref);
}

TEST_F(AxeTest, AnAxeDamagesTheFirstCharacterOtherThanItsThrower) {
    engine::Object& victim = w.world.create_object("Victim");
    victim.set_position({0, 30, 4});
    auto& controller = victim.add_component<CharacterPackController>();
    victim.add_component<engine::BoxCollider>().set_size({0.6f, 3.0f, 0.4f});
    w.frames(1);
    // At level 0 there is a single axe and no spread, so it flies straight along z to the victim 4
    // ahead, and the hit direction can be checked as z = 1.
    skill->ThrowAxe();  // from inside the thrower's own collider
    w.run(1.5f);
    EXPECT_EQ(controller.hitCount, 1);
    EXPECT_FLOAT_EQ(controller.damageTaken, 1.0f);
    EXPECT_NEAR(controller.lastHitDirection.z, 1.0f, 1e-4f);
    EXPECT_EQ(axes(), 0) << "the axe goes with its hit";
    EXPECT_EQ(w.get<CharacterPackController>("Thrower").hitCount, 0);
}

TEST_F(AxeTest, WithoutAnAxeTemplateThrowsOnlyHideAndCount) {
    // An empty reference stands for a missing template: nothing is launched, yet the throw still
    // counts towards the next level.
    skill->m_axeProjectile = {};
    skill->ThrowAxe();
    EXPECT_EQ(axes(), 0);
    EXPECT_EQ(skill->m_exp, 1);
    EXPECT_FALSE(rest());
}

TEST_F(AxeTest, AttackSwitchesSetTheControllerBooleans) {
    engine::Object& z = w.world.create_object("Kicker");
    auto& anim = z.add_component<engine::AnimatorComponent>();
    anim.set_controller("NPC_ZombieController");
    auto& foot = z.add_component<AttakFootScript>();
    auto& punch = z.add_component<AttakPunchScript>();
    w.frames(1);
    foot.AttakFootPlay();
    EXPECT_TRUE(anim.get_bool("FootAttack"));
    foot.AttakFootStop();
    EXPECT_FALSE(anim.get_bool("FootAttack"));
    foot.Attak01Play();
    EXPECT_TRUE(anim.get_bool("Attack01"));
    foot.Attak01Stop();
    EXPECT_FALSE(anim.get_bool("Attack01"));
    punch.AttakPunchPlay();
    EXPECT_TRUE(anim.get_bool("PunchAttack"));
    // This stop goes by name instead of a direct call, so it also checks that the method answers
    // to exactly this string.
    EXPECT_TRUE(z.send_message("AttakPunchStop"));
    EXPECT_FALSE(anim.get_bool("PunchAttack"));
}

}  // namespace
