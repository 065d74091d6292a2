#pragma once
// The profile list, opened from the main menu's profile plate: the profile
// names sorted by character codes, the active one selected. Select makes the
// chosen profile active and closes; New player and Delete open the create
// and delete dialogs above it, which refresh the list when they are done.
// With no profile at all it opens the create dialog by itself.
#include "game/screens/GameDialog.h"
#include "game/screens/GameDialogId.h"
#include "widgets/ListListener.h"
#include "widgets/ScrollListener.h"

namespace Vorn {

class ButtonWidget;
class CScrollbarWidget;
class ListWidget;

class CUserManagerDialog : public GameDialog, public ListListener, public ScrollListener {
public:
    // Button ids.
    static constexpr int kSelect = 1;
    static constexpr int kDelete = 2;
    static constexpr int kCreate = 3;
    static constexpr int kCancel = 4;

    CUserManagerDialog(GameApp& app, Image* background);
    ~CUserManagerDialog() override;

    void OnAttached(WidgetManager* mgr) override;
    void Tick() override;
    void PointerDrag(int px, int py) override;
    void Released(int buttonId) override;
    void ItemClicked(int id, int line, int clickCount) override;
    void ScrollMoved(int id, double value) override;
    void RenderSnapshot() override;

    // The names again, the active profile selected and scrolled into view.
    void RefreshList();

    ListWidget* List() const { return mList; }
    CScrollbarWidget* Scrollbar() const { return mScrollbar; }
    ButtonWidget* Button(int buttonId) const;

protected:
    void LayOutChildren() override;
    void TickOpen() override;

private:
    ButtonWidget* AddLabelledButton(int id, int textNumber);

    ButtonWidget* mSelect = nullptr;
    ButtonWidget* mDeleteButton = nullptr;
    ButtonWidget* mCreate = nullptr;
    ButtonWidget* mCancelButton = nullptr;
    ListWidget* mList = nullptr;
    CScrollbarWidget* mScrollbar = nullptr;
};

}  // namespace Vorn
