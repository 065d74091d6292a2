/*
 * Tests one grid cell on its own: where it sits and what it hits, how it falls, bounces, swaps and
 * is born late, how coins run out or get collected, the sounds its marks play, how a collect part
 * flies off, which animation frame it shows and how mirrored cells share an image. Each case
 * builds cells through MakeCell, then calls Update repeatedly and reads position and state. Timing
 * checks rely on about 100 updates per second, since a 0.1 s delay lasts 10 or 11 updates and a 6
 * s coin about 600.
 */
#include "game/rules/Cell.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/rules/GridTestSupport.h"

namespace Vorn::GridTest {
namespace {

class CellTest : public GridFixture {
protected:
    // Every position checked below assumes this size of 60 and origin (100, 100): a cell's top
    // left is origin + 60 × (col, row).
    std::unique_ptr<Cell> MakeCell(const CellConfig& config, int col, int row)
    {
        auto cell = std::make_unique<Cell>();
        cell->Init(&services, &board, config);
        cell->SetSize(60);
        cell->SetGridOrigin(100, 100);
        cell->SetGridPos(col, row);
        return cell;
    }
    // Only the name differs between configs built here; cases then set flags such as timed, locked
    // or collectPart on the returned copy.
    static CellConfig Named(const char* name)
    {
        CellConfig config("data/cells/x.xml");
        config.name = name;
        return config;
    }
    // Updates until the cell rests; answers the highest point (least y) it reached.
    static float RunToRest(Cell& cell, int maxUpdates = 1000)
    {
        // Starting from the current y means a cell that never moves answers its own place, and
        // maxUpdates keeps a cell that never stops from hanging the test.
        float top = cell.GetPosition().y;
        for (int i = 0; i < maxUpdates && cell.IsMoving(); ++i) {
            cell.Update();
            top = std::min(top, cell.GetPosition().y);
        }
        return top;
    }
};

TEST_F(CellTest, PlacesAndGeometry)
{
    auto cell = MakeCell(Named("red"), 2, 3);
    // Column 2, row 3 gives 100 + 120 = 220 and 100 + 180 = 280; the centre adds half of 60 to
    // each.
    EXPECT_EQ(cell->GetPosition(), FloatPoint(220, 280));
    EXPECT_EQ(cell->GetCenter(), FloatPoint(250, 310));
    EXPECT_TRUE(cell->HitTest(221, 281));
    EXPECT_FALSE(cell->HitTest(220, 300));  // the edge is not inside
    // The far edge at x 280 is outside too, so a cell covers 221 to 279.
    EXPECT_FALSE(cell->HitTest(280, 300));
    auto right = MakeCell(Named("red"), 3, 3);
    auto diagonal = MakeCell(Named("red"), 3, 4);
    // (3,3) shares a side; (3,4) touches only at a corner, and a cell is never its own neighbour.
    EXPECT_TRUE(cell->IsNeighbour(*right));
    EXPECT_FALSE(cell->IsNeighbour(*diagonal));
    EXPECT_FALSE(cell->IsNeighbour(*cell));
}

TEST_F(CellTest, LandingBounceIsTwoPixelsAfterOneRowAndThreeAfterMore)
{
    struct Case {
        int fromRow, toRow;
        bool fromAbove;
        float bounce;
    };
    // Each case is start row, target row, whether it enters from above the grid (which marks it
    // new), and the expected bounce height in pixels.
    const Case cases[] = {{0, 1, false, 2}, {0, 2, false, 3}, {3, 4, false, 2}, {0, 0, true, 2}, {0, 3, true, 3}};
    for (const Case& c : cases) {
        auto cell = MakeCell(Named("red"), 0, c.fromRow);
        cell->FallTo(0, c.toRow, 500, c.fromAbove, true);
        EXPECT_EQ(cell->IsNew(), c.fromAbove);
        // For example, target row 2 gives 100 + 60 × 2 = 220.
        const float placeY = 100.0f + 60.0f * static_cast<float>(c.toRow);
        // Track the bounce only once the cell has reached its place.
        float top = placeY;
        bool arrived = false;
        bool restedWhileBouncing = false;
        for (int i = 0; i < 1000 && cell->IsMoving(); ++i) {
            cell->Update();
            // Once the bounce phase reaches 2, the cell counts as arrived; the climb measured
            // before that would be the fall itself.
            arrived = arrived || cell->GetBouncePhase() >= 2;
            if (arrived)
                top = std::min(top, cell->GetPosition().y);
            restedWhileBouncing = restedWhileBouncing || (cell->IsMoving() && cell->IsAtRest());
        }
        EXPECT_FALSE(cell->IsMoving());
        EXPECT_FLOAT_EQ(placeY - top, c.bounce) << c.fromRow << "->" << c.toRow;
        EXPECT_EQ(cell->GetPosition().y, placeY);
        EXPECT_TRUE(restedWhileBouncing);  // the end of a bounce already counts as rest
        EXPECT_FALSE(cell->IsNew());
    }
}

TEST_F(CellTest, MovesThatGoNowhereArriveWithoutNaN)
{
    auto cell = MakeCell(Named("red"), 1, 1);
    // Moving to its own place ends in one update, still at 100 + 60 = 160 on both axes.
    cell->MoveTo(1, 1, 500);
    cell->Update();
    EXPECT_FALSE(cell->IsMoving());
    EXPECT_EQ(cell->GetPosition(), FloatPoint(160, 160));
    cell->FallTo(1, 1, 0, false, false);  // no speed at all
    cell->Update();
    EXPECT_FALSE(cell->IsMoving());
    EXPECT_FALSE(std::isnan(cell->GetPosition().x) || std::isnan(cell->GetPosition().y));

    // 60 pixels at 5 per update takes 12 updates, ending at x 100 + 120 = 220.
    cell->MoveTo(2, 1, 500);  // a swap: constant speed, 5 px per update
    int updates = 0;
    while (cell->IsMoving() && updates < 100) {
        cell->Update();
        ++updates;
    }
    EXPECT_EQ(updates, 12);
    EXPECT_EQ(cell->GetPosition(), FloatPoint(220, 160));
}

TEST_F(CellTest, BirthDelayHidesTheCellAndEndsWithOneSound)
{
    auto first = MakeCell(Named("red"), 0, 0);
    first->FallTo(0, 0, 500, true, true);
    auto later = MakeCell(Named("red"), 0, 0);
    later->FallTo(0, 0, 500, true, true);
    // At about 100 updates per second, 0.1 s holds the cell for 10 or 11 updates.
    later->SetBirthDelay(0.1f);
    const float startY = later->GetPosition().y;
    int updates = 0;
    // While the delay runs, the cell must not move at all.
    while (later->GetBirthDelay() > 0 && updates < 50) {
        EXPECT_EQ(later->GetPosition().y, startY);
        first->Update();
        later->Update();
        ++updates;
    }
    EXPECT_GE(updates, 10);
    EXPECT_LE(updates, 11);
    EXPECT_EQ(sounds.Count("SOUND_BIRTH"), 1);  // the first cell, without delay, plays none
    later->Update();
    EXPECT_GT(later->GetPosition().y, startY);
    EXPECT_EQ(sounds.Count("SOUND_BIRTH"), 1);
}

TEST_F(CellTest, CoinsLiveSixSecondsOrEndWhenCollected)
{
    CellConfig coin = Named("coin");
    coin.timed = true;
    auto cell = MakeCell(coin, 0, 0);
    auto other = MakeCell(Named("red"), 1, 0);
    // A cell that isn't timed reports 100 seconds left; a coin starts with 6.
    EXPECT_EQ(other->GetTimeLeft(), 100.0f);
    EXPECT_FLOAT_EQ(cell->GetTimeLeft(), 6.0f);
    int updates = 0;
    while (!cell->IsExpiredCoin() && updates < 1000) {
        cell->Update();
        ++updates;
    }
    // 6 seconds at about 0.01 s per update is 600 updates.
    EXPECT_NEAR(updates, 600, 1);
    EXPECT_FALSE(cell->Config().collected);

    auto collected = MakeCell(coin, 2, 0);
    other->Collect();  // not a coin: nothing
    EXPECT_FALSE(other->Config().collected);
    collected->Collect();
    EXPECT_TRUE(collected->IsExpiredCoin());
    EXPECT_TRUE(collected->Config().collected);

    // A new kind that is a coin starts its life again.
    cell->SetConfig(coin);
    EXPECT_FLOAT_EQ(cell->GetTimeLeft(), 6.0f);
}

TEST_F(CellTest, MarksPlayTheirSounds)
{
    CellConfig locked = Named("red");
    locked.locked = true;
    auto cell = MakeCell(locked, 0, 0);
    cell->BreakLock();
    EXPECT_FALSE(cell->Config().locked);
    cell->Pop();
    EXPECT_TRUE(cell->Config().popped);
    cell->GiveBirthCoins();
    EXPECT_EQ(cell->Config().birthCoins, 5);
    // The two sounds come from BreakLock and Pop, in that order; GiveBirthCoins sets five coins
    // and plays nothing.
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"SOUND_BREAK_LOCK", "SOUND_SELECTION"}));

    cell->Shake();
    cell->Update();
    const FloatPoint jitter = cell->GetJitter();
    // A shake moves the cell by at most 2 pixels on each axis, and by something, on the update
    // after it.
    EXPECT_LE(std::fabs(jitter.x), 2.0f);
    EXPECT_LE(std::fabs(jitter.y), 2.0f);
    EXPECT_NE(jitter, FloatPoint(0, 0));
    cell->Update();
    EXPECT_EQ(cell->GetJitter(), FloatPoint(0, 0));  // one shake, one update
}

