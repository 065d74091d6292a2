#include "platform/FontFace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Vorn::Plat::FontFace;
using Vorn::Plat::FontRequest;

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

FontRequest Request(int pixelHeight, int weight = Vorn::Plat::FontWeightNormal, bool italic = false,
                    bool underline = false)
{
    FontRequest r;
    r.pixelHeight = pixelHeight;
    r.weight = weight;
    r.italic = italic;
    r.underline = underline;
    return r;
}

// Columns [first, last] that hold any ink in a coverage map; {-1, -1} when blank.
std::pair<int, int> InkColumns(const std::vector<std::uint8_t>& map, int width, int height)
{
    int first = -1, last = -1;
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if (map[static_cast<std::size_t>(y) * width + x] != 0) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

std::vector<std::uint8_t> Render(FontFace& face, std::u16string_view text, int width, int height)
{
    std::vector<std::uint8_t> map(static_cast<std::size_t>(width) * height);
    face.RenderText(text, 2, face.GetAscent(), map.data(), width, height);
    return map;
}

// Names the data asks for that are not installed land on an installed
// scalable face; names that are installed are kept.
TEST(FontFace, FontconfigFallsBackToAnInstalledFace)
{
    for (const char* name : {"Arial Unicode MS", "Tahoma", "No Such Face 4711", ""}) {
        FontRequest r = Request(16);
        r.faceName = name;
        auto face = FontFace::Open(r);
        ASSERT_NE(face, nullptr) << name;
        EXPECT_TRUE(std::filesystem::exists(face->GetFilePath())) << name;
        EXPECT_FALSE(face->GetFamilyName().empty()) << name;
        EXPECT_GT(face->TextWidth(u"Hello"), 0) << name;
    }
    FontRequest r = Request(16);
    r.faceName = "DejaVu Sans Mono";
    auto mono = FontFace::Open(r);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->GetFamilyName(), "DejaVu Sans Mono");
    EXPECT_EQ(mono->TextWidth(u"iiii"), mono->TextWidth(u"MMMM"));
}

TEST(FontFace, RefusesSizesOutsideTheRangeAndUnreadableFiles)
{
    for (int px : {0, -1, -16, FontFace::kMaxPixelHeight + 1}) {
        EXPECT_EQ(FontFace::Open(Request(px)), nullptr) << px;
        EXPECT_EQ(FontFace::OpenFile(kDejaVuSans, Request(px)), nullptr) << px;
    }
    EXPECT_NE(FontFace::OpenFile(kDejaVuSans, Request(FontFace::kMaxPixelHeight)), nullptr);
    EXPECT_EQ(FontFace::OpenFile("/nonexistent/font.ttf", Request(16)), nullptr);
    // A file that is not a font.
    EXPECT_EQ(FontFace::OpenFile("/etc/hostname", Request(16)), nullptr);
}

// The em is the pixel height; ascent and descent come from the face's
// Windows metrics rounded up (DejaVu Sans: 1901 and 483 of 2048 units).
TEST(FontFace, MetricsFollowThePixelHeight)
{
    struct Case {
        int px, ascent, descent;
    };
    const Case cases[] = {{16, 15, 4}, {13, 13, 4}, {11, 11, 3}, {32, 30, 8}, {1, 1, 1}};
    for (const Case& c : cases) {
        auto face = FontFace::OpenFile(kDejaVuSans, Request(c.px));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->GetPixelHeight(), c.px);
        EXPECT_EQ(face->GetAscent(), c.ascent) << c.px;
        EXPECT_EQ(face->GetDescent(), c.descent) << c.px;
        EXPECT_EQ(face->GetHeight(), c.ascent + c.descent) << c.px;
    }
    // Every glyph of a line fits between the top and the bottom of the cell.
    auto face = FontFace::OpenFile(kDejaVuSans, Request(16));
    for (char32_t ch : {U'H', U'g', U'j', U'\u00C9', U'y', U'|'}) {
        const auto g = face->GetGlyph(ch);
        EXPECT_LE(g.top, face->GetAscent()) << static_cast<int>(ch);
        EXPECT_LE(g.height - g.top, face->GetDescent()) << static_cast<int>(ch);
    }
}

