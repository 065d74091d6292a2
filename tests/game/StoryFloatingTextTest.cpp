// Rising texts: their fade in and out, their rise, and the list that drops
// the texts whose life is over.
#include <gtest/gtest.h>

#include <memory>

#include "game/boards/FloatingText.h"
#include "game/boards/FloatingTextList.h"
#include "graphics/Graphics.h"

namespace {

using namespace Vorn;

TEST(StoryFloatingTextTest, AlphaRisesOverTheFirstSecondsAndFallsOverTheLast)
{
    // Life 2.0: age x 255 while young, then 255, then life x 255 once less
    // than 0.6 is left (the two seams jump).
    FloatingText text(nullptr, nullptr, u"+10", 100, 200, 50, 2.0f);
    EXPECT_EQ(text.Alpha(), 0);
    struct Step {
        int updates;  // total so far
        int lowest, highest;
    };
    const Step steps[] = {{10, 24, 26}, {59, 149, 151}, {61, 255, 255}, {139, 255, 255}, {142, 146, 148}, {199, 1, 3}};
    int done = 0;
    for (const Step& step : steps) {
        for (; done < step.updates; ++done)
            text.Update();
        EXPECT_GE(text.Alpha(), step.lowest) << step.updates;
        EXPECT_LE(text.Alpha(), step.highest) << step.updates;
    }
    // 50 design pixels a second upward; x stays.
    EXPECT_NEAR(text.GetY(), 200 - 0.5f * 199, 0.01f);
    EXPECT_EQ(text.GetX(), 100);
}

TEST(StoryFloatingTextTest, WhereBothFadesApplyTheFadeOutDecides)
{
    struct Case {
        float life;
        int updates;
        int alpha;
    };
    // Life 1.0 after 0.3 s: age says 76, life (0.7) says nothing: 76.
    // Life 0.8 after 0.3 s: life 0.5 decides: 127. Life 0.5: from the start.
    const Case cases[] = {{1.0f, 30, 76}, {0.8f, 30, 127}, {0.5f, 0, 127}, {0.5f, 10, 102}};
    for (const Case& c : cases) {
        FloatingText text(nullptr, nullptr, u"x", 0, 0, 0, c.life);
        for (int i = 0; i < c.updates; ++i)
            text.Update();
        EXPECT_NEAR(text.Alpha(), c.alpha, 1) << c.life << " after " << c.updates;
    }
}

TEST(StoryFloatingTextTest, DrawingUsesGreyAtTheTextsAlpha)
{
    FloatingText text(nullptr, nullptr, u"x", 0, 0, 0, 2.0f);
    for (int i = 0; i < 30; ++i)
        text.Update();
    Graphics g;
    text.Draw(g);
    EXPECT_EQ(g.GetColor(), Color(125, 125, 125, text.Alpha()));
}

TEST(StoryFloatingTextTest, TheListDropsExpiredTextsAndKeepsTheOrderOfTheRest)
{
    FloatingTextList list(nullptr);
    list.Update();  // empty: nothing happens
    Graphics g;
    list.Draw(g);
    EXPECT_EQ(list.GetCount(), 0);

    list.Add(std::make_unique<FloatingText>(nullptr, nullptr, u"a", 1, 0, 0, 0.045f));
    list.Add(std::make_unique<FloatingText>(nullptr, nullptr, u"b", 2, 0, 0, 1.0f));
    list.Add(std::make_unique<FloatingText>(nullptr, nullptr, u"c", 3, 0, 0, 0.015f));
    list.Add(std::make_unique<FloatingText>(nullptr, nullptr, u"d", 4, 0, 0, 1.0f));
    list.Update();
    ASSERT_EQ(list.GetCount(), 4);
    list.Update();
    // "c" has run out and goes; "a" has 0.025 left.
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetText(0).GetX(), 1);
    EXPECT_EQ(list.GetText(1).GetX(), 2);
    EXPECT_EQ(list.GetText(2).GetX(), 4);
    for (int i = 0; i < 3; ++i)
        list.Update();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetText(0).GetX(), 2);
    EXPECT_EQ(list.GetText(1).GetX(), 4);
}

}  // namespace
