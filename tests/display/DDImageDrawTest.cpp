// Which path each draw into a surface image takes, the worked numbers of the
// surface routines, and the identities with the memory image's own drawing.
#include "tests/display/DisplayTestSupport.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "graphics/Graphics.h"
#include "graphics/Matrix3x3.h"
#include "graphics/MemoryImage.h"
#include "graphics/TriVertex.h"
#include "raster/TriangleRasterTable.h"
#include "tests/display/SurfaceReference.h"
#include "util/GccFalseAlarms.h"

namespace DisplayTest {
namespace {

// Adds helpers to DisplayFixture for this file's tests: Open makes a display with a 64 x 48 screen
// of 16 or 32 bits, Opaque makes an image with its surface already created, and Raw and SetRaw
// read and write one pixel's native word straight through a surface lock. Comparing those native
// words lets a test tell which path a draw took.
struct DrawFixture : DisplayFixture {
    // A display whose screen has the given 16- or 32-bit layout.
    void Open(int bits, PixelFormat format)
    {
        // For 16 bits the given format goes in as the desktop's own layout; for 32 bits it goes in
        // as the last argument, after a 5-6-5 layout.
        DrawDriverSetup setup = bits == 16 ? Desktop(1024, 768, 16, format)
                                           : Desktop(1024, 768, 32, PixelFormat::Rgb565(), format);
        MakeDisplay(std::move(setup), Small(64, 48, bits));
        // An ASSERT inside a helper only returns from the helper, so a failed Init ends Open, and
        // the calling test goes on with an uninitialised display.
        ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    }
    void Open32() { Open(32, PixelFormat::Xrgb8888()); }
    void Open565() { Open(16, PixelFormat::Rgb565()); }

    // An opaque image of w x h filled with one colour, with its surface made.
    std::unique_ptr<DDImage> Opaque(int w, int h, uint32_t argb)
    {
        // The image is made against the current display, so call Open before this.
        auto img = std::make_unique<DDImage>(display.get());
        std::vector<uint32_t> px(size_t(w) * h, argb);
        // The caller's argb value decides whether the image really is opaque; every test here
        // passes an alpha of 0xFF.
        img->SetPixels(px.data(), w, h, true);
        // EXPECT rather than ASSERT: the image is returned even when no surface was made, so later
        // Raw calls report the failure.
        EXPECT_NE(img->GetSurface(), nullptr);
        return img;
    }
    // Reads bitsPerPixel / 8 bytes at row y and column x of the locked surface, stepping rows by
    // the lock's pitch and not by the width. For a 16-bit surface only two bytes are copied into v
    // and the rest stay zero, so on a little-endian host the result is the plain 5-6-5 word.
    static uint32_t Raw(DDImage& img, int x, int y)
    {
        SurfaceDesc d;
        EXPECT_EQ(img.SurfaceIfPresent()->Lock(nullptr, d, DDLOCK_WAIT | DDLOCK_READONLY), DD_OK);
        const int bytes = d.pixelFormat.bitsPerPixel / 8;
        uint32_t v = 0;
        std::memcpy(&v, static_cast<uint8_t*>(d.surface) + size_t(y) * d.pitch + size_t(x) * bytes, bytes);
        img.SurfaceIfPresent()->Unlock(nullptr);
        return v;
    }
    // The write mirror of Raw: it stores the low bytes of v as the pixel's native word. If the
    // lock fails, the ASSERT returns before any write or unlock.
    static void SetRaw(DDImage& img, int x, int y, uint32_t v)
    {
        SurfaceDesc d;
        ASSERT_EQ(img.SurfaceIfPresent()->Lock(nullptr, d, DDLOCK_WAIT), DD_OK);
        const int bytes = d.pixelFormat.bitsPerPixel / 8;
        std::memcpy(static_cast<uint8_t*>(d.surface) + size_t(y) * d.pitch + size_t(x) * bytes, &v, bytes);
        img.SurfaceIfPresent()->Unlock(nullptr);
    }
    // Wraps the given ARGB words in a memory image of w x h, which is used as a source that has no
    // surface of its own.
    static MemoryImage Picture(int w, int h, const std::vector<uint32_t>& px)
    {
        MemoryImage m;
        m.SetPixels(px.data(), w, h, true);
        return m;
    }
};

// ------------------------------------------------------------ fills and lines

struct FillCase {
    // Passed to SCOPED_TRACE so that a failure names its case.
    const char* name;
    int bits;
    Color color;
    DrawMode mode;
    // Native surface words, not ARGB: a 16-bit case gives a 5-6-5 word.
    uint32_t before;
    uint32_t after;
};

// Some cases turn on a single byte: an opaque white stores 0xFE per channel on 8-8-8 but every bit
// on 5-6-5, and a normal fill with alpha 0 clears the top byte. Additive white saturates each
// channel, so 0x010203 becomes 0xFFFFFF, and additive with alpha 0 leaves the channels alone.
const FillCase kFillCases[] = {
    {"opaque white on 8-8-8 stores 254", 32, Color(255, 255, 255, 255), DrawMode::Normal, 0x12345678u, 0xFEFEFEu},
    {"opaque white on 5-6-5 stores every bit", 16, Color(255, 255, 255, 255), DrawMode::Normal, 0x1234u, 0xFFFFu},
    {"alpha 0 keeps the channels and clears the top byte", 32, Color(200, 100, 50, 0), DrawMode::Normal,
     0xAB123456u, 0x123456u},
    {"additive white saturates", 32, Color(255, 255, 255, 255), DrawMode::Additive, 0x010203u, 0xFFFFFFu},
    {"additive white saturates 5-6-5", 16, Color(255, 255, 255, 255), DrawMode::Additive, 0x0841u, 0xFFFFu},
    {"additive with alpha 0 adds nothing", 32, Color(255, 255, 255, 0), DrawMode::Additive, 0x7F102030u, 0x102030u},
};

// The display is opened again for each case because the cases differ in depth. Only pixel (1,1) of
// a black 4 x 4 image is seeded and filled with a 1 x 1 rectangle, so the fill touches exactly
// that word.
TEST_F(DrawFixture, FillsStoreTheirWorkedNumbers)
{
    for (const FillCase& c : kFillCases) {
        SCOPED_TRACE(c.name);
        if (c.bits == 32)
            Open32();
        else
            Open565();
        auto img = Opaque(4, 4, 0xFF000000u);
        SetRaw(*img, 1, 1, c.before);
        img->FillRect(Rect(1, 1, 1, 1), c.color, c.mode);
        EXPECT_EQ(Raw(*img, 1, 1), c.after);
        EXPECT_EQ(img->PixelsIfPresent(), nullptr);  // the memory copy is stale, and gone
    }
}

// Untouched pixels of the black image read back as 0, so any word that is not zero after a draw
// counts as lit.
TEST_F(DrawFixture, LinesWalkTheirPixels)
{
    Open32();
    auto img = Opaque(8, 8, 0xFF000000u);
    const Color white(255, 255, 255, 255);
    // Lists the lit pixels row by row as "(x,y)", so that one string compare checks the whole
    // pattern of a line.
    auto lit = [&] {
        std::string s;
        VORN_STRING_PLUS_FALSE_ALARM_BEGIN
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (Raw(*img, x, y) != 0u)
                    s += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
        VORN_STRING_PLUS_FALSE_ALARM_END
        return s;
    };
    img->DrawLine(0, 0, 3, 3, white, DrawMode::Normal);
    EXPECT_EQ(lit(), "(0,0)(1,1)(2,2)(3,3)");
    // The same 0xFE per channel as the opaque white fill.
    EXPECT_EQ(Raw(*img, 1, 1), 0xFEFEFEu);

    // End points swap so that x increases: the same pixels either way.
    img = Opaque(8, 8, 0xFF000000u);
    // Drawn from right to left; the next draw goes from left to right over a fresh image, and the
    // two lists must match.
    img->DrawLine(5, 2, 0, 0, white, DrawMode::Normal);
    const std::string backwards = lit();
    img = Opaque(8, 8, 0xFF000000u);
    img->DrawLine(0, 0, 5, 2, white, DrawMode::Normal);
    EXPECT_EQ(lit(), backwards);

    // Horizontal and vertical lines are fills covering both ends.
    img = Opaque(8, 8, 0xFF000000u);
    // The fractional ends 1.2 and 5.7 cover columns 1 to 5, both ends included.
    img->DrawLine(5.7, 2, 1.2, 2, white, DrawMode::Normal);
    EXPECT_EQ(lit(), "(1,2)(2,2)(3,2)(4,2)(5,2)");
    img = Opaque(8, 8, 0xFF000000u);
    // Drawn upwards from 6 to 4; rows 4, 5 and 6 are lit.
    img->DrawLine(3, 6, 3, 4, white, DrawMode::Normal);
    EXPECT_EQ(lit(), "(3,4)(3,5)(3,6)");
}

TEST_F(DrawFixture, AntialiasedLinesOnTheSurface)
{
    Open32();
    const Color white(255, 255, 255, 255);
    // Additive slanted lines have no surface form; straight ones become additive fills.
    auto img = Opaque(8, 8, 0xFF000000u);
    // No pixel changes at all: every one of the 64 words still reads 0.
    img->DrawLineAntialiased(0, 0, 5, 3, white, DrawMode::Additive);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Raw(*img, x, y), 0u);
    // The same additive white, but horizontal: it saturates like an additive fill.
    img->DrawLineAntialiased(0, 1, 5, 1, white, DrawMode::Additive);
    EXPECT_EQ(Raw(*img, 3, 1), 0xFFFFFFu);

