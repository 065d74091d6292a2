// The widget base: colour table, bounds and visibility with what they
// repaint, enabling under a still pointer, the press code split, TAB focus
// order and the digit helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "tests/widgets/WidgetProbe.h"
#include "widgets/WidgetManager.h"

namespace {

using Vorn::Color;
using Vorn::WidgetManager;
using VornTest::EventLog;
using VornTest::Probe;
using VornTest::Take;

TEST(WidgetPalette, EntriesGrowWithOpaqueBlackAndLookupsOutsideNeverFail)
{
    Probe w(nullptr, "w");
    const Color c(10, 20, 30, 40);
    w.SetPaletteEntry(5, c);
    ASSERT_EQ(w.colors.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w.PaletteEntry(i), Color(0, 0, 0, 255)) << i;
    EXPECT_EQ(w.PaletteEntry(5), c);
    EXPECT_EQ(w.PaletteEntry(6), Color(0, 0, 0, 255));
    EXPECT_EQ(w.PaletteEntry(-1), Color(0, 0, 0, 255));
    EXPECT_EQ(w.PaletteEntryOr(9, Color(1, 2, 3)), Color(1, 2, 3));
    EXPECT_EQ(w.PaletteEntryOr(5, Color(1, 2, 3)), c);

    const int rgb[2][3] = {{1, 2, 3}, {4, 5, 6}};
    w.SetPaletteRgb(rgb, 2);
    EXPECT_EQ(w.colors, (std::vector<Color>{Color(1, 2, 3, 255), Color(4, 5, 6, 255)}));
    const int rgba[1][4] = {{7, 8, 9, 10}};
    w.SetPalette(rgba, 1);
    EXPECT_EQ(w.colors, (std::vector<Color>{Color(7, 8, 9, 10)}));
}

// Three stacked top-level widgets: what each change marks for repainting.
class WidgetRepaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        mgr.width = 200;
        mgr.height = 200;
        mgr.AttachChild(&below);
        mgr.AttachChild(&middle);
        mgr.AttachChild(&above);
        VornTest::ClearDirty(mgr);
    }
    WidgetManager mgr{nullptr};
    Probe below{nullptr, "below", 0, 0, 100, 100};
    Probe middle{nullptr, "middle", 20, 20, 30, 30};
    Probe above{nullptr, "above", 40, 40, 30, 30};
};

TEST_F(WidgetRepaint, SameBoundsChangeNothing)
{
    middle.SetBounds(20, 20, 30, 30);
    EXPECT_FALSE(middle.dirty || below.dirty || above.dirty || mgr.dirty);
}

TEST_F(WidgetRepaint, HidingRepaintsBelowShowingOnlyItselfAndAbove)
{
    middle.SetShown(false);
    EXPECT_TRUE(below.dirty);
    EXPECT_TRUE(above.dirty);
    mgr.PaintDirty();
    EXPECT_FALSE(middle.dirty);  // hidden: nothing of it waits to be painted

    middle.SetShown(true);
    EXPECT_TRUE(middle.dirty);
    EXPECT_TRUE(above.dirty);
    EXPECT_FALSE(below.dirty);
}

TEST_F(WidgetRepaint, MovingUnderAnotherWidgetRepaintsIt)
{
    Probe far{nullptr, "far", 150, 150, 20, 20};
    mgr.AttachChild(&far);
    VornTest::ClearDirty(mgr);
    middle.MoveTo(160, 160);  // now under "far", which must be painted again over it
    EXPECT_TRUE(middle.dirty);
    EXPECT_TRUE(far.dirty);
    EXPECT_TRUE(below.dirty);  // what lay below the old place
    EXPECT_EQ(middle.GetBounds(), Vorn::Rect(160, 160, 30, 30));
}

TEST_F(WidgetRepaint, ShowingANestedWidgetRepaintsItsParent)
{
    Probe kid{nullptr, "kid", 0, 0, 10, 10};
    middle.AttachChild(&kid);
    kid.SetShown(false);
    mgr.PaintDirty();
    VornTest::ClearDirty(mgr);
    kid.SetShown(true);
    EXPECT_TRUE(middle.dirty);
    EXPECT_TRUE(kid.dirty);
}

TEST(WidgetState, EnablingUnderAStillPointerHoversAtOnce)
{
    EventLog log;
    WidgetManager mgr(nullptr);
    Probe panel(&log, "panel", 100, 100, 100, 100);
    Probe button(&log, "button", 10, 10, 20, 20);
    mgr.AttachChild(&panel);
    panel.AttachChild(&button);
    button.SetDisabled(true);
    mgr.PointerMotion(115, 115);
    EXPECT_EQ(mgr.overWidget, nullptr);  // a disabled widget also hides what lies below it
    Take(log);

    button.SetDisabled(false);
    EXPECT_EQ(mgr.overWidget, &button);
    EXPECT_TRUE(button.hovered);
    EXPECT_EQ(Take(log), (std::vector<std::string>{"button:enter", "button:move 5,5"}));

    button.SetDisabled(true);  // loses the hover at once
    EXPECT_FALSE(button.hovered);
    EXPECT_EQ(mgr.overWidget, nullptr);
}

