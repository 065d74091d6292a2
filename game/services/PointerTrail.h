#pragma once
// The bubbles that follow the pointer over the menus and the boards: a bubble
// starts where the pointer lands after a step longer than the trail's step.
#include <cstdlib>

namespace Vorn {

struct PointerTrail {
    // Steps longer than this (x plus y, design pixels) leave a bubble.
    static constexpr int kBubbleStep = 15;

    bool seen = false;
    int x = 0;
    int y = 0;

    // Takes the pointer's new place (design pixels); true when the step from
    // the last one leaves a bubble. The first place only starts the trail.
    bool MoveTo(int nx, int ny)
    {
        if (!seen) {
            seen = true;
            x = nx;
            y = ny;
        }
        const bool bubble = std::abs(nx - x) + std::abs(ny - y) > kBubbleStep;
        x = nx;
        y = ny;
        return bubble;
    }
};

}  // namespace Vorn
