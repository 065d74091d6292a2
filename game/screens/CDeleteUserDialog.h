#pragma once
// Asks whether to delete the profile chosen in the profile list; OK deletes
// that profile (the first remaining one becomes active when it was the
// active one) and the list shows the change.
#include "game/screens/GameDialog.h"
#include "game/screens/GameDialogId.h"

namespace Vorn {

class CDeleteUserDialog : public GameDialog {
public:
    CDeleteUserDialog(GameApp& app, const std::u16string& name, Image* background);
    ~CDeleteUserDialog() override;

    void Paint(Graphics& g) override;

    const std::u16string& Name() const { return mName; }
    const std::u16string& Question() const { return mQuestion; }

protected:
    void DrawFace(Graphics& g) override;
    void OnClosed() override;

private:
    std::u16string mName;
    std::u16string mQuestion;
};

// The question with the name put in place of its first "%s", as plain text:
// neither the question nor the name is read as a format.
std::u16string QuestionWithName(const std::u16string& question, const std::u16string& name);

}  // namespace Vorn
