/*
 * Checks HeadlessHost, which keeps windows, timers, input, message boxes, clipboard, links,
 * cursors and frames as in-memory records driven by a fake clock. Most tests use HostFixture: its
 * window procedure records every message into seen and can be told to refuse restores, keep
 * windows on WM_CLOSE, or destroy a window while it is being asked to open. Tests trigger work
 * with ShowWindow, Inject, Script, PostMessage, SetTimer and clock advances, then call Pump, which
 * drains the queue once and returns what the procedure saw. Free functions for message box
 * buttons, link filtering, spawning and built-in cursor images are tested directly.
 */
#include "platform/HeadlessHost.h"

#include "MessagePrint.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace {

using namespace Vorn::Plat;
using Vorn::CursorKind;

// A headless host on a fake clock with a main window (640 x 480 at 100, 50)
// and an invisible window, recording what the window procedure sees.
class HostFixture : public testing::Test {
protected:
    // The procedure reads each flag when a message arrives, so a test can change a flag between
    // calls to steer the next WM_QUERYOPEN or WM_CLOSE. The window is destroyed on WM_QUERYOPEN
    // before the answer is returned, so the host must cope with a window that vanished during its
    // own call.
    void SetUp() override {
        host.SetWindowProc([this](const Message& m) -> LRESULT {
            seen.push_back(m);
            if (m.message == WM_QUERYOPEN && destroyOnQueryOpen)
                host.DestroyWindow(m.window);
            if (m.message == WM_QUERYOPEN)
                return allowRestore ? 1 : 0;
            if (m.message == WM_CLOSE && !closeDestroys)
                return 0;
            return host.DefWindowProc(m);
        });
        invisible = host.CreateInvisibleWindow(u"App");
        WindowDesc desc;
        desc.title = u"App";
        desc.x = 100;
        desc.y = 50;
        desc.visible = true;
        main = host.CreateMainWindow(desc);
        ASSERT_NE(main, 0u);
        // Drains the creation and activation messages, so every test starts with an empty record.
        Pump();
    }

    // seen is cleared first, so anything the procedure received outside a pump, such as messages
    // sent during Inject or ShowMessageBox, is not part of the returned list.
    std::vector<Message> Pump() {
        seen.clear();
        host.PumpMessages();
        return seen;
    }

    std::vector<uint32_t> Kinds(const std::vector<Message>& ms) {
        std::vector<uint32_t> k;
        for (const Message& m : ms)
            k.push_back(m.message);
        return k;
    }

    FakeClock clock;
    // clock is declared first, so it is constructed before the host that is built with it.
    HeadlessHost host{clock};
    WindowId invisible = 0;
    WindowId main = 0;
    std::vector<Message> seen;
    // Answer given to WM_QUERYOPEN: non-zero lets a minimised window be restored.
    bool allowRestore = true;
    bool destroyOnQueryOpen = false;
    // When false, WM_CLOSE is swallowed and the window survives; when true, it goes to
    // DefWindowProc, which destroys the window.
    bool closeDestroys = false;
};

// ------------------------------------------------------- windows and focus

TEST_F(HostFixture, WindowsAreRecords) {
    const WindowRecord* r = host.GetWindowRecord(main);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->title, u"App");
    // A window created without a size gets a 640 x 480 client area, and ClientToScreen adds its
    // origin, so (10, 20) becomes (110, 70).
    EXPECT_EQ(host.GetClientRect(main), (Rect{0, 0, 640, 480}));
    EXPECT_EQ(host.ClientToScreen(main, {10, 20}), (Point{110, 70}));
    EXPECT_TRUE(host.GetWindowRecord(invisible)->invisible);
    // The invisible window can be neither shown nor moved.
    EXPECT_FALSE(host.ShowWindow(invisible, SW_SHOW));
    EXPECT_EQ(host.GetMainWindow(), main);
    EXPECT_EQ(host.GetActiveWindow(), main);

    // Moves are reported with the new client origin.
    EXPECT_TRUE(host.MoveWindow(main, -20, 30));
    EXPECT_TRUE(host.MoveWindow(main, -20, 30));
    // Two moves to the same place yield a single WM_MOVE carrying the new origin.
    EXPECT_EQ(Pump(), (std::vector<Message>{{main, WM_MOVE, 0, PackPointLParam(-20, 30)}}));
    EXPECT_EQ(host.ClientToScreen(main, {0, 0}), (Point{-20, 30}));
    EXPECT_FALSE(host.MoveWindow(invisible, 1, 1));

    // Centred in the work area by default; full screen covers the desktop.
    WindowDesc centred;
    centred.clientWidth = 1000;
    centred.clientHeight = 600;
    const WindowId c = host.CreateMainWindow(centred);
    // A work area 1920 wide and 1040 high gives (1920 - 1000) / 2 = 460 and (1040 - 600) / 2 =
    // 220; full screen uses the whole 1920 x 1080 desktop instead.
    EXPECT_EQ(host.GetWindowRecord(c)->x, 460);
    EXPECT_EQ(host.GetWindowRecord(c)->y, 220);
    WindowDesc full;
    full.fullScreen = true;
    const WindowId f = host.CreateMainWindow(full);
    EXPECT_EQ(host.GetClientRect(f), (Rect{0, 0, 1920, 1080}));
    EXPECT_NE(c, main);
    EXPECT_NE(f, c);
}

