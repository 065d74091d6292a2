// The board's help on the running game: timed bubbles by start time, cell
// help once per profile, the tips switched off, and the guided first move of
// the tutorial played through its bubbles.
#include <gtest/gtest.h>

#include "game/services/UserManager.h"
#include "game/rules/Cell.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/HelpDialog.h"
#include "tests/game/BoardTestAccess.h"
#include "tests/game/BoardTestSupport.h"
#include "widgets/Checkbox.h"
#include "widgets/WidgetManager.h"

using namespace Vorn;
using VornTest::BoardFixture;
using VornTest::TestBoard;

namespace {

CHelpDialog* HelpUp(GameApp& app)
{
    return dynamic_cast<CHelpDialog*>(app.FindDialog(DialogIdHelp));
}

HelpDialogEntry Timed(const char16_t* text, float start, float ax, float ay, const char* link)
{
    HelpDialogEntry entry;
    entry.text = text;
    entry.image = "images/help/help";
    entry.startTime = start;
    entry.anchorX = ax;
    entry.anchorY = ay;
    entry.link = link;
    return entry;
}

// Clicks the middle of a cell on the dialog, as the pointer would.
void ClickCell(CHelpDialog* dialog, Cell* cell)
{
    // The cell's centre is in board coordinates, and the dialog takes pointer positions relative
    // to its own corner, so the dialog's x and y are subtracted first.
    const FloatPoint c = cell->GetCenter();
    dialog->PointerButtonDown(static_cast<int>(c.x) - dialog->x, static_cast<int>(c.y) - dialog->y, 1, 1);
}

}  // namespace

TEST(BoardHelpTest, TimedBubblesShowByStartTimeOneAnUpdateInListOrder)
{
    BoardFixture b("data/configs/level_0.xml");
    std::vector<std::u16string> shown;
    b.WhenBoardUp([&] {
        TestBoard* board = b.Board();
        // Level time 0 makes both entries that start at 0 due at once, while the one at 30 stays
        // out of reach during the two updates checked below.
        BoardState(*board).levelTime = 0;
        // The list order puts "second" after "later", so this test shows that bubbles go by start
        // time and list order, not by position alone.
        BoardState(*board).helpDialogs = {Timed(u"first", 0, -1, -1, ""), Timed(u"later", 30, -1, -1, ""),
                               Timed(u"second", 0, 800, 600, "start_oxygen_help")};
    });
    // One update later the first due entry is up, and the board is paused behind it.
    b.f.ThenAfter(1, [&] {
        CHelpDialog* dialog = HelpUp(*b.app);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetText(), u"first");
        // Not anchored: centred on the board with the help picture's size.
        EXPECT_FALSE(dialog->IsAnchored());
        // Centred on the 1024-pixel board: for a bubble 300 wide, x would be 512 - 150 = 362.
        EXPECT_EQ(dialog->x, 512 - dialog->width / 2);
        EXPECT_TRUE(b.Board()->IsPaused());
    });
    // One more update brings the second due entry, so each update shows at most one bubble.
    b.f.ThenAfter(1, [&] {
        CHelpDialog* dialog = HelpUp(*b.app);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetText(), u"second");
        // Anchored in the lower right quarter: the bubble opens up and left.
        EXPECT_TRUE(dialog->IsAnchored());
        EXPECT_EQ(dialog->GetLink(), "start_oxygen_help");
        // The anchor at (800, 600) becomes the bubble's lower right corner, so the bubble lies
        // above and to the left of it.
        EXPECT_EQ(dialog->x + dialog->width, 800);
        EXPECT_EQ(dialog->y + dialog->height, 600);
        // Shown entries leave the list, and only the entry that starts at 30 is left.
        ASSERT_EQ(BoardState(*b.Board()).helpDialogs.size(), 1u);
        EXPECT_EQ(BoardState(*b.Board()).helpDialogs.front().text, u"later");
        b.app->Shutdown();
    });
    ASSERT_TRUE(b.Run());
}

