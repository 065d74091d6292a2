// The help bubbles of the board base: timed help from the level file,
// waiting help about kinds of cells (each once per profile), and the guided
// first move, whose steps the help dialogs start as they close.

#include "util/StringUtils.h"
#include "game/app/GameApp.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/services/XmlNode.h"
#include "game/boards/CBaseBoard.h"
#include "game/rules/Cell.h"
#include "game/rules/CellManager.h"
#include "game/rules/LevelNumbers.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/HelpDialog.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

// A queued step shows half a second later with the default wait of 5.0.
constexpr float kStepLevelTime = 4.5f;

// Builds the per-profile flag that marks a kind's help as seen, such as "oxygen" giving
// "oxygen_help_flag". LoadDynamicHelp queues an entry only while this flag reads -1, and
// TryShowQueuedHelp sets it to 1 when the bubble is shown.
std::string HelpFlagName(const std::string& kindName)
{
    return kindName + "_help_flag";
}

}  // namespace

void CBaseBoard::LoadDynamicHelp()
{
    // The level plays without it: new kinds come without their help.
    const char* const path = "data/cellHelp.xml";
    std::string problem;
    // On failure the loader's reason arrives in problem and is passed on in the debug message.
    const std::unique_ptr<XmlNode> root = LoadXmlTree(path, problem);
    if (!root) {
        mApp.DebugOutput(std::string("The cell help file ") + path + " " + problem +
                         "; new kinds of cells come without their help.\n");
        return;
    }
    UserManager* users = mApp.GetUserManager();
    // Only DynamicHelp children are read. A missing attribute leaves that field empty, and an
    // entry without cellName gets the flag "_help_flag".
    for (unsigned int i = 0; i < root->GetChildCount(); ++i) {
        const XmlNode* child = root->GetChild(static_cast<int>(i));
        if (child->GetName() != "DynamicHelp")
            continue;
        DynamicHelpEntry entry;
        if (const XmlAttribute* text = child->FindAttribute("text"))
            entry.text = mApp.GetText(LevelInt(NarrowToWide(text->value)));
        if (const XmlAttribute* image = child->FindAttribute("image"))
            entry.image = image->value;
        if (const XmlAttribute* name = child->FindAttribute("cellName"))
            entry.name = name->value;
        // Without a user manager no flags can be read, so every entry is queued.
        if (users == nullptr || users->GetFlag(HelpFlagName(entry.name)) == -1)
            mHelpQueue.push_back(entry);
    }
}

// Pauses the board and sets the arrow cursor, then centres the dialog at the image's size times
// the UI scale, or at 300 by 130 without an image. For example, at scale 1.5 a 200 by 100 image
// gives a 300 by 150 dialog.
CHelpDialog* CBaseBoard::ShowHelpDialog(Image* image, const std::u16string& text,
                                        const std::vector<BackdropItem>& backgroundObjects)
{
    SetPaused(true);
    mApp.VornAppBase::SetCursorImage(CursorKind::Arrow, mApp.GetCachedImage("images/cursors/pointer.png"));
    mApp.SetCursorKind(CursorKind::Arrow);
    auto* dialog = new CHelpDialog(mApp, image, text);
    dialog->SetBackgroundObjects(backgroundObjects);
    const float s = GetUIScale();
    const int w = image ? static_cast<int>(image->GetWidth() * s) : 300;
    const int h = image ? static_cast<int>(image->GetHeight() * s) : 130;
    dialog->SetBounds(width / 2 - w / 2, height / 2 - h / 2, w, h);
    mApp.AddDialogAs(DialogIdHelp, dialog);
    mApp.mWidgetManager->FocusWidget(dialog);
    return dialog;
}

void CBaseBoard::DropPendingHelp()
{
    // Only help that has not yet shown is dropped. A dialog already open stays.
    mHelpDialogs.clear();
    mHelpQueue.clear();
}

// ------------------------------------------------------------ each update

void CBaseBoard::UpdateHelp()
{
    // Timed help is checked on every update. Queued help waits until the level time has passed
    // mDynamicHelpWait and the board is idle.
    ShowTimedHelp();
    if (mHelpQueue.empty() || !(mDynamicHelpWait < mLevelTime) || !IsBoardIdle())
        return;
    // At most one queued entry is shown per update. An entry whose cell is not on the board stays
    // in place and is tried again later.
    for (auto it = mHelpQueue.begin(); it != mHelpQueue.end();) {
        // Copied: showing the entry may change the queue.
        const DynamicHelpEntry entry = *it;
        if (entry.name == "sample_move" || entry.name == "sample_move_step_2") {
            // The guided move needs a grid and, for its second step, the
            // cells its first step found; without them it is dropped.
            if (GetCellManager() == nullptr ||
                (entry.name == "sample_move_step_2" && (mSampleMoveFirst == nullptr || mSampleMoveSecond == nullptr))) {
                it = mHelpQueue.erase(it);
                continue;
            }
        }
        if (TryShowQueuedHelp(entry)) {
            mHelpQueue.erase(it);
            return;
        }
        ++it;
    }
}

