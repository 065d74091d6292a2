// Screen-saver mode (any input ends the program, errors go to a log file)
// and the idle pause of a windowed program, which lets the system screen
// saver start.
#include "app/VornAppBase.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace Vorn {

using namespace Plat;

namespace {

// Messages and system commands only this filter looks at.
constexpr uint32_t kWmCreate = 0x0001;
constexpr uint32_t kWmActivate = 0x0006;
constexpr uint32_t kWmNcActivate = 0x0086;
constexpr WPARAM kScNextWindow = 0xF040;
constexpr WPARAM kScPrevWindow = 0xF050;

// After the monitor is switched off, the input that wakes it must not end
// the screen saver at once.
constexpr uint32_t kMonitorPowerGraceMs = 1000;
constexpr int kMovesBeforeClose = 3;
constexpr uint32_t kSystemQueryPeriodMs = 10000;

}  // namespace

bool VornAppBase::ScreenSaverFilter(LPARAM, LRESULT& result, WindowId window, uint32_t message, WPARAM wParam)
{
    if (mScreenSaverClosing || !mHost)
        return false;

    // The pointer position the run starts from. The host sends no creation
    // message, so the first message stands in for it.
    if (!mScreenSaverStarted) {
        mScreenSaverStarted = true;
        mScreenSaverPointer = mHost->GetCursorPos();
        mScreenSaverMoves = 0;
    }

    auto close = [&](bool graceApplies) {
        if (window != mMainWindow || window == 0)
            return;
        if (graceApplies && mMonitorPowerNoted && mHost->GetTickCount() - mMonitorPowerTick < kMonitorPowerGraceMs)
            return;
        mScreenSaverClosing = true;
        Message m;
        m.window = window;
        m.message = WM_CLOSE;
        mHost->PostMessage(m);
    };

    switch (message) {
    case kWmCreate:
        mScreenSaverPointer = mHost->GetCursorPos();
        return false;
    case kWmActivate:
    case WM_ACTIVATEAPP:
    case kWmNcActivate:
        if (wParam == 0)
            close(true);
        return false;
    case WM_CLOSE:
        close(true);
        return false;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        close(false);
        return false;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_SCREENSAVE:
        case SC_CLOSE:
        case kScNextWindow:
        case kScPrevWindow:
            result = 0;
            return true;
        default:
            return false;
        }
    case WM_MOUSEMOVE: {
        const Point now = mHost->GetCursorPos();
        if (now != mScreenSaverPointer) {
            ++mScreenSaverMoves;
            mScreenSaverPointer = now;
        }
        if (mScreenSaverMoves > kMovesBeforeClose) {
            close(true);
            return false;
        }
        result = 0;
        return true;
    }
    default:
        return false;
    }
}

void VornAppBase::LogScreenSaverError(const std::string& text)
{
    FILE* file = OpenFile("ScrError.txt", mScreenSaverLogStarted ? "a" : "w");
    if (!file)
        return;
    mScreenSaverLogStarted = true;
    char clock[16] = "00:00:00";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    const uint32_t tick = mHost ? mHost->GetTickCount() : GetClock().TickCount();
    std::fprintf(file, "%s %s %u\n", text.c_str(), clock, static_cast<unsigned>(tick));
    std::fclose(file);
}

void VornAppBase::ScreenSaverIdleCheck(uint32_t now)
{
    if (mScreenSaverMode || !mIsWindowed || !mHost)
        return;
    const ScreenSaverInfo info = mHost->QueryScreenSaver();

    if (!mSystemSaverQueried || now - mSystemSaverQueryTick >= kSystemQueryPeriodMs) {
        mSystemSaverQueried = true;
        mSystemSaverQueryTick = now;
        const uint64_t limit = info.timeoutSeconds < 3 ? 1000 : (uint64_t{info.timeoutSeconds} - 2) * 1000;
        mIdleLimit = static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX));
        mSystemSaverActive = info.active;
        if (!mSystemSaverActive)
            mIdlePause = false;
    }
    if (info.lastInputTick)
        mLastInputTick = std::min(*info.lastInputTick, now);
    // Without any input seen yet, idle time counts from the first check
    // (tick 0 would make the whole uptime look idle).
    if (mLastInputTick == 0)
        mLastInputTick = now;
    if (!mSystemSaverActive)
        return;

    const uint32_t idle = now - mLastInputTick;
    if (mIdlePause) {
        if (info.running || idle >= mIdleLimit)
            return;
        mIdlePause = false;
        WidgetsInvalidateAll();
    } else if (idle > mIdleLimit) {
        mIdlePause = true;
    }
}

}  // namespace Vorn