TEST(FontFace, WidthIsTheSumOfAdvancesWithoutKerning)
{
    auto face = FontFace::OpenFile(kDejaVuSans, Request(16));
    ASSERT_NE(face, nullptr);
    const int a = face->TextWidth(u"A"), v = face->TextWidth(u"V"), t = face->TextWidth(u"T"),
              o = face->TextWidth(u"o");
    EXPECT_GT(a, 0);
    EXPECT_EQ(face->TextWidth(u"AVAV"), 2 * (a + v));
    EXPECT_EQ(face->TextWidth(u"To"), t + o);
    EXPECT_EQ(face->TextWidth(u""), 0);
    // Line breaks and tabs neither draw nor advance.
    EXPECT_EQ(face->TextWidth(u"A\r\nV\t"), a + v);
    // A surrogate pair is one character; a lone surrogate one replacement.
    EXPECT_EQ(face->TextWidth(u"\xD835\xDC00"), face->GetGlyph(0x1D400).advance);
    EXPECT_EQ(face->TextWidth(u"\xD800"), face->GetGlyph(0xFFFD).advance);
    EXPECT_EQ(face->RenderText(u"AV", 5, 0, nullptr, 0, 0), 5 + a + v);
}

TEST(FontFace, RendersGrayscaleCoverageWhereTheGlyphsAre)
{
    auto face = FontFace::OpenFile(kDejaVuSans, Request(16));
    ASSERT_NE(face, nullptr);
    const int w = 40, h = face->GetHeight();
    auto map = Render(*face, u"Ho", w, h);
    // Antialiased: full, partial and empty pixels all occur.
    const auto full = std::count(map.begin(), map.end(), 255);
    const auto partial = std::count_if(map.begin(), map.end(), [](int v) { return v > 0 && v < 255; });
    EXPECT_GT(full, 20);
    EXPECT_GT(partial, 5);
    // The H's stems are vertical: every row between the bar and the cap
    // top has the same coverage profile across the left stem.
    const auto g = face->GetGlyph(U'H');
    const int capTop = face->GetAscent() - g.top;
    auto profile = [&](int y) {
        return std::vector<std::uint8_t>(map.begin() + y * w + 2 + g.left, map.begin() + y * w + 2 + g.left + 3);
    };
    int stemSum = 0;
    for (auto v : profile(capTop + 1))
        stemSum += v;
    EXPECT_GT(stemSum, 255);
    for (int y = capTop + 1; y < capTop + g.height / 2 - 2; ++y)
        EXPECT_EQ(profile(y), profile(capTop + 1)) << y;
    // Nothing to the left of the pen or below the descender line of "Ho".
    auto ink = InkColumns(map, w, h);
    EXPECT_GE(ink.first, 2);
    EXPECT_LT(ink.second, 2 + face->TextWidth(u"Ho") + 1);
    // Text running past the map is cut, never written outside it.
    std::vector<std::uint8_t> small(4 * 4 + 8, 0x5A);
    face->RenderText(u"WWWW", -3, 10, small.data(), 4, 4);
    for (std::size_t i = 16; i < small.size(); ++i)
        EXPECT_EQ(small[i], 0x5A);
}

// A file without a bold face gets its outlines widened; fontconfig finds the
// real bold face where one is installed.
TEST(FontFace, BoldIsSimulatedOnlyWhereTheFaceHasNone)
{
    auto regular = FontFace::OpenFile(kDejaVuSans, Request(16));
    auto bold = FontFace::OpenFile(kDejaVuSans, Request(16, Vorn::Plat::FontWeightBold));
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    EXPECT_FALSE(regular->IsBoldSimulated());
    EXPECT_TRUE(bold->IsBoldSimulated());
    EXPECT_GT(bold->TextWidth(u"Hello"), regular->TextWidth(u"Hello"));
    for (char32_t ch : {U'l', U'H', U'i'}) {
        const auto r = regular->GetGlyph(ch);
        const auto b = bold->GetGlyph(ch);
        int inkR = 0, inkB = 0;
        for (auto v : r.coverage)
            inkR += v;
        for (auto v : b.coverage)
            inkB += v;
        EXPECT_GT(b.width, r.width) << static_cast<int>(ch);
        EXPECT_GT(inkB, inkR + 255 * 8) << static_cast<int>(ch);  // at least a column more of a stem
    }

    FontRequest r = Request(16, Vorn::Plat::FontWeightBold);
    r.faceName = "DejaVu Sans";
    auto matched = FontFace::Open(r);
    ASSERT_NE(matched, nullptr);
    EXPECT_FALSE(matched->IsBoldSimulated());
    EXPECT_NE(matched->GetFilePath().find("Bold"), std::string::npos) << matched->GetFilePath();
}

