// The pairs grid on its own: reading the settings and the kinds, dealing
// (pairs apart from their own kind, caps, a deal that runs out of kinds),
// turning and matching through clicks, and the end test.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "util/MersenneRandom.h"
#include "game/boards/PairCellManager.h"
#include "tests/game/support/GameTestSupport.h"

using namespace Vorn;
using VornTest::GameFixture;

namespace {

void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Kind files "data/cells/k<i>.xml": name "k<i>", scores i, oxygen 10 x i.
void WriteKinds(int count)
{
    for (int i = 0; i < count; ++i)
        WriteText("data/cells/k" + std::to_string(i) + ".xml",
                  "<Root_Element name=\"k" + std::to_string(i) + "\" scores=\"" + std::to_string(i) +
                      "\"><oxigen value=\"" + std::to_string(10 * i) + "\"/></Root_Element>\n");
}

// A level of cols x rows cells with kinds k0..k<kinds-1>, extra settings
// inside CellManagerSettings.
std::string WriteLevel(const std::string& path, int cols, int rows, int kinds, const std::string& extra = "")
{
    std::string xml = "<Root_Element><CellManagerSettings x_cells_count=\"" + std::to_string(cols) +
                      "\" y_cells_count=\"" + std::to_string(rows) +
                      "\" cell_size=\"50\" game_arey_x_start=\"200\" game_arey_y_start=\"100\"><CellsConfigs>";
    for (int i = 0; i < kinds; ++i)
        xml += "<Cell config=\"data/cells/k" + std::to_string(i) + ".xml\" />";
    xml += "</CellsConfigs>" + extra + "</CellManagerSettings><PairsConfig /></Root_Element>\n";
    WriteText(path, xml);
    return path;
}

std::map<std::string, int> CountKinds(const PairCellManager& grid)
{
    std::map<std::string, int> counts;
    for (int c = 0; c < grid.GetWidth(); ++c) {
        for (int r = 0; r < grid.GetHeight(); ++r) {
            if (const PairCard* card = grid.GetCard(c, r))
                ++counts[card->GetKind().path];
        }
    }
    return counts;
}

// Clicks the centre of a card, as the board passes it on.
void Click(PairCellManager& grid, const PairCard* card, ClickCode code = 1)
{
    const FloatPoint centre = card->GetCenter();
    grid.OnClick(static_cast<int>(centre.x), static_cast<int>(centre.y), code);
}

}  // namespace

TEST(PairsGridTest, SettingsKindsAndFreeCellsAreRead)
{
    GameFixture f;
    WriteKinds(2);
    WriteText("data/cells/nameless.xml", "<Root_Element scores=\"3\" />\n");
    WriteLevel("grid.xml", 5, 4, 2,
               "<FreeCells><Cell x=\"1\" y=\"2\" /><Cell y=\"3\" /></FreeCells><MaxEquals k0=\"6\" k9=\"2\" />");
    SeedRandom(7);
    PairCellManager grid(*f.app, "grid.xml");
    EXPECT_EQ(grid.GetWidth(), 5);
    EXPECT_EQ(grid.GetHeight(), 4);
    EXPECT_EQ(grid.GetCellSize(), 50);
    EXPECT_EQ(grid.GetLeft(), 200);
    EXPECT_EQ(grid.GetTop(), 100);
    EXPECT_EQ(grid.GetCaps(), (std::map<std::string, int>{{"data/cells/k0.xml", 6}, {"data/cells/k9.xml", 2}}));
    EXPECT_TRUE(grid.IsFreeCell(1, 2));
    EXPECT_TRUE(grid.IsFreeCell(0, 3));
    EXPECT_EQ(grid.GetCard(1, 2), nullptr);
    EXPECT_EQ(grid.GetCard(0, 3), nullptr);
    EXPECT_EQ(grid.CountEmptyCells(), 0);
    EXPECT_EQ(grid.GetCard(-1, 0), nullptr);
    EXPECT_EQ(grid.GetCard(5, 0), nullptr);
    grid.SetCard(9, 9, nullptr);  // ignored outside

    // A card sits where its cell says, measured from the grid's corner.
    const PairCard* card = grid.GetCard(2, 1);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetPosition(), FloatPoint(300, 150));
    EXPECT_EQ(card->GetCenter(), FloatPoint(325, 175));
    EXPECT_EQ(grid.CardAt(325, 175), card);
    EXPECT_EQ(grid.CardAt(300, 175), nullptr);  // the edge is outside (and no card is left of it there)

    const PairCardKind k1 = grid.LoadCellType("data/cells/k1.xml");
    EXPECT_EQ(k1.name, "k1");
    EXPECT_EQ(k1.scores, 1);
    EXPECT_EQ(k1.oxygen, 10.0f);
    // A missing or unnamed kind file deals cards of no name; it refuses nothing.
    std::string problem;
    const PairCardKind missing = grid.LoadCellType("data/cells/none.xml", &problem);
    EXPECT_EQ(missing.path, "data/cells/none.xml");
    EXPECT_EQ(missing.name, "");
    EXPECT_EQ(missing.scores, 0);
    EXPECT_EQ(grid.LoadCellType("data/cells/nameless.xml", &problem).scores, 3);
    EXPECT_EQ(problem, "");
}

