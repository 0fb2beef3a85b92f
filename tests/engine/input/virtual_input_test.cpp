/*
 * Checks the name registry behind virtual axes and buttons, where registering a name yields a
 * handle and the first owner keeps the name until it is unregistered. Values go in through the
 * handle, or by name for axes, and come out by name, with unknown names reading as zero or false.
 * Axis writes show at once, while button presses and releases wait for begin_frame, called on
 * VirtualInput directly or through Input. A handle is bound to one registration, so a stale one
 * changes nothing.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/input/input.h"

namespace engine {
namespace {

TEST(VirtualAxes, SecondRegistrationLogsAndKeepsTheFirst) {
    LogCapture log;
    VirtualInput v;
    VirtualAxisId first = v.register_axis("Horizontal");
    ASSERT_TRUE(first);
    v.set_axis(first, 0.25f);
    VirtualAxisId second = v.register_axis("Horizontal");
    EXPECT_FALSE(second);
    EXPECT_TRUE(
        log.contains(LogLevel::error, "There is already a virtual axis named Horizontal registered."));
    EXPECT_EQ(log.count("There is already a virtual axis named Horizontal registered."), 1);
    v.set_axis(second, -1.0f);  // the loser writes nowhere
    v.unregister_axis(second);  // and cannot remove the winner
    EXPECT_FLOAT_EQ(v.axis("Horizontal"), 0.25f);
}

TEST(VirtualAxes, ReadsZeroWhenNotRegistered) {
    VirtualInput v;
    EXPECT_EQ(v.axis("Vertical"), 0.0f);
    EXPECT_FALSE(v.set_axis("Vertical", 1.0f));
    EXPECT_EQ(v.axis("Vertical"), 0.0f);

    VirtualAxisId a = v.register_axis("Vertical");
    EXPECT_EQ(v.axis("Vertical"), 0.0f);  // registered, nothing fed yet
    EXPECT_TRUE(v.set_axis("Vertical", -0.5f));
    EXPECT_FLOAT_EQ(v.axis("Vertical"), -0.5f);
    v.unregister_axis(a);
    EXPECT_FALSE(v.axis_exists("Vertical"));
    EXPECT_EQ(v.axis("Vertical"), 0.0f);
}

TEST(VirtualAxes, StaleHandleDoesNotReachTheNextOwner) {
    VirtualInput v;
    VirtualAxisId old_axis = v.register_axis("Horizontal");
    v.unregister_axis("Horizontal");
    VirtualAxisId new_axis = v.register_axis("Horizontal");
    ASSERT_TRUE(new_axis);
    EXPECT_EQ(new_axis.index, old_axis.index);  // the slot is reused, the generation is not
    v.set_axis(new_axis, 0.75f);
    // The index alone would match the new axis, so the generation has to turn away both this write
    // and the removal below; otherwise the axis would read -1 or be gone.
    v.set_axis(old_axis, -1.0f);
    v.unregister_axis(old_axis);
    EXPECT_TRUE(v.axis_exists("Horizontal"));
    EXPECT_FLOAT_EQ(v.axis("Horizontal"), 0.75f);
}

TEST(VirtualButtons, PressHoldRelease) {
    LogCapture log;
    Input input;
    VirtualInput& v = input.virtual_input();
    VirtualButtonId jump = v.register_button("Jump");
    EXPECT_FALSE(v.register_button("Jump"));
    EXPECT_TRUE(log.contains(LogLevel::error, "There is already a virtual button named Jump registered."));

    v.press(jump);
    EXPECT_FALSE(v.button_pressed("Jump"));  // seen from the next frame on
    input.begin_frame();
    EXPECT_TRUE(v.button_pressed("Jump"));
    EXPECT_TRUE(v.button_held("Jump"));
    // The pressed edge lasts one frame: the second begin_frame clears it, while held stays true
    // until a release comes through.
    input.begin_frame();
    EXPECT_FALSE(v.button_pressed("Jump"));
    EXPECT_TRUE(v.button_held("Jump"));
    v.release(jump);
    input.begin_frame();
    EXPECT_FALSE(v.button_held("Jump"));
    EXPECT_TRUE(v.button_released("Jump"));
    input.begin_frame();
    EXPECT_FALSE(v.button_released("Jump"));

    // Press and release within one frame: pressed in one frame, released in the next.
    v.press(jump);
    // Both events fall into the same frame. Applying them together would lose the tap, so the
    // release shows only after the second begin_frame.
    v.release(jump);
    input.begin_frame();
    EXPECT_TRUE(v.button_pressed("Jump"));
    input.begin_frame();
    EXPECT_TRUE(v.button_released("Jump"));
    EXPECT_FALSE(v.button_pressed("Jump"));
}

TEST(VirtualButtons, UnregisteredReadsFalseAndDropsQueuedPresses) {
    VirtualInput v;
    EXPECT_FALSE(v.button_pressed("Jump"));
    EXPECT_FALSE(v.button_held("Jump"));
    VirtualButtonId jump = v.register_button("Jump");
    v.press(jump);
    // The press is still waiting when its button goes away. The new Jump is registered before
    // begin_frame, so a press remembered by name would show up on it.
    v.unregister_button(jump);
    VirtualButtonId again = v.register_button("Jump");
    v.begin_frame();
    EXPECT_TRUE(again);
    EXPECT_FALSE(v.button_pressed("Jump"));
    v.press(jump);  // stale handle
    v.begin_frame();
    EXPECT_FALSE(v.button_pressed("Jump"));
}

}  // namespace
}  // namespace engine
