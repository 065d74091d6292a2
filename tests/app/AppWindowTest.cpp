// The window procedure and the input queue with scripted input on the
// headless host: what is queued or dropped, one message per pass, closing,
// focus and minimising, Alt+Enter, window placement and the cursor.
#include "platform/HostSignals.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace Vorn;
using namespace Vorn::Plat;
using VornTest::HeadlessAppFixture;

class AppWindowTest : public ::testing::Test, public HeadlessAppFixture {
protected:
    // Init, show the window as Start would, and settle everything queued.
    void Open()
    {
        app->Init();
        host->ShowWindow(app->mMainWindow, SW_SHOWNORMAL);
        host->SetFocus(app->mMainWindow);
        Settle();
    }
    void Pump()
    {
        Message m;
        while (host->PeekMessage(m))
            host->DispatchMessage(m);
    }
    void Settle()
    {
        Pump();
        while (app->FlushQueuedMessages()) {
        }
    }
    void Run(const ScriptedInput& input)
    {
        host->Inject(input);
        Settle();
    }
    LRESULT Send(uint32_t message, WPARAM w = 0, LPARAM l = 0)
    {
        return app->AppWindowProc({app->mMainWindow, message, w, l});
    }
    std::vector<uint32_t> Queued() const
    {
        std::vector<uint32_t> out;
        for (const Message& m : app->QueuedMessages())
            out.push_back(m.message);
        return out;
    }
    const WindowRecord& MainRecord() const { return *host->GetWindowRecord(app->mMainWindow); }
};

TEST_F(AppWindowTest, QueueKeepsOneTimerAndNothingAfterAClose)
{
    Open();
    Send(WM_TIMER, 100);
    Send(WM_TIMER, 100);
    Send(WM_MOUSEMOVE, 0, PackPointLParam(5, 5));
    Send(WM_TIMER, 100);
    Send(WM_SYSCOLORCHANGE);
    Send(WM_TIMER, 100);
    Send(WM_DISPLAYCHANGE, 32, PackSizeLParam(800, 600));  // one of the two kinds is queued already
    Send(WM_MBUTTONDBLCLK, 0, PackPointLParam(5, 5));      // not input this program takes
    EXPECT_EQ(Queued(), (std::vector<uint32_t>{WM_TIMER, WM_MOUSEMOVE, WM_TIMER, WM_SYSCOLORCHANGE, WM_TIMER}));

    EXPECT_EQ(Send(WM_CLOSE), 0);
    Send(WM_KEYDOWN, 'A');
    EXPECT_EQ(Send(WM_CLOSE), 0);  // a second close neither queues nor destroys
    EXPECT_EQ(Queued().size(), 6u);
    EXPECT_EQ(Queued().back(), WM_CLOSE);
    EXPECT_NE(host->GetWindowRecord(app->mMainWindow), nullptr);
}

