// Level construction from the menu path: every level of the four missions, and the details of
// one build (texts, tunables, lights, archer position, templates by height, content object).
#include <gtest/gtest.h>

#include <cmath>

#include "tests/level/level_world.h"
#include "zombies/npcIndividual.h"

// Calls CreateNewLevel on a running GameManager, so a test can build the selected level a second
// time in place. Several tests start a level through LevelWorld::start, which also runs one frame,
// then change some state, rebuild through here and check the new result.
// GameManager::ZombieToShoot, GlobalData and TableLevel::selectedLevel are class-level, so a
// change made in a test stays visible to its later steps.
struct GameManagerProbe {
    static void Rebuild(GameManager& gm) { gm.CreateNewLevel(); }
};

namespace {

using level_test::LevelWorld;

// Relies on the LogLevel values rising with severity: asking for warning counts errors too, while
// asking for error leaves warnings out.
int lines_at_or_above(const engine::LogCapture& log, engine::LogLevel level) {
    int n = 0;
    for (const auto& e : log.entries())
        if (e.level >= level) ++n;
    return n;
}

// Feeds failure messages: one line per entry that is not info, so a failed count shows the texts
// behind it. The result is empty when the log holds info lines alone.
std::string problems(const engine::LogCapture& log) {
    std::string out;
    for (const auto& e : log.entries())
        if (e.level != engine::LogLevel::info)
            out += std::string(engine::to_string(e.level)) + ": " + e.text + "\n";
    return out;
}

// A missing light gives -1 rather than 0, because 0 is a real expectation: DirectionLight02 is at
// 0 in mission 3, and a missing object must not pass for a light turned off.
float light_intensity(const LevelWorld& lw, const char* name) {
    auto* light = lw.component<engine::Light>(name);
    return light ? light->intensity : -1.0f;
}

// One world per mission, as a player goes from level to level through the menus; one test per
// mission so the four run side by side.
struct EveryLevel : ::testing::TestWithParam<int> {};

TEST_P(EveryLevel, BuildsItsRowWithNoProblem) {
    const int mission = GetParam();
    // The world lives through all fifty levels, so whatever one level leaves behind is still there
    // when the next one is built.
    LevelWorld lw(/*with_audio=*/true);
    for (int level = 1; level <= 50; ++level) {
        SCOPED_TRACE("mission " + std::to_string(mission) + ", level " + std::to_string(level));
        // Opened before start and renewed per level, so the count below covers this level's load,
        // build and first frame and no earlier one.
        engine::LogCapture log;
        ASSERT_TRUE(lw.start(mission, level)) << lw.last_error;
        EXPECT_EQ(lines_at_or_above(log, engine::LogLevel::warning), 0) << problems(log);

        const int row = GlobalData::GetLevelRow(mission, level);
        GameManager& gm = lw.gm();
        ASSERT_EQ(gm.ZombieToKill, GlobalData::ZombieCount[row]);
        EXPECT_EQ(gm.ArrowTotalCount, GlobalData::ArrowCount[row]);
        EXPECT_EQ(gm.ArrowLeft, GlobalData::ArrowCount[row]);
        EXPECT_EQ(gm.ZombieKilled, 0);
        EXPECT_EQ(gm.ShotOnHeadAndNeck + gm.ShotOnBodyAndLegs + gm.ShotOnArmsAndFeet, 0);
        EXPECT_TRUE(gm.isRunning);
        const std::string n = std::to_string(gm.ZombieToKill), a = std::to_string(gm.ArrowTotalCount);
        EXPECT_EQ(lw.text("LevelTitle"), "Level " + std::to_string(level));
        EXPECT_EQ(lw.text("MissionTitle"), "Mission " + std::to_string(mission));
        EXPECT_EQ(lw.text("myTextLevel"),
                  "Mission " + std::to_string(mission) + " / Level " + std::to_string(level));
        EXPECT_EQ(lw.text("myZombieKilled"), "Target Left : 0/" + n);
        EXPECT_EQ(lw.text("myArrow"), "Arrow Left : " + a + "/" + a);
        // The clock counts from 1: it reads 1 after the first frame and 5 after four more seconds,
        // as the rebuild test below shows.
        EXPECT_EQ(lw.text("myTimePass"), "Time : 1");

        for (int slot = 0; slot < gm.ZombieToKill; ++slot) {
            SCOPED_TRACE("slot " + std::to_string(slot));
            // The expectation comes from the level tables: the row and slot decode to a set name
            // and a zero-based child. For mission 1, level 1, slot 0 that is Waypoints_Near_2 and
            // child 0.
            const auto placement = GlobalData::GetZombiePlacement(row, slot);
            engine::Object* set = lw.find(placement.wayName.c_str());
            ASSERT_NE(set, nullptr) << placement.wayName;
            engine::Object* spawn = set->child(placement.spawnChild);
            ASSERT_NE(spawn, nullptr);
            engine::Object* zombie = GameManager::ZombieToShoot[slot].get();
            ASSERT_NE(zombie, nullptr);
            EXPECT_EQ(zombie->parent(), nullptr);
            const glm::vec3 at = zombie->position(), want = spawn->position();
            // start has already run a frame, so the zombie may be a little off its spawn point;
            // the comparison allows 0.3 on the ground plane and leaves height out.
            EXPECT_LT(std::hypot(at.x - want.x, at.z - want.z), 0.3f);
            const bool raised = want.y >= 3.0f;
            EXPECT_EQ(zombie->name(), raised ? "Zombie03(Clone)" : "Zombie01(Clone)");
            auto* walker = zombie->get_component<npcIndividual>();
            ASSERT_NE(walker, nullptr);
            EXPECT_EQ(walker->waypointParent.get(), set);
            // Mission 1 has a range of speeds, so it is checked by its bounds. Mission 2 has one
            // speed, and missions 3 and 4 share the last branch, where a zombie on the ground is
            // faster than a raised one, 1.5 against 1.0.
            if (mission == 1) {
                EXPECT_GE(walker->usualSpeed, 0.5f);
                EXPECT_LE(walker->usualSpeed, 1.0f);
            } else if (mission == 2) {
                EXPECT_EQ(walker->usualSpeed, 1.0f);
            } else {
                EXPECT_EQ(walker->usualSpeed, raised ? 1.0f : 1.5f);
            }
        }

        EXPECT_NEAR(lw.find("sd_Archer")->position().y, 0.0f, 0.05f);  // keeps its own height

        // Mission 1 has exactly twice the values of the other three: 840 against 420, 26 against
        // 13 and 2 against 1.
        const bool first = mission == 1;
        EXPECT_EQ(GlobalData::myArcherPower, first ? 840.0f : 420.0f);
        EXPECT_EQ(GlobalData::myTrajectoryFactor, first ? 26.0f : 13.0f);
        EXPECT_EQ(GlobalData::myPowerFactor, first ? 2.0f : 1.0f);
        EXPECT_EQ(light_intensity(lw, "DirectionLight01"), mission == 3 ? 0.5f : 1.0f);
        EXPECT_EQ(light_intensity(lw, "DirectionLight02"), mission == 3 ? 0.0f : 1.2f);
        EXPECT_EQ(GlobalData::g_CurrentMission, mission);
        EXPECT_EQ(GlobalData::g_CurrentLevel, level);
    }
}

INSTANTIATE_TEST_SUITE_P(Missions, EveryLevel, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Mission" + std::to_string(info.param);
                         });

