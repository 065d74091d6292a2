// Colour-tagged lines and word-wrapped text, laid out with a font of fixed
// advance that records what it is asked to draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

namespace Vorn {
namespace {

// Every character 10 pixels wide; ascent 8, padding 2, height 12, spacing 15.
class FixedFont : public Font {
public:
    struct Draw {
        Graphics* g;
        Image* destination;  // the context's, when it drew
        int x, y;
        std::u16string text;
        Color color;
        Rect clip;
    };
    std::vector<Draw> draws;

    FixedFont()
    {
        ascent = 8;
        ascentPadding = 2;
        height = 12;
        lineSpacingOffset = 3;
    }
    int StringWidth(const std::u16string& text) override { return 10 * static_cast<int>(text.size()); }
    void DrawString(Graphics* g, int x, int y, const std::u16string& text, const Color& color,
                    const Rect& clip) override
    {
        draws.push_back({g, g->destination, x, y, text, color, clip});
    }
    Font* Duplicate() override { return new FixedFont(*this); }

    // What was drawn, empty pieces left out.
    std::vector<Draw> Visible() const
    {
        std::vector<Draw> out;
        for (const Draw& d : draws)
            if (!d.text.empty())
                out.push_back(d);
        return out;
    }
};

const Color kBase(16, 32, 48, 255);
const Color kRed(255, 0, 0, 255);

struct SizedImage : MemoryImage {
    SizedImage() { CreateEmpty(200, 100); }
};

class TaggedTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g.SetFont(&font);
        g.SetColor(kBase);
    }
    SizedImage dest;
    Graphics g{&dest};
    FixedFont font;
};

// ---- Tagged lines -----------------------------------------------------------

TEST_F(TaggedTextTest, TagsSwitchTheColourAndOldclrReturnsToTheBase)
{
    const int w = g.WriteTaggedString(u"A^FF0000xB^oldclrxC", 5, 20, 0, -1, true);
    EXPECT_EQ(w, 30);
    const auto v = font.Visible();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].text, u"A");
    EXPECT_EQ(v[0].x, 5);
    EXPECT_EQ(v[0].y, 20);
    EXPECT_EQ(v[0].color, kBase);
    EXPECT_EQ(v[1].text, u"B");
    EXPECT_EQ(v[1].x, 15);
    EXPECT_EQ(v[1].color, kRed);
    EXPECT_EQ(v[2].text, u"C");
    EXPECT_EQ(v[2].x, 25);
    EXPECT_EQ(v[2].color, kBase);
    EXPECT_EQ(v[2].g, &g);
}

TEST_F(TaggedTextTest, TagValues)
{
    struct Case {
        const char16_t* tag;
        Color expected;
    };
    const Case cases[] = {
        {u"^00ff00x", Color(0, 255, 0)},
        {u"^AbCdEfx", Color(0xAB, 0xCD, 0xEF)},
        {u"^zz12G4x", Color(0, 0x12, 0x04)},  // characters that are not hex digits count as 0
        {u"^orange!", Color(0, 0, 0)},        // "o" but not "oldclr": black
        {u"^oldclr!", kBase},
        {u"^FF0000^", kRed},                   // the eighth character is not examined
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag, c.tag + 8));
        for (int alpha : {255, 100}) {
            font.draws.clear();
            g.SetColor(Color(kBase.red, kBase.green, kBase.blue, alpha));
            EXPECT_EQ(g.WriteTaggedString(std::u16string(u"A") + c.tag + u"B", 0, 0, 0, -1, true), 20);
            const auto v = font.Visible();
            ASSERT_EQ(v.size(), 2u);
            // The alpha is kept; the colour stays as the tag left it.
            const Color want(c.expected.red, c.expected.green, c.expected.blue, alpha);
            EXPECT_EQ(v[1].color, want);
            EXPECT_EQ(g.GetColor(), want);
        }
    }
}

