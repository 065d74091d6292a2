#include "widgets/EditWidget.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/SysFont.h"
#include "platform/FontFace.h"
#include "platform/Host.h"
#include "platform/Text.h"
#include "widgets/EditListener.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

const int kEditWidgetColors[][3] = {
    {255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255},
};

// Virtual-key codes and the control characters Ctrl+letter types.
constexpr int kKeyBack = 8;
constexpr int kKeyReturn = 13;
constexpr int kKeyShift = 16;
constexpr int kKeyControl = 17;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyRight = 39;
constexpr int kKeyDelete = 46;
constexpr char16_t kCharCopy = 3;
constexpr char16_t kCharPaste = 22;
constexpr char16_t kCharCut = 24;
constexpr char16_t kCharUndo = 26;
constexpr char16_t kReplacementChar = 0xFFFD;

// Space left of the text and kept free right of it.
constexpr int kMargin = 4;

std::size_t Index(int i)
{
    return static_cast<std::size_t>(i);
}

using Plat::IsHighSurrogate;
using Plat::IsLowSurrogate;

// Whether position i of the text lies between the two halves of a
// character past U+FFFF.
bool SplitsPair(const std::u16string& text, std::size_t i)
{
    return i > 0 && i < text.size() && IsHighSurrogate(text[i - 1]) && IsLowSurrogate(text[i]);
}

}  // namespace

// Everything an edit may change, kept so that a refused edit leaves the field as it was.
struct EditWidget::EditState {
    std::u16string text;
    int cursor;
    int hilite;
    int firstVisible;
    std::u16string undoText;
    int undoCursor;
    int undoHilite;
    int lastEditPos;
};

EditWidget::EditWidget(int editId, EditListener* editListener) : id(editId), listener(editListener)
{
    SetPaletteRgb(kEditWidgetColors, 5);
}

EditWidget::~EditWidget() = default;

bool EditWidget::IsControlChar(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool EditWidget::TakesKeyboard()
{
    return true;
}

bool EditWidget::IsWordChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0x0410 && c <= 0x044F) || c == u'_';
}

bool EditWidget::Admits(char16_t c)
{
    return !IsControlChar(c) && IsWordChar(c);
}

Font& EditWidget::TextFont()
{
    if (!font)
        font = std::make_unique<SysFont>(nullptr, "Arial Unicode MS", 10, Plat::FontCharsetAnsi);
    return *font;
}

const std::u16string& EditWidget::DisplayText()
{
    if (maskChar == 0)
        return text;
    if (maskedText.size() != text.size() || (!maskedText.empty() && maskedText[0] != maskChar))
        maskedText.assign(text.size(), maskChar);
    return maskedText;
}

int EditWidget::WidthUpTo(int count)
{
    const std::u16string& shown = DisplayText();
    const std::size_t n = std::min(Index(std::max(count, 0)), shown.size());
    return TextFont().StringWidth(shown.substr(0, n));
}

void EditWidget::SetTextFont(Font* textFont, Font* widthCheckFont)
{
    // Copies first: either font given may be one this field holds.
    std::unique_ptr<Font> textCopy(textFont ? textFont->Duplicate() : nullptr);
    std::unique_ptr<Font> checkCopy(widthCheckFont ? widthCheckFont->Duplicate() : nullptr);
    font = std::move(textCopy);
    widthCheckFonts.clear();
    if (checkCopy)
        widthCheckFonts.push_back({std::move(checkCopy), -1});
    Invalidate();
}

void EditWidget::ReplaceText(const std::u16string& newText, bool resetScroll)
{
    text.clear();
    std::copy_if(newText.begin(), newText.end(), std::back_inserter(text), [](char16_t c) { return !IsControlChar(c); });
    cursor = static_cast<int>(text.size());
    hilite = 0;
    if (resetScroll)
        firstVisible = 0;
    else
        ScrollToCursor(true);
    Invalidate();
}

