// The screen fader's fade and a swimming fish's moves: fleeing the pointer
// at the edge of its distance, stopping on its target, the frame wrap.
#include <gtest/gtest.h>

#include <memory>

#include "display/DDImage.h"
#include "game/services/UIScale.h"
#include "game/screens/ScreenFader.h"
#include "game/screens/SwimmingObject.h"
#include "graphics/ImageAnim.h"
#include "tests/game/support/GameTestSupport.h"
#include "widgets/WidgetManager.h"

namespace {

using namespace Vorn;
using VornTest::GameFixture;

// Each update lowers the alpha by 2 from an opaque 255, clamped at zero: after 127 updates it is
// 255 - 254 = 1, and the 128th would reach -1, so it shows 0.
TEST(ScreenFaderTest, ClearsIn128UpdatesAndAResetMakesItOpaqueAgain)
{
    // Releasing first gives a new fader at full alpha, so no fade left over from another test
    // counts here.
    ScreenFader::Release();
    ScreenFader* fader = ScreenFader::Instance();
    for (int i = 0; i < 127; ++i)
        fader->Update();
    EXPECT_EQ(fader->GetAppliedAlpha(), 1);
    fader->Update();
    EXPECT_EQ(fader->GetAppliedAlpha(), 0);
    EXPECT_EQ(fader->GetAlpha(), 0.0f);
    fader->Update();
    EXPECT_EQ(fader->GetAppliedAlpha(), 0);

    for (int i = 0; i < 40; ++i)
        fader->Update();
    fader->Reset();
    // A second reset in a row still leaves 255, and the update after it takes two off again, to
    // 253.
    fader->Reset();
    EXPECT_EQ(fader->GetAppliedAlpha(), 255);
    fader->Update();
    EXPECT_EQ(fader->GetAlpha(), 253.0f);
    EXPECT_EQ(fader->GetAppliedAlpha(), 253);
    // Releases the singleton so a later test does not start from this one's alpha.
    ScreenFader::Release();
}

class FishTest : public ::testing::Test {
protected:
    GameFixture f;
    std::unique_ptr<DDImage> sheet = std::make_unique<DDImage>();
    std::unique_ptr<SwimmingObject> fish;

    FishTest()
    {
        // A 32 by 8 sheet split into eight columns gives the fish eight frames, which is why the
        // frame count wraps after 8.
        sheet->CreateEmpty(32, 8);
        sheet->mNumCols = 8;
        sheet->mAnim = std::make_unique<ImageAnim>();
        // With a delay of 2, one unit of swim time moves the frame on by half a frame.
        sheet->mAnim->frameDelay = 2;
        fish = std::make_unique<SwimmingObject>(*f.app, sheet.get());
    }
    // Tests change the global UI scale, so it goes back to 1 here for whatever runs next.
    ~FishTest() override { SetUIScale(1.0f); }

    void PointerAt(int x, int y)
    {
        f.app->mWidgetManager->lastPointerX = x;
        f.app->mWidgetManager->lastPointerY = y;
    }
};

TEST_F(FishTest, FleesThePointerOnlyWithinThirtyDesignPixels)
{
    // Window pixels at half scale: (65, 50) is (130, 100) in design pixels.
    SetUIScale(0.5f);
    PointerAt(65, 50);
    // At (100, 100) the fish is exactly 30 design pixels from the pointer at (130, 100), and at
    // that distance it does not flee.
    fish->Place(100, 100, 1100, 100);
    fish->Swim(1.0f, true);
    EXPECT_EQ(fish->GetSpeedFactor(), 1.0f);
    EXPECT_EQ(fish->GetDodgeY(), 0.0f);

    // Moved 0.1 to the right, the fish is 29.9 pixels away, inside the distance, so its speed
    // doubles and it dodges by -10.
    fish->Place(100.1f, 100, 1100, 100);
    fish->Swim(1.0f, true);
    EXPECT_EQ(fish->GetSpeedFactor(), 2.0f);
    EXPECT_EQ(fish->GetDodgeY(), -10.0f);  // the pointer is not above the fish
}

TEST_F(FishTest, APointerRestingOnTheFishDrivesItToFullSpeedAndTheDodgeToItsLimit)
{
    fish->SetSpeed(0);  // it stays under the pointer
    fish->Place(500, 300, 1100, 300);
    // At scale 1 the pointer sits one pixel above the fish's centre.
    PointerAt(500, 200 + 99);  // above it
    for (int i = 0; i < 4; ++i)
        fish->Swim(1.0f, true);
    // Four swims with the pointer on the fish raise the speed factor to its top of 5, and twenty
    // more bring the dodge to its limit of 100.
    EXPECT_EQ(fish->GetSpeedFactor(), 5.0f);
    for (int i = 0; i < 20; ++i)
        fish->Swim(1.0f, true);
    EXPECT_EQ(fish->GetDodgeY(), 100.0f);
    PointerAt(0, 0);
    fish->Swim(1.0f, true);
    // Once the pointer is gone, one swim takes the speed factor from 5 to 4.95 and the dodge from
    // 100 to 99.
    EXPECT_FLOAT_EQ(fish->GetSpeedFactor(), 4.95f);
    EXPECT_EQ(fish->GetDodgeY(), 99.0f);
}

TEST_F(FishTest, WithoutNewTargetsItStopsExactlyOnItsTargetAndTheFramesWrap)
{
    PointerAt(1000, 700);
    // At 2000 a single swim covers far more than the distance of about 10.4 to (10, 3), so the
    // fish must stop on the target and not pass it.
    fish->SetSpeed(2000);
    fish->Place(0, 0, 10, 3);
    fish->SetFrame(7.9f);
    // Passing false means the fish gets no new target when it arrives, so it stays stopped.
    fish->Swim(1.0f, false);
    EXPECT_EQ(fish->GetX(), 10.0f);
    EXPECT_EQ(fish->GetY(), 3.0f);
    EXPECT_FALSE(fish->IsSwimming());
    EXPECT_NEAR(fish->GetFrame(), 0.4f, 1e-5);  // 7.9 + 1 / 2, less the eight frames

    // On its aim: the zero direction, the angle of arccos(0).
    fish->Swim(1.0f, false);
    // When mirrored the angle is the plain one turned by half a turn, pi/2 + pi.
    EXPECT_FLOAT_EQ(fish->GetAngle(), fish->IsMirrored() ? 1.5707964f + 3.1415927f : 1.5707964f);
    EXPECT_EQ(fish->GetX(), 10.0f);
}

}  // namespace
