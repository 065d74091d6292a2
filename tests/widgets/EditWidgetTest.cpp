// The edit field through the manager's key and pointer entries: undo runs,
// which characters go in (typed word characters, pasted drawable ones,
// never control characters),
// selection and word moves, clipboard copy and paste (UTF-8, masked,
// limited), double-click word selection, limits, scrolling in fields too
// narrow for a glyph, refused edits, the blink and the invalidation depth.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/SysFont.h"
#include "tests/widgets/ControlTestSupport.h"
#include "widgets/EditWidget.h"

namespace {

using Vorn::EditWidget;
using VornTest::Calls;

constexpr int kShift = 16;
constexpr int kCtrl = 17;
constexpr int kBack = 8;
constexpr int kEnter = 13;
constexpr int kHome = 36;
constexpr int kEnd = 35;
constexpr int kLeft = 37;
constexpr int kRight = 39;
constexpr int kDelete = 46;

class EditTest : public VornTest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        edit.SetTextFont(font.get(), nullptr);
        edit.SetBounds(10, 10, 200, 24);
        mgr.AttachChild(&edit);
        mgr.FocusWidget(&edit);
        cw = font->StringWidth(u"a");
    }
    void Type(const std::u16string& text)
    {
        for (char16_t c : text)
            mgr.CharTyped(c);
    }
    void Key(int code, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            mgr.KeyPressed(code);
            mgr.KeyReleased(code);
        }
    }
    // Ctrl with a letter: the letter key and the control character it types.
    void Ctrl(char16_t letter)
    {
        mgr.KeyPressed(kCtrl);
        mgr.KeyPressed(letter);
        mgr.CharTyped(static_cast<char16_t>(letter - u'A' + 1));
        mgr.KeyReleased(letter);
        mgr.KeyReleased(kCtrl);
    }
    void Shifted(int code, int times = 1)
    {
        mgr.KeyPressed(kShift);
        Key(code, times);
        mgr.KeyReleased(kShift);
    }
    // The manager's x of the middle of character i (no scrolling).
    int CharX(int i) const { return 10 + 4 + i * cw + cw / 2; }

    std::unique_ptr<Vorn::SysFont> font = Vorn::SysFont::FromFile(VornTest::kDejaVuSansMono, 10);
    EditWidget edit{4, &log};
    int cw = 0;
};

TEST_F(EditTest, UndoTakesBackOneRunOfTypingAndASecondUndoRedoes)
{
    Type(u"ab");
    Ctrl(u'Z');
    EXPECT_EQ(edit.text, u"");
    EXPECT_EQ(edit.cursor, 0);
    Ctrl(u'Z');
    EXPECT_EQ(edit.text, u"ab");
    EXPECT_EQ(edit.cursor, 2);

    edit.ReplaceText(u"", true);
    Type(u"a");
    Key(kHome);
    Type(u"b");  // does not continue the first run
    EXPECT_EQ(edit.text, u"ba");
    Ctrl(u'Z');
    EXPECT_EQ(edit.text, u"a");

    edit.ReplaceText(u"abc", true);
    Key(kEnd);
    Key(kBack, 2);
    EXPECT_EQ(edit.text, u"a");
    Ctrl(u'Z');
    EXPECT_EQ(edit.text, u"abc");
    Key(kHome);
    Key(kDelete, 2);
    EXPECT_EQ(edit.text, u"c");
    Ctrl(u'Z');
    EXPECT_EQ(edit.text, u"abc");
}

class WideOpenEdit : public EditWidget {
public:
    using EditWidget::EditWidget;
    bool IsWordChar(char16_t) override { return true; }
};

TEST_F(EditTest, OnlyWordCharactersAreTypedAndNeverControlCharacters)
{
    struct Case {
        char16_t c;
        bool typed;
    } cases[] = {
        {u'a', true},    {u'Z', true},     {u'_', true},     {u'\u0416', true}, {u'\u044F', true},
        {u'1', false},   {u' ', false},    {u'.', false},    {u'-', false},     {u'\u0451', false},
        {u'\t', false},  {0x7F, false},    {0x85, false},    {0x9F, false},     {0xA0, false},
    };
    for (const Case& c : cases) {
        edit.ReplaceText(u"", true);
        Type(std::u16string(1, c.c));
        EXPECT_EQ(edit.text.size(), c.typed ? 1u : 0u) << static_cast<int>(c.c);
    }

    // A field that takes every printable character still refuses control characters.
    WideOpenEdit open(5, nullptr);
    open.SetTextFont(font.get(), nullptr);
    open.SetBounds(10, 50, 200, 24);
    mgr.AttachChild(&open);
    mgr.FocusWidget(&open);
    Type(u"1 .\t\u001F\u007F\u0080\u009F\u00A0x");
    EXPECT_EQ(open.text, u"1 .\u00A0x");
    app.clipboard = "a\tb\x7f\xc2\x85" "c\r\nd";
    Ctrl(u'V');
    EXPECT_EQ(open.text, u"1 .\u00A0xabc");
    open.ReplaceText(u"p\nq\u0007r", true);
    EXPECT_EQ(open.text, u"pqr");
}

