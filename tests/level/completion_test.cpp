// Completion: stars from the zone counts, the record written and saved, the next level and
// mission unlocked, interstitial pacing, the win dialog, and moving to the next or previous level.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/level/fake_ads.h"
#include "tests/level/level_world.h"

namespace {

using level_test::LevelWorld;

// Sets the counters CheckLevelComplete works from, with no arrow fired. ZombieKilled is the sum of
// the three zones, one hit for each kill, so a test wins by making the zones add up to `zombies`:
// 5 with 2/2/1 is complete, while 5 with 4/0/0 leaves one standing.
void kills(GameManager& gm, int zombies, int head, int body, int arms) {
    gm.ZombieToKill = zombies;
    gm.ShotOnHeadAndNeck = head;
    gm.ShotOnBodyAndLegs = body;
    gm.ShotOnArmsAndFeet = arms;
    gm.ZombieKilled = head + body + arms;
}

// A null animator counts as not running, so the pointer may be passed unchecked.
bool running(engine::AnimatorComponent* a) {
    return a && a->get_bool("Running");
}

/// The one-shot sound objects playing `clip` now.
int one_shots(const LevelWorld& lw, const char* clip) {
    int n = 0;
    // Looks at root objects only and skips those already being destroyed, so a sound on its way
    // out is not counted as playing.
    for (engine::Object* root : lw.world->roots())
        if (root->name() == "one shot audio" && !root->is_destroying())
            if (auto* s = root->get_component<engine::AudioSource>(); s && s->clip.name == clip) ++n;
    return n;
}

// A head hit weighs 8, a body hit 5 and an arm hit 2. The total is compared with multiples of the
// zombie count: above 5 times gives three stars, above 4 times gives two, the rest one. Both
// comparisons are strict, so 25 points for 5 zombies stays at two stars and 12 points for 3
// zombies at one.
TEST(Completion, StarsFollowTheAverageWeightPerZombie) {
    const struct {
        int zombies, head, body, arms;
        StarsNumber stars;
    } cases[] = {
        {5, 2, 2, 1, StarsNumber::THREE},  // 28 > 25
        {5, 0, 5, 0, StarsNumber::TWO},    // 25: exactly 5 x 5 is not above it
        {10, 0, 5, 5, StarsNumber::ONE},   // 35, not above 40
        {5, 5, 0, 0, StarsNumber::THREE},  // all on the head
        {5, 0, 0, 5, StarsNumber::ONE},    // all on arms and feet
        {3, 0, 2, 1, StarsNumber::ONE},    // 12: exactly 4 x 3
        {3, 1, 1, 1, StarsNumber::TWO},    // 15: above 12, exactly 5 x 3
        {3, 2, 0, 1, StarsNumber::THREE},  // 18
    };
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    // The rows share one started level. After the first row isRunning is already false, so
    // completion must depend on the counters and not on that flag, and each row overwrites the
    // stars the row before it stored.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.zombies) + " zombies " + std::to_string(c.head) + "/" +
                     std::to_string(c.body) + "/" + std::to_string(c.arms));
        GameManager& gm = lw.gm();
        kills(gm, c.zombies, c.head, c.body, c.arms);
        engine::LogCapture log;
        EXPECT_TRUE(gm.CheckLevelComplete());
        // The logged score ties the stars to the weights: the first row must log 8 x 2 + 5 x 2 + 2
        // x 1 = 28.
        EXPECT_TRUE(log.contains("ZombieToKill=" + std::to_string(c.zombies) +
                                 "\ntmpTotalScore=" + std::to_string(8 * c.head + 5 * c.body + 2 * c.arms)));
        EXPECT_EQ(gm.currentLevelData->starsNumber, c.stars);
        EXPECT_EQ(TableLevel::selectedLevel->starsNumber, c.stars);
        EXPECT_EQ(WinDialog::instance->starsNumber, c.stars);
        EXPECT_FALSE(gm.isRunning);
        EXPECT_FALSE(Timer::instance->isRunning);
        EXPECT_TRUE(running(BlackArea::blackAreaAnimator.get()));
        EXPECT_TRUE(log.contains("You completed level 1"));
    }
}

