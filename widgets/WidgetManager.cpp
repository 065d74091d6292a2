/*
 * Implements the widget tree's root: it turns application input into calls on widgets and runs the
 * tick and paint passes. Pointer events are hit-tested with the current flags and update the
 * hovered widget. While any button is held, pointer events go to the pressed widget as drags until
 * the last button is released. Keyboard, character and wheel input goes to the focus widget.
 * Hover, press, focus and pop-up references are dropped before the hooks that announce it run, and
 * after hooks that could change the tree the code looks again. Modal pushes save the previous
 * modal widget, focus and below-modal modifier in records that pops restore, and a paint pass
 * paints dirty top-level widgets, then the overlays they queued in ascending priority.
 */
#include "widgets/WidgetManager.h"

#include <algorithm>
#include <cstdint>

#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/ImageServices.h"

namespace Vorn {

namespace {

// File-scope hooks, so one pair serves every manager in the program; both start null, and
// PaintDirty then locks nothing.
WidgetManager::SurfaceLockHook gLockSurface = nullptr;
WidgetManager::SurfaceUnlockHook gUnlockSurface = nullptr;

// Maps one axis linearly from the source span to the destination span. For example, value 150 with
// source 100/200 and destination 10/400 gives (150-100)*400/200+10 = 110. Division truncates
// toward zero, so offsets left of the source origin round toward it.
int Scale(int value, int srcOrigin, int srcSize, int dstOrigin, int dstSize)
{
    // Without a source extent there is nothing to scale by: the position
    // stays as it is.
    if (srcSize == 0)
        return value;
    // Computed in 64 bits so the product of offset and destination size does not overflow int for
    // ordinary screen sizes.
    const std::int64_t v =
        (std::int64_t{value} - srcOrigin) * dstSize / srcSize + dstOrigin;
    // Clamped back into int range before narrowing, so a far-off position pins to the limit
    // instead of wrapping.
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Replaces both hooks together; passing nulls turns locking off for later paint passes.
void WidgetManager::SetSurfaceLockHooks(SurfaceLockHook lock, SurfaceUnlockHook unlock)
{
    gLockSurface = lock;
    gUnlockSurface = unlock;
}

// Registers itself as its own manager, so the focus check in FocusWidget and other manager lookups
// work on the root too.
WidgetManager::WidgetManager(WidgetAppServices* application) : app(application)
{
    manager = this;
}

WidgetManager::~WidgetManager()
{
    // The two flags are passed as they stand to the container's detach.
    WidgetContainer::DetachAllChildren(false, false);
}

// ------------------------------------------------------------- flags

int WidgetManager::CurrentFlags() const
{
    // Without application focus the inactive modifier is applied on top of the default flags.
    return appHasFocus ? defaultFlags : inactiveModifier.Apply(defaultFlags);
}

FlagContext WidgetManager::InitFlagContext() const
{
    FlagContext context;
    context.flags = CurrentFlags();
    // Flags for widgets below the modal one; the paint loop switches to them or away by pastModal.
    context.belowModalFlags = belowModalModifier.Apply(context.flags);
    // With no modal widget every widget counts as past it from the start; otherwise PaintDirty
    // sets this when it reaches the modal child.
    context.pastModal = modalWidget == nullptr;
    return context;
}

// ---------------------------------------------------------- pointer

void WidgetManager::SetPointerMapping(const Rect& source, const Rect& destination)
{
    mapSrcX = source.x;
    mapSrcY = source.y;
    mapSrcWidth = source.width;
    mapSrcHeight = source.height;
    mapDstX = destination.x;
    mapDstY = destination.y;
    mapDstWidth = destination.width;
    mapDstHeight = destination.height;
    // The destination offset is counted as a margin on both sides. For example, x 40 and width 800
    // give a manager width of 880.
    width = destination.width + 2 * destination.x;
    height = destination.height + 2 * destination.y;
}

void WidgetManager::MapPointer(int& px, int& py) const
{
    px = Scale(px, mapSrcX, mapSrcWidth, mapDstX, mapDstWidth);
    py = Scale(py, mapSrcY, mapSrcHeight, mapDstY, mapDstHeight);
}

WidgetHit WidgetManager::FindWidgetAtPoint(int px, int py)
{
    return FindWidgetAt(px, py, CurrentFlags());
}

WidgetHit WidgetManager::WidgetAtPoint(int px, int py)
{
    // A disabled widget gives an empty hit, not the widget beneath it, so it gets neither hover
    // nor press.
    WidgetHit hit = FindWidgetAtPoint(px, py);
    if (hit.widget && hit.widget->disabled)
        return WidgetHit{};
    return hit;
}

void WidgetManager::EnterWidget(Widget* widget)
{
    // Marked hovered before the hook, so PointerEnter already sees the flag set.
    widget->hovered = true;
    widget->PointerEnter();
    if (widget->handCursorOnHover)
        widget->SetHandCursor(true);
}

void WidgetManager::LeaveHovered()
{
    Widget* widget = overWidget;
    if (!widget)
        return;
    // Forgotten before the hooks run, so that they see no hovered widget.
    overWidget = nullptr;
    widget->hovered = false;
    widget->PointerLeave();
    if (widget->handCursorOnHover)
        widget->SetHandCursor(false);
}

void WidgetManager::ReleasePressed()
{
    // Cleared before the calls, so a release hook that re-enters the
    // manager cannot release the same buttons twice.
    Widget* held = pressedWidget;
    const int mask = pressedButtons;
    pressedWidget = nullptr;
    pressedButtons = 0;
    if (held)
        SendButtonUps(held, mask);
}

// Hover changes get a leave, an enter and then a move; an unchanged hover gets a move only when
// the position really changed.
void WidgetManager::PointerMove(int px, int py)
{
    const int oldX = lastPointerX;
    const int oldY = lastPointerY;
    lastPointerX = px;
    lastPointerY = py;
    WidgetHit hit = WidgetAtPoint(px, py);
    if (hit.widget != overWidget) {
        if (overWidget) {
            LeaveHovered();
            // The leave hook may have changed the tree: look again.
            hit = WidgetAtPoint(px, py);
        }
        overWidget = hit.widget;
        if (hit.widget) {
            EnterWidget(hit.widget);
            // Only while it is still the hovered widget: a hook that took it
            // out of the tree has made the manager forget it.
            if (overWidget == hit.widget)
                hit.widget->PointerMove(hit.x, hit.y);
        }
        return;
    }
    if ((px == oldX && py == oldY) || !hit.widget)
        return;
    hit.widget->PointerMove(hit.x, hit.y);
}

bool WidgetManager::PointerMotion(int px, int py)
{
    // Any held button makes the motion a drag, even one that was pressed over no widget.
    if (pressedButtons != 0) {
        PointerDrag(px, py);
    } else {
        pointerInWindow = true;
        PointerMove(px, py);
    }
    return true;
}

void WidgetManager::PointerDrag(int px, int py)
{
    pointerInWindow = true;
    lastPointerX = px;
    lastPointerY = py;
    // During a drag only the pressed widget may be hovered.
    if (overWidget != pressedWidget)
        LeaveHovered();
    Widget* held = pressedWidget;
    if (!held)
        return;
    // Drag coordinates are relative to the pressed widget's screen position, even when the pointer
    // is outside it.
    const Point at = held->GetScreenPos();
    held->PointerDrag(px - at.x, py - at.y);
    // The drag hook released the press or forgot the widget; hover must not be given back to it.
    if (pressedWidget != held)
        return;
    // Hover follows whether the pointer is over the pressed widget: it is given back on re-entry
    // and taken on leaving.
    if (WidgetAtPoint(px, py).widget == held) {
        if (!overWidget) {
            overWidget = held;
            EnterWidget(held);
        }
    } else {
        LeaveHovered();
    }
}

bool WidgetManager::PointerDown(int px, int py, ClickCode code)
{
    // Updates hover first, so the widget under the press is hovered before it sees the press.
    PointerMove(px, py);
    if (popupWidget && !popupWidget->Contains(px, py))
        DismissPopup();
    // While a press is held, more buttons go to the same widget instead of what is under the
    // pointer.
    Widget* target = pressedWidget ? pressedWidget : WidgetAtPoint(px, py).widget;
    // The bit is recorded even when nothing is hit, so later motion is a drag without a target
    // until the release.
    pressedButtons |= ButtonMask::FromClickCode(code);
    pressedWidget = target;
    if (!target)
        return true;
    if (target->TakesKeyboard())
        FocusWidget(target);
    // A focus hook may have taken it out of the tree.
    if (pressedWidget != target)
        return true;
    target->pressed = true;
    const Point at = target->GetScreenPos();
    target->PointerDown(px - at.x, py - at.y, code);
    return true;
}

bool WidgetManager::PointerUp(int px, int py, ClickCode code)
{
    const int bit = ButtonMask::FromClickCode(code);
    // Only a button this widget holds gets an up. Clearing the last bit ends the press before the
    // hook runs.
    if (pressedWidget && (pressedButtons & bit)) {
        Widget* held = pressedWidget;
        pressedButtons &= ~bit;
        if (pressedButtons == 0)
            pressedWidget = nullptr;
        held->pressed = false;
        const Point at = held->GetScreenPos();
        held->PointerUp(px - at.x, py - at.y, code);
    } else {
        // A stray or unmatched up only clears its bit.
        pressedButtons &= ~bit;
    }
    // Hover is rechecked at the release point, which during the press may have been held back.
    PointerMove(px, py);
    return true;
}

void WidgetManager::SendButtonUps(Widget* widget, int mask)
{
    // Click codes that FromClickCode maps back to each bit. For example, mask 5 sends a left up,
    // then a middle up.
    static constexpr struct {
        int bit;
        ClickCode code;
    } kButtons[] = {{ButtonMask::Left, 1}, {ButtonMask::Right, -1}, {ButtonMask::Middle, 3}};
    for (const auto& button : kButtons) {
        if (!(mask & button.bit))
            continue;
        widget->pressed = false;
        const Point at = widget->GetScreenPos();
        // Sent at the last known pointer position, since a forced release has none of its own.
        widget->PointerUp(lastPointerX - at.x, lastPointerY - at.y, button.code);
    }
}

void WidgetManager::ReleaseHeldButtons()
{
    if (!pressedWidget || pressedButtons == 0)
        return;
    ReleasePressed();
}

bool WidgetManager::PointerExit()
{
    pointerInWindow = false;
    LeaveHovered();
    return true;
}

// For callers whose tree changed under a resting pointer. During a press it only drops hover that
// no longer fits; otherwise it replays a move at the last position.
void WidgetManager::RecheckPointer()
{
    if (pressedWidget) {
        if (overWidget && WidgetAtPoint(lastPointerX, lastPointerY).widget != pressedWidget)
            LeaveHovered();
    } else if (pointerInWindow) {
        PointerMove(lastPointerX, lastPointerY);
    }
}

bool WidgetManager::WheelTurn(int notches)
{
    if (focusWidget)
        focusWidget->WheelTurn(notches);
    return true;
}

// --------------------------------------------------------- keyboard

bool WidgetManager::KeyPressed(int code)
{
    // Only codes 0 to 254 fit the table; others are still passed on to the focus widget.
    if (code >= 0 && code <= 254)
        keyDown[static_cast<std::size_t>(code)] = 1;
    if (focusWidget)
        focusWidget->KeyPressed(code);
    return true;
}

bool WidgetManager::KeyReleased(int code)
{
    if (code >= 0 && code <= 254)
        keyDown[static_cast<std::size_t>(code)] = 0;
    // While key 17 is down, the release of code 9 is swallowed, matching CharTyped below.
    if (code == 9 && keyDown[17])
        return true;
    if (focusWidget)
        focusWidget->KeyReleased(code);
    return true;
}

bool WidgetManager::CharTyped(char16_t c)
{
    // Character 9 typed while key 17 is down goes to ctrlTabWidget, not the focus widget, and is
    // dropped if there is none.
    if (c == 9 && keyDown[17]) {
        if (ctrlTabWidget)
            ctrlTabWidget->CharTyped(9);
        return true;
    }
    if (focusWidget)
        focusWidget->CharTyped(c);
    return true;
}

// ------------------------------------------------------------ focus

void WidgetManager::FocusWidget(Widget* widget)
{
    if (widget == focusWidget)
        return;
    Widget* old = focusWidget;
    // Cleared before FocusLost, so the old widget's hook sees no focus widget.
    focusWidget = nullptr;
    if (old)
        old->FocusLost();
    // Only a widget of this manager can take focus; a null or foreign widget just clears focus.
    if (widget && widget->manager == this) {
        focusWidget = widget;
        // Without application focus the gain is sent later by AppFocusGained.
        if (appHasFocus)
            widget->FocusGained();
    }
}

void WidgetManager::AppFocusGained()
{
    if (appHasFocus)
        return;
    appHasFocus = true;
    if (focusWidget)
        focusWidget->FocusGained();
}

void WidgetManager::AppFocusLost()
{
    if (!appHasFocus)
        return;
    // Every held key gets a release while the app still counts as focused, so the focus widget
    // sees it before FocusLost.
    for (int code = 0; code <= 254; ++code) {
        if (keyDown[static_cast<std::size_t>(code)])
            KeyReleased(code);
    }
    appHasFocus = false;
    if (focusWidget)
        focusWidget->FocusLost();
}

void WidgetManager::ForgetWidget(Widget* widget)
{
    // Order matters: hover, then press, then focus are given up, each with its hook, before modal
    // standing is dropped silently.
    if (widget == overWidget)
        LeaveHovered();
    if (widget == pressedWidget)
        ReleasePressed();
    if (widget == focusWidget) {
        focusWidget = nullptr;
        widget->FocusLost();
    }
    if (widget == modalWidget)
        modalWidget = nullptr;
}

void WidgetManager::DropReferencesTo(Widget* widget)
{
    for (ModalRecord& record : modalStack) {
        if (record.widget == widget)
            record.widgetLeft = true;
        if (record.previousModal == widget)
            record.previousModal = nullptr;
        if (record.previousFocus == widget)
            record.previousFocus = nullptr;
    }
    for (OverlayEntry& entry : overlayQueue) {
        // Nulled, not erased: FlushOverlays skips null entries and may be iterating the queue.
        if (entry.widget == widget)
            entry.widget = nullptr;
    }
    if (ctrlTabWidget == widget)
        ctrlTabWidget = nullptr;
}

// ------------------------------------------------------------ modal

void WidgetManager::ApplyModal(const FlagModifier& modifier, Widget* widget)
{
    modalWidget = widget;
    belowModalModifier = modifier;
    // Only widgets below the new modal one lose hover or press, and only if its modifier takes
    // away pointer input.
    if (modifier.remove & WidgetFlag::Pointer) {
        if (overWidget && IsLowerThan(overWidget, widget))
            LeaveHovered();
        if (pressedWidget && IsLowerThan(pressedWidget, widget))
            ReleasePressed();
    }
    if ((modifier.remove & WidgetFlag::Focus) && focusWidget && IsLowerThan(focusWidget, widget)) {
        Widget* old = focusWidget;
        focusWidget = nullptr;
        old->FocusLost();
    }
}

void WidgetManager::PushModalWith(Widget* widget, const FlagModifier& modifier)
{
    // Saves the state the matching pop restores: the previous modal widget, focus and below-modal
    // modifier.
    modalStack.push_back(ModalRecord{widget, modalWidget, focusWidget, belowModalModifier});
    ApplyModal(modifier, widget);
}

void WidgetManager::PushModal(Widget* widget)
{
    PushModalWith(widget, defaultBelowModalModifier);
}

void WidgetManager::RestoreModalRecord(const ModalRecord& record)
{
    ApplyModal(record.previousModifier, record.previousModal);
    // Focus is restored only if nothing took it in the meantime.
    if (!focusWidget && record.previousFocus) {
        focusWidget = record.previousFocus;
        record.previousFocus->FocusGained();
    }
}

void WidgetManager::PopModal(Widget* widget)
{
    if (!widget)
        return;
    // Records of modal widgets that left the tree may never be popped by
    // their owners; above the record asked for they are dropped, or they
    // would keep that widget modal for good.
    std::size_t top = modalStack.size();
    // For example, with records A, B and C, where B and C have left the tree, PopModal(A) walks
    // top from 3 to 1, drops B and C, then pops A.
    while (top > 0 && modalStack[top - 1].widgetLeft && modalStack[top - 1].widget != widget)
        --top;
    if (top == 0 || modalStack[top - 1].widget != widget)
        return;
    modalStack.resize(top);
    ModalRecord record = modalStack.back();
    modalStack.pop_back();
    RestoreModalRecord(record);
    // When the restored state has no modal widget, records beneath are popped and restored in
    // turn, until one names a previous modal widget or the stack is empty.
    while (!record.previousModal && !modalStack.empty()) {
        record = modalStack.back();
        modalStack.pop_back();
        RestoreModalRecord(record);
    }
}

// ------------------------------------------------------------- passes

bool WidgetManager::TickFrame()
{
    FlagContext context = InitFlagContext();
    // lastTickFrame records which update this tick was.
    ++updateCount;
    lastTickFrame = updateCount;
    TickTree(context);
    return dirty;
}

bool WidgetManager::TickFrameFraction(float fraction)
{
    FlagContext context = InitFlagContext();
    TickTreeFraction(context, fraction);
    return dirty;
}

bool WidgetManager::PaintDirty()
{
    FlagContext context = InitFlagContext();
    // Checked before the queue is reset, but overlays are flushed even when no child is dirty.
    const bool anyDirty =
        std::any_of(children.begin(), children.end(), [](const Widget* child) { return child->dirty; });
    overlayQueue.clear();
    overlayMin = INT_MAX;

    Graphics g(drawImage);
    currentGraphics = &g;
    // Locked only with an image and an installed lock hook; the result decides whether PassEnd
    // unlocks.
    const bool locked = drawImage && gLockSurface && gLockSurface(drawImage);
    // The surface is unlocked and the pass's Graphics forgotten on every way
    // out, also when a paint hook throws.
    struct PassEnd {
        WidgetManager* self;
        Image* image;
        bool locked;
        ~PassEnd()
        {
            if (locked && gUnlockSurface)
                gUnlockSurface(image);
            self->currentGraphics = nullptr;
        }
    } passEnd{this, drawImage, locked};

    bool painted = false;
    if (anyDirty) {
        Graphics base(g);
        base.Translate(-mapDstX, -mapDstY);
        const bool is3D = GetImageServices()->Is3DOn();
        const unsigned version = mChildListVersion;
        for (Widget* child : children) {
            // Children from the modal one onward are painted with the normal flags.
            if (child == modalWidget)
                context.pastModal = true;
            if (!child->shown) {
                // Hidden children are marked clean without painting, so they do not stay dirty.
                child->dirty = false;
                continue;
            }
            if (!child->dirty)
                continue;
            // A fresh copy per child, so one child's translation does not carry over to the next.
            Graphics copy(base);
            if (is3D)
                copy.SetBilinear(true);
            else
                copy.SetFastStretch(true);
            copy.Translate(child->x, child->y);
            child->PaintTree(context, copy);
            painted = true;
            // The child list changed during painting, so the loop stops; this child keeps its
            // dirty flag for the next pass.
            if (mChildListVersion != version)
                break;
            child->dirty = false;
        }
    }
    FlushOverlays(INT_MAX);
    return painted;
}

// ---------------------------------------------------------- overlays

void WidgetManager::QueueOverlay(Widget* widget, int overlayPriority)
{
    overlayQueue.push_back(OverlayEntry{widget, overlayPriority});
    // overlayMin tracks the lowest queued priority, where FlushOverlays starts.
    overlayMin = std::min(overlayMin, overlayPriority);
}

void WidgetManager::PaintOverlayEntry(Widget* widget, int overlayPriority)
{
    // Outside a paint pass there is no Graphics, and the overlay is not painted.
    if (!currentGraphics)
        return;
    Graphics copy(*currentGraphics);
    // Same offsets as the child paint in PaintDirty, so overlays line up with their widget.
    copy.Translate(-mapDstX, -mapDstY);
    copy.Translate(widget->x, widget->y);
    if (copy.destinationIs3D)
        copy.SetBilinear(true);
    else
        copy.SetFastStretch(true);
    widget->PaintOverlayAt(copy, overlayPriority);
}

// Paints queued overlays in ascending priority, one priority per round, until the queue is empty
// or the next priority reaches limit. For example, priorities 2, 5 and 2 with limit 5 paint both
// 2s and leave the 5 queued.
void WidgetManager::FlushOverlays(int limit)
{
    for (;;) {
        const int lowest = overlayMin;
        int next = INT_MAX;
        // By index: an overlay paint may queue more.
        for (std::size_t i = 0; i < overlayQueue.size(); ++i) {
            Widget* widget = overlayQueue[i].widget;
            const int p = overlayQueue[i].priority;
            if (!widget)
                continue;
            if (p == lowest) {
                // Nulled before painting, so a nested flush does not paint it again.
                overlayQueue[i].widget = nullptr;
                PaintOverlayEntry(widget, p);
            } else if (p < next) {
                next = p;
            }
        }
        overlayMin = next;
        if (overlayMin == INT_MAX) {
            // Nothing is left, so the nulled entries are dropped.
            overlayQueue.clear();
            return;
        }
        if (overlayMin >= limit)
            return;
    }
}

// ------------------------------------------------------------- pop-up

void WidgetManager::DismissPopup()
{
    Widget* popup = popupWidget;
    if (!popup)
        return;
    // Cleared before detaching, so a nested call finds nothing to dismiss.
    popupWidget = nullptr;
    if (popup->parent)
        popup->parent->DetachChild(popup);
}

}  // namespace Vorn
