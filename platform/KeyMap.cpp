/*
 * Packs and unpacks the 16-bit word pairs that window messages carry in wParam and lParam, picks
 * the character message a key press makes by itself, and tests whether a press completes a double
 * click. InputTranslator builds on these helpers. Each of its event calls first updates its
 * key-down table, held-button flags, modifiers or last click, and then appends messages. As a
 * result, KeyFlags and the key lParam bits already include the event being translated. Reset
 * clears the held state but keeps caps lock and the double-click rule.
 */
#include "platform/KeyMap.h"

#include <algorithm>
#include <cstdlib>

namespace Vorn::Plat {

namespace {

// Clamps to the int16 range before narrowing, so 40000 becomes 32767 instead of wrapping to
// -25536.
uint16_t SignedWord(int v) {
    return static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -32768, 32767)));
}

// A negative size becomes 0 and 70000 becomes 65535.
uint16_t UnsignedWord(int v) {
    return static_cast<uint16_t>(std::clamp(v, 0, 65535));
}

// Word pairs are built in 32 bits and zero-extended, as Windows does.
LPARAM MakeLong(uint16_t lo, uint16_t hi) {
    // The zero extension means that on a 64-bit LPARAM the point (-1, -1) is 0x00000000FFFFFFFF,
    // not a negative value. LParamX and LParamY mask the words back out either way.
    return static_cast<LPARAM>(static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16));
}

// Returns 0 for any value outside the three enumerators, so such a button changes no flags.
WPARAM ButtonFlag(MouseButton b) {
    switch (b) {
    case MouseButton::Left: return MK_LBUTTON;
    case MouseButton::Right: return MK_RBUTTON;
    case MouseButton::Middle: return MK_MBUTTON;
    }
    return 0;
}

// Shift, Ctrl and Alt follow their keys.
void NoteModifierKey(Modifiers& mods, uint8_t vk, bool down) {
    // Any other key leaves mods unchanged.
    if (vk == VK_SHIFT)
        mods.shift = down;
    else if (vk == VK_CONTROL)
        mods.ctrl = down;
    else if (vk == VK_MENU)
        mods.alt = down;
}

}  // namespace

// ----------------------------------------------------------------- packing

LPARAM PackPointLParam(int x, int y) {
    // Example: (-5, 10) packs as low word 0xFFFB and high word 0x000A, giving 0x000AFFFB.
    return MakeLong(SignedWord(x), SignedWord(y));
}

int LParamX(LPARAM lParam) {
    // Reinterpreting the low word as int16 turns 0xFFFB back into -5.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uintptr_t>(lParam) & 0xFFFF));
}

int LParamY(LPARAM lParam) {
    return static_cast<int16_t>(static_cast<uint16_t>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFF));
}

LPARAM PackSizeLParam(int width, int height) {
    return MakeLong(UnsignedWord(width), UnsignedWord(height));
}

WPARAM PackWheelWParam(int delta, WPARAM keyFlags) {
    // Only the low 16 bits of keyFlags are kept. A delta of -120 becomes the high word 0xFF88.
    return static_cast<WPARAM>(MakeLong(static_cast<uint16_t>(keyFlags & 0xFFFF), SignedWord(delta)));
}

int WheelDeltaFromWParam(WPARAM wParam) {
    // The high word 0xFF88 reads back as -120.
    return static_cast<int16_t>(static_cast<uint16_t>((wParam >> 16) & 0xFFFF));
}

LPARAM PackKeyLParam(unsigned repeat, bool altDown, bool wasDown, bool isRelease) {
    // A repeat count above 65535 is clamped so that it cannot spill into the bits 16-28 that stay
    // zero.
    uint32_t v = std::min(repeat, 0xFFFFu);
    if (altDown)
        v |= 1u << 29;
    if (wasDown)
        v |= 1u << 30;
    if (isRelease)
        v |= 1u << 31;
    return static_cast<LPARAM>(v);
}

