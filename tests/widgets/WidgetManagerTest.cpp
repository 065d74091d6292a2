// The widget manager with scripted input: hover, press, drag and release,
// focus and keys, the modal stack, pointer mapping, the tick pass and the
// paint pass into a memory image, overlays, and widgets that leave or are
// deleted while the manager still points at them.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "graphics/MemoryImage.h"
#include "tests/widgets/WidgetProbe.h"
#include "widgets/WidgetManager.h"

namespace {

using Vorn::FlagModifier;
using Vorn::Rect;
using Vorn::Widget;
using Vorn::WidgetFlag;
using Vorn::WidgetManager;
using VornTest::EventLog;
using VornTest::Probe;
using VornTest::Take;
using Events = std::vector<std::string>;

// A screen with a button and an edit field on it.
class ManagerInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        mgr.SetPointerMapping(Rect(0, 0, 400, 300), Rect(0, 0, 400, 300));
        mgr.AttachChild(&screen);
        screen.AttachChild(&button);
        screen.AttachChild(&edit);
        edit.takesKeyboard = true;
        Take(log);
    }
    EventLog log;
    WidgetManager mgr{nullptr};
    Probe screen{&log, "screen", 0, 0, 400, 300};
    Probe button{&log, "button", 10, 10, 50, 20};
    Probe edit{&log, "edit", 100, 10, 80, 20};
};

TEST_F(ManagerInput, DragOffAndBackKeepsThePressOnTheButton)
{
    mgr.PointerMotion(20, 15);
    EXPECT_EQ(Take(log), (Events{"button:enter", "button:move 10,5"}));
    mgr.PointerDown(21, 15, 1);
    EXPECT_EQ(Take(log), (Events{"button:move 11,5", "button:down 11,5 1", "button:button 0 1"}));
    EXPECT_TRUE(button.pressed);
    EXPECT_EQ(mgr.pressedButtons, Vorn::ButtonMask::Left);

    mgr.PointerMotion(200, 200);  // off the button: it stays pressed, loses the hover
    EXPECT_EQ(Take(log), (Events{"button:drag 190,190", "button:leave"}));
    EXPECT_FALSE(button.hovered);
    EXPECT_EQ(mgr.pressedWidget, &button);
    EXPECT_FALSE(screen.hovered);  // nothing else can be hovered meanwhile

    mgr.PointerMotion(30, 20);  // back on it
    EXPECT_EQ(Take(log), (Events{"button:drag 20,10", "button:enter"}));
    EXPECT_TRUE(button.hovered);

    mgr.PointerMotion(300, 250);
    Take(log);
    mgr.PointerUp(300, 250, 1);  // released off it: the release still goes to it
    EXPECT_EQ(Take(log), (Events{"button:up 290,240 1", "screen:enter", "screen:move 300,250"}));
    EXPECT_FALSE(button.pressed);
    EXPECT_EQ(mgr.pressedWidget, nullptr);
    EXPECT_EQ(mgr.overWidget, &screen);
}

TEST_F(ManagerInput, SecondButtonGoesToTheWidgetHoldingTheFirst)
{
    mgr.PointerDown(20, 15, 1);
    mgr.PointerMotion(120, 15);
    Take(log);
    // Over the edit field, but the button holds the pointer. The press runs
    // the plain hover step first, which does hover the field.
    mgr.PointerDown(120, 15, -1);
    EXPECT_EQ(Take(log), (Events{"edit:enter", "edit:move 20,5", "button:down 110,5 -1", "button:button 1 1"}));
    EXPECT_EQ(mgr.pressedButtons, Vorn::ButtonMask::Left | Vorn::ButtonMask::Right);
    EXPECT_EQ(mgr.focusWidget, nullptr);

    mgr.PointerUp(120, 15, 1);
    EXPECT_EQ(mgr.pressedWidget, &button);
    mgr.PointerUp(120, 15, -1);
    EXPECT_EQ(mgr.pressedWidget, nullptr);
    EXPECT_EQ(mgr.pressedButtons, 0);
    const Events events = Take(log);
    EXPECT_EQ(events.front(), "button:up 110,5 1");
}

