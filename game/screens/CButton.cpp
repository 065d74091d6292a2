/*
 * Paints a menu push button. It picks one state image (disabled, hover cross-fade, hover or
 * pressed, down, or normal), then draws the label over it in a palette colour. Everything uses the
 * button's alpha through image tinting.
 */
#include "game/screens/CButton.h"

#include "graphics/Font.h"
#include "graphics/Graphics.h"

namespace Vorn {

CButton::CButton(int buttonId, ButtonListener* buttonListener) : ButtonWidget(buttonId, buttonListener) {}

CButton::~CButton() = default;

void CButton::Paint(Graphics& g)
{
    // inverted flips the look: an inverted button draws its down state while not pressed and its
    // up state while pressed.
    const bool down = IsPressedLook() != inverted;
    const Point at = PlaceLabel(g);
    const int a = static_cast<int>(alpha);
    auto withAlpha = [a](Color c) {
        c.alpha = a;
        return c;
    };
    g.SetTintImages(true);
    g.SetColor(Color(255, 255, 255, a));

    if (!down) {
        if (disabled && HasStateImage(disabledImage, disabledRect)) {
            DrawStateImage(g, disabledImage, disabledRect, 0, 0);
        } else if (overAlpha > 0 && HasStateImage(overImage, overRect)) {
            // While the hover fade is partway, the normal image goes under the hover image so the
            // two blend. At overAlpha 0.5 the hover image is drawn at alpha 127 over the full
            // normal image.
            if (HasStateImage(buttonImage, normalRect) && overAlpha < 1)
                DrawStateImage(g, buttonImage, normalRect, 0, 0);
            // The cross-fade's own opacity, not the button's.
            g.SetColor(Color(255, 255, 255, static_cast<int>(overAlpha * 255)));
            DrawStateImage(g, overImage, overRect, 0, 0);
            g.SetTintImages(false);
        } else if ((hovered || pressed) && HasStateImage(overImage, overRect)) {
            DrawStateImage(g, overImage, overRect, 0, 0);
        } else {
            DrawStateImage(g, buttonImage, normalRect, 0, 0);
        }
        // Palette entry 1 colours a hovered label and entry 0 an unhovered one.
        g.SetColor(withAlpha(PaletteEntry(hovered ? 1 : 0)));
        g.DrawString(label, at.x, at.y);
    } else {
        // Without a down image, the over or normal image is shifted one pixel right and down, as
        // the label is, to show the press.
        if (HasStateImage(downImage, downRect))
            DrawStateImage(g, downImage, downRect, 0, 0);
        else if (HasStateImage(overImage, overRect))
            DrawStateImage(g, overImage, overRect, 1, 1);
        else
            DrawStateImage(g, buttonImage, normalRect, 1, 1);
        g.SetColor(withAlpha(PaletteEntry(1)));
        g.DrawString(label, at.x + 1, at.y + 1);
    }
    g.SetTintImages(false);
}

}  // namespace Vorn