// -------------------------------------------------------------- characters

KeyCharacter CharacterForKey(uint8_t vk, const Modifiers& mods) {
    // Letter keys are the upper-case ASCII codes 'A' to 'Z'.
    const bool letter = vk >= 'A' && vk <= 'Z';
    if (mods.alt && !mods.ctrl) {
        // Alt combinations become system characters (menu mnemonics).
        if (letter)
            return {WM_SYSCHAR, static_cast<char16_t>(mods.shift != mods.capsLock ? vk : vk + 32)};
        // A shifted digit makes no system character.
        if (vk >= '0' && vk <= '9' && !mods.shift)
            return {WM_SYSCHAR, static_cast<char16_t>(vk)};
        if (vk == VK_RETURN)
            return {WM_SYSCHAR, 13};
        if (vk == VK_BACK)
            return {WM_SYSCHAR, 8};
        return {};
    }
    if (mods.ctrl && mods.alt)
        return {};  // AltGr: whatever it types arrives as text
    if (mods.ctrl) {
        // Ctrl+letter gives the control code of that letter, for example 'C' - 'A' + 1 = 3.
        if (letter)
            return {WM_CHAR, static_cast<char16_t>(vk - 'A' + 1)};
        switch (vk) {
        case VK_OEM_4: return {WM_CHAR, 27};
        case VK_OEM_5: return {WM_CHAR, 28};
        case VK_OEM_6: return {WM_CHAR, 29};
        case VK_RETURN: return {WM_CHAR, 10};
        case VK_BACK: return {WM_CHAR, 127};
        default: return {};
        }
    }
    // No modifiers, or Shift alone: only these four keys make a character here. Printable text
    // arrives through Text.
    switch (vk) {
    case VK_BACK: return {WM_CHAR, 8};
    case VK_TAB: return {WM_CHAR, 9};
    case VK_RETURN: return {WM_CHAR, 13};
    case VK_ESCAPE: return {WM_CHAR, 27};
    default: return {};
    }
}

bool IsSystemKey(uint8_t vk, const Modifiers& mods) {
    // Ctrl always rules a key out. Otherwise a key counts while Alt is held, and Alt or F10 counts
    // even alone.
    return !mods.ctrl && (mods.alt || vk == VK_MENU || vk == VK_F10);
}

// ----------------------------------------------------------- double clicks

bool IsDoubleClick(const ClickRecord& previous, WindowId window, MouseButton button, int x, int y,
                   uint32_t timeMs, const DoubleClickRule& rule) {
    // Only a second press of the same button in the same window can pair with the recorded click.
    if (!previous.valid || previous.window != window || previous.button != button)
        return false;
    // The unsigned subtraction handles tick wrap. With a previous time of 0xFFFFFFF0 and now 0x10,
    // the gap is 32 ms.
    if (static_cast<uint32_t>(timeMs - previous.timeMs) > rule.timeMs)
        return false;
    // Differences are taken in 64 bits, so extreme int coordinates cannot overflow.
    const int64_t dx = std::llabs(static_cast<int64_t>(x) - previous.x);
    const int64_t dy = std::llabs(static_cast<int64_t>(y) - previous.y);
    // With the default width 4, dx may be at most 2 on either side of the first press.
    return dx <= rule.width / 2 && dy <= rule.height / 2;
}

// -------------------------------------------------------------- translator

void InputTranslator::KeyDown(WindowId window, uint8_t vk, std::vector<Message>& out) {
    // The previous state is read before it is set, so an auto-repeat gets the "was down" bit 30.
    const bool wasDown = mKeyDown[vk];
    mKeyDown[vk] = true;
    // The modifier is noted before the lParam is packed, so pressing Alt already carries bit 29 on
    // its own key-down.
    NoteModifierKey(mMods, vk, true);
    const LPARAM lp = PackKeyLParam(1, mMods.alt, wasDown, false);
    out.push_back({window, IsSystemKey(vk, mMods) ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lp});
    // Any character message reuses the key-down's lParam.
    const KeyCharacter ch = CharacterForKey(vk, mMods);
    if (ch.message != WM_NULL)
        out.push_back({window, ch.message, ch.unit, lp});
}

