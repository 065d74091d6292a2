/*
 * Plays a pairs level through simulated clicks. Step is called once per update: after an idle wait
 * it answers dialogs, plays a turn while the level plays, or clicks a fixed point to get past
 * comics, the win and the found picture. PlayTurn gates on board state and pairInterval before
 * ClickNextPair turns two cards of one name. mIdle and mSinceTurn carry the waits between calls.
 */
#include "tests/game/PairsBot.h"

#include <map>
#include <string>

#include "game/app/GameApp.h"
#include "game/boards/PairCard.h"
#include "game/boards/PairCellManager.h"
#include "game/screens/ComicsScene.h"
#include "tests/game/BoardTestAccess.h"

using namespace Vorn;

namespace VornTest {

CPairBoard* PairsBot::Board() const
{
    auto* board = dynamic_cast<CPairBoard*>(mApp.GetBoard());
    // A board with no parent counts as none, so every caller stops.
    return board != nullptr && board->parent != nullptr ? board : nullptr;
}

void PairsBot::ClickCard(const PairCard& card)
{
    const FloatPoint centre = card.GetCenter();
    mHand.ClickDesign(centre.x, centre.y);
}

bool PairsBot::ClickNextPair(CPairBoard& board)
{
    PairCellManager* grid = board.GetGrid();
    std::map<std::string, const PairCard*> seen;
    for (int c = 0; c < grid->GetWidth(); ++c) {
        for (int r = 0; r < grid->GetHeight(); ++r) {
            const PairCard* card = grid->GetCard(c, r);
            if (card == nullptr)
                continue;
            // The first card of each name is kept; the next of that name completes the pair in
            // column-then-row scan order.
            const auto it = seen.find(card->GetKind().name);
            if (it == seen.end()) {
                seen.emplace(card->GetKind().name, card);
                continue;
            }
            ClickCard(*it->second);
            ClickCard(*card);
            return true;
        }
    }
    return false;
}

void PairsBot::PlayTurn()
{
    CPairBoard* board = Board();
    if (board == nullptr || board->GetState() != CPairBoard::StatePlay || board->IsPaused() ||
        BoardState(*board).slideDistance != 0 || BoardState(*board).comics)
        return;
    // Reset only after a pair is clicked, so with none left the counter keeps rising.
    if (++mSinceTurn < pairInterval)
        return;
    if (ClickNextPair(*board))
        mSinceTurn = 0;
}

bool PairsBot::WantsFrames() const
{
    const CPairBoard* board = Board();
    return board != nullptr && board->GetState() == CPairBoard::StateNameChange;
}

void PairsBot::Step()
{
    CPairBoard* board = Board();
    // A negative mIdle delays the bot: from -60 the 65th call acts, from -20 the 25th.
    if (board == nullptr || ++mIdle < 5)
        return;
    if (mHand.AnswerDialogs(mApp, true)) {
        mIdle = -60;
        return;
    }
    switch (board->GetState()) {
    case CPairBoard::StatePlay:
        if (!BoardState(*board).comics) {
            PlayTurn();
            return;
        }
        // Comics during play are clicked away like the end screens.
        [[fallthrough]];
    case CPairBoard::StateEndComics:
    case CPairBoard::StateWon:
    case CPairBoard::StateFoundPicture:
        mHand.ClickDesign(500, 700);
        mIdle = -20;
        return;
    case CPairBoard::StateNameChange:
        // A click goes on once the new names have shown.
        if (BoardState(*board).nameChangeTime > 0) {
            mHand.ClickDesign(500, 700);
            mIdle = -20;
        }
        return;
    default:
        return;
    }
}

}  // namespace VornTest
