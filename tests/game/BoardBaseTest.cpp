// What every board shares, on a board of the base alone: the level's fish
// and help settings, the slide, the shot charges, the restart in place, the
// return level, the time text, and the short-lived effects.
#include <algorithm>
#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "game/services/ParticleManager.h"
#include "game/services/GameMath.h"
#include "game/boards/BoardDraw.h"
#include "game/screens/BackdropItem.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "game/screens/SwimmingObject.h"
#include "tests/game/BoardTestAccess.h"
#include "tests/game/BoardTestSupport.h"

using namespace Vorn;
using VornTest::GameFixture;
using VornTest::TestBoard;

namespace {

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(BoardBaseTest, TheLevelFileSetsTheHelpWaitAndTheFishSizes)
{
    GameFixture f;
    WriteText("fish.xml", "<Root_Element dynamic_help_wait=\"2.5\"><BackgroundObjects>"
                          "<FishSettings small_fish_start=\"0.2\" big_fish_end=\"1.4\" />"
                          "</BackgroundObjects></Root_Element>\n");
    TestBoard board(*f.app, "fish.xml");
    EXPECT_EQ(BoardState(board).dynamicHelpWait, 2.5f);
    EXPECT_TRUE(BoardState(board).fishSettingsPresent);
    EXPECT_EQ(BoardState(board).smallFishFrom, 0.2f);
    EXPECT_EQ(BoardState(board).smallFishTo, 0.7f);
    EXPECT_EQ(BoardState(board).bigFishFrom, 0.8f);
    EXPECT_EQ(BoardState(board).bigFishTo, 1.4f);
    ASSERT_EQ(BoardState(board).fish.size(), 10u);
    for (size_t i = 0; i < BoardState(board).fish.size(); ++i)
        EXPECT_EQ(BoardState(board).fish[i]->IsSmall(), i % 2 == 0) << i;

    // Without the settings, or without a readable file: the defaults, and
    // every fish keeps its own (small) choice.
    for (const char* path : {"data/configs/level_1.xml", "missing.xml"}) {
        TestBoard plain(*f.app, path);
        EXPECT_EQ(BoardState(plain).dynamicHelpWait, 5.0f) << path;
        EXPECT_FALSE(BoardState(plain).fishSettingsPresent) << path;
        for (const auto& fish : BoardState(plain).fish)
            EXPECT_TRUE(fish->IsSmall()) << path;
    }
}

TEST(BoardBaseTest, BoardPartsSlideTowardTheirNearerEdge)
{
    GameFixture f;
    TestBoard board(*f.app, "data/configs/level_1.xml");
    BoardState(board).slideDistance = 300;
    struct Case {
        float x, y;
        float dx, dy;
    };
    const Case cases[] = {
        {512, 384, 0, -300},   // the centre goes up
        {900, 700, 300, 0},    // right half, nearer the bottom: right
        {200, 700, 0, 300},    // left half, nearer the bottom: down
        {10, 384, -300, 0},    // near the left edge: left
        {1000, 384, 300, 0},   // near the right edge: right
        {512, 5, 0, -300},     // near the top: up
    };
    for (const Case& c : cases) {
        const FloatPoint offset = board.GetSlideOffset(FloatPoint(c.x, c.y));
        EXPECT_EQ(offset.x, c.dx) << c.x << "," << c.y;
        EXPECT_EQ(offset.y, c.dy) << c.x << "," << c.y;
    }
}

// A picture without blur slides with the board parts; the band it uncovers
// must not keep what the last frames left there.
TEST(BoardBaseTest, WhatASlidingPictureUncoversIsPaintedAgain)
{
    GameFixture f;
    TestBoard board(*f.app, "data/configs/level_1.xml");
    board.SetBounds(0, 0, f.app->mWidth, f.app->mHeight);
    MemoryImage picture;
    picture.CreateEmpty(f.app->mWidth, f.app->mHeight);
    FillImage(&picture, 255, 0, 80, 160);
    BackdropItem backdrop;
    backdrop.image = &picture;
    BoardState(board).backgroundObjects.push_back(backdrop);
    BoardState(board).slideDistance = 100;  // the picture stands 100 pixels lower

    MemoryImage frame;
    frame.CreateEmpty(f.app->mWidth, f.app->mHeight);
    constexpr uint32_t kStale = 0xFFFF00FFu;
    std::fill(frame.GetPixels(), frame.GetPixels() + f.app->mWidth * f.app->mHeight, kStale);
    Graphics g(&frame);
    board.Paint(g);
    const uint32_t* px = frame.GetPixels();
    for (int y : {0, 50, 99})
        EXPECT_NE(px[y * f.app->mWidth + 10], kStale) << "row " << y;
    // Below the band, the picture (a channel may come out one lower).
    EXPECT_NEAR(static_cast<int>(px[150 * f.app->mWidth + 10] & 0xFF), 0xA0, 1);
}

TEST(BoardBaseTest, LongLinesChargeShotsUpToTheCap)
{
    GameFixture f;
    TestBoard board(*f.app, "data/configs/level_1.xml");
    BoardState(board).playerMaxShootSwaps = 2;
    board.OnPlayerMatch(3);
    EXPECT_EQ(BoardState(board).playerShootCharge, 0);
    board.OnPlayerMatch(4);
    board.OnPlayerMatch(5);
    board.OnPlayerMatch(6);
    EXPECT_EQ(BoardState(board).playerShootCharge, 2);
    // A charge above the cap comes down with any line, even of three.
    BoardState(board).playerShootCharge = 7;
    board.OnPlayerMatch(3);
    EXPECT_EQ(BoardState(board).playerShootCharge, 2);
    BoardState(board).opponentMaxShootSwaps = 1;
    board.OnOpponentMatch(4);
    board.OnOpponentMatch(4);
    EXPECT_EQ(BoardState(board).opponentShootCharge, 1);
    EXPECT_EQ(BoardState(board).playerShootCharge, 2);

    struct Case {
        int swaps;
        float charge;
        int shot;
    };
    const Case cases[] = {{8, 0, 0}, {8, 1.9f, 0}, {8, 2, 1}, {8, 4, 2}, {8, 6, 3}, {8, 8, 4}, {8, 20, 4}, {0, 0, 4}};
    for (const Case& c : cases) {
        BoardState(board).opponentShootSwaps = c.swaps;
        BoardState(board).opponentShootCharge = c.charge;
        EXPECT_EQ(board.GetOpponentShotType(), c.shot) << c.swaps << " " << c.charge;
        EXPECT_EQ(board.CanOpponentShoot(), c.charge >= 2) << c.charge;
    }
    board.ClearOpponentShootCharge();
    board.ClearPlayerShootCharge();
    EXPECT_EQ(BoardState(board).opponentShootCharge, 0);
    EXPECT_EQ(BoardState(board).playerShootCharge, 0);
}

// The effects and the guided move's cells of the lost try go; the
// opponent's charge and the help still to show stay for the new try.
TEST(BoardBaseTest, ARestartInPlaceLeavesNoEffectsButKeepsChargeAndHelp)
{
    GameFixture f;
    TestBoard board(*f.app, "data/configs/level_1.xml");
    BoardState(board).maxOxygen = 80;
    BoardState(board).oxygen = 3;
    BoardState(board).playerShootCharge = 5;
    BoardState(board).opponentShootCharge = 4;
    BoardState(board).slideDistance = 0;
    BoardState(board).slideDirection = 1;
    BoardState(board).slideSpeed = 40;
    BoardState(board).stateTimer = 2;
    BoardState(board).goldTimeAlpha = 0;
    BoardState(board).silverTimeAlpha = 255;
    board.SetPaused(true);
    board.AddFlyingIcon(FloatPoint(100, 100), FloatPoint(900, 100), "rak");
    board.AddVanishEffect(nullptr, 10, 10, Rect(0, 0, 8, 8));
    board.StartEffect("particles/bubble.psi", "IMAGE_BUBBLE", 5, 5);
    board.StartHelp("start_sample_move");
    Cell a;
    Cell b;
    BoardState(board).sampleMoveFirst = &a;
    BoardState(board).sampleMoveSecond = &b;
    ASSERT_FALSE(BoardState(board).helpQueue.empty());
    ASSERT_GT(board.GetParticleManager()->GetEmitterCount(), 0);

    const size_t queued = BoardState(board).helpQueue.size();

    board.RestartLevel();
    EXPECT_FALSE(board.IsPaused());
    EXPECT_EQ(BoardState(board).oxygen, 80);
    EXPECT_EQ(BoardState(board).playerShootCharge, 0);
    EXPECT_EQ(BoardState(board).opponentShootCharge, 4);
    EXPECT_EQ(BoardState(board).slideDistance, 1024);
    EXPECT_EQ(BoardState(board).slideDirection, -1);
    EXPECT_EQ(BoardState(board).slideSpeed, 0);
    EXPECT_EQ(BoardState(board).stateTimer, 0);
    EXPECT_EQ(BoardState(board).goldTimeAlpha, 255);
    EXPECT_EQ(BoardState(board).silverTimeAlpha, 0);
    EXPECT_TRUE(BoardState(board).flyingIcons.empty());
    EXPECT_TRUE(BoardState(board).vanishEffects.empty());
    EXPECT_EQ(board.GetParticleManager()->GetEmitterCount(), 0);
    EXPECT_EQ(BoardState(board).helpQueue.size(), queued);
    EXPECT_EQ(BoardState(board).sampleMoveFirst, nullptr);
    EXPECT_EQ(BoardState(board).sampleMoveSecond, nullptr);
    // Updates after the restart run on the emptied lists.
    board.UpdateFlyingIcons();
    board.UpdateVanishEffects();
}

TEST(BoardBaseTest, AReturnLevelCountsOnlyWithAName)
{
    GameFixture f;
    TestBoard board(*f.app, "data/configs/level_0.xml");
    board.MarkHasReturnLevel();
    board.SetReturnLevel("");
    EXPECT_FALSE(board.HasReturnLevel());
    board.SetReturnLevel("data/configs/level_5.xml");
    EXPECT_TRUE(board.HasReturnLevel());
    TestBoard unmarked(*f.app, "data/configs/level_1.xml");
    unmarked.SetReturnLevel("data/configs/level_5.xml");
    EXPECT_FALSE(unmarked.HasReturnLevel());
}

TEST(BoardBaseTest, TimesShowMinutesAndTwoDigitSeconds)
{
    const std::pair<float, const char16_t*> cases[] = {
        {0, u"0:00"}, {9.99f, u"0:09"}, {60, u"1:00"}, {125.5f, u"2:05"}, {125.7f, u"2:05"}, {3599.9f, u"59:59"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatClockTime(seconds), text) << seconds;
}

TEST(BoardBaseTest, VanishingCellsLiveSevenTenthsOfASecond)
{
    GameFixture f;
    TestBoard board(*f.app, "data/configs/level_1.xml");
    board.AddVanishEffect(nullptr, 1, 2, Rect(0, 0, 4, 4));
    int updates = 0;
    while (!BoardState(board).vanishEffects.empty() && updates < 100) {
        board.UpdateVanishEffects();
        ++updates;
    }
    EXPECT_GE(updates, 70);
    EXPECT_LE(updates, 71);
}

TEST(BoardBaseTest, GoalIconsKeepTheirSpeedThenAccelerateAndReportTheirSide)
{
    GameFixture f;
    TestBoard board(*f.app, "data/configs/level_1.xml");
    FlyingGoalIcon* fast = board.AddFlyingIcon(FloatPoint(500, 700), FloatPoint(900, 10), "rak");
    FlyingGoalIcon* slow = board.AddFlyingIcon(FloatPoint(500, 700), FloatPoint(100, 10), "yellow");
    slow->slow = true;
    EXPECT_EQ(fast->speed, 300);
    EXPECT_EQ(fast->curve, 1.0f);
    for (int i = 0; i < 29; ++i)
        board.UpdateFlyingIcons();
    EXPECT_EQ(fast->speed, 300);  // 0.3 s at the start speed
    for (int i = 0; i < 6; ++i)
        board.UpdateFlyingIcons();
    // Then 15 more per update (1.2 when slow).
    const float steps = (fast->speed - 300) / 15;
    EXPECT_GE(steps, 4);
    EXPECT_LE(steps, 6);
    EXPECT_EQ(steps, std::floor(steps));
    EXPECT_NEAR(slow->speed, 300 + 1.2f * steps, 1e-3);
    EXPECT_LE(fast->curve, 0.7f);
    float topSpeed = 0;
    for (int i = 0; i < 2000 && !BoardState(board).flyingIcons.empty(); ++i) {
        topSpeed = std::max(topSpeed, BoardState(board).flyingIcons.front()->speed);
        board.UpdateFlyingIcons();
    }
    EXPECT_LE(topSpeed, 1500);
    ASSERT_EQ(board.arrivals.size(), 2u);
    // The fast one, bound for the right half (the opponent's side), first.
    EXPECT_EQ(board.arrivals[0], std::make_pair(std::string("rak"), true));
    EXPECT_EQ(board.arrivals[1], std::make_pair(std::string("yellow"), false));
    EXPECT_TRUE(BoardState(board).flyingIcons.empty());
}

TEST(BoardBaseTest, AnIconFlyingStraightDownTurnsWithoutNaN)
{
    GameFixture f;
    TestBoard board(*f.app, "data/configs/level_1.xml");
    // Bent by the full curve, the direction's y is 2: its cosine stays in range.
    FlyingGoalIcon* icon = board.AddFlyingIcon(FloatPoint(300, 100), FloatPoint(300, 600), "rak");
    icon->notify = false;
    board.UpdateFlyingIcons();
    EXPECT_FALSE(std::isnan(icon->angle));
    EXPECT_FALSE(std::isnan(icon->x));
    // One that starts on its target arrives at once.
    board.AddFlyingIcon(FloatPoint(50, 50), FloatPoint(50, 50), "rak");
    board.UpdateFlyingIcons();
    EXPECT_EQ(board.arrivals.size(), 1u);
}

TEST(BoardBaseTest, AnIconWhoseTrailHasEndedFliesOnWithoutIt)
{
    GameFixture f;
    TestBoard board(*f.app, "data/configs/level_1.xml");
    FlyingGoalIcon* icon = board.AddFlyingIcon(FloatPoint(100, 100), FloatPoint(900, 100), "rak");
    ASSERT_NE(icon->trail, nullptr);
    // The particle manager lets go of an ended emitter by itself.
    board.GetParticleManager()->RemoveEmitter(icon->trail);
    for (int i = 0; i < 5; ++i)
        board.UpdateFlyingIcons();
    EXPECT_EQ(icon->trail, nullptr);
    EXPECT_GT(icon->x, 100);
}

TEST(BoardBaseTest, TenGaugeBubblesRiseAndStartOverTogether)
{
    GameFixture f;
    TestBoard board(*f.app, "data/configs/level_1.xml");
    board.UpdateOxygenBubbles();
    ASSERT_EQ(BoardState(board).oxygenBubbles.size(), 10u);
    // Within 8 seconds the shared timer starts them all over together.
    bool restarted = false;
    for (int i = 0; i < 801 && !restarted; ++i) {
        board.UpdateOxygenBubbles();
        restarted = BoardState(board).oxygenBubbles[0].along == -15;
    }
    ASSERT_TRUE(restarted);
    for (const OxygenBubble& bubble : BoardState(board).oxygenBubbles) {
        EXPECT_EQ(bubble.along, -15);
        EXPECT_GE(bubble.across, 18);
        EXPECT_LT(bubble.across, 22);
        EXPECT_GE(bubble.speed, 30);
        EXPECT_LT(bubble.speed, 70);
    }
    board.UpdateOxygenBubbles();
    for (const OxygenBubble& bubble : BoardState(board).oxygenBubbles)
        EXPECT_NEAR(bubble.along, -15 + bubble.speed / 100, 1e-4);
    EXPECT_EQ(BoardState(board).oxygenBubbles.size(), 10u);
}

TEST(BoardBaseTest, PointerBubblesStartOnlyWhileTheBoardPartsAreOut)
{
    GameFixture f;
    TestBoard board(*f.app, "data/configs/level_1.xml");
    ParticleManager* particles = board.GetParticleManager();
    board.PointerMove(100, 100);
    board.PointerMove(200, 200);
    EXPECT_EQ(particles->GetEmitterCount(), 0);  // 1023 at construction
    BoardState(board).slideDistance = 1024;
    // The last position is the program's, so the first move here may count.
    board.PointerMove(300, 300);
    const int before = particles->GetEmitterCount();
    board.PointerMove(305, 305);  // 10 pixels: too little
    EXPECT_EQ(particles->GetEmitterCount(), before);
    board.PointerMove(330, 305);
    EXPECT_EQ(particles->GetEmitterCount(), before + 1);
    BoardState(board).nameChangeShown = true;
    board.PointerMove(500, 500);
    EXPECT_EQ(particles->GetEmitterCount(), before + 1);
}
