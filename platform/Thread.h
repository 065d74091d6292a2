#pragma once
// Threads with the priorities the application asks for.
#include <functional>
#include <thread>

namespace Vorn::Plat {

enum class ThreadPriority { Normal, AboveNormal, Highest };

class Thread {
public:
    Thread() = default;
    ~Thread();   // joins when still running
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool Start(std::function<void()> body);   // false when already running
    void Join();
    bool Joinable() const { return mThread.joinable(); }
    bool IsCurrent() const;

private:
    std::thread mThread;
};

// Sets the calling thread's priority; best effort (an unprivileged process
// may not raise it), false when refused.
bool SetCurrentThreadPriority(ThreadPriority priority);
ThreadPriority CurrentThreadPriority();

// An id for the calling thread, stable while it lives.
unsigned long CurrentThreadId();

}  // namespace Vorn::Plat
