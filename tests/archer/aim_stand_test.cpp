// The archer stands where he is while he aims, whatever the drag does to the look: the track
// balls launched from his bow on a low aim start inside his capsule and once pushed him along
// at more than a metre a second.
#include "in_level_world.h"

namespace {

using namespace archer_test;

TEST(AimStand, AWildDragWhileTheBowRisesDoesNotMoveTheArcher) {
    const struct {
        const char* what;
        glm::vec2 to;
    } cases[] = {
        {"up to the pitch limit", {960, -600}},
        {"down to the pitch limit", {960, 1600}},
        {"down inside the screen", {960, 1000}},
        {"down and right", {1700, 1600}},
        {"far left", {-600, 540}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InLevelWorld lw;
        ASSERT_TRUE(lw.start(4, 24));
        lw.run(0.5f);
        engine::Object& archer = lw.find("sd_Archer");
        const glm::vec3 before = archer.position();
        engine::ScriptedInput s;
        s.down(0.0, {960, 540}).move(0.05, (glm::vec2{960, 540} + c.to) * 0.5f).move(0.1, c.to);
        lw.play(s, 3.0f);
        ASSERT_TRUE(lw.gm().isAiming);
        const glm::vec3 after = archer.position();
        EXPECT_LT(glm::distance(glm::vec2(before.x, before.z), glm::vec2(after.x, after.z)), 0.02f);
    }
}

}  // namespace