bool CBaseBoard::ShowTimedHelp()
{
    // Shows the first due entry in list order. It returns straight after the erase, so the
    // invalidated iterator is never advanced.
    for (auto it = mHelpDialogs.begin(); it != mHelpDialogs.end(); ++it) {
        if (it->startTime > mLevelTime)
            continue;
        // The entry is copied because the erase destroys the element.
        const HelpDialogEntry entry = *it;
        mHelpDialogs.erase(it);
        CHelpDialog* dialog = ShowHelpDialog(mApp.GetCachedImage(entry.image), entry.text, entry.backgroundObjects);
        dialog->SetImageName(entry.image);
        dialog->AnchorAtPoint(entry.anchorX, entry.anchorY);
        dialog->SetBounds(dialog->x, dialog->y, dialog->width, dialog->height);
        if (!entry.link.empty())
            dialog->SetLinkTo(entry.link);
        return true;
    }
    return false;
}

bool CBaseBoard::TryShowQueuedHelp(const DynamicHelpEntry& entry)
{
    Cell* marked = nullptr;
    Image* image = nullptr;
    bool hideOk = false;
    // Searches in a fixed order: oxygen horizontal, oxygen vertical, any horizontal, any vertical.
    // If none is found, false keeps the entry queued for the next update.
    if (entry.name == "sample_move") {
        CellManager* cells = GetCellManager();
        // An oxygen move first; the cells are written only when one is found.
        if (!cells->FindMoveHorizontal(mSampleMoveFirst, mSampleMoveSecond, "oxygen") &&
            !cells->FindMoveVertical(mSampleMoveFirst, mSampleMoveSecond, "oxygen") &&
            !cells->FindMoveHorizontal(mSampleMoveFirst, mSampleMoveSecond, "any"))
            cells->FindMoveVertical(mSampleMoveFirst, mSampleMoveSecond, "any");
        if (mSampleMoveFirst == nullptr || mSampleMoveSecond == nullptr)
            return false;
        marked = mSampleMoveFirst;
        hideOk = true;
    } else if (entry.name == "sample_move_step_2") {
        // UpdateHelp has already dropped this step when the second cell was missing.
        marked = mSampleMoveSecond;
        hideOk = true;
    } else {
        // Help about a kind shows only when FindCellByName finds a cell, and the base version
        // returns nullptr. The seen-flag is set only once the bubble actually shows.
        marked = FindCellByName(entry.name);
        if (marked == nullptr)
            return false;
        if (UserManager* users = mApp.GetUserManager())
            users->SetFlag(HelpFlagName(entry.name), 1);
        // Only help about a kind gets an image. The guided steps pass nullptr, so they get the 300
        // by 130 default size.
        image = mApp.GetCachedImage(entry.image);
    }
    CHelpDialog* dialog = ShowHelpDialog(image, entry.text, entry.backgroundObjects);
    dialog->SetImageName(entry.image);
    dialog->SetMarkedCell(marked);
    dialog->AnchorAtMarkedCell();
    dialog->SetBounds(dialog->x, dialog->y, dialog->width, dialog->height);
    if (!entry.link.empty())
        dialog->SetLinkTo(entry.link);
    if (hideOk)
        dialog->HideOkButton();
    return true;
}

// ------------------------------------------------------------ the guided first move

void CBaseBoard::ClickSampleCell(Cell* cell)
{
    // Simulates the player's press on a cell. Its centre in design pixels is scaled to window
    // pixels, so at scale 2 the centre (100, 50) is pressed at (200, 100).
    CellManager* cells = GetCellManager();
    if (cells == nullptr || cell == nullptr)
        return;
    const float s = GetUIScale();
    const FloatPoint centre = cell->GetCenter();
    cells->OnMouseDown(static_cast<int>(centre.x * s), static_cast<int>(centre.y * s), 1);
}

// The names are the links of closing help dialogs, which form a chain. start_oxygen_help queues
// the oxygen help, whose link is start_sample_move. That queues sample_move, linked to
// sample_move_step_2. That step presses the first cell and queues step 2, linked to
// sample_move_step_2_end. The end presses the second cell and unlocks mouse input. Other names do
// nothing.
void CBaseBoard::StartHelp(const std::string& name)
{
    auto queue = [this](const char* entryName, int textNumber, const char* link) {
        DynamicHelpEntry entry;
        entry.name = entryName;
        entry.image = "images/help/help_no_button";
        entry.text = mApp.GetText(textNumber);
        entry.link = link;
        mHelpQueue.push_back(entry);
        // Overwrites the level clock, so each new step waits out the help delay again.
        mLevelTime = kStepLevelTime;
    };
    if (name == "start_oxygen_help") {
        queue("oxygen", 3, "start_sample_move");
        // The oxygen help goes through the kind path, so it needs a cell named "oxygen" on the
        // board and sets oxygen_help_flag.
        mHelpQueue.back().image = "images/help/help";
    } else if (name == "start_sample_move") {
        queue("sample_move", 19, "sample_move_step_2");
    } else if (name == "sample_move_step_2") {
        ClickSampleCell(mSampleMoveFirst);
        queue("sample_move_step_2", 20, "sample_move_step_2_end");
    } else if (name == "sample_move_step_2_end") {
        ClickSampleCell(mSampleMoveSecond);
        mMouseInputLocked = false;
    }
}

}  // namespace Vorn