TEST_F(ManagerInput, PressesMoveTheFocusOnlyToWidgetsThatTakeTheKeyboard)
{
    mgr.PointerDown(110, 15, 1);
    mgr.PointerUp(110, 15, 1);
    EXPECT_EQ(mgr.focusWidget, &edit);
    EXPECT_TRUE(edit.hasFocus);
    mgr.PointerDown(20, 15, 1);
    mgr.PointerUp(20, 15, 1);
    EXPECT_EQ(mgr.focusWidget, &edit);

    // A press on nothing still holds the button: the next motion is a drag.
    screen.pointerVisible = false;
    mgr.PointerDown(300, 200, 1);
    EXPECT_EQ(mgr.pressedWidget, nullptr);
    EXPECT_EQ(mgr.pressedButtons, Vorn::ButtonMask::Left);
    Take(log);
    mgr.PointerMotion(20, 15);
    EXPECT_TRUE(log.empty());  // no hover while dragging nothing
    mgr.PointerUp(20, 15, 1);
    EXPECT_EQ(mgr.overWidget, &button);
}

TEST_F(ManagerInput, KeysReachTheFocusWidgetAndTheTableRecordsThem)
{
    mgr.FocusWidget(&edit);
    Take(log);
    mgr.KeyPressed(65);
    mgr.KeyPressed(255);
    mgr.KeyPressed(-3);
    EXPECT_EQ(mgr.keyDown[65], 1);
    EXPECT_EQ(Take(log), (Events{"edit:key 65", "edit:key 255", "edit:key -3"}));
    mgr.WheelTurn(-2);
    mgr.CharTyped(u'x');
    EXPECT_EQ(Take(log), (Events{"edit:wheel -2", "edit:char 120"}));

    // Ctrl+TAB: the TAB key-up is held back and the TAB goes to the Ctrl+TAB widget.
    mgr.KeyPressed(17);
    mgr.KeyReleased(9);
    mgr.CharTyped(9);
    mgr.ctrlTabWidget = &button;
    mgr.CharTyped(9);
    EXPECT_EQ(Take(log), (Events{"edit:key 17", "button:char 9"}));
    mgr.KeyReleased(17);
    mgr.KeyReleased(9);
    EXPECT_EQ(Take(log), (Events{"edit:keyup 17", "edit:keyup 9"}));

    mgr.ClearKeyDownTable();
    EXPECT_EQ(mgr.keyDown[65], 0);
}

TEST_F(ManagerInput, LosingTheApplicationFocusReleasesHeldKeysInOrder)
{
    mgr.FocusWidget(&edit);
    mgr.KeyPressed(65);
    mgr.KeyPressed(16);
    Take(log);
    mgr.AppFocusLost();
    EXPECT_EQ(Take(log), (Events{"edit:keyup 16", "edit:keyup 65", "edit:focus-"}));
    EXPECT_EQ(mgr.keyDown[16], 0);
    EXPECT_EQ(mgr.focusWidget, &edit);  // kept, and handed back on return
    mgr.AppFocusLost();
    EXPECT_TRUE(log.empty());
    mgr.AppFocusGained();
    EXPECT_EQ(Take(log), (Events{"edit:focus+"}));
}

TEST_F(ManagerInput, ModalDialogTakesHoverAndFocusAndGivesThemBack)
{
    Probe dialog(&log, "dialog", 150, 100, 100, 100);
    mgr.FocusWidget(&edit);
    mgr.PointerMotion(20, 15);
    Take(log);

    mgr.AttachChild(&dialog);
    mgr.PushModal(&dialog);
    EXPECT_EQ(Take(log), (Events{"button:leave", "edit:focus-"}));
    EXPECT_EQ(mgr.modalWidget, &dialog);
    EXPECT_EQ(mgr.FindWidgetAtPoint(20, 15).widget, nullptr);  // below the dialog: no pointer
    EXPECT_EQ(mgr.FindWidgetAtPoint(160, 110).widget, &dialog);

    mgr.PopModal(&dialog);
    EXPECT_EQ(mgr.modalWidget, nullptr);
    EXPECT_EQ(mgr.focusWidget, &edit);
    EXPECT_EQ(Take(log), (Events{"edit:focus+"}));
    EXPECT_TRUE(mgr.modalStack.empty());
    EXPECT_EQ(mgr.FindWidgetAtPoint(20, 15).widget, &button);
}