TEST_F(HostFixture, CreationMinimiseAndRestoreMessageSequence) {
    // Creating a visible window activated the program (seen in SetUp's pump);
    // replay it with a fresh window to look at the order.
    host.DestroyWindow(main);
    WindowDesc desc;
    desc.visible = true;
    main = host.CreateMainWindow(desc);
    // Destroying the active window deactivates the program through the surviving invisible window.
    // The new visible window then activates it again, invisible window first, and takes focus.
    std::vector<Message> expected = {
        {invisible, WM_ACTIVATEAPP, 0, 0},  // the destroyed window's deactivation
        {invisible, WM_ACTIVATEAPP, 1, 0},
        {main, WM_ACTIVATEAPP, 1, 0},
        {main, WM_SETFOCUS, 0, 0},
    };
    EXPECT_EQ(Pump(), expected);

    ASSERT_TRUE(host.ShowWindow(main, SW_MINIMIZE));
    // WM_SIZE with SIZE_MINIMIZED comes first with an empty size; then the program loses
    // activation and focus, leaving no active window.
    expected = {
        {main, WM_SIZE, SIZE_MINIMIZED, 0},
        {invisible, WM_ACTIVATEAPP, 0, 0},
        {main, WM_ACTIVATEAPP, 0, 0},
        {main, WM_KILLFOCUS, 0, 0},
    };
    EXPECT_EQ(Pump(), expected);
    EXPECT_TRUE(host.IsMinimised(main));
    EXPECT_EQ(host.GetActiveWindow(), 0u);

    // Minimising again changes nothing; keys do not reach a minimised program.
    host.ShowWindow(main, SW_MINIMIZE);
    host.Inject(ScriptedInput::KeyDown('A'));
    EXPECT_TRUE(Pump().empty());

    // The window procedure may refuse the restore.
    allowRestore = false;
    // The restore sends WM_QUERYOPEN at once, during Inject, so it is in seen before any pump. A
    // zero answer leaves the window minimised and queues nothing.
    host.Inject(ScriptedInput::Of(ScriptedInput::Kind::Restore));
    EXPECT_EQ(seen, (std::vector<Message>{{main, WM_QUERYOPEN, 0, 0}}));
    EXPECT_TRUE(Pump().empty());
    EXPECT_TRUE(host.IsMinimised(main));

    allowRestore = true;
    host.Inject(ScriptedInput::Of(ScriptedInput::Kind::Restore));
    // An allowed restore reactivates first and reports the client size last.
    expected = {
        {invisible, WM_ACTIVATEAPP, 1, 0},
        {main, WM_ACTIVATEAPP, 1, 0},
        {main, WM_SETFOCUS, 0, 0},
        {main, WM_SIZE, SIZE_RESTORED, PackSizeLParam(640, 480)},
    };
    EXPECT_EQ(Pump(), expected);
    EXPECT_FALSE(host.IsMinimised(main));
}

TEST_F(HostFixture, SwitchingProgramsAndShowCommands) {
    host.Inject(ScriptedInput::Of(ScriptedInput::Kind::Deactivate));
    host.Inject(ScriptedInput::Of(ScriptedInput::Kind::Deactivate));  // already inactive
    // The second Deactivate finds the program already inactive and adds nothing, so only one
    // deactivation pair and one WM_KILLFOCUS arrive.
    EXPECT_EQ(Kinds(Pump()), (std::vector<uint32_t>{WM_ACTIVATEAPP, WM_ACTIVATEAPP, WM_KILLFOCUS}));

    // Showing without activation leaves the program inactive.
    host.ShowWindow(main, SW_SHOWNOACTIVATE);
    EXPECT_TRUE(Pump().empty());
    // SetForegroundWindow activates a visible window and sends the same pair plus WM_SETFOCUS.
    EXPECT_TRUE(host.SetForegroundWindow(main));
    EXPECT_EQ(Kinds(Pump()), (std::vector<uint32_t>{WM_ACTIVATEAPP, WM_ACTIVATEAPP, WM_SETFOCUS}));

    host.ShowWindow(main, SW_HIDE);
    EXPECT_EQ(Kinds(Pump()), (std::vector<uint32_t>{WM_ACTIVATEAPP, WM_ACTIVATEAPP, WM_KILLFOCUS}));
    EXPECT_FALSE(host.GetWindowRecord(main)->visible);
    EXPECT_FALSE(host.SetForegroundWindow(main));  // hidden windows cannot be brought forward

    host.ShowWindow(main, SW_SHOWNORMAL);
    host.ShowWindow(main, SW_MAXIMIZE);
    const std::vector<Message> ms = Pump();
    ASSERT_FALSE(ms.empty());
    // A maximised window fills the 1920 x 1040 work area, and its WM_SIZE is the last message of
    // the pump.
    EXPECT_EQ(ms.back(), (Message{main, WM_SIZE, SIZE_MAXIMIZED, PackSizeLParam(1920, 1040)}));
}

