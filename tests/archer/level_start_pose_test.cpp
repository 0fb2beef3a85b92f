// Every level build (next, back, restart) finds the archer standing idle, whatever he was doing
// in the level left: no aiming arrow on the bow, no aim or shot pose held over.
#include <map>

#include "in_level_world.h"

namespace {

using namespace archer_test;

TEST(LevelStartPose, EveryBuildStandsTheArcherIdle) {
    const struct {
        const char* what;
        int level;
        void (*build)(GameManager&);
    } cases[] = {
        {"next", 1, [](GameManager& gm) { gm.NextLevel(); }},
        {"back", 2, [](GameManager& gm) { gm.PreviousLevel(); }},
        {"restart", 1, [](GameManager& gm) { gm.ResetGame(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InLevelWorld lw;
        ASSERT_TRUE(lw.start(1, c.level));
        if (auto next = lw.gm().currentMissionData->FindLevelDataById(c.level + 1)) next->isLocked = false;
        lw.run(0.5f);
        auto& animator = *lw.find("sd_Archer").get_component<engine::AnimatorComponent>();
        ASSERT_TRUE(animator.is_in_state("Grounded"));
        lw.actions().ArcherAimedPlay();  // a press still held when the button is pressed
        lw.run(0.5f);
        ASSERT_TRUE(animator.is_in_state("Aim"));
        ASSERT_TRUE(lw.actions().tmpObj);

        c.build(lw.gm());
        lw.frames(1);
        EXPECT_TRUE(animator.is_in_state("Grounded")) << animator.current_state_name();
        EXPECT_FALSE(animator.get_bool("isAimed"));
        EXPECT_FALSE(animator.get_bool("isShoot"));
        EXPECT_FALSE(lw.actions().tmpObj) << "no aiming arrow left on the bow";
        EXPECT_FALSE(lw.gm().isAiming);
        EXPECT_EQ(lw.find("PredictHit").local_scale().x, 0.0f);
        lw.run(0.5f);
        EXPECT_TRUE(animator.is_in_state("Grounded")) << animator.current_state_name();
    }
}

// The left-handed layout in the real level: the joystick in the lower-right corner, the pause and
// restart buttons at the left edge as far in as they were from the right one, each still pressable.
TEST(LevelLayout, LeftHandedMirrorsTheJoystickAndTheSideButtons) {
    std::map<std::string, glm::vec2> right_handed;
    for (const bool left : {false, true}) {
        SCOPED_TRACE(left ? "left-handed" : "right-handed");
        InLevelWorld lw;
        PlayerSettings::current().leftHanded = left;
        ASSERT_TRUE(lw.start(1, 1));
        lw.frames(1);
        for (const char* name : {"JoystickBackground", "JoystickCnob", "PauseButton", "RefreshButton"}) {
            const glm::vec2 at = lw.find(name).get_component<engine::UiRect>()->screen_rect().center();
            if (!left) {
                right_handed[name] = at;
                continue;
            }
            EXPECT_NEAR(at.x, 1920.0f - right_handed[name].x, 0.5f) << name;
            EXPECT_NEAR(at.y, right_handed[name].y, 0.5f) << name;
            std::string why;  // the background lies under its knob
            if (std::string(name) != "JoystickBackground") {
                EXPECT_TRUE(engine::locate_control(*lw.world, name, {1920, 1080}, why))
                    << name << ": " << why;
            }
        }
        EXPECT_LT(right_handed["JoystickCnob"].x, 960.0f);
        EXPECT_GT(right_handed["PauseButton"].x, 960.0f);
    }
}

}  // namespace
