/*
 * Tests the system clock against real time, then the scoped replacement of the global clock and
 * the fake clock that tests put in its place. Checks on real time use wide margins, because a
 * loaded machine can delay a thread.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/Clock.h"
#include "sim/fixtures/FakeClock.h"

namespace {

using namespace std::chrono_literals;

TEST(ClockTest, SystemClockIsMonotonicAndSleepsForReal) {
    platform::Clock& c = platform::clock();
    const auto before = c.now();
    c.sleepFor(20ms);
    // Only a lower bound is checked, as a sleep may overrun.
    EXPECT_GE(c.now() - before, 20ms);
}

TEST(ClockTest, ThreadCpuTimeCountsWorkNotWaiting) {
    platform::Clock& c = platform::clock();
    const auto before = c.threadCpuTime();
    c.sleepFor(50ms);
    // A clock that counted waiting would show at least 50 ms here.
    EXPECT_LT(c.threadCpuTime() - before, 25ms);
    // Work moves it: spinning reaches 10 ms of processor time.
    volatile unsigned sink = 0;
    // Bounds the loop in real time, so a processor clock that stands still fails the test instead
    // of hanging it.
    const auto giveUp = c.now() + 10s;
    while (c.threadCpuTime() - before < 10ms && c.now() < giveUp) sink = sink + 1;
    EXPECT_GE(c.threadCpuTime() - before, 10ms);

    sim::FakeClock fake;
    fake.sleepFor(1s);
    fake.spendCpu(3ms);
    // The fake sleep of 1 s adds nothing; only the 3 ms spent count.
    EXPECT_EQ(std::chrono::nanoseconds(3ms), fake.threadCpuTime());
}

TEST(ClockTest, ScopedClockReplacesTheClockAndRestoresIt) {
    platform::Clock* system = &platform::clock();
    // Declared before the scope that installs it, so it outlives its use as the global clock.
    sim::FakeClock fake;
    {
        platform::ScopedClock scope(fake);
        EXPECT_EQ(&fake, &platform::clock());
        sim::FakeClock inner;
        {
            platform::ScopedClock nested(inner);
            EXPECT_EQ(&inner, &platform::clock());
        }
        EXPECT_EQ(&fake, &platform::clock());
    }
    EXPECT_EQ(system, &platform::clock());
}

TEST(ClockTest, FakeClockMovesOnlyByAdvanceAndSleep) {
    sim::FakeClock fake;
    platform::ScopedClock scope(fake);
    EXPECT_EQ(0ns, platform::clock().now());
    // Measured on the standard clock, since the platform clock is the fake one here.
    const auto start = std::chrono::steady_clock::now();
    platform::clock().sleepFor(1h);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(std::chrono::nanoseconds(1h), platform::clock().now());
    fake.advance(5ms);
    EXPECT_EQ(std::chrono::nanoseconds(1h + 5ms), platform::clock().now());
}

}  // namespace
