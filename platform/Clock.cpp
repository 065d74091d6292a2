#include "platform/Clock.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <thread>

namespace Vorn::Plat {

namespace {

uint64_t MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Whole ticks in ms of fake time at `rate` ticks per second; ToInt64 and
// ToUint64 below saturate the result instead of overflowing.
double TicksAt(double ms, double rate) {
    return std::floor(ms * rate / 1000.0);
}

int64_t ToInt64(double v) {
    if (!(v > 0))
        return 0;
    return v >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(v);
}

uint64_t ToUint64(double v) {
    if (!(v > 0))
        return 0;
    return v >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(v);
}

// Never destroyed: a thread still asking for the time at exit must not
// find a half-destroyed object.
SystemClock& TheSystemClock() {
    static SystemClock* clock = new SystemClock;
    return *clock;
}

std::atomic<Clock*> gClock{nullptr};

}  // namespace

// ------------------------------------------------------------- SystemClock

uint32_t SystemClock::TickCount() {
    return static_cast<uint32_t>(MonotonicNs() / 1000000u);
}

void SystemClock::Sleep(uint32_t ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int64_t SystemClock::PerformanceCounter() {
    return static_cast<int64_t>(MonotonicNs());
}

int64_t SystemClock::PerformanceFrequency() {
    return 1000000000;
}

// The same monotonic nanoseconds: measured against the performance counter
// it gives a steady rate, which is all the callers need of it.
uint64_t SystemClock::TimeStampCounter() {
    return MonotonicNs();
}

// --------------------------------------------------------------- FakeClock

uint32_t FakeClock::TickCount() {
    return static_cast<uint32_t>(ToUint64(std::fmod(std::floor(mNowMs.load()), 4294967296.0)));
}

void FakeClock::Sleep(uint32_t ms) {
    AdvanceMs(ms);
}

int64_t FakeClock::PerformanceCounter() {
    return ToInt64(TicksAt(mNowMs.load(), static_cast<double>(mFrequency.load())));
}

int64_t FakeClock::PerformanceFrequency() {
    return mFrequency.load();
}

uint64_t FakeClock::TimeStampCounter() {
    return ToUint64(TicksAt(mNowMs.load(), static_cast<double>(mTscRate.load())));
}

void FakeClock::AdvanceMs(double ms) {
    if (!(ms > 0))
        return;
    double now = mNowMs.load();
    while (!mNowMs.compare_exchange_weak(now, now + ms)) {
    }
}

// ----------------------------------------------------------------- GetClock

Clock& GetClock() {
    Clock* c = gClock.load(std::memory_order_acquire);
    return c ? *c : TheSystemClock();
}

Clock* SetClock(Clock* clock) {
    Clock* old = gClock.exchange(clock, std::memory_order_acq_rel);
    return old ? old : &TheSystemClock();
}

}  // namespace Vorn::Plat
