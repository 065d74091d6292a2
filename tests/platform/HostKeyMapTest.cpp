/*
 * Checks the pure key and pointer helpers that turn host input into window messages: packing of
 * lParam and wParam words, the control and system characters a key makes under given modifiers,
 * the double-click test, and the stateful InputTranslator that combines them. The packing cases
 * pin exact bit patterns, so any change to clamping or bit placement shows up here first. The
 * translator tests feed KeyDown, KeyUp, Text, Button, PointerMove, Wheel, SetModifiers and Reset
 * calls in order and compare the whole message list, because each message depends on state left by
 * the calls before it.
 */
#include "platform/KeyMap.h"

#include "MessagePrint.h"

#include <gtest/gtest.h>

namespace {

using namespace Vorn::Plat;

// ------------------------------------------------------------------ packing

TEST(HostPacking, PointLParamIsSignedWordsZeroExtended) {
    // Each case gives the input point, the expected packed value, and the coordinates read back;
    // these differ from the input only when it falls outside the 16-bit signed range.
    struct Case {
        int x, y;
        LPARAM packed;
        int backX, backY;
    };
    // Traced: (10, 20) puts 20 = 0x14 in the high word and 10 = 0xA in the low word; (-5, 7) puts
    // 7 high and 0xFFFB, the 16-bit form of -5, low; 40000 and -40000 land on the limits 32767 and
    // -32768 rather than wrapping.
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {10, 20, 0x0014000A, 10, 20},
        {-1, -1, 0xFFFFFFFF, -1, -1},
        {-5, 7, 0x0007FFFB, -5, 7},
        {32767, -32768, 0x80007FFF, 32767, -32768},
        {40000, -40000, 0x80007FFF, 32767, -32768},  // clamped, not wrapped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const LPARAM lp = PackPointLParam(c.x, c.y);
        EXPECT_EQ(lp, c.packed);
        // LParamX and LParamY must sign-extend each word, or the negative cases would read back as
        // large positive numbers.
        EXPECT_EQ(LParamX(lp), c.backX);
        EXPECT_EQ(LParamY(lp), c.backY);
    }
}

TEST(HostPacking, WheelAndSizeAndKeyWords) {
    // The wheel delta goes in the high word and the key flags in the low word: -240 is 0xFF10 as a
    // 16-bit word and MK_LBUTTON | MK_SHIFT is 5, giving 0xFF100005.
    EXPECT_EQ(PackWheelWParam(120, 0), WPARAM{0x00780000});
    EXPECT_EQ(PackWheelWParam(-240, MK_LBUTTON | MK_SHIFT), WPARAM{0xFF100005});
    EXPECT_EQ(WheelDeltaFromWParam(PackWheelWParam(-240, MK_LBUTTON)), -240);
    // Reading the delta back signed makes two notches of WHEEL_DELTA come out as -2.
    EXPECT_EQ(WheelDeltaFromWParam(PackWheelWParam(-240, 0)) / WHEEL_DELTA, -2);
    // An out-of-range delta is clamped to 32767, not wrapped.
    EXPECT_EQ(WheelDeltaFromWParam(PackWheelWParam(100000, 0)), 32767);

    // Size packing puts the height high and the width low: 480 = 0x1E0, 640 = 0x280. Unlike
    // points, sizes clamp to 0..65535, so -3 gives 0 and 70000 gives 0xFFFF.
    EXPECT_EQ(PackSizeLParam(640, 480), LPARAM{0x01E00280});
    EXPECT_EQ(PackSizeLParam(-3, 70000), LPARAM{0xFFFF0000});

    // The first argument is the repeat count in the low word. The three flags set bits 29, 30 and
    // 31 in turn, which are the values the translator tests expect for Alt-held keys, auto-repeats
    // and key-ups.
    EXPECT_EQ(PackKeyLParam(1, false, false, false), LPARAM{0x00000001});
    EXPECT_EQ(PackKeyLParam(1, false, true, false), LPARAM{0x40000001});
    EXPECT_EQ(PackKeyLParam(1, true, false, false), LPARAM{0x20000001});
    EXPECT_EQ(PackKeyLParam(1, false, true, true), LPARAM{0xC0000001});
    // A repeat count above 65535 saturates at 0xFFFF.
    EXPECT_EQ(PackKeyLParam(70000, false, false, false), LPARAM{0x0000FFFF});
}

// --------------------------------------------------------------- characters

