// Whole games without a window: the opponent plays its turns, a driver plays
// the player's by the hint move, and the same seed must give the same game
// however often frames are drawn and however the clock runs. Then a long run
// of random presses, drags and shots, which the sanitizers watch.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "game/services/ParticleMath.h"
#include "graphics/Graphics.h"
#include "platform/Clock.h"
#include "tests/game/rules/GridTestSupport.h"

namespace Vorn::GridTest {
namespace {

// A clock that jumps 25 ms every time it is read.
class JumpingClock : public Plat::FakeClock {
public:
    uint32_t TickCount() override
    {
        AdvanceMs(25);
        return FakeClock::TickCount();
    }
    int64_t PerformanceCounter() override
    {
        AdvanceMs(25);
        return FakeClock::PerformanceCounter();
    }
};

const char* kCompetition =
    R"(<Root_Element>
  <CellManagerSettings x_cells_count="8" y_cells_count="8" cell_size="60" game_arey_x_start="300" game_arey_y_start="100">
    <FreeCells><Cell x="0" y="0"/><Cell x="7" y="0"/></FreeCells>
    <CollectCells><Cell x="3" y="0" config="data/cells/pearl.xml"/></CollectCells>
    <CellsConfigs>
      <Cell config="data/cells/red.xml" prob="1"/>
      <Cell config="data/cells/green.xml" prob="1"/>
      <Cell config="data/cells/blue.xml" prob="1"/>
      <Cell config="data/cells/yellow.xml" prob="1"/>
      <Cell config="data/cells/oxygen.xml" prob="0.4"/>
      <Cell config="data/cells/stone.xml" prob="0.15"/>
      <Cell config="data/cells/lockred.xml" prob="0.1"/>
    </CellsConfigs>
    <MaxEquals red="12"/>
  </CellManagerSettings>
  <Bonuses><Bonus count="4" collect_name="any" bonus_config="data/cells/urchin.xml"/></Bonuses>
  <AiSettings see_coeff="50" see_four_coeff="50" think_time="0.3"/>
</Root_Element>)";

class SelfPlayTest : public GridFixture {
protected:
    struct Game {
        std::string trace;
        int updates = 0;
        int settles = 0;
        bool playerWon = false;
        bool opponentWon = false;
    };

    // A fresh board and a manager of the level text, from the seed. The
    // effects' generator is seeded here, as a board seeds it: left unseeded,
    // the first effect in the process would seed it with a draw from the
    // game's generator, and the game would depend on what ran before it.
    CellManager& Start(const std::string& path, const std::string& level, std::uint32_t seed)
    {
        SeedRandom(seed);
        SeedParticleRandom(seed);
        mManager.reset();
        board = FakeBoard();
        board.chargeRules = true;
        WriteLevel(path, level);
        mManager = std::make_unique<CellManager>(services, board, path);
        board.manager = mManager.get();
        EXPECT_EQ(mManager->GetLoadError(), "");
        return *mManager;
    }

    Game Play(std::uint32_t seed, int drawsPerUpdate)
    {
        for (const char* id : {"IMAGE_CELL_RED", "IMAGE_CELL_GREEN", "IMAGE_CELL_BLUE", "IMAGE_CELL_YELLOW",
                               "IMAGE_CELL_OXYGEN", "IMAGE_CELL_STONE", "IMAGE_CELL_LOCK", "IMAGE_HELPER",
                               "IMAGE_CELL_EMPTY", "IMAGE_CELL_SELECTION"})
            services.AddImage(id, 4, 4, 0xFF336699u);
        services.uiScale = 0.125f;
        CellManager& m = Start("data/configs/competition/1.xml", kCompetition, seed);
        board.playerGoals = {{"red", 12}, {"green", 12}};
        board.opponentGoals = {{"blue", 12}, {"yellow", 12}};
        MemoryImage canvas;
        canvas.CreateEmpty(128, 96);
        Graphics g(&canvas);
        g.SetFastStretch(true);

        Game game;
        std::ostringstream trace;
        bool wasWaiting = false;
        for (; game.updates < 40000; ++game.updates) {
            if (board.ArePlayerGoalsComplete() || board.AreOpponentGoalsComplete())
                break;
            if (board.dialogOpen) {
                board.dialogOpen = false;  // the dialog's OK: the board shuffles
                m.RerollAllCells();
            }
            const bool waiting = m.GetPhase() == GridPhase::Waiting && Still();
            if (waiting && !wasWaiting) {
                ++game.settles;
                CheckSettled(m);
                trace << Picture().front() << Picture().back() << m.IsPlayerTurn() << board.playerScore << ","
                      << board.opponentScore << ";";
            }
            wasWaiting = waiting;
            if (waiting && m.IsPlayerTurn())
                PlayerMove(m);

            m.Update();
            ++board.updateCount;
            for (int d = 0; d < drawsPerUpdate; ++d)
                m.Draw(g);
        }
        game.playerWon = board.ArePlayerGoalsComplete();
        game.opponentWon = board.AreOpponentGoalsComplete();
        trace << "end " << game.updates << " " << RandomInt();
        game.trace = trace.str();
        return game;
    }

