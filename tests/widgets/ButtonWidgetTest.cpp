// Push buttons: what the listener hears for presses, drags off, releases and
// held buttons; the hover cross-fade; which states can be drawn; the arrow
// buttons' drawing; and replacing the label font with its own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/SysFont.h"
#include "tests/widgets/ControlTestSupport.h"
#include "widgets/ButtonWidget.h"
#include "widgets/DialogButton.h"
#include "widgets/ScrollbuttonWidget.h"

namespace {

using Vorn::ButtonWidget;
using Vorn::Rect;
using VornTest::Calls;

// Button 7 reports to the fixture's log and sits at (10, 10), 50 x 20, so the pointer at (20, 15)
// is inside it at local (10, 5), which is why every script's log shows "HoverMoved 7 10,5".
class ButtonTest : public VornTest::ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        button.SetBounds(10, 10, 50, 20);
        mgr.AttachChild(&button);
    }
    // Both images are opaque 4 x 4 fills kept by the fixture, so the colour at any painted pixel
    // tells which state image was drawn.
    void UseRedNormalAndGreenOverImages()
    {
        VornTest::FillImage(normal, 4, 4, 0xFFFF0000u);
        VornTest::FillImage(over, 4, 4, 0xFF00FF00u);
        button.buttonImage = &normal;
        button.overImage = &over;
    }
    Vorn::MemoryImage normal;
    Vorn::MemoryImage over;
    // Declared after the images, so it is destroyed before them and its image pointers stay valid
    // for its whole life.
    ButtonWidget button{7, &log};
};

TEST_F(ButtonTest, PointerScriptsReportPressesAndOnlyCompletedClicks)
{
    // The expected calls cover everything from AppFocusGained to the end of the script; the
    // cleanup afterwards is not part of them.
    struct Case {
        const char* name;
        std::function<void(Vorn::WidgetManager&)> script;
        Calls expected;
    };
    // A PointerDown over the button with no motion first still yields HoverEntered and HoverMoved,
    // as the later cases show. Released is heard only when the button goes up over the button
    // while the application is active; a release off it, or after AppFocusLost, stays silent.
    const Case cases[] = {
        {"click",
         [](auto& m) {
             m.PointerMotion(20, 15);
             m.PointerDown(20, 15, 1);
             m.PointerUp(20, 15, 1);
         },
         {"HoverEntered 7", "HoverMoved 7 10,5", "PressedWithClicks 7 1", "Pressed 7", "Released 7"}},
        {"drag off and release",
         [](auto& m) {
             m.PointerMotion(20, 15);
             m.PointerDown(20, 15, 1);
             // Moving off while pressed gives HoverLeft, and the release out here gives no
             // Released.
             m.PointerMotion(200, 200);
             m.PointerUp(200, 200, 1);
         },
         {"HoverEntered 7", "HoverMoved 7 10,5", "PressedWithClicks 7 1", "Pressed 7", "HoverLeft 7"}},
        {"drag off and back",
         [](auto& m) {
             m.PointerDown(20, 15, 1);
             m.PointerMotion(200, 200);
             m.PointerMotion(21, 15);
             m.PointerUp(21, 15, 1);
         },
         {"HoverEntered 7", "HoverMoved 7 10,5", "PressedWithClicks 7 1", "Pressed 7", "HoverLeft 7",
          "HoverEntered 7", "Released 7"}},
        {"release while the application is inactive",
         [](auto& m) {
             m.PointerDown(20, 15, 1);
             m.AppFocusLost();
             m.PointerUp(20, 15, 1);
         },
         {"HoverEntered 7", "HoverMoved 7 10,5", "PressedWithClicks 7 1", "Pressed 7"}},
        {"right button",
         [](auto& m) {
             // The right button, code -1, still reports one click.
             m.PointerDown(20, 15, -1);
             m.PointerUp(20, 15, -1);
         },
         {"HoverEntered 7", "HoverMoved 7 10,5", "PressedWithClicks 7 1", "Pressed 7", "Released 7"}},
        {"double click",
         [](auto& m) { m.PointerDown(20, 15, 2); },
         {"HoverEntered 7", "HoverMoved 7 10,5", "PressedWithClicks 7 2", "Pressed 7"}},
        {"held over, then off",
         [](auto& m) {
             // HeldTick comes once per frame only while pressed and over: the frame at (200, 200)
             // gives none, and returning gives HoverEntered and ticks again.
             m.PointerDown(20, 15, 1);
             m.TickFrame();
             m.TickFrame();
             m.PointerMotion(200, 200);
             m.TickFrame();
             m.PointerMotion(20, 15);
             m.TickFrame();
         },
         {"HoverEntered 7", "HoverMoved 7 10,5", "PressedWithClicks 7 1", "Pressed 7", "HeldTick 7", "HeldTick 7",
          "HoverLeft 7", "HoverEntered 7", "HeldTick 7"}},
    };
    // All cases share one button and manager, so each must leave them as it found them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mgr.AppFocusGained();
        c.script(mgr);
        EXPECT_EQ(log.Take(), c.expected);
        // Lets go of a press a script left down (the double click never releases), then moves the
        // pointer out so the next case begins with HoverEntered; the Take drops what this cleanup
        // reports.
        mgr.ReleaseHeldButtons();
        mgr.PointerExit();
        log.Take();
    }
}

