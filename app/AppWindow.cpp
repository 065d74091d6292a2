// The main window, the window procedure and the input queue. Input and most
// window changes are queued by the window procedure and handed over one per
// pass of the main loop, so every input lands between two updates.
#include "util/StringUtils.h"
#include "app/VornAppBase.h"
#include "platform/Clock.h"

#include <cmath>

namespace Vorn {

using namespace Plat;

namespace {

// Id of the update timer MakeWindow starts; its ticks are queued like input and handed over one
// per pass of the main loop.
constexpr uintptr_t kUpdateTimerId = 100;

// Relies on the mouse messages forming one numeric range from WM_MOUSEMOVE to WM_MBUTTONUP, which
// takes in every button's down, up and double-click; the wheel lies outside it and is listed
// separately.
bool IsMouseMessage(uint32_t message)
{
    return message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP;
}

// The messages the window procedure keeps for FlushQueuedMessages; any other message that gets
// past the procedure's own switch goes straight to the default handling.
bool IsQueuedMessage(uint32_t message)
{
    switch (message) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_CLOSE:
    case WM_ACTIVATEAPP:
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_TIMER:
    case WM_MOUSEWHEEL:
        return true;
    default:
        return IsMouseMessage(message);
    }
}

bool IsKeyMessage(uint32_t message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

}  // namespace

// The lambda captures this, so the host calls back into this object for every message until
// another procedure is set.
void VornAppBase::RegisterWindowProc()
{
    mHost->SetWindowProc([this](const Message& m) { return AppWindowProc(m); });
}

// Called by MakeWindow only while no display exists; the display is then kept across later window
// re-creations and re-initialised each time.
std::unique_ptr<AppDisplay> VornAppBase::CreateDisplay()
{
    auto display = std::make_unique<MemoryDisplay>();
    display->SetSize(mWidth, mHeight);
    return display;
}

// ---------------------------------------------------------------- windows

void VornAppBase::MakeWindow()
{
    // mMainWindow is cleared before the old window is destroyed, so the messages it sends while
    // dying fail the ownership test in AppWindowProc and get the default handling.
    if (mMainWindow) {
        const WindowId old = mMainWindow;
        mMainWindow = 0;
        mHost->DestroyWindow(old);
        WidgetsSetDrawTarget(nullptr);
    }

    WindowDesc desc;
    desc.title = mTitle;
    desc.clientWidth = mWidth;
    desc.clientHeight = mHeight;
    // Made hidden and shown only once mWindowShown is set.
    desc.visible = false;
    // Demo playback always gets a window, whatever the stored screen mode; mIsWindowed records
    // what was made, mWantWindowed the wish.
    if (mPlayingDemo || mWantWindowed) {
        const Insets frame = mHost->GetFrameInsets();
        const Rect work = mHost->GetWorkArea();
        // Outer size is the client size plus the frame insets on both sides.
        const int winWidth = mWidth + frame.left + frame.right;
        const int winHeight = mHeight + frame.top + frame.bottom;
        int x = 64;
        int y = 64;
        // -1 means no saved place; for example, with a work area ending at 1920 and an 816-wide
        // window, a saved x of 1200 reaches 2016 >= 1916, so x becomes 1920 - 816 - 4 = 1100.
        if (mPreferredX != -1) {
            // The saved place, kept inside the work area.
            x = std::max(mPreferredX, work.left + 4);
            y = std::max(mPreferredY, work.top + 4);
            if (x + winWidth >= work.right - 4)
                x = work.right - winWidth - 4;
            if (y + winHeight >= work.bottom - 4)
                y = work.bottom - winHeight - 4;
        } else {
            // Centred across; down, 0.382 of the free height: with a 1040-high work area and a
            // 628-high window, 0.382 * 412 truncates to 157.
            x = work.left + (work.right - work.left - winWidth) / 2;
            y = work.top + static_cast<int>(std::trunc(0.382 * (work.bottom - work.top - winHeight)));
        }
        // The host takes the client origin, so the frame's left and top insets are added back;
        // WM_MOVE subtracts them again when the place is saved.
        desc.x = x + frame.left;
        desc.y = y + frame.top;
        mIsWindowed = true;
    } else {
        desc.fullScreen = true;
        mIsWindowed = false;
    }
    mMainWindow = mHost->CreateMainWindow(desc);
    if (mWindowShown) {
        mHost->ShowWindow(mMainWindow, mIsWindowed ? SW_SHOWNORMAL : SW_SHOW);
        mHost->SetFocus(mMainWindow);
    }

    // On the first window only; a stored Is3D of true starts the new display in 3D before its
    // first set-up.
    if (!mDisplay) {
        mDisplay = CreateDisplay();
        // A stored choice of 3D drawing is where the display starts; its
        // capability test can still turn it off.
        bool stored3D = false;
        if (ReadRegistryBool("Is3D", stored3D) && stored3D)
            mDisplay->mIs3D = true;
    }
    const int result = ReinitDisplay();
    // A fresh verdict of the 3D test lets the automatic choice apply again.
    if (mDisplay->m3DTestFresh)
        EraseRegistryValue(u"Is3D");
    // When the handler refuses the result, activity state, redraw and the update timer are all
    // left as they were.
    if (!HandleDisplaySetUpResult(result))
        return;
    mDisplayLost = false;

    const bool wasActive = mActive;
    // A window just made counts as active only if the host reports it as the active window.
    mActive = mHost->GetActiveWindow() == mMainWindow;
    mPendingMinimised = false;
    // A re-created window is not minimised, so a mute taken for minimising is given back and focus
    // is worked out again.
    if (mMinimised) {
        if (mMuteWhenInactive)
            Unmute(true);
        mMinimised = false;
        UpdateActiveState();
    }
    if (mActive != wasActive)
        UpdateActiveState();
    RedrawOnNewDisplay();
    // One tick every mFrameTime milliseconds; queued ticks collapse, so a slow loop never gathers
    // a backlog of them.
    mHost->SetTimer(mMainWindow, kUpdateTimerId, static_cast<uint32_t>(mFrameTime));
}

// -------------------------------------------------------- window procedure

LRESULT VornAppBase::AppWindowProc(const Message& m)
{
    if (!mHost)
        return 0;
    // In screen-saver mode the filter may answer a message completely, with the result it chose.
    if (mScreenSaverMode) {
        LRESULT result = 0;
        if (ScreenSaverFilter(m.lParam, result, m.window, m.message, m.wParam))
            return result;
    }
    // Later instances are heard on the update timer and answered here.
    if (m.message == WM_TIMER && m.window == mMainWindow && m.window != 0)
        PollInstanceNotices();
    // mNotifyMessage of 0 means no notice message is in use, so no message matches it.
    if (mNotifyMessage != 0 && m.message == mNotifyMessage && m.window == mMainWindow && m.window != 0) {
        OnInstanceNotify(m.wParam, m.lParam);
        return 0;
    }
    // Windows that are not ours (or no longer) get the default handling.
    if (m.window == 0 || (m.window != mMainWindow && m.window != mInvisWindow))
        return mHost->DefWindowProc(m);

    switch (m.message) {
    case WM_DESTROY:
        // Only the current main or invisible window gets here; a replaced main window was already
        // turned away above.
        DebugOutput(FormatString("DESTROYED HWND: %d\r\n", static_cast<int>(m.window)));
        return mHost->DefWindowProc(m);
    case WM_ENABLE:
        // A wParam of 0 means the window is being disabled.
        mDisabled = m.wParam == 0;
        return mHost->DefWindowProc(m);
    case WM_PAINT:
        // Drawn only from inside the main loop; a paint before initialisation or after a crash
        // falls to the default procedure.
        if (mInitialised && !mCrashed) {
            if (mInMainLoop)
                Redraw(nullptr);
            return 0;
        }
        return mHost->DefWindowProc(m);
    case WM_QUERYOPEN:
        // Returning 0 refuses to restore a minimised window.
        return CanRestore() ? mHost->DefWindowProc(m) : 0;
    case WM_ENDSESSION:
        Shutdown();
        return mHost->DefWindowProc(m);
    case WM_SETCURSOR:
        if (!mCrashed)
            EnforceCursor();
        // Returning 1 reports the cursor as set, so the system does not put back the window
        // class's cursor.
        return 1;
    case WM_ERASEBKGND:
        // Nonzero reports the background as erased, so the system paints nothing under the frame.
        return 1;
    case WM_NCLBUTTONDOWN: {
        // A caption drag is not caught up afterwards.
        const LRESULT result = mHost->DefWindowProc(m);
        // The default procedure returns only when the drag is over, so the reset comes after it.
        ResetFrameTimer();
        return result;
    }
    case WM_SYSCHAR:
        // Returning 0 keeps the default menu handling from seeing Alt+Enter or Alt+R.
        return SwallowsSysChar(static_cast<char16_t>(m.wParam)) ? 0 : mHost->DefWindowProc(m);
    case WM_SYSCOMMAND:
        // The low four bits of a system command are the system's own and are masked off before
        // comparing.
        switch (m.wParam & 0xFFF0) {
        case SC_MONITORPOWER:
            // Starts the screen saver's grace time for the waking input.
            mMonitorPowerTick = mHost->GetTickCount();
            mMonitorPowerNoted = true;
            // Returning 0 blocks monitor power-off unless it is allowed and loading has been
            // handled.
            return mAllowMonitorPowerOff && mLoadingHandled ? mHost->DefWindowProc(m) : 0;
        case SC_SCREENSAVE:
            // The screen saver may start only in a window and after loading has been handled.
            return mLoadingHandled && mIsWindowed ? mHost->DefWindowProc(m) : 0;
        default:
            return mHost->DefWindowProc(m);
        }
    default:
        break;
    }

    if (!IsQueuedMessage(m.message))
        return mHost->DefWindowProc(m);

    // Activity changes at once, before queueing, while the work that follows from it waits for the
    // queued delivery; during playback live activation is ignored.
    if (m.message == WM_ACTIVATEAPP && m.window == mMainWindow && !mPlayingDemo)
        mActive = m.wParam != 0;
    // While a popup shows, nothing is queued.
    if (mPopupShowing)
        return mHost->DefWindowProc(m);

    // Ctrl and Alt are tracked from the live messages before any dropping rule, so their state
    // stays right even when the message itself is dropped.
    if (IsKeyMessage(m.message)) {
        const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
        if (m.wParam == VK_CONTROL)
            mCtrlDown = down;
        if (m.wParam == VK_MENU)
            mAltDown = down;
        // A key that ImmediateKeyDown takes is neither queued nor passed on.
        if (down && ImmediateKeyDown(static_cast<int>(m.wParam), mCtrlDown, mAltDown))
            return 0;
    }
    // Playback never delivers live keys from the queue, so debug keys are handed over here
    // instead.
    if (mPlayingDemo && m.message == WM_KEYDOWN)
        DebugKeyDown(static_cast<int>(m.wParam));
    // An open panel takes the typing itself.
    if (mPlayingDemo && m.message == WM_CHAR && !mDemoPanel)
        DemoPlaybackKey(static_cast<char16_t>(m.wParam));

    // Dropping rules.
    if (!mQueuedMessages.empty() && mQueuedMessages.back().message == WM_CLOSE) {
        // The program is about to close: nothing more is queued. A further
        // close request must not destroy the window behind the queued one.
        return m.message == WM_CLOSE ? 0 : mHost->DefWindowProc(m);
    }
    // A tick behind a tick that is still queued is dropped, since one pass of the main loop serves
    // both.
    if (m.message == WM_TIMER && !mQueuedMessages.empty() && mQueuedMessages.back().message == WM_TIMER)
        return mHost->DefWindowProc(m);
    // At most one colour or display change waits in the queue, because both deliver the same
    // refresh.
    if (m.message == WM_SYSCOLORCHANGE || m.message == WM_DISPLAYCHANGE) {
        for (const Message& q : mQueuedMessages)
            if (q.message == WM_SYSCOLORCHANGE || q.message == WM_DISPLAYCHANGE)
                return mHost->DefWindowProc(m);
    }
    mQueuedMessages.push_back(m);

    switch (m.message) {
    case WM_SIZE:
        // Noted at once so the window's state is known before the queued WM_SIZE is delivered.
        mPendingMinimised = m.wParam == SIZE_MINIMIZED;
        return mHost->DefWindowProc(m);
    case WM_SYSKEYDOWN:
        // Alt+F4 reaches the default procedure (it closes); other Alt keys not.
        return m.wParam == VK_F4 ? mHost->DefWindowProc(m) : 0;
    case WM_CLOSE:
        return 0;  // closing is the main loop's decision
    default:
        return mHost->DefWindowProc(m);
    }
}

// Delivers only the front message and reports whether more remain, so the main loop can take one
// per pass; recording comes before delivery.
bool VornAppBase::FlushQueuedMessages()
{
    if (mQueuedMessages.empty())
        return false;
    const Message m = mQueuedMessages.front();
    mQueuedMessages.pop_front();

    if (mRecordingDemo && !mShutDown)
        RecordDemoMessage(m);
    // During playback the recorded events drive the program, not live input;
    // an open panel takes it.
    if (!mPlayingDemo)
        DeliverMessage(m);
    else if (mDemoPanel)
        DeliverToDemoPanel(m);

    // WM_CLOSE is queued even during playback, so closing the window ends the demo stream once
    // AllowClose agrees.
    if (m.message == WM_CLOSE && AllowClose()) {
        mDemoStreamEnded = true;
        Shutdown();
    }
    return !mQueuedMessages.empty();
}

bool VornAppBase::IsScreenModeSwitchKey(const Message& m) const
{
    // Alt+Enter, taken from the low byte of wParam; it does nothing when full screen is forced or
    // the colour depth was retried.
    return m.message == WM_SYSKEYDOWN && (m.wParam & 0xFF) == VK_RETURN && !mForceFullScreen &&
           !mColourDepthRetried;
}

void VornAppBase::DeliverMessage(const Message& m)
{
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        // The input time is taken from the last timer tick, not the clock, so it shares the
        // timer's timebase.
        mLastInputTick = mLastTimerTick;
        const int key = static_cast<int>(m.wParam & 0xFF);
        if (IsScreenModeSwitchKey(m)) {
            SetWindowed(!mWantWindowed);
            // Alt and Enter are forgotten so they are not still counted as held after the switch.
            ClearKeyStates();
            return;
        }
        // With developer keys on, DebugKeyDown sees the key first, and a key it takes never
        // reaches the widgets.
        if (!(mDeveloperKeys && DebugKeyDown(key)))
            WidgetsKeyPressed(key);
        return;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        mLastInputTick = mLastTimerTick;
        WidgetsKeyReleased(static_cast<int>(m.wParam & 0xFF));
        return;
    case WM_CHAR:
        mLastInputTick = mLastTimerTick;
        WidgetsCharTyped(static_cast<char16_t>(m.wParam));
        return;
    case WM_MOVE:
        // Kept only for a visible, restored window the player wants windowed; the saved place is
        // the outer corner, MakeWindow's inverse.
        if (m.window == mMainWindow && mWantWindowed) {
            const WindowRecord* record = mHost->GetWindowRecord(mMainWindow);
            if (record && record->visible && !record->minimised && !record->fullScreen) {
                const Insets frame = mHost->GetFrameInsets();
                mPreferredX = record->x - frame.left;
                mPreferredY = record->y - frame.top;
            }
        }
        return;
    case WM_SIZE:
        if (m.window == mMainWindow && !mShutDown) {
            // Maximising is taken as a request for full screen.
            ApplyMinimised(m.wParam == SIZE_MINIMIZED);
            if (m.wParam == SIZE_MAXIMIZED)
                SetWindowed(false);
        }
        return;
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
        WidgetsSystemColorsChanged();
        WidgetsInvalidateAll();
        return;
    case WM_ACTIVATEAPP:
        if (m.window == mMainWindow && !mCrashed && !mShutDown) {
            UpdateActiveState();
            if (mActive && !mWantWindowed)
                WidgetsInvalidateAll();
            NoteActivationForUrl();
        }
        return;
    case WM_TIMER:
        if (!mCrashed && mInMainLoop) {
            const uint32_t now = Plat::GetClock().TickCount();
            // A gap of more than 500 ms starts a new run: ticks at 1000 and then 1700 differ by
            // 700, so the run starts at 1700.
            if (now - mLastTimerTick > 500)
                mTimerRunStart = now;
            mLastTimerTick = now;
            UrlWatchTick(now);
            const Point screen = mHost->GetCursorPos();
            const Point client = mHost->ScreenToClient(mMainWindow, screen);
            // The display's size when it has one, the design size otherwise.
            const int drawWidth = mDisplay && mDisplay->mWidth > 0 ? mDisplay->mWidth : mWidth;
            const int drawHeight = mDisplay && mDisplay->mHeight > 0 ? mDisplay->mHeight : mHeight;
            const bool inside = mHost->WindowFromPoint(screen) == mMainWindow && client.x >= 0 &&
                                client.y >= 0 && client.x < drawWidth && client.y < drawHeight;
            // Leaving the window is found by this poll on each tick; no leave message is queued.
            if (inside != mPointerInWindow)
                SetPointerInWindow(inside);
        }
        return;
    case WM_MOUSEWHEEL:
        // Whole notches only: a delta of 240 gives 2, -120 gives -1, and 60 truncates to 0.
        WidgetsWheelTurn(WheelDeltaFromWParam(m.wParam) / WHEEL_DELTA);
        return;
    default:
        break;
    }