    // The player shoots when charged, else makes the hinted move by clicks.
    void PlayerMove(CellManager& m)
    {
        if (board.playerCharge >= 2) {
            board.shotType = ShotType_Block;
            Cell* target = m.FindCell("blue");
            if (target != nullptr) {
                const FloatPoint c = target->GetCenter();
                m.OnMouseDown(static_cast<int>(c.x * 0.125f), static_cast<int>(c.y * 0.125f), 1);
                m.OnMouseUp(0, 0, 1);
                return;
            }
            board.shotType = ShotType_None;
        }
        Cell* a = nullptr;
        Cell* b = nullptr;
        if (!m.FindMoveHorizontal(a, b, "any") && !m.FindMoveVertical(a, b, "any"))
            return;
        for (Cell* cell : {a, b}) {
            const FloatPoint c = cell->GetCenter();
            m.OnMouseDown(static_cast<int>(c.x * 0.125f), static_cast<int>(c.y * 0.125f), 1);
            m.OnMouseUp(0, 0, 1);
        }
    }

    void CheckSettled(CellManager& m)
    {
        std::vector<Cell*> matched;
        EXPECT_FALSE(m.FindMatches(matched)) << "a line among resting cells";
        for (int col = 0; col < m.GetColumns(); ++col) {
            for (int row = 0; row < m.GetRows(); ++row) {
                const Cell* cell = m.GetCell(col, row);
                EXPECT_EQ(cell == nullptr, m.IsFreeCell(col, row)) << col << "," << row;
                if (cell != nullptr) {
                    EXPECT_EQ(cell->GetGridPos(), Point(col, row));
                }
            }
        }
        EXPECT_LE(m.CountCellsOfKind("data/cells/red.xml"), 12);
        Cell* a = nullptr;
        Cell* b = nullptr;
        EXPECT_TRUE(m.FindMoveHorizontal(a, b, "any") || m.FindMoveVertical(a, b, "any") || board.dialogOpen);
    }

    // The competition level, without its opponent when asked, as a fresh
    // manager on a fresh board.
    CellManager& StartRandomLevel(bool opponent, std::uint32_t seed, const std::string& changeFrom = "",
                                  const std::string& changeTo = "")
    {
        SeedRandom(seed);
        board = FakeBoard();
        board.chargeRules = true;
        services.uiScale = 1.0f;
        std::string level = kCompetition;
        if (!opponent)
            level.replace(level.find("<AiSettings"), level.find("</Root_Element>") - level.find("<AiSettings"), "");
        if (!changeFrom.empty())
            level.replace(level.find(changeFrom), changeFrom.size(), changeTo);
        WriteLevel("data/configs/level_9.xml", level);
        mManager = std::make_unique<CellManager>(services, board, "data/configs/level_9.xml");
        board.manager = mManager.get();
        EXPECT_EQ(mManager->GetLoadError(), "");
        return *mManager;
    }

    // One update's random press, drag, release, shot choice or pointer move,
    // then the update; the dialog's OK shuffles first.
    void RandomStep(CellManager& m, std::mt19937& rng)
    {
        auto point = [&]() { return Point(250 + static_cast<int>(rng() % 580), 50 + static_cast<int>(rng() % 580)); };
        if (board.dialogOpen) {
            board.dialogOpen = false;
            m.RerollAllCells();
        }
        switch (rng() % 40) {
        case 0: {
            const int codes[] = {1, 1, 1, 2, -1, 3, 0};
            const Point p = point();
            m.OnMouseDown(p.x, p.y, codes[rng() % 7]);
            break;
        }
        case 1:
        case 2: {
            const Point p = point();
            m.OnMouseDrag(p.x, p.y);
            break;
        }
        case 3:
            m.OnMouseUp(0, 0, 1);
            break;
        case 4:
            board.shotType = static_cast<int>(rng() % 5);
            break;
        case 5:
            services.pointer = point();
            break;
        case 6:
            if (rng() % 50 == 0)
                m.ResetHintTimer(true);
            break;
        default:
            break;
        }
        m.Update();
        ++board.updateCount;
    }

