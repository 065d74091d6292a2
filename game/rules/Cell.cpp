/*
 * Holds one cell of a GridBoard: its kind and flags in mConfig, its grid place and its pixel
 * position, its motion, its fades and its drawing. Init must come first, because the other methods
 * use the services and the board it stores. Pixel places derive from origin + column or row ×
 * size, and the setters snap the cell there at once. MoveTo, FallTo and FlyOff set a target and
 * mark the cell Moving. Each Update (0.01 s) runs Move until the target, plus any landing bounce,
 * is reached. A collect part that passes the bottom line is reported to the board exactly once
 * through OnCellRemoved.
 */
#include "game/rules/Cell.h"

#include <cmath>

#include "util/MersenneRandom.h"
#include "util/StringUtils.h"
#include "game/services/GameMath.h"
#include "game/services/SoundPlayer.h"
#include "game/rules/GridBoard.h"
#include "game/rules/GridServices.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/LazyTransform2D.h"
#include "graphics/MemoryImage.h"

namespace Vorn {

namespace {

// Collect parts count as gone once they pass this line on their way down.
constexpr float kBottomLine = 690;

// Frames in the image's grid of rows × columns; 0 for no image.
int FrameCount(const Image* image) { return image != nullptr ? image->mNumRows * image->mNumCols : 0; }

void PlaySound(const char* id) { SoundPlayer::Instance()->Play(id, 0); }

}  // namespace

void Cell::Init(GridServices* services, GridBoard* board, const CellConfig& config)
{
    mServices = services;
    mBoard = board;
    // Speeds are in pixels per 100 updates: 500 moves 5 pixels per update. A fade-out timer of -1
    // means no fade-out is running.
    mSpeed = mTopSpeed = 500;
    mSize = 60;
    mBirthDelay = 0;
    mFadeOutTimer = -1;
    mConfig = config;
    UpdateSearchKey();
    mImage = mServices->GetImage("IMAGE_CELL_" + ToUpperNarrow(mConfig.name));
    mLockImage = mServices->GetImage("IMAGE_CELL_LOCK");
    mCoinMarkerImage = mServices->GetImage("IMAGE_CELL_SVITOC");
    mSelectionImage = mServices->GetImage("IMAGE_CELL_SELECTION");
    mSelectionImage2 = mServices->GetImage("IMAGE_CELL_SELECTION_2");
    SnapToPlace();
    if (FrameCount(mImage) > 1)
        mAnimationOffset = RandomBelow(FrameCount(mImage));
    ChooseMirroring();
}

void Cell::SetConfig(const CellConfig& config)
{
    mConfig = config;
    UpdateSearchKey();
    // The plain image is fetched again before mirroring is re-rolled, and a timed config restarts
    // the coin clock.
    mImage = mServices->GetImage("IMAGE_CELL_" + ToUpperNarrow(mConfig.name));
    if (mConfig.timed)
        mCoinTimer = 0;
    ChooseMirroring();
}

void Cell::UpdateSearchKey()
{
    // The key is kind number × 2, plus 1 when locked. Kind 3 gives 6 unlocked and 7 locked. Inert
    // cells and unnumbered kinds get -1.
    if (mConfig.IsInert() || mConfig.nameNumber < 0)
        mSearchKey = -1;
    else
        mSearchKey = mConfig.nameNumber * 2 + (mConfig.locked ? 1 : 0);
}

void Cell::ChooseMirroring()
{
    mMirrored = false;
    if (mConfig.canMirror && RandomBelow(100) > 50) {
        mMirrored = true;
        mImage = GetMirroredImage();
    }
}

// Every cell of a kind shares one mirrored copy, kept in the image cache.
Image* Cell::GetMirroredImage()
{
    const std::string cacheName = mConfig.name + "_mirrored";
    Image* mirrored = mServices->GetCachedImage(cacheName);
    if (mirrored != nullptr || mImage == nullptr)
        return mirrored;
    // The first cell of a kind to need a mirrored image makes it and hands it to the cache; later
    // cells find it there.
    std::unique_ptr<MemoryImage> copy(mServices->CopyImage(mImage));
    if (copy == nullptr)
        return nullptr;
    mServices->MirrorImage(copy.get());
    return mServices->AddCachedImage(cacheName, std::move(copy));
}

FloatPoint Cell::GridToPixel() const
{
    // With origin (100,50), size 60, column 2 and row 3, the pixel place is (220,230).
    return FloatPoint(static_cast<float>(mOriginX + mCol * mSize), static_cast<float>(mOriginY + mRow * mSize));
}

FloatPoint Cell::SpawnPixel() const
{
    // The spawn place is one cell above row 0 in the same column.
    return FloatPoint(static_cast<float>(mOriginX + mCol * mSize), static_cast<float>(mOriginY - mSize));
}

void Cell::SnapToPlace()
{
    const FloatPoint p = GridToPixel();
    // Setting the target too leaves Move nothing to travel.
    mX = mTargetX = p.x;
    mY = mTargetY = p.y;
}

void Cell::SetGridPos(int col, int row)
{
    mCol = col;
    mRow = row;
    SnapToPlace();
}

void Cell::SetSize(int size)
{
    mSize = size;
    SnapToPlace();
}

void Cell::SetGridOrigin(int x, int y)
{
    mOriginX = x;
    mOriginY = y;
    SnapToPlace();
}

FloatPoint Cell::GetCenter() const
{
    const int half = mSize / 2;
    return FloatPoint(mX + static_cast<float>(half), mY + static_cast<float>(half));
}

bool Cell::HitTest(float x, float y) const
{
    // The comparisons are strict, so a point exactly on an edge hits no cell.
    return x > mX && x < mX + static_cast<float>(mSize) && y > mY && y < mY + static_cast<float>(mSize);
}

bool Cell::IsNeighbour(const Cell& other) const
{
    // Only the four orthogonal neighbours count; diagonal cells do not.
    return std::abs(mCol - other.mCol) + std::abs(mRow - other.mRow) == 1;
}

void Cell::MoveTo(int col, int row, float speed)
{
    mSpeed = mTopSpeed = speed;
    mCol = col;
    mRow = row;
    const FloatPoint p = GridToPixel();
    mTargetX = p.x;
    mTargetY = p.y;
    mState = Motion::Moving;
}

void Cell::FallTo(int col, int row, float top, bool fromAbove, bool bounce)
{
    // A fall starts at half the top speed and speeds up toward it.
    mSpeed = top / 2;
    mTopSpeed = top;
    mRowsFallen = std::abs(row - mRow);
    mCol = col;
    mRow = row;
    const FloatPoint p = GridToPixel();
    mTargetX = p.x;
    mTargetY = p.y;
    if (fromAbove) {
        const FloatPoint spawn = SpawnPixel();
        mX = spawn.x;
        mY = spawn.y;
        const float distance = std::hypot(mTargetX - mX, mTargetY - mY);
        // A fall from above counts rows from the spawn place. Falling to row 3 with size 60 covers
        // 240 pixels, which is 4 rows.
        mRowsFallen = mSize > 0 ? static_cast<int>(distance / static_cast<float>(mSize)) : 0;
        mNew = true;
    }
    mState = Motion::Moving;
    if (bounce)
        mBouncePhase = 1;
}

void Cell::FlyOff()
{
    // A cell flying off falls straight down to y 1000 at 2.5 pixels per update and leaves the grid
    // at column and row -1.
    mSpeed = mTopSpeed = 250;
    mTargetX = mX;
    mTargetY = 1000;
    mCol = mRow = -1;
    mState = Motion::Moving;
}

bool Cell::Move()
{
    // A collect part past the line is reported only once, jumps to its target, cancels any bounce
    // and reports arrival.
    if (mConfig.collectPart && mY > kBottomLine) {
        if (!mReportedGone) {
            mReportedGone = true;
            mBoard->OnCellRemoved(this, true);
        }
        mX = mTargetX;
        mY = mTargetY;
        mBouncePhase = 0;
        return true;
    }
    // This update's step uses the speed from before the acceleration; StepToward then moves the
    // speed toward the top speed by 5 while bouncing or by 20 otherwise.
    const float stepLength = mSpeed / 100;
    mSpeed = StepToward(mSpeed, mTopSpeed, mBouncePhase != 0 ? 5.0f : 20.0f);
    const float dx = mTargetX - mX;
    const float dy = mTargetY - mY;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Arriving first also covers a cell already at its target, whose
    // direction would be 0 / 0.
    if (distance <= stepLength) {
        mX = mTargetX;
        mY = mTargetY;
        mNew = false;
        const float placeY = GridToPixel().y;
        // The landing bounce runs as follows: phase 1 rises 2 pixels (3 after a fall of more than
        // one row), phase 2 returns to place, phase 3 rises 1 pixel and phase 4 returns. Each leg
        // starts from speed 0. Wrapping to phase 0 makes the next call report arrival.
        switch (mBouncePhase) {
        case 0:
            return true;
        case 1:
            mTargetY = placeY - (mRowsFallen <= 1 ? 2.0f : 3.0f);
            break;
        case 2:
            mTargetY = placeY;
            break;
        case 3:
            mTargetY = placeY - 1.0f;
            break;
        default:
            mTargetY = placeY;
            break;
        }
        mSpeed = 0;
        mBouncePhase = (mBouncePhase + 1) % 5;
        return false;
    }
    // The cell moves stepLength pixels along the unit direction to its target.
    mX += dx / distance * stepLength;
    mY += dy / distance * stepLength;
    return false;
}

void Cell::Update()
{
    // The highlight is cleared each update, so it must be set again every update to stay. The glow
    // rises by 25 per update and reaches 255 in 11 updates.
    mSelectionAlpha = Clamp(mSelectionAlpha + (mHighlighted ? 25.0f : -25.0f), 0, 255);
    mHighlighted = false;
    if (mFadingIn) {
        mFadeInTimer += 0.01f;
        if (mFadeInTimer > 1)
            mFadingIn = false;
    }
    if (mFadeOutTimer >= 0)
        mFadeOutTimer += 0.01f;
    mCoinTimer += 0.01f;
    // During the birth delay only the glow, fade and coin timers run: there is no jitter, turning
    // or motion. The birth sound plays as the delay ends.
    if (mBirthDelay > 0) {
        mBirthDelay -= 0.01f;
        if (mBirthDelay <= 0)
            PlaySound("SOUND_BIRTH");
        return;
    }
    if (mShakeRequest) {
        // A shake request displaces the cell by up to 2 pixels each way for one update only.
        mJitterX = 2 - RandomFloat(4);
        mJitterY = 2 - RandomFloat(4);
        mShakeRequest = false;
    } else {
        mJitterX = mJitterY = 0;
    }
    mSelectionAngle += 0.01f;
    if (mState == Motion::Moving && Move())
        mState = Motion::AtRest;
}

void Cell::StartFadeIn()
{
    mFadingIn = true;
    mFadeInTimer = 0;
}

void Cell::StartFadeOut() { mFadeOutTimer = 0; }

// Cells that are not timed always report 100.
float Cell::GetTimeLeft() const { return mConfig.timed ? CoinLife - mCoinTimer : 100.0f; }

void Cell::Collect()
{
    if (!mConfig.timed)
        return;
    mConfig.collected = true;
    // Collecting runs the coin's clock out, so the time left becomes 0.
    mCoinTimer = CoinLife;
}

void Cell::Pop()
{
    mConfig.popped = true;
    PlaySound("SOUND_SELECTION");
}

void Cell::BreakLock()
{
    PlaySound("SOUND_BREAK_LOCK");
    mConfig.locked = false;
    // Unlocking drops the key's lock bit, for example from 7 to 6.
    UpdateSearchKey();
}

// The frame shown now: the board's update count over the frame delay, from
// the cell's own start frame. A coin's animation speeds up as its life runs out.
int Cell::FrameIndex(Image* image, bool timedSpeedUp) const
{
    const int frames = FrameCount(image);
    if (frames <= 1)
        return 0;
    float delay = image->mAnim != nullptr ? static_cast<float>(image->mAnim->frameDelay) : 1.0f;
    if (timedSpeedUp && mConfig.timed) {
        // A coin's delay shrinks as its clock runs. With a delay of 10 and a timer of 3 it becomes
        // 10 × (1 - 0.4) = 6, and it would reach 0 at a timer of 7.5, where 1 is used instead.
        delay = delay * (1 - mCoinTimer * 2 / 15);
        if (delay <= 0)
            delay = 1;
    }
    if (delay <= 0)
        delay = 1;
    const float position = static_cast<float>(mBoard->GetUpdateCount()) / delay + static_cast<float>(mAnimationOffset);
    const long long frame = static_cast<long long>(position);
    // The double modulo keeps the index in 0..frames-1 even for a negative position. With 125
    // updates, delay 10, offset 3 and 8 frames: 12.5 + 3 = 15.5, truncated to 15, and 15 mod 8 =
    // 7.
    return static_cast<int>(((frame % frames) + frames) % frames);
}

Rect Cell::FrameRect(Image* image, int frame, bool mirrored) const
{
    // Frames run row by row. With 4 columns, frame 5 is column 1 of row 1, and column 2 when
    // mirrored, because the mirrored sheet's columns are reversed.
    const int cols = image->mNumCols > 0 ? image->mNumCols : 1;
    int col = frame % cols;
    const int row = frame / cols;
    if (mirrored)
        col = cols - 1 - col;
    const int fw = image->GetFrameWidth();
    const int fh = image->GetFrameHeight();
    return Rect(col * fw, row * fh, fw, fh);
}

Rect Cell::GetFrameRect() const
{
    if (mImage == nullptr)
        return Rect();
    return FrameRect(mImage, FrameIndex(mImage, true), mMirrored);
}

// Draws the image's current frame over the cell's square at pos (design
// pixels), scaled by the UI scale.
void Cell::DrawOverlay(Graphics& g, Image* image, FloatPoint pos, float scale)
{
    // Only the cell's own image gets the coin speed-up and mirroring; the lock, coin-marker and
    // selection images do not.
    const bool isCellImage = image == mImage;
    const Rect src = FrameRect(image, FrameIndex(image, isCellImage), isCellImage && mMirrored);
    if (src.width <= 0 || src.height <= 0)
        return;
    const float edge = static_cast<float>(mSize) * scale;
    LazyTransform2D transform;
    // A frame already of the cell's size is drawn as it is, not resampled.
    if (edge != static_cast<float>(src.width) || edge != static_cast<float>(src.height))
        transform.Scale(edge / static_cast<float>(src.width), edge / static_cast<float>(src.height));
    const float half = static_cast<float>(mSize) / 2;
    const float cx = (pos.x + half) * scale;
    const float cy = (pos.y + half) * scale;
    // While jittering, the cell is drawn at fractional positions; otherwise the integer call is
    // used.
    if (std::hypot(mJitterX, mJitterY) > 0.001f)
        g.DrawImagePartTransformedFloat(image, transform, src, cx, cy);
    else
        g.DrawImagePartTransformed(image, transform, src, cx, cy);
}

void Cell::Draw(Graphics& g, FloatPoint offset)
{
    const float scale = mServices->GetUiScale();
    FloatPoint pos(mX + mJitterX + offset.x, mY + mJitterY + offset.y);
    // (1024,768) is the bottom-right corner of the design screen, so the cell's image begins just
    // outside the view.
    if (mBirthDelay > 0)
        pos = FloatPoint(1024, 768);  // waiting cells stay out of sight
    const bool wasTinted = g.GetTintImages();
    const Color oldColor = g.GetColor();
    bool tinted = false;
    if (mFadingIn) {
        g.SetTintImages(true);
        // A fade-in goes from transparent to opaque over 100 updates. A fade-out loses 125 alpha
        // per second and is clear after about 204 updates.
        g.SetColor(Color(255, 255, 255, static_cast<int>(Clamp(mFadeInTimer * 255, 0, 255))));
        tinted = true;
    } else if (mFadeOutTimer >= 0) {
        g.SetTintImages(true);
        g.SetColor(Color(255, 255, 255, static_cast<int>(Clamp(255 - 125 * mFadeOutTimer, 0, 255))));
        tinted = true;
    }
    if (mImage != nullptr)
        DrawOverlay(g, mImage, pos, scale);
    if (mConfig.locked && mLockImage != nullptr)
        DrawOverlay(g, mLockImage, pos, scale);
    if (mConfig.birthCoins > 0 && mCoinMarkerImage != nullptr)
        DrawOverlay(g, mCoinMarkerImage, pos, scale);
    // Tint and colour are restored only when this method changed them.
    if (tinted) {
        g.SetTintImages(wasTinted);
        g.SetColor(oldColor);
    }
}

void Cell::DrawSelection(Graphics& g, FloatPoint offset)
{
    if (mSelectionAlpha == 0 || mSelectionImage == nullptr)
        return;
    const float scale = mServices->GetUiScale();
    const FloatPoint centre = GetCenter();
    const float cx = (centre.x + offset.x) * scale;
    const float cy = (centre.y + offset.y) * scale;
    // An animated selection sheet is drawn as an overlay of the cell's square, without the glow
    // alpha or the additive mode.
    if (FrameCount(mSelectionImage) > 1) {
        const float half = static_cast<float>(mSize) / 2;
        DrawOverlay(g, mSelectionImage, FloatPoint(centre.x + offset.x - half, centre.y + offset.y - half), scale);
        return;
    }
    const bool wasTinted = g.GetTintImages();
    const Color oldColor = g.GetColor();
    const DrawMode oldMode = g.GetDrawMode();
    g.SetTintImages(true);
    g.SetColor(Color(255, 255, 255, static_cast<int>(mSelectionAlpha)));
    g.SetDrawMode(DrawMode::Additive);
    // The two selection images turn in opposite directions by the same angle and are added
    // brightened, with the glow alpha as their opacity. Their centre comes from GetCenter, which
    // leaves out jitter.
    Image* images[] = {mSelectionImage, mSelectionImage2};
    const float angles[] = {mSelectionAngle, -mSelectionAngle};
    for (int i = 0; i < 2; ++i) {
        if (images[i] == nullptr)
            continue;
        LazyTransform2D transform;
        transform.RotateRadians(angles[i]);
        if (scale != 1)
            transform.Scale(scale, scale);
        g.DrawImageTransformedFloat(images[i], transform, cx, cy);
    }
    g.SetDrawMode(oldMode);
    g.SetTintImages(wasTinted);
    g.SetColor(oldColor);
}

}  // namespace Vorn
