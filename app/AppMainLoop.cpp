// The main loop: fixed update steps of the frame time (10 ms), real time
// owed to the logic paid back in whole steps and capped at 200 ms, frames
// drawn when something changed, and the loading and cursor threads.
#include "util/StringUtils.h"
#include "app/VornAppBase.h"

#include "app/DemoPanel.h"
#include "app/ResourceManager.h"
#include "platform/Clock.h"
#include "platform/HostSignals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace Vorn {

namespace {

constexpr double kMaxOwedMs = 200.0;
constexpr int kMaxLoadingYieldMs = 250;

uint32_t Now()
{
    return Plat::GetClock().TickCount();
}

void SleepMs(uint32_t ms)
{
    Plat::GetClock().Sleep(ms);
}

// Starting a helper thread from the main thread raises the main thread
// above normal; the loading completion puts it back.
void RaiseIfMainThread(unsigned long mainThreadId, bool& raised)
{
    if (Plat::CurrentThreadId() != mainThreadId)
        return;
    Plat::SetCurrentThreadPriority(Plat::ThreadPriority::AboveNormal);
    raised = true;
}

// Keeps the step depth right on every way out of a step.
struct DepthGuard {
    explicit DepthGuard(int& depth) : mDepth(depth) { ++mDepth; }
    ~DepthGuard() { --mDepth; }
    int& mDepth;
};

}  // namespace

// ------------------------------------------------------------------- loop

void VornAppBase::MainLoop()
{
    while (!mShutDown) {
        if (mLoopInterrupt)
            mLoopInterrupt = false;
        UpdateApp();
    }
}

bool VornAppBase::UpdateApp()
{
    for (;;) {
        bool updated = false;
        if (!UpdateAppStep(&updated))
            return false;
        if (updated)
            return true;
    }
}

bool VornAppBase::UpdateAppStep(bool* updated)
{
    if (updated)
        *updated = false;
    if (mLoopInterrupt)
        return false;
    if (mStepState == kStepDone)
        mStepState = kStepMessages;

    DepthGuard depth(mStepDepth);

    if (mStepState == kStepMessages) {
        // A termination signal ends the run as a confirmed close does,
        // without asking; a played demo ends with it too.
        if (const int signal = Plat::TakeStopRequest(); signal != 0) {
            DebugOutput(FormatString("Signal %d: the program ends\r\n", signal));
            mDemoStreamEnded = true;
            Shutdown();
            return false;
        }
        Plat::Message m;
        while (!mShutDown && mHost && mHost->PeekMessage(m))
            mHost->DispatchMessage(m);
        PlayDemoEvents();
        // One queued message per pass: input lands between updates.
        if (!FlushQueuedMessages())
            mStepState = kStepUpdate;
        return true;
    }

    // An open playback panel holds single steps too (Process serves it).
    if (mSingleStepState != kSingleStepOff && !mDemoPanel) {
        if (mSingleStepState == kSingleStepHeld) {
            SleepMs(static_cast<uint32_t>(mFrameTime));
            mStepState = kStepDone;
        } else {
            mSingleStepState = kSingleStepHeld;
            TryUpdateFrames();
            UpdateFramesFraction(1.0f);
            DrawDirtyStuff();
        }
        return true;
    }

    const int before = mUpdateCount;
    Process(true);
    if (updated && mUpdateCount != before)
        *updated = true;
    return true;
}

void VornAppBase::AccumulateOwedTime()
{
    const uint32_t now = Now();
    if (mLastTime == 0) {
        mLastTime = now;
        return;
    }
    mOwedTime += static_cast<double>(now - mLastTime);
    if (mOwedTime > kMaxOwedMs)
        mOwedTime = kMaxOwedMs;
    mLastTime = now;
}

void VornAppBase::ResetFrameTimer()
{
    mOwedTime = 0;
    mLastTime = Now();
}

