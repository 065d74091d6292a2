/*
 * Draws a push button in one of two looks, a drawn 3-D frame or images chosen by state, and passes
 * pointer events to its ButtonListener tagged with the button's id. The base widget's pressed,
 * hovered and disabled flags decide the look: IsPressedLook, flipped by inverted, selects the down
 * look, and Paint picks among the images. PointerEnter and PointerLeave set where overAlpha
 * starts, Tick moves it each update, and Paint cross-fades the over image by it.
 */
#include "widgets/ButtonWidget.h"

#include <algorithm>

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/SysFont.h"
#include "platform/FontFace.h"
#include "widgets/ButtonListener.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

const int kButtonWidgetColors[][3] = {
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}, {132, 132, 132}, {212, 212, 212},
};

}  // namespace

ButtonWidget::ButtonWidget(int buttonId, ButtonListener* buttonListener) : id(buttonId), listener(buttonListener)
{
    seeThrough = true;
    SetPaletteRgb(kButtonWidgetColors, 6);
}

ButtonWidget::~ButtonWidget() = default;

bool ButtonWidget::HasStateImage(const Image* image, const Rect& source) const
{
    // A rectangle is cut from the sheet, so it only counts with a sheet.
    return source.width != 0 ? buttonImage != nullptr : image != nullptr;
}

void ButtonWidget::DrawStateImage(Graphics& g, Image* image, const Rect& source, int px, int py)
{
    if (!HasStateImage(image, source))
        return;
    // A whole image is stretched to the button's size at the offset; a rectangle is copied at the
    // corner, and the offset is not applied to it.
    if (source.width == 0)
        g.DrawImageStretched(image, px, py, width, height);
    else
        g.DrawImagePart(buttonImage, 0, 0, source);
}

void ButtonWidget::SetLabelFont(Font* font)
{
    // Copy before letting go: the font given may be the one held.
    std::unique_ptr<Font> copy(font ? font->Duplicate() : nullptr);
    labelFont = std::move(copy);
    Invalidate();
}

bool ButtonWidget::IsPressedLook()
{
    // A button held while the pointer slides off it goes back to the up look until the pointer
    // returns.
    return pressed && hovered && !disabled;
}

bool ButtonWidget::HoverChangesLook() const
{
    // Entries 0 and 1 are the label colours off and on hover, so differing entries mean the label
    // changes colour.
    return pressed || HasStateImage(overImage, overRect) || PaletteEntry(0) != PaletteEntry(1);
}

Point ButtonWidget::PlaceLabel(Graphics& g)
{
    g.SetFont(labelFont.get());
    if (!labelFont)
        return Point(0, 0);
    const int labelWidth = labelFont->StringWidth(label);
    int lx = 0;
    // Example: width 100 and a label 40 wide give 30 when centred, 60 when right-aligned and 0
    // otherwise.
    if (justification == 0)
        lx = (width - labelWidth) / 2;
    else if (justification == 1)
        lx = width - labelWidth;
    const int ascent = labelFont->GetAscent();
    // With ascent 12 and height 30 the baseline is (12 + 30 - 2 - 1) / 2 = 19.
    return Point(lx, (ascent + height - ascent / 6 - 1) / 2);
}

void ButtonWidget::Tick()
{
    Widget::Tick();
    if (pressed && hovered && listener)
        listener->HeldTick(id);
    // With fadeInSpeed 0.25 the over image is fully shown after four updates. A pressed button
    // does not fade out even after the pointer has left, and a fadeOutSpeed of 0 or less drops the
    // fade at once.
    if (hovered) {
        if (fadeInSpeed > 0 && overAlpha < 1) {
            overAlpha = std::min(1.0, overAlpha + fadeInSpeed);
            Invalidate();
        }
    } else if (!pressed && overAlpha > 0) {
        overAlpha = fadeOutSpeed > 0 ? std::max(0.0, overAlpha - fadeOutSpeed) : 0.0;
        Invalidate();
    }
}