// The procedure may destroy the window while asked whether it may open: the
// show command then leaves it alone instead of touching a removed record.
TEST_F(HostFixture, WindowDestroyedWhileAskedToOpenStaysGone) {
    // Both commands that leave the minimised state first send WM_QUERYOPEN, so both are checked
    // against the window vanishing during that question.
    for (int command : {SW_MAXIMIZE, SW_RESTORE}) {
        SCOPED_TRACE(command);
        WindowDesc desc;
        desc.visible = true;
        const WindowId window = host.CreateMainWindow(desc);
        host.ShowWindow(window, SW_MINIMIZE);
        Pump();
        destroyOnQueryOpen = true;
        host.ShowWindow(window, command);
        destroyOnQueryOpen = false;
        EXPECT_EQ(host.GetWindowRecord(window), nullptr);
        EXPECT_EQ(host.GetActiveWindow(), 0u);
        EXPECT_TRUE(Pump().empty());   // no activation, no WM_SIZE
    }
}

TEST_F(HostFixture, AltF4BecomesCloseThroughTheDefaultProcedure) {
    host.Inject(ScriptedInput::KeyDown(VK_MENU));
    host.Inject(ScriptedInput::KeyDown(VK_F4));
    // Alt and F4 arrive as system key-downs. The default procedure turns Alt+F4 into WM_SYSCOMMAND
    // with SC_CLOSE, and that into WM_CLOSE, which this procedure swallows.
    const std::vector<uint32_t> kinds = Kinds(Pump());
    const std::vector<uint32_t> expected = {WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE};
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(seen[2].wParam, SC_CLOSE);
    EXPECT_NE(host.GetWindowRecord(main), nullptr);  // the procedure kept the window

    // Other Alt combinations make no close.
    host.Inject(ScriptedInput::KeyDown('X'));
    // Alt is still held from above, so 'X' gives a system key-down and a system character but no
    // command.
    EXPECT_EQ(Kinds(Pump()), (std::vector<uint32_t>{WM_SYSKEYDOWN, WM_SYSCHAR}));

    // Left to the default procedure, WM_CLOSE destroys the window, and what
    // was still queued for it is dropped.
    closeDestroys = true;
    host.PostMessage({main, WM_CLOSE, 0, 0});
    host.PostMessage({main, WM_USER, 1, 2});
    host.PostMessage({invisible, WM_USER, 3, 4});
    // Main's WM_USER was queued behind its WM_CLOSE and is dropped once the window is destroyed.
    // The invisible window's message still arrives, together with the deactivation that follows
    // the loss of the active window.
    const std::vector<Message> after = Pump();
    EXPECT_EQ(host.GetWindowRecord(main), nullptr);
    EXPECT_EQ(host.GetMainWindow(), 0u);
    ASSERT_FALSE(after.empty());
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], (Message{main, WM_CLOSE, 0, 0}));
    EXPECT_EQ(after[1], (Message{main, WM_DESTROY, 0, 0}));
    EXPECT_NE(std::find(after.begin(), after.end(), Message{invisible, WM_USER, 3, 4}), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), Message{invisible, WM_ACTIVATEAPP, 0, 0}), after.end());
    // Nothing after WM_DESTROY is addressed to the destroyed window.
    for (size_t i = 2; i < after.size(); ++i)
        EXPECT_NE(after[i].window, main);
}

// ------------------------------------------------------------------ timers