TEST(HostCharacters, ControlAndSystemCharactersFromKeys) {
    // Modifiers are given as shift, ctrl, alt, caps lock; altGr is Ctrl and Alt together.
    const Modifiers none{};
    const Modifiers shift{true, false, false, false};
    const Modifiers ctrl{false, true, false, false};
    const Modifiers ctrlShift{true, true, false, false};
    const Modifiers alt{false, false, true, false};
    const Modifiers altShift{true, false, true, false};
    const Modifiers altCaps{false, false, true, true};
    const Modifiers altGr{false, true, true, false};
    struct Case {
        uint8_t vk;
        Modifiers mods;
        uint32_t message;
        char16_t unit;
    };
    // WM_NULL with unit 0 means no character message: printable keys, Space and function keys are
    // left to text input. With Ctrl, letters give 1 to 26 and the bracket and backslash keys give
    // 27 to 29, while digits give nothing. Alt alone gives WM_SYSCHAR, with the letter's case
    // following Shift or Caps Lock. AltGr gives no character at all.
    const Case cases[] = {
        {VK_BACK, none, WM_CHAR, 8},
        {VK_TAB, none, WM_CHAR, 9},
        {VK_RETURN, none, WM_CHAR, 13},
        {VK_RETURN, shift, WM_CHAR, 13},
        {VK_ESCAPE, none, WM_CHAR, 27},
        {'A', none, WM_NULL, 0},  // printable characters come as text
        {VK_SPACE, none, WM_NULL, 0},
        {VK_F1, none, WM_NULL, 0},
        {'A', ctrl, WM_CHAR, 1},
        {'Z', ctrl, WM_CHAR, 26},
        {'C', ctrlShift, WM_CHAR, 3},
        {VK_OEM_4, ctrl, WM_CHAR, 27},
        {VK_OEM_5, ctrl, WM_CHAR, 28},
        {VK_OEM_6, ctrl, WM_CHAR, 29},
        {VK_RETURN, ctrl, WM_CHAR, 10},
        {VK_BACK, ctrl, WM_CHAR, 127},
        {'5', ctrl, WM_NULL, 0},
        {'R', alt, WM_SYSCHAR, 'r'},
        {'R', altShift, WM_SYSCHAR, 'R'},
        {'R', altCaps, WM_SYSCHAR, 'R'},
        {'7', alt, WM_SYSCHAR, '7'},
        {VK_RETURN, alt, WM_SYSCHAR, 13},
        {VK_F4, alt, WM_NULL, 0},
        {'Q', altGr, WM_NULL, 0},
        {VK_RETURN, altGr, WM_NULL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vk " << int(c.vk) << " shift " << c.mods.shift << " ctrl "
                                        << c.mods.ctrl << " alt " << c.mods.alt);
        const KeyCharacter k = CharacterForKey(c.vk, c.mods);
        EXPECT_EQ(k.message, c.message);
        EXPECT_EQ(k.unit, c.unit);
    }
}

TEST(HostCharacters, SystemKeys) {
    const Modifiers none{};
    const Modifiers alt{false, false, true, false};
    const Modifiers ctrlAlt{false, true, true, false};
    // Alt+F4, a lone Alt and F10 are system keys; once Ctrl is also held, as with AltGr, neither
    // F4 nor Alt is.
    EXPECT_TRUE(IsSystemKey(VK_F4, alt));
    EXPECT_TRUE(IsSystemKey(VK_MENU, none));
    EXPECT_TRUE(IsSystemKey(VK_F10, none));
    EXPECT_FALSE(IsSystemKey('A', none));
    EXPECT_FALSE(IsSystemKey(VK_F4, ctrlAlt));
    EXPECT_FALSE(IsSystemKey(VK_MENU, ctrlAlt));
}

// ------------------------------------------------------------ double clicks

