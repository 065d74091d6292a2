#pragma once
// Threads with the priorities the application asks for.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace Vorn::Plat {

enum class ThreadPriority { Normal, AboveNormal, Highest };

class Thread {
public:
    Thread() = default;
    ~Thread();   // joins when still running
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when already running or when no thread can be made. A thread
    // that has finished but was not joined yet is joined first.
    bool Start(std::function<void()> body);
    void Join();   // on the thread itself: detaches instead of deadlocking
    bool Joinable() const { return mThread.joinable(); }
    bool IsCurrent() const;

private:
    std::thread mThread;
    // 0 starting, 1 running, 2 finished; shared with the thread, which waits
    // for 1 so that IsCurrent is already true when its body begins.
    std::shared_ptr<std::atomic<int>> mStage;
};

// Sets the calling thread's priority; best effort (an unprivileged process
// may not raise it), false when refused. The priority asked for is kept
// either way, and is what CurrentThreadPriority answers.
bool SetCurrentThreadPriority(ThreadPriority priority);
ThreadPriority CurrentThreadPriority();

// An id for the calling thread, stable while it lives.
unsigned long CurrentThreadId();

}  // namespace Vorn::Plat
