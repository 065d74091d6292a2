// Construction, Init, Start, Shutdown and destruction of the application
// object, on the headless host.
#include "util/StringUtils.h"
#include "resources/PakAccess.h"
#include "resources/PakInterface.h"
#include "resources/PakWriter.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace Vorn;
using VornTest::HeadlessAppFixture;

// The process-wide pointer from GetVornApp is null before the object exists, points at it while it
// lives, and is null again once its destructor has run.
TEST(AppLifecycleTest, TheProcessWidePointerFollowsTheObject)
{
    EXPECT_EQ(GetVornApp(), nullptr);
    {
        VornAppBase app;
        EXPECT_EQ(GetVornApp(), &app);
        EXPECT_EQ(app.GetString("DIALOG_BUTTON_OK", u"x"), u"OK");
        EXPECT_EQ(app.GetString("DIALOG_BUTTON_CANCEL", u"x"), u"CANCEL");
        // A key missing from the string table yields the caller's default, not an empty string.
        EXPECT_EQ(app.GetString("NOT_THERE", u"fallback"), u"fallback");
        // Additive blits saturate through the shared table.
        const std::uint8_t* table = app.GetAdditiveTable();
        // The additive table is indexed by the sum of two byte values, so it runs to 510. Sums up
        // to 255 map to themselves, and larger sums such as 511 clamp to 255.
        EXPECT_EQ(table[100], 100);
        EXPECT_EQ(table[255], 255);
        EXPECT_EQ(table[511], 255);
    }
    EXPECT_EQ(GetVornApp(), nullptr);
}

// Counts the calls to PreShutdownHook, so the test can tell a repeated Shutdown apart from one
// that runs the hook again.
class CountingApp : public VornTest::TestApp {
public:
    int preShutdown = 0;
    void PreShutdownHook() override { ++preShutdown; }
};

TEST(AppLifecycleTest, ShutdownBeforeInitMakesInitAndStartReturn)
{
    VornTest::AppFixture<CountingApp> f;
    f.app->Shutdown();
    f.app->Shutdown();  // the second does nothing
    EXPECT_EQ(f.app->preShutdown, 1);
    // After Shutdown, both Init and Start return at once. No main window is made, no update runs
    // and mInitialised stays false.
    f.app->Init();
    f.app->Start();
    EXPECT_EQ(f.host->GetMainWindow(), 0u);
    EXPECT_EQ(f.app->GetUpdateCount(), 0);
    EXPECT_FALSE(f.app->mInitialised);
    // Destroying the app here means any settings save on destruction has already happened before
    // the file check.
    f.app.reset();
    // Settings were never loaded, so none were written.
    EXPECT_FALSE(std::filesystem::exists(f.home.Sub("settings.ini")));
}

TEST(AppLifecycleTest, DemoFileNamesThatAreNotAbsoluteGoIntoTheDataFolder)
{
    // kept marks names Init treats as already absolute and leaves unchanged. Any other name gets
    // AppDataFolder() put in front.
    struct Case {
        const char* name;
        bool kept;
    } cases[] = {
        {"c:demo.dmo", true},     // second character a colon
        {"ab\\demo.dmo", true},   // third character a backslash
        {"/tmp/demo.dmo", true},  // an absolute path here
        {"demo.dmo", false},
        {"d", false},
    };
    for (const Case& c : cases) {
        HeadlessAppFixture f;
        f.app->mDemoFileName = c.name;
        f.app->Init();
        // For example, "demo.dmo" is expected as AppDataFolder() + "demo.dmo", while
        // "/tmp/demo.dmo" is expected unchanged.
        const std::string expected = c.kept ? std::string(c.name) : AppDataFolder() + c.name;
        EXPECT_EQ(f.app->mDemoFileName, expected) << c.name;
        EXPECT_NE(AppDataFolder().find("Orlavent/Tessmere/"), std::string::npos);
    }
}

TEST(AppLifecycleTest, StartReportsTheRunAndSavesTheSettings)
{
    HeadlessAppFixture f;
    f.app->mStartLoadingAtStart = false;  // nothing but the loop moves the clock
    f.app->Init();
    // Shutting down from inside the 25th update ends the loop with exactly 25 updates counted.
    f.app->onUpdate = [&] {
        if (f.app->GetUpdateCount() == 25)
            f.app->Shutdown();
    };
    f.app->Start();
    const std::vector<std::string> log = f.app->DebugLog();
    auto has = [&](const std::string& text) {
        for (const std::string& line : log)
            if (line == text)
                return true;
        return false;
    };
    EXPECT_TRUE(has("Update Count  = 25\r\n"));
    // 25 updates over 0.25 seconds means each update moved the fake clock 10 ms.
    EXPECT_TRUE(has("Seconds       = 0.25\r\n"));
    // No drawing or presenting time on this clock: no average.
    for (const std::string& line : log)
        EXPECT_EQ(line.rfind("Avg FPS", 0), std::string::npos);
    int inProgress = -1;
    // Start cleared the InProgress flag before returning, which marks the run as ended cleanly.
    ASSERT_TRUE(f.app->ReadRegistryInt("InProgress", inProgress));
    EXPECT_EQ(inProgress, 0);
    // The window was hidden at shutdown.
    EXPECT_FALSE(f.host->GetWindowRecord(f.app->mMainWindow)->visible);
}

}  // namespace

