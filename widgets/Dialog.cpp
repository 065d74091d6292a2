/*
 * Builds a dialog box whose choice buttons are separate widgets of the same manager. The
 * constructor makes them with the dialog as their listener, OnAttached and OnDetached add and
 * remove them along with the dialog, SetBounds places them along its bottom edge, and OrderChanged
 * keeps them above it. A released button's id is stored as the result, which WaitForChoice waits
 * for by running application updates. Paint and HeightForWidth share one layout of header, wrapped
 * body and footer, so a change to one needs the same change to the other.
 */
#include "widgets/Dialog.h"

#include <algorithm>

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/SysFont.h"
#include "platform/FontFace.h"
#include "platform/Host.h"
#include "widgets/DialogButton.h"
#include "widgets/DialogListener.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

const int kDialogColors[][3] = {
    {255, 255, 255}, {255, 255, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {80, 80, 80}, {255, 255, 255},
};

// A range whose ends crossed (a dialog wider than the area it is dragged
// in, a grab margin wider than the dialog) is taken between the two ends.
int Bound(int v, int a, int b)
{
    // std::clamp needs the low end not above the high one. For example, Bound(20, 8, -40) clamps
    // to -40..8 and gives 8.
    return std::clamp(v, std::min(a, b), std::max(a, b));
}

const std::u16string_view kOkLabel = u"OK";
const std::u16string_view kCancelLabel = u"CANCEL";

std::unique_ptr<Font> Copy(Font* font)
{
    return std::unique_ptr<Font>(font ? font->Duplicate() : nullptr);
}

}  // namespace

// The button height comes from the button image, or is 24 without one. In mode 3 the footer
// becomes the single button's label and is not drawn as text.
Dialog::Dialog(Image* component, Image* buttonComponent, int id, bool modal, const std::u16string& headerText,
               const std::u16string& linesText, const std::u16string& footerText, DialogButtonMode mode)
    : componentImage(component),
      header(headerText),
      footer(footerText),
      lines(linesText),
      buttonMode(mode),
      buttonHeight(buttonComponent ? buttonComponent->GetHeight() : 24),
      dialogId(id),
      isModal(modal)
{
    auto makeButton = [&](int buttonId, std::u16string_view label) {
        auto button = std::make_unique<DialogButton>(buttonComponent, buttonId, this);
        button->label = std::u16string(label);
        return button;
    };
    if (mode == 1) {
        yesButton = makeButton(DialogButtonId::Yes, u"YES");
        noButton = makeButton(DialogButtonId::No, u"NO");
    } else if (mode == 2) {
        // The application may replace these two labels; they are looked up
        // once the dialog meets its application.
        yesButton = makeButton(DialogButtonId::Yes, kOkLabel);
        noButton = makeButton(DialogButtonId::No, kCancelLabel);
    } else if (mode == 3) {
        yesButton = makeButton(DialogButtonId::Yes, footer);
    }
    seeThrough = true;
    translucent = true;
    layer = 1;
    SetPaletteRgb(kDialogColors, 7);
    if (!buttonComponent) {
        // Drawn buttons have a light face: dark labels.
        SetPaletteEntry(3, Color(0, 0, 0));
        SetPaletteEntry(4, Color(0, 0, 0));
    }
}

Dialog::~Dialog()
{
    // Out of the tree while the buttons still exist, so they leave with it.
    if (parent)
        parent->DetachChild(this);
}

DialogListener* Dialog::Listener() const
{
    if (dialogListener)
        return dialogListener;
    return manager && manager->app ? manager->app->GetDialogListener() : nullptr;
}

void Dialog::SetPaletteEntry(int index, const Color& color)
{
    Widget::SetPaletteEntry(index, color);
    // Entries 3 and 4 become the buttons' entries 0 and 1, their label colours off and on hover.
    if (index != 3 && index != 4)
        return;
    for (DialogButton* button : {yesButton.get(), noButton.get()}) {
        if (button)
            button->SetPaletteEntry(index - 3, color);
    }
}

void Dialog::SetChoiceFont(Font* font)
{
    // One copy for both: the font given may be a button's own, which the
    // first button lets go of.
    const std::unique_ptr<Font> copy = Copy(font);
    for (DialogButton* button : {yesButton.get(), noButton.get()}) {
        if (button)
            button->SetLabelFont(copy.get());
    }
}

void Dialog::SetTitleFont(Font* font)
{
    headerFont = Copy(font);
    Invalidate();
}

