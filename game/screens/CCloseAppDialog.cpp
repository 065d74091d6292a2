/*
 * Builds the quit confirmation: OK and Cancel buttons with tips, and a question whose text depends
 * on whether progress is reported as saved. After the dialog closes with OK, it shuts the
 * application down.
 */
#include "game/screens/CCloseAppDialog.h"

#include "game/app/GameApp.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/screens/CExitDialog.h"
#include "game/screens/GameDialogId.h"
#include "graphics/Graphics.h"
#include "widgets/DialogButton.h"

namespace Vorn {

CCloseAppDialog::CCloseAppDialog(GameApp& app)
    : GameDialog(app, app.GetResourceImage("IMAGE_EXIT_DIALOG", true), DialogIdCloseApp, YesNoDialogOptions())
{
    AddOkButton()->SetLabelFont(mTextFont);
    AddCancelButton()->SetLabelFont(mTextFont);
    AddTip(OkButton(), OkButton()->buttonImage, 1052, 20, 35);
    AddTip(CancelButton(), CancelButton()->buttonImage, 1053, 35, 50);
}

CCloseAppDialog::~CCloseAppDialog() = default;

void CCloseAppDialog::DrawTransition(Graphics& g)
{
    // Over a dialog of the level it needs no zoom: open at once, or gone at once.
    for (int id : {DialogIdHelp, DialogIdLose, DialogIdExit, DialogIdStats, DialogIdNoTurns}) {
        // Pushing mTimer past mDuration makes the base transition treat the zoom as finished,
        // whichever way the dialog is going.
        if (mApp.FindDialog(id) != nullptr)
            mTimer = mDuration + 1;
    }
    GameDialog::DrawTransition(g);
}

void CCloseAppDialog::DrawFace(Graphics& g)
{
    const float s = GetUIScale();
    // The question says the progress is saved only while saving works.
    const UserManager* users = mApp.GetUserManager();
    // Text 1054 is shown only when a user manager exists and reports progress not saved.
    // Otherwise, including when there is no user manager, 1051 is shown.
    const int question = users != nullptr && !users->ProgressSaved() ? 1054 : 1051;
    g.SetFont(mTextFont);
    g.SetColor(Color(0, 0, 0));
    g.DrawWrappedTextAt(mApp.GetText(question), static_cast<int>(25 * s), static_cast<int>(125 * s),
                        static_cast<int>(width - 50 * s), -1, -1);
}

void CCloseAppDialog::OnClosed()
{
    // Shutdown waits until the dialog has finished closing, and happens only when OK was chosen.
    if (mOkChosen)
        mApp.Shutdown();
}

}  // namespace Vorn
