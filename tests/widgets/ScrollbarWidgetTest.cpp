// The scroll bar: clamping, the end test, the enabled state and the thumb
// for ranges and pages of every kind (empty, equal, not a number), what is
// reported, the repeat timing of held arrows and track presses, and
// dragging the thumb.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/widgets/ControlTestSupport.h"
#include "widgets/ScrollbarWidget.h"
#include "widgets/ScrollbuttonWidget.h"

namespace {

using VornTest::Calls;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A vertical bar at x 300 with 16-pixel arrows and a 100-pixel track (y 16 to 115).
class ScrollbarTest : public VornTest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        bar.LayoutScrollbar(300, 0, 16, 132);
        mgr.AttachChild(&bar);
    }
    // The update numbers (counted from 1) at which the bar reported, over count updates.
    std::vector<int> ReportsOver(int count)
    {
        std::vector<int> at;
        for (int i = 1; i <= count; ++i) {
            mgr.TickFrame();
            if (!log.Take().empty())
                at.push_back(i);
        }
        return at;
    }
    Vorn::ScrollbarWidget bar{1, &log};
};

TEST_F(ScrollbarTest, RangeAndPageDecideClampingEndStateAndThumb)
{
    EXPECT_TRUE(bar.disabled);  // a new bar
    EXPECT_EQ(bar.ThumbLength(), 0);
    struct Case {
        double max, page, pos;
        double value;
        bool atEnd, enabled;
        int thumb;
    } cases[] = {
        {10, 4, 100, 6, true, true, 40},
        {10, 4, 5, 5, true, true, 40},
        {10, 4, 4, 4, false, true, 40},
        {10, 4, -3, 0, false, true, 40},
        {10, 4, kNaN, 0, false, true, 40},
        {3, 4, 2, 0, true, false, 0},
        {0, 0, 5, 0, true, false, 0},
        {4, 4, 1, 0, true, false, 100},  // the thumb fills the track
        {1000, 1, 0, 0, false, true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VornTest::Num(c.max) + " " + VornTest::Num(c.page) + " " + VornTest::Num(c.pos));
        bar.SetRange(c.max);
        bar.SetPage(c.page);
        bar.SetPos(c.pos);
        EXPECT_EQ(bar.value, c.value);
        EXPECT_EQ(bar.IsAtEnd(), c.atEnd);
        EXPECT_EQ(!bar.disabled, c.enabled);
        EXPECT_EQ(bar.upButton->disabled, bar.disabled);
        EXPECT_EQ(bar.downButton->disabled, bar.disabled);
        EXPECT_EQ(bar.ThumbLength(), c.thumb);
        const int offset = bar.ThumbOffset();
        EXPECT_GE(offset, 16);
        EXPECT_LE(offset + bar.ThumbLength(), 116);
        // Dragging what cannot move reports nothing.
        log.Take();
        bar.SetThumbOffset(60);
        if (!c.enabled) {
            EXPECT_TRUE(log.Take().empty());
        }
    }
    PaintAll();
}

TEST_F(ScrollbarTest, EverySetPosReportsOnceAndClampingReportsTheClampedValue)
{
    bar.SetRange(10);
    bar.SetPage(4);
    bar.SetPos(3);
    bar.SetPos(3);
    EXPECT_EQ(log.Take(), (Calls{"ScrollMoved 1 3", "ScrollMoved 1 3"}));
    bar.SetRange(5);  // the page start must come back to 1
    EXPECT_EQ(log.Take(), (Calls{"ScrollMoved 1 1"}));
    bar.SetPos(kNaN);
    for (const std::string& call : log.Take())
        EXPECT_EQ(call, "ScrollMoved 1 0");
    bar.SetRange(100);
    bar.ScrollToEnd();
    EXPECT_EQ(bar.value, 96);
}

