/*
 * Runs a Timer in a small World with fixed 0.1 s frames and checks its count and labels. The
 * fixture's make() builds the labels and the clock, frames() lets time pass, and the tests then
 * read timeInSeconds, the label texts or Timer::instance. Counting moves the count on by one as
 * soon as it starts or continues, so a new clock shows 1 before the first frame.
 */
#include "level/Timer.h"

#include <gtest/gtest.h>

#include "app/runtime/runtime.h"

using namespace engine;

namespace {

constexpr float kFrame = 0.1f;

struct Clock : ::testing::Test {
    void SetUp() override {
        set_log_console(false);
        reset_run_state();
    }
    // The timer's object with its own label, and the "myTimePass" label, as in the scene.
    Timer& make(bool own_label = true) {
        // The pass label must exist before the Timer, which writes both labels during its
        // creation. Deferring the second object lets its own label be added before that step runs.
        Object& pass = world.create_object("myTimePass");
        pass_text = &pass.add_component<Text>();
        Object& o = world.create_object_deferred("Timer");
        if (own_label) own_text = &o.add_component<Text>();
        Timer& t = o.add_component<Timer>();
        world.finish_construction(o);
        return t;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step_frame(kFrame);
    }
    World world;
    Text* pass_text = nullptr;
    Text* own_text = nullptr;
};

TEST_F(Clock, StartsCountingAtCreationAndShowsOneAtOnce) {
    Timer& t = make();
    EXPECT_EQ(Timer::instance.get(), &t);
    EXPECT_TRUE(t.isRunning);
    EXPECT_EQ(own_text->text, "Time : 1");
    EXPECT_EQ(pass_text->text, "Time : 1");
    frames(1);  // the first-frame step's BeginCount does nothing on a running clock
    EXPECT_EQ(t.timeInSeconds, 1);
    // 31 frames make 3.1 s in all, so three steps follow the 1 shown at creation.
    frames(30);  // 3 s
    EXPECT_EQ(own_text->text, "Time : 4");
}

TEST_F(Clock, LevelBuildStopThenBeginShowsOneWhateverItShowedBefore) {
    Timer& t = make();
    frames(50);
    ASSERT_GT(t.timeInSeconds, 3);
    t.Stop();
    t.BeginCount();
    EXPECT_EQ(own_text->text, "Time : 1");
    EXPECT_EQ(t.timeInSeconds, 1);
}

TEST_F(Clock, ContinueAfterStopGoesOnFromTheCount) {
    Timer& t = make();
    frames(1);
    t.Stop();
    // A planted 12 cannot come from elapsed time: Continue shows 13 at once and ten frames (1 s)
    // bring 14.
    t.timeInSeconds = 12;
    t.Continue();
    EXPECT_EQ(own_text->text, "Time : 13");
    frames(10);
    EXPECT_EQ(t.timeInSeconds, 14);
}

TEST_F(Clock, TwoContinuesStartOneRoutine) {
    Timer& t = make();
    t.Stop();
    t.Continue();
    t.Continue();
    int start = t.timeInSeconds;
    frames(30);  // one routine: +3, two would give +6
    EXPECT_EQ(t.timeInSeconds, start + 3);
}

TEST_F(Clock, StoppedClockHoldsItsCount) {
    Timer& t = make();
    frames(20);
    t.Stop();
    int held = t.timeInSeconds;
    frames(50);
    EXPECT_EQ(t.timeInSeconds, held);
    EXPECT_FALSE(t.isRunning);
}

TEST_F(Clock, MissingOwnLabelCountsButShowsNothing) {
    Timer& t = make(/*own_label=*/false);
    frames(25);
    EXPECT_GT(t.timeInSeconds, 1);
    EXPECT_EQ(pass_text->text, "");
}

// The second clock leaves instance alone while the first lives and does not step in when the first
// goes. Only a clock created after that claims the empty instance.
TEST_F(Clock, NewSceneClockTakesOverOnlyWhenThePreviousIsGone) {
    Timer& first = make();
    Object& o = world.create_object("Second");
    Timer& second = o.add_component<Timer>();
    EXPECT_EQ(Timer::instance.get(), &first);
    world.destroy(first.object());
    frames(1);
    EXPECT_FALSE(Timer::instance);
    Object& o3 = world.create_object("Third");
    Timer& third = o3.add_component<Timer>();
    EXPECT_EQ(Timer::instance.get(), &third);
    (void)second;
}

}  // namespace
