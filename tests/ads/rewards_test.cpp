// The unlock reward on the mission screen: the entry, its lock picture and the store's records
// open at once, and the unlock is written to storage at once, so the mission stays open when the
// screen rebuilds its list from storage and after a restart, with every storage method.
#include "ads/AdMob.h"
#include "engine/ui/ui.h"
#include "game_data/GlobalData.h"
#include "tests/progress/progress_fixture.h"

namespace {

using progress_test::describe;

struct Unlock : progress_test::ProgressFixture, ::testing::WithParamInterface<int> {
    const std::vector<progress_test::MissionObject> missions{{1, 2}, {2, 2}, {3, 2}};

    /// The player presses locked mission `id` and watches the video to its reward.
    void watch_unlock_video(int id) {
        Mission::selectedMission = world->find("Mission-0" + std::to_string(id))->get_component<Mission>();
        GlobalData::gCurrentRewardType = 1;
        engine::Object& service = world->create_object("AdsManager");
        service.add_component<AdMob>().GiveReward();
        world->destroy(service);
    }
};

TEST_P(Unlock, TheMissionOpensAtOnceAndStaysOpenAfterTheScreenReloadsAndARestart) {
    const int method = GetParam();
    DataManager& dm = enter_missions(method, missions);
    EXPECT_EQ(describe(dm.filterdMissionsData), "1o(o0 L0) 2L(o0 L0) 3L(o0 L0)");
    // Mission 2 carries its lock picture as its second child; mission 3 has none.
    engine::Object* entry = world->find("Mission-02");
    world->create_object("Title", entry);
    auto& lock = world->create_object("Lock", entry).add_component<engine::Image>();

    watch_unlock_video(2);
    EXPECT_FALSE(Mission::selectedMission->isLocked);
    EXPECT_FALSE(lock.enabled());
    EXPECT_EQ(describe(dm.filterdMissionsData), "1o(o0 L0) 2o(o0 L0) 3L(o0 L0)");
    engine::LogCapture log;
    watch_unlock_video(3);  // no lock picture to hide: the records open all the same
    EXPECT_EQ(describe(dm.filterdMissionsData), "1o(o0 L0) 2o(o0 L0) 3o(o0 L0)");
    for (const auto& e : log.entries()) EXPECT_NE(e.level, engine::LogLevel::error) << e.text;

    // The mission screen opens again: its list is rebuilt from storage.
    dm.InitGameData(world->find("Screen"), "OnInitGameDataFinish");
    EXPECT_EQ(describe(dm.filterdMissionsData), "1o(o0 L0) 2o(o0 L0) 3o(o0 L0)");

    new_run();
    DataManager& again = enter_missions(method, missions);
    EXPECT_EQ(describe(again.filterdMissionsData), "1o(o0 L0) 2o(o0 L0) 3o(o0 L0)");
}

INSTANTIATE_TEST_SUITE_P(Methods, Unlock, ::testing::Values(0, 1, 2), [](const auto& info) {
    return std::string(info.param == 0 ? "Binary" : info.param == 1 ? "Xml" : "SettingsStore");
});

TEST_F(Unlock, WithoutASelectedMissionNothingChanges) {
    DataManager& dm = enter_missions(0, missions);
    Mission::selectedMission.reset();
    GlobalData::gCurrentRewardType = 1;
    engine::Object& service = world->create_object("AdsManager");
    engine::LogCapture log;
    service.add_component<AdMob>().GiveReward();
    EXPECT_TRUE(log.contains(engine::LogLevel::warning,
                             "AdMob.GiveReward: no mission is selected; nothing is unlocked"));
    EXPECT_EQ(describe(dm.filterdMissionsData), "1o(o0 L0) 2L(o0 L0) 3L(o0 L0)");
}

}  // namespace
