// Screen-mode switches of the application on the headless host with the
// DirectDraw display over a memory presenter: each switch remakes the window
// and sets the display up again; failed set-ups fall back or are reported.
#include "tests/app/DisplayAppFixture.h"

#include "graphics/MemoryImage.h"
#include "platform/DrawDevice.h"
#include "platform/Presenter.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Vorn;
using namespace Vorn::Plat;

class AppScreenModesTest : public VornTest::DisplayAppFixture {
protected:
    const WindowRecord& MainRecord() const { return *host->GetWindowRecord(app->mMainWindow); }
    MemoryImage* ScreenImage() const { return app->GetDisplay()->GetScreenImage(); }
    Image* DrawTarget() const { return app->mWidgetManager->drawImage; }
    DrawDriver& Driver() { return *GetDrawDriver(); }
};

TEST_F(AppScreenModesTest, WindowedToFullScreenAndBackRemakesWindowAndDisplay)
{
    app->Init();
    const WindowId first = app->mMainWindow;
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(app->mIsWindowed);
    ASSERT_NE(ScreenImage(), nullptr);

    app->SetWindowed(false);
    const WindowId second = app->mMainWindow;
    EXPECT_NE(second, first);
    EXPECT_EQ(host->GetWindowRecord(first), nullptr);
    EXPECT_FALSE(app->mWantWindowed);
    EXPECT_FALSE(app->mIsWindowed);
    EXPECT_TRUE(MainRecord().fullScreen);
    ASSERT_NE(ScreenImage(), nullptr);
    EXPECT_EQ(DrawTarget(), static_cast<Image*>(ScreenImage()));
    EXPECT_TRUE(app->failures.empty());

    // The same mode again without force keeps the window.
    app->SetWindowed(false);
    EXPECT_EQ(app->mMainWindow, second);

    app->SetWindowed(true);
    EXPECT_NE(app->mMainWindow, second);
    EXPECT_TRUE(app->mIsWindowed);
    EXPECT_FALSE(MainRecord().fullScreen);
    EXPECT_EQ(MainRecord().width, 640);
    EXPECT_EQ(MainRecord().height, 480);
    ASSERT_NE(ScreenImage(), nullptr);
    EXPECT_EQ(DrawTarget(), static_cast<Image*>(ScreenImage()));

    // Forced: a new window in the mode already in use.
    const WindowId third = app->mMainWindow;
    app->ReapplyScreenMode();
    EXPECT_NE(app->mMainWindow, third);
    EXPECT_TRUE(app->mIsWindowed);
    EXPECT_EQ(DrawTarget(), static_cast<Image*>(ScreenImage()));
}

// Without exclusive access or the mode change, full screen falls back to
// windowed once, silently.
TEST_F(AppScreenModesTest, FailedFullScreenFallsBackToWindowed)
{
    for (DrawOp op : {DrawOp::SetCooperativeLevel, DrawOp::SetDisplayMode}) {
        SCOPED_TRACE(static_cast<int>(op));
        NewApp();
        app->Init();
        ASSERT_TRUE(app->mIsWindowed);

        // Skips the release of the windowed device's cooperative level.
        Driver().InjectFailure(op, DDERR_GENERIC, 1, op == DrawOp::SetCooperativeLevel ? 1 : 0);
        app->SetWindowed(false);
        EXPECT_TRUE(app->mColourDepthRetried);
        EXPECT_TRUE(app->mWantWindowed);
        EXPECT_TRUE(app->mIsWindowed);
        EXPECT_FALSE(MainRecord().fullScreen);
        ASSERT_NE(ScreenImage(), nullptr);
        EXPECT_EQ(DrawTarget(), static_cast<Image*>(ScreenImage()));
        EXPECT_TRUE(app->failures.empty());
        EXPECT_TRUE(host->MessageBoxLog().empty());
    }
}

// A windowed set-up that fails (here after the full-screen fall-back) is
// reported with the result's name and the display's error, never passed.
TEST_F(AppScreenModesTest, FailedWindowedSetUpIsReported)
{
    app->Init();
    Driver().InjectFailure(DrawOp::SetCooperativeLevel, DDERR_GENERIC, 1, 1);
    // The windowed primary surface of the fall-back fails too.
    Driver().InjectFailure(DrawOp::CreateSurface, DDERR_GENERIC);
    app->SetWindowed(false);
    ASSERT_EQ(app->failures.size(), 1u);
    const std::u16string& text = app->failures[0];
    EXPECT_EQ(text.rfind(u"Failed to initialize DirectDraw: RESULT_SURFACE_FAIL ", 0), 0u);
    EXPECT_GT(text.size(), std::u16string(u"Failed to initialize DirectDraw: RESULT_SURFACE_FAIL ").size());
    EXPECT_TRUE(app->mIsWindowed);
    // The failed window never got the widget manager's drawing.
    EXPECT_EQ(DrawTarget(), nullptr);
}

// With full screen forced there is no windowed fall-back: a full-screen
// failure is reported instead of leaving the window without a display.
TEST_F(AppScreenModesTest, ForcedFullScreenFailureIsReported)
{
    app->mWidth = 800;
    app->mHeight = 600;
    app->Init();
    ASSERT_TRUE(app->mForceFullScreen);
    ASSERT_TRUE(app->failures.empty());
    Driver().InjectFailure(DrawOp::SetCooperativeLevel, DDERR_GENERIC, 1, 1);
    app->ReapplyScreenMode();
    ASSERT_EQ(app->failures.size(), 1u);
    EXPECT_EQ(app->failures[0].rfind(u"Failed to initialize DirectDraw: RESULT_EXCLUSIVE_FAIL ", 0), 0u);
    EXPECT_FALSE(app->mIsWindowed);
}