TEST_F(EditTest, ShiftSelectsAndArrowsCollapseOrMoveByWords)
{
    edit.ReplaceText(u"abcd", true);
    Key(kHome);
    Key(kRight, 3);
    Shifted(kLeft, 2);
    EXPECT_EQ(edit.hilite, 3);
    EXPECT_EQ(edit.cursor, 1);
    Key(kLeft);
    EXPECT_EQ(edit.cursor, 1);
    EXPECT_EQ(edit.hilite, -1);
    Shifted(kRight, 2);
    Key(kRight);  // collapses to the right end
    EXPECT_EQ(edit.cursor, 3);
    EXPECT_EQ(edit.hilite, -1);

    edit.ReplaceText(u"ab  cd_e f", true);
    struct Case {
        int from, key, to;
    } cases[] = {{0, kRight, 4}, {4, kRight, 9}, {9, kRight, 10}, {10, kLeft, 9},
                 {9, kLeft, 4},  {5, kLeft, 4},  {4, kLeft, 0},   {0, kLeft, 0}};
    for (const Case& c : cases) {
        edit.cursor = c.from;
        edit.hilite = -1;
        mgr.KeyPressed(kCtrl);
        Key(c.key);
        mgr.KeyReleased(kCtrl);
        EXPECT_EQ(edit.cursor, c.to) << c.from << " " << c.key;
    }
}

// A character past U+FFFF is two UTF-16 units, typed as two: it goes in,
// out and under the cursor whole, and a limit keeps it or drops it whole.
TEST_F(EditTest, ACharacterPastTheBasicPlaneIsNeverSplit)
{
    const std::u16string smile = u"\U0001F600";
    WideOpenEdit open(5, &log);
    open.SetTextFont(font.get(), nullptr);
    open.SetBounds(10, 50, 200, 24);
    mgr.AttachChild(&open);
    mgr.FocusWidget(&open);

    Type(u"a" + smile + u"b");
    EXPECT_EQ(open.text, u"a" + smile + u"b");
    EXPECT_EQ(open.cursor, 4);
    Key(kLeft, 2);
    EXPECT_EQ(open.cursor, 1);
    Key(kRight);
    EXPECT_EQ(open.cursor, 3);
    Key(kBack);
    EXPECT_EQ(open.text, u"ab");
    Ctrl(u'Z');
    EXPECT_EQ(open.text, u"a" + smile + u"b");
    Key(kHome);
    Key(kRight);
    Key(kDelete);
    EXPECT_EQ(open.text, u"ab");
    // Half of one alone is no character.
    open.ReplaceText(u"", true);
    Type(u"\xD83D" u"x" u"\xDE00" u"y");
    EXPECT_EQ(open.text, u"xy");

    // The limits: in units, the character kept or dropped whole.
    struct Case {
        std::u16string typed;
        int maxChars;
        std::u16string text;
    } cases[] = {
        {u"ab" + smile, 3, u"ab"},
        {u"ab" + smile, 4, u"ab" + smile},
        {smile + u"abc", 3, smile + u"a"},
    };
    for (const Case& c : cases) {
        open.maxChars = c.maxChars;
        open.ReplaceText(u"", true);
        Type(c.typed);
        EXPECT_EQ(open.text, c.text) << c.maxChars;
        EXPECT_LE(open.cursor, static_cast<int>(open.text.size()));
    }
    open.maxChars = 3;
    open.ReplaceText(u"", true);
    app.clipboard = "ab\xF0\x9F\x98\x80";
    Ctrl(u'V');
    EXPECT_EQ(open.text, u"ab");
    open.maxChars = -1;
    const int smileWidth = font->StringWidth(smile);
    ASSERT_GT(smileWidth, 0);
    open.maxPixels = 2 * cw + smileWidth - 1;
    open.ReplaceText(u"", true);
    Ctrl(u'V');
    EXPECT_EQ(open.text, u"ab");
    open.maxPixels = -1;
    open.ReplaceText(u"", true);
    Ctrl(u'V');
    EXPECT_EQ(open.text, u"ab" + smile);
}