TEST(PairsGridTest, DealingGivesPairsApartFromTheirOwnKindWithinTheCaps)
{
    GameFixture f;
    WriteKinds(8);
    WriteLevel("grid.xml", 6, 5, 8, "<MaxEquals k0=\"2\" k1=\"3\" />");
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        SeedRandom(seed);
        PairCellManager grid(*f.app, "grid.xml");
        EXPECT_EQ(grid.CountEmptyCells(), 0) << seed;
        EXPECT_EQ(grid.GetUndealtCount(), 0) << seed;
        const std::map<std::string, int> counts = CountKinds(grid);
        for (const auto& [kind, count] : counts)
            EXPECT_EQ(count % 2, 0) << seed << " " << kind;
        // A cap is tested before a pair is dealt: an odd cap can be passed by one.
        EXPECT_LE(counts.count("data/cells/k0.xml") ? counts.at("data/cells/k0.xml") : 0, 2) << seed;
        EXPECT_LE(counts.count("data/cells/k1.xml") ? counts.at("data/cells/k1.xml") : 0, 4) << seed;
        int touching = 0;
        for (int c = 0; c < 6; ++c) {
            for (int r = 0; r < 5; ++r) {
                const PairCard* card = grid.GetCard(c, r);
                for (const PairCard* near : grid.CollectNeighbours(c, r))
                    touching += near->GetKind().path == card->GetKind().path ? 1 : 0;
            }
        }
        // Each touching pair counts twice. Only the last pairs of a deal, when
        // every empty cell left touches the first card, may lie together.
        EXPECT_LE(touching, 6) << seed;
        EXPECT_FALSE(grid.AreAllKindsUnique());
    }
}

// The deal worked by hand from the generator's draws with seed 50: four
// kinds of weight 1 (a kind draw of RandomFloat(4) gives its whole part),
// cells taken columns from 0 and rows from the bottom up, each partner found
// by scans in the same order that draw RandomBelow(10) for every empty cell
// and take the first 9, sent on while it touches its own kind.
//   (0,1): 3.96 k3; partner scan 8 3 1 9: (2,1).
//   (0,0): 0.88 k0; scan 4 0 5 4 0, again 9: (1,1), beside (0,0), so again
//          5 2 9: (2,0).
//   (1,1): 1.95 k1; scan 1 1 4, again 6 9: (3,1).
//   (1,0): 1.08 k1 lies beside (1,1), 2.81 k2; one cell left, taken at the
//          fifth draw (6 6 6 0 9): (3,0).
// 28 draws in all.
TEST(PairsGridTest, TheDealTakesThePlacesThatTheScansForAnEmptyCellTake)
{
    GameFixture f;
    WriteKinds(4);
    WriteLevel("dealt.xml", 4, 2, 4);
    SeedRandom(50);
    PairCellManager grid(*f.app, "dealt.xml");
    const char* expected[2][4] = {{"k0", "k2", "k0", "k2"}, {"k3", "k1", "k3", "k1"}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 4; ++c) {
            const PairCard* card = grid.GetCard(c, r);
            ASSERT_NE(card, nullptr) << c << ", " << r;
            EXPECT_EQ(card->GetKind().name, expected[r][c]) << c << ", " << r;
        }
    }
    // The deal took 28 draws: the generator goes on with the 29th.
    const int next = RandomInt();
    SeedRandom(50);
    for (int draw = 0; draw < 28; ++draw)
        RandomInt();
    EXPECT_EQ(RandomInt(), next);
}