void InputTranslator::KeyUp(WindowId window, uint8_t vk, std::vector<Message>& out) {
    // Decided before Alt itself is cleared: releasing Alt is a system key-up.
    const bool system = IsSystemKey(vk, mMods);
    // Alt is cleared before packing, so the key-up of Alt itself has bit 29 clear.
    mKeyDown[vk] = false;
    NoteModifierKey(mMods, vk, false);
    out.push_back({window, system ? WM_SYSKEYUP : WM_KEYUP, vk, PackKeyLParam(1, mMods.alt, true, true)});
}

void InputTranslator::Text(WindowId window, std::u16string_view text, std::vector<Message>& out) {
    // Text is dropped when exactly one of Ctrl and Alt is held. It passes with neither held or
    // with both (AltGr).
    if (mMods.ctrl != mMods.alt)
        return;
    for (char16_t unit : text) {
        // Control characters and DEL are skipped because the key presses produce them through
        // CharacterForKey.
        if (unit < 0x20 || unit == 0x7F)
            continue;
        out.push_back({window, WM_CHAR, unit, PackKeyLParam(1, false, false, false)});
    }
}

void InputTranslator::PointerMove(WindowId window, int x, int y, std::vector<Message>& out) {
    out.push_back({window, WM_MOUSEMOVE, KeyFlags(), PackPointLParam(x, y)});
}

void InputTranslator::Button(WindowId window, MouseButton button, bool down, int x, int y,
                             uint32_t timeMs, std::vector<Message>& out) {
    static constexpr uint32_t kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr uint32_t kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    static constexpr uint32_t kDouble[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
    // The index depends on the enum order Left, Right, Middle matching the order of the three
    // tables.
    const auto index = static_cast<size_t>(button);
    uint32_t message;
    if (down) {
        // The flag is set before KeyFlags is called, so the down message includes its own button,
        // and the up message below no longer does.
        mButtons |= ButtonFlag(button);
        // A completed pair is reported as a double-click message in place of a down message, not
        // in addition to one.
        if (IsDoubleClick(mLastClick, window, button, x, y, timeMs, mRule)) {
            message = kDouble[index];
            mLastClick.valid = false;  // a third press starts a new pair
        } else {
            message = kDown[index];
            // Records this press as the first half of a possible pair.
            mLastClick = {true, window, button, x, y, timeMs};
        }
    } else {
        // A release leaves mLastClick alone, so the up between two presses does not break a double
        // click.
        mButtons &= ~ButtonFlag(button);
        message = kUp[index];
    }
    out.push_back({window, message, KeyFlags(), PackPointLParam(x, y)});
}

void InputTranslator::Wheel(WindowId window, int delta, int screenX, int screenY, std::vector<Message>& out) {
    // A zero delta produces no message.
    if (delta == 0)
        return;
    out.push_back({window, WM_MOUSEWHEEL, PackWheelWParam(delta, KeyFlags()), PackPointLParam(screenX, screenY)});
}

void InputTranslator::Reset() {
    mKeyDown.fill(false);
    mButtons = 0;
    mLastClick.valid = false;
    // Caps lock and the double-click rule survive a Reset.
    mMods.shift = mMods.ctrl = mMods.alt = false;
}

WPARAM InputTranslator::KeyFlags() const {
    // Alt is not reflected in these flags; only held buttons, Shift and Ctrl are.
    WPARAM flags = mButtons;
    if (mMods.shift)
        flags |= MK_SHIFT;
    if (mMods.ctrl)
        flags |= MK_CONTROL;
    return flags;
}

}  // namespace Vorn::Plat
