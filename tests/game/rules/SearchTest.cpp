#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/game/rules/GridTestSupport.h"
#include "tests/game/rules/MoveOracle.h"

namespace Vorn::GridTest {
namespace {

using SearchTest = GridFixture;

struct Finder {
    const char* name;
    bool vertical;
    int length;
    bool (CellManager::*find)(Cell*&, Cell*&, const std::string&) const;
};

const Finder kFinders[] = {
    {"horizontal", false, 3, &CellManager::FindMoveHorizontal},
    {"vertical", true, 3, &CellManager::FindMoveVertical},
    {"four horizontal", false, 4, &CellManager::FindMoveFourHorizontal},
    {"four vertical", true, 4, &CellManager::FindMoveFourVertical},
};

// On thousands of random grids with stones, locks, collect parts and holes,
// every scan finds a move exactly when trying every swap does, and the pair
// it answers is such a swap.
TEST_F(SearchTest, ScansAgreeWithTryingEverySwap)
{
    std::mt19937 rng(2024);
    const std::string letters = "RGBYLSOC";
    int grids = 0;
    int found[4] = {0, 0, 0, 0};
    for (int level = 0; level < 20; ++level) {
        const int columns = 3 + static_cast<int>(rng() % 8);
        const int rows = 3 + static_cast<int>(rng() % 8);
        std::string holes = "<FreeCells>";
        for (int h = static_cast<int>(rng() % 5); h > 0; --h)
            holes += "<Cell x=\"" + std::to_string(rng() % columns) + "\" y=\"" + std::to_string(rng() % rows) + "\"/>";
        holes += "</FreeCells>";
        CellManager& m = Make(LevelXml(columns, rows, "RGBY", holes));
        std::map<char, CellConfig> configs;
        for (char letter : letters)
            configs[letter] = m.GetCellConfig(KindPath(letter));
        const std::string targets[] = {"any", "red", "oxygen"};
        const int numbers[] = {MoveOracle::kAny, m.GetKindIndex("red"), m.GetKindIndex("oxygen")};
        for (int n = 0; n < 500; ++n, ++grids) {
            // Few kinds make moves common; more kinds make them rare.
            const int kinds = 2 + static_cast<int>(rng() % 4);
            for (int col = 0; col < columns; ++col) {
                for (int row = 0; row < rows; ++row) {
                    Cell* cell = m.GetCell(col, row);
                    if (cell == nullptr)
                        continue;
                    const unsigned roll = rng() % 20;
                    const char letter = roll == 0 ? 'S' : roll == 1 ? 'L' : roll == 2 ? 'C'
                                        : roll == 3 ? 'O' : letters[rng() % kinds];
                    m.SetCellKind(cell, configs[letter]);
                }
            }
            MoveOracle::Grid grid = MoveOracle::Snapshot(m);
            for (int f = 0; f < 4; ++f) {
                const Finder& finder = kFinders[f];
                for (int t = 0; t < 3; ++t) {
                    const std::string& target = targets[t];
                    const int number = numbers[t];
                    Cell* a = nullptr;
                    Cell* b = nullptr;
                    const bool got = (m.*finder.find)(a, b, target);
                    const bool want = MoveOracle::HasMove(grid, finder.vertical, finder.length, number);
                    ASSERT_EQ(got, want) << finder.name << " " << target << " level " << level << " grid " << n;
                    if (!got) {
                        EXPECT_EQ(a, nullptr);  // written only when a move is found
                        continue;
                    }
                    ++found[f];
                    ASSERT_TRUE(a != nullptr && b != nullptr && a->IsNeighbour(*b));
                    EXPECT_TRUE(MoveOracle::SwapMakesLine(grid, a->GetCol(), a->GetRow(), b->GetCol(), b->GetRow(),
                                                          finder.vertical, finder.length, number));
                }
            }
        }
    }
    EXPECT_EQ(grids, 10000);
    for (int f = 0; f < 4; ++f)
        EXPECT_GT(found[f], 1000) << kFinders[f].name;  // the grids do hold moves of every kind
}

// Hand-laid rows of the cases the scans must tell apart: which pair each
// scan answers.
TEST_F(SearchTest, CandidatesAreTriedInTheirOrder)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int finder;
        const char* target;
        Point first, second;  // (-1, -1): no move
    };
    // Over a background without moves (see below), a red-red-blue-red row
    // with each candidate for the gap in turn, and the other cases.
    const Case cases[] = {
        {"upper neighbour first", {"GYRYG", "RRBRB"}, 0, "any", {2, 1}, {2, 0}},
        {"then the lower", {"GYGYG", "RRBRB", "YGRGY"}, 0, "any", {2, 1}, {2, 2}},
        {"then the cell beyond", {"GYGYG", "RRBRB"}, 0, "red", {2, 1}, {3, 1}},
        {"locked gap", {"GYBYG", "BBLRG"}, 0, "blue", {-1, -1}, {-1, -1}},
        {"locked partner", {"GYLYG", "RRBGB"}, 0, "red", {-1, -1}, {-1, -1}},
        {"stone in the window", {"GYRYG", "RSBRB"}, 0, "red", {-1, -1}, {-1, -1}},
        {"oxygen only", {"RRGRG", "OOBOB"}, 0, "oxygen", {2, 1}, {3, 1}},
        {"any takes the first", {"RRGRG", "OOBOB"}, 0, "any", {2, 0}, {3, 0}},
        {"vertical right first", {"RYGYG", "RPBPB", "BRYGY"}, 1, "any", {0, 2}, {1, 2}},
        {"vertical four third", {"RYGYG", "RPBPB", "BRYGY", "RBPBP"}, 3, "red", {0, 2}, {1, 2}},
        {"four needs four", {"RRBRG"}, 2, "red", {-1, -1}, {-1, -1}},
        {"four horizontal", {"RRBRR", "BPRPB"}, 2, "red", {2, 0}, {2, 1}},
    };
    CellManager& m = Make(LevelXml(5, 4, "RGBY"));
    for (const Case& c : cases) {
        // A neutral grid first, so rows not laid hold no move of their own.
        Lay({"GYGYG", "BPBPB", "YGYGY", "PBPBP"});
        Lay(c.rows);
        Cell* a = nullptr;
        Cell* b = nullptr;
        const bool got = (m.*kFinders[c.finder].find)(a, b, c.target);
        if (c.first.x < 0) {
            EXPECT_FALSE(got) << c.name;
            continue;
        }
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(a->GetGridPos(), c.first) << c.name;
        EXPECT_EQ(b->GetGridPos(), c.second) << c.name;
    }
}

