// The application's display seam over the DirectDraw display, on a headless
// host and the process's default drawing driver.
#include "display/DDAppDisplay.h"

#include <gtest/gtest.h>

#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "platform/DrawDevice.h"
#include "platform/HeadlessHost.h"

namespace {

using namespace Vorn;

TEST(DDAppDisplay, ForwardsSetUpPresentsAndTheCursor)
{
    Plat::FakeClock clock;
    Plat::HeadlessHost host(clock);
    Plat::WindowDesc wd;
    wd.clientWidth = 64;
    wd.clientHeight = 48;
    wd.x = 30;
    wd.y = 20;
    const Plat::WindowId window = host.CreateMainWindow(wd);
    DisplaySettings settings;
    settings.width = 64;
    settings.height = 48;
    DDAppDisplay display(nullptr, host, settings);
    EXPECT_FALSE(display.HasDrawDevice());
    EXPECT_EQ(display.GetScreenImage(), nullptr);

    // A driver without a 3D device: the failure and its text come through.
    std::shared_ptr<Plat::DrawDriver> previous = Plat::GetDrawDriver();
    Plat::DrawDriverSetup no3D = Plat::DrawDriver::DefaultSetup();
    no3D.device3D.available = false;
    Plat::SetDrawDriver(std::make_shared<Plat::DrawDriver>(no3D));
    display.mIs3D = true;
    EXPECT_EQ(display.Init(window, true), AppDisplay::RESULT_3D_FAIL);
    EXPECT_EQ(display.mErrorText, "3D init error: QueryInterface IID_IDirect3D7: DDERR_UNSUPPORTED");
    EXPECT_FALSE(display.Redraw(nullptr));
    display.mIs3D = false;
    Plat::SetDrawDriver(previous);

    ASSERT_EQ(display.Init(window, true), AppDisplay::RESULT_OK);
    EXPECT_TRUE(display.HasDrawDevice());
    EXPECT_EQ(display.mWidth, 64);
    EXPECT_EQ(display.mHeight, 48);
    EXPECT_EQ(display.mRefreshRate, 60);
    EXPECT_EQ(display.mMillisecondsPerFrame, 16);
    EXPECT_EQ(display.mWindowRect, (Plat::Rect{0, 0, 64, 48}));

    MemoryImage* screen = display.GetScreenImage();
    ASSERT_NE(screen, nullptr);
    Graphics g(screen);
    g.SetColor(Color(0, 0, 255, 255));
    g.FillRect(0, 0, 64, 48);
    EXPECT_TRUE(display.Redraw(nullptr));
    const Plat::Rect dirty{0, 0, 8, 8};
    EXPECT_TRUE(display.Redraw(&dirty));
    EXPECT_EQ(screen->GetPixels()[0], 0xFF0000FEu);  // the 32-bit surface fill stores 255 as 254

    MemoryImage cursor;
    const uint32_t red[4] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
    cursor.SetPixels(red, 2, 2, true);
    EXPECT_TRUE(display.SetCursorImage(&cursor));
    EXPECT_FALSE(display.SetCursorImage(&cursor));
    display.SetCursorPos(10, 12);
    EXPECT_EQ(display.mCursorX, 10);
    EXPECT_EQ(display.mCursorY, 12);
    // A position only stored by the cursor thread is drawn by the next present.
    display.mPendingCursorX = 20;
    display.mPendingCursorY = 22;
    EXPECT_TRUE(display.Redraw(nullptr));
    EXPECT_EQ(display.mCursorX, 20);
    EXPECT_EQ(display.mCursorY, 22);
    display.RestoreDisplayMode();
}

}  // namespace
