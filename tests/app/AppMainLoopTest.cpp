// The fixed-step loop on a fake clock: updates per simulated second, the
// catch-up cap after a stall, deferred deletion, nested loops, and the
// loading thread.
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>

namespace {

using namespace Vorn;
using VornTest::HeadlessAppFixture;

TEST(AppMainLoopTest, UpdatesPerSimulatedSecondFollowTheSpeed)
{
    struct Case {
        double speed;
        int updates;
    } cases[] = {{1.0, 150}, {2.0, 300}, {0.5, 75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        HeadlessAppFixture f;
        f.app->Init();
        f.app->mSpeedFactor = c.speed;
        const double start = f.NowMs();
        f.app->onUpdate = [&] {
            if (f.NowMs() >= start + 1500)
                f.app->Shutdown();
        };
        f.app->Start();
        EXPECT_NEAR(f.app->GetUpdateCount(), c.updates, 2);
        // 1.5 simulated seconds. It slept between updates instead of
        // spinning, and with nothing dirty it drew about once a second.
        EXPECT_GE(f.app->mSleepCount, c.updates - 5);
        EXPECT_GE(f.app->GetDrawCount(), 1);
        EXPECT_LE(f.app->GetDrawCount(), 2);
        EXPECT_EQ(f.app->Display()->mRedrawCount, f.app->GetDrawCount());
        EXPECT_EQ(f.host->PendingScript(), 0u);
    }
}

TEST(AppMainLoopTest, AStallIsPaidBackWithAtMostTwentyUpdates)
{
    HeadlessAppFixture f;
    // Loaded already: no loading thread takes time away from the loop.
    f.app->mStartLoadingAtStart = false;
    f.app->mLoadingHandled = true;
    f.app->Init();
    double stallEnd = -1;
    int catchUp = 0;
    int drawsAtCatchUp = -1;  // catch-up updates run before the first frame
    int drawsBefore = 0;
    f.app->onUpdate = [&] {
        const int n = f.app->GetUpdateCount();
        if (n == 50) {
            f.clock.AdvanceMs(2000);  // this update took two seconds
            stallEnd = f.NowMs();
            drawsBefore = f.app->GetDrawCount();
        } else if (stallEnd >= 0 && f.NowMs() == stallEnd) {
            ++catchUp;
            if (drawsAtCatchUp < 0 && f.app->GetDrawCount() > drawsBefore)
                drawsAtCatchUp = catchUp - 1;
        }
        if (n == 150)
            f.app->Shutdown();
    };
    f.app->Start();
    // 200 ms owed at most: 20 updates, not 200.
    EXPECT_GE(catchUp, 19);
    EXPECT_LE(catchUp, 21);
    // A frame comes after at most 10 updates in a row.
    EXPECT_GE(drawsAtCatchUp, 1);
    EXPECT_LE(drawsAtCatchUp, 10);
}

struct Probe {
    std::function<void()> onDelete;
    ~Probe() { onDelete(); }
};

TEST(AppMainLoopTest, DeferredDeletesWaitForTheUpdateToFinish)
{
    HeadlessAppFixture f;
    f.app->Init();
    bool inUpdate = false;
    int deletedAt = -1;
    bool deletedInUpdate = true;
    bool lateDeleted = false;
    f.app->onUpdate = [&] {
        inUpdate = true;
        if (f.app->GetUpdateCount() == 5) {
            f.app->DeferDelete(new Probe{[&] {
                deletedAt = f.app->GetUpdateCount();
                deletedInUpdate = inUpdate;
            }});
            EXPECT_EQ(deletedAt, -1);
        }
        if (f.app->GetUpdateCount() == 9)
            f.host->Inject(Plat::ScriptedInput::Of(Plat::ScriptedInput::Kind::Close));
        inUpdate = false;
    };
    // Queued while the close request ends the loop: only Start's last pass
    // can delete it.
    f.app->allowClose = [&] {
        f.app->DeferDelete(new Probe{[&] { lateDeleted = true; }});
        return true;
    };
    f.app->Start();
    EXPECT_EQ(deletedAt, 5);
    EXPECT_FALSE(deletedInUpdate);
    EXPECT_TRUE(lateDeleted);
    EXPECT_TRUE(f.app->IsShutDown());
}

TEST(AppMainLoopTest, ShutdownUnwindsNestedLoops)
{
    HeadlessAppFixture f;
    f.app->Init();
    bool nested = false;
    bool nestedResult = true;
    f.app->onUpdate = [&] {
        const int n = f.app->GetUpdateCount();
        if (n == 3 && !nested) {
            nested = true;
            // A modal loop inside an update, as a dialog would run.
            while (f.app->UpdateApp()) {
            }
            nestedResult = false;
        }
        if (n == 6)
            f.app->Shutdown();
    };
    f.app->Start();
    EXPECT_TRUE(nested);
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(f.app->GetUpdateCount(), 6);
    EXPECT_FALSE(f.app->UpdateApp());
}

TEST(AppMainLoopTest, StoppedOrPausedLoopsNeitherUpdateNorDraw)
{
    HeadlessAppFixture f;
    f.app->Init();
    f.app->mStepState = 1;
    f.app->mOwedTime = 50;
    f.app->mForceDraw = true;
    for (double speed : {0.0, -1.0}) {
        f.app->mSpeedFactor = speed;
        EXPECT_TRUE(f.app->Process(true));
    }
    f.app->mSpeedFactor = 1.0;
    f.app->mPaused = true;
    EXPECT_TRUE(f.app->Process(true));
    EXPECT_EQ(f.app->GetUpdateCount(), 0);
    EXPECT_EQ(f.app->GetDrawCount(), 0);

    // With nothing owed and nothing to draw it wants to sleep; when sleeping
    // is not allowed it says so instead.
    f.app->mPaused = false;
    f.app->mOwedTime = 0;
    f.app->mUpdatedSinceDraw = false;
    f.app->ResetFrameTimer();
    const double before = f.NowMs();
    EXPECT_FALSE(f.app->Process(false));
    EXPECT_EQ(f.NowMs(), before);
}

TEST(AppMainLoopTest, WhileLoadingTheMainThreadYieldsAtMost250ms)
{
    HeadlessAppFixture f;
    f.app->Init();
    f.app->mLoadingRunning = true;
    f.app->mStepState = 1;
    f.app->ResetFrameTimer();
    f.app->mOwedTime = 10;
    f.app->onUpdate = [&] { f.clock.AdvanceMs(400); };  // a slow update
    const double before = f.NowMs();
    EXPECT_TRUE(f.app->Process(true));
    EXPECT_EQ(f.app->GetUpdateCount(), 1);
    EXPECT_EQ(f.NowMs() - before, 400 + 250);  // not 2 x 400
    f.app->mLoadingRunning = false;
}

TEST(AppMainLoopTest, WhileLoadingFramesComeAtMostEvery50ms)
{
    HeadlessAppFixture f;
    f.app->Init();
    auto drawAt = [&](double advance) {
        f.clock.AdvanceMs(advance);
        f.app->mForceDraw = true;
        return f.app->DrawDirtyStuff();
    };
    f.app->mLoadingStarted = true;
    EXPECT_TRUE(drawAt(0));
    EXPECT_FALSE(drawAt(0));
    EXPECT_FALSE(drawAt(49));
    EXPECT_TRUE(drawAt(1));
    EXPECT_FALSE(drawAt(30));
    EXPECT_TRUE(drawAt(20));
    // Loaded: after the frame already promised, every asked-for frame is drawn.
    f.app->mLoadingFinished = true;
    EXPECT_FALSE(drawAt(0));
    EXPECT_TRUE(drawAt(50));
    EXPECT_TRUE(drawAt(0));
    EXPECT_TRUE(drawAt(1));
    EXPECT_EQ(f.app->Display()->mRedrawCount, f.app->GetDrawCount());
    f.app->mLoadingStarted = false;
}

TEST(AppMainLoopTest, LoadingProgress)
{
    HeadlessAppFixture f;
    struct Case {
        bool started;
        bool handled;
        int done;
        int total;
        double progress;
    } cases[] = {
        {false, false, 3, 4, 0.0}, {true, false, 3, 4, 0.75}, {true, false, 5, 4, 1.0},
        {true, false, 2, 0, 0.0},  {true, true, 0, 4, 1.0},
    };
    for (const Case& c : cases) {
        f.app->mLoadingStarted = c.started;
        f.app->mLoadingHandled = c.handled;
        f.app->mTasksDone = c.done;
        f.app->mTasksTotal = c.total;
        EXPECT_DOUBLE_EQ(f.app->GetLoadingProgress(), c.progress) << c.done << "/" << c.total;
    }
    f.app->mLoadingStarted = false;
    f.app->mLoadingHandled = false;
}

TEST(AppMainLoopTest, LoadingCompletesOnTheMainThreadAndMayAskForShutdown)
{
    HeadlessAppFixture f;
    f.app->Init();
    const unsigned long mainThread = Plat::CurrentThreadId();
    std::atomic<unsigned long> loaderThread{0};
    f.app->onLoading = [&] {
        loaderThread = Plat::CurrentThreadId();
        f.app->mTasksTotal = 2;
        f.app->mTasksDone = 2;
    };
    int completedSeenInUpdate = 0;
    f.app->onUpdate = [&] {
        if (f.app->loadingCompleted > 0 && completedSeenInUpdate == 0)
            completedSeenInUpdate = f.app->GetUpdateCount();
        if (completedSeenInUpdate > 0 && f.app->GetUpdateCount() > completedSeenInUpdate + 3) {
            // Shutdown from another thread only asks; the main loop acts.
            std::thread([&] { f.app->Shutdown(); }).join();
            EXPECT_FALSE(f.app->IsShutDown());
        }
        if (f.app->GetUpdateCount() > 100000)
            f.app->Shutdown();  // the loader never finished: end the test
    };
    f.app->Start();
    EXPECT_NE(loaderThread.load(), 0u);
    EXPECT_NE(loaderThread.load(), mainThread);
    EXPECT_EQ(f.app->loadingCompleted, 1);
    EXPECT_TRUE(f.app->mLoadingHandled);
    EXPECT_DOUBLE_EQ(f.app->GetLoadingProgress(), 1.0);
    EXPECT_TRUE(f.app->IsShutDown());
    EXPECT_EQ(f.app->postMainLoopThread, mainThread);
    EXPECT_LT(f.app->GetUpdateCount(), 100000);
}

TEST(AppMainLoopTest, CursorThreadMovesTheCursorOnlyWhenNoFrameIsComing)
{
    HeadlessAppFixture f;
    f.app->Init();
    MemoryDisplay* display = f.app->Display();
    f.app->mDrawCount = 1;
    const uint32_t now = Plat::GetClock().TickCount();

    // A frame was just presented: the position waits for the next one.
    f.app->mNextDrawTime = now;
    f.host->Inject(Plat::ScriptedInput::Move(30, 40));
    f.app->StartCursorThread();
    auto waitFor = [](const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return display->mPendingCursorX == 30 && display->mPendingCursorY == 40; }));
    EXPECT_EQ(display->mCursorMoves, 0);

