/*
 * Feeds raw pointer and key events into Input and checks the per-frame state it derives: touches
 * with phases, the primary pointer, mouse axes, keys and named axes. Events are pushed into a
 * queue, and begin_frame turns them into the state that the queries then read until the next
 * begin_frame. An up that follows its down in the same batch is held for the following frame, so
 * that a press and its release are each visible for one frame. Axis values describe movement
 * within one frame and fall back to zero without new movement.
 */
#include "engine/input/input.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/log.h"

namespace engine {
namespace {

// With the reference height at zero the screen size plays no part, so movement is multiplied by
// scale alone: at 1.0, a 10 pixel move reads as 10.
InputDef plain_scale(float scale) {
    InputDef s;
    s.pointer_axis_scale = scale;
    s.reference_height = 0.0f;
    return s;
}

// One finger's life, frame by frame.
TEST(InputTouch, PhasesAcrossFrames) {
    // The events are pushed before begin_frame; the other fields are the state expected after it.
    struct Step {
        std::vector<InputEvent> events;
        int count;
        TouchPhase phase;
        glm::vec2 position;
        glm::vec2 delta;
        bool held, pressed, released;
    };
    // The steps share one Input and depend on their order. Two moves in one frame merge into a
    // single delta, from (10, 10) to (15, 12), which is (5, 2). A move to the position already
    // held counts as stationary, and an up at a new position still carries its movement, (5, 0).
    const std::vector<Step> steps = {
        {{InputEvent::down({10, 10})}, 1, TouchPhase::began, {10, 10}, {0, 0}, true, true, false},
        {{}, 1, TouchPhase::stationary, {10, 10}, {0, 0}, true, false, false},
        {{InputEvent::move({12, 11}), InputEvent::move({15, 12})},
         1,
         TouchPhase::moved,
         {15, 12},
         {5, 2},
         true,
         false,
         false},
        {{InputEvent::move({15, 12})}, 1, TouchPhase::stationary, {15, 12}, {0, 0}, true, false, false},
        {{InputEvent::up({20, 12})}, 1, TouchPhase::ended, {20, 12}, {5, 0}, false, false, true},
    };
    Input input;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Step& s = steps[i];
        for (const auto& e : s.events) input.push(e);
        input.begin_frame();
        ASSERT_EQ(input.touch_count(), s.count);
        Touch t = input.touch(0);
        EXPECT_EQ(t.phase, s.phase);
        EXPECT_EQ(t.position, s.position);
        EXPECT_EQ(t.delta, s.delta);
        EXPECT_EQ(input.pointer_held(), s.held);
        EXPECT_EQ(input.pointer_pressed(), s.pressed);
        EXPECT_EQ(input.pointer_released(), s.released);
    }
    // An ended touch is listed for one frame only, but the pointer keeps its last position
    // afterwards.
    input.begin_frame();
    EXPECT_EQ(input.touch_count(), 0);
    EXPECT_FALSE(input.pointer_released());
    EXPECT_EQ(input.pointer_position(), glm::vec2(20, 12));
}

TEST(InputTouch, TapInsideOneFrameIsSpreadOverTwo) {
    Input input;
    input.push(InputEvent::down({5, 5}));
    input.push(InputEvent::move({6, 5}));
    input.push(InputEvent::up({7, 5}));
    // The down and the move are taken together, so the touch begins at (6, 5). The up stays
    // queued, otherwise the touch would begin and end unseen.
    input.begin_frame();
    ASSERT_EQ(input.touch_count(), 1);
    EXPECT_EQ(input.touch(0).phase, TouchPhase::began);
    EXPECT_EQ(input.touch(0).position, glm::vec2(6, 5));
    EXPECT_TRUE(input.pointer_pressed());
    // Nothing new was pushed; this frame consumes the up left over from the last one.
    input.begin_frame();
    ASSERT_EQ(input.touch_count(), 1);
    EXPECT_EQ(input.touch(0).phase, TouchPhase::ended);
    EXPECT_EQ(input.touch(0).position, glm::vec2(7, 5));
    EXPECT_TRUE(input.pointer_released());
    input.begin_frame();
    EXPECT_EQ(input.touch_count(), 0);
}

TEST(InputTouch, FingerTouchingAgainInTheFrameItLiftedWaits) {
    Input input;
    input.push(InputEvent::down({1, 1}, 3));
    input.begin_frame();
    input.push(InputEvent::up({1, 1}, 3));
    input.push(InputEvent::down({9, 9}, 3));
    // Both events belong to finger 3, and one touch cannot show ended and began at once. The
    // second down is kept for the next frame.
    input.begin_frame();
    ASSERT_EQ(input.touch_count(), 1);
    EXPECT_EQ(input.touch(0).phase, TouchPhase::ended);
    input.begin_frame();
    ASSERT_EQ(input.touch_count(), 1);
    EXPECT_EQ(input.touch(0).phase, TouchPhase::began);
    EXPECT_EQ(input.touch(0).position, glm::vec2(9, 9));
}

TEST(InputTouch, TwoFingersOldestIsPrimary) {
    Input input(plain_scale(1.0f));
    input.push(InputEvent::down({100, 100}, 7));
    input.begin_frame();
    input.push(InputEvent::down({500, 300}, 2));
    input.push(InputEvent::move({110, 100}, 7));
    input.begin_frame();
    ASSERT_EQ(input.touch_count(), 2);
    // Touches are listed in the order the fingers went down, not by id, so finger 7 precedes
    // finger 2 and drives the pointer and the axes.
    EXPECT_EQ(input.touch(0).id, 7);
    EXPECT_EQ(input.touch(1).id, 2);
    EXPECT_EQ(input.touch(1).phase, TouchPhase::began);
    EXPECT_EQ(input.pointer_position(), glm::vec2(110, 100));
    EXPECT_FLOAT_EQ(input.axis("Mouse X"), 10.0f);
    EXPECT_FALSE(input.pointer_pressed());  // a finger was already down

    // The primary lifts: the other finger takes over without a jump in the axes.
    input.push(InputEvent::up({110, 100}, 7));
    input.push(InputEvent::move({505, 300}, 2));
    input.begin_frame();
    // The lifted finger is still listed, in its ended phase, so the count drops only on the next
    // frame.
    EXPECT_EQ(input.touch_count(), 2);
    EXPECT_TRUE(input.pointer_held());
    EXPECT_FALSE(input.pointer_released());
    EXPECT_EQ(input.pointer_position(), glm::vec2(505, 300));
    // The pointer goes from (110, 100) to (505, 300). Reporting that as movement would give 395,
    // so the axis reads zero for the frame of the handover, and finger 2's own 5 pixels are left
    // out as well.
    EXPECT_FLOAT_EQ(input.axis("Mouse X"), 0.0f);
    input.push(InputEvent::move({508, 301}, 2));
    input.begin_frame();
    EXPECT_EQ(input.touch_count(), 1);
    // Movement counts again from the new primary's last position: 508 - 505 = 3 and 301 - 300 = 1.
    EXPECT_FLOAT_EQ(input.axis("Mouse X"), 3.0f);
    EXPECT_FLOAT_EQ(input.axis("Mouse Y"), 1.0f);
}

TEST(InputTouch, StrayEventsAreHarmless) {
    LogCapture log;
    Input input;
    input.push(InputEvent::up({1, 1}, 42));  // never went down
    input.begin_frame();
    EXPECT_EQ(input.touch_count(), 0);
    input.push(InputEvent::down({1, 1}));
    input.begin_frame();
    input.push(InputEvent::down({4, 1}));  // repeated down: a move
    input.begin_frame();
    ASSERT_EQ(input.touch_count(), 1);
    EXPECT_EQ(input.touch(0).phase, TouchPhase::moved);
    // An index past the end gives back a touch in the ended phase and logs a warning with the
    // index and the current count.
    Touch missing = input.touch(5);
    EXPECT_EQ(missing.phase, TouchPhase::ended);
    EXPECT_TRUE(log.contains(LogLevel::warning, "Input::touch: index 5 out of range (1 touches)"));
}

TEST(InputTouch, ReleaseAllLiftsFingersAndKeys) {
    Input input;
    input.push(InputEvent::down({1, 1}, 1));
    input.push(InputEvent::down({2, 2}, 2));
    input.push(InputEvent::key_down(Key::c));
    input.begin_frame();
    input.push(InputEvent::move({3, 3}, 1));
    // Finger 1 still has a move waiting in the queue here; the next frame must show it ended all
    // the same.
    input.release_all();
    input.begin_frame();
    EXPECT_FALSE(input.pointer_held());
    EXPECT_TRUE(input.key_released(Key::c));
    for (const Touch& t : input.touches()) EXPECT_EQ(t.phase, TouchPhase::ended);
}

TEST(InputAxes, MouseAxesScalePointerMovement) {
    struct Case {
        const char* name;
        InputDef settings;
        int screen_height;  // 0: not set
        glm::vec2 drag;
        glm::vec2 expected;
    };
    // The default settings correct for screen height so that the same share of the screen gives
    // the same value: 250 pixels at height 540 count as 250 * 1080 / 540 = 500, which is one unit.
    const Case cases[] = {
        {"plain scale", plain_scale(0.01f), 0, {100, 50}, {1.0f, 0.5f}},
        {"left and down are negative", plain_scale(0.01f), 0, {-30, -20}, {-0.3f, -0.2f}},
        {"default: 500 px at 1080 p is one unit", InputDef{}, 1080, {500, -250}, {1.0f, -0.5f}},
        {"default on a 540 p screen", InputDef{}, 540, {250, 0}, {1.0f, 0.0f}},
        {"height unknown: no correction", InputDef{}, 0, {500, 0}, {1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input input(c.settings);
        // The width is derived for a 16:9 screen, 1920 for 1080. A height of zero leaves the size
        // unset, which is the case without correction.
        if (c.screen_height) input.set_screen_size(c.screen_height * 16 / 9, c.screen_height);
        input.push(InputEvent::down({200, 200}));
        input.begin_frame();
        EXPECT_FLOAT_EQ(input.axis("Mouse X"), 0.0f);  // the press frame has no movement
        input.push(InputEvent::move(glm::vec2(200, 200) + c.drag));
        input.begin_frame();
        EXPECT_NEAR(input.axis("Mouse X"), c.expected.x, 1e-5f);
        EXPECT_NEAR(input.axis("Mouse Y"), c.expected.y, 1e-5f);
        // A frame without events clears the movement even though the finger is still down.
        input.begin_frame();
        EXPECT_FLOAT_EQ(input.axis("Mouse X"), 0.0f);
        EXPECT_FLOAT_EQ(input.axis("Mouse Y"), 0.0f);
    }
}

TEST(InputAxes, HoverMovesCountOnlyWhileNothingIsDown) {
    Input input(plain_scale(1.0f));
    // No down comes before this move, so it shifts the pointer without creating a touch. The first
    // one only sets the starting point, and the next reads 14 - 10 = 4.
    input.push(InputEvent::move({10, 10}, -1));
    input.begin_frame();
    EXPECT_FLOAT_EQ(input.axis("Mouse X"), 0.0f);  // first known position
    input.push(InputEvent::move({14, 10}, -1));
    input.begin_frame();
    EXPECT_FLOAT_EQ(input.axis("Mouse X"), 4.0f);
    EXPECT_EQ(input.pointer_position(), glm::vec2(14, 10));
    EXPECT_FALSE(input.pointer_held());
    EXPECT_EQ(input.touch_count(), 0);
}

TEST(InputAxes, UnknownAxisReadsZero) {
    Input input;
    EXPECT_EQ(input.axis("Nothing"), 0.0f);
}

TEST(InputKeys, PressedAndReleasedOnlyOnTheirFrame) {
    Input input;
    input.push(InputEvent::key_down(Key::z));
    input.begin_frame();
    EXPECT_TRUE(input.key_pressed(Key::z));
    EXPECT_TRUE(input.key_held(Key::z));
    EXPECT_FALSE(input.key_pressed(Key::x));
    input.push(InputEvent::key_down(Key::z));  // auto-repeat
    input.begin_frame();
    EXPECT_FALSE(input.key_pressed(Key::z));
    EXPECT_TRUE(input.key_held(Key::z));
    input.push(InputEvent::key_up(Key::z));
    input.begin_frame();
    EXPECT_FALSE(input.key_held(Key::z));
    EXPECT_TRUE(input.key_released(Key::z));
    input.begin_frame();
    EXPECT_FALSE(input.key_released(Key::z));
}

TEST(InputKeys, QuickPressIsSeenOnTwoFramesAndOtherKeysGoOn) {
    Input input;
    input.push(InputEvent::key_down(Key::escape));
    input.push(InputEvent::key_up(Key::escape));
    input.push(InputEvent::key_down(Key::left_shift));
    // Escape's up waits for the next frame because its down is in this one. The shift press queued
    // behind it is not delayed, so one key's wait does not block the others.
    input.begin_frame();
    EXPECT_TRUE(input.back_pressed());
    EXPECT_TRUE(input.key_held(Key::escape));
    EXPECT_TRUE(input.key_pressed(Key::left_shift));
    input.begin_frame();
    EXPECT_FALSE(input.back_pressed());
    EXPECT_TRUE(input.key_released(Key::escape));
    EXPECT_TRUE(input.key_held(Key::left_shift));
}

TEST(InputKeys, UnknownKeyIsIgnored) {
    Input input;
    input.push(InputEvent::key_down(Key::unknown));
    input.push(InputEvent::key_down(static_cast<Key>(250)));
    input.begin_frame();
    EXPECT_FALSE(input.key_held(Key::unknown));
    EXPECT_FALSE(input.key_held(static_cast<Key>(250)));
}

TEST(InputKeys, NamesRoundTrip) {
    // Starts at 1 to skip value 0 and stops before Key::count. A key added in between needs a name
    // that key_from_name maps back to it, or this loop fails.
    for (int k = 1; k < static_cast<int>(Key::count); ++k) {
        Key key = static_cast<Key>(k);
        EXPECT_EQ(key_from_name(key_name(key)), key) << key_name(key);
    }
    // An extra name for the escape key, which is also the key that back_pressed reacts to.
    EXPECT_EQ(key_from_name("back"), Key::escape);
    EXPECT_EQ(key_from_name("f11"), Key::f11);
    EXPECT_EQ(key_from_name("left_shift"), Key::left_shift);
    EXPECT_FALSE(key_from_name("unknown"));
    EXPECT_FALSE(key_from_name("Shift"));
}

TEST(InputAxes, HorizontalAndVerticalJoinArrowsAndJoystick) {
    Input input;
    VirtualAxisId h = input.virtual_input().register_axis("Horizontal");
    input.virtual_input().set_axis(h, 0.5f);
    input.begin_frame();
    EXPECT_FLOAT_EQ(input.axis("Horizontal"), 0.5f);
    input.push(InputEvent::key_down(Key::right));
    input.push(InputEvent::key_down(Key::down));
    input.begin_frame();
    // The joystick's 0.5 and the arrow's full 1.0 do not add up to 1.5; the joined axis stays at
    // 1.
    EXPECT_FLOAT_EQ(input.axis("Horizontal"), 1.0f);
    EXPECT_FLOAT_EQ(input.axis("Vertical"), -1.0f);
    EXPECT_FLOAT_EQ(input.virtual_input().axis("Horizontal"), 0.5f);  // the layer itself is untouched
}

}  // namespace
}  // namespace engine
