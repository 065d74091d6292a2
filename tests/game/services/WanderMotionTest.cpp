#include "game/services/WanderMotion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "util/MersenneRandom.h"

namespace Vorn {
namespace {

TEST(WanderMotionTest, StaysNearTheSquare)
{
    for (float speed : {0.002f, 0.01f, 0.05f}) {
        SeedRandom(31);
        WanderMotion motion;
        float reach = 0;
        bool crossedCentre = false;
        for (int i = 0; i < 100000; ++i) {
            motion.Step(speed);
            const FloatPoint o = motion.GetOffset();
            ASSERT_FALSE(std::isnan(o.x) || std::isnan(o.y));
            reach = std::max({reach, std::fabs(o.x), std::fabs(o.y)});
            // The blended heading needs one more step to turn back after
            // leaving the square, so the overshoot is at most two steps.
            ASSERT_LE(std::fabs(o.x), 1 + 2 * speed) << i;
            ASSERT_LE(std::fabs(o.y), 1 + 2 * speed) << i;
            crossedCentre = crossedCentre || (i > 100 && std::fabs(o.x) < 0.1f);
        }
        EXPECT_GT(reach, 0.9f) << speed;  // it does wander, not sit still
        EXPECT_TRUE(crossedCentre) << speed;
    }
}

TEST(WanderMotionTest, NewDirectionPointsBackToTheCentre)
{
    WanderMotion motion;
    for (int i = 0; i < 200; ++i) {
        motion.SetOffset(0.9f, -0.5f);
        const FloatPoint d = motion.NewDirection();
        EXPECT_LE(d.x, 0);
        EXPECT_GE(d.y, 0);
        EXPECT_NEAR(std::hypot(d.x, d.y), 1.0, 1e-5);
    }
    motion.SetOffset(0, 0);
    bool positiveX = false;
    for (int i = 0; i < 200; ++i)
        positiveX = positiveX || motion.NewDirection().x > 0;
    EXPECT_TRUE(positiveX);  // at the centre no axis is turned
}

}  // namespace
}  // namespace Vorn
