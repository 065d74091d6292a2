// The developer tools: the key table and when live keys reach it, the
// frame-rate and demo-time overlays, screenshot numbering and the
// screenshot itself, and the image dump into a fresh and a blocked folder
// and with the display lock free while it writes.
#include "util/DemoFile.h"
#include "util/LockSection.h"
#include "util/StringUtils.h"
#include "display/DDImage.h"
#include "graphics/Graphics.h"
#include "platform/KeyMap.h"
#include "platform/Mixer.h"
#include "resources/ImageLib.h"
#include "tests/app/DisplayAppFixture.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Vorn;
using namespace Vorn::Plat;

// Function-key codes run on from F1, so F2 is F1 + 1 and F11 is F1 + 10.
constexpr int VK_F2 = VK_F1 + 1;
constexpr int VK_F3 = VK_F1 + 2;
constexpr int VK_F8 = VK_F1 + 7;
constexpr int VK_F11 = VK_F1 + 10;

// The application's own developer keys (the test application records them
// instead).
class ToolsApp : public VornTest::TestApp {
public:
    using VornAppBase::NewDisplayImage;
    // Hands keys back to the base table, so the tools act on them instead of recording them.
    bool DebugKeyDown(int key) override { return VornAppBase::DebugKeyDown(key); }
    // A source file that changed, without touching the program's own sources.
    bool ReloadTweaks() override { return sourceChanged ? true : VornAppBase::ReloadTweaks(); }
    // One key case sets this so that the next Alt+R sees a changed source.
    bool sourceChanged = false;
    // True only when a chime exists, its status can be read and the playing bit is set.
    bool ChimeSounding() const
    {
        uint32_t status = 0;
        return mReloadChime && mReloadChime->GetStatus(status) == Plat::DS_OK && (status & Plat::DSBSTATUS_PLAYING);
    }
};

class ToolsFixture : public VornTest::AppFixture<ToolsApp> {
public:
    // Init runs here, so every test on this fixture starts with an initialised app.
    ToolsFixture() { app->Init(); }
    bool Key(int key, std::initializer_list<uint8_t> held = {})
    {
        // Every held key is cleared first, so modifiers from one press do not carry into the next.
        app->mWidgetManager->ClearKeyDownTable();
        for (uint8_t vk : held)
            app->mWidgetManager->keyDown[vk] = 1;
        // Returns whether the tools used the key up.
        return app->DebugKeyDown(key);
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> out;
        for (const MessageBoxRecord& r : host->MessageBoxLog())
            out.push_back(WideToNarrow(r.request.caption) + ": " + WideToNarrow(r.request.text));
        return out;
    }
};