TEST_F(SearchTest, LinesOnTheGridAndKindsWithMoves)
{
    CellManager& m = Make(LevelXml(5, 3, "RGBY"));
    ASSERT_TRUE(Settle());
    Lay({"GYGYG", "BRBRB", "YGYGY"});
    EXPECT_FALSE(m.HasLineOfLiveCells());
    EXPECT_FALSE(m.HasLineOfMovingCells());
    std::vector<std::string> kinds{"before"};
    m.ListKinds(kinds);
    EXPECT_EQ(kinds, (std::vector<std::string>{"before", "green", "blue", "yellow", "red"}));

    Lay({"RRRYG", "BGBGB", "YGYGY"});
    EXPECT_TRUE(m.HasLineOfLiveCells());
    EXPECT_FALSE(m.HasLineOfMovingCells());  // every cell rests
    m.GetCell(1, 0)->Pop();
    EXPECT_FALSE(m.HasLineOfLiveCells());  // a popped cell counts as absent

    // The count of kinds with moves is the oracle's, kind by kind.
    std::mt19937 rng(5);
    for (int n = 0; n < 200; ++n) {
        std::vector<std::string> rows(3, std::string(5, 'R'));
        for (auto& row : rows)
            for (char& c : row)
                c = "RGBYS"[rng() % 5];
        Lay(rows);
        std::vector<std::string> names;
        m.ListKinds(names);
        MoveOracle::Grid grid = MoveOracle::Snapshot(m);
        int want = 0;
        for (const std::string& name : names) {
            want += MoveOracle::HasMove(grid, false, 3, m.GetKindIndex(name)) ? 1 : 0;
            want += MoveOracle::HasMove(grid, true, 3, m.GetKindIndex(name)) ? 1 : 0;
        }
        ASSERT_EQ(m.CountKindsWithMoves(), want) << n;
    }
}

}  // namespace
}  // namespace Vorn::GridTest
