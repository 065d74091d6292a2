/*
 * Checks how DDInterface sets up a display and shows frames, against a fake drawing driver, a
 * memory presenter, a fake clock and a fake window from DisplayTestSupport.h. Most tests call the
 * fixture's MakeDisplay to get a new driver and display, may inject a driver failure, and call
 * Init windowed or full screen. They then draw into the screen image through Graphics, call
 * Redraw, and check the presenter's pixels, the driver's call counts and the display's fields.
 * MakeDisplay must come before Init, and only a successful Init gives a screen image and a Redraw
 * that draws. Parameterised suites cover each Init failure path and four pixel formats.
 */
#include "tests/display/DisplayTestSupport.h"

#include "display/D3DInterface.h"
#include "graphics/Graphics.h"

#include <string>

namespace DisplayTest {
namespace {

// Codes 0 to 6 map in order to the names below, so the array index is the code; 7, negatives and
// large values all give RESULT_UNKNOWN.
TEST(DDInterfaceNames, ResultToStringNamesEveryCode)
{
    const char* names[] = {"RESULT_OK",          "RESULT_FAIL",           "RESULT_DD_CREATE_FAIL",
                           "RESULT_SURFACE_FAIL", "RESULT_EXCLUSIVE_FAIL", "RESULT_DISPCHANGE_FAIL",
                           "RESULT_INVALID_COLORDEPTH"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(DDInterface::ResultToString(i), names[i]);
    for (int other : {7, 8, -1, 1000})
        EXPECT_EQ(DDInterface::ResultToString(other), "RESULT_UNKNOWN");
}

// Set reduces a width and height to a ratio, and DisplayAspectDiffers compares two such ratios.
TEST(DDInterfaceAspect, TruncationDecidesWhetherRatiosDiffer)
{
    auto frac = [](int w, int h) {
        DisplayAspect a;
        a.Set(w, h);
        return a;
    };
    // 1024 x 768 shares a factor of 256, leaving 4 / 3.
    EXPECT_EQ(frac(1024, 768).numerator, 4);
    EXPECT_EQ(frac(1024, 768).denominator, 3);
    // 5:4 against 4:3 is expected to count as the same, while 16:9 and 16:10 count as different.
    EXPECT_FALSE(DisplayAspectDiffers(frac(1280, 1024), frac(1024, 768)));
    EXPECT_TRUE(DisplayAspectDiffers(frac(1920, 1080), frac(1024, 768)));
    EXPECT_TRUE(DisplayAspectDiffers(frac(1680, 1050), frac(1024, 768)));
    EXPECT_FALSE(DisplayAspectDiffers(frac(800, 600), frac(1024, 768)));
    // A degenerate size has no ratio and never divides by zero.
    EXPECT_EQ(frac(0, 0).denominator, 1);
    // A zero height gives no ratio, and that is treated as no difference rather than as a wide
    // screen.
    EXPECT_FALSE(DisplayAspectDiffers(frac(640, 0), frac(4, 3)));
}

// ------------------------------------------------------------ Init results

struct InitCase {
    // Used as the suffix of the generated test name.
    const char* name;
    bool windowed;
    DrawOp op;           // DrawOp::Count: no injection
    // How many calls of op are let through before the injected failure, so that 1 with
    // CreateSurface makes the second surface creation fail.
    int skip;
    // The raw result code, compared with the int that Init returns.
    int expected;
    const char* errorPrefix;   // null: no error text expected
};

// Runs one instance of the test below for each InitCase in kInitCases.
class DDInterfaceInit : public DisplayFixture, public ::testing::WithParamInterface<InitCase> {};

TEST_P(DDInterfaceInit, FailureGivesItsCodeAndAnErrorText)
{
    const InitCase& c = GetParam();
    // Desktop() lists 64 x 48 at 32 bits, so without an injected failure both windowed and
    // full-screen Init succeed.
    MakeDisplay(Desktop(), Small());
    if (c.op != DrawOp::Count)
        driver->InjectFailure(c.op, DDERR_GENERIC, 1, c.skip);
    EXPECT_EQ(display->Init(window.id, c.windowed), c.expected);
    if (c.errorPrefix != nullptr) {
        EXPECT_EQ(display->GetErrorText(), std::string(c.errorPrefix) + ": DSERR_GENERIC");
    }
    // A failed Init leaves the display uninitialised, and Redraw then refuses to draw.
    EXPECT_FALSE(display->IsInitialized());
    EXPECT_FALSE(display->Redraw());

    // The failure leaves nothing in the way of the next set-up.
    driver->ClearFailures();
    // The same display object can be set up again after a failure, with no reset in between.
    EXPECT_EQ(display->Init(window.id, c.windowed), DDInterface::RESULT_OK);
    EXPECT_TRUE(display->Redraw());
}

// Expected codes follow ResultToString's order: 2 is DD_CREATE_FAIL, 4 EXCLUSIVE_FAIL, 5
// DISPCHANGE_FAIL, 3 SURFACE_FAIL for every surface step, and 1 plain FAIL for both clippers.
const InitCase kInitCases[] = {
    {"CreateDevice", true, DrawOp::CreateDevice, 0, 2, "DirectDrawCreateEx"},
    {"Exclusive", false, DrawOp::SetCooperativeLevel, 0, 4, "SetCooperativeLevel FullScreen"},
    {"DisplayMode", false, DrawOp::SetDisplayMode, 0, 5, "SetDisplayMode FullScreen"},
    {"FullScreenPrimary", false, DrawOp::CreateSurface, 0, 3, "CreateSurface FullScreen Primary"},
    {"BackBuffer", false, DrawOp::GetAttachedSurface, 0, 3, "GetAttachedSurface"},
    {"FullScreenDrawSurface", false, DrawOp::CreateSurface, 1, 3, "CreateSurface FullScreen DrawSurface"},
    {"FullScreenClipper", false, DrawOp::CreateClipper, 0, 1, "CreateClipper FullScreen"},
    {"WindowedPrimary", true, DrawOp::CreateSurface, 0, 3, "CreateSurface Windowed Primary"},
    {"WindowedDrawSurface", true, DrawOp::CreateSurface, 1, 3, "CreateSurface Windowed DrawSurface"},
    {"OldCursorArea", true, DrawOp::CreateSurface, 2, 3, "CreateSurface OldCursorArea"},
    {"NewCursorArea", true, DrawOp::CreateSurface, 3, 3, "CreateSurface NewCursorArea"},
    {"WindowedClipper", true, DrawOp::CreateClipper, 0, 1, "CreateClipper Windowed"},
};

// Names each instance after its case, for example Display/DDInterfaceInit.CreateDevice/...
INSTANTIATE_TEST_SUITE_P(Display, DDInterfaceInit, ::testing::ValuesIn(kInitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayFixture, UnlistedFullScreenModeFailsTheModeChange)
{
    // Desktop() adds 64 x 48 modes only at 16 and 32 bits, so a 24-bit request is not a listed
    // mode.
    DisplaySettings s = Small(64, 48, 24);
    MakeDisplay(Desktop(), s);
    EXPECT_EQ(display->Init(window.id, false), DDInterface::RESULT_DISPCHANGE_FAIL);
    EXPECT_EQ(display->GetErrorText(), "SetDisplayMode FullScreen: DDERR_INVALIDMODE");
    EXPECT_FALSE(display->Redraw());
}

TEST_F(DisplayFixture, TwentyFourBitDesktopRefusesAWindow)
{
    // A windowed display must use the desktop's depth, and a 24-bit desktop is refused before any
    // surface is made.
    MakeDisplay(Desktop(1024, 768, 24), Small());
    EXPECT_EQ(display->Init(window.id, true), DDInterface::RESULT_INVALID_COLORDEPTH);
    EXPECT_EQ(DDInterface::ResultToString(DDInterface::RESULT_INVALID_COLORDEPTH), "RESULT_INVALID_COLORDEPTH");
    EXPECT_FALSE(display->IsInitialized());
    EXPECT_FALSE(display->Redraw());
    // Full screen picks its own depth and works on the same desktop.
    EXPECT_EQ(display->Init(window.id, false), DDInterface::RESULT_OK);
}

// With the driver's 3D device unavailable, Init fails when mIs3D is set beforehand.
TEST_F(DisplayFixture, ThreeDThatCannotStartFailsAndTwoDThenWorks)
{
    DrawDriverSetup setup = Desktop();
    setup.device3D.available = false;
    MakeDisplay(setup, Small());
    display->mIs3D = true;
    EXPECT_EQ(display->Init(window.id, true), DDInterface::RESULT_3D_FAIL);
    // RESULT_3D_FAIL lies outside the named codes 0 to 6, so it has no name of its own.
    EXPECT_EQ(DDInterface::ResultToString(DDInterface::RESULT_3D_FAIL), "RESULT_UNKNOWN");
    EXPECT_EQ(display->GetErrorText(), "3D init error: QueryInterface IID_IDirect3D7: DDERR_UNSUPPORTED");
    EXPECT_FALSE(display->IsInitialized());
    EXPECT_FALSE(display->Redraw());
    // The application's answer to 7: 3D off, set up again.
    display->mIs3D = false;
    EXPECT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    EXPECT_TRUE(display->Redraw());
}

// With test3D and auto3D set, a failing 3D start does not fail Init; it turns mIs3D off and marks
// 3D unsupported.
TEST_F(DisplayFixture, ThreeDTestThatFailsKeepsThreeDOff)
{
    DisplaySettings s = Small();
    s.test3D = true;
    s.auto3D = true;
    DrawDriverSetup setup = Desktop();
    setup.device3D.available = false;
    MakeDisplay(setup, s);
    int hookCalls = 0;
    // Counts calls of the hook that runs when the 3D test finishes.
    display->mOn3DTestFinished = [&] { ++hookCalls; };
    display->mIs3D = true;
    EXPECT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    EXPECT_FALSE(display->mIs3D);
    EXPECT_FALSE(display->Is3DSupported());
    EXPECT_EQ(hookCalls, 1);  // a verdict of its own, without a cache to compare
    // The test runs once per display.
    EXPECT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    // A second Init neither repeats the 3D test nor calls the hook again.
    EXPECT_EQ(hookCalls, 1);
}

// ------------------------------------------------------------ successful set-up

struct FormatCase {
    // Also the suffix of the generated test name.
    const char* name;
    // Desktop depth: 16 installs format as the driver's 16-bit format, 32 as its 32-bit format.
    int desktopBits;
    PixelFormat format;
    // Red, green and blue bit counts, in that order.
    int bits[3];
    // Bit position of each channel's lowest bit in a pixel, for example 11, 5 and 0 for 565.
    int shifts[3];
};

const FormatCase kFormats[] = {
    {"Rgb565", 16, PixelFormat::Rgb565(), {5, 6, 5}, {11, 5, 0}},
    {"Rgb555", 16, PixelFormat::Rgb555(), {5, 5, 5}, {10, 5, 0}},
    {"Xrgb8888", 32, PixelFormat::Xrgb8888(), {8, 8, 8}, {16, 8, 0}},
    {"Argb8888", 32, PixelFormat::Argb8888(), {8, 8, 8}, {16, 8, 0}},
};

// Sets up a display over a desktop in the case's format and predicts the colours that reach the
// screen.
class DDInterfaceFormat : public DisplayFixture, public ::testing::WithParamInterface<FormatCase> {
protected:
    // depth 0 means the draw buffer takes the desktop's depth, which windowed set-up needs and
    // which full screen finds among the 64 x 48 modes.
    void SetUpDisplay(bool windowed, int depth = 0)
    {
        const FormatCase& c = GetParam();
        // A 32-bit desktop keeps Rgb565 as its 16-bit format and uses the case's format only at 32
        // bits.
        DrawDriverSetup setup = c.desktopBits == 16 ? Desktop(1024, 768, 16, c.format)
                                                    : Desktop(1024, 768, 32, PixelFormat::Rgb565(), c.format);
        MakeDisplay(std::move(setup), Small(64, 48, depth != 0 ? depth : c.desktopBits));
        if (!windowed)
            window.x = window.y = 0;  // a full-screen window covers the screen
        ASSERT_EQ(display->Init(window.id, windowed), DDInterface::RESULT_OK);
    }
    // What the screen shows for an opaque ARGB colour: each channel cut to
    // the format's bits, then widened by repeating its top bits. With
    // filled, the channel is what an opaque surface fill stores instead:
    // (mask x (c + 1)) >> 8 on 16 bits, (mask x c) >> 8 on 32.
    uint32_t Shown(uint32_t argb, bool filled = false) const
    {
        // Each iteration of the loop below handles red, green and blue in turn.
        const FormatCase& c = GetParam();
        const uint32_t masks[3] = {c.format.redMask, c.format.greenMask, c.format.blueMask};
        // The output is always opaque, whatever alpha the input has.
        uint32_t out = 0xFF000000u;
        for (int i = 0; i < 3; ++i) {
            const int n = c.bits[i];
            // Channel i sits 16, 8 or 0 bits up in the ARGB word.
            const uint32_t ch = (argb >> (16 - 8 * i)) & 0xFF;
            // Keeping only the top n bits: red 0x0A with 5 bits gives 1.
            uint32_t v = ch >> (8 - n);
            if (filled)
                v = (((masks[i] * (c.desktopBits == 16 ? ch + 1 : ch)) >> 8) & masks[i]) >> c.shifts[i];
            uint32_t w = v << (8 - n);
            // Repeats the n kept bits below themselves until 8 are filled: 5-bit 31 gives 0xF8,
            // then 0xF8 >> 5 adds 7 to reach 0xFF. With 8 bits the loop does not run.
            for (int k = n; k < 8; k += n)
                w |= (v << (8 - n)) >> k;
            out |= (w & 0xFF) << (16 - 8 * i);
        }
        return out;
    }
};

// After a windowed Init the display reports the desktop's depth, masks, channel sizes and shifts.
TEST_P(DDInterfaceFormat, WindowedSetUpPublishesTheScreenFormat)
{
    SetUpDisplay(true);
    const FormatCase& c = GetParam();
    EXPECT_EQ(display->bitsPerPixel, c.desktopBits);
    EXPECT_EQ(uint32_t(display->redMask), c.format.redMask);
    EXPECT_EQ(uint32_t(display->blueMask), c.format.blueMask);
    EXPECT_EQ(display->redBits, c.bits[0]);
    EXPECT_EQ(display->greenBits, c.bits[1]);
    EXPECT_EQ(display->greenShift, c.shifts[1]);
    EXPECT_EQ(display->redShift, c.shifts[0]);
    // Expected true for every listed format.
    EXPECT_TRUE(DisplayRgbOrder.load());
    // Additive clamp tables: 2m + 1 entries saturating at m.
    const int m = (1 << c.bits[1]) - 1;
    // Indexes 0 to 2m cover the sum of any two green values, so 565 gives 127 entries.
    ASSERT_EQ(display->mGreenAddTable.size(), size_t(2 * m + 1));
    // Below m an entry is its own index, and the largest sum clamps to m.
    EXPECT_EQ(display->mGreenAddTable[size_t(m - 1)], m - 1);
    EXPECT_EQ(display->mGreenAddTable[size_t(2 * m)], m);

    DDImage* screen = display->GetScreenImage();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetWidth(), 64);
    EXPECT_EQ(screen->GetHeight(), 48);
    // The screen image is backed by the draw surface rather than by separate memory.
    EXPECT_EQ(screen->SurfaceIfPresent(), display->GetDrawSurface());
    EXPECT_EQ(display->mPresentationRect, Rect(0, 0, 64, 48));
    // The desktop's 60 Hz is kept, and 1000 / 60 truncates to 16 ms per frame.
    EXPECT_EQ(display->mRefreshRate, 60u);
    EXPECT_EQ(display->mMillisecondsPerFrame, 16);
}

TEST_P(DDInterfaceFormat, RedrawPresentsTheScreenImage)
{
    SetUpDisplay(true);
    MemoryImage picture;
    std::vector<uint32_t> px(64 * 48);
    uint32_t seed = 12345;
    for (uint32_t& p : px) {
        // A linear congruential step, giving a different but repeatable picture each run.
        seed = seed * 1103515245u + 12345u;
        // Opaque alpha over the seed's top 24 bits.
        p = 0xFF000000u | (seed >> 8);
    }
    picture.SetPixels(px.data(), 64, 48, true);
    Graphics g(display->GetScreenImage());
    g.DrawImage(&picture, 0, 0);
    g.SetColor(Color(10, 200, 30, 255));
    // Covers x 5 to 11 and y 6 to 13, the range that filled tests below.
    g.FillRect(5, 6, 7, 8);

    const uint64_t frames = presenter->FrameCount();
    ASSERT_TRUE(display->Redraw());
    EXPECT_EQ(presenter->FrameCount(), frames + 1);
    ASSERT_EQ(presenter->Width(), 64);
    ASSERT_EQ(presenter->Height(), 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool filled = x >= 5 && x < 12 && y >= 6 && y < 14;
            // 0xFF0AC81E is the fill colour (10, 200, 30); drawn pixels are cut and widened, while
            // filled ones follow the fill rule in Shown.
            ASSERT_EQ(presenter->PixelAt(x, y), Shown(filled ? 0xFF0AC81Eu : px[size_t(y) * 64 + x], filled))
                << x << "," << y;
        }
}

// Full screen switches to the listed 64 x 48 mode at the desktop's depth, and each Redraw calls
// Flip once.
TEST_P(DDInterfaceFormat, FullScreenFlipsTheScreenImageInTheListedMode)
{
    SetUpDisplay(false);
    const FormatCase& c = GetParam();
    EXPECT_EQ(driver->CurrentMode().width, 64);
    EXPECT_EQ(driver->CurrentMode().height, 48);
    EXPECT_EQ(driver->CurrentMode().bitsPerPixel, c.desktopBits);
    ASSERT_NE(display->GetSecondarySurface(), nullptr);
    Graphics g(display->GetScreenImage());
    g.SetColor(Color(255, 128, 0, 255));
    g.FillRect(0, 0, 64, 48);
    g.SetColor(Color(0, 0, 255, 255));
    // Covers x 60 to 63 and y 40 to 47, so the bottom-right pixel is blue while (0, 0) keeps the
    // orange.
    g.FillRect(60, 40, 4, 8);
    const uint64_t flips = driver->CallCount(DrawOp::Flip);
    ASSERT_TRUE(display->Redraw());
    EXPECT_EQ(driver->CallCount(DrawOp::Flip), flips + 1);
    ASSERT_EQ(presenter->Width(), 64);
    EXPECT_EQ(presenter->PixelAt(0, 0), Shown(0xFFFF8000u, true));
    EXPECT_EQ(presenter->PixelAt(63, 47), Shown(0xFF0000FFu, true));
}

INSTANTIATE_TEST_SUITE_P(Display, DDInterfaceFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayFixture, LostSurfacesFailTheRedrawUntilSetUpAgain)
{
    // Both windowed and full screen are checked; each pass builds a new driver and display.
    for (bool windowed : {true, false}) {
        SCOPED_TRACE(windowed);
        MakeDisplay(Desktop(), Small());
        if (!windowed)
            window.x = window.y = 0;
        ASSERT_EQ(display->Init(window.id, windowed), DDInterface::RESULT_OK);
        ASSERT_TRUE(display->Redraw());
        // After this every surface is lost, and Redraw must fail without producing a frame.
        driver->LoseAllSurfaces();
        const uint64_t frames = presenter->FrameCount();
        EXPECT_FALSE(display->Redraw());
        EXPECT_EQ(presenter->FrameCount(), frames);
        EXPECT_NE(display->GetErrorText().find("DDERR_SURFACELOST"), std::string::npos);
        // A lost surface is not restored by Redraw itself; it keeps failing until the next Init.
        EXPECT_FALSE(display->Redraw());

        ASSERT_EQ(display->Init(window.id, windowed), DDInterface::RESULT_OK);
        Graphics g(display->GetScreenImage());
        g.SetColor(Color(2, 3, 4, 255));  // an opaque surface fill stores each channel one lower
        g.FillRect(0, 0, 64, 48);
        EXPECT_TRUE(display->Redraw());
        // On the 32-bit desktop (2, 3, 4) is stored one lower per channel, as 0xFF010203.
        EXPECT_EQ(presenter->PixelAt(10, 10), 0xFF010203u);
    }
}

TEST_F(DisplayFixture, FailedFullScreenGivesWayToAWorkingWindow)
{
    // Each of these steps fails in full-screen Init.
    for (DrawOp op : {DrawOp::SetDisplayMode, DrawOp::CreateSurface, DrawOp::GetAttachedSurface}) {
        MakeDisplay(Desktop(), Small());
        driver->InjectFailure(op, DDERR_GENERIC);
        EXPECT_NE(display->Init(window.id, false), DDInterface::RESULT_OK);
        EXPECT_FALSE(display->IsInitialized());
        EXPECT_FALSE(display->Redraw());
        // The windowed retry gets the desktop back and presents.
        ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
        // The desktop mode is back at 1024 x 768, not left at 64 x 48.
        EXPECT_EQ(driver->CurrentMode().width, 1024);
        EXPECT_EQ(driver->CurrentMode().height, 768);
        Graphics g(display->GetScreenImage());
        g.SetColor(Color(5, 6, 7, 255));
        g.FillRect(0, 0, 64, 48);
        EXPECT_TRUE(display->Redraw());
        // (5, 6, 7) filled arrives as (4, 5, 6).
        EXPECT_EQ(presenter->PixelAt(1, 1), 0xFF040506u);
    }
}

TEST_F(DisplayFixture, ScreenImageResizedInMemoryStaysInsideItsSurface)
{
    MakeDisplay(Desktop(), Small());
    ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    DDImage* screen = display->GetScreenImage();
    std::vector<uint32_t> big(100 * 100, 0xFF112233u);
    // A 100 x 100 picture is larger than the 64 x 48 surface, yet the screen image stays on the
    // same surface.
    screen->SetPixels(big.data(), 100, 100, true);
    EXPECT_EQ(screen->SurfaceIfPresent(), display->GetDrawSurface());
    EXPECT_TRUE(display->Redraw());
    // The part that fits the surface reaches the screen.
    EXPECT_EQ(presenter->PixelAt(63, 47), 0xFF112233u);
    screen->DeleteNonSurfaceData();
    ASSERT_NE(screen->GetPixels(), nullptr);
    // Pixels keep a row stride of 100: (63, 47) keeps its colour.
    EXPECT_EQ(screen->GetPixels()[47 * 100 + 63], 0xFF112233u);
    // Memory outside the surface does not keep its colour; it reads 0 after DeleteNonSurfaceData.
    EXPECT_EQ(screen->GetPixels()[99 * 100 + 99], 0u);
}

// Without Init there is no screen image, and Redraw returns false without producing a frame.
TEST_F(DisplayFixture, RedrawBeforeInitDrawsNothing)
{
    MakeDisplay(Desktop(), Small());
    const uint64_t frames = presenter->FrameCount();
    EXPECT_FALSE(display->Redraw());
    EXPECT_EQ(presenter->FrameCount(), frames);
    EXPECT_EQ(display->GetScreenImage(), nullptr);
}

TEST_F(DisplayFixture, DirtyRectangleIsCutToTheFrame)
{
    MakeDisplay(Desktop(), Small());
    ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    Graphics g(display->GetScreenImage());
    g.SetColor(Color(10, 10, 10, 255));
    g.FillRect(0, 0, 64, 48);
    // Reaches 140 x 130, far past the 64 x 48 frame, yet Redraw succeeds and still shows the
    // corner.
    const Rect dirty(40, 30, 100, 100);
    EXPECT_TRUE(display->Redraw(&dirty));
    // The fill (10, 10, 10) arrives one lower per channel.
    EXPECT_EQ(presenter->PixelAt(63, 47), 0xFF090909u);
}

struct RefreshCase {
    // What the monitor-frequency query returns.
    uint32_t reported;
    uint32_t rate;
    int frameMs;
    // Whether the display should flag the rate as unreliable.
    bool unreliable;
};

TEST_F(DisplayFixture, RefreshRateIsClampedAndFlagged)
{
    // 0 falls back to 60 and 16 ms; 120 is clamped to 100 and 10 ms; 75 is kept, and 1000 / 75
    // truncates to 13 ms. Only 75 counts as reliable.
    const RefreshCase cases[] = {{0, 60, 16, true}, {120, 100, 10, true}, {75, 75, 13, false}};
    for (const RefreshCase& c : cases) {
        DrawDriverSetup setup = Desktop();
        // A desktop refresh of 0 makes the monitor-frequency query the source of the rate.
        setup.desktop.refreshRate = 0;
        setup.monitorFrequency = c.reported;
        MakeDisplay(std::move(setup), Small());
        ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
        EXPECT_EQ(display->mRefreshRate, c.rate);
        EXPECT_EQ(display->mMillisecondsPerFrame, c.frameMs);
        EXPECT_EQ(display->mRefreshUnreliable, c.unreliable);
    }
    MakeDisplay(Desktop(), Small());
    // A failing frequency query also falls back to 60 Hz, flagged unreliable.
    driver->InjectFailure(DrawOp::GetMonitorFrequency, DDERR_GENERIC);
    ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    EXPECT_EQ(display->mRefreshRate, 60u);
    EXPECT_TRUE(display->mRefreshUnreliable);
}

TEST_F(DisplayFixture, TearFreePresentFallsBackToTheBlankAfterThreeFailures)
{
    DisplaySettings s = Small();
    // Tear-free present by polling the driver's scan line rather than by a software timer.
    s.waitForVSync = true;
    s.softVSync = false;
    MakeDisplay(Desktop(), s);
    ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    Graphics g(display->GetScreenImage());
    g.SetColor(Color(8, 9, 10, 255));
    g.FillRect(0, 0, 64, 48);
    // A count of -1 makes every GetScanLine call fail.
    driver->InjectFailure(DrawOp::GetScanLine, DDERR_GENERIC, -1);
    // Each failed poll still presents the frame and adds one to the failure count.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(display->Redraw());
        EXPECT_EQ(display->mScanLineFailCount, i);
    }
    const uint64_t polls = driver->CallCount(DrawOp::GetScanLine);
    const uint64_t waits = driver->CallCount(DrawOp::WaitForVerticalBlank);
    const uint64_t blts = driver->CallCount(DrawOp::Blt);
    // After three failures no scan line is polled; the frame waits for the vertical blank and is
    // blitted once.
    ASSERT_TRUE(display->Redraw());
    EXPECT_EQ(driver->CallCount(DrawOp::GetScanLine), polls);
    EXPECT_EQ(driver->CallCount(DrawOp::WaitForVerticalBlank), waits + 1);
    EXPECT_EQ(driver->CallCount(DrawOp::Blt), blts + 1);
    // (8, 9, 10) arrives as (7, 8, 9).
    EXPECT_EQ(presenter->PixelAt(5, 5), 0xFF070809u);
}

TEST_F(DisplayFixture, TearFreePresentOnAStoppedClockGivesUp)
{
    // The fake clock never moves: the scan line stays put and the wait must
    // end by itself, then count as a failure.
    DisplaySettings s = Small();
    s.waitForVSync = true;
    s.softVSync = false;
    MakeDisplay(Desktop(), s);
    ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    ASSERT_TRUE(display->Redraw());
    // One wait that ends by itself counts as one failure, yet the frame is still presented.
    EXPECT_EQ(display->mScanLineFailCount, 1);
}

// A clock whose every reading moves it on a little, so that a polled beam
// sweeps the screen at a known pace.
struct PacedClock : FakeClock {
    // Each counter reading moves time on by 0.05 ms, so a polled beam keeps moving.
    int64_t PerformanceCounter() override
    {
        AdvanceMs(0.05);
        return FakeClock::PerformanceCounter();
    }
};

TEST_F(DisplayFixture, TearFreePresentSplitsTheFrameWhenTheBeamPassesTheMiddle)
{
    DisplaySettings s = Small();
    s.waitForVSync = true;
    s.softVSync = false;
    MakeDisplay(Desktop(), s);
    PacedClock paced;
    // From here until the end of the test the display reads the paced clock; the destructor puts
    // back the fixture's clock.
    ClockSwap swap(&paced);
    ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    Graphics g(display->GetScreenImage());
    g.SetColor(Color(2, 2, 2, 255));
    g.FillRect(0, 0, 64, 24);
    g.SetColor(Color(3, 3, 3, 255));
    g.FillRect(0, 24, 64, 24);
    // One below the three failures after which, as the test above shows, the blank wait takes
    // over.
    display->mScanLineFailCount = 2;
    const uint64_t blts = driver->CallCount(DrawOp::Blt);
    const uint64_t waits = driver->CallCount(DrawOp::WaitForVerticalBlank);
    ASSERT_TRUE(display->Redraw());
    // Two halves, no wait for the blank, and the failure count starts over.
    EXPECT_EQ(driver->CallCount(DrawOp::Blt), blts + 2);
    EXPECT_EQ(driver->CallCount(DrawOp::WaitForVerticalBlank), waits);
    EXPECT_EQ(display->mScanLineFailCount, 0);
    // The top half (2, 2, 2) shows as 1 and the bottom (3, 3, 3) as 2, split at row 24.
    EXPECT_EQ(presenter->PixelAt(0, 0), 0xFF010101u);
    EXPECT_EQ(presenter->PixelAt(63, 23), 0xFF010101u);
    EXPECT_EQ(presenter->PixelAt(0, 24), 0xFF020202u);
    EXPECT_EQ(presenter->PixelAt(63, 47), 0xFF020202u);
}

TEST_F(DisplayFixture, AspectLayoutWithThreeDOnAWideDesktop)
{
    // A 16:9 desktop under a 4:3 draw buffer with 3D on.
    DrawDriverSetup setup = Desktop(1920, 1080, 32);
    DisplaySettings s = Small(1024, 768, 32);
    MakeDisplay(std::move(setup), s);
    display->mIs3D = true;
    EXPECT_EQ(display->Init(window.id, false), DDInterface::RESULT_OK);
    EXPECT_TRUE(display->mIsWidescreen);
    EXPECT_EQ(display->mDisplayWidth, 1920);
    // 4:3 at 1080 lines is 1440 wide, centred with (1920 - 1440) / 2 = 240 on each side.
    EXPECT_EQ(display->mPresentationRect, Rect(240, 0, 1440, 1080));
    // The renderer draws the whole draw buffer, whatever the presentation.
    EXPECT_EQ(display->GetRenderer()->Viewport().width, 1024u);
    EXPECT_EQ(display->GetRenderer()->Viewport().height, 768u);

    s.widenDrawBuffer = true;
    MakeDisplay(Desktop(1920, 1080, 32), s);
    display->mIs3D = true;
    EXPECT_EQ(display->Init(window.id, false), DDInterface::RESULT_OK);
    // 768 x 16 / 9 = 1365.3 truncates to 1365, and the widened buffer fills the screen.
    EXPECT_EQ(display->mWidth, 1365);
    EXPECT_EQ(display->mPresentationRect, Rect(0, 0, 1920, 1080));

    // 5:4 against 4:3 does not count as different; without 3D nothing changes.
    MakeDisplay(Desktop(1280, 1024, 32), Small(1024, 768, 32));
    display->mIs3D = true;
    // Only the widescreen flag is checked, not the result.
    display->Init(window.id, false);
    EXPECT_FALSE(display->mIsWidescreen);
    MakeDisplay(Desktop(1920, 1080, 32), Small(1024, 768, 32));
    ASSERT_EQ(display->Init(window.id, false), DDInterface::RESULT_OK);
    EXPECT_FALSE(display->mIsWidescreen);
    // Without 3D the mode changes to the buffer's 1024 width instead of keeping the desktop's.
    EXPECT_EQ(driver->CurrentMode().width, 1024);
}

TEST_F(DisplayFixture, FullScreenWithoutPageFlippingBlitsToThePrimary)
{
    // Both passes turn page flipping off; the first has page flipping not allowed, the second has
    // a popup showing.
    for (bool popup : {false, true}) {
        DisplaySettings s = Small();
        s.allowPageFlip = popup;
        s.popupShowing = popup;
        MakeDisplay(Desktop(), s);
        window.x = window.y = 0;
        ASSERT_EQ(display->Init(window.id, false), DDInterface::RESULT_OK);
        // FlipToGDISurface is called during Init only when page flipping is not allowed.
        EXPECT_EQ(driver->CallCount(DrawOp::FlipToGDISurface), popup ? 0u : 1u);
        Graphics g(display->GetScreenImage());
        g.SetColor(Color(4, 3, 2, 255));
        g.FillRect(0, 0, 64, 48);
        const uint64_t flips = driver->CallCount(DrawOp::Flip);
        ASSERT_TRUE(display->Redraw());
        // No Flip on Redraw in either pass, yet the frame reaches the screen, (4, 3, 2) as (3, 2,
        // 1).
        EXPECT_EQ(driver->CallCount(DrawOp::Flip), flips);
        EXPECT_EQ(presenter->PixelAt(5, 5), 0xFF030201u);
    }
}

TEST_F(DisplayFixture, WindowAspectCorrectionWidensTheDisplayAroundTheDrawBuffer)
{
    DisplaySettings s = Small(640, 480, 32);
    s.windowAspectCorrection = true;
    // 16:9 against the 4:3 buffer of 640 x 480.
    s.windowAspect.Set(16, 9);
    MakeDisplay(Desktop(), s);
    window.x = 300;
    ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    EXPECT_TRUE(display->mIsWidescreen);
    // 480 x 16 / 9 = 853.3 truncates to 853.
    EXPECT_EQ(display->mDisplayWidth, 853);
    EXPECT_EQ(display->mDisplayHeight, 480);
    // (853 - 640) / 2 = 106.5 truncates to 106, the buffer's left offset inside the display.
    EXPECT_EQ(display->mPresentationRect, Rect(106, 0, 640, 480));
    // The window moves left by the offset and grows to 853 x 480, so the buffer keeps its place on
    // screen.
    EXPECT_EQ(window.x, 300 - 106);
    EXPECT_EQ(window.width, 853);
    EXPECT_EQ(window.height, 480);
    // The same ratio as the draw buffer changes nothing.
    s.windowAspect.Set(4, 3);
    MakeDisplay(Desktop(), s);
    ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    EXPECT_FALSE(display->mIsWidescreen);
    EXPECT_EQ(display->mPresentationRect, Rect(0, 0, 640, 480));
}

TEST_F(DisplayFixture, VideoOnlyDrawRebuildsTheScreenImage)
{
    MakeDisplay(Desktop(), Small());
    ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    // Switching to video-only drawing rebuilds the screen image on the secondary surface, with no
    // memory copy.
    display->SetVideoOnlyDraw(true);
    DDImage* screen = display->GetScreenImage();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->SurfaceIfPresent(), display->GetSecondarySurface());
    EXPECT_TRUE(screen->mSurfaceOnly);
    EXPECT_TRUE(display->Redraw());
    // When the video surface cannot be made the draw surface stays in use;
    // every later call tries again.
    MakeDisplay(Desktop(), Small());
    // Windowed Init creates the primary, the draw surface and two cursor areas first, so the fifth
    // and sixth CreateSurface calls fail: the secondary surface in Init and the first
    // SetVideoOnlyDraw.
    driver->InjectFailure(DrawOp::CreateSurface, DDERR_OUTOFVIDEOMEMORY, 2, 4);
    ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    EXPECT_EQ(display->GetSecondarySurface(), nullptr);
    display->SetVideoOnlyDraw(true);
    EXPECT_EQ(display->GetScreenImage()->SurfaceIfPresent(), display->GetDrawSurface());
    EXPECT_FALSE(display->GetScreenImage()->mSurfaceOnly);
    // The third attempt is let through, and the screen image moves to the new secondary surface.
    display->SetVideoOnlyDraw(true);
    EXPECT_EQ(display->GetScreenImage()->SurfaceIfPresent(), display->GetSecondarySurface());
}

}  // namespace
}  // namespace DisplayTest