TEST(AppDebugToolsTest, DeveloperKeyTable)
{
    ToolsFixture f;
    ToolsApp& app = *f.app;
    // Taken before any key is pressed so the F8 box can be compared with it; the image count is
    // whatever the app holds at this point.
    const std::string stats = app.VideoStatsText();
    EXPECT_EQ(stats, "3D-Mode is Off (3D is Unsupported on this system)\r\n\r\nNum Images: " +
                         std::to_string(app.mMemoryImages.size()) +
                         "\r\nNum Sounds: 0\r\nVideo Memory: 0/0 KB\r\nTexture Memory: 0 KB\r\n"
                         "A8R8G8B8: 0 - 0 KB\r\nA4R4G4B4: 0 - 0 KB\r\nR5G6B5: 0 - 0 KB\r\nPalette8: 0 - 0 KB\r\n");

    // The cases run in order on one app, and most checks rely on what earlier cases left behind.
    // F3 toggles the overlays, and Shift+F3 turns them on while stepping the mode 1 then back to
    // 0. F2 opens no box on its first press, so the count stays at the three from F8.
    struct Case {
        const char* name;
        int key;
        std::initializer_list<uint8_t> held;
        // The value DebugKeyDown is expected to return.
        bool usedUp;
        std::function<void()> check;
    } cases[] = {
        {"F3 on", VK_F3, {}, false, [&] { EXPECT_TRUE(app.mOverlaysOn && app.mOverlayMode == 0); }},
        {"F3 off", VK_F3, {}, false, [&] { EXPECT_FALSE(app.mOverlaysOn); }},
        {"Shift+F3 to mode 1", VK_F3, {VK_SHIFT}, false,
         [&] { EXPECT_TRUE(app.mOverlaysOn && app.mOverlayMode == 1 && app.mFrameRateRestart); }},
        {"Shift+F3 back to 0, still on", VK_F3, {VK_SHIFT}, false,
         [&] { EXPECT_TRUE(app.mOverlaysOn && app.mOverlayMode == 0); }},
        {"F10 one step", VK_F10, {}, true, [&] { EXPECT_EQ(app.mSingleStepState, 1); }},
        {"Shift+F10 steps off", VK_F10, {VK_SHIFT}, true, [&] { EXPECT_EQ(app.mSingleStepState, 0); }},
        {"Ctrl+F10 slow", VK_F10, {VK_CONTROL}, true, [&] { EXPECT_EQ(app.mSpeedFactor, 0.25); }},
        {"Ctrl+F10 back", VK_F10, {VK_CONTROL}, true, [&] { EXPECT_EQ(app.mSpeedFactor, 1.0); }},
        {"F8 video stats", VK_F8, {}, true, [&] { EXPECT_EQ(f.Boxes().back(), "Video Stats: " + stats); }},
        {"Shift+F8 switches 3D", VK_F8, {VK_SHIFT}, true,
         [&] {
             EXPECT_TRUE(app.Is3DOn());  // the memory display takes it
             EXPECT_EQ(f.Boxes().back(), "Mode Switch: 3D-Mode: ON");
         }},
        {"Shift+F8 back", VK_F8, {VK_SHIFT}, true,
         [&] { EXPECT_EQ(f.Boxes().back(), "Mode Switch: 3D-Mode: OFF"); }},
        {"F2 starts the profiler", VK_F2, {}, false, [&] { EXPECT_EQ(f.Boxes().size(), 3u); }},
        {"F2 shows its report", VK_F2, {}, false,
         [&] { EXPECT_EQ(f.Boxes().back().rfind("Perf Results: Total Time", 0), 0u) << f.Boxes().back(); }},
        {"R alone", 'R', {VK_SHIFT}, false, [&] { EXPECT_EQ(app.mWidgetManager->keyDown[VK_SHIFT], 1); }},
        {"Alt+R reads no tweaked source and forgets the held keys", 'R', {VK_MENU}, false,
         [&] {
             // With no changed source the warning box appears and the held-key table is emptied;
             // once sourceChanged is set, the next Alt+R chimes and leaves the keys held.
             EXPECT_EQ(app.mWidgetManager->keyDown[VK_MENU], 0);
             EXPECT_EQ(f.Boxes().back(),
                       "MODVAL WARNING!: WARNING: No file changes detected.  Files parsed: \r\n  none");
             EXPECT_FALSE(app.ChimeSounding());
             // Sets up the next case.
             app.sourceChanged = true;
         }},
        {"Alt+R with a changed source chimes and keeps the held keys", 'R', {VK_MENU}, false,
         [&] {
             EXPECT_EQ(app.mWidgetManager->keyDown[VK_MENU], 1);
             EXPECT_TRUE(app.ChimeSounding());
         }},
        {"F11 without a screen", VK_F11, {}, true,
         [&] { EXPECT_FALSE(std::filesystem::exists(AppDataFolder() + "_screenshots")); }},
        {"Shift+F11 dump", VK_F11, {VK_SHIFT}, true,
         [&] { EXPECT_TRUE(std::filesystem::exists(AppDataFolder() + "_dump/imagelist.html")); }},
        {"other keys", 'A', {}, false, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The return value is checked first, then each case's own state.
        EXPECT_EQ(f.Key(c.key, c.held), c.usedUp);
        c.check();
    }
}

TEST(AppDebugToolsTest, LiveKeysReachTheToolsOnlyWithTheDeveloperSetting)
{
    for (bool setting : {false, true}) {
        SCOPED_TRACE(setting);
        VornTest::AppFixture<ToolsApp> f;
        if (setting) {
            // Stored by the developer before the run.
            f.app->LoadSettings();
            // The value must be stored before Init, which sets mDeveloperKeys from it.
            ASSERT_TRUE(f.app->WriteRegistryInt("DeveloperKeys", 1));
        }
        f.app->Init();
        EXPECT_EQ(f.app->mDeveloperKeys, setting);
        // Outside playback the key reaches the tools only once the queued messages are flushed,
        // hence the loop.
        f.app->AppWindowProc({f.app->mMainWindow, WM_KEYDOWN, VK_F3, 0});
        while (f.app->FlushQueuedMessages()) {
        }
        EXPECT_EQ(f.app->mOverlaysOn, setting);
    }
    // During playback they always work, straight from the window procedure.
    VornTest::AppFixture<ToolsApp> f;
    f.app->Init();
    f.app->mPlayingDemo = true;
    // No flush is needed here.
    f.app->AppWindowProc({f.app->mMainWindow, WM_KEYDOWN, VK_F3, 0});
    EXPECT_TRUE(f.app->mOverlaysOn);
    // Reset so the fixture does not end in playback.
    f.app->mPlayingDemo = false;
}

TEST(AppDebugToolsTest, TheFrameRateReadsZeroForItsFirstSecond)
{
    ToolsFixture f;
    // F3 turns the overlay on, which starts the frame-rate count.
    f.Key(VK_F3);
    std::vector<int> readings;
    for (int i = 0; i < 25; ++i) {
        f.app->DrawDirtyStuff();
        // One frame per 100 ms of fake clock, which is ten frames a second.
        readings.push_back(f.app->mFrameRate);
        f.clock.AdvanceMs(100);
    }
    // Ten frames a second: 0 until a whole second has been timed.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(readings[static_cast<size_t>(i)], 0) << i;
    // The eleventh frame, one second in, is the first to show 10.
    EXPECT_EQ(readings[10], 10);
    EXPECT_EQ(readings[24], 10);
    ASSERT_NE(f.app->mOverlayImage, nullptr);
    // The overlay image exists after the drawing and is 50 pixels wide.
    EXPECT_EQ(f.app->mOverlayImage->GetWidth(), 50);
}

TEST(AppDebugToolsTest, TheDemoTimeFollowsTheSpeed)
{
    EXPECT_EQ(FormatDemoClock(0), "00:00:00");
    // 3723999 ms is 1 h 2 min 3.999 s; the fraction is dropped, which gives "01:02:03".
    EXPECT_EQ(FormatDemoClock(3723999), "01:02:03");
    // Hours are not capped at two digits.
    EXPECT_EQ(FormatDemoClock(int64_t{100} * 3600000 + 59000), "100:00:59");

    ToolsFixture f;
    f.app->mPlayingDemo = true;
    f.app->mDemoLength = 100000;
    f.app->mSpeedFactor = 0.25;
    f.Key(VK_F3);
    std::vector<double> redrawnAt;
    for (int i = 0; i < 100; ++i) {
        const uint32_t before = f.app->mDemoTimeTick;
        f.app->DrawDirtyStuff();
        // mDemoTimeTick changes only when the demo clock is redrawn.
        if (f.app->mDemoTimeTick != before)
            redrawnAt.push_back(f.NowMs());
        f.clock.AdvanceMs(100);
    }
    ASSERT_GE(redrawnAt.size(), 2u);
    for (size_t i = 1; i < redrawnAt.size(); ++i)
        EXPECT_EQ(redrawnAt[i] - redrawnAt[i - 1], 4000);
    f.app->mPlayingDemo = false;
}

TEST(AppDebugToolsTest, ScreenshotNumbersSkipOddNames)
{
    VornTest::TempHome home;
    const std::string folder = home.Sub("shots/");
    // A folder that does not exist yet gives 1.
    EXPECT_EQ(VornAppBase::NextScreenshotNumber(folder), 1);  // not there yet
    for (const char* name : {"image1.png", "image2.png", "image3.png", "image4.png", "image5.png", "image6.png",
                             "image7.png", "image12.png", "image.png", "imagex.png", "image40x.png", "Image41.png",
                             "image-50.png", "image 60.png", "image99999999999999999999.png", "image2147483647.png",
                             "image70.txt", "picture80.png"})
        VornTest::WriteFile(folder + name, "x");
    std::filesystem::create_directories(folder + "image90.png");
    // The highest well-formed name is image12.png, so the next number is 13. Gaps, odd names, a
    // folder, the over-long number and image2147483647.png do not raise it.
    EXPECT_EQ(VornAppBase::NextScreenshotNumber(folder), 13);
}

using ScreenshotTest = VornTest::BackdropDisplayTest;

TEST_F(ScreenshotTest, EachScreenshotIsTheNextNumberedPng)
{
    app->Init();
    // Forces a full draw so the screen holds the backdrop before the shot.
    app->mForceDraw = true;
    ASSERT_TRUE(app->DrawDirtyStuff());
    const std::string folder = AppDataFolder() + "_screenshots/";
    // An existing image4 makes the next two shots 5 and 6, even though 1 to 3 are free.
    VornTest::WriteFile(folder + "image4.png", "older");
    ASSERT_TRUE(app->TakeScreenshot());
    ASSERT_TRUE(app->TakeScreenshot());
    std::unique_ptr<ImageLib::Image> shot = ImageLib::ReadPng(folder + "image6.png");
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder + "image5.png"));
    EXPECT_EQ(shot->GetWidth(), 320);
    EXPECT_EQ(shot->GetHeight(), 240);
    // The pixel at the centre, row 120 and column 160 of a 320-wide image, with the alpha byte
    // masked off.
    EXPECT_EQ(shot->GetBits()[120 * 320 + 160] & 0xFFFFFF, VornTest::Backdrop::kRgb);
}