bool VornAppBase::SmoothTight() const
{
    return mSmoothMode && !mPlayingDemo && !mLastDrawSkipped && !mSmoothBroken &&
           (!mIsWindowed || (mWaitForVSync && !mSoftFrameLimit));
}

void VornAppBase::SmoothWatch()
{
    // When the display does not hold the loop back, smooth mode would race.
    if (!mSmoothMode || mPlayingDemo || mSpeedFactor != 1.0)
        return;
    const int every = static_cast<int>(std::ceil(1000.0 / mFrameTime));
    if (++mSmoothDueUpdates < every)
        return;
    mSmoothDueUpdates = 0;
    const uint32_t now = Now();
    if (mSmoothCheckTime != 0) {
        if (now - mSmoothCheckTime <= 800) {
            if (++mSmoothFastChecks >= 3)
                mSmoothBroken = true;
        } else {
            mSmoothFastChecks = 0;
        }
    }
    mSmoothCheckTime = now;
}

bool VornAppBase::Process(bool allowSleep)
{
    // A thread that asks for shutdown hands its error box over first: read
    // the request before the boxes, so none is lost to the shutdown.
    const bool shutdownRequested = mShutdownRequested;
    ShowHandedOverBoxes();
    if (shutdownRequested)
        Shutdown();

    if (mDemoPanel) {
        if (!mDemoPanel->IsClosed())
            return DemoPanelPass(allowSleep);
        CloseDemoPanel();
    }

    if (mPlayingDemo && PlaybackJumpPass())
        return true;

    if (mPaused || !(mSpeedFactor > 0))
        return PausedPass(allowSleep);

    double period = 0;
    double e = 1.0;
    if (mSmoothMode) {
        period = 1000.0 / mRefreshRate / mSpeedFactor;
        e = 1000.0 / (static_cast<double>(mFrameTime) * mRefreshRate);
    } else {
        period = mFrameTime / mSpeedFactor;
    }

    const uint32_t t0 = Now();
    int64_t slept = 0;
    const bool tight = SmoothTight();
    if (!tight)
        AccumulateOwedTime();

    bool drawOrSleep = false;
    if (mStepState == kStepUpdate && mIdlePause) {
        if (!IdlePausePass(allowSleep))
            return false;
        slept = mFrameTime;
    } else if (mStepState == kStepUpdate) {
        drawOrSleep = !RunDueUpdate(period, tight);
    } else if (mStepState == kStepFraction) {
        CatchUpFraction(period, e, tight);
    } else {
        drawOrSleep = true;
    }

    if (drawOrSleep && !DrawOrSleep(period, allowSleep, slept))
        return false;
    if (mLoadingRunning && !YieldToLoading(t0, slept, allowSleep))
        return false;

    ProcessDeferredDeletes();
    return true;
}

bool VornAppBase::PlaybackJumpPass()
{
    // Playback jump: run updates without sleeping, drawing about once a second.
    // A stream with no event left stands at its last one: the jump is over
    // there, whatever its target.
    bool held = false;
    while ((mUpdateCount < mJumpTarget || mFastForward) && !DemoStreamExhausted()) {
        if (!mJumpRedraw && !mJumpMuted) {
            mJumpMuted = true;
            Mute(true);
        }
        ResetFrameTimer();
        PlayDemoEvents();
        if (!TryUpdateFrames()) {
            // Held back (waiting for the loading, or the last event was
            // just taken): this pass goes on to draw or sleep as a paced
            // one does, so messages, keys and a close still get in.
            held = !DemoStreamExhausted();
            break;
        }
        mStepState = kStepDone;
        ProcessDeferredDeletes();
        UpdateFramesFraction(1.0f);
        ProcessDeferredDeletes();
        const uint32_t tick = Now();
        if (tick - mLastJumpDrawTick >= 1000 || mJumpRedraw) {
            mJumpRedraw = false;
            mLastJumpDrawTick = tick;
            DrawDirtyStuff();
            return true;
        }
    }
    if (mJumpMuted && !held) {
        mJumpMuted = false;
        SoundHaltAll();
        Unmute(true);
    }
    return false;
}