TEST_F(EditTest, CopyAndCutTakeTheShownTextAndPasteDecodesUtf8)
{
    edit.maskChar = u'*';
    edit.ReplaceText(u"abc", true);  // all selected
    Ctrl(u'C');
    EXPECT_EQ(app.copied, (std::vector<std::string>{"***"}));
    EXPECT_EQ(edit.text, u"abc");
    Ctrl(u'X');
    EXPECT_EQ(edit.text, u"");
    Ctrl(u'Z');
    EXPECT_EQ(edit.text, u"abc");
    edit.maskChar = 0;
    Key(kEnd);
    Ctrl(u'C');  // nothing selected: nothing copied
    EXPECT_EQ(app.copied.size(), 2u);

    struct Case {
        const char* clipboard;
        int maxChars;
        std::u16string result;
    } cases[] = {
        {"\xd0\x96\xd1\x83\xd0\xba_a1 b\nxyz", -1, u"\u0416\u0443\u043A_a1 b"},
        // Digits, spaces and punctuation are pasted though they are not typed.
        {"Ann 2", -1, u"Ann 2"},
        {"o'Neil-3.x!", -1, u"o'Neil-3.x!"},
        {"a\tb\x7f" "c", -1, u"abc"},  // control characters still are not
        {"abcdef", 3, u"abc"},
        {"ab\xff\xfe" "cd", -1, u"abcd"},  // malformed bytes are no characters
        {"\r\nab", -1, u""},
        {"", -1, u"x"},  // nothing to paste: the selection stays
        {"q", -5, u"q"},  // a limit below zero is none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard);
        edit.maxChars = c.maxChars;
        edit.ReplaceText(u"x", true);  // selected, so a paste replaces it
        app.clipboard = c.clipboard;
        Ctrl(u'V');
        EXPECT_EQ(edit.text, c.result);
    }

    log.acceptChar = [](char16_t ch) { return ch != u'b'; };
    edit.ReplaceText(u"", true);
    app.clipboard = "abc";
    Ctrl(u'V');
    EXPECT_EQ(edit.text, u"ac");
    EXPECT_EQ(edit.cursor, 2);
}

TEST_F(EditTest, ReplaceTextSelectsAllAndTypingReplacesTheSelection)
{
    edit.ReplaceText(u"name", false);
    EXPECT_EQ(edit.cursor, 4);
    EXPECT_EQ(edit.hilite, 0);
    Type(u"x");
    EXPECT_EQ(edit.text, u"x");
    Ctrl(u'Z');
    EXPECT_EQ(edit.text, u"name");
}

TEST_F(EditTest, DoubleClickSelectsTheWordUnderTheRelease)
{
    edit.ReplaceText(u"alpha beta", true);
    mgr.PointerMotion(CharX(7), 20);
    EXPECT_EQ(app.LastCursor(), Vorn::CursorKind::Text);
    mgr.PointerDown(CharX(7), 20, 2);
    EXPECT_EQ(edit.hilite, 6);
    EXPECT_EQ(edit.cursor, 10);
    mgr.PointerUp(CharX(7), 20, 2);
    EXPECT_EQ(edit.hilite, 6);
    EXPECT_EQ(edit.cursor, 10);

    mgr.PointerDown(CharX(8), 20, 2);
    mgr.PointerMotion(CharX(2), 20);
    mgr.PointerUp(CharX(2), 20, 2);
    EXPECT_EQ(edit.hilite, 0);
    EXPECT_EQ(edit.cursor, 5);

    // A single press and a drag select from the press to the pointer.
    mgr.PointerDown(CharX(1), 20, 1);
    mgr.PointerMotion(CharX(3) + cw / 2 + 1, 20);
    mgr.PointerUp(CharX(3) + cw / 2 + 1, 20, 1);
    EXPECT_EQ(edit.hilite, 1);
    EXPECT_EQ(edit.cursor, 4);
    mgr.PointerMotion(300, 200);
    EXPECT_EQ(app.LastCursor(), Vorn::CursorKind::Arrow);
}

TEST_F(EditTest, PixelLimitsCutTheTextWithTheMeasuringFont)
{
    edit.maxPixels = 3 * cw;
    Type(u"abcd");
    EXPECT_EQ(edit.text, u"abc");

    // A measuring font twice as large allows half as much.
    auto big = Vorn::SysFont::FromFile(VornTest::kDejaVuSansMono, 20);
    edit.SetTextFont(font.get(), big.get());
    edit.ReplaceText(u"", true);
    edit.maxPixels = 3 * big->StringWidth(u"a");
    Type(u"abcd");
    EXPECT_EQ(edit.text, u"abc");
    edit.widthCheckFonts[0].limit = big->StringWidth(u"a");
    Type(u"e");
    EXPECT_EQ(edit.text, u"a");
    edit.maxPixels = 0;
    edit.widthCheckFonts[0].limit = -1;
    Type(u"bcdefg");
    EXPECT_EQ(edit.text, u"abcdefg");

    // Replacing the fonts with the field's own, or with none, is safe.
    edit.SetTextFont(edit.font.get(), edit.widthCheckFonts[0].font.get());
    EXPECT_EQ(edit.TextFont().StringWidth(u"ab"), 2 * cw);
    edit.SetTextFont(nullptr, nullptr);
    EXPECT_GT(edit.TextFont().StringWidth(u"ab"), 0);  // the default font
}

