/*
 * Draws the two arrow buttons of a scroll bar using fixed greys instead of a palette, and supplies
 * the raised box that the scroll bar also uses for its thumb.
 */
#include "widgets/ScrollbuttonWidget.h"

#include "graphics/Graphics.h"

namespace Vorn {

namespace {

const Color kFace(212, 212, 212);
const Color kShadow(132, 132, 132);
const Color kLight(255, 255, 255);
const Color kDark(0, 0, 0);

}  // namespace

ScrollbuttonWidget::ScrollbuttonWidget(ButtonListener* buttonListener, int buttonId)
    : ButtonWidget(buttonId, buttonListener)
{
    // The palette is emptied because Paint uses only the fixed colours above.
    colors.clear();
}

ScrollbuttonWidget::~ScrollbuttonWidget() = default;

void ScrollbuttonWidget::PaintRaisedBox(Graphics& g, int px, int py, int pw, int ph)
{
    g.SetColor(kFace);
    g.FillRect(px, py, pw, ph);
    g.SetColor(kLight);
    g.FillRect(px + 1, py + 1, pw - 2, 1);
    g.FillRect(px + 1, py + 1, 1, ph - 2);
    g.SetColor(kDark);
    g.FillRect(px, py + ph - 1, pw, 1);
    g.FillRect(px + pw - 1, py, 1, ph);
    g.SetColor(kShadow);
    g.FillRect(px + 1, py + ph - 2, pw - 2, 1);
    g.FillRect(px + pw - 2, py + 1, 1, ph - 2);
}

void ScrollbuttonWidget::Paint(Graphics& g)
{
    const int w = width;
    const int h = height;
    const bool down = IsPressedLook();
    // A pressed button is drawn flat with a grey outline, and its arrow moves 1 pixel down and
    // right.
    if (down) {
        g.SetColor(kFace);
        g.FillRect(0, 0, w, h);
        g.SetColor(kShadow);
        g.OutlineRect(0, 0, w - 1, h - 1);
    } else {
        PaintRaisedBox(g, 0, 0, w, h);
    }

    g.SetColor(disabled ? kShadow : kDark);
    const int p = down ? 1 : 0;
    const bool towardStart = id == 0;  // up, or left when horizontal
    // Four rows (columns) of 1, 3, 5 and 7 pixels make the arrow head.
    for (int i = 0; i < 4; ++i) {
        // Row i is 2i+1 pixels long and centred, so the 1-pixel tip is at the start for id 0 and
        // at the end otherwise. For example, a vertical button 16 wide puts row 3 at x 4 to 10
        // when not pressed.
        const int along = towardStart ? i : 3 - i;
        if (horizontal)
            g.FillRect((w - 4) / 2 + p + along, h / 2 - i - (1 - p), 1, 2 * i + 1);
        else
            g.FillRect(w / 2 - i - (1 - p), (h - 4) / 2 + p + along, 2 * i + 1, 1);
    }
}

}  // namespace Vorn