    if (!IsMouseMessage(m.message) || mCrashed)
        return;
    int x = LParamX(m.lParam);
    int y = LParamY(m.lParam);
    // Mapped first, so motion, down and up all get the widgets' coordinates.
    WidgetsMapPointer(x, y);
    mLastInputTick = mLastTimerTick;
    WidgetsPointerMotion(x, y);
    // Any mouse message means the pointer is over the window, whatever the last poll said.
    if (!mPointerInWindow)
        SetPointerInWindow(true);
    bool down = false;
    const int code = ClickCodeOf(m.message, down);
    // Code 0 is motion only, with no button change.
    if (code == 0)
        return;
    if (down) {
        // Capture keeps the matching button-up arriving even if the pointer leaves the window.
        mHost->SetCapture(m.window);
        WidgetsPointerDown(x, y, code);
    } else {
        // Release the capture only when no other button is still held.
        const int button = code < 0 ? 2 : code == 3 ? 4 : 1;  // as the held-button mask counts them
        // After a left up (bit 1) with the right button still held, the mask is 3 and 3 & ~1 is 2,
        // so the capture is kept.
        if ((WidgetsHeldButtonMask() & ~button) == 0)
            mHost->ReleaseCapture();
        WidgetsPointerUp(x, y, code);
    }
}

