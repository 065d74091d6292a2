// The widget tree: priority order and reordering, changes of the child list
// during the tick walk, dirty marking with the top-level overlap rules, the
// flag modifiers of the walks, hit testing, and the listener defaults.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/widgets/WidgetProbe.h"
#include "widgets/ButtonListener.h"
#include "widgets/EditListener.h"
#include "widgets/WidgetManager.h"

namespace {

using Vorn::FlagContext;
using Vorn::FlagModifier;
using Vorn::Widget;
using Vorn::WidgetFlag;
using Vorn::WidgetManager;
using VornTest::EventLog;
using VornTest::Probe;
using VornTest::Take;

std::vector<std::string> Order(const Vorn::WidgetContainer& node)
{
    std::vector<std::string> names;
    for (const Widget* w : node.children)
        names.push_back(static_cast<const Probe*>(w)->name);
    return names;
}

TEST(WidgetContainerOrder, PrioritiesStayAscendingThroughRaiseAndLower)
{
    WidgetManager mgr(nullptr);
    Probe a(nullptr, "a"), b(nullptr, "b"), c(nullptr, "c");
    b.priority = 1;
    mgr.AttachChild(&a);
    mgr.AttachChild(&b);
    mgr.AttachChild(&c);
    EXPECT_EQ(Order(mgr), (std::vector<std::string>{"a", "c", "b"}));

    mgr.RaiseToTop(&a);  // top of the 0 band, still below the 1
    EXPECT_EQ(Order(mgr), (std::vector<std::string>{"c", "a", "b"}));
    mgr.LowerToBottom(&b);  // bottom of its own band: above both 0s
    EXPECT_EQ(Order(mgr), (std::vector<std::string>{"c", "a", "b"}));
    mgr.LowerToBottom(&a);
    EXPECT_EQ(Order(mgr), (std::vector<std::string>{"a", "c", "b"}));
}

TEST(WidgetContainerOrder, PlaceBelowAndAboveHonourPriorityAndMissingReferences)
{
    WidgetManager mgr(nullptr);
    Probe a(nullptr, "a"), b(nullptr, "b"), c(nullptr, "c"), d(nullptr, "d"), stranger(nullptr, "s");
    d.priority = 2;
    for (Probe* p : {&a, &b, &c, &d})
        mgr.AttachChild(p);

    mgr.PlaceBelow(&c, &a);
    EXPECT_EQ(Order(mgr), (std::vector<std::string>{"c", "a", "b", "d"}));
    mgr.PlaceAbove(&c, &a);
    EXPECT_EQ(Order(mgr), (std::vector<std::string>{"a", "c", "b", "d"}));
    // A higher priority cannot go below a lower one.
    mgr.PlaceBelow(&d, &a);
    EXPECT_EQ(Order(mgr), (std::vector<std::string>{"a", "c", "b", "d"}));
    // A reference that is not a child: re-inserted from the end.
    mgr.PlaceBelow(&a, &stranger);
    EXPECT_EQ(Order(mgr), (std::vector<std::string>{"c", "b", "a", "d"}));
    // Reordering a widget that is not a child changes nothing.
    mgr.RaiseToTop(&stranger);
    EXPECT_EQ(Order(mgr), (std::vector<std::string>{"c", "b", "a", "d"}));
    EXPECT_FALSE(mgr.HasChild(&stranger));
}

TEST(WidgetContainerTree, AttachMovesAWidgetBetweenContainersAndRefusesCycles)
{
    WidgetManager mgr(nullptr);
    Probe first(nullptr, "first"), second(nullptr, "second"), leaf(nullptr, "leaf");
    mgr.AttachChild(&first);
    mgr.AttachChild(&second);
    first.AttachChild(&leaf);
    second.AttachChild(&leaf);
    EXPECT_FALSE(first.HasChild(&leaf));
    EXPECT_TRUE(second.HasChild(&leaf));
    EXPECT_EQ(leaf.parent, &second);
    EXPECT_EQ(leaf.manager, &mgr);

    leaf.AttachChild(&second);  // second is leaf's parent
    leaf.AttachChild(&leaf);
    EXPECT_TRUE(leaf.children.empty());
    EXPECT_EQ(second.parent, &mgr);
}

// Each step of the tick walk, with what the children do during it.
struct TickRemovalCase {
    const char* label;
    int actor;   // index of the child whose Tick acts
    int victim;  // index of the child it takes out
    bool destroy;
    std::vector<std::string> ticked;
};

class TickRemoval : public ::testing::TestWithParam<TickRemovalCase> {};

TEST_P(TickRemoval, WalkGoesOnWithTheNextRemainingChild)
{
    const TickRemovalCase& tc = GetParam();
    EventLog log;
    WidgetManager mgr(nullptr);
    std::vector<Probe*> kids;
    for (const char* n : {"a", "b", "c", "d"}) {
        kids.push_back(new Probe(&log, n));
        mgr.AttachChild(kids.back());
    }
    Probe* victim = kids[static_cast<std::size_t>(tc.victim)];
    Probe* actor = kids[static_cast<std::size_t>(tc.actor)];
    bool done = false;
    actor->onTick = [&] {
        if (done)
            return;
        done = true;
        if (tc.destroy) {
            delete victim;  // takes itself out of the tree
        } else {
            mgr.DetachChild(victim);
        }
    };
    mgr.TickFrame();
    EXPECT_EQ(Take(log), tc.ticked) << tc.label;
    mgr.TickFrame();
    std::vector<std::string> second = Take(log);
    EXPECT_EQ(second.size(), 3u) << tc.label;
    for (Probe* p : kids) {
        if (p != victim || !tc.destroy)
            delete p;
    }
}

INSTANTIATE_TEST_SUITE_P(
    WidgetContainer, TickRemoval,
    ::testing::Values(TickRemovalCase{"itself", 1, 1, false, {"a:tick", "b:tick", "c:tick", "d:tick"}},
                      TickRemovalCase{"next sibling", 1, 2, false, {"a:tick", "b:tick", "d:tick"}},
                      TickRemovalCase{"next sibling deleted", 1, 2, true, {"a:tick", "b:tick", "d:tick"}},
                      TickRemovalCase{"last", 3, 3, false, {"a:tick", "b:tick", "c:tick", "d:tick"}}),
    [](const auto& info) {
        std::string s = info.param.label;
        for (char& ch : s)
            if (ch == ' ')
                ch = '_';
        return s;
    });

TEST(WidgetContainerTick, RaisedDuringItsTickIsTickedOnceAndOthersStillRun)
{
    EventLog log;
    WidgetManager mgr(nullptr);
    Probe a(&log, "a"), b(&log, "b"), c(&log, "c");
    for (Probe* p : {&a, &b, &c})
        mgr.AttachChild(p);
    a.onTick = [&] { mgr.RaiseToTop(&a); };  // the walk reaches a again at the end
    mgr.TickFrame();
    EXPECT_EQ(Take(log), (std::vector<std::string>{"a:tick", "b:tick", "c:tick"}));
    EXPECT_EQ(a.ticks, 1);
}

TEST(WidgetContainerTick, DetachedSubtreeDoesNotTick)
{
    EventLog log;
    Probe loose(&log, "loose");
    Probe kid(&log, "kid");
    loose.AttachChild(&kid);
    FlagContext context{WidgetFlag::Default, WidgetFlag::Default, true};
    loose.TickTree(context);
    EXPECT_TRUE(log.empty());
}

// Top-level widgets: see-through ones reach down to the first opaque cover.
TEST(WidgetContainerDirty, SeeThroughReachesDownToTheFirstOpaqueCover)
{
    WidgetManager mgr(nullptr);
    mgr.width = 200;
    mgr.height = 200;
    Probe bottom(nullptr, "bottom", 0, 0, 200, 200);
    Probe cover(nullptr, "cover", 10, 10, 100, 100);
    Probe glass(nullptr, "glass", 20, 20, 50, 50);   // translucent, so not a cover
    Probe touching(nullptr, "touching", 120, 20, 30, 30);
    Probe top(nullptr, "top", 40, 40, 10, 10);
    Probe apart(nullptr, "apart", 150, 150, 10, 10);
    glass.translucent = true;
    for (Probe* p : {&bottom, &cover, &glass, &touching, &top, &apart})
        mgr.AttachChild(p);
    Probe glassy(nullptr, "glassy", 30, 30, 40, 40);
    glassy.seeThrough = true;
    mgr.AttachChild(&glassy);
    mgr.PlaceBelow(&glassy, &top);
    // bottom, cover, glass, touching, glassy, top, apart

    VornTest::ClearDirty(mgr);
    glassy.Invalidate();
    EXPECT_TRUE(glassy.dirty);
    EXPECT_TRUE(glass.dirty);   // below, overlapping, translucent: passed through
    EXPECT_TRUE(cover.dirty);   // covers glassy completely: the search stops here
    EXPECT_FALSE(bottom.dirty);
    EXPECT_FALSE(touching.dirty);
    EXPECT_TRUE(top.dirty);     // above and overlapping
    EXPECT_FALSE(apart.dirty);
    EXPECT_TRUE(mgr.dirty);

    // An opaque widget only drags along what lies above it.
    VornTest::ClearDirty(mgr);
    cover.Invalidate();
    EXPECT_TRUE(cover.dirty);
    EXPECT_TRUE(glass.dirty);
    EXPECT_TRUE(glassy.dirty);
    EXPECT_TRUE(top.dirty);
    EXPECT_FALSE(bottom.dirty);
    EXPECT_FALSE(touching.dirty);  // (110, 20) touches cover's right edge only
}

TEST(WidgetContainerDirty, NestedRequestsOnlyMarkTheParentChain)
{
    WidgetManager mgr(nullptr);
    Probe screen(nullptr, "screen", 0, 0, 100, 100);
    Probe above(nullptr, "above", 0, 0, 100, 100);
    Probe panel(nullptr, "panel", 10, 10, 50, 50);
    Probe sibling(nullptr, "sibling", 10, 10, 50, 50);
    Probe leaf(nullptr, "leaf", 0, 0, 5, 5);
    mgr.AttachChild(&screen);
    mgr.AttachChild(&above);
    screen.AttachChild(&panel);
    screen.AttachChild(&sibling);
    panel.AttachChild(&leaf);

    VornTest::ClearDirty(mgr);
    leaf.Invalidate();
    EXPECT_TRUE(leaf.dirty);
    EXPECT_TRUE(panel.dirty);
    EXPECT_TRUE(screen.dirty);
    EXPECT_FALSE(sibling.dirty);  // no overlap rules inside a widget
    EXPECT_TRUE(above.dirty);     // the top level applies them
}

TEST(WidgetContainerFlags, ModifiersShapeTheWalkAndAreUndoneOnExit)
{
    EventLog log;
    WidgetManager mgr(nullptr);
    Probe frozen(&log, "frozen"), kid(&log, "kid"), blinking(&log, "blinking");
    frozen.flagModifier = FlagModifier{0, WidgetFlag::Tick};
    kid.flagModifier = FlagModifier{WidgetFlag::Tick, 0};  // adds it back below
    blinking.flagModifier = FlagModifier{WidgetFlag::InvalidateEachTick, 0};
    mgr.AttachChild(&frozen);
    frozen.AttachChild(&kid);
    mgr.AttachChild(&blinking);
    mgr.TickFrame();
    EXPECT_EQ(Take(log), (std::vector<std::string>{"kid:tick", "blinking:tick"}));

    VornTest::ClearDirty(mgr);
    mgr.TickFrame();
    EXPECT_TRUE(blinking.dirty);
    EXPECT_FALSE(frozen.dirty);

    // A throwing Tick still leaves the caller's flags as they were.
    blinking.onTick = [] { throw std::runtime_error("tick"); };
    FlagContext context{WidgetFlag::Default, 0x01, true};
    blinking.lastTickFrame = -1;
    EXPECT_THROW(blinking.TickTree(context), std::runtime_error);
    EXPECT_EQ(context.flags, WidgetFlag::Default);
    EXPECT_EQ(context.belowModalFlags, 0x01);
}

TEST(WidgetContainerHit, ChildrenWinAndPointerInvisibleWidgetsPassHitsOn)
{
    WidgetManager mgr(nullptr);
    Probe back(nullptr, "back", 0, 0, 100, 100);
    Probe frame(nullptr, "frame", 10, 10, 60, 60);
    Probe inner(nullptr, "inner", 5, 5, 10, 10);
    frame.pointerVisible = false;
    back.insets = Vorn::Insets{0, 0, 50, 0};  // only the left half takes hits
    mgr.AttachChild(&back);
    mgr.AttachChild(&frame);
    frame.AttachChild(&inner);

    struct Case {
        int x, y;
        const Widget* expected;
        int lx, ly;
    } cases[] = {
        {16, 17, &inner, 1, 2},   // child of the pointer-invisible frame
        {40, 40, &back, 40, 40},  // frame itself is never the result
        {60, 60, nullptr, 0, 0},  // inside back's bounds, outside its content
        {14, 14, &back, 14, 14},  // one pixel before inner's left edge
        {25, 25, &back, 25, 25},  // right and bottom edges of inner are outside it
    };
    for (const Case& c : cases) {
        Vorn::WidgetHit hit = mgr.FindWidgetAtPoint(c.x, c.y);
        EXPECT_EQ(hit.widget, c.expected) << c.x << "," << c.y;
        EXPECT_EQ(hit.found, c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(hit.x, c.lx);
            EXPECT_EQ(hit.y, c.ly);
        }
    }
    // A modifier taking the pointer away from the frame hides its subtree.
    frame.flagModifier = FlagModifier{0, WidgetFlag::Pointer};
    EXPECT_EQ(mgr.FindWidgetAtPoint(16, 17).widget, &back);
}

TEST(WidgetContainerTree, IsLowerThanFollowsThePaintOrder)
{
    WidgetManager mgr(nullptr);
    Probe a(nullptr, "a"), a1(nullptr, "a1"), b(nullptr, "b"), loose(nullptr, "loose");
    mgr.AttachChild(&a);
    a.AttachChild(&a1);
    mgr.AttachChild(&b);
    EXPECT_TRUE(mgr.IsLowerThan(&a, &a1));
    EXPECT_TRUE(mgr.IsLowerThan(&a1, &b));
    EXPECT_FALSE(mgr.IsLowerThan(&b, &a1));
    EXPECT_FALSE(mgr.IsLowerThan(&loose, &loose));
}

TEST(WidgetContainerTree, EveryNodeOfADetachedSubtreeHearsOfItOnce)
{
    WidgetManager mgr(nullptr);
    Probe top(nullptr, "top"), mid(nullptr, "mid"), leaf(nullptr, "leaf");
    top.AttachChild(&mid);
    mid.AttachChild(&leaf);
    mgr.AttachChild(&top);
    EXPECT_EQ(leaf.manager, &mgr);
    mgr.DetachChild(&top);
    EXPECT_EQ(top.detachedCalls, 1);
    EXPECT_EQ(mid.detachedCalls, 1);
    EXPECT_EQ(leaf.detachedCalls, 1);
    EXPECT_EQ(leaf.manager, nullptr);
    EXPECT_EQ(leaf.parent, &mid);  // the subtree itself stays together
}

TEST(Listeners, DefaultsForwardAndAccept)
{
    struct OnlyPressed : Vorn::ButtonListener {
        std::vector<int> ids;
        void Pressed(int id) override { ids.push_back(id); }
    } buttons;
    Vorn::ButtonListener& asBase = buttons;
    asBase.PressedWithClicks(7, 2);
    asBase.Released(7);
    EXPECT_EQ(buttons.ids, (std::vector<int>{7}));

    Vorn::EditListener edit;
    EXPECT_TRUE(edit.AcceptKey(1, 65));
    EXPECT_TRUE(edit.AcceptChar(1, u'a'));
    EXPECT_TRUE(edit.AcceptText(1, u"text"));
}

}  // namespace
