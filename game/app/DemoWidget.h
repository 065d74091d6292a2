#pragma once
// A coloured box that answers the pointer and the keyboard. It stands in
// until the game's screens exist, so that a run shows frames coming from the
// display and input reaching the widgets.
#include "graphics/Color.h"
#include "widgets/Widget.h"

namespace Tessmere {

class DemoWidget : public Vorn::Widget {
public:
    DemoWidget();

    // The colour the box shows now: the key tint, lighter while hovered,
    // darker while pressed.
    Vorn::Color CurrentColor() const;

    void Paint(Vorn::Graphics& g) override;
    void PointerEnter() override;
    void PointerLeave() override;
    void PointerDown(int px, int py, Vorn::ClickCode code) override;
    void PointerUp(int px, int py, Vorn::ClickCode code) override;
    void CharTyped(char16_t c) override;

private:
    int mTint = 0;  // advanced by every typed character
};

}  // namespace Tessmere