TEST(HostDoubleClick, SameButtonWithinTimeAndDistance) {
    // The default rule allows 500 ms and a 4 x 4 box centred on the first click, so each axis may
    // move by 2 pixels.
    const DoubleClickRule rule;  // 500 ms, 4 x 4
    const ClickRecord first{true, 1, MouseButton::Left, 10, 10, 1000};
    struct Case {
        const char* what;
        ClickRecord previous;
        WindowId window;
        MouseButton button;
        int x, y;
        uint32_t t;
        bool expected;
    };
    // Traced from the first click at (10, 10), tick 1000: (12, 8) at 1500 moves 2 on each axis
    // after exactly 500 ms and passes; 13 or 7 is 3 away and fails; 1501 is 1 ms over. The wrap
    // case passes because the unsigned tick difference from 0xFFFFFF00 to 0x10 is 272 ms.
    const Case cases[] = {
        {"same place at once", first, 1, MouseButton::Left, 10, 10, 1000, true},
        {"at the time limit and the edge", first, 1, MouseButton::Left, 12, 8, 1500, true},
        {"one ms late", first, 1, MouseButton::Left, 10, 10, 1501, false},
        {"one pixel too far right", first, 1, MouseButton::Left, 13, 10, 1100, false},
        {"one pixel too far up", first, 1, MouseButton::Left, 10, 7, 1100, false},
        {"other button", first, 1, MouseButton::Right, 10, 10, 1100, false},
        {"other window", first, 2, MouseButton::Left, 10, 10, 1100, false},
        {"no first click", ClickRecord{}, 1, MouseButton::Left, 0, 0, 0, false},
        {"across the tick wrap", {true, 1, MouseButton::Middle, 0, 0, 0xFFFFFF00u}, 1, MouseButton::Middle, 0, 0,
         0x10u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsDoubleClick(c.previous, c.window, c.button, c.x, c.y, c.t, rule), c.expected);
    }
    // With a 900 ms, 10 x 10 rule, a 5-pixel move on both axes after 900 ms still counts.
    const DoubleClickRule slow{900, 10, 10};
    EXPECT_TRUE(IsDoubleClick(first, 1, MouseButton::Left, 15, 5, 1900, slow));
}

// --------------------------------------------------------------- translator

TEST(HostTranslator, AltF4IsSystemKeysWithContextBit) {
    InputTranslator in;
    std::vector<Message> out;
    // While Alt is held, every key message is a system one, and the key-downs carry context bit
    // 29.
    in.KeyDown(7, VK_MENU, out);
    in.KeyDown(7, VK_F4, out);
    in.KeyUp(7, VK_F4, out);
    in.KeyUp(7, VK_MENU, out);
    // F4 makes no WM_SYSCHAR. The F4 key-up adds the previous-state and transition bits to the
    // context bit, giving 0xE0000001; releasing Alt itself drops the context bit, giving
    // 0xC0000001.
    const std::vector<Message> expected = {
        {7, WM_SYSKEYDOWN, VK_MENU, 0x20000001},
        {7, WM_SYSKEYDOWN, VK_F4, 0x20000001},
        {7, WM_SYSKEYUP, VK_F4, static_cast<LPARAM>(0xE0000001)},
        {7, WM_SYSKEYUP, VK_MENU, static_cast<LPARAM>(0xC0000001)},
    };
    EXPECT_EQ(out, expected);
}

TEST(HostTranslator, KeysMakeCharactersAndRepeatsCarryPreviousState) {
    InputTranslator in;
    std::vector<Message> out;
    in.KeyDown(1, VK_RETURN, out);
    in.KeyDown(1, VK_RETURN, out);  // auto-repeat
    in.KeyUp(1, VK_RETURN, out);
    in.KeyDown(1, VK_CONTROL, out);
    in.KeyDown(1, 'A', out);
    in.Text(1, u"a", out);  // text typed with Ctrl held is not a character
    in.KeyUp(1, 'A', out);
    in.KeyUp(1, VK_CONTROL, out);
    in.KeyDown(1, VK_MENU, out);
    in.KeyDown(1, VK_RETURN, out);
    // The second Return key-down has bit 30 set because the key was already down, and the
    // character it makes carries the same lParam. Ctrl+A yields character 1 from the key-down,
    // while the text "a" delivered with Ctrl held adds nothing. Alt+Return yields WM_SYSCHAR 13.
    const std::vector<Message> expected = {
        {1, WM_KEYDOWN, VK_RETURN, 0x00000001},
        {1, WM_CHAR, 13, 0x00000001},
        {1, WM_KEYDOWN, VK_RETURN, 0x40000001},
        {1, WM_CHAR, 13, 0x40000001},
        {1, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001)},
        {1, WM_KEYDOWN, VK_CONTROL, 0x00000001},
        {1, WM_KEYDOWN, 'A', 0x00000001},
        {1, WM_CHAR, 1, 0x00000001},
        {1, WM_KEYUP, 'A', static_cast<LPARAM>(0xC0000001)},
        {1, WM_KEYUP, VK_CONTROL, static_cast<LPARAM>(0xC0000001)},
        {1, WM_SYSKEYDOWN, VK_MENU, 0x20000001},
        {1, WM_SYSKEYDOWN, VK_RETURN, 0x20000001},
        {1, WM_SYSCHAR, 13, 0x20000001},
    };
    EXPECT_EQ(out, expected);
}