// A windowed colour-depth failure forces full screen the first time; after
// the one retry of the run it ends the program with its own text.
TEST_F(AppScreenModesTest, WindowedColourDepthFailureForcesFullScreenOnce)
{
    app->Init();
    Driver().InjectFailure(DrawOp::CreateSurface, DDERR_INVALIDPIXELFORMAT);
    app->ReapplyScreenMode();
    EXPECT_TRUE(app->mForceFullScreen);
    EXPECT_FALSE(app->mIsWindowed);
    EXPECT_TRUE(MainRecord().fullScreen);
    EXPECT_EQ(DrawTarget(), static_cast<Image*>(ScreenImage()));
    EXPECT_TRUE(app->failures.empty());

    // Windowed is refused from now on.
    app->SetWindowed(true);
    EXPECT_FALSE(app->mIsWindowed);
}

TEST_F(AppScreenModesTest, WindowedColourDepthFailureAfterTheRetryIsReported)
{
    app->Init();
    app->mColourDepthRetried = true;
    Driver().InjectFailure(DrawOp::CreateSurface, DDERR_INVALIDPIXELFORMAT);
    app->ReapplyScreenMode();
    ASSERT_EQ(app->failures.size(), 1u);
    EXPECT_EQ(app->failures[0], u"Please set your desktop color depth to 16 bit.");
    EXPECT_FALSE(app->mForceFullScreen);
}

TEST_F(AppScreenModesTest, PopupsSetAndClearTheStateInFullScreenOnly)
{
    app->Init();
    app->BeginPopup();
    EXPECT_FALSE(app->mPopupShowing);  // windowed: the system draws boxes itself
    app->EndPopup();

    app->SetWindowed(false);
    app->BeginPopup();
    EXPECT_TRUE(app->mPopupShowing);
    // While the box is up every present blits, so no flip hides the box.
    const uint64_t flips = Driver().CallCount(DrawOp::Flip);
    ASSERT_TRUE(app->Redraw(nullptr));
    ASSERT_TRUE(app->Redraw(nullptr));
    EXPECT_EQ(Driver().CallCount(DrawOp::Flip), flips);
    app->EndPopup();
    EXPECT_FALSE(app->mPopupShowing);
    ASSERT_TRUE(app->Redraw(nullptr));
    EXPECT_EQ(Driver().CallCount(DrawOp::Flip), flips + 1);
}

// A lost frame sets the display up again on the next redraw while active,
// not while minimised, and at most once a second while inactive.
TEST(AppScreenModesLostDisplayTest, LostDisplayIsRestoredByRedrawUnlessMinimised)
{
    VornTest::HeadlessAppFixture f;
    f.app->Init();
    MemoryDisplay* display = f.app->Display();
    const int inits = display->mInitCount;

    f.app->mMinimised = true;
    display->FailNextRedraw();
    EXPECT_FALSE(f.app->Redraw(nullptr));
    EXPECT_TRUE(f.app->mDisplayLost);
    EXPECT_EQ(display->mInitCount, inits);

    f.app->mMinimised = false;
    f.app->mActive = true;
    display->FailNextRedraw();
    EXPECT_FALSE(f.app->Redraw(nullptr));
    EXPECT_EQ(display->mInitCount, inits + 1);
    EXPECT_TRUE(f.app->Redraw(nullptr));
    EXPECT_FALSE(f.app->mDisplayLost);

    // Inactive and windowed: at most one retry a second.
    f.app->mActive = false;
    f.clock.AdvanceMs(5000);
    display->FailNextRedraw();
    EXPECT_FALSE(f.app->Redraw(nullptr));
    EXPECT_EQ(display->mInitCount, inits + 2);
    f.clock.AdvanceMs(500);
    display->FailNextRedraw();
    EXPECT_FALSE(f.app->Redraw(nullptr));
    EXPECT_EQ(display->mInitCount, inits + 2);
    f.clock.AdvanceMs(501);
    display->FailNextRedraw();
    EXPECT_FALSE(f.app->Redraw(nullptr));
    EXPECT_EQ(display->mInitCount, inits + 3);
}

// Any failure with 3D on falls back to 2D, and the switch is remembered for
// the question at exit.
TEST(AppScreenModesThreeDTest, FailedThreeDSetUpFallsBackToTwoD)
{
    VornTest::HeadlessAppFixture f;
    f.app->Init();
    MemoryDisplay* display = f.app->Display();
    const int inits = display->mInitCount;
    display->FailNextInit(AppDisplay::RESULT_3D_FAIL);
    f.app->SetThreeD(true, true);
    EXPECT_FALSE(f.app->Is3DOn());
    EXPECT_TRUE(f.app->mSwitched3DThisRun);
    EXPECT_EQ(display->mInitCount, inits + 2);
    EXPECT_FALSE(f.app->IsShutDown());

    // The mode already in use without force only applies the 3D choice.
    const WindowId window = f.app->mMainWindow;
    f.app->SwitchScreenMode(f.app->mWantWindowed, true, false);
    EXPECT_EQ(f.app->mMainWindow, window);
    EXPECT_TRUE(f.app->Is3DOn());
}

}  // namespace
