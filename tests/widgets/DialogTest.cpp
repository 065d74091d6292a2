// The dialog: its buttons by mode (labels, ids, layout, stacking, colours),
// what the listener hears, dragging within the manager's area, the height
// it asks for, fonts, its drawn frame and waiting for a choice.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "graphics/SysFont.h"
#include "tests/widgets/ControlTestSupport.h"
#include "widgets/Dialog.h"
#include "widgets/DialogButton.h"

namespace {

using Vorn::Color;
using Vorn::Dialog;
using Vorn::Rect;
using VornTest::Calls;

std::unique_ptr<Dialog> MakeDialog(Vorn::DialogButtonMode mode, const std::u16string& footer = u"Footer")
{
    return std::make_unique<Dialog>(nullptr, nullptr, 42, true, u"Title", u"Some words to wrap", footer, mode);
}

class DialogTest : public VornTest::ControlFixture {
protected:
    void TearDown() override
    {
        if (dialog && dialog->manager)
            mgr.DetachChild(dialog.get());
    }
    Dialog& Open(Vorn::DialogButtonMode mode, const Rect& bounds = Rect(10, 20, 300, 200))
    {
        dialog = MakeDialog(mode);
        dialog->dialogListener = &log;
        dialog->SetBoundsRect(bounds);
        mgr.AttachChild(dialog.get());
        return *dialog;
    }
    std::unique_ptr<Dialog> dialog;
};

TEST_F(DialogTest, ButtonModesGiveTheirLabelsIdsAndPlaces)
{
    app.strings["DIALOG_BUTTON_OK"] = u"Fine";
    struct Case {
        int mode;
        std::u16string yes, no;
        Rect yesBounds, noBounds;
    } cases[] = {
        {1, u"YES", u"NO", Rect(34, 172, 122, 24), Rect(164, 172, 122, 24)},
        {2, u"Fine", u"CANCEL", Rect(34, 172, 122, 24), Rect(164, 172, 122, 24)},
        {3, u"Footer", u"", Rect(34, 172, 252, 24), Rect()},
        {-1, u"", u"", Rect(), Rect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Dialog& d = Open(c.mode);
        ASSERT_EQ(d.yesButton != nullptr, !c.yes.empty());
        ASSERT_EQ(d.noButton != nullptr, !c.no.empty());
        std::vector<Vorn::Widget*> top(mgr.children.begin(), mgr.children.end());
        if (d.yesButton) {
            EXPECT_EQ(d.yesButton->label, c.yes);
            EXPECT_EQ(d.yesButton->id, Vorn::DialogButtonId::Yes);
            EXPECT_EQ(d.yesButton->GetBounds(), c.yesBounds);
            EXPECT_EQ(d.yesButton->manager, &mgr);
        }
        if (d.noButton) {
            EXPECT_EQ(d.noButton->label, c.no);
            EXPECT_EQ(d.noButton->id, Vorn::DialogButtonId::No);
            EXPECT_EQ(d.noButton->GetBounds(), c.noBounds);
        }
        // The buttons are top-level widgets just above the dialog.
        EXPECT_EQ(top.size(), 1u + (d.yesButton ? 1 : 0) + (d.noButton ? 1 : 0));
        EXPECT_EQ(top.front(), &d);
        mgr.DetachChild(&d);
        EXPECT_TRUE(mgr.children.empty());
    }
}

TEST_F(DialogTest, ReleasingAButtonSetsTheResultAndTellsTheListener)
{
    Dialog& d = Open(2);
    EXPECT_EQ(d.result, INT_MAX);
    Click(200, 180);  // CANCEL
    EXPECT_EQ(log.Take(), (Calls{"ChoicePressed 42 1001", "ChoiceReleased 42 1001"}));
    EXPECT_EQ(d.result, 1001);
    EXPECT_EQ(app.LastCursor(), Vorn::CursorKind::Hand);

    // Pressed on OK, released elsewhere: no choice.
    mgr.PointerDown(50, 180, 1);
    mgr.PointerMotion(50, 100);
    mgr.PointerUp(50, 100, 1);
    EXPECT_EQ(log.Take(), (Calls{"ChoicePressed 42 1000"}));
    EXPECT_EQ(d.result, 1001);

    // Without a listener of its own the dialog tells the application's.
    d.dialogListener = nullptr;
    VornTest::ListenerLog appListener;
    app.dialogListener = &appListener;
    Click(50, 180);
    EXPECT_EQ(appListener.Take(), (Calls{"ChoicePressed 42 1000", "ChoiceReleased 42 1000"}));
    EXPECT_EQ(d.result, 1000);
    d.Released(7);  // not one of its buttons
    EXPECT_EQ(d.result, 1000);
}

TEST_F(DialogTest, DraggingStopsEightPixelsBeyondEachEdge)
{
    Dialog& d = Open(1, Rect(50, 50, 100, 80));
    mgr.PointerDown(60, 60, 1);
    EXPECT_TRUE(d.dragging);
    EXPECT_EQ(app.LastCursor(), Vorn::CursorKind::Dragging);
    mgr.PointerMotion(-500, 60);
    EXPECT_EQ(d.GetBounds(), Rect(-8, 50, 100, 80));
    EXPECT_EQ(d.dragX, 8);  // the grab point slid along and stays inside
    mgr.PointerMotion(600, 900);
    EXPECT_EQ(d.GetBounds(), Rect(228, 168, 100, 80));
    EXPECT_EQ(d.dragY, 71);
    // The buttons go with it.
    EXPECT_EQ(d.yesButton->y, 168 + 80 - 24 - 24);
    mgr.PointerUp(600, 900, 1);
    EXPECT_FALSE(d.dragging);
    EXPECT_EQ(app.LastCursor(), Vorn::CursorKind::Arrow);

    // A double click does not start a drag.
    mgr.PointerDown(240, 180, 2);
    mgr.PointerMotion(100, 100);
    mgr.PointerUp(100, 100, 2);
    EXPECT_EQ(d.GetBounds(), Rect(228, 168, 100, 80));
}

TEST_F(DialogTest, ADialogLargerThanTheManagerStillDragsWithinValidLimits)
{
    // 400 x 300 in a 320 x 240 area: it can only move so far that it still
    // covers the area, up to 8 pixels inside each edge.
    Dialog& d = Open(-1, Rect(-40, -30, 400, 300));
    mgr.PointerDown(100, 100, 1);
    for (const auto& to : {std::pair{-2000, -2000}, std::pair{2000, 2000}, std::pair{150, 120}}) {
        mgr.PointerMotion(to.first, to.second);
        EXPECT_GE(d.x, 320 - 400 + 8);
        EXPECT_LE(d.x, -8);
        EXPECT_GE(d.y, 240 - 300 + 8);
        EXPECT_LE(d.y, -8);
        EXPECT_GE(d.dragX, 8);
        EXPECT_LE(d.dragX, 400 - 9);
    }
    mgr.PointerUp(150, 120, 1);

    // A dialog smaller than its grab margins.
    Dialog& tiny = Open(-1, Rect(100, 100, 10, 10));
    mgr.PointerDown(105, 105, 1);
    mgr.PointerMotion(-100, -100);
    EXPECT_EQ(tiny.GetBounds(), Rect(-8, -8, 10, 10));
    EXPECT_GE(tiny.dragX, 0);
    EXPECT_LT(tiny.dragX, 10);
    mgr.PointerUp(-100, -100, 1);
}

TEST_F(DialogTest, ButtonColoursComeFromTheDialog)
{
    Dialog& d = Open(1);
    // Drawn buttons (no button image) start with dark labels.
    EXPECT_EQ(d.yesButton->PaletteEntry(0), Color(0, 0, 0));
    d.SetPaletteEntry(3, Color(255, 0, 0));
    d.SetPaletteEntry(4, Color(0, 0, 255));
    for (Vorn::DialogButton* b : {d.yesButton.get(), d.noButton.get()}) {
        EXPECT_EQ(b->PaletteEntry(0), Color(255, 0, 0));
        EXPECT_EQ(b->PaletteEntry(1), Color(0, 0, 255));
    }
    d.SetPaletteEntry(5, Color(1, 2, 3));
    EXPECT_EQ(d.yesButton->PaletteEntry(2), Color(0, 0, 0));

    Vorn::MemoryImage buttonFace;
    VornTest::FillImage(buttonFace, 9, 30, 0xFF808080u);
    Dialog withImage(nullptr, &buttonFace, 1, false, u"", u"", u"", 1);
    EXPECT_EQ(withImage.yesButton->PaletteEntry(0), Color(255, 255, 255));
    EXPECT_EQ(withImage.buttonHeight, 30);
}

TEST_F(DialogTest, StackingKeepsTheButtonsOverTheDialog)
{
    Dialog& d = Open(2);
    Vorn::Widget other;
    other.SetBounds(0, 0, 50, 50);
    mgr.AttachChild(&other);
    mgr.RaiseToTop(&d);
    std::vector<Vorn::Widget*> top(mgr.children.begin(), mgr.children.end());
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0], &other);
    EXPECT_EQ(top[1], &d);
    mgr.DetachChild(&other);
}