TEST_F(ManagerInput, ModalRecordsOfWidgetsThatLeftTheTree)
{
    Probe first(&log, "first", 0, 0, 10, 10), second(&log, "second", 0, 0, 10, 10);
    mgr.AttachChild(&first);
    mgr.AttachChild(&second);
    mgr.PushModal(&first);
    mgr.PushModal(&second);
    mgr.PopModal(&first);  // not the newest: ignored
    EXPECT_EQ(mgr.modalWidget, &second);
    ASSERT_EQ(mgr.modalStack.size(), 2u);

    // first leaves before second is popped: second's record names no
    // previous modal widget, so popping second also takes first's off.
    mgr.DetachChild(&first);
    EXPECT_EQ(mgr.modalStack[1].previousModal, nullptr);
    mgr.PopModal(&second);
    EXPECT_EQ(mgr.modalWidget, nullptr);
    EXPECT_TRUE(mgr.modalStack.empty());

    // The newest modal widget leaves without being popped: its record can
    // never be popped, and must not keep the older one modal for good.
    mgr.AttachChild(&first);
    mgr.PushModal(&first);
    mgr.PushModal(&second);
    mgr.DetachChild(&second);
    EXPECT_EQ(mgr.modalWidget, nullptr);
    mgr.PopModal(nullptr);  // never matches a record
    EXPECT_EQ(mgr.modalStack.size(), 2u);
    mgr.PopModal(&first);
    EXPECT_TRUE(mgr.modalStack.empty());
    EXPECT_EQ(mgr.modalWidget, nullptr);
    // A later modal widget pushed and popped does not bring first back.
    mgr.AttachChild(&second);
    mgr.PushModal(&second);
    mgr.PopModal(&second);
    EXPECT_EQ(mgr.modalWidget, nullptr);

    // A modal widget that leaves and comes back is still popped by its owner.
    mgr.PushModal(&first);
    screen.AttachChild(&first);
    mgr.PopModal(&first);
    EXPECT_TRUE(mgr.modalStack.empty());
}

TEST_F(ManagerInput, ModalWithAModifierThatKeepsThePointer)
{
    Probe dialog(&log, "dialog", 150, 100, 100, 100);
    mgr.FocusWidget(&edit);
    mgr.PointerMotion(20, 15);
    mgr.AttachChild(&dialog);
    mgr.PushModalWith(&dialog, FlagModifier{0, WidgetFlag::Tick});
    EXPECT_EQ(mgr.overWidget, &button);
    EXPECT_EQ(mgr.focusWidget, &edit);
    Take(log);
    mgr.TickFrame();  // below the dialog nothing ticks
    EXPECT_EQ(Take(log), (Events{"dialog:tick"}));
}

// Widgets taken out, disabled or deleted while the manager points at them.
TEST_F(ManagerInput, DeletedWhileHoveredPressedAndFocusedLeavesNoReference)
{
    auto* doomed = new Probe(&log, "doomed", 200, 200, 50, 50);
    doomed->takesKeyboard = true;
    mgr.AttachChild(doomed);
    mgr.PushModalWith(doomed, FlagModifier{});
    mgr.PointerDown(210, 210, 1);
    mgr.KeyPressed(16);
    mgr.QueueOverlay(doomed, 3);
    mgr.ctrlTabWidget = doomed;
    ASSERT_EQ(mgr.overWidget, doomed);
    ASSERT_EQ(mgr.pressedWidget, doomed);
    ASSERT_EQ(mgr.focusWidget, doomed);
    Take(log);

    delete doomed;
    EXPECT_EQ(mgr.overWidget, nullptr);
    EXPECT_EQ(mgr.pressedWidget, nullptr);
    EXPECT_EQ(mgr.pressedButtons, 0);
    EXPECT_EQ(mgr.focusWidget, nullptr);
    EXPECT_EQ(mgr.modalWidget, nullptr);
    EXPECT_EQ(mgr.ctrlTabWidget, nullptr);
    EXPECT_TRUE(mgr.modalStack[0].widgetLeft);
    EXPECT_EQ(mgr.overlayQueue[0].widget, nullptr);
    // The rest of the session runs on (the sanitizers watch for stale use).
    mgr.PointerMotion(215, 215);
    mgr.PointerUp(215, 215, 1);
    mgr.KeyReleased(16);
    mgr.CharTyped(9);
    mgr.ReleaseHeldButtons();
    mgr.TickFrame();
    mgr.PaintDirty();
    EXPECT_EQ(mgr.overWidget, &screen);
}

