#pragma once
// One background fish: an animation sheet that crosses the 1024x768 design
// screen on a gently sloping path from just outside one side to just outside
// the other, turns its head along the way, darts away from the pointer, and
// starts again from a side when it arrives (when its owner lets it). Small
// and big fish are told apart so that owners can draw between them.
#include <memory>

namespace Vorn {

class DDImage;
class GameApp;
class Graphics;
class Image;

class SwimmingObject {
public:
    // source: an animation sheet of rows x columns frames with an animation
    // record; the fish swims with a copy of its own.
    SwimmingObject(GameApp& app, Image* source);
    ~SwimmingObject();
    SwimmingObject(const SwimmingObject&) = delete;
    SwimmingObject& operator=(const SwimmingObject&) = delete;

    void SetScaleRange(float from, float to, bool small);
    bool IsSmall() const { return mSmall; }
    // Farther from its target than sqrt(5) design pixels.
    bool IsSwimming() const;
    // One update: multiplier scales the speed; with newTarget an arrived fish
    // starts over from a side, else it stays on its target.
    void Swim(float multiplier, bool newTarget);
    void Draw(Graphics& g);

    float GetX() const { return mX; }
    float GetY() const { return mY; }
    float GetTargetX() const { return mTargetX; }
    float GetTargetY() const { return mTargetY; }
    float GetDodgeY() const { return mDodgeY; }
    float GetAngle() const { return mAngle; }
    float GetSpeed() const { return mSpeed; }
    float GetSpeedFactor() const { return mSpeedFactor; }
    float GetFrame() const { return mFrame; }
    float GetScale() const { return mScale; }
    bool IsMirrored() const { return mMirrored; }
    int FrameCount() const;
    // For tests of the movement rules.
    void Place(float x, float y, float targetX, float targetY);
    void SetFrame(float frame) { mFrame = frame; }
    void SetSpeed(float speed) { mSpeed = speed; }

private:
    void NewTarget();
    float FrameDelay() const;

    GameApp& mApp;
    std::unique_ptr<DDImage> mImage;
    Image* mSource;
    float mX = 0;
    float mY = 0;
    float mTargetX = 0;
    float mTargetY = 0;
    float mDodgeX = 0;
    float mDodgeY = 0;
    float mAngle = 0;
    float mSpeed = 15;
    float mSpeedFactor = 1.0f;
    float mFrame = 0;
    bool mMirrored = false;
    float mScale = 1.0f;
    bool mSmall = true;
    float mScaleFrom = 0.8f;
    float mScaleTo = 1.0f;
};

}  // namespace Vorn
