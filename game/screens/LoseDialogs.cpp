/*
 * Builds the one-button message dialogs shown when a level is lost or when no move is left.
 * OkMessageDialog loads the lose-dialog image, adds an OK button with a tip, and takes its message
 * from the application's text table. SetMessage counts the wrapped lines once, and DrawFace draws
 * the same wrapped text centred vertically using that count. The two subclasses differ only in
 * their text number, tip width, a sound on opening, and what OnClosed does to the board when one
 * is open.
 */
#include "game/screens/LoseDialogs.h"

#include "game/app/GameApp.h"
#include "game/services/SoundPlayer.h"
#include "game/services/TextLayout.h"
#include "game/services/UIScale.h"
#include "game/boards/CBaseBoard.h"
#include "game/screens/GameDialogId.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "widgets/DialogButton.h"

namespace Vorn {

namespace {

GameDialog::FrameOptions MessageOptions(GameDialog::TipWidth tipWidth)
{
    GameDialog::FrameOptions options;
    options.layout = GameDialog::ButtonLayout::OneButton;
    options.choices = GameDialog::ChoiceForm::OneButton;
    options.keys = GameDialog::KeyRule::SpaceEscapeAccept;
    options.tipWidth = tipWidth;
    return options;
}

}  // namespace

OkMessageDialog::OkMessageDialog(GameApp& app, int id, const GameDialog::FrameOptions& options, int textNumber)
    : GameDialog(app, app.GetResourceImage("IMAGE_LOSE_DIALOG", true), id, options)
{
    DialogButton* ok = AddOkButton();
    ok->SetPaletteEntry(0, Color(0, 0, 0));
    ok->SetPaletteEntry(1, Color(0, 50, 255));
    handCursorOnHover = false;
    AddTip(ok, ok->buttonImage, 1130, 40, 55);
    SetMessage(app.GetText(textNumber));
}

int OkMessageDialog::LineStep() const
{
    return static_cast<int>(20 * GetUIScale());
}

void OkMessageDialog::SetMessage(const std::u16string& text)
{
    mMessage = text;
    const float s = GetUIScale();
    // The width must be the face width before measuring, because the wrap width below is derived
    // from it.
    width = FaceWidth();
    // With no Graphics, DrawTextInRect only lays the text out and returns its line count. It uses
    // the same x, line step and wrap width as DrawFace, so the count matches what is drawn.
    mMessageLineCount = DrawTextInRect(nullptr, mMessage, static_cast<int>(30 * s), 0, LineStep(),
                                       static_cast<int>(width - 65 * s), mTextFont);
}

int OkMessageDialog::MessageTop() const
{
    const int fontHeight = mTextFont ? mTextFont->GetHeight() : 0;
    // This centres the text block on the dialog. For example, height 300, font height 20, step 20
    // and 2 lines give 150 - (20 + 40) / 2 = 120.
    return height / 2 - (fontHeight + LineStep() * mMessageLineCount) / 2;
}

void OkMessageDialog::DrawFace(Graphics& g)
{
    const float s = GetUIScale();
    g.SetFont(mTextFont);
    g.SetColor(Color(0, 0, 0));
    DrawTextInRect(&g, mMessage, static_cast<int>(30 * s), MessageTop(), LineStep(), static_cast<int>(width - 65 * s),
                   mTextFont);
}

CLoseDialog::CLoseDialog(GameApp& app)
    : OkMessageDialog(app, DialogIdLose, MessageOptions(GameDialog::TipWidth::ScaledPlus20), 1030)
{
    SoundPlayer::Instance()->Play("SOUND_LEVEL_LOSE", 0);
}

void CLoseDialog::OnClosed()
{
    // When no board is open, closing does nothing.
    if (CBaseBoard* board = mApp.GetBoard())
        board->RestartLevel();
}

CNoTurnsDialog::CNoTurnsDialog(GameApp& app)
    : OkMessageDialog(app, DialogIdNoTurns, MessageOptions(GameDialog::TipWidth::Plus20), 1033)
{
}

void CNoTurnsDialog::OnClosed()
{
    if (CBaseBoard* board = mApp.GetBoard()) {
        board->ShuffleCells();
        board->SetPaused(false);
    }
}

}  // namespace Vorn
