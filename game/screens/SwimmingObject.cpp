/*
 * Movement and drawing of one background fish, in 1024x768 design pixels. Construction and
 * NewTarget pick a side, start, target, scale and a fresh image copy, mirrored for left-swimming
 * fish. Each Swim aims at the target plus a vertical dodge offset, turns the head, reacts to the
 * pointer, then steps or snaps on arrival and advances the animation. Draw cuts the current frame
 * out of the sheet and draws it scaled, rotated and multiplied by the UI scale.
 */
#include "game/screens/SwimmingObject.h"

#include <cmath>

#include "util/MersenneRandom.h"
#include "display/DDImage.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/UIScale.h"
#include "graphics/Graphics.h"
#include "graphics/LazyTransform2D.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {
// The pointer scares a fish within this distance (design pixels).
constexpr float kFleeDistance = 30;
}  // namespace

SwimmingObject::SwimmingObject(GameApp& app, Image* source) : mApp(app), mSource(source)
{
    if (mSource != nullptr)
        mImage.reset(mApp.CopyImage(mSource));
    NewTarget();
    mSpeed = static_cast<float>(15 + RandomBelow(50));
    const int frames = FrameCount();
    // A single-frame sheet always starts on frame 0.
    mFrame = frames > 1 ? static_cast<float>(RandomBelow(frames)) : 0.0f;
    mScale = mScaleFrom + RandomFloat(mScaleTo - mScaleFrom);
}

SwimmingObject::~SwimmingObject() = default;

int SwimmingObject::FrameCount() const
{
    return mSource != nullptr ? mSource->mNumRows * mSource->mNumCols : 1;
}

float SwimmingObject::FrameDelay() const
{
    const int delay = mSource != nullptr && mSource->mAnim ? mSource->mAnim->frameDelay : 1;
    return static_cast<float>(delay > 0 ? delay : 1);
}

void SwimmingObject::SetScaleRange(float from, float to, bool small)
{
    mScaleFrom = from;
    mScaleTo = to;
    mScale = from + RandomFloat(to - from);
    mSmall = small;
}

bool SwimmingObject::IsSwimming() const
{
    return (mY - mTargetY) * (mY - mTargetY) + (mX - mTargetX) * (mX - mTargetX) > 5;
}

void SwimmingObject::Place(float x, float y, float targetX, float targetY)
{
    mX = x;
    mY = y;
    mTargetX = targetX;
    mTargetY = targetY;
}

void SwimmingObject::NewTarget()
{
    mScale = mScaleFrom + RandomFloat(mScaleTo - mScaleFrom);
    const int side = RandomBelow(10);
    // A fresh copy every time, mirrored for a fish that swims to the left.
    mImage.reset(mSource != nullptr ? mApp.CopyImage(mSource) : nullptr);
    // Sides 0 to 5 start on the right and swim left, 6 to 9 the reverse.
    if (side <= 5) {
        mMirrored = true;
        if (mImage)
            mApp.MirrorImage(mImage.get());
        mX = 1100;
        mTargetX = -100;
    } else {
        mMirrored = false;
        mX = -100;
        mTargetX = 1100;
    }
    mY = static_cast<float>(RandomBelow(768));
    // The target row stays within 100 of the start row: start 50 and a draw of 400 give 150, a
    // gentle slope over the 1200-pixel crossing.
    mTargetY = Clamp(static_cast<float>(RandomBelow(768)), mY - 100, mY + 100);
}

void SwimmingObject::Swim(float multiplier, bool newTarget)
{
    const FloatPoint d(mTargetX + mDodgeX - mX, mTargetY + mDodgeY - mY);
    const float distance = std::sqrt(d.x * d.x + d.y * d.y);
    const FloatPoint direction = Normalize2D(d);
    // acos of the x part gives 0 to pi. Mirrored art faces the other way, hence the added pi.
    // Screen y grows downward, so a downward path negates the angle: direction (0.707, 0.707)
    // gives -pi/4.
    mAngle = std::acos(direction.x);
    if (mMirrored)
        mAngle += 3.1415927f;
    if (direction.y > 0)
        mAngle = -mAngle;
    // Speed 40, factor 1 and multiplier 1 give 0.4 design pixels per update along the direction.
    const float stepX = direction.x * mSpeedFactor * multiplier * mSpeed / 100;
    const float stepY = direction.y * mSpeedFactor * multiplier * mSpeed / 100;

    const float s = GetUIScale();
    // The pointer is kept in screen pixels; dividing by the UI scale brings it into design pixels.
    const float px = static_cast<float>(mApp.mWidgetManager->lastPointerX) / s;
    const float py = static_cast<float>(mApp.mWidgetManager->lastPointerY) / s;
    const float toPointer = std::sqrt((px - mX) * (px - mX) + (py - mY) * (py - mY));
    // Within 30 pixels the dodge moves 10 away from the pointer vertically (capped at 100 either
    // way) and the speed factor climbs by 1 up to 5. Otherwise both ease back: the factor by 0.05
    // toward 1, the dodge by 1 toward 0.
    if (toPointer < kFleeDistance) {
        mDodgeY += py < mY ? 10.0f : -10.0f;
        mDodgeY = Clamp(mDodgeY, -100, 100);
        mSpeedFactor = StepToward(mSpeedFactor, 5, 1);
    } else {
        mSpeedFactor = StepToward(mSpeedFactor, 1, 0.05f);
        mDodgeY = StepToward(mDodgeY, 0, 1);
    }

    // A step at least as long as the remaining distance would overshoot, so the fish lands exactly
    // on its target.
    if (distance <= std::sqrt(stepX * stepX + stepY * stepY)) {
        mX = mTargetX;
        mY = mTargetY;
        if (newTarget)
            NewTarget();
    } else {
        mX += stepX;
        mY += stepY;
    }

    const float frames = static_cast<float>(FrameCount());
    // A fleeing fish, with its larger factor, also flaps faster.
    mFrame += mSpeedFactor / FrameDelay();
    while (mFrame >= frames)
        mFrame -= frames;
}

void SwimmingObject::Draw(Graphics& g)
{
    if (!mImage)
        return;
    const int columns = mImage->mNumCols > 0 ? mImage->mNumCols : 1;
    // Frame 7.6 on a 3-column sheet gives row 2 and column 1.
    const int row = static_cast<int>(mFrame / columns);
    int column = static_cast<int>(mFrame - static_cast<float>(columns * row));
    // The cell column is counted from the right in a mirrored copy.
    if (mMirrored)
        column = columns - 1 - column;
    const int fw = mImage->GetFrameWidth();
    const int fh = mImage->GetFrameHeight();
    const Rect source(column * fw, row * fh, fw, fh);
    const float s = GetUIScale();
    LazyTransform2D transform;
    transform.Scale(mScale * s, mScale * s);
    transform.RotateRadians(mAngle);
    g.DrawImagePartTransformedFloat(mImage.get(), transform, source, mX * s, mY * s);
}

}  // namespace Vorn
