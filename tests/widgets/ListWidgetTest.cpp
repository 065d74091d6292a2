// The list widget and its chains: sorted inserts, sort keys, hover and
// clicks across columns, scrolling by wheel and bar, page size, deleting
// lines under the selection, and drawing the selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "graphics/SysFont.h"
#include "tests/widgets/ControlTestSupport.h"
#include "widgets/ListWidget.h"
#include "widgets/ScrollbarWidget.h"

namespace {

using Vorn::Color;
using Vorn::ListWidget;
using VornTest::Calls;
using Lines = std::vector<std::u16string>;

// Two chained columns (ids 1 and 2) with 20-pixel lines, five to a page,
// and a scroll bar (id 9) beside them.
class ListTest : public VornTest::ControlFixture {
protected:
    // Wires the chain both ways so either column can reach the other, and gives only the left
    // column the scroll bar. The 108-pixel height gives a page of (108 - 8) / 20 = 5 lines.
    void SetUp() override
    {
        ControlFixture::SetUp();
        for (ListWidget* list : {&left, &right})
            list->itemHeight = 20;
        left.chainNext = &right;
        right.chainPrevious = &left;
        left.scrollbar = &bar;
        bar.LayoutScrollbar(210, 10, 16, 108);
        left.SetBounds(10, 10, 100, 108);
        right.SetBounds(110, 10, 100, 108);
        mgr.AttachChild(&left);
        mgr.AttachChild(&right);
        mgr.AttachChild(&bar);
    }
    // Adds lines to the left column unsorted and sets the matching right line to "R" plus the same
    // letter. For count 3 that gives a, b, c beside Ra, Rb, Rc. The events this causes are thrown
    // away, so each test's log starts empty.
    void Fill(int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::u16string text(1, static_cast<char16_t>(u'a' + i));
            left.AppendLine(text, false);
            right.ReplaceLine(i, u"R" + text);
        }
        log.Take();
    }
    std::unique_ptr<Vorn::SysFont> font = Vorn::SysFont::FromFile(VornTest::kDejaVuSans, 10);
    ListWidget left{1, font.get(), &log};
    ListWidget right{2, font.get(), &log};
    // The bar reports to the left column, which passes its position on along the chain.
    Vorn::ScrollbarWidget bar{9, &left};
};

TEST_F(ListTest, SortedInsertsGoAfterEqualLinesAndEveryColumnGetsADash)
{
    left.AppendLine(u"a", false);
    left.AppendLine(u"c", false);
    right.ReplaceLine(0, u"A");
    right.ReplaceLine(1, u"C");
    // "b" lands between "a" and "c" at index 1, and the right column gets a "-" placeholder there
    // to stay line for line with the left.
    EXPECT_EQ(left.AppendLine(u"b", true), 1);
    EXPECT_EQ(right.lines, (Lines{u"A", u"-", u"C"}));
    // A second "b" passes the equal line already there and lands at index 2.
    EXPECT_EQ(left.AppendLine(u"b", true), 2);  // only a greater line is passed
    right.ReplaceLine(2, u"B2");
    // The empty string sorts before every other line, so it goes to index 0.
    EXPECT_EQ(left.AppendLine(u"", true), 0);
    EXPECT_EQ(left.AppendLine(u"z", true), 5);
    EXPECT_EQ(left.lines, (Lines{u"", u"a", u"b", u"b", u"c", u"z"}));
    EXPECT_EQ(right.lines, (Lines{u"-", u"A", u"-", u"B2", u"C", u"-"}));
    EXPECT_EQ(right.lineColors.size(), 6u);
    // The bar's range follows the line count: six lines, so max 6.
    EXPECT_EQ(bar.max, 6);

    EXPECT_EQ(left.FindLine(u"b"), 2);
    EXPECT_EQ(left.FindLine(u"B"), -1);
    left.SetLineColorByText(u"c", Color(1, 2, 3));
    EXPECT_EQ(right.lineColors[4], Color(1, 2, 3));
    left.SetLineColor(6, Color(9, 9, 9));  // outside: nothing
    // Six 20-pixel lines plus 8 pixels of margin give 128.
    EXPECT_EQ(left.FitHeight(), 6 * 20 + 8);
    int widest = 0;
    for (const auto& line : left.lines)
        widest = std::max(widest, font->StringWidth(line));
    EXPECT_EQ(left.FitWidth(), widest + 16);
}

