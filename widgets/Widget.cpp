/*
 * Gives every widget its base behaviour: setters for shown, disabled and bounds that ask for
 * repaints through Invalidate or InvalidateDeep and have the manager recheck the pointer, a colour
 * table with a fixed fallback, and the translation of click codes into button hooks. It also holds
 * text and digit drawing helpers. Most calls that reach the manager or application do nothing
 * while the widget is detached.
 */
#include "widgets/Widget.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

// Fills palette gaps and is returned by reference for lookups outside the table, so it has static
// lifetime.
const Color kOpaqueBlack{0, 0, 0, 255};

// Sets the tagged-text switch for one call and puts it back.
class TaggedTextOn {
public:
    explicit TaggedTextOn(Graphics& g) : mGraphics(g), mWas(g.taggedText) { g.taggedText = true; }
    ~TaggedTextOn() { mGraphics.taggedText = mWas; }
    TaggedTextOn(const TaggedTextOn&) = delete;
    TaggedTextOn& operator=(const TaggedTextOn&) = delete;

private:
    Graphics& mGraphics;
    bool mWas;
};

// The button and click count a click code stands for.
struct Press {
    int button;
    int clicks;
};

// Traced: 2 gives Left with 2 clicks, -1 gives Right with 1 click, 3 gives Middle with 1 click, 0
// gives Left with 0 clicks.
Press PressOf(ClickCode code)
{
    if (code == 3)
        return {PointerButton::Middle, 1};
    if (code < 0)
        return {PointerButton::Right, -code};
    return {PointerButton::Left, code};
}

}  // namespace

Widget::~Widget()
{
    if (parent)
        parent->DetachChild(this);
}

void Widget::OrderChanged() {}

// Showing needs only this widget repainted. Hiding uses the deep request so the widgets beneath
// its old area repaint too. Either change can move what lies under the pointer.
void Widget::SetShown(bool show)
{
    if (shown == show)
        return;
    shown = show;
    if (show)
        Invalidate();
    else
        InvalidateDeep();
    if (manager)
        manager->RecheckPointer();
}

// A null table or a count of 0 or less leaves the palette empty; each row is read as red, green,
// blue, alpha.
void Widget::SetPalette(const int (*entries)[4], int count)
{
    colors.clear();
    for (int i = 0; entries && i < count; ++i)
        colors.emplace_back(entries[i][0], entries[i][1], entries[i][2], entries[i][3]);
    Invalidate();
}

void Widget::SetPaletteRgb(const int (*entries)[3], int count)
{
    colors.clear();
    for (int i = 0; entries && i < count; ++i)
        colors.emplace_back(entries[i][0], entries[i][1], entries[i][2], 255);
    Invalidate();
}

void Widget::SetPaletteEntry(int index, const Color& color)
{
    if (index < 0)
        return;
    const auto at = static_cast<std::size_t>(index);
    // Growing pads the gap with opaque black: with 2 entries, setting index 4 gives 5 entries,
    // with 2 and 3 black.
    if (colors.size() <= at)
        colors.resize(at + 1, kOpaqueBlack);
    colors[at] = color;
    Invalidate();
}

Color Widget::PaletteEntryOr(int index, const Color& fallback) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= colors.size())
        return fallback;
    return colors[static_cast<std::size_t>(index)];
}

const Color& Widget::PaletteEntry(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= colors.size())
        return kOpaqueBlack;
    return colors[static_cast<std::size_t>(index)];
}

// Disabling hands the widget to the manager's ForgetWidget. Enabling replays a pointer move when
// the last pointer position falls inside it, so hover can resume without the pointer moving.
void Widget::SetDisabled(bool disable)
{
    if (disabled == disable)
        return;
    disabled = disable;
    if (disable && manager)
        manager->ForgetWidget(this);
    Invalidate();
    if (!disable && manager) {
        // The pointer position is in widget space; Contains wants the
        // parent's coordinates.
        Point origin;
        if (parent)
            origin = parent->GetScreenPos();
        if (Contains(manager->lastPointerX - origin.x, manager->lastPointerY - origin.y))
            manager->PointerMove(manager->lastPointerX, manager->lastPointerY);
    }
}

