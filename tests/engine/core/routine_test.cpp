/*
 * Steps a World in fixed frame times and checks how a Behaviour's coroutine routines and delayed
 * calls progress, stop and report errors. The Clock component leaves traces of its progress in
 * counters or in a vector owned by the test. Routines are started under a name, and that name is
 * what later stops or queries them. Expected counts follow from frames times frame length times
 * the time scale.
 */
#include <gtest/gtest.h>

#include "fixture.h"

using namespace engine;

namespace {

constexpr float kFrame = 0.1f;

struct Clock : Behaviour {
    int ticks = 0;
    std::vector<double> stamps;
    Routine Tick() {
        for (;;) {
            co_await wait_seconds(1.0f);
            ++ticks;
            stamps.push_back(world().time().time);
        }
    }
    Routine Inner(std::vector<std::string>& out) {
        out.push_back("inner-begin");
        co_await next_frame();
        out.push_back("inner-end");
    }
    // The vector is held by reference across suspensions, so it must outlive the routine; the
    // tests keep it as a local that lives until the last frame has run.
    Routine Outer(std::vector<std::string>& out) {
        out.push_back("outer-begin");
        co_await Inner(out);
        out.push_back("outer-end");
    }
    Routine StopSelf() {
        co_await next_frame();
        // The name must match the one passed to start_routine, since the routine has no other
        // handle on itself here.
        stop_routine("Self");
        ++ticks;  // runs to the next suspension, then never again
        co_await next_frame();
        ++ticks;
    }
    int pings = 0;
    void Ping() { ++pings; }
};

void register_clock() {
    TypeInfo info;
    info.name = "Clock";
    info.cpp_type = typeid(Clock);
    info.create = [] { return std::make_unique<Clock>(); };
    info.messages["Ping"] = [](Component& c, const MessageArg&) { static_cast<Clock&>(c).Ping(); };
    TypeRegistry::get().add(std::move(info));
}

struct Routines : ::testing::Test {
    void SetUp() override {
        set_log_console(false);
        // Runs before each test, so the registry is given the same type name repeatedly within one
        // process.
        register_clock();
    }
    World w;
    // Initialised from w, so w must stay declared above it. Both are built before SetUp runs,
    // which means the component exists before register_clock is called in the first test.
    Clock& clock = w.create_object("C").add_component<Clock>();
    void frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) w.step_frame(dt);
    }
};

TEST_F(Routines, WaitSecondsCountsGameTime) {
    clock.start_routine("Wait", clock.Tick());
    frames(25);  // 2.5 s
    EXPECT_EQ(clock.ticks, 2);
    w.time().time_scale = 0.5f;  // game time runs at half speed
    // The ticks so far came at 1 s and 2 s, and game time stands at 2.5 s. Twenty frames of 0.1 s
    // at half speed bring it to 3.5 s, passing the third tick at 3 s.
    frames(20);                  // +1.0 game second
    EXPECT_EQ(clock.ticks, 3);
    w.time().time_scale = 0;  // paused game time: no ticks
    frames(30);
    EXPECT_EQ(clock.ticks, 3);
}

TEST_F(Routines, StopByNameAndStopAll) {
    clock.start_routine("Wait", clock.Tick());
    clock.start_routine("Other", clock.Tick());
    EXPECT_TRUE(clock.is_routine_running("Wait"));
    // At 1.1 s both routines have ticked once, which makes 2. Ten more frames reach 2.1 s, where
    // only the surviving one adds a tick.
    frames(11);
    EXPECT_EQ(clock.ticks, 2);
    clock.stop_routine("Wait");
    EXPECT_FALSE(clock.is_routine_running("Wait"));
    EXPECT_TRUE(clock.is_routine_running("Other"));
    frames(10);
    EXPECT_EQ(clock.ticks, 3);
    clock.stop_all_routines();
    frames(20);
    EXPECT_EQ(clock.ticks, 3);
}

TEST_F(Routines, NestedRoutineRunsToItsEndFirst) {
    std::vector<std::string> out;
    clock.start_routine("Outer", clock.Outer(out));
    // Starting a routine runs it at once up to its first suspension, here inside the nested
    // routine, before a frame is stepped.
    EXPECT_EQ(out, (std::vector<std::string>{"outer-begin", "inner-begin"}));
    frames(1);
    EXPECT_EQ(out, (std::vector<std::string>{"outer-begin", "inner-begin", "inner-end", "outer-end"}));
    EXPECT_FALSE(clock.is_routine_running("Outer"));
}

TEST_F(Routines, RoutineStoppingItselfIsSafe) {
    clock.start_routine("Self", clock.StopSelf());
    frames(5);
    EXPECT_EQ(clock.ticks, 1);
}

TEST_F(Routines, DeactivationAndDestructionStopRoutines) {
    clock.start_routine("Wait", clock.Tick());
    clock.object().set_active(false);
    EXPECT_FALSE(clock.is_routine_running("Wait"));
    clock.object().set_active(true);
    frames(20);
    EXPECT_EQ(clock.ticks, 0);  // a stopped routine does not come back with the object
    clock.start_routine("Wait", clock.Tick());
    w.destroy(clock.object());
    frames(20);  // nothing runs on the freed behaviour (ASan would catch it)
}

TEST_F(Routines, DelayedCallsFireOnceRepeatAndCancel) {
    clock.invoke("Ping", 0.5f);
    // 0.4 s is still short of the 0.5 s delay; two more frames reach 0.6 s.
    frames(4);
    EXPECT_EQ(clock.pings, 0);
    EXPECT_TRUE(clock.is_invoking("Ping"));
    frames(2);
    EXPECT_EQ(clock.pings, 1);
    EXPECT_FALSE(clock.is_invoking("Ping"));

    clock.invoke("Ping", 1.0f);
    clock.cancel_invoke("Ping");
    frames(20);
    EXPECT_EQ(clock.pings, 1);

    clock.invoke_repeating("Ping", 0.0f, 0.5f);
    frames(10);  // 1 s: at 0, 0.5, 1.0
    // One ping was already counted, so the three calls would give 4. The looser bound tolerates
    // rounding at the 1.0 s edge.
    EXPECT_GE(clock.pings, 3);
    clock.cancel_invoke();
    int before = clock.pings;
    frames(10);
    EXPECT_EQ(clock.pings, before);

    LogCapture log;
    clock.invoke("NoSuchOperation", 0);
    frames(1);
    EXPECT_EQ(log.entries().size(), 1u);
}

}  // namespace
