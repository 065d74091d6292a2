/*
 * Builds the new-profile dialog: a name field that accepts any character, plus OK and Cancel
 * buttons. Each text change goes through AcceptText, which disables OK for an empty name or one a
 * profile already has. Enter or OK copies the name. OnClosed adds the profile and refreshes the
 * profile list, only after closing with OK. Focus is forced back onto the field every tick.
 */
#include "game/screens/CCreateUserDialog.h"

#include "game/app/GameApp.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/screens/ProfileDialogs.h"
#include "graphics/Graphics.h"
#include "widgets/DialogButton.h"
#include "widgets/EditWidget.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

constexpr int kNameFieldId = 1;
constexpr int kKeyEnter = 13;

// A profile name takes every character the player types (spaces, digits,
// punctuation), as it takes every pasted one; the field still keeps control
// characters out. The whole name counts as one word for word moves.
class ProfileNameField : public EditWidget {
public:
    using EditWidget::EditWidget;
    bool IsWordChar(char16_t) override { return true; }
};

}  // namespace

CCreateUserDialog::CCreateUserDialog(GameApp& app, Image* background)
    : GameDialog(app, background, DialogIdCreateUser, ProfileQuestionOptions(TipWidth::Plus20, true))
{
    mTextFont = app.GetScaledFont("FONT_TEXT_MAIN_MENU_SMALL");
    DialogButton* cancel = AddCancelButton(true);
    DialogButton* ok = AddOkButton(true);
    // OK starts disabled; the AcceptText call below decides it from the suggested name.
    ok->SetDisabled(true);
    UserManager* users = app.GetUserManager();
    // The first profile must be made.
    cancel->SetDisabled(users == nullptr || users->GetUserCount() == 0);
    AddTip(cancel, cancel->buttonImage, 1161, 40, 55);
    AddTip(ok, ok->buttonImage, 1160, 40, 55);

    auto edit = std::make_unique<ProfileNameField>(kNameFieldId, this);
    edit->SetTextFont(mTextFont, nullptr);
    edit->maxChars = kMaxNameLength;
    edit->ReplaceText(app.GetText(1097), true);
    mEdit = edit.get();
    AddChild(std::move(edit));
    // Checks the suggested name now, so OK is enabled only when no profile already has it.
    AcceptText(kNameFieldId, mEdit->text);
    cancel->SetShown(false);
    ok->SetShown(false);
    mEdit->SetShown(false);
}

CCreateUserDialog::~CCreateUserDialog() = default;

void CCreateUserDialog::LayOutChildren()
{
    GameDialog::LayOutChildren();
    const float s = GetUIScale();
    // The field is 40 design pixels narrower than the dialog and starts 30 in, so its right edge
    // is 10 from the dialog's.
    mEdit->SetBounds(mEdit->x, mEdit->y, static_cast<int>(width - 40 * s), static_cast<int>(25 * s));
    SetChildOffset(mEdit, static_cast<int>(30 * s), static_cast<int>(87 * s));
}

void CCreateUserDialog::OnAttached(WidgetManager* mgr)
{
    GameDialog::OnAttached(mgr);
    mgr->FocusWidget(mEdit);
    // All of the suggested name selected: typing replaces it.
    mEdit->hilite = 0;
}

void CCreateUserDialog::Tick()
{
    GameDialog::Tick();
    // Typing always goes to the name field, wherever the player clicked.
    if (manager != nullptr && !mEdit->hasFocus)
        manager->FocusWidget(mEdit);
}

void CCreateUserDialog::Paint(Graphics& g)
{
    GameDialog::Paint(g);
    // While opening or closing, the dialog draws its own transition across the whole window.
    if (!IsFullyOpen())
        PaintOwnTransition(*this, g, mApp.mWidth, mApp.mHeight);
}

void CCreateUserDialog::DrawFace(Graphics& g)
{
    const float s = GetUIScale();
    g.SetColor(Color(0, 0, 0));
    DrawCentredLine(g, mTextFont, mApp.GetText(1099), width, static_cast<int>(170 * s));
    // The warning line shows only while the typed name matches an existing profile.
    if (mNameExists)
        DrawCentredLine(g, mTextFont, mApp.GetText(1098), width, static_cast<int>(200 * s));
}

void CCreateUserDialog::Released(int buttonId)
{
    // Ignored once closing has begun, so a second press cannot overwrite the chosen name.
    if (mClosing)
        return;
    if (buttonId == kGameDialogOk)
        mChosenName = mEdit->text;
    GameDialog::Released(buttonId);
}

bool CCreateUserDialog::AcceptKey(int id, int code)
{
    // Enter acts as OK only while OK is enabled; the method returns true for every key.
    if (id == kNameFieldId && code == kKeyEnter && OkButton() != nullptr && !OkButton()->disabled)
        Released(kGameDialogOk);
    return true;
}

bool CCreateUserDialog::AcceptText(int id, const std::u16string& text)
{
    if (id != kNameFieldId)
        return true;
    DialogButton* ok = OkButton();
    // An empty name disables OK but leaves mNameExists, and with it the warning, as it was.
    if (text.empty()) {
        ok->SetDisabled(true);
        return true;
    }
    UserManager* users = mApp.GetUserManager();
    // A match both disables OK and makes DrawFace show the warning line.
    mNameExists = users != nullptr && users->FindUser(text) != nullptr;
    ok->SetDisabled(mNameExists);
    return true;
}

void CCreateUserDialog::OnClosed()
{
    // Nothing happens after Cancel or with an empty name. AddUser needs a user manager, but the
    // list is refreshed either way.
    if (!mOkChosen || mChosenName.empty())
        return;
    if (UserManager* users = mApp.GetUserManager())
        users->AddUser(mChosenName);
    RefreshProfileList(mApp);
}

}  // namespace Vorn
