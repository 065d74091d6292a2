/*
 * Tests the presenting layer. ConvertFrameToArgb turns part of a FrameView (pixels, pitch, size,
 * format and an optional palette) into opaque ARGB. LetterboxRect fits a frame into a target while
 * keeping its aspect. MemoryPresenter keeps its own copy of the presented frame and updates it
 * from dirty rectangles. SdlPresenter collects Presents, from any thread, until Flush writes them
 * into an SDL window surface. The SDL tests force the dummy video driver through the environment
 * and put the old setting back in TearDown.
 */
#include "platform/Presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Vorn::Plat;

// A 1x1 view whose pitch of 4 bytes is enough for the widest layout tested; the caller keeps bytes
// alive for as long as the view is used.
FrameView OnePixel(const PixelFormat& f, const uint8_t* bytes)
{
    FrameView v;
    v.pixels = bytes;
    v.pitch = 4;
    v.width = 1;
    v.height = 1;
    v.format = f;
    return v;
}

TEST(DrawPresenter, ConvertsEachLayoutToOpaqueArgb)
{
    struct Case {
        const char* what;
        PixelFormat format;
        uint32_t raw;   // little-endian in memory
        uint32_t argb;
    };
    // Red and blue masks swapped against Rgb565: red sits in the low five bits and blue in the top
    // five, so raw 0x001F must come out red.
    const PixelFormat bgr565{DDPF_RGB, 16, 0x001F, 0x07E0, 0xF800, 0};
    // Narrow channels are widened by repeating their top bits into the new low bits. For "565
    // middle", red 16 in 5 bits becomes 16<<3 | 16>>2 = 0x84 and green 32 in 6 bits becomes 32<<2
    // | 32>>4 = 0x82. For "565 lowest bits", value 1 gives 8 in 5 bits and 4 in 6 bits.
    const Case cases[] = {
        {"565 white", PixelFormat::Rgb565(), 0xFFFF, 0xFFFFFFFF},
        {"565 red", PixelFormat::Rgb565(), 0xF800, 0xFFFF0000},
        {"565 green", PixelFormat::Rgb565(), 0x07E0, 0xFF00FF00},
        {"565 blue", PixelFormat::Rgb565(), 0x001F, 0xFF0000FF},
        {"565 middle", PixelFormat::Rgb565(), (16u << 11) | (32u << 5) | 16u, 0xFF848284},
        {"565 lowest bits", PixelFormat::Rgb565(), 0x0821, 0xFF080408},
        {"bgr565 red", bgr565, 0x001F, 0xFFFF0000},
        {"555 white", PixelFormat::Rgb555(), 0x7FFF, 0xFFFFFFFF},
        {"555 top bit ignored", PixelFormat::Rgb555(), 0x8000, 0xFF000000},
        {"555 middle", PixelFormat::Rgb555(), (16u << 10) | (16u << 5) | 16u, 0xFF848484},
        {"4444 drops alpha", PixelFormat::Argb4444(), 0x7123, 0xFF112233},
        {"888", PixelFormat::Rgb888(), 0x123456, 0xFF123456},
        {"x888 ignores the top byte", PixelFormat::Xrgb8888(), 0xAB123456, 0xFF123456},
        {"8888 drops alpha", PixelFormat::Argb8888(), 0x00FEDCBA, 0xFFFEDCBA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The value is laid out least significant byte first, so one 4-byte buffer serves the 16-,
        // 24- and 32-bit layouts; bytes past the depth are simply not read.
        uint8_t bytes[4] = {uint8_t(c.raw), uint8_t(c.raw >> 8), uint8_t(c.raw >> 16), uint8_t(c.raw >> 24)};
        uint32_t out = 0;
        // The rectangle is the frame's only pixel, and the output stride is counted in pixels.
        ConvertFrameToArgb(OnePixel(c.format, bytes), {0, 0, 1, 1}, &out, 1);
        EXPECT_EQ(out, c.argb);
    }
    // Palette frames read the palette and show it opaque.
    uint32_t palette[256] = {};
    // The entry's top byte is zero, yet the result must come out with 0xFF there.
    palette[3] = 0x00102030;
    // The 8-bit index 3 selects palette[3].
    uint8_t index[4] = {3};
    FrameView v = OnePixel(PixelFormat::Palette8(), index);
    v.palette = palette;
    uint32_t out = 0;
    ConvertFrameToArgb(v, {0, 0, 1, 1}, &out, 1);
    EXPECT_EQ(out, 0xFF102030u);
}

// Whole rows of the usual 32-bit layout, long enough for the vector loop and
// its tail, from a rectangle that starts left of the frame: only the frame's
// part is written, at its place in the output, with the top byte made opaque.
TEST(DrawPresenter, ThirtyTwoBitRowsConvertOnlyTheFramesPartOfTheRectangle)
{
    // A width of 37 is no multiple of a vector width, so a loop tail is left; a pitch of 40 pixels
    // leaves 3 padding pixels per row; the output stride of 50 gives columns the conversion must
    // not touch.
    constexpr int kW = 37, kH = 5, kPitch = 40, kOutStride = 50;
    std::vector<uint32_t> pixels(kPitch * kH);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint32_t>(i * 0x01030507u + 0x40u);
    FrameView v;
    v.pixels = reinterpret_cast<const uint8_t*>(pixels.data());
    v.pitch = kPitch * 4;
    v.width = kW;
    v.height = kH;
    // Xrgb8888 and Argb8888 must give the same output, because alpha is dropped either way.
    for (const PixelFormat& format : {PixelFormat::Xrgb8888(), PixelFormat::Argb8888()}) {
        v.format = format;
        // Rows 1 to 3 and x from -2 to 34. Output column 0 stands for x = -2, so columns 0 and 1
        // keep the fill value, columns 2 to 36 get pixels 0 to 34, and columns 37 to 49 are never
        // written.
        const DrawRect rect{-2, 1, 35, 4};
        std::vector<uint32_t> out(kOutStride * 3, 0xDEADBEEFu);
        ConvertFrameToArgb(v, rect, out.data(), kOutStride);
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < kOutStride; ++col) {
                const int x = rect.left + col;
                const int y = rect.top + row;
                // Inside the frame's part of the rectangle the expected value is the source pixel
                // with an opaque top byte; elsewhere the fill value placed in out is kept.
                const uint32_t expected = x >= 0 && x < rect.right ? pixels[y * kPitch + x] | 0xFF000000u : 0xDEADBEEFu;
                ASSERT_EQ(out[row * kOutStride + col], expected) << "row " << row << " column " << col;
            }
        }
    }
}

