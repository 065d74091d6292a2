#pragma once
// Time: a monotonic millisecond clock, sleeping and a performance counter.
// All of it goes through one replaceable Clock so that tests can inject time.
#include <atomic>
#include <cstdint>

namespace Vorn::Plat {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, wrapping at 2^32 like a tick count.
    virtual uint32_t TickCount() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    // A high-resolution counter and its ticks per second (0 when none exists).
    virtual int64_t PerformanceCounter() = 0;
    virtual int64_t PerformanceFrequency() = 0;
    // The processor's time-stamp counter (or a stand-in with the same meaning).
    virtual uint64_t TimeStampCounter() = 0;
};

// The real clock over CLOCK_MONOTONIC.
class SystemClock : public Clock {
public:
    uint32_t TickCount() override;
    void Sleep(uint32_t ms) override;
    int64_t PerformanceCounter() override;
    int64_t PerformanceFrequency() override;
    uint64_t TimeStampCounter() override;
};

// A clock for tests: time moves only when told to (and when slept on).
// Safe to advance from one thread while others read it.
class FakeClock : public Clock {
public:
    uint32_t TickCount() override;
    void Sleep(uint32_t ms) override;     // advances the time by ms
    int64_t PerformanceCounter() override;
    int64_t PerformanceFrequency() override;
    uint64_t TimeStampCounter() override;

    void AdvanceMs(double ms);   // negative or NaN amounts are ignored
    void SetFrequency(int64_t ticksPerSecond) { mFrequency = ticksPerSecond; }
    void SetTimeStampRate(uint64_t ticksPerSecond) { mTscRate = ticksPerSecond; }
    double NowMs() const { return mNowMs; }

private:
    std::atomic<double> mNowMs{0};
    std::atomic<int64_t> mFrequency{1000000};
    std::atomic<uint64_t> mTscRate{1000000000};
};

// The clock every caller uses. Never null: the system clock unless replaced.
Clock& GetClock();
// Replaces the clock (nullptr puts the system clock back); returns the old one.
Clock* SetClock(Clock* clock);

}  // namespace Vorn::Plat
