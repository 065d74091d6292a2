// Word splitting, wrapping and justified drawing with a fixed-width test
// font (10 pixels a character), and the tool-tip background strip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/services/GameServicesHost.h"
#include "game/services/JustifiedLine.h"
#include "game/services/TextLayout.h"
#include "game/services/UIScale.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace {

using namespace Vorn;
using Lines = std::vector<std::u16string>;

// Every character 10 pixels wide; draws are written down.
class FixedFont : public Font {
public:
    // One DrawString call: its text and its position.
    struct Draw {
        std::u16string text;
        int x;
        int y;
        // The defaulted comparison lets whole draw lists be compared.
        bool operator==(const Draw&) const = default;
    };
    std::vector<Draw> draws;

    // Counts UTF-16 code units, e.g. "aa " is 30 pixels.
    int StringWidth(const std::u16string& text) override { return 10 * static_cast<int>(text.size()); }
    void DrawString(Graphics*, int x, int y, const std::u16string& text, const Color&, const Rect&) override
    {
        draws.push_back({text, x, y});
    }
    // The copy carries over the draws recorded so far.
    Font* Duplicate() override { return new FixedFont(*this); }
};

TEST(TextLayoutTest, WordsAndNextWords)
{
    const struct {
        const char16_t* text;
        Lines words;
    } splits[] = {
        {u"a b", {u"a", u"b"}},  {u"a   b", {u"a", u"b"}}, {u" a", {u"", u"a"}},
        {u"  a", {u"", u"a"}},   {u"a ", {u"a"}},          {u"", {}},
        {u"ab\ncd e", {u"ab\ncd", u"e"}},
    };
    // A run of spaces is one separator. A leading space gives an empty first word, a trailing
    // space adds no word, and a newline does not split a word.
    for (const auto& c : splits) {
        Lines words;
        SplitWords(c.text, words);
        EXPECT_EQ(words, c.words) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    // Stops at the first space, or takes the whole text when there is none.
    EXPECT_EQ(FirstWord(u"1051 Start"), u"1051");
    EXPECT_EQ(FirstWord(u"1051"), u"1051");

    const struct {
        const char16_t* text;
        size_t start;
        const char16_t* word;
    } next[] = {
        {u"ab cd", 0, u"ab"},    {u"ab cd", 2, u"cd"},      {u"ab  cd", 2, u"  cd"}, {u"ab   cd", 3, u"  cd"},
        {u"ab\ncd", 0, u"ab\n"}, {u"ab \ncd", 2, u"\n"},    {u"ab ", 2, u""},        {u"ab", 2, u""},
        {u"ab", 7, u""},
    };
    // A single space before the word is dropped, but a run of several is kept. A newline ends the
    // word and is included. A start at or past the end gives an empty string.
    for (const auto& c : next)
        EXPECT_EQ(NextWord(c.text, c.start), c.word) << c.start;
}

TEST(TextLayoutTest, WrappingAgainstTheWidth)
{
    FixedFont font;
    const struct {
        const char16_t* text;
        int width;
        Lines lines;
    } cases[] = {
        {u"aa bb cc dd", 50, {u"aa bb ", u"cc dd "}},
        {u"aa bb cc dd", 49, {u"aa ", u"bb ", u"cc ", u"dd "}},
        {u"aa bb cc dd", 1000, {u"aa bb cc dd "}},
        {u"aa\nbb cc", 100, {u"aa\n", u"bb cc "}},
        {u"aa  bb", 100, {u"aa  bb "}},
        // A word wider than the line stands alone and the text goes on.
        {u"a verylongword b", 50, {u"a ", u"verylongword", u"b "}},
        {u"enormousword", 50, {u"enormousword"}},
        {u"", 50, {}},
        // A last single space after a paragraph end takes nothing.
        {u"aa\n ", 100, {u"aa\n"}},
    };
    // A trailing space is not measured: "aa bb" is 50 pixels and fits width 50 but not 49. Lines
    // keep a trailing space, except a lone over-wide word and a line ending in a newline.
    for (const auto& c : cases)
        EXPECT_EQ(WrapLines(c.text, &font, c.width), c.lines) << c.width;
}

TEST(TextLayoutTest, JustifiedParagraphs)
{
    FixedFont font;
    Graphics g;
    // The first line is stretched so that its last word ends at x + 80; the
    // last line is drawn as it is.
    EXPECT_EQ(DrawTextInRect(&g, u"aa b cc dd ee", 10, 20, 15, 80, &font), 2);
    // The call leaves the given font set on the graphics.
    EXPECT_EQ(g.GetFont(), &font);
    // Worked case: the words aa, b and cc measure 50. That leaves 30 over two gaps of 15, so aa is
    // at 10, b at 10 + 20 + 15 = 45 and cc at 70. The next line is 15 lower at y 35.
    EXPECT_EQ(font.draws,
              (std::vector<FixedFont::Draw>{{u"aa ", 10, 20}, {u"b ", 45, 20}, {u"cc", 70, 20}, {u"dd ee ", 10, 35}}));

    // A line break ends a paragraph: the line before it is not stretched.
    font.draws.clear();
    EXPECT_EQ(DrawTextInRect(&g, u"aa bb\ncc d ee ff", 0, 0, 10, 80, &font), 3);
    // The middle line cc, d, ee measures 50 and is stretched to 80, putting the words at 0, 35 and
    // 60.
    EXPECT_EQ(font.draws, (std::vector<FixedFont::Draw>{{u"aa bb ", 0, 0},
                                                         {u"cc ", 0, 10},
                                                         {u"d ", 35, 10},
                                                         {u"ee", 60, 10},
                                                         {u"ff ", 0, 20}}));

    // Measuring only; an over-wide word is one line of its own.
    font.draws.clear();
    // Passing null graphics only counts the lines.
    EXPECT_EQ(DrawTextInRect(nullptr, u"a verylongword b", 0, 0, 10, 50, &font), 3);
    EXPECT_TRUE(font.draws.empty());

    // The newline becomes a space in mText. The words are 50 and 30 pixels wide, so the single gap
    // is 100 - 80 = 20.
    JustifiedLine runs(u"  aa  bb\n", &font, 100);
    EXPECT_TRUE(runs.mParagraphEnd);
    EXPECT_EQ(runs.mText, u"  aa  bb ");
    EXPECT_EQ(runs.mWords, (Lines{u"  aa ", u" bb"}));
    EXPECT_EQ(runs.mWordsWidth, 80);
    EXPECT_EQ(runs.mGap, 20.0f);
}

// Stretched draws are written down instead of drawn.
class DrawLog : public Image {
public:
    // One BlitStretched call: the source image and where it was drawn.
    struct Draw {
        Image* image;
        Rect rect;
    };
    std::vector<Draw> draws;
    DrawLog()
    {
        // A 4000 by 1000 surface, wider than any strip the cases draw.
        mWidth = 4000;
        mHeight = 1000;
    }
    void BlitStretched(Image* src, const Rect& destRect, const Rect&, const Rect&, const Color&, DrawMode,
                       bool) override
    {
        draws.push_back({src, destRect});
    }
};

class TipsHost : public GameServicesHost {
public:
    // All three pieces are 28 high. The left piece is 10 wide, the centre 20 and the right 12.
    TipsHost()
    {
        for (Image* image : {&left, &centre, &right})
            image->mHeight = 28;
        left.mWidth = 10;
        centre.mWidth = 20;
        right.mWidth = 12;
    }
    Image* GetResourceImage(std::string_view id) override
    {
        if (id == "IMAGE_TIPS_BACK_LEFT")
            return &left;
        if (id == "IMAGE_TIPS_BACK_CENTER")
            return missingCentre ? nullptr : &centre;
        if (id == "IMAGE_TIPS_BACK_RIGHT")
            return &right;
        return nullptr;
    }
    Image left, centre, right;
    bool missingCentre = false;
};

TEST(TextLayoutTest, TipsBackgroundFillsTheWidth)
{
    TipsHost host;
    const struct {
        float scale;
        int width;
        std::vector<int> xs;  // left, centre pieces, right
        int y;
        int height;
    } cases[] = {
        {1.0f, 22, {5, 15}, 7, 28},          // exactly left + right: no centre piece
        {1.0f, 23, {5, 15, 35}, 7, 28},      // one pixel more takes a whole piece
        {1.0f, 62, {5, 15, 35, 55}, 7, 28},  // 40 / 20: two pieces
        {0.5f, 40, {2, 7, 17, 27, 37}, 3, 14},
    };
    // Worked case at scale 1 and width 23: the left piece is at x 5, leaving 23 - 22 = 1 pixel,
    // which takes one whole 20-pixel centre piece at 15, so the right piece lands at 35. At scale
    // 0.5 the position and the pieces shrink, but the width of 40 does not: 40 - 5 - 6 = 29 needs
    // three 10-pixel pieces.
    for (const auto& c : cases) {
        SetUIScale(c.scale);
        DrawLog screen;
        Graphics g(&screen);
        DrawTipsBack(&g, host, c.width, 5, 7);
        // Reset before the assertions, so a failed ASSERT cannot leave a scale of 0.5 behind for
        // later tests.
        SetUIScale(1.0f);
        ASSERT_EQ(screen.draws.size(), c.xs.size()) << c.width;
        for (size_t i = 0; i < c.xs.size(); ++i) {
            const Image* expected = i == 0 ? &host.left : i + 1 == c.xs.size() ? &host.right : &host.centre;
            EXPECT_EQ(screen.draws[i].image, expected) << c.width << " " << i;
            EXPECT_EQ(screen.draws[i].rect.x, c.xs[i]) << c.width << " " << i;
            EXPECT_EQ(screen.draws[i].rect.y, c.y) << c.width;
            EXPECT_EQ(screen.draws[i].rect.height, c.height) << c.width;
            // Each piece is drawn at its own width times the scale, truncated, e.g. 12 * 0.5 = 6.
            EXPECT_EQ(screen.draws[i].rect.width, static_cast<int>(expected->mWidth * c.scale)) << c.width;
        }
    }
    host.missingCentre = true;
    DrawLog screen;
    Graphics g(&screen);
    // Without a centre piece nothing is drawn, not even the left and right pieces.
    DrawTipsBack(&g, host, 100, 0, 0);
    EXPECT_TRUE(screen.draws.empty());
}

}  // namespace
