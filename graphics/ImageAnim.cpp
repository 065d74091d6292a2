/*
 * Finishes an animation record once its fields are filled in. Compute settles the frame count,
 * builds the ping-pong frame order, applies the first and last frames' delays through
 * SetFrameDelay, fills in every missing delay and sums the total duration, so kind, frameDelay and
 * any frameMap or per-frame delays must be set before it runs.
 */
#include "graphics/ImageAnim.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace Vorn {

void ImageAnim::SetFrameDelay(int delay, int index)
{
    // A negative index is ignored; growing the list fills new slots with 0, which Compute later
    // replaces with frameDelay.
    if (index < 0)
        return;
    if (perFrameDelay.size() < static_cast<std::size_t>(index) + 1)
        perFrameDelay.resize(static_cast<std::size_t>(index) + 1, 0);
    perFrameDelay[static_cast<std::size_t>(index)] = delay;
}

void ImageAnim::Compute(int count, int beginDelay, int endDelay)
{
    frameCount = count > 0 ? count : 1;
    if (frameDelay <= 0)
        frameDelay = 1;
    // For 4 frames the map becomes 0 1 2 3 2 1, so frameCount becomes 6 and the sequence returns
    // to the start without repeating either end.
    if (kind == AnimKind_PingPong && frameCount > 1) {
        frameMap.clear();
        for (int i = 0; i < frameCount; ++i)
            frameMap.push_back(i);
        for (int i = frameCount - 2; i >= 1; --i)
            frameMap.push_back(i);
    }
    if (!frameMap.empty())
        frameCount = static_cast<int>(frameMap.size());
    if (beginDelay > 0)
        SetFrameDelay(beginDelay, 0);
    // frameCount is already the mapped length here, so the end delay lands on the last step of the
    // map, which for ping-pong is frame 1.
    if (endDelay > 0)
        SetFrameDelay(endDelay, frameCount - 1);
    // Delays come from data files: a total past the int range stops at its end.
    std::int64_t total = 0;
    if (!perFrameDelay.empty()) {
        // Trims or pads the list to one entry per step; any entry below 1, padding included, takes
        // frameDelay.
        perFrameDelay.resize(static_cast<std::size_t>(frameCount), 0);
        for (int& d : perFrameDelay) {
            if (d < 1)
                d = frameDelay;
            total += d;
        }
    } else {
        total = std::int64_t{frameCount} * frameDelay;
    }
    totalDuration = static_cast<int>(std::min<std::int64_t>(total, INT_MAX));
    if (!frameMap.empty())
        frameMap.resize(static_cast<std::size_t>(frameCount));
}

}  // namespace Vorn