TEST_F(ButtonTest, HoverFadesInAndOutStepByStep)
{
    UseRedNormalAndGreenOverImages();
    // Per frame, 0.25 in needs four ticks to reach 1 and then holds; 0.5 out reaches 0 in two
    // ticks and holds there, so the expected list has no values past the ends.
    button.fadeInSpeed = 0.25;
    button.fadeOutSpeed = 0.5;

    std::vector<double> seen;
    mgr.PointerMotion(20, 15);
    for (int i = 0; i < 5; ++i) {
        mgr.TickFrame();
        seen.push_back(button.overAlpha);
    }
    mgr.PointerMotion(200, 200);  // leaves at full strength
    seen.push_back(button.overAlpha);
    for (int i = 0; i < 3; ++i) {
        mgr.TickFrame();
        seen.push_back(button.overAlpha);
    }
    EXPECT_EQ(seen, (std::vector<double>{0.25, 0.5, 0.75, 1, 1, 1, 0.5, 0, 0}));

    // Leaving before anything faded in starts the fade-out from the full look.
    mgr.PointerMotion(20, 15);
    mgr.PointerMotion(200, 200);
    // One motion in and one out with no tick between still leave the alpha at 1, the starting
    // point of the fade-out.
    EXPECT_EQ(button.overAlpha, 1);

    // Half way the over image is blended over the normal one.
    button.overAlpha = 0.5;
    // Pixel (30, 20) lies inside the button; half red over half green gives about 128 red and 127
    // green, with 2 of slack for rounding.
    PaintAll();
    const std::uint32_t mid = Pixel(30, 20);
    EXPECT_NEAR(static_cast<int>((mid >> 16) & 0xFF), 128, 2);
    EXPECT_NEAR(static_cast<int>((mid >> 8) & 0xFF), 127, 2);
}

TEST_F(ButtonTest, WithoutFadingTheOverImageReplacesTheNormalOne)
{
    UseRedNormalAndGreenOverImages();

    // No fade speeds are set here, and a single tick is enough for the over image to show at full
    // strength.
    PaintAll();
    EXPECT_TRUE(VornTest::NearColor(Pixel(10, 10), 0xFFFF0000u));
    mgr.PointerMotion(20, 15);
    mgr.TickFrame();
    PaintAll();
    EXPECT_TRUE(VornTest::NearColor(Pixel(10, 10), 0xFF00FF00u));
    // Pressed without a down image: the over image one pixel in.
    mgr.PointerDown(20, 15, 1);
    PaintAll();
    // The pressed look is shifted one pixel right and down, so the corner keeps PaintAll's cleared
    // black.
    EXPECT_EQ(Pixel(10, 10), 0xFF000000u);
    EXPECT_TRUE(VornTest::NearColor(Pixel(11, 11), 0xFF00FF00u));
    mgr.PointerMotion(200, 200);
    mgr.TickFrame();
    PaintAll();
    EXPECT_TRUE(VornTest::NearColor(Pixel(10, 10), 0xFF00FF00u));  // pressed but not hovered: still the over look
}

