#pragma once
// A player for pairs levels through the window's input: it knows where the
// cards lie and turns two of one kind at a time, then clicks on through the
// win caption, the end comics, the found picture and the name change. Called
// once per update.
#include "game/boards/CPairBoard.h"
#include "platform/HeadlessHost.h"
#include "tests/game/BotHand.h"

namespace Vorn {
class PairCard;
}  // namespace Vorn

namespace VornTest {

class PairsBot {
public:
    PairsBot(Vorn::GameApp& app, Vorn::Plat::HeadlessHost& host) : mApp(app), mHand(host) {}

    // The turns alone: a pair every pairInterval updates while the level
    // plays.
    void PlayTurn();
    // The whole level: the turns, the dialogs and the way out after the win.
    void Step();
    // Turns the next two cards of one kind; false when no kind has two left.
    bool ClickNextPair(Vorn::CPairBoard& board);
    void ClickCard(const Vorn::PairCard& card);
    // The name change runs as the board is painted: frames are needed then.
    bool WantsFrames() const;

    // The second card of a pair is up 43 updates after the click.
    int pairInterval = 50;

private:
    Vorn::CPairBoard* Board() const;

    Vorn::GameApp& mApp;
    BotHand mHand;
    int mSinceTurn = 0;
    int mIdle = 0;
};

}  // namespace VornTest
