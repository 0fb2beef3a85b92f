// Mission 1, level 1 played with a finger: each zombie's head is aimed at by a scripted drag,
// the arrow flies under physics and kills it, the counters and report follow, the completion
// check runs three seconds after each release, and the fifth kill wins the level. And full
// power shots across the valley never pass through a zombie they touch.
#include <algorithm>

#include "archer/HitTables.h"
#include "in_level_world.h"

namespace {

using namespace archer_test;

const char* kStars = "$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$";

TEST(LevelShot, FiveHeadShotsWinMissionOneLevelOne) {
    engine::LogCapture log;
    {
        InLevelWorld lw;
        ASSERT_TRUE(lw.start(1, 1));
        GameManager& gm = lw.gm();
        ASSERT_EQ(gm.ZombieToKill, 5);
        ASSERT_EQ(lw.text("myArrow"), "Arrow Left : 15/15");
        lw.run(1.0f);
        std::vector<engine::Ref<engine::Object>> zombies;
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(GameManager::ZombieToShoot[i]);
            InLevelWorld::Hold(*GameManager::ZombieToShoot[i]);
            zombies.push_back(GameManager::ZombieToShoot[i]);
        }
        lw.run(0.5f);
        lw.MeasureAnchor();
        const glm::vec3 archer = lw.find("sd_Archer").position();
        // Nearest first, so no zombie stands in front of the one aimed at.
        std::sort(zombies.begin(), zombies.end(), [&](auto& a, auto& b) {
            return glm::distance(a->position(), archer) < glm::distance(b->position(), archer);
        });

        for (int shot = 0; shot < 5; ++shot) {
            SCOPED_TRACE("shot " + std::to_string(shot + 1));
            engine::Ref<engine::Object> zombie = zombies[shot];
            ASSERT_TRUE(zombie);
            const glm::vec3 head = InLevelWorld::BoneCentre(*zombie, "Bip001 Head");
            AimTurn turn;
            const engine::ScriptedInput script = lw.ShotScript(head, &turn);
            ASSERT_LT(turn.miss, 0.03f);
            const int stars_before = log.count(kStars);

            lw.play(script, 0.6f);  // up to the release
            EXPECT_EQ(lw.text("PredictHitLabel").substr(0, 5), "Head/") << lw.text("PredictHitLabel");
            {
                // The marker sits where the view shows the head.
                engine::Camera* view = engine::RenderSystem::of(*lw.world)->active_camera(*lw.world);
                ASSERT_NE(view, nullptr);
                const glm::vec3 on_screen = view->world_to_screen_point(head);
                const glm::vec3 marker = lw.find("PredictHit").position();
                EXPECT_LT(glm::distance(glm::vec2(marker), glm::vec2(on_screen)), 20.0f);
            }
            lw.play(engine::ScriptedInput().up(0.0, {0, 0}), 0.02f);  // the release frame
            EXPECT_TRUE(lw.actions().bArrowFlying);
            EXPECT_EQ(lw.text("myArrow"), "Arrow Left : " + std::to_string(14 - shot) + "/15");
            // The view follows the arrow, and comes back to the archer's once its camera goes.
            auto* render = engine::RenderSystem::of(*lw.world);
            ASSERT_NE(render->active_camera(*lw.world), nullptr);
            EXPECT_EQ(render->active_camera(*lw.world)->object().name(), "ArrowCamera");

            lw.run(1.5f);
            EXPECT_EQ(gm.ZombieKilled, shot + 1);
            EXPECT_EQ(gm.ShotOnHeadAndNeck, shot + 1);
            EXPECT_EQ(gm.ShotOnBodyAndLegs + gm.ShotOnArmsAndFeet, 0);
            EXPECT_EQ(lw.text("myZombieKilled"), "Target Left :" + std::to_string(shot + 1) + "/5");
            const float dd = glm::distance(archer, zombie ? zombie->position() : head) * 1.25f;
            const std::string first = lw.text("ReportLine1");
            EXPECT_EQ(first, std::string(Praise(dd)) + FormatF1(dd) + "m") << "from " << dd;
            EXPECT_EQ(lw.text("ReportLine2"), "-----> Head");

            // The completion check: once per shot, 3 s after the release.
            lw.run(1.35f);
            EXPECT_TRUE(lw.actions().bArrowFlying);
            ASSERT_NE(render->active_camera(*lw.world), nullptr);
            EXPECT_TRUE(render->active_camera(*lw.world)->object().compare_tag("MainCamera"))
                << "the arrow camera goes 2 s after the hit";
            EXPECT_EQ(log.count(kStars), stars_before);
            lw.run(0.2f);
            EXPECT_FALSE(lw.actions().bArrowFlying);
            EXPECT_EQ(log.count(kStars), shot == 4 ? stars_before + 1 : stars_before);
            EXPECT_EQ(lw.actions().isLevelComplete, shot == 4);
            lw.run(0.6f);
            EXPECT_FALSE(zombie) << "removed 3 s after its death";
        }
        // Five heads: 40 points for five zombies, above 25: three stars.
        ASSERT_TRUE(WinDialog::instance);
        EXPECT_EQ(WinDialog::instance->starsNumber, StarsNumber::THREE);
        EXPECT_EQ(lw.text("theScore"), "40");
        EXPECT_EQ(lw.text("HeadAndNeck"), "5/5");
        EXPECT_FALSE(gm.isRunning);
        auto mission = DataManager::FindMissionDataById(1, DataManager::instance->filterdMissionsData);
        ASSERT_TRUE(mission);
        EXPECT_EQ(mission->FindLevelDataById(1)->starsNumber, StarsNumber::THREE);
        EXPECT_FALSE(mission->FindLevelDataById(2)->isLocked);
    }
    // Saved: a new run of the game opens level 2 without unlocking anything.
    InLevelWorld again(true);
    std::string error;
    EXPECT_TRUE(StartLevel(*again.world, 1, 2, false, error)) << error;
}

