/*
 * Holds a value from 0 to 1 and shows it as a thumb image along a track image, vertical unless
 * horizontal is set. A press on the thumb starts a drag that keeps the grab offset; a press
 * elsewhere jumps to the pointer's fraction of the slider. The listener hears SliderMoved on each
 * drag step that changes the value, and again on release; a jump through SetPos makes no call.
 */
#include "widgets/Slider.h"

#include <algorithm>
#include <cmath>

#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "platform/Host.h"
#include "widgets/SliderListener.h"

namespace Vorn {

Slider::Slider(Image* track, Image* thumb, int sliderId, SliderListener* sliderListener)
    : listener(sliderListener), id(sliderId), trackImage(track), thumbImage(thumb)
{
}

int Slider::ThumbLength()
{
    if (!thumbImage)
        return 0;
    return horizontal ? thumbImage->GetWidth() : thumbImage->GetHeight();
}

int Slider::ThumbPosition()
{
    const int travel = (horizontal ? width : height) - ThumbLength();
    // The thumb travels the slider's length minus its own, so a value of 1 leaves it flush with
    // the far end.
    return static_cast<int>(travel * value);
}

bool Slider::IsOnThumb(int px, int py)
{
    const int along = horizontal ? px : py;
    const int t = ThumbPosition();
    return along >= t && along < t + ThumbLength();
}

void Slider::SetPos(double position)
{
    // Not-a-number becomes 0; anything else is held to [0, 1].
    value = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    InvalidateDeep();
}

void Slider::PointerDown(int px, int py, ClickCode)
{
    if (IsOnThumb(px, py)) {
        ShowCursorKind(CursorKind::Dragging);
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

void Slider::PointerDrag(int px, int py)
{
    if (!dragging)
        return;
    // A thumb as long as the slider has no travel: nothing to drag.
    const int travel = (horizontal ? width : height) - ThumbLength();
    if (travel <= 0)
        return;
    const int along = horizontal ? px - dragOffsetX : py - dragOffsetY;
    // Worked example: travel 180 and an along of 90 give 0.5; positions past either end are
    // clamped.
    const double v = std::clamp(static_cast<double>(along) / travel, 0.0, 1.0);
    if (v == value)
        return;
    value = v;
    if (listener)
        listener->SliderMoved(id, value);
    InvalidateDeep();
}

void Slider::PointerReleased(int, int)
{
    dragging = false;
    ShowCursorKind(CursorKind::Arrow);
    if (listener)
        listener->SliderMoved(id, value);
}

void Slider::PointerMove(int px, int py)
{
    ShowCursorKind(IsOnThumb(px, py) ? CursorKind::Dragging : CursorKind::Arrow);
}

void Slider::PointerLeave()
{
    if (!dragging)
        ShowCursorKind(CursorKind::Arrow);
}

void Slider::Paint(Graphics& g)
{
    const double s = scale;
    int filled = 0;  // pixels of track left of the value, where the thumb ends
    if (trackImage) {
        const int tw = trackImage->GetWidth();
        const int th = trackImage->GetHeight();
        if (horizontal) {
            // Only the track image's left part, up to the value, is drawn, scaled by the scale
            // factor; filled is where the horizontal thumb's right edge goes.
            filled = static_cast<int>(std::floor(tw * s * value));
            g.DrawImageStretchedPart(trackImage,
                                     Rect(0, (height - th) / 2, filled, static_cast<int>(th * s)),
                                     Rect(0, 0, static_cast<int>(tw * value), th));
        } else {
            // Cap, middle and cap stacked; the middle repeats down the slider.
            // A track of fewer than three rows has no parts to draw.
            const int p = th / 3;
            if (p > 0) {
                g.DrawImagePart(trackImage, 0, 0, Rect(0, 0, tw, p));
                Graphics middle(g);
                middle.NarrowClipRect(0, p, tw, height - 2 * p);
                const int repeats = (height - p - 1) / p;
                for (int i = 0; i < repeats; ++i)
                    middle.DrawImagePart(trackImage, 0, p * (i + 1), Rect(0, p, tw, p));
                g.DrawImagePart(trackImage, 0, height - p, Rect(0, 2 * p, tw, p));
            }
        }
    }
    if (!thumbImage)
        return;
    const int uw = thumbImage->GetWidth();
    const int uh = thumbImage->GetHeight();
    if (horizontal) {
        // Places the thumb's right edge at filled, but not past the left edge.
        const int tx = std::max(0, static_cast<int>(filled - (uw * s - 1)));
        g.DrawImageStretched(thumbImage, tx, static_cast<int>((height - uh * s) * 0.5), static_cast<int>(uw * s),
                             static_cast<int>(uh * s));
    } else {
        // Vertically the thumb is not scaled; a value of 1 puts it flush with the bottom.
        g.DrawImage(thumbImage, (width - uw) / 2, static_cast<int>((height - uh) * value));
    }
}

}  // namespace Vorn