TEST_F(TaggedTextTest, ExplicitBaseColourFeedsOldclr)
{
    g.WriteTaggedString(u"A^FF0000xB^oldclrxC", 0, 0, 0, -1, true, 0, -1, 0x00AABBCC);
    ASSERT_EQ(font.Visible().size(), 3u);
    EXPECT_EQ(font.Visible()[2].color, Color(0xAA, 0xBB, 0xCC));
}

TEST_F(TaggedTextTest, CaretsAndUnfinishedTags)
{
    struct Case {
        const char16_t* text;
        bool tagged;
        std::u16string drawn;  // the visible pieces joined
        int width;
    };
    const Case cases[] = {
        {u"a^^b", true, u"a^b", 30},
        {u"AB^12345", true, u"AB", 20},         // a caret with fewer than seven after it ends the text
        {u"AB^123456", true, u"AB", 20},
        {u"AB^1234567", true, u"AB", 20},       // exactly eight: a complete tag at the end
        {u"AB^", true, u"AB", 20},
        {u"^FF0000xAB", false, u"^FF0000xAB", 100},  // tags off: carets are characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        g.taggedText = c.tagged;
        g.SetColor(kBase);
        font.draws.clear();
        EXPECT_EQ(g.WriteTaggedString(c.text, 0, 0, 0, -1, false), c.width);
        EXPECT_TRUE(font.draws.empty());  // measuring draws nothing
        EXPECT_EQ(g.WriteTaggedString(c.text, 0, 0, 0, -1, true), c.width);
        std::u16string joined;
        for (const auto& d : font.Visible())
            joined += d.text;
        EXPECT_EQ(joined, c.drawn);
        if (!c.tagged) {
            EXPECT_EQ(g.GetColor(), kBase);
        }
    }
}

TEST_F(TaggedTextTest, Justification)
{
    struct Case {
        int justification;
        int width;
        int x;
    };
    // The text is 30 wide; its tag takes no room.
    const Case cases[] = {{0, 100, 35}, {0, 101, 35}, {1, 100, 70}, {-1, 100, 0}, {2, 100, 0}, {0, 20, -5}};
    for (const Case& c : cases) {
        font.draws.clear();
        EXPECT_EQ(g.WriteTaggedString(u"^FF0000xABC", 0, 7, c.width, c.justification, true), 30);
        const auto v = font.Visible();
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].x, c.x) << "justification " << c.justification << " width " << c.width;
    }
}

TEST_F(TaggedTextTest, StartAndLength)
{
    struct Case {
        int start, length;
        std::u16string drawn;
    };
    const Case cases[] = {
        {2, 2, u"CD"}, {2, -1, u"CDEF"}, {2, 100, u"CDEF"}, {6, -1, u""}, {9, 2, u""},
        {-1, 3, u"AB"},  // only the part inside the text counts
        {-3, 2, u""},
        {2, -4, u""},    // a negative length other than -1 selects nothing
    };
    for (const Case& c : cases) {
        font.draws.clear();
        const int w = g.WriteTaggedString(u"ABCDEF", 0, 0, 0, -1, true, c.start, c.length);
        EXPECT_EQ(w, 10 * static_cast<int>(c.drawn.size())) << c.start << "," << c.length;
        std::u16string joined;
        for (const auto& d : font.Visible())
            joined += d.text;
        EXPECT_EQ(joined, c.drawn) << c.start << "," << c.length;
    }

    font.draws.clear();
    EXPECT_EQ(g.WriteTaggedSubstring(3, 6, 4, u"ABCDEF", 0, 0, 0, -1, -1), 20);  // cut to "EF"
    ASSERT_EQ(font.Visible().size(), 1u);
    EXPECT_EQ(font.Visible()[0].text, u"EF");
    EXPECT_EQ(g.WriteTaggedSubstring(2, 6, 6, u"ABCDEF", 0, 0, 0, -1, -1), -1);
    EXPECT_EQ(g.WriteTaggedSubstring(0, 6, 2, u"ABCDEF", 0, 0, 0, -1, -1), -1);
}

// ---- Wrapped text -------------------------------------------------------

struct Line {
    std::u16string text;
    int x, y;
};