    // Both ends in one pixel: that pixel is blended twice, nothing else.
    img = Opaque(8, 8, 0xFF000000u);
    // Both ends fall inside pixel (2,2): the fractions are 0.2, 0.1 and 0.6, 0.9.
    img->DrawLineAntialiased(2.2, 2.1, 2.6, 2.9, white, DrawMode::Normal);
    int touched = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            touched += Raw(*img, x, y) != 0u;
    EXPECT_EQ(touched, 1);
    // acc = 0.2 x 0.1 x 65536 = 1310: weight 250; blended twice from black.
    const uint32_t once = (0xFE * 250) >> 8;
    const uint32_t twice = (once * (256 - 250) + 0xFE * 250) >> 8;
    EXPECT_EQ(Raw(*img, 2, 2), twice << 16 | twice << 8 | twice);
}

// 60 random lines with a fixed seed, so runs repeat. The ends lie inside the 64 x 48 image, every
// third colour is opaque, and odd iterations add. Only the low 24 bits are compared, because the
// memory image and the surface differ in the top byte.
TEST_F(DrawFixture, ThirtyTwoBitLinesMatchTheMemoryImage)
{
    Open32();
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        const double x1 = (rng() % 6000) / 100.0, y1 = (rng() % 4000) / 100.0, x2 = (rng() % 6000) / 100.0,
                     y2 = (rng() % 4000) / 100.0;
        const Color c(int(rng() % 256), int(rng() % 256), int(rng() % 256), i % 3 == 0 ? 255 : int(rng() % 256));
        const DrawMode mode = i % 2 ? DrawMode::Additive : DrawMode::Normal;
        std::vector<uint32_t> px(64 * 48);
        // Every background pixel is opaque, which gives the image a surface, so the draw takes the
        // surface path rather than the memory one.
        for (uint32_t& p : px)
            p = 0xFF000000u | (rng() & 0xFFFFFF);
        MemoryImage mem = Picture(64, 48, px);
        DDImage img(display.get());
        img.SetPixels(px.data(), 64, 48, true);
        ASSERT_NE(img.GetSurface(), nullptr);
        mem.DrawLine(x1, y1, x2, y2, c, mode);
        img.DrawLine(x1, y1, x2, y2, c, mode);
        const uint32_t* want = mem.GetPixels();
        // The image's pixels as they stand after the surface draw, laid out like the memory
        // image's so the two compare word by word.
        const uint32_t* got = img.GetPixels();
        for (int k = 0; k < 64 * 48; ++k)
            ASSERT_EQ(got[k] & 0xFFFFFFu, want[k] & 0xFFFFFFu) << k % 64 << "," << k / 64;
    }
}

// Span here is row, x, width, so {5, 10, 3} covers columns 10 to 12 of row 5. A coverage map full
// of 255 stores 0xFD per channel, and columns 9 and 13 stay black.
TEST_F(DrawFixture, CoverageSpansBlendIntoTheSurface)
{
    Open32();
    auto img = Opaque(20, 10, 0xFF000000u);
    const Span span{5, 10, 3};
    std::vector<uint8_t> map(20 * 10, 255);
    Span copy = span;
    img->FillSpansWithCoverage(&copy, 1, Color(255, 255, 255, 255), DrawMode::Normal, map.data(), 0, 0, 20, 10);
    for (int x = 9; x <= 13; ++x)
        EXPECT_EQ(Raw(*img, x, 5), x >= 10 && x <= 12 ? 0xFDFDFDu : 0u) << x;
    EXPECT_EQ(copy.x, span.x);  // the caller's spans are left as they were
}

// ------------------------------------------------------------ blits

