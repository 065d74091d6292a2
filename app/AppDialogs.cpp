// The widget dialogs the application keeps open by id, and the choices of
// their two standard buttons turned into button ids of the application's
// own: "Yes"/"OK" of dialog n is button 2000 + n, "No"/"Cancel" 3000 + n.
#include "app/VornAppBase.h"

#include "widgets/Dialog.h"
#include "widgets/WidgetManager.h"

#include <algorithm>

namespace Vorn {

namespace {

constexpr int kYesButtonBase = 2000;
constexpr int kNoButtonBase = 3000;

}  // namespace

Dialog* VornAppBase::MakeDialog(int id, bool modal, const std::u16string& header, const std::u16string& lines,
                                const std::u16string& footer, int buttonMode)
{
    return new Dialog(nullptr, nullptr, id, modal, header, lines, footer, buttonMode);
}

Dialog* VornAppBase::ShowDialog(int id, bool modal, const std::u16string& header, const std::u16string& lines,
                                const std::u16string& footer, int buttonMode)
{
    RemoveDialogById(id);
    Dialog* dialog = MakeDialog(id, modal, header, lines, footer, buttonMode);
    AddDialogAs(id, dialog);
    return dialog;
}

Dialog* VornAppBase::FindDialog(int id)
{
    const auto it = mDialogMap.find(id);
    return it != mDialogMap.end() ? it->second : nullptr;
}

void VornAppBase::AddDialog(Dialog* dialog)
{
    if (dialog)
        AddDialogAs(dialog->dialogId, dialog);
}

void VornAppBase::AddDialogAs(int id, Dialog* dialog)
{
    if (!dialog)
        return;
    // The same dialog under the same id is kept already; removing it first
    // would delete a dialog that stays on the screen.
    if (FindDialog(id) == dialog)
        return;
    // Kept under another id: it moves here, without being deleted, so that
    // it is never kept (nor deleted) twice.
    const auto elsewhere = std::find_if(mDialogMap.begin(), mDialogMap.end(),
                                        [dialog](const auto& entry) { return entry.second == dialog; });
    if (elsewhere != mDialogMap.end())
        RemoveDialogEx(elsewhere->first, true, false);

    RemoveDialogById(id);
    if (dialog->width == 0) {
        const int w = mWidth / 2;
        const int h = dialog->HeightForWidth(w);
        dialog->SetBounds((mWidth - w) / 2, mHeight / 5, w, h);
    }
    mDialogMap[id] = dialog;
    mDialogList.push_back(dialog);
    if (mWidgetManager)
        mWidgetManager->AttachChild(dialog);
    if (dialog->IsModal()) {
        if (mWidgetManager)
            mWidgetManager->PushModal(dialog);
        ModalOpened();
    }
}

bool VornAppBase::RemoveDialog(Dialog* dialog)
{
    return dialog && RemoveDialogById(dialog->dialogId);
}

bool VornAppBase::RemoveDialogById(int dialogId)
{
    return RemoveDialogEx(dialogId, true, true);
}

bool VornAppBase::RemoveDialogEx(int id, bool removeWidget, bool deleteIt)
{
    const auto it = mDialogMap.find(id);
    if (it == mDialogMap.end())
        return false;
    Dialog* dialog = it->second;
    // A result of -1 reads as 0 to whoever asks the dialog afterwards.
    if (dialog->result == -1)
        dialog->result = 0;
    mDialogList.remove(dialog);
    mDialogMap.erase(it);
    if ((removeWidget || deleteIt) && mWidgetManager)
        mWidgetManager->DetachChild(dialog);
    if (dialog->IsModal()) {
        ModalClosed();
        if (mWidgetManager)
            mWidgetManager->PopModal(dialog);
    }
    // After the running update step: the dialog may be removing itself from
    // inside its own button handler.
    if (deleteIt)
        DeferDelete(dialog);
    return true;
}

int VornAppBase::DialogCount()
{
    return static_cast<int>(mDialogMap.size());
}

void VornAppBase::DeleteDialogs()
{
    // Nothing but the dialogs themselves is told: the application is going.
    for (Dialog* dialog : mDialogList) {
        if (mWidgetManager)
            mWidgetManager->DetachChild(dialog);
        delete dialog;
    }
    mDialogList.clear();
    mDialogMap.clear();
}

// ------------------------------------------------------- standard buttons

void VornAppBase::ChoicePressed(int dialogId, int buttonId)
{
    if (buttonId == DialogButtonId::Yes)
        Pressed(dialogId + kYesButtonBase);
    else if (buttonId == DialogButtonId::No)
        Pressed(dialogId + kNoButtonBase);
}

void VornAppBase::ChoiceReleased(int dialogId, int buttonId)
{
    if (buttonId == DialogButtonId::Yes)
        Released(dialogId + kYesButtonBase);
    else if (buttonId == DialogButtonId::No)
        Released(dialogId + kNoButtonBase);
}

}  // namespace Vorn
