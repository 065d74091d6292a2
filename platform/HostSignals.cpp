#include "platform/HostSignals.h"

#include <atomic>
#include <csignal>

namespace Vorn::Plat {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kStopSignalCount = sizeof(kStopSignals) / sizeof(kStopSignals[0]);

// Lock-free atomics only: the handler may run on any thread, between any two
// instructions of the main thread.
std::atomic<int> gPending{0};
std::atomic<bool> gSeen{false};
struct sigaction gPrevious[kStopSignalCount];
bool gInstalled = false;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int sig)
{
    if (gSeen.exchange(true)) {
        // The second request: nothing more is waited for.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(sig, &fallback, nullptr);
        raise(sig);
        return;
    }
    gPending.store(sig);
}

}  // namespace

void InstallStopSignalHandlers()
{
    if (gInstalled)
        return;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on; the loop sees the request within a pass.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kStopSignalCount; ++i)
        sigaction(kStopSignals[i], &action, &gPrevious[i]);
    gInstalled = true;
}

void RestoreStopSignalHandlers()
{
    if (!gInstalled)
        return;
    for (int i = 0; i < kStopSignalCount; ++i)
        sigaction(kStopSignals[i], &gPrevious[i], nullptr);
    gInstalled = false;
}

void IgnoreFileSizeSignal()
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

int TakeStopRequest()
{
    return gPending.exchange(0);
}

void RequestStop(int signal)
{
    gSeen = true;
    gPending = signal;
}

}  // namespace Vorn::Plat
