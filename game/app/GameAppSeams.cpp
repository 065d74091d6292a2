// The pieces of the game that later work adds, each made here by kind, so
// that the flow reaches them through the calls it will always make. A piece
// that does not exist yet answers null (its caller then shows nothing) or is
// a stand-in screen that says so.
#include "game/app/GameApp.h"
#include "game/boards/NotBuiltBoard.h"
#include "game/screens/CCloseAppDialog.h"
#include "game/screens/CCompetitionScreen.h"
#include "game/screens/CCreateUserDialog.h"
#include "game/screens/CDeleteUserDialog.h"
#include "game/screens/COptionsDialog.h"
#include "game/screens/CSelectLevelScreen.h"
#include "game/screens/CUserManagerDialog.h"
#include "widgets/Dialog.h"

namespace Vorn {

// Dialog 9, opened when the window is closed during play. Without it the
// close goes ahead.
Dialog* GameApp::MakeCloseAppDialog()
{
    return new CCloseAppDialog(*this);
}

// Dialog 6, from the main menu's options button ("IMAGE_SETTINGS_BACK").
Dialog* GameApp::MakeOptionsDialog()
{
    Image* background = GetResourceImage("IMAGE_SETTINGS_BACK", true);
    return background ? new COptionsDialog(*this, background) : nullptr;
}

void GameApp::OptionsScreenModeChanged(Dialog* options)
{
    if (auto* dialog = dynamic_cast<COptionsDialog*>(options))
        dialog->SyncFullScreenCheckbox();
}

// Dialog 3, the profile list, from the main menu's profile plate.
Dialog* GameApp::MakeUserManagerDialog(Image* background)
{
    return new CUserManagerDialog(*this, background);
}

// Dialog 4, from the main menu while there is no profile, and from dialog 3.
Dialog* GameApp::MakeCreateUserDialog(Image* background)
{
    return new CCreateUserDialog(*this, background);
}

// Dialog 5, from dialog 3.
Dialog* GameApp::MakeDeleteUserDialog(const std::u16string& name, Image* background)
{
    return new CDeleteUserDialog(*this, name, background);
}

Widget* GameApp::MakeSelectLevelScreen()
{
    return new CSelectLevelScreen(*this);
}

Widget* GameApp::MakeCompetitionScreen()
{
    return new CCompetitionScreen(*this);
}

// CSimpleBoard (1), CPairBoard (2), CPuzzleBoard (3).
CBaseBoard* GameApp::MakeBoard(LevelKind kind, const std::string& levelPath)
{
    return new NotBuiltBoard(*this, kind, levelPath);
}

}  // namespace Vorn
