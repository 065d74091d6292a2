#pragma once
// A player for picture-puzzle levels through the window's input: it picks up
// each loose piece where its picture shows, carries it to its place and puts
// it down, then clicks on through the win, the chests, the end story and the
// credits. Called once per update.
#include "game/boards/CPuzzleBoard.h"
#include "graphics/Point.h"
#include "platform/HeadlessHost.h"
#include "tests/game/BotHand.h"

namespace Vorn {
class PuzzlePiece;
class PuzzleSet;
}  // namespace Vorn

namespace VornTest {

class PuzzleBot {
public:
    PuzzleBot(Vorn::GameApp& app, Vorn::Plat::HeadlessHost& host) : mApp(app), mHand(host) {}

    // A design point where the piece is the topmost loose one seen and the
    // window shows it, as near its middle as can be found.
    static Vorn::FloatPoint Grip(const Vorn::PuzzleSet& set, const Vorn::PuzzlePiece& piece);
    // Where the pointer puts the piece held at grip down on its place.
    static Vorn::FloatPoint PlaceFor(const Vorn::PuzzlePiece& piece, Vorn::FloatPoint grip);

    void Step();
    bool CreditsSeen() const { return mCreditsSeen; }

    // Updates the credits roll before a click ends them.
    int creditsWatched = 300;

private:
    Vorn::GameApp& mApp;
    BotHand mHand;
    Vorn::FloatPoint mDropAt;
    int mIdle = 0;
    int mCreditsTime = 0;
    bool mCreditsSeen = false;
};

}  // namespace VornTest
