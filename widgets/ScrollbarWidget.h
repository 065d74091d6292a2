#pragma once
// A vertical or horizontal scroll bar: arrow buttons at the ends, a track
// between them and a thumb whose length shows the page within the range.
// Presses on the track page toward the pointer (repeating while held), the
// thumb can be dragged, and the arrows step by one (repeating while held).
// Every change is told to the ScrollListener.
//
// The value is the start of the page, in [0, max - page]; a range that fits
// in the page disables the bar (and hides it with hideWhenFull).
#include <memory>

#include "widgets/ButtonListener.h"
#include "widgets/Widget.h"

namespace Vorn {

class ScrollbuttonWidget;
class ScrollListener;

class ScrollbarWidget : public Widget, public ButtonListener {
public:
    // Updates an arrow or a track press is held before it repeats, and the
    // updates between page repeats.
    static constexpr int kRepeatDelay = 25;
    static constexpr int kPageRepeatInterval = 5;
    static constexpr int kMinThumbLength = 8;

    std::unique_ptr<ScrollbuttonWidget> upButton;    // id 0, up or left
    std::unique_ptr<ScrollbuttonWidget> downButton;  // id 1, down or right
    bool hideWhenFull = false;
    int id;
    double value = 0;
    double max = 0;
    double page = 0;
    bool horizontal = false;
    bool thumbDragging = false;
    int dragStartThumbOffset = 0;
    int dragStartX = 0;
    int dragStartY = 0;
    int pageRepeat = 0;  // 0 none, 1 paging back, 2 paging forward
    int pageRepeatCount = 0;
    int arrowRepeatCount = 0;
    int lastX = 0;
    int lastY = 0;
    ScrollListener* listener;

    ScrollbarWidget(int barId, ScrollListener* scrollListener);
    ~ScrollbarWidget() override;

    void Tick() override;
    void Paint(Graphics& g) override;
    void PointerButtonDown(int px, int py, int button, int clicks) override;
    void PointerButtonUp(int px, int py, int button, int clicks) override;
    void PointerDrag(int px, int py) override;

    // The arrow buttons.
    void Pressed(int buttonId) override;
    void HeldTick(int buttonId) override;

    virtual void SetHideWhenFull(bool hide);
    virtual void SetRange(double range);
    virtual void SetPage(double pageSize);
    // Reports the value even when it did not change.
    virtual void SetPos(double position);
    virtual void SetSideways(bool sideways);
    virtual void LayoutScrollbar(int px, int py, int pw, int ph);
    virtual bool IsAtEnd();
    virtual void ScrollToEnd();
    virtual void PaintThumb(Graphics& g, int px, int py, int pw, int ph);
    virtual int TrackLength();
    virtual int ThumbLength();
    virtual int ThumbOffset();
    virtual void ClampPos();
    virtual void SetThumbOffset(int offset);
    // -1 before the thumb, 1 after it, 0 on it.
    virtual int ThumbSide(int px, int py);

private:
    void Report();
    // One step of a held track press: pages on while the pointer stays on
    // the side of the thumb it started on.
    void RepeatPage(int side, double step);
};

}  // namespace Vorn