TEST_F(ListTest, SortKeysPadNumbersAndCarryTheChain)
{
    for (const char16_t* text : {u"5", u"100", u"12"})
        left.AppendLine(text, false);
    right.lines = {u"five", u"hundred", u"twelve"};
    left.sortKeyWidth = 3;
    // With sortKeyWidth 3 the numbers compare as padded keys, so 5 comes before 12 and 100 instead
    // of sorting as text. The right column is reordered the same way.
    left.SortLines(true);
    EXPECT_EQ(left.lines, (Lines{u"5", u"12", u"100"}));
    EXPECT_EQ(right.lines, (Lines{u"five", u"twelve", u"hundred"}));
    left.SortLines(false);
    EXPECT_EQ(left.lines, (Lines{u"100", u"12", u"5"}));

    // The next column's key first; equal keys keep their order (and colours).
    left.lines = {u"x", u"y", u"x"};
    right.lines = {u"2", u"1", u"2"};
    left.lineColors = {Color(1, 0, 0), Color(2, 0, 0), Color(3, 0, 0)};
    left.sortKeyWidth = 0;
    left.sortChainFirst = true;
    // The keys are taken from the right column first: "1" puts y first, and the two x lines, both
    // with key "2", keep their order and their colours.
    left.SortLines(true);
    EXPECT_EQ(left.lines, (Lines{u"y", u"x", u"x"}));
    EXPECT_EQ(left.lineColors, (std::vector<Color>{Color(2, 0, 0), Color(1, 0, 0), Color(3, 0, 0)}));
}

TEST_F(ListTest, HoverAndClicksActOnTheWholeChain)
{
    Fill(6);
    mgr.PointerMotion(150, 10 + 4 + 2 * 20 + 5);  // line 2 of the right column
    EXPECT_EQ(left.hilite, 2);
    EXPECT_EQ(right.hilite, 2);
    EXPECT_EQ(log.Take(), (Calls{"HoverItemChanged 1 -1 2", "HoverItemChanged 2 -1 2"}));
    mgr.PointerDown(150, 59, 1);
    mgr.PointerUp(150, 59, 1);
    mgr.PointerDown(150, 59, -1);
    mgr.PointerUp(150, 59, -1);
    // Each click reports the column clicked (2), the line and the button, but does not change the
    // selection.
    EXPECT_EQ(log.Take(), (Calls{"ItemClicked 2 2 1", "ItemClicked 2 2 -1"}));
    EXPECT_EQ(left.selected, -1);  // the owner selects
    // Selecting through either column selects the same line in the whole chain.
    right.SelectLine(2);
    EXPECT_EQ(left.selected, 2);

    mgr.PointerMotion(150, 200);  // off the columns
    EXPECT_EQ(log.Take(), (Calls{"HoverItemChanged 1 2 -1", "HoverItemChanged 2 2 -1"}));
    mgr.PointerMotion(50, 20);
    mgr.PointerExit();
    EXPECT_EQ(log.Take(), (Calls{"HoverItemChanged 1 -1 0", "HoverItemChanged 2 -1 0", "HoverItemChanged 1 0 -1",
                                 "HoverItemChanged 2 0 -1"}));
    EXPECT_EQ(app.LastCursor(), Vorn::CursorKind::Arrow);
}

TEST_F(ListTest, WheelScrollsFiveLinesAndTheBarScrollsEveryColumn)
{
    Fill(20);
    EXPECT_EQ(left.pageSize, 5);  // (108 - 8) / 20
    EXPECT_EQ(bar.page, 5);
    bar.SetPos(10);
    EXPECT_EQ(right.position, 10);
    // One turn away from the user moves up one page: 10 - 5 = 5.
    left.WheelTurn(1);  // away from the user: toward the top
    EXPECT_EQ(bar.value, 5);
    EXPECT_EQ(right.position, 5);
    // A turn of -2 moves down the same five lines as a turn of 1 moves up, and a zero turn does
    // nothing, so the value returns to 10.
    left.WheelTurn(-2);
    left.WheelTurn(0);
    EXPECT_EQ(bar.value, 10);
    EXPECT_EQ(left.position, 10);
    EXPECT_EQ(right.position, 10);
    mgr.PointerMotion(50, 10 + 4 + 5);
    EXPECT_EQ(left.hilite, 10);
}