void Dialog::SetBodyFont(Font* font)
{
    linesFont = Copy(font);
    Invalidate();
}

void Dialog::EnsureFonts()
{
    if (!headerFont)
        headerFont = std::make_unique<SysFont>(nullptr, "Arial Unicode MS", 14, Plat::FontCharsetAnsi);
    if (!linesFont)
        linesFont = std::make_unique<SysFont>(nullptr, "Arial Unicode MS", 12, Plat::FontCharsetAnsi);
}

int Dialog::HeightForWidth(int w)
{
    EnsureFonts();
    const Insets& b = borderInsets;
    const Insets& c = contentInsets;
    // Heights add up as Paint lays them out: the header height less its ascent padding plus
    // headerGap, the wrapped body, 8 pixels and one header line for the footer (left out in mode
    // 3), then 8 pixels, the button and 8 more below it.
    int h = c.top + c.bottom + b.top + b.bottom;
    bool above = false;
    if (!header.empty()) {
        h += headerFont->GetHeight() - headerFont->GetAscentPadding();
        above = true;
    }
    if (!lines.empty()) {
        if (above)
            h += headerGap;
        Graphics measure;
        measure.SetFont(linesFont.get());
        // The wrap width matches Paint's: the insets plus 2 pixels on each side. With zero border
        // insets, a 400-wide dialog wraps at 400 - 48 - 4 = 348.
        h += MeasureWrappedText(measure, w - c.right - c.left - b.right - b.left - 4, lines,
                                linesFont->GetLineSpacing() + lineSpacingOffset);
        above = true;
    }
    if (!footer.empty() && buttonMode != 3) {
        if (above)
            h += 8;
        h += headerFont->GetLineSpacing();
        above = true;
    }
    if (yesButton) {
        if (above)
            h += 8;
        h += buttonHeight + 8;
    }
    return h;
}

bool Dialog::IsModal()
{
    return isModal;
}

void Dialog::SetBounds(int nx, int ny, int nw, int nh)
{
    Widget::SetBounds(nx, ny, nw, nh);
    const Insets& b = borderInsets;
    const Insets& c = contentInsets;
    // The buttons are top-level widgets, so their bounds are in manager coordinates. They are
    // worked out from the dialog's x and y, on the bottom row inside both insets.
    const int bx = x + b.left + c.left;
    const int by = y + height - c.bottom - b.bottom - buttonHeight;
    const int inner = width - c.right - b.right - b.left - c.left;
    if (yesButton && noButton) {
        // Example: inner 352, margin 0 and gap 8 give two buttons 172 wide, the second starting
        // 180 to the right.
        const int bw = (inner - 2 * buttonMargin - buttonGap) / 2;
        yesButton->SetBounds(bx + buttonMargin, by, bw, buttonHeight);
        noButton->SetBounds(bx + buttonMargin + bw + buttonGap, by, bw, buttonHeight);
    } else if (yesButton) {
        yesButton->SetBounds(bx, by, inner, buttonHeight);
    }
}

void Dialog::OnAttached(WidgetManager* mgr)
{
    Widget::OnAttached(mgr);
    // The mode-2 labels are replaced here because the application's strings are reached through
    // the manager. The constructor's labels serve as the defaults.
    if (buttonMode == 2 && mgr->app) {
        yesButton->label = mgr->app->GetString("DIALOG_BUTTON_OK", kOkLabel);
        noButton->label = mgr->app->GetString("DIALOG_BUTTON_CANCEL", kCancelLabel);
    }
    if (yesButton)
        mgr->AttachChild(yesButton.get());
    if (noButton)
        mgr->AttachChild(noButton.get());
}

void Dialog::OnDetached(WidgetManager* mgr)
{
    Widget::OnDetached(mgr);
    if (yesButton)
        mgr->DetachChild(yesButton.get());
    if (noButton)
        mgr->DetachChild(noButton.get());
}

void Dialog::OrderChanged()
{
    if (!manager)
        return;
    if (yesButton)
        manager->PlaceAbove(yesButton.get(), this);
    if (noButton)
        manager->PlaceAbove(noButton.get(), this);
}