TEST_F(ManagerInput, TakenOutFromInsideItsOwnHooks)
{
    // The button takes itself out when the pointer leaves it; the widget the
    // pointer moved onto is still entered.
    button.onLeave = [&] { screen.DetachChild(&button); };
    mgr.PointerMotion(20, 15);
    mgr.PointerMotion(110, 15);
    EXPECT_EQ(mgr.overWidget, &edit);
    EXPECT_FALSE(screen.HasChild(&button));

    // The edit field goes when it loses the focus to a press elsewhere.
    Probe other(&log, "other", 300, 10, 20, 20);
    other.takesKeyboard = true;
    screen.AttachChild(&other);
    mgr.FocusWidget(&edit);
    edit.onFocusLost = [&] { screen.DetachChild(&other); };
    Take(log);
    mgr.PointerDown(305, 15, 1);  // other takes the focus, and is taken out meanwhile
    EXPECT_EQ(mgr.pressedWidget, nullptr);
    EXPECT_FALSE(other.pressed);
    mgr.PointerUp(305, 15, 1);
}

TEST_F(ManagerInput, ReleaseHeldButtonsAndPointerExit)
{
    mgr.PointerDown(20, 15, 1);
    mgr.PointerDown(20, 15, 3);
    Take(log);
    mgr.ReleaseHeldButtons();
    EXPECT_EQ(Take(log), (Events{"button:up 10,5 1", "button:up 10,5 3"}));
    EXPECT_EQ(mgr.pressedWidget, nullptr);
    EXPECT_EQ(mgr.pressedButtons, 0);
    EXPECT_FALSE(button.pressed);

    mgr.PointerExit();
    EXPECT_EQ(Take(log), (Events{"button:leave"}));
    EXPECT_FALSE(mgr.pointerInWindow);
    // Without the pointer in the window a change of the tree hovers nothing.
    button.SetBounds(0, 0, 400, 300);
    EXPECT_EQ(mgr.overWidget, nullptr);
}

TEST_F(ManagerInput, PressOutsideThePopupDismissesItAndIsDelivered)
{
    Probe popup(&log, "popup", 200, 200, 50, 50);
    mgr.AttachChild(&popup);
    mgr.popupWidget = &popup;
    mgr.PointerDown(210, 210, 1);  // inside: kept
    mgr.PointerUp(210, 210, 1);
    EXPECT_TRUE(mgr.HasChild(&popup));
    Take(log);
    mgr.PointerDown(20, 15, 1);
    EXPECT_FALSE(mgr.HasChild(&popup));
    EXPECT_EQ(mgr.popupWidget, nullptr);
    EXPECT_EQ(mgr.pressedWidget, &button);
}