// A screen drawn in its surface alone (a video-memory set-up) has no memory
// copy to hand out; the screenshot reads the surface itself.
TEST_F(ScreenshotTest, AScreenKeptOnlyInItsSurfaceIsWrittenToo)
{
    app->Init();
    auto* screen = dynamic_cast<DDImage*>(app->GetDisplay()->GetScreenImage());
    ASSERT_NE(screen, nullptr);
    app->mForceDraw = true;
    ASSERT_TRUE(app->DrawDirtyStuff());
    // Drops the memory copy so only the surface holds the pixels; GetPixels then returns null.
    screen->DeleteNonSurfaceData();
    screen->mSurfaceOnly = true;
    ASSERT_EQ(screen->GetPixels(), nullptr);
    ASSERT_TRUE(app->TakeScreenshot());
    std::unique_ptr<ImageLib::Image> shot = ImageLib::ReadPng(AppDataFolder() + "_screenshots/image1.png");
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->GetBits()[120 * 320 + 160] & 0xFFFFFF, VornTest::Backdrop::kRgb);
    // The screenshot leaves the screen as it found it, still surface-only.
    EXPECT_TRUE(screen->mSurfaceOnly);
}

TEST(AppDebugToolsTest, AScreenshotThatCannotBeTakenSaysWhy)
{
    ToolsFixture f;  // no display
    // Without a display the call fails and logs a line that starts with "No screenshot: ".
    EXPECT_FALSE(f.app->TakeScreenshot());
    const std::vector<std::string> log = f.app->DebugLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("No screenshot: ", 0) == 0;
    })) << "nothing logged";
}

