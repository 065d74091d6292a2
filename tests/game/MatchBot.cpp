#include "tests/game/MatchBot.h"

#include "game/app/GameApp.h"
#include "game/app/UIScale.h"
#include "game/rules/CellManager.h"
#include "game/screens/ComicsScene.h"
#include "game/screens/GameDialog.h"
#include "game/screens/GameDialogId.h"
#include "widgets/DialogButton.h"

using namespace Vorn;
using Vorn::Plat::MouseButton;
using Vorn::Plat::ScriptedInput;

namespace VornTest {

namespace {

constexpr uint8_t kSpace = 32;

}  // namespace

void MatchBot::Click(float windowX, float windowY)
{
    const int x = static_cast<int>(windowX);
    const int y = static_cast<int>(windowY);
    mHost.Inject(ScriptedInput::Move(x, y));
    mHost.Inject(ScriptedInput::Press(MouseButton::Left, x, y));
    mHost.Inject(ScriptedInput::Release(MouseButton::Left, x, y));
}

void MatchBot::ClickCell(const Cell* cell)
{
    const FloatPoint centre = cell->GetCenter();
    const float s = GetUIScale();
    Click(centre.x * s, centre.y * s);
}

bool MatchBot::FindMove(CSimpleBoard& board, const std::string& kind, Cell*& a, Cell*& b)
{
    CellManager* cells = board.GetCellManager();
    return cells->FindMoveHorizontal(a, b, kind) || cells->FindMoveVertical(a, b, kind);
}

bool MatchBot::PlayMove(CSimpleBoard& board)
{
    Cell* a = nullptr;
    Cell* b = nullptr;
    bool found = false;
    if (mAim == Aim::Goals) {
        if (board.mOxygen < 0.5f * static_cast<float>(board.mMaxOxygen))
            found = FindMove(board, "oxygen", a, b);
        for (const auto& goal : board.mPlayerGoals) {
            if (!found && board.IsPlayerGoalOpen(goal.first))
                found = FindMove(board, goal.first, a, b);
        }
        if (!found)
            found = FindMove(board, "oxygen", a, b);
        if (!found)
            found = FindMove(board, "any", a, b);
    } else {
        // Kept alive long enough for the opponent to finish first.
        if (board.mOxygen < 0.5f * static_cast<float>(board.mMaxOxygen))
            found = FindMove(board, "oxygen", a, b);
        std::vector<std::string> kinds;
        board.GetCellManager()->ListKinds(kinds);
        for (const std::string& kind : kinds) {
            if (!found && board.mPlayerGoals.count(kind) == 0 && kind != "oxygen")
                found = FindMove(board, kind, a, b);
        }
    }
    if (!found)
        return false;
    ClickCell(a);
    ClickCell(b);
    ++mMoves;
    return true;
}

void MatchBot::Step()
{
    auto* board = dynamic_cast<CSimpleBoard*>(mApp.GetBoard());
    if (board == nullptr || board->parent == nullptr)
        return;
    if (++mIdle < 5)
        return;
    // Bubbles, the lose, no-moves and statistics dialogs close with OK.
    for (int id : {DialogIdHelp, DialogIdNoTurns, DialogIdStats, DialogIdLose}) {
        auto* dialog = dynamic_cast<GameDialog*>(mApp.FindDialog(id));
        if (dialog == nullptr || (id == DialogIdLose && !dismissLoss))
            continue;
        DialogButton* ok = dialog->OkButton();
        if (ok != nullptr && ok->shown) {
            const Point at = ok->GetScreenPos();
            Click(static_cast<float>(at.x + ok->width / 2), static_cast<float>(at.y + ok->height / 2));
        } else {
            mHost.Inject(ScriptedInput::KeyDown(kSpace));
            mHost.Inject(ScriptedInput::KeyUp(kSpace));
        }
        mIdle = -60;
        return;
    }
    if (mApp.FindDialog(DialogIdLose) != nullptr)
        return;
    if (board->mPictureStory || board->mComics || board->mState == CSimpleBoard::StateWon ||
        board->mState == CSimpleBoard::StateFoundPicture) {
        Click(512 * GetUIScale(), 700 * GetUIScale());
        mIdle = -20;
        return;
    }
    CellManager* cells = board->GetCellManager();
    if (board->mState != CSimpleBoard::StatePlay || board->IsPaused() || board->mSlideDistance != 0 ||
        !cells->IsPlayerTurn() || !cells->AllCellsAtRest() || cells->GetPhase() != GridPhase::Waiting)
        return;
    if (mIdle < mWait)
        return;
    if (PlayMove(*board))
        mIdle = 0;
}

}  // namespace VornTest