TEST(ManagerMapping, WindowPositionsMapIntoWidgetSpace)
{
    struct Case {
        Rect src, dst;
        int x, y, ex, ey;
    } cases[] = {
        {Rect(0, 0, 800, 600), Rect(0, 0, 1024, 768), 400, 300, 512, 384},
        {Rect(0, 0, 800, 600), Rect(0, 0, 1024, 768), 799, 599, 1022, 766},
        {Rect(100, 50, 800, 600), Rect(32, 0, 1024, 768), 99, 50, 31, 0},  // -1.28 truncates toward zero
        {Rect(0, 0, 0, 0), Rect(0, 0, 1024, 768), 37, 41, 37, 41},           // no mapping yet
        {Rect(0, 0, 1, 1), Rect(0, 0, 1 << 20, 1 << 20), 1 << 20, 3, INT_MAX, 3 << 20},
    };
    for (const Case& c : cases) {
        WidgetManager mgr(nullptr);
        mgr.SetPointerMapping(c.src, c.dst);
        int x = c.x, y = c.y;
        mgr.MapPointer(x, y);
        EXPECT_EQ(x, c.ex) << c.x;
        EXPECT_EQ(y, c.ey) << c.y;
    }
    WidgetManager mgr(nullptr);
    mgr.SetPointerMapping(Rect(0, 0, 1280, 720), Rect(64, 0, 960, 720));
    EXPECT_EQ(mgr.width, 1088);
    EXPECT_EQ(mgr.height, 720);
}

TEST(ManagerTick, OneFramePerTickAndFractionsBetween)
{
    EventLog log;
    WidgetManager mgr(nullptr);
    Probe a(&log, "a"), kid(&log, "kid");
    mgr.AttachChild(&a);
    a.AttachChild(&kid);
    mgr.TickFrame();
    mgr.TickFrame();
    mgr.TickFrameFraction(0.5f);
    EXPECT_EQ(mgr.updateCount, 2);  // the manager's own Tick does not add to it
    EXPECT_EQ(a.ticks, 2);
    EXPECT_EQ(kid.ticks, 2);
    EXPECT_EQ(kid.fractionTicks, 1);
    EXPECT_TRUE(mgr.TickFrame());  // attaching marked the top
}

// Paint pass into a memory image.
class ManagerPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        target.CreateEmpty(100, 100);
        mgr.SetDrawImage(&target);
        mgr.SetPointerMapping(Rect(0, 0, 100, 100), Rect(10, 0, 100, 100));
        for (Probe* p : {&left, &right, &onTop}) {
            p->fill = true;
            mgr.AttachChild(p);
        }
        left.fillColor = Vorn::Color(255, 0, 0);
        right.fillColor = Vorn::Color(0, 255, 0);
        onTop.fillColor = Vorn::Color(0, 0, 255);
        left.AttachChild(&inner);
    }
    std::uint32_t Pixel(int x, int y) { return target.GetPixels()[y * 100 + x]; }
    std::vector<int> Paints() { return {left.paints, right.paints, onTop.paints, inner.paints}; }

    Vorn::MemoryImage target;
    WidgetManager mgr{nullptr};
    Probe left{nullptr, "left", 10, 0, 40, 40};
    Probe right{nullptr, "right", 60, 0, 40, 40};
    Probe onTop{nullptr, "onTop", 40, 30, 30, 30};  // overlaps both
    Probe inner{nullptr, "inner", 5, 5, 5, 5};
};