std::vector<Line> Lines(const FixedFont& font)
{
    std::vector<Line> out;
    for (const auto& d : font.Visible())
        out.push_back({d.text, d.x, d.y});
    return out;
}

void ExpectLines(const FixedFont& font, const std::vector<Line>& want)
{
    const auto got = Lines(font);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].text, want[i].text) << "line " << i;
        EXPECT_EQ(got[i].x, want[i].x) << "line " << i;
        EXPECT_EQ(got[i].y, want[i].y) << "line " << i;
    }
}

// Baselines from the rectangle's top: 6 (ascent - padding), then every 15.
// The height is the last baseline + 15 + descent 4 - 15.

TEST_F(TaggedTextTest, WrapBreaksAfterTheWordThatFits)
{
    int widest = -1;
    // 45 holds "ABC", the space and one more letter.
    EXPECT_EQ(g.DrawWrappedText(u"ABC DEF", Rect(3, 10, 45, 0), -1, -1, &widest), 25);
    ExpectLines(font, {{u"ABC", 3, 16}, {u"DEF", 3, 31}});
    EXPECT_EQ(widest, 50);  // the measured line, with the letter that overflowed
}

TEST_F(TaggedTextTest, WrapCases)
{
    struct Case {
        const char16_t* text;
        int width;
        std::vector<Line> lines;
        int height;
    };
    const Case cases[] = {
        {u"AB", 100, {{u"AB", 0, 6}}, 10},
        {u"ABCDEFG", 25, {{u"AB", 0, 6}, {u"CD", 0, 21}, {u"EF", 0, 36}, {u"G", 0, 51}}, 55},  // no space: cut
        {u"ABC", 5, {{u"A", 0, 6}, {u"B", 0, 21}, {u"C", 0, 36}}, 40},  // narrower than a letter: one each
        {u"ABC   DEF", 45, {{u"ABC ", 0, 6}, {u"DEF", 0, 21}}, 25},   // spaces after the break are skipped
        {u"AB\nCD", 100, {{u"AB", 0, 6}, {u"CD", 0, 21}}, 25},
        {u"AB\n", 100, {{u"AB", 0, 6}}, 25},                          // a closing newline adds a line
        {u"A\n\nB", 100, {{u"A", 0, 6}, {u"B", 0, 36}}, 40},          // a blank line
        {u"AB\n  CD", 100, {{u"AB", 0, 6}, {u"  CD", 0, 21}}, 25},    // spaces after a newline stay
        {u"A^^B CD", 45, {{u"A^B", 0, 6}, {u"CD", 0, 21}}, 25},       // "^^" measures as one caret
        {u"^FF0000xABC DEF", 45, {{u"ABC", 0, 6}, {u"DEF", 0, 21}}, 25},  // tags take no room
        {u"", 100, {}, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        font.draws.clear();
        g.SetColor(kBase);
        EXPECT_EQ(g.DrawWrappedText(c.text, Rect(0, 0, c.width, 0), -1, -1), c.height);
        ExpectLines(font, c.lines);
    }
}

TEST_F(TaggedTextTest, WrappedTagsCarryAcrossLinesAndTheColourIsRestored)
{
    g.DrawWrappedText(u"^FF0000xABC DEF", Rect(0, 0, 45, 0), -1, -1);
    const auto v = font.Visible();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].color, kRed);
    EXPECT_EQ(v[1].color, kRed);
    EXPECT_EQ(g.GetColor(), kBase);
}

TEST_F(TaggedTextTest, OpaqueWhiteStaysTheBaseColour)
{
    // Packed opaque white is -1, which would read as "the current colour":
    // on the second line that is the red left by the first.
    g.SetColor(Color::White);
    g.DrawWrappedText(u"A^FF0000xB C^oldclrxD", Rect(0, 0, 25, 0), -1, -1);
    const auto v = font.Visible();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].color, Color::White);
    EXPECT_EQ(v[1].color, kRed);
    EXPECT_EQ(v[2].text, u"C");
    EXPECT_EQ(v[2].color, kRed);
    EXPECT_EQ(v[3].color, Color::White);
    EXPECT_EQ(g.GetColor(), Color::White);
}