TEST(PairsGridTest, ADealThatRunsOutOfKindsEndsAndLeavesTheRestEmpty)
{
    // Three kinds of at most two cards on twelve cells: six cards, and the
    // six places left are empty and named in the debug output.
    GameFixture f;
    WriteKinds(3);
    WriteLevel("capped.xml", 4, 3, 3, "<MaxEquals k0=\"2\" k1=\"2\" k2=\"2\" />");
    SeedRandom(11);
    PairCellManager grid(*f.app, "capped.xml");
    EXPECT_EQ(grid.GetUndealtCount(), 6);
    EXPECT_EQ(grid.CountEmptyCells(), 6);
    const std::map<std::string, int> counts = CountKinds(grid);
    EXPECT_EQ(counts, (std::map<std::string, int>{
                          {"data/cells/k0.xml", 2}, {"data/cells/k1.xml", 2}, {"data/cells/k2.xml", 2}}));
    int reported = 0;
    for (const std::string& line : f.app->DebugLog())
        reported += line.find("capped.xml: every card kind is at its cap") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reported, 6);
    std::string kind;
    EXPECT_FALSE(grid.PickCardKind(kind));

    // Uncapped kinds still come once the capped ones are full.
    WriteLevel("half.xml", 4, 3, 3, "<MaxEquals k0=\"2\" k1=\"2\" />");
    PairCellManager half(*f.app, "half.xml");
    EXPECT_EQ(half.GetUndealtCount(), 0);
    EXPECT_EQ(half.CountEmptyCells(), 0);
    EXPECT_GE(CountKinds(half)["data/cells/k2.xml"], 8);
}

TEST(PairsGridTest, AnOddGridKeepsOneSingleCardThatDoesNotBlockTheEnd)
{
    GameFixture f;
    WriteKinds(6);
    WriteLevel("odd.xml", 3, 3, 6);
    SeedRandom(5);
    PairCellManager grid(*f.app, "odd.xml");
    std::map<std::string, int> counts = CountKinds(grid);
    int singles = 0;
    for (const auto& [kind, count] : counts)
        singles += count % 2;
    EXPECT_EQ(singles, 1);
    // Collect every pair through clicks: then only the single card is left
    // and no kind has two cards.
    for (int guard = 0; guard < 10 && !grid.AreAllKindsUnique(); ++guard) {
        const PairCard* first = nullptr;
        const PairCard* second = nullptr;
        for (int c = 0; c < 3 && second == nullptr; ++c) {
            for (int r = 0; r < 3 && second == nullptr; ++r) {
                const PairCard* card = grid.GetCard(c, r);
                if (card == nullptr || counts[card->GetKind().path] < 2)
                    continue;
                if (first == nullptr)
                    first = card;
                else if (card->GetKind().path == first->GetKind().path)
                    second = card;
            }
        }
        ASSERT_NE(second, nullptr);
        counts[first->GetKind().path] -= 2;
        Click(grid, first);
        Click(grid, second);
        for (int i = 0; i < 43; ++i)
            grid.Update();
    }
    EXPECT_TRUE(grid.AreAllKindsUnique());
    EXPECT_EQ(grid.CountEmptyCells(), 8);
}

// Grids of many places deal quickly, and a side beyond the match grid's
// bound is cut to it (once an ask for about 20 GB).
TEST(PairsGridTest, LargeGridsAreBoundedAndDealtQuickly)
{
    struct Case {
        const char* name;
        std::string xml;
        int side;        // columns and rows dealt
        double seconds;  // the deal's limit (0: none); a scan per card took minutes
    };
    const Case cases[] = {
        {"100 x 100 in 105 bytes",
         R"(<Root_Element><CellManagerSettings x_cells_count="100" y_cells_count="100"/><PairsConfig/></Root_Element>)",
         100, 10},
        {"10000 x 10000, the largest read",
         R"(<Root_Element><CellManagerSettings x_cells_count="10000" y_cells_count="10000"/><PairsConfig/></Root_Element>)",
         256, 0},
    };
    GameFixture f;
    for (const Case& c : cases) {
        WriteText("large.xml", c.xml);
        SeedRandom(3);
        const auto start = std::chrono::steady_clock::now();
        PairCellManager grid(*f.app, "large.xml");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(grid.GetRefusal().empty()) << c.name << ": " << grid.GetRefusal();
        EXPECT_EQ(grid.GetWidth(), c.side) << c.name;
        EXPECT_EQ(grid.GetHeight(), c.side) << c.name;
        EXPECT_EQ(grid.CountEmptyCells(), 0) << c.name;
        EXPECT_EQ(grid.CountCardsOfKind(""), c.side * c.side) << c.name;
        if (c.seconds > 0) {
            EXPECT_LT(seconds, c.seconds) << c.name;
        }
        const PairCard* last = grid.GetCard(c.side - 1, c.side - 1);
        ASSERT_NE(last, nullptr) << c.name;
        EXPECT_FLOAT_EQ(last->GetPosition().x,
                        static_cast<float>(c.side - 1) * static_cast<float>(grid.GetCellSize()) + 100) << c.name;
    }
}

