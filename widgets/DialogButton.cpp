/*
 * Paints a dialog button from one component image, or leaves painting to ButtonWidget when there
 * is none. When normalRect has a width, the frame is a nine-piece part chosen by state: disabled,
 * down, fading hover, hover, then normal. Otherwise the whole image is the frame. A pressed look
 * shifts the label by kPressOffset, and also the frame when it is the whole image.
 */
#include "widgets/DialogButton.h"

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/SysFont.h"
#include "platform/FontFace.h"

namespace Vorn {

namespace {

const int kDialogButtonColors[][3] = {
    {255, 255, 255}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {132, 132, 132}, {212, 212, 212},
};

}  // namespace

DialogButton::DialogButton(Image* component, int buttonId, ButtonListener* buttonListener)
    : ButtonWidget(buttonId, buttonListener), componentImage(component)
{
    handCursorOnHover = true;
    SetPaletteRgb(kDialogButtonColors, 6);
}

DialogButton::~DialogButton() = default;

void DialogButton::Paint(Graphics& g)
{
    if (noDraw)
        return;
    if (!componentImage) {
        ButtonWidget::Paint(g);
        return;
    }
    if (!labelFont && !label.empty())
        labelFont = std::make_unique<SysFont>(nullptr, "Arial Unicode MS", 12, Plat::FontCharsetDefault);
    const bool down = IsPressedLook();
    const Rect whole(0, 0, width, height);
    Point shift(0, 0);
    if (down)
        shift = kPressOffset;

    if (normalRect.width != 0) {
        // The states are cut from the component image.
        if (disabled && disabledRect.width > 0 && disabledRect.height > 0) {
            g.DrawNinePiecePart(componentImage, whole, disabledRect);
        } else if (down) {
            g.DrawNinePiecePart(componentImage, whole, downRect);
        } else if (overAlpha > 0) {
            // A partial fade draws the normal part beneath, then the over part tinted to
            // overAlpha; 0.5 gives alpha 127.
            if (overAlpha < 1)
                g.DrawNinePiecePart(componentImage, whole, normalRect);
            // The tint setting is put back so later drawing is untouched.
            const bool tinting = g.GetTintImages();
            g.SetColor(Color(255, 255, 255, static_cast<int>(overAlpha * 255)));
            g.SetTintImages(true);
            g.DrawNinePiecePart(componentImage, whole, overRect);
            g.SetTintImages(tinting);
        } else {
            g.DrawNinePiecePart(componentImage, whole, hovered ? overRect : normalRect);
        }
        g.Translate(shift.x, shift.y);
    } else {
        g.Translate(shift.x, shift.y);
        g.DrawNinePiece(componentImage, whole);
    }

    g.SetFont(labelFont.get());
    if (labelFont) {
        Font& font = *labelFont;
        const int ascent = font.GetAscent();
        const int lx = (width - font.StringWidth(label)) / 2 + kLabelOffset.x;
        // Centres the text vertically: ascent 12, height 20, padding 0 gives (12+20-2-0-1)/2 = 14.
        const int ly = (ascent + height - ascent / 6 - font.GetAscentPadding() - 1) / 2 + kLabelOffset.y;
        g.SetColor(PaletteEntry(hovered ? 1 : 0));
        g.DrawString(label, lx, ly);
    }
    // Undoes the press shift so the caller's Graphics is left as it came.
    g.Translate(-shift.x, -shift.y);
}

}  // namespace Vorn