// With 4 of 5 killed the check must return false and leave everything as it was: game and timer
// still running, no stars stored, and the 50 seconds of gTimeElapse without the level clock added.
TEST(Completion, WhileZombiesRemainNothingHappens) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 2));
    GameManager& gm = lw.gm();
    kills(gm, 5, 4, 0, 0);
    GlobalData::gTimeElapse = 50.0f;
    EXPECT_FALSE(gm.CheckLevelComplete());
    EXPECT_TRUE(gm.isRunning);
    EXPECT_TRUE(Timer::instance->isRunning);
    EXPECT_EQ(GlobalData::gTimeElapse, 50.0f);
    EXPECT_EQ(gm.currentLevelData->starsNumber, StarsNumber::ZERO);
    EXPECT_FALSE(running(BlackArea::blackAreaAnimator.get()));
}

// The stars are the latest result, not the best. Each block ends its world before the next one is
// built, and keep_progress lets the new world read what the old one saved, so the values compared
// have gone through storage.
TEST(Completion, ALowerResultReplacesTheStoredOne) {
    {
        LevelWorld lw;
        ASSERT_TRUE(lw.start(1, 1, /*unlock_all=*/false));
        kills(lw.gm(), 5, 5, 0, 0);
        ASSERT_TRUE(lw.gm().CheckLevelComplete());
        EXPECT_EQ(lw.gm().currentLevelData->starsNumber, StarsNumber::THREE);
    }
    {
        LevelWorld lw(false, /*keep_progress=*/true);
        ASSERT_TRUE(lw.start(1, 1, /*unlock_all=*/false));
        EXPECT_EQ(TableLevel::selectedLevel->starsNumber, StarsNumber::THREE);  // read back from storage
        // Five arm hits score 10, which is not above 4 x 5 = 20, so this win is worth one star and
        // must overwrite the three read back above.
        kills(lw.gm(), 5, 0, 0, 5);
        ASSERT_TRUE(lw.gm().CheckLevelComplete());
    }
    LevelWorld lw(false, /*keep_progress=*/true);
    ASSERT_TRUE(lw.start(1, 1, /*unlock_all=*/false));
    EXPECT_EQ(lw.gm().currentLevelData->starsNumber, StarsNumber::ONE);
}

// Progress is carried through three worlds: winning level 1 opens level 2 but not 3, winning level
// 50 opens mission 2 but not 3, and the last world starts mission 2 from the saved unlock. Locks
// matter here, so the starts pass unlock_all as false except where level 50 has to be reached.
TEST(Completion, AWinUnlocksTheNextLevelAndTheLastOneTheNextMission) {
    {
        LevelWorld lw;
        ASSERT_TRUE(lw.start(1, 1, /*unlock_all=*/false));
        std::string error;
        EXPECT_FALSE(StartLevel(*lw.world, 1, 2, false, error));
        EXPECT_EQ(error, "level 2 of mission 1 is locked");
        ASSERT_TRUE(lw.start(1, 1, false));
        kills(lw.gm(), 5, 0, 5, 0);
        ASSERT_TRUE(lw.gm().CheckLevelComplete());
        EXPECT_FALSE(lw.gm().currentMissionData->FindLevelDataById(2)->isLocked);
        EXPECT_TRUE(lw.gm().currentMissionData->FindLevelDataById(3)->isLocked);
    }
    {
        LevelWorld lw(false, /*keep_progress=*/true);
        ASSERT_TRUE(lw.start(1, 2, /*unlock_all=*/false)) << lw.last_error;  // saved
        std::string error;
        EXPECT_FALSE(StartLevel(*lw.world, 2, 1, false, error));
        EXPECT_EQ(error, "mission 2 is locked");
        // unlock_all gets past the lock for this start without opening the levels in between,
        // which is why level 49 can still be expected locked after the win.
        ASSERT_TRUE(lw.start(1, 50, /*unlock_all=*/true));
        kills(lw.gm(), 20, 20, 0, 0);
        ASSERT_TRUE(lw.gm().CheckLevelComplete());
        auto missions = DataManager::instance->filterdMissionsData;
        EXPECT_FALSE(DataManager::FindMissionDataById(2, missions)->isLocked);
        EXPECT_TRUE(DataManager::FindMissionDataById(3, missions)->isLocked);
        // No level record past the last one, and no other level opened.
        EXPECT_TRUE(lw.gm().currentMissionData->FindLevelDataById(49)->isLocked);
    }
    LevelWorld lw(false, /*keep_progress=*/true);
    EXPECT_TRUE(lw.start(2, 1, /*unlock_all=*/false)) << lw.last_error;
    // Opening a mission makes its first level playable, and the second stays locked until the
    // first is won.
    EXPECT_FALSE(lw.start(2, 2, /*unlock_all=*/false));
}

