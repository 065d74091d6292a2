// A demo recorded on the tiny data and played back: playing leaves the
// player's settings and profile files byte for byte as they were, and a demo
// cut short says so in the log and on screen and ends playback by itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "util/StringUtils.h"
#include "game/services/UserManager.h"
#include "display/DDAppDisplay.h"
#include "platform/DrawDevice.h"
#include "platform/Files.h"
#include "platform/Presenter.h"
#include "platform/Settings.h"
#include "platform/WinTypes.h"
#include "tests/game/support/GameTestSupport.h"
#include "tests/support/TempHome.h"

using namespace Vorn;
using VornTest::ExitCalled;
using VornTest::GameFixture;

namespace {

constexpr int kMenuUpdates = 300;

std::string ProfilePath()
{
    return Plat::ResolvePath(UserManager::FilePath());
}

// The game on the program's own display over a memory presenter, with the
// display's 3D capability test as the program runs it: on a first start its
// verdict is fresh, and a fresh verdict erases the stored "Is3D" choice.
class Tested3DApp : public VornTest::GameTestApp {
protected:
    std::unique_ptr<AppDisplay> CreateDisplay() override
    {
        DisplaySettings s;
        s.width = mWidth;
        s.height = mHeight;
        s.colorDepth = mColourDepth;
        s.waitForVSync = false;
        s.test3D = true;
        s.minVidMemoryMB = mMinVidMem;
        s.recVidMemoryMB = mRecommendedVidMem;
        return std::make_unique<DDAppDisplay>(this, *GetHost(), s);
    }
};

// Puts that application in the fixture for as long as it lives (the
// application goes first).
class With3DTest {
public:
    explicit With3DTest(GameFixture& f)
    {
        Plat::DrawDriverSetup setup = Plat::DrawDriver::DefaultSetup(Plat::DisplayMode{1024, 768, 32, 60});
        setup.presenter = std::make_shared<Plat::MemoryPresenter>();
        setup.waitForVerticalBlank = false;
        mPrevious = Plat::SetDrawDriver(std::make_shared<Plat::DrawDriver>(setup));
        f.app = std::make_unique<Tested3DApp>();
        f.app->SetHost(f.host.get());
        f.app->SetSettingsPath(f.home.Sub("settings.ini"));
    }
    ~With3DTest() { Plat::SetDrawDriver(mPrevious); }
    With3DTest(const With3DTest&) = delete;
    With3DTest& operator=(const With3DTest&) = delete;

private:
    std::shared_ptr<Plat::DrawDriver> mPrevious;
};

// The fixture's application records into demo or plays it, each group
// loading within one update so that both runs see the same updates.
void UseDemo(GameFixture& f, const std::string& demo, bool record)
{
    f.app->record = record;
    f.app->play = !record;
    f.app->demoFile = demo;
    f.app->loadWithinAnUpdate = true;
}

// The main menu with a profile for kMenuUpdates updates, recorded into demo;
// the settings and profile bytes it left.
struct Recording {
    std::string settings;
    std::string profile;
    int updates = 0;
};

Recording Record(const std::string& demo)
{
    GameFixture f;
    // A first start: the 3D test has no stored verdict, so its verdict is fresh.
    With3DTest display(f);
    f.WriteProfile(u"Mara");
    UseDemo(f, demo, true);
    f.ThenAfter(kMenuUpdates, [&] { f.app->Shutdown(); });
    f.app->Init();
    EXPECT_TRUE(f.Run(120));
    Recording out;
    out.updates = f.app->GetUpdateCount();
    f.app.reset();  // the demo file is written here
    out.settings = VornTest::ReadFile(f.home.Sub("settings.ini"));
    out.profile = VornTest::ReadFile(ProfilePath());
    return out;
}

// Bytes of a demo file up to the end of its header (the demo length field).
size_t HeaderSize(const std::string& demo)
{
    auto u16 = [&](size_t at) { return static_cast<size_t>(uint8_t(demo[at]) | uint8_t(demo[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t markers = 12 + 2 + u16(12);
    return markers + 4 + u32(markers) + 4;
}

TEST(DemoPlaybackTest, PlayingADemoLeavesTheSettingsAndProfileFilesAsTheyWere)
{
    VornTest::TempHome files;
    const std::string demo = files.Sub("menu.dmo");
    const Recording recorded = Record(demo);

    GameFixture f;
    // The played run meets the recorded fresh verdict, and with it the erase
    // of "Is3D", which must not reach the player's settings.
    With3DTest display(f);
    // The player's files, with a stored choice of 3D drawing in the settings.
    VornTest::WriteFile(f.home.Sub("settings.ini"), recorded.settings);
    {
        Plat::Settings settings(f.home.Sub("settings.ini"));
        const uint8_t on[4] = {1, 0, 0, 0};
        ASSERT_TRUE(settings.SetValue("SOFTWARE\\Orlavent\\Tessmere", "Is3D", Plat::REG_DWORD, on, 4));
    }
    f.WriteProfile(u"Mara");
    VornTest::WriteFile(ProfilePath(), recorded.profile);
    const std::string settingsBefore = VornTest::ReadFile(f.home.Sub("settings.ini"));

    UseDemo(f, demo, false);
    f.ThenAfter(kMenuUpdates, [&] { f.app->Shutdown(); });
    f.app->Init();
    EXPECT_TRUE(f.Run(120));
    EXPECT_EQ(f.app->GetUpdateCount(), recorded.updates);
    f.app.reset();

    EXPECT_EQ(VornTest::ReadFile(f.home.Sub("settings.ini")), settingsBefore);
    EXPECT_EQ(VornTest::ReadFile(ProfilePath()), recorded.profile);
}

TEST(DemoPlaybackTest, ADemoCutShortSaysSoAndEndsPlaybackByItself)
{
    VornTest::TempHome files;
    const std::string whole = files.Sub("menu.dmo");
    const Recording recorded = Record(whole);
    const std::string bytes = VornTest::ReadFile(whole);
    const size_t header = HeaderSize(bytes);
    ASSERT_GT(bytes.size(), header + 8);

    // Half its events, and only their first byte.
    for (const size_t keep : {header + (bytes.size() - header) / 2, header + 1}) {
        SCOPED_TRACE(keep - header);
        const std::string cut = files.Sub("cut.dmo");
        VornTest::WriteFile(cut, bytes.substr(0, keep));
        GameFixture f;
        f.WriteProfile(u"Mara");
        UseDemo(f, cut, false);
        f.app->Init();
        // No step of the test ends this run: the playback must.
        EXPECT_TRUE(f.Run(120)) << "playback stood still";
        EXPECT_LT(f.app->GetUpdateCount(), recorded.updates);
        EXPECT_EQ(f.app->ExitStatus(), 0);
        ASSERT_EQ(f.BoxTexts().size(), 1u);
        EXPECT_NE(f.BoxTexts()[0].find("The demo ended early"), std::string::npos) << f.BoxTexts()[0];
        std::string log;
        for (const std::string& line : f.app->DebugLog())
            log += line;
        EXPECT_NE(log.find("The demo ended early"), std::string::npos) << log;
    }
}

// A file that holds nothing after its header is no demo: the error names it
// and the run ends with the error status.
TEST(DemoPlaybackTest, ADemoWithoutEventsIsRefusedWithTheErrorStatus)
{
    VornTest::TempHome files;
    const std::string whole = files.Sub("menu.dmo");
    Record(whole);
    const std::string bytes = VornTest::ReadFile(whole);
    const std::string cut = files.Sub("header.dmo");
    VornTest::WriteFile(cut, bytes.substr(0, HeaderSize(bytes)));
    GameFixture f;
    f.app->play = true;
    f.app->demoFile = cut;
    try {
        f.app->Init();
        FAIL() << "the header alone was played";
    } catch (const ExitCalled& exit) {
        EXPECT_EQ(exit.code, VornAppBase::kErrorExitStatus);
    }
    ASSERT_EQ(f.BoxTexts().size(), 1u);
    EXPECT_EQ(f.BoxTexts()[0], "Invalid demo file.");
}

}  // namespace
