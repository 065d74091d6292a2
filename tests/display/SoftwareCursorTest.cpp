#include "tests/display/DisplayTestSupport.h"

#include "graphics/Graphics.h"

#include <cstring>

namespace DisplayTest {
namespace {

constexpr uint32_t kGrey = 0xFF404040u;
constexpr uint32_t kRed = 0xFFFF0000u;

uint32_t SurfacePixel(Surface& s, int x, int y)
{
    SurfaceDesc d;
    EXPECT_EQ(s.Lock(nullptr, d, DDLOCK_WAIT | DDLOCK_READONLY), DD_OK);
    uint32_t v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(d.surface) + size_t(y) * d.pitch + size_t(x) * 4, 4);
    EXPECT_EQ(s.Unlock(nullptr), DD_OK);
    return v | 0xFF000000u;
}

struct CursorFixture : DisplayFixture {
    MemoryImage cursor;

    void Open(bool windowed)
    {
        MakeDisplay(Desktop(), Small(64, 48, 32));
        if (!windowed)
            window.x = window.y = 0;
        ASSERT_EQ(display->Init(window.id, windowed), DDInterface::RESULT_OK);
        Graphics g(display->GetScreenImage());
        g.SetColor(Color(0x41, 0x41, 0x41, 255));  // stored one lower by the surface fill
        g.FillRect(0, 0, 64, 48);
        std::vector<uint32_t> red(16, kRed);
        cursor.SetPixels(red.data(), 4, 4, true);
    }
    // The 4 x 4 cursor centred at (cx, cy) shows, and nothing else is red.
    void ExpectCursorAt(int cx, int cy)
    {
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool inside = x >= cx - 2 && x < cx + 2 && y >= cy - 2 && y < cy + 2;
                ASSERT_EQ(presenter->PixelAt(x, y), inside ? kRed : kGrey) << x << "," << y;
            }
    }
};

TEST_F(CursorFixture, PresentDrawsTheCursorIntoTheFrameOnly)
{
    Open(true);
    EXPECT_TRUE(display->SetCursorImage(&cursor));
    EXPECT_FALSE(display->SetCursorImage(&cursor));
    display->mCursorX = 20;
    display->mCursorY = 10;
    ASSERT_TRUE(display->Redraw());
    ExpectCursorAt(20, 10);
    EXPECT_TRUE(display->mHasOldCursorArea);
    // The frame the application paints is clean again.
    EXPECT_EQ(SurfacePixel(*display->GetDrawSurface(), 19, 9), kGrey);
    EXPECT_EQ(display->GetScreenImage()->GetPixels()[9 * 64 + 19], kGrey);

    // A null image stops the cursor; the next frame has none.
    EXPECT_TRUE(display->SetCursorImage(nullptr));
    ASSERT_TRUE(display->Redraw());
    ExpectCursorAt(-100, -100);
}

TEST_F(CursorFixture, MovesWithoutAPresent)
{
    Open(true);
    ASSERT_TRUE(display->Redraw());
    display->SetCursorImage(&cursor);
    const uint64_t flipsAndBlts = driver->CallCount(DrawOp::Blt);
    display->SetCursorPos(20, 10);
    ExpectCursorAt(20, 10);
    // A far move, then a short one whose areas overlap.
    display->SetCursorPos(40, 30);
    ExpectCursorAt(40, 30);
    display->SetCursorPos(41, 31);
    ExpectCursorAt(41, 31);
    display->SetCursorPos(39, 30);
    ExpectCursorAt(39, 30);
    EXPECT_EQ(display->mCursorDrawnX, 39);
    EXPECT_GT(driver->CallCount(DrawOp::Blt), flipsAndBlts);
    // Nothing of the draw surface went to the screen meanwhile.
    EXPECT_EQ(SurfacePixel(*display->GetDrawSurface(), 39, 30), kGrey);
    // The next frame keeps it where it is and can move on from there.
    ASSERT_TRUE(display->Redraw());
    ExpectCursorAt(39, 30);
    display->SetCursorPos(5, 40);
    ExpectCursorAt(5, 40);
}

TEST_F(CursorFixture, ClippedAtTheEdgesOfTheWindow)
{
    Open(true);
    ASSERT_TRUE(display->Redraw());
    display->SetCursorImage(&cursor);
    display->SetCursorPos(0, 0);
    ExpectCursorAt(0, 0);
    display->SetCursorPos(63, 47);
    ExpectCursorAt(63, 47);
    display->mCursorX = 1;
    display->mCursorY = 47;
    ASSERT_TRUE(display->Redraw());
    ExpectCursorAt(1, 47);
    // Outside the client area the screen is untouched.
    Surface& primary = *display->GetPrimarySurface();
    for (auto [x, y] : {std::pair{99, 49}, std::pair{164, 98}, std::pair{98, 96}, std::pair{100, 98}})
        EXPECT_EQ(SurfacePixel(primary, x, y), 0xFF000000u) << x << "," << y;
}