TEST_F(DrawFixture, OpaqueSurfaceSourcesGoThroughOneBlt)
{
    Open32();
    auto dest = Opaque(16, 16, 0xFF000000u);
    auto src = Opaque(4, 4, 0xFF336699u);
    // Calls to Blt counted before the draw, so the test can tell whether the blit went through a
    // single Blt.
    const uint64_t blts = driver->CallCount(DrawOp::Blt);
    dest->Blit(src.get(), 2, 2, Rect(0, 0, 4, 4), Color::White, DrawMode::Normal);
    EXPECT_EQ(driver->CallCount(DrawOp::Blt), blts + 1);
    EXPECT_EQ(Raw(*dest, 3, 3), 0x336699u);

    // With transparency the Blt keys the transparent pixels out.
    DDImage keyed(display.get());
    // Two opaque pixels and two with alpha 0, which are keyed out of the copy.
    const std::vector<uint32_t> px = {0xFFFF0000u, 0x00000000u, 0xFF00FF00u, 0x00000000u};
    keyed.SetPixels(px.data(), 2, 2, true);
    ASSERT_NE(keyed.GetSurface(), nullptr);
    dest->Blit(&keyed, 8, 8, Rect(0, 0, 2, 2), Color::White, DrawMode::Normal);
    EXPECT_EQ(Raw(*dest, 8, 8), 0xFF0000u);
    EXPECT_EQ(Raw(*dest, 9, 8), 0u);
    EXPECT_EQ(driver->CallCount(DrawOp::Blt), blts + 2);

    // A video-memory source never reaches a system-memory destination by Blt.
    src->SetVideoMemory(true);
    ASSERT_NE(src->GetSurface(), nullptr);
    dest->Blit(src.get(), 12, 12, Rect(0, 0, 4, 4), Color::White, DrawMode::Normal);
    EXPECT_EQ(driver->CallCount(DrawOp::Blt), blts + 2);
    EXPECT_EQ(Raw(*dest, 12, 12), 0xFF336699u);  // the copy path writes the native word, alpha byte included
}

// Row 1 of the source holds columns 0 to 99 transparent, except column 50 at alpha 0x80, and
// columns 100 to 299 opaque. The opaque run of 200 and the full row of 300 check how runs are read
// at the ends and in the middle.
TEST_F(DrawFixture, RunsSkipCopyAndBlend)
{
    Open32();
    auto dest = Opaque(300, 4, 0xFF404040u);
    // 300 pixels in one row: runs longer than 255 are walked in pieces.
    std::vector<uint32_t> px(300, 0x00000000u);
    for (int x = 100; x < 300; ++x)
        px[size_t(x)] = 0xFF102030u;
    px[50] = 0x80FFFFFFu;
    MemoryImage src = Picture(300, 1, px);
    dest->Blit(&src, 0, 1, Rect(0, 0, 300, 1), Color::White, DrawMode::Normal);
    EXPECT_EQ(Raw(*dest, 0, 1), 0x404040u);    // transparent: untouched
    EXPECT_EQ(Raw(*dest, 299, 1), 0xFF102030u);  // opaque run copied
    // Partial: s + d (256 - 128) >> 8 per channel, alpha byte from s.
    EXPECT_EQ(Raw(*dest, 50, 1), 0x80000000u | (0x80u + 0x20u) * 0x010101u);

    // A source rectangle starting inside a run reads that run's remainder.
    dest = Opaque(300, 4, 0xFF404040u);
    // The source starts at column 150, inside the opaque run, and is 100 wide, so destination
    // column 99 reads source column 249.
    dest->Blit(&src, 0, 0, Rect(150, 0, 100, 1), Color::White, DrawMode::Normal);
    EXPECT_EQ(Raw(*dest, 99, 0), 0xFF102030u);
}

TEST_F(DrawFixture, TintsScaleAndMirrorsReverse)
{
    Open565();
    auto dest = Opaque(8, 2, 0xFF000000u);
    MemoryImage src = Picture(2, 1, {0xFFFF0000u, 0xFF0000FFu});
    // A grey tint scales opaque 5-6-5 pixels by 16/32.
    dest->Blit(&src, 0, 0, Rect(0, 0, 2, 1), Color(128, 128, 128, 255), DrawMode::Normal);
    // Red's 5-bit field is 31; 31 x 16 / 32 = 15, and 15 << 11 = 0x7800. Blue's field drops the
    // same way to 0x000F.
    EXPECT_EQ(Raw(*dest, 0, 0), 0x7800u);
    EXPECT_EQ(Raw(*dest, 1, 0), 0x000Fu);
    // Mirrored: the left source column lands on the right.
    dest->BlitMirrored(&src, 4, 1, Rect(0, 0, 2, 1), Color::White, DrawMode::Normal);
    // Blue, the right source column, lands at 4, and red lands at 5.
    EXPECT_EQ(Raw(*dest, 4, 1), 0x001Fu);
    EXPECT_EQ(Raw(*dest, 5, 1), 0xF800u);
    // Additive: black adds nothing, white saturates.
    MemoryImage bw = Picture(2, 1, {0xFF000000u, 0xFFFFFFFFu});
    // 0x808080 in 5-6-5 is red 16, green 32 and blue 16, which is 0x8410. Adding black must leave
    // that word as it is.
    auto lit = Opaque(2, 1, 0xFF808080u);
    lit->Blit(&bw, 0, 0, Rect(0, 0, 2, 1), Color::White, DrawMode::Additive);
    EXPECT_EQ(Raw(*lit, 0, 0), 0x8410u);
    EXPECT_EQ(Raw(*lit, 1, 0), 0xFFFFu);
}

// Ten rows of ten distinct, rising colours stretched to double size. A nearest-pixel stretch maps
// destination (x,y) to source (x/2, y/2).
TEST_F(DrawFixture, StretchAndRotationWorkedNumbers)
{
    Open32();
    std::vector<uint32_t> px(100);
    for (int i = 0; i < 100; ++i)
        px[size_t(i)] = 0xFF000000u | uint32_t(i) * 0x020201u;
    MemoryImage src = Picture(10, 10, px);
    auto dest = Opaque(20, 20, 0xFF000000u);
    dest->BlitStretched(&src, Rect(0, 0, 20, 20), Rect(0, 0, 10, 10), Rect(0, 0, 20, 20), Color::White,
                        DrawMode::Normal, true);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(Raw(*dest, x, y) & 0xFFFFFFu, px[size_t(y / 2 * 10 + x / 2)] & 0xFFFFFFu) << x << "," << y;

    // A rotation by 0 at a whole pixel weighs an opaque texel 254: white
    // over black is 253; the source's last column and row are not drawn.
    MemoryImage white = Picture(3, 3, std::vector<uint32_t>(9, 0xFFFFFFFFu));
    dest = Opaque(8, 8, 0xFF000000u);
    // A 3 x 3 white source placed at (2,2) with angle 0 and its centre at the source's origin.
    dest->BlitRotated(&white, 2, 2, Rect(0, 0, 3, 3), Rect(0, 0, 8, 8), Color::White, DrawMode::Normal, 0.0, 0, 0);
    EXPECT_EQ(Raw(*dest, 3, 3), 0xFDFDFDu);
    EXPECT_EQ(Raw(*dest, 2, 2), 0u);
    EXPECT_EQ(Raw(*dest, 4, 4), 0u);
}

