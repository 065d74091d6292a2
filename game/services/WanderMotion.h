#pragma once
// A slowly wandering offset within about [-1, 1] x [-1, 1]: boards and
// background objects drift by it. A new heading blends in over 100 steps and
// always points back toward the centre once the square is left.
#include "graphics/Point.h"

namespace Vorn {

class WanderMotion {
public:
    WanderMotion();

    // Once per update.
    void Step(float speed);
    FloatPoint GetOffset() const { return FloatPoint(mOffsetX, mOffsetY); }
    // A random unit heading, turned on each axis toward the centre.
    FloatPoint NewDirection();

    // For tests: place the offset directly.
    void SetOffset(float x, float y)
    {
        mOffsetX = x;
        mOffsetY = y;
    }

private:
    float mOffsetX = 0;
    float mOffsetY = 0;
    float mDirX = 0;
    float mDirY = 0;
    float mPrevDirX = 0;
    float mPrevDirY = 0;
    float mRamp = 0;
};

}  // namespace Vorn
