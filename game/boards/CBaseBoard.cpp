#include "game/boards/CBaseBoard.h"

#include "game/app/GameApp.h"
#include "game/app/SoundPlayer.h"
#include "game/screens/ScreenFader.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

CBaseBoard::CBaseBoard(GameApp& app, const std::string& levelPath) : mApp(app), mLevelPath(levelPath) {}

CBaseBoard::~CBaseBoard()
{
    mApp.BoardClosed(this);
}

void CBaseBoard::SetBounds(int nx, int ny, int nw, int nh)
{
    Widget::SetBounds(nx, ny, nw, nh);
    ScreenFader::Instance()->Reset();
}

void CBaseBoard::HoverEntered(int)
{
    SoundPlayer::Instance()->Play("SOUND_OVER_BUTTON", 0);
}

void CBaseBoard::CloseBoard()
{
    if (parent != nullptr)
        parent->DetachChild(this);
    mApp.BoardClosed(this);
    mApp.DeferDelete(this);
}

void CBaseBoard::SetPaused(bool paused)
{
    mPaused = paused;
}

void CBaseBoard::SetCarryOverMessage(float time, float scores, const std::u16string& medal)
{
    mCarryOverTime = time;
    mCarryOverScores = scores;
    mCarryOverMedal = medal;
}

}  // namespace Vorn
