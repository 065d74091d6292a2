#include <gtest/gtest.h>

#include "graphics/Graphics.h"
#include "tests/game/rules/GridTestSupport.h"

namespace Vorn::GridTest {
namespace {

using GridSetupTest = GridFixture;

TEST_F(GridSetupTest, ANewGridHasNoReadyLinesAndAMove)
{
    int withLines = 0;
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        SeedRandom(seed);
        CellManager& m = Make(LevelXml(8, 8, "RGBY"));
        for (int col = 0; col < 8; ++col)
            for (int row = 0; row < 8; ++row)
                ASSERT_NE(m.GetCell(col, row), nullptr);
        std::vector<Cell*> matched;
        const bool lines = m.FindMatches(matched);
        withLines += lines ? 1 : 0;
        // Lines left after the bounded re-rolls are settled by the cycle at once.
        EXPECT_EQ(m.GetPhase(), lines ? GridPhase::Settle : GridPhase::Waiting) << seed;
        Cell* a = nullptr;
        Cell* b = nullptr;
        EXPECT_TRUE(m.FindMoveHorizontal(a, b, "any") || m.FindMoveVertical(a, b, "any")) << seed;
        EXPECT_TRUE(m.GetHintMove().IsSet());
        EXPECT_FALSE(m.AllCellsAtRest());  // every cell falls in from above
    }
    EXPECT_LE(withLines, 2);
}

TEST_F(GridSetupTest, CellsFallInColumnByColumnWithDelays)
{
    CellManager& m = Make(LevelXml(3, 4, "RGBY"));
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 4; ++row) {
            const Cell* cell = m.GetCell(col, row);
            EXPECT_NEAR(cell->GetBirthDelay(), 0.1f * static_cast<float>(3 - row), 1e-6) << col << "," << row;
            EXPECT_EQ(cell->GetPosition().y, 40.0f);  // one cell above the grid
            EXPECT_TRUE(cell->IsNew());
        }
    }
    ASSERT_TRUE(Settle());
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(m.GetCell(1, row)->GetPosition(), FloatPoint(160, 100.0f + 60.0f * static_cast<float>(row)));
    EXPECT_EQ(sounds.Count("SOUND_BIRTH"), 9);  // every cell but each column's first
}

TEST_F(GridSetupTest, HolesPresetsAndBottomStones)
{
    const std::string settings =
        "<FreeCells><Cell x=\"1\" y=\"1\"/><Cell x=\"9\" y=\"9\"/></FreeCells>"
        "<CollectCells><Cell x=\"1\" y=\"1\" config=\"data/cells/pearl.xml\"/>"
        "<Cell x=\"2\" y=\"5\" config=\"data/cells/stone.xml\"/>"
        "<Cell x=\"0\" y=\"0\" config=\"data/cells/pearl.xml\"/>"
        "<Cell x=\"40\" y=\"0\" config=\"data/cells/pearl.xml\"/></CollectCells>";
    SeedRandom(8);
    CellManager& m = Make(LevelXml(6, 6, "RGBYS", settings));
    EXPECT_TRUE(m.IsFreeCell(1, 1));
    EXPECT_EQ(m.GetCell(1, 1), nullptr);  // a preset on a hole is ignored
    EXPECT_EQ(LetterOf(m.GetCell(0, 0)), 'C');
    EXPECT_EQ(LetterOf(m.GetCell(2, 5)), 'S');  // presets come after the stone rule
    for (int col = 0; col < 6; ++col) {
        if (col != 2) {
            EXPECT_NE(LetterOf(m.GetCell(col, 5)), 'S') << col;  // bottom stones became oxygen
        }
    }
    EXPECT_EQ(m.FindCell("any"), m.GetCell(0, 0));
    EXPECT_EQ(m.FindCell("pearl"), m.GetCell(0, 0));
    EXPECT_EQ(m.FindCell("nothing"), nullptr);
}

