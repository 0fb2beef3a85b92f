// The mission screen, the level table and the paged slider under them, in the game's own
// "Missions" and "Levels" scenes with progress from a scratch data folder; and the scene-flow
// handlers' refusals.
#include <gtest/gtest.h>

#include "selection/Missions.h"
#include "selection/Pointer.h"
#include "selection/ScrollSlider.h"
#include "tests/level/level_world.h"
#include "ui/GeneralCanvas.h"

namespace {

using level_test::kFrame;

// Each test gets its own world over the shared content library. Nothing moves by itself: a click
// or key only takes full effect after frames() has stepped the world, so checks made straight
// after a click see the state before any scene change.
struct MenuScreens : ::testing::Test {
    void SetUp() override {
        engine::set_log_console(false);
        level_test::register_all_types_once();
        std::filesystem::create_directories(level_test::data_dir());
        engine::set_data_folder(level_test::data_dir());
        // Stored progress and static members outlive a world, so both are cleared before the new
        // one is made. A lastSelectedGroup of 2 left by another test, for instance, would open the
        // mission screen on its third page.
        level_test::clear_progress();
        level_test::reset_class_state();
        ScrollSlider::instance.reset();
        GeneralCanvas::instance.reset();
        Missions::lastSelectedGroup = 0;
        world = std::make_unique<engine::World>();
        world->set_content(&level_test::shared_library());
        RuntimeDef def;
        def.audio = false;
        // The fixed size keeps pixel distances the same on every machine, such as the 900 pixel
        // drags and the tolerance in showing().
        def.screen_size = {1280, 720};
        install_systems(*world, def);
    }
    void TearDown() override {
        // The world goes first, so anything its objects write to static state while being
        // destroyed is wiped by the reset after it.
        world.reset();
        level_test::reset_class_state();
    }
    void open(const char* scene, int settle = 3) {
        ASSERT_TRUE(world->load_scene(scene));
        frames(settle);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world->step_frame(kFrame);
    }
    // Press and release fall in separate frames, so the game sees the key held for one whole
    // frame.
    void key(engine::Key k) {
        engine::InputSystem::of(*world)->input().push(engine::InputEvent::key_down(k));
        frames(1);
        engine::InputSystem::of(*world)->input().push(engine::InputEvent::key_up(k));
        frames(60);  // the easing arrives
    }
    // Throws instead of returning null, so a wrong name fails the test with that name and not with
    // a crash in the chained call. Inactive objects are not found by name; they have to be reached
    // through an active parent.
    engine::Object& find(const std::string& name) const {
        engine::Object* o = world->find(name);
        if (!o) throw std::runtime_error("no object " + name);
        return *o;
    }
    ScrollSlider& slider() const { return *ScrollSlider::instance; }
    bool interactable(const char* button) const {
        return find(button).get_component<engine::Button>()->interactable;
    }
    // The slider marks the current page by its pointer's alpha: 1 for the current one, about 0.3
    // for the others.
    float pointer_alpha(int page) const {
        return slider().pointers.at(page)->get_component<engine::Image>()->colour.a;
    }
    /// Page `i`'s centre sits at the view's centre.
    bool showing(int page) const {
        // Only x is compared, as pages move sideways. With a view centred at x = 640, a page
        // centre at 635 passes and one at 634 does not.
        const engine::UiRect* view = slider().rectTransform.get();
        return std::abs(slider().groups.at(page)->position().x - view->screen_rect().center().x) < 6.0f;
    }
    // Stores stars and locks for mission 1, the way won levels leave them.
    void store_mission1(std::initializer_list<std::pair<int, int>> starsOfOpenLevels) {
        open("Missions");
        DataManager& store = *DataManager::instance;
        auto record = DataManager::FindMissionDataById(1, store.filterdMissionsData);
        for (auto [id, stars] : starsOfOpenLevels) {
            auto level = record->FindLevelDataById(id);
            level->isLocked = false;
            level->starsNumber = static_cast<StarsNumber>(stars);
        }
        ASSERT_TRUE(store.SaveMissions(store.filterdMissionsData));
    }
    std::unique_ptr<engine::World> world;
};

TEST_F(MenuScreens, MissionsFreshProgressOnlyTheFirstIsOpenAndTotalsCountStarsOfFifty) {
    open("Missions");
    for (int m = 1; m <= 4; ++m) {
        SCOPED_TRACE(m);
        // Taken through its group, since missions 3 and 4 are inactive here and a lookup by name
        // would miss them.
        engine::Object& mission = *find("Group-0" + std::to_string(m)).child(0);
        // Only the current page and its neighbour keep their children active.
        EXPECT_EQ(mission.active_self(), m <= 2);
        // A locked mission shows the lock in place of the star and the score. The lock and the
        // star are switched by their image, the score by its whole object, hence the two kinds of
        // check.
        const bool locked = m > 1;
        EXPECT_EQ(mission.get_component<Mission>()->isLocked, locked);
        EXPECT_EQ(mission.find_child("Lock")->get_component<engine::Image>()->enabled(), locked);
        EXPECT_EQ(mission.find_child("Star")->get_component<engine::Image>()->enabled(), !locked);
        EXPECT_EQ(mission.find_child("Score")->active_self(), !locked);
    }
    // Fifty levels of at most three stars each give the 150.
    EXPECT_EQ(find("Mission-01").find_child("Score/StarsCount")->get_component<engine::Text>()->text,
              "0 / 150");
    EXPECT_EQ(slider().pointers.size(), 4u);
    EXPECT_EQ(slider().pointers[3]->name(), "Pointer-04");
}

TEST_F(MenuScreens, MissionTotalAddsTheStoredStars) {
    // 3 + 3 + 3 + 1 + 0 = 10: level 5 is open but has no stars, so it adds nothing.
    store_mission1({{1, 3}, {2, 3}, {3, 3}, {4, 1}, {5, 0}});
    open("Missions");
    EXPECT_EQ(find("Mission-01").find_child("Score/StarsCount")->get_component<engine::Text>()->text,
              "10 / 150");
}

// Five pages would be the table; the mission screen's four show the same rules.
TEST_F(MenuScreens, SliderPageRulesButtonsKeysAndLoop) {
    open("Missions");
    EXPECT_TRUE(showing(0));  // at once, without easing
    EXPECT_FALSE(interactable("PreviousButton"));
    EXPECT_TRUE(interactable("NextButton"));
    EXPECT_FLOAT_EQ(pointer_alpha(0), 1.0f);
    EXPECT_NEAR(pointer_alpha(1), 0.3f, 0.01f);

    key(engine::Key::right);
    EXPECT_EQ(slider().currentGroupIndex, 1);
    EXPECT_TRUE(showing(1));
    EXPECT_TRUE(interactable("PreviousButton"));
    EXPECT_NEAR(pointer_alpha(0), 0.3f, 0.01f);
    EXPECT_FLOAT_EQ(pointer_alpha(1), 1.0f);
    EXPECT_EQ(Missions::lastSelectedGroup, 1);  // the page-change message reached the screen

    // Writing the index alone moves nothing; GoToCurrentGroup applies it, and the 60 frames let
    // the easing finish before the buttons are read.
    slider().currentGroupIndex = 3;
    slider().GoToCurrentGroup();
    frames(60);
    EXPECT_FALSE(interactable("NextButton"));  // never on the last page, loop or not
    // The button must leave the index at 3 even though loop is on, while the right key just below
    // goes from 3 to 0.
    find("NextButton").get_component<engine::Button>()->click();
    EXPECT_EQ(slider().currentGroupIndex, 3);
    key(engine::Key::right);  // the key wraps with loop on
    EXPECT_EQ(slider().currentGroupIndex, 0);
    EXPECT_TRUE(showing(0));
    key(engine::Key::left);
    EXPECT_EQ(slider().currentGroupIndex, 3);

    // The left key has brought the slider back to the last page, so the same right key that
    // wrapped before now has to stay at 3.
    slider().loop = false;
    key(engine::Key::right);
    EXPECT_EQ(slider().currentGroupIndex, 3);
}

TEST_F(MenuScreens, SliderFlingMovesOnePageASlowDragEndsOnTheNearest) {
    open("Missions");
    // A drag lasts steps / 60 seconds, so the distance and the steps together set its speed: 900
    // pixels in 6 steps is 9000 pixels a second, 120 in 60 steps is 120 a second. The 80 extra
    // frames let the page settle after the release.
    auto drag = [&](float dx, int steps) {
        const glm::vec2 from = slider().rectTransform->screen_rect().center() + glm::vec2(0, 150);
        engine::ScriptedInput s;
        s.drag(0.0, steps / 60.0, from, from + glm::vec2(dx, 0), steps);
        engine::InputSystem::of(*world)->play(s);
        frames(steps + 80);
    };
    drag(-900.0f, 6);  // fast: far past one page, still one page on
    EXPECT_EQ(slider().currentGroupIndex, 1);
    EXPECT_TRUE(showing(1));
    drag(-120.0f, 60);  // slow and short: back to where it was
    EXPECT_EQ(slider().currentGroupIndex, 1);
    EXPECT_TRUE(showing(1));
    // A positive dx pulls the pages to the right, which goes back: from page 1 to page 0.
    drag(900.0f, 6);
    EXPECT_EQ(slider().currentGroupIndex, 0);
}

TEST_F(MenuScreens, PointerPressShowsItsPageAndTheScreenRemembersIt) {
    open("Missions");
    // Pointer names count from 1 and page indices from 0, so Pointer-03 leads to index 2. The
    // second open builds the slider again, which has to start on the remembered page.
    find("Pointer-03").get_component<engine::Button>()->click();
    frames(60);
    EXPECT_EQ(slider().currentGroupIndex, 2);
    EXPECT_TRUE(showing(2));
    open("Missions");
    EXPECT_EQ(slider().currentGroupIndex, 2);
    EXPECT_TRUE(showing(2));

    // Thirteen pages need a second row of pointers.
    std::vector<engine::Ref<engine::Object>> many(13, slider().groups[0]);
    // Only the number of pages matters to the grid, so one group is listed thirteen times and no
    // frame is stepped afterwards.
    slider().groups = many;
    slider().CalculateGridLayoutsValues();
    EXPECT_EQ(slider().pointersGridLayout->constraint_count, 2);
}

TEST_F(MenuScreens, LockedMissionOffersTheUnlockAndCanBeDeclined) {
    open("Missions");
    // Mission 2 is locked, so its click selects it and raises the panel but asks for no scene. The
    // panel is hidden by scale 0 and stays active, which is why find() still reaches it after the
    // No.
    find("Group-02").child(0)->get_component<engine::Button>()->click();
    EXPECT_EQ(find("AdToUnLockPanel").local_scale().x, 1.0f);
    ASSERT_TRUE(Mission::selectedMission);
    EXPECT_EQ(Mission::selectedMission->ID, 2);
    EXPECT_FALSE(world->has_pending_load());
    find("AdToUnLockNo").get_component<engine::Button>()->click();
    EXPECT_EQ(find("AdToUnLockPanel").local_scale().x, 0.0f);

    find("Mission-01").get_component<engine::Button>()->click();
    // The click only requests the scene; the load happens in the frames that follow.
    frames(2);
    EXPECT_EQ(world->active_scene_name(), "Levels");
    EXPECT_EQ(Mission::selectedMission->ID, 1);
}

// Pages hold twelve levels: four full ones and a fifth with two make 50. The page is therefore
// (highlighted - 1) / 12 in whole numbers, 0 for level 4 and 1 for level 13, the first level past
// the boundary.
struct TableCase {
    std::initializer_list<std::pair<int, int>> open;  // level, stars
    int highlighted;
    int page;
};

TEST_F(MenuScreens, LevelTablePagesStarsAndTheHighlightFromStoredProgress) {
    // The second case leaves levels 2 to 11 locked, so the highlight must go to the last open
    // level and not stop at the first gap.
    const TableCase cases[] = {
        {{{1, 1}, {2, 2}, {3, 3}, {4, 0}}, 4, 0},
        {{{1, 3}, {12, 1}, {13, 0}}, 13, 1},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.highlighted);
        // Without this the second case would keep the stars of levels 2 and 3 from the first, and
        // its total would be 9 instead of 3 + 1 + 0 = 4.
        level_test::clear_progress();
        store_mission1(c.open);
        find("Mission-01").get_component<engine::Button>()->click();
        frames(4);
        ASSERT_EQ(world->active_scene_name(), "Levels");
        ASSERT_EQ(LevelsTable::levels.size(), 50u);
        EXPECT_EQ(LevelsTable::levels[49]->object().name(), "Level-50");
        EXPECT_EQ(slider().groups.size(), 5u);
        EXPECT_EQ(slider().pointers.size(), 5u);
        EXPECT_EQ(find("Group-05").child_count(), 2);
        EXPECT_EQ(slider().currentGroupIndex, c.page);
        EXPECT_TRUE(showing(c.page));
        engine::Object& bright = find("LevelBright");
        EXPECT_TRUE(bright.get_component<engine::Image>()->enabled());
        const std::string last = "Level-" + std::to_string(c.highlighted);
        EXPECT_LT(glm::distance(bright.position(), find(last).position()), 1.0f);
        EXPECT_FALSE(find(last).get_component<TableLevel>()->isLocked);
        // The list counts from 0, so this index is the level after the highlighted one: levels[4]
        // is level 5.
        EXPECT_TRUE(LevelsTable::levels[c.highlighted]->isLocked);
    }
    // The last case's level 12 has one star: first earned, the others not.
    engine::Object* stars = find("Level-12").find_child("Stars");
    ASSERT_TRUE(stars->active_self());
    EXPECT_EQ(stars->find_child("FirstStar")->get_component<engine::Image>()->sprite.name, "star");
    EXPECT_EQ(stars->find_child("SecondStar")->get_component<engine::Image>()->sprite.name, "star_empty");
    EXPECT_EQ(find("Score").find_child("StarsCount")->get_component<engine::Text>()->text, "4 / 150");
    EXPECT_EQ(find("TopTitle").get_component<engine::Text>()->text, "Mission 1");
}

