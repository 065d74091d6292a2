/*
 * Checks the SDL side of the host: the mapping from SDL scancodes, keycodes and modifier bits to
 * virtual keys and Modifiers, the conversion of wheel amounts, and one end-to-end run of SdlHost
 * on SDL's dummy video driver. The smoke test pushes real SDL events, pumps them through the
 * host's window procedure and compares the messages that result. It then exercises timers, message
 * boxes, links, the clipboard, cursors and minimising on the same host. ClockGuard and EnvGuard
 * restore the clock and the environment variable they change when the test ends, including after a
 * failed assertion.
 */
#include "platform/SdlHost.h"

#include "MessagePrint.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace {

using namespace Vorn::Plat;

// Letters follow the keycode when the layout gives a Latin letter and fall back to the scancode
// position otherwise; digits follow the scancode whatever the keycode. Keypad keys depend on the
// NumLock argument: on gives the number keys, off gives the navigation keys listed. Both Enter
// keys, and both keys of each modifier pair, collapse to one code. Keys with no mapping, such as
// Mute, give 0.
TEST(HostSdlKeys, VirtualKeyTable) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        bool numLock;
        uint8_t vk;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, SDLK_a, true, 'A'},
        {SDL_SCANCODE_Q, SDLK_a, true, 'A'},         // letters follow the layout
        {SDL_SCANCODE_A, 0x0444, true, 'A'},         // a non-Latin letter falls back to the position
        {SDL_SCANCODE_Z, SDLK_z, false, 'Z'},
        {SDL_SCANCODE_1, SDLK_1, true, '1'},
        {SDL_SCANCODE_1, SDLK_AMPERSAND, true, '1'}, // digit row on a layout with symbols first
        {SDL_SCANCODE_0, SDLK_0, true, '0'},
        {SDL_SCANCODE_F1, SDLK_F1, true, 0x70},
        {SDL_SCANCODE_F4, SDLK_F4, true, VK_F4},
        {SDL_SCANCODE_F12, SDLK_F12, true, 0x7B},
        {SDL_SCANCODE_F13, SDLK_F13, true, 0x7C},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, true, 0x0D},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, true, 0x0D},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true, 0x1B},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true, 0x08},
        {SDL_SCANCODE_TAB, SDLK_TAB, true, 0x09},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, true, 0x20},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, true, 0x25},
        {SDL_SCANCODE_UP, SDLK_UP, true, 0x26},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, true, 0x27},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, true, 0x28},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, true, 0x21},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, true, 0x22},
        {SDL_SCANCODE_HOME, SDLK_HOME, true, 0x24},
        {SDL_SCANCODE_END, SDLK_END, true, 0x23},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, true, 0x2D},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, true, 0x2E},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, 0x10},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, true, 0x10},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, 0x11},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, true, 0x11},
        {SDL_SCANCODE_LALT, SDLK_LALT, true, 0x12},
        {SDL_SCANCODE_RALT, SDLK_RALT, true, 0x12},
        {SDL_SCANCODE_PAUSE, SDLK_PAUSE, true, 0x13},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, true, 0xBA},
        {SDL_SCANCODE_EQUALS, SDLK_EQUALS, true, 0xBB},
        {SDL_SCANCODE_COMMA, SDLK_COMMA, true, 0xBC},
        {SDL_SCANCODE_MINUS, SDLK_MINUS, true, 0xBD},
        {SDL_SCANCODE_PERIOD, SDLK_PERIOD, true, 0xBE},
        {SDL_SCANCODE_SLASH, SDLK_SLASH, true, 0xBF},
        {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, true, 0xC0},
        {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, true, 0xDB},
        {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, true, 0xDC},
        {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, true, 0xDD},
        {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, true, 0xDE},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, true, 0x67},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, false, VK_HOME},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, false, VK_CLEAR},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, true, 0x60},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, false, VK_INSERT},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, true, 0x6E},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, false, VK_DELETE},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, true, 0x6B},
        {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, true, 0x6D},
        {SDL_SCANCODE_MUTE, SDLK_MUTE, true, 0},
        {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scancode " << int(c.scancode) << " numlock " << c.numLock);
        EXPECT_EQ(SdlKeyToVirtualKey(c.scancode, c.keycode, c.numLock), c.vk);
    }
}

