#include <gtest/gtest.h>

#include "tests/game/rules/GridTestSupport.h"

namespace Vorn::GridTest {
namespace {

// A 6 x 6 background without lines whose only move lies in the bottom right
// corner ((5,5) with (5,4)), away from the cells the cases lay.
const std::vector<std::string> kBackground = {
    "GYBPGY", "BPGYBP", "GYBPGY", "BPGYBP", "GYBPGY", "BPGYYP",
};

class CycleTest : public GridFixture {
protected:
    CellManager& MakeLaid(const std::string& rootExtra = "")
    {
        CellManager& m = Make(LevelXml(6, 6, "RGBY", "", rootExtra));
        EXPECT_TRUE(Settle());
        Lay(kBackground);
        sounds.played.clear();
        return m;
    }
    // Runs the move's cascade up to the next wait (the turn is decided there).
    bool UntilWaiting()
    {
        for (int i = 0; i < 5000; ++i) {
            if (mManager->GetPhase() == GridPhase::Waiting)
                return true;
            mManager->Update();
        }
        return false;
    }
    void Swap(Point a, Point b)
    {
        Click(a.x, a.y);
        Click(b.x, b.y);
    }
};

TEST_F(CycleTest, ALineIsRemovedCreditedAndRefilledFromAbove)
{
    CellManager& m = MakeLaid();
    Lay({"......", "......", "......", "......", "..O...", "OOG..."});
    Queue("RRB");
    Swap({2, 4}, {2, 5});
    EXPECT_EQ(m.GetPhase(), GridPhase::Settle);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(board.removed, (std::vector<std::string>{"oxygen", "oxygen", "oxygen"}));
    EXPECT_EQ(board.playerScore, 15);
    EXPECT_EQ(board.playerOxygen, 30.0f);
    EXPECT_EQ(board.playerRuns, (std::vector<int>{3}));
    EXPECT_EQ(sounds.Count("SOUND_KILL_OXYGEN"), 1);
    EXPECT_EQ(sounds.Count("SOUND_MOVE"), 1);
    EXPECT_EQ(m.GetLinesCount(), 0);
    EXPECT_TRUE(services.effects.empty());  // a line of three shows nothing, and no combo
    // The cells above fell one place; the queue refilled the top.
    EXPECT_EQ(Picture(), (std::vector<std::string>{
                             "RRBPGY", "GYBYBP", "BPGPGY", "GYBYBP", "BPGPGY", "GYGYYP"}));
    EXPECT_TRUE(m.GetHintMove().IsSet());
    EXPECT_TRUE(m.IsPlayerTurn());
}

TEST_F(CycleTest, ASwapWithoutALineGoesBack)
{
    CellManager& m = MakeLaid("<AiSettings/>");
    const std::vector<std::string> before = Picture();
    Swap({0, 0}, {1, 0});
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Picture(), before);
    EXPECT_TRUE(board.removed.empty());
    EXPECT_EQ(sounds.Count("SOUND_MOVE"), 2);
    EXPECT_TRUE(m.IsPlayerTurn());  // it cost no turn
}

// The player's cascade counts lines by matched cells / 3; when it ends, the
// count picks the combo by the thresholds 2.0, 3.5 and 5.0. The three cases
// share a first line of three yellows in the top row; the refills make the
// rest: a red column (3 more), then two lines (6), one (3) or none.
TEST_F(CycleTest, CascadeLinesChooseTheCombo)
{
    struct Case {
        const char* refills;
        int combo;  // 0: none
        std::vector<int> runs;
    };
    const Case cases[] = {
        {"RGG" "BYG" "BGGBBG", 2, {3, 3, 3, 3}},
        {"RGG" "BYR" "BYB", 1, {3, 3, 3}},
        {"RGG" "PYR", 0, {3, 3}},
    };
    for (const Case& c : cases) {
        CellManager& m = MakeLaid();
        board = FakeBoard();
        board.manager = &m;
        services.effects.clear();
        Lay({"YYPPGY", "RPYYBP", "RBBGGY", "BPGYBP", "GYBPGY", "BPGYYP"});
        Queue(c.refills);
        Swap({2, 0}, {2, 1});
        ASSERT_TRUE(Settle());
        EXPECT_TRUE(m.GetBonusQueue().empty()) << c.refills;  // every scripted cell was used
        EXPECT_EQ(board.playerRuns, c.runs) << c.refills;
        const std::string effect = "particles/cool_" + std::to_string(c.combo) + ".psi";
        EXPECT_EQ(services.effects, c.combo == 0 ? std::vector<std::string>{} : std::vector<std::string>{effect});
        for (int combo = 1; combo <= 3; ++combo)
            EXPECT_EQ(sounds.Count("SOUND_COOL_" + std::to_string(combo)), combo == c.combo ? 1 : 0) << c.refills;
        EXPECT_EQ(m.GetLinesCount(), 0);
        sounds.played.clear();
    }
}

TEST_F(CycleTest, ACrossCountsFiveAtItsCrossingCell)
{
    CellManager& m = MakeLaid(
        "<Bonuses><Bonus count=\"5\" collect_name=\"any\" bonus_config=\"data/cells/bonusfish.xml\"/>"
        "<Bonus count=\"3\" collect_name=\"stone\" bonus_config=\"data/cells/bonusfish.xml\"/></Bonuses>");
    Lay({"......", "......", "......", "..R...", "..R...", "RRBR.."});
    Swap({2, 5}, {3, 5});
    ASSERT_TRUE(Settle());
    // The column pass reports the vertical three; the row pass the cross,
    // and the two cells left of it as a run of their own.
    EXPECT_EQ(board.playerRuns, (std::vector<int>{3, 5, 2}));
    EXPECT_EQ(services.effects, (std::vector<std::string>{"particles/five.psi"}));
    EXPECT_EQ(board.removed.size(), 5u);
    int bonusCells = 0;
    for (int col = 0; col < 6; ++col)
        for (int row = 0; row < 6; ++row)
            bonusCells += LetterOf(m.GetCell(col, row)) == 'N' ? 1 : 0;
    EXPECT_EQ(bonusCells, 1);  // the bonus went in with the refill, once
}

TEST_F(CycleTest, StonesInARowEarnNothing)
{
    CellManager& m = MakeLaid(
        "<Bonuses><Bonus count=\"3\" collect_name=\"stone\" bonus_config=\"data/cells/bonusfish.xml\"/></Bonuses>");
    Lay({"....S.", "....S.", "....S.", "......", "..R...", "RRG..."});
    Swap({2, 4}, {2, 5});
    ASSERT_TRUE(Settle());
    EXPECT_EQ(board.playerRuns, (std::vector<int>{3}));
    EXPECT_TRUE(m.GetBonusQueue().empty());
    for (int col = 0; col < 6; ++col)
        for (int row = 0; row < 6; ++row)
            EXPECT_NE(LetterOf(m.GetCell(col, row)), 'N');
}

TEST_F(CycleTest, AnExplosiveCellClearsTheBlockButNotItsStone)
{
    CellManager& m = MakeLaid();
    Lay({"......", "......", "......", "......", "GYXSGY", "XXGYBP"});
    Swap({2, 4}, {2, 5});
    for (int i = 0; i < 1000 && board.removed.empty(); ++i)
        m.Update();
    EXPECT_EQ(sounds.Count("SOUND_SCAT_KILLED"), 1);
    // Three urchins matched, then the block around (2,5): (3,5), (1,4) and
    // (2,4) go; the stone at (3,4) stays (it leaves later, at the bottom).
    EXPECT_EQ(board.removed.size(), 6u);
    EXPECT_EQ(board.vanishEffects, 3);
    EXPECT_EQ(board.scatEffects, 3);
    EXPECT_EQ(LetterOf(m.GetCell(3, 4)), 'S');
    EXPECT_EQ(m.GetCell(3, 5), nullptr);
    EXPECT_EQ(m.GetCell(1, 4), nullptr);
    ASSERT_TRUE(Settle());
}

TEST_F(CycleTest, KillSoundsByKindAndCount)
{
    CellManager& m = MakeLaid();
    board.playerGoals = {{"red", 10}, {"green", 10}};
    Lay({"......", "......", "......", "......", "GGR...", "RRG..."});
    Swap({2, 4}, {2, 5});
    ASSERT_TRUE(Settle());
    EXPECT_EQ(board.removed.size(), 6u);
    EXPECT_EQ(sounds.Count("SOUND_KILL_NEED"), 1);  // two kinds needed, one sound in 0.2 s
    (void)m;

    MakeLaid();
    board = FakeBoard();
    board.manager = mManager.get();
    services.effects.clear();
    Lay({"......", "......", "......", "......", "..R...", "RRBR.."});
    Swap({2, 4}, {2, 5});
    ASSERT_TRUE(Settle());
    EXPECT_EQ(board.playerRuns, (std::vector<int>{4}));
    EXPECT_EQ(board.playerCharge, 1);
    EXPECT_EQ(services.effects, (std::vector<std::string>{"particles/four.psi"}));
    ASSERT_EQ(board.particles->GetEmitterCount(), 1);
    const ParticleEmitter* effect = board.particles->GetEmitter(0);
    EXPECT_EQ(effect->GetX(), 280.0f);  // the top left of the run's last place, (3,5)
    EXPECT_EQ(effect->GetY(), 400.0f);
    EXPECT_FALSE(effect->IsStopped());  // restarted
    EXPECT_EQ(sounds.Count("SOUND_KILL_FOUR"), 1);
    EXPECT_EQ(sounds.Count("SOUND_KILL_ANY"), 0);
}

TEST_F(CycleTest, EffectsThatCannotBeMadeAreSkipped)
{
    CellManager& m = MakeLaid();
    const ParticleHeader header{};
    while (board.particles->AddEmitter(header, nullptr, 0, 0) != nullptr) {
    }
    Lay({"......", "......", "......", "......", "..R...", "RRBR.."});
    Swap({2, 4}, {2, 5});
    ASSERT_TRUE(Settle());
    ASSERT_FALSE(board.playerRuns.empty());
    EXPECT_EQ(board.playerRuns.front(), 4);
    EXPECT_EQ(board.particles->GetEmitterCount(), ParticleManager::MaxEmitters);

    board.particles.reset();  // a board without effects at all
    board.playerRuns.clear();
    Lay({"......", "......", "......", "......", "..R...", "RRBR.."});
    Swap({2, 4}, {2, 5});
    ASSERT_TRUE(Settle());
    ASSERT_FALSE(board.playerRuns.empty());
    EXPECT_EQ(board.playerRuns.front(), 4);
    (void)m;
}

TEST_F(CycleTest, TurnsPassOnThreeAndStayOnFourOrAShot)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool shot;
        bool playerKeeps;
    };
    const Case cases[] = {
        {"three", {"......", "......", "......", "......", "..R...", "RRG..."}, false, false},
        {"four", {"......", "......", "......", "......", "..R...", "RRBR.."}, false, true},
        {"shot", {}, true, true},
    };
    for (const Case& c : cases) {
        CellManager& m = MakeLaid("<AiSettings think_time=\"0.2\"/>");
        Lay(c.rows);
        if (c.shot) {
            board.shotType = ShotType_One;
            Click(0, 0);
            EXPECT_EQ(board.shotType, 0) << c.name;
        } else {
            Swap({2, 4}, {2, 5});
        }
        ASSERT_TRUE(UntilWaiting()) << c.name;
        EXPECT_EQ(m.IsPlayerTurn(), c.playerKeeps) << c.name;
        EXPECT_FALSE(m.IsMoveMade());
    }
}

