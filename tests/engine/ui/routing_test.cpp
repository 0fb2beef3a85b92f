// Pointer routing, buttons, sliders and the scroll view.
#include "ui_fixture.h"

using namespace engine;
using engine::testing::expect_box;
using engine::testing::UiFixture;

namespace {

using Journal = std::vector<std::string>;

TEST_F(UiFixture, TopmostRaycastTargetTakesThePress) {
    button("A", {0, 0}, {200, 200});
    button("B", {100, 100}, {200, 200});  // later sibling: drawn on top
    tap({150, 150});
    EXPECT_EQ(journal, (Journal{"B.press", "B.release", "B.click"}));
    journal.clear();

    // A graphic that is not a raycast target lets the touch through; a label on a button
    // passes its touch up to the button.
    box("Glass", {0, 0}, {400, 400}).object().add_component<Image>().raycast_target = false;
    UiRect& label = box("Label", {0, 0}, {50, 50}, world.find("A"));
    label.object().add_component<Text>().raycast_target = true;
    tap({150, 150});
    tap({20, 20});
    EXPECT_EQ(journal, (Journal{"B.press", "B.release", "B.click", "A.press", "A.release", "A.click"}));
    journal.clear();

    // Inactive controls are not there.
    world.find("B")->set_active(false);
    tap({150, 150});
    EXPECT_EQ(journal, (Journal{"A.press", "A.release", "A.click"}));
    EXPECT_EQ(ui_hit_test(world, {1000, 1000}), nullptr);
}

TEST_F(UiFixture, ControlAboveTheFullScreenAimButtonTakesTheTouch) {
    Button& aim = button("BigAimButton", {0, 0}, {1, 1});
    aim.object().get_component<UiRect>()->set_size({1920, 1080});
    UiRect& knob = box("JoystickCnob", {200, 200}, {80, 80});
    knob.object().add_component<Image>();
    recorder(knob.object());

    // Finger 1 drags the knob; finger 2 aims elsewhere at the same time.
    down({240, 240}, 1);
    move({270, 240}, 1);
    move({300, 250}, 1);
    down({1200, 600}, 2);
    move({1250, 620}, 2);
    up({300, 250}, 1);
    EXPECT_EQ(journal, (Journal{"JoystickCnob.down", "JoystickCnob.begin", "JoystickCnob.drag",
                                "JoystickCnob.drag", "BigAimButton.press", "JoystickCnob.up",
                                "JoystickCnob.end"}));  // lifted off the knob: no click
    journal.clear();
    EXPECT_EQ(ui->pressed_object(2), &aim.object());
    up({1250, 620}, 2);  // a drag far from the press still releases (and clicks) the aim
    EXPECT_EQ(journal, (Journal{"BigAimButton.release", "BigAimButton.click"}));
    EXPECT_EQ(ui->pointer_count(), 0);
}

TEST_F(UiFixture, ClickOnlyWhenReleasedOverTheSameControl) {
    button("A", {0, 0}, {100, 100});
    button("B", {200, 0}, {100, 100});
    down({50, 50});
    move({250, 50});
    up({250, 50});
    down({50, 50});
    up({1000, 1000});  // over nothing
    EXPECT_EQ(journal, (Journal{"A.press", "A.release", "A.press", "A.release"}));
    journal.clear();
    down({50, 50});
    move({80, 80});
    up({80, 80});
    EXPECT_EQ(journal, (Journal{"A.press", "A.release", "A.click"}));
    journal.clear();
    // A cancelled pointer (focus lost) releases without a click.
    down({50, 50});
    ui->release_all();
    EXPECT_EQ(journal, (Journal{"A.press", "A.release"}));
}

TEST_F(UiFixture, NotInteractableIgnoresTouchesButStillBlocks) {
    button("Aim", {0, 0}, {1920, 1080});
    Button& bypass = button("Bypass", {100, 100}, {200, 100});
    bypass.interactable = false;
    tap({150, 150});
    bypass.click();
    EXPECT_TRUE(journal.empty());  // neither the button nor the control under it reacts

    // A press that already fired keeps its release when the button turns off meanwhile.
    bypass.interactable = true;
    down({150, 150});
    bypass.interactable = false;
    up({150, 150});
    EXPECT_EQ(journal, (Journal{"Bypass.press", "Bypass.release"}));
    journal.clear();
    bypass.interactable = true;
    bypass.click();
    EXPECT_EQ(journal, (Journal{"Bypass.click"}));
}

TEST_F(UiFixture, SeveralPointersHoldOneButton) {
    Button& b = button("Aim", {0, 0}, {1920, 1080});
    down({100, 100}, 7);
    down({900, 500}, 8);
    EXPECT_TRUE(b.is_pressed());
    up({100, 100}, 7);
    EXPECT_EQ(journal, (Journal{"Aim.press", "Aim.click"}));
    up({900, 500}, 8);
    EXPECT_EQ(journal, (Journal{"Aim.press", "Aim.click", "Aim.release", "Aim.click"}));
    EXPECT_FALSE(b.is_pressed());
    // A second "down" of the same id without its lift closes the first press.
    down({100, 100}, 3);
    down({100, 100}, 3);
    up({100, 100}, 3);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "Aim.release"), 3);
}

