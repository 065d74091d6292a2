#include <gtest/gtest.h>

#include "tests/game/rules/GridTestSupport.h"

namespace Vorn::GridTest {
namespace {

// Moves on this grid, in scan order: red at (2,0)-(3,0) first, oxygen at
// (4,3)-(5,3), yellow (a four) at (4,5)-(4,4).
const std::vector<std::string> kChoices = {
    "RRGRGY", "BPGYBP", "GYBPGY", "BPOOGO", "GYBPYY", "BPYYGY",
};

class OpponentTest : public GridFixture {
protected:
    CellManager& MakeOpponent(const std::string& ai)
    {
        CellManager& m = Make(LevelXml(6, 6, "RGBY", "", ai));
        EXPECT_TRUE(Settle());
        Lay(kChoices);
        for (int i = 0; i < 36; ++i)
            services.AddCachedImage("image_ai_cursor_" + std::to_string(i), std::make_unique<MemoryImage>());
        services.AddCachedImage("images/cursors/ai_turn.png", std::make_unique<MemoryImage>());
        services.AddCachedImage("images/cursors/pointer.png", std::make_unique<MemoryImage>());
        return m;
    }
    // The kind name of the chosen swap's line, "shot" or "none".
    std::string Choice()
    {
        if (mManager->IsAiShooting())
            return "shot";
        const CellPair& move = mManager->GetAiMove();
        return move.IsSet() ? move.second->Config().name : "none";
    }
    std::map<std::string, int> Choices(int turns)
    {
        std::map<std::string, int> counts;
        for (int i = 0; i < turns; ++i) {
            mManager->AiTurn();
            ++counts[Choice()];
        }
        return counts;
    }
};

TEST_F(OpponentTest, SeeCoeffDecidesHowOftenItAimsAtItsGoals)
{
    MakeOpponent("<AiSettings/>");
    board.opponentGoals = {{"yellow", 5}};
    auto counts = Choices(1000);
    EXPECT_GT(counts["red"], 970);  // the goals only when the draw is 0
    EXPECT_GT(counts["yellow"], 0);
    EXPECT_EQ(counts["red"] + counts["yellow"], 1000);

    MakeOpponent("<AiSettings see_coeff=\"99\"/>");
    board.opponentGoals = {{"yellow", 5}};
    counts = Choices(300);
    EXPECT_EQ(counts["yellow"], 300);
    // Reached goals are aimed at no more.
    board.opponentCollected = {{"yellow", 5}};
    EXPECT_EQ(Choices(50)["red"], 50);
}

TEST_F(OpponentTest, LowOxygenAimsAtOxygenFirst)
{
    MakeOpponent("<AiSettings see_coeff=\"99\"/>");
    board.opponentGoals = {{"yellow", 5}};
    board.opponentOxygen = 40;
    EXPECT_EQ(Choices(100)["oxygen"], 100);  // oxygen, then the goals, then any
    board.opponentOxygen = 50;
    EXPECT_EQ(Choices(100)["yellow"], 100);
}

TEST_F(OpponentTest, SeeFourCoeffLooksForFoursFirst)
{
    CellManager& m = MakeOpponent("<AiSettings see_four_coeff=\"99\"/>");
    m.AiTurn();
    EXPECT_EQ(Choice(), "yellow");
    EXPECT_EQ(m.GetAiMove().first->GetGridPos(), Point(4, 5));
    EXPECT_EQ(m.GetAiMove().second->GetGridPos(), Point(4, 4));
    MakeOpponent("<AiSettings see_four_coeff=\"0\"/>");
    EXPECT_GT(Choices(200)["red"], 190);
}

TEST_F(OpponentTest, ShotsAimAtTheFirstTargetWithACell)
{
    CellManager& m = MakeOpponent("<AiSettings/>");
    board.opponentCanShoot = true;
    board.opponentShotType = ShotType_One;
    int shots = 0;
    for (int i = 0; i < 1000; ++i) {
        m.AiTurn();
        if (!m.IsAiShooting())
            continue;
        ++shots;
        ASSERT_EQ(m.GetAiShot().size(), 1u);
        EXPECT_EQ(m.GetAiShot()[0], m.GetCell(0, 0));  // "any": the first column's top
    }
    EXPECT_NEAR(shots, 290, 50);  // a draw above 70 of 100
    board.opponentOxygen = 5;
    for (int i = 0; i < 100; ++i) {
        m.AiTurn();
        if (m.IsAiShooting()) {
            ASSERT_EQ(m.GetAiShot()[0]->Config().name, "oxygen");
        }
    }
}

// A whole turn: the player's line of three passes the turn; the opponent
// thinks with its cursor running, swaps slowly, is credited, and the turn
// comes back with its own line of three.
TEST_F(OpponentTest, TheOpponentPlaysItsTurn)
{
    CellManager& m = MakeOpponent("<AiSettings think_time=\"0.5\"/>");
    Lay({"GYBPGY", "BPGYBP", "GYBPGY", "BPGYBP", "GYRPGY", "RRGYYP"});
    Click(2, 4);
    Click(2, 5);
    int updates = 0;
    while (m.IsPlayerTurn() && updates < 2000) {
        m.Update();
        ++updates;
    }
    ASSERT_FALSE(m.IsPlayerTurn());
    EXPECT_EQ(board.playerScore, 30);
    services.cursors.clear();
    // Player input is ignored on the opponent's turn.
    Cell* before = m.GetCell(0, 0);
    Click(0, 0);
    EXPECT_EQ(m.GetSelectedCell(), nullptr);
    EXPECT_EQ(m.GetCell(0, 0), before);
    while (m.GetPhase() != GridPhase::OpponentMove && updates < 4000) {
        m.Update();
        ++updates;
    }
    ASSERT_EQ(m.GetPhase(), GridPhase::OpponentMove);
    ASSERT_TRUE(m.GetAiMove().IsSet());
    EXPECT_NE(std::find(services.cursors.begin(), services.cursors.end(),
                        services.GetCachedImage("images/cursors/ai_turn.png")),
              services.cursors.end());
    int thinking = 0;
    while (m.GetPhase() == GridPhase::OpponentMove && thinking < 1000) {
        m.Update();
        ++thinking;
    }
    EXPECT_NEAR(thinking, 50, 2);
    EXPECT_FALSE(m.ShouldTrackKillPoint());
    for (int i = 0; i < 3000 && !m.IsPlayerTurn(); ++i)
        m.Update();
    ASSERT_TRUE(m.IsPlayerTurn());
    EXPECT_GT(board.opponentScore, 0);
    EXPECT_FALSE(board.opponentRuns.empty());
    // The cursor ran through its frames, and the pointer came back.
    EXPECT_NE(std::find(services.cursors.begin(), services.cursors.end(),
                        services.GetCachedImage("image_ai_cursor_3")),
              services.cursors.end());
    EXPECT_EQ(services.cursors.back(), services.GetCachedImage("images/cursors/pointer.png"));
}

TEST_F(OpponentTest, AfterItsShotTheOpponentMovesAgain)
{
    CellManager& m = MakeOpponent("<AiSettings think_time=\"0.1\"/>");
    board.opponentCanShoot = true;
    board.opponentShotType = ShotType_Block;
    board.opponentCharge = 4;
    Lay({"GYBPGY", "BPGYBP", "GYBPGY", "BPGYBP", "GYRPGY", "RRGYYP"});
    Click(2, 4);
    Click(2, 5);
    for (int i = 0; i < 20000 && board.opponentCharge != 0; ++i) {
        m.Update();
        ASSERT_FALSE(m.IsPlayerTurn() && board.opponentCharge != 4 && m.GetPhase() == GridPhase::Waiting);
    }
    ASSERT_EQ(board.opponentCharge, 0);  // the shot spent it
    EXPECT_EQ(sounds.Count("SOUND_SHOOT"), 1);
    EXPECT_FALSE(m.IsPlayerTurn());      // and kept the turn
    EXPECT_TRUE(m.GetAiShot().empty());
}

}  // namespace
}  // namespace Vorn::GridTest
