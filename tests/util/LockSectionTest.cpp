#include "util/LockSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using Vorn::LockSection;
using Vorn::ScopedSectionLock;

namespace {

// Enters the section depth times over, recursively, bumping counter in the
// innermost level without atomics: only the lock keeps it right.
void Nest(LockSection& section, int depth, long& counter) {
    ScopedSectionLock hold(section);
    if (depth == 0)
        ++counter;
    else
        Nest(section, depth - 1, counter);
}

}  // namespace

TEST(LockSection, RecursiveFromTwoThreads) {
    LockSection section;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) Nest(section, 3, counter);
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
}

TEST(LockSection, HeldSectionKeepsOtherThreadsOut) {
    LockSection section;
    std::atomic<bool> otherGotIn{true};
    {
        ScopedSectionLock outer(section);
        ScopedSectionLock inner(section);  // re-entry by the owner
        std::thread t([&] { otherGotIn = section.TryEnter(); if (otherGotIn) section.Leave(); });
        t.join();
        EXPECT_FALSE(otherGotIn);
    }
    std::thread t([&] { otherGotIn = section.TryEnter(); if (otherGotIn) section.Leave(); });
    t.join();
    EXPECT_TRUE(otherGotIn);
}
