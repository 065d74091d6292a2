#pragma once
// Told about clicks on a list's lines, its hovered line and its leaving the tree.
namespace Vorn {

class ListListener {
public:
    virtual ~ListListener() = default;

    // A press over the hilited line, any button.
    virtual void ItemClicked(int /*id*/, int /*line*/, int /*clickCount*/) {}
    // The list left its manager.
    virtual void ListDetached(int /*id*/) {}
    // Lines are -1 for none.
    virtual void HoverItemChanged(int /*id*/, int /*oldLine*/, int /*newLine*/) {}
};

}  // namespace Vorn
