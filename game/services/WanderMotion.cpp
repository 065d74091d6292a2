/*
 * Moves an offset along a unit heading drawn with RandomFloat, easing from the previous heading to
 * the current one over 100 steps, and draws a new heading turned toward the centre whenever either
 * axis passes 1 in size.
 */
#include "game/services/WanderMotion.h"

#include <algorithm>
#include <cmath>

#include "util/MersenneRandom.h"
#include "game/services/GameMath.h"

namespace Vorn {

WanderMotion::WanderMotion()
{
    const FloatPoint d = NewDirection();
    // mPrevDir stays 0 here, so the first 100 steps ease in from standstill.
    mDirX = d.x;
    mDirY = d.y;
}

FloatPoint WanderMotion::NewDirection()
{
    // x is drawn first: the order is part of the replayed random sequence.
    float dx = 0.5f - RandomFloat(1);
    float dy = 0.5f - RandomFloat(1);
    // An axis already off centre gets its component pointing back, so offset 0.4 with dx 0.3 turns
    // dx to -0.3; an offset of exactly 0 keeps either sign.
    if ((mOffsetX > 0 && dx > 0) || (mOffsetX < 0 && dx < 0))
        dx = -dx;
    if ((mOffsetY > 0 && dy > 0) || (mOffsetY < 0 && dy < 0))
        dy = -dy;
    return Normalize2D(FloatPoint(dx, dy));
}

void WanderMotion::Step(float speed)
{
    if (std::sqrt(mDirX * mDirX + mDirY * mDirY) < 0.8f) {
        const FloatPoint d = NewDirection();
        mDirX = d.x;
        mDirY = d.y;
    }
    mRamp = std::min(mRamp + 0.01f, 1.0f);
    // With mRamp at 0.25, a quarter of the new heading and three quarters of the old one move the
    // offset.
    const float mx = mDirX * mRamp + mPrevDirX * (1 - mRamp);
    const float my = mDirY * mRamp + mPrevDirY * (1 - mRamp);
    mOffsetX = mOffsetX + mx * speed;
    mOffsetY = mOffsetY + my * speed;
    if (std::fabs(mOffsetX) > 1 || std::fabs(mOffsetY) > 1) {
        mRamp = 0;
        mPrevDirX = mDirX;
        mPrevDirY = mDirY;
        const FloatPoint d = NewDirection();
        mDirX = d.x;
        mDirY = d.y;
    }
}

}  // namespace Vorn
