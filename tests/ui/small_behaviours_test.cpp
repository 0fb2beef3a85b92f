// The small interface behaviours, each on a bare object in a world of its own.
#include <gtest/gtest.h>

#include "app/runtime/runtime.h"
#include "ui/CoinsAmount.h"
#include "ui/EscapeEvent.h"
#include "ui/Filler.h"
#include "ui/ImageColorAnimation.h"
#include "ui/SingletonManager.h"
#include "ui/SliderButtons.h"
#include "ui/StarsModule.h"
#include "ui/SwitchBlock.h"
#include "ui/UIEvents.h"

namespace {

// Checks small interface components one at a time, plus the exit dialog in the loaded Main scene.
// Google Test builds a fresh fixture for each test, so SetUp gives each one its own silent runtime
// and a canvas. Tests hang objects under that canvas with ui_object, set component fields
// directly, then either call a method and look at once or advance time through rt. The frame
// lengths are passed in, so timed effects are checked at chosen moments and not against the wall
// clock.
struct SmallBehaviours : ::testing::Test {
    void SetUp() override {
        engine::set_log_console(false);
        register_all_types();
        RuntimeDef def;
        def.audio = false;
        rt = std::make_unique<GameRuntime>(def);
        canvas = &rt->world().create_object("Canvas");
        canvas->add_component<engine::Canvas>();
    }
    // Without a parent the object goes under the canvas; passing one builds nested rows such as a
    // star with its On and Off children.
    engine::Object& ui_object(const char* name, engine::Object* parent = nullptr) {
        engine::Object& o = rt->world().create_object(name, parent ? parent : canvas);
        o.add_component<engine::UiRect>();
        return o;
    }
    void frames(int n, float dt) { rt->run_frames(n, dt); }
    std::unique_ptr<GameRuntime> rt;
    engine::Object* canvas = nullptr;
};

TEST_F(SmallBehaviours, CoinsAmountCountsFastThenLands) {
    engine::Object& o = ui_object("Coins");
    auto& label = o.add_component<engine::Text>();
    auto& coins = o.add_component<CoinsAmount>();
    coins.label = &label;
    coins.amount = 100;
    std::vector<std::string> shown;
    // The cap of 60 frames ends the loop even if the count never reaches 100, so a stuck counter
    // fails the checks below and does not hang.
    for (int i = 0; i < 60 && coins._currentAmount != 100; ++i) {
        frames(1, 0.1f);
        shown.push_back(label.text);
    }
    // Guards the indexing that follows: shown[2] and shown[size - 2] need at least three entries.
    ASSERT_GE(shown.size(), 3u);
    // The figures fit a fifth of the remaining gap per 0.1 s frame: 100 / 5 gives 20, 80 / 5 adds
    // 16 for 36, and 64 / 5 adds 12.8, shown as 49.
    EXPECT_EQ(shown[0], "20");
    EXPECT_EQ(shown[1], "36");
    EXPECT_EQ(shown[2], "49");
    EXPECT_EQ(shown[shown.size() - 2], "99");
    EXPECT_EQ(shown.back(), "100");
}

TEST_F(SmallBehaviours, ImageColorAnimationStartsDarkAndWaitsFourSeconds) {
    engine::Object& o = ui_object("Glow");
    auto& image = o.add_component<engine::Image>();
    o.add_component<ImageColorAnimation>();
    frames(1, 0.1f);
    EXPECT_FLOAT_EQ(image.colour.r, 0.2f);
    frames(38, 0.1f);  // 3.9 s
    EXPECT_FLOAT_EQ(image.colour.r, 0.2f);
    // Three more frames bring the total to 4.2 s, just past the wait, so red has begun to rise and
    // alpha to fall.
    frames(3, 0.1f);
    EXPECT_GT(image.colour.r, 0.2f);
    EXPECT_LT(image.colour.a, 1.0f);
}

TEST_F(SmallBehaviours, StarsLightTheFirstBlocksAndTheFillerPassesOnlyWhatItReached) {
    engine::Object& row = ui_object("Stars");
    auto& module = row.add_component<StarsModule>();
    std::vector<SwitchBlock*> blocks;
    for (int i = 0; i < 3; ++i) {
        engine::Object& star = ui_object(("Star" + std::to_string(i)).c_str(), &row);
        auto& block = star.add_component<SwitchBlock>();
        block.stateOn = &ui_object("On", &star);
        block.stateOff = &ui_object("Off", &star);
        blocks.push_back(&block);
    }
    // Two of three stars: indices 0 and 1 light up and index 2 shows its off object.
    module.Show(2);
    EXPECT_TRUE(blocks[1]->stateOn->active_self());
    EXPECT_FALSE(blocks[1]->stateOff->active_self());
    EXPECT_TRUE(blocks[2]->stateOff->active_self());
    module.Show(7);  // more than the row holds: all of it
    EXPECT_TRUE(blocks[2]->stateOn->active_self());
    module.Hide();
    for (SwitchBlock* b : blocks) EXPECT_FALSE(b->stateOn->active_self());

    auto& filler = row.add_component<Filler>();
    filler.minWidth = 10;
    filler.maxWidth = 110;
    filler.fillerImage = &ui_object("Bar", &row);
    filler.size = 0.5f;
    // Two seconds in 120 steps give the fill time to move towards 0.5.
    frames(120, 1.0f / 60.0f);
    // This is the component's own enabled flag, separate from the On and Off objects checked
    // above.
    EXPECT_TRUE(blocks[0]->enabled());
    EXPECT_FALSE(blocks[1]->enabled());
    EXPECT_FALSE(blocks[2]->enabled());
    // The width is compared with _currentSize, not the target size, so the check holds wherever
    // the fill has got to: 10 + (110 - 10) * 0.5 would be 60.
    EXPECT_NEAR(filler.fillerImage->get_component<engine::UiRect>()->size().x, 10 + 100 * filler._currentSize,
                0.01f);
}

TEST_F(SmallBehaviours, SharedObjectsAreMadeOnceAndAnEmptyBackKeyDoesNothing) {
    engine::Object& m = rt->world().create_object("Singletons");
    auto& singletons = m.add_component<SingletonManager>();
    // The second entry is an empty reference, which InitValues has to pass over.
    singletons.values = {engine::TemplateRef{"DataManager"}, engine::TemplateRef{}};
    singletons.InitValues();
    // The repeated call must find the object already made; the count over the world's roots below
    // stays at 1.
    singletons.InitValues();
    int stores = 0;
    for (engine::Object* r : rt->world().roots()) stores += r->name() == "DataManager";
    EXPECT_EQ(stores, 1);

    // The component keeps its default fields, so Escape has no action to carry out: neither a quit
    // nor a scene load may follow.
    rt->world().create_object("Back").add_component<EscapeEvent>();
    rt->input().push(engine::InputEvent::key_down(engine::Key::escape));
    frames(2, 1.0f / 60.0f);
    EXPECT_FALSE(rt->world().quit_requested());
    EXPECT_FALSE(rt->world().has_pending_load());
}

TEST_F(SmallBehaviours, SliderStepsStopAtTheEnds) {
    engine::Object& o = ui_object("Volume");
    auto& slider = o.add_component<engine::Slider>();
    auto& steps = o.add_component<SliderButtons>();
    slider.set_value(0.95f);
    // A step is 0.1, so 0.95 would become 1.05 and is held at 1; likewise 0.05 would become -0.05
    // and is held at 0.
    steps.Increase();
    EXPECT_FLOAT_EQ(slider.value(), 1.0f);
    slider.set_value(0.05f);
    steps.Decrease();
    EXPECT_FLOAT_EQ(slider.value(), 0.0f);
    steps.Increase();
    EXPECT_FLOAT_EQ(slider.value(), 0.1f);
}

// Yes quits a second later, No only logs, any other object only closes the dialog.
TEST_F(SmallBehaviours, ExitConfirmationAnswers) {
    // UIEvents::instance and the dialog are used only after this load and two frames; a failed
    // load ends the test before they are dereferenced.
    ASSERT_TRUE(rt->load("Main"));
    rt->run_frames(2);
    UIEvents& events = *UIEvents::instance;
    engine::Object& dialog = *rt->world().find("ExitConfirmDialog");
    engine::Object& other = rt->world().create_object("Other");
    for (engine::Object* answer : {&other, rt->world().find("NoButton")}) {
        events.ShowExitConfirmDialog();
        // The dialog is shown and hidden by its scale: 1 is open, 0 is closed.
        EXPECT_EQ(dialog.local_scale().x, 1.0f);
        events.ExitConfirmDialogEvent(answer);
        EXPECT_EQ(dialog.local_scale().x, 0.0f);
    }
    events.ShowExitConfirmDialog();
    // A null answer is ignored and leaves the dialog open, unlike an unrelated object, which
    // closes it.
    events.ExitConfirmDialogEvent(nullptr);  // nothing at all
    EXPECT_EQ(dialog.local_scale().x, 1.0f);
    events.ExitConfirmDialogEvent(rt->world().find("YesButton"));
    EXPECT_EQ(dialog.local_scale().x, 0.0f);
    // 50 frames are about 0.83 s, before the delayed quit; 15 more make about 1.08 s, just after
    // it.
    rt->run_frames(50, 1.0f / 60.0f);
    EXPECT_FALSE(rt->world().quit_requested());
    rt->run_frames(15, 1.0f / 60.0f);
    EXPECT_TRUE(rt->world().quit_requested());
}

}  // namespace
