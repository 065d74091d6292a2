#pragma once
// The few controls of the crash windows: a push button, a check box, a
// label, a scrolling read-only text and a multi-line text field. Plain and
// self-contained, in the system's grey, for windows that must work when
// nothing else of the program can be trusted.
#include "graphics/Color.h"
#include "widgets/Widget.h"

#include <functional>
#include <string>
#include <vector>

namespace Vorn {

class Font;

namespace CrashColors {
inline constexpr Color Face(236, 233, 216);
inline constexpr Color Shadow(128, 128, 128);
inline constexpr Color Light(255, 255, 255);
inline constexpr Color Text(0, 0, 0);
inline constexpr Color Grey(150, 150, 150);
inline constexpr Color Field(255, 255, 255);
}  // namespace CrashColors

class CrashButton : public Widget {
public:
    CrashButton(std::u16string label, Font* font, std::function<void()> onPress);
    void Paint(Graphics& g) override;
    void PointerEnter() override;
    void PointerLeave() override;
    void PointerDown(int px, int py, ClickCode code) override;
    void PointerUp(int px, int py, ClickCode code) override;
    // The button's action, as a click does it (nothing while disabled).
    void Press();

    std::u16string label;

private:
    Font* mFont;
    std::function<void()> mOnPress;
    bool mArmed = false;
};

class CrashCheckbox : public Widget {
public:
    CrashCheckbox(std::u16string label, Font* font);
    void Paint(Graphics& g) override;
    void PointerUp(int px, int py, ClickCode code) override;

    std::u16string label;
    bool checked = false;

private:
    Font* mFont;
};

class CrashLabel : public Widget {
public:
    CrashLabel(std::u16string text, Font* font);
    void Paint(Graphics& g) override;
    void SetText(std::u16string text);
    const std::u16string& Text() const { return mText; }

private:
    std::u16string mText;
    Font* mFont;
};

// Lines of text (CR LF, LF or CR end them) broken to the width, scrolled
// with the wheel or the arrow and page keys; read-only unless editable, in
// which case typed characters, Enter and Backspace change it at its end, up
// to maxLength UTF-16 units.
class CrashTextView : public Widget {
public:
    CrashTextView(Font* font, bool editable);
    void Paint(Graphics& g) override;
    void WheelTurn(int notches) override;
    void KeyPressed(int code) override;
    void CharTyped(char16_t c) override;
    void PointerDown(int px, int py, ClickCode code) override;
    void SetBounds(int nx, int ny, int nw, int nh) override;

    void SetText(std::u16string text);
    const std::u16string& Text() const { return mText; }
    int FirstLine() const { return mFirstLine; }
    int LineCount();
    size_t maxLength = 0;   // 0: no limit

private:
    void Layout();
    int VisibleLines();
    void ScrollTo(int line);

    Font* mFont;
    bool mEditable;
    std::u16string mText;
    std::vector<std::u16string> mLines;
    bool mLaidOut = false;
    int mFirstLine = 0;
};

}  // namespace Vorn