TEST_F(CursorFixture, ACursorLargerThanItsAreaIsClippedToTheArea)
{
    MakeDisplay(Desktop(), Small(64, 48, 32));
    display->mCursorWidth = display->mCursorHeight = 8;
    ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    Graphics g(display->GetScreenImage());
    g.SetColor(Color(0x41, 0x41, 0x41, 255));  // stored one lower by the surface fill
    g.FillRect(0, 0, 64, 48);
    ASSERT_TRUE(display->Redraw());
    std::vector<uint32_t> red(20 * 20, kRed);
    cursor.SetPixels(red.data(), 20, 20, true);
    display->SetCursorImage(&cursor);
    // Only the 8 x 8 area around the pointer, which is saved and put back,
    // shows the cursor: moved between frames and drawn by a present.
    auto expectArea = [&](int cx, int cy) {
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool inside = x >= cx - 4 && x < cx + 4 && y >= cy - 4 && y < cy + 4;
                ASSERT_EQ(presenter->PixelAt(x, y), inside ? kRed : kGrey) << x << "," << y;
            }
    };
    display->SetCursorPos(20, 10);
    expectArea(20, 10);
    display->SetCursorPos(40, 30);
    expectArea(40, 30);
    ASSERT_TRUE(display->Redraw());
    expectArea(40, 30);
    EXPECT_EQ(SurfacePixel(*display->GetDrawSurface(), 40, 30), kGrey);
}

TEST_F(CursorFixture, WindowAtTheScreenEdgeRetriesTheSaveOnThePrimary)
{
    // The window hangs over the left edge of the screen: the area's first
    // save reaches outside the primary and is redone clipped to it.
    MakeDisplay(Desktop(), Small(64, 48, 32));
    window.x = -10;
    window.y = 0;
    ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    Graphics g(display->GetScreenImage());
    g.SetColor(Color(0x41, 0x41, 0x41, 255));  // stored one lower by the surface fill
    g.FillRect(0, 0, 64, 48);
    ASSERT_TRUE(display->Redraw());
    std::vector<uint32_t> red(16, kRed);
    cursor.SetPixels(red.data(), 4, 4, true);
    display->SetCursorImage(&cursor);
    display->SetCursorPos(20, 10);
    EXPECT_TRUE(display->mHasOldCursorArea);
    EXPECT_EQ(SurfacePixel(*display->GetPrimarySurface(), 8, 8), kRed);
    display->SetCursorPos(30, 20);
    EXPECT_EQ(SurfacePixel(*display->GetPrimarySurface(), 8, 8), kGrey);
    EXPECT_EQ(SurfacePixel(*display->GetPrimarySurface(), 18, 18), kRed);
}

TEST_F(CursorFixture, FullScreenDrawsIntoTheBackBufferBeforeTheFlip)
{
    Open(false);
    display->SetCursorImage(&cursor);
    display->mCursorX = 30;
    display->mCursorY = 20;
    ASSERT_TRUE(display->Redraw());
    ExpectCursorAt(30, 20);
    display->SetCursorPos(10, 10);
    ExpectCursorAt(10, 10);
    EXPECT_EQ(SurfacePixel(*display->GetDrawSurface(), 30, 20), kGrey);
}

TEST_F(CursorFixture, FarMoveHasNoOverlap)
{
    MakeDisplay(Desktop(), Small(640, 400, 32));
    ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    Graphics g(display->GetScreenImage());
    g.SetColor(Color(0x41, 0x41, 0x41, 255));  // stored one lower by the surface fill
    g.FillRect(0, 0, 640, 400);
    ASSERT_TRUE(display->Redraw());
    std::vector<uint32_t> red(16, kRed);
    cursor.SetPixels(red.data(), 4, 4, true);
    display->SetCursorImage(&cursor);
    display->SetCursorPos(10, 10);
    EXPECT_EQ(presenter->PixelAt(9, 9), kRed);
    display->SetCursorPos(500, 300);
    EXPECT_EQ(presenter->PixelAt(9, 9), kGrey);
    EXPECT_EQ(presenter->PixelAt(499, 299), kRed);
    EXPECT_EQ(presenter->PixelAt(497, 297), kGrey);
    EXPECT_EQ(presenter->PixelAt(502, 302), kGrey);
    display->SetCursorPos(260, 150);
    EXPECT_EQ(presenter->PixelAt(499, 299), kGrey);
    EXPECT_EQ(presenter->PixelAt(259, 149), kRed);
}

TEST_F(CursorFixture, NothingIsDrawnWithoutASetUp)
{
    MakeDisplay(Desktop(), Small(64, 48, 32));
    std::vector<uint32_t> red(16, kRed);
    cursor.SetPixels(red.data(), 4, 4, true);
    display->SetCursorImage(&cursor);
    display->SetCursorPos(5, 5);
    EXPECT_FALSE(display->mHasOldCursorArea);
    EXPECT_EQ(display->mCursorX, 5);
}

}  // namespace
}  // namespace DisplayTest