// A win adds the level clock to gTimeElapse. At 120 or more the ad is asked for and the sum goes
// back to zero, otherwise it is kept for the next win. 100 + 25 = 125 shows, 100 + 15 = 115 is
// carried over, and 0 + 120 shows because the limit itself counts.
TEST(Completion, InterstitialEvery120SecondsOfWonPlay) {
    const struct {
        float elapsed;
        int clock;
        bool shown;
        float after;
    } cases[] = {{100.0f, 25, true, 0.0f},
                 {100.0f, 15, false, 115.0f},
                 {0.0f, 120, true, 0.0f},
                 {119.0f, 0, false, 119.0f}};
    LevelWorld lw;
    level_test::add_fake_ads(*lw.world);
    ASSERT_TRUE(lw.start(1, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.elapsed) + " + " + std::to_string(c.clock));
        // The call counts are static and would add up over the rows, so they are cleared first.
        // Indexing the map then gives 0 when no ad was asked for.
        level_test::FakeAdMob::calls.clear();
        GlobalData::gTimeElapse = c.elapsed;
        Timer::instance->timeInSeconds = c.clock;
        kills(lw.gm(), 5, 1, 2, 2);
        ASSERT_TRUE(lw.gm().CheckLevelComplete());
        EXPECT_EQ(level_test::FakeAdMob::calls["ShowInterstitialAd"], c.shown ? 1 : 0);
        EXPECT_EQ(GlobalData::gTimeElapse, c.after);
    }
}

// 130 seconds is already past the limit, so the ad branch is taken with no AdsManager in the
// world. The sum must still be reset and the stars stored, and a log entry above info level fails
// the test.
TEST(Completion, WithoutAnAdServiceTheWinStillCompletes) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    GlobalData::gTimeElapse = 130.0f;
    kills(lw.gm(), 5, 5, 0, 0);
    engine::LogCapture log;
    ASSERT_TRUE(lw.gm().CheckLevelComplete());
    EXPECT_EQ(GlobalData::gTimeElapse, 0.0f);
    EXPECT_EQ(lw.gm().currentLevelData->starsNumber, StarsNumber::THREE);
    for (const auto& e : log.entries()) EXPECT_EQ(e.level, engine::LogLevel::info) << e.text;
}

// GameOneStarWin ends the level without the usual time accounting: 40 must stay 40 and not become
// 70 with the 30 on the clock. The result is fixed at one star, whatever the zone counts say.
TEST(Completion, TheBypassRewardAddsNoPlayTime) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 4));
    GlobalData::gTimeElapse = 40.0f;
    Timer::instance->timeInSeconds = 30;
    lw.gm().ClearAllZombie();
    UIEvents::instance->GameOneStarWin();
    // The frame lets the removal of the zombies take effect before the references to them are
    // tested.
    lw.frames(1);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(GameManager::ZombieToShoot[i]);
    EXPECT_EQ(GlobalData::gTimeElapse, 40.0f);
    EXPECT_EQ(lw.gm().currentLevelData->starsNumber, StarsNumber::ONE);
}