void Widget::SetHandCursor(bool hand)
{
    ShowCursorKind(hand ? CursorKind::Hand : CursorKind::Arrow);
}

void Widget::ShowCursorKind(CursorKind kind)
{
    if (manager && manager->app)
        manager->app->SetCursorKind(kind);
}

void Widget::SetBoundsRect(const Rect& r)
{
    SetBounds(r.x, r.y, r.width, r.height);
}

void Widget::SetBounds(int nx, int ny, int nw, int nh)
{
    // An unchanged rectangle returns here, so no repaint or pointer recheck is requested.
    if (nx == x && ny == y && nw == width && nh == height)
        return;
    InvalidateDeep();
    x = nx;
    y = ny;
    width = nw;
    height = nh;
    // The deep request above already marked this widget; without clearing
    // the mark the request for the new rectangle would stop at once and the
    // widgets above the new place would be painted over.
    dirty = false;
    Invalidate();
    if (manager)
        manager->RecheckPointer();
}

void Widget::MoveTo(int nx, int ny)
{
    SetBounds(nx, ny, width, height);
}

bool Widget::TakesKeyboard()
{
    return takesKeyboard;
}

void Widget::PaintOverlayAt(Graphics& g, int)
{
    PaintOverlay(g);
}

void Widget::PaintOverlay(Graphics&) {}

void Widget::FocusGained()
{
    hasFocus = true;
}

void Widget::FocusLost()
{
    hasFocus = false;
}

void Widget::CharTyped(char16_t) {}

// Code 9 moves focus along the tab chain: to tabPrevious while keyDown[16] is set, otherwise to
// tabNext. A null link leaves the focus where it is.
void Widget::KeyPressed(int code)
{
    if (code != 9 || !manager)
        return;
    Widget* target = manager->keyDown[16] ? tabPrevious : tabNext;
    if (target)
        manager->FocusWidget(target);
}

void Widget::KeyReleased(int) {}
void Widget::PointerEnter() {}
void Widget::PointerLeave() {}
void Widget::PointerMove(int, int) {}
void Widget::PointerButtonDown(int, int, int, int) {}

void Widget::PointerDown(int px, int py, ClickCode code)
{
    const Press press = PressOf(code);
    PointerButtonDown(px, py, press.button, press.clicks);
}

void Widget::PointerButtonUp(int, int, int, int) {}

// PointerReleased runs for every button, before the hook that receives the button and click count.
void Widget::PointerUp(int px, int py, ClickCode code)
{
    PointerReleased(px, py);
    const Press press = PressOf(code);
    PointerButtonUp(px, py, press.button, press.clicks);
}

void Widget::PointerReleased(int, int) {}
void Widget::PointerDrag(int, int) {}
void Widget::WheelTurn(int) {}

bool Widget::HitsVisiblePart(int, int)
{
    return true;
}

// The shadow is drawn first so the text covers it. The result spans both draws. Example: width
// 100, text width 40 gives cx 30; an offset of (-2, 3) gives x 28, width 42, top ty minus the
// ascent, and height plus 3. Without a font, an empty rectangle at the horizontal centre is
// returned.
Rect Widget::DrawCenteredTextShadowed(Graphics& g, int ty, const std::u16string& text, const Color& color,
                                      const Color& shadowColor, const Point& shadowOffset)
{
    Font* font = g.GetFont();
    if (!font)
        return Rect(width / 2, ty, 0, 0);
    const int w = font->StringWidth(text);
    const int cx = (width - w) / 2;
    g.SetColor(shadowColor);
    g.DrawString(text, cx + shadowOffset.x, ty + shadowOffset.y);
    g.SetColor(color);
    g.DrawString(text, cx, ty);
    return Rect(cx + std::min(shadowOffset.x, 0), ty + std::min(shadowOffset.y, 0) - font->GetAscent(),
                w + std::abs(shadowOffset.x), font->GetHeight() + std::abs(shadowOffset.y));
}