// ---------------------------------------------------------------------------------------------
// Slider

struct SliderCase {
    float min, max;
    bool whole;
    float input, expected;
    friend void PrintTo(const SliderCase& c, std::ostream* os) {
        *os << (c.whole ? "whole " : "") << c.min << " to " << c.max << " set "
            << (c.input < 0 ? "minus " : "") << std::abs(c.input);
    }
};

class SliderValues : public UiFixture, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(SliderValues, ClampedToRangeAndWholeNumbers) {
    const SliderCase& c = GetParam();
    auto& s = box("S", {0, 0}, {100, 20}).object().add_component<Slider>();
    s.set_min_value(c.min);
    s.set_max_value(c.max);
    s.set_whole_numbers(c.whole);
    s.set_value(c.input);
    EXPECT_FLOAT_EQ(s.value(), c.expected) << c.min << ".." << c.max << " <- " << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Ui, SliderValues,
    ::testing::Values(SliderCase{0, 1, false, 0.5f, 0.5f}, SliderCase{0, 1, false, 1.7f, 1.0f},
                      SliderCase{0, 1, false, -3.0f, 0.0f}, SliderCase{0, 10, true, 3.4f, 3.0f},
                      SliderCase{0, 10, true, 3.6f, 4.0f}, SliderCase{0, 10, true, 12.0f, 10.0f},
                      SliderCase{0.5f, 2.5f, true, 2.4f, 2.0f}, SliderCase{1, 0, false, 2.0f, 1.0f},
                      SliderCase{5, 5, false, 3.0f, 5.0f}),
    [](const auto& info) { return engine::testing::case_name(::testing::PrintToString(info.param)); });

TEST_F(UiFixture, SliderReportsChangesAndFollowsThePointer) {
    UiRect& track = box("Volume", {100, 100}, {200, 20});
    track.object().add_component<Image>();
    auto& s = track.object().add_component<Slider>();
    UiRect& fill = rect("Fill", {0, 0}, {0, 1}, {0, .5f}, {0, 0}, {0, 0}, &track.object());
    UiRect& handle = rect("Handle", {0, 0}, {0, 1}, {.5f, .5f}, {0, 0}, {10, 0}, &track.object());
    s.fill_rect = &fill;
    s.handle_rect = &handle;
    std::vector<float> seen;
    s.value_changed_listeners.push_back([&](float v) { seen.push_back(v); });

    s.set_value(0.5f);
    s.set_value(0.5f);  // no change, no report
    s.set_value_without_notify(0.2f);
    EXPECT_EQ(seen, (std::vector<float>{0.5f}));
    EXPECT_FLOAT_EQ(fill.anchor_max().x, 0.2f);
    EXPECT_FLOAT_EQ(handle.anchor_min().x, 0.2f);

    down({150, 110});  // a quarter along the track
    EXPECT_FLOAT_EQ(s.value(), 0.25f);
    move({400, 110});  // past the end: clamped
    up({400, 110});
    EXPECT_FLOAT_EQ(s.value(), 1.0f);
    expect_box(handle.screen_rect(), {295, 100}, {305, 120});

    s.set_max_value(10);
    s.set_whole_numbers(true);
    tap({163, 110});  // 31.5 % of 10
    EXPECT_FLOAT_EQ(s.value(), 3.0f);
    s.set_max_value(2);  // shrinking the range clamps and reports
    EXPECT_FLOAT_EQ(s.value(), 2.0f);
    s.direction = SliderDirection::right_to_left;
    s.set_whole_numbers(false);
    tap({150, 110});
    EXPECT_FLOAT_EQ(s.value(), 1.5f);
    EXPECT_EQ(seen.back(), 1.5f);

    LogCapture log;
    s.set_value(std::nanf(""));
    EXPECT_FLOAT_EQ(s.value(), 1.5f);
    EXPECT_EQ(log.entries().size(), 1u);
    s.interactable = false;
    tap({290, 110});
    EXPECT_FLOAT_EQ(s.value(), 1.5f);
}

// ---------------------------------------------------------------------------------------------
// Scroll view

