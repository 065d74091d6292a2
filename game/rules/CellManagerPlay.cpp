// Shots, the computer opponent's turn and the player's pointer input.
#include <cstdio>

#include "util/MersenneRandom.h"
#include "game/services/SoundPlayer.h"
#include "game/rules/CellManager.h"
#include "game/rules/GridBoard.h"
#include "game/rules/GridServices.h"

namespace Vorn {

namespace {

// Turns pointer presses and drags into selections, swaps, pops, coin collections and shots, and
// runs the computer opponent's turn. AiTurn picks either a shot or a swap for an ordered list of
// target kind names. StepOpponentMove then, on each call, animates the cursor and highlights or
// shakes the chosen cells until the think timer reaches mThinkTime. After that it carries out the
// choice. The player's swaps, pops and shots, like that step, record whose move it was in
// mLastMoveByAi and set mPhase to Settle. GetShotTargets serves the player's shots and the
// opponent's alike.
constexpr int kAiCursorFrames = 36;
// A press and a drag further than this (design pixels, |dx| + |dy|) swaps.
constexpr int kDragDistance = 10;

void PlaySound(const char* id) { SoundPlayer::Instance()->Play(id, 0); }

}  // namespace

std::vector<Cell*> CellManager::GetShotTargets(float x, float y, int shotType) const
{
    std::vector<Cell*> targets;
    Cell* hit = CellAt(x, y);
    if (hit == nullptr)
        return targets;
    const int col = hit->GetCol();
    const int row = hit->GetRow();
    // A null from GetCell or an inert cell adds nothing, so a shot can yield fewer targets than
    // its pattern, or none.
    auto take = [&](int c, int r) {
        Cell* cell = GetCell(c, r);
        if (cell != nullptr && !cell->Config().IsInert())
            targets.push_back(cell);
    };
    switch (shotType) {
    case ShotType_One:
        take(col, row);
        break;
    case ShotType_Three:
        take(col, row);
        take(col - 1, row);
        take(col + 1, row);
        break;
    // The whole row of the hit cell, whatever column was hit.
    case ShotType_Row:
        for (int c = 0; c < mColumns; ++c)
            take(c, row);
        break;
    // The 3x3 block centred on the hit cell: up to nine targets.
    case ShotType_Block:
        for (int c = col - 1; c <= col + 1; ++c) {
            for (int r = row - 1; r <= row + 1; ++r)
                take(c, r);
        }
        break;
    // An unknown shot type, like a miss, yields an empty list.
    default:
        break;
    }
    return targets;
}

// The player's shot fires only on a grid at rest waiting for a move; at any
// other time the press is refused and the charge kept.
void CellManager::FirePlayerShot(Point point)
{
    if (mPhase != GridPhase::Waiting || !AllCellsAtRest())
        return;
    mLastMoveByAi = false;
    mShotPreview = GetShotTargets(static_cast<float>(point.x), static_cast<float>(point.y), mBoard.GetShotType());
    // Nothing to hit: no cells removed, and the shot type and charge stay as they were.
    if (mShotPreview.empty())
        return;
    RemoveCells(mShotPreview, true);
    mShotPreview.clear();
    mSelected = nullptr;
    mPhase = GridPhase::Settle;
    // Resetting the type makes the next press an ordinary selection again.
    mBoard.SetShotType(ShotType_None);
    PlaySound("SOUND_SHOOT");
    mBoard.ClearPlayerShootCharge();
}

void CellManager::AiTurn()
{
    mServices.SetCursorImage(mServices.GetCachedImage("images/cursors/ai_turn.png"));
    // With -1 no frame matches, so the next ShowAiCursor always sets an animation image.
    mAiCursorShown = -1;
    mAiMove.Clear();
    mAiThinkTimer = 0;
    mAiShoots = false;

    std::vector<std::string> targets;
    const float oxygen = mBoard.GetOpponentOxygen();
    bool shot = false;
    // A shot is taken on a draw above 70. While shooting, oxygen is a target only below 10; for
    // swaps it is below 50.
    if (mBoard.CanOpponentShoot() && RandomBelow(100) > 70) {
        shot = true;
        if (oxygen < 10)
            targets.push_back("oxygen");
    } else if (oxygen < 50) {
        targets.push_back("oxygen");
    }
    // The draw is made on every turn, shot or not, so the sequence of draws
    // depends only on the game.
    const bool aimAtGoals = mSeeCoeff >= static_cast<float>(RandomBelow(100));
    // Targets run oxygen, then open goals, then "any"; e.g. oxygen 30, no shot and a goal draw
    // gives {"oxygen", goals..., "any"}.
    if (aimAtGoals || shot)
        mBoard.GetOpenOpponentGoals(targets);
    targets.push_back("any");

    // The first target with a cell is shot at, even if its pattern yields no targets. If no target
    // yields a cell, the swap search below runs instead.
    if (shot) {
        for (const std::string& target : targets) {
            const Cell* cell = FindCell(target);
            if (cell == nullptr)
                continue;
            const FloatPoint centre = cell->GetCenter();
            mAiShot = GetShotTargets(centre.x, centre.y, mBoard.GetOpponentShotType());
            mAiShoots = true;
            return;
        }
    }
    for (const std::string& target : targets) {
        CellPair move;
        // The four-in-line search is tried first, with a fresh draw against mSeeFourCoeff for each
        // target.
        if (mSeeFourCoeff >= static_cast<float>(RandomBelow(100))) {
            if (FindMoveFourHorizontal(move.first, move.second, target) ||
                FindMoveFourVertical(move.first, move.second, target)) {
                mAiMove = move;
                return;
            }
        }
        if (FindMoveHorizontal(move.first, move.second, target) || FindMoveVertical(move.first, move.second, target)) {
            mAiMove = move;
            return;
        }
    }
}

void CellManager::StepOpponentMove()
{
    AdvanceAiCursor();
    // At 0.01 per call, a mThinkTime of 1.0 takes about 100 calls before the turn acts.
    mAiThinkTimer += 0.01f;
    if (mAiMove.first != nullptr)
        mAiMove.first->Highlight();
    if (mAiShoots) {
        for (Cell* cell : mAiShot)
            cell->Shake();
    }
    if (mAiThinkTimer < mThinkTime)
        return;
    mLastMoveByAi = true;
    if (mAiShoots) {
        if (!mAiShot.empty()) {
            RemoveCells(mAiShot, true);
            mAiShot.clear();
            PlaySound("SOUND_SHOOT");
            mBoard.ClearOpponentShootCharge();
        }
    } else if (mAiMove.IsSet()) {
        Swap(mAiMove.first, mAiMove.second, 200);
    }
    // A shot records no swapped pair.
    mLastSwap = mAiShoots ? CellPair() : mAiMove;
    mAiMove.Clear();
    mPhase = GridPhase::Settle;
}

void CellManager::AdvanceAiCursor()
{
    mAiCursorFrame += 0.1f;
    if (mAiCursorFrame >= kAiCursorFrames)
        mAiCursorFrame = 0;
    ShowAiCursor();
}

void CellManager::ShowAiCursor()
{
    const int frame = static_cast<int>(mAiCursorFrame);
    // The cursor image is only replaced when the whole frame number changes, about every ten
    // steps.
    if (frame == mAiCursorShown)
        return;
    mAiCursorShown = frame;
    char name[32];
    std::snprintf(name, sizeof name, "image_ai_cursor_%i", frame);
    mServices.SetCursorImage(mServices.GetCachedImage(name));
}

void CellManager::ShowPointer()
{
    mAiCursorShown = -1;
    mServices.SetCursorImage(mServices.GetCachedImage("images/cursors/pointer.png"));
}

void CellManager::PlayerSwap(Cell* a, Cell* b)
{
    mLastSwap.first = a;
    mLastSwap.second = b;
    mLastMoveByAi = false;
    Swap(a, b, 500);
    mSelected = nullptr;
    mPhase = GridPhase::Settle;
    mMoveMade = true;
}

void CellManager::OnMouseDown(int x, int y, int clickCode)
{
    if (!mLoadError.empty() || mAiTurn)
        return;
    // Codes -1 and 3 drop the selection; only codes 1 and 2 go further.
    if (clickCode == -1 || clickCode == 3) {
        mSelected = nullptr;
        return;
    }
    if (clickCode != 1 && clickCode != 2)
        return;
    const Point p = DesignPoint(x, y);
    const float px = static_cast<float>(p.x);
    const float py = static_cast<float>(p.y);
    const int shotType = mBoard.GetShotType();
    // During a cascade coins and birth-coin cells still answer at once.
    if (!AllCellsAtRest() && shotType == ShotType_None) {
        if (Cell* cell = CellAt(px, py)) {
            if (cell->Config().timed)
                cell->Collect();
            else if (cell->Config().birthCoins > 0)
                cell->Pop();
        }
    }
    // The drag origin is recorded on every accepted press, even one that selects nothing.
    mDragging = true;
    mDragStart = p;
    if (shotType != ShotType_None) {
        FirePlayerShot(p);
        return;
    }
    Cell* cell = CellAt(px, py);
    // Stones and locked cells can be neither selected nor pressed.
    if (cell == nullptr || cell->Config().stone || cell->Config().locked)
        return;
    // Pressing a timed cell drops the selection, so the branch below collects it instead of
    // swapping.
    if (cell->Config().timed)
        mSelected = nullptr;
    auto pop = [&]() {
        cell->Pop();
        mLastMoveByAi = false;
        mPhase = GridPhase::Settle;
        mMoveMade = true;
    };
    // With a selection, a neighbour is swapped with it; any other cell becomes the new selection
    // and pops if it has birth coins.
    if (mSelected != nullptr) {
        if (cell->IsNeighbour(*mSelected)) {
            PlayerSwap(mSelected, cell);
            return;
        }
        mSelected = cell;
        PlaySound("SOUND_SELECTION");
        if (cell->Config().birthCoins > 0)
            pop();
        return;
    }
    if (cell->Config().birthCoins > 0)
        pop();
    else if (cell->Config().timed)
        cell->Collect();
    else {
        mSelected = cell;
        PlaySound("SOUND_SELECTION");
    }
}

void CellManager::OnMouseDrag(int x, int y)
{
    // The opponent's turn ignores drags as it ignores presses.
    if (!mLoadError.empty() || mAiTurn || !mDragging || mSelected == nullptr)
        return;
    const Point p = DesignPoint(x, y);
    const int dx = p.x - mDragStart.x;
    const int dy = p.y - mDragStart.y;
    const int adx = dx < 0 ? -dx : dx;
    const int ady = dy < 0 ? -dy : dy;
    // Distance is |dx| + |dy|: dx = 8, dy = 3 gives 11, enough to swap.
    if (adx + ady < kDragDistance)
        return;
    const FloatPoint centre = mSelected->GetCenter();
    const float size = static_cast<float>(mCellSize);
    Cell* partner = nullptr;
    // One axis must exceed three times the other: dx = 12, dy = 3 picks the horizontal neighbour;
    // dx = 6, dy = 4 picks none.
    if (3 * ady < adx)
        partner = CellAt(centre.x + (dx <= 0 ? -size : size), centre.y);
    else if (3 * adx < ady)
        partner = CellAt(centre.x, centre.y + (dy <= 0 ? -size : size));
    if (partner == nullptr || partner->Config().locked || partner->Config().stone)
        return;
    PlayerSwap(mSelected, partner);
}

void CellManager::OnMouseUp(int x, int y, int clickCode)
{
    (void)x;
    (void)y;
    // Only a release of code 1 ends the drag; the position is not used.
    if (clickCode == 1)
        mDragging = false;
}

}  // namespace Vorn
