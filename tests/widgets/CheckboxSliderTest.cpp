// The check box's flips and reports, and the slider's drags, track presses,
// clamping and degenerate geometry (thumb as long as the slider, no thumb,
// a vertical track too short for its three parts).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graphics/Graphics.h"
#include "tests/widgets/ControlTestSupport.h"
#include "widgets/Checkbox.h"
#include "widgets/Slider.h"

namespace {

using Vorn::CursorKind;
using VornTest::Calls;

class CheckboxTest : public VornTest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        box.SetBounds(10, 10, 12, 12);
        mgr.AttachChild(&box);
    }
    Vorn::Checkbox box{nullptr, nullptr, 3, &log};
};

TEST_F(CheckboxTest, EveryButtonFlipsAndSetTickedReportsEvenWithoutChange)
{
    Click(15, 15, 1);
    Click(15, 15, -1);  // right button
    Click(15, 15, 3);   // middle
    EXPECT_EQ(log.Take(), (Calls{"CheckToggled 3 1", "CheckToggled 3 0", "CheckToggled 3 1"}));
    EXPECT_TRUE(box.IsTicked());

    box.SetTicked(true, true);
    box.SetTicked(true, false);
    box.SetTicked(false, true);
    EXPECT_EQ(log.Take(), (Calls{"CheckToggled 3 1", "CheckToggled 3 0"}));
    EXPECT_EQ(app.LastCursor(), CursorKind::Hand);

    box.listener = nullptr;
    Click(15, 15);
    EXPECT_TRUE(box.IsTicked());  // flips silently
}

TEST_F(CheckboxTest, DrawnBoxShowsItsCrossOnlyWhenTicked)
{
    PaintAll();
    EXPECT_TRUE(VornTest::NearColor(Pixel(10, 10), 0xFFFFFFFFu));  // outline
    EXPECT_TRUE(VornTest::NearColor(Pixel(15, 15), 0xFF505050u));  // inside
    box.SetTicked(true, false);
    PaintAll();
    EXPECT_TRUE(VornTest::NearColor(Pixel(15, 15), 0xFFFFFF00u));  // on the diagonal
    EXPECT_TRUE(VornTest::NearColor(Pixel(13, 15), 0xFF505050u));
}

class SliderTest : public VornTest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        VornTest::FillImage(track, 100, 6, 0xFF808080u);
        VornTest::FillImage(thumb, 10, 10, 0xFFFFFFFFu);
        slider.SetBounds(0, 100, 100, 10);
        mgr.AttachChild(&slider);
    }
    Vorn::MemoryImage track;
    Vorn::MemoryImage thumb;
    Vorn::Slider slider{&track, &thumb, 5, &log};
};

TEST_F(SliderTest, DraggingPastBothEndsGivesExactlyZeroAndOneAndReportsOnlyChanges)
{
    mgr.PointerMotion(5, 105);
    EXPECT_EQ(app.LastCursor(), CursorKind::Dragging);  // over the thumb
    mgr.PointerDown(5, 105, 1);
    EXPECT_TRUE(slider.dragging);
    mgr.PointerMotion(-50, 105);  // already at 0
    mgr.PointerMotion(50, 105);   // (50 - 5) / 90
    mgr.PointerMotion(500, 105);
    mgr.PointerMotion(600, 105);  // still 1
    EXPECT_EQ(slider.value, 1.0);
    mgr.PointerMotion(-70, 105);
    EXPECT_EQ(slider.value, 0.0);
    mgr.PointerUp(-70, 105, 1);
    EXPECT_EQ(log.Take(), (Calls{"SliderMoved 5 0.500000", "SliderMoved 5 1", "SliderMoved 5 0", "SliderMoved 5 0"}));
    EXPECT_FALSE(slider.dragging);
    EXPECT_EQ(app.LastCursor(), CursorKind::Arrow);
}

TEST_F(SliderTest, TrackPressJumpsAtOnceAndReportsAtTheRelease)
{
    mgr.PointerDown(25, 105, 1);
    EXPECT_EQ(slider.value, 0.25);
    EXPECT_TRUE(log.Take().empty());
    mgr.PointerUp(25, 105, 1);
    EXPECT_EQ(log.Take(), (Calls{"SliderMoved 5 0.250000"}));

    // The thumb has moved to 22..31: a press there starts a drag.
    mgr.PointerDown(23, 105, 1);
    EXPECT_TRUE(slider.dragging);
    EXPECT_EQ(slider.dragOffsetX, 1);
}

TEST_F(SliderTest, DegenerateGeometryNeverReportsNonNumbers)
{
    // A thumb as long as the slider: it can be grabbed but has no travel.
    Vorn::MemoryImage wide;
    VornTest::FillImage(wide, 100, 10, 0xFFFFFFFFu);
    slider.thumbImage = &wide;
    slider.SetPos(0.5);
    mgr.PointerDown(40, 105, 1);
    mgr.PointerMotion(90, 105);
    mgr.PointerUp(90, 105, 1);
    EXPECT_EQ(log.Take(), (Calls{"SliderMoved 5 0.500000"}));

    // No thumb: every press is a track press.
    slider.thumbImage = nullptr;
    Click(75, 105);
    EXPECT_EQ(log.Take(), (Calls{"SliderMoved 5 0.750000"}));
    PaintAll();

    // Positions outside [0, 1], and not a number at all.
    const double cases[][2] = {{-3, 0}, {7, 1}, {std::numeric_limits<double>::quiet_NaN(), 0},
                               {std::numeric_limits<double>::infinity(), 1}};
    for (const auto& c : cases) {
        slider.SetPos(c[0]);
        EXPECT_EQ(slider.value, c[1]) << c[0];
    }
    EXPECT_TRUE(log.Take().empty());  // SetPos does not report

    // A slider without extent has nowhere to jump to.
    slider.SetBounds(0, 100, 0, 10);
    slider.SetPos(0.4);
    slider.PointerDown(0, 0, 1);
    EXPECT_EQ(slider.value, 0.4);
}

TEST_F(SliderTest, VerticalSliderRepeatsItsMiddlePartAndSurvivesATinyTrack)
{
    // Three 4-row parts: red cap, green middle, blue cap.
    Vorn::MemoryImage parts;
    parts.CreateEmpty(6, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 6; ++x)
            parts.GetPixels()[y * 6 + x] = y < 4 ? 0xFFFF0000u : y < 8 ? 0xFF00FF00u : 0xFF0000FFu;
    parts.PixelsChanged();
    slider.horizontal = false;
    slider.trackImage = &parts;
    slider.thumbImage = nullptr;
    slider.SetBounds(200, 0, 6, 30);
    PaintAll();
    EXPECT_TRUE(VornTest::NearColor(Pixel(202, 1), 0xFFFF0000u));
    EXPECT_TRUE(VornTest::NearColor(Pixel(202, 15), 0xFF00FF00u));
    EXPECT_TRUE(VornTest::NearColor(Pixel(202, 25), 0xFF00FF00u));
    EXPECT_TRUE(VornTest::NearColor(Pixel(202, 28), 0xFF0000FFu));

    // A press on a vertical slider works along its height.
    mgr.PointerDown(202, 15, 1);
    EXPECT_EQ(slider.value, 0.5);
    mgr.PointerUp(202, 15, 1);

    Vorn::MemoryImage tiny;
    VornTest::FillImage(tiny, 6, 2, 0xFFFF0000u);  // fewer rows than parts
    slider.trackImage = &tiny;
    PaintAll();
    EXPECT_EQ(Pixel(202, 1), 0xFF000000u);
}

}  // namespace
