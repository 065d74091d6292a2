#pragma once
// The marker list of a played demo (key L): every marker still ahead of the
// current update, named with the time from it to the end of the demo. A
// double click on one jumps there, unless playback has passed it meanwhile.
#include <memory>
#include <string>
#include <vector>

#include "app/DemoPanel.h"
#include "widgets/ListListener.h"

namespace Vorn {

class ListWidget;

class MarkerListPanel : public DemoPanel, public ListListener {
public:
    explicit MarkerListPanel(VornAppBase& app);
    ~MarkerListPanel() override;

    ListWidget& List();
    // The update count each line jumps to.
    const std::vector<int>& LineUpdates() const { return mUpdates; }

    void ItemClicked(int id, int line, int clickCount) override;
    void ChoiceReleased(int dialogId, int buttonId) override;

private:
    class Box;
    std::unique_ptr<Box> mBox;
    std::vector<int> mUpdates;
};

}  // namespace Vorn