bool VornAppBase::PausedPass(bool allowSleep)
{
    // No update and no frame; the step machine still goes round, so the
    // messages (the key that resumes, a close) are pumped, and the pass
    // sleeps a step instead of spinning.
    ProcessDeferredDeletes();
    mStepState = kStepDone;
    mUpdatePasses = 0;
    if (!allowSleep)
        return false;
    SleepMs(static_cast<uint32_t>(mFrameTime));
    return true;
}

bool VornAppBase::IdlePausePass(bool allowSleep)
{
    // Paused for the system screen saver: no update is owed for the
    // paused time, the draw path keeps running the idle check, and the
    // loop sleeps a step instead of spinning.
    mStepState = kStepDone;
    mUpdatePasses = 0;
    ResetFrameTimer();
    DrawDirtyStuff();
    if (!allowSleep)
        return false;
    SleepMs(static_cast<uint32_t>(mFrameTime));
    return true;
}

bool VornAppBase::RunDueUpdate(double period, bool tight)
{
    ++mUpdatePasses;
    // A frame at least every ceil(speed x 10) updates, even when behind.
    if (mUpdatePasses >= static_cast<int>(std::ceil(mSpeedFactor * 10)) && mLoadingHandled)
        return false;
    if (tight ? (mUpdatedSinceDraw && mOwedTime < std::trunc(period * 0.75)) : mOwedTime < period)
        return false;
    SmoothWatch();
    if (TryUpdateFrames()) {
        mStepState = kStepFraction;
        mUpdatedSinceDraw = true;
        return true;
    }
    // The gate holds updates back (a played demo waiting for its
    // loading or standing at its last event): no time is owed
    // for the wait, and the pass goes on to draw or sleep so
    // that messages, playback keys and a close still get in.
    ResetFrameTimer();
    return false;
}

void VornAppBase::CatchUpFraction(double period, double e, bool tight)
{
    mStepState = kStepDone;
    mFraction += e - 1;
    ProcessDeferredDeletes();
    while (mFraction >= 1.0) {
        PlayDemoEvents();
        ++mUpdatePasses;
        if (!TryUpdateFrames())
            break;
        ProcessDeferredDeletes();
        mFraction -= 1.0;
    }
    UpdateFramesFraction(static_cast<float>(e));
    ProcessDeferredDeletes();
    if (tight)
        mOwedTime = std::max(mOwedTime - period - 0.2, 0.0);
    else
        mOwedTime -= period;
}

bool VornAppBase::DrawOrSleep(double period, bool allowSleep, int64_t& slept)
{
    mStepState = kStepDone;
    mUpdatePasses = 0;
    if (mUpdatedSinceDraw) {
        DrawDirtyStuff();
        return true;
    }
    const int ms = static_cast<int>(std::trunc(period - mOwedTime));
    if (ms >= 1) {
        if (!allowSleep)
            return false;
        ++mSleepCount;
        SleepMs(static_cast<uint32_t>(ms));
        slept = ms;
    }
    return true;
}

bool VornAppBase::YieldToLoading(uint32_t passStart, int64_t slept, bool allowSleep)
{
    // While loading, give the loading thread about twice our own working time.
    const int64_t worked = static_cast<int64_t>(static_cast<uint32_t>(Now() - passStart)) - slept;
    const int64_t extra = std::min<int64_t>(2 * worked - slept, kMaxLoadingYieldMs);
    if (extra >= 0) {
        if (!allowSleep)
            return false;
        SleepMs(static_cast<uint32_t>(extra));
    }
    return true;
}