TEST_F(DialogTest, HeightLeavesRoomForWhatTheDialogShows)
{
    auto title = Vorn::SysFont::FromFile(VornTest::kDejaVuSans, 14);
    auto body = Vorn::SysFont::FromFile(VornTest::kDejaVuSans, 12);
    auto height = [&](int mode, const std::u16string& footer) {
        auto d = MakeDialog(mode, footer);
        d->SetTitleFont(title.get());
        d->SetBodyFont(body.get());
        return d->HeightForWidth(300);
    };
    const int bare = height(-1, u"");
    EXPECT_EQ(height(1, u"") - bare, 8 + 24 + 8);
    EXPECT_EQ(height(-1, u"Footer") - bare, 8 + title->GetLineSpacing());
    EXPECT_EQ(height(3, u"Footer") - bare, 8 + 24 + 8);  // the footer is the button's label
    auto empty = std::make_unique<Dialog>(nullptr, nullptr, 1, false, u"", u"", u"", -1);
    EXPECT_EQ(empty->HeightForWidth(300), 48);

    // Fonts handed back to the dialog, or taken away, are safe.
    Dialog& d = Open(1);
    d.SetTitleFont(title.get());
    d.SetTitleFont(d.headerFont.get());
    d.SetBodyFont(nullptr);
    d.SetChoiceFont(body.get());
    EXPECT_EQ(d.noButton->labelFont->GetHeight(), body->GetHeight());
    d.SetChoiceFont(d.yesButton->labelFont.get());
    EXPECT_GT(d.HeightForWidth(300), 48);  // the body font is made again
    PaintAll();
}