TEST_F(ScrollbarTest, HeldTrackPressPagesAtOnceAfter25UpdatesThenEvery5UntilTheThumbArrives)
{
    bar.SetRange(100);
    bar.SetPage(10);
    log.Take();
    mgr.PointerDown(308, 80, 1);  // below the thumb (16 to 25)
    EXPECT_EQ(log.Take(), (Calls{"ScrollMoved 1 10"}));
    PaintAll();
    EXPECT_TRUE(VornTest::NearColor(Pixel(308, 100), 0xFF303030u));  // the side being paged is dark
    EXPECT_TRUE(VornTest::NearColor(Pixel(308, 20), 0xFFE8E8E8u));
    EXPECT_EQ(ReportsOver(70), (std::vector<int>{25, 30, 35, 40, 45}));
    EXPECT_EQ(bar.value, 60);  // thumb 76 to 85 now lies under the pointer
    EXPECT_EQ(bar.pageRepeat, 0);
    mgr.PointerUp(308, 80, 1);

    // Above the thumb, paging back.
    mgr.PointerDown(308, 30, 1);
    EXPECT_EQ(log.Take(), (Calls{"ScrollMoved 1 50"}));
    EXPECT_EQ(ReportsOver(30), (std::vector<int>{25, 30}));
    mgr.PointerUp(308, 30, 1);
    EXPECT_EQ(ReportsOver(10), std::vector<int>{});
}

TEST_F(ScrollbarTest, HeldArrowStepsAtOnceAfter25UpdatesThenOnEveryUpdate)
{
    bar.SetRange(100);
    bar.SetPage(10);
    log.Take();
    mgr.PointerDown(308, 120, 1);  // the down arrow
    EXPECT_EQ(log.Take(), (Calls{"ScrollMoved 1 1"}));
    EXPECT_EQ(ReportsOver(27), (std::vector<int>{25, 26, 27}));
    EXPECT_EQ(bar.value, 4);
    mgr.PointerUp(308, 120, 1);
    Click(308, 5);  // the up arrow
    EXPECT_EQ(log.Take(), (Calls{"ScrollMoved 1 3"}));
}

TEST_F(ScrollbarTest, DraggingTheThumbFollowsThePointerWithinTheRange)
{
    bar.SetRange(100);
    bar.SetPage(10);
    log.Take();
    mgr.PointerDown(308, 20, 1);  // on the thumb
    EXPECT_TRUE(bar.thumbDragging);
    mgr.PointerMotion(308, 65);
    EXPECT_EQ(bar.value, 45);
    mgr.PointerMotion(308, 500);
    EXPECT_EQ(bar.value, 90);
    mgr.PointerMotion(308, -500);
    EXPECT_EQ(bar.value, 0);
    mgr.PointerUp(308, -500, 1);
    EXPECT_FALSE(bar.thumbDragging);

    // A track no longer than the shortest thumb: nothing to drag along.
    bar.LayoutScrollbar(300, 0, 16, 40);
    log.Take();
    bar.SetThumbOffset(20);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(bar.ThumbOffset(), 16);
}

TEST_F(ScrollbarTest, SidewaysBarAndHidingWhileFull)
{
    bar.SetSideways(true);
    bar.LayoutScrollbar(0, 200, 132, 16);
    EXPECT_EQ(bar.downButton->GetBounds(), Vorn::Rect(116, 0, 16, 16));
    EXPECT_TRUE(bar.downButton->horizontal);
    bar.SetRange(100);
    bar.SetPage(10);
    log.Take();
    Click(60, 208);  // right of the thumb
    EXPECT_EQ(log.Take(), (Calls{"ScrollMoved 1 10"}));

    bar.SetHideWhenFull(true);
    EXPECT_FALSE(bar.shown);
    bar.SetRange(50);
    EXPECT_TRUE(bar.shown && bar.upButton->shown && bar.downButton->shown);
    bar.SetRange(5);
    EXPECT_FALSE(bar.shown || bar.upButton->shown || bar.downButton->shown);
}

}  // namespace
