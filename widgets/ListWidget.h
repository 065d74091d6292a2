#pragma once
// Lines of wide text, one colour each, with a hovered (hilited) line, a
// selected line, an optional scroll bar and an optional selection image.
// Lists can be chained side by side as the columns of one table: every list
// of a chain has the same lines, and hovering, selecting, scrolling,
// sorting, colouring, inserting and deleting act on the whole chain. The
// list does not select by itself: its owner hears ItemClicked and calls
// SelectLine.
//
// Colour table: 1 outline, 2 colour of new lines, 3 hilited text, 4 the
// selection bar, 5 selected text (0 is not used).
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "widgets/ScrollListener.h"
#include "widgets/Widget.h"

namespace Vorn {

class Font;
class Image;
class ListListener;
class ScrollbarWidget;

class ListWidget : public Widget, public ScrollListener {
public:
    int id;
    Font* font;                            // not owned
    ScrollbarWidget* scrollbar = nullptr;  // not owned; set by the owner
    int justification = 0;                 // 0 left, 1 centred, anything else right
    std::vector<std::u16string> lines;
    std::vector<Color> lineColors;
    double position = 0;  // first visible line, may be fractional
    double pageSize = 0;  // lines that fit
    int hilite = -1;
    int selected = -1;
    ListListener* listener;  // may be null
    ListWidget* chainPrevious = nullptr;
    ListWidget* chainNext = nullptr;
    bool sortChainFirst = false;  // the next list's key goes before this list's text
    bool drawOutline = true;
    int sortKeyWidth = 0;  // shorter texts are padded with "0" on the left in sort keys
    int itemHeight;        // -1: the font's height
    bool hiliteBar = false;
    float selectImageScale = 1.0f;
    Image* selectImage = nullptr;

    ListWidget(int listId, Font* lineFont, ListListener* listListener);

    void SetBounds(int nx, int ny, int nw, int nh) override;
    void OnDetached(WidgetManager* mgr) override;
    void OrderChanged() override;
    void Paint(Graphics& g) override;
    void PointerMove(int px, int py) override;
    void PointerDown(int px, int py, ClickCode code) override;
    void PointerLeave() override;
    void WheelTurn(int notches) override;
    void ScrollMoved(int scrollId, double scrollValue) override;

    virtual std::u16string SortKeyOf(int line);
    virtual void SortLines(bool ascending);
    virtual std::u16string LineText(int line);
    // Returns the index of the new line.
    virtual int AppendLine(const std::u16string& text, bool sorted);
    virtual void ReplaceLine(int line, const std::u16string& text);
    virtual int LineCount();
    virtual int FindLine(const std::u16string& text);
    virtual void SetLineColorByText(const std::u16string& text, const Color& color);
    virtual void SetLineColor(int line, const Color& color);
    virtual void DeleteLine(int line);
    virtual void ClearLines();
    virtual int FitWidth();
    virtual int FitHeight();
    virtual void SelectLine(int line);

    ListWidget* ChainHead();

private:
    int LineHeight() const;
    void SetHiliteInChain(int line);
    void RefreshScrollRange();
};

}  // namespace Vorn
