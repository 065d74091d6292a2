// Drawing of the grid: cells, their selection marks over all cells, cells
// leaving the grid, holes and, after five idle seconds, the hint arrows.
#include <cmath>

#include "game/rules/CellManager.h"
#include "game/rules/GridBoard.h"
#include "game/rules/GridServices.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/LazyTransform2D.h"

namespace Vorn {

namespace {

constexpr float kHintDelay = 5.0f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;

}  // namespace

void CellManager::Draw(Graphics& g)
{
    if (!mLoadError.empty())
        return;
    const FloatPoint offset =
        mBoard.GetSlideOffset(FloatPoint(static_cast<float>(mOriginX), static_cast<float>(mOriginY)));
    // New cells start a row above the grid: they fall in from under the
    // board's top edge, so nothing of a cell shows above it.
    Graphics below(g);
    const Rect clip = g.GetClipRect();
    const int top = static_cast<int>((static_cast<float>(mOriginY) + offset.y) * mServices.GetUiScale());
    below.NarrowClipRect(clip.x - g.TranslatedX(0), top, clip.width, clip.y + clip.height - g.TranslatedY(top));
    ForEachCell([&](Cell* cell) { cell->Draw(below, offset); });
    // Selection marks lie over all cells.
    ForEachCell([&](Cell* cell) { cell->DrawSelection(g, offset); });
    for (Cell* cell : mLeavingCells)
        cell->Draw(g, offset);
    DrawFreeCells(g, offset);
    if (mHintTimer > kHintDelay)
        DrawHint(g, offset);
}

void CellManager::DrawFreeCells(Graphics& g, FloatPoint offset)
{
    Image* image = mServices.GetImage("IMAGE_CELL_EMPTY");
    if (image == nullptr)
        return;
    const float scale = mServices.GetUiScale();
    for (const FreeCell& hole : mFreeCells) {
        if (!IsInside(hole.col, hole.row))
            continue;
        const float inset = hole.col > 0 ? 1.0f : 0.0f;
        const float left = static_cast<float>(hole.col * mCellSize + mOriginX) + offset.x + inset;
        const float top = static_cast<float>(hole.row * mCellSize + mOriginY) + offset.y;
        const float width = static_cast<float>(mCellSize - 1) - inset;
        const float height = static_cast<float>(mCellSize - 1);
        g.DrawImageStretched(image, static_cast<int>(left * scale), static_cast<int>(top * scale),
                             static_cast<int>(width * scale), static_cast<int>(height * scale));
    }
}

// Two arrows on both sides of the hinted pair's midpoint, pointing at each
// other and sliding along the pair's axis. The slide advances per drawn
// frame; it is drawing only and touches no game state.
void CellManager::DrawHint(Graphics& g, FloatPoint offset)
{
    const CellPair& pair = mOxygenHintMove.IsSet() ? mOxygenHintMove : mHintMove;
    if (!pair.IsSet())
        return;
    const FloatPoint a = pair.first->GetCenter();
    const FloatPoint b = pair.second->GetCenter();
    const float halfX = (b.x - a.x) / 2;
    const float halfY = (b.y - a.y) / 2;
    const float midX = a.x + halfX;
    const float midY = a.y + halfY;
    const float length = std::sqrt(halfX * halfX + halfY * halfY);
    const float ux = length > 0 ? halfX / length : 0;
    const float uy = length > 0 ? halfY / length : 0;
    const float perpX = -uy * 12;
    const float perpY = ux * 12;
    mHintWobble += mWobbleDirection * 0.2f;
    if (mHintWobble > 5)
        mWobbleDirection = -1;
    else if (mHintWobble < -5)
        mWobbleDirection = 1;
    const float wobX = ux * mHintWobble;
    const float wobY = uy * mHintWobble;

    Image* arrow = mServices.GetImage("IMAGE_HELPER");
    if (arrow == nullptr)
        return;
    const float scale = mServices.GetUiScale();
    const float firstAngle = std::fabs(halfY) > 5 ? kHalfPi : 0.0f;
    const struct {
        float x, y, angle;
    } arrows[] = {
        {midX + perpX - wobX, midY + perpY - wobY, firstAngle},
        {midX - perpX + wobX, midY - perpY + wobY, firstAngle + kPi},
    };
    for (const auto& arrowAt : arrows) {
        LazyTransform2D transform;
        transform.RotateRadians(arrowAt.angle);
        if (scale != 1)
            transform.Scale(scale, scale);
        g.DrawImageTransformedFloat(arrow, transform, (arrowAt.x + offset.x) * scale, (arrowAt.y + offset.y) * scale);
    }
}

}  // namespace Vorn
