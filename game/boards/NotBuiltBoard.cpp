/*
 * Paints a notice naming the level's kind and path and saying its board is not built, and
 * invalidates on every tick so it keeps redrawing. A key press or a pointer release with code 1
 * leaves: when the board still has a parent it is closed first and the application goes to the
 * main menu.
 */
#include "game/boards/NotBuiltBoard.h"

#include "game/screens/NotBuiltNotice.h"
#include "graphics/Graphics.h"

namespace Vorn {

namespace {

// Every kind but pairs and puzzle is named a match level.
const char16_t* KindName(LevelKind kind)
{
    switch (kind) {
    case LevelKindPairs:
        return u"pairs level";
    case LevelKindPuzzle:
        return u"picture-puzzle level";
    case LevelKindMatch:
    default:
        return u"match level";
    }
}

}  // namespace

NotBuiltBoard::NotBuiltBoard(GameApp& app, LevelKind kind, const std::string& levelPath)
    : CBaseBoard(app, levelPath), mKind(kind)
{
}

void NotBuiltBoard::Tick()
{
    Widget::Tick();
    Invalidate();
}

void NotBuiltBoard::Paint(Graphics& g)
{
    DrawNotBuiltNotice(g, mApp, width, height,
                       {std::u16string(KindName(mKind)) + u" " + std::u16string(mLevelPath.begin(), mLevelPath.end()),
                        u"The board of this kind of level is not built yet.", u"Click to return to the main menu."});
    DeferOverlay(0);
}

void NotBuiltBoard::PaintOverlay(Graphics& g)
{
    // The dialogs' transitions over the board, then the fader.
    CBaseBoard::PaintOverlay(g);
}

void NotBuiltBoard::Leave()
{
    if (parent == nullptr)
        return;
    CloseBoard();
    mApp.GoToMainMenu();
}

void NotBuiltBoard::PointerUp(int px, int py, ClickCode code)
{
    Widget::PointerUp(px, py, code);
    if (code == 1)
        Leave();
}

void NotBuiltBoard::KeyPressed(int)
{
    Leave();
}

}  // namespace Vorn