struct ScrollFixture : UiFixture {
    void SetUp() override {
        UiFixture::SetUp();
        UiRect& v = box("View", {100, 100}, {400, 200});
        v.object().add_component<Image>();
        view = &v.object().add_component<ScrollView>();
        content = &box("Content", {0, 0}, {1200, 200}, &v.object());
        view->content = content;
        view->vertical = false;
        view->drag_begin_listeners.push_back([this](const PointerEvent&) { journal.push_back("begin"); });
        view->drag_end_listeners.push_back([this](const PointerEvent&) { journal.push_back("end"); });
        world.step_frame(kFrame);
    }
    /// Drags from x0 by dx per frame for `frames` frames, then lifts.
    void fling(float x0, float dx, int frames) {
        down({x0, 200});
        for (int i = 1; i <= frames; ++i) {
            move({x0 + dx * i, 200});
            world.step_frame(kFrame);
        }
        up({x0 + dx * frames, 200});
    }
    float x() const { return content->anchored_position().x; }
    std::string find_press_target(float at_x) {
        Object* hit = ui_hit_test(world, {at_x, 200});
        return hit ? hit->name() : "";
    }
    ScrollView* view = nullptr;
    UiRect* content = nullptr;
};

TEST_F(ScrollFixture, DragThenInertiaDecaysAndSpringsBackToTheEnd) {
    fling(450, -40, 10);
    // The drag starts once past the threshold, at the first move: 9 moves of 40 follow.
    EXPECT_FLOAT_EQ(x(), -360.0f);
    EXPECT_EQ(journal, (Journal{"begin", "end"}));
    EXPECT_LT(view->velocity().x, -1000.0f);

    float last_x = x(), last_speed = std::abs(view->velocity().x);
    for (int i = 0; i < 5; ++i) {  // coasting on
        world.step_frame(kFrame);
        EXPECT_LT(x(), last_x);
        EXPECT_LT(std::abs(view->velocity().x), last_speed);
        last_x = x();
        last_speed = std::abs(view->velocity().x);
    }
    float furthest = x();
    for (int i = 0; i < 300; ++i) {
        world.step_frame(kFrame);
        furthest = std::min(furthest, x());
    }
    EXPECT_LT(furthest, -800.0f);     // it overshot the end ...
    EXPECT_NEAR(x(), -800.0f, 0.5f);  // ... and sprang back to rest there
    EXPECT_EQ(view->velocity(), glm::vec2(0.0f));
    EXPECT_NEAR(view->normalized_position().x, 1.0f, 1e-3f);
    view->set_normalized_position({0.5f, 0});
    EXPECT_NEAR(x(), -400.0f, 1e-3f);
}

TEST_F(ScrollFixture, ClampedNeverLeavesTheBoundsAndElasticStretchesBack) {
    view->movement = ScrollMovement::clamped;
    fling(450, -40, 10);
    for (int i = 0; i < 300; ++i) {
        world.step_frame(kFrame);
        ASSERT_GE(x(), -800.0f - 1e-3f);
        ASSERT_LE(x(), 0.0f);
    }
    EXPECT_NEAR(x(), -800.0f, 1e-3f);
    view->stop_movement();

    // Elastic: dragged past the start it gives less than the pointer moved, then returns.
    view->movement = ScrollMovement::elastic;
    view->set_normalized_position({0, 0});
    fling(150, 40, 6);
    EXPECT_GT(x(), 0.0f);
    EXPECT_LT(x(), 200.0f);
    for (int i = 0; i < 300; ++i) world.step_frame(kFrame);
    EXPECT_NEAR(x(), 0.0f, 0.5f);
}

TEST_F(ScrollFixture, ButtonsInsideTheContentClickOnTapNotOnDrag) {
    button("Level-1", {10, 10}, {300, 100}, &content->object());
    button("Level-8", {700, 10}, {100, 100}, &content->object());
    tap({150, 150});
    EXPECT_EQ(journal, (Journal{"Level-1.press", "Level-1.release", "Level-1.click"}));
    journal.clear();
    // A drag that starts on a button scrolls the view; the button gets its release, no click,
    // though the content carried the button along under the finger.
    fling(400, -30, 4);
    ASSERT_EQ(find_press_target(280), "Level-1");
    EXPECT_EQ(journal, (Journal{"Level-1.press", "begin", "Level-1.release", "end"}));
    journal.clear();
    // Content outside the viewport is clipped: it neither draws nor takes touches there.
    view->stop_movement();
    view->set_normalized_position({0, 0});
    tap({850, 150});
    EXPECT_TRUE(journal.empty());
    for (const UiDrawItem& item : build_ui_draw_list(world))
        if (item.object_id == world.find("Level-8")->id()) FAIL() << "clipped button drawn";
}

}  // namespace
