#include "widgets/WidgetContainer.h"

#include <algorithm>
#include <vector>

#include "graphics/Graphics.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

// Applies a node's modifier to both words of the walk's context and puts
// them back on every way out, exceptions included; pastModal stays as the
// walk left it.
class FlagScope {
public:
    FlagScope(FlagContext& context, const FlagModifier& modifier)
        : mContext(context), mFlags(context.flags), mBelow(context.belowModalFlags)
    {
        context.flags = modifier.Apply(context.flags);
        context.belowModalFlags = modifier.Apply(context.belowModalFlags);
    }
    ~FlagScope()
    {
        mContext.flags = mFlags;
        mContext.belowModalFlags = mBelow;
    }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    FlagContext& mContext;
    int mFlags;
    int mBelow;
};

// 0 neither met, 1 a met first, 2 b met first.
int FirstMet(const WidgetContainer& node, const Widget* a, const Widget* b)
{
    for (const Widget* child : node.children) {
        if (child == a)
            return 1;
        if (child == b)
            return 2;
        if (int r = FirstMet(*child, a, b))
            return r;
    }
    return 0;
}

}  // namespace

WidgetContainer::WidgetContainer() : tickCursor(children.end()) {}

WidgetContainer::~WidgetContainer()
{
    for (Widget* child : children)
        child->parent = nullptr;
}

Rect WidgetContainer::GetBounds() const
{
    return Rect(x, y, width, height);
}

bool WidgetContainer::Overlaps(const WidgetContainer& o) const
{
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
}

WidgetContainer::ChildList::iterator WidgetContainer::Find(const Widget* widget)
{
    return std::find(children.begin(), children.end(), widget);
}

bool WidgetContainer::HasChild(const Widget* widget) const
{
    return std::find(children.begin(), children.end(), widget) != children.end();
}

void WidgetContainer::InsertByPriority(Widget* widget, ChildList::iterator hint)
{
    // Past lower priorities after the hint, then back past higher ones
    // before it: the place nearest the hint that keeps the order.
    const int p = widget->priority;
    auto it = hint;
    while (it != children.end() && (*it)->priority < p)
        ++it;
    while (it != children.begin() && p < (*std::prev(it))->priority)
        --it;
    children.insert(it, widget);
    ++mChildListVersion;
}

void WidgetContainer::AttachChild(Widget* widget)
{
    if (!widget || HasChild(widget))
        return;
    // A node cannot hold itself or one of its own ancestors: the walks
    // would never end.
    for (const WidgetContainer* up = this; up; up = up->parent) {
        if (up == widget)
            return;
    }
    // A widget lives in one container at a time; taking it from the old one
    // here keeps both lists and the manager's references consistent.
    if (widget->parent)
        widget->parent->DetachChild(widget);

    InsertByPriority(widget, children.end());
    widget->manager = manager;
    widget->parent = this;
    if (manager) {
        widget->OnAttached(manager);
        widget->InvalidateDeep();
        manager->RecheckPointer();
    }
    Invalidate();
}

void WidgetContainer::DetachChild(Widget* widget)
{
    if (!widget || !HasChild(widget))
        return;
    DetachFromManager(widget);
    // Widget code run while leaving the manager may already have taken it out.
    if (TakeOut(widget))
        widget->parent = nullptr;
}

void WidgetContainer::DetachFromManager(Widget* widget)
{
    WidgetManager* mgr = widget->manager;
    if (!mgr)
        return;
    // Children first. Their hooks may change the list, so walk a copy and
    // skip whatever has left it or is already out of the manager.
    const std::vector<Widget*> snapshot(widget->children.begin(), widget->children.end());
    for (Widget* child : snapshot) {
        if (widget->HasChild(child) && child->manager)
            widget->DetachFromManager(child);
    }
    mgr->ForgetWidget(widget);
    mgr->DropReferencesTo(widget);
    widget->OnDetached(mgr);
    widget->InvalidateChildDeep(widget);
    widget->manager = nullptr;
}

void WidgetContainer::ForgetWidget(Widget*) {}

