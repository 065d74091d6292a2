/*
 * Holds a piece's position, target and opaque-pixel mask: the constructor builds the mask once
 * from the image's alpha, HitTest reads it, TrySnap locks the piece onto its target, and Draw
 * scales design pixels by the UI scale.
 */
#include "game/boards/PuzzlePiece.h"

#include <cmath>

#include "game/services/UIScale.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

namespace Vorn {

PuzzlePiece::PuzzlePiece(MemoryImage* image, float x, float y, float rightX, float rightY)
    : mRightX(rightX), mRightY(rightY), mImage(image), mX(x), mY(y)
{
    BuildMask();
}

void PuzzlePiece::BuildMask()
{
    if (mImage == nullptr)
        return;
    mWidth = mImage->GetWidth();
    mHeight = mImage->GetHeight();
    // One byte per pixel, row by row; a zero-sized image never fetches pixels, and without pixels
    // the mask stays all zero, so HasPixels answers false.
    mMask.assign(static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(mHeight), 0);
    const std::uint32_t* pixels = mMask.empty() ? nullptr : mImage->GetPixels();
    if (pixels == nullptr)
        return;
    for (std::size_t i = 0; i < mMask.size(); ++i)
        mMask[i] = (pixels[i] >> 24) != 0 ? 1 : 0;
}

bool PuzzlePiece::HasPixels() const
{
    for (std::uint8_t m : mMask) {
        if (m != 0)
            return true;
    }
    return false;
}

bool PuzzlePiece::HitTest(float px, float py) const
{
    if (px < mX || px > mX + static_cast<float>(mWidth) || py < mY || py > mY + static_cast<float>(mHeight))
        return false;
    const int c = static_cast<int>(px - mX);
    const int r = static_cast<int>(py - mY);
    // The test above lets px equal mX + mWidth through; this keeps the right and bottom edges out
    // and the index inside the mask.
    if (c >= mWidth || r >= mHeight)
        return false;
    return mMask[static_cast<std::size_t>(r) * static_cast<std::size_t>(mWidth) + static_cast<std::size_t>(c)] != 0;
}

void PuzzlePiece::MoveBy(float dx, float dy)
{
    mX += dx;
    mY += dy;
}

void PuzzlePiece::TrySnap()
{
    const float dx = mX - mRightX;
    const float dy = mY - mRightY;
    const float d = std::sqrt(dx * dx + dy * dy);
    // Strictly nearer: with the default 6, an offset of (3, 4) is 5 away and snaps, and (6, 0)
    // does not.
    if (d < static_cast<float>(mSnapDistance)) {
        mPlaced = true;
        mX = mRightX;
        mY = mRightY;
    }
}

void PuzzlePiece::Draw(Graphics& g)
{
    if (mImage == nullptr)
        return;
    const float s = GetUIScale();
    // Unplaced pieces draw grey-tinted; tinting is switched off afterwards so later images draw
    // untinted.
    if (!mPlaced) {
        g.SetTintImages(true);
        g.SetColor(Color(150, 150, 150, 255));
    }
    g.DrawImageStretched(mImage, static_cast<int>(mX * s), static_cast<int>(mY * s),
                         static_cast<int>(static_cast<float>(mWidth) * s),
                         static_cast<int>(static_cast<float>(mHeight) * s));
    if (!mPlaced)
        g.SetTintImages(false);
}

}  // namespace Vorn
