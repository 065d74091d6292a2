#pragma once
// A one-line text field: a blinking caret, a selection made with Shift, the
// pointer or a double click, word-wise cursor moves, clipboard copy, cut and
// paste, a one-level undo that groups runs of typing, an optional mask
// character, limits in characters and in pixels, and horizontal scrolling.
// Its EditListener hears Enter and may refuse keys, pasted characters and
// any edit.
//
// Only word characters are typed (letters, Cyrillic letters and "_", unless
// a subclass widens IsWordChar); a pasted character goes in when the font
// draws it and the listener accepts it. Control characters never enter the
// text, whatever a subclass allows. A character past U+FFFF (two UTF-16
// units) is typed, pasted, deleted and stepped over whole; the limits count
// units and drop such a character whole where it would not fit.
//
// Colour table: 0 background (not painted; a translucent one makes every
// repaint reach what lies behind), 2 text, 3 caret and selection, 4 selected
// text (1 is not used).
#include <memory>
#include <string>
#include <vector>

#include "widgets/Widget.h"

namespace Vorn {

class EditListener;
class Font;

class EditWidget : public Widget {
public:
    // A font that measures the pixel limit instead of the text font; a limit
    // of 0 or less means maxPixels.
    struct WidthCheckFont {
        std::unique_ptr<Font> font;
        int limit = -1;
    };

    static constexpr int kDefaultBlinkPeriod = 40;

    int id;
    std::u16string text;
    std::u16string maskedText;  // what a masked field shows
    std::unique_ptr<Font> font;  // made on first use when missing
    std::vector<WidthCheckFont> widthCheckFonts;
    EditListener* listener;  // may be null: everything is accepted
    bool cursorVisible = false;
    bool wordSelectPending = false;  // a held double click selects the word under the release
    int cursor = 0;
    int hilite = -1;  // the other end of the selection, -1 none
    int blinkCount = 0;
    int blinkPeriod = kDefaultBlinkPeriod;
    int firstVisible = 0;
    int maxChars = -1;   // below 0: no limit
    int maxPixels = -1;  // 0 or below: no limit
    char16_t maskChar = 0;
    std::u16string undoText;
    int undoCursor = 0;
    int undoHilite = 0;
    int lastEditPos = 0;  // an edit that continues here records no new undo state

    EditWidget(int editId, EditListener* editListener);
    ~EditWidget() override;

    // Code below 0x20 or in 0x7F..0x9F.
    static bool IsControlChar(char16_t c);

    void Invalidate() override;
    void SetBounds(int nx, int ny, int nw, int nh) override;
    void Tick() override;
    void Paint(Graphics& g) override;
    void FocusGained() override;
    void FocusLost() override;
    void CharTyped(char16_t c) override;
    void KeyPressed(int code) override;
    void PointerEnter() override;
    void PointerLeave() override;
    void PointerButtonDown(int px, int py, int button, int clicks) override;
    void PointerButtonUp(int px, int py, int button, int clicks) override;
    void PointerDrag(int px, int py) override;
    bool TakesKeyboard() override;

    // The editing engine: key presses come with c 0, typed characters with key 0.
    virtual void HandleKey(int key, char16_t c);
    virtual void SelectWordAtCursor();
    // Keeps copies; a second font becomes the only width-check font.
    virtual void SetTextFont(Font* textFont, Font* widthCheckFont);
    // Selects the whole new text, the cursor at its end.
    virtual void ReplaceText(const std::u16string& newText, bool resetScroll);
    virtual bool IsWordChar(char16_t c);
    virtual int CharIndexAt(int px, int py);
    virtual void ScrollToCursor(bool bigJump);

    // The text as shown: the mask character for every character when set.
    const std::u16string& DisplayText();
    // The text font, made now when there is none yet.
    Font& TextFont();

private:
    // The halves of a character past U+FFFF being typed: the first waits
    // for the second; the second rides with the first through HandleKey.
    char16_t mTypedHighHalf = 0;
    char16_t mTypedLowHalf = 0;

    struct EditState;
    EditState SaveState() const;
    void RestoreState(const EditState& state);
    // Whether a typed character may go in.
    bool Admits(char16_t c);
    // Width of the display text's first count characters.
    int WidthUpTo(int count);
    // pos, or the nearer end of the character past U+FFFF that pos would
    // split (its end when forward, else its start).
    int CharBoundary(int pos, bool forward) const;
    void CutToLimits();
    void CopyToClipboard(const std::u16string& part);
    std::string ClipboardText();

    // The parts of HandleKey.
    struct KeyEdit;
    void RemoveSelection(KeyEdit& edit);
    void CopySelection(char16_t c, KeyEdit& edit);
    // What of the clipboard text may go in: its first line, without what
    // the font cannot draw or the listener refuses.
    std::u16string PastableText(const std::string& clip);
    void Paste(KeyEdit& edit);
    void SwapUndo(KeyEdit& edit);
    // A key that is neither copy, cut, paste nor undo.
    void EditByKey(int key, char16_t c, KeyEdit& edit);
    void DeleteBackward(KeyEdit& edit);
    void DeleteForward(KeyEdit& edit);
    void MoveCursor(int key, const KeyEdit& edit);
    void TypeChar(char16_t c, KeyEdit& edit);
    // Limits, the cursor's blink and scroll, the listener's verdict and the undo state.
    void FinishKey(const EditState& before, const KeyEdit& edit);
};

}  // namespace Vorn