TEST(FontFace, ItalicSlantsAndUnderlineDrawsBelowTheBaseline)
{
    auto plain = FontFace::OpenFile(kDejaVuSans, Request(20));
    auto italic = FontFace::OpenFile(kDejaVuSans, Request(20, Vorn::Plat::FontWeightNormal, true));
    auto underlined = FontFace::OpenFile(kDejaVuSans, Request(20, Vorn::Plat::FontWeightNormal, false, true));
    ASSERT_TRUE(plain && italic && underlined);
    EXPECT_TRUE(italic->IsItalicSimulated());
    const int w = 30, h = plain->GetHeight();
    // The slanted l's top row sits further right than the upright one's.
    auto topInk = [&](FontFace& f) {
        auto map = Render(f, u"l", w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (map[static_cast<std::size_t>(y) * w + x] > 128)
                    return x;
        return -1;
    };
    EXPECT_GT(topInk(*italic), topInk(*plain));
    // Underline: full rows below the baseline across the advance.
    auto p = Render(*plain, u"ab", w, h);
    auto u = Render(*underlined, u"ab", w, h);
    int extraRows = 0;
    for (int y = plain->GetAscent(); y < h; ++y) {
        bool solid = true;
        for (int x = 2; x < 2 + plain->TextWidth(u"ab"); ++x)
            solid = solid && u[static_cast<std::size_t>(y) * w + x] == 255;
        const bool wasSolid = p[static_cast<std::size_t>(y) * w + 2] == 255;
        extraRows += solid && !wasSolid;
    }
    EXPECT_GE(extraRows, 1);
}

TEST(FontFace, GlyphCacheDoesNotGrowOnRepeatedRendering)
{
    auto face = FontFace::OpenFile(kDejaVuSans, Request(14));
    ASSERT_NE(face, nullptr);
    std::vector<std::uint8_t> map(100 * 20);
    face->RenderText(u"hello world", 0, 14, map.data(), 100, 20);
    const auto count = face->CachedGlyphCount();
    EXPECT_EQ(count, 8u);  // h e l o space w r d
    for (int i = 0; i < 50; ++i)
        face->RenderText(u"hello world", 0, 14, map.data(), 100, 20);
    EXPECT_EQ(face->CachedGlyphCount(), count);
    // Bounded: many distinct characters start the cache over.
    for (char32_t c = 0x4E00; c < 0x4E00 + FontFace::kMaxCachedGlyphs + 10; ++c)
        face->GetGlyph(c);
    EXPECT_LE(face->CachedGlyphCount(), FontFace::kMaxCachedGlyphs);
}

// Faces are made and drawn from several threads at once; each thread's
// results match the ones made on one thread.
TEST(FontFace, ConcurrentCreationAndRenderingUnderTheLock)
{
    auto reference = FontFace::OpenFile(kDejaVuSans, Request(15));
    ASSERT_NE(reference, nullptr);
    const auto expected = Render(*reference, u"Threads", 80, reference->GetHeight());
    auto shared = FontFace::OpenFile(kDejaVuSans, Request(15));
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                FontRequest r = Request(15);
                r.faceName = (i % 2) != 0 ? "Tahoma" : "Arial Unicode MS";
                auto byName = FontFace::Open(r);
                auto byFile = FontFace::OpenFile(kDejaVuSans, Request(15));
                if (!byName || !byFile || byName->TextWidth(u"Threads") <= 0)
                    ++failures[t];
                if (Render(*byFile, u"Threads", 80, byFile->GetHeight()) != expected)
                    ++failures[t];
                // The shared face's glyph cache is filled from all threads.
                if (Render(*shared, u"Threads", 80, shared->GetHeight()) != expected)
                    ++failures[t];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
