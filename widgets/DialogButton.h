#pragma once
// The button of dialogs: a nine-piece frame drawn from one component image
// (or state rectangles cut from it), pressed in by one pixel. Without a
// component image it draws like any ButtonWidget.
#include "widgets/ButtonWidget.h"

namespace Vorn {

class DialogButton : public ButtonWidget {
public:
    static constexpr Point kPressOffset{1, 1};
    static constexpr Point kLabelOffset{0, 0};

    Image* componentImage;

    DialogButton(Image* component, int buttonId, ButtonListener* buttonListener);
    ~DialogButton() override;

    void Paint(Graphics& g) override;
};

}  // namespace Vorn
