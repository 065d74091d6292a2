// The application drawing in 3D on the real display: a stored choice starts
// it there after the capability test, the same run gives the same frames,
// a recorded run plays back to the same frame, the capability test's verdict
// on the software device (supported, not recommended) keeps 3D off unless the
// player chose it, the developer key switches 3D on and the exit asks whether
// to keep it, the developer tools count the drawn images' textures, F11
// writes the frame drawn in 3D, and transparent images stay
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
#include "resources/ImageLib.h"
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

    // A start that runs the capability test and ends, leaving its verdict
    // cached, as a player's first start does.
    void FirstStart()
    {
        app->test3D = true;
        app->Init();
        NewApp();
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
    FirstStart();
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

// The software device is no video card: the capability test finds 3D works
// but does not recommend it. A fresh verdict switches a stored choice off and
// erases it, so the start is in 2D; the developer key still switches 3D on,
// and the exit asks whether to keep it.
TEST_F(App3DTest, TheSoftwareDeviceIsNotRecommendedAndTheDeveloperKeyStillSwitchesThreeDOn)
{
    // A choice stored before this device's verdict was made.
    ASSERT_TRUE(app->WriteRegistryBool("Is3D", true));
    app->test3D = true;
    app->Init();
    auto* display = dynamic_cast<DDAppDisplay*>(app->GetDisplay());
    ASSERT_NE(display, nullptr);
    ASSERT_NE(display->Display().GetTester(), nullptr);
    EXPECT_TRUE(display->Display().GetTester()->IsFresh());
    EXPECT_FALSE(app->Is3DOn());
    EXPECT_TRUE(app->GetDisplay()->m3DSupported);
    EXPECT_FALSE(app->Is3DRecommended());
    bool stored = false;
    EXPECT_FALSE(app->ReadRegistryBool("Is3D", stored));
    uint32_t type = 0;
    uint8_t data[256];
    size_t size = sizeof data;
    ASSERT_TRUE(app->ReadRegistryValue("Test3D\\FailureReason", type, data, size));
    EXPECT_EQ(size, 1u);   // no failure: an empty text
    size = sizeof data;
    ASSERT_TRUE(app->ReadRegistryValue("Test3D\\Warning", type, data, size));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data)), "Unsupported video card: Vorn software 3D device");
    EXPECT_NE(app->VideoStatsText().find("(3D is Supported on this system)"), std::string::npos);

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

    // Switched on in this run, not recommended, no stored choice: the exit
    // asks. No keeps nothing, and the next start takes the cached verdict
    // and stays in 2D.
    const size_t boxesBefore = host->MessageBoxLog().size();
    host->QueueMessageBoxAnswer(Plat::IDNO);
    NewApp();
    ASSERT_EQ(host->MessageBoxLog().size(), boxesBefore + 1);
    EXPECT_EQ(host->MessageBoxLog().back().request.type, Plat::MB_ICONQUESTION | Plat::MB_YESNO);
    app->test3D = true;
    app->Init();
    EXPECT_FALSE(app->ReadRegistryBool("Is3D", stored));
    EXPECT_FALSE(app->Is3DOn());
    display = dynamic_cast<DDAppDisplay*>(app->GetDisplay());
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(display->Display().GetTester()->IsFresh());
}

// A player who sets "Is3D" by hand, once the verdict is cached, starts in 3D
// on the device that is not recommended, and keeps it through the run.
TEST_F(App3DTest, AChoiceSetByHandStartsInThreeDOnTheSoftwareDevice)
{
    FirstStart();
    ASSERT_TRUE(app->WriteRegistryBool("Is3D", true));
    app->test3D = true;
    app->Init();
    EXPECT_TRUE(app->Is3DOn());
    EXPECT_FALSE(app->Is3DRecommended());
    uint64_t primitives = 0;
    RunScene(10, [&](int n) {
        if (n == 9)
            primitives = driver->CallCount(Plat::DrawOp::DrawPrimitive);
    });
    EXPECT_GT(primitives, 0u);
    NewApp();
    EXPECT_TRUE(host->MessageBoxLog().empty());
    bool stored = false;
    EXPECT_TRUE(app->ReadRegistryBool("Is3D", stored));
    EXPECT_TRUE(stored);
}

// F11 on the 3D screen, where the frame is in the renderer's surface alone:
// the PNG holds the frame that was presented.
TEST_F(App3DTest, TheScreenshotOfTheThreeDScreenIsThePresentedFrame)
{
    ASSERT_TRUE(app->WriteRegistryBool("Is3D", true));
    app->Init();
    ASSERT_TRUE(app->Is3DOn());
    std::vector<uint32_t> presented;
    bool taken = false;
    RunScene(20, [&](int n) {
        if (n != 15)
            return;
        presented = presenter->Pixels();
        taken = app->VornAppBase::DebugKeyDown(Plat::VK_F1 + 10);
        auto* screen = dynamic_cast<DDImage*>(app->GetDisplay()->GetScreenImage());
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->IsOn3DScreen());   // the display's surface is its own again
    });
    EXPECT_TRUE(taken);
    const std::vector<std::string> log = app->DebugLog();
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("No screenshot", 0) == 0;
    }));
    std::unique_ptr<ImageLib::Image> shot = ImageLib::ReadPng(AppDataFolder() + "_screenshots/image1.png");
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->GetWidth(), 160);
    ASSERT_EQ(shot->GetHeight(), 120);
    ASSERT_EQ(presented.size(), size_t(160) * 120);
    size_t differing = 0;
    for (size_t i = 0; i < presented.size(); ++i)
        differing += (shot->GetBits()[i] & 0xFFFFFFu) != (presented[i] & 0xFFFFFFu);
    EXPECT_EQ(differing, 0u);
    // The frame itself: the sprite's red and the board under its clear column.
    EXPECT_EQ(shot->GetBits()[12 * 160 + 13] & 0xFFFFFFu, 0xCC2040u);
    EXPECT_EQ(shot->GetBits()[12 * 160 + 14] & 0xFFFFFFu, 0x285078u);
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