TEST(BoardHelpTest, CellHelpShowsOncePerProfileAndNotWithTipsOff)
{
    BoardFixture b("data/configs/level_0.xml");
    b.WhenBoardUp([&] {
        TestBoard* board = b.Board();
        UserManager* users = b.app->GetUserManager();
        // Every entry of the cell help file waits on a fresh profile.
        ASSERT_EQ(BoardState(*board).helpQueue.size(), 5u);
        EXPECT_EQ(BoardState(*board).helpQueue.front().name, "stone");
        users->SetFlag("stone_help_flag", 1);
        // The queue is built when a board is made, so only a new board sees the flag. Here the
        // flag drops "stone" and leaves four entries, with "coin" first.
        TestBoard again(*b.app, board->GetLevelPath());
        EXPECT_EQ(BoardState(again).helpQueue.size(), 4u);
        EXPECT_EQ(BoardState(again).helpQueue.front().name, "coin");
        // With tips off a new board queues no cell help at all.
        users->SetFlag("disable_tips", 1);
        TestBoard off(*b.app, board->GetLevelPath());
        EXPECT_TRUE(BoardState(off).helpQueue.empty());
        // Cleared again so the running board can still show help in the next step.
        users->SetFlag("disable_tips", 0);

        // A kind never on the board waits without blocking the one behind.
        board->MakeGrid();
        DynamicHelpEntry blue;
        blue.name = "blue";
        blue.image = "images/help/help";
        blue.text = u"blue fish";
        BoardState(*board).helpQueue.push_back(blue);
        // Level time 6 is late enough for the queued cell help to come due on the next update.
        BoardState(*board).levelTime = 6;
    });
    b.f.ThenAfter(1, [&] {
        TestBoard* board = b.Board();
        CHelpDialog* dialog = HelpUp(*b.app);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetText(), u"blue fish");
        ASSERT_NE(dialog->GetMarkedCell(), nullptr);
        EXPECT_EQ(dialog->GetMarkedCell()->Config().name, "blue");
        // Showing cell help sets the kind's profile flag, so later boards on this profile skip it.
        EXPECT_EQ(b.app->GetUserManager()->GetFlag("blue_help_flag"), 1);
        // Five queued entries plus "blue" make six, and showing "blue" removes it, leaving five.
        EXPECT_EQ(BoardState(*board).helpQueue.size(), 5u);  // the five kinds not on the board
        b.app->Shutdown();
    });
    ASSERT_TRUE(b.Run());
}

TEST(BoardHelpTest, TheTutorialsChainedHelpMakesTheFirstMove)
{
    BoardFixture b("data/configs/level_0.xml");
    Cell* first = nullptr;
    Cell* second = nullptr;
    b.WhenBoardUp([&] {
        TestBoard* board = b.Board();
        // The queue is emptied so that cell help cannot come up ahead of the guided move.
        BoardState(*board).helpQueue.clear();
        board->MakeGrid();
        ASSERT_TRUE(board->cells->GetLoadError().empty());
        BoardState(*board).mouseInputLocked = true;
        // A name not in the table changes nothing, not even the time.
        BoardState(*board).levelTime = 1;
        board->StartHelp("no_such_help");
        EXPECT_TRUE(BoardState(*board).helpQueue.empty());
        EXPECT_EQ(BoardState(*board).levelTime, 1);
        // Starting the guided move sets the level time to 4.5 and queues one entry.
        board->StartHelp("start_sample_move");
        EXPECT_EQ(BoardState(*board).levelTime, 4.5f);
        ASSERT_EQ(BoardState(*board).helpQueue.size(), 1u);
    });
    // Half a second later, once the grid rests, the bubble marks a cell.
    b.f.Then(
        [&] {
            TestBoard* board = b.Board();
            CHelpDialog* dialog = HelpUp(*b.app);
            first = BoardState(*board).sampleMoveFirst;
            second = BoardState(*board).sampleMoveSecond;
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            EXPECT_TRUE(first->IsNeighbour(*second));
            EXPECT_EQ(dialog->GetMarkedCell(), first);
            EXPECT_TRUE(dialog->IsWaitingForAction());
            EXPECT_EQ(dialog->GetLink(), "sample_move_step_2");
        },
        [&] { return HelpUp(*b.app) != nullptr; });
    // Sixty updates give the cell marker time to fade in.
    b.f.ThenAfter(60, [&] {
        CHelpDialog* dialog = HelpUp(*b.app);
        ASSERT_NE(dialog, nullptr);
        // Keys and clicks beside the cell do nothing while it waits.
        dialog->KeyPressed(27);
        dialog->KeyPressed(32);
        dialog->PointerButtonDown(-dialog->x + 2, -dialog->y + 2, 1, 1);
        EXPECT_FALSE(dialog->IsClosing());
        // While it waits, the dialog's content spans the full 1024-pixel board width.
        EXPECT_EQ(dialog->GetContentRect().width, 1024);
        EXPECT_GT(dialog->GetMarkerAlpha(), 0);
        // A click on the marked cell is the action the dialog waits for, and the dialog then
        // starts to close.
        ClickCell(dialog, first);
        EXPECT_TRUE(dialog->IsClosing());
    });
    // Closed: the board selects the first cell and points at the second.
    b.f.Then(
        [&] {
            CHelpDialog* dialog = HelpUp(*b.app);
            // The closing link queues the second bubble, which marks the neighbour cell.
            EXPECT_EQ(dialog->GetLink(), "sample_move_step_2_end");
            ClickCell(dialog, second);
        },
        [&] { return HelpUp(*b.app) != nullptr && HelpUp(*b.app)->GetMarkedCell() == second; });
    b.f.Then(
        [&] {
            TestBoard* board = b.Board();
            EXPECT_FALSE(BoardState(*board).mouseInputLocked);
            EXPECT_TRUE(board->cells->IsMoveMade());
            EXPECT_EQ(board->cells->GetLastSwap().first, first);
            EXPECT_EQ(board->cells->GetLastSwap().second, second);
            EXPECT_FALSE(board->IsPaused());
            b.app->Shutdown();
        },
        [&] { return HelpUp(*b.app) == nullptr && !BoardState(*b.Board()).mouseInputLocked; });
    ASSERT_TRUE(b.Run());
}

