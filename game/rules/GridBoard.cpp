/*
 * Out-of-line defaults of two board hooks: every removal is accepted, and vanish effects are
 * dropped.
 */
#include "game/rules/GridBoard.h"

namespace Vorn {

bool GridBoard::OnCellRemoved(Cell* cell, bool counts)
{
    (void)cell;
    (void)counts;
    return true;
}

void GridBoard::AddVanishEffect(Image* image, float x, float y, const Rect& sourceRect)
{
    (void)image;
    (void)x;
    (void)y;
    (void)sourceRect;
}

}  // namespace Vorn