void EditWidget::ScrollToCursor(bool bigJump)
{
    const int step = bigJump ? 10 : 1;
    while (cursor < firstVisible) {
        firstVisible = std::max(0, firstVisible - step);
        Invalidate();
    }
    const std::u16string& shown = DisplayText();
    const int last = static_cast<int>(shown.size()) - 1;
    while (width >= 9 && firstVisible < cursor) {
        const int shownWidth = TextFont().StringWidth(shown.substr(Index(firstVisible), Index(cursor - firstVisible)));
        if (shownWidth < width - 2 * kMargin)
            break;
        // Never past the cursor, and stop when nothing is left to scroll:
        // one glyph can be wider than the whole field.
        const int next = std::min({firstVisible + step, last, cursor});
        if (next <= firstVisible)
            break;
        firstVisible = next;
        Invalidate();
    }
}

int EditWidget::CharIndexAt(int px, int)
{
    const std::u16string& shown = DisplayText();
    const int length = static_cast<int>(shown.size());
    int answer = firstVisible;
    int before = 0;  // width from firstVisible to i
    for (int i = firstVisible; i < length; ++i) {
        const int after = TextFont().StringWidth(shown.substr(Index(firstVisible), Index(i + 1 - firstVisible)));
        if (px >= (before + after) / 2 + 5 && !SplitsPair(text, Index(i + 1)))
            answer = i + 1;
        before = after;
    }
    return answer;
}

void EditWidget::SelectWordAtCursor()
{
    const std::u16string& shown = DisplayText();
    const int length = static_cast<int>(shown.size());
    if (cursor >= length)
        return;
    hilite = cursor;
    while (hilite > 0 && IsWordChar(shown[Index(hilite - 1)]))
        --hilite;
    while (cursor < length - 1 && IsWordChar(shown[Index(cursor + 1)]))
        ++cursor;
    ++cursor;
    hilite = CharBoundary(hilite, false);
    cursor = CharBoundary(cursor, true);
}

int EditWidget::CharBoundary(int pos, bool forward) const
{
    if (!SplitsPair(text, Index(std::max(pos, 0))))
        return pos;
    return forward ? pos + 1 : pos - 1;
}

void EditWidget::CutToLimits()
{
    // A character past U+FFFF is two units: the limits keep it whole or
    // drop it whole, never half of it.
    if (maxChars >= 0 && text.size() > Index(maxChars))
        text.resize(SplitsPair(text, Index(maxChars)) ? Index(maxChars) - 1 : Index(maxChars));
    auto cutToWidth = [this](Font& measure, int limit) {
        while (!text.empty() && measure.StringWidth(text) > limit) {
            text.pop_back();
            if (!text.empty() && IsHighSurrogate(text.back()))
                text.pop_back();
        }
    };
    if (widthCheckFonts.empty()) {
        if (maxPixels > 0)
            cutToWidth(TextFont(), maxPixels);
        return;
    }
    for (WidthCheckFont& check : widthCheckFonts) {
        const int limit = check.limit > 0 ? check.limit : maxPixels;
        if (limit > 0 && check.font)
            cutToWidth(*check.font, limit);
    }
}

EditWidget::EditState EditWidget::SaveState() const
{
    return {text, cursor, hilite, firstVisible, undoText, undoCursor, undoHilite, lastEditPos};
}

void EditWidget::RestoreState(const EditState& state)
{
    text = state.text;
    cursor = state.cursor;
    hilite = state.hilite;
    firstVisible = state.firstVisible;
    undoText = state.undoText;
    undoCursor = state.undoCursor;
    undoHilite = state.undoHilite;
    lastEditPos = state.lastEditPos;
}

void EditWidget::CopyToClipboard(const std::u16string& part)
{
    if (manager && manager->app)
        manager->app->CopyToClipboard(Plat::Utf16ToUtf8(part));
}

std::string EditWidget::ClipboardText()
{
    // The application's reading goes through the demo stream, so a played
    // demo pastes what was pasted when it was recorded.
    if (manager && manager->app)
        return manager->app->GetClipboardText();
    return std::string();
}

// One key press on its way through the editing engine: the modifiers and
// the selection as they were when it came, and what it leaves for the end.
struct EditWidget::KeyEdit {
    bool shift;
    bool ctrl;
    bool hasSelection;
    int lo;  // the selection's ends, in order
    int hi;
    bool clearSelection;   // the selection ends with this key
    bool recordUndo;       // the text before the key becomes the undo state
};

