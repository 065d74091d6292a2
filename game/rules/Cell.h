#pragma once
// One piece on the match grid: its kind, its place, where it is drawn, how it
// moves (swaps, falls with a small landing bounce, flying off the bottom),
// its timers (birth delay, coin life, fades, selection glow) and its drawing.
// The cell manager creates, owns, moves and deletes cells; a cell never
// changes the grid itself.
//
// Positions are design pixels (1024 x 768 screen); one update is 1/100 s.
#include <string>

#include "game/rules/CellConfig.h"
#include "graphics/Point.h"
#include "graphics/Rect.h"

namespace Vorn {

class Graphics;
class GridBoard;
class GridServices;
class Image;

class Cell {
public:
    // A coin lives this long (seconds).
    static constexpr float CoinLife = 6.0f;

    Cell() = default;
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;

    void Init(GridServices* services, GridBoard* board, const CellConfig& config);
    // A new kind: images, mirroring and a coin's life start again.
    void SetConfig(const CellConfig& config);

    // Each of these also puts the cell at its place at once.
    void SetGridPos(int col, int row);
    void SetSize(int size);
    void SetGridOrigin(int x, int y);

    Point GetGridPos() const { return Point(mCol, mRow); }
    int GetCol() const { return mCol; }
    int GetRow() const { return mRow; }
    FloatPoint GetCenter() const;
    FloatPoint GetPosition() const { return FloatPoint(mX, mY); }
    int GetSize() const { return mSize; }
    Image* GetImage() const { return mImage; }
    Image* GetMirroredImage();
    bool IsMirrored() const { return mMirrored; }
    CellConfig GetConfig() const { return mConfig; }
    const CellConfig& Config() const { return mConfig; }
    // The kind by name twice over plus 1 when locked; -1 for cells that never
    // take part in lines (stones, collect parts). The move searches read it.
    int SearchKey() const { return mSearchKey; }
    // The source rectangle of the frame now shown.
    Rect GetFrameRect() const;
    bool IsNew() const { return mNew; }

    // Strictly inside the cell's square.
    bool HitTest(float x, float y) const;
    // One step left, right, up or down by target place.
    bool IsNeighbour(const Cell& other) const;
    // At rest, or in the last part of a landing bounce.
    bool IsAtRest() const { return mState == Motion::AtRest || mBouncePhase > 1; }
    bool IsMoving() const { return mState != Motion::AtRest; }
    int GetBouncePhase() const { return mBouncePhase; }

    // Constant speed to a place (swaps).
    void MoveTo(int col, int row, float speed);
    // A fall to a place, speeding up to top; from above starts one cell above
    // the grid; bounce ends the fall with the small landing bounce.
    void FallTo(int col, int row, float top, bool fromAbove, bool bounce);
    // Straight down off the screen; the place becomes (-1, -1).
    void FlyOff();
    void Update();

    void Highlight() { mHighlighted = true; }
    void Shake() { mShakeRequest = true; }
    FloatPoint GetJitter() const { return FloatPoint(mJitterX, mJitterY); }
    void SetBirthDelay(float seconds) { mBirthDelay = seconds; }
    float GetBirthDelay() const { return mBirthDelay; }
    void StartFadeIn();
    void StartFadeOut();
    bool IsFadingIn() const { return mFadingIn; }
    // Seconds a coin has left; 100 for cells that are not coins.
    float GetTimeLeft() const;
    bool IsExpiredCoin() const { return mConfig.timed && GetTimeLeft() <= 0; }
    float GetSelectionAlpha() const { return mSelectionAlpha; }
    void Collect();
    void Pop();
    void GiveBirthCoins() { mConfig.birthCoins = 5; }
    void BreakLock();

    void Draw(Graphics& g, FloatPoint offset);
    void DrawSelection(Graphics& g, FloatPoint offset);

private:
    FloatPoint GridToPixel() const;
    FloatPoint SpawnPixel() const;
    void SnapToPlace();
    void UpdateSearchKey();
    void ChooseMirroring();
    // One movement step; true when the movement is over.
    bool Move();
    int FrameIndex(Image* image, bool timedSpeedUp) const;
    Rect FrameRect(Image* image, int frame, bool mirrored) const;
    void DrawOverlay(Graphics& g, Image* image, FloatPoint pos, float scale);

    int mSearchKey = -1;
    GridServices* mServices = nullptr;
    GridBoard* mBoard = nullptr;
    float mSelectionAlpha = 0;
    bool mHighlighted = false;
    int mCol = 0;
    int mRow = 0;
    int mSize = 60;
    int mOriginX = 0;
    int mOriginY = 0;
    bool mNew = false;
    float mBirthDelay = 0;
    float mSpeed = 500;
    float mTopSpeed = 500;
    float mCoinTimer = 0;
    int mBouncePhase = 0;
    int mRowsFallen = 0;
    CellConfig mConfig;
    // Moving: each tick takes the cell on towards its target place.
    enum class Motion { AtRest, Moving };
    Motion mState = Motion::AtRest;
    float mX = 0;
    float mY = 0;
    float mTargetX = 0;
    float mTargetY = 0;
    Image* mImage = nullptr;
    Image* mLockImage = nullptr;
    Image* mSelectionImage = nullptr;
    Image* mSelectionImage2 = nullptr;
    Image* mCoinMarkerImage = nullptr;
    int mAnimationOffset = 0;
    bool mShakeRequest = false;
    float mJitterX = 0;
    float mJitterY = 0;
    float mSelectionAngle = 0;
    bool mMirrored = false;
    float mFadeInTimer = 0;
    bool mFadingIn = false;
    float mFadeOutTimer = -1;
    // A collect part is reported to the board once, however often it moves
    // on after passing the bottom line.
    bool mReportedGone = false;
};

}  // namespace Vorn
