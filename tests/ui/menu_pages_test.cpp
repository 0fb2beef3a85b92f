// The how-to-play pages, the options screen's volumes as the mixer hears them, the stepper's
// marks and the animated dialogs, in the game's own scenes and templates.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/settings/settings.h"
#include "progress/DataManager.h"
#include "selection/Mission.h"
#include "selection/TableLevel.h"
#include "services/AudioSources.h"
#include "tests/level/fake_ads.h"
#include "tests/level/level_world.h"
#include "ui/ButtomPressedAound.h"
#include "ui/ClearDialogInit.h"
#include "ui/CloseButton.h"
#include "ui/DialogCall.h"
#include "ui/StepperButtons.h"
#include "ui/SwitchBlock.h"
#include "ui/UIEvents.h"

namespace {

using level_test::kFrame;

// SetUp makes no world: each test asks for one through make_world() or open(), with the screen
// shape and audio it needs, and may do so several times.
struct Menus : ::testing::Test {
    void SetUp() override {
        engine::set_log_console(false);
        level_test::register_all_types_once();
        std::filesystem::create_directories(level_test::data_dir());
        engine::set_data_folder(level_test::data_dir());
        level_test::reset_class_state();
    }
    void TearDown() override {
        world.reset();
        level_test::reset_class_state();
    }
    // The old world goes before the statics are cleared, so the new one starts as a new run of the
    // game would. The shared settings store is not touched here; a test that needs it read afresh
    // closes it itself.
    void make_world(glm::ivec2 screen = {1280, 720}, bool audio = false) {
        world.reset();
        level_test::reset_class_state();
        world = std::make_unique<engine::World>();
        world->set_content(&level_test::shared_library());
        RuntimeDef def;
        def.audio = audio;
        def.clip_cache = false;
        def.screen_size = screen;
        install_systems(*world, def);
    }
    // Always builds a new world, so any reference taken from the previous one is dead after this
    // call. A test that has to follow state from one scene to the next goes there by button or by
    // load_scene.
    void open(const char* scene, glm::ivec2 screen = {1280, 720}, bool audio = false) {
        make_world(screen, audio);
        ASSERT_TRUE(world->load_scene(scene));
        frames(3);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world->step_frame(kFrame);
    }
    engine::Object& find(const std::string& name) const {
        engine::Object* o = world->find(name);
        if (!o) throw std::runtime_error("no object " + name);
        return *o;
    }
    // Runs the button's actions directly, with no pointer involved. Their effects can be read at
    // once, except for a scene change, which needs frames.
    void click(const char* button) { find(button).get_component<engine::Button>()->click(); }
    /// The pages at scale 1, by number.
    std::vector<int> shown_pages() const {
        std::vector<int> out;
        // Hidden pages have scale 0 but stay active, so all ten are found by name. Returning a
        // list lets one comparison check both that the right page shows and that no other does.
        for (int i = 1; i <= 10; ++i)
            if (world->find("PanelPage" + std::to_string(i))->local_scale().x > 0.0f) out.push_back(i);
        return out;
    }
    engine::UiBox box(const std::string& name) const {
        return find(name).get_component<engine::UiRect>()->screen_rect();
    }
    std::unique_ptr<engine::World> world;
};

// Half a unit is allowed on each side for rounding: an edge at 1280.4 still fits a 1280 wide
// screen, one at 1280.6 does not.
bool inside(const engine::UiBox& inner, const engine::UiBox& outer) {
    return inner.min.x >= outer.min.x - 0.5f && inner.min.y >= outer.min.y - 0.5f &&
           inner.max.x <= outer.max.x + 0.5f && inner.max.y <= outer.max.y + 0.5f;
}

bool overlap(const engine::UiBox& a, const engine::UiBox& b) {
    return !a.intersect(b).empty();
}

// A banner ad may cover the bottom 60 of the 720 canvas units across the whole width.
engine::UiBox banner_strip(glm::ivec2 screen) {
    // The origin is the bottom left corner. The strip scales with the screen height: 60 pixels at
    // 720, and it would be 120 at 1440.
    return {{0.0f, 0.0f}, {static_cast<float>(screen.x), 60.0f * static_cast<float>(screen.y) / 720.0f}};
}

// ---------------------------------------------------------------------------------------------
// How to play

TEST_F(Menus, HowToPlayOpensOnPageOneAndItsButtonsStopAtBothEnds) {
    GlobalData::gCurrentHTP_Pageidx = 7;  // where an earlier visit ended
    open("HowToPlay");
    EXPECT_EQ(shown_pages(), std::vector<int>{1});
    EXPECT_EQ(GlobalData::gCurrentHTP_Pageidx, 1);

    click("PrevPageButton");  // nothing before page 1
    EXPECT_EQ(shown_pages(), std::vector<int>{1});
    for (int page = 2; page <= 10; ++page) {
        click("NextPageButton");
        EXPECT_EQ(shown_pages(), std::vector<int>{page});
    }
    click("NextPageButton");  // nothing after page 10
    EXPECT_EQ(shown_pages(), std::vector<int>{10});
    EXPECT_EQ(GlobalData::gCurrentHTP_Pageidx, 10);
    for (int page = 9; page >= 1; --page) click("PrevPageButton");
    EXPECT_EQ(shown_pages(), std::vector<int>{1});

    click("NextPageButton");
    click("NextPageButton");
    // Pressed on page 3. The click itself already hides every page and puts the index back to 1;
    // only the scene change waits for the frames below.
    click("HomeButton");
    EXPECT_EQ(shown_pages(), std::vector<int>{});
    EXPECT_EQ(GlobalData::gCurrentHTP_Pageidx, 1);
    frames(2);
    EXPECT_EQ(world->active_scene_name(), "Main");
}

TEST_F(Menus, HowToPlayFromMainAndTheBackKeyGoesHome) {
    open("Main");
    // The index is static and would carry over into the next scene, so the pages have to set it
    // back to 1 when they open.
    GlobalData::gCurrentHTP_Pageidx = 4;
    click("HowToPlayButton");
    frames(3);
    ASSERT_EQ(world->active_scene_name(), "HowToPlay");
    EXPECT_EQ(shown_pages(), std::vector<int>{1});
    click("NextPageButton");
    // Only the press is sent, never a release, so the key has to act on going down.
    engine::InputSystem::of(*world)->input().push(engine::InputEvent::key_down(engine::Key::escape));
    frames(3);
    EXPECT_EQ(world->active_scene_name(), "Main");
    EXPECT_EQ(GlobalData::gCurrentHTP_Pageidx, 1);
}

// Every page has its own heading, text and a picture of several parts inside its frame; the
// page and the buttons stay on screen, apart and clear of a banner at 16:9, 19.5:9 and 4:3.
TEST_F(Menus, EveryPageTeachesWithAPictureAndFitsEveryScreenShape) {
    // All three screens are 720 high, so the banner strip stays at 60 pixels and only the width
    // varies.
    for (glm::ivec2 screen : {glm::ivec2{1280, 720}, glm::ivec2{1560, 720}, glm::ivec2{960, 720}}) {
        SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
        open("HowToPlay", screen);
        const engine::UiBox view{{0, 0}, glm::vec2(screen)};
        // A set drops repeats, so two pages sharing a heading would leave nine entries and fail
        // the count at the end.
        std::set<std::string> headings;
        for (int page = 1; page <= 10; ++page) {
            SCOPED_TRACE(page);
            const std::string n = std::to_string(page);
            engine::Object& panel = find("PanelPage" + n);
            const engine::UiBox frame = box("PanelPage" + n);
            EXPECT_TRUE(inside(frame, view));
            for (const char* button : {"NextPageButton", "PrevPageButton", "HomeButton"}) {
                EXPECT_TRUE(inside(box(button), view)) << button;
                EXPECT_FALSE(overlap(box(button), frame)) << button;
                EXPECT_FALSE(overlap(box(button), banner_strip(screen))) << button;
            }
            headings.insert(find("PageHeading" + n).get_component<engine::Text>()->text);
            // The text must be more than a caption: over 100 characters on each page.
            EXPECT_GT(find("PageText" + n).get_component<engine::Text>()->text.size(), 100u);
            engine::Object* picture = panel.find_child("Picture");
            ASSERT_NE(picture, nullptr);
            const engine::UiBox picture_box = picture->get_component<engine::UiRect>()->screen_rect();
            // Every part counts here, with or without an image, while the raycast check below
            // applies only to parts that have one.
            EXPECT_GE(picture->children().size(), 8u);
            for (engine::Object* part : picture->children()) {
                EXPECT_TRUE(inside(part->get_component<engine::UiRect>()->screen_rect(), picture_box))
                    << part->name();
                if (auto* image = part->get_component<engine::Image>()) {
                    // A part of the picture is only decoration and must not catch presses.
                    EXPECT_FALSE(image->raycast_target);
                }
            }
            // Keeps the shown page in step with the loop. A hidden page has scale 0, so its box
            // would mean nothing; each page is measured while it is the one on show. On page 10
            // this click changes nothing.
            click("NextPageButton");
        }
        EXPECT_EQ(headings.size(), 10u);
    }
}

// The options screen at every shape: its controls on screen, clear of a banner and none over
// another.
TEST_F(Menus, OptionsControlsStayOnScreenAndApartAtEveryShape) {
    // Each slider is listed with its minus and plus buttons, so the three are also checked against
    // each other.
    const char* controls[] = {"BackButton",
                              "MusicSliderMinus",
                              "MusicSlider",
                              "MusicSliderPlus",
                              "EffectsSliderMinus",
                              "EffectsSlider",
                              "EffectsSliderPlus",
                              "ResetButton",
                              "AimSensitivitySliderMinus",
                              "AimSensitivitySlider",
                              "AimSensitivitySliderPlus",
                              "ResolutionScaleSliderMinus",
                              "ResolutionScaleSlider",
                              "ResolutionScaleSliderPlus",
                              "InvertAimToggle",
                              "LeftHandedToggle",
                              "PathLabelToggle",
                              "FrameCapButton",
                              "ShadowsButton"};
    for (glm::ivec2 screen : {glm::ivec2{1280, 720}, glm::ivec2{1560, 720}, glm::ivec2{960, 720}}) {
        SCOPED_TRACE(screen.x);
        open("Options", screen);
        const engine::UiBox view{{0, 0}, glm::vec2(screen)};
        for (const char* a : controls) {
            EXPECT_TRUE(inside(box(a), view)) << a;
            EXPECT_FALSE(overlap(box(a), banner_strip(screen))) << a;
            for (const char* b : controls) {
                // Compares the two pointers, which is enough because both loops walk the same
                // array: it skips just the control itself. Each pair is checked in both orders.
                if (a != b) {
                    EXPECT_FALSE(overlap(box(a), box(b))) << a << " / " << b;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Volumes

// The options sliders move the shared holder's sources, and the mixer has the new volume by the
// end of the same frame; the volume outlives the scene.
TEST_F(Menus, VolumeSlidersReachTheMixerInTheSameFrame) {
    // Audio is on here because the test reads volumes back from the mixer itself.
    open("Options", {1280, 720}, true);
    auto* mixer = &world->get_system<engine::AudioSystem>()->mixer();
    AudioSources& holder = *AudioSources::instance;
    // Both sources are used again after the change to Main. That works because the shared holder
    // lives on when the scene goes.
    engine::AudioSource& music = *holder.MusicAudioSource();
    engine::AudioSource& effects = *holder.SFXAudioSource();

    click("MusicSliderPlus");
    EXPECT_FLOAT_EQ(music.volume, 0.6f);
    EXPECT_FLOAT_EQ(GlobalData::gMusicVolumeRate, 0.6f);
    click("EffectsSliderMinus");
    EXPECT_FLOAT_EQ(effects.volume, 0.9f);
    EXPECT_FLOAT_EQ(GlobalData::gEffectVolumeRate, 0.9f);
    // The click has already changed the source and the global rate. This single frame is all the
    // audio system gets to pass them on to the mixer.
    frames(1);
    EXPECT_FLOAT_EQ(mixer->volume(music.mixer_source()), 0.6f);
    EXPECT_FLOAT_EQ(mixer->volume(effects.mixer_source()), 0.9f);

    click("BackButton");
    frames(3);
    ASSERT_EQ(world->active_scene_name(), "Main");
    EXPECT_FLOAT_EQ(music.volume, 0.6f);
    click("OptionsButton");
    frames(3);
    // The reopened scene builds new sliders, so these values can only come from the volumes that
    // were kept.
    EXPECT_FLOAT_EQ(find("MusicSlider").get_component<engine::Slider>()->value(), 0.6f);
    EXPECT_FLOAT_EQ(find("EffectsSlider").get_component<engine::Slider>()->value(), 0.9f);
}

// Both click handlers play the shared canvas's click from its start; a scene without the
// effect object stays silent.
TEST_F(Menus, ButtonsClickThroughTheSharedEffect) {
    open("Options", {1280, 720}, true);
    engine::AudioSource& click_sound = *find("ButtonPressedEffect").get_component<engine::AudioSource>();
    EXPECT_FALSE(click_sound.is_playing());
    click("MusicSliderPlus");  // its first action is the click
    EXPECT_TRUE(click_sound.is_playing());
    // Stopped by hand so that the next check can only pass through the second handler.
    click_sound.stop();
    // A bare component on a new object, with nothing wired to it: it has to reach the shared sound
    // by itself.
    auto& other = world->create_object("Clicker").add_component<ButtomPressedAound>();
    other._ButtonPressed();
    EXPECT_TRUE(click_sound.is_playing());

    // Switching the object off gives the same case as a scene without it. Both handlers are called
    // and must simply return.
    find("ButtonPressedEffect").set_active(false);
    click_sound.stop();
    other._ButtonPressed();
    UIEvents::instance->ButtonPressed();
    EXPECT_FALSE(click_sound.is_playing());
}

// ---------------------------------------------------------------------------------------------
// Confirmations

// Each confirmation raises its ad event when it opens; the reset's answers: Yes resets, No only
// says so, any other object only closes, and no object at all changes nothing.
TEST_F(Menus, ConfirmationsRaiseTheirAdEventAndTheResetAnswers) {
    make_world();
    // The fake records every ad event in a static list, which the checks below compare as a whole,
    // so an extra event would fail them too.
    level_test::add_fake_ads(*world);
    ASSERT_TRUE(world->load_scene("Main"));
    frames(2);
    UIEvents::instance->ShowExitConfirmDialog();
    EXPECT_EQ(level_test::FakeAdsManager::events, std::vector<int>{2});  // ON_SHOW_EXIT_DIALOG
    ASSERT_TRUE(world->load_scene("Options"));
    frames(2);
    engine::Object& dialog = find("ResetGameConfirmDialog");
    // Belongs to neither answer; it shows that an unknown object closes the dialog without being
    // taken for a Yes or a No.
    engine::Object& other = world->create_object("Other");
    // The answer buttons can be looked up before the dialog has opened, because it is hidden by
    // scale and not switched off. Yes comes last, after the answers that must leave the data
    // alone.
    const struct {
        const char* answer;
        engine::Object* object;
        const char* logged;  // or null: neither answer's line
        float scale_after;
    } cases[] = {
        {"another object", &other, nullptr, 0.0f},
        {"no", world->find("NoButton"), "Reset Game Confirm Dialog : No button clicked", 0.0f},
        {"nothing", nullptr, nullptr, 1.0f},
        {"yes", world->find("YesButton"), "Game Data has been reset successfully", 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // The list is static and keeps growing, so it is emptied for each case to hold only that
        // case's event.
        level_test::FakeAdsManager::events.clear();
        // After the "nothing" case the dialog is still open, so the "yes" case presses the button
        // over an open dialog; the ad event must be raised then as well.
        click("ResetButton");
        EXPECT_EQ(level_test::FakeAdsManager::events, std::vector<int>{1});  // ON_SHOW_RESET_GAME_DIALOG
        EXPECT_EQ(dialog.local_scale().x, 1.0f);
        engine::LogCapture log;
        UIEvents::instance->ResetGameConfirmDialogEvent(c.object);
        EXPECT_EQ(dialog.local_scale().x, c.scale_after);
        // Both lines are checked in each case, so "yes" also shows that No was not logged. The
        // null test comes first because a std::string cannot be built from a null pointer.
        for (const char* line :
             {"Reset Game Confirm Dialog : No button clicked", "Game Data has been reset successfully"})
            EXPECT_EQ(log.contains(line), c.logged && std::string(c.logged) == line) << line;
    }
}

// ---------------------------------------------------------------------------------------------
// Reset

// What the mission screen and mission 1's level table show, read from their controls.
struct Shown {
    std::string stars;         // mission 1's total
    std::vector<bool> locked;  // missions 1 to 4
    std::string level1_star;   // level 1's first star sprite
    bool level2_locked = false;
};

// Runs the reset once for each way of storing progress, as a reset that clears one kind of storage
// could leave another full.
class ResetMenus : public Menus, public ::testing::WithParamInterface<SerilizationMethod> {
protected:
    /// A fresh world (a new run) whose progress store uses the method under test.
    void run(const char* scene) {
        make_world();
        engine::close_shared_settings();  // a new run opens the store's file again
        ASSERT_TRUE(world->load_scene("Main"));
        frames(2);
        // The DataManager exists once Main has loaded, and the method has to be set before the
        // next load, so that the scene under test reads its progress by that method.
        DataManager::instance->serilizationMethod = GetParam();
        ASSERT_TRUE(world->load_scene(scene));
        frames(3);
    }
    // Goes through the two screens as a player would, starting from any scene, and leaves the
    // world in Levels. A second call therefore loads the mission screen again and reads it afresh.
    Shown shown() {
        Shown out;
        if (world->active_scene_name() != "Missions") {
            EXPECT_TRUE(world->load_scene("Missions"));
            frames(3);
        }
        out.stars = find("Mission-01").find_child("Score/StarsCount")->get_component<engine::Text>()->text;
        for (int m = 1; m <= 4; ++m)  // pages away from the current one are inactive: found by their group
            out.locked.push_back(
                find("Group-0" + std::to_string(m)).child(0)->get_component<Mission>()->isLocked);
        // Mission 1 is open both before and after a reset, so its button leads to the level table
        // either way.
        click("Mission-01");
        frames(3);
        EXPECT_EQ(world->active_scene_name(), "Levels");
        out.level1_star =
            find("Level-1").find_child("Stars/FirstStar")->get_component<engine::Image>()->sprite.name;
        out.level2_locked = find("Level-2").get_component<TableLevel>()->isLocked;
        return out;
    }
};

TEST_P(ResetMenus, YesLeavesOnlyTheFirstMissionOpenAndNoStarsInThisRunAndTheNext) {
    // Where progress is kept depends on the method, so the stored progress and the shared settings
    // are both emptied; otherwise the leftovers of one method's run could reach the next.
    level_test::clear_progress();
    engine::shared_settings().delete_all();
    // Won levels as a player leaves them: 3 and 1 stars, level 3 and mission 2 open.
    run("Missions");
    DataManager& store = *DataManager::instance;
    auto mission1 = DataManager::FindMissionDataById(1, store.filterdMissionsData);
    // Level 1 needs no unlocking, as it is open from the start. The stars give 3 + 1 = 4, the
    // total expected after the restart below.
    mission1->FindLevelDataById(1)->starsNumber = StarsNumber::THREE;
    mission1->FindLevelDataById(2)->isLocked = false;
    mission1->FindLevelDataById(2)->starsNumber = StarsNumber::ONE;
    mission1->FindLevelDataById(3)->isLocked = false;
    DataManager::FindMissionDataById(2, store.filterdMissionsData)->isLocked = false;
    ASSERT_TRUE(store.SaveMissions(store.filterdMissionsData));
    // A new run before reading, so the values shown come from storage and not from the records
    // just edited in memory.
    run("Missions");
    const Shown won = shown();
    // Fatal on purpose: if nothing had been stored, the checks after the reset would pass without
    // proving anything.
    ASSERT_EQ(won.stars, "4 / 150") << "the progress was not stored";
    ASSERT_EQ(won.locked, (std::vector<bool>{false, false, true, true}));

    run("Options");
    click("ResetButton");
    EXPECT_EQ(find("ResetGameConfirmDialog").local_scale().x, 1.0f);
    click("YesButton");
    EXPECT_EQ(find("ResetGameConfirmDialog").local_scale().x, 0.0f);
    // Level 2 locked and an empty first star on level 1 show that the reset reaches the levels
    // too, not just the missions.
    const Shown fresh{"0 / 150", {false, true, true, true}, "star_empty", true};
    for (const char* when : {"this run", "after a restart"}) {
        SCOPED_TRACE(when);
        const Shown now = shown();
        EXPECT_EQ(now.stars, fresh.stars);
        EXPECT_EQ(now.locked, fresh.locked);
        EXPECT_EQ(now.level1_star, fresh.level1_star);
        EXPECT_EQ(now.level2_locked, fresh.level2_locked);
        // Restarts at the end of the pass, so the first pass reads the run in which the reset
        // happened and the second reads what was left in storage.
        run("Main");
    }
}

// Gives each case a readable ending in place of an index. The test library accepts only letters,
// digits and underscores in these names. The last return covers a value outside the enum.
std::string method_name(const ::testing::TestParamInfo<SerilizationMethod>& info) {
    switch (info.param) {
        case SerilizationMethod::BINARY:
            return "Binary";
        case SerilizationMethod::XML:
            return "Xml";
        case SerilizationMethod::SETTINGS_STORE:
            return "SettingsStore";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(EveryStorageMethod, ResetMenus,
                         ::testing::Values(SerilizationMethod::BINARY, SerilizationMethod::XML,
                                           SerilizationMethod::SETTINGS_STORE),
                         method_name);

// ---------------------------------------------------------------------------------------------
// Stepper

struct StepperCase {
    // The value after one more step up; marks is the number of marks then shown.
    float value;
    int marks;
};

TEST_F(Menus, StepperMarksFillTheCentredRowFromTheLeft) {
    make_world();
    engine::Object& canvas = world->create_object("Canvas");
    canvas.add_component<engine::Canvas>();
    engine::Object& track = world->create_object("Track", &canvas);
    // The row is measured on this track: seven marks of 40 take 280 of the 300, which leaves 10 at
    // each side. The first centre is at 10 + 20 = 30 and the seventh at 30 + 6 * 40 = 270.
    track.add_component<engine::UiRect>().set_size({300, 40});
    engine::Object& panel = world->create_object("Marks", &track);
    panel.add_component<engine::UiRect>();
    auto& stepper = world->create_object("Stepper", &canvas).add_component<StepperButtons>();
    stepper.panel = &panel;
    stepper.stepperView.name = "StepperMark";  // 40 wide: 7 places in 300
    // Steps a frame before counting, because the marks of the previous value are still there until
    // then: going from three marks to four would otherwise count seven.
    auto mark_xs = [&] {
        frames(1);  // old marks go at the end of the frame
        std::vector<float> xs;
        for (engine::Object* m : panel.children()) xs.push_back(m->local_position().x);
        return xs;
    };
    // The count is value times seven, cut down to a whole number: 0.5 * 7 = 3.5 gives three marks.
    stepper.value = 0.5f;
    stepper.updateValue();
    EXPECT_EQ(mark_xs(), (std::vector<float>{30, 70, 110}));

    // Starts from 0.5 and goes up by 0.1. At 0.7 the product is 4.9 and still gives four marks, so
    // rounding to nearest would fail here. The last entry repeats because the value stops at 1.
    const StepperCase steps[] = {{0.6f, 4}, {0.7f, 4}, {0.8f, 5}, {0.9f, 6}, {1.0f, 7}, {1.0f, 7}};
    for (const StepperCase& c : steps) {
        stepper.Increase();
        EXPECT_NEAR(stepper.value, c.value, 1e-5f);
        EXPECT_EQ(mark_xs().size(), static_cast<std::size_t>(c.marks)) << c.value;
    }
    EXPECT_EQ(mark_xs().back(), 270.0f);
    // Ten steps lead from 1 to 0 and two more push against the stop. The value is then compared
    // exactly, so the rounding error of the repeated steps must not remain.
    for (int i = 0; i < 12; ++i) stepper.Decrease();
    EXPECT_EQ(stepper.value, 0.0f);
    EXPECT_TRUE(mark_xs().empty());

    stepper.value = 1.0f;
    // The row is already empty and a value of 1 would fill all seven places, so an empty row shows
    // that nothing was built.
    stepper.panel.reset();
    stepper.updateValue();  // no container: nothing at all
    EXPECT_TRUE(mark_xs().empty());
}

// ---------------------------------------------------------------------------------------------
// Animated dialogs

// A caller, a dialog with three stars below it, and a close button bound to the dialog.
constexpr const char* kDialogScene = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Caller", "components": [{"type": "UiRect"}, {"type": "DialogCall"}], "children": [
      {"name": "Clear", "active": false, "components": [
         {"type": "UiRect"}, {"type": "AnimatorComponent", "controller": "DialogController", "skeleton": "ui"},
         {"type": "ClearDialogInit", "stars": 2}], "children": [
        {"name": "Stars", "components": [{"type": "UiRect"}, {"type": "StarsModule"}], "children": [
          {"name": "S1", "components": [{"type": "UiRect"}, {"type": "SwitchBlock", "stateOn": "Canvas/Caller/Clear/Stars/S1/On"}],
           "children": [{"name": "On", "components": [{"type": "UiRect"}]}]},
          {"name": "S2", "components": [{"type": "UiRect"}, {"type": "SwitchBlock", "stateOn": "Canvas/Caller/Clear/Stars/S2/On"}],
           "children": [{"name": "On", "components": [{"type": "UiRect"}]}]},
          {"name": "S3", "components": [{"type": "UiRect"}, {"type": "SwitchBlock", "stateOn": "Canvas/Caller/Clear/Stars/S3/On"}],
           "children": [{"name": "On", "components": [{"type": "UiRect"}]}]}]},
        {"name": "Close", "components": [{"type": "UiRect"}, {"type": "Image"},
           {"type": "Button", "onClick": [{"target": "Canvas/Caller/Clear", "operation": "Close"}]},
           {"type": "CloseButton", "dialog": "Canvas/Caller/Clear"}]}]}]},
    {"name": "Plain", "components": [
       {"type": "UiRect"}, {"type": "AnimatorComponent", "controller": "DialogController", "skeleton": "ui"},
       {"type": "Dialog", "dialogRoot": "Canvas/PlainRoot"}]},
    {"name": "PlainRoot", "active": false, "components": [{"type": "UiRect"}]}]}]})";

// Builds the scene above from text in a world of its own and keeps a pointer to its closed dialog,
// which is valid as long as that world.
struct Dialogs : Menus {
    void SetUp() override {
        // Overriding SetUp replaces the base version, so it has to be called here; it registers
        // the types that the scene text names.
        Menus::SetUp();
        make_world();
        std::vector<engine::ContentError> errors;
        auto roots = level_test::shared_library().build_from_text(*world, kDialogScene, "scenes/Dialogs.json",
                                                                  false, errors);
        // Each content error becomes a failure of its own, so a mistake in the scene text is named
        // before the checks that depend on it.
        for (const auto& e : errors) ADD_FAILURE() << e.to_string();
        // Construction is completed root by root before the first frame runs.
        for (engine::Object* r : roots) world->finish_construction(*r);
        frames(1);
        clear = find("Caller").get_component_in_children<ClearDialogInit>(true);  // closed: inactive
    }
    // One entry for each star in order. The blocks are looked up with inactive ones included, so
    // the list has three entries even while the dialog is closed.
    std::vector<bool> lit() const {
        std::vector<bool> out;
        for (SwitchBlock* b : clear->object().get_components_in_children<SwitchBlock>(true))
            out.push_back(b->stateOn->active_self());
        return out;
    }
    engine::AnimatorComponent& animator() const {
        return *clear->object().get_component<engine::AnimatorComponent>();
    }
    // Rounds to the nearest whole frame by adding a half before the cut. With frames of 1/60 s,
    // 0.2 s would be 12.5 cut to 12.
    void seconds(float s) { frames(static_cast<int>(s / kFrame + 0.5f)); }
    ClearDialogInit* clear = nullptr;
};

TEST_F(Dialogs, TheStarsLightOnlyOnceTheOpenAnimationHasEnded) {
    ASSERT_NE(clear, nullptr);
    find("Caller").get_component<DialogCall>()->Open();
    EXPECT_TRUE(clear->object().active_self());
    // The dialog counts as open from the call itself, while the animation still has to run.
    EXPECT_TRUE(clear->isOpened());
    EXPECT_EQ(lit(), (std::vector<bool>{false, false, false}));
    // 0.2 s lies inside the 0.35 s clip and the further 0.3 s ends at 0.5 s, past it, so the two
    // checks fall on either side of its end.
    seconds(0.2f);
    EXPECT_TRUE(animator().enabled());
    EXPECT_EQ(lit(), (std::vector<bool>{false, false, false}));
    seconds(0.3f);  // the open clip lasts 0.35 s
    EXPECT_FALSE(animator().enabled());
    // Two of three, from the stars value of 2 in the scene text.
    EXPECT_EQ(lit(), (std::vector<bool>{true, true, false}));
    EXPECT_FLOAT_EQ(clear->object().local_scale().x, 1.0f);

    // A second open neither restarts the animation nor darkens the stars.
    find("Caller").get_component<DialogCall>()->Open();
    EXPECT_FALSE(animator().enabled());
    EXPECT_EQ(lit(), (std::vector<bool>{true, true, false}));
}

TEST_F(Dialogs, CloseRunsTheHideAnimationOnceThenDeactivates) {
    find("Caller").get_component<DialogCall>()->Open();
    seconds(0.5f);
    find("Close").get_component<engine::Button>()->click();
    // The state changes with the click, but the object stays active until the hide animation has
    // ended.
    EXPECT_FALSE(clear->isOpened());
    EXPECT_TRUE(animator().enabled());
    EXPECT_EQ(animator().current_state_name(), "dialog_hide");
    seconds(0.1f);
    // No frame runs between the two readings, so the time can differ only if the second Close
    // starts the clip again.
    const float into = animator().normalised_time();
    clear->Close();  // closing again does not restart the hide
    EXPECT_EQ(animator().normalised_time(), into);
    seconds(0.5f);
    EXPECT_FALSE(clear->object().active_self());
    EXPECT_FALSE(animator().enabled());

    clear->Close();  // closed: nothing, not even the controller
    EXPECT_FALSE(animator().enabled());
    clear->Open();  // and it opens again, dark first
    EXPECT_TRUE(clear->object().active_self());
    EXPECT_EQ(lit(), (std::vector<bool>{false, false, false}));
    // Runs past the open clip once more, so the stars must light a second time and not only on the
    // first opening.
    seconds(0.5f);
    EXPECT_EQ(lit(), (std::vector<bool>{true, true, false}));
}

// The testbed scene's buttons: the caller opens the dialog, its close button closes it.
TEST_F(Menus, TheDialogsTestbedOpensAndClosesByItsButtons) {
    open("DialogsTestbed");
    click("OpenDialogButton");
    // Enough frames for the animation to end, since the stars light only after it.
    frames(40);
    auto* dialog = find("ClearDialog").get_component<ClearDialogInit>();
    EXPECT_TRUE(dialog->isOpened());
    int lit = 0;
    // Inactive blocks are left out here, which is fine with the dialog open: an unlit star still
    // has an active block, and only its lit part is off.
    for (SwitchBlock* b : dialog->object().get_components_in_children<SwitchBlock>())
        lit += b->stateOn->active_self();
    EXPECT_EQ(lit, 2);
    EXPECT_EQ(find("CloseDialogButton").get_component<CloseButton>()->dialog.get(), dialog);
    click("CloseDialogButton");
    frames(40);
    // The pointer is still good, because closing switches the dialog off without destroying it.
    // The lookup by name below returns null for the same reason.
    EXPECT_FALSE(dialog->object().active_self());
    EXPECT_EQ(world->find("ClearDialog"), nullptr);
}

TEST_F(Dialogs, ADialogWithARootShowsAndHidesThatRoot) {
    Dialog& plain = *find("Plain").get_component<Dialog>();
    // The root starts inactive, so it is reached through its parent and not by a lookup from the
    // world.
    engine::Object& root = *find("Canvas").find_child("PlainRoot");
    plain.Open();
    EXPECT_TRUE(root.active_self());
    // Lets the open animation finish, so that Close starts from a fully opened dialog.
    seconds(0.5f);
    EXPECT_TRUE(find("Plain").active_self());
    plain.Close();
    seconds(0.5f);
    EXPECT_FALSE(root.active_self());
    EXPECT_TRUE(find("Plain").active_self());  // only the root goes
}

}  // namespace