namespace DisplayTest {
namespace {

// A window that also reports its client rectangle on screen, for its own id only.
struct RectWindow : FakeWindow {
    bool ClientRectOnScreen(uint32_t w, int& l, int& t, int& r, int& b) override
    {
        if (w != id)
            return false;
        l = x;
        t = y;
        r = x + width;
        b = y + height;
        return true;
    }
};

// A plain test without the fixture, so it installs and restores the process driver by hand.
TEST(DDInterfaceDriver, ConnectedDriverClipsToTheHostsClientArea)
{
    auto driver = std::make_shared<DrawDriver>();
    std::shared_ptr<DrawDriver> old = SetDrawDriver(driver);
    RectWindow host;
    // From here the driver asks the host window where its client area is.
    ConnectDrawDriver(&host);
    std::shared_ptr<DrawDevice> device;
    ASSERT_EQ(driver->CreateDevice(device), DD_OK);
    std::shared_ptr<Clipper> clipper;
    ASSERT_EQ(device->CreateClipper(0, clipper), DD_OK);
    // The clipper follows the host's window id.
    ASSERT_EQ(clipper->SetHWnd(0, host.id), DD_OK);
    std::vector<DrawRect> rects;
    ASSERT_EQ(clipper->GetClipList(rects), DD_OK);
    ASSERT_EQ(rects.size(), 1u);
    // The fake window's defaults, 64 x 48 at (100, 50), give right 164 and bottom 98.
    EXPECT_EQ(rects[0], (DrawRect{100, 50, 164, 98}));
    // Disconnecting the host makes the clip list stop following the window's rectangle.
    ConnectDrawDriver(nullptr);
    ASSERT_EQ(clipper->GetClipList(rects), DD_OK);
    EXPECT_NE(rects[0], (DrawRect{100, 50, 164, 98}));
    // Puts back the driver that SetDrawDriver replaced, for the tests that follow.
    SetDrawDriver(old);
}

}  // namespace
}  // namespace DisplayTest