TEST(HostTranslator, TextIsUtf16UnitsWithoutControlCharacters) {
    InputTranslator in;
    std::vector<Message> out;
    // Five code points go in. The tab and the DEL character are dropped, the accented letter is
    // one unit, and the emoji splits into two surrogate units, so four messages come out.
    in.Text(3, u"\u00E9\t\U0001F600\x7F!", out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].wParam, 0xE9u);
    EXPECT_EQ(out[1].wParam, 0xD83Du);  // surrogate pair, high unit first
    EXPECT_EQ(out[2].wParam, 0xDE00u);
    EXPECT_EQ(out[3].wParam, WPARAM{'!'});
    for (const Message& m : out)
        EXPECT_EQ(m.message, WM_CHAR);

    // AltGr (Ctrl+Alt) types normally.
    out.clear();
    // Ctrl alone suppressed text in the test above; with Alt also set, the text gets through.
    in.SetModifiers({false, true, true, false});
    in.Text(3, u"@", out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].wParam, WPARAM{'@'});
}

TEST(HostTranslator, ButtonFlagsFollowHeldButtonsAndModifiers) {
    InputTranslator in;
    std::vector<Message> out;
    // wParam carries the buttons held after the event plus the held modifiers: a button's own down
    // message includes that button, and its up message leaves it out.
    in.Button(1, MouseButton::Left, true, 5, 6, 0, out);
    in.PointerMove(1, -3, 7, out);
    in.Button(1, MouseButton::Right, true, -3, 7, 1000, out);
    in.Button(1, MouseButton::Left, false, -3, 7, 1000, out);
    in.SetModifiers({true, true, false, false});
    // The wheel message uses the given point as is and packs the held right button with Shift and
    // Ctrl into the low word of wParam; a zero delta produces nothing.
    in.Wheel(1, -240, 100, 200, out);
    in.Wheel(1, 0, 100, 200, out);  // no movement, no message
    in.Button(1, MouseButton::Right, false, 0, 0, 1000, out);
    const std::vector<Message> expected = {
        {1, WM_LBUTTONDOWN, MK_LBUTTON, PackPointLParam(5, 6)},
        {1, WM_MOUSEMOVE, MK_LBUTTON, PackPointLParam(-3, 7)},
        {1, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, PackPointLParam(-3, 7)},
        {1, WM_LBUTTONUP, MK_RBUTTON, PackPointLParam(-3, 7)},
        {1, WM_MOUSEWHEEL, PackWheelWParam(-240, MK_RBUTTON | MK_SHIFT | MK_CONTROL), PackPointLParam(100, 200)},
        {1, WM_RBUTTONUP, MK_SHIFT | MK_CONTROL, 0},
    };
    EXPECT_EQ(out, expected);
}

TEST(HostTranslator, DoubleClicksPairUpAndResetAfterFocusLoss) {
    InputTranslator in;
    std::vector<Message> out;
    // Each call presses and releases the same button 20 ms apart at (x, 0) and returns the first
    // message of the press, either a button-down or a double-click.
    auto click = [&](MouseButton b, int x, uint32_t t) {
        out.clear();
        in.Button(1, b, true, x, 0, t, out);
        in.Button(1, b, false, x, 0, t + 20, out);
        return out.front().message;
    };
    // Traced: the press at 200 is 200 ms and 1 pixel from the one at 0, so it pairs. The press at
    // 900 is 600 ms after the one at 300, past the 500 ms limit. A different button never pairs
    // with the previous press.
    EXPECT_EQ(click(MouseButton::Left, 0, 0), WM_LBUTTONDOWN);
    EXPECT_EQ(click(MouseButton::Left, 1, 200), WM_LBUTTONDBLCLK);
    EXPECT_EQ(click(MouseButton::Left, 1, 300), WM_LBUTTONDOWN);  // a third press starts a new pair
    EXPECT_EQ(click(MouseButton::Left, 1, 900), WM_LBUTTONDOWN);  // too late
    EXPECT_EQ(click(MouseButton::Right, 1, 950), WM_RBUTTONDOWN);
    EXPECT_EQ(click(MouseButton::Right, 1, 1000), WM_RBUTTONDBLCLK);
    EXPECT_EQ(click(MouseButton::Middle, 1, 1100), WM_MBUTTONDOWN);
    EXPECT_EQ(click(MouseButton::Middle, 1, 1150), WM_MBUTTONDBLCLK);
    EXPECT_EQ(click(MouseButton::Left, 1, 1200), WM_LBUTTONDOWN);
    // Reset clears the remembered press; without it, the press at 1250, 50 ms after the one at
    // 1200 and in the same place, would be a double click.
    in.Reset();
    EXPECT_EQ(click(MouseButton::Left, 1, 1250), WM_LBUTTONDOWN);
}

}  // namespace
