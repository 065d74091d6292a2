/*
 * Tests the platform Thread wrapper and its free helpers. Start runs a callable on a new thread
 * and is refused while one is still running or when given null. Join and the destructor wait for
 * the body, and a Join from inside the body returns. Per-thread priority requests are read back
 * through CurrentThreadPriority and checked against the thread's nice value.
 */
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>

namespace {

using namespace Vorn::Plat;

// The body records its own id and IsCurrent from inside. Those plain writes are read only after
// Join, which orders them first, and bodyId starts at 0 so a body that never ran fails.
TEST(Thread, RunsBodyOnItsOwnThreadAndJoins) {
    Thread t;
    unsigned long mainId = CurrentThreadId();
    unsigned long bodyId = 0;
    bool current = false;
    ASSERT_TRUE(t.Start([&] {
        bodyId = CurrentThreadId();
        current = t.IsCurrent();
    }));
    EXPECT_TRUE(t.Joinable());
    t.Join();
    EXPECT_FALSE(t.Joinable());
    EXPECT_TRUE(current);
    EXPECT_FALSE(t.IsCurrent());
    EXPECT_NE(bodyId, 0u);
    EXPECT_NE(bodyId, mainId);
    EXPECT_EQ(CurrentThreadId(), mainId);
}

TEST(Thread, StartRefusedWhileRunningAllowedOnceFinished) {
    Thread t;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> runs{0};
    // The first body waits on its own copy of the shared future, so it is still running when the
    // second Start is tried; that Start must fail and leave runs at 0.
    ASSERT_TRUE(t.Start([&, released] { released.wait(); ++runs; }));
    EXPECT_FALSE(t.Start([&] { ++runs; }));
    release.set_value();
    // Finished but not joined: a new start joins it first.
    while (t.Joinable() && runs.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Start may still be refused while the first thread winds down, so it is retried for about a
    // second; runs ends at 2 only if each body ran once.
    for (int i = 0; i < 1000 && !t.Start([&] { ++runs; }); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    t.Join();
    EXPECT_EQ(runs.load(), 2);
    EXPECT_FALSE(Thread().Start(nullptr));
}

// The body sleeps 20 ms, so it is still running when t leaves scope; done is true afterwards only
// if the destructor waited.
TEST(Thread, DestructorJoins) {
    std::atomic<bool> done{false};
    {
        Thread t;
        ASSERT_TRUE(t.Start([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done = true;
        }));
    }
    EXPECT_TRUE(done.load());
}

TEST(Thread, JoinFromItselfDoesNotDeadlock) {
    Thread t;
    std::promise<void> finished;
    ASSERT_TRUE(t.Start([&] {
        t.Join();
        finished.set_value();
    }));
    // The bounded wait turns a blocking self-join into a failure rather than a hung test.
    EXPECT_EQ(finished.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(t.Joinable());
}

// Raising may be refused without privileges; the priority asked for is
// remembered either way, per thread, and going back to Normal always works.
TEST(Thread, PriorityIsBestEffortAndRemembered) {
    // Each result starts opposite to its expected value, so a body that never ran fails every
    // check; loweredNiceWhenAccepted starts true so a refused raise passes.
    Thread t;
    ThreadPriority before = ThreadPriority::Highest, during = ThreadPriority::Normal,
                   after = ThreadPriority::Highest;
    bool restored = false, loweredNiceWhenAccepted = true, niceBackAtNormal = false;
    ASSERT_TRUE(t.Start([&] {
        before = CurrentThreadPriority();
        // getpriority can return -1 as a real nice value, so errno is cleared first. On Linux a
        // thread id given with PRIO_PROCESS reads that one thread's nice value, where lower means
        // higher priority.
        errno = 0;
        int base = getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()));
        if (SetCurrentThreadPriority(ThreadPriority::Highest))
            loweredNiceWhenAccepted =
                getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId())) < base;
        during = CurrentThreadPriority();
        restored = SetCurrentThreadPriority(ThreadPriority::Normal);
        after = CurrentThreadPriority();
        niceBackAtNormal = getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId())) == base;
    }));
    t.Join();
    EXPECT_EQ(before, ThreadPriority::Normal);
    EXPECT_EQ(during, ThreadPriority::Highest);
    EXPECT_TRUE(loweredNiceWhenAccepted);
    EXPECT_TRUE(restored);
    EXPECT_EQ(after, ThreadPriority::Normal);
    EXPECT_TRUE(niceBackAtNormal);
    EXPECT_EQ(CurrentThreadPriority(), ThreadPriority::Normal);   // this thread untouched
}

}  // namespace