TEST_F(TaggedTextTest, WrappedLinesOutsideTheClipBandAreSkippedButCounted)
{
    // Lines at baselines 6, 21, 36, 51.
    const std::u16string text = u"AAA BBB CCC DDD";
    g.SetClipRect(0, 15, 200, 85);  // first baseline above the clip's top
    EXPECT_EQ(g.DrawWrappedText(text, Rect(0, 0, 35, 0), -1, -1), 55);
    ExpectLines(font, {{u"BBB", 0, 21}, {u"CCC", 0, 36}, {u"DDD", 0, 51}});

    font.draws.clear();
    g.SetClipRect(0, 0, 200, 10);  // band ends at 10 + 15: the third line is below it; the last is always drawn
    EXPECT_EQ(g.DrawWrappedText(text, Rect(0, 0, 35, 0), -1, -1), 55);
    ExpectLines(font, {{u"AAA", 0, 6}, {u"BBB", 0, 21}, {u"DDD", 0, 51}});

    // The test uses the translated baseline.
    font.draws.clear();
    g.SetClipRect(0, 0, 200, 100);
    g.Translate(0, -25);
    g.DrawWrappedText(text, Rect(0, 0, 35, 0), -1, -1);
    ExpectLines(font, {{u"CCC", 0, 36}, {u"DDD", 0, 51}});
}

TEST_F(TaggedTextTest, WrappedJustificationAndLineSpacing)
{
    g.DrawWrappedText(u"AB CDEF", Rect(5, 0, 45, 0), 20, 1);
    ExpectLines(font, {{u"AB", 30, 6}, {u"CDEF", 10, 26}});
    font.draws.clear();
    g.DrawWrappedText(u"AB CDEF", Rect(5, 0, 45, 0), -1, 0);
    ExpectLines(font, {{u"AB", 17, 6}, {u"CDEF", 7, 21}});
}

TEST_F(TaggedTextTest, WrappedAtPutsTheFirstBaselineAtY)
{
    int widest = 0;
    EXPECT_EQ(g.DrawWrappedTextAt(u"AB CD", 7, 50, 25, -1, -1, &widest), 25);
    ExpectLines(font, {{u"AB", 7, 50}, {u"CD", 7, 65}});
    EXPECT_EQ(widest, 30);
}

TEST_F(TaggedTextTest, MeasureWrappedTextHeightDrawsNothingIntoTheContext)
{
    g.SetColor(kRed);
    EXPECT_EQ(Graphics::MeasureWrappedTextHeight(g, 100, u"AB", -1), 6 + 4);  // ascent - padding + descent
    EXPECT_EQ(Graphics::MeasureWrappedTextHeight(g, 45, u"ABC DEF", -1), 25);
    EXPECT_EQ(Graphics::MeasureWrappedTextHeight(g, 45, u"ABC DEF", 30), 6 + 30 + 4);
    for (const auto& d : font.draws)
        EXPECT_EQ(d.destination, &Image::Empty());
    EXPECT_EQ(g.GetColor(), kRed);
}

TEST_F(TaggedTextTest, WithoutAFontNothingIsLaidOut)
{
    Graphics bare(&dest);
    int widest = 7;
    EXPECT_EQ(bare.WriteTaggedString(u"AB^FF0000xC", 0, 0, 100, 0, true), 0);
    EXPECT_EQ(bare.DrawWrappedText(u"AB CD", Rect(0, 0, 10, 0), -1, -1, &widest), 0);
    EXPECT_EQ(widest, 0);
    EXPECT_EQ(bare.DrawWrappedTextAt(u"AB", 0, 0, 10, -1, -1), 0);
    EXPECT_EQ(Graphics::MeasureWrappedTextHeight(bare, 10, u"AB", -1), 0);
    EXPECT_EQ(bare.GetColor(), Color(0, 0, 0, 255));
}

}  // namespace
}  // namespace Vorn
