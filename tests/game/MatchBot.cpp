/*
 * Picks and makes one action per call for the match-level bot. Step gates on the board's state and
 * an update counter, PlayMove chooses a swap by the bot's aim, FindMove and FindMoveBelow search
 * the cell manager for the two cells, and ClickCell clicks them in turn. mIdle is shared between
 * these steps: it counts calls since the last action, is set negative to hold off after dialogs
 * and story clicks, and is reset to zero after a move. mMoves counts both coin clicks and swaps.
 */
#include "tests/game/MatchBot.h"

#include <algorithm>
#include <cstdlib>

#include "game/app/GameApp.h"
#include "game/rules/Cell.h"
#include "game/rules/CellManager.h"
#include "game/screens/ComicsScene.h"
#include "game/screens/GameDialogId.h"
#include "tests/game/BoardTestAccess.h"

using namespace Vorn;

namespace VornTest {

void MatchBot::ClickCell(const Cell* cell)
{
    const FloatPoint centre = cell->GetCenter();
    mHand.ClickDesign(centre.x, centre.y);
}

bool MatchBot::FindMove(CSimpleBoard& board, const std::string& kind, Cell*& a, Cell*& b)
{
    CellManager* cells = board.GetCellManager();
    // Horizontal swaps are tried first; the vertical search runs only when it finds none.
    return cells->FindMoveHorizontal(a, b, kind) || cells->FindMoveVertical(a, b, kind);
}

bool MatchBot::FindMoveBelow(CellManager& cells, const Cell& target, Cell*& a, Cell*& b)
{
    const Point at = target.GetGridPos();
    // The kind each place shows with the two places swapped; -1 for none.
    Point swapped[2] = {Point(-1, -1), Point(-1, -1)};
    // Reads a place as if the two swapped places had traded cells, so a swap is scored without
    // touching the grid; missing and inert cells read -1, and worth returns 0 at once for a -1
    // kind.
    const auto kindAt = [&](int col, int row) {
        Point p(col, row);
        if (p == swapped[0])
            p = swapped[1];
        else if (p == swapped[1])
            p = swapped[0];
        const Cell* cell = cells.IsInside(p.x, p.y) ? cells.GetCell(p.x, p.y) : nullptr;
        return cell == nullptr || cell->Config().IsInert() ? -1 : cell->Config().nameNumber;
    };
    // The worth of the line of three or more through (col, row), if any:
    // places cleared beneath the target in its column are worth most, then
    // places low on the grid near its column (only lines down there change
    // the cells that could line up beneath it).
    const auto worth = [&](int col, int row) {
        const int kind = kindAt(col, row);
        int best = 0;
        if (kind < 0)
            return best;
        for (const Point step : {Point(1, 0), Point(0, 1)}) {
            int from = 0, to = 0;
            // Example: a swap that puts kind 2 at (3,5) beside kind 2 at (2,5) and (4,5) gives
            // from 1 and to 1, a horizontal line of 3.
            while (kindAt(col - step.x * (from + 1), row - step.y * (from + 1)) == kind)
                ++from;
            while (kindAt(col + step.x * (to + 1), row + step.y * (to + 1)) == kind)
                ++to;
            if (from + to + 1 < 3)
                continue;
            // With the target at (4,2), a line cell at (4,6) scores 2006, and one at (6,5) scores
            // 100 + 50 - 6 = 144; far from the column a score can fall to 0 or below, and it then
            // counts as nothing.
            for (int k = -from; k <= to; ++k) {
                const int c = col + step.x * k, r = row + step.y * k;
                if (c == at.x && r > at.y)
                    best = std::max(best, 2000 + r);
                else
                    best = std::max(best, 100 + 10 * r - 3 * std::abs(c - at.x));
            }
        }
        return best;
    };
    const auto movable = [&](int col, int row) {
        const Cell* cell = cells.IsInside(col, row) ? cells.GetCell(col, row) : nullptr;
        return cell != nullptr && !cell->Config().stone && !cell->Config().locked;
    };
    int best = 0;
    for (int row = 0; row < cells.GetRows(); ++row) {
        for (int col = 0; col < cells.GetColumns(); ++col) {
            for (const Point step : {Point(1, 0), Point(0, 1)}) {
                const Point other(col + step.x, row + step.y);
                // Only right and down neighbours are paired, so each adjacent pair is tried once;
                // places off the grid, stone or locked are skipped.
                if (!movable(col, row) || !movable(other.x, other.y))
                    continue;
                swapped[0] = Point(col, row);
                swapped[1] = other;
                int value = std::max(worth(col, row), worth(other.x, other.y));
                // The target itself swapped one place down.
                if (value > 0 && swapped[0] == at && step.y == 1)
                    value = 3000;
                swapped[0] = swapped[1] = Point(-1, -1);
                // The strict comparison keeps the first of equal scores, in row order with the
                // horizontal pair before the vertical one.
                if (value > best) {
                    best = value;
                    a = cells.GetCell(col, row);
                    b = cells.GetCell(other.x, other.y);
                }
            }
        }
    }
    // When no swap makes a line of positive worth, a and b are left as they were passed in.
    return best > 0;
}

bool MatchBot::PlayMove(CSimpleBoard& board)
{
    Cell* a = nullptr;
    Cell* b = nullptr;
    bool found = false;
    if (mAim == Aim::Goals) {
        // Coins are collected with a click, and a puffer that carries coins
        // lets them out at one.
        CellManager* cells = board.GetCellManager();
        if (board.IsPlayerGoalOpen("coin")) {
            // A coin click stands for a whole move: it is counted and no swap follows.
            Cell* coin = cells->FindCell("coin");
            if (coin == nullptr)
                coin = cells->FindCell("birth_coin");
            if (coin != nullptr) {
                ClickCell(coin);
                ++mMoves;
                return true;
            }
        }
        // Under half the maximum oxygen, an oxygen swap comes before any goal.
        if (BoardState(board).oxygen < 0.5f * static_cast<float>(BoardState(board).maxOxygen))
            found = FindMove(board, "oxygen", a, b);
        for (const auto& goal : BoardState(board).playerGoals) {
            // The first goal that yields a swap wins; later goals are skipped once found is set.
            if (found || !board.IsPlayerGoalOpen(goal.first))
                continue;
            found = FindMove(board, goal.first, a, b);
            // A kind that does not match (pearls) is brought down by clearing
            // the places beneath it.
            const Cell* part = found ? nullptr : cells->FindCell(goal.first);
            if (part != nullptr && part->Config().collectPart)
                found = FindMoveBelow(*cells, *part, a, b);
        }
        if (!found)
            found = FindMove(board, "oxygen", a, b);
        if (!found)
            found = FindMove(board, "any", a, b);
    } else {
        // Kept alive long enough for the opponent to finish first.
        if (BoardState(board).oxygen < 0.5f * static_cast<float>(BoardState(board).maxOxygen))
            found = FindMove(board, "oxygen", a, b);
        std::vector<std::string> kinds;
        board.GetCellManager()->ListKinds(kinds);
        for (const std::string& kind : kinds) {
            // Goal kinds and oxygen are never chosen here, and the first listed kind with a swap
            // is taken.
            if (!found && BoardState(board).playerGoals.count(kind) == 0 && kind != "oxygen")
                found = FindMove(board, kind, a, b);
        }
    }
    if (!found)
        return false;
    // Clicking the two cells one after the other swaps them.
    ClickCell(a);
    ClickCell(b);
    ++mMoves;
    return true;
}

void MatchBot::Step()
{
    auto* board = dynamic_cast<CSimpleBoard*>(mApp.GetBoard());
    // Only a board that is attached to a parent is played.
    if (board == nullptr || board->parent == nullptr)
        return;
    // mIdle counts every call, including those spent waiting on the board's state below, so at
    // least five calls pass between actions.
    if (++mIdle < 5)
        return;
    if (mHand.AnswerDialogs(mApp, dismissLoss)) {
        // Setting mIdle to -60 holds off the next action for 65 calls while the dialog closes.
        mIdle = -60;
        return;
    }
    // A lose dialog that is left up (dismissLoss false) stops the bot from acting.
    if (mApp.FindDialog(DialogIdLose) != nullptr)
        return;
    if (BoardState(*board).pictureStory || BoardState(*board).comics || board->GetState() == CSimpleBoard::StateWon ||
        board->GetState() == CSimpleBoard::StateFoundPicture) {
        // Story, comics, the won caption and the found picture go on at a click at (512, 700).
        mHand.ClickDesign(512, 700);
        mIdle = -20;
        return;
    }
    CellManager* cells = board->GetCellManager();
    // A swap is made only in play, unpaused, with no slide, on the player's turn, with every cell
    // at rest and the grid waiting.
    if (board->GetState() != CSimpleBoard::StatePlay || board->IsPaused() || BoardState(*board).slideDistance != 0 ||
        !cells->IsPlayerTurn() || !cells->AllCellsAtRest() || cells->GetPhase() != GridPhase::Waiting)
        return;
    // mWait counts calls since the last move, so moves are at least mWait calls apart.
    if (mIdle < mWait)
        return;
    // A failed search leaves mIdle counting, so the next call tries again.
    if (PlayMove(*board))
        mIdle = 0;
}

}  // namespace VornTest