// The triangle tables are set up before any matrix blit. The source words are fully random, so
// their alpha varies too, and the tint has alpha 230.
TEST_F(DrawFixture, MatrixBlitsRasterizeIntoTheSurfaceLikeIntoMemory)
{
    InitTriangleRasterTable();
    Open32();
    std::vector<uint32_t> px(16 * 16);
    std::mt19937 rng(3);
    for (uint32_t& p : px)
        p = rng();
    MemoryImage src = Picture(16, 16, px);
    Matrix3x3 m;
    m.LoadIdentity();
    m.Rotate(0.4f);
    std::vector<uint32_t> back(40 * 30);
    for (uint32_t& p : back)
        p = 0xFF000000u | (rng() & 0xFFFFFF);
    DDImage img(display.get());
    img.SetPixels(back.data(), 40, 30, true);
    ASSERT_NE(img.GetSurface(), nullptr);
    img.BlitTransformed(&src, 20, 15, m, Rect(0, 0, 40, 30), Color(200, 180, 255, 230), DrawMode::Normal,
                        Rect(0, 0, 16, 16), true);
    // The same rasterizer into plain bits of the same format.
    std::vector<uint32_t> want = back;
    // The reference draws into a plain 40 x 30 buffer whose pitch is 40 x 4 bytes, using the same
    // source rectangle, position, matrix, clip and tint as the surface draw.
    RasterizeTransformedImage(Rect(0, 0, 16, 16), &src, 20, 15, m, Rect(0, 0, 40, 30), Color(200, 180, 255, 230),
                              want.data(), 40 * 4, PixelFormatCode::Rgb888, true);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(Raw(img, x, y) & 0xFFFFFFu, want[size_t(y) * 40 + x] & 0xFFFFFFu) << x << "," << y;
}

// ------------------------------------------------------------ failures

TEST_F(DrawFixture, AFailedLockKeepsTheMemoryCopy)
{
    // Compare FillsStoreTheirWorkedNumbers, where a fill that succeeds drops the memory copy.
    Open32();
    auto img = Opaque(4, 4, 0xFF112233u);
    ASSERT_NE(img->GetPixels(), nullptr);
    // Every Lock from here on fails with DDERR_SURFACELOST, until ClearFailures.
    driver->InjectFailure(DrawOp::Lock, DDERR_SURFACELOST, -1);
    // A fill, a line and a blend are each tried while the lock fails.
    img->FillRect(Rect(0, 0, 2, 2), Color(255, 0, 0, 255), DrawMode::Normal);
    img->DrawLine(0, 0, 3, 2, Color(255, 0, 0, 255), DrawMode::Normal);
    MemoryImage src = Picture(2, 2, {0x80FF0000u, 0x80FF0000u, 0x80FF0000u, 0x80FF0000u});
    img->Blit(&src, 0, 0, Rect(0, 0, 2, 2), Color::White, DrawMode::Normal);
    driver->ClearFailures();
    ASSERT_NE(img->PixelsIfPresent(), nullptr);
    // None of the three draws reached the memory copy, and it was not thrown away.
    EXPECT_EQ(img->PixelsIfPresent()[0], 0xFF112233u);
}

TEST_F(DrawFixture, ImagesWithoutASurfaceDrawInMemory)
{
    Open32();
    // Partial alpha: never a surface, so every draw stays in memory.
    DDImage img(display.get());
    // Every pixel has alpha 0x80.
    std::vector<uint32_t> px(16, 0x80102030u);
    img.SetPixels(px.data(), 4, 4, true);
    // Row 1, columns 0 and 1, which are words 4 and 5 of the 4 x 4 image.
    const Span span{1, 0, 2};
    std::vector<uint8_t> map(16, 255);
    img.FillSpansWithCoverage(&span, 1, Color(255, 255, 255, 255), DrawMode::Normal, map.data(), 0, 0, 4, 4);
    EXPECT_EQ(img.SurfaceIfPresent(), nullptr);
    ASSERT_NE(img.PixelsIfPresent(), nullptr);
    // Word 4 is in the span and changes; word 0 is in row 0 and keeps its value.
    EXPECT_NE(img.PixelsIfPresent()[4], 0x80102030u);
    EXPECT_EQ(img.PixelsIfPresent()[0], 0x80102030u);
}

}  // namespace
}  // namespace DisplayTest

