/*
 * Helpers shared by the profile question dialogs: their two-button frame options, a painter for
 * their transition, one centred text line, and a refresh of the open profile list.
 */
#include "game/screens/ProfileDialogs.h"

#include "game/app/GameApp.h"
#include "game/screens/CUserManagerDialog.h"
#include "game/screens/GameDialogId.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"

namespace Vorn {

GameDialog::FrameOptions ProfileQuestionOptions(GameDialog::TipWidth tipWidth, bool snapshotOnClose)
{
    GameDialog::FrameOptions options;
    options.layout = GameDialog::ButtonLayout::TwoButtons;
    options.choices = GameDialog::ChoiceForm::TwoButtons;
    options.keys = GameDialog::KeyRule::None;
    options.tipWidth = tipWidth;
    options.snapshotOnClose = snapshotOnClose;
    options.pausesWhenInactive = true;
    options.alwaysDirty = true;
    options.noTipOnDisabled = true;
    return options;
}

void PaintOwnTransition(GameDialog& dialog, Graphics& g, int clipWidth, int clipHeight)
{
    g.PushState();
    // Translation is zeroed so the transition is drawn from the window's corner. PushState and
    // PopState restore the caller's translation and clip afterwards.
    g.translateX = 0;
    g.translateY = 0;
    g.SetClipRect(0, 0, clipWidth, clipHeight);
    dialog.DrawTransition(g);
    g.PopState();
}

void DrawCentredLine(Graphics& g, Font* font, const std::u16string& text, int width, int y)
{
    // With no font, the width counts as 0, so the text starts at the centre.
    const int w = font ? font->StringWidth(text) : 0;
    g.SetFont(font);
    g.DrawString(text, width / 2 - w / 2, y);
}

void RefreshProfileList(GameApp& app)
{
    // Does nothing when no dialog with the user-manager id is open or when that dialog is of
    // another type.
    if (auto* list = dynamic_cast<CUserManagerDialog*>(app.FindDialog(DialogIdUserManager)))
        list->RefreshList();
}

}  // namespace Vorn
