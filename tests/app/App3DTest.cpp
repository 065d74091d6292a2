// The application drawing in 3D on the real display: a stored choice starts
// it there after the capability test, the same run gives the same frames,
// a recorded run plays back to the same frame, the capability test keeps its
// verdict and the developer key switches 3D on, the developer tools count
// the drawn images' textures, and transparent images stay
// transparent through 3D on and off and a change of screen mode.
#include "tests/app/DisplayAppFixture.h"

#include <algorithm>
#include <functional>

#include "util/StringUtils.h"
#include "display/D3DTester.h"
#include "display/DDImage.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "platform/DrawDevice.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

namespace {

using namespace Vorn;

// A grey board with a sprite whose middle column is transparent, a line and
// a rotated copy of the sprite where the pointer last moved.
class SceneWidget : public Widget {
public:
    MemoryImage sprite;
    int pointerX = 30;
    int pointerY = 10;
    SceneWidget()
    {
        std::vector<uint32_t> px(8 * 8, 0xFFCC2040u);
        for (int y = 0; y < 8; ++y)
            px[size_t(y) * 8 + 4] = 0;
        sprite.SetPixels(px.data(), 8, 8, true);
    }
    void PointerMove(int px, int py) override
    {
        pointerX = px;
        pointerY = py;
        Invalidate();
    }
    void Paint(Graphics& g) override
    {
        Invalidate();
        g.SetColor(Color(40, 80, 120, 255));
        g.FillRect(0, 0, width, height);
        g.DrawImage(&sprite, 10, 10);
        g.SetColor(Color(255, 255, 0, 255));
        g.DrawLine(0, 30, 50, 40);
        g.DrawImageRotated(&sprite, pointerX, pointerY, 0.3, 4, 4);
    }
};

// One opaque 32 x 32 image.
class TileWidget : public Widget {
public:
    MemoryImage tile;
    TileWidget()
    {
        std::vector<uint32_t> px(32 * 32, 0xFF3060A0u);
        tile.SetPixels(px.data(), 32, 32, true);
    }
    void Paint(Graphics& g) override { g.DrawImage(&tile, 0, 0); }
};

class App3DTest : public VornTest::DisplayAppFixture {
protected:
    App3DTest() : DisplayAppFixture(160, 120) {}

