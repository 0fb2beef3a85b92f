// The autoplayer's way into a level, in process: from an empty world by the logo and the menus,
// and from a level in play by the pause panel, to a level of the same mission or of another;
// a locked level is unlocked in the progress first (an open one leaves the progress alone); a
// level the table has not is an error saying where the walk stuck.
#include <gtest/gtest.h>

#include "app/autoplay/Menus.h"
#include "tests/level/level_world.h"

namespace {

using autoplay::LevelId;
using Path = std::vector<std::string>;

struct AutoplayMenus : ::testing::Test {
    level_test::LevelWorld lw;
    engine::LogCapture log;
    std::string error;

    bool open(LevelId id) {
        log.clear();
        error.clear();
        return autoplay::open_by_menus(*lw.world, id, error);
    }
    Path lines(const std::string& prefix) const {
        Path out;
        for (const engine::LogEntry& e : log.entries())
            if (e.text.rfind(prefix, 0) == 0) out.push_back(e.text.substr(prefix.size()));
        return out;
    }
    Path scenes() const { return lines("scene: "); }
    Path taps() const { return lines("autoplay: tap "); }
    bool playing(LevelId id) const {
        const GameManager* gm = GameManager::instance.get();
        return lw.world->active_scene_name() == kInLevelScene && gm && gm->isRunning &&
               GlobalData::g_CurrentMission == id.mission && GlobalData::g_CurrentLevel == id.level;
    }
    std::shared_ptr<LevelData> record(int mission, int level) const {
        auto m = DataManager::FindMissionDataById(mission, DataManager::instance->filterdMissionsData);
        return m ? m->FindLevelDataById(level) : nullptr;
    }
    bool mission_locked(int mission) const {
        auto m = DataManager::FindMissionDataById(mission, DataManager::instance->filterdMissionsData);
        return !m || m->isLocked;
    }
};

TEST_F(AutoplayMenus, FromTheLogoToAnOpenLevelLeavesTheProgressAlone) {
    ASSERT_TRUE(open({1, 1})) << error;
    EXPECT_TRUE(playing({1, 1}));
    EXPECT_EQ(scenes(), (Path{"Logo", "Main", "Missions", "Levels", kInLevelScene}));
    EXPECT_EQ(taps(),
              (Path{"\"PlayButton\" in Main", "\"Mission-01\" in Missions", "\"Level-1\" in Levels"}));
    EXPECT_TRUE(lines("autoplay: progress unlocked").empty());
    EXPECT_TRUE(record(1, 2)->isLocked);
    EXPECT_TRUE(mission_locked(2));
}

// Mission 3 is two pages on; level 14 is locked on a first run, and the table opens on the page
// of the last open level.
TEST_F(AutoplayMenus, ALockedLevelOfALaterMissionIsUnlockedUpToItThenWalkedTo) {
    ASSERT_TRUE(open({3, 14})) << error;
    EXPECT_TRUE(playing({3, 14}));
    EXPECT_EQ(scenes(), (Path{"Logo", "Main", "Missions", "Levels", kInLevelScene}));
    EXPECT_EQ(taps(),
              (Path{"\"PlayButton\" in Main", "\"NextButton\" in Missions", "\"NextButton\" in Missions",
                    "\"Mission-03\" in Missions", "\"Level-14\" in Levels"}));
    EXPECT_EQ(lines("autoplay: progress unlocked up to "), (Path{"mission 3 level 14"}));
    EXPECT_FALSE(mission_locked(3));
    EXPECT_TRUE(mission_locked(4));
    EXPECT_FALSE(record(2, 50)->isLocked);
    EXPECT_FALSE(record(3, 14)->isLocked);
    EXPECT_TRUE(record(3, 15)->isLocked);
    EXPECT_EQ(record(2, 50)->starsNumber, StarsNumber::ZERO) << "no stars given on the way";
}

TEST_F(AutoplayMenus, FromALevelInPlayByThePausePanelToThisMissionAndToAnother) {
    ASSERT_TRUE(open({1, 1})) << error;
    lw.seconds(2.0f);
    ASSERT_TRUE(open({1, 3})) << error;
    EXPECT_TRUE(playing({1, 3}));
    EXPECT_EQ(scenes(), (Path{"Levels", kInLevelScene}));
    EXPECT_EQ(taps(),
              (Path{"\"PauseButton\" in " + std::string(kInLevelScene),
                    "\"PauseLevelsButton\" in " + std::string(kInLevelScene), "\"Level-3\" in Levels"}));

    lw.seconds(2.0f);
    ASSERT_TRUE(open({2, 2})) << error;
    EXPECT_TRUE(playing({2, 2}));
    EXPECT_EQ(scenes(), (Path{"Levels", "Missions", "Levels", kInLevelScene}));
    const Path t = taps();
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t[2], "\"BackButton\" in Levels");
    EXPECT_EQ(t.back(), "\"Level-2\" in Levels");
    // Already there: nothing to do.
    ASSERT_TRUE(open({2, 2})) << error;
    EXPECT_TRUE(taps().empty());
}

TEST_F(AutoplayMenus, ALevelTheTableHasNotIsAnErrorSayingWhereTheWalkStuck) {
    EXPECT_FALSE(open({1, 51}));
    EXPECT_NE(error.find("mission 1 level 51 not reached by the menus"), std::string::npos) << error;
    EXPECT_NE(error.find("stuck in \"Levels\""), std::string::npos) << error;
    EXPECT_NE(error.find("\"Level-51\""), std::string::npos) << error;
    EXPECT_TRUE(lines("autoplay: progress unlocked").empty());
}

}  // namespace
