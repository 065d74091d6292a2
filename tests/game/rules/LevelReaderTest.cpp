/*
 * Checks the readers that a level and its cell kinds pass through, from single numbers up to whole
 * level files loaded by CellManager. The number helpers follow the C conversions: leading space
 * and sign are read, reading stops at the first character that does not fit, and an int that would
 * overflow stops at its limit. When a range check refuses a number, it leaves the output untouched
 * and describes the first bad text in a problem string. Kind files keep out-of-range numbers at
 * their defaults. Each unplayable level fails quickly with an error naming its path and reason,
 * and leaves an inert grid.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "game/rules/CellConfig.h"
#include "game/rules/LevelNumbers.h"
#include "graphics/Graphics.h"
#include "util/StringUtils.h"
#include "tests/game/rules/GridTestSupport.h"

namespace Vorn::GridTest {
namespace {

// Integers stop at the first character that is not a digit, so "2.75" is 2 and "1e2" is 1, while
// the real reading of "1e2" gives 100. Text with no digits reads 0. A value of 99999999999 of
// either sign stops at the int limits, while the real reading keeps it.
TEST(LevelNumbersTest, ReadLikeTheCConversions)
{
    struct Case {
        const char16_t* text;
        int integer;
        double real;
    };
    const Case cases[] = {
        {u"42", 42, 42},          {u"  -7", -7, -7},     {u"+3", 3, 3},       {u"12abc", 12, 12},
        {u"abc", 0, 0},           {u"", 0, 0},           {u"2.75", 2, 2.75},  {u"-0.5", 0, -0.5},
        {u"1e2", 1, 100},         {u"99999999999", 2147483647, 99999999999.0}, {u"-99999999999", -2147483647 - 1, -99999999999.0},
    };
    for (const Case& c : cases) {
        // Every case is ASCII, so copying the char16_t units one by one gives readable failure
        // text.
        EXPECT_EQ(LevelInt(c.text), c.integer) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        EXPECT_DOUBLE_EQ(LevelReal(c.text), c.real);
    }
}

// The exact count of numbers must be present, with any spacing around them. A short, long or blank
// text returns false and writes nothing.
TEST(LevelNumbersTest, PairsAndTriplesNeedTheirExactWordCount)
{
    double v[3] = {-1, -1, -1};
    EXPECT_TRUE(LevelNumbers(u"12 34.5", 2, v));
    EXPECT_EQ(v[0], 12);
    EXPECT_EQ(v[1], 34.5);
    for (const char16_t* wrong : {u"12", u"1 2 3", u"", u"   "}) {
        double w[2] = {-1, -1};
        EXPECT_FALSE(LevelNumbers(wrong, 2, w));
        EXPECT_EQ(w[0], -1);  // untouched
    }
    EXPECT_TRUE(LevelNumbers(u" 1  2 3 ", 3, v));
    EXPECT_EQ(v[2], 3);
    EXPECT_FALSE(LevelNumbers(u"1 2", 3, v));
}

// This reads the full real, unlike LevelWholeIn below. So 1024.5 lies above the range of 0 to
// 1024, while 1024 itself is kept. NaN and infinity are refused too.
TEST(LevelNumbersTest, ANumberOutOfItsRangeIsRefusedWithItsText)
{
    std::string problem;
    double v = -1;
    EXPECT_TRUE(LevelNumberIn("x", u" 1024", 0, 1024, v, problem));
    EXPECT_EQ(v, 1024);
    EXPECT_EQ(problem, "");
    for (const char16_t* text : {u"1024.5", u"-1", u"99999999999", u"nan", u"inf"}) {
        v = -1;
        EXPECT_FALSE(LevelNumberIn("x", text, 0, 1024, v, problem));
        EXPECT_EQ(v, -1);  // untouched
    }
    // The first bad number is the reason.
    EXPECT_EQ(problem, "its x \"1024.5\" is outside 0 to 1024");
    // Cleared, since a problem already written is kept and would hide this one.
    problem.clear();
    EXPECT_FALSE(LevelNumberIn("scores", std::string("99999999999"), 0, 10000, v, problem));
    EXPECT_EQ(problem, "its scores \"99999999999\" is outside 0 to 10000");
}

// Whole numbers are their leading integer, then checked for their range; one
// past the ends of an int stops there and is refused with its text.
TEST(LevelNumbersTest, AWholeNumberIsItsLeadingIntegerWithinItsRange)
{
    // Each expected value is worked from the leading integer. "1024.5" gives 1024 and passes,
    // "-0.5" gives 0, "1e3" gives 1, and "nan" gives 0. "1025" and "-1" fall outside 0 to 1024. A
    // value of 99999999999 of either sign stops at the int limit, which is also outside the range.
    struct Case {
        const char16_t* text;
        int read;  // -1: refused
    };
    const Case cases[] = {
        {u" 1024", 1024}, {u"1024.5", 1024}, {u"-0.5", 0},  {u"1e3", 1},         {u"12abc", 12},
        {u"abc", 0},      {u"nan", 0},       {u"1025", -1}, {u"-1", -1},         {u"99999999999", -1},
        {u"-99999999999", -1},
    };
    for (const Case& c : cases) {
        const std::string text = WideToNarrow(c.text);
        std::string problem;
        // -7 is not among the expected values, so any write on refusal would show.
        int v = -7;
        EXPECT_EQ(LevelWholeIn("x", c.text, 0, 1024, v, problem), c.read >= 0) << text;
        if (c.read >= 0) {
            EXPECT_EQ(v, c.read) << text;
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_EQ(v, -7) << text;  // untouched
            EXPECT_EQ(problem, "its x \"" + text + "\" is outside 0 to 1024");
        }
    }
    // A word reads as 0, which a range from 1 refuses.
    std::string problem;
    int v = 5;
    EXPECT_FALSE(LevelWholeIn("deviation", std::string("abc"), 1, 10, v, problem));
    EXPECT_EQ(problem, "its deviation \"abc\" is outside 1 to 10");
}

using CellConfigTest = GridFixture;

// The boards add scores up and show them: a kind's number out of its range
// is damage, named with its text, and the kind keeps that number's default.
// Its numbers are whole: each is its leading integer.
TEST_F(CellConfigTest, NumbersOutOfTheirRangeAreRefused)
{
    // Each body completes a kind named fish. The first case shows that the upper bounds 10000, 100
    // and 100 are accepted. The second shows that "2e5" and "100.9" read as their leading integers
    // 2 and 100. Each of the rest holds one bad number, which keeps its default of 0 while the
    // other numbers are still read, so a refused oxygen leaves scores at 5.
    struct Case {
        const char* body;
        const char* problem;
        int scores;
        int coins;
    };
    const Case cases[] = {
        {R"(scores="10000"><oxigen value="100"/><birth_coins count="100"/>)", "", 10000, 100},
        {R"(scores="2e5"><birth_coins count="100.9"/>)", "", 2, 100},
        {R"(scores="99999999999">)", R"(is damaged: its scores "99999999999" is outside 0 to 10000)", 0, 0},
        {R"(scores="-10">)", R"(is damaged: its scores "-10" is outside 0 to 10000)", 0, 0},
        {R"(scores="5"><oxigen value="-8"/>)", R"(is damaged: its oxygen value "-8" is outside 0 to 100)", 5, 0},
        {R"(scores="5"><birth_coins count="101"/>)", R"(is damaged: its birth coin count "101" is outside 0 to 100)", 5,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The same file is rewritten for every case, so each read sees only that case's body.
        VornTest::WriteFile(mHome.Sub("data/cells/hostile.xml"),
                            std::string("<Root_Element name=\"fish\" ") + c.body + "</Root_Element>");
        std::string problem;
        const CellConfig config = ReadCellConfigFile("data/cells/hostile.xml", &problem);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(config.name, "fish");
        EXPECT_EQ(config.scores, c.scores);
        EXPECT_EQ(config.birthCoins, c.coins);
        // In every refused case, oxygen is either absent or is the refused value, so it stays 0.
        if (*c.problem != '\0') {
            EXPECT_EQ(config.oxygen, 0.0f);
        }
    }
}

TEST_F(CellConfigTest, ReadsEveryAttributeAndFlag)
{
    // can_mirror="2" counts as set, the same as "1", and collectPart="0" as unset. The stone
    // element is found even though it sits inside another element.
    VornTest::WriteFile(mHome.Sub("data/cells/full.xml"),
                        R"(<?xml version="1.0"?>
<Root_Element name="bubble" scores="25" locked="1" collectPart="0" can_mirror="2" bonus="1">
  <oxigen value="12.9"/>
  <birth_coins count="3"/>
  <explosion/>
  <deep><stone/></deep>
</Root_Element>)");
    const CellConfig c = CellManager::LoadCellConfig("data/cells/full.xml");
    EXPECT_EQ(c.path, "data/cells/full.xml");
    EXPECT_EQ(c.name, "bubble");
    EXPECT_EQ(c.scores, 25);
    EXPECT_EQ(c.oxygen, 12.0f);  // the integer conversion drops the fraction
    EXPECT_EQ(c.birthCoins, 3);
    EXPECT_TRUE(c.locked && c.canMirror && c.bonus && c.explosion && c.stone);
    EXPECT_FALSE(c.collectPart || c.popped || c.timed || c.collected);
    EXPECT_EQ(c.nameNumber, -1);

    // A missing file gives a kind with its path and default values, not a failure.
    const CellConfig missing = CellManager::LoadCellConfig("data/cells/none.xml");
    EXPECT_EQ(missing.path, "data/cells/none.xml");
    EXPECT_EQ(missing.name, "");
    EXPECT_EQ(missing.scores, 0);
    EXPECT_FALSE(missing.stone || missing.locked);
}

TEST_F(CellConfigTest, KindsNumberedByNameMatchWhileCapsCountByPath)
{
    // lockred.xml is named "red": it lines up with red, but counts apart.
    CellManager& m = Make(LevelXml(6, 6, "RGB"));
    const CellConfig red = m.GetCellConfig(KindPath('R'));
    const CellConfig lockred = m.GetCellConfig(KindPath('L'));
    EXPECT_EQ(red.nameNumber, lockred.nameNumber);
    EXPECT_NE(red.pathNumber, lockred.pathNumber);
    EXPECT_EQ(m.GetKindIndex("red"), red.nameNumber);
    EXPECT_EQ(m.GetKindIndex(KindPath('R')), red.pathNumber);
    EXPECT_TRUE(Settle());
    // Row 0 starts with the locked red, which is named red, then two reds. By name that is a line
    // of three, so FindMatches returns three cells, while counting by path finds one locked red.
    Lay({"LRRBGB"});
    std::vector<Cell*> matched;
    ASSERT_TRUE(m.FindMatches(matched));
    EXPECT_EQ(matched.size(), 3u);
    EXPECT_EQ(m.CountCellsOfKind(KindPath('L')), 1);
}

using LevelReaderTest = GridFixture;

TEST_F(LevelReaderTest, ReadsTheManagersElementsInFileOrder)
{
    // MaxEquals names green twice and appears twice, and DynamicDifficulty lists red twice. The
    // Cell under Nested and the Bonuses under Other lie outside the sections that are read.
    const std::string xml = R"(<Root_Element max_oxygen="80">
  <CellManagerSettings x_cells_count="7" y_cells_count="5" cell_size="50" game_arey_x_start="300" game_arey_y_start="120">
    <CollectCells><Cell x="1" y="0" config="data/cells/pearl.xml"/><Cell config="data/cells/pearl.xml"/></CollectCells>
    <FreeCells><Cell x="3" y="4"/><Cell x="6" y="0"/></FreeCells>
    <CellsConfigs>
      <Cell config="data/cells/red.xml" prob="2.5"/>
      <Cell config="data/cells/green.xml"/>
      <Cell config="data/cells/blue.xml" prob="1"/>
      <Cell config="data/cells/red.xml" prob="0.5"/>
    </CellsConfigs>
    <MaxEquals red="9" green="3" green="30"/>
    <MaxEquals blue="8"/>
    <DynamicDifficulty><Cell config="data/cells/red.xml" prob="0.5"/><Cell config="data/cells/red.xml" prob="0.25"/><Cell config="data/cells/blue.xml"/></DynamicDifficulty>
    <Nested><Cell config="data/cells/purple.xml"/></Nested>
  </CellManagerSettings>
  <Bonuses>
    <Bonus count="4" collect_name="red" bonus_config="data/cells/urchin.xml"/>
    <Bonus count="0" collect_name="any" bonus_config="data/cells/urchin.xml"/>
    <Bonus collect_name="any" bonus_config="data/cells/urchin.xml"/>
    <Bonus count="5" collect_name="any" bonus_config="data/cells/oxygen.xml"/>
  </Bonuses>
  <Other><Bonuses><Bonus count="3" collect_name="red" bonus_config="x"/></Bonuses></Other>
</Root_Element>)";
    CellManager& m = Make(xml);
    EXPECT_EQ(m.GetColumns(), 7);
    EXPECT_EQ(m.GetRows(), 5);
    EXPECT_EQ(m.GetCellSize(), 50);
    EXPECT_EQ(m.GetGridOrigin(), Point(300, 120));
    ASSERT_EQ(m.GetCollectCells().size(), 2u);
    EXPECT_EQ(m.GetCollectCells()[0].col, 1);
    EXPECT_EQ(m.GetCollectCells()[1].col, 0);  // x and y default to 0
    EXPECT_TRUE(m.HasCollectCells());
    ASSERT_EQ(m.GetFreeCells().size(), 2u);
    EXPECT_TRUE(m.IsFreeCell(3, 4));
    EXPECT_TRUE(m.IsFreeCell(6, 0));
    EXPECT_FALSE(m.IsFreeCell(0, 0));
    EXPECT_EQ(m.GetCell(3, 4), nullptr);

    // The purple under Nested adds no fifth entry.
    const auto& entries = m.GetPicker().Entries();
    ASSERT_EQ(entries.size(), 4u);  // a kind listed twice is two entries
    EXPECT_EQ(entries[0].weight, 2.5f);
    EXPECT_EQ(entries[1].weight, 1.0f);  // prob defaults to 1
    EXPECT_EQ(entries[3].name, "data/cells/red.xml");

    const auto& caps = m.GetCaps();
    EXPECT_EQ(caps.at("data/cells/red.xml"), 9);
    EXPECT_EQ(caps.at("data/cells/blue.xml"), 8);
    // Green, named twice in one element, still gets a single cap; which of 3 and 30 it holds is
    // not checked. Blue's cap comes from the second MaxEquals element.
    EXPECT_EQ(caps.count("data/cells/green.xml"), 1u);
    EXPECT_EQ(m.GetDynamicDifficulty().at("data/cells/red.xml"), 0.25f);  // the last value holds
    EXPECT_EQ(m.GetDynamicDifficulty().at("data/cells/blue.xml"), 0.0f);  // prob defaults to 0

    // Of the four top-level Bonus elements, the one with a count of 0 and the one without a count
    // are dropped. That leaves the red rule of 4 and the oxygen rule of 5. The rule of 3 under
    // Other is not read, and the absence of AiSettings means no opponent.
    ASSERT_EQ(m.GetBonusRules().size(), 2u);  // counts of 0 or less are dropped
    EXPECT_EQ(m.GetBonusRules()[0].collectName, "red");
    EXPECT_EQ(m.GetBonusRules()[1].bonusConfig, "data/cells/oxygen.xml");
    EXPECT_FALSE(m.HasAi());
}

TEST_F(LevelReaderTest, RepeatedSectionsOverwriteAndAnEmptyOpponentHasDefaults)
{
    // The second CellManagerSettings changes only the attributes it gives: the columns become 6
    // and the cell size 40, while the first element's 9 rows and its kinds remain. The second
    // AiSettings likewise replaces only see_coeff, read as the whole number 45.
    CellManager& m = Make(R"(<Root_Element>
  <CellManagerSettings x_cells_count="4" y_cells_count="9"><CellsConfigs>
    <Cell config="data/cells/red.xml"/><Cell config="data/cells/blue.xml"/><Cell config="data/cells/green.xml"/>
  </CellsConfigs></CellManagerSettings>
  <CellManagerSettings x_cells_count="6" cell_size="40"/>
  <AiSettings see_coeff="30" see_four_coeff="12" think_time="0.75"/>
  <AiSettings see_coeff="45.9"/>
</Root_Element>)");
    EXPECT_EQ(m.GetColumns(), 6);
    EXPECT_EQ(m.GetRows(), 9);
    EXPECT_EQ(m.GetCellSize(), 40);
    EXPECT_TRUE(m.HasAi());
    EXPECT_EQ(m.GetSeeCoeff(), 45.0f);
    EXPECT_EQ(m.GetSeeFourCoeff(), 12.0f);
    EXPECT_EQ(m.GetThinkTime(), 0.75f);

    // A level file named without '.' or '_' plays as well.
    CellManager& empty = Make(LevelXml(6, 6, "RGB", "", "<AiSettings/>"), "data/configs/plain");
    EXPECT_TRUE(empty.HasAi());
    EXPECT_EQ(empty.GetSeeCoeff(), 0.0f);
    EXPECT_EQ(empty.GetSeeFourCoeff(), 0.0f);
    // 1.5 is the think time when AiSettings gives none.
    EXPECT_EQ(empty.GetThinkTime(), 1.5f);
}

// Each level that cannot be played is refused with its reason, quickly.
TEST_F(LevelReaderTest, UnplayableLevelsGiveAClearError)
{
    // Each case names its level file and the text that its load error must contain.
    struct Case {
        const char* name;
        std::string xml;  // empty: no file at all
        const char* reason;
    };
    // "one name" pairs red with lockred, which is also named red. "zero weight" rewrites the last
    // prob="1", which is green's, to 0. "caps too small" allows 10 + 10 = 20 cells for 64 places,
    // and a 1 by 2 grid leaves no move. Four cells of 1000000000 pixels overflow an int, as does
    // an origin of 2147483600. Twelve rows of 60 starting at y = 100 reach 820. "cut short" ends
    // the text before the closing CellsConfigs.
    const Case cases[] = {
        {"missing", "", "cannot be opened"},
        {"broken", "<Root_Element><CellManagerSettings></Root_Element>", "broken"},
        {"no kinds", "<Root_Element><CellManagerSettings x_cells_count=\"5\"/></Root_Element>", "no cell kinds"},
        {"one kind", LevelXml(8, 8, "R"), "two kinds"},
        {"one name", LevelXml(8, 8, "RL"), "two kinds"},
        {"stones", LevelXml(8, 8, "RS"), "two kinds"},
        {"zero weight", LevelXml(8, 8, "RG").replace(LevelXml(8, 8, "RG").rfind("prob=\"1\""), 8, "prob=\"0\""),
         "two kinds"},
        {"capped out", LevelXml(8, 8, "RG", "<MaxEquals red=\"0\"/>"), "two kinds"},
        {"caps too small", LevelXml(8, 8, "RG", "<MaxEquals red=\"10\" green=\"10\"/>"), "caps"},
        {"no move possible", LevelXml(1, 2, "RG"), "no move"},
        {"negative size", LevelXml(-3, 8, "RG"), "cannot be played"},
        {"no cell size", LevelXml(8, 8, "RG").replace(LevelXml(8, 8, "RG").find("cell_size=\"60\""), 14,
                                                       "cell_size=\"0\""),
         "cannot be played"},
        // Hostile files: positions that would overflow int, a file cut short,
        // and entries that name no kind file.
        {"huge cells", R"(<Root_Element><CellManagerSettings x_cells_count="4" y_cells_count="4" cell_size="1000000000"><CellsConfigs><Cell config="data/cells/red.xml"/><Cell config="data/cells/green.xml"/></CellsConfigs></CellManagerSettings></Root_Element>)",
         "does not fit"},
        {"far origin", LevelXml(4, 4, "RG").replace(LevelXml(4, 4, "RG").find("game_arey_x_start=\"100\""), 23,
                                                     "game_arey_x_start=\"2147483600\""),
         "does not fit"},
        {"off the screen", LevelXml(8, 12, "RG"), "does not fit"},
        {"cut short", LevelXml(8, 8, "RG").substr(0, LevelXml(8, 8, "RG").find("    </CellsConfigs>")), "cut short"},
        {"unnamed kind", LevelXml(8, 8, "RG", "<CellsConfigs><Cell prob=\"1\"/></CellsConfigs>"),
         "CellsConfigs has no config"},
        {"empty config", LevelXml(8, 8, "RG", "<CellsConfigs><Cell config=\"\"/></CellsConfigs>"),
         "CellsConfigs has no config"},
        {"unnamed preset", LevelXml(8, 8, "RG", "<CollectCells><Cell x=\"1\" y=\"1\"/></CollectCells>"),
         "CollectCells has no config"},
    };
    for (const Case& c : cases) {
        const std::string path = std::string("data/configs/") + c.name + "_level";  // no '.' in the name
        if (!c.xml.empty())
            WriteLevel(path, c.xml);
        // Only the constructor is timed, since that is where the load error is set.
        const auto start = std::chrono::steady_clock::now();
        CellManager m(services, board, path);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NE(m.GetLoadError().find(c.reason), std::string::npos) << c.name << ": " << m.GetLoadError();
        EXPECT_NE(m.GetLoadError().find(path), std::string::npos) << c.name;
        EXPECT_LT(seconds, 1.0) << c.name;
        // The level file is at fault: no kind file is reported damaged
        // (which ends the game's run), an entry without a config least of all.
        EXPECT_EQ(services.damaged, std::vector<std::string>{}) << c.name;
        // An unplayable grid is inert: no cells, no updates, no input, no drawing.
        for (int col = 0; col < m.GetColumns(); ++col)
            for (int row = 0; row < m.GetRows(); ++row)
                EXPECT_EQ(m.GetCell(col, row), nullptr);
        // Update, press, drag and Draw on the refused grid must leave it in the Waiting phase. The
        // 16 by 16 canvas gives Draw a target.
        m.Update();
        m.OnMouseDown(130, 130, 1);
        m.OnMouseDrag(200, 130);
        MemoryImage canvas;
        canvas.CreateEmpty(16, 16);
        Graphics g(&canvas);
        m.Draw(g);
        EXPECT_EQ(m.GetPhase(), GridPhase::Waiting);
    }
}

}  // namespace
}  // namespace Vorn::GridTest