TEST(DrawPresenter, LetterboxKeepsTheAspectCentred)
{
    // An equal size maps one to one.
    EXPECT_EQ(LetterboxRect(800, 600, 800, 600), (DrawRect{0, 0, 800, 600}));
    // 800x600 in 1920x1080 is scaled by the height, 1080/600 = 1.8, to 1440 wide and centred:
    // (1920 - 1440) / 2 = 240.
    EXPECT_EQ(LetterboxRect(800, 600, 1920, 1080), (DrawRect{240, 0, 1680, 1080}));
    // Here the width limits: 1000/800 = 1.25 gives 750 rows, centred with (1000 - 750) / 2 = 125
    // above.
    EXPECT_EQ(LetterboxRect(800, 600, 1000, 1000), (DrawRect{0, 125, 1000, 875}));
    // A smaller target scales the frame down.
    EXPECT_EQ(LetterboxRect(640, 480, 320, 240), (DrawRect{0, 0, 320, 240}));
    // A zero source or target size gives an empty rectangle and no division by zero.
    EXPECT_EQ(LetterboxRect(0, 480, 320, 240), DrawRect{});
    EXPECT_EQ(LetterboxRect(640, 480, 320, 0), DrawRect{});
}

TEST(DrawPresenter, MemoryPresenterUpdatesOnlyTheDirtyPart)
{
    MemoryPresenter presenter;
    EXPECT_EQ(presenter.FrameCount(), 0u);
    // Width 2 in a pitch of 4 pixels: pixels 2, 3, 6 and 7 are padding, and row 1 starts at
    // pixels[4].
    uint32_t pixels[2 * 4] = {0x111111, 0x222222, 0x333333, 0x444444, 0, 0, 0, 0};   // pitch of 4 pixels
    FrameView v;
    v.pixels = reinterpret_cast<const uint8_t*>(pixels);
    v.pitch = 16;
    v.width = 2;
    v.height = 2;
    v.format = PixelFormat::Xrgb8888();
    // The dirty rectangle covers (0,0) only, yet the whole 2x2 frame is taken; row 1 holds zeros
    // and so becomes 0xFF000000.
    presenter.Present(v, {0, 0, 1, 1});   // the first frame is taken whole
    EXPECT_EQ(presenter.Pixels(), (std::vector<uint32_t>{0xFF111111, 0xFF222222, 0xFF000000, 0xFF000000}));
    // All four visible pixels change, but only (1,1), index 3, lies in the next dirty rectangle,
    // so only that one may update.
    pixels[0] = pixels[1] = pixels[4] = pixels[5] = 0x999999;
    presenter.Present(v, {1, 1, 2, 2});
    EXPECT_EQ(presenter.Pixels(), (std::vector<uint32_t>{0xFF111111, 0xFF222222, 0xFF000000, 0xFF999999}));
    EXPECT_EQ(presenter.FrameCount(), 2u);
    // Column 2 lies outside the 2-pixel width, so PixelAt gives 0.
    EXPECT_EQ(presenter.PixelAt(2, 0), 0u);
    // Another size starts a whole new frame.
    v.width = 1;
    // An empty dirty rectangle still takes the whole frame when the size changes: column 0 of both
    // rows, which both hold 0x999999.
    presenter.Present(v, {0, 0, 0, 0});
    EXPECT_EQ(presenter.Width(), 1);
    EXPECT_EQ(presenter.Pixels(), (std::vector<uint32_t>{0xFF999999, 0xFF999999}));
}