// The sign marks the right button, 2 marks a double click and 3 the middle button; an up message
// gives the single-click code, and any other message gives 0 with down false.
int VornAppBase::ClickCodeOf(uint32_t message, bool& down)
{
    down = true;
    switch (message) {
    case WM_LBUTTONDOWN: return 1;
    case WM_LBUTTONDBLCLK: return 2;
    case WM_RBUTTONDOWN: return -1;
    case WM_RBUTTONDBLCLK: return -2;
    case WM_MBUTTONDOWN: return 3;
    default: break;
    }
    down = false;
    switch (message) {
    case WM_LBUTTONUP: return 1;
    case WM_RBUTTONUP: return -1;
    case WM_MBUTTONUP: return 3;
    default: return 0;
    }
}

// The pointer came into or left the main window's drawing area (live, or
// played from a demo): recorded when recording, the widgets told of a
// leave, and the cursor put right.
void VornAppBase::SetPointerInWindow(bool inside)
{
    if (mRecordingDemo && !mShutDown)
        RecordDemoCommand(inside ? DemoCommand::MouseEnter : DemoCommand::MouseLeave);
    if (!inside)
        WidgetsPointerExit();
    mPointerInWindow = inside;
    EnforceCursor();
}

// The main window was minimised or restored (live, or played from a demo):
// sound follows when it should, and a restored window is drawn whole.
void VornAppBase::ApplyMinimised(bool minimised)
{
    // Nothing changes when the state is the same, but UpdateActiveState still runs.
    if (!mShutDown && minimised != mMinimised) {
        mMinimised = minimised;
        if (minimised) {
            if (mMuteWhenInactive)
                Mute(true);
        } else {
            if (mMuteWhenInactive)
                Unmute(true);
            WidgetsInvalidateAll();
        }
    }
    UpdateActiveState();
}

