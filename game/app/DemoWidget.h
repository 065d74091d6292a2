#pragma once
// A small gallery dialog built from the widget controls: an edit field (its
// Ctrl+V pastes the desktop clipboard), push buttons that add its text to a
// list or remove the selected line, the list with its scroll bar (and the
// wheel once the list has been clicked), a check box that makes additions
// sorted and a slider that shades the dialog. It is dragged by its header.
// It stands in until the game's screens exist, so that a run shows the
// controls working through the display and the real input.
#include <memory>

#include "graphics/MemoryImage.h"
#include "widgets/ButtonWidget.h"
#include "widgets/Checkbox.h"
#include "widgets/CheckboxListener.h"
#include "widgets/Dialog.h"
#include "widgets/EditListener.h"
#include "widgets/EditWidget.h"
#include "widgets/ListListener.h"
#include "widgets/ListWidget.h"
#include "widgets/ScrollbarWidget.h"
#include "widgets/Slider.h"
#include "widgets/SliderListener.h"

namespace Vorn {
class Font;
}

namespace Tessmere {

class DemoWidget : public Vorn::Dialog,
                   public Vorn::CheckboxListener,
                   public Vorn::SliderListener,
                   public Vorn::ListListener,
                   public Vorn::EditListener {
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 350;

    DemoWidget();
    ~DemoWidget() override;

    void Paint(Vorn::Graphics& g) override;
    void WheelTurn(int notches) override;

    void Released(int buttonId) override;
    void CheckToggled(int id, bool ticked) override;
    void SliderMoved(int id, double value) override;
    void ItemClicked(int id, int line, int clickCount) override;
    void TextCommitted(int id, const std::u16string& text) override;

private:
    // Adds the field's text to the list (sorted when the box is ticked).
    void AddEntry();

    std::unique_ptr<Vorn::Font> mListFont;
    Vorn::MemoryImage mTrack;
    Vorn::MemoryImage mThumb;
    Vorn::EditWidget mEntry;
    Vorn::ButtonWidget mAdd;
    Vorn::ButtonWidget mRemove;
    Vorn::ListWidget mList;
    Vorn::ScrollbarWidget mScroll;
    Vorn::Checkbox mSorted;
    Vorn::Slider mShade;
};

}  // namespace Tessmere