TEST_F(HostFixture, TimersFireOnTheHostClock) {
    // Main's timer has a 25 ms period; the invisible window's timer 7 gets the 10 ms minimum; an
    // unknown window is refused.
    ASSERT_TRUE(host.SetTimer(main, 100, 25));
    ASSERT_TRUE(host.SetTimer(invisible, 7, 0));  // raised to the 10 ms minimum
    EXPECT_FALSE(host.SetTimer(9999, 1, 10));
    EXPECT_TRUE(Pump().empty());

    // Traced on the fake clock: nothing at 9 ms, the invisible timer at 10 ms, and the 25 ms timer
    // not yet.
    clock.AdvanceMs(9);
    EXPECT_TRUE(Pump().empty());
    clock.AdvanceMs(1);
    EXPECT_EQ(Pump(), (std::vector<Message>{{invisible, WM_TIMER, 7, 0}}));
    EXPECT_TRUE(Pump().empty());  // one message per period

    // A late timer fires once, not once per missed period; posted messages
    // go before timers, and due timers come by window and id.
    clock.AdvanceMs(100);
    host.PostMessage({main, WM_USER, 0, 0});
    const std::vector<Message> expected = {
        {main, WM_USER, 0, 0},
        {invisible, WM_TIMER, 7, 0},
        {main, WM_TIMER, 100, 0},
    };
    EXPECT_EQ(Pump(), expected);

    // Setting it again restarts the period.
    clock.AdvanceMs(20);
    host.SetTimer(main, 100, 25);
    clock.AdvanceMs(20);
    EXPECT_EQ(Pump(), (std::vector<Message>{{invisible, WM_TIMER, 7, 0}}));

    // Killing a timer a second time fails.
    EXPECT_TRUE(host.KillTimer(invisible, 7));
    EXPECT_FALSE(host.KillTimer(invisible, 7));
    clock.AdvanceMs(5);
    EXPECT_EQ(Pump(), (std::vector<Message>{{main, WM_TIMER, 100, 0}}));

    // A destroyed window's timers die with it.
    host.DestroyWindow(main);
    clock.AdvanceMs(1000);
    for (const Message& m : Pump())
        EXPECT_NE(m.message, WM_TIMER);
}

// ------------------------------------------------------------------ script

TEST_F(HostFixture, ScriptedInputComesInOrderWhenDue) {
    // Entries are released strictly in script order: each waits for its own condition and for
    // every entry before it. A tick is fake-clock milliseconds; an update is the count passed to
    // NoteUpdateCount.
    host.Script(AtTick(0), ScriptedInput::KeyDown('A'));
    host.Script(AtTick(20), ScriptedInput::Type(u"b"));
    host.Script(AtUpdate(3), ScriptedInput::Press(MouseButton::Left, 5, 6));
    host.Script(AtTick(10), ScriptedInput::Of(ScriptedInput::Kind::Close));  // waits for those before it
    // A posted message with window 0 is delivered to the main window.
    host.Script(AtUpdate(3), ScriptedInput::Post({0, WM_USER + 1, 2, 3}));

    EXPECT_EQ(Pump(), (std::vector<Message>{{main, WM_KEYDOWN, 'A', 1}}));
    clock.AdvanceMs(10);
    // At 10 ms the Close entry's tick has come, but the Type entry for 20 ms and the press for
    // update 3 stand before it.
    EXPECT_TRUE(Pump().empty());
    clock.AdvanceMs(10);
    EXPECT_EQ(Pump(), (std::vector<Message>{{main, WM_CHAR, 'b', 1}}));
    host.NoteUpdateCount(2);
    EXPECT_TRUE(Pump().empty());
    // Three entries wait: the press and the post for update 3, and the Close queued between them.
    EXPECT_EQ(host.PendingScript(), 3u);
    host.NoteUpdateCount(3);
    const std::vector<Message> expected = {
        {main, WM_LBUTTONDOWN, MK_LBUTTON, PackPointLParam(5, 6)},
        {main, WM_CLOSE, 0, 0},
        {main, WM_USER + 1, 2, 3},
    };
    EXPECT_EQ(Pump(), expected);
    EXPECT_EQ(host.PendingScript(), 0u);
}

TEST_F(HostFixture, PointerInputFollowsWindowAndCapture) {
    // Injected pointer positions are client coordinates of the main window. The cursor position is
    // kept in screen coordinates, offset by the client origin (100, 50).
    host.Inject(ScriptedInput::Move(10, 20));
    EXPECT_EQ(Pump(), (std::vector<Message>{{main, WM_MOUSEMOVE, 0, PackPointLParam(10, 20)}}));
    EXPECT_EQ(host.GetCursorPos(), (Point{110, 70}));
    EXPECT_EQ(host.GetCursorClientPos(), (Point{10, 20}));
    EXPECT_EQ(host.WindowFromPoint(host.GetCursorPos()), main);

    // Outside the client area nothing arrives, unless the window captured the pointer.
    host.Inject(ScriptedInput::Move(-30, 500));
    EXPECT_TRUE(Pump().empty());
    EXPECT_EQ(host.WindowFromPoint(host.GetCursorPos()), 0u);
    host.SetCapture(main);
    // With capture, moves and releases outside the client area go to the capturing window with the
    // raw client coordinates, here still negative.
    host.Inject(ScriptedInput::Move(-30, 500));
    host.Inject(ScriptedInput::Release(MouseButton::Left, -30, 500));
    const std::vector<Message> expected = {
        {main, WM_MOUSEMOVE, 0, PackPointLParam(-30, 500)},
        {main, WM_LBUTTONUP, 0, PackPointLParam(-30, 500)},
    };
    EXPECT_EQ(Pump(), expected);
    host.ReleaseCapture();
    EXPECT_EQ(host.GetCapture(), 0u);

    // The wheel carries screen coordinates.
    host.Inject(ScriptedInput::Move(1, 2));
    // The first of the two messages is the move; the wheel's lParam is the screen point (1 + 100,
    // 2 + 50).
    host.Inject(ScriptedInput::Turn(-240));
    const std::vector<Message> wheel = Pump();
    ASSERT_EQ(wheel.size(), 2u);
    EXPECT_EQ(wheel[1], (Message{main, WM_MOUSEWHEEL, PackWheelWParam(-240, 0), PackPointLParam(101, 52)}));

    // Double clicks use the host clock.
    host.Inject(ScriptedInput::Press(MouseButton::Left, 1, 2));
    host.Inject(ScriptedInput::Release(MouseButton::Left, 1, 2));
    clock.AdvanceMs(300);
    host.Inject(ScriptedInput::Press(MouseButton::Left, 2, 2));
    EXPECT_EQ(Kinds(Pump()), (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}));
}