    // The loop has not presented for a while: the cursor moves at once.
    f.app->mNextDrawTime = now - 100;
    f.host->Inject(Plat::ScriptedInput::Move(50, 60));
    ASSERT_TRUE(waitFor([&] { return display->mCursorMoves > 0; }));
    EXPECT_EQ(display->mCursorX, 50);
    EXPECT_EQ(display->mCursorY, 60);

    f.app->Shutdown();
    EXPECT_FALSE(f.app->mCursorThreadRunning);
}

TEST(AppMainLoopTest, CursorThreadShowsTheDemoPointerDuringPlayback)
{
    HeadlessAppFixture f;
    f.app->Init();
    MemoryDisplay* display = f.app->Display();
    f.app->mDrawCount = 1;
    f.app->mNextDrawTime = Plat::GetClock().TickCount() - 100;
    f.app->mPlayingDemo = true;
    f.app->mDemoPointerX = 70;
    f.app->mDemoPointerY = 80;
    f.host->Inject(Plat::ScriptedInput::Move(5, 5));  // the real pointer is ignored
    f.app->StartCursorThread();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (display->mCursorMoves == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    f.app->Shutdown();
    EXPECT_EQ(display->mCursorX, 70);
    EXPECT_EQ(display->mCursorY, 80);
}

std::atomic<int> gSeenWidth{0};
std::atomic<bool> gLoaderEntered{false};

// Once started, the loader touches only the base part (through a base
// pointer), which is what still exists while the base destructor runs.
class SlowLoaderApp : public VornAppBase {
public:
    bool ChangeDirHook(const std::string&) override { return true; }
    void LoadingThreadProc() override
    {
        VornAppBase* base = this;
        gLoaderEntered = true;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!base->IsShutDown() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gSeenWidth = base->GetDisplay() ? base->GetDisplay()->mWidth : -1;
    }
};

TEST(AppMainLoopTest, DestructionWaitsForTheLoadingThreadBeforeDeletingWhatItUses)
{
    gSeenWidth = 0;
    gLoaderEntered = false;
    VornTest::AppFixture<SlowLoaderApp> f;
    f.app->Init();
    f.app->StartLoadingThread();
    // (A derived class must not go while its own loading code runs.)
    while (!gLoaderEntered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Deleted while the loader still runs: it must still find the display.
    f.app.reset();
    EXPECT_EQ(gSeenWidth.load(), 640);
}

}  // namespace
