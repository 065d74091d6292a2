#pragma once
// Asks for the name of a new profile, above the profile list or on the first
// start. The name field starts with a suggested name, all of it selected;
// a name that a profile already has cannot be taken. Without any profile
// the dialog cannot be cancelled.
#include "game/screens/GameDialog.h"
#include "game/screens/GameDialogId.h"
#include "widgets/EditListener.h"

namespace Vorn {

class EditWidget;

class CCreateUserDialog : public GameDialog, public EditListener {
public:
    // Profile names are at most this long.
    static constexpr int kMaxNameLength = 8;

    CCreateUserDialog(GameApp& app, Image* background);
    ~CCreateUserDialog() override;

    void OnAttached(WidgetManager* mgr) override;
    void Tick() override;
    void Paint(Graphics& g) override;
    void Released(int buttonId) override;
    bool AcceptKey(int id, int code) override;
    bool AcceptText(int id, const std::u16string& text) override;

    EditWidget* NameField() const { return mEdit; }
    bool NameExists() const { return mNameExists; }

protected:
    void LayOutChildren() override;
    void DrawFace(Graphics& g) override;
    void OnClosed() override;

private:
    EditWidget* mEdit = nullptr;
    bool mNameExists = false;
    // The name as it stood when OK was chosen.
    std::u16string mChosenName;
};

}  // namespace Vorn