TEST_F(EditTest, FieldsNarrowerThanAGlyphStillScrollAndPaint)
{
    for (int w : {12, 5, 0}) {
        SCOPED_TRACE(w);
        edit.SetBounds(10, 10, w, 24);
        edit.ReplaceText(u"", true);
        Type(u"WWW");
        EXPECT_EQ(edit.text, u"WWW");
        EXPECT_LE(edit.firstVisible, 2);
        Key(kHome);
        EXPECT_EQ(edit.firstVisible, 0);
        Shifted(kEnd);
        PaintAll();
    }
    // Wide enough for a few characters: the start scrolls out of view and back.
    edit.SetBounds(10, 10, 8 + 5 * cw, 24);
    edit.ReplaceText(u"", true);
    Type(u"abcdefghijkl");
    EXPECT_GT(edit.firstVisible, 0);
    EXPECT_LE(edit.firstVisible, edit.cursor);
    Key(kHome);
    EXPECT_EQ(edit.firstVisible, 0);
}

TEST_F(EditTest, RefusedEditsLeaveTheFieldAsItWas)
{
    edit.SetBounds(10, 10, 8 + 5 * cw, 24);
    Type(u"abcdefghijkl");
    Shifted(kLeft, 2);
    const int first = edit.firstVisible;
    ASSERT_GT(first, 0);
    log.acceptText = [](const std::u16string&) { return false; };
    Key(kHome);
    Type(u"x");
    Key(kBack);
    Ctrl(u'Z');
    EXPECT_EQ(edit.text, u"abcdefghijkl");
    EXPECT_EQ(edit.cursor, 10);
    EXPECT_EQ(edit.hilite, 12);
    EXPECT_EQ(edit.firstVisible, first);
    log.acceptText = nullptr;
    Ctrl(u'Z');  // the undo state kept through the refusals
    EXPECT_EQ(edit.text, u"");
}

TEST_F(EditTest, LetterKeysSkipTheKeyFilterAndEnterCommits)
{
    // A to Y skip the filter; Z and the keys beside the letters do not.
    for (int code : {65, 77, 89, 90, 64, 91, kLeft, kEnter})
        mgr.KeyPressed(code);
    EXPECT_EQ(log.Take(), (Calls{"AcceptKey 4 90", "AcceptKey 4 64", "AcceptKey 4 91", "AcceptKey 4 37",
                                 "AcceptKey 4 13", "TextCommitted 4"}));
    edit.ReplaceText(u"ab", true);
    Key(kEnd);
    log.acceptKey = [](int code) { return code != kBack; };
    Key(kBack);
    EXPECT_EQ(edit.text, u"ab");
}

TEST_F(EditTest, CaretBlinksWhileFocusedAndTranslucentBackgroundRepaintsBehind)
{
    EXPECT_TRUE(edit.cursorVisible);
    Ticks(40);
    EXPECT_TRUE(edit.cursorVisible);
    Ticks(1);
    EXPECT_FALSE(edit.cursorVisible);
    Ticks(41);
    EXPECT_TRUE(edit.cursorVisible);
    mgr.FocusWidget(nullptr);
    EXPECT_FALSE(edit.cursorVisible);
    Ticks(100);
    EXPECT_FALSE(edit.cursorVisible);

    Vorn::Widget behind;
    behind.SetBounds(0, 0, 100, 100);
    mgr.AttachChild(&behind);
    mgr.LowerToBottom(&behind);
    for (int alpha : {255, 128}) {
        edit.SetPaletteEntry(0, Vorn::Color(255, 255, 255, alpha));
        PaintAll();
        edit.Invalidate();
        EXPECT_EQ(behind.dirty, alpha != 255) << alpha;
    }
}

TEST_F(EditTest, FocusedSelectionIsAFilledBand)
{
    edit.SetPaletteEntry(3, Vorn::Color(255, 0, 0));
    edit.ReplaceText(u"abc", true);
    auto redPixels = [this] {
        int count = 0;
        for (int y = 10; y < 34; ++y)
            for (int x = 10; x < 210; ++x)
                count += (Pixel(x, y) & 0xFFFFFF) == 0xFF0000 ? 1 : 0;
        return count;
    };
    PaintAll();
    EXPECT_GT(redPixels(), cw * font->GetHeight());
    EXPECT_LE(redPixels(), 3 * cw * font->GetHeight());
    mgr.FocusWidget(nullptr);
    PaintAll();
    EXPECT_EQ(redPixels(), 0);
}

}  // namespace