namespace DisplayTest {
namespace {

// Opens a 32-bit screen in the blue-first layout the comment describes, then draws an opaque red
// picture with an identity matrix. The result is read back through GetPixels, so what is checked
// is the ARGB colour and not the native word.
TEST_F(DrawFixture, MatrixBlitsIntoBlueFirstSurfacesKeepTheirColours)
{
    // The rasterizer has no blue-first formats: such surfaces take the
    // memory path rather than swap red and blue.
    InitTriangleRasterTable();
    Open(32, PixelFormat{DDPF_RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0});
    DDImage img(display.get());
    std::vector<uint32_t> back(8 * 8, 0xFF000000u);
    img.SetPixels(back.data(), 8, 8, true);
    ASSERT_NE(img.GetSurface(), nullptr);
    MemoryImage red = Picture(4, 4, std::vector<uint32_t>(16, 0xFFFF0000u));
    Matrix3x3 m;
    m.LoadIdentity();
    img.BlitTransformed(&red, 4, 4, m, Rect(0, 0, 8, 8), Color::White, DrawMode::Normal, Rect(0, 0, 4, 4), false);
    // Pixel (4,4) still holds opaque red in ARGB.
    EXPECT_EQ(img.GetPixels()[4 * 8 + 4], 0xFFFF0000u);
}

// 40000 source columns onto 20 gives a step of 2000. Destination x reads source column 2000x,
// whose band is x / 2000 = x, so it holds red 0x0A x (the band number): band 19 is 190.
TEST_F(DrawFixture, StretchesStepSourcesBeyond32767Pixels)
{
    Open32();
    std::vector<uint32_t> px(40000, 0xFF000000u);
    // Bands of 2000 columns, each brighter in red than the one before.
    for (int x = 0; x < 40000; ++x)
        px[size_t(x)] |= uint32_t(x / 2000) * 0x0A0000u;
    MemoryImage wide = Picture(40000, 1, px);
    auto dest = Opaque(20, 1, 0xFF000000u);
    dest->BlitStretched(&wide, Rect(0, 0, 20, 1), Rect(0, 0, 40000, 1), Rect(0, 0, 20, 1), Color::White,
                        DrawMode::Normal, true);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(Raw(*dest, x, 0) & 0xFFFFFFu, uint32_t(x) * 0x0A0000u) << x;
}


// A stretch to the source's own size may take the blit routines: whatever
// path it takes, it stores what the stretch's reference stores, on both
// screen depths, clipped on the left and right, from a picture with
// transparent, partial and opaque runs over a patterned screen.
TEST_F(DrawFixture, SameSizeStretchesStoreWhatTheStretchStores)
{
    // A 48 x 10 screen and a 40 x 6 picture.
    constexpr int kW = 48, kH = 10, kSrcW = 40, kSrcH = 6;
    std::vector<uint32_t> px(size_t(kSrcW) * kSrcH);
    for (int i = 0; i < kSrcW * kSrcH; ++i) {
        const int x = i % kSrcW;
        // The alpha depends only on the column: x = 9 is transparent, x = 7 is 0x80, x = 11 is 1,
        // x = 13 is 254, and column 4 is 255.
        const uint32_t alpha = x % 9 < 2 ? 0u : x % 7 == 0 ? 0x80u : x % 11 == 0 ? 1u : x % 13 == 0 ? 254u : 255u;
        // The colour comes from the pixel's index, so neighbouring pixels differ.
        px[size_t(i)] = alpha << 24 | (uint32_t(i) * 0x3A5B7u & 0xFFFFFFu);
    }
    // Starts three columns off the left edge, so source columns 0 to 2 are clipped.
    const Rect destRect(-3, 2, kSrcW, kSrcH);
    // Only 30 columns wide, so the clip cuts the right side as well: destination columns 0 to 29
    // take source columns 3 to 32.
    const Rect clip(0, 0, 30, kH);
    struct Case {
        const char* what;
        Color color;
        DrawMode mode;
    };
    const Case cases[] = {{"untinted", Color::White, DrawMode::Normal},
                          {"tinted", Color(200, 120, 60, 180), DrawMode::Normal},
                          {"additive", Color::White, DrawMode::Additive},
                          {"tinted additive", Color(200, 120, 60, 180), DrawMode::Additive}};
    for (int bits : {32, 16}) {
        // A fresh display for each depth; every case below draws into it.
        bits == 32 ? Open32() : Open565();
        // The reference layout entry used for each depth, paired with the surface opened just
        // above.
        const SurfaceRef::Fmt& fmt = SurfaceRef::kLayouts[bits == 32 ? 3 : 0];
        SurfaceRef::Src ref;
        ref.w = kSrcW;
        ref.h = kSrcH;
        ref.argb = px;
        // Prepares the reference source for that layout before any reference stretch reads it.
        SurfaceRef::Derive(ref, fmt);
        Rect d;
        DoubleRect ds;
        // The same clipped destination and source rectangles the stretch is expected to use. The
        // reference gets them from here, while BlitStretched gets the unclipped ones.
        ASSERT_TRUE(ClipStretchRects(destRect, clip, Rect(0, 0, kSrcW, kSrcH), d, ds));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " into " + fmt.name);
            MemoryImage src = Picture(kSrcW, kSrcH, px);
            auto dest = Opaque(kW, kH, 0xFF000000u);
            SurfaceRef::Surf want{kW, kH, std::vector<uint32_t>(size_t(kW) * kH)};
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    // Each screen pixel gets its own colour. The expected words are read back from
                    // the surface, so they hold exactly what the surface stored.
                    SetRaw(*dest, x, y, fmt.Word(uint32_t(x * 0x050A0F + y * 0x0F0A05) | 0xFF000000u));
                    want.At(x, y) = Raw(*dest, x, y);
                }
            // The expected result is built first, then the real draw runs over the same patterned
            // screen.
            SurfaceRef::StretchNearest(want, fmt, ref, d, ds, c.color, c.mode == DrawMode::Additive, false);
            dest->BlitStretched(&src, destRect, Rect(0, 0, kSrcW, kSrcH), clip, c.color, c.mode, true);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    ASSERT_EQ(Raw(*dest, x, y), want.At(x, y)) << x << "," << y;
        }
    }
}

// ------------------------------------------------------------ what the draws record

// Draws of every kind at random places (partly or wholly off the image),
// sizes, colours and modes, from opaque, keyed and partly transparent
// sources.
class RandomDraws {
public:
    // All three sources are drawn from one seeded generator, so a seed fixes the whole sequence of
    // draws. mOpaque is fully opaque, and mKeyed has every fifth pixel at 0, which is keyed out;
    // both get their surfaces here. mAlpha is a memory image with mixed alpha.
    RandomDraws(DDInterface& display, uint32_t seed) : mRng(seed), mOpaque(&display), mKeyed(&display)
    {
        std::vector<uint32_t> px(size_t(24) * 18);
        for (uint32_t& p : px)
            p = 0xFF000000u | (mRng() & 0xFFFFFFu);
        mOpaque.SetPixels(px.data(), 24, 18, true);
        mOpaque.GetSurface();
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = i % 5 == 0 ? 0u : 0xFF000000u | (mRng() & 0xFFFFFFu);
        mKeyed.SetPixels(px.data(), 24, 18, true);
        mKeyed.GetSurface();
        for (uint32_t& p : px) {
            // Each test draws a fresh number: about a quarter of the pixels get alpha 0, about a
            // quarter 255, and the rest a random alpha.
            const uint32_t a = mRng() % 4 == 0 ? 0u : mRng() % 3 == 0 ? 255u : mRng() & 0xFFu;
            p = a << 24 | (mRng() & 0xFFFFFFu);
        }
        mAlpha.SetPixels(px.data(), 24, 18, true);
    }

    // A whole-frame opaque picture, drawn as a backdrop.
    Image* Backdrop(int w, int h)
    {
        // Made on the first call only. Later calls return the same image whatever w and h they
        // pass.
        if (!mBackdrop) {
            mBackdrop = std::make_unique<DDImage>(mOpaque.GetDisplay());
            std::vector<uint32_t> px(size_t(w) * h);
            for (uint32_t& p : px)
                p = 0xFF000000u | (mRng() & 0xFFFFFFu);
            mBackdrop->SetPixels(px.data(), w, h, true);
            mBackdrop->GetSurface();
        }
        return mBackdrop.get();
    }