TEST_F(ManagerPaint, OnlyDirtyTopLevelWidgetsArePaintedEachAsAWhole)
{
    EXPECT_TRUE(mgr.PaintDirty());
    EXPECT_EQ(Paints(), (std::vector<int>{1, 1, 1, 1}));
    // Widget space is shifted by the mapping's destination origin.
    EXPECT_EQ(Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(35, 35), 0xFF0000FFu);
    EXPECT_EQ(Pixel(50, 0), 0xFF00FF00u);

    EXPECT_FALSE(mgr.PaintDirty());  // nothing dirty: nothing painted
    EXPECT_EQ(Paints(), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_TRUE(mgr.overlayQueue.empty());

    right.Invalidate();  // drags along onTop, which overlaps it from above
    EXPECT_TRUE(mgr.PaintDirty());
    EXPECT_EQ(Paints(), (std::vector<int>{1, 2, 2, 1}));

    inner.Invalidate();  // repaints the whole of its top-level widget
    mgr.PaintDirty();
    EXPECT_EQ(Paints(), (std::vector<int>{2, 2, 3, 2}));

    right.SetShown(false);  // uncovered area: what overlapped it is repainted
    mgr.PaintDirty();
    EXPECT_EQ(Paints(), (std::vector<int>{2, 2, 4, 2}));
}

TEST_F(ManagerPaint, OverlaysBelowALayerArePaintedBeforeIt)
{
    EventLog log;
    Probe dialog(&log, "dialog", 0, 0, 10, 10);
    dialog.layer = 1;
    left.log = &log;
    right.log = &log;
    left.onPaint = [&] {
        left.DeferOverlay(5);
        left.DeferOverlay(0);
    };
    right.onPaint = [&] { right.DeferOverlay(-1); };
    dialog.onPaint = [&] { log.push_back("dialog:paint"); };
    mgr.AttachChild(&dialog);
    mgr.PaintDirty();
    EXPECT_EQ(log, (Events{"right:overlay -1", "left:overlay 0", "dialog:paint", "left:overlay 5"}));
    EXPECT_TRUE(mgr.overlayQueue.empty());
    EXPECT_EQ(mgr.overlayMin, INT_MAX);
    EXPECT_EQ(mgr.currentGraphics, nullptr);
}

TEST_F(ManagerPaint, ATopLevelWidgetTakenOutDuringPaintStopsThePassSafely)
{
    left.onPaint = [&] { mgr.DetachChild(&right); };
    EXPECT_TRUE(mgr.PaintDirty());
    EXPECT_EQ(right.paints, 0);
    EXPECT_FALSE(mgr.HasChild(&right));
    mgr.PaintDirty();  // the rest is painted on the next pass
    EXPECT_EQ(onTop.paints, 1);
}

// The surface lock of a display image is held for the whole pass; a lock
// that fails does not stop the pass, only its unlock is skipped.
struct LockRecord {
    static inline int locks = 0;
    static inline int unlocks = 0;
    static inline bool succeed = true;
    static inline bool paintedWhileLocked = false;
    static bool Lock(Vorn::Image*)
    {
        ++locks;
        return succeed;
    }
    static void Unlock(Vorn::Image*) { ++unlocks; }
};

TEST_F(ManagerPaint, SurfaceLockSpansThePass)
{
    LockRecord::locks = 0;
    LockRecord::unlocks = 0;
    LockRecord::succeed = true;
    LockRecord::paintedWhileLocked = false;
    WidgetManager::SetSurfaceLockHooks(&LockRecord::Lock, &LockRecord::Unlock);
    left.onPaint = [] { LockRecord::paintedWhileLocked = LockRecord::locks > LockRecord::unlocks; };
    mgr.PaintDirty();
    EXPECT_TRUE(LockRecord::paintedWhileLocked);
    EXPECT_EQ(LockRecord::locks, 1);
    EXPECT_EQ(LockRecord::unlocks, 1);

    LockRecord::succeed = false;
    left.Invalidate();
    EXPECT_TRUE(mgr.PaintDirty());
    EXPECT_EQ(LockRecord::locks, 2);
    EXPECT_EQ(LockRecord::unlocks, 1);
    WidgetManager::SetSurfaceLockHooks(nullptr, nullptr);
}

TEST(ManagerApplication, HandCursorFollowsTheHoverAndAManagerGoneFirstLeavesNoPointers)
{
    struct CursorRecord : Vorn::WidgetAppServices {
        Vorn::CursorKind mCursorKind = Vorn::CursorKind::None;
        void SetCursorKind(Vorn::CursorKind kind) override { mCursorKind = kind; }
    } app;
    auto mgr = std::make_unique<WidgetManager>(&app);
    Probe link(nullptr, "link", 0, 0, 10, 10);
    link.handCursorOnHover = true;
    mgr->AttachChild(&link);
    mgr->PointerMotion(5, 5);
    EXPECT_EQ(app.mCursorKind, Vorn::CursorKind::Hand);
    mgr->PointerMotion(50, 50);
    EXPECT_EQ(app.mCursorKind, Vorn::CursorKind::Arrow);

    mgr.reset();
    EXPECT_EQ(link.manager, nullptr);
    EXPECT_EQ(link.parent, nullptr);
}

}  // namespace
