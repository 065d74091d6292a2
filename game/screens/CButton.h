#pragma once
// The push button of the menu screens: the base button's input, drawn only
// from its state images and its label, all at one alpha that the owning
// screen sets while it fades its buttons. A label is drawn only with a label
// font. The images are the owner's; each is stretched over the button.
#include "widgets/ButtonWidget.h"

namespace Vorn {

class CButton : public ButtonWidget {
public:
    float alpha = 255.0f;

    CButton(int buttonId, ButtonListener* buttonListener);
    ~CButton() override;

    void Paint(Graphics& g) override;
};

}  // namespace Vorn
