#pragma once
// The root class of the widget tree. Every widget and the widget manager is a
// container: a rectangle in its parent's coordinates holding an ordered list
// of child widgets, bottom-most first. The container keeps the children in
// priority order, passes repaint requests up (the top level applies the
// overlap rules), and runs the tick and paint walks down the tree under the
// flag masks that say which parts of the tree may tick, paint, clip, take the
// pointer or keep the keyboard focus.
#include <list>

#include "graphics/Point.h"
#include "graphics/Rect.h"

namespace Vorn {

class Graphics;
class Widget;
class WidgetManager;

// What a subtree may do; an int bit set.
struct WidgetFlag {
    static constexpr int Tick = 0x01;                // Tick and TickFraction are called
    static constexpr int InvalidateEachTick = 0x02;  // marked dirty on every tick walk
    static constexpr int Paint = 0x04;               // Paint is called
    static constexpr int Clip = 0x08;                // painting is clipped to the node (with `clipping`)
    static constexpr int Pointer = 0x10;             // the subtree can be hit by the pointer
    static constexpr int Focus = 0x20;               // a modal modifier removing it takes the focus below
    static constexpr int Default = 0x3D;             // all but InvalidateEachTick
};

struct FlagModifier {
    int add = 0;
    int remove = 0;

    constexpr int Apply(int flags) const { return (flags | add) & ~remove; }
    constexpr bool operator==(const FlagModifier&) const = default;
};

// Handed down the tick and paint walks. Nodes walked before the modal widget
// (stacked below it) use belowModalFlags; the modal widget and everything
// after it use flags. pastModal is sticky for the rest of the walk.
struct FlagContext {
    int flags = 0;
    int belowModalFlags = 0;
    bool pastModal = true;

    constexpr int Effective() const { return pastModal ? flags : belowModalFlags; }
};

// Result of a hit test; x, y are local to the widget found.
struct WidgetHit {
    Widget* widget = nullptr;
    bool found = false;
    int x = 0;
    int y = 0;
};

class WidgetContainer {
public:
    using ChildList = std::list<Widget*>;

    ChildList children;                 // bottom-most first; not owned
    WidgetManager* manager = nullptr;   // null while detached; the manager points to itself
    WidgetContainer* parent = nullptr;  // null for the manager and detached widgets
    bool tickCursorMoved = false;
    ChildList::iterator tickCursor;     // the child the running tick walk visits next
    int lastTickFrame = 0;
    int updateCount = 0;  // the manager's frame counter
    bool dirty = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool seeThrough = false;
    bool clipping = true;
    FlagModifier flagModifier;
    int layer = 0;
    int priority = 0;

    WidgetContainer();
    WidgetContainer(const WidgetContainer&) = delete;
    WidgetContainer& operator=(const WidgetContainer&) = delete;
    // Frees the child list only; the children are left without a parent.
    virtual ~WidgetContainer();

    virtual Rect GetBounds() const;
    virtual bool Overlaps(const WidgetContainer& other) const;
    virtual void AttachChild(Widget* widget);
    virtual void DetachChild(Widget* widget);
    virtual bool HasChild(const Widget* widget) const;
    virtual void ForgetWidget(Widget* widget);
    virtual void DetachAllChildren(bool destroy, bool recursive);
    virtual void FocusWidget(Widget* widget);
    virtual bool IsLowerThan(const Widget* a, const Widget* b) const;
    virtual void InvalidateAll();
    virtual void RaiseToTop(Widget* child);
    virtual void LowerToBottom(Widget* child);
    virtual void PlaceBelow(Widget* child, Widget* reference);
    virtual void PlaceAbove(Widget* child, Widget* reference);
    virtual Point GetScreenPos() const;
    virtual void InvalidateChild(Widget* child);
    virtual void Invalidate();
    virtual void InvalidateChildDeep(Widget* child);
    virtual void InvalidateDeep();
    virtual void OnAttached(WidgetManager* mgr);
    virtual void OnDetached(WidgetManager* mgr);
    virtual void Tick();
    virtual void TickTree(FlagContext& context);
    virtual void TickFraction(float fraction);
    virtual void TickTreeFraction(FlagContext& context, float fraction);
    virtual void Paint(Graphics& g);
    virtual void PaintTree(FlagContext& context, Graphics& g);
    virtual void SystemColorsChangedTree();
    virtual void SystemColorsChanged();

    // Inserts keeping priorities ascending, searching from the hint.
    void InsertByPriority(Widget* widget, ChildList::iterator hint);
    // x, y in this node's coordinates.
    WidgetHit FindWidgetAt(int px, int py, int flags);
    // Takes the widget and its subtree out of the manager's tree.
    void DetachFromManager(Widget* widget);

protected:
    // Bumped by every insertion and removal, so a walk that calls out to
    // widget code can tell that the list changed under it.
    unsigned mChildListVersion = 0;

private:
    ChildList::iterator Find(const Widget* widget);
    // Takes the child's entry out of the list (keeping a running tick walk
    // on its next child); false when it is not a child.
    bool TakeOut(Widget* child);
    void WalkTicks(FlagContext& context, bool fraction, float value);
};

}  // namespace Vorn