void WidgetContainer::DetachAllChildren(bool destroy, bool recursive)
{
    while (!children.empty()) {
        Widget* child = children.front();
        DetachChild(child);
        if (!children.empty() && children.front() == child) {
            // Could not be taken out (its hooks put it back): stop rather than spin.
            break;
        }
        if (recursive)
            child->DetachAllChildren(destroy, recursive);
        if (destroy)
            delete child;
    }
}

void WidgetContainer::FocusWidget(Widget*) {}

bool WidgetContainer::IsLowerThan(const Widget* a, const Widget* b) const
{
    return FirstMet(*this, a, b) == 1;
}

void WidgetContainer::InvalidateAll()
{
    Invalidate();
    for (Widget* child : children) {
        child->dirty = true;
        child->InvalidateAll();
    }
}

bool WidgetContainer::TakeOut(Widget* child)
{
    auto it = Find(child);
    if (it == children.end())
        return false;
    if (tickCursor == it) {
        ++tickCursor;
        tickCursorMoved = true;
    }
    children.erase(it);
    ++mChildListVersion;
    return true;
}

void WidgetContainer::RaiseToTop(Widget* child)
{
    if (!TakeOut(child))
        return;
    InsertByPriority(child, children.end());
    child->OrderChanged();
}

void WidgetContainer::LowerToBottom(Widget* child)
{
    if (!TakeOut(child))
        return;
    InsertByPriority(child, children.begin());
    child->OrderChanged();
}

void WidgetContainer::PlaceBelow(Widget* child, Widget* reference)
{
    if (!TakeOut(child))
        return;
    InsertByPriority(child, Find(reference));
    child->OrderChanged();
}

void WidgetContainer::PlaceAbove(Widget* child, Widget* reference)
{
    if (!TakeOut(child))
        return;
    auto hint = Find(reference);
    if (hint != children.end())
        ++hint;
    InsertByPriority(child, hint);
    child->OrderChanged();
}

Point WidgetContainer::GetScreenPos() const
{
    Point p(x, y);
    for (const WidgetContainer* up = parent; up; up = up->parent) {
        p.x += up->x;
        p.y += up->y;
    }
    return p;
}

void WidgetContainer::InvalidateChild(Widget* child)
{
    if (child->dirty)
        return;
    Invalidate();
    child->dirty = true;
    if (parent)
        return;
    if (child->seeThrough) {
        InvalidateChildDeep(child);
        return;
    }
    auto it = Find(child);
    if (it == children.end())
        return;
    for (++it; it != children.end(); ++it) {
        Widget* above = *it;
        if (above->shown && above->Overlaps(*child))
            InvalidateChild(above);
    }
}

void WidgetContainer::Invalidate()
{
    if (parent)
        parent->InvalidateChild(static_cast<Widget*>(this));
    else
        dirty = true;
}

void WidgetContainer::InvalidateChildDeep(Widget* child)
{
    InvalidateDeep();
    child->dirty = true;
    if (parent)
        return;
    auto at = Find(child);
    if (at == children.end())
        return;

    const Rect area = child->GetBounds().Intersect(Rect(0, 0, width, height));
    for (auto it = at; it != children.begin();) {
        --it;
        Widget* below = *it;
        if (!below->shown)
            continue;
        if (!below->seeThrough && !below->translucent && below->Contains(area.x, area.y) &&
            below->Contains(area.x + area.width - 1, area.y + area.height - 1)) {
            // It covers the child completely: nothing further down can show.
            below->Invalidate();
            break;
        }
        if (below->Overlaps(*child))
            InvalidateChild(below);
    }
    for (auto it = at; it != children.end(); ++it) {
        Widget* above = *it;
        if (above->shown && above->Overlaps(*child))
            InvalidateChild(above);
    }
}

void WidgetContainer::InvalidateDeep()
{
    if (parent)
        parent->InvalidateChildDeep(static_cast<Widget*>(this));
    else
        dirty = true;
}

void WidgetContainer::OnAttached(WidgetManager* mgr)
{
    const std::vector<Widget*> snapshot(children.begin(), children.end());
    for (Widget* child : snapshot) {
        if (!HasChild(child))
            continue;
        child->manager = mgr;
        child->OnAttached(mgr);
    }
    Invalidate();
}

