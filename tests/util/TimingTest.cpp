#include <gtest/gtest.h>

#include "util/IntervalTimer.h"
#include "util/SectionProfiler.h"
#include "platform/Clock.h"

using namespace Vorn;

namespace {

// A fake clock that, while stepping, moves on by one millisecond at every
// read of the performance counter or the tick count, so that a spin on them
// ends after a known number of reads.
class SteppingClock : public Plat::FakeClock {
public:
    bool stepping = true;
    int64_t PerformanceCounter() override {
        if (stepping) AdvanceMs(1);
        return FakeClock::PerformanceCounter();
    }
    uint32_t TickCount() override {
        if (stepping) AdvanceMs(1);
        return FakeClock::TickCount();
    }
};

class ClockTest : public testing::Test {
protected:
    void SetUp() override {
        mOld = Plat::SetClock(&clock);
        ForgetCpuTicksPerSecond();
    }
    void TearDown() override {
        Plat::SetClock(mOld);
        ForgetCpuTicksPerSecond();
    }
    SteppingClock clock;
    double mStart = 0;

private:
    Plat::Clock* mOld = nullptr;
};

}  // namespace

TEST_F(ClockTest, StopwatchLiveAndStopped) {
    clock.stepping = false;
    clock.SetFrequency(1000000);
    IntervalTimer timer;
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_DOUBLE_EQ(timer.GetDuration(), 0.0);
    timer.Stop();  // not running: nothing
    EXPECT_DOUBLE_EQ(timer.GetDuration(), 0.0);

    clock.AdvanceMs(5);
    timer.Start();
    clock.AdvanceMs(12.5);
    EXPECT_DOUBLE_EQ(timer.GetDuration(), 12.5);
    clock.AdvanceMs(10);
    EXPECT_DOUBLE_EQ(timer.GetDuration(), 22.5);  // live while running
    timer.Stop();
    clock.AdvanceMs(100);
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_DOUBLE_EQ(timer.GetDuration(), 22.5);  // kept from Stop
    timer.Stop();
    EXPECT_DOUBLE_EQ(timer.GetDuration(), 22.5);
}

TEST_F(ClockTest, MeasuresTheTimeStampRate) {
    clock.SetFrequency(1000000);
    clock.SetTimeStampRate(3000000000u);
    EXPECT_EQ(MeasureCpuTicksPerSecond(), 3000000000);
    EXPECT_EQ(CpuTicksPerSecond(), 3000000000);
    clock.SetTimeStampRate(5);
    EXPECT_EQ(CpuTicksPerSecond(), 3000000000);  // the first measurement is kept
}

TEST_F(ClockTest, NoPerformanceCounterStillGivesARate) {
    clock.SetFrequency(0);
    clock.SetTimeStampRate(2000000);
    EXPECT_EQ(MeasureCpuTicksPerSecond(), 2000000);  // timed with the tick count
}

TEST_F(ClockTest, RateIsNeverZero) {
    clock.SetTimeStampRate(0);
    EXPECT_EQ(MeasureCpuTicksPerSecond(), 1);
    EXPECT_EQ(CpuTicksPerSecond(), 1);
    // A clock nobody moves does not hang the measurement either.
    ForgetCpuTicksPerSecond();
    clock.stepping = false;
    clock.SetTimeStampRate(1000);
    EXPECT_EQ(CpuTicksPerSecond(), 1);
}

TEST_F(ClockTest, ProfilerFoldsSectionsIntoAReport) {
    clock.SetFrequency(1000000);
    clock.SetTimeStampRate(1000000);
    ASSERT_EQ(CpuTicksPerSecond(), 1000000);
    clock.stepping = false;

    SectionProfiler profiler;
    profiler.BeginSection("draw");  // not running: not recorded
    EXPECT_FALSE(profiler.IsRunning());
    profiler.Start();
    EXPECT_TRUE(profiler.IsRunning());
    auto at = [&](double ms) { clock.AdvanceMs(ms - (clock.NowMs() - mStart)); };
    mStart = clock.NowMs();

    at(10); profiler.BeginSection("draw");
    at(15); profiler.BeginSection("draw");  // nested: only the outer span counts
    at(20); profiler.EndSection("draw");
    at(30); profiler.EndSection("draw");
    at(35); profiler.EndSection("draw");    // one end too many: ignored
    at(40); profiler.BeginSection("draw");
    at(45); profiler.EndSection("draw");
    at(50); profiler.BeginSection("update");
    at(60); profiler.EndSection("update");
    at(70); profiler.EndSection("ghost");   // never begun: ignored
    at(100);
    profiler.Stop();
    EXPECT_FALSE(profiler.IsRunning());

    EXPECT_EQ(profiler.Report(),
              "Total Time: 100.00\n"
              "draw (3 calls, %25.00 time): 25.00 (8.33 avg, 20.00 longest)\n"
              "update (1 calls, %10.00 time): 10.00 (10.00 avg, 10.00 longest)\n");

    // Start clears what was folded.
    profiler.Start();
    clock.AdvanceMs(4);
    profiler.Stop();
    EXPECT_EQ(profiler.Report(), "Total Time: 4.00\n");
}

TEST_F(ClockTest, EmptyProfileHasNoDivisionByZero) {
    clock.SetTimeStampRate(1000000);
    ASSERT_EQ(CpuTicksPerSecond(), 1000000);
    clock.stepping = false;
    SectionProfiler profiler;
    profiler.Start();
    profiler.BeginSection("a");
    profiler.EndSection("a");
    profiler.Stop();
    EXPECT_EQ(profiler.Report(),
              "Total Time: 0.00\n"
              "a (1 calls, %0.00 time): 0.00 (0.00 avg, 0.00 longest)\n");
}
