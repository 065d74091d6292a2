#pragma once
// A high-resolution stopwatch over the platform clock's performance counter,
// and the measured rate of the time-stamp counter.
#include <cstdint>

namespace Vorn {

class IntervalTimer {
public:
    // The process-wide stopwatch (the frame-rate overlay's).
    static IntervalTimer& Instance();

    void Start();
    // Keeps the duration up to now and stops; nothing when not running.
    void Stop();
    // Milliseconds since Start while running, else the duration at Stop.
    double GetDuration();
    bool IsRunning() const { return mRunning; }

private:
    void Update();

    int64_t mStartCount = 0;
    bool mRunning = false;
    double mDurationMs = 0;
};

// Time-stamp counter ticks per second, measured over 10 ms of the
// performance counter (the tick count when there is none). Never 0.
int64_t MeasureCpuTicksPerSecond();
// The first measurement, kept; never 0 or less.
int64_t CpuTicksPerSecond();
// Drops the kept measurement, so the next CpuTicksPerSecond measures the
// clock in use then (after a clock was replaced).
void ForgetCpuTicksPerSecond();

}  // namespace Vorn