TEST(LevelShot, FullPowerShotsAcrossTheValleyNeverPassThroughAZombie) {
    InLevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    lw.run(1.0f);
    for (auto& z : GameManager::ZombieToShoot)
        if (z) lw.world->destroy(*z);
    lw.frames(1);
    lw.MeasureAnchor();
    engine::Object& archer = lw.find("sd_Archer");
    ArcherActions& actions = lw.actions();
    auto* physics = lw.world->get_system<engine::PhysicsSystem>();
    int shots = 0;
    int kills = 0;
    const char* bones[] = {"Bip001 Head", "Bip001 Spine", "Bip001 Pelvis", "Bip001 L Thigh", "Bip001 R Calf"};
    for (float distance : {25.0f, 45.0f, 65.0f, 85.0f, 105.0f, 125.0f, 145.0f, 165.0f}) {
        for (float side : {-30.0f, 0.0f, 30.0f}) {
            const glm::vec3 a = archer.position();
            const glm::vec3 f = glm::normalize(glm::vec3(1.0f, 0.0f, 1.3f));
            const glm::vec3 spot = a + glm::angleAxis(glm::radians(side), glm::vec3(0, 1, 0)) * f * distance;
            engine::QueryHit ground;
            if (!engine::Physics::ray_cast(*lw.world, spot + glm::vec3(0, 60, 0), {0, -1, 0}, 120.0f, ground))
                continue;
            engine::Object* zombie = lw.world->instantiate("Zombie01", ground.point, glm::quat(1, 0, 0, 0));
            ASSERT_NE(zombie, nullptr);
            InLevelWorld::Hold(*zombie);
            lw.run(0.3f);
            const char* bone = bones[shots % 5];
            const glm::vec3 target = InLevelWorld::BoneCentre(*zombie, bone);
            const AimTurn turn = SolveAim(lw.Setup(), target);
            // The look turns the archer; press, hold still for a track ball, release.
            archer.set_rotation(TurnBy(lw.Setup(), turn.yaw, turn.pitch));
            physics->sync_transforms();
            lw.gm().ArrowLeft = 15;
            actions.ArcherAimedPlay();
            lw.run(0.55f);  // the aiming pose settles and a ball leaves along it
            engine::Object* aiming = lw.find("ArrowHere").find_child("Arrow(Clone)");
            ASSERT_NE(aiming, nullptr) << "the press began an aim";
            const std::string predicted = aiming->get_component<TrajectoryPredictor>()->HitObjectName();
            const int killed = lw.gm().ZombieKilled;
            actions.ArcherAimedStop();
            lw.run(2.5f);
            // Only shots whose way to the zombie is clear of scenery count.
            const bool blocked = predicted.rfind("Bip001", 0) != 0 && predicted != "";
            if (!blocked) {
                ++shots;
                kills += lw.gm().ZombieKilled - killed;
                EXPECT_EQ(lw.gm().ZombieKilled, killed + 1)
                    << "at " << distance << " m, " << side << " degrees, aimed at " << bone << " (predicted "
                    << predicted << ")";
            }
            lw.run(0.6f);
            if (zombie && !zombie->is_destroying()) lw.world->destroy(*zombie);
            archer.set_rotation(glm::quat(1, 0, 0, 0));
            lw.run(0.6f);
        }
    }
    RecordProperty("clear_shots", shots);
    EXPECT_GE(shots, 12) << "too few clear shots to judge";
    EXPECT_EQ(kills, shots);
}