TEST(Completion, WithoutProgressRecordsTheDialogStillOpens) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    // Drops the record the stars would be written to. Completion must then only warn, still return
    // true and still open the dialog.
    lw.gm().currentLevelData.reset();
    kills(lw.gm(), 5, 5, 0, 0);
    engine::LogCapture log;
    ASSERT_TRUE(lw.gm().CheckLevelComplete());
    EXPECT_TRUE(log.contains(engine::LogLevel::warning, "Make sure you have selected a level"));
    EXPECT_TRUE(running(WinDialog::instance->winDialogAnimator.get()));
}

TEST(WinDialog, ReportsTheZonesAgainstTheZombiesAndTheScore) {
    LevelWorld lw(/*with_audio=*/true);
    level_test::add_fake_ads(*lw.world);
    ASSERT_TRUE(lw.start(1, 1));
    // Each zone is shown against the 4 zombies, and the score is 8 x 2 + 5 + 2 = 23.
    kills(lw.gm(), 4, 2, 1, 1);
    ASSERT_TRUE(lw.gm().CheckLevelComplete());
    EXPECT_EQ(lw.text("HeadAndNeck"), "2/4");
    EXPECT_EQ(lw.text("BodyAndLegs"), "1/4");
    EXPECT_EQ(lw.text("ArmsAndFeet"), "1/4");
    EXPECT_EQ(lw.text("theScore"), "23");
    EXPECT_EQ(lw.find("ReportData")->local_scale(), glm::vec3(1.0f));
    EXPECT_EQ(lw.find("WinDialogTitle")->local_scale(), glm::vec3(1.0f));
    EXPECT_EQ(lw.component<engine::AudioSource>("Music")->clip.name, "menu_music");
    EXPECT_EQ(level_test::FakeAdsManager::events, std::vector<int>{0});  // ON_SHOW_WIN_DIALOG
    UIEvents::instance->WinDialogNextButtonEvent();
    EXPECT_EQ(lw.find("ReportData")->local_scale(), glm::vec3(0.0f));
    EXPECT_EQ(lw.component<engine::AudioSource>("Music")->clip.name, "level_music");
}

// The stars light one after another once the dialog has appeared, each with the star sound.
TEST(WinDialog, StarsAreRevealedHalfASecondApartAfterTheDialogAppears) {
    LevelWorld lw(/*with_audio=*/true);
    ASSERT_TRUE(lw.start(1, 1));
    WinDialog& dialog = *WinDialog::instance;
    kills(lw.gm(), 5, 5, 0, 0);
    ASSERT_TRUE(lw.gm().CheckLevelComplete());
    // Counts the stars whose animators are running, so the loop below can note the first frame at
    // which one, two and three are lit.
    auto lit = [&] {
        return int(running(dialog.firstStarFading.get())) + int(running(dialog.secondStarFading.get())) +
               int(running(dialog.thirdStarFading.get()));
    };
    EXPECT_EQ(lit(), 0);
    int first = -1, second = -1, third = -1;
    // 180 frames leave room for the appear animation and two half-second steps. Each variable
    // keeps the first frame that reached its count, and stays at -1 if none did, which the checks
    // after the loop catch.
    for (int f = 1; f <= 180; ++f) {
        lw.frames(1);
        if (lit() >= 1 && first < 0) {
            first = f;
            EXPECT_EQ(one_shots(lw, "star"), 1);
        }
        if (lit() >= 2 && second < 0) second = f;
        if (lit() >= 3 && third < 0) third = f;
    }
    ASSERT_GT(first, 1);  // not at Show: once the appear animation has played
    EXPECT_NEAR((second - first) * level_test::kFrame, 0.5f, 0.05f);
    EXPECT_NEAR((third - second) * level_test::kFrame, 0.5f, 0.05f);
}