// Presets come last and can take away the move found for the new grid; the
// grid then still starts with a move.
TEST_F(GridSetupTest, PresetsLeaveAMove)
{
    std::string presets = "<CollectCells>";
    for (int col = 0; col < 5; ++col)
        for (int row = 0; row < 3; ++row)
            if ((col + row) % 2 == 0)
                presets += "<Cell x=\"" + std::to_string(col) + "\" y=\"" + std::to_string(row) +
                           "\" config=\"data/cells/pearl.xml\"/>";
    presets += "</CollectCells>";
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        SeedRandom(seed);
        CellManager& m = Make(LevelXml(5, 5, "RGBY", presets));
        EXPECT_EQ(LetterOf(m.GetCell(0, 0)), 'C');
        Cell* a = nullptr;
        Cell* b = nullptr;
        EXPECT_TRUE(m.FindMoveHorizontal(a, b, "any") || m.FindMoveVertical(a, b, "any")) << seed;
        EXPECT_TRUE(m.GetHintMove().IsSet());
    }
}

TEST_F(GridSetupTest, FindCellTakesTheTopOfTheFirstNonEmptyColumn)
{
    CellManager& m = Make(LevelXml(4, 3, "RGBY", "<FreeCells><Cell x=\"0\" y=\"0\"/><Cell x=\"0\" y=\"1\"/>"
                                                 "<Cell x=\"0\" y=\"2\"/><Cell x=\"1\" y=\"0\"/></FreeCells>"));
    EXPECT_EQ(m.FindCell("any"), m.GetCell(1, 1));
    ASSERT_TRUE(Settle());
    Lay({"....", ".GLR", ".RRB"});
    m.GetCell(3, 2)->GiveBirthCoins();
    EXPECT_EQ(m.FindCell("locked"), m.GetCell(2, 1));
    EXPECT_EQ(m.FindCell("birth_coin"), m.GetCell(3, 2));
    EXPECT_EQ(m.FindCell("red"), m.GetCell(1, 2));
    EXPECT_EQ(m.CellAt(221, 161), m.GetCell(2, 1));
    EXPECT_EQ(m.CellAt(220, 161), nullptr);  // on the edge between two cells
}

TEST_F(GridSetupTest, CapsHoldOnEveryRefillButQueuedKindsPass)
{
    CellManager& m = Make(LevelXml(6, 6, "RGBY", "<MaxEquals red=\"4\"/>"));
    for (int round = 0; round < 30; ++round) {
        ASSERT_TRUE(Settle());
        EXPECT_LE(m.CountCellsOfKind(KindPath('R')), 4) << round;
        // Clear a column's worth by a shot to make the grid refill.
        board.shotType = ShotType_Row;
        Click(round % 6, round % 6);
    }
    ASSERT_TRUE(Settle());
    Lay({"RRGRGB"});  // five reds now (well past the cap)
    m.QueueKind(KindPath('R'));
    EXPECT_EQ(m.PickCellConfigPath(true), KindPath('R'));  // the queue skips the cap
    for (int i = 0; i < 200; ++i)
        EXPECT_NE(m.PickCellConfigPath(false), KindPath('R'));
}

TEST_F(GridSetupTest, CoinsComeOnlyWithoutAnOpponentAndNotInTheFirstFill)
{
    // Three kinds on a narrow grid run short of moves often.
    for (const bool opponent : {false, true}) {
        SeedRandom(4);
        CellManager& m = Make(LevelXml(4, 5, "RGB", "", opponent ? "<AiSettings/>" : ""));
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 5; ++row)
                EXPECT_EQ(m.GetCell(col, row)->Config().birthCoins, 0);
        int coins = 0;
        for (int round = 0; round < 100 && coins == 0; ++round) {
            ASSERT_TRUE(Settle());
            board.shotType = ShotType_Block;
            Click(1 + round % 2, 1 + round % 3);
            ASSERT_TRUE(Settle());
            coins += m.FindCell("birth_coin") != nullptr ? 1 : 0;
            if (opponent) {
                ASSERT_TRUE(m.IsPlayerTurn());
            }
        }
        EXPECT_EQ(coins > 0, !opponent);
    }
}