void EditWidget::HandleKey(int key, char16_t c)
{
    if (key == kKeyShift || key == kKeyControl)
        return;
    const bool shift = manager && manager->keyDown[kKeyShift];
    const bool ctrl = manager && manager->keyDown[kKeyControl];
    if (shift && hilite == -1)
        hilite = cursor;

    const EditState before = SaveState();
    KeyEdit edit{shift,
                 ctrl,
                 hilite != -1 && hilite != cursor,
                 std::min(hilite, cursor),
                 std::max(hilite, cursor),
                 !shift,
                 false};

    if ((c == kCharCopy || c == kCharCut) && edit.hasSelection)
        CopySelection(c, edit);
    else if (c == kCharPaste)
        Paste(edit);
    else if (c == kCharUndo)
        SwapUndo(edit);
    else
        EditByKey(key, c, edit);
    FinishKey(before, edit);
}

void EditWidget::RemoveSelection(KeyEdit& edit)
{
    text.erase(Index(edit.lo), Index(edit.hi - edit.lo));
    cursor = edit.lo;
    hilite = -1;
    edit.recordUndo = true;
}

void EditWidget::CopySelection(char16_t c, KeyEdit& edit)
{
    CopyToClipboard(DisplayText().substr(Index(edit.lo), Index(edit.hi - edit.lo)));
    if (c == kCharCopy)
        edit.clearSelection = false;
    else
        RemoveSelection(edit);
}

std::u16string EditWidget::PastableText(const std::string& clip)
{
    std::u16string accepted;
    const std::u16string wide = Plat::Utf8ToUtf16(clip);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t ch = wide[i];
        if (ch == u'\r' || ch == u'\n')
            break;
        // The decoder's mark for malformed bytes is no character of the text.
        if (ch == kReplacementChar)
            continue;
        // A character past U+FFFF (a pair from the decoder) goes in whole or not at all.
        if (IsHighSurrogate(ch) || IsLowSurrogate(ch)) {
            if (!SplitsPair(wide, i + 1))
                continue;
            const std::u16string pair = wide.substr(i++, 2);
            if (TextFont().StringWidth(pair) != 0 &&
                (!listener || (listener->AcceptChar(id, pair[0]) && listener->AcceptChar(id, pair[1]))))
                accepted += pair;
            continue;
        }
        // Pasted text is not held to word characters: a name pasted
        // with its digits and spaces stays whole where the font draws
        // them and the listener lets them in.
        if (!IsControlChar(ch) && TextFont().CharWidth(ch) != 0 && (!listener || listener->AcceptChar(id, ch)))
            accepted += ch;
    }
    return accepted;
}

void EditWidget::Paste(KeyEdit& edit)
{
    const std::string clip = ClipboardText();
    const std::u16string accepted = PastableText(clip);
    if (clip.empty())
        return;
    if (edit.hasSelection)
        RemoveSelection(edit);
    text.insert(Index(cursor), accepted);
    cursor += static_cast<int>(accepted.size());
    edit.recordUndo = true;
}

void EditWidget::SwapUndo(KeyEdit& edit)
{
    std::swap(text, undoText);
    std::swap(cursor, undoCursor);
    std::swap(hilite, undoHilite);
    lastEditPos = -1;
    edit.clearSelection = false;
}

void EditWidget::EditByKey(int key, char16_t c, KeyEdit& edit)
{
    switch (key) {
    case kKeyBack:
        DeleteBackward(edit);
        break;
    case kKeyReturn:
        if (listener)
            listener->TextCommitted(id, text);
        break;
    case kKeyEnd:
    case kKeyHome:
    case kKeyLeft:
    case kKeyRight:
        MoveCursor(key, edit);
        break;
    case kKeyDelete:
        DeleteForward(edit);
        break;
    default:
        TypeChar(c, edit);
        break;
    }
}