// Missions 1 to 3 have one stand each; mission 4 moves the archer to the next of its twelve
// stands every four levels, and keeps the twelfth from level 44 on.
TEST(LevelBuild, TheArcherStandsOnItsMissionsStand) {
    // The mission 4 rows fit level / 4 + 1 in whole numbers, capped at 12: level 3 gives 0 + 1 =
    // 1, level 4 gives 2, level 31 gives 7 + 1 = 8, and level 48 would give 13 and stays at 12.
    const struct {
        int mission, level;
        const char* stand;
    } cases[] = {{1, 1, "Archery_init_Position01"},  {1, 50, "Archery_init_Position01"},
                 {2, 17, "Archery_init_Position02"}, {3, 33, "Archery_init_Position03"},
                 {4, 1, "ArcheryPosition1"},         {4, 3, "ArcheryPosition1"},
                 {4, 4, "ArcheryPosition2"},         {4, 31, "ArcheryPosition8"},
                 {4, 47, "ArcheryPosition12"},       {4, 48, "ArcheryPosition12"},
                 {4, 50, "ArcheryPosition12"}};
    LevelWorld lw;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mission) + "/" + std::to_string(c.level));
        ASSERT_TRUE(lw.start(c.mission, c.level)) << lw.last_error;
        engine::Object* archer = lw.find("sd_Archer");
        engine::Object* stand = lw.find(c.stand);
        ASSERT_TRUE(archer && stand);
        EXPECT_NEAR(archer->position().x, stand->position().x, 1e-3f);
        EXPECT_NEAR(archer->position().z, stand->position().z, 1e-3f);
    }
}