TEST_F(CellTest, ACollectPartLeavingPastTheBottomIsCountedOnce)
{
    CellConfig pearl = Named("pearl");
    pearl.collectPart = true;
    // Row 9 sits at 100 + 60 × 9 = 640.
    auto cell = MakeCell(pearl, 0, 9);  // y 640
    // Flying off takes the cell out of the grid, so its grid place becomes (-1, -1) and it travels
    // down to y 1000.
    cell->FlyOff();
    EXPECT_EQ(cell->GetGridPos(), Point(-1, -1));
    RunToRest(*cell);
    EXPECT_EQ(cell->GetPosition().y, 1000.0f);
    // Moving on from below the line (a deep grid) reports nothing more.
    cell->MoveTo(0, 12, 500);
    RunToRest(*cell);
    cell->FlyOff();
    RunToRest(*cell);
    // Only the first crossing of the bottom is reported, even though the cell flies off twice.
    EXPECT_EQ(board.removed, (std::vector<std::string>{"pearl"}));
}

TEST_F(CellTest, AnimationFramesFollowTheBoardsUpdateCount)
{
    // A 120 × 60 sheet cut into 4 columns and 2 rows gives eight 30 × 30 frames, advancing every 5
    // updates.
    MemoryImage* sheet = services.AddImage("IMAGE_CELL_FISH", 120, 60, 0xFF00FF00u);
    sheet->mNumCols = 4;
    sheet->mNumRows = 2;
    sheet->mAnim = std::make_unique<ImageAnim>();
    sheet->mAnim->frameDelay = 5;
    // A fixed seed makes any random choice in the cell's setup repeat from run to run.
    SeedRandom(3);
    auto cell = MakeCell(Named("fish"), 0, 0);
    std::vector<Rect> frames;
    // Each count is one frame delay past the last, so each rect should be the next frame.
    for (int count : {0, 5, 10, 15, 20}) {
        board.updateCount = count;
        frames.push_back(cell->GetFrameRect());
    }
    // Consecutive frames, row by row, each 30 x 30, wrapping after eight.
    auto index = [](const Rect& r) { return r.y / 30 * 4 + r.x / 30; };
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].width, 30);
        EXPECT_EQ(index(frames[i]), (index(frames[i - 1]) + 1) % 8);
    }

    // A coin's frames step faster as its life runs out.
    CellConfig coin = Named("fish");
    coin.timed = true;
    auto fast = MakeCell(coin, 1, 0);
    for (int i = 0; i < 300; ++i)
        fast->Update();  // 3 of 6 seconds: the delay is 5 x (1 - 6/15) = 3
    board.updateCount = 0;
    const int a = index(fast->GetFrameRect());
    board.updateCount = 4;  // 4 / 3 is past the next frame; 4 / 5 is not
    EXPECT_EQ(index(fast->GetFrameRect()), (a + 1) % 8);
    // The plain cell's delay stays 5, so counts 4 and 0 give the same frame.
    const int slowFrame = index(cell->GetFrameRect());
    board.updateCount = 0;
    EXPECT_EQ(index(cell->GetFrameRect()), slowFrame);
}