// Each number of the grid settings and of a dealt kind's file has its range
// (sides 1 to 10000, cells 1 to 10000 pixels, the corner within 10000 pixels
// either way, caps 0 to 65536, weights 0 to 10000, free cells within 10000
// either way, a kind's scores 0 to 10000 and oxygen 0 to 100): out of it the
// grid says why the level cannot be played, and the setting keeps its
// default. Once atoi wrapped huge numbers into others and took negatives.
TEST(PairsGridTest, NumbersOutOfTheirRangeRefuseTheLevel)
{
    GameFixture f;
    WriteKinds(2);
    WriteText("data/cells/rich.xml", "<Root_Element name=\"rich\" scores=\"99999999999\" />\n");
    WriteText("data/cells/thief.xml", "<Root_Element name=\"thief\"><oxigen value=\"-10\"/></Root_Element>\n");
    WriteText("data/cells/torn.xml", "<Root_Element name=\"torn\" scores=\"5\"><oxigen value=\"10\"</Root_Element>\n");
    // Every number at the end of its range.
    const std::string edges =
        "<Root_Element><CellManagerSettings x_cells_count=\"1\" y_cells_count=\"2\" cell_size=\"10000\" "
        "game_arey_x_start=\"-10000\" game_arey_y_start=\"10000\"><CellsConfigs>"
        "<Cell config=\"data/cells/k0.xml\" prob=\"10000\" /><Cell config=\"data/cells/k1.xml\" prob=\"0\" />"
        "</CellsConfigs><MaxEquals k0=\"65536\" k1=\"0\" /><FreeCells><Cell x=\"-10000\" y=\"10000\" /></FreeCells>"
        "</CellManagerSettings></Root_Element>\n";
    const struct {
        const char* attribute;  // takes the value in the level of edges above
        const char* value;
        const char* problem;
    } cases[] = {
        {"x_cells_count", "0", "its x_cells_count \"0\" is outside 1 to 10000"},
        {"y_cells_count", "50000", "its y_cells_count \"50000\" is outside 1 to 10000"},
        {"x_cells_count", "99999999999", "its x_cells_count \"99999999999\""},
        {"cell_size", "1000000000", "its cell_size \"1000000000\" is outside 1 to 10000"},
        {"cell_size", "-50", "its cell_size \"-50\""},
        {"game_arey_x_start", "-10001", "its game_arey_x_start \"-10001\" is outside -10000 to 10000"},
        {"game_arey_y_start", "-99999999999", "its game_arey_y_start \"-99999999999\""},
        {"prob", "-2", "its prob \"-2\" is outside 0 to 10000"},
        {"prob", "1e30", "its prob \"1e30\""},
        {"prob", "nan", "its prob \"nan\""},
        {"k0", "-1", "its MaxEquals k0 \"-1\" is outside 0 to 65536"},
        {"k1", "99999999999", "its MaxEquals k1 \"99999999999\""},
        {"x", "99999999999", "its x \"99999999999\" is outside -10000 to 10000"},
        {"config", "data/cells/rich.xml",
         "the cell file data/cells/rich.xml is damaged: its scores \"99999999999\" is outside 0 to 10000"},
        {"config", "data/cells/thief.xml",
         "the cell file data/cells/thief.xml is damaged: its oxygen value \"-10\" is outside 0 to 100"},
        {"config", "data/cells/torn.xml", "the cell file data/cells/torn.xml is damaged: "},
    };

    WriteText("edges.xml", edges);
    SeedRandom(4);
    const PairCellManager fine(*f.app, "edges.xml");
    EXPECT_EQ(fine.GetRefusal(), "");
    EXPECT_EQ(fine.GetWidth(), 1);
    EXPECT_EQ(fine.GetHeight(), 2);
    EXPECT_EQ(fine.GetCellSize(), 10000);
    EXPECT_EQ(fine.GetLeft(), -10000);
    EXPECT_EQ(fine.GetTop(), 10000);
    EXPECT_EQ(fine.GetCaps(), (std::map<std::string, int>{{"data/cells/k0.xml", 65536}, {"data/cells/k1.xml", 0}}));
    EXPECT_TRUE(fine.IsFreeCell(-10000, 10000));
    EXPECT_EQ(fine.CountCardsOfKind("data/cells/k0.xml"), 2);

    for (const auto& c : cases) {
        WriteText("hostile.xml", VornTest::WithAttribute(edges, c.attribute, c.value));
        const PairCellManager grid(*f.app, "hostile.xml");
        EXPECT_NE(grid.GetRefusal().find(c.problem), std::string::npos) << c.value << ": " << grid.GetRefusal();
        // The setting keeps its default; a refused grid is not dealt
        // (a kind is read as its first card is dealt).
        if (std::string(c.attribute) != "config") {
            EXPECT_EQ(grid.CountEmptyCells(), grid.GetWidth() * grid.GetHeight()) << c.value;
        }
        if (std::string(c.attribute) == "cell_size") {
            EXPECT_EQ(grid.GetCellSize(), 60);
        }
        if (std::string(c.attribute) == "x_cells_count") {
            EXPECT_EQ(grid.GetWidth(), 10);
        }
        if (std::string(c.attribute) == "k1") {
            EXPECT_EQ(grid.GetCaps().count("data/cells/k1.xml"), 0u);
        }
    }
    const PairCardKind rich = fine.LoadCellType("data/cells/rich.xml");
    EXPECT_EQ(rich.name, "rich");
    EXPECT_EQ(rich.scores, 0);
}

