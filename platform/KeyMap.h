#pragma once
// Turning device input into window messages, independent of any back end:
// the wParam/lParam packing, the characters keys make, the double-click
// rule, and a translator that keeps the button and key state in between.
#include "platform/WinTypes.h"

#include <array>
#include <string_view>
#include <vector>

namespace Vorn::Plat {

// ---------------------------------------------------------------- packing
// A point as mouse messages carry it: x in the low word, y in the high word,
// each a signed 16-bit value. Coordinates beyond 16 bits are clamped.
LPARAM PackPointLParam(int x, int y);
int LParamX(LPARAM lParam);  // signed low word
int LParamY(LPARAM lParam);  // signed high word

// WM_SIZE and WM_DISPLAYCHANGE sizes: unsigned low and high words.
LPARAM PackSizeLParam(int width, int height);

// WM_MOUSEWHEEL wParam: MK_* flags in the low word, the signed delta
// (multiples of WHEEL_DELTA per notch) in the high word.
WPARAM PackWheelWParam(int delta, WPARAM keyFlags);
int WheelDeltaFromWParam(WPARAM wParam);

// Key-message lParam: repeat count in bits 0-15, bit 29 set while Alt is
// held, bit 30 the key's previous state (down), bit 31 set for a release.
// The scan-code and extended-key fields stay 0.
LPARAM PackKeyLParam(unsigned repeat, bool altDown, bool wasDown, bool isRelease);

// ------------------------------------------------------------- characters
struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool capsLock = false;
};

// The character message a key press makes by itself, beside any typed text:
// Backspace 8, Tab 9, Enter 13, Escape 27, Ctrl+letter 1-26, Ctrl+[ \ ] 27-29,
// Ctrl+Enter 10, Ctrl+Backspace 127 as WM_CHAR; with Alt (and not Ctrl)
// letters, digits, Enter and Backspace as WM_SYSCHAR.
// `message` is WM_NULL when the key makes no such character.
struct KeyCharacter {
    uint32_t message = WM_NULL;
    char16_t unit = 0;
};
KeyCharacter CharacterForKey(uint8_t vk, const Modifiers& mods);

// True when a key press is a "system" key (WM_SYSKEYDOWN / WM_SYSKEYUP):
// Alt is held without Ctrl, or the key is Alt or F10 itself without Ctrl.
bool IsSystemKey(uint8_t vk, const Modifiers& mods);

// ---------------------------------------------------------- double clicks
enum class MouseButton { Left, Right, Middle };

struct DoubleClickRule {
    uint32_t timeMs = 500;  // the system default double-click time
    int width = 4;          // the rectangle the second press must land in,
    int height = 4;         // centred on the first press
};

struct ClickRecord {
    bool valid = false;
    WindowId window = 0;
    MouseButton button = MouseButton::Left;
    int x = 0;
    int y = 0;
    uint32_t timeMs = 0;
};

// The second press of the same button in the same window, no later than the
// double-click time after the first and within half the rectangle's width
// and height of it. Time wraps like a tick count.
bool IsDoubleClick(const ClickRecord& previous, WindowId window, MouseButton button, int x, int y,
                   uint32_t timeMs, const DoubleClickRule& rule);

// ------------------------------------------------------------- translator
// Keeps the key-down table, held buttons, modifiers and the last click, and
// appends the messages each device event makes. Both hosts feed it, so live
// input and scripted input come out the same way.
class InputTranslator {
public:
    void SetModifiers(const Modifiers& mods) { mMods = mods; }
    const Modifiers& GetModifiers() const { return mMods; }
    void SetDoubleClickRule(const DoubleClickRule& rule) { mRule = rule; }
    const DoubleClickRule& GetDoubleClickRule() const { return mRule; }

    // Key press (or auto-repeat when the key is already down) and release of
    // a virtual key. Shift, Ctrl and Alt presses update the modifiers.
    void KeyDown(WindowId window, uint8_t vk, std::vector<Message>& out);
    void KeyUp(WindowId window, uint8_t vk, std::vector<Message>& out);
    // Typed text, one WM_CHAR per UTF-16 unit. Control characters are left
    // out (the key presses make them), and so is text typed with Ctrl or Alt
    // alone held (Ctrl+Alt is AltGr and types normally).
    void Text(WindowId window, std::u16string_view text, std::vector<Message>& out);

    // Pointer in client coordinates; the time decides double clicks.
    void PointerMove(WindowId window, int x, int y, std::vector<Message>& out);
    void Button(WindowId window, MouseButton button, bool down, int x, int y, uint32_t timeMs,
                std::vector<Message>& out);
    // delta in WHEEL_DELTA units per notch; the position is in screen coordinates.
    void Wheel(WindowId window, int delta, int screenX, int screenY, std::vector<Message>& out);

    // Focus went away: forget held keys, buttons and the last click (the
    // releases are not seen while another program has the input).
    void Reset();

    // MK_* flags for the held buttons and modifiers.
    WPARAM KeyFlags() const;
    bool IsKeyDown(uint8_t vk) const { return mKeyDown[vk]; }

private:
    Modifiers mMods;
    DoubleClickRule mRule;
    ClickRecord mLastClick;
    std::array<bool, 256> mKeyDown{};
    WPARAM mButtons = 0;
};

}  // namespace Vorn::Plat