TEST_F(CellTest, MirroredCellsShareOneMirroredCopy)
{
    // A 2 × 1 image whose left pixel is marked; in a mirrored copy that pixel moves to index 1.
    MemoryImage* image = services.AddImage("IMAGE_CELL_TANG", 2, 1, 0xFF000000u);
    image->GetPixels()[0] = 0xFF112233u;
    CellConfig tang = Named("tang");
    tang.canMirror = true;
    std::vector<std::unique_ptr<Cell>> cells;
    int mirrored = 0;
    Image* shared = nullptr;
    // Mirroring is chosen at random per cell, so 40 cells should give some of each, between 6 and
    // 34 mirrored.
    for (int i = 0; i < 40; ++i) {
        cells.push_back(MakeCell(tang, 0, 0));
        if (!cells.back()->IsMirrored()) {
            EXPECT_EQ(cells.back()->GetImage(), image);
            continue;
        }
        ++mirrored;
        if (shared == nullptr)
            shared = cells.back()->GetImage();
        EXPECT_EQ(cells.back()->GetImage(), shared);
    }
    EXPECT_GT(mirrored, 5);
    EXPECT_LT(mirrored, 35);
    ASSERT_NE(shared, nullptr);
    // All mirrored cells point to one copy, cached under the name "tang_mirrored".
    EXPECT_EQ(shared, services.GetCachedImage("tang_mirrored"));
    EXPECT_EQ(static_cast<MemoryImage*>(shared)->GetPixels()[1], 0xFF112233u);
}

}  // namespace
}  // namespace Vorn::GridTest
