// The dialogs the application keeps by id: replacing, removing and deferred
// deletion, the default placement, the result read after removal, the
// standard buttons as the application's button ids, and the modal order.
#include "tests/app/AppTestSupport.h"
#include "widgets/Dialog.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Vorn;

// Tells a shared set when it is deleted.
class ProbeDialog : public Dialog {
public:
    // Passes fixed header and body text to the Dialog base, so every probe has the same text
    // whatever the caller asked to show.
    ProbeDialog(int id, bool modal, std::set<const Dialog*>& deletedSet)
        : Dialog(nullptr, nullptr, id, modal, u"Header", u"Some lines of text", u"", 1), deleted(deletedSet)
    {
    }
    // Records only the address; the tests compare it after deletion and never dereference it.
    ~ProbeDialog() override { deleted.insert(this); }
    // Must refer to a set that outlives every probe, because the application may delete probes
    // while it is being torn down.
    std::set<const Dialog*>& deleted;
};

class DialogApp : public VornTest::TestApp {
public:
    // Outlives the application, which deletes the dialogs it still keeps.
    std::set<const Dialog*>* deleted = nullptr;
    std::vector<std::string> events;

    // Ignores the texts and the last argument and builds a ProbeDialog, so `deleted` must be set
    // before any dialog is shown.
    Dialog* MakeDialog(int id, bool modal, const std::u16string&, const std::u16string&, const std::u16string&,
                       int) override
    {
        return new ProbeDialog(id, modal, *deleted);
    }
    void Pressed(int id) override { events.push_back("pressed " + std::to_string(id)); }
    void Released(int id) override { events.push_back("released " + std::to_string(id)); }
    void ModalOpened() override { events.push_back(std::string("opened, modal ") + ModalName()); }
    void ModalClosed() override { events.push_back(std::string("closed, modal ") + ModalName()); }

    // Names the dialog id of the current modal widget, or "none", so the event log shows which
    // dialog was modal at each notification.
    std::string ModalName() const
    {
        const Widget* modal = mWidgetManager->modalWidget;
        // The static_cast relies on the modal widget being a Dialog, which holds here because only
        // dialogs are added.
        return modal ? std::to_string(static_cast<const Dialog*>(modal)->dialogId) : "none";
    }
    bool Shows(const Dialog* d) const { return mWidgetManager->HasChild(d); }
};

struct DialogFixture {
    // `deleted` is declared before `f`, so it is built first and destroyed last, and it outlives
    // the application that deletes the dialogs it still keeps.
    DialogFixture() { f.app->deleted = &deleted; }
    std::set<const Dialog*> deleted;
    VornTest::AppFixture<DialogApp> f;
};

TEST(AppDialogsTest, ShowReplacesAndDeletesTheOldDialogAfterTheUpdate)
{
    DialogFixture fixture;
    DialogApp& app = *fixture.f.app;
    std::set<const Dialog*>& deleted = fixture.deleted;
    // Both calls use id 5, so the second replaces the first rather than adding a second entry.
    Dialog* first = app.ShowDialog(5, false, u"a", u"b", u"", 1);
    Dialog* second = app.ShowDialog(5, false, u"c", u"d", u"", 1);
    ASSERT_NE(first, second);
    EXPECT_EQ(app.FindDialog(5), second);
    EXPECT_EQ(app.DialogCount(), 1);
    EXPECT_FALSE(app.Shows(first));
    EXPECT_TRUE(app.Shows(second));
    EXPECT_EQ(deleted.count(first), 0u);  // still there until the update step is over
    // Runs the pending deletions, which is when the replaced dialog is actually destroyed.
    app.ProcessDeferredDeletes();
    EXPECT_EQ(deleted.count(first), 1u);
    EXPECT_EQ(deleted.count(second), 0u);

    // Nothing under an id: false, nothing changes.
    EXPECT_FALSE(app.RemoveDialogById(6));
    EXPECT_FALSE(app.RemoveDialog(nullptr));
    EXPECT_EQ(app.DialogCount(), 1);
    // Removing the kept dialog empties the list at once, but its deletion also waits for the next
    // ProcessDeferredDeletes.
    EXPECT_TRUE(app.RemoveDialog(second));
    EXPECT_EQ(app.DialogCount(), 0);
    EXPECT_EQ(app.FindDialog(5), nullptr);
    app.ProcessDeferredDeletes();
    EXPECT_EQ(deleted.count(second), 1u);
}

