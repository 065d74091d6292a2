/*
 * Times intervals with the platform performance counter and estimates how fast the time-stamp
 * counter runs. IntervalTimer is one shared instance: Start takes the counter, GetDuration
 * recomputes while it runs, and Stop freezes the last value. CpuTicksPerSecond measures the rate
 * once by spinning for about 10 ms and caches it in an atomic, and ForgetCpuTicksPerSecond clears
 * it so that the next call measures again.
 */
#include "util/IntervalTimer.h"

#include <atomic>

#include "platform/Clock.h"
#include "platform/Thread.h"

namespace Vorn {

IntervalTimer& IntervalTimer::Instance() {
    // A function-local static, made on the first call.
    static IntervalTimer timer;
    return timer;
}

void IntervalTimer::Start() {
    mRunning = true;
    mStartCount = Plat::GetClock().PerformanceCounter();
}

void IntervalTimer::Update() {
    Plat::Clock& clock = Plat::GetClock();
    const int64_t now = clock.PerformanceCounter();
    const int64_t frequency = clock.PerformanceFrequency();
    // Milliseconds = counts * 1000 / frequency: 5000 counts at 1,000,000 per second give 5 ms. A
    // zero frequency leaves the last duration.
    if (frequency > 0) mDurationMs = static_cast<double>(now - mStartCount) * 1000.0 / frequency;
}

void IntervalTimer::Stop() {
    // A second Stop keeps the duration frozen by the first.
    if (!mRunning) return;
    Update();
    mRunning = false;
}

double IntervalTimer::GetDuration() {
    if (mRunning) Update();
    return mDurationMs;
}

namespace {

// Ends a spin on a counter that stands still (a test clock nobody advances)
// instead of waiting forever.
class StillCounter {
public:
    bool Moving(int64_t value) {
        // The first read never counts as still; more than a million equal reads in a row end the
        // spin.
        if (mReads > 0 && value == mLast) {
            if (++mStill > 1000000) return false;
        } else {
            mStill = 0;
        }
        mLast = value;
        ++mReads;
        return true;
    }

private:
    int64_t mLast = 0;
    int64_t mReads = 0;
    int mStill = 0;
};

}  // namespace

int64_t MeasureCpuTicksPerSecond() {
    Plat::Clock& clock = Plat::GetClock();
    // Run the short spin at a high priority so that it is not cut up.
    const Plat::ThreadPriority old = Plat::CurrentThreadPriority();
    // The old priority is put back once both timings are done.
    Plat::SetCurrentThreadPriority(Plat::ThreadPriority::Highest);

    const int64_t frequency = clock.PerformanceFrequency();
    uint64_t begin;
    uint64_t end;
    if (frequency > 0) {
        // frequency / 100 counts is 10 ms ahead.
        const int64_t target = clock.PerformanceCounter() + frequency / 100;
        begin = clock.TimeStampCounter();
        StillCounter still;
        for (;;) {
            const int64_t now = clock.PerformanceCounter();
            if (now >= target || !still.Moving(now)) break;
        }
        end = clock.TimeStampCounter();
    } else {
        // No performance counter: time the same 10 ms with the tick count.
        const uint32_t start = clock.TickCount();
        begin = clock.TimeStampCounter();
        StillCounter still;
        for (;;) {
            const uint32_t now = clock.TickCount();
            // Unsigned subtraction keeps the 10 ms right across a tick-count wrap.
            if (now - start >= 10 || !still.Moving(now)) break;
        }
        end = clock.TimeStampCounter();
    }
    Plat::SetCurrentThreadPriority(old);

    // Ticks in 10 ms times 100 gives ticks per second: 30,000,000 give 3,000,000,000. A counter
    // that did not advance gives 1.
    const uint64_t ticks = end > begin ? (end - begin) * 100 : 0;
    if (ticks == 0) return 1;
    return ticks > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(ticks);
}

namespace {
// 0 means not measured yet.
std::atomic<int64_t> gCpuTicksPerSecond{0};
}

int64_t CpuTicksPerSecond() {
    int64_t rate = gCpuTicksPerSecond.load();
    // Two threads that both find 0 each measure, and the later store stays.
    if (rate <= 0) {
        rate = MeasureCpuTicksPerSecond();
        if (rate <= 0) rate = 1;
        gCpuTicksPerSecond.store(rate);
    }
    return rate;
}

void ForgetCpuTicksPerSecond() { gCpuTicksPerSecond.store(0); }

}  // namespace Vorn