TEST(HostSdlKeys, WheelAndModifiers) {
    // One wheel unit is 120, scaled linearly so half a unit gives 60; the flipped flag negates the
    // result; a huge value saturates at 32767 and NaN gives 0.
    EXPECT_EQ(SdlWheelDelta(1.0f, false), 120);
    EXPECT_EQ(SdlWheelDelta(-2.0f, false), -240);
    EXPECT_EQ(SdlWheelDelta(0.5f, false), 60);
    EXPECT_EQ(SdlWheelDelta(1.0f, true), -120);
    EXPECT_EQ(SdlWheelDelta(1e9f, false), 32767);
    EXPECT_EQ(SdlWheelDelta(std::numeric_limits<float>::quiet_NaN(), false), 0);

    // Right Alt is reported as AltGr, that is Ctrl plus Alt, only when the second argument is
    // true. KMOD_MODE is AltGr regardless. Shift and Caps Lock pass through without adding Alt or
    // Ctrl.
    Modifiers m = SdlModifiers(KMOD_LALT, true);
    EXPECT_TRUE(m.alt);
    EXPECT_FALSE(m.ctrl);
    m = SdlModifiers(KMOD_RALT, false);  // plain right Alt
    EXPECT_TRUE(m.alt);
    EXPECT_FALSE(m.ctrl);
    m = SdlModifiers(KMOD_RALT, true);  // AltGr
    EXPECT_TRUE(m.alt && m.ctrl);
    m = SdlModifiers(KMOD_MODE, false);
    EXPECT_TRUE(m.alt && m.ctrl);
    m = SdlModifiers(KMOD_RSHIFT | KMOD_CAPS, false);
    EXPECT_TRUE(m.shift && m.capsLock);
    EXPECT_FALSE(m.alt || m.ctrl);
}

// Puts the previous clock back even when an assertion fails.
struct ClockGuard {
    // SetClock returns the clock it replaces, which the destructor installs again.
    explicit ClockGuard(Clock* c) : old(SetClock(c)) {}
    ~ClockGuard() { SetClock(old); }
    Clock* old;
};

// One run against SDL's dummy video driver: real SDL events in, messages out.
// Sets an environment variable for one scope.
struct EnvGuard {
    // Only the name pointer is stored, so the string it points to must outlive the guard. The
    // previous value is copied into saved, and a variable that was absent is removed again on exit
    // rather than left set.
    EnvGuard(const char* name, const char* value) : name(name) {
        if (const char* old = getenv(name))
            saved = old;
        setenv(name, value, 1);
    }
    ~EnvGuard() {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }
    const char* name;
    std::optional<std::string> saved;
};