void ButtonWidget::Paint(Graphics& g)
{
    if (noDraw)
        return;
    if (!labelFont && !label.empty())
        labelFont = std::make_unique<SysFont>(nullptr, "Arial Unicode MS", 10, Plat::FontCharsetAnsi);
    // inverted swaps the looks, so a resting inverted button is drawn down.
    const bool down = IsPressedLook() != inverted;
    const Point at = PlaceLabel(g);
    const int w = width;
    const int h = height;

    // The drawn look is used only when neither the normal nor the down image is set.
    if (!buttonImage && !downImage) {
        if (!noFrame) {
            g.SetColor(PaletteEntry(5));
            g.FillRect(0, 0, w, h);
            const Color& outer = PaletteEntry(down ? 2 : 3);  // top and left edges
            const Color& inner = PaletteEntry(down ? 3 : 2);  // bottom and right edges
            g.SetColor(outer);
            g.FillRect(0, 0, w - 1, 1);
            g.FillRect(0, 0, 1, h - 1);
            g.SetColor(inner);
            g.FillRect(0, h - 1, w, 1);
            g.FillRect(w - 1, 0, 1, h);
            g.SetColor(PaletteEntry(4));
            if (down) {
                g.FillRect(1, 1, w - 3, 1);
                g.FillRect(1, 1, 1, h - 3);
            } else {
                g.FillRect(1, h - 2, w - 2, 1);
                g.FillRect(w - 2, 1, 1, h - 2);
            }
        }
        const int shift = down ? 1 : 0;
        g.SetColor(PaletteEntry(hovered ? 1 : 0));
        g.DrawString(label, at.x + shift, at.y + shift);
        return;
    }

    // Without a down image, the over or normal image is drawn one pixel down and right (whole
    // images only) to suggest the press.
    if (down) {
        if (HasStateImage(downImage, downRect))
            DrawStateImage(g, downImage, downRect, 0, 0);
        else if (HasStateImage(overImage, overRect))
            DrawStateImage(g, overImage, overRect, 1, 1);
        else
            DrawStateImage(g, buttonImage, normalRect, 1, 1);
        g.SetColor(PaletteEntry(1));
        g.DrawString(label, at.x + 1, at.y + 1);
        return;
    }

    if (disabled && HasStateImage(disabledImage, disabledRect)) {
        DrawStateImage(g, disabledImage, disabledRect, 0, 0);
    } else if (overAlpha > 0 && HasStateImage(overImage, overRect)) {
        // Below full strength the normal look shows through. The over image is tinted white with
        // alpha overAlpha * 255 (0.5 gives 127), and the caller's tint setting is put back
        // afterwards.
        if (overAlpha < 1)
            DrawStateImage(g, buttonImage, normalRect, 0, 0);
        const bool tinting = g.GetTintImages();
        g.SetColor(Color(255, 255, 255, static_cast<int>(overAlpha * 255)));
        g.SetTintImages(true);
        DrawStateImage(g, overImage, overRect, 0, 0);
        g.SetTintImages(tinting);
    } else if ((hovered || pressed) && HasStateImage(overImage, overRect)) {
        DrawStateImage(g, overImage, overRect, 0, 0);
    } else {
        DrawStateImage(g, buttonImage, normalRect, 0, 0);
    }
    g.SetColor(PaletteEntry(hovered ? 1 : 0));
    g.DrawString(label, at.x, at.y);
}

void ButtonWidget::SetDisabled(bool disable)
{
    Widget::SetDisabled(disable);
    if (HasStateImage(disabledImage, disabledRect))
        Invalidate();
}

void ButtonWidget::PointerEnter()
{
    // Without a fade-in, Paint shows the over image through its plain hover branch, so a leftover
    // fade value is cleared.
    if (fadeInSpeed == 0)
        overAlpha = 0;
    if (HoverChangesLook())
        Invalidate();
    if (listener)
        listener->HoverEntered(id);
}

void ButtonWidget::PointerLeave()
{
    if (fadeOutSpeed == 0)
        overAlpha = 0;
    else if (fadeOutSpeed > 0 && overAlpha == 0)
        overAlpha = 1;  // the fade-out starts from the full over look
    if (HoverChangesLook())
        Invalidate();
    if (listener)
        listener->HoverLeft(id);
}

void ButtonWidget::PointerMove(int px, int py)
{
    if (listener)
        listener->HoverMoved(id, px, py);
}

// The click count goes to PressedWithClicks, which by default calls Pressed.
void ButtonWidget::PointerButtonDown(int, int, int, int clicks)
{
    if (listener)
        listener->PressedWithClicks(id, clicks);
    Invalidate();
}

void ButtonWidget::PointerButtonUp(int, int, int, int)
{
    // Released elsewhere, or while the application is in the background, the
    // click does not count.
    if (hovered && manager && manager->appHasFocus && listener)
        listener->Released(id);
    Invalidate();
}

}  // namespace Vorn