// A source rectangle is drawable only with buttonImage as the sheet to cut it from; an image of
// the state's own counts only with an empty rectangle.
TEST(ButtonStates, ARectangleCountsOnlyWithASheetToCutItFrom)
{
    Vorn::MemoryImage sheet, own;
    VornTest::FillImage(sheet, 8, 8, 0xFF0000FFu);
    VornTest::FillImage(own, 8, 8, 0xFF00FF00u);
    struct Case {
        Vorn::Image* sheet;
        Vorn::Image* image;
        Rect source;
        bool drawable;
    } cases[] = {
        {nullptr, nullptr, Rect(), false},
        {nullptr, &own, Rect(), true},
        {nullptr, &own, Rect(0, 0, 4, 4), false},  // the rectangle would be cut from nothing
        {&sheet, nullptr, Rect(0, 0, 4, 4), true},
        {&sheet, nullptr, Rect(), false},
    };
    for (const Case& c : cases) {
        // A fresh button per case, with no listener, so no state carries over between cases.
        ButtonWidget b(1, nullptr);
        b.buttonImage = c.sheet;
        EXPECT_EQ(b.HasStateImage(c.image, c.source), c.drawable);
    }

    // A down image and an over rectangle without a sheet: hovering paints
    // the normal state, which has nothing either.
    Vorn::MemoryImage screen;
    screen.CreateEmpty(20, 20);
    Vorn::Graphics g(&screen);
    ButtonWidget b(1, nullptr);
    b.SetBounds(0, 0, 20, 20);
    b.downImage = &own;
    b.overRect = Rect(0, 0, 4, 4);
    b.hovered = true;
    // Painted straight into a 20 x 20 image without a manager; the first pixel keeping
    // CreateEmpty's value shows nothing was drawn.
    b.Paint(g);
    EXPECT_EQ(screen.GetPixels()[0], 0u);
}

TEST_F(ButtonTest, LabelFontCanBeReplacedByItsOwnOrByNone)
{
    // The button stores its own font held by a smart pointer, so these calls are about it copying
    // from whatever font it is given.
    auto font = Vorn::SysFont::FromFile(VornTest::kDejaVuSans, 10);
    button.label = u"Go";
    button.SetLabelFont(font.get());
    ASSERT_TRUE(button.labelFont);
    const int width = button.labelFont->StringWidth(u"Go");
    // Handing the button its own font must leave a font that measures the same, not one freed
    // during the replacement.
    button.SetLabelFont(button.labelFont.get());
    ASSERT_TRUE(button.labelFont);
    EXPECT_EQ(button.labelFont->StringWidth(u"Go"), width);
    button.SetLabelFont(nullptr);
    EXPECT_FALSE(button.labelFont);
    PaintAll();  // the default font is made again for the label
    EXPECT_TRUE(button.labelFont);
}

// The black pixels of the arrow inside the frame: (position, count) of each
// row (column when horizontal) that has any.
std::vector<std::pair<int, int>> ArrowLines(Vorn::MemoryImage& img, int w, int h, bool horizontal)
{
    // The scan skips a two-pixel frame on each side and counts a pixel as arrow when its colour
    // bits are all zero, whatever its alpha.
    std::vector<std::pair<int, int>> lines;
    const int outer = horizontal ? w : h;
    const int inner = horizontal ? h : w;
    for (int a = 2; a < outer - 2; ++a) {
        int count = 0;
        for (int b = 2; b < inner - 2; ++b) {
            const int x = horizontal ? a : b;
            const int y = horizontal ? b : a;
            if ((img.GetPixels()[y * w + x] & 0xFFFFFF) == 0)
                ++count;
        }
        // Lines without black are left out, so the result holds only the arrow's rows, in order
        // along the axis.
        if (count > 0)
            lines.emplace_back(a, count);
    }
    return lines;
}