TEST_F(CycleTest, ACoinRunningOutWaitsForTheOpponentsMove)
{
    CellManager& m = MakeLaid("<AiSettings think_time=\"0.5\"/>");
    Lay({"......", "......", "......", "......", "..R...", "RRG..."});
    Swap({2, 4}, {2, 5});
    ASSERT_TRUE(UntilWaiting());
    ASSERT_FALSE(m.IsPlayerTurn());
    m.TurnCellsIntoCoins("purple", 1);
    Cell* coin = m.FindCell("coin");
    ASSERT_NE(coin, nullptr);
    for (int i = 0; i < 1000 && m.GetPhase() == GridPhase::Waiting; ++i)
        m.Update();
    ASSERT_EQ(m.GetPhase(), GridPhase::OpponentMove);
    ASSERT_TRUE(m.GetAiMove().IsSet());
    coin->Collect();  // its time is over at once
    for (int i = 0; i < 20; ++i) {
        m.Update();
        EXPECT_EQ(m.GetPhase(), GridPhase::OpponentMove);
    }
    ASSERT_TRUE(Settle());
    EXPECT_EQ(m.FindCell("coin"), nullptr);
    EXPECT_NE(std::find(board.removed.begin(), board.removed.end(), "coin"), board.removed.end());
    EXPECT_FALSE(board.opponentRuns.empty());  // the opponent's move was made
}

TEST_F(CycleTest, GoalsCompleteStopTheWaitingGrid)
{
    CellManager& m = MakeLaid();
    board.playerGoals = {{"red", 1}};
    board.playerCollected = {{"red", 1}};
    m.ResetHintTimer(true);
    for (int i = 0; i < 700; ++i)
        m.Update();
    EXPECT_EQ(m.GetHintTimer(), 0.0f);  // no idle time counts: the level is over
    board.playerCollected.clear();
    for (int i = 0; i < 600; ++i)
        m.Update();
    EXPECT_GT(m.GetHintTimer(), 5.0f);
    m.ResetHintTimer(false);  // a hint already showing stays
    EXPECT_GT(m.GetHintTimer(), 5.0f);
    m.ResetHintTimer(true);
    EXPECT_EQ(m.GetHintTimer(), 0.0f);
}

}  // namespace
}  // namespace Vorn::GridTest