TEST(AppDialogsTest, UnsizedDialogsAreCentredAtAFifthOfTheHeight)
{
    DialogFixture fixture;
    DialogApp& app = *fixture.f.app;
    std::set<const Dialog*>& deleted = fixture.deleted;
    app.mWidth = 1024;
    app.mHeight = 768;
    Dialog* unsized = new ProbeDialog(1, false, deleted);
    // Measured before adding, at half of the 1024 width.
    const int expectedHeight = unsized->HeightForWidth(512);
    app.AddDialog(unsized);
    // Worked numbers: the width is 1024 / 2 = 512, x is (1024 - 512) / 2 = 256, and y is 768 / 5 =
    // 153.6, truncated to 153.
    EXPECT_EQ(unsized->GetBounds(), Rect(256, 153, 512, expectedHeight));
    EXPECT_GT(expectedHeight, 0);

    Dialog* placed = new ProbeDialog(2, false, deleted);
    placed->SetBounds(10, 20, 300, 200);
    app.AddDialog(placed);
    // A dialog that already has bounds keeps them unchanged.
    EXPECT_EQ(placed->GetBounds(), Rect(10, 20, 300, 200));
    // The list keeps dialogs in the order they were added.
    EXPECT_EQ(app.mDialogList, (std::list<Dialog*>{unsized, placed}));
}

TEST(AppDialogsTest, AResultOfMinusOneReadsAsZeroAfterRemoval)
{
    DialogFixture fixture;
    DialogApp& app = *fixture.f.app;
    struct Case {
        int result;
        int after;
    } cases[] = {{-1, 0}, {0, 0}, {DialogButtonId::No, DialogButtonId::No}, {Dialog::kNoResult, Dialog::kNoResult}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Dialog* d = app.ShowDialog(9, false, u"", u"", u"", 1);
        d->result = c.result;
        ASSERT_TRUE(app.RemoveDialogEx(9, true, false));  // kept alive to read
        EXPECT_EQ(d->result, c.after);
        // Removal left the dialog alive, so the test deletes it itself before the next case reuses
        // id 9.
        delete d;
    }
}

TEST(AppDialogsTest, StandardButtonsBecomeTheApplicationsButtonIds)
{
    DialogFixture fixture;
    DialogApp& app = *fixture.f.app;
    Dialog* d = app.ShowDialog(7, false, u"", u"", u"", 1);
    // As the dialog's own buttons report them.
    d->Pressed(DialogButtonId::Yes);
    d->Released(DialogButtonId::Yes);
    d->Pressed(DialogButtonId::No);
    d->Released(DialogButtonId::No);
    app.ChoiceReleased(7, 1002);  // not a standard button
    // For dialog 7, Yes is reported as 2007 and No as 3007, and the non-standard 1002 produces no
    // event.
    EXPECT_EQ(app.events, (std::vector<std::string>{"pressed 2007", "released 2007", "pressed 3007", "released 3007"}));
    // The last standard button released becomes the dialog's result.
    EXPECT_EQ(d->result, DialogButtonId::No);

    // A dialog with a listener of its own does not tell the application.
    DialogListener own;
    // Once the dialog has its own listener, the application's Pressed and Released are bypassed.
    d->dialogListener = &own;
    d->Released(DialogButtonId::Yes);
    EXPECT_EQ(app.events.size(), 4u);
}