TEST(HostSdlSmoke, DummyDriverTranslatesEvents) {
    EnvGuard driver("SDL_VIDEODRIVER", "dummy");
    std::string error;
    // Creation can fail where SDL has no usable video; the test is then skipped, not failed.
    std::unique_ptr<SdlHost> host = SdlHost::Create(&error);
    if (!host)
        GTEST_SKIP() << "SDL video unavailable: " << error;
    FakeClock clock;
    // Installed after the host exists and before any window, so the double click and the timer
    // below see only the fake clock, which moves only when advanced.
    ClockGuard guard(&clock);
    ASSERT_TRUE(host->IsHeadlessDriver());

    std::vector<Message> seen;
    // Every message is recorded and then passed to the default procedure, which is what turns
    // WM_CLOSE into destruction below.
    host->SetWindowProc([&](const Message& m) -> LRESULT {
        seen.push_back(m);
        return host->DefWindowProc(m);
    });
    const WindowId invisible = host->CreateInvisibleWindow(u"App");
    WindowDesc desc;
    desc.title = u"App \u00E9";
    desc.clientWidth = 320;
    desc.clientHeight = 240;
    desc.x = 10;
    desc.y = 20;
    desc.visible = true;
    const WindowId main = host->CreateMainWindow(desc);
    ASSERT_NE(main, 0u);
    SDL_Window* sdl = host->GetSdlWindow(main);
    ASSERT_NE(sdl, nullptr);
    // The invisible window has no SDL window behind it.
    EXPECT_EQ(host->GetSdlWindow(invisible), nullptr);
    // The UTF-16 title reaches SDL as UTF-8.
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "App \xC3\xA9");
    EXPECT_EQ(host->GetClientRect(main), (Rect{0, 0, 320, 240}));
    EXPECT_EQ(host->GetActiveWindow(), main);

    // Events are addressed by SDL's window id, which the host maps back to its own WindowId.
    const Uint32 sdlId = SDL_GetWindowID(sdl);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = sdlId;
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    e.key.keysym.sym = SDLK_RETURN;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e = {};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = sdlId;
    std::strcpy(e.text.text, "\xC3\xA9");
    SDL_PushEvent(&e);
    // Two identical press-and-release pairs at (7, 9). With the fake clock standing still, the
    // second press is 0 ms and 0 pixels from the first, so it becomes a double click.
    for (int i = 0; i < 2; ++i) {
        e = {};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = sdlId;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = 7;
        e.button.y = 9;
        SDL_PushEvent(&e);
        e.type = SDL_MOUSEBUTTONUP;
        SDL_PushEvent(&e);
    }
    e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = sdlId;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);

    seen.clear();
    host->PumpMessages();
    std::vector<Message> input;
    // Activation and focus messages are dropped, so the comparison holds only the input and close
    // messages.
    for (const Message& m : seen)
        if (m.message != WM_ACTIVATEAPP && m.message != WM_SETFOCUS)
            input.push_back(m);
    // lParam 1 on the key and character messages is a repeat count of one with no flag bits. The
    // Return key-down makes its own WM_CHAR 13, and the UTF-8 text event makes WM_CHAR 0xE9. The
    // up messages carry no button flags because nothing is held after the release.
    const std::vector<Message> expected = {
        {main, WM_KEYDOWN, VK_RETURN, 1},
        {main, WM_CHAR, 13, 1},
        {main, WM_CHAR, 0xE9, 1},
        {main, WM_LBUTTONDOWN, MK_LBUTTON, PackPointLParam(7, 9)},
        {main, WM_LBUTTONUP, 0, PackPointLParam(7, 9)},
        {main, WM_LBUTTONDBLCLK, MK_LBUTTON, PackPointLParam(7, 9)},
        {main, WM_LBUTTONUP, 0, PackPointLParam(7, 9)},
        {main, WM_CLOSE, 0, 0},
        {main, WM_DESTROY, 0, 0},
    };
    EXPECT_EQ(input, expected);
    // The default procedure destroyed the window on WM_CLOSE.
    EXPECT_EQ(host->GetSdlWindow(main), nullptr);

    // Timers run on the injected clock.
    const WindowId second = host->CreateMainWindow(desc);
    // Timer id 100 with a 10 ms period; advancing the fake clock by exactly one period makes it
    // due.
    ASSERT_TRUE(host->SetTimer(second, 100, 10));
    clock.AdvanceMs(10);
    seen.clear();
    host->PumpMessages();
    EXPECT_NE(std::find(seen.begin(), seen.end(), Message{second, WM_TIMER, 100, 0}), seen.end());

    // A headless run never waits on a box or opens a browser.
    EXPECT_EQ(host->ShowMessageBox(second, u"text", u"caption", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    ASSERT_EQ(host->MessageBoxLog().size(), 1u);
    EXPECT_FALSE(host->MessageBoxLog()[0].shown);
    // The link passes the filter, so it is logged as not refused, yet OpenURL still returns false
    // on this driver.
    EXPECT_FALSE(host->OpenURL("https://example.com/"));
    ASSERT_EQ(host->UrlLog().size(), 1u);
    EXPECT_FALSE(host->UrlLog()[0].refused);

    // Wide text goes in and comes back out as UTF-8.
    EXPECT_TRUE(host->SetClipboardTextWide(u"clip \u00E9"));
    EXPECT_EQ(host->GetClipboardText(), "clip \xC3\xA9");

    // System cursors give a non-zero handle even on the dummy driver, and minimising is reflected
    // by IsMinimised.
    EXPECT_NE(host->SystemCursor(Vorn::CursorKind::Hand), 0u);
    host->ShowWindow(second, SW_MINIMIZE);
    EXPECT_TRUE(host->IsMinimised(second));
}

}  // namespace
