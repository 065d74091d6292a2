/*
 * A card of the pairs board that places itself on a grid from column, row, cell size and origin,
 * with each setter recomputing its place. It tests hits, fades its back in or out on each update,
 * and draws at the UI scale. The face, animated by the board's update count when it has several
 * frames, is drawn beneath a back whose alpha hides it.
 */
#include "game/boards/PairCard.h"

#include <algorithm>

#include "game/app/GameApp.h"
#include "game/services/UIScale.h"
#include "game/boards/CBaseBoard.h"
#include "graphics/Graphics.h"
#include "graphics/ImageAnim.h"
#include "graphics/LazyTransform2D.h"

namespace Vorn {

namespace {

// Drops the fraction toward zero: 2.7 gives 2, and -2.7 gives -2.
int Trunc(float value)
{
    return static_cast<int>(value);
}

std::string FaceImageId(const std::string& kindName)
{
    std::string id = "IMAGE_CELL_" + kindName;
    // Casting to unsigned char keeps toupper defined for any byte. "fish" becomes
    // "IMAGE_CELL_FISH".
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return id;
}

}  // namespace

PairCard::PairCard(GameApp& app, const PairCardKind& kind, Image* back) : mApp(app), mKind(kind), mBack(back)
{
    // A kind without a face picture draws only its back (and nothing once turned).
    mFace = app.GetResourceImage(FaceImageId(kind.name), false);
    Place();
}

PairCard::~PairCard() = default;

void PairCard::SetColRow(int column, int row)
{
    mColumn = column;
    mRow = row;
    Place();
}

void PairCard::SetOrigin(float x, float y)
{
    mOriginX = x;
    mOriginY = y;
    Place();
}

void PairCard::SetSize(int size)
{
    mSize = size;
    Place();
}

// Column 3, size 60 and origin 100 place the card at x 280.
void PairCard::Place()
{
    // In float: a level file's cell size times a column can pass the int range.
    mX = static_cast<float>(mColumn) * static_cast<float>(mSize) + mOriginX;
    mY = static_cast<float>(mRow) * static_cast<float>(mSize) + mOriginY;
}

FloatPoint PairCard::GetCenter() const
{
    // Half the size is an integer division, so size 61 puts the centre 30 in.
    return FloatPoint(mX + static_cast<float>(mSize / 2), mY + static_cast<float>(mSize / 2));
}

bool PairCard::HitTest(float px, float py) const
{
    const float size = static_cast<float>(mSize);
    // Edges are strict, so a point on a border is not a hit.
    return mX < px && px < mX + size && mY < py && py < mY + size;
}

void PairCard::UpdateFlip(bool selected)
{
    // While selected the back fades out by 6 an update, about 43 updates from 255 to 0. Unselected
    // it returns by 15, 17 updates.
    mBackAlpha = std::clamp(mBackAlpha + (selected ? -6.0f : 15.0f), 0.0f, 255.0f);
}

// The frame steps every delay updates and wraps: delay 4, 6 frames and count 50 give 12 % 6 = 0.
// Without a board the count is 0, giving the first frame; the delay is at least 1.
int PairCard::FaceFrame() const
{
    const int frames = mFace->mNumCols * mFace->mNumRows;
    const int delay = mFace->mAnim ? std::max(mFace->mAnim->frameDelay, 1) : 1;
    CBaseBoard* board = mApp.GetBoard();
    const int counter = board != nullptr ? board->GetUpdateCount() : 0;
    return frames > 0 ? (counter / delay) % frames : 0;
}

Rect PairCard::GetFaceSourceRect() const
{
    if (mFace == nullptr)
        return Rect();
    if (mFace->mNumCols <= 1 && mFace->mNumRows <= 1)
        return Rect(0, 0, mFace->GetWidth(), mFace->GetHeight());
    const int frame = FaceFrame();
    const int w = mFace->GetFrameWidth();
    const int h = mFace->GetFrameHeight();
    // Frames run along rows: frame 5 of 4 columns is column 1, row 1.
    return Rect(frame % mFace->mNumCols * w, frame / mFace->mNumCols * h, w, h);
}

void PairCard::Draw(Graphics& g, FloatPoint offset)
{
    const float s = GetUIScale();
    const float px = mX + offset.x;
    const float py = mY + offset.y;
    const float size = static_cast<float>(mSize);
    // The face is drawn only while the back is not fully opaque. A multi-frame face is scaled to
    // the card's size and given the card's centre point.
    if (mBackAlpha < 255 && mFace != nullptr) {
        if (mFace->mNumCols > 1 || mFace->mNumRows > 1) {
            const Rect src = GetFaceSourceRect();
            if (src.width > 0 && src.height > 0) {
                LazyTransform2D transform;
                transform.Scale(size * s / static_cast<float>(src.width), size * s / static_cast<float>(src.height));
                const float half = static_cast<float>(mSize / 2);
                g.DrawImagePartTransformed(mFace, transform, src, static_cast<float>(Trunc((px + half) * s)),
                                           static_cast<float>(Trunc((py + half) * s)));
            }
        } else {
            g.DrawImageStretched(mFace, Trunc(px * s), Trunc(py * s), Trunc(size * s), Trunc(size * s));
        }
    }
    if (mBackAlpha > 0 && mBack != nullptr) {
        g.SetTintImages(true);
        g.SetColor(Color(255, 255, 255, Trunc(mBackAlpha)));
        // The back is drawn one pixel in from the left and two pixels shorter, at the alpha held
        // in mBackAlpha.
        g.DrawImageStretched(mBack, Trunc((px + 1) * s), Trunc(py * s), Trunc((size - 1) * s),
                             Trunc((size - 2) * s));
        g.SetTintImages(false);
    }
}

}  // namespace Vorn
