#pragma once
// A player for match levels that acts only through the window's input, as a
// person would: it clicks two cells to swap them, clicks through the story
// and comics, answers help bubbles (the guided first move by clicking its
// cell), the lose dialog and the statistics dialog. Called once per update.
#include <string>

#include "game/boards/CSimpleBoard.h"
#include "platform/HeadlessHost.h"
#include "tests/game/BotHand.h"

namespace VornTest {

class MatchBot {
public:
    enum class Aim {
        Goals,      // swaps of its open goal kinds first, oxygen when short
        AvoidGoals  // swaps of any kind but its goals (plays to lose)
    };

    MatchBot(Vorn::GameApp& app, Vorn::Plat::HeadlessHost& host, Aim aim, int waitBetweenMoves)
        : mApp(app), mHand(host), mAim(aim), mWait(waitBetweenMoves)
    {
    }

    // One look at the game; at most one action an update.
    void Step();
    int MovesMade() const { return mMoves; }
    // Whether a lost level's dialog is dismissed (the level restarts or leaves).
    bool dismissLoss = true;

private:
    void ClickCell(const Vorn::Cell* cell);
    bool PlayMove(Vorn::CSimpleBoard& board);
    bool FindMove(Vorn::CSimpleBoard& board, const std::string& kind, Vorn::Cell*& a, Vorn::Cell*& b);
    // A swap that helps the target down: a line beneath it in its column,
    // else the lowest line near its column.
    static bool FindMoveBelow(Vorn::CellManager& cells, const Vorn::Cell& target, Vorn::Cell*& a, Vorn::Cell*& b);

    Vorn::GameApp& mApp;
    BotHand mHand;
    Aim mAim;
    int mWait;
    int mIdle = 0;
    int mMoves = 0;
};

}  // namespace VornTest
