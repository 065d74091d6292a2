/*
 * Builds the yes-or-no question to leave the level, drawn on the exit dialog picture. OK and
 * Cancel use the dialog's text font and each has its tip, and DrawFace centres text 1050
 * horizontally, 20 design pixels below the middle. On close, OK closes the board if there is one
 * and goes to the competition or level map by the board's flag. Cancel unpauses the board, and a
 * close with neither choice leaves it paused.
 */
#include "game/screens/CExitDialog.h"

#include "game/app/GameApp.h"
#include "game/services/UIScale.h"
#include "game/boards/CBaseBoard.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "widgets/DialogButton.h"

namespace Vorn {

GameDialog::FrameOptions YesNoDialogOptions()
{
    GameDialog::FrameOptions options;
    options.layout = GameDialog::ButtonLayout::TwoButtons;
    options.choices = GameDialog::ChoiceForm::TwoButtons;
    options.keys = GameDialog::KeyRule::SpaceCancels;
    options.tipWidth = GameDialog::TipWidth::Plus20;
    return options;
}

CExitDialog::CExitDialog(GameApp& app)
    : GameDialog(app, app.GetResourceImage("IMAGE_EXIT_DIALOG", true), DialogIdExit, YesNoDialogOptions())
{
    AddOkButton()->SetLabelFont(mTextFont);
    AddCancelButton()->SetLabelFont(mTextFont);
    AddTip(OkButton(), OkButton()->buttonImage, 1111, 20, 35);
    AddTip(CancelButton(), CancelButton()->buttonImage, 1110, 35, 50);
}

CExitDialog::~CExitDialog() = default;

void CExitDialog::DrawFace(Graphics& g)
{
    const float s = GetUIScale();
    const std::u16string text = mApp.GetText(1050);
    // With no font the width counts as 0, so the text starts at the centre.
    const int textWidth = mTextFont ? mTextFont->StringWidth(text) : 0;
    g.SetFont(mTextFont);
    g.SetColor(Color(0, 0, 0));
    g.DrawString(text, (width - textWidth) / 2, static_cast<int>(height / 2 + 20 * s));
}

void CExitDialog::OnClosed()
{
    CBaseBoard* board = mApp.GetBoard();
    if (mOkChosen) {
        if (board != nullptr)
            board->CloseBoard();
        if (mCompetition)
            mApp.GoToCompetition();
        else
            mApp.GoToSelectLevel();
    } else if (mCancelChosen && board != nullptr) {
        board->SetPaused(false);
    }
}

}  // namespace Vorn
