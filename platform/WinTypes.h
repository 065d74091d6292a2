/*
 * Provides the Message record and the numeric vocabulary that fills it. Message pairs a window id
 * with a message number and its two parameters. The constants name the values that go in those
 * fields: the window messages for message, and the sizes, commands, flags and keys those messages
 * carry in wParam. The message-box styles and answers use the same numbering. WPARAM, LPARAM and
 * LRESULT are pointer-sized integers, unsigned and signed, so a parameter can hold a pointer as
 * well as a number.
 */
#pragma once
// Window-message vocabulary of the host layer. The numbers are the ones
// Windows uses: recorded demos and settings store them, so they must never
// change. Only the values this system uses are defined.
#include <cstdint>

namespace Vorn::Plat {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// Opaque window id; 0 is "no window". Ids are never reused within a run.
using WindowId = uint32_t;

// One message as a window procedure sees it.
struct Message {
    // Zero by default, like every field, so a default Message is a WM_NULL for no window.
    WindowId window = 0;
    uint32_t message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;

    // Defaulted: two messages are equal when all four fields match, window included.
    friend bool operator==(const Message&, const Message&) = default;
};

// ------------------------------------------------------------ window messages
inline constexpr uint32_t WM_NULL = 0x0000;
// For a window message, wParam and lParam mean whatever that message defines; the groups below
// give those meanings for the messages that use them.
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_MOVE = 0x0003;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_SETFOCUS = 0x0007;
inline constexpr uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr uint32_t WM_ENABLE = 0x000A;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUERYOPEN = 0x0013;
inline constexpr uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr uint32_t WM_SYSCOLORCHANGE = 0x0015;
inline constexpr uint32_t WM_ENDSESSION = 0x0016;
inline constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr uint32_t WM_SETCURSOR = 0x0020;
inline constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
inline constexpr uint32_t WM_NCLBUTTONDOWN = 0x00A1;
// The key messages run from 0x0100 to 0x0106; the WM_SYS forms are the ones sent while Alt is held
// or for F10.
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_SYSCHAR = 0x0106;
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr uint32_t WM_TIMER = 0x0113;
// The mouse messages run from 0x0200 to 0x020A. Each button's down, up and double-click messages
// are consecutive, so a button message can be tested by range.
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
// Message numbers from here up to the registered range are free for the application's own
// messages.
inline constexpr uint32_t WM_USER = 0x0400;
// RegisterWindowMessage hands out ids from this range.
inline constexpr uint32_t kRegisteredMessageFirst = 0xC000;
// The range is inclusive, 16384 ids in all.
inline constexpr uint32_t kRegisteredMessageLast = 0xFFFF;

// WM_SIZE wParam
inline constexpr WPARAM SIZE_RESTORED = 0;
// In WM_SIZE, lParam carries the new client width in its low word and the height in its high word.
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_SYSCOMMAND wParam (the low four bits are the system's own)
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
// Compare wParam & 0xFFF0 against these, since the low four bits may be set.
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;
inline constexpr WPARAM SC_SCREENSAVE = 0xF140;
inline constexpr WPARAM SC_MONITORPOWER = 0xF170;

// Mouse-message wParam flags
inline constexpr WPARAM MK_LBUTTON = 0x0001;
// The flags are single bits and combine: the left button with Shift held gives 0x0005.
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;

// One wheel notch. The signed distance in the high word of a WM_MOUSEWHEEL wParam is counted in
// these units, so 240 is two notches toward the user's forward direction and -120 is one back.
inline constexpr int WHEEL_DELTA = 120;

// ShowWindow commands
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

// Minimum timer period; shorter requests are raised to it.
inline constexpr uint32_t USER_TIMER_MINIMUM = 10;

// ------------------------------------------------------------- virtual keys
// Letters and digits are their upper-case ASCII codes ('A' = 0x41, '0' = 0x30).
inline constexpr uint8_t VK_LBUTTON = 0x01;
inline constexpr uint8_t VK_RBUTTON = 0x02;
inline constexpr uint8_t VK_MBUTTON = 0x04;
inline constexpr uint8_t VK_BACK = 0x08;
inline constexpr uint8_t VK_TAB = 0x09;
inline constexpr uint8_t VK_CLEAR = 0x0C;
inline constexpr uint8_t VK_RETURN = 0x0D;
inline constexpr uint8_t VK_SHIFT = 0x10;
inline constexpr uint8_t VK_CONTROL = 0x11;
// VK_MENU is the Alt key, VK_CAPITAL Caps Lock, VK_PRIOR and VK_NEXT Page Up and Page Down,
// VK_SNAPSHOT Print Screen.
inline constexpr uint8_t VK_MENU = 0x12;
inline constexpr uint8_t VK_PAUSE = 0x13;
inline constexpr uint8_t VK_CAPITAL = 0x14;
inline constexpr uint8_t VK_ESCAPE = 0x1B;
inline constexpr uint8_t VK_SPACE = 0x20;
inline constexpr uint8_t VK_PRIOR = 0x21;
inline constexpr uint8_t VK_NEXT = 0x22;
inline constexpr uint8_t VK_END = 0x23;
inline constexpr uint8_t VK_HOME = 0x24;
inline constexpr uint8_t VK_LEFT = 0x25;
inline constexpr uint8_t VK_UP = 0x26;
inline constexpr uint8_t VK_RIGHT = 0x27;
inline constexpr uint8_t VK_DOWN = 0x28;
inline constexpr uint8_t VK_SNAPSHOT = 0x2C;
inline constexpr uint8_t VK_INSERT = 0x2D;
inline constexpr uint8_t VK_DELETE = 0x2E;
inline constexpr uint8_t VK_LWIN = 0x5B;
inline constexpr uint8_t VK_RWIN = 0x5C;
inline constexpr uint8_t VK_APPS = 0x5D;
// The numeric-keypad digits are contiguous, so VK_NUMPAD0 + n is digit n for n from 0 to 9.
inline constexpr uint8_t VK_NUMPAD0 = 0x60;
inline constexpr uint8_t VK_NUMPAD9 = 0x69;
inline constexpr uint8_t VK_MULTIPLY = 0x6A;
inline constexpr uint8_t VK_ADD = 0x6B;
inline constexpr uint8_t VK_SUBTRACT = 0x6D;
inline constexpr uint8_t VK_DECIMAL = 0x6E;
inline constexpr uint8_t VK_DIVIDE = 0x6F;
// F1 to F24 are contiguous: F4 is F1 + 3, F10 is F1 + 9 and F24 is F13 + 11 = 0x87.
inline constexpr uint8_t VK_F1 = 0x70;
inline constexpr uint8_t VK_F4 = 0x73;
inline constexpr uint8_t VK_F10 = 0x79;
inline constexpr uint8_t VK_F12 = 0x7B;
inline constexpr uint8_t VK_F13 = 0x7C;
inline constexpr uint8_t VK_F24 = 0x87;
inline constexpr uint8_t VK_NUMLOCK = 0x90;
inline constexpr uint8_t VK_SCROLL = 0x91;
inline constexpr uint8_t VK_OEM_1 = 0xBA;       // ;:
inline constexpr uint8_t VK_OEM_PLUS = 0xBB;    // =+
inline constexpr uint8_t VK_OEM_COMMA = 0xBC;   // ,<
inline constexpr uint8_t VK_OEM_MINUS = 0xBD;   // -_
inline constexpr uint8_t VK_OEM_PERIOD = 0xBE;  // .>
inline constexpr uint8_t VK_OEM_2 = 0xBF;       // /?
inline constexpr uint8_t VK_OEM_3 = 0xC0;       // `~
inline constexpr uint8_t VK_OEM_4 = 0xDB;       // [{
inline constexpr uint8_t VK_OEM_5 = 0xDC;       // \|
inline constexpr uint8_t VK_OEM_6 = 0xDD;       // ]}
inline constexpr uint8_t VK_OEM_7 = 0xDE;       // '"
inline constexpr uint8_t VK_OEM_102 = 0xE2;     // the extra key left of Z on ISO keyboards

// ------------------------------------------------------------- message boxes
inline constexpr uint32_t MB_OK = 0x0000;
// A style ORs one button set from the low nibble, one icon from the next and one default button
// from the third. For example, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 = 0x0124, and the masks
// take it back apart as 0x4, 0x20 and 0x100.
inline constexpr uint32_t MB_OKCANCEL = 0x0001;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr uint32_t MB_YESNOCANCEL = 0x0003;
inline constexpr uint32_t MB_YESNO = 0x0004;
inline constexpr uint32_t MB_RETRYCANCEL = 0x0005;
inline constexpr uint32_t MB_ICONERROR = 0x0010;  // also MB_ICONHAND, MB_ICONSTOP
inline constexpr uint32_t MB_ICONHAND = 0x0010;
inline constexpr uint32_t MB_ICONSTOP = 0x0010;
inline constexpr uint32_t MB_ICONQUESTION = 0x0020;
inline constexpr uint32_t MB_ICONWARNING = 0x0030;  // also MB_ICONEXCLAMATION
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x0030;
inline constexpr uint32_t MB_ICONINFORMATION = 0x0040;  // also MB_ICONASTERISK
inline constexpr uint32_t MB_ICONASTERISK = 0x0040;
inline constexpr uint32_t MB_DEFBUTTON1 = 0x0000;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x0100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x0200;
inline constexpr uint32_t MB_TYPEMASK = 0x000F;
inline constexpr uint32_t MB_ICONMASK = 0x00F0;
inline constexpr uint32_t MB_DEFMASK = 0x0F00;

// Message-box answers
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

}  // namespace Vorn::Plat