    // One draw into image; names what it drew.
    std::string Draw(DDImage& image)
    {
        const int w = image.GetWidth(), h = image.GetHeight();
        // White one time in three; otherwise a random colour that is opaque about half the time.
        const Color color = Below(3) == 0 ? Color::White
                                          : Color(int(mRng() & 255), int(mRng() & 255), int(mRng() & 255),
                                                  Below(2) == 0 ? 255 : int(mRng() & 255));
        const DrawMode mode = Below(3) == 0 ? DrawMode::Additive : DrawMode::Normal;
        // One time in three a random clip, which can reach past the image or be empty, since its
        // width or height can be 0.
        const Rect clip = Below(3) == 0 ? Rect(Below(w), Below(h), Below(w), Below(h)) : Rect(0, 0, w, h);
        Image* src = Below(3) == 0 ? static_cast<Image*>(&mOpaque)
                                   : Below(2) == 0 ? static_cast<Image*>(&mKeyed) : static_cast<Image*>(&mAlpha);
        // Stays inside the 24 x 18 sources: x + width is at most 23 and y + height at most 17.
        const Rect srcRect(Below(8), Below(6), 1 + Below(16), 1 + Below(12));
        // From 20 pixels left of or above the image to 19 past its far edge.
        const int x = Below(w + 40) - 20, y = Below(h + 40) - 20;
        // One time in three each, the destination keeps the source's width or height, so stretches
        // to the same size come up often.
        const Rect dest(x, y, Below(3) == 0 ? srcRect.width : 1 + Below(50), Below(3) == 0 ? srcRect.height : 1 + Below(40));
        // Uses w for both axes, so y coordinates can reach further past the bottom than x ones
        // reach past the right. The steps of 0.25 give fractional ends.
        auto end = [&] { return double(Below(w + 40) - 20) + Below(4) * 0.25; };
        // Values 0 to 13; 13 falls to the default, a stretch to the source's own size.
        switch (Below(14)) {
        case 0:
            image.FillRect(dest, color, mode);
            return "fill";
        case 1: {
            const double x1 = end(), y1 = end();
            // 0 draws a vertical line, 1 a horizontal one, 2 a slanted one.
            const int shape = Below(3);
            image.DrawLine(x1, y1, shape == 0 ? x1 : end(), shape == 1 ? y1 : end(), color, mode);
            return "line";
        }
        case 2:
            image.DrawLineAntialiased(end(), end(), end(), end(), color, mode);
            return "antialiased line";
        case 3: {
            std::vector<Span> spans;
            // Below(6) + 1 spans, from 1 to 6, each anchored near the draw's position.
            for (int i = Below(6); i >= 0; --i)
                spans.push_back(Span{y + Below(20), x + Below(20), 1 + Below(30)});
            std::vector<uint8_t> map(size_t(40) * 30);
            for (uint8_t& c : map)
                c = uint8_t(mRng());
            // A 40 x 30 coverage map of random bytes, with its origin at the draw's position.
            image.FillSpansWithCoverage(spans.data(), int(spans.size()), color, mode, map.data(), x, y, 40, 30);
            return "spans";
        }
        case 4:
            image.Blit(src, x, y, srcRect, color, mode);
            return "blit";
        case 5:
            image.BlitMirrored(src, x, y, srcRect, color, mode);
            return "mirrored blit";
        case 6:
            image.BlitStretched(src, dest, srcRect, clip, color, mode, Below(4) != 0);
            return "stretch";
        case 7:
            image.BlitStretchedMirrored(src, dest, srcRect, clip, color, mode, Below(4) != 0);
            return "mirrored stretch";
        case 8:
            // An angle from 0 to 6.27 radians, with the centre somewhere in the source's extent.
            image.BlitRotated(src, float(x), float(y), srcRect, clip, color, mode, (mRng() % 628) / 100.0,
                              float(Below(16)), float(Below(12)));
            return "rotation";
        case 9:
            image.BlitFloat(src, x + Below(4) * 0.25f, y + Below(4) * 0.25f, srcRect, clip, color, mode);
            return "float blit";
        case 10: {
            Matrix3x3 m;
            m.Rotate((mRng() % 628) / 100.0f);
            // The scale on each axis runs from 0.5 to 2.25.
            m.Scale(0.5f + Below(8) * 0.25f, 0.5f + Below(8) * 0.25f);
            image.BlitTransformed(src, float(x), float(y), m, clip, color, mode, srcRect, Below(2) == 0);
            return "matrix blit";
        }
        case 11: {
            // Two triangles with ends anywhere near the image and texture coordinates from 0 to 1.
            TriVertex tri[2][3];
            for (auto& t : tri)
                for (TriVertex& v : t) {
                    v.x = float(end());
                    v.y = float(end());
                    v.u = Below(5) * 0.25f;
                    v.v = Below(5) * 0.25f;
                }
            image.BlitTriangles(src, tri, 2, clip, color, mode, float(Below(10)), float(Below(10)), Below(2) == 0);
            return "triangles";
        }
        case 12:
            image.ClearRect(dest);
            return "clear";
        default:
            image.BlitStretched(src, Rect(x, y, srcRect.width, srcRect.height), srcRect, clip, color, mode, true);
            return "stretch to its own size";
        }
    }

private:
    // Returns 0 for n <= 1 without drawing a number, so which draws come next also depends on n.
    int Below(int n) { return n <= 1 ? 0 : int(mRng() % uint32_t(n)); }
    std::mt19937 mRng;
    DDImage mOpaque;
    DDImage mKeyed;
    MemoryImage mAlpha;
    std::unique_ptr<DDImage> mBackdrop;
};

// The raw words of a 16- or 32-bit surface, row by row.
std::vector<uint32_t> SurfaceWords(Surface& s)
{
    // Copies the surface word by word into a packed vector that is width words per row, leaving
    // out any padding in the pitch. 16-bit words come out zero-extended.
    SurfaceDesc d;
    EXPECT_EQ(s.Lock(nullptr, d, DDLOCK_WAIT | DDLOCK_READONLY), DD_OK);
    const int bytes = d.pixelFormat.bitsPerPixel / 8;
    std::vector<uint32_t> out(size_t(d.width) * size_t(d.height));
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            std::memcpy(&out[size_t(y) * d.width + x], static_cast<uint8_t*>(d.surface) + size_t(y) * d.pitch + size_t(x) * bytes,
                        size_t(bytes));
    EXPECT_EQ(s.Unlock(nullptr), DD_OK);
    return out;
}