// A capped kind among many: the draw among the kinds under their cap is made
// once and again only when a kind reaches its cap, not for every pick (made
// for every pick, 300 kinds on the largest grid took 23 s in Release).
TEST(PairsGridTest, CappedKindsAmongManyAreDealtWithoutRebuildingTheDraw)
{
    GameFixture f;
    WriteKinds(300);
    WriteLevel("many.xml", 256, 256, 300, "<MaxEquals k0=\"0\" k1=\"40\" />");
    SeedRandom(9);
    const auto start = std::chrono::steady_clock::now();
    PairCellManager grid(*f.app, "many.xml");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(grid.CountEmptyCells(), 0);
    EXPECT_EQ(grid.CountCardsOfKind("data/cells/k0.xml"), 0);
    EXPECT_EQ(grid.CountCardsOfKind("data/cells/k1.xml"), 40);
    // Made at the first pick (k0 capped already) and when k1 reached 40.
    EXPECT_EQ(grid.GetKindDrawBuilds(), 2);
    EXPECT_LT(seconds, 20.0);
}

TEST(PairsGridTest, ClicksTurnCardsAndMatchThemByName)
{
    GameFixture f;
    WriteKinds(3);
    WriteLevel("turn.xml", 3, 2, 3);
    SeedRandom(3);
    PairCellManager grid(*f.app, "turn.xml");
    // A fixed layout: row 0 k0 k1 k0, row 1 k1 k2 k2.
    const char* layout[2][3] = {{"k0", "k1", "k0"}, {"k1", "k2", "k2"}};
    auto reset = [&] {
        grid.ClearSelection();
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) {
                PairCardKind kind;
                kind.path = std::string("data/cells/") + layout[r][c] + ".xml";
                kind.name = layout[r][c];
                auto* card = new PairCard(*f.app, kind, grid.GetCardBack());
                card->SetColRow(c, r);
                card->SetSize(grid.GetCellSize());
                card->SetOrigin(static_cast<float>(grid.GetLeft()), static_cast<float>(grid.GetTop()));
                grid.SetCard(c, r, card);
            }
        }
    };
    auto at = [&](int c, int r) { return grid.GetCard(c, r); };

    // Clicking the only selected card again turns it back.
    reset();
    Click(grid, at(0, 0));
    EXPECT_EQ(grid.GetSelection(), std::vector<PairCard*>{at(0, 0)});
    Click(grid, at(0, 0));
    EXPECT_TRUE(grid.GetSelection().empty());

    // A double click or another button turns nothing.
    Click(grid, at(0, 0), 2);
    Click(grid, at(0, 0), -1);
    EXPECT_TRUE(grid.GetSelection().empty());
    grid.OnClick(10, 10, 1);  // beside the grid
    EXPECT_TRUE(grid.GetSelection().empty());

    // A mismatched pair stays up; a third card turns it back and starts anew.
    Click(grid, at(0, 0));
    Click(grid, at(1, 0));
    for (int i = 0; i < 60; ++i)
        grid.Update();
    EXPECT_TRUE(at(0, 0)->IsFaceShown());
    EXPECT_TRUE(at(1, 0)->IsFaceShown());
    EXPECT_EQ(grid.GetSelection().size(), 2u);
    grid.OnClick(10, 10, 1);  // no card: the pair stays up
    EXPECT_EQ(grid.GetSelection().size(), 2u);
    Click(grid, at(1, 1));
    EXPECT_EQ(grid.GetSelection(), std::vector<PairCard*>{at(1, 1)});
    grid.Update();
    EXPECT_FALSE(at(0, 0)->IsFaceShown());
    // Clicking one of a mismatched pair keeps it up as the first of a new one.
    Click(grid, at(0, 1));  // k2, k1: no match
    Click(grid, at(0, 1));
    EXPECT_EQ(grid.GetSelection(), std::vector<PairCard*>{at(0, 1)});

    // A match is collected once the second card is fully up (43 updates),
    // even while the first is still turning.
    reset();
    Click(grid, at(0, 0));
    Click(grid, at(2, 0));
    for (int i = 0; i < 42; ++i)
        grid.Update();
    ASSERT_NE(at(2, 0), nullptr);
    EXPECT_FALSE(at(2, 0)->IsFaceShown());
    at(0, 0)->SetBackAlpha(255);
    grid.Update();
    EXPECT_EQ(at(0, 0), nullptr);
    EXPECT_EQ(at(2, 0), nullptr);
    EXPECT_TRUE(grid.GetSelection().empty());

    // The next click collects a matched pair at once and selects its card;
    // a click on a card of the collected pair turns nothing.
    reset();
    Click(grid, at(1, 0));
    Click(grid, at(0, 1));
    Click(grid, at(1, 1));
    EXPECT_EQ(at(1, 0), nullptr);
    EXPECT_EQ(at(0, 1), nullptr);
    EXPECT_EQ(grid.GetSelection(), std::vector<PairCard*>{at(1, 1)});
    reset();
    Click(grid, at(1, 1));
    Click(grid, at(2, 1));
    PairCard* collected = at(2, 1);
    Click(grid, collected);
    EXPECT_EQ(at(1, 1), nullptr);
    EXPECT_EQ(at(2, 1), nullptr);
    EXPECT_TRUE(grid.GetSelection().empty());
}