TEST_F(DialogTest, DrawnFrameHasItsOutlineBoxAndShadow)
{
    Open(-1, Rect(0, 0, 200, 150));
    std::fill(screen.GetPixels(), screen.GetPixels() + kWidth * kHeight, 0xFF404040u);
    screen.PixelsChanged();
    dialog->dirty = true;
    mgr.PaintDirty();
    EXPECT_TRUE(VornTest::NearColor(Pixel(12, 12), 0xFFFFFFFFu));   // outline
    EXPECT_TRUE(VornTest::NearColor(Pixel(186, 136), 0xFF505050u));  // inner box, bottom right
    EXPECT_TRUE(VornTest::NearColor(Pixel(5, 5), 0xFF404040u));      // outside the frame
    EXPECT_TRUE(VornTest::NearColor(Pixel(195, 100), 0xFF202020u));  // the shadow halves what is below
}

TEST_F(DialogTest, WaitForChoiceRunsUpdatesUntilAChoiceOrTheEnd)
{
    // Detached: no update is run.
    auto loose = MakeDialog(2);
    EXPECT_EQ(loose->WaitForChoice(true), INT_MAX);
    EXPECT_EQ(app.updates, 0);
    EXPECT_TRUE(app.removedDialogs.empty());

    Dialog& d = Open(2);
    // The application has stopped.
    EXPECT_EQ(d.WaitForChoice(false), INT_MAX);
    EXPECT_EQ(app.updates, 1);

    // A click on OK during the third update.
    app.onUpdate = [&] {
        if (app.updates == 3)
            Click(50, 180);
        return true;
    };
    app.updates = 0;
    EXPECT_EQ(d.WaitForChoice(true), 1000);
    EXPECT_EQ(app.updates, 3);
    EXPECT_EQ(app.removedDialogs, std::vector<int>{42});

    // Taken out of the manager during an update.
    d.result = INT_MAX;
    app.updates = 0;
    app.onUpdate = [&] {
        mgr.DetachChild(&d);
        return true;
    };
    EXPECT_EQ(d.WaitForChoice(false), INT_MAX);
    EXPECT_EQ(app.updates, 1);
}

}  // namespace