// The build decodes its rows with the checked decode: a catalogue index outside the catalogue
// places no zombie and says so, and the other slots are built.
TEST(LevelBuild, ASlotOutsideTheCatalogueIsLoggedAndSkipped) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    // Row 0 is mission 1, level 1, and index 2 is its third slot. The write has to come before
    // Rebuild, which reads the row again.
    GlobalData::ZombieData_ID[0][2] = 5000;
    lw.gm().ClearAllZombie();
    lw.frames(1);
    engine::LogCapture log;
    GameManagerProbe::Rebuild(lw.gm());
    // An index outside the catalogue decodes to an empty set name and child 0, and the message
    // prints just those.
    EXPECT_TRUE(log.contains(engine::LogLevel::error,
                             "MyCreateLevel: zombie 2 has no spawn point (set \"\", child 0)"))
        << problems(log);
    EXPECT_FALSE(GameManager::ZombieToShoot[2]);
    EXPECT_TRUE(GameManager::ZombieToShoot[1]);
    EXPECT_TRUE(GameManager::ZombieToShoot[3]);
}

TEST(LevelBuild, FirstLevelOfTheFirstMissionIsTheDesignedOne) {
    LevelWorld lw;
    engine::LogCapture log;
    ASSERT_TRUE(lw.start(1, 1, /*unlock_all=*/false)) << lw.last_error;
    EXPECT_TRUE(log.contains("CurrentMission=1  CurrentLevel1"));
    EXPECT_TRUE(log.contains("levelTitleText.text===Level 1"));
    const struct {
        const char* set;
        int child;
    } expected[] = {{"Waypoints_Near_2", 0},
                    {"Waypoints_Middle_1", 0},
                    {"Waypoints_Near_1", 1},
                    {"Waypoints_Middle_2", 4},
                    {"Waypoints_Middle_1", 4}};
    for (int i = 0; i < 5; ++i) {
        engine::Object* zombie = GameManager::ZombieToShoot[i].get();
        ASSERT_NE(zombie, nullptr);
        EXPECT_EQ(zombie->get_component<npcIndividual>()->waypointParent.get(), lw.find(expected[i].set));
        const glm::vec3 spawn = lw.find(expected[i].set)->child(expected[i].child)->position();
        EXPECT_LT(std::hypot(zombie->position().x - spawn.x, zombie->position().z - spawn.z), 0.3f);
    }
    // The code splits by hundreds: 11201 / 100 = 112 is the way, Waypoints_Near_2, and 11201 % 100
    // = 1 is the first spawn point, child 0.
    EXPECT_TRUE(log.contains("Zombie_ID[i]11201"));
    EXPECT_TRUE(log.contains("theWayName = Waypoints_Near_2"));
    EXPECT_EQ(lw.text("myZombieKilled"), "Target Left : 0/5");
    EXPECT_EQ(lw.text("myArrow"), "Arrow Left : 15/15");
}

TEST(LevelBuild, BuildingTheSameLevelAgainReplacesItsContentAndRestartsTheClock) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 3));
    lw.seconds(4.0f);
    EXPECT_EQ(lw.text("myTimePass"), "Time : 5");
    GameManagerProbe::Rebuild(lw.gm());
    lw.frames(1);
    EXPECT_EQ(lw.text("myTimePass"), "Time : 1");
    int contents = 0;
    // Replaced content can still be listed while its destruction is pending, so entries marked as
    // destroying are not counted.
    for (engine::Object* child : lw.find("LevelContentParent")->children())
        if (!child->is_destroying()) {
            ++contents;
            EXPECT_EQ(child->name(), "Level3 Content");
        }
    EXPECT_EQ(contents, 1);
    EXPECT_EQ(lw.gm().currentLevelContent->name(), "Level3 Content");
}

// The template follows the spawn point's height: 3.0 and above is raised.
TEST(LevelBuild, SpawnHeightPicksTheTemplate) {
    // The expected template alternates from case to case, so a zombie left over from the previous
    // build would fail the name check.
    const struct {
        float height;
        const char* zombie;
    } cases[] = {{3.0f, "Zombie03(Clone)"}, {2.99f, "Zombie01(Clone)"}, {4.0f, "Zombie03(Clone)"}};
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        engine::Object* spawn = lw.find("Waypoints_Near_2")->child(0);  // slot 0 of level 1
        glm::vec3 p = spawn->position();
        spawn->set_position({p.x, c.height, p.z});
        lw.gm().ClearAllZombie();
        GameManagerProbe::Rebuild(lw.gm());
        ASSERT_TRUE(GameManager::ZombieToShoot[0]);
        EXPECT_EQ(GameManager::ZombieToShoot[0]->name(), c.zombie);
        lw.frames(1);
    }
}