// Every draw into a screen image tells its surface where it wrote: no pixel
// changes outside the areas the surface records for the draw.
TEST_F(DrawFixture, EveryDrawRecordsWhereItWrote)
{
    // The triangle tables are needed by the matrix and triangle draws.
    InitTriangleRasterTable();
    for (int bits : {32, 16}) {
        SCOPED_TRACE(bits);
        MakeDisplay(bits == 16 ? Desktop(1024, 768, 16) : Desktop(), Small(96, 72, bits));
        ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
        DDImage& screen = *display->GetScreenImage();
        Surface& surface = *display->GetDrawSurface();
        // Seeded with the depth, so each depth gets its own repeatable sequence.
        RandomDraws draws(*display, uint32_t(bits));
        for (int i = 0; i < 600; ++i) {
            const std::vector<uint32_t> before = SurfaceWords(surface);
            // Marks the surface's change count, so WrittenSince returns only the areas recorded
            // for this draw.
            const uint64_t mark = surface.ChangeCount();
            const std::string what = draws.Draw(screen);
            const std::vector<uint32_t> after = SurfaceWords(surface);
            std::vector<DrawRect> written;
            surface.WrittenSince(mark, written);
            for (int y = 0; y < 72; ++y)
                for (int x = 0; x < 96; ++x) {
                    const size_t at = size_t(y) * 96 + x;
                    // Unchanged pixels need no record. A draw may record more than it changes, but
                    // it may not change what it does not record.
                    if (before[at] == after[at])
                        continue;
                    const bool recorded = std::any_of(written.begin(), written.end(), [&](const DrawRect& r) {
                        // The right and bottom edges of a DrawRect are exclusive.
                        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                    });
                    ASSERT_TRUE(recorded) << what << " (draw " << i << ") changed " << x << "," << y;
                }
        }
    }
}

// Frames painted with random draws and presented, windowed and full screen,
// with the software cursor moving between and during them: the window shows
// what a full copy of each frame shows.
TEST_F(DrawFixture, PresentedFramesMatchTheirFullCopies)
{
    // A 5 x 7 magenta cursor with one transparent pixel at index 3, in its top row.
    InitTriangleRasterTable();
    MemoryImage cursor;
    std::vector<uint32_t> arrow(size_t(5) * 7, 0xFFFF00FFu);
    arrow[3] = 0;
    cursor.SetPixels(arrow.data(), 5, 7, true);
    constexpr int kW = 160, kH = 120;
    for (const bool windowed : {true, false}) {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        // Large enough for the display's copies to be made in part.
        DrawDriverSetup setup = Desktop();
        // Adds a 160 x 120 mode, so the full screen run can switch to the frame's own size.
        setup.modes.push_back(Plat::DisplayMode{kW, kH, 32, 0});
        MakeDisplay(std::move(setup), Small(kW, kH, 32));
        if (!windowed)
            window.x = window.y = 0;
        // Set before Init; the cursor check below uses a box of 16 centred on the drawn cursor.
        display->mCursorWidth = display->mCursorHeight = 16;
        ASSERT_EQ(display->Init(window.id, windowed), DDInterface::RESULT_OK);
        DDImage& screen = *display->GetScreenImage();
        RandomDraws draws(*display, windowed ? 3u : 4u);
        std::mt19937 rng(9);
        // Starts from a fully painted screen.
        Graphics(&screen).FillRect(0, 0, kW, kH);
        for (int frame = 0; frame < 120; ++frame) {
            // Backdrop, a few draws, the pointer maybe moved.
            screen.Blit(draws.Backdrop(kW, kH), 0, 0, Rect(0, 0, kW, kH), Color::White, DrawMode::Normal);
            for (int n = int(rng() % 6); n > 0; --n)
                draws.Draw(screen);
            // On frames 3, 17, 31 and so on the cursor image is set, and on frames 10, 24 and so
            // on it is cleared.
            if (frame % 7 == 3)
                display->SetCursorImage(frame % 14 == 3 ? &cursor : nullptr);
            if (windowed && frame % 10 == 9) {   // the window moved, and back again
                // Jumps between two places, and to 100 and 50 from any other start.
                window.x = window.x == 100 ? 300 : 100;
                window.y = window.y == 50 ? 200 : 50;
            }
            // From 8 pixels past each edge, so the cursor can be partly off screen.
            display->SetCursorPos(int(rng() % (kW + 16)) - 8, int(rng() % (kH + 16)) - 8);
            ASSERT_TRUE(display->Redraw());
            // A move after the present and before the checks; the checks go by where the cursor
            // was drawn, not where it now is.
            if (rng() % 2 == 0)
                display->SetCursorPos(int(rng() % (kW + 16)) - 8, int(rng() % (kH + 16)) - 8);
            // The screen shows the primary's picture in the window...
            const std::vector<uint32_t> primary = SurfaceWords(*display->GetPrimarySurface());
            // The primary can be wider than the frame, so its rows are stepped by its own width.
            const int pw = display->GetPrimarySurface()->Width();
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    ASSERT_EQ(presenter->PixelAt(x, y), 0xFF000000u | primary[size_t(y + window.y) * pw + x + window.x])
                        << "frame " << frame << " at " << x << "," << y;
            // ...which is the frame, but where the cursor is.
            const std::vector<uint32_t> drawn = SurfaceWords(*display->GetDrawSurface());
            const int cx = display->mCursorDrawnX, cy = display->mCursorDrawnY;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    // Only when an area under the cursor was saved is the 16 x 16 box around the
                    // drawn position left out of the compare.
                    const bool underCursor = display->mHasOldCursorArea && x >= cx - 8 && x < cx + 8 && y >= cy - 8 &&
                                             y < cy + 8;
                    if (!underCursor) {
                        ASSERT_EQ(primary[size_t(y + window.y) * pw + x + window.x], drawn[size_t(y) * kW + x])
                            << "frame " << frame << " at " << x << "," << y;
                    }
                }
        }
    }
}

