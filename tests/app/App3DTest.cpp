// The application drawing in 3D on the real display: a stored choice starts
// it there after the capability test, the same run gives the same frames,
// and transparent images stay transparent through 3D on and off and a
// change of screen mode.
#include "tests/app/DisplayAppFixture.h"

#include <algorithm>
#include <functional>

#include "display/DDImage.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

namespace {

using namespace Vorn;

// A grey board with a sprite whose middle column is transparent, a line and
// a rotated copy of the sprite.
class SceneWidget : public Widget {
public:
    MemoryImage sprite;
    SceneWidget()
    {
        std::vector<uint32_t> px(8 * 8, 0xFFCC2040u);
        for (int y = 0; y < 8; ++y)
            px[size_t(y) * 8 + 4] = 0;
        sprite.SetPixels(px.data(), 8, 8, true);
    }
    void Paint(Graphics& g) override
    {
        Invalidate();
        g.SetColor(Color(40, 80, 120, 255));
        g.FillRect(0, 0, width, height);
        g.DrawImage(&sprite, 10, 10);
        g.SetColor(Color(255, 255, 0, 255));
        g.DrawLine(0, 30, 50, 40);
        g.DrawImageRotated(&sprite, 30, 10, 0.3, 4, 4);
    }
};

class App3DTest : public VornTest::DisplayAppFixture {
protected:
    App3DTest() : DisplayAppFixture(160, 120) {}

    // Runs the application for a number of updates with the scene and
    // returns the last frame shown.
    std::vector<uint32_t> RunScene(int updates, const std::function<void(int)>& atUpdate = nullptr)
    {
        SceneWidget scene;
        scene.SetBounds(0, 0, 160, 120);
        app->mWidgetManager->AttachChild(&scene);
        app->onUpdate = [&] {
            const int n = app->GetUpdateCount();
            if (atUpdate)
                atUpdate(n);
            if (n >= updates)
                app->Shutdown();
        };
        app->Start();
        app->mWidgetManager->DetachChild(&scene);
        return presenter->Pixels();
    }
};

TEST_F(App3DTest, AStoredChoiceStartsInThreeDAndReplaysTheSameFrames)
{
    ASSERT_TRUE(app->WriteRegistryBool("Is3D", true));
    app->Init();
    auto* display = dynamic_cast<DDAppDisplay*>(app->GetDisplay());
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(app->Is3DOn());
    EXPECT_TRUE(display->Display().GetScreenImage()->IsOn3DScreen());
    const std::vector<uint32_t> first = RunScene(30);
    ASSERT_EQ(presenter->Width(), 160);
    // The sprite's transparent column shows the board under it.
    EXPECT_EQ(first[12 * 160 + 13] & 0xFFFFFFu, 0xCC2040u);
    EXPECT_EQ(first[12 * 160 + 14] & 0xFFFFFFu, 0x285078u);

    // The same run again: the same frame.
    NewApp();
    app->Init();
    EXPECT_TRUE(app->Is3DOn());
    EXPECT_EQ(RunScene(30), first);
}

TEST_F(App3DTest, TransparencySurvivesThreeDOffAndAModeChange)
{
    ASSERT_TRUE(app->WriteRegistryBool("Is3D", true));
    app->Init();
    ASSERT_TRUE(app->Is3DOn());
    std::vector<int> threeD;
    const std::vector<uint32_t> last = RunScene(60, [&](int n) {
        if (n == 20)
            app->SetThreeD(false, true);
        if (n == 35)
            app->SetWindowed(false);   // Alt+Enter
        if (n == 50)
            app->SetThreeD(true, true);
        threeD.push_back(app->Is3DOn());
    });
    EXPECT_TRUE(app->Is3DOn());
    EXPECT_EQ(std::count(threeD.begin(), threeD.end(), 0), 30);   // 2D from update 20 to 49
    // Full screen on the 800 x 600 desktop shows the 160 x 120 buffer at the origin.
    const int w = presenter->Width();
    EXPECT_EQ(last[size_t(12) * w + 13] & 0xFFFFFFu, 0xCC2040u);
    EXPECT_EQ(last[size_t(12) * w + 14] & 0xFFFFFFu, 0x285078u);
}

}  // namespace