void Dialog::Paint(Graphics& g)
{
    EnsureFonts();
    const int w = width;
    const int h = height;
    const Insets& b = borderInsets;
    const Insets& c = contentInsets;
    if (componentImage) {
        // An image frame is drawn as nine pieces inside the border insets. The drawn frame is an
        // outline 12 pixels in, a filled box, and half-transparent black strips along the right
        // and bottom.
        g.DrawNinePiece(componentImage, Rect(b.left, b.top, w - b.right - b.left, h - b.bottom - b.top));
    } else {
        g.SetColor(PaletteEntry(6));
        g.OutlineRect(12, 12, w - 25, h - 25);
        g.SetColor(PaletteEntry(5));
        g.FillRect(13, 13, w - 26, h - 26);
        g.SetColor(Color(0, 0, 0, 128));
        g.FillRect(w - 12, 24, 12, h - 36);
        g.FillRect(24, h - 12, w - 24, 12);
    }

    int ty = c.top + b.top;
    Font& headerText = *headerFont;
    if (!header.empty()) {
        g.SetFont(&headerText);
        g.SetColor(PaletteEntry(0));
        // The header baseline sits its ascent below the top, less its ascent padding. The body
        // then starts below the header's height plus headerGap.
        DrawCenteredText(g, ty - headerText.GetAscentPadding() + headerText.GetAscent(), header);
        ty = ty - headerText.GetAscentPadding() + headerText.GetHeight() + headerGap;
    }
    g.SetFont(linesFont.get());
    g.SetColor(PaletteEntry(1));
    // The body rectangle has no height. The height used comes back and places the footer one line
    // and 8 pixels below the body.
    const int used = DrawWrappedText(g, Rect(b.left + c.left + 2, ty, w - c.right - b.left - c.left - b.right - 4, 0),
                                     lines, linesFont->GetLineSpacing() + lineSpacingOffset, linesJustification);
    if (!footer.empty() && buttonMode != 3) {
        g.SetFont(&headerText);
        g.SetColor(PaletteEntry(2));
        DrawCenteredText(g, ty + used + headerText.GetLineSpacing() + 8, footer);
    }
}

void Dialog::PointerButtonDown(int px, int py, int, int clicks)
{
    // Only a single click starts a drag. The grab point is kept in the dialog's own coordinates.
    if (clicks != 1)
        return;
    ShowCursorKind(CursorKind::Dragging);
    dragging = true;
    dragX = px;
    dragY = py;
}

void Dialog::PointerDrag(int px, int py)
{
    if (!dragging || !manager)
        return;
    // The new corner keeps the grab point under the pointer and stays within the manager's area
    // widened by 8 pixels on each side, so an 800-wide area and a 300-wide dialog allow x from -8
    // to 508. The grab point is then recomputed against the clamped corner and kept at least 8
    // pixels inside the dialog.
    const int nx = Bound(px + x - dragX, -kDragOverhang, manager->width - width + kDragOverhang);
    const int ny = Bound(py + y - dragY, -kDragOverhang, manager->height - height + kDragOverhang);
    dragX = Bound(px + x - nx, kDragOverhang, width - kDragOverhang - 1);
    dragY = Bound(py + y - ny, kDragOverhang, height - kDragOverhang - 1);
    MoveTo(nx, ny);
}

void Dialog::PointerButtonUp(int, int, int, int)
{
    if (!dragging)
        return;
    ShowCursorKind(CursorKind::Arrow);
    dragging = false;
}

void Dialog::Pressed(int buttonId)
{
    if (buttonId != DialogButtonId::Yes && buttonId != DialogButtonId::No)
        return;
    if (DialogListener* l = Listener())
        l->ChoicePressed(dialogId, buttonId);
}

void Dialog::Released(int buttonId)
{
    if (buttonId != DialogButtonId::Yes && buttonId != DialogButtonId::No)
        return;
    // The result is stored before the listener is told, and that ends the loop in WaitForChoice.
    result = buttonId;
    if (DialogListener* l = Listener())
        l->ChoiceReleased(dialogId, buttonId);
}

int Dialog::WaitForChoice(bool kill)
{
    // The application is remembered: the dialog may leave the manager
    // during an update.
    WidgetAppServices* app = manager ? manager->app : nullptr;
    // The loop also ends when the dialog leaves its manager or UpdateApp answers false. The result
    // then stays kNoResult unless a button was released.
    while (app && manager && result == kNoResult) {
        if (!app->UpdateApp())
            break;
    }
    const int choice = result;
    // Removing may delete the dialog: nothing of it is used afterwards.
    if (kill && app)
        app->RemoveDialogById(dialogId);
    return choice;
}

}  // namespace Vorn
