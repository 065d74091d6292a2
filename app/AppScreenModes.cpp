// Screen modes, display set-up with its fall-backs, recovery of a lost
// display, and the popup bracket around system boxes. A mode change always
// remakes the main window, so the display is set up for each new window.
#include "util/StringUtils.h"
#include "app/VornAppBase.h"
#include "display/DDAppDisplay.h"
#include "platform/Clock.h"
#include "platform/DrawDevice.h"

namespace Vorn {

namespace {

uint32_t TickNow()
{
    return Plat::GetClock().TickCount();
}

DDAppDisplay* AsDirectDrawDisplay(AppDisplay* display)
{
    return dynamic_cast<DDAppDisplay*>(display);
}

constexpr std::u16string_view kColourDepthText = u"Please set your desktop color depth to 16 bit.";

}  // namespace

std::u16string VornAppBase::DisplayFailureText(int result) const
{
    std::u16string text = GetString("FAILED_INIT_DIRECTDRAW", u"Failed to initialize DirectDraw: ");
    text += NarrowToWide(DDInterface::ResultToString(result));
    text += u" ";
    if (mDisplay)
        text += NarrowToWide(mDisplay->mErrorText);
    return text;
}

void VornAppBase::DisplaySetUpFailed(const std::u16string& text)
{
    DebugOutput(WideToNarrow(text) + "\r\n");
    ShowErrorBoxWide(text);
    RestoreAndExit(1);
}

int VornAppBase::ReinitDisplay()
{
    if (!mDisplay || !mMainWindow)
        return AppDisplay::RESULT_FAIL;
    PreDisplayInitHook();
    DeleteNativeImageData();
    const int result = mDisplay->Init(mMainWindow, mIsWindowed);
    if (mDisplay->mRefreshRate > 0)
        mRefreshRate = mDisplay->mRefreshRate;
    if (mRecordingDemo)
        RecordDemoScreenMode();
    if (result != AppDisplay::RESULT_OK)
        return result;

    // The display may be smaller or larger than the design area; pointer
    // positions map from where its picture lies onto the design area.
    const int displayWidth = mDisplay->mWindowRect.Width() > 0 ? mDisplay->mWindowRect.Width() : mWidth;
    const int displayHeight = mDisplay->mWindowRect.Height() > 0 ? mDisplay->mWindowRect.Height() : mHeight;
    WidgetsSetPointerMapping((mWidth - displayWidth) / 2, (mHeight - displayHeight) / 2, displayWidth,
                             displayHeight);
    PostDisplayInitHook();
    return AppDisplay::RESULT_OK;
}

bool VornAppBase::HandleDisplaySetUpResult(int result)
{
    if (result == AppDisplay::RESULT_OK)
        return true;

    if (mWantWindowed && result == AppDisplay::RESULT_INVALID_COLORDEPTH) {
        if (mColourDepthRetried) {
            DisplaySetUpFailed(GetString("PLEASE_SET_COLOR_DEPTH", kColourDepthText));
            return false;
        }
        mForceFullScreen = true;
        SetWindowed(false);
        return false;
    }

    // Full screen without exclusive access or its mode: windowed once. When
    // full screen is forced the windowed fall-back would be refused and the
    // window left without a display, so that failure is reported instead.
    if (!mWantWindowed && !mForceFullScreen &&
        (result == AppDisplay::RESULT_EXCLUSIVE_FAIL || result == AppDisplay::RESULT_DISPCHANGE_FAIL)) {
        mColourDepthRetried = true;
        SetWindowed(true);
        return false;
    }

    if (result != AppDisplay::RESULT_3D_FAIL && !Is3DOn()) {
        DisplaySetUpFailed(DisplayFailureText(result));
        return false;
    }
    SetThreeD(false, true);
    return false;
}

void VornAppBase::SwitchScreenMode(bool windowed, bool threeD, bool force)
{
    if (mForceFullScreen)
        windowed = false;
    if (windowed == mWantWindowed && !force) {
        SetThreeD(threeD, true);
        return;
    }
    SetThreeD(threeD, false);
    mWantWindowed = windowed;
    MakeWindow();
    // Before the first showing the window stays hidden; Init shows it.
    if (mWindowShown && mMainWindow) {
        mHost->ShowWindow(mMainWindow, Plat::SW_SHOWNORMAL);
        mHost->SetForegroundWindow(mMainWindow);
    }
    SoundAttachWindow();
    mTimerBase = TickNow();
}

void VornAppBase::SetWindowed(bool windowed)
{
    SwitchScreenMode(windowed, Is3DOn(), false);
}

void VornAppBase::ReapplyScreenMode()
{
    SwitchScreenMode(mWantWindowed, Is3DOn(), true);
}

void VornAppBase::SetThreeD(bool on, bool reinitialise)
{
    if (!mDisplay || mDisplay->mIs3D.load() == on)
        return;
    mSwitched3DThisRun = true;
    mDisplay->mIs3D = on;
    if (!reinitialise)
        return;
    const int result = ReinitDisplay();
    if (result != AppDisplay::RESULT_OK) {
        if (on)
            SetThreeD(false, true);
        else
            DisplaySetUpFailed(DisplayFailureText(result));
        return;
    }
    RedrawOnNewDisplay();
}

void VornAppBase::RedrawOnNewDisplay()
{
    ReInitImages();
    WidgetsSetDrawTarget(mDisplay->GetScreenImage());
    WidgetsInvalidateAll();
}

void VornAppBase::SetVideoOnlyDraw(bool on)
{
    if (on == mVideoOnlyDraw)
        return;
    mVideoOnlyDraw = on;
    if (DDAppDisplay* dd = AsDirectDrawDisplay(mDisplay.get()))
        dd->Display().SetVideoOnlyDraw(on);
    if (mDisplay)
        WidgetsSetDrawTarget(mDisplay->GetScreenImage());
    WidgetsInvalidateAll();
}

bool VornAppBase::Redraw(const Plat::Rect* dirty)
{
    if (mInPaint || mShutDown || !mDisplay)
        return false;
    // A system box over the full screen must stay visible: the present then
    // blits instead of flipping, for as long as the box is up.
    if (DDAppDisplay* dd = AsDirectDrawDisplay(mDisplay.get()))
        dd->Display().Settings().popupShowing = mPopupShowing;
    if (mDisplay->Redraw(dirty)) {
        if (mDisplayLost) {
            mDisplayLost = false;
            mLastDisplayRetryTick = 0;
        }
        ++mRedrawCount;
        return true;
    }

    // A lost display is no sign of a 3D fault.
    mDisplayLost = true;
    mDisplay->m3DMayNotHaveWorked = false;
    const uint32_t now = TickNow();
    const bool minimised = mMinimised || mPendingMinimised;
    if (!minimised && (mActive || (now - mLastDisplayRetryTick > 1000 && mIsWindowed))) {
        mLastDisplayRetryTick = now;
        WidgetsSetDrawTarget(nullptr);
        const Plat::Rect work = mHost->GetWorkArea();
        if (mWantWindowed && (mWidth >= work.Width() || mHeight >= work.Height())) {
            if (mColourDepthRetried) {
                ShowErrorBoxWide(GetString("PLEASE_SET_COLOR_DEPTH", kColourDepthText));
                Shutdown();
            } else {
                mForceFullScreen = true;
                SetWindowed(false);
            }
        } else {
            const int result = ReinitDisplay();
            if (mWantWindowed && result == AppDisplay::RESULT_INVALID_COLORDEPTH) {
                if (mActive) {
                    mForceFullScreen = true;
                    SetWindowed(false);
                }
            } else if (result == AppDisplay::RESULT_3D_FAIL) {
                SetThreeD(false, true);
            } else if (result == AppDisplay::RESULT_OK) {
                RedrawOnNewDisplay();
                mTimerBase = TickNow();
            }
            // Other failures are tried again by a later redraw.
        }
    }
    ++mRedrawCount;
    return false;
}

void VornAppBase::BeginPopup()
{
    if (mIsWindowed || !mDisplay || !mDisplay->HasDrawDevice())
        return;
    if (DDAppDisplay* dd = AsDirectDrawDisplay(mDisplay.get()); dd && dd->Display().GetDevice())
        dd->Display().GetDevice()->FlipToGDISurface();
    mPopupShowing = true;
}

void VornAppBase::EndPopup()
{
    if (!mIsWindowed)
        mPopupShowing = false;
    ResetFrameTimer();
    ClearKeyStates();
    if (WidgetsHeldButtonMask() != 0) {
        WidgetsReleaseHeldButtons();
        if (mHost)
            mHost->ReleaseCapture();
    }
}

}  // namespace Vorn
