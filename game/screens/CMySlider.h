#pragma once
// The options dialog's slider: the toolkit's slider without its pointer
// shapes (no dragging cursor over the thumb or when a drag starts).
#include "widgets/Slider.h"

namespace Vorn {

class CMySlider : public Slider {
public:
    CMySlider(Image* track, Image* thumb, int sliderId, SliderListener* sliderListener);
    ~CMySlider() override;

    void PointerMove(int px, int py) override;
    void PointerDown(int px, int py, ClickCode code) override;
};

}  // namespace Vorn