TEST_F(ListTest, PageSizeAndLinesWithoutHeight)
{
    struct Case {
        int itemHeight, height;
        double page;
    } cases[] = {{20, 108, 5}, {20, 118, 5.5}, {20, 28, 1}, {0, 108, 1}, {-7, 108, 1}};
    Fill(3);
    for (const Case& c : cases) {
        left.itemHeight = c.itemHeight;
        left.SetBounds(10, 10, 100, c.height);
        EXPECT_EQ(left.pageSize, c.page) << c.itemHeight << " " << c.height;
        mgr.PointerMotion(50, 40);
        mgr.PointerMotion(50, 60);
        // With no line height, no line can be hovered. Each case is painted too.
        if (c.itemHeight <= 0) {
            EXPECT_EQ(left.hilite, -1);
        }
        PaintAll();
    }
}

TEST_F(ListTest, DeletingKeepsTheSelectedAndHilitedLinesOnTheirLines)
{
    Fill(6);
    left.SelectLine(3);
    mgr.PointerMotion(50, 10 + 4 + 4 * 20 + 5);  // hilites line 4 ("e")
    log.Take();

    // Indices outside 0 to 5 are ignored, and nothing is reported.
    for (int outside : {6, 60, -2, -1}) {
        left.DeleteLine(outside);
        EXPECT_EQ(left.LineCount(), 6) << outside;
    }
    EXPECT_TRUE(log.Take().empty());

    // Removing a line above the selection and the hover moves both up one index, so they stay on
    // "d" and "e". The hover change is reported for each column.
    left.DeleteLine(1);  // above both
    EXPECT_EQ(left.LineText(left.selected), u"d");
    EXPECT_EQ(right.LineText(right.hilite), u"Re");
    EXPECT_EQ(log.Take(), (Calls{"HoverItemChanged 1 4 3", "HoverItemChanged 2 4 3"}));
    left.DeleteLine(4);  // below both
    EXPECT_EQ(left.selected, 2);
    EXPECT_EQ(left.hilite, 3);
    // Deleting the selected line clears the selection in every column, while the hover on "e"
    // moves from 3 to 2.
    left.DeleteLine(2);  // the selected line itself
    EXPECT_EQ(left.selected, -1);
    EXPECT_EQ(right.selected, -1);
    EXPECT_EQ(left.hilite, 2);
    EXPECT_EQ(left.lines, (Lines{u"a", u"c", u"e"}));
    EXPECT_EQ(right.lines, (Lines{u"Ra", u"Rc", u"Re"}));
    EXPECT_EQ(bar.max, 3);

    // Clearing the left column clears the whole chain, its hover and the bar's range.
    left.ClearLines();
    EXPECT_TRUE(right.lines.empty());
    EXPECT_EQ(right.hilite, -1);
    EXPECT_EQ(bar.max, 0);
}

TEST_F(ListTest, ChainStaysTogetherAndDetachingIsReported)
{
    Vorn::Widget cover;
    cover.SetBounds(0, 0, 50, 50);
    mgr.AttachChild(&cover);
    // Raising the left column brings the right column and the bar along above it, so the chain
    // stays together above the cover.
    mgr.RaiseToTop(&left);
    std::vector<Vorn::Widget*> order(mgr.children.begin(), mgr.children.end());
    auto at = [&](Vorn::Widget* w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    EXPECT_LT(at(&cover), at(&left));
    EXPECT_LT(at(&left), at(&right));
    EXPECT_LT(at(&left), at(&bar));
    mgr.DetachChild(&cover);

    mgr.DetachChild(&right);
    EXPECT_EQ(log.Take(), (Calls{"ListDetached 2"}));
}

TEST_F(ListTest, SelectedLineGetsItsBarAndColours)
{
    Fill(6);
    left.SelectLine(1);
    PaintAll();
    EXPECT_TRUE(VornTest::NearColor(Pixel(10, 10), 0xFFFFFFFFu));          // outline
    EXPECT_TRUE(VornTest::NearColor(Pixel(105, 10 + 4 + 25), 0xFF000080u));  // the bar behind line 1
    EXPECT_TRUE(VornTest::NearColor(Pixel(105, 10 + 4 + 45), 0xFF000000u));  // line 2 has none

    Vorn::MemoryImage mark;
    VornTest::FillImage(mark, 30, 20, 0xFF00FF00u);
    left.selectImage = &mark;
    // The 30 by 20 image, scaled by 2, is 60 pixels wide. It replaces the bar: x 60 shows the
    // image, and x 105 shows no bar.
    left.selectImageScale = 2.0f;
    PaintAll();
    EXPECT_TRUE(VornTest::NearColor(Pixel(10 + 50, 10 + 4 + 25), 0xFF00FF00u));
    EXPECT_TRUE(VornTest::NearColor(Pixel(105, 10 + 4 + 25), 0xFF000000u));
}

}  // namespace