namespace {

TEST(AppLifecycleTest, HardwareAccelerationQuestionsAtExit)
{
    // Each case sets the display state before destruction, then gives the expected message box and
    // the expected stored Is3D value. A stored value of -1 means no value is written beforehand,
    // and a result of -1 means none is expected afterward.
    struct Case {
        const char* what;
        bool switched;
        int stored;  // -1: absent
        bool recommended;
        bool on;
        bool mayNotHaveWorked;
        int answer;
        bool boxShown;
        int result;  // -1: absent
    } cases[] = {
        {"switched on, kept", true, -1, false, true, false, Plat::IDYES, true, 1},
        {"switched on, refused", true, -1, false, true, false, Plat::IDNO, true, -1},
        {"switched off", true, -1, false, false, false, Plat::IDYES, false, -1},
        {"a stored choice is updated", true, 0, false, true, false, Plat::IDYES, false, 1},
        {"recommended", true, -1, true, false, false, Plat::IDYES, false, 0},
        {"not switched", false, -1, false, true, false, Plat::IDYES, false, -1},
        {"may not have worked", false, -1, false, true, true, Plat::IDNO, true, 0},
        {"asked once only", true, -1, false, true, true, Plat::IDYES, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessAppFixture f;
        f.app->mDisplayName = "Tessmere";
        f.app->Init();
        if (c.stored >= 0) {
            ASSERT_TRUE(f.app->WriteRegistryInt("Is3D", c.stored));
        }
        f.app->mSwitched3DThisRun = c.switched;
        f.app->Display()->m3DRecommended = c.recommended;
        f.app->Display()->mIs3D = c.on;
        f.app->Display()->m3DMayNotHaveWorked = c.mayNotHaveWorked;
        f.host->QueueMessageBoxAnswer(c.answer);
        // The hardware question is asked while the app is destroyed, and it takes the answer
        // queued above. For "switched on, refused", one box is shown, NO is answered and no Is3D
        // value is written.
        f.app.reset();

        const auto& boxes = f.host->MessageBoxLog();
        ASSERT_EQ(boxes.size(), c.boxShown ? 1u : 0u);
        if (c.boxShown) {
            EXPECT_EQ(boxes[0].request.caption, u"Tessmere Hardware Acceleration Confirmation");
            EXPECT_EQ(boxes[0].request.type, Plat::MB_ICONQUESTION | Plat::MB_YESNO);
        }
        Plat::Settings s(f.home.Sub("settings.ini"));
        Plat::RegType type = 0;
        std::vector<uint8_t> data;
        const bool found = s.QueryValue("SOFTWARE\\Orlavent\\Tessmere", "Is3D", type, data);
        ASSERT_EQ(found, c.result >= 0);
        if (found) {
            ASSERT_EQ(data.size(), 4u);
            // Only the first of the four value bytes is compared, which is enough for the expected
            // results 0 and 1.
            EXPECT_EQ(data[0], c.result);
        }
    }
}

}  // namespace

namespace {

// Init adds "main.pak" from the working folder to the process's archives,
// so its files are read through the same calls as loose ones.
TEST(AppLifecycleTest, InitAddsMainPakWhenTheArchivesExist)
{
    HeadlessAppFixture f;
    const std::string folder = f.home.Sub("game");
    std::filesystem::create_directories(folder);
    PakWriter writer;
    ASSERT_TRUE(writer.Add("data/hello.txt", "from the archive"));
    ASSERT_TRUE(writer.WriteTo(folder + "/main.pak"));

    // The working folder comes back even when an assertion ends the test.
    VornTest::InFolder in(folder);
    // The archive set is built before Init, because Init adds main.pak only when the archives
    // already exist.
    PakInterface archives;
    f.app->Init();
    // The path uses a backslash while the archive entry was added with a forward slash, yet it
    // still opens.
    PakFileHandle* file = PakOpenFile("data\\hello.txt", "rb");
    ASSERT_NE(file, nullptr);
    char text[32] = {};
    // Up to 31 bytes are asked for, but the stored text is 16 bytes long. The zero-filled buffer
    // keeps the result terminated for EXPECT_STREQ.
    EXPECT_EQ(PakRead(text, 1, sizeof text - 1, file), 16u);
    EXPECT_STREQ(text, "from the archive");
    PakCloseFile(file);
}

}  // namespace
