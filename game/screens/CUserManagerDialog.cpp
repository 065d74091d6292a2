/*
 * Builds the profile dialog from four buttons, a name list and its scrollbar. Each child is owned
 * through AddChild, while raw pointers to it are kept for layout and events. LayOutChildren places
 * every child from design coordinates times the UI scale. Each attach refills the list from the
 * user manager, and Released acts on the selected line. While a create or delete dialog opened
 * from here is up, the dialog runs a reduced tick.
 */
#include "game/screens/CUserManagerDialog.h"

#include <algorithm>

#include "display/DDImage.h"
#include "game/app/GameApp.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/screens/CScrollbarWidget.h"
#include "widgets/DialogButton.h"
#include "widgets/ListWidget.h"

namespace Vorn {

namespace {

constexpr int kKeepBelow = 4;  // lines above the selected one when scrolled to it

GameDialog::FrameOptions ListOptions()
{
    GameDialog::FrameOptions options;
    options.layout = GameDialog::ButtonLayout::Own;
    options.choices = GameDialog::ChoiceForm::Own;
    options.keys = GameDialog::KeyRule::EscapeCancels;
    options.tipWidth = GameDialog::TipWidth::Plus20;
    options.snapshotOnClose = true;
    options.alwaysDirty = true;
    return options;
}

// Truncates toward zero rather than rounding: at scale 1.5 a design offset of 35 gives 52.5,
// stored as 52.
int Scaled(float value)
{
    return static_cast<int>(value);
}

}  // namespace

CUserManagerDialog::CUserManagerDialog(GameApp& app, Image* background)
    : GameDialog(app, background, DialogIdUserManager, ListOptions())
{
    mTextFont = app.GetScaledFont("FONT_TEXT_MAIN_MENU_SMALL");
    handCursorOnHover = false;
    // AddChild takes over each unique_ptr, so only non-owning pointers are kept; 1090 to 1092 are
    // the text numbers of the labels.
    mSelect = AddLabelledButton(kSelect, 1090);
    mDeleteButton = AddLabelledButton(kDelete, 1091);
    mCreate = AddLabelledButton(kCreate, 1092);

    auto cancel = std::make_unique<DialogButton>(nullptr, kCancel, this);
    cancel->buttonImage = app.GetResourceImage("IMAGE_DIALOG_BUTTON_CANCEL", true);
    cancel->overImage = app.GetResourceImage("IMAGE_DIALOG_BUTTON_CANCEL_OVER", true);
    cancel->downImage = app.GetResourceImage("IMAGE_DIALOG_BUTTON_CANCEL_CLICKED", true);
    cancel->handCursorOnHover = false;
    mCancelButton = cancel.get();
    AddChild(std::move(cancel));
    AddTip(mCancelButton, mCancelButton->buttonImage, 1140, 40, 55);

    auto list = std::make_unique<ListWidget>(1, app.GetScaledFont("FONT_TEXT_MAIN_MENU"), this);
    list->drawOutline = false;
    list->justification = 1;
    list->selectImage = app.GetResourceImage("IMAGE_PROFILES_SELECTION_LINE", true);
    list->selectImageScale = GetUIScale();
    // A line is as tall as the selection bar's picture: the bar stands clear
    // of the lines beside it, and the name in the middle of it.
    if (list->selectImage != nullptr)
        list->itemHeight = Scaled(static_cast<float>(list->selectImage->GetHeight()) * GetUIScale());
    mList = list.get();
    AddChild(std::move(list));

    auto bar = std::make_unique<CScrollbarWidget>(1, this, app.GetResourceImage("IMAGE_SLIDER_THUMB_PROFILES", true));
    mScrollbar = bar.get();
    AddChild(std::move(bar));
    // Told before the list is laid out, so that it hears the page size.
    mList->scrollbar = mScrollbar;
}

CUserManagerDialog::~CUserManagerDialog() = default;

// Every labelled button shares the profile button images and mTextFont, so mTextFont must be
// loaded before the first call; palette entry 0 is black and entry 1 blue.
ButtonWidget* CUserManagerDialog::AddLabelledButton(int id, int textNumber)
{
    auto button = std::make_unique<ButtonWidget>(id, this);
    button->buttonImage = mApp.GetResourceImage("IMAGE_PROFILES_BUTTON", true);
    button->overImage = mApp.GetResourceImage("IMAGE_PROFILES_BUTTON_OVER", true);
    button->downImage = mApp.GetResourceImage("IMAGE_PROFILES_BUTTON_CLICKED", true);
    button->label = mApp.GetText(textNumber);
    button->SetLabelFont(mTextFont);
    button->SetPaletteEntry(0, Color(0, 0, 0));
    button->SetPaletteEntry(1, Color(0, 50, 255));
    button->handCursorOnHover = false;
    ButtonWidget* raw = button.get();
    AddChild(std::move(button));
    return raw;
}

ButtonWidget* CUserManagerDialog::Button(int buttonId) const
{
    switch (buttonId) {
    case kSelect:
        return mSelect;
    case kDelete:
        return mDeleteButton;
    case kCreate:
        return mCreate;
    case kCancel:
        return mCancelButton;
    default:
        return nullptr;
    }
}

void CUserManagerDialog::LayOutChildren()
{
    const float s = GetUIScale();
    auto place = [this](Widget* child, int dx, int dy, int w, int h) {
        child->SetBounds(child->x, child->y, w, h);
        SetChildOffset(child, dx, dy);
    };
    auto imageSize = [s](ButtonWidget* b, int& w, int& h) {
        w = b->buttonImage ? Scaled(b->buttonImage->GetWidth() * s) : 0;
        h = b->buttonImage ? Scaled(b->buttonImage->GetHeight() * s) : 0;
    };
    int w = 0;
    int h = 0;
    const std::pair<ButtonWidget*, float> rows[] = {{mSelect, 304}, {mCreate, 347}, {mDeleteButton, 389}};
    // The three buttons are centred across the dialog at design heights 304, 347 and 389; width
    // 800 and a 200-pixel image at scale 1 give x 300.
    for (const auto& [button, top] : rows) {
        imageSize(button, w, h);
        place(button, width / 2 - w / 2, Scaled(top * s), w, h);
    }
    imageSize(mCancelButton, w, h);
    place(mCancelButton, Scaled(width - 45 * s), 5, w, h);
    place(mList, Scaled(35 * s), Scaled(70 * s), Scaled(width - 90 * s), Scaled(196 * s));
    // The scrollbar is as wide as its thumb and starts 3 scaled pixels above the list.
    place(mScrollbar, Scaled(width - 56 * s), Scaled(67 * s), mScrollbar->ThumbLength(), Scaled(218 * s));
}

// The base attach runs first, then the scrollbar link is made again before the list is refilled,
// so each attach shows the profiles as they are now.
void CUserManagerDialog::OnAttached(WidgetManager* mgr)
{
    GameDialog::OnAttached(mgr);
    mList->scrollbar = mScrollbar;
    RefreshList();
}

void CUserManagerDialog::RefreshList()
{
    mList->ClearLines();
    UserManager* users = mApp.GetUserManager();
    if (users == nullptr)
        return;
    for (int i = 0; i < users->GetUserCount(); ++i)
        mList->AppendLine(users->GetUser(i).mName, true);
    const int index = mList->FindLine(users->GetActiveUserName());
    mList->SelectLine(index);
    // Scrolls so that up to kKeepBelow lines stand above the active one: index 9 scrolls to 5,
    // index 2 to 0, and a negative index also to 0.
    mScrollbar->SetPos(std::max(index - kKeepBelow, 0));
}

void CUserManagerDialog::Tick()
{
    // While the create or delete dialog is up, this one's tip stands still.
    if (!mClosing && mTimer >= mDuration &&
        (mApp.FindDialog(DialogIdCreateUser) != nullptr || mApp.FindDialog(DialogIdDeleteUser) != nullptr)) {
        // Runs only while the dialog is not closing and its opening timer is spent;
        // GameDialog::Tick is skipped, yet the dialog is redrawn and its timer still advances by
        // one update's 0.01.
        Widget::Tick();
        Invalidate();
        mTimer += 0.01f;
        return;
    }
    GameDialog::Tick();
}

void CUserManagerDialog::TickOpen()
{
    // The FindDialog check keeps an already open create dialog from being opened again on every
    // later update while there are still no profiles.
    if (mTimer < mDuration)
        return;
    UserManager* users = mApp.GetUserManager();
    if (users != nullptr && users->GetUserCount() == 0 && mApp.FindDialog(DialogIdCreateUser) == nullptr)
        mApp.ShowCreateUserDialog();
}

void CUserManagerDialog::PointerDrag(int, int) {}

void CUserManagerDialog::Released(int buttonId)
{
    PlayClick();
    // With a negative or out-of-range selection, Select only closes and Delete opens nothing.
    const int line = mList->selected;
    const bool hasLine = line >= 0 && line < mList->LineCount();
    switch (buttonId) {
    case kSelect:
        if (hasLine) {
            if (UserManager* users = mApp.GetUserManager())
                users->SetActiveUser(mList->LineText(line), true);
        }
        StartClosing();
        break;
    case kCreate:
        mApp.ShowCreateUserDialog();
        // Create and Delete leave this dialog open and render its snapshot again, even when Delete
        // opened nothing.
        RenderSnapshot();
        break;
    case kDelete:
        if (hasLine)
            mApp.ShowDeleteUserDialog(mList->LineText(line));
        RenderSnapshot();
        break;
    case kCancel:
        mCancelChosen = true;
        StartClosing();
        break;
    default:
        break;
    }
}

void CUserManagerDialog::ItemClicked(int, int line, int clickCount)
{
    // Only a single click selects; a double click changes nothing here.
    if (clickCount == 1)
        mList->SelectLine(line);
}

void CUserManagerDialog::ScrollMoved(int id, double value)
{
    if (id == mScrollbar->id)
        mList->ScrollMoved(id, value);
}

void CUserManagerDialog::RenderSnapshot()
{
    // Drawn like the images the game loads itself: 32 bits, no palette.
    if (DDImage* snapshot = Snapshot()) {
        snapshot->SetTextureFlags(snapshot->GetTextureFlags() | 8);
        snapshot->SetPaletteWanted(false);
    }
    GameDialog::RenderSnapshot();
}

}  // namespace Vorn