TEST_F(MenuScreens, AllLevelsOpenPutTheHighlightOnTheLast) {
    open("Missions");
    auto record = DataManager::FindMissionDataById(1, DataManager::instance->filterdMissionsData);
    // The records are changed in memory and never saved, so this also relies on the level table
    // reading the same DataManager records. With no locked level left, the highlight has to rest
    // on level 50, on the last page.
    for (auto& l : record->levelsData) l->isLocked = false;
    find("Mission-01").get_component<engine::Button>()->click();
    frames(4);
    EXPECT_EQ(slider().currentGroupIndex, 4);
    EXPECT_LT(glm::distance(find("LevelBright").position(), find("Level-50").position()), 1.0f);
}

TEST_F(MenuScreens, HandlersRefuseWhatIsNotThere) {
    open("Missions");
    UIEvents& events = *UIEvents::instance;
    // Captures the log from here to the end of the test. The pointer handler is only required to
    // survive a null; the other two must also say what was missing.
    engine::LogCapture log;
    events.MissionButtonEvent(nullptr);
    events.LevelButtonEvent(nullptr);
    events.PointerButtonEvent(nullptr);
    EXPECT_TRUE(log.contains("Mission reference is undefined"));
    EXPECT_TRUE(log.contains("tableLevel reference is undefined"));

    find("Mission-01").get_component<engine::Button>()->click();
    frames(4);
    // Level 5 sits at index 4 and is locked under fresh progress. The refusal has to leave both
    // the scene and the selected level alone.
    TableLevel* locked = LevelsTable::levels[4].get();
    find("Level-5").get_component<engine::Button>()->click();
    EXPECT_TRUE(log.contains("tableLevel Locked, ID =  5"));
    EXPECT_FALSE(world->has_pending_load());
    EXPECT_FALSE(TableLevel::selectedLevel == locked);

    // A level delivered as its own scene with no name says so and stays.
    Mission::selectedMission->levelsManagerComponent->contentType = ContentType::SCENE;
    // The instance is read again because the reference taken above belongs to the handlers of the
    // mission screen, and the scene has changed since.
    UIEvents::instance->LevelButtonEvent(LevelsTable::levels[0].get());
    EXPECT_TRUE(log.contains(engine::LogLevel::warning, "Empty Scene Name for <b>level 1</b>"));
    frames(2);
    EXPECT_EQ(world->active_scene_name(), "Levels");

    // The shared objects exist once, and the scene's own copy of the shared canvas has gone.
    int stores = 0, canvases = 0;
    // Each comparison adds 0 or 1, so a second copy brought in by the Levels scene would show as a
    // count of 2.
    for (engine::Object* r : world->roots()) {
        stores += r->name() == "DataManager";
        canvases += r->get_component<GeneralCanvas>() != nullptr;
    }
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(canvases, 1);
    EXPECT_TRUE(GeneralCanvas::instance->canvasCamera);  // the new scene's camera
}

}  // namespace
