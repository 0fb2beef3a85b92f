// The open star rule: the one function that gives the stars, the least scores that follow from
// it, the live meter of the heads-up bar and the win dialog's line for the next star, each
// checked against the completion check itself.
#include <gtest/gtest.h>

#include "tests/level/level_world.h"
#include "ui/StarMeter.h"

namespace {

using level_test::LevelWorld;

void SetKills(GameManager& gm, const ZoneKills& k) {
    gm.ZombieToKill = k.zombies;
    gm.ShotOnHeadAndNeck = k.headAndNeck;
    gm.ShotOnBodyAndLegs = k.bodyAndLegs;
    gm.ShotOnArmsAndFeet = k.armsAndFeet;
    gm.ZombieKilled = k.headAndNeck + k.bodyAndLegs + k.armsAndFeet;
}

// Stars are star glyphs at the end of the meter's line.
int MeterStars(const std::string& line) {
    const std::string star = "\u2605";
    const std::size_t at = line.rfind("\u00b7  ");
    if (at == std::string::npos) return -1;
    int n = 0;
    for (std::size_t p = line.find(star, at); p != std::string::npos; p = line.find(star, p + star.size()))
        ++n;
    return n;
}

// Every result of several level sizes, all kills made: the meter and the completion check agree.
TEST(StarRule, TheMeterAndTheCompletionCheckGiveTheSameStars) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    int checked = 0;
    for (int zombies : {1, 3, 5, 10}) {
        for (int head = 0; head <= zombies; ++head)
            for (int body = 0; head + body <= zombies; ++body) {
                const ZoneKills k{head, body, zombies - head - body, zombies};
                SCOPED_TRACE(std::to_string(zombies) + " zombies " + std::to_string(head) + "/" +
                             std::to_string(body) + "/" + std::to_string(k.armsAndFeet));
                GameManager& gm = lw.gm();
                SetKills(gm, k);
                lw.frames(1);
                const std::string line = lw.text("StarMeterText");
                EXPECT_EQ(line, StarMeter::MeterText(k));
                ASSERT_TRUE(gm.CheckLevelComplete());
                const int stars = static_cast<int>(WinDialog::instance->starsNumber);
                EXPECT_EQ(stars, static_cast<int>(StarsForScore(k.Score(), zombies)));
                EXPECT_EQ(MeterStars(line), stars) << line;
                // The meter's marks are the least scores of two and three stars.
                const int two = LeastScoreFor(StarsNumber::TWO, zombies);
                const int three = LeastScoreFor(StarsNumber::THREE, zombies);
                EXPECT_EQ(stars >= 2, k.Score() >= two);
                EXPECT_EQ(stars >= 3, k.Score() >= three);
                EXPECT_NE(line.find(" " + std::to_string(two) + "  "), std::string::npos) << line;
                ++checked;
            }
    }
    EXPECT_EQ(checked, 3 + 10 + 21 + 66);
}

TEST(StarRule, LeastScoresSitJustAboveFourAndFivePerZombie) {
    const struct {
        int zombies, two, three;
    } cases[] = {{1, 5, 6}, {3, 13, 16}, {5, 21, 26}, {10, 41, 51}, {20, 81, 101}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.zombies) + " zombies");
        EXPECT_EQ(LeastScoreFor(StarsNumber::ONE, c.zombies), 0);
        EXPECT_EQ(LeastScoreFor(StarsNumber::TWO, c.zombies), c.two);
        EXPECT_EQ(LeastScoreFor(StarsNumber::THREE, c.zombies), c.three);
        EXPECT_EQ(StarsForScore(c.two - 1, c.zombies), StarsNumber::ONE);
        EXPECT_EQ(StarsForScore(c.three - 1, c.zombies), StarsNumber::TWO);
    }
}

TEST(StarRule, TheNextStarCountsTheHeadShotsItNeeded) {
    const struct {
        ZoneKills kills;
        const char* text;
    } cases[] = {
        {{0, 5, 0, 5}, "1 more head shot for three stars"},    // 25 is not above 25; 28 is
        {{0, 9, 4, 13}, "3 more head shots for three stars"},  // 53: arms first, 59, 65, 71
        {{0, 5, 5, 10}, "1 more head shot for two stars"},     // 35; an arm shot as a head gives 41
        {{0, 0, 5, 5}, "2 more head shots for two stars"},     // 10, 16, 22
        {{0, 2, 1, 3}, "1 more head shot for two stars"},      // 12 is exactly 4 x 3
        {{1, 0, 0, 5}, "2 more head shots for two stars"},     // a bypassed level: 8, 16, 24
        {{0, 0, 0, 5}, "3 more head shots for two stars"},     // nothing killed: 8, 16, 24
        {{5, 0, 0, 5}, "Three stars: the best there is"},
        {{2, 2, 1, 5}, "Three stars: the best there is"},
    };
    for (const auto& c : cases) {
        const NextStar need = NextStarFor(c.kills);
        EXPECT_EQ(NextStarText(need), c.text) << c.kills.Score() << " of " << c.kills.zombies;
        if (!need.any) continue;
        // The count is the least: one head shot fewer does not reach the star.
        ZoneKills k = c.kills;
        int left = k.zombies - k.headAndNeck - k.bodyAndLegs - k.armsAndFeet;
        for (int i = 0; i < need.headShots; ++i) {
            if (left > 0)
                --left;
            else if (k.armsAndFeet > 0)
                --k.armsAndFeet;
            else
                --k.bodyAndLegs;
            ++k.headAndNeck;
            EXPECT_EQ(StarsForScore(k.Score(), k.zombies) >= need.next, i + 1 == need.headShots);
        }
    }
}

TEST(StarRule, TheWinDialogSaysWhatTheNextStarNeeded) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    SetKills(lw.gm(), {0, 9, 4, 13});
    ASSERT_TRUE(lw.gm().CheckLevelComplete());
    EXPECT_EQ(WinDialog::instance->starsNumber, StarsNumber::TWO);
    EXPECT_EQ(lw.text("NextStarText"), "3 more head shots for three stars");
    EXPECT_EQ(lw.text("theScore"), "53");
}

TEST(StarRule, TheMeterFollowsTheKillsAsTheyComeIn) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    GameManager& gm = lw.gm();
    ASSERT_EQ(gm.ZombieToKill, 5);
    lw.frames(1);
    EXPECT_EQ(lw.text("StarMeterText"), "Score 0  \u2605\u2605 21  \u2605\u2605\u2605 26  \u00b7  \u2605");
    auto* fill = lw.world->find("StarMeterFill")->get_component<engine::Image>();
    ASSERT_NE(fill, nullptr);
    EXPECT_FLOAT_EQ(fill->fill_amount, 0.0f);
    auto* tick = lw.world->find("StarMeterTwo")->get_component<engine::UiRect>();
    EXPECT_FLOAT_EQ(tick->anchor_min().x, 21.0f / 26.0f);
    gm.ShotOnHeadAndNeck = 2;
    gm.ShotOnBodyAndLegs = 1;
    gm.ZombieKilled = 3;
    lw.frames(1);
    EXPECT_EQ(lw.text("StarMeterText"),
              "Score 21  \u2605\u2605 21  \u2605\u2605\u2605 26  \u00b7  \u2605\u2605");
    EXPECT_FLOAT_EQ(fill->fill_amount, 21.0f / 26.0f);
    gm.ShotOnHeadAndNeck = 4;
    lw.frames(1);
    EXPECT_FLOAT_EQ(fill->fill_amount, 1.0f) << "full from three stars on";
}

}  // namespace