TEST(AppDebugToolsTest, TheImageDumpListsEveryImageInAFreshFolder)
{
    ToolsFixture f;
    const std::string dump = AppDataFolder() + "_dump/";
    // This leftover file must be gone after the dump, because the folder is emptied first.
    VornTest::WriteFile(dump + "stale.txt", "from an older dump");

    std::unique_ptr<DDImage> big(f.app->NewDisplayImage());
    big->CreateEmpty(40, 30);
    ASSERT_NE(big->GetPixels(), nullptr);  // made on first use
    // A path full of HTML special characters, which the page must escape.
    big->mPath = "images/a<b>&\"c\".png";
    std::unique_ptr<DDImage> small(f.app->NewDisplayImage());
    small->CreateEmpty(2, 2);
    ASSERT_NE(small->GetPixels(), nullptr);
    // This image never gets pixels, so it gets a table row but no picture file.
    std::unique_ptr<DDImage> empty(f.app->NewDisplayImage());  // no pixels: listed, no picture
    const size_t images = f.app->mMemoryImages.size();

    ASSERT_TRUE(f.app->DumpImages());
    EXPECT_FALSE(std::filesystem::exists(dump + "stale.txt"));
    const std::string page = VornTest::ReadFile(dump + "imagelist.html");
    EXPECT_EQ(page.rfind("<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>", 0), 0u);
    EXPECT_NE(page.find("</TABLE></CENTER></BODY></HTML>"), std::string::npos);
    // Largest first.
    EXPECT_NE(page.find("<TD ALIGN=RIGHT>40 x 30<BR>4,800 bytes</TD><TD>mBits<BR>4,800</TD>"), std::string::npos);
    EXPECT_NE(page.find("<TD>images/a&lt;b&gt;&amp;&quot;c&quot;.png</TD>"), std::string::npos);
    EXPECT_EQ(page.find("a<b>"), std::string::npos);
    size_t rows = 0;
    // One table row per image the app holds, the app's own images included.
    for (size_t at = page.find("<TR>"); at != std::string::npos; at = page.find("<TR>", at + 1))
        ++rows;
    EXPECT_EQ(rows, images);
    EXPECT_TRUE(std::filesystem::exists(dump + "img0000.png"));
    // Files are numbered in list order; number 2 belongs to the image without pixels, so no file
    // bears it.
    EXPECT_FALSE(std::filesystem::exists(dump + "img0002.png"));  // the image without pixels
    EXPECT_TRUE(std::filesystem::exists(dump + "thumb0000.jpg"));
    std::unique_ptr<ImageLib::Image> first = ImageLib::ReadPng(dump + "img0000.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetWidth(), 40);
    // Totals add up in 64 bits and are grouped the same way.
    EXPECT_EQ(GroupThousands(int64_t{5000000000}), u"5,000,000,000");
}

// The pictures are encoded with the display lock free: the cursor and
// loading threads wait for a copy of an image at most, never for the files.
TEST(AppDebugToolsTest, TheImageDumpEncodesWithTheDisplayLockFree)
{
    ToolsFixture f;
    std::vector<std::unique_ptr<DDImage>> images;
    uint32_t seed = 12345;
    for (int i = 0; i < 3; ++i) {
        images.emplace_back(f.app->NewDisplayImage());
        images.back()->CreateEmpty(512, 512);
        uint32_t* bits = images.back()->GetPixels();
        ASSERT_NE(bits, nullptr);
        // Noise: slow to compress, quick to copy.
        for (int p = 0; p < 512 * 512; ++p) {
            // One linear congruential step per pixel, made fully opaque, gives data that
            // compresses badly.
            seed = seed * 1664525u + 1013904223u;
            bits[p] = seed | 0xFF000000u;
        }
    }
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> done{false};
    bool dumped = false;
    const Clock::time_point start = Clock::now();
    // Dumps on a second thread while this thread keeps taking the display lock.
    std::thread dump([&] {
        dumped = f.app->DumpImages();
        // done is atomic so the loop sees it change; dumped is read only after join.
        done = true;
    });
    Clock::duration longestWait{};
    while (!done) {
        const Clock::time_point asked = Clock::now();
        {
            // The lock is taken and released at once, so the time this takes is the wait the dump
            // causes.
            ScopedSectionLock lock(f.app->GetDisplayLock());
        }
        longestWait = std::max(longestWait, Clock::now() - asked);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    dump.join();
    const Clock::duration whole = Clock::now() - start;
    ASSERT_TRUE(dumped);
    // The longest single wait must stay under a third of the whole dump time.
    EXPECT_LT(longestWait * 3, whole) << std::chrono::duration<double, std::milli>(longestWait).count() << " ms of "
                                      << std::chrono::duration<double, std::milli>(whole).count() << " ms";
}

TEST(AppDebugToolsTest, AnImageDumpThatCannotMakeItsFolderGivesUp)
{
    ToolsFixture f;
    // A file where the folder must go: it can neither be emptied nor made.
    VornTest::WriteFile(AppDataFolder() + "_dump", "in the way");
    const double before = f.NowMs();
    EXPECT_FALSE(f.app->DumpImages());
    // Time here is the fake clock, and the retries must end within 5 s of it.
    EXPECT_LE(f.NowMs() - before, 5000);  // a few tries, not for ever
    const std::vector<std::string> log = f.app->DebugLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("The image dump could not make its folder", 0), 0u);
    // The file in the way is left untouched.
    EXPECT_EQ(VornTest::ReadFile(AppDataFolder() + "_dump"), "in the way");
}

}  // namespace