TEST_F(GridSetupTest, PoppingABirthCoinCellTurnsItsKindIntoCoins)
{
    CellManager& m = Make(LevelXml(6, 6, "RGBY"));
    ASSERT_TRUE(Settle());
    Lay({"GYBPGY", "BPGYBP", "GYBPGY", "BPGYBP", "GYBPGY", "BPGYYP"});
    m.GetCell(0, 0)->GiveBirthCoins();
    Click(0, 0);
    EXPECT_TRUE(m.GetCell(0, 0)->Config().popped);
    EXPECT_EQ(m.GetPhase(), GridPhase::Settle);
    ASSERT_TRUE(Settle(300));  // coins run out after 6 s: stop before
    int coins = 0;
    for (int col = 0; col < 6; ++col)
        for (int row = 0; row < 6; ++row)
            coins += m.GetCell(col, row)->Config().timed ? 1 : 0;
    EXPECT_EQ(coins, 5);
    EXPECT_EQ(board.removed.front(), "green");
    // Coins not collected go after six seconds, counting nothing.
    for (int i = 0; i < 700; ++i)
        m.Update();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m.FindCell("coin"), nullptr);
    EXPECT_EQ(std::count(board.removed.begin(), board.removed.end(), "coin"), 5);
    EXPECT_EQ(board.playerCollected.count("coin"), 0u);
}

TEST_F(GridSetupTest, ShufflesKeepFixedCellsAndLeaveAMove)
{
    CellManager& m = Make(LevelXml(6, 6, "RGBY"));
    ASSERT_TRUE(Settle());
    Lay({"S.....", ".N....", "..C...", "......", "......", "......"});
    m.RerollAllCells();
    EXPECT_EQ(LetterOf(m.GetCell(0, 0)), 'S');
    EXPECT_EQ(LetterOf(m.GetCell(1, 1)), 'N');
    EXPECT_EQ(LetterOf(m.GetCell(2, 2)), 'C');
    EXPECT_FALSE(m.GetCell(0, 0)->IsFadingIn());
    EXPECT_TRUE(m.GetCell(3, 3)->IsFadingIn());
    Cell* a = nullptr;
    Cell* b = nullptr;
    EXPECT_TRUE(m.FindMoveHorizontal(a, b, "any") || m.FindMoveVertical(a, b, "any"));

    m.StartCellTimers();
    m.Update();
    MemoryImage canvas;  // fading cells draw without trouble
    canvas.CreateEmpty(8, 8);
    Graphics g(&canvas);
    m.Draw(g);
}

TEST_F(GridSetupTest, DynamicDifficultyRaisesTheFirstEntryOfAKind)
{
    CellManager& m = Make(LevelXml(6, 6, "RGBR", "<DynamicDifficulty><Cell config=\"data/cells/red.xml\" prob=\"0.5\"/>"
                                                 "<Cell config=\"data/cells/blue.xml\" prob=\"2\"/></DynamicDifficulty>"));
    m.ApplyDynamicDifficulty(3);
    const auto& entries = m.GetPicker().Entries();
    EXPECT_EQ(entries[0].weight, 2.5f);
    EXPECT_EQ(entries[2].weight, 7.0f);
    EXPECT_EQ(entries[3].weight, 1.0f);
}

// With no move the re-rolls are bounded; the board is asked for its dialog.
TEST_F(GridSetupTest, NoMoveAfterTheRerollsAsksForTheDialog)
{
    CellManager& m = Make(LevelXml(3, 3, "RGBY"));
    ASSERT_TRUE(Settle());
    Lay({"RGR", "GRG", "RGR"});
    board.shotType = ShotType_One;
    Lay({"RGR", "GRG", "RSR"});  // the stone cannot be shot: nothing changes
    Click(1, 2);
    EXPECT_EQ(board.shotType, ShotType_One);
    // The shot takes the middle; the red above falls into it and the queued
    // red comes in on top. Whatever kind the re-rolls give that new cell,
    // the grid has no move: the check gives up and asks for the dialog
    // once, without hanging.
    Lay({"RRG", "RYG", "GBB"});
    Queue("R");
    Click(1, 1);
    for (int i = 0; i < 2000 && board.noTurnsDialogs == 0; ++i)
        m.Update();
    EXPECT_EQ(Picture()[1], "RRG");
    EXPECT_EQ(Picture()[2], "GBB");
    Cell* a = nullptr;
    Cell* b = nullptr;
    EXPECT_FALSE(m.FindMoveHorizontal(a, b, "any") || m.FindMoveVertical(a, b, "any"));
    EXPECT_EQ(board.noTurnsDialogs, 1);
}

}  // namespace
}  // namespace Vorn::GridTest
