/*
 * Keeps the toolkit slider but ignores pointer moves and replaces the press. A press on the thumb
 * starts a drag, storing its offset from the thumb along the slider's axis. A press elsewhere
 * jumps to the pressed fraction: x 50 on a 200-wide slider sets 0.25.
 */
#include "game/screens/CMySlider.h"

namespace Vorn {

CMySlider::CMySlider(Image* track, Image* thumb, int sliderId, SliderListener* sliderListener)
    : Slider(track, thumb, sliderId, sliderListener)
{
}

CMySlider::~CMySlider() = default;

void CMySlider::PointerMove(int, int) {}

void CMySlider::PointerDown(int px, int py, ClickCode)
{
    if (IsOnThumb(px, py)) {
        dragging = true;
        if (horizontal)
            dragOffsetX = px - ThumbPosition();
        else
            dragOffsetY = py - ThumbPosition();
        return;
    }
    // A slider without extent has no place to jump to.
    const int extent = horizontal ? width : height;
    if (extent > 0)
        SetPos(static_cast<double>(horizontal ? px : py) / extent);
}

}  // namespace Vorn
