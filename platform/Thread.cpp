#include "platform/Thread.h"

#include "platform/CrashSignals.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

namespace Vorn::Plat {

namespace {

thread_local ThreadPriority tPriority = ThreadPriority::Normal;
thread_local std::optional<int> tBaseNice;   // the nice value of Normal

// How far each priority lowers the nice value below the thread's own start.
int NiceOffset(ThreadPriority p) {
    switch (p) {
    case ThreadPriority::AboveNormal: return -2;
    case ThreadPriority::Highest: return -5;
    case ThreadPriority::Normal: break;
    }
    return 0;
}

}  // namespace

Thread::~Thread() {
    Join();
}

bool Thread::Start(std::function<void()> body) {
    if (!body)
        return false;
    if (mThread.joinable()) {
        if (!mStage || mStage->load() != 2)
            return false;
        Join();
    }
    auto stage = std::make_shared<std::atomic<int>>(0);
    try {
        mThread = std::thread([body = std::move(body), stage] {
            stage->wait(0);
            // A crash on this thread is caught on a stack of its own, so
            // that even a stack overflow is reported.
            CrashSignals::PrepareThread();
            body();
            CrashSignals::ReleaseThread();
            stage->store(2);
        });
    } catch (const std::system_error&) {
        return false;
    }
    mStage = stage;
    stage->store(1);
    stage->notify_one();
    return true;
}

void Thread::Join() {
    if (!mThread.joinable())
        return;
    if (IsCurrent())
        mThread.detach();
    else
        mThread.join();
}

bool Thread::IsCurrent() const {
    return mThread.get_id() == std::this_thread::get_id();
}

bool SetCurrentThreadPriority(ThreadPriority priority) {
    tPriority = priority;
    auto tid = static_cast<id_t>(CurrentThreadId());
    if (!tBaseNice) {
        errno = 0;
        int nice = getpriority(PRIO_PROCESS, tid);
        if (nice == -1 && errno != 0)
            return false;
        tBaseNice = nice;
    }
    int target = *tBaseNice + NiceOffset(priority);
    if (target < -20)
        target = -20;
    // On Linux this sets the nice value of this thread alone.
    return setpriority(PRIO_PROCESS, tid, target) == 0;
}

ThreadPriority CurrentThreadPriority() {
    return tPriority;
}

unsigned long CurrentThreadId() {
    return static_cast<unsigned long>(syscall(SYS_gettid));
}

}  // namespace Vorn::Plat