void VornAppBase::UpdateActiveState()
{
    // Focus needs both an active and an unminimised window; only a change in it does anything.
    const bool focus = mActive && !mMinimised;
    if (focus == mHasFocus)
        return;
    mHasFocus = focus;
    if (focus) {
        if (mMuteWhenInactive)
            Unmute(true);
        WidgetsAppFocusGained();
        GotFocus();
    } else {
        if (mMuteWhenInactive)
            Mute(true);
        WidgetsAppFocusLost();
        LostFocus();
        // On losing focus capture and held buttons are released, so no button stays held while
        // focus is away.
        if (mHost)
            mHost->ReleaseCapture();
        WidgetsReleaseHeldButtons();
    }
}

void VornAppBase::ClearKeyStates()
{
    WidgetsClearKeyTable();
    mCtrlDown = false;
    mAltDown = false;
}

bool VornAppBase::SwallowsSysChar(char16_t c)
{
    // A carriage return is Alt+Enter; r and R are Alt+R in either case.
    return c == u'\r' || c == u'r' || c == u'R';
}

// ----------------------------------------------------------------- cursors

void VornAppBase::EnforceCursor()
{
    if (!mDisplay || !mHost)
        return;
    // After a crash, or with the pointer outside, the plain arrow is used.
    if (mCrashed || !mPointerInWindow) {
        mHost->SetCursor(mHost->SystemCursor(CursorKind::Arrow));
        return;
    }
    const int kind = static_cast<int>(mCursorKind);
    // A kind outside the image table counts as having no image.
    MemoryImage* image = kind >= 0 && kind < kCursorKindCount ? mCursorImages[static_cast<size_t>(kind)] : nullptr;
    // A drawn cursor is used when a demo drives the pointer, when custom cursors are on, or for
    // the Custom kind; a true result from SetCursorImage means the image changed and forces a
    // redraw.
    if (image && (DemoDrivesPointer() || mCustomCursors || mCursorKind == CursorKind::Custom)) {
        if (mDisplay->SetCursorImage(image))
            mForceDraw = true;
        if (DemoDrivesPointer()) {
            // Live input does nothing during playback: say so over the picture.
            const Point client = mHost->GetCursorClientPos();
            const bool over = client.x >= 0 && client.y >= 0 && client.x < mWidth && client.y < mHeight;
            mHost->SetCursor(mHost->SystemCursor(over ? CursorKind::No : CursorKind::Arrow));
        } else {
            // A null system cursor, so only the drawn one shows.
            mHost->SetCursor(0);
        }
        mSystemCursorInUse = false;
        return;
    }
    // Without a drawn image, None and Custom hide the cursor, and unknown kinds fall back to the
    // arrow.
    CursorHandle cursor = 0;
    switch (mCursorKind) {
    case CursorKind::Hand: cursor = mHandCursor; break;
    case CursorKind::Dragging: cursor = mDraggingCursor; break;
    case CursorKind::Text:
    case CursorKind::No:
    case CursorKind::SizeAll:
    case CursorKind::SizeNESW:
    case CursorKind::SizeNS:
    case CursorKind::SizeNWSE:
    case CursorKind::SizeWE:
    case CursorKind::Wait: cursor = mHost->SystemCursor(mCursorKind); break;
    case CursorKind::None:
    case CursorKind::Custom: cursor = 0; break;
    default: cursor = mHost->SystemCursor(CursorKind::Arrow); break;
    }
    mHost->SetCursor(cursor);
    // The drawn image is cleared so it cannot show under the system cursor.
    if (mDisplay->SetCursorImage(nullptr))
        mForceDraw = true;
    mSystemCursorInUse = true;
}

void VornAppBase::SetCursorKind(CursorKind kind)
{
    mCursorKind = kind;
    EnforceCursor();
}

void VornAppBase::SetCustomCursors(bool on)
{
    mCustomCursors = on;
    EnforceCursor();
}

void VornAppBase::SetCursorImage(CursorKind kind, MemoryImage* image)
{
    const int index = static_cast<int>(kind);
    // Kinds outside the table are ignored, and the cursor is left as it was.
    if (index < 0 || index >= kCursorKindCount)
        return;
    mCursorImages[static_cast<size_t>(index)] = image;
    EnforceCursor();
}

}  // namespace Vorn
