#pragma once
// The controls of the crash windows that the widget toolkit does not have:
// a wrapped label, and a scrolling text that can be read-only (the report)
// or a multi-line text field (what the user adds).
#include "graphics/Color.h"
#include "widgets/Widget.h"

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
