#pragma once
// The base of every visible element: controls, dialogs, screens and boards.
// Adds to the container the state the manager reads and writes (shown,
// disabled, focus, pressed, hovered), a colour table, content insets, the
// TAB focus order, the pointer and key hooks the manager calls, and text and
// digit drawing helpers.
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "widgets/WidgetContainer.h"

namespace Vorn {

class Image;
enum class CursorKind : int;

struct Insets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The int handed to PointerDown and PointerUp: n > 0 the left button with n
// clicks, n < 0 the right button with -n clicks, 3 the middle button.
using ClickCode = int;

// Button numbers of PointerButtonDown and PointerButtonUp.
struct PointerButton {
    static constexpr int Left = 0;
    static constexpr int Right = 1;
    static constexpr int Middle = 2;
};

class Widget : public WidgetContainer {
public:
    bool shown = true;
    bool pointerVisible = true;
    bool disabled = false;
    bool hasFocus = false;
    bool pressed = false;
    bool hovered = false;
    bool translucent = false;
    std::vector<Color> colors;
    Insets insets;
    bool handCursorOnHover = false;
    bool takesKeyboard = false;
    Widget* tabPrevious = nullptr;
    Widget* tabNext = nullptr;

    Widget() = default;
    // A widget still in a tree takes itself out first, so the manager keeps
    // no reference to it.
    ~Widget() override;

    virtual void OrderChanged();
    virtual void SetShown(bool show);
    virtual void SetPalette(const int (*entries)[4], int count);
    virtual void SetPaletteRgb(const int (*entries)[3], int count);
    virtual void SetPaletteEntry(int index, const Color& color);
    virtual Color PaletteEntryOr(int index, const Color& fallback) const;
    // Outside the table: one shared opaque black, read-only so that no caller
    // can change what every other lookup outside a table sees.
    virtual const Color& PaletteEntry(int index) const;
    virtual void SetDisabled(bool disable);
    virtual void SetHandCursor(bool hand);
    virtual void SetBoundsRect(const Rect& r);
    virtual void SetBounds(int nx, int ny, int nw, int nh);
    virtual void MoveTo(int nx, int ny);
    virtual bool TakesKeyboard();
    virtual void PaintOverlayAt(Graphics& g, int overlayPriority);
    virtual void PaintOverlay(Graphics& g);
    virtual void FocusGained();
    virtual void FocusLost();
    virtual void CharTyped(char16_t c);
    virtual void KeyPressed(int code);
    virtual void KeyReleased(int code);
    virtual void PointerEnter();
    virtual void PointerLeave();
    virtual void PointerMove(int px, int py);
    virtual void PointerButtonDown(int px, int py, int button, int clicks);
    virtual void PointerDown(int px, int py, ClickCode code);
    virtual void PointerButtonUp(int px, int py, int button, int clicks);
    virtual void PointerUp(int px, int py, ClickCode code);
    virtual void PointerReleased(int px, int py);
    virtual void PointerDrag(int px, int py);
    virtual void WheelTurn(int notches);
    virtual bool HitsVisiblePart(int px, int py);
    virtual Rect DrawCenteredTextShadowed(Graphics& g, int ty, const std::u16string& text, const Color& color,
                                          const Color& shadowColor, const Point& shadowOffset);
    virtual Rect DrawCenteredText(Graphics& g, int ty, const std::u16string& text);
    virtual int DrawTaggedString(Graphics& g, const std::u16string& text, int tx, int ty, int maxWidth,
                                 int justification, bool draw, int start = 0, int length = -1);
    virtual int DrawWrappedText(Graphics& g, const Rect& rect, const std::u16string& text, int lineSpacing,
                                int justification);
    virtual int MeasureWrappedText(Graphics& g, int maxWidth, const std::u16string& text, int lineSpacing);
    virtual int DigitCount(int n);
    virtual void DrawDigitStrip(Graphics& g, int number, int tx, int ty, Image* digits, int spacing);
    virtual bool Contains(int px, int py) const;
    virtual Rect GetContentRect() const;

    // Queues a paint of this widget's overlay at the priority; the manager
    // calls PaintOverlayAt after the dirty widgets (or below a layer).
    void DeferOverlay(int overlayPriority);
    // Sets the application's pointer shape; nothing while detached.
    void ShowCursorKind(CursorKind kind);
};

}  // namespace Vorn