// Aimed at a zombie's leg, body or head, the aim label names it beside the marker and leaves the
// zombie in view: its ink covers neither the head nor the marker, and stays on the screen.
TEST(LevelShot, TheAimLabelLeavesTheZombieItNamesInView) {
    InLevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    lw.run(1.0f);
    const glm::vec3 archer = lw.find("sd_Archer").position();
    std::vector<engine::Ref<engine::Object>> zombies;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(GameManager::ZombieToShoot[i]);
        InLevelWorld::Hold(*GameManager::ZombieToShoot[i]);
        zombies.push_back(GameManager::ZombieToShoot[i]);
    }
    // Nearest first, so no zombie stands in front of the one aimed at; each shot kills one.
    std::sort(zombies.begin(), zombies.end(), [&](auto& a, auto& b) {
        return glm::distance(a->position(), archer) < glm::distance(b->position(), archer);
    });
    lw.run(0.5f);
    lw.MeasureAnchor();
    engine::Object* labelObject = &lw.find("PredictHitLabel");
    const engine::Renderer& renderer = engine::RenderSystem::of(*lw.world)->renderer();
    const char* bones[] = {"Bip001 L Calf", "Bip001 Spine", "Bip001 Head"};
    for (int shot = 0; shot < 3; ++shot) {
        const char* bone = bones[shot];
        SCOPED_TRACE(bone);
        ASSERT_TRUE(zombies[shot]);
        // Near, where he stands tall on the screen: 8 m ahead of the archer, on the ground.
        engine::Object& archer_object = lw.find("sd_Archer");
        glm::vec3 spot = archer + 8.0f * archer_object.forward() + glm::vec3(0.0f, 20.0f, 0.0f);
        engine::QueryHit ground;
        ASSERT_TRUE(engine::Physics::ray_cast(*lw.world, spot, {0.0f, -1.0f, 0.0f}, 40.0f, ground));
        spot.y = ground.point.y;
        zombies[shot]->set_position(spot);
        lw.run(0.1f);
        const glm::vec3 aim = InLevelWorld::BoneCentre(*zombies[shot], bone);
        const glm::vec3 head = InLevelWorld::BoneCentre(*zombies[shot], "Bip001 Head");
        lw.play(lw.ShotScript(aim), 0.6f);  // up to the release, the drag done
        ASSERT_GT(lw.find("PredictHit").local_scale().x, 0.0f);
        engine::Camera* view = engine::RenderSystem::of(*lw.world)->active_camera(*lw.world);
        ASSERT_NE(view, nullptr);
        const glm::vec2 head_px(view->world_to_screen_point(head));
        const glm::vec2 marker(lw.find("PredictHit").position());

        auto& label = *labelObject->get_component<engine::Text>();
        const engine::UiBox box = labelObject->get_component<engine::UiRect>()->screen_rect();
        const float scale = labelObject->get_component<engine::UiRect>()->screen_scale().y;
        const glm::vec2 ink = renderer.measure_text(label.text, label.font_size * scale);
        const glm::vec2 at = box.min + (box.size() - ink) * engine::alignment_fraction(label.alignment);
        const engine::UiBox drawn{at, at + ink};
        // The head's drawn size, a sphere of 0.13 m, at its distance.
        const glm::vec2 head_top(view->world_to_screen_point(head + glm::vec3(0.0f, 0.13f, 0.0f)));
        const float r = glm::distance(head_top, head_px);
        const engine::UiBox head_box{head_px - glm::vec2(r), head_px + glm::vec2(r)};
        EXPECT_TRUE(drawn.intersect(head_box).empty())
            << label.text << " at " << drawn.min.x << "," << drawn.min.y << " over the head at " << head_px.x
            << "," << head_px.y;
        EXPECT_FALSE(drawn.contains(marker));
        EXPECT_GE(drawn.min.x, 0.0f);
        EXPECT_LE(drawn.max.x, 1920.0f);
        lw.play(engine::ScriptedInput().up(0.0, {0, 0}), 0.02f);
        lw.run(3.5f);  // the arrow lands and the view comes home
    }
}

}  // namespace
