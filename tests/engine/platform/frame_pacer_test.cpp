#include <gtest/gtest.h>

#include <chrono>

#include "engine/platform/platform.h"

namespace {

using engine::FramePacer;
using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

// A fake clock: the frame starts at a fixed point and "now" is that point plus the frame's work.
struct PaceCase {
    const char* name;
    int rate;                  // what the display reports (0 = unknown)
    Clock::duration work;      // how long the frame took before the pacer was asked
    Clock::duration expected;  // how long the pacer sleeps
};

TEST(FramePacer, SleepsOnlyTheRestOfTheFrame) {
    const PaceCase cases[] = {
        {"short frame at 60 Hz sleeps the rest", 60, 4ms, 1'000'000'000ns / 60 - 4ms},
        {"frame of no work sleeps a whole period", 60, 0ms, 1'000'000'000ns / 60},
        {"frame exactly one period sleeps nothing", 100, 10ms, 0ns},
        {"long frame sleeps nothing", 60, 50ms, 0ns},
        {"very long frame sleeps nothing", 60, 3s, 0ns},
        {"120 Hz display", 120, 2ms, 1'000'000'000ns / 120 - 2ms},
        {"rate unknown paces at 60", 0, 4ms, 1'000'000'000ns / 60 - 4ms},
        {"negative rate paces at 60", -1, 4ms, 1'000'000'000ns / 60 - 4ms},
    };
    const Clock::time_point start{10s};
    for (const PaceCase& c : cases) {
        const FramePacer pacer(c.rate);
        const auto slept = pacer.sleep_time(start, start + c.work);
        // The period is rounded to the clock's tick; allow that one tick.
        EXPECT_LE(std::chrono::abs(slept - c.expected), 1ns) << c.name;
        EXPECT_GE(slept, Clock::duration::zero()) << c.name;
    }
}

TEST(FramePacer, UnknownRateFallsBackTo60) {
    EXPECT_EQ(FramePacer(0).rate(), 60);
    EXPECT_EQ(FramePacer(-5).rate(), 60);
    EXPECT_EQ(FramePacer(144).rate(), 144);
}

// The player's cap changes while the loop runs: the next frame is paced at the new rate.
TEST(FramePacer, ANewRateHoldsFromTheNextFrame) {
    FramePacer pacer(60);
    const Clock::time_point start{1s};
    EXPECT_LE(std::chrono::abs(pacer.sleep_time(start, start + 4ms) - (1'000'000'000ns / 60 - 4ms)), 1ns);
    pacer.set_rate(30);
    EXPECT_EQ(pacer.rate(), 30);
    EXPECT_LE(std::chrono::abs(pacer.sleep_time(start, start + 4ms) - (1'000'000'000ns / 30 - 4ms)), 1ns);
    pacer.set_rate(0);
    EXPECT_EQ(pacer.rate(), 60);
    EXPECT_LE(std::chrono::abs(pacer.period() - 1'000'000'000ns / 60), 1ns);
}

// After a long frame the following short frames each sleep their full rest: no burst of
// back-to-back frames to make up for the lost time.
TEST(FramePacer, NoBurstAfterALongFrame) {
    const FramePacer pacer(60);
    Clock::time_point t{0s};
    const Clock::duration works[] = {4ms, 200ms, 4ms, 4ms, 4ms};
    Clock::duration sleeps[5]{};
    for (int i = 0; i < 5; ++i) {
        const Clock::time_point start = t;
        t += works[i];
        sleeps[i] = pacer.sleep_time(start, t);
        t += sleeps[i];
    }
    EXPECT_EQ(sleeps[1], Clock::duration::zero());
    for (int i : {0, 2, 3, 4}) EXPECT_EQ(sleeps[i], pacer.period() - 4ms) << "frame " << i;
}

}  // namespace