TEST(BoardHelpTest, TheGuidedMoveIsDroppedWithoutAGridOrItsCells)
{
    BoardFixture b("data/configs/level_0.xml");
    b.WhenBoardUp([&] {
        TestBoard* board = b.Board();
        BoardState(*board).helpQueue.clear();
        // There is no MakeGrid here, so no cells exist to choose for the move.
        board->StartHelp("start_sample_move");
        board->StartHelp("sample_move_step_2");  // no cells found yet: no click
        board->StartHelp("sample_move_step_2_end");
        // The start entry and the "end" step give two entries. Step 2 adds none because no cells
        // were found.
        ASSERT_EQ(BoardState(*board).helpQueue.size(), 2u);
        BoardState(*board).levelTime = 6;
    });
    // Both entries come due at level time 6 but are dropped unshown, because no move cells were
    // found.
    b.f.ThenAfter(2, [&] {
        EXPECT_TRUE(BoardState(*b.Board()).helpQueue.empty());
        EXPECT_EQ(HelpUp(*b.app), nullptr);
        b.app->Shutdown();
    });
    ASSERT_TRUE(b.Run());
}

TEST(BoardHelpTest, AnUntickedBoxTurnsTheTipsOffAfterStartingTheLink)
{
    BoardFixture b("data/configs/level_0.xml");
    b.WhenBoardUp([&] {
        TestBoard* board = b.Board();
        BoardState(*board).helpQueue.clear();
        // The "later" entry starts at 99, so it can only be removed by the untick and never by
        // being shown.
        BoardState(*board).helpDialogs = {Timed(u"tip", 0, -1, -1, "start_oxygen_help"),
                                          Timed(u"later", 99, -1, -1, "")};
    });
    b.f.ThenAfter(60, [&] {
        CHelpDialog* dialog = HelpUp(*b.app);
        ASSERT_NE(dialog, nullptr);
        // The box is unticked before OK, so the dialog closes with tips off.
        dialog->GetCheckbox()->SetTicked(false, true);
        dialog->Released(kGameDialogOk);
    });
    b.f.ThenAfter(60, [&] {
        TestBoard* board = b.Board();
        EXPECT_EQ(HelpUp(*b.app), nullptr);
        EXPECT_EQ(b.app->GetUserManager()->GetFlag("disable_tips"), 1);
        // The link ran (the level time was set) before the help was dropped.
        EXPECT_GE(BoardState(*board).levelTime, 4.5f);
        EXPECT_LT(BoardState(*board).levelTime, 6);
        // Turning tips off removes both the cell help queue and the timed bubbles that are still
        // waiting.
        EXPECT_TRUE(BoardState(*board).helpQueue.empty());
        EXPECT_TRUE(BoardState(*board).helpDialogs.empty());
        EXPECT_FALSE(board->IsPaused());
        // The last entry in the board's log must be the unpause, which comes after the help was
        // dropped.
        const std::vector<std::string> tail(board->log.end() - 1, board->log.end());
        EXPECT_EQ(tail, std::vector<std::string>{"unpause"});
        b.app->Shutdown();
    });
    ASSERT_TRUE(b.Run());
}