bool VornAppBase::TryUpdateFrames()
{
    if (mIdlePause || mDemoPanel)
        return false;
    if (mPlayingDemo) {
        // Events due now are taken first: the step machine may ask here
        // several times in a row without going back to its message state,
        // and an event left waiting would hold the updates back for good.
        PlayDemoEvents();
        // The loading completion waits for the recorded LoadingDone as well
        // as for the thread; no update runs before both, nor while the
        // pending event is due now.
        if (mLoadingFinished && !mLoadingHandled && mLoadingDoneSeen) {
            HandleLoadingCompletion();
            // The events held back behind LoadingDone.
            PlayDemoEvents();
        }
        // A dispatched event or the playback's end may have shut it down.
        if (mShutDown || mLoadingHandled != mLoadingDoneSeen || mUpdateCount == mLastDemoEventUpdate)
            return false;
        UpdateFrames();
        return true;
    }
    if (mLoadingFinished && !mLoadingHandled) {
        // LoadingDone goes in before the completion runs: what the completion
        // asks the stream for (files, settings) must come after it, where a
        // playback, which can only run the completion once it has read
        // LoadingDone, looks for the answers.
        if (mRecordingDemo)
            RecordDemoCommand(DemoCommand::LoadingDone);
        HandleLoadingCompletion();
    }
    UpdateFrames();
    return true;
}

void VornAppBase::HandleLoadingCompletion()
{
    if (mMainThreadRaised) {
        Plat::SetCurrentThreadPriority(Plat::ThreadPriority::Normal);
        mMainThreadRaised = false;
    }
    mLoadingHandled = true;
    mLoadingRunning = false;
    if (mResourceManager)
        mResourceManager->ApplyDeferredImageSetups();
    LoadingThreadCompleted();
}

void VornAppBase::UpdateFrames()
{
    const int count = ++mUpdateCount;
    if (mHost)
        mHost->NoteUpdateCount(static_cast<uint64_t>(count));
    if (!mMinimised && WidgetsTickFrame())
        ++mDirtyUpdateCount;
    MusicUpdate();
    SweepSharedImages();
}

void VornAppBase::UpdateFramesFraction(float fraction)
{
    if (mSmoothMode && !mMinimised)
        WidgetsTickFrameFraction(fraction);
}

bool VornAppBase::DrawDirtyStuff()
{
    auto endWithoutDrawing = [this] {
        mUpdatedSinceDraw = false;
        mLastDrawSkipped = true;
        return false;
    };

    if (mDisplayLost) {
        Redraw(nullptr);
        return endWithoutDrawing();
    }

    if (mOverlaysOn)
        PaintOverlays();

    if (const uint32_t tick = Now(); tick - mLastIdleCheckTick > 1000) {
        mLastIdleCheckTick = tick;
        ScreenSaverIdleCheck(tick);
    }
    if (mIdlePause)
        return endWithoutDrawing();

    const uint32_t start = Now();
    mInPaint = true;
    const bool dirty = PaintWidgets();
    mInPaint = false;
    const uint32_t painted = Now();

    if (!dirty && painted - mLastPresentTime < 1000 && !mForceDraw)
        return endWithoutDrawing();
    if (static_cast<int32_t>(mNextDrawTime - painted) > 0)
        return endWithoutDrawing();

    ++mDrawCount;
    mLastDrawSkipped = false;
    mDrawTime += static_cast<int>(painted - start);
    if (mOverlaysOn)
        DrawOverlays();

    // Soft frame limit: no more than one present per display frame.
    if (mWaitForVSync && mIsWindowed && mSoftFrameLimit && mDisplay) {
        const uint32_t since = Now() - mLastPresentTime;
        const uint32_t frame = static_cast<uint32_t>(std::max(mDisplay->mMillisecondsPerFrame.load(), 0));
        if (since < frame)
            SleepMs(frame - since);
    }

    const uint32_t presentStart = Now();
    mLastPresentTime = presentStart;
    Redraw(nullptr);
    AccumulateOwedTime();
    const uint32_t end = Now();
    mScreenBltTime = static_cast<int>(end - presentStart);

    if (mLoadingStarted && !mLoadingFinished) {
        // While loading, at most one frame per 50 ms or so.
        uint32_t next = mNextDrawTime + std::max<uint32_t>(end - start, 15) + 35;
        if (static_cast<int32_t>(next - end) < 0)
            next = end;
        mNextDrawTime = next;
    } else {
        mNextDrawTime = end;
    }
    mUpdatedSinceDraw = false;
    mForceDraw = false;
    return true;
}