    // Runs the application for a number of updates (or, with 0, until it is
    // closed) with the scene and returns the last frame shown.
    std::vector<uint32_t> RunScene(int updates, const std::function<void(int)>& atUpdate = nullptr)
    {
        SceneWidget scene;
        scene.SetBounds(0, 0, 160, 120);
        app->mWidgetManager->AttachChild(&scene);
        app->onUpdate = [&] {
            const int n = app->GetUpdateCount();
            if (atUpdate)
                atUpdate(n);
            if (updates > 0 && n >= updates)
                app->Shutdown();
        };
        EXPECT_TRUE(VornTest::RunToEnd(*app));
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

// The textures the device holds for drawn images: the developer tools count
// them in the video statistics and the image dump.
TEST_F(App3DTest, VideoStatsAndTheImageDumpCountTheTexturesOfDrawnImages)
{
    ASSERT_TRUE(app->WriteRegistryBool("Is3D", true));
    app->Init();
    ASSERT_TRUE(app->Is3DOn());
    // An opaque 32 x 32 tile beside the scene's 8 x 8 sprite with its clear
    // column: 2,048 bytes of 16-bit texels and 256 bytes of 32-bit ones.
    TileWidget tile;
    tile.SetBounds(100, 60, 32, 32);
    app->mWidgetManager->AttachChild(&tile);
    std::string stats;
    std::string page;
    RunScene(20, [&](int n) {
        if (n != 15)
            return;
        stats = app->VideoStatsText();
        ASSERT_TRUE(app->DumpImages());
        page = VornTest::ReadFile(AppDataFolder() + "_dump/imagelist.html");
    });
    app->mWidgetManager->DetachChild(&tile);
    EXPECT_NE(stats.find("Texture Memory: 2 KB\r\nA8R8G8B8: 1 - 0 KB\r\nA4R4G4B4: 0 - 0 KB\r\n"
                         "R5G6B5: 1 - 2 KB\r\nPalette8: 0 - 0 KB\r\n"),
              std::string::npos)
        << stats;
    EXPECT_NE(page.find("<TD>Texture<BR>R5G6B5<BR>2,048</TD>"), std::string::npos) << page;
    EXPECT_NE(page.find("<TD>Texture<BR>A8R8G8B8<BR>256</TD>"), std::string::npos) << page;
    // The totals line sums the texture column too.
    EXPECT_NE(page.find("<TD>2,304</TD><TD>&nbsp;</TD>"), std::string::npos) << page;
}

TEST_F(App3DTest, ARecordedRunPlaysBackToTheSameFrameEveryTime)
{
    const std::string demo = home.Sub("runs/threeD.dmo");
    // Both runs load as the program does, so that the loading's end is in
    // the stream where playback waits for it.
    auto asProgram = [this, &demo] {
        app->test3D = true;
        app->mStartLoadingAtStart = true;
        app->mLoadingHandled = false;
        app->demoFile = demo;
    };
    ASSERT_TRUE(app->WriteRegistryBool("Is3D", true));
    asProgram();
    app->record = true;
    app->Init();
    ASSERT_TRUE(app->Is3DOn());
    using S = Plat::ScriptedInput;
    host->Script(Plat::AtUpdate(5), S::Move(60, 70));
    host->Script(Plat::AtUpdate(12), S::Move(100, 40));
    host->Script(Plat::AtUpdate(25), S::Of(S::Kind::Close));
    const std::vector<uint32_t> recorded = RunScene(0);
    // The sprite turned where the pointer last was.
    EXPECT_EQ(recorded[size_t(44) * 160 + 102] & 0xFFFFFFu, 0xCC2040u);

    // Played on a machine whose stored choice says 2D and whose cached
    // verdict is gone: the recording's answers hold, in 3D, every time.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        NewApp();
        ASSERT_TRUE(app->WriteRegistryBool("Is3D", false));
        app->EraseRegistryValue(u"Test3D\\Version");
        asProgram();
        app->play = true;
        app->Init();
        EXPECT_TRUE(app->Is3DOn());
        EXPECT_EQ(RunScene(0), recorded);

    }
}

TEST_F(App3DTest, TheCapabilityTestKeepsItsVerdictAndTheDeveloperKeySwitchesThreeDOn)
{
    ASSERT_TRUE(app->WriteRegistryBool("Is3D", false));
    app->test3D = true;
    app->Init();
    // A fresh verdict: stored per card, and the old choice erased so that the
    // automatic one applies.
    EXPECT_FALSE(app->Is3DOn());
    EXPECT_TRUE(app->GetDisplay()->m3DRecommended);
    bool stored = false;
    EXPECT_FALSE(app->ReadRegistryBool("Is3D", stored));
    uint32_t type = 0;
    uint8_t data[256];
    size_t size = sizeof data;
    ASSERT_TRUE(app->ReadRegistryValue("Test3D\\FailureReason", type, data, size));
    EXPECT_EQ(size, 1u);   // no failure: an empty text
    EXPECT_NE(app->VideoStatsText().find("(3D is Recommended on this system)"), std::string::npos);

    // Shift+F8 while running: the frames after it are drawn by the device.
    uint64_t primitivesBefore = 0;
    const std::vector<uint32_t> last = RunScene(30, [&](int n) {
        if (n != 10)
            return;
        primitivesBefore = driver->CallCount(Plat::DrawOp::DrawPrimitive);
        app->mWidgetManager->ClearKeyDownTable();
        app->mWidgetManager->keyDown[Plat::VK_SHIFT] = 1;
        EXPECT_TRUE(app->VornAppBase::DebugKeyDown(Plat::VK_F1 + 7));
        app->mWidgetManager->ClearKeyDownTable();
        EXPECT_TRUE(app->Is3DOn());
    });
    EXPECT_TRUE(app->Is3DOn());
    EXPECT_GT(driver->CallCount(Plat::DrawOp::DrawPrimitive), primitivesBefore);
    EXPECT_EQ(last[12 * 160 + 13] & 0xFFFFFFu, 0xCC2040u);
    EXPECT_EQ(last[12 * 160 + 14] & 0xFFFFFFu, 0x285078u);

    // The next start takes the verdict from the cache and, recommended,
    // keeps the choice made with the key.
    NewApp();
    app->test3D = true;
    app->Init();
    EXPECT_TRUE(app->Is3DOn());
    auto* display = dynamic_cast<DDAppDisplay*>(app->GetDisplay());
    ASSERT_NE(display, nullptr);
    ASSERT_NE(display->Display().GetTester(), nullptr);
    EXPECT_FALSE(display->Display().GetTester()->IsFresh());
    EXPECT_TRUE(app->ReadRegistryBool("Is3D", stored));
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
