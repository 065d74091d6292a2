/*
 * Asks to confirm deleting one profile. The constructor builds the question once from text 1094
 * with the name put in, then adds Cancel and OK with their tips and hides both. DrawFace centres
 * text 1093 and the question at design heights 140 and 160. Only a close after OK acts: it removes
 * the named profile through the user manager and refreshes the profile list.
 */
#include "game/screens/CDeleteUserDialog.h"

#include "game/app/GameApp.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/screens/ProfileDialogs.h"
#include "graphics/Graphics.h"
#include "widgets/DialogButton.h"

namespace Vorn {

std::u16string QuestionWithName(const std::u16string& question, const std::u16string& name)
{
    // Only the first "%s" is replaced: "Delete %s?" with "Ann" gives "Delete Ann?". A question
    // without "%s" comes back unchanged, and a "%s" typed inside the name stays as it is.
    std::u16string text = question;
    const size_t at = text.find(u"%s");
    if (at != std::u16string::npos)
        text.replace(at, 2, name);
    return text;
}

CDeleteUserDialog::CDeleteUserDialog(GameApp& app, const std::u16string& name, Image* background)
    : GameDialog(app, background, DialogIdDeleteUser, ProfileQuestionOptions(TipWidth::Plus20Scaled, false)),
      mName(name),
      mQuestion(QuestionWithName(app.GetText(1094), name))
{
    // The font as the profile list left it.
    mTextFont = app.GetResourceFont("FONT_TEXT_MAIN_MENU_SMALL");
    DialogButton* cancel = AddCancelButton();
    DialogButton* ok = AddOkButton();
    AddTip(cancel, cancel->buttonImage, 1151, 40, 55);
    AddTip(ok, ok->buttonImage, 1150, 40, 55);
    cancel->SetShown(false);
    ok->SetShown(false);
}

CDeleteUserDialog::~CDeleteUserDialog() = default;

void CDeleteUserDialog::Paint(Graphics& g)
{
    GameDialog::Paint(g);
    if (!IsFullyOpen()) {
        const float s = GetUIScale();
        PaintOwnTransition(*this, g, static_cast<int>(s * 1024), static_cast<int>(s * 768));
    }
}

void CDeleteUserDialog::DrawFace(Graphics& g)
{
    const float s = GetUIScale();
    g.SetColor(Color(0, 0, 0));
    DrawCentredLine(g, mTextFont, mApp.GetText(1093), width, static_cast<int>(140 * s));
    DrawCentredLine(g, mTextFont, mQuestion, width, static_cast<int>(160 * s));
}

void CDeleteUserDialog::OnClosed()
{
    if (!mOkChosen)
        return;
    if (UserManager* users = mApp.GetUserManager())
        users->DeleteUser(mName);
    RefreshProfileList(mApp);
}

}  // namespace Vorn