TEST_F(HostFixture, PaintComesOnceAfterQueuedMessagesAndBeforeTimers) {
    // The timer is due, the window is invalidated twice, and a message is posted before the pump,
    // so all three kinds compete in one pump.
    host.SetTimer(main, 1, 10);
    clock.AdvanceMs(10);
    host.InvalidateWindow(main);
    host.InvalidateWindow(main);
    host.InvalidateWindow(invisible);  // never painted
    host.PostMessage({main, WM_USER, 0, 0});
    const std::vector<Message> expected = {
        {main, WM_USER, 0, 0},
        {main, WM_PAINT, 0, 0},
        {main, WM_TIMER, 1, 0},
    };
    // The two invalidations collapse into one WM_PAINT, placed after posted messages and before
    // timers.
    EXPECT_EQ(Pump(), expected);
}

TEST_F(HostFixture, DisplayChangeGoesToEveryWindow) {
    host.Inject(ScriptedInput::NewDisplayMode(1280, 1024, 16));
    // wParam is the colour depth and lParam the packed size; the invisible window gets the message
    // first, and GetDesktopMode is updated too.
    const std::vector<Message> expected = {
        {invisible, WM_DISPLAYCHANGE, 16, PackSizeLParam(1280, 1024)},
        {main, WM_DISPLAYCHANGE, 16, PackSizeLParam(1280, 1024)},
    };
    EXPECT_EQ(Pump(), expected);
    EXPECT_EQ(host.GetDesktopMode().width, 1280);
}

TEST_F(HostFixture, PostMessageFromAnotherThreadKeepsOrder) {
    // The poster thread and PeekMessage on this thread use the queue at the same time; messages
    // must come out in posting order, none lost or repeated.
    std::thread poster([this] {
        for (int i = 0; i < 2000; ++i)
            host.PostMessage({invisible, WM_USER, static_cast<WPARAM>(i), 0});
    });
    std::vector<Message> got;
    while (got.size() < 2000) {
        Message m;
        // PeekMessage returns false on an empty queue instead of waiting, so the loop yields and
        // tries again.
        if (host.PeekMessage(m))
            got.push_back(m);
        else
            std::this_thread::yield();
    }
    poster.join();
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(got[i].wParam, static_cast<WPARAM>(i));
}

TEST_F(HostFixture, RegisteredMessagesAreStablePerName) {
    // Each new name gets a fresh id at or above kRegisteredMessageFirst, repeating a name returns
    // its first id, and the empty name gets 0.
    const uint32_t a = host.RegisterWindowMessage("NotifyProduct");
    const uint32_t b = host.RegisterWindowMessage("Other");
    EXPECT_GE(a, kRegisteredMessageFirst);
    EXPECT_NE(a, b);
    EXPECT_EQ(host.RegisterWindowMessage("NotifyProduct"), a);
    EXPECT_EQ(host.RegisterWindowMessage(""), 0u);
}

// ----------------------------------------------------------- message boxes

