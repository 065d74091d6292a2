// The system font: sizes, measuring, the picture it derives from rendering on
// white and on black, drawing with shadow and simulated bold into software
// images, its cache of rendered strings and the display's surface seam. Pixel
// checks use the pinned DejaVu Sans file, with the face's own coverage as the
// oracle for where ink is, so no golden image is stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/ImageServices.h"
#include "graphics/MemoryImage.h"
#include "graphics/SysFont.h"
#include "platform/FontFace.h"
#include "tests/graphics/BlitReference.h"

namespace {

using Vorn::Color;
using Vorn::Graphics;
using Vorn::MemoryImage;
using Vorn::Rect;
using Vorn::SysFont;

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

int R(std::uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int G(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int B(std::uint32_t p) { return static_cast<int>(p & 0xFF); }
int A(std::uint32_t p) { return static_cast<int>(p >> 24); }

void Fill(MemoryImage& img, int w, int h, std::uint32_t word)
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h, word);
    img.SetPixels(px.data(), w, h, true);
}

using Vorn::TestRef::PixelsOf;

// The face's coverage of the text in a w x h cell, pen at dx, baseline dy
// below the cell's top plus the ascent.
std::vector<std::uint8_t> Coverage(SysFont& font, const std::u16string& text, int w, int h, int dx = 0, int dy = 0)
{
    std::vector<std::uint8_t> map(static_cast<std::size_t>(w) * h);
    font.GetFace()->RenderText(text, dx, font.GetAscent() + dy, map.data(), w, h);
    return map;
}

void DrawText(MemoryImage& img, Vorn::Font& font, const std::u16string& text, int x, int y, const Color& c)
{
    Graphics g(&img);
    g.SetFont(&font);
    g.SetColor(c);
    g.DrawString(text, x, y);
}

// Counts the images that register themselves.
class CountingServices : public Vorn::ImageServices {
public:
    void AddMemoryImage(MemoryImage*) override { ++added; }
    void RemoveMemoryImage(MemoryImage*) override { ++removed; }
    int added = 0;
    int removed = 0;
};

TEST(SysFont, PointSizesBecomePixelHeights)
{
    struct Case {
        int points, ppi, pixels;
    };
    const Case cases[] = {{12, 96, 16}, {10, 96, 13}, {8, 96, 11}, {9, 96, 12}, {11, 96, 15},
                          {1, 108, 2},  {3, 108, 5},  {12, 120, 20}, {0, 96, 0},  {-3, 108, -5}};
    for (const Case& c : cases)
        EXPECT_EQ(SysFont::PointsToPixels(c.points, c.ppi), c.pixels) << c.points << " pt at " << c.ppi;

    // 12 points is a 16-pixel em whatever the screen; metrics from the face.
    SysFont byName("Arial Unicode MS", 12);
    auto pinned = SysFont::FromFile(kDejaVuSans, 12);
    for (SysFont* f : {&byName, pinned.get()}) {
        ASSERT_TRUE(f->IsValid());
        EXPECT_EQ(f->GetFace()->GetPixelHeight(), 16);
        EXPECT_EQ(f->GetAscent(), f->GetFace()->GetAscent());
        EXPECT_EQ(f->GetHeight(), f->GetFace()->GetHeight());
        EXPECT_EQ(f->GetAscentPadding(), 0);
        EXPECT_EQ(f->GetLineSpacingOffset(), 0);
    }
    EXPECT_EQ(pinned->GetAscent(), 15);
    EXPECT_EQ(pinned->GetHeight(), 19);
    SysFont charsetFont(nullptr, "Tahoma", 9, Vorn::Plat::FontCharsetRussian);
    ASSERT_TRUE(charsetFont.IsValid());
    EXPECT_EQ(charsetFont.GetFace()->GetPixelHeight(), 12);
    EXPECT_GT(charsetFont.StringWidth(u"\u041F\u0440\u0438\u0432\u0435\u0442"), 0);
}

// Sizes that are not positive (or absurd) leave a font that measures 0 and
// draws nothing; a face that is not installed falls back and draws.
TEST(SysFont, RefusedSizesDrawNothingAndMissingFacesFallBack)
{
    for (int points : {0, -1, -12, 100000}) {
        SysFont font("DejaVu Sans", points);
        EXPECT_FALSE(font.IsValid()) << points;
        EXPECT_EQ(font.GetHeight(), 0);
        EXPECT_EQ(font.StringWidth(u"abc"), 0);
        MemoryImage img;
        Fill(img, 40, 30, 0xFF102030);
        DrawText(img, font, u"abc", 2, 20, Color(255, 255, 255));
        EXPECT_EQ(PixelsOf(img), std::vector<std::uint32_t>(40 * 30, 0xFF102030));
        std::unique_ptr<Vorn::Font> dup(font.Duplicate());
        EXPECT_EQ(dup->StringWidth(u"abc"), 0);
        EXPECT_EQ(font.RenderString(u"abc", Color(1, 2, 3)), nullptr);
    }
    // The largest size still works, but a line whose picture would pass the
    // pixel limit is refused instead of allocated.
    auto largest = SysFont::FromFile(kDejaVuSans, 768);
    ASSERT_TRUE(largest->IsValid());
    EXPECT_EQ(largest->GetFace()->GetPixelHeight(), Vorn::Plat::FontFace::kMaxPixelHeight);
    EXPECT_NE(largest->RenderString(u"W", Color(1, 2, 3)), nullptr);
    const std::u16string wide(40, u'W');
    ASSERT_GT(static_cast<std::size_t>(largest->StringWidth(wide)) * largest->GetHeight(), SysFont::kMaxStringPixels);
    EXPECT_EQ(largest->RenderString(wide, Color(1, 2, 3)), nullptr);

    SysFont fallback("No Such Face 4711", 12, true);
    ASSERT_TRUE(fallback.IsValid());
    MemoryImage img;
    Fill(img, 60, 30, 0xFF000000);
    DrawText(img, fallback, u"abc", 2, 20, Color(255, 255, 255));
    EXPECT_NE(PixelsOf(img), std::vector<std::uint32_t>(60 * 30, 0xFF000000));
}

TEST(SysFont, MeasuresTheWidestLineWithoutKerning)
{
    auto font = SysFont::FromFile(kDejaVuSans, 12);
    ASSERT_TRUE(font->IsValid());
    const int ab = font->StringWidth(u"ab"), abcdef = font->StringWidth(u"abcdef");
    const int a = font->StringWidth(u"a"), v = font->StringWidth(u"V");
    struct Case {
        std::u16string text;
        int width;
    };
    const Case cases[] = {
        {u"", 0},
        {u"ab\nabcdef", abcdef},
        {u"abcdef\r\nab", abcdef},
        {u"ab\rabcdef\n", abcdef},
        {u"\n\n", 0},
        {u"ab\r\n\r\nab", ab},
        {u"aVaV", 2 * (a + v)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font->StringWidth(c.text), c.width) << static_cast<int>(c.text.size());
    for (char16_t prev : {u'A', u'T', u'\0'})
        EXPECT_EQ(font->CharWidthKerned(u'V', prev), v);
    EXPECT_EQ(font->CharWidth(u'a'), a);
}

// The picture derived from the two renderings is the text's colour with its
// coverage as alpha, and fully transparent where there is no ink.
TEST(SysFont, DerivedPictureIsTheColourWithCoverageAsAlpha)
{
    auto font = SysFont::FromFile(kDejaVuSans, 14);
    ASSERT_TRUE(font->IsValid());
    const std::u16string text = u"Rg&W";
    const int w = font->StringWidth(text), h = font->GetHeight();
    const auto cov = Coverage(*font, text, w, h);
    for (const Color c : {Color(200, 30, 90), Color(255, 255, 255), Color(0, 0, 0), Color(0, 128, 255)}) {
        const MemoryImage* img = font->RenderString(text, c);
        ASSERT_NE(img, nullptr);
        ASSERT_EQ(img->mWidth, w);
        ASSERT_EQ(img->mHeight, h);
        const std::uint32_t* px = img->PixelsIfPresent();
        ASSERT_NE(px, nullptr);
        int partial = 0;
        for (std::size_t i = 0; i < cov.size(); ++i) {
            if (cov[i] == 0) {
                EXPECT_EQ(px[i], 0u) << i;
                continue;
            }
            EXPECT_NEAR(A(px[i]), cov[i], 1) << i;
            partial += cov[i] < 255;
            // Both renderings round to whole levels; recovering the colour
            // divides that rounding by the coverage, so faint pixels stray most.
            const int tolerance = 2 + 255 / cov[i];
            EXPECT_NEAR(R(px[i]), c.red, tolerance) << i;
            EXPECT_NEAR(G(px[i]), c.green, tolerance) << i;
            EXPECT_NEAR(B(px[i]), c.blue, tolerance) << i;
        }
        EXPECT_GT(partial, 10);
    }
    // The colour's alpha takes no part; components are taken as bytes.
    EXPECT_EQ(font->RenderString(text, Color(10, 20, 30, 0)), font->RenderString(text, Color(10, 20, 30, 255)));
}

// Into an opaque image: the cell's pixels change only where text or shadow
// cover, strokes are exactly the colour, bare shadow exactly black, and
// antialiased edges blend with the background.
TEST(SysFont, DrawsWithShadowIntoASoftwareImage)
{
    auto font = SysFont::FromFile(kDejaVuSans, 18);
    ASSERT_TRUE(font->IsValid());
    font->mShadow = true;
    const std::u16string text = u"HxO";
    const int w = font->StringWidth(text), h = font->GetHeight();
    constexpr int kW = 90, kH = 50;
    const int x = 10, y = 35, top = y - font->GetAscent();
    const std::uint32_t background = 0xFF0000C8;  // blue
    const Color yellow(255, 255, 0);
    MemoryImage img;
    Fill(img, kW, kH, background);
    DrawText(img, *font, text, x, y, yellow);

    const auto textCov = Coverage(*font, text, w, h);
    const auto shadowCov = Coverage(*font, text, w, h, 1, 1);
    const auto px = PixelsOf(img);
    int stroke = 0, shadow = 0, blended = 0;
    for (int py = 0; py < kH; ++py) {
        for (int pxl = 0; pxl < kW; ++pxl) {
            const std::uint32_t p = px[static_cast<std::size_t>(py) * kW + pxl];
            const int cx = pxl - x, cy = py - top;
            if (cx < 0 || cy < 0 || cx >= w || cy >= h) {
                ASSERT_EQ(p, background) << pxl << "," << py;
                continue;
            }
            const int t = textCov[static_cast<std::size_t>(cy) * w + cx];
            const int s = shadowCov[static_cast<std::size_t>(cy) * w + cx];
            if (t == 0 && s == 0) {
                EXPECT_EQ(p, background) << pxl << "," << py;
            } else if (t == 255) {
                EXPECT_EQ(p, 0xFFFFFF00u) << pxl << "," << py;
                ++stroke;
            } else if (t == 0 && s == 255) {
                EXPECT_EQ(p, 0xFF000000u) << pxl << "," << py;
                ++shadow;
            } else if (s == 0 && t >= 32 && t <= 223) {
                // Yellow over blue: red and green rise, blue falls, none at either end.
                EXPECT_GT(R(p), 0);
                EXPECT_LT(R(p), 255);
                EXPECT_EQ(R(p), G(p));
                EXPECT_GT(B(p), 0);
                EXPECT_LT(B(p), 200);
                EXPECT_EQ(A(p), 255);
                ++blended;
            }
        }
    }
    EXPECT_GT(stroke, 20);
    EXPECT_GT(shadow, 10);
    EXPECT_GT(blended, 3);
}

// The same text drawn again (from the cache), by a second font, or through a
// translated context lands on the same pixels.
TEST(SysFont, RepeatedDrawsAreIdentical)
{
    auto first = SysFont::FromFile(kDejaVuSans, 11);
    auto second = SysFont::FromFile(kDejaVuSans, 11);
    first->mShadow = second->mShadow = true;
    const std::u16string text = u"Score: 12,450";
    auto draw = [&](SysFont& f, int tx, int ty) {
        MemoryImage img;
        Fill(img, 120, 40, 0xFF336699);
        Graphics g(&img);
        g.Translate(tx, ty);
        g.SetFont(&f);
        g.SetColor(Color(240, 200, 20));
        g.DrawString(text, 5 - tx, 25 - ty);
        return PixelsOf(img);
    };
    const auto a = draw(*first, 0, 0);
    EXPECT_NE(a, std::vector<std::uint32_t>(120 * 40, 0xFF336699));
    EXPECT_EQ(draw(*first, 0, 0), a);
    EXPECT_EQ(draw(*second, 0, 0), a);
    EXPECT_EQ(draw(*first, 7, -3), a);
}

// Simulated bold: the text again one pixel right, so every row's ink
// reaches one column further and the strokes gain pixels.
TEST(SysFont, SimulatedBoldWidensEachStrokeByOnePixel)
{
    auto font = SysFont::FromFile(kDejaVuSans, 16);
    const std::u16string text = u"Il";
    const Color c(0, 0, 0);
    auto opaqueOf = [&](bool bold, std::vector<int>& rightmost) {
        font->mSimulatedBold = bold;
        const MemoryImage* img = font->RenderString(text, c);
        const std::uint32_t* px = img->PixelsIfPresent();
        rightmost.assign(static_cast<std::size_t>(img->mHeight), -1);
        int count = 0;
        for (int y = 0; y < img->mHeight; ++y)
            for (int x = 0; x < img->mWidth; ++x)
                if (A(px[y * img->mWidth + x]) == 255) {
                    ++count;
                    rightmost[static_cast<std::size_t>(y)] = x;
                }
        return count;
    };
    std::vector<int> plainRight, boldRight;
    const int plain = opaqueOf(false, plainRight);
    const int bold = opaqueOf(true, boldRight);
    EXPECT_GT(bold, plain + 10);
    int rows = 0;
    for (std::size_t y = 0; y < plainRight.size(); ++y) {
        if (plainRight[y] < 0)
            continue;
        EXPECT_EQ(boldRight[y], plainRight[y] + 1) << y;
        ++rows;
    }
    EXPECT_GT(rows, 8);
}

TEST(SysFont, CacheKeepsRenderedStringsInsteadOfMakingNewImages)
{
    CountingServices services;
    SysFont font(&services, "DejaVu Sans", 12, Vorn::Plat::FontCharsetAnsi);
    ASSERT_TRUE(font.IsValid());
    MemoryImage target;  // registered with the process-wide services, not counted
    Fill(target, 100, 30, 0xFF000000);
    Graphics g(&target);
    g.SetFont(&font);
    g.SetColor(Color(255, 255, 255));
    for (int i = 0; i < 100; ++i)
        g.DrawString(u"Same label", 2, 20);
    EXPECT_EQ(services.added, 1);
    EXPECT_EQ(font.CachedStringCount(), 1u);

    // Colour, shadow and bold are part of what was rendered.
    g.SetColor(Color(255, 0, 0));
    g.DrawString(u"Same label", 2, 20);
    font.mShadow = true;
    g.DrawString(u"Same label", 2, 20);
    font.mSimulatedBold = true;
    g.DrawString(u"Same label", 2, 20);
    EXPECT_EQ(font.CachedStringCount(), 4u);
    EXPECT_NE(font.RenderString(u"Same label", Color(255, 0, 0)), font.RenderString(u"Same label", Color(0, 255, 0)));

    // A stream of new strings stays within the bound and recycles images.
    for (int i = 0; i < static_cast<int>(SysFont::kMaxCachedStrings) * 3; ++i) {
        std::u16string counter = u"Time ";
        for (char ch : std::to_string(i))
            counter += static_cast<char16_t>(ch);
        g.DrawString(counter, 2, 20);
    }
    EXPECT_LE(font.CachedStringCount(), SysFont::kMaxCachedStrings);
    EXPECT_LE(services.added, static_cast<int>(SysFont::kMaxCachedStrings));
    const int addedBefore = services.added;
    {
        SysFont doomed(&services, "DejaVu Sans", 12, Vorn::Plat::FontCharsetAnsi);
        doomed.RenderString(u"x", Color(1, 1, 1));
    }
    EXPECT_EQ(services.added, addedBefore + 1);
    EXPECT_EQ(services.removed, 1);  // the font's images go with it
}

TEST(SysFont, DuplicateSharesTheFaceButNotShadowOrBold)
{
    auto font = SysFont::FromFile(kDejaVuSans, 13);
    font->mShadow = true;
    font->mSimulatedBold = true;
    std::unique_ptr<Vorn::Font> dupBase(font->Duplicate());
    auto* dup = dynamic_cast<SysFont*>(dupBase.get());
    ASSERT_NE(dup, nullptr);
    EXPECT_FALSE(dup->mShadow);
    EXPECT_FALSE(dup->mSimulatedBold);
    EXPECT_EQ(dup->GetFace(), font->GetFace());
    EXPECT_EQ(dup->GetAscent(), font->GetAscent());
    EXPECT_EQ(dup->GetHeight(), font->GetHeight());

    auto plain = SysFont::FromFile(kDejaVuSans, 13);
    MemoryImage a, b, c;
    for (MemoryImage* img : {&a, &b, &c})
        Fill(*img, 80, 30, 0xFFFFFFFF);
    DrawText(a, *dup, u"Duplicate", 1, 20, Color(200, 0, 0));
    DrawText(b, *plain, u"Duplicate", 1, 20, Color(200, 0, 0));
    DrawText(c, *font, u"Duplicate", 1, 20, Color(200, 0, 0));
    EXPECT_EQ(PixelsOf(a), PixelsOf(b));
    EXPECT_NE(PixelsOf(a), PixelsOf(c));
    font.reset();  // the copy keeps the face alive
    EXPECT_GT(dup->StringWidth(u"still here"), 0);
}

TEST(SysFont, DrawsNothingFromFloatPositionsOrWithoutADestination)
{
    auto font = SysFont::FromFile(kDejaVuSans, 12);
    MemoryImage img;
    Fill(img, 50, 30, 0xFF000000);
    Graphics g(&img);
    g.SetFont(font.get());
    g.SetColor(Color(255, 255, 255));
    g.DrawStringFloat(u"float", 2.0f, 20.0f);
    g.DrawString(u"", 2, 20);
    EXPECT_EQ(PixelsOf(img), std::vector<std::uint32_t>(50 * 30, 0xFF000000));
    Graphics none(nullptr);
    font->DrawString(&none, 2, 20, u"nowhere", Color(255, 255, 255), none.GetClipRect());
    font->DrawString(nullptr, 2, 20, u"nowhere", Color(255, 255, 255), Rect());
    EXPECT_EQ(font->CachedStringCount(), 0u);
}

// A surface drawer the display installs gets the text cell one pixel lower
// than the software path, translation applied, and takes the draw over when
// it says so.
TEST(SysFont, SurfaceDrawerSeam)
{
    static SysFont::SurfaceText seen;
    static std::u16string seenText;  // the request's text lives only during the call
    static bool handle = true;
    static int calls = 0;
    SysFont::SetSurfaceTextDrawer([](Graphics&, const SysFont::SurfaceText& t) {
        seen = t;
        seenText = *t.text;
        ++calls;
        return handle;
    });
    auto font = SysFont::FromFile(kDejaVuSans, 12);
    font->mShadow = true;
    MemoryImage img;
    Fill(img, 60, 40, 0xFF000000);
    Graphics g(&img);
    g.Translate(3, 4);
    g.SetFont(font.get());
    g.SetColor(Color(1, 2, 3, 4));
    g.DrawString(u"surface", 5, 25);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.originX, 8);
    EXPECT_EQ(seen.originY, 25 - font->GetAscent() + 1 + 4);
    EXPECT_EQ(seen.color, Color(1, 2, 3, 4));
    EXPECT_TRUE(seen.shadow);
    EXPECT_FALSE(seen.simulatedBold);
    EXPECT_EQ(seenText, u"surface");
    EXPECT_EQ(seen.face, font->GetFace());
    EXPECT_EQ(PixelsOf(img), std::vector<std::uint32_t>(60 * 40, 0xFF000000));

    handle = false;  // not a surface: the software path draws
    g.SetColor(Color(255, 255, 255));
    g.DrawString(u"surface", 5, 25);
    EXPECT_EQ(calls, 2);
    EXPECT_NE(PixelsOf(img), std::vector<std::uint32_t>(60 * 40, 0xFF000000));
    SysFont::SetSurfaceTextDrawer(nullptr);
}

// Fonts are made on the loading thread while the main thread draws.
TEST(SysFont, ConcurrentCreationFromTwoThreads)
{
    auto reference = SysFont::FromFile(kDejaVuSans, 12);
    const MemoryImage* ref = reference->RenderString(u"Loading 42%", Color(90, 180, 255));
    const std::vector<std::uint32_t> expected(ref->PixelsIfPresent(),
                                              ref->PixelsIfPresent() + ref->mWidth * ref->mHeight);
    int failures[2] = {0, 0};
    auto work = [&](int t) {
        for (int i = 0; i < 25; ++i) {
            SysFont byName(i % 2 != 0 ? "Tahoma" : "Arial Unicode MS", 10 + i % 3);
            auto pinned = SysFont::FromFile(kDejaVuSans, 12);
            if (!byName.IsValid() || byName.StringWidth(u"menu") <= 0)
                ++failures[t];
            const MemoryImage* img = pinned->RenderString(u"Loading 42%", Color(90, 180, 255));
            if (img == nullptr ||
                std::vector<std::uint32_t>(img->PixelsIfPresent(), img->PixelsIfPresent() + img->mWidth * img->mHeight) !=
                    expected)
                ++failures[t];
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
}

}  // namespace