// Frames that repeat their draws are not compared again where they repeat:
// a change to any one thing a draw depends on still reaches the screen.
TEST_F(DrawFixture, RepeatedFramesShowEveryChangeOfTheirDraws)
{
    constexpr int kW = 160, kH = 120;
    DrawDriverSetup setup = Desktop();
    setup.modes.push_back(Plat::DisplayMode{kW, kH, 32, 0});
    MakeDisplay(std::move(setup), Small(kW, kH, 32));
    window.x = window.y = 0;
    // Full screen, at the origin, so primary and draw surface line up without an offset.
    ASSERT_EQ(display->Init(window.id, false), DDInterface::RESULT_OK);
    DDImage& screen = *display->GetScreenImage();

    std::mt19937 rng(11);
    // Opaque pixels unless seeThrough is set; then it uses the same mix of alpha 0, 255 and random
    // as the random draws.
    auto pixels = [&](int w, int h, bool seeThrough) {
        std::vector<uint32_t> px(size_t(w) * h);
        for (uint32_t& p : px) {
            const uint32_t a = !seeThrough ? 255u : rng() % 4 == 0 ? 0u : rng() % 3 == 0 ? 255u : rng() & 0xFFu;
            p = a << 24 | (rng() & 0xFFFFFFu);
        }
        return px;
    };
    DDImage backdrop(display.get()), opaque(display.get()), keyed(display.get());
    MemoryImage picture;
    {
        // Every fifth pixel see-through: the surface copies it with a colour key.
        std::vector<uint32_t> px = pixels(24, 18, false);
        for (size_t i = 0; i < px.size(); i += 5)
            px[i] = 0;
        keyed.SetPixels(px.data(), 24, 18, true);
        ASSERT_NE(keyed.GetSurface(), nullptr);
    }
    // Always repaints the see-through memory picture; with all set it also repaints the opaque
    // picture and the backdrop and makes their surfaces again.
    auto paintPictures = [&](bool all) {
        std::vector<uint32_t> px = pixels(24, 18, true);
        picture.SetPixels(px.data(), 24, 18, true);
        if (!all)
            return;
        px = pixels(24, 18, false);
        opaque.SetPixels(px.data(), 24, 18, true);
        ASSERT_NE(opaque.GetSurface(), nullptr);
        px = pixels(kW, kH, false);
        backdrop.SetPixels(px.data(), kW, kH, true);
        ASSERT_NE(backdrop.GetSurface(), nullptr);
    };
    paintPictures(true);

    // Every value one frame's draws depend on, so that each change below alters exactly one of
    // them.
    struct Scene {
        int x = 20, y = 30;
        Rect part{2, 3, 16, 12};
        Color tint = Color::White;
        DrawMode mode = DrawMode::Normal;
        bool mirrored = false;
        Rect stretchTo{70, 10, 40, 30};
        Color fill{10, 200, 30, 128};
        Rect fillRect{100, 70, 30, 20};
        double turn = 0.5;
        Color line{250, 250, 0};
    } scene;
    const Rect whole(0, 0, kW, kH);
    // The backdrop covers the whole frame first, so the frame depends only on the scene and the
    // pictures.
    auto paint = [&] {
        screen.Blit(&backdrop, 0, 0, whole, Color::White, DrawMode::Normal);
        if (scene.mirrored)
            screen.BlitMirrored(&picture, scene.x, scene.y, scene.part, scene.tint, scene.mode);
        else
            screen.Blit(&picture, scene.x, scene.y, scene.part, scene.tint, scene.mode);
        screen.Blit(&opaque, scene.x + 40, scene.y + 40, scene.part, scene.tint, scene.mode);
        screen.BlitStretched(&picture, scene.stretchTo, scene.part, whole, scene.tint, scene.mode, true);
        // A stretch to the part's own size, which may take the blit routines.
        screen.BlitStretched(&picture, Rect(scene.x, scene.y + 50, scene.part.width, scene.part.height), scene.part,
                             whole, scene.tint, scene.mode, true);
        screen.FillRect(scene.fillRect, scene.fill, scene.mode);
        screen.BlitRotated(&picture, 110.0f, 20.0f, scene.part, whole, scene.tint, scene.mode, scene.turn, 8.0f, 6.0f);
        screen.DrawLine(5.0, 100.0, 60.0, 115.0, scene.line, DrawMode::Normal);
        screen.Blit(&keyed, 130, 95, Rect(0, 0, 24, 18), Color::White, DrawMode::Normal);
    };

    // Applied in order and never undone, so each change builds on the ones before it. The first,
    // which changes nothing, makes a frame that only repeats.
    const struct {
        const char* what;
        std::function<void()> change;
    } kChanges[] = {
        {"nothing", [] {}},
        {"the see-through picture's pixels", [&] { paintPictures(false); }},
        {"every picture's pixels", [&] { paintPictures(true); }},
        {"a fill into the keyed picture", [&] { keyed.FillRect(Rect(2, 2, 12, 12), Color(9, 8, 7), DrawMode::Normal); }},
        {"a fill into the backdrop picture", [&] { backdrop.FillRect(Rect(5, 90, 150, 20), Color(1, 2, 3), DrawMode::Normal); }},
        {"a pixel to the right", [&] { ++scene.x; }},
        {"a pixel down", [&] { ++scene.y; }},
        {"the part of the pictures", [&] { ++scene.part.x; }},
        {"the part's size", [&] { --scene.part.width; }},
        {"a tint", [&] { scene.tint = Color(200, 100, 50); }},
        {"the tint's alpha", [&] { scene.tint.alpha = 128; }},
        {"adding", [&] { scene.mode = DrawMode::Additive; }},
        {"mirrored", [&] { scene.mirrored = true; }},
        {"the stretch", [&] { scene.stretchTo.width += 3; }},
        {"the fill's colour", [&] { scene.fill.red = 90; }},
        {"the fill's place", [&] { ++scene.fillRect.y; }},
        {"the turn", [&] { scene.turn += 0.3; }},
        {"the line's colour (a draw not told what decides it)", [&] { scene.line.green = 10; }},
    };
    int frame = 0;
    for (const auto& c : kChanges) {
        SCOPED_TRACE(c.what);
        c.change();
        // The change, then the same frame again.
        for (int again = 0; again < 3; ++again, ++frame) {
            paint();
            ASSERT_TRUE(display->Redraw());
            const std::vector<uint32_t> drawn = SurfaceWords(*display->GetDrawSurface());
            const std::vector<uint32_t> primary = SurfaceWords(*display->GetPrimarySurface());
            const int pw = display->GetPrimarySurface()->Width();
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    // The primary must match the draw surface in every pixel, since there is no
                    // cursor in this test.
                    ASSERT_EQ(primary[size_t(y) * pw + x], drawn[size_t(y) * kW + x])
                        << "frame " << frame << " at " << x << "," << y;
                    // The presenter shows the draw surface's word with the top byte set.
                    ASSERT_EQ(presenter->PixelAt(x, y), 0xFF000000u | drawn[size_t(y) * kW + x])
                        << "frame " << frame << " at " << x << "," << y;
                }
        }
    }
}

}  // namespace
}  // namespace DisplayTest