Rect Widget::DrawCenteredText(Graphics& g, int ty, const std::u16string& text)
{
    Font* font = g.GetFont();
    if (!font)
        return Rect(width / 2, ty, 0, 0);
    const int w = font->StringWidth(text);
    const int cx = (width - w) / 2;
    g.DrawString(text, cx, ty);
    return Rect(cx, ty - font->GetAscent(), w, font->GetHeight());
}

int Widget::DrawTaggedString(Graphics& g, const std::u16string& text, int tx, int ty, int maxWidth,
                             int justification, bool draw, int start, int length)
{
    // The previous tagged-text setting comes back when this call returns.
    TaggedTextOn tags(g);
    return g.WriteTaggedString(text, tx, ty, maxWidth, justification, draw, start, length, -1);
}

int Widget::DrawWrappedText(Graphics& g, const Rect& rect, const std::u16string& text, int lineSpacing,
                            int justification)
{
    TaggedTextOn tags(g);
    return g.DrawWrappedText(text, rect, lineSpacing, justification);
}

int Widget::MeasureWrappedText(Graphics& g, int maxWidth, const std::u16string& text, int lineSpacing)
{
    return Graphics::MeasureWrappedTextHeight(g, maxWidth, text, lineSpacing);
}

// A 64-bit power keeps the loop from overflowing for n near the int maximum. Zero and negative n
// give 1. Example: 999 passes powers 10 and 100, giving 3; 1000 gives 4.
int Widget::DigitCount(int n)
{
    int count = 1;
    for (std::int64_t power = 10; power <= n; power *= 10)
        ++count;
    return count;
}

// The image is read as ten equal cells, digits 0 to 9 from left to right. Each digit is drawn by
// clipping to one cell and shifting the image left by cellWidth times the digit. Example: with
// cellWidth 8 and digit 3 the image starts 24 pixels left, so columns 24 to 31 show. No sign is
// drawn.
void Widget::DrawDigitStrip(Graphics& g, int number, int tx, int ty, Image* digits, int spacing)
{
    if (!digits)
        return;
    const int cellWidth = digits->GetWidth() / 10;
    const int cellHeight = digits->GetHeight();
    // Most significant digit first; the magnitude of a negative number.
    std::int64_t value = number;
    // The 64-bit value keeps negating the int minimum from overflowing.
    if (value < 0)
        value = -value;
    char text[24];
    int count = 0;
    do {
        text[count++] = static_cast<char>(value % 10);
        value /= 10;
    } while (value > 0);
    int offset = 0;
    for (int i = count - 1; i >= 0; --i) {
        const int digit = text[i];
        // A fresh copy for each cell keeps each clip from narrowing the next one or the caller's
        // g.
        Graphics cell(g);
        cell.NarrowClipRect(tx + offset, ty, cellWidth, cellHeight);
        cell.DrawImage(digits, tx + offset - cellWidth * digit, ty);
        offset += cellWidth + spacing;
    }
}

// Half-open and in the parent's coordinates: x itself is inside, x plus width is not.
bool Widget::Contains(int px, int py) const
{
    return px >= x && px < x + width && py >= y && py < y + height;
}

Rect Widget::GetContentRect() const
{
    return Rect(x + insets.left, y + insets.top, width - insets.left - insets.right,
                height - insets.top - insets.bottom);
}

// Nothing is queued while the widget is detached.
void Widget::DeferOverlay(int overlayPriority)
{
    if (manager)
        manager->QueueOverlay(this, overlayPriority);
}

}  // namespace Vorn