// SDL with its dummy video driver only; skipped where even that is missing.
class DrawSdlPresenter : public ::testing::Test {
protected:
    // The old value is saved apart from whether it was set at all, because an empty value and an
    // unset variable differ. The driver must be set before SDL_InitSubSystem reads it. mVideo and
    // mWindow are set only on success, so TearDown undoes only what SetUp started.
    void SetUp() override
    {
        const char* old = std::getenv("SDL_VIDEODRIVER");
        mOldDriver = old ? old : "";
        mHadDriver = old != nullptr;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            GTEST_SKIP() << "no SDL dummy video: " << SDL_GetError();
        mVideo = true;
        // A 400x100 hidden window: a 2x2 frame letterboxes into it as a 100x100 square.
        mWindow = SDL_CreateWindow("draw test", 0, 0, 400, 100, SDL_WINDOW_HIDDEN);
        if (!mWindow)
            GTEST_SKIP() << "no SDL window: " << SDL_GetError();
    }
    // The window goes before the video subsystem, and the environment is restored last.
    void TearDown() override
    {
        if (mWindow)
            SDL_DestroyWindow(mWindow);
        if (mVideo)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (mHadDriver)
            setenv("SDL_VIDEODRIVER", mOldDriver.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }
    SDL_Window* mWindow = nullptr;
    bool mVideo = false;
    std::string mOldDriver;
    bool mHadDriver = false;
};

// The window pixel at (x, y) as ARGB.
uint32_t WindowPixel(SDL_Window* window, int x, int y)
{
    // Returns 0 when there is no surface or the point lies past the surface; otherwise it reads
    // the pixel at its row and byte offset and converts it through the surface's own format into
    // opaque ARGB.
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (s == nullptr || x >= s->w || y >= s->h)
        return 0;
    uint32_t p = 0;
    std::memcpy(&p, static_cast<const uint8_t*>(s->pixels) + size_t(y) * s->pitch + size_t(x) * s->format->BytesPerPixel,
                s->format->BytesPerPixel);
    uint8_t r = 0, g = 0, b = 0;
    SDL_GetRGB(p, s->format, &r, &g, &b);
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

TEST_F(DrawSdlPresenter, ShowsOnceAFlushOnlyWhatChangedFittedIntoTheWindow)
{
    // FrameCount counts window updates: Present only stores the frame, and Flush writes it.
    SdlPresenter presenter(mWindow);
    ASSERT_TRUE(presenter.IsReady());
    // Red, green, blue and white in Rgb565, row by row.
    uint16_t pixels[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    FrameView v;
    v.pixels = reinterpret_cast<const uint8_t*>(pixels);
    v.pitch = 4;
    v.width = 2;
    v.height = 2;
    v.format = PixelFormat::Rgb565();
    presenter.Present(v, {0, 0, 2, 2});
    EXPECT_EQ(presenter.FrameCount(), 0u);   // kept until the owner's Flush
    presenter.Flush();
    EXPECT_EQ(presenter.FrameCount(), 1u);
    // 2x2 in 400x100 scales by 50 to 100x100, centred at x = 150.
    EXPECT_EQ(presenter.LastDestination(), (DrawRect{150, 0, 250, 100}));
    // (160,10) lies in the top-left quadrant (red), (240,90) in the bottom-right one (white), and
    // (100,50) in the left bar.
    EXPECT_EQ(WindowPixel(mWindow, 160, 10), 0xFFFF0000u);
    EXPECT_EQ(WindowPixel(mWindow, 240, 90), 0xFFFFFFFFu);
    EXPECT_EQ(WindowPixel(mWindow, 100, 50), 0xFF000000u);   // the bars

    // The same picture again changes nothing on the screen.
    presenter.Present(v, {0, 0, 2, 2});
    presenter.Flush();
    EXPECT_EQ(presenter.FrameCount(), 1u);

    // Presents from any thread between two flushes make one window update.
    pixels[0] = 0x001F;
    // The Present from the other thread and the one here merge into one update. The second Flush
    // has nothing pending and adds none, so the count goes from 1 to 2.
    std::thread other([&] { presenter.Present(v, {0, 0, 1, 1}); });
    other.join();
    presenter.Present(v, {0, 0, 2, 2});
    EXPECT_EQ(presenter.FrameCount(), 1u);
    presenter.Flush();
    presenter.Flush();
    EXPECT_EQ(presenter.FrameCount(), 2u);
    // pixels[0] is now blue, so the top-left quadrant shows blue.
    EXPECT_EQ(WindowPixel(mWindow, 160, 10), 0xFF0000FFu);

    // A taller window shows the same frame again, fitted anew.
    SDL_SetWindowSize(mWindow, 100, 400);
    // Repaint redraws the kept frame for the new window size without a new Present, and counts as
    // an update.
    presenter.Repaint();
    EXPECT_EQ(presenter.FrameCount(), 3u);
    int w = 0, h = 0;
    SDL_GetWindowSize(mWindow, &w, &h);
    // The check runs only if the dummy driver really took the new size; 100x400 fits the square at
    // y = 150 to 250.
    if (w == 100 && h == 400) {
        EXPECT_EQ(presenter.LastDestination(), (DrawRect{0, 150, 100, 250}));
        EXPECT_EQ(WindowPixel(mWindow, 90, 240), 0xFFFFFFFFu);
    }
}

// At the window's own size a flush writes the changed columns of each row
// only, and what the window shows is the frame after every flush.
TEST_F(DrawSdlPresenter, AtTheWindowsSizeWritesOnlyTheChangedColumnsOfEachRow)
{
    // A frame the window's size maps one to one, so each frame pixel is the window pixel at the
    // same place.
    SdlPresenter presenter(mWindow);
    ASSERT_TRUE(presenter.IsReady());
    constexpr int kW = 400, kH = 100;
    std::vector<uint32_t> pixels(size_t(kW) * kH);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFFu;
    FrameView v;
    v.pixels = reinterpret_cast<const uint8_t*>(pixels.data());
    v.pitch = kW * 4;
    v.width = kW;
    v.height = kH;
    v.format = PixelFormat::Xrgb8888();
    presenter.Present(v, {0, 0, kW, kH});
    presenter.Flush();
    ASSERT_EQ(presenter.LastDestination(), (DrawRect{0, 0, kW, kH}));
    // Compares every window pixel with the frame made opaque and reports the first one that
    // differs.
    auto showsFrame = [&] {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (WindowPixel(mWindow, x, y) != (0xFF000000u | pixels[size_t(y) * kW + x]))
                    return ::testing::AssertionFailure() << "window pixel " << x << "," << y;
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(showsFrame());

    struct Change {
        int x, y;
        DrawRect told;   // the area the presenter is given
    };
    struct Case {
        const char* what;
        std::vector<Change> changes;   // each presented on its own, then one flush
    };
    const Case cases[] = {
        {"one pixel, told exactly", {{5, 7, {5, 7, 6, 8}}}},
        {"two places in one row", {{10, 20, {0, 20, kW, 21}}, {300, 20, {0, 20, kW, 21}}}},
        {"rows of one tile at other columns", {{50, 33, {0, 32, kW, 48}}, {350, 40, {0, 32, kW, 48}}}},
        {"the frame's corners, told whole", {{0, 0, {0, 0, kW, kH}}, {kW - 1, kH - 1, {0, 0, kW, kH}}}},
        {"changed and changed back", {{77, 60, {77, 60, 78, 61}}, {77, 60, {77, 60, 78, 61}}}},
    };
    // For each case, a window pixel is spoilt, the changes are made and presented, one Flush
    // follows, and the spoilt pixel must survive. In "rows of one tile" and "the frame's corners"
    // that pixel lies inside the area the presenter was told, so only a comparison with the frame
    // can skip it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A window pixel the changes leave alone (below the first, in its
        // tile) is spoiled behind the presenter's back: written again, it
        // would show the frame.
        SDL_Surface* s = SDL_GetWindowSurface(mWindow);
        ASSERT_NE(s, nullptr);
        const int spoilX = c.changes.front().x, spoilY = c.changes.front().y + 1;
        uint8_t* spoilAt = static_cast<uint8_t*>(s->pixels) + size_t(spoilY) * s->pitch + size_t(spoilX) * 4;
        // The spoiling writes 4 bytes at the computed address, so the window surface must use 4
        // bytes per pixel.
        ASSERT_EQ(s->format->BytesPerPixel, 4);
        uint32_t shown = 0;
        std::memcpy(&shown, spoilAt, 4);
        const uint32_t spoilt = SDL_MapRGB(s->format, 1, 2, 3);
        std::memcpy(spoilAt, &spoilt, 4);
        for (const Change& ch : c.changes) {
            // XOR with 0x808080 flips the top bit of each channel; in "changed and changed back"
            // the second XOR restores the pixel, so there is no net change.
            pixels[size_t(ch.y) * kW + ch.x] ^= 0x808080u;
            presenter.Present(v, ch.told);
        }
        presenter.Flush();
        EXPECT_EQ(WindowPixel(mWindow, spoilX, spoilY), 0xFF010203u);
        // The pixel the window showed is put back, so showsFrame then checks that every other
        // pixel holds the frame after the Flush.
        std::memcpy(spoilAt, &shown, 4);
        EXPECT_TRUE(showsFrame());
    }
}

}  // namespace
