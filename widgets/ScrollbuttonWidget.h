#pragma once
// The arrow button at either end of a scroll bar, drawn entirely by code:
// id 0 points up (left when horizontal), any other id down (right).
#include "widgets/ButtonWidget.h"

namespace Vorn {

class ScrollbuttonWidget : public ButtonWidget {
public:
    bool horizontal = false;

    ScrollbuttonWidget(ButtonListener* buttonListener, int buttonId);
    ~ScrollbuttonWidget() override;

    void Paint(Graphics& g) override;

    // A light grey box raised by a white top-left and a black and grey
    // bottom-right edge: the arrow's face, and the scroll bar's thumb.
    static void PaintRaisedBox(Graphics& g, int px, int py, int pw, int ph);
};

}  // namespace Vorn