void EditWidget::DeleteBackward(KeyEdit& edit)
{
    if (text.empty())
        return;
    if (edit.hasSelection) {
        RemoveSelection(edit);
        return;
    }
    const int oldCursor = cursor;
    // A character past U+FFFF goes whole.
    const int units = SplitsPair(text, Index(cursor - 1)) ? 2 : 1;
    if (cursor > 0)
        text.erase(Index(cursor - units), Index(units));
    cursor -= units;
    hilite = -1;
    // Backspaces in a row make one undo step.
    edit.recordUndo = oldCursor != lastEditPos + 1;
    lastEditPos = cursor - 1;
}

void EditWidget::DeleteForward(KeyEdit& edit)
{
    if (text.empty())
        return;
    if (edit.hasSelection) {
        RemoveSelection(edit);
        return;
    }
    if (cursor < static_cast<int>(text.size()))
        text.erase(Index(cursor), SplitsPair(text, Index(cursor + 1)) ? 2 : 1);
    edit.recordUndo = cursor != lastEditPos;
    lastEditPos = cursor;
}

void EditWidget::MoveCursor(int key, const KeyEdit& edit)
{
    const int length = static_cast<int>(text.size());
    switch (key) {
    case kKeyEnd:
        cursor = length;
        break;
    case kKeyHome:
        cursor = 0;
        break;
    case kKeyLeft:
        if (edit.ctrl) {
            while (cursor > 0 && !IsWordChar(text[Index(cursor - 1)]))
                --cursor;
            while (cursor > 0 && IsWordChar(text[Index(cursor - 1)]))
                --cursor;
        } else if (edit.shift || hilite == -1) {
            --cursor;
        } else {
            cursor = std::min(cursor, hilite);
        }
        break;
    case kKeyRight:
        if (edit.ctrl) {
            while (cursor < length - 1 && IsWordChar(text[Index(cursor + 1)]))
                ++cursor;
            while (cursor < length - 1 && !IsWordChar(text[Index(cursor + 1)]))
                ++cursor;
        }
        if (edit.shift || hilite == -1)
            ++cursor;
        else
            cursor = std::max(cursor, hilite);
        break;
    default:
        break;
    }
    // Never between the halves of a character past U+FFFF.
    cursor = CharBoundary(cursor, key != kKeyLeft);
}

void EditWidget::TypeChar(char16_t c, KeyEdit& edit)
{
    // A character past U+FFFF: its first half (c) and the second that came with it.
    std::u16string typed(1, c);
    if (mTypedLowHalf != 0)
        typed += mTypedLowHalf;
    if (!Admits(c) || (mTypedLowHalf != 0 && !Admits(mTypedLowHalf))) {
        edit.clearSelection = false;
        return;
    }
    const int units = static_cast<int>(typed.size());
    if (edit.hasSelection) {
        text.replace(Index(edit.lo), Index(edit.hi - edit.lo), typed);
        cursor = edit.lo;
        edit.recordUndo = true;
    } else {
        text.insert(Index(cursor), typed);
        edit.recordUndo = cursor != lastEditPos + 1;
        lastEditPos = cursor + units - 1;
    }
    cursor += units;
    hilite = -1;
    ScrollToCursor(false);
}

void EditWidget::FinishKey(const EditState& before, const KeyEdit& edit)
{
    CutToLimits();
    const int length = static_cast<int>(text.size());
    cursor = std::clamp(cursor, 0, length);
    // A limit may have cut the text under the selection's other end.
    hilite = std::min(hilite, length);
    cursor = CharBoundary(cursor, true);
    if (cursor != before.cursor) {
        blinkCount = 0;
        cursorVisible = true;
    }
    ScrollToCursor(true);
    if (edit.clearSelection || hilite == cursor)
        hilite = -1;
    if (listener && !listener->AcceptText(id, text)) {
        RestoreState(before);
    } else if (edit.recordUndo) {
        undoText = before.text;
        undoCursor = before.cursor;
        undoHilite = before.hilite;
    }
    Invalidate();
}

void EditWidget::Invalidate()
{
    // A background that lets what lies behind show through must be
    // repainted together with it.
    if (PaletteEntry(0).alpha == 255)
        Widget::Invalidate();
    else
        InvalidateDeep();
}

void EditWidget::SetBounds(int nx, int ny, int nw, int nh)
{
    Widget::SetBounds(nx, ny, nw, nh);
    ScrollToCursor(false);
}

