#include "tests/game/FlowStandIns.h"

#include "game/screens/ScreenFader.h"

using namespace Vorn;

namespace VornTest {

namespace {

constexpr int kKeyEscape = 27;

}  // namespace

void StandInBoard::Paint(Graphics&)
{
    // The dialogs' transitions and the fader go over it as over a board.
    DeferOverlay(0);
}

void StandInBoard::Leave()
{
    // A board with no parent has nothing to close, so later clicks or keys do nothing.
    if (parent == nullptr)
        return;
    CloseBoard();
    mApp.GoToMainMenu();
}

void StandInBoard::PointerUp(int px, int py, ClickCode code)
{
    Widget::PointerUp(px, py, code);
    if (code == 1)
        Leave();
}

void StandInBoard::KeyPressed(int)
{
    Leave();
}

std::string StandInMap::FirstLevel() const
{
    return mPlace == Place::LevelMap ? "data/configs/level_0.xml" : "data/configs/competition/1.xml";
}

void StandInMap::Dismiss()
{
    if (parent != nullptr)
        parent->DetachChild(this);
    // Deletion goes through the application because this handler is still running on the map.
    mApp.DeferDelete(this);
}

void StandInMap::PointerUp(int px, int py, ClickCode code)
{
    Widget::PointerUp(px, py, code);
    if (code != 1 || parent == nullptr)
        return;
    Dismiss();
    mApp.StartLevel(FirstLevel(), true);
}

void StandInMap::KeyPressed(int code)
{
    if (code != kKeyEscape || parent == nullptr) {
        Widget::KeyPressed(code);
        return;
    }
    Dismiss();
    mApp.GoToMainMenu();
}

}  // namespace VornTest
