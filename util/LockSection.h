#pragma once
// The program's locks: a re-entrant section (the owning thread may enter it
// again) entered and left through ScopedSectionLock.
#include <mutex>

namespace Vorn {

class LockSection {
public:
    LockSection() = default;
    ~LockSection() = default;
    LockSection(const LockSection&) = delete;
    LockSection& operator=(const LockSection&) = delete;

    void Enter() { mMutex.lock(); }
    void Leave() { mMutex.unlock(); }
    bool TryEnter() { return mMutex.try_lock(); }

    // So that std::lock_guard and friends work too.
    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    std::recursive_mutex mMutex;
};

// Holds a LockSection for its own lifetime.
class ScopedSectionLock {
public:
    explicit ScopedSectionLock(LockSection& section) : mSection(section) { mSection.Enter(); }
    ~ScopedSectionLock() { mSection.Leave(); }
    ScopedSectionLock(const ScopedSectionLock&) = delete;
    ScopedSectionLock& operator=(const ScopedSectionLock&) = delete;

private:
    LockSection& mSection;
};

}  // namespace Vorn