// Three slots show while the dialog is open, each under its star, so "1 of 3" reads at once.
TEST(WinDialog, ThreeSlotsShowWithOnlyTheEarnedStarsLitOverThem) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    WinDialog& dialog = *WinDialog::instance;
    const char* stars[] = {"FirstStarFading", "SecondStarFading", "ThirdStarFading"};
    // lossy_scale includes the parents' scale, so a slot inside a closed dialog of zero scale
    // counts as hidden even if its own scale is not zero.
    auto shown = [&](const std::string& name) { return lw.find(name.c_str())->lossy_scale().x > 0.0f; };
    for (const char* star : stars) EXPECT_FALSE(shown(std::string(star) + "Slot")) << "closed dialog";

    dialog.Show(StarsNumber::ONE);
    lw.seconds(3.0f);
    const auto siblings = dialog.object().children();
    // The position among the dialog's children stands for draw order, earlier ones being drawn
    // first. A name that is not a direct child gives the number of children, so a misplaced slot
    // fails the comparison below.
    auto place = [&](const std::string& name) {
        return std::find(siblings.begin(), siblings.end(), lw.find(name.c_str())) - siblings.begin();
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(stars[i]);
        const std::string slot = std::string(stars[i]) + "Slot";
        EXPECT_TRUE(shown(slot));
        EXPECT_LT(place(slot), place(stars[i])) << "the slot draws under its star";
        EXPECT_EQ(shown(stars[i]), i < 1);
    }
    dialog.Hide();
    lw.frames(1);
    for (const char* star : stars) EXPECT_FALSE(shown(std::string(star) + "Slot"));
}

TEST(WinDialog, HidingDuringTheRevealStopsIt) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    WinDialog& dialog = *WinDialog::instance;
    dialog.Show(StarsNumber::THREE);
    // Steps until the first star lights, with a limit of 120 frames so that a reveal that does not
    // start fails the assertion instead of hanging.
    for (int f = 0; f < 120 && !running(dialog.firstStarFading.get()); ++f) lw.frames(1);
    ASSERT_TRUE(running(dialog.firstStarFading.get()));
    dialog.Hide();
    // Two seconds is longer than the two half-second steps still due, so a reveal left running
    // would have lit the other stars by now.
    lw.seconds(2.0f);
    EXPECT_FALSE(running(dialog.firstStarFading.get()));
    EXPECT_FALSE(running(dialog.secondStarFading.get()));
    EXPECT_FALSE(running(dialog.thirdStarFading.get()));
}

TEST(WinDialog, TheInLevelMusicStartsWithTheScene) {
    LevelWorld lw(/*with_audio=*/true);
    ASSERT_TRUE(lw.start(3, 1));
    auto* music = lw.component<engine::AudioSource>("Music");
    EXPECT_EQ(music->clip.name, "level_music");
    EXPECT_TRUE(music->is_playing());
}

// Mission 1 ends at level 50, so there is no next level to build even after a win. The selection
// stays on 50 and the game stays stopped while the level table is requested.
TEST(WinDialog, NextOnTheTablesLastLevelGoesBackToTheLevelTable) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 50));
    kills(lw.gm(), 20, 20, 0, 0);
    ASSERT_TRUE(lw.gm().CheckLevelComplete());
    engine::LogCapture log;
    UIEvents::instance->WinDialogNextButtonEvent();
    // "Levels" is asked for (it may not be in this content yet) and no level is built.
    EXPECT_TRUE(lw.world->has_pending_load() || log.contains("load_scene_async: no scene named 'Levels'"));
    EXPECT_EQ(TableLevel::selectedLevel->ID, 50);
    EXPECT_FALSE(lw.gm().isRunning);
}

