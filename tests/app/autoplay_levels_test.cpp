// Each mission's first, middle and last level won by the autoplayer within the arrows the
// level gives plus the out-of-arrows panel's free half. One test a level, so they run side by
// side. Mission 4 levels 24 and 46 too: in 24 the zombies walk round a mesa, where the bot used
// to walk into the rock face and spend its arrows into it; in 46 the last ones walk on a mesa's
// top, where the bot used to walk up to its foot and see nothing.
#include "autoplay_run.h"

namespace {

using namespace autoplay_test;

struct Pick {
    int mission;
    int level;
};

class AutoplayLevel : public ::testing::TestWithParam<Pick> {};

TEST_P(AutoplayLevel, IsWonWithinItsArrows) {
    const Pick p = GetParam();
    const std::string level = std::to_string(p.mission) + " " + std::to_string(p.level);
    const Outcome r = run("level_" + std::to_string(p.mission) + "_" + std::to_string(p.level),
                          "--from " + level + " --to " + level);
    EXPECT_EQ(r.code, 0) << r.out;
    const std::vector<std::string> rows = lines(r.report);
    ASSERT_EQ(rows.size(), 3u) << r.report;
    EXPECT_EQ(rows[2].rfind("summary: won 1 of 1,", 0), 0u) << r.report;
}

INSTANTIATE_TEST_SUITE_P(Spread, AutoplayLevel,
                         ::testing::Values(Pick{1, 1}, Pick{1, 25}, Pick{1, 50}, Pick{2, 1}, Pick{2, 25},
                                           Pick{2, 50}, Pick{3, 1}, Pick{3, 25}, Pick{3, 50}, Pick{4, 1},
                                           Pick{4, 24}, Pick{4, 25}, Pick{4, 46}, Pick{4, 50}),
                         [](const ::testing::TestParamInfo<Pick>& info) {
                             return "Mission" + std::to_string(info.param.mission) + "Level" +
                                    std::to_string(info.param.level);
                         });

}  // namespace