TEST(ScrollbuttonPaint, ArrowsPointByIdAndSinkWhenPressed)
{
    struct Case {
        int id;
        bool horizontal;
        std::vector<int> widths;  // from top (left) to bottom (right)
    } cases[] = {
        {0, false, {1, 3, 5, 7}},
        {1, false, {7, 5, 3, 1}},
        {0, true, {1, 3, 5, 7}},
        {1, true, {7, 5, 3, 1}},
    };
    // With 16 pixels the arrow's four lines begin at (16 - 4) / 2 = 6, or at 7 when pressed.
    constexpr int kSize = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.horizontal ? " horizontal" : " vertical"));
        for (bool down : {false, true}) {
            Vorn::ScrollbuttonWidget arrow(nullptr, c.id);
            arrow.horizontal = c.horizontal;
            arrow.SetBounds(0, 0, kSize, kSize);
            // Pressed and hovered together give the sunk look.
            arrow.pressed = arrow.hovered = down;
            Vorn::MemoryImage img;
            img.CreateEmpty(kSize, kSize);
            Vorn::Graphics g(&img);
            arrow.Paint(g);
            const auto lines = ArrowLines(img, kSize, kSize, c.horizontal);
            // The arrow must be exactly four lines deep; id 0 widens from its tip at the start, id
            // 1 narrows towards its tip at the end.
            ASSERT_EQ(lines.size(), 4u);
            std::vector<int> widths;
            for (const auto& l : lines)
                widths.push_back(l.second);
            EXPECT_EQ(widths, c.widths);
            // The arrow starts at (size - 4) / 2 along its axis, one pixel later when pressed.
            EXPECT_EQ(lines.front().first, (kSize - 4) / 2 + (down ? 1 : 0));
        }
    }

    // Disabled: the arrow is grey.
    Vorn::ScrollbuttonWidget arrow(nullptr, 0);
    arrow.SetBounds(0, 0, kSize, kSize);
    arrow.disabled = true;
    Vorn::MemoryImage img;
    img.CreateEmpty(kSize, kSize);
    Vorn::Graphics g(&img);
    arrow.Paint(g);
    EXPECT_TRUE(ArrowLines(img, kSize, kSize, false).empty());
    // Row 6, column 16 / 2 - 1 = 7 is where the first arrow line's one pixel is found in the cases
    // above; disabled, that pixel is grey instead of black.
    EXPECT_EQ(img.GetPixels()[((kSize - 4) / 2) * kSize + kSize / 2 - 1] & 0xFFFFFF, 0x848484u);
}

TEST_F(ButtonTest, DialogButtonDrawsItsNinePieceAndSinksTheLabel)
{
    Vorn::MemoryImage component;
    VornTest::FillImage(component, 9, 9, 0xFF204060u);
    // The 9 x 9 fill serves as the nine-piece image; its corners land on the button's first pixel
    // (100, 100) and last pixel (159, 123).
    Vorn::DialogButton choice(&component, 1000, &log);
    choice.SetBounds(100, 100, 60, 24);
    mgr.AttachChild(&choice);
    PaintAll();
    EXPECT_TRUE(VornTest::NearColor(Pixel(100, 100), 0xFF204060u));
    EXPECT_TRUE(VornTest::NearColor(Pixel(159, 123), 0xFF204060u));
    mgr.PointerMotion(110, 110);
    // Hovering a dialog button asks for the hand cursor.
    EXPECT_EQ(app.LastCursor(), Vorn::CursorKind::Hand);
    mgr.PointerDown(110, 110, 1);
    PaintAll();
    // Pressed: the frame is drawn one pixel right and down.
    EXPECT_EQ(Pixel(100, 100), 0xFF000000u);
    EXPECT_TRUE(VornTest::NearColor(Pixel(101, 101), 0xFF204060u));
    mgr.PointerUp(110, 110, 1);
    // Local coordinates are 10,10 because the button starts at (100, 100).
    EXPECT_EQ(log.Take(), (Calls{"HoverEntered 1000", "HoverMoved 1000 10,10", "PressedWithClicks 1000 1",
                                 "Pressed 1000", "Released 1000"}));
}

}  // namespace