TEST_F(AppWindowTest, OneQueuedMessagePerPassOfTheStepMachine)
{
    app->mDeveloperKeys = true;  // DebugKeyDown sees every delivered key
    Open();
    for (uint8_t key : {'A', 'B', 'C'}) {
        host->Inject(ScriptedInput::KeyDown(key));
        host->Inject(ScriptedInput::KeyUp(key));
    }
    ASSERT_EQ(app->mStepState, 0);
    std::vector<size_t> keysAfterPass;
    for (int pass = 0; pass < 6; ++pass) {
        ASSERT_TRUE(app->UpdateAppStep());
        keysAfterPass.push_back(app->debugKeys.size());
        if (pass < 5) {
            EXPECT_EQ(app->mStepState, 0) << pass;
        }
    }
    EXPECT_EQ(keysAfterPass, (std::vector<size_t>{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(app->debugKeys, (std::vector<int>{'A', 'B', 'C'}));
    EXPECT_EQ(app->mStepState, 1);  // the queue is empty: an update may run
    EXPECT_EQ(app->GetUpdateCount(), 0);
}

TEST_F(AppWindowTest, AltF4ClosesOnlyWhenAllowed)
{
    Open();
    bool allow = false;
    app->allowClose = [&] { return allow; };
    host->Inject(ScriptedInput::KeyDown(VK_MENU));
    host->Inject(ScriptedInput::KeyDown(VK_F4));
    Pump();
    EXPECT_EQ(Queued().back(), WM_CLOSE);
    Settle();
    EXPECT_FALSE(app->IsShutDown());
    EXPECT_NE(host->GetWindowRecord(app->mMainWindow), nullptr);
    host->Inject(ScriptedInput::KeyUp(VK_F4));
    host->Inject(ScriptedInput::KeyUp(VK_MENU));
    Settle();

    // Other Alt combinations are swallowed but still reach the program.
    EXPECT_EQ(Send(WM_SYSKEYDOWN, 'X'), 0);
    EXPECT_EQ(Queued().back(), WM_SYSKEYDOWN);
    Settle();

    allow = true;
    Run(ScriptedInput::Of(ScriptedInput::Kind::Close));
    EXPECT_TRUE(app->IsShutDown());
}

// A termination signal is a close nobody is asked about: the loop takes it
// within a pass and the run ends as a confirmed close ends it, settings saved.
TEST_F(AppWindowTest, ATerminationSignalEndsTheRunWithoutAskingAndSavesTheSettings)
{
    app->mStartLoadingAtStart = false;
    Open();
    int asked = 0;
    app->allowClose = [&] {
        ++asked;
        return false;  // a program that would put a question first
    };
    app->onUpdate = [&] {
        if (app->GetUpdateCount() == 3)
            RequestStop(SIGTERM);
    };
    ASSERT_TRUE(VornTest::RunToEnd(*app, 10)) << "the signal did not end the run";
    EXPECT_EQ(asked, 0);
    EXPECT_LE(app->GetUpdateCount(), 4);
    int inProgress = -1;
    ASSERT_TRUE(app->ReadRegistryInt("InProgress", inProgress));
    EXPECT_EQ(inProgress, 0);
    EXPECT_EQ(app->ExitStatus(), 0);
}

TEST_F(AppWindowTest, FocusAndMinimisingMuteAutomatically)
{
    Open();
    ASSERT_TRUE(app->HasFocus());
    const int gotBefore = app->gotFocus;
    const int lostBefore = app->lostFocus;  // the window starts hidden, without focus
    app->Mute();  // the user's own mute

    Run(ScriptedInput::Of(ScriptedInput::Kind::Deactivate));
    EXPECT_FALSE(app->HasFocus());
    EXPECT_EQ(app->lostFocus, lostBefore + 1);
    EXPECT_EQ(app->mAutoMuteCount, 1);
    app->SaveSettings();
    int muted = -1;
    ASSERT_TRUE(app->ReadRegistryInt("Muted", muted));
    EXPECT_EQ(muted, 1);  // only the user's mute counts

    Run(ScriptedInput::Of(ScriptedInput::Kind::Activate));
    EXPECT_TRUE(app->HasFocus());
    EXPECT_EQ(app->gotFocus, gotBefore + 1);
    EXPECT_EQ(app->mAutoMuteCount, 0);

    Run(ScriptedInput::Of(ScriptedInput::Kind::Minimise));
    EXPECT_TRUE(app->mMinimised);
    EXPECT_FALSE(app->HasFocus());
    EXPECT_GT(app->mAutoMuteCount, 0);
    Run(ScriptedInput::Of(ScriptedInput::Kind::Restore));
    EXPECT_FALSE(app->mMinimised);
    EXPECT_TRUE(app->HasFocus());
    EXPECT_EQ(app->mAutoMuteCount, 0);
    EXPECT_EQ(app->mMuteCount, 1);

    // Minimised, the widgets are not ticked but the update count goes on.
    Run(ScriptedInput::Of(ScriptedInput::Kind::Minimise));
    app->UpdateFrames();
    EXPECT_EQ(app->GetUpdateCount(), 1);
}

TEST_F(AppWindowTest, AltEnterSwitchesModeAndClearsKeyStates)
{
    Open();
    host->Inject(ScriptedInput::KeyDown(VK_CONTROL));
    Settle();
    EXPECT_TRUE(app->mCtrlDown);
    host->Inject(ScriptedInput::KeyUp(VK_CONTROL));
    host->Inject(ScriptedInput::KeyDown(VK_MENU));
    host->Inject(ScriptedInput::KeyDown(VK_RETURN));
    Settle();
    EXPECT_FALSE(app->mWantWindowed);
    EXPECT_FALSE(app->mIsWindowed);
    EXPECT_TRUE(MainRecord().fullScreen);
    EXPECT_FALSE(app->mAltDown);  // cleared with the key table
    EXPECT_FALSE(app->mCtrlDown);
    ASSERT_FALSE(app->immediateMods.empty());
    EXPECT_EQ(app->immediateMods.back(), std::make_pair(false, true));  // Alt was down for Enter

    // And back.
    Send(WM_SYSKEYDOWN, VK_RETURN);
    Settle();
    EXPECT_TRUE(app->mIsWindowed);

    // Maximising asks for full screen; once full screen is forced, Alt+Enter
    // no longer leaves it.
    app->mForceFullScreen = true;
    Send(WM_SIZE, SIZE_MAXIMIZED, PackSizeLParam(640, 480));
    Settle();
    EXPECT_FALSE(app->mIsWindowed);
    Send(WM_SYSKEYDOWN, VK_RETURN);
    Settle();
    EXPECT_FALSE(app->mIsWindowed);
    EXPECT_TRUE(MainRecord().fullScreen);
}

TEST_F(AppWindowTest, WindowPlacement)
{
    struct Case {
        int preferredX;
        int preferredY;
        int clientX;
        int clientY;
    } cases[] = {
        {-1, -1, 636 + 4, 200 + 30},   // centred, 0.382 of the height
        {10, 2, 10 + 4, 4 + 30},       // at least 4 inside the work area
        {1800, 900, 1268 + 4, 522 + 30},  // pulled back inside
    };
    host->SetFrameInsets({4, 30, 4, 4});
    app->Init();
    for (const Case& c : cases) {
        app->mPreferredX = c.preferredX;
        app->mPreferredY = c.preferredY;
        app->mWantWindowed = true;
        app->MakeWindow();
        EXPECT_EQ(MainRecord().x, c.clientX) << c.preferredX;
        EXPECT_EQ(MainRecord().y, c.clientY) << c.preferredX;
        EXPECT_EQ(MainRecord().width, 640);
        EXPECT_EQ(MainRecord().height, 480);
    }
    // Moving the shown window stores the new place (the frame's corner).
    host->ShowWindow(app->mMainWindow, SW_SHOWNORMAL);
    Settle();
    host->MoveWindow(app->mMainWindow, 300, 330);
    Settle();
    EXPECT_EQ(app->mPreferredX, 296);
    EXPECT_EQ(app->mPreferredY, 300);
}

TEST_F(AppWindowTest, AWindowTooLargeForTheDesktopForcesFullScreen)
{
    app->mWidth = 1920;
    app->mHeight = 1080;
    app->Init();
    EXPECT_TRUE(app->mForceFullScreen);
    EXPECT_FALSE(app->mWantWindowed);
    EXPECT_TRUE(MainRecord().fullScreen);
    app->SetWindowed(true);
    EXPECT_TRUE(MainRecord().fullScreen);
}

TEST_F(AppWindowTest, CursorFollowsKindCustomImagesAndThePointer)
{
    Open();
    Run(ScriptedInput::Move(20, 20));
    ASSERT_TRUE(app->mPointerInWindow);

    struct Case {
        CursorKind kind;
        CursorHandle expected;
    } cases[] = {
        {CursorKind::Arrow, host->SystemCursor(CursorKind::Arrow)},
        {CursorKind::Hand, app->mHandCursor},
        {CursorKind::Dragging, app->mDraggingCursor},
        {CursorKind::Text, host->SystemCursor(CursorKind::Text)},
        {CursorKind::Wait, host->SystemCursor(CursorKind::Wait)},
        {CursorKind::None, 0},
        {CursorKind::Custom, 0},
    };
    for (const Case& c : cases) {
        app->SetCursorKind(c.kind);
        EXPECT_EQ(host->GetCursor(), c.expected) << static_cast<int>(c.kind);
        EXPECT_TRUE(app->mSystemCursorInUse);
    }
    ASSERT_NE(app->mHandCursor, 0u);
    EXPECT_EQ(host->GetCursorRecord(app->mHandCursor)->image.hotX, 11);
    EXPECT_EQ(host->GetCursorRecord(app->mHandCursor)->image.hotY, 4);

    // A custom image replaces the system cursor when custom cursors are on.
    alignas(64) static unsigned char stand_in[64];
    MemoryImage* image = reinterpret_cast<MemoryImage*>(stand_in);
    app->SetCursorImage(CursorKind::Hand, image);
    app->SetCursorKind(CursorKind::Hand);
    EXPECT_EQ(host->GetCursor(), app->mHandCursor);
    app->mForceDraw = false;
    app->SetCustomCursors(true);
    EXPECT_EQ(app->Display()->GetCursorImage(), image);
    EXPECT_EQ(host->GetCursor(), 0u);
    EXPECT_FALSE(app->mSystemCursorInUse);
    EXPECT_TRUE(app->mForceDraw);  // the frame must show the new cursor

    // Off again: the software cursor goes.
    app->SetCustomCursors(false);
    EXPECT_EQ(app->Display()->GetCursorImage(), nullptr);
    EXPECT_EQ(host->GetCursor(), app->mHandCursor);

    // The pointer leaves (seen at the next timer tick): the arrow.
    app->mInMainLoop = true;
    host->Inject(ScriptedInput::Move(-50, -50));
    Send(WM_TIMER, 100);
    Settle();
    app->mInMainLoop = false;
    EXPECT_FALSE(app->mPointerInWindow);
    EXPECT_EQ(host->GetCursor(), host->SystemCursor(CursorKind::Arrow));
}

}  // namespace