    // Each kind's count as the grid keeps it, against a walk over the grid.
    static ::testing::AssertionResult CountsMatchAWalk(const CellManager& m)
    {
        std::map<std::string, int> walk;
        for (int col = 0; col < m.GetColumns(); ++col) {
            for (int row = 0; row < m.GetRows(); ++row) {
                if (const Cell* cell = m.GetCell(col, row))
                    ++walk[cell->Config().path];
            }
        }
        for (const Kind& kind : Kinds()) {
            const std::string path = KindPath(kind.letter);
            if (m.CountCellsOfKind(path) != walk[path])
                return ::testing::AssertionFailure()
                       << path << ": kept " << m.CountCellsOfKind(path) << ", on the grid " << walk[path];
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(SelfPlayTest, AGameIsTheSameWhateverTheFramesAndTheClock)
{
    const Game plain = Play(77, 0);
    EXPECT_TRUE(plain.playerWon || plain.opponentWon) << plain.updates;
    RecordProperty("updates", plain.updates);
    RecordProperty("winner", plain.playerWon ? "player" : "opponent");
    EXPECT_GT(plain.settles, 5);
    EXPECT_FALSE(board.opponentRuns.empty());
    EXPECT_FALSE(board.playerRuns.empty());

    const Game drawn = Play(77, 5);
    EXPECT_EQ(drawn.trace, plain.trace);

    JumpingClock clock;
    Plat::Clock* old = Plat::SetClock(&clock);
    const Game jumpy = Play(77, 0);
    Plat::SetClock(old);
    EXPECT_EQ(jumpy.trace, plain.trace);

    const Game other = Play(78, 0);
    EXPECT_NE(other.trace, plain.trace);
}

// Random presses, drags, releases and shots, with the opponent and without.
TEST_F(SelfPlayTest, RandomInputFindsNothing)
{
    std::mt19937 rng(99);
    for (const bool opponent : {true, false}) {
        CellManager& m = StartRandomLevel(opponent, opponent ? 5 : 6);
        ASSERT_EQ(m.GetLoadError(), "");
        MemoryImage canvas;
        canvas.CreateEmpty(64, 48);
        Graphics g(&canvas);
        for (int update = 0; update < 50000; ++update) {
            RandomStep(m, rng);
            if (update % 64 == 0)
                m.Draw(g);
            if (update % 500 == 0) {
                for (int col = 0; col < m.GetColumns(); ++col) {
                    for (int row = 0; row < m.GetRows(); ++row) {
                        if (const Cell* cell = m.GetCell(col, row)) {
                            ASSERT_EQ(cell->GetGridPos(), Point(col, row));
                        }
                    }
                }
            }
        }
        EXPECT_GT(board.removed.size(), 100u);
    }
}

// Caps and the coin rule read each kind's count, which the grid keeps as it
// changes rather than walking the grid for every draw: through the first
// grid (re-rolls, bottom stones turned into oxygen, preset cells), swaps,
// kills, explosions, shots, falls, stones leaving, refills, coins and
// shuffles, it equals a walk over the grid after every update.
TEST_F(SelfPlayTest, KindCountsFollowEveryChangeOfTheGrid)
{
    std::mt19937 rng(7);
    for (const bool opponent : {true, false}) {
        for (const std::uint32_t seed : {11u, 12u, 13u}) {
            // Stones often enough that some start in the bottom row.
            CellManager& m = StartRandomLevel(opponent, seed, R"(stone.xml" prob="0.15")", R"(stone.xml" prob="1")");
            ASSERT_EQ(m.GetLoadError(), "");
            ASSERT_TRUE(CountsMatchAWalk(m)) << "the first grid, seed " << seed;
            for (int update = 0; update < 8000; ++update) {
                if (rng() % 300 == 0)
                    m.TurnCellsIntoCoins("green", 3);
                RandomStep(m, rng);
                ASSERT_TRUE(CountsMatchAWalk(m)) << "update " << update << ", seed " << seed << ", opponent " << opponent;
            }
            EXPECT_GT(board.removed.size(), 50u);
        }
    }
}

}  // namespace
}  // namespace Vorn::GridTest