void WidgetContainer::OnDetached(WidgetManager* mgr)
{
    // Children taken out by DetachFromManager already heard of it; each node
    // is told once.
    const std::vector<Widget*> snapshot(children.begin(), children.end());
    for (Widget* child : snapshot) {
        if (!HasChild(child) || !child->manager)
            continue;
        mgr->ForgetWidget(child);
        child->OnDetached(mgr);
        child->manager = nullptr;
    }
    if (mgr->popupWidget == this)
        mgr->popupWidget = nullptr;
}

void WidgetContainer::Tick()
{
    ++updateCount;
}

void WidgetContainer::WalkTicks(FlagContext& context, bool fraction, float value)
{
    tickCursor = children.begin();
    while (tickCursor != children.end()) {
        tickCursorMoved = false;
        Widget* child = *tickCursor;
        if (manager && child == manager->modalWidget)
            context.pastModal = true;
        if (fraction)
            child->TickTreeFraction(context, value);
        else
            child->TickTree(context);
        if (tickCursorMoved)
            continue;
        ++tickCursor;
    }
    tickCursorMoved = true;
}

void WidgetContainer::TickTree(FlagContext& context)
{
    FlagScope scope(context, flagModifier);
    const int flags = context.Effective();
    if (flags & WidgetFlag::InvalidateEachTick)
        Invalidate();
    if (!manager)
        return;
    if ((flags & WidgetFlag::Tick) && lastTickFrame != manager->updateCount) {
        lastTickFrame = manager->updateCount;
        Tick();
    }
    WalkTicks(context, false, 0.0f);
}

void WidgetContainer::TickFraction(float) {}

void WidgetContainer::TickTreeFraction(FlagContext& context, float fraction)
{
    FlagScope scope(context, flagModifier);
    if (context.Effective() & WidgetFlag::Tick)
        TickFraction(fraction);
    WalkTicks(context, true, fraction);
}

void WidgetContainer::Paint(Graphics&) {}

void WidgetContainer::PaintTree(FlagContext& context, Graphics& g)
{
    if (manager && manager->overlayMin < layer)
        manager->FlushOverlays(layer);
    FlagScope scope(context, flagModifier);
    const int flags = context.Effective();
    if (clipping && (flags & WidgetFlag::Clip))
        g.NarrowClipRect(0, 0, width, height);

    if (children.empty()) {
        if (flags & WidgetFlag::Paint)
            Paint(g);
        return;
    }
    if (flags & WidgetFlag::Paint) {
        g.PushState();
        Paint(g);
        g.PopState();
    }
    const unsigned version = mChildListVersion;
    for (Widget* child : children) {
        if (!child->shown) {
            // Nothing of it is on screen, so nothing of it is waiting to be
            // painted; a stale mark would swallow the repaint when it is shown.
            child->dirty = false;
            continue;
        }
        if (manager && child == manager->modalWidget)
            context.pastModal = true;
        Graphics copy(g);
        copy.Translate(child->x, child->y);
        child->PaintTree(context, copy);
        // Painting must not change the tree; when it did, the child may be
        // gone and the list position with it: leave the rest to the repaint
        // that the change itself asked for.
        if (mChildListVersion != version)
            break;
        child->dirty = false;
    }
}

void WidgetContainer::SystemColorsChangedTree()
{
    SystemColorsChanged();
    const std::vector<Widget*> snapshot(children.begin(), children.end());
    for (Widget* child : snapshot) {
        if (HasChild(child))
            child->SystemColorsChangedTree();
    }
}

void WidgetContainer::SystemColorsChanged() {}

WidgetHit WidgetContainer::FindWidgetAt(int px, int py, int flags)
{
    const int own = flagModifier.Apply(flags);
    bool belowModal = false;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Widget* k = *it;
        int f = k->flagModifier.Apply(own);
        if (belowModal && manager)
            f = manager->belowModalModifier.Apply(f);
        if ((f & WidgetFlag::Pointer) && k->shown) {
            const int lx = px - k->x;
            const int ly = py - k->y;
            WidgetHit inner = k->FindWidgetAt(lx, ly, f);
            if (inner.found)
                return inner;
            if (k->pointerVisible && k->GetContentRect().Contains(px, py) && k->HitsVisiblePart(lx, ly))
                return WidgetHit{k, true, lx, ly};
        }
        if (manager && k == manager->modalWidget)
            belowModal = true;
    }
    return WidgetHit{};
}

}  // namespace Vorn
