#include <gtest/gtest.h>

#include "graphics/Graphics.h"
#include "tests/game/rules/GridTestSupport.h"

namespace Vorn::GridTest {
namespace {

constexpr std::uint32_t kGreen = 0xFF00C000u;
constexpr std::uint32_t kYellow = 0xFFC0C000u;
constexpr std::uint32_t kBlue = 0xFF0000C0u;
constexpr std::uint32_t kPurple = 0xFF800080u;
constexpr std::uint32_t kRed = 0xFFC00000u;
constexpr std::uint32_t kHole = 0xFF404040u;
constexpr std::uint32_t kArrow = 0xFFFFFFFFu;

class DrawTest : public GridFixture {
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        services.AddImage("IMAGE_CELL_GREEN", 60, 60, kGreen);
        services.AddImage("IMAGE_CELL_YELLOW", 60, 60, kYellow);
        services.AddImage("IMAGE_CELL_BLUE", 60, 60, kBlue);
        services.AddImage("IMAGE_CELL_PURPLE", 60, 60, kPurple);
        services.AddImage("IMAGE_CELL_RED", 60, 60, kRed);
        services.AddImage("IMAGE_CELL_EMPTY", 8, 8, kHole);
        services.AddImage("IMAGE_CELL_SELECTION", 40, 40, 0xFF202020u);
        services.AddImage("IMAGE_HELPER", 10, 10, kArrow);
        canvas.CreateEmpty(1024, 768);
    }
    std::uint32_t At(int x, int y) { return canvas.GetPixels()[y * 1024 + x]; }
    // Resampled pixels may differ by a rounding step per channel.
    static bool Near(std::uint32_t a, std::uint32_t b)
    {
        for (int shift = 0; shift < 32; shift += 8) {
            const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
            if (d < -2 || d > 2)
                return false;
        }
        return true;
    }
    void Draw()
    {
        std::fill_n(canvas.GetPixels(), 1024 * 768, 0xFF000000u);
        canvas.PixelsChanged();
        canvas.ForceAlphaFlags(false, false);  // an opaque picture, like the screen
        Graphics g(&canvas);
        mManager->Draw(g);
    }
    MemoryImage canvas;
};

TEST_F(DrawTest, CellsAndHolesAtTheirPlaces)
{
    CellManager& m = Make(LevelXml(6, 6, "RGBY", "<FreeCells><Cell x=\"0\" y=\"2\"/><Cell x=\"2\" y=\"2\"/></FreeCells>"));
    Draw();
    EXPECT_EQ(At(130, 130), 0xFF000000u);  // still waiting to fall in: out of sight
    ASSERT_TRUE(Settle());
    Lay({"GYBPGY", "BPGYBP", ".Y.PGY", "BPGYBP", "GYBPGY", "BPGYYP"});
    Draw();
    EXPECT_EQ(At(100, 100), kGreen);
    EXPECT_EQ(At(159, 159), kGreen);
    EXPECT_EQ(At(160, 100), kYellow);
    EXPECT_EQ(At(430, 430), kPurple);
    EXPECT_EQ(At(99, 100), 0xFF000000u);
    EXPECT_EQ(At(460, 460), 0xFF000000u);  // right of the grid
    // Holes: (0,2) from x 100, (2,2) one pixel in from each side.
    EXPECT_TRUE(Near(At(100, 230), kHole));
    EXPECT_TRUE(Near(At(158, 230), kHole));
    EXPECT_EQ(At(159, 230), 0xFF000000u);
    EXPECT_EQ(At(220, 230), 0xFF000000u);
    EXPECT_TRUE(Near(At(221, 230), kHole));
    EXPECT_TRUE(Near(At(278, 230), kHole));
    EXPECT_EQ(At(279, 230), 0xFF000000u);
    EXPECT_EQ(At(230, 279), 0xFF000000u);  // 59 pixels high

    board.slide = FloatPoint(-40, 20);
    Draw();
    EXPECT_EQ(At(60, 120), kGreen);
    EXPECT_EQ(At(119, 120), kGreen);
    EXPECT_EQ(At(120, 120), kYellow);

    board.slide = FloatPoint();
    services.uiScale = 0.5f;
    Draw();
    EXPECT_TRUE(Near(At(50, 50), kGreen));
    EXPECT_TRUE(Near(At(79, 50), kGreen));
    EXPECT_TRUE(Near(At(80, 50), kYellow));
    EXPECT_EQ(At(49, 50), 0xFF000000u);
    (void)m;
}

TEST_F(DrawTest, TheSelectionGlowsOverItsCell)
{
    CellManager& m = Make(LevelXml(6, 6, "RGBY"));
    ASSERT_TRUE(Settle());
    Lay({"GYBPGY", "BPGYBP", "GYBPGY", "BPGYBP", "GYBPGY", "BPGYYP"});
    Click(2, 2);
    Draw();
    EXPECT_EQ(At(250, 250), kBlue);  // no glow before an update
    for (int i = 0; i < 20; ++i)
        m.Update();
    EXPECT_EQ(m.GetSelectedCell()->GetSelectionAlpha(), 255.0f);
    Draw();
    const std::uint32_t glow = At(250, 250);
    EXPECT_TRUE(Near(glow, 0xFF2020E0u));  // the selection image added on top
    EXPECT_EQ(At(130, 130), kGreen);
    m.OnMouseDown(0, 0, -1);
    for (int i = 0; i < 20; ++i)
        m.Update();
    Draw();
    EXPECT_EQ(At(250, 250), kBlue);
}

TEST_F(DrawTest, TheHintShowsAfterFiveIdleSecondsAndWobblesPerFrame)
{
    CellManager& m = Make(LevelXml(6, 6, "RGBY"));
    ASSERT_TRUE(Settle());
    Lay({"GYBPGY", "BPGYBP", "GYBPGY", "BPGYBP", "GYBPGY", "BPGYYP"});
    // A swap that goes back ends with the move check, which finds the only
    // move: (5,5) with (5,4), a vertical pair.
    Click(0, 0);
    Click(1, 0);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(m.GetHintMove().IsSet());
    EXPECT_EQ(m.GetHintMove().first->GetGridPos(), Point(5, 5));
    Draw();
    EXPECT_EQ(m.GetHintWobble(), 0.0f);  // no hint yet, no wobble
    for (int i = 0; i < 500; ++i)
        m.Update();
    ASSERT_GT(m.GetHintTimer(), 5.0f);
    Draw();
    EXPECT_FLOAT_EQ(m.GetHintWobble(), 0.2f);
    // The arrows lie 12 pixels to each side of the midpoint (430, 400), at
    // x 418 and 442, on the pair's axis give or take the wobble.
    int arrowPixels = 0;
    for (int y = 380; y < 420; ++y)
        for (int x = 405; x < 455; ++x)
            arrowPixels += Near(At(x, y), kArrow) ? 1 : 0;
    EXPECT_GT(arrowPixels, 100);
    for (int i = 0; i < 10; ++i)
        m.Update();
    EXPECT_FLOAT_EQ(m.GetHintWobble(), 0.2f);  // updates do not move it
    int draws = 1;
    while (m.GetHintWobble() <= 5 && draws < 100) {
        Draw();
        ++draws;
    }
    EXPECT_EQ(draws, 26);  // 0.2 per drawn frame
    const float top = m.GetHintWobble();
    Draw();
    EXPECT_LT(m.GetHintWobble(), top);  // past 5 it turns back
}

}  // namespace
}  // namespace Vorn::GridTest
