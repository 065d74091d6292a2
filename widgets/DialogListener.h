#pragma once
// Told which choice button of a dialog (1000 or 1001) was pressed or released.
namespace Vorn {

class DialogListener {
public:
    virtual ~DialogListener() = default;

    virtual void ChoicePressed(int /*dialogId*/, int /*buttonId*/) {}
    virtual void ChoiceReleased(int /*dialogId*/, int /*buttonId*/) {}
};

}  // namespace Vorn
