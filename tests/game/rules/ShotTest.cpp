#include <gtest/gtest.h>

#include "tests/game/rules/GridTestSupport.h"

namespace Vorn::GridTest {
namespace {

class ShotTest : public GridFixture {
protected:
    // The places a shot at (col, row) hits, as "c,r" in order.
    std::vector<std::string> Targets(int col, int row, int type)
    {
        std::vector<std::string> places;
        for (const Cell* cell : mManager->GetShotTargets(130.0f + 60.0f * col, 130.0f + 60.0f * row, type))
            places.push_back(std::to_string(cell->GetCol()) + "," + std::to_string(cell->GetRow()));
        return places;
    }
};

TEST_F(ShotTest, TargetsOfEveryShotType)
{
    // 5 columns, 3 rows; a hole at (2,0), a stone at (1,1), a pearl at (3,1).
    Make(LevelXml(5, 3, "RGBY", "<FreeCells><Cell x=\"2\" y=\"0\"/></FreeCells>"));
    ASSERT_TRUE(Settle());
    Lay({"RG.YR", "GSBCG", "YRGBY"});
    using V = std::vector<std::string>;
    struct Case {
        int col, row, type;
        V want;
    };
    const Case cases[] = {
        {0, 0, ShotType_One, {"0,0"}},
        {0, 0, ShotType_Three, {"0,0", "1,0"}},  // at the left edge: the cell and its right neighbour
        {4, 2, ShotType_Three, {"4,2", "3,2"}},
        {2, 1, ShotType_Three, {"2,1"}},         // the stone and the pearl are never hit
        {2, 2, ShotType_Row, {"0,2", "1,2", "2,2", "3,2", "4,2"}},
        {4, 1, ShotType_Row, {"0,1", "2,1", "4,1"}},
        {0, 0, ShotType_Block, {"0,0", "0,1", "1,0"}},  // a corner: 4 places, one a stone
        {4, 2, ShotType_Block, {"3,2", "4,1", "4,2"}},
        {2, 1, ShotType_Block, {"1,0", "1,2", "2,1", "2,2", "3,0", "3,2"}},
        {1, 1, ShotType_One, {}},                // a stone
        {2, 0, ShotType_Block, {}},              // a hole: no cell under the point
        {0, 0, ShotType_None, {}},
        {0, 0, 7, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Targets(c.col, c.row, c.type), c.want) << c.col << "," << c.row << " type " << c.type;
}

TEST_F(ShotTest, APlayersShotRemovesItsCellsAndSpendsTheCharge)
{
    CellManager& m = Make(LevelXml(6, 6, "RGBY"));
    ASSERT_TRUE(Settle());
    Lay({"GYBPGY", "BLGYBP", "GYBPGY", "BPGYBP", "GYBPGY", "BPGYYP"});
    board.playerCharge = 3;
    board.shotType = ShotType_Three;
    Click(0, 1);
    // (1,1) is locked: it loses its lock and stays.
    EXPECT_EQ(board.removed, (std::vector<std::string>{"blue"}));
    EXPECT_EQ(m.GetCell(0, 1), nullptr);
    ASSERT_NE(m.GetCell(1, 1), nullptr);
    EXPECT_FALSE(m.GetCell(1, 1)->Config().locked);
    EXPECT_EQ(board.shotType, ShotType_None);
    EXPECT_EQ(board.playerCharge, 0);
    EXPECT_EQ(sounds.Count("SOUND_SHOOT"), 1);
    EXPECT_EQ(sounds.Count("SOUND_BREAK_LOCK"), 1);
    EXPECT_EQ(m.GetPhase(), GridPhase::Settle);
    EXPECT_EQ(m.GetSelectedCell(), nullptr);
    ASSERT_TRUE(Settle());
}

TEST_F(ShotTest, ShotsAreRefusedUnlessTheGridRestsWaiting)
{
    CellManager& m = Make(LevelXml(6, 6, "RGBY"));
    board.playerCharge = 2;
    board.shotType = ShotType_Block;
    Click(2, 2);  // every cell is still falling in
    EXPECT_TRUE(board.removed.empty());
    EXPECT_EQ(board.shotType, ShotType_Block);
    EXPECT_EQ(board.playerCharge, 2);
    ASSERT_TRUE(Settle());
    Click(2, 2);
    EXPECT_EQ(board.removed.size(), 9u);
    // A second shot while the first one's cells fall is refused too.
    board.shotType = ShotType_One;
    Click(4, 4);
    EXPECT_EQ(board.removed.size(), 9u);
    EXPECT_EQ(board.shotType, ShotType_One);
    (void)m;
}

// The preview shakes the cells under the pointer while the player waits.
TEST_F(ShotTest, ThePreviewFollowsThePointer)
{
    CellManager& m = Make(LevelXml(6, 6, "RGBY"));
    ASSERT_TRUE(Settle());
    services.pointer = Point(130 + 60 * 2, 130 + 60 * 3);
    m.Update();
    EXPECT_TRUE(m.GetShotPreview().empty());
    board.shotType = ShotType_Row;
    m.Update();
    ASSERT_EQ(m.GetShotPreview().size(), 6u);
    m.Update();
    for (const Cell* cell : m.GetShotPreview())
        EXPECT_NE(cell->GetJitter(), FloatPoint(0, 0));
    EXPECT_EQ(m.GetCell(0, 0)->GetJitter(), FloatPoint(0, 0));
    // The previewed cells go with the shot; the preview never holds them after.
    Click(2, 3);
    EXPECT_TRUE(m.GetShotPreview().empty());
    m.Update();
    EXPECT_TRUE(m.GetShotPreview().empty());  // no preview away from the waiting phase
}

}  // namespace
}  // namespace Vorn::GridTest