TEST(WidgetInput, PressCodesSplitIntoButtonAndClicks)
{
    struct Case {
        Vorn::ClickCode code;
        const char* expected;
    } cases[] = {{1, "w:button 0 1"}, {2, "w:button 0 2"}, {-1, "w:button 1 1"}, {-2, "w:button 1 2"},
                 {3, "w:button 2 1"}};
    for (const Case& c : cases) {
        EventLog log;
        Probe w(&log, "w");
        w.PointerDown(4, 5, c.code);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1], c.expected) << c.code;
    }
}

TEST(WidgetInput, TabMovesTheFocusAlongTheOrderAndShiftTabBack)
{
    EventLog log;
    WidgetManager mgr(nullptr);
    Probe a(&log, "a"), b(&log, "b"), c(&log, "c");
    for (Probe* p : {&a, &b, &c})
        mgr.AttachChild(p);
    a.tabNext = &b;
    b.tabNext = &c;
    b.tabPrevious = &a;
    mgr.FocusWidget(&a);
    mgr.KeyPressed(9);
    EXPECT_EQ(mgr.focusWidget, &b);
    mgr.KeyPressed(65);  // other keys do not move it
    EXPECT_EQ(mgr.focusWidget, &b);
    mgr.KeyPressed(16);
    mgr.KeyPressed(9);
    EXPECT_EQ(mgr.focusWidget, &a);
    EXPECT_TRUE(a.hasFocus);
    EXPECT_FALSE(b.hasFocus);
}

// Each character 7 pixels wide; draws are recorded with their colour.
class RecordingFont : public Vorn::Font {
public:
    RecordingFont()
    {
        ascent = 8;
        height = 11;
    }
    struct Draw {
        int x, y;
        Color color;
    };
    std::vector<Draw> draws;
    int StringWidth(const std::u16string& text) override { return 7 * static_cast<int>(text.size()); }
    void DrawString(Vorn::Graphics*, int px, int py, const std::u16string&, const Color& color,
                    const Vorn::Rect&) override
    {
        draws.push_back({px, py, color});
    }
    Vorn::Font* Duplicate() override { return new RecordingFont(*this); }
};

TEST(WidgetText, CenteredTextAndItsShadowCoverTheReturnedRectangle)
{
    Probe w(nullptr, "w", 0, 0, 101, 50);
    RecordingFont font;
    Vorn::Graphics g;
    g.SetFont(&font);
    g.SetColor(Color(9, 9, 9));
    EXPECT_EQ(w.DrawCenteredText(g, 20, u"abc"), Vorn::Rect(40, 12, 21, 11));  // (101 - 21) / 2
    ASSERT_EQ(font.draws.size(), 1u);
    EXPECT_EQ(font.draws[0].color, Color(9, 9, 9));

    struct Case {
        Vorn::Point offset;
        Vorn::Rect expected;
    } cases[] = {{{2, 3}, Vorn::Rect(40, 12, 23, 14)}, {{-2, -1}, Vorn::Rect(38, 11, 23, 12)}};
    const Color text(200, 100, 0), shadow(0, 0, 0, 128);
    for (const Case& c : cases) {
        font.draws.clear();
        EXPECT_EQ(w.DrawCenteredTextShadowed(g, 20, u"abc", text, shadow, c.offset), c.expected);
        ASSERT_EQ(font.draws.size(), 2u);
        EXPECT_EQ(font.draws[0].x, 40 + c.offset.x);  // the shadow first, under the text
        EXPECT_EQ(font.draws[0].y, 20 + c.offset.y);
        EXPECT_EQ(font.draws[0].color, shadow);
        EXPECT_EQ(font.draws[1].x, 40);
        EXPECT_EQ(font.draws[1].color, text);
        EXPECT_EQ(g.GetColor(), text);  // the context keeps the text colour
    }

    g.taggedText = false;
    // The colour tag is read as a tag, not measured as text.
    EXPECT_EQ(w.DrawTaggedString(g, u"^FF0000?red", 0, 20, 100, -1, false), 21);
    EXPECT_FALSE(g.taggedText);  // switched on for the call only
}

TEST(WidgetDigits, DigitCountAndStrip)
{
    Probe w(nullptr, "w");
    const int counts[][2] = {{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {-5, 1}, {2147483647, 10}};
    for (const auto& c : counts)
        EXPECT_EQ(w.DigitCount(c[0]), c[1]) << c[0];

    // Ten 2x3 cells, cell d filled with (d + 1) * 16 in its blue byte; the
    // opaque blend may lose one step, so cells are read back rounded.
    Vorn::MemoryImage digits;
    digits.CreateEmpty(20, 3);
    for (int py = 0; py < 3; ++py)
        for (int px = 0; px < 20; ++px)
            digits.GetPixels()[py * 20 + px] = 0xFF000000u | static_cast<std::uint32_t>((px / 2 + 1) * 16);
    digits.PixelsChanged();
    Vorn::MemoryImage target;
    target.CreateEmpty(20, 5);
    Vorn::Graphics g(&target);
    w.DrawDigitStrip(g, 305, 1, 1, &digits, 1);  // cells at x = 1, 4, 7

    std::vector<int> row;
    for (int px = 0; px < 10; ++px)
        row.push_back(static_cast<int>(((target.GetPixels()[1 * 20 + px] & 0xFF) + 8) / 16));
    EXPECT_EQ(row, (std::vector<int>{0, 4, 4, 0, 1, 1, 0, 6, 6, 0}));
    EXPECT_EQ(target.GetPixels()[0 * 20 + 1] & 0xFF, 0u);  // nothing above the strip
}

}  // namespace