TEST(PairsGridTest, CardsTurnUpSlowlyAndDownFast)
{
    GameFixture f;
    PairCard card(*f.app, PairCardKind{}, nullptr);
    int up = 0;
    while (!card.IsFaceShown()) {
        card.UpdateFlip(true);
        ++up;
    }
    int down = 0;
    while (card.GetBackAlpha() < 255) {
        card.UpdateFlip(false);
        ++down;
    }
    EXPECT_EQ(up, 43);
    EXPECT_EQ(down, 17);
    // Strictly inside on all four edges.
    card.SetSize(60);
    EXPECT_TRUE(card.HitTest(1, 59));
    EXPECT_FALSE(card.HitTest(0, 30));
    EXPECT_FALSE(card.HitTest(30, 60));
}

TEST(PairsGridTest, UnreadableKindsMatchOneAnotherAndNoKindsGiveEmptyCards)
{
    GameFixture f;
    WriteText("nokinds.xml", "<Root_Element><CellManagerSettings x_cells_count=\"2\" y_cells_count=\"2\" />"
                             "</Root_Element>\n");
    PairCellManager empty(*f.app, "nokinds.xml");
    EXPECT_EQ(empty.CountEmptyCells(), 0);
    EXPECT_EQ(empty.GetCard(0, 0)->GetKind().path, "");
    EXPECT_EQ(empty.GetUndealtCount(), 0);

    WriteText("broken.xml", "<Root_Element><CellManagerSettings x_cells_count=\"2\" y_cells_count=\"1\">"
                            "<CellsConfigs><Cell config=\"data/cells/gone_a.xml\" /></CellsConfigs>"
                            "</CellManagerSettings></Root_Element>\n");
    PairCellManager broken(*f.app, "broken.xml");
    Click(broken, broken.GetCard(0, 0));
    Click(broken, broken.GetCard(1, 0));
    for (int i = 0; i < 43; ++i)
        broken.Update();
    EXPECT_EQ(broken.CountEmptyCells(), 2);

    // A level file that cannot be read keeps the defaults: a 10 x 10 grid.
    PairCellManager none(*f.app, "missing.xml");
    EXPECT_EQ(none.GetWidth(), 10);
    EXPECT_EQ(none.GetHeight(), 10);
    EXPECT_EQ(none.GetCellSize(), 60);
}
