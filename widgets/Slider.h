#pragma once
// A value in [0, 1] set by dragging a thumb along a track, or by pressing the
// track (the value jumps there and is reported at the release). The listener
// hears every change during a drag and the value at every release.
#include "widgets/Widget.h"

namespace Vorn {

class Image;
class SliderListener;

class Slider : public Widget {
public:
    SliderListener* listener;
    double value = 0;
    int id;
    Image* trackImage;
    Image* thumbImage;
    bool dragging = false;
    int dragOffsetX = 0;  // where in the thumb the drag started
    int dragOffsetY = 0;
    float scale = 1.0f;  // drawing scale of the horizontal track and thumb
    bool horizontal = true;

    Slider(Image* track, Image* thumb, int sliderId, SliderListener* sliderListener);

    void Paint(Graphics& g) override;
    void PointerLeave() override;
    void PointerMove(int px, int py) override;
    void PointerDown(int px, int py, ClickCode code) override;
    void PointerReleased(int px, int py) override;
    void PointerDrag(int px, int py) override;

    // Clamped to [0, 1] (not a number: 0); not reported to the listener.
    virtual void SetPos(double position);

    // The thumb's extent along the slider (0 without a thumb image) and where
    // it starts for the current value: the interval a press must hit to
    // start a drag.
    virtual int ThumbLength();
    virtual int ThumbPosition();
    virtual bool IsOnThumb(int px, int py);
};

}  // namespace Vorn