double VornAppBase::GetLoadingProgress()
{
    if (mLoadingHandled)
        return 1.0;
    if (!mLoadingStarted)
        return 0.0;
    const int total = mTasksTotal;
    if (total == 0)
        return 0.0;
    return std::min(static_cast<double>(mTasksDone) / total, 1.0);
}

// ------------------------------------------------------- deferred deletes

void VornAppBase::QueueDeferredDelete(std::function<void()> destroy)
{
    mDeferredDeletes.push_back({mStepDepth, std::move(destroy)});
}

void VornAppBase::ProcessDeferredDeletes()
{
    // Take the due entries first: a destructor may queue further deletions.
    std::vector<DeferredDelete> due;
    auto keep = mDeferredDeletes.begin();
    for (auto it = mDeferredDeletes.begin(); it != mDeferredDeletes.end(); ++it) {
        if (it->depth >= mStepDepth)
            due.push_back(std::move(*it));
        else
            *keep++ = std::move(*it);
    }
    mDeferredDeletes.erase(keep, mDeferredDeletes.end());
    for (DeferredDelete& entry : due)
        entry.destroy();
}

// ---------------------------------------------------------------- threads

void VornAppBase::StartLoadingThread()
{
    if (mLoadingStarted)
        return;
    mLoadingRunning = true;
    RaiseIfMainThread(mMainThreadId, mMainThreadRaised);
    mLoadingStarted = true;
    auto body = [this] { LoadingThreadMain(); };
    if (!mLoadingThread.Start(body)) {
        // The previous loading thread is still on its way out.
        mLoadingThread.Join();
        if (!mLoadingThread.Start(body)) {
            DebugOutput("The loading thread could not be started\r\n");
            mLoadingFinished = true;
        }
    }
}

void VornAppBase::LoadingThreadMain()
{
    LoadingThreadProc();
    DebugOutput(FormatString("Resource Loading Time: %d\r\n", static_cast<int>(Now() - mConstructionTick)));
    mLoadingFinished = true;
}

void VornAppBase::WaitForLoadingThread()
{
    if (mLoadingThread.Joinable())
        mLoadingThread.Join();
}

void VornAppBase::StartCursorThread()
{
    if (mCursorThreadRunning)
        return;
    mCursorThreadRunning = true;
    RaiseIfMainThread(mMainThreadId, mMainThreadRaised);
    if (!mCursorThread.Start([this] { CursorThreadMain(); }))
        mCursorThreadRunning = false;
}

void VornAppBase::CursorThreadMain()
{
    Plat::SetCurrentThreadPriority(Plat::ThreadPriority::AboveNormal);
    AppDisplay* display = mDisplay.get();
    while (!mShutDown) {
        // Real time, whatever clock the loop runs on.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (mShutDown || !display || !mHost || mDrawCount == 0)
            continue;
        // A played demo shows the recorded pointer, not the real one (unless
        // a playback panel has the live pointer).
        const Plat::Point p = DemoDrivesPointer() ? Plat::Point{mDemoPointerX.load(), mDemoPointerY.load()}
                                                  : mHost->GetCursorClientPos();
        if (p.x == display->mCursorX && p.y == display->mCursorY)
            continue;
        // Move the cursor at once only when the loop has not presented for
        // more than a display frame; otherwise the next present draws it.
        const uint32_t since = Now() - mNextDrawTime;
        if (since > static_cast<uint32_t>(display->mMillisecondsPerFrame.load() + 5)) {
            display->SetCursorPos(p.x, p.y);
        } else {
            display->mPendingCursorX = p.x;
            display->mPendingCursorY = p.y;
        }
    }
    mCursorThreadRunning = false;
}

}  // namespace Vorn
