/*
 * Drives the grid's pointer handlers and checks what a press, a release or a drag does to the
 * selection, the phase and the places of cells. Each test starts from MakeQuiet, a settled 6 by 6
 * grid with a fixed pattern, and reaches places through window pixels from X and Y or the
 * fixture's Click. The cases also cover other button codes, the drag threshold at UI scale 2,
 * coins and birth-coin cells, the looping voice of an explosive selection, and presses made while
 * cells still fall.
 */
#include <gtest/gtest.h>

#include "tests/game/rules/GridTestSupport.h"

namespace Vorn::GridTest {
namespace {

class InputTest : public GridFixture {
protected:
    // Settling first leaves the grid waiting with a cell at every place, so Lay finds all 36.
    // Checked row by row and column by column, the pattern holds no three alike in a line. It puts
    // a locked red at (1, 1) and a stone at (1, 2), the places the tests expect to be refused.
    // Clearing the played sounds leaves only the test's own presses to count.
    CellManager& MakeQuiet()
    {
        CellManager& m = Make(LevelXml(6, 6, "RGBY"));
        EXPECT_TRUE(Settle());
        Lay({"GYBPGY", "BLGYBP", "GSBPGY", "BPGYBP", "GYBPGY", "BPGYYP"});
        sounds.played.clear();
        return m;
    }
    // Centre of a place in window pixels at UI scale 1: the origin of 100, plus half a 60-pixel
    // cell, plus 60 per place. Column 3 is 100 + 30 + 180 = 310, the same point Click presses.
    static int X(int col) { return 130 + 60 * col; }
    static int Y(int row) { return 130 + 60 * row; }
};

TEST_F(InputTest, PressesSelectAndSwapNeighbours)
{
    CellManager& m = MakeQuiet();
    Cell* a = m.GetCell(3, 3);
    Click(3, 3);
    EXPECT_EQ(m.GetSelectedCell(), a);
    Click(3, 3);  // pressed again: still selected, heard again
    EXPECT_EQ(m.GetSelectedCell(), a);
    EXPECT_EQ(sounds.Count("SOUND_SELECTION"), 2);
    Click(5, 3);  // two places away: the selection moves, nothing swaps
    EXPECT_EQ(m.GetSelectedCell(), m.GetCell(5, 3));
    EXPECT_EQ(m.GetPhase(), GridPhase::Waiting);
    Click(1, 1);  // locked: refused, the selection stays
    Click(1, 2);  // a stone: refused
    Click(9, 9);  // outside the grid
    EXPECT_EQ(m.GetSelectedCell(), m.GetCell(5, 3));
    Cell* b = m.GetCell(5, 3);
    Cell* c = m.GetCell(5, 4);
    // (5, 4) lies straight below the selection, so this press swaps instead of reselecting.
    Click(5, 4);
    EXPECT_EQ(m.GetSelectedCell(), nullptr);
    EXPECT_EQ(m.GetCell(5, 4), b);
    EXPECT_EQ(m.GetCell(5, 3), c);
    EXPECT_EQ(m.GetLastSwap().first, b);
    EXPECT_EQ(m.GetPhase(), GridPhase::Settle);
    EXPECT_TRUE(m.IsMoveMade());
    // FakeBoard credits removals to the player only while this is true, so a swap made by press
    // counts as the player's move.
    EXPECT_TRUE(m.ShouldTrackKillPoint());
}

TEST_F(InputTest, OtherButtonsClearOrDoNothing)
{
    CellManager& m = MakeQuiet();
    struct Case {
        int clickCode;
        bool keeps;
    };
    // None of these codes swaps, though (1, 0) neighbours the selected (0, 0), so the phase stays
    // Waiting.
    for (const Case& c : {Case{-1, false}, Case{3, false}, Case{0, true}, Case{5, true}, Case{-2, true}}) {
        Click(0, 0);
        ASSERT_NE(m.GetSelectedCell(), nullptr);
        m.OnMouseDown(X(1), Y(0), c.clickCode);
        EXPECT_EQ(m.GetSelectedCell() != nullptr, c.keeps) << c.clickCode;
        EXPECT_EQ(m.GetPhase(), GridPhase::Waiting);
        // A press with -1 clears whatever selection is left, so each round's Click(0, 0) selects
        // afresh.
        m.OnMouseDown(X(3), Y(3), -1);
    }
    Click(0, 0);
    m.OnMouseDown(X(1), Y(0), 2);  // a double click swaps like a click
    EXPECT_EQ(m.GetPhase(), GridPhase::Settle);
}

TEST_F(InputTest, DragsSwapAlongOneAxis)
{
    struct Case {
        const char* name;
        Point start;
        int dx, dy;
        Point partner;  // (-1, -1): nothing happens
    };
    // Offsets are window pixels from the start's centre. A drift of 2 across still counts as a
    // drag up, while 20 across with 10 down swaps with nobody. The last three cases point at the
    // locked red at (1, 1), the stone at (1, 2) and column -1.
    const Case cases[] = {
        {"nine pixels", {2, 3}, 9, 0, {-1, -1}},
        {"ten to the right", {2, 3}, 10, 0, {3, 3}},
        {"ten to the left", {2, 3}, -10, 0, {1, 3}},
        {"up", {2, 3}, 2, -30, {2, 2}},
        {"down", {2, 3}, 0, 10, {2, 4}},
        {"diagonal", {2, 3}, 20, 10, {-1, -1}},
        {"onto the locked cell", {1, 0}, 0, 12, {-1, -1}},
        {"onto the stone", {1, 3}, 0, -12, {-1, -1}},
        {"off the grid", {0, 3}, -15, 0, {-1, -1}},
    };
    for (const Case& c : cases) {
        // A fresh grid for each case, since a swap moves the cells the next case expects in place.
        CellManager& m = MakeQuiet();
        Cell* start = m.GetCell(c.start.x, c.start.y);
        Cell* partner = c.partner.x < 0 ? nullptr : m.GetCell(c.partner.x, c.partner.y);
        m.OnMouseDown(X(c.start.x), Y(c.start.y), 1);
        ASSERT_EQ(m.GetSelectedCell(), start) << c.name;
        m.OnMouseDrag(X(c.start.x) + c.dx, Y(c.start.y) + c.dy);
        if (partner == nullptr) {
            EXPECT_EQ(m.GetPhase(), GridPhase::Waiting) << c.name;
            EXPECT_EQ(m.GetSelectedCell(), start) << c.name;
            continue;
        }
        EXPECT_EQ(m.GetPhase(), GridPhase::Settle) << c.name;
        EXPECT_EQ(m.GetCell(c.partner.x, c.partner.y), start) << c.name;
        EXPECT_EQ(m.GetCell(c.start.x, c.start.y), partner) << c.name;
        // Without a selection, further drags do nothing.
        m.OnMouseDrag(X(c.start.x) + 3 * c.dx, Y(c.start.y) + 3 * c.dy);
        EXPECT_EQ(m.GetCell(c.partner.x, c.partner.y), start) << c.name;
    }
}

TEST_F(InputTest, ReleasingEndsTheDrag)
{
    CellManager& m = MakeQuiet();
    m.OnMouseDown(X(2), Y(3), 1);
    m.OnMouseUp(X(2), Y(3), 1);
    m.OnMouseDrag(X(2) + 40, Y(3));
    EXPECT_EQ(m.GetPhase(), GridPhase::Waiting);
    EXPECT_NE(m.GetSelectedCell(), nullptr);
}

TEST_F(InputTest, PointerPositionsAreDividedByTheUiScale)
{
    CellManager& m = MakeQuiet();
    services.uiScale = 2.0f;
    // At UI scale 2 the press at 2 * X(4) + 1 divides to just past X(4), inside column 4. The
    // drags move 18 and 20 window pixels, which halve to 9 and 10 design pixels on either side of
    // the threshold.
    m.OnMouseDown(2 * X(4) + 1, 2 * Y(0) + 1, 1);
    EXPECT_EQ(m.GetSelectedCell(), m.GetCell(4, 0));
    m.OnMouseDrag(2 * X(4) + 1, 2 * Y(0) + 19);  // 9 design pixels
    EXPECT_EQ(m.GetPhase(), GridPhase::Waiting);
    m.OnMouseDrag(2 * X(4) + 1, 2 * Y(0) + 21);  // 10
    EXPECT_EQ(m.GetPhase(), GridPhase::Settle);
}

TEST_F(InputTest, CoinsAndBirthCoinCells)
{
    CellManager& m = MakeQuiet();
    m.TurnCellsIntoCoins("purple", 1);
    Cell* coin = m.FindCell("coin");
    ASSERT_NE(coin, nullptr);
    Click(0, 0);
    m.OnMouseDown(static_cast<int>(coin->GetCenter().x), static_cast<int>(coin->GetCenter().y), 1);
    EXPECT_EQ(m.GetSelectedCell(), nullptr);  // a coin clears the selection...
    EXPECT_TRUE(coin->Config().collected);    // ...and is collected
    EXPECT_EQ(m.GetPhase(), GridPhase::Waiting);

    // A cell given birth coins pops at its press instead of being selected. The pop is a move that
    // must settle within 300 updates.
    Cell* rich = m.GetCell(4, 4);
    rich->GiveBirthCoins();
    Click(4, 4);
    EXPECT_TRUE(rich->Config().popped);
    EXPECT_EQ(m.GetPhase(), GridPhase::Settle);
    EXPECT_TRUE(m.IsMoveMade());
    ASSERT_TRUE(Settle(300));
}

TEST_F(InputTest, AnExplosiveSelectionLoopsItsVoiceAndTheEyeViewHaltsIt)
{
    CellManager& m = MakeQuiet();
    // An urchin, the kind with an explosion, replaces (0, 0). FakeServices gives a voice only for
    // SOUND_SCAT_SELECTED, and each Play counts a start.
    Lay({"X....."});
    Click(0, 0);
    m.Update();
    m.Update();
    EXPECT_EQ(services.voiceStarts, 1);  // started once, looping
    board.eyeView = true;
    const FloatPoint before = m.GetCell(3, 3)->GetPosition();
    board.shotType = ShotType_None;
    for (int i = 0; i < 50; ++i)
        m.Update();
    EXPECT_EQ(m.GetCell(0, 0)->GetSelectionAlpha(), 50.0f);  // nothing moves on while the eye view shows
    EXPECT_EQ(m.GetCell(3, 3)->GetPosition(), before);
    board.eyeView = false;
    m.Update();
    EXPECT_EQ(services.voiceStarts, 2);  // the halted voice starts again
    Click(2, 0);                         // another, plain cell: the voice stops
    m.Update();
    m.Update();
    EXPECT_EQ(services.voiceStarts, 2);
}

// A cell that goes leaves nothing that still points at it.
TEST_F(InputTest, RemovedCellsAreForgottenEverywhere)
{
    CellManager& m = MakeQuiet();
    Click(0, 0);
    Click(1, 0);  // a swap without a line: it goes back and the move check sets the hint
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(m.GetHintMove().IsSet());
    const Point hint = m.GetHintMove().first->GetGridPos();
    Click(hint.x, hint.y);
    ASSERT_EQ(m.GetSelectedCell(), m.GetHintMove().first);
    // A block shot with the pointer over the selected hint cell makes the next update fill the
    // shot preview. The selection, the hint and the preview then all point at cells before the
    // explosion.
    board.shotType = ShotType_Block;
    services.pointer = Point(X(hint.x), Y(hint.y));
    m.Update();
    ASSERT_FALSE(m.GetShotPreview().empty());
    m.Explode(hint.x, hint.y);
    EXPECT_EQ(m.GetSelectedCell(), nullptr);
    EXPECT_FALSE(m.GetHintMove().IsSet());
    for (const Cell* cell : m.GetShotPreview())
        EXPECT_NE(m.GetCell(cell->GetCol(), cell->GetRow()), nullptr);
    board.shotType = ShotType_None;
    ASSERT_TRUE(Settle());
}

TEST_F(InputTest, PressesDuringACascade)
{
    CellManager& m = MakeQuiet();
    // With a row shot chosen, this press sets cells falling instead of selecting.
    board.shotType = ShotType_Row;
    Click(0, 5);  // cells fall now
    ASSERT_FALSE(m.AllCellsAtRest() && m.GetPhase() == GridPhase::Waiting);
    for (int i = 0; i < 5; ++i)
        m.Update();
    Cell* rich = m.GetCell(3, 2);
    ASSERT_NE(rich, nullptr);
    rich->GiveBirthCoins();
    m.OnMouseDown(static_cast<int>(rich->GetCenter().x), static_cast<int>(rich->GetCenter().y), 1);
    EXPECT_TRUE(rich->Config().popped);  // answers at once while cells move
    // A swap can be started during the cascade; the settle waits for rest.
    Click(5, 0);
    Click(5, 1);
    EXPECT_EQ(m.GetPhase(), GridPhase::Settle);
    ASSERT_TRUE(Settle());
}

}  // namespace
}  // namespace Vorn::GridTest
