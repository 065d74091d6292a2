/*
 * Draws a check box from two whole images, from rectangles of the unticked image or as a drawn
 * box, and flips and reports its state on each press.
 */
#include "widgets/Checkbox.h"

#include "graphics/Graphics.h"
#include "widgets/CheckboxListener.h"

namespace Vorn {

Checkbox::Checkbox(Image* unticked, Image* tickedPicture, int boxId, CheckboxListener* boxListener)
    : listener(boxListener), id(boxId), untickedImage(unticked), tickedImage(tickedPicture)
{
    handCursorOnHover = true;
}

void Checkbox::Paint(Graphics& g)
{
    const int w = width;
    const int h = height;
    // Both images and no rectangles: the image for the state is stretched over the box. A single
    // image without rectangles draws nothing.
    if (tickedRect.width == 0 && untickedImage && tickedImage) {
        g.DrawImageStretched(ticked ? tickedImage : untickedImage, 0, 0, w, h);
        return;
    }
    if (tickedRect.width != 0 && untickedImage) {
        g.DrawImagePart(untickedImage, 0, 0, ticked ? tickedRect : untickedRect);
        return;
    }
    if (untickedImage || tickedImage)
        return;
    g.SetColor(outlineColor);
    g.FillRect(0, 0, w, h);
    g.SetColor(innerColor);
    g.FillRect(1, 1, w - 2, h - 2);
    if (ticked) {
        g.SetColor(markColor);
        g.DrawLine(1, 1, w - 2, h - 2);
        g.DrawLine(w - 1, 1, 1, h - 2);
    }
}

void Checkbox::PointerButtonDown(int, int, int, int)
{
    ticked = !ticked;
    if (listener)
        listener->CheckToggled(id, ticked);
    Invalidate();
}

void Checkbox::SetTicked(bool tick, bool notify)
{
    ticked = tick;
    // Unlike a press, this tells the listener only when notify is set.
    if (notify && listener)
        listener->CheckToggled(id, ticked);
    Invalidate();
}

bool Checkbox::IsTicked()
{
    return ticked;
}

}  // namespace Vorn