TEST(AppDialogsTest, ModalDialogsAreModalWhenTheApplicationHearsOfThem)
{
    DialogFixture fixture;
    DialogApp& app = *fixture.f.app;
    // Dialogs 1 and 3 are modal and dialog 2 is not, so the modal stack holds 1 under 3.
    app.ShowDialog(1, true, u"", u"", u"", 1);
    app.ShowDialog(2, false, u"", u"", u"", 1);
    app.ShowDialog(3, true, u"", u"", u"", 1);
    // Removed: out of the tree first (no longer modal), told, then the modal
    // record goes and the one below is modal again.
    for (int id : {3, 2, 1}) {
        // Removing the modeless dialog 2 sends no notification, and dialog 1 stays modal.
        app.RemoveDialogById(id);
        app.events.push_back("after, modal " + app.ModalName());
    }
    // Each "closed" event reads "none" because the dialog has already left the tree, and the
    // dialog below becomes modal only after the notification.
    EXPECT_EQ(app.events, (std::vector<std::string>{"opened, modal 1", "opened, modal 3", "closed, modal none",
                                                   "after, modal 1", "after, modal 1", "closed, modal none",
                                                   "after, modal none"}));
    EXPECT_TRUE(app.mWidgetManager->modalStack.empty());
}

TEST(AppDialogsTest, ADialogAddedAgainIsNeitherDeletedNorKeptTwice)
{
    DialogFixture fixture;
    DialogApp& app = *fixture.f.app;
    std::set<const Dialog*>& deleted = fixture.deleted;
    Dialog* d = new ProbeDialog(3, true, deleted);
    app.AddDialogAs(3, d);
    // Re-adding the same pointer under the same id must not schedule it for deletion as a replaced
    // dialog.
    app.AddDialogAs(3, d);  // the same id again
    app.ProcessDeferredDeletes();
    EXPECT_EQ(deleted.count(d), 0u);
    EXPECT_TRUE(app.Shows(d));
    EXPECT_EQ(app.DialogCount(), 1);

    // Moving the dialog to another id drops the old id but keeps one list entry and one modal
    // stack entry.
    app.AddDialogAs(4, d);  // moved to another id
    app.ProcessDeferredDeletes();
    EXPECT_EQ(deleted.count(d), 0u);
    EXPECT_TRUE(app.Shows(d));
    EXPECT_EQ(app.FindDialog(3), nullptr);
    EXPECT_EQ(app.FindDialog(4), d);
    EXPECT_EQ(app.mDialogList.size(), 1u);
    EXPECT_EQ(app.mWidgetManager->modalStack.size(), 1u);
    EXPECT_EQ(app.mWidgetManager->modalWidget, d);

    // Only this removal schedules the dialog's deletion, and it also clears the modal widget.
    EXPECT_TRUE(app.RemoveDialogById(4));
    app.ProcessDeferredDeletes();
    EXPECT_EQ(deleted.count(d), 1u);
    EXPECT_EQ(app.mWidgetManager->modalWidget, nullptr);
}

TEST(AppDialogsTest, TheApplicationDeletesTheDialogsItStillKeeps)
{
    std::set<const Dialog*> deleted;  // outlives the application
    Dialog* kept = new ProbeDialog(1, true, deleted);
    Dialog* removed = new ProbeDialog(2, false, deleted);
    {
        VornTest::AppFixture<DialogApp> f;
        f.app->AddDialog(kept);
        f.app->AddDialog(removed);
        // The removed dialog is still waiting for deferred deletion when the application is
        // destroyed.
        f.app->RemoveDialog(removed);  // its deletion still waits for the update step
        EXPECT_TRUE(deleted.empty());
    }
    // Both dialogs end up deleted: the kept one with the application, and the removed one through
    // its pending deletion.
    EXPECT_EQ(deleted, (std::set<const Dialog*>{kept, removed}));
}

}  // namespace