void EditWidget::Tick()
{
    Widget::Tick();
    if (!hasFocus)
        return;
    if (++blinkCount > blinkPeriod) {
        Invalidate();
        blinkCount = 0;
        cursorVisible = !cursorVisible;
    }
}

void EditWidget::FocusGained()
{
    Widget::FocusGained();
    cursorVisible = true;
    blinkCount = 0;
    Invalidate();
}

void EditWidget::FocusLost()
{
    Widget::FocusLost();
    cursorVisible = false;
    Invalidate();
}

void EditWidget::CharTyped(char16_t c)
{
    // A character past U+FFFF comes as two typed units: the first waits for
    // the second, and the two are typed as one character. Half of one alone
    // is no character.
    const char16_t high = std::exchange(mTypedHighHalf, 0);
    if (IsHighSurrogate(c)) {
        mTypedHighHalf = c;
        return;
    }
    if (IsLowSurrogate(c)) {
        if (high == 0)
            return;
        mTypedLowHalf = c;
        HandleKey(0, high);
        mTypedLowHalf = 0;
        return;
    }
    HandleKey(0, c);
}

void EditWidget::KeyPressed(int code)
{
    // The letter keys A to Y arrive again as typed characters and skip the
    // key filter; Z, like every other key, is offered to the listener.
    if (code < 'A' || code > 'Y') {
        if (!listener || listener->AcceptKey(id, code))
            HandleKey(code, 0);
    }
    Widget::KeyPressed(code);
}

void EditWidget::PointerEnter()
{
    ShowCursorKind(CursorKind::Text);
}

void EditWidget::PointerLeave()
{
    ShowCursorKind(CursorKind::Arrow);
}

void EditWidget::PointerButtonDown(int px, int py, int, int clicks)
{
    hilite = -1;
    cursor = CharIndexAt(px, py);
    if (clicks >= 2) {
        wordSelectPending = true;
        SelectWordAtCursor();
    }
    Invalidate();
    ScrollToCursor(false);
}

void EditWidget::PointerDrag(int px, int py)
{
    if (hilite == -1)
        hilite = cursor;
    cursor = CharIndexAt(px, py);
    Invalidate();
    ScrollToCursor(false);
}

void EditWidget::PointerButtonUp(int px, int py, int, int)
{
    if (hilite == cursor)
        hilite = -1;
    if (wordSelectPending) {
        hilite = -1;
        cursor = CharIndexAt(px, py);
        wordSelectPending = false;
        SelectWordAtCursor();
    }
    Invalidate();
}

void EditWidget::Paint(Graphics& g)
{
    Font& f = TextFont();
    const int w = width;
    const int fh = f.GetHeight();
    const int top = (height - fh) / 2;
    const int baseline = top + f.GetAscent();
    const std::u16string& shown = DisplayText();
    const std::u16string visible = shown.substr(std::min(Index(firstVisible), shown.size()));
    const int room = std::max(0, w - 2 * kMargin);

    Graphics plain(g);
    plain.NarrowClipRect(kMargin, 0, room, height);
    plain.SetFont(&f);
    plain.SetColor(PaletteEntry(2));
    plain.DrawString(visible, kMargin, baseline);

    const int scrolled = WidthUpTo(firstVisible);
    const int cx = WidthUpTo(cursor) - scrolled;
    const bool hasSelection = hilite != -1 && hilite != cursor;
    const int ex = std::clamp(hasSelection ? WidthUpTo(hilite) - scrolled : cx + 2, 0, room);
    const int bx = std::clamp(cursorVisible ? cx : cx + 2, 0, room);
    Graphics band(g);
    band.NarrowClipRect(std::min(bx, ex) + kMargin, top, std::abs(ex - bx), fh);
    band.SetFont(&f);
    if (hasFocus) {
        band.SetColor(PaletteEntry(3));
        band.FillRect(std::min(bx, ex) + kMargin, top, std::abs(ex - bx), fh);
        band.SetColor(PaletteEntry(4));
    } else {
        band.SetColor(PaletteEntry(2));
    }
    band.DrawString(visible, kMargin, baseline);
}

}  // namespace Vorn