TEST(WinDialog, NextBuildsTheNextLevelInPlace) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    // Winning first is what lets Next proceed, as the win opens level 2. The scene is kept, so the
    // dark overlay and the dialog have to be closed by the move itself.
    kills(lw.gm(), 5, 0, 5, 0);
    ASSERT_TRUE(lw.gm().CheckLevelComplete());
    UIEvents::instance->WinDialogNextButtonEvent();
    EXPECT_FALSE(running(BlackArea::blackAreaAnimator.get()));
    EXPECT_FALSE(running(WinDialog::instance->winDialogAnimator.get()));
    EXPECT_EQ(TableLevel::selectedLevel->ID, 2);
    EXPECT_EQ(lw.text("LevelTitle"), "Level 2");
    EXPECT_TRUE(lw.gm().isRunning);
}

// NextLevel respects the lock and PreviousLevel does not: from 3 it lands on 2 though 2 was not
// opened. A refused move, at either end of the table too, plays the locked sound and keeps the
// level as it is.
TEST(NextAndPrevious, MoveOnlyWhereTheLocksAllow) {
    const struct {
        const char* what;
        int level;
        bool next;     // NextLevel, else PreviousLevel
        bool unlock;   // open the level after `level` first
        int lands_on;  // level built afterwards
        bool locked_sound;
    } cases[] = {
        {"next into a locked level", 1, true, false, 1, true},
        {"next into an open level", 1, true, true, 2, false},
        {"previous from the first level", 1, false, false, 1, true},
        {"previous ignores the lock", 3, false, false, 2, false},
        {"next past the last level", 50, true, true, 50, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LevelWorld lw(/*with_audio=*/true);
        ASSERT_TRUE(lw.start(1, c.level));
        // For level 50 the lookup of 51 finds nothing, so the row that asks for an unlock has
        // nothing to open and Next must still refuse.
        if (c.unlock)
            if (auto next = lw.gm().currentMissionData->FindLevelDataById(c.level + 1))
                next->isLocked = false;
        // This reference turns false once its object is destroyed, which shows whether the zombies
        // were rebuilt or left alone. The frame run after the move lets that destruction happen.
        engine::Ref<engine::Object> old_zombie = GameManager::ZombieToShoot[0];
        if (c.next)
            lw.gm().NextLevel();
        else
            lw.gm().PreviousLevel();
        EXPECT_EQ(one_shots(lw, "locked"), c.locked_sound ? 1 : 0);
        EXPECT_EQ(TableLevel::selectedLevel->ID, c.lands_on);
        EXPECT_EQ(lw.text("LevelTitle"), "Level " + std::to_string(c.lands_on));
        lw.frames(1);
        // A move removes the zombies of the level left; a refusal keeps them.
        EXPECT_EQ(static_cast<bool>(old_zombie), c.lands_on == c.level);
        EXPECT_EQ(lw.gm().ZombieToKill, GlobalData::ZombieCount[GlobalData::GetLevelRow(1, c.lands_on)]);
    }
}

// ">" on a locked level says so on screen for a moment, besides the locked sound.
TEST(NextAndPrevious, ALockedNextLevelShowsTheLockedToastForAMoment) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    engine::Object* toast = lw.find("LockedToast");
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->local_scale().x, 0.0f);
    EXPECT_EQ(toast->child(0)->get_component<engine::Text>()->text, "Locked");
    lw.gm().PreviousLevel();  // the first level has no previous one: not a lock
    EXPECT_EQ(toast->local_scale().x, 0.0f);
    UIEvents::instance->GameNextButtonEvent();
    EXPECT_EQ(toast->local_scale().x, 1.0f);
    lw.seconds(1.0f);
    UIEvents::instance->GameNextButtonEvent();  // a second refusal shows it afresh
    // It is now two seconds since the first refusal and one since the second. The toast is gone
    // 1.7 seconds after a refusal, so it can only still be visible because the second one
    // restarted its time.
    lw.seconds(1.0f);
    EXPECT_EQ(toast->local_scale().x, 1.0f);
    lw.seconds(0.7f);
    EXPECT_EQ(toast->local_scale().x, 0.0f);
    EXPECT_EQ(TableLevel::selectedLevel->ID, 1);
}

