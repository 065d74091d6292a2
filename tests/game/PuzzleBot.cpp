/*
 * Drives a puzzle level through BotHand, one Step per update. During play it picks up the first
 * loose piece at the point Grip finds, moves it by PlaceFor's offset and drops it on the next
 * Step, keeping the drop point in mDropAt between calls. Outside play it answers dialogs, watches
 * the credits and clicks on.
 */
#include "tests/game/PuzzleBot.h"

#include <cmath>

#include <gtest/gtest.h>

#include "game/app/GameApp.h"
#include "game/boards/PuzzlePiece.h"
#include "game/boards/PuzzleSet.h"
#include "graphics/MemoryImage.h"
#include "widgets/ButtonWidget.h"
#include "tests/game/BoardTestAccess.h"

using namespace Vorn;

namespace VornTest {

FloatPoint PuzzleBot::Grip(const PuzzleSet& set, const PuzzlePiece& piece)
{
    // True only if the piece is hit and no loose piece later in the set's list also covers the
    // point.
    const auto onTop = [&set, &piece](float x, float y) {
        if (!piece.HitTest(x, y))
            return false;
        bool above = false;
        for (const auto& other : set.GetPieces()) {
            if (above && !other->IsPlaced() && other->HitTest(x, y))
                return false;
            above = above || other.get() == &piece;
        }
        return true;
    };
    const float cx = piece.GetX() + piece.GetImage()->GetWidth() / 2.0f;
    const float cy = piece.GetY() + piece.GetImage()->GetHeight() / 2.0f;
    // Scans growing squares around the floored centre, with a radius of up to 59, so the first
    // point found lies near the middle.
    for (int r = 0; r < 60; ++r) {
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                const float x = std::floor(cx) + dx + 0.0f, y = std::floor(cy) + dy + 0.0f;
                const float bx = static_cast<float>(BotHand::Design(BotHand::Window(x)));
                const float by = static_cast<float>(BotHand::Design(BotHand::Window(y)));
                // Requiring the diagonal neighbour too, and coordinates of at least 2, keeps a
                // margin around the click.
                if (bx >= 2 && by >= 2 && onTop(bx, by) && onTop(bx + 1, by + 1))
                    return FloatPoint(bx, by);
            }
        }
    }
    ADD_FAILURE() << "no grip on the piece";
    return FloatPoint(cx, cy);
}

FloatPoint PuzzleBot::PlaceFor(const PuzzlePiece& piece, FloatPoint grip)
{
    // A piece at (100,50) whose place is (300,80), gripped at (110,60), is dropped with the
    // pointer at (310,90).
    return FloatPoint(grip.x + piece.GetRightX() - piece.GetX(), grip.y + piece.GetRightY() - piece.GetY());
}

void PuzzleBot::Step()
{
    auto* board = dynamic_cast<CPuzzleBoard*>(mApp.GetBoard());
    // Nothing runs until mIdle reaches 5, so the resets to -60 and -20 below wait 65 and 25 calls.
    if (board == nullptr || board->parent == nullptr || ++mIdle < 5)
        return;
    if (mHand.AnswerDialogs(mApp, true)) {
        mIdle = -60;
        return;
    }
    if (board->GetState() == CPuzzleBoard::StatePlay && !BoardState(*board).comics) {
        if (board->IsPaused())
            return;
        PuzzleSet& set = board->GetPieces();
        if (set.GetPieceInHand() != nullptr) {
            mHand.ClickDesign(mDropAt.x, mDropAt.y);
            return;
        }
        for (const auto& piece : set.GetPieces()) {
            if (piece->IsPlaced())
                continue;
            const FloatPoint grip = Grip(set, *piece);
            mDropAt = PlaceFor(*piece, grip);
            mHand.ClickDesign(grip.x, grip.y);
            mHand.MoveDesign(mDropAt.x, mDropAt.y);
            return;
        }
        return;
    }
    if (board->GetCredits() != nullptr) {
        mCreditsSeen = true;
        // Clicks on only after creditsWatched Steps with credits present.
        if (++mCreditsTime < creditsWatched)
            return;
    }
    ButtonWidget* skip = board->GetSkipButton();
    if (board->GetPictureStory() != nullptr && skip != nullptr && skip->shown)
        mHand.ClickWidget(*skip);
    else
        mHand.ClickDesign(500, 600);
    mIdle = -20;
}

}  // namespace VornTest
