#pragma once
// The general push button: a label over either up to four state images
// (normal, over, down, disabled; whole images or rectangles cut from one
// sheet) or a drawn 3-D frame, with an optional hover cross-fade. It tells
// its ButtonListener about hovering, presses, completed clicks (released
// over the button) and every update it is held down.
//
// Colour table: 0 label, 1 label while hovered (and in the image down look),
// 2 dark edge, 3 light edge, 4 inner shadow edge, 5 face of the drawn look.
#include <memory>
#include <string>

#include "graphics/Rect.h"
#include "widgets/Widget.h"

namespace Vorn {

class ButtonListener;
class Font;
class Image;

class ButtonWidget : public Widget {
public:
    int id;
    std::u16string label;
    int justification = 0;  // 0 centred, 1 right-aligned, anything else left-aligned
    std::unique_ptr<Font> labelFont;  // made on first paint when missing and there is a label
    Image* buttonImage = nullptr;     // normal state, and the sheet the rectangles cut from
    Image* overImage = nullptr;
    Image* downImage = nullptr;
    Image* disabledImage = nullptr;
    Rect normalRect;  // a zero width: the state has no rectangle
    Rect overRect;
    Rect downRect;
    Rect disabledRect;
    bool inverted = false;  // swaps the up and down looks
    bool noDraw = false;
    bool noFrame = false;  // the drawn look leaves out its face and frame
    ButtonListener* listener;
    double overAlpha = 0;     // hover cross-fade, 0 to 1
    double fadeOutSpeed = 0;  // per update after the pointer leaves
    double fadeInSpeed = 0;   // per update while hovered

    ButtonWidget(int buttonId, ButtonListener* buttonListener);
    ~ButtonWidget() override;

    void Tick() override;
    void Paint(Graphics& g) override;
    void SetDisabled(bool disable) override;
    void PointerEnter() override;
    void PointerLeave() override;
    void PointerMove(int px, int py) override;
    void PointerButtonDown(int px, int py, int button, int clicks) override;
    void PointerButtonUp(int px, int py, int button, int clicks) override;

    // With a zero source width the image stretched over the button at x, y;
    // otherwise the rectangle of buttonImage at the button's corner.
    virtual void DrawStateImage(Graphics& g, Image* image, const Rect& source, int px, int py);
    // Keeps a copy of the font (null: none, so the default is made again).
    virtual void SetLabelFont(Font* font);
    virtual bool IsPressedLook();

    // Whether DrawStateImage has something to draw for the state.
    bool HasStateImage(const Image* image, const Rect& source) const;

protected:
    // The label's position (baseline) in the button's drawn look; sets the
    // label font on the context.
    Point PlaceLabel(Graphics& g);
    // A label that changes colour on hover must be repainted on hover too.
    bool HoverChangesLook() const;
};

}  // namespace Vorn
