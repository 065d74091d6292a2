/*
 * Keeps a scroll value inside [0, max - page] and turns pointer input into changes of it.
 * SetRange, SetPage, SetPos and ScrollToEnd all go through ClampPos, which also enables, disables
 * or hides the bar and both arrows. ThumbLength and ThumbOffset map the value to pixels along the
 * track, and SetThumbOffset maps a dragged offset back to a value. A track press pages once on
 * PointerButtonDown; Tick then repeats it through RepeatPage while lastX and lastY stay on that
 * side of the thumb. The arrows repeat through Pressed and HeldTick.
 */
#include "widgets/ScrollbarWidget.h"

#include <cmath>

#include "graphics/Graphics.h"
#include "widgets/ScrollListener.h"
#include "widgets/ScrollbuttonWidget.h"

namespace Vorn {

namespace {

const Color kTrack(232, 232, 232);
const Color kTrackPaging(48, 48, 48);

// Pixel lengths computed in floating point: whatever the range and page
// (zero, equal, not a number), the int stays defined and small enough to add to.
int ToPixels(double v)
{
    if (std::isnan(v))
        return 0;
    // Values are clamped to 2^28 in size.
    constexpr double kLimit = 1 << 28;
    return static_cast<int>(v < -kLimit ? -kLimit : v > kLimit ? kLimit : v);
}

}  // namespace

ScrollbarWidget::ScrollbarWidget(int barId, ScrollListener* scrollListener) : id(barId), listener(scrollListener)
{
    // The bar starts disabled; it is enabled only once max exceeds page.
    SetDisabled(true);
    upButton = std::make_unique<ScrollbuttonWidget>(this, 0);
    downButton = std::make_unique<ScrollbuttonWidget>(this, 1);
    upButton->SetDisabled(true);
    downButton->SetDisabled(true);
    // The arrows are owned by the unique_ptrs and only attached as children.
    AttachChild(upButton.get());
    AttachChild(downButton.get());
}

ScrollbarWidget::~ScrollbarWidget()
{
    // Detaching here comes before the unique_ptr members free the buttons once this body ends.
    DetachChild(upButton.get());
    DetachChild(downButton.get());
}

void ScrollbarWidget::Report()
{
    if (listener)
        listener->ScrollMoved(id, value);
}

void ScrollbarWidget::SetHideWhenFull(bool hide)
{
    hideWhenFull = hide;
    // Turning hiding on hides the bar at once; the next ClampPos shows it again if the range
    // exceeds the page.
    if (!hide)
        return;
    SetShown(false);
    upButton->SetShown(false);
    downButton->SetShown(false);
}

void ScrollbarWidget::SetRange(double range)
{
    max = range;
    // Shrinking the range can move the value, and ClampPos then reports the change.
    ClampPos();
    Invalidate();
}

void ScrollbarWidget::SetPage(double pageSize)
{
    page = pageSize;
    ClampPos();
    Invalidate();
}

void ScrollbarWidget::SetPos(double position)
{
    value = position;
    ClampPos();
    Report();
    Invalidate();
}

void ScrollbarWidget::SetSideways(bool sideways)
{
    horizontal = sideways;
    upButton->horizontal = sideways;
    downButton->horizontal = sideways;
}

void ScrollbarWidget::LayoutScrollbar(int px, int py, int pw, int ph)
{
    SetBounds(px, py, pw, ph);
    if (horizontal) {
        upButton->SetBounds(0, 0, ph, ph);
        downButton->SetBounds(pw - ph, 0, ph, ph);
    } else {
        upButton->SetBounds(0, 0, pw, pw);
        downButton->SetBounds(0, ph - pw, pw, pw);
    }
}

bool ScrollbarWidget::IsAtEnd()
{
    // Counts as the end when the value is within one unit of it; for example, max 100, page 10 and
    // value 89.5 give 0.5.
    return max - page - value <= 1;
}

void ScrollbarWidget::ScrollToEnd()
{
    value = max - page;
    ClampPos();
    // The value is already clamped here; SetPos is called so the listener hears it.
    SetPos(value);
}

void ScrollbarWidget::PaintThumb(Graphics& g, int px, int py, int pw, int ph)
{
    ScrollbuttonWidget::PaintRaisedBox(g, px, py, pw, ph);
}

int ScrollbarWidget::TrackLength()
{
    // The up button's width serves for both ends, because LayoutScrollbar makes both arrows
    // squares as thick as the bar.
    return (horizontal ? width : height) - 2 * upButton->width;
}

int ScrollbarWidget::ThumbLength()
{
    // An empty range has no thumb (and nothing to divide by).
    if (max < page || !(max > 0))
        return 0;
    // Worked example: track 200, page 10 and max 100 give 20.5, which becomes 20. A page of 2
    // would give 4, and the minimum then raises it to 8. When max equals page, the thumb fills the
    // track.
    const int length = ToPixels(TrackLength() * page / max + 0.5);
    return length < kMinThumbLength ? kMinThumbLength : length;
}

int ScrollbarWidget::ThumbOffset()
{
    if (!(max > page))
        return upButton->width;
    // Worked example: track 200, thumb 20, value 45 and max - page 90 give 180*45/90 + 0.5, which
    // becomes 90, and then the arrow's width is added.
    return ToPixels((TrackLength() - ThumbLength()) * value / (max - page) + 0.5) + upButton->width;
}

void ScrollbarWidget::ClampPos()
{
    const double old = value;
    if (std::isnan(value))
        value = 0;
    // The upper bound is applied before the lower one, so a range smaller than the page, such as
    // max 5 and page 10, ends at 0 rather than at -5.
    if (value > max - page)
        value = max - page;
    if (value < 0)
        value = 0;
    const bool full = !(max > page);
    SetDisabled(full);
    upButton->SetDisabled(full);
    downButton->SetDisabled(full);
    if (hideWhenFull) {
        SetShown(!full);
        upButton->SetShown(!full);
        downButton->SetShown(!full);
    }
    // A position that was not a number counts as a change.
    if (value != old)
        Report();
}

void ScrollbarWidget::SetThumbOffset(int offset)
{
    // A thumb that fills the track has nowhere to go.
    const int span = TrackLength() - ThumbLength();
    if (span <= 0 || !(max > page))
        return;
    // Inverts ThumbOffset: with a span of 180, an offset of arrow width + 90 gives half of max -
    // page.
    SetPos((max - page) * (offset - upButton->width) / span);
}

int ScrollbarWidget::ThumbSide(int px, int py)
{
    const int along = horizontal ? px : py;
    const int offset = ThumbOffset();
    if (along < offset)
        return -1;
    if (along >= offset + ThumbLength())
        return 1;
    return 0;
}

void ScrollbarWidget::Pressed(int buttonId)
{
    // Restarting the count makes a new press wait kRepeatDelay updates before it repeats.
    arrowRepeatCount = 0;
    SetPos(buttonId == 0 ? value - 1 : value + 1);
}

void ScrollbarWidget::HeldTick(int buttonId)
{
    if (++arrowRepeatCount < kRepeatDelay)
        return;
    SetPos(buttonId == 0 ? value - 1 : value + 1);
    // After the first delay, this leaves the count one short of the threshold, so the arrow steps
    // on every update.
    arrowRepeatCount = kRepeatDelay - 1;
}

void ScrollbarWidget::PointerButtonDown(int px, int py, int, int)
{
    if (disabled)
        return;
    switch (ThumbSide(px, py)) {
    case -1:
        SetPos(value - page);
        // The first page happens at once; Tick repeats it while the button is held.
        pageRepeat = 1;
        pageRepeatCount = 0;
        break;
    case 0:
        thumbDragging = true;
        dragStartThumbOffset = ThumbOffset();
        // A drag moves the thumb by the pointer's distance from here, so the thumb keeps the point
        // where it was grabbed.
        dragStartX = px;
        dragStartY = py;
        break;
    default:
        SetPos(value + page);
        pageRepeat = 2;
        pageRepeatCount = 0;
        break;
    }
    // RepeatPage checks these to tell when the thumb has reached the pointer.
    lastX = px;
    lastY = py;
}

void ScrollbarWidget::PointerDrag(int px, int py)
{
    if (thumbDragging)
        SetThumbOffset(dragStartThumbOffset + (horizontal ? px - dragStartX : py - dragStartY));
    lastX = px;
    lastY = py;
}

void ScrollbarWidget::PointerButtonUp(int, int, int, int)
{
    pageRepeat = 0;
    thumbDragging = false;
    Invalidate();
}

void ScrollbarWidget::RepeatPage(int side, double step)
{
    // Paging stops, and the track loses its dark colour, once the thumb covers the pointer or
    // passes it.
    if (ThumbSide(lastX, lastY) != side) {
        pageRepeat = 0;
        Invalidate();
        return;
    }
    if (++pageRepeatCount < kRepeatDelay)
        return;
    SetPos(value + step);
    // After the first 25 updates, the count restarts 5 short, so pages follow every 5 updates.
    pageRepeatCount = kRepeatDelay - kPageRepeatInterval;
}

void ScrollbarWidget::Tick()
{
    Widget::Tick();
    if (pageRepeat == 1)
        RepeatPage(-1, -page);
    else if (pageRepeat == 2)
        RepeatPage(1, page);
}

void ScrollbarWidget::Paint(Graphics& g)
{
    const int a = ThumbLength();
    const int b = ThumbOffset();
    // The track on the side being paged is drawn dark. With no thumb, the offset is the arrow's
    // width and the two fills meet.
    const Color& before = pageRepeat == 1 ? kTrackPaging : kTrack;
    const Color& after = pageRepeat == 2 ? kTrackPaging : kTrack;
    if (horizontal) {
        g.SetColor(before);
        g.FillRect(0, 0, b, height);
        if (a > 0)
            PaintThumb(g, b, 0, a, height);
        g.SetColor(after);
        g.FillRect(a + b, 0, width - b - a, height);
    } else {
        g.SetColor(before);
        g.FillRect(0, 0, width, b);
        if (a > 0)
            PaintThumb(g, 0, b, width, a);
        g.SetColor(after);
        g.FillRect(0, a + b, width, height - b - a);
    }
}

}  // namespace Vorn