TEST(LevelBuild, MissingWaypointSetIsLoggedAndItsZombieSkipped) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    // Lookup is by name, so renaming hides the set while its waypoints stay in place. Slots 1 and
    // 4 both spawn there, so one lost set costs two zombies.
    lw.find("Waypoints_Middle_1")->set_name("Renamed");
    lw.gm().ClearAllZombie();
    engine::LogCapture log;
    GameManagerProbe::Rebuild(lw.gm());
    EXPECT_EQ(lines_at_or_above(log, engine::LogLevel::error), 2) << problems(log);  // slots 1 and 4
    EXPECT_FALSE(GameManager::ZombieToShoot[1]);
    EXPECT_FALSE(GameManager::ZombieToShoot[4]);
    EXPECT_TRUE(GameManager::ZombieToShoot[0]);
    EXPECT_EQ(lw.gm().ZombieToKill, 5);  // the row still counts them
}

TEST(LevelBuild, WithoutASelectionNothingIsBuilt) {
    LevelWorld lw;
    engine::LogCapture log;
    ASSERT_TRUE(lw.world->load_scene(kInLevelScene));
    lw.frames(1);
    EXPECT_TRUE(log.contains(engine::LogLevel::warning, "Make sure you have selected a level"));
    EXPECT_FALSE(GameManager::ZombieToShoot[0]);
    EXPECT_FALSE(lw.gm().isRunning);
    EXPECT_EQ(lines_at_or_above(log, engine::LogLevel::error), 0) << problems(log);
}

TEST(LevelBuild, MissionOutsideOneToFourOnlyResetsTheZoneCounters) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(2, 5));
    GameManager& gm = lw.gm();
    // Non-zero values make a reset visible: the first must return to 0 and the second must stay at
    // 3.
    gm.ShotOnHeadAndNeck = 2;
    gm.ZombieKilled = 3;
    const int arrows = gm.ArrowLeft;
    const glm::vec3 archer = lw.find("sd_Archer")->position();
    gm.ClearAllZombie();
    lw.frames(1);
    gm.MyCreateLevel(5, 1);
    EXPECT_EQ(gm.ShotOnHeadAndNeck, 0);
    EXPECT_EQ(gm.ZombieKilled, 3);
    EXPECT_EQ(gm.ArrowLeft, arrows);
    EXPECT_EQ(lw.find("sd_Archer")->position(), archer);
    EXPECT_FALSE(GameManager::ZombieToShoot[0]);
}

TEST(LevelBuild, HeadsUpStarsAndButtonsFollowTheSelectedLevel) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    const int count = static_cast<int>(LevelsTable::levels.size());
    ASSERT_EQ(count, 50);
    // The last two columns are button alpha, 0.5 where there is no level to go to: before level 1
    // and after level 50.
    const struct {
        int level;
        StarsNumber stars;
        float back, next;
    } cases[] = {{1, StarsNumber::ZERO, 0.5f, 1.0f},
                 {2, StarsNumber::TWO, 1.0f, 1.0f},
                 {50, StarsNumber::THREE, 1.0f, 0.5f},
                 {17, StarsNumber::ONE, 1.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // The rebuild takes the level from selectedLevel, so changing it here moves the heads-up
        // to another level without the menu. Levels count from 1 and the table from 0.
        TableLevel::selectedLevel = LevelsTable::levels[c.level - 1];
        TableLevel::selectedLevel->starsNumber = c.stars;
        lw.gm().ClearAllZombie();
        GameManagerProbe::Rebuild(lw.gm());
        auto* back = lw.component<engine::Image>("BackButton");
        auto* next = lw.component<engine::Image>("NextButton");
        EXPECT_EQ(back->colour.a, c.back);
        EXPECT_EQ(next->colour.a, c.next);
        EXPECT_EQ(back->colour.r, 0x3d / 255.0f);  // only the alpha changes
        EXPECT_EQ(lw.component<engine::Button>("BackButton")->interactable, c.back == 1.0f);
        EXPECT_EQ(lw.component<engine::Button>("NextButton")->interactable, c.next == 1.0f);
        // Star i is filled when i is below the count: TWO gives star, star, star_empty.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(lw.gm().levelStars[i]->sprite.name,
                      i < static_cast<int>(c.stars) ? "star" : "star_empty");
        lw.frames(1);
    }
}

}  // namespace
