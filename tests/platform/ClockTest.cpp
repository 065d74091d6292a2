/*
 * Checks the process-wide clock that GetClock returns and SetClock replaces. SetClock installs a
 * clock and hands back the one it displaced, and passing nullptr goes back to the system clock;
 * ClockGuard pairs the two calls so every test leaves the system clock installed. FakeClock keeps
 * a millisecond time that moves only through AdvanceMs or Sleep, and derives its tick, performance
 * and time-stamp counts from that time at rates the test can set. SystemClock is checked against
 * real time over a short sleep.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace Vorn::Plat;

// Puts the previous clock back even when an assertion fails.
struct ClockGuard {
    // The previous clock can only be recovered from SetClock's return value, so it is captured
    // here.
    explicit ClockGuard(Clock* c) : old(SetClock(c)) {}
    ~ClockGuard() { SetClock(old); }
    Clock* old;
};

TEST(Clock, FakeClockIsInjectedAndRemoved) {
    Clock& system = GetClock();
    FakeClock fake;
    {
        ClockGuard guard(&fake);
        EXPECT_EQ(guard.old, &system);
        EXPECT_EQ(&GetClock(), &fake);

        // At 1.5 ms the whole-millisecond tick count truncates to 1; the default 1 000 000 counts
        // a second give 1500; the time stamp runs at 1 000 000 a millisecond, giving 1 500 000.
        fake.AdvanceMs(1.5);
        EXPECT_EQ(GetClock().TickCount(), 1u);
        EXPECT_EQ(GetClock().PerformanceFrequency(), 1000000);
        EXPECT_EQ(GetClock().PerformanceCounter(), 1500);
        EXPECT_EQ(GetClock().TimeStampCounter(), 1500000u);

        GetClock().Sleep(10);   // sleeping on a fake clock moves it
        EXPECT_DOUBLE_EQ(fake.NowMs(), 11.5);
        EXPECT_EQ(GetClock().TickCount(), 11u);

        // At 1000 counts a second, 11.5 ms gives 11 after truncation; at 3000 a second the time
        // stamp is 34.5, also truncated, to 34.
        fake.SetFrequency(1000);
        fake.SetTimeStampRate(3000);
        EXPECT_EQ(GetClock().PerformanceCounter(), 11);
        EXPECT_EQ(GetClock().TimeStampCounter(), 34u);
    }
    EXPECT_EQ(&GetClock(), &system);
    // nullptr restores the system clock and hands back the one replaced.
    SetClock(&fake);
    EXPECT_EQ(SetClock(nullptr), &fake);
    EXPECT_EQ(&GetClock(), &system);
}

TEST(Clock, FakeTickCountWrapsAndNeverGoesBack) {
    FakeClock fake;
    // 4294967295 ms is the largest 32-bit tick count; six more make 2^32 + 5, of which the tick
    // count keeps only the low 32 bits, 5.
    fake.AdvanceMs(4294967295.0);
    EXPECT_EQ(fake.TickCount(), 4294967295u);
    fake.AdvanceMs(6.0);
    EXPECT_EQ(fake.TickCount(), 5u);
    double before = fake.NowMs();
    // Negative and NaN steps must leave the time where it was.
    fake.AdvanceMs(-100.0);
    fake.AdvanceMs(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(fake.NowMs(), before);
    // The 64-bit performance counter does not wrap where the tick count did.
    EXPECT_GT(fake.PerformanceCounter(), 0);
}

TEST(Clock, FakeClockAdvancesFromManyThreads) {
    FakeClock fake;
    std::vector<std::thread> threads;
    // The exact 40000 ms total fails if any one of the concurrent advances is lost.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                fake.AdvanceMs(1.0);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(fake.NowMs(), 40000.0);
}

TEST(Clock, SystemClockSleepsAndCounts) {
    SystemClock clock;
    ASSERT_EQ(clock.PerformanceFrequency(), 1000000000);
    uint32_t tick0 = clock.TickCount();
    int64_t pc0 = clock.PerformanceCounter();
    uint64_t tsc0 = clock.TimeStampCounter();
    clock.Sleep(20);
    int64_t pc1 = clock.PerformanceCounter();
    // Tick counts are whole ms, so the elapsed count can lose one.
    EXPECT_GE(clock.TickCount() - tick0, 19u);
    // 20 ms at one billion counts a second is at least 20 000 000 counts.
    EXPECT_GE(pc1 - pc0, 20 * clock.PerformanceFrequency() / 1000);
    EXPECT_GT(clock.TimeStampCounter(), tsc0);
    clock.Sleep(0);   // a yield, returns at once
}

}  // namespace