// "R" puts the level back as it started: new zombies, full arrows, zero counters, clock at one.
TEST(NextAndPrevious, TheRefreshButtonRestartsTheLevelInPlace) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 3));
    GameManager& gm = lw.gm();
    // Taken before anything is disturbed, as the values the restart has to bring back.
    const int arrows = gm.ArrowTotalCount, zombies = gm.ZombieToKill;
    const glm::vec3 archer_at = lw.find("sd_Archer")->position();
    engine::Ref<engine::Object> old_zombie = GameManager::ZombieToShoot[0];
    // Everything a restart must undo is now changed: the clock runs on, one zombie is destroyed,
    // counters and arrows are altered and the archer is moved. The two Show calls bring the labels
    // in line with the altered counters, so the text checks at the end cannot pass on labels that
    // were never touched.
    lw.seconds(4.0f);
    lw.world->destroy(*GameManager::ZombieToShoot[1]);  // one killed
    gm.ZombieKilled = 1;
    gm.ShotOnHeadAndNeck = 1;
    gm.ArrowLeft = 2;
    gm.ShowArrowLeft();
    gm.ShowZombieKilled();
    lw.find("sd_Archer")->translate(glm::vec3(2.0f, 0.0f, 1.0f), engine::Space::world);

    UIEvents::instance->GameRefreshButtonEvent();
    lw.frames(1);
    EXPECT_FALSE(old_zombie);
    // Counts live references over the level's own number of zombies, so the one destroyed above
    // must have been replaced as well.
    int standing = 0;
    for (int i = 0; i < zombies; ++i) standing += GameManager::ZombieToShoot[i] ? 1 : 0;
    EXPECT_EQ(standing, zombies);
    EXPECT_EQ(TableLevel::selectedLevel->ID, 3);
    EXPECT_EQ(gm.ArrowLeft, arrows);
    EXPECT_EQ(gm.ZombieKilled, 0);
    EXPECT_EQ(gm.LevelScore(), 0);
    EXPECT_EQ(lw.text("myArrow"), "Arrow Left : " + std::to_string(arrows) + "/" + std::to_string(arrows));
    EXPECT_EQ(lw.text("myZombieKilled"), "Target Left : 0/" + std::to_string(zombies));
    EXPECT_EQ(lw.text("myTimePass"), "Time : 1");
    EXPECT_TRUE(gm.isRunning);
    const glm::vec3 archer_now = lw.find("sd_Archer")->position();
    EXPECT_NEAR(archer_now.x, archer_at.x, 1e-3f);
    EXPECT_NEAR(archer_now.z, archer_at.z, 1e-3f);
}

// unlock_all lifts locks but does not create anything: mission 5, level 51 and level 0 are refused
// even with it set. Each refusal gives its reason in `error`, and a successful start leaves that
// string empty.
TEST(StartLevel, RefusesWhatDoesNotExistOrIsLocked) {
    const struct {
        int mission, level;
        bool unlock_all;
        const char* error;  // empty: starts
    } cases[] = {
        {1, 1, false, ""},
        {1, 2, false, "level 2 of mission 1 is locked"},
        {1, 2, true, ""},
        {3, 1, false, "mission 3 is locked"},
        {3, 1, true, ""},
        {5, 1, true, "there is no mission 5"},
        {1, 51, true, "mission 1 has no level 51"},
        {2, 0, true, "mission 2 has no level 0"},
    };
    LevelWorld lw;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mission) + "-" + std::to_string(c.level));
        std::string error;
        const bool ok = StartLevel(*lw.world, c.mission, c.level, c.unlock_all, error);
        EXPECT_EQ(ok, std::string(c.error).empty());
        EXPECT_EQ(error, c.error);
        if (ok) {
            EXPECT_EQ(Mission::selectedMission->ID, c.mission);
            EXPECT_EQ(TableLevel::selectedLevel->ID, c.level);
        }
        // Lets a frame pass between rows, as they all start their levels in the same world.
        lw.frames(1);
    }
}

}  // namespace