TEST_F(HostFixture, MessageBoxesAreAnsweredByPolicyAndLogged) {
    seen.clear();
    // Without a policy: the default button.
    EXPECT_EQ(host.ShowMessageBox(main, u"Keep it?", u"Question", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(host.ShowMessageBox(main, u"Keep it?", u"Question", MB_YESNO | MB_DEFBUTTON2), IDNO);

    // A fixed answer; one the box has no button for gives its default.
    host.SetMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(host.ShowMessageBox(main, u"t", u"c", MB_OKCANCEL), IDCANCEL);
    // A fixed answer the box has no button for, here Cancel on Yes/No, falls back to the box's
    // default, Yes.
    EXPECT_EQ(host.ShowMessageBox(main, u"t", u"c", MB_YESNO), IDYES);

    // A policy sees the box; queued answers go first, one per box.
    std::vector<MessageBoxRequest> asked;
    host.SetMessageBoxPolicy([&](const MessageBoxRequest& r) {
        asked.push_back(r);
        return r.caption == u"FATAL ERROR" ? IDOK : IDNO;
    });
    // The queued Yes answers the first box without consulting the policy. Later boxes go to the
    // policy, which answers No except for the box captioned FATAL ERROR, so only two requests
    // reach asked.
    host.QueueMessageBoxAnswer(IDYES);
    EXPECT_EQ(host.ShowMessageBox(main, u"a", u"b", MB_YESNO), IDYES);
    EXPECT_EQ(host.ShowMessageBox(main, u"a", u"b", MB_YESNO), IDNO);
    EXPECT_EQ(host.ShowMessageBoxNarrow(0, "Caf\xC3\xA9 failed", "FATAL ERROR", MB_ICONERROR), IDOK);
    ASSERT_EQ(asked.size(), 2u);
    // The narrow call converts its UTF-8 text to UTF-16 before the policy sees it.
    EXPECT_EQ(asked[1].text, u"Caf\u00E9 failed");

    const auto& log = host.MessageBoxLog();
    // Seven boxes in all: two with no answer set, two with the fixed answer and three with the
    // policy.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0].request.text, u"Keep it?");
    EXPECT_EQ(log[0].request.type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(log[0].answer, IDYES);
    EXPECT_EQ(log[6].request.owner, 0u);
    EXPECT_EQ(log[6].answer, IDOK);
    for (const MessageBoxRecord& r : log)
        EXPECT_FALSE(r.shown);
    // Each box with an owner disabled it while up; the one without touched nothing.
    ASSERT_EQ(seen.size(), 12u);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], (Message{main, WM_ENABLE, i % 2, 0}));
    EXPECT_TRUE(Pump().empty());
}

TEST(HostMessageBox, ButtonsDefaultsAndClosing) {
    // Buttons are listed in order, and the default-button flag selects from this list.
    EXPECT_EQ(MessageBoxButtons(MB_OK), (std::vector<int>{IDOK}));
    EXPECT_EQ(MessageBoxButtons(MB_YESNOCANCEL | MB_ICONWARNING), (std::vector<int>{IDYES, IDNO, IDCANCEL}));
    // An unrecognised button code falls back to a lone OK button.
    EXPECT_EQ(MessageBoxButtons(0x000E), (std::vector<int>{IDOK}));
    EXPECT_EQ(DefaultMessageBoxAnswer(MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    // A default-button index past the last button falls back to the first button.
    EXPECT_EQ(DefaultMessageBoxAnswer(MB_OK | MB_DEFBUTTON3), IDOK);
    // Closing a box without a choice gives Cancel where there is one, OK for a lone OK, and No for
    // Yes/No.
    EXPECT_EQ(ClosedMessageBoxAnswer(MB_OK), IDOK);
    EXPECT_EQ(ClosedMessageBoxAnswer(MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(ClosedMessageBoxAnswer(MB_YESNO), IDNO);  // never a silent "yes"
}

// --------------------------------------------------------------- clipboard

TEST_F(HostFixture, ClipboardNarrowAndWide) {
    // The clipboard starts empty and converts between UTF-8 and UTF-16 on each side.
    EXPECT_EQ(host.GetClipboardText(), "");
    EXPECT_TRUE(host.SetClipboardText("Caf\xC3\xA9"));
    EXPECT_EQ(host.GetClipboardTextWide(), u"Caf\u00E9");
    EXPECT_TRUE(host.SetClipboardTextWide(std::u16string(u"ab\0cd", 5)));
    EXPECT_EQ(host.GetClipboardText(), "ab");  // text ends at its NUL
    EXPECT_TRUE(host.SetClipboardText(std::string_view("x\xFFy")));
    // The byte 0xFF is not valid UTF-8 and reads back wide as U+FFFD.
    EXPECT_EQ(host.GetClipboardTextWide(), u"x\uFFFDy");
}

// ------------------------------------------------------------------- links

TEST(HostUrl, OnlyWebLinksAreOpenable) {
    // Refused: any scheme other than http or https, anything without a scheme, links with no host,
    // and links containing spaces, backticks, pipes, quotes, braces, backslashes, control
    // characters or raw non-ASCII bytes.
    const char* refused[] = {
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://example.com/",
        "mailto:someone@example.com",
        "/usr/bin/xterm",
        "-e sh",
        "",
        "http://",
        "https:///path",
        "https://?q",
        "https://example.com/a b",
        "https://example.com/`id`",
        "https://example.com/x|sh",
        "https://example.com/\"; rm -rf ~ \"",
        "https://example.com/${HOME}",
        "https://example.com/a\\b",
        "https://example.com/\n",
        "https://example.com/caf\xC3\xA9",
    };
    for (const char* url : refused)
        EXPECT_FALSE(IsOpenableUrl(url)) << url;
    // Accepted: either scheme in any letter case with a host, including paths with semicolons,
    // dollar signs, ampersands or percent escapes, because no shell reads the link.
    const char* accepted[] = {
        "http://example.com",
        "HTTPS://Example.com/a?b=1&c=2#top",
        "https://example.com/;touch$IFS/tmp/x",
        "https://example.com/%20page",
    };
    for (const char* url : accepted)
        EXPECT_TRUE(IsOpenableUrl(url)) << url;
}

TEST_F(HostFixture, UrlOpensAreLoggedNotRun) {
    // Refused links are logged with refused set and launched clear.
    EXPECT_FALSE(host.OpenURL("file:///etc/passwd"));
    EXPECT_FALSE(host.OpenURL("javascript:alert(1)"));
    EXPECT_TRUE(host.OpenURL("https://example.com/news"));
    // SetUrlOpenResult decides what an accepted link's launch reports: after false, the link is
    // logged as neither refused nor launched, and OpenURL returns false.
    host.SetUrlOpenResult(false);
    EXPECT_FALSE(host.OpenURL("http://example.com/"));
    const auto& log = host.UrlLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[0].refused);
    EXPECT_FALSE(log[0].launched);
    EXPECT_TRUE(log[1].refused);
    EXPECT_FALSE(log[2].refused);
    EXPECT_TRUE(log[2].launched);
    EXPECT_EQ(log[2].url, "https://example.com/news");
    EXPECT_FALSE(log[3].refused);
    EXPECT_FALSE(log[3].launched);
}

// The opener gets the link as one argument, byte for byte; no shell reads it.
TEST(HostUrl, SpawnPassesTheLinkAsOneArgument) {
    VornTest::TempHome home;
    const std::string script = home.Sub("opener");
    const std::string args = home.Sub("args");
    // The opener script writes its argument count on the first line and its first argument after
    // that, so a link split into several arguments, or changed in any byte, would not match.
    VornTest::WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" > '" + args + "'\nprintf '%s' \"$1\" >> '" +
                                    args + "'\n");
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    const std::string marker = home.Sub("PWNED");
    // The link passes the filter yet carries shell command separators and a command substitution
    // that would create the marker file if any shell ran it.
    const std::string url = "https://example.com/?a=1&b=2;touch$IFS" + marker + "&c=$(touch$IFS" + marker + ")";
    ASSERT_TRUE(IsOpenableUrl(url));

    // SpawnProgram returns the child's pid, which the caller must reap with waitpid.
    const int pid = SpawnProgram({script, url});
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(VornTest::ReadFile(args), "1\n" + url);
    EXPECT_NE(access(marker.c_str(), F_OK), 0);

    // A program that does not exist and an empty argument list both give -1.
    EXPECT_EQ(SpawnProgram({home.Sub("no-such-program")}), -1);
    EXPECT_EQ(SpawnProgram({}), -1);
}

// ----------------------------------------------------------------- cursors

TEST(HostCursor, BuiltInHandsHaveTheirHotSpotsOnThePicture) {
    struct Case {
        CursorKind kind;
        int hotX, hotY;
    };
    // Each built-in hand image is 32 x 32 ARGB with one uint32_t per pixel in rows, so pixel (x,
    // y) is at y * 32 + x, and the top byte is alpha.
    for (const Case& c : {Case{CursorKind::Hand, 11, 4}, Case{CursorKind::Dragging, 15, 10}}) {
        const CursorImage& image = BuiltInCursorImage(c.kind);
        ASSERT_EQ(image.width, 32);
        ASSERT_EQ(image.height, 32);
        ASSERT_EQ(image.argb.size(), 32u * 32u);
        EXPECT_EQ(image.hotX, c.hotX);
        EXPECT_EQ(image.hotY, c.hotY);
        // The hot spot lies on an opaque pixel, and the picture has both
        // an outline and a transparent surround.
        EXPECT_EQ(image.argb[c.hotY * 32 + c.hotX] >> 24, 0xFFu);
        // 0xFF000000 is opaque black, the outline colour counted here.
        EXPECT_NE(std::count(image.argb.begin(), image.argb.end(), 0xFF000000u), 0);
        EXPECT_EQ(image.argb[0], 0u);
    }
    // Arrow has no built-in picture.
    EXPECT_TRUE(BuiltInCursorImage(CursorKind::Arrow).argb.empty());
}

TEST_F(HostFixture, CursorsAndTheirHandles) {
    // System cursors are created once per kind and reused; None and Custom have no system cursor
    // and give 0.
    const CursorHandle arrow = host.SystemCursor(CursorKind::Arrow);
    const CursorHandle hand = host.SystemCursor(CursorKind::Hand);
    EXPECT_NE(arrow, 0u);
    EXPECT_NE(hand, arrow);
    EXPECT_EQ(host.SystemCursor(CursorKind::Hand), hand);
    EXPECT_EQ(host.SystemCursor(CursorKind::None), 0u);
    EXPECT_EQ(host.SystemCursor(CursorKind::Custom), 0u);
    // Looking up a record by handle exposes its kind and image, here the built-in hand's hot spot.
    EXPECT_EQ(host.GetCursorRecord(hand)->image.hotX, 11);
    EXPECT_EQ(host.GetCursorRecord(host.SystemCursor(CursorKind::SizeWE))->kind, CursorKind::SizeWE);

    const std::vector<uint32_t> pixels(8 * 4, 0xFF00FF00u);
    // The hot spot must lie inside the picture, so an x equal to the width or a negative y is
    // refused, as are a zero size and null pixels. An accepted cursor keeps a copy of the pixels.
    EXPECT_EQ(host.CreateColorCursor(pixels.data(), 8, 4, 8, 0), 0u);  // hot spot outside
    EXPECT_EQ(host.CreateColorCursor(pixels.data(), 8, 4, 0, -1), 0u);
    EXPECT_EQ(host.CreateColorCursor(pixels.data(), 0, 4, 0, 0), 0u);
    EXPECT_EQ(host.CreateColorCursor(nullptr, 8, 4, 0, 0), 0u);
    const CursorHandle custom = host.CreateColorCursor(pixels.data(), 8, 4, 7, 3);
    ASSERT_NE(custom, 0u);
    EXPECT_EQ(host.GetCursorRecord(custom)->image.argb, pixels);

    // SetCursor returns the previously set handle, which is 0 at first.
    EXPECT_EQ(host.SetCursor(custom), 0u);
    EXPECT_EQ(host.SetCursor(12345), custom);  // unknown handles change nothing
    EXPECT_EQ(host.GetCursor(), custom);
    // DestroyCursor refuses the cursor in use and the shared system cursors; after SetCursor(0)
    // the custom one can be destroyed and its record disappears.
    EXPECT_FALSE(host.DestroyCursor(custom));  // in use
    EXPECT_FALSE(host.DestroyCursor(arrow));   // shared
    host.SetCursor(0);
    EXPECT_TRUE(host.DestroyCursor(custom));
    EXPECT_EQ(host.GetCursorRecord(custom), nullptr);
    host.ShowCursor(false);
    EXPECT_FALSE(host.IsCursorShown());
}

// ------------------------------------------------------------------ frames

TEST(HostFrames, LatestFrameIsKeptAndHashed) {
    FakeClock clock;
    HeadlessHost host(clock);
    // 3 x 2 pixels in rows of 4 (the fourth is padding).
    const uint32_t rows[] = {1, 2, 3, 0xDEAD, 4, 5, 6, 0xBEEF};
    // The last argument is the row stride in pixels; only width pixels per row are kept, packed
    // together.
    ASSERT_TRUE(host.PresentFrame(rows, 3, 2, 4));
    EXPECT_EQ(host.LatestFrame().width, 3);
    EXPECT_EQ(host.LatestFrame().height, 2);
    EXPECT_EQ(host.LatestFrame().pixels, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(host.LatestFrame().count, 1u);
    const uint64_t hash = host.FrameHash();

    const uint32_t packed[] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(host.PresentFrame(packed, 3, 2, 3));
    // The hash covers the shape as well as the pixels, so padding makes no difference, but reading
    // the same six values as 2 x 3 does.
    EXPECT_EQ(host.FrameHash(), hash);  // padding is not part of the frame
    EXPECT_EQ(host.LatestFrame().count, 2u);
    ASSERT_TRUE(host.PresentFrame(packed, 2, 3, 2));
    EXPECT_NE(host.FrameHash(), hash);  // same pixels, other shape
    const uint32_t changed[] = {1, 2, 3, 4, 5, 7};
    ASSERT_TRUE(host.PresentFrame(changed, 3, 2, 3));
    EXPECT_NE(host.FrameHash(), hash);

    // Null pixels, a stride shorter than the width, and a negative width are refused and not
    // counted, so the count stays at the four accepted frames.
    EXPECT_FALSE(host.PresentFrame(nullptr, 3, 2, 3));
    EXPECT_FALSE(host.PresentFrame(packed, 3, 2, 2));
    EXPECT_FALSE(host.PresentFrame(packed, -1, 2, 3));
    EXPECT_EQ(host.LatestFrame().count, 4u);
}

}  // namespace
