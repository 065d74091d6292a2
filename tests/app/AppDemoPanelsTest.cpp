// The panels of a played demo: the jump-time texts, the marker list (only
// markers ahead, a double click jumps, one left behind does not), a whole
// playback that stands still while the jump box takes live typing, and the
// panel painted over the game's picture and gone again.
#include "util/DemoFile.h"
#include "app/JumpTimePanel.h"
#include "app/MarkerListPanel.h"
#include "util/StringUtils.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "platform/KeyMap.h"
#include "platform/Settings.h"
#include "tests/app/DemoTestSupport.h"
#include "tests/app/DisplayAppFixture.h"
#include "widgets/EditWidget.h"
#include "widgets/ListWidget.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Vorn;
using namespace Vorn::Plat;

TEST(JumpTimeTest, TextsBecomeTargetsWithinTheDemo)
{
    struct Case {
        const char16_t* text;
        int64_t seconds;
        int target;  // demo of 20000 updates of 10 ms
    } cases[] = {
        {u"1:30", 90, 20000 - 9100},
        {u"90", 90, 20000 - 9100},
        {u"1:2:3", 3723, 0},           // before the start: from the start
        {u"abc", 0, 20000 - 100},      // no digits: one second before the end
        {u"", 0, 20000 - 100},
        {u"::", 0, 20000 - 100},
        {u" +7", 7, 20000 - 800},
        {u"2abc:4", 124, 20000 - 12500},
        {u"1:-30", 30, 20000 - 3100},
        {u"-5", -5, 20000},            // after the end: the end
        {u"99999999999999999999999999", int64_t{1} << 50, 0},
        {u"99999:99999:99999:99999:99999:99999:99999:99999:99999:99999", int64_t{1} << 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToNarrow(c.text));
        EXPECT_EQ(ParseJumpSeconds(c.text), c.seconds);
        EXPECT_EQ(JumpTargetFor(ParseJumpSeconds(c.text), 20000, 10), c.target);
    }
    EXPECT_EQ(JumpTargetFor(-(int64_t{1} << 60), 20000, 10), 20000);
    EXPECT_EQ(JumpTargetFor(1, 20000, 0), 18000);  // a frame time of 0 counts as 1 ms
}

class PanelApp : public VornTest::TestApp {
public:
    using VornAppBase::DemoDrivesPointer;
    using VornAppBase::PlayDemoEvents;
};

class PanelFixture : public VornTest::AppFixture<PanelApp> {
public:
    PanelFixture()
    {
        app->Init();
        app->mPlayingDemo = true;
        app->mDemoLength = 100000;
    }
    ~PanelFixture() { app->mPlayingDemo = false; }
    void Send(uint32_t message, WPARAM w = 0, LPARAM l = 0)
    {
        app->AppWindowProc({app->mMainWindow, message, w, l});
        while (app->FlushQueuedMessages()) {
        }
    }
    // A left double click on a line of the marker list, as the window
    // reports it (the mapping is one to one here).
    void DoubleClickLine(int line)
    {
        auto* panel = static_cast<MarkerListPanel*>(app->GetDemoPanel());
        ListWidget& list = panel->List();
        const Vorn::Point at = list.GetScreenPos();
        const int h = list.font->GetHeight();
        const LPARAM l = PackPointLParam(at.x + 10, at.y + line * h + h / 2);
        Send(WM_MOUSEMOVE, 0, l);
        Send(WM_LBUTTONDBLCLK, MK_LBUTTON, l);
        Send(WM_LBUTTONUP, 0, l);
    }
};

TEST(AppDemoPanelsTest, TheMarkerListShowsTheMarkersAheadAndJumpsToOne)
{
    PanelFixture f;
    WidgetManager& game = *f.app->mWidgetManager;
    ASSERT_EQ(game.mapSrcX, game.mapDstX);
    ASSERT_EQ(game.mapSrcWidth, game.mapDstWidth);
    f.app->mDemoMarkers = {{"start", 100}, {"mid-game", 40000}, {"boss", 64000}, {"end", 99000}};
    f.app->mUpdateCount = 30000;
    f.Send(WM_CHAR, u'l');
    auto* panel = dynamic_cast<MarkerListPanel*>(f.app->GetDemoPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->List().lines,
              (std::vector<std::u16string>{u"mid-game (00:10:00)", u"boss (00:06:00)", u"end (00:00:10)"}));
    EXPECT_EQ(panel->LineUpdates(), (std::vector<int>{40000, 64000, 99000}));

    // Time moved on past "mid-game" (as it cannot while the list is open):
    // a double click on it does nothing; one on "boss" jumps there.
    f.app->mUpdateCount = 50000;
    f.DoubleClickLine(0);
    EXPECT_FALSE(panel->IsClosed());
    EXPECT_EQ(f.app->mJumpTarget, 0);
    f.DoubleClickLine(1);
    EXPECT_TRUE(panel->IsClosed());
    EXPECT_EQ(f.app->mJumpTarget, 64000);
    f.app->mStepState = 1;
    f.app->Process(true);  // the closed panel goes
    EXPECT_EQ(f.app->GetDemoPanel(), nullptr);
    EXPECT_TRUE(f.app->DemoDrivesPointer());
}

TEST(AppDemoPanelsTest, WhileAPanelIsOpenNoUpdateRunsAndTheStreamStands)
{
    PanelFixture f;
    Buffer stream;
    VornTest::AddDemoEvent(stream, 0, DemoCommand::KeyDown);
    stream.WriteByte('A');
    VornTest::AddDemoEvent(stream, 5, DemoCommand::KeyUp);
    stream.WriteByte('A');
    f.app->mDemoBuffer.SetData(stream.DataPointer(), stream.ByteLength());
    f.app->mDemoBuffer.RewindRead();
    f.app->mDemoHeaderPending = true;
    f.app->mLastDemoEventUpdate = 0;
    f.app->mUpdateCount = 0;
    f.app->ShowMarkerList();
    ASSERT_NE(f.app->GetDemoPanel(), nullptr);
    EXPECT_FALSE(f.app->DemoDrivesPointer());  // the live pointer is shown

    const int draws = f.app->GetDrawCount();
    f.app->PlayDemoEvents();
    EXPECT_EQ(f.app->mDemoBuffer.ReadBitPosition(), 0);  // nothing taken
    EXPECT_FALSE(f.app->TryUpdateFrames());
    for (int pass = 0; pass < 5; ++pass) {
        f.app->mStepState = 1;
        const double before = f.NowMs();
        EXPECT_TRUE(f.app->Process(true));
        EXPECT_EQ(f.app->mStepState, 3);             // back to the messages next
        EXPECT_EQ(f.NowMs() - before, f.app->mFrameTime);  // one step slept
    }
    EXPECT_EQ(f.app->GetUpdateCount(), 0);
    EXPECT_GT(f.app->GetDrawCount(), draws);  // the panel is drawn

    // The playback keys are the panel's typing now; Escape closes it.
    f.Send(WM_CHAR, u'0');
    EXPECT_EQ(f.app->mJumpTarget, 0);
    f.Send(WM_KEYDOWN, VK_ESCAPE);
    f.app->mStepState = 1;
    f.app->Process(true);
    EXPECT_EQ(f.app->GetDemoPanel(), nullptr);
    EXPECT_TRUE(f.app->DemoDrivesPointer());
    EXPECT_TRUE(f.app->TryUpdateFrames());
    EXPECT_EQ(f.app->GetUpdateCount(), 1);
    EXPECT_GT(f.app->mDemoBuffer.ReadBitPosition(), 0);  // the event due at 0 was taken
}

TEST(AppDemoPanelsTest, TheJumpBoxKeepsItsTextInTheSettingsOnly)
{
    PanelFixture f;
    f.app->mDemoLength = 20000;
    const std::string settingsPath = f.home.Sub("settings.ini");
    const std::string jumpTime = std::string("0:45") + '\0';
    ASSERT_TRUE(f.app->WriteSettingDirect("DemoJumpTime", REG_SZ, jumpTime.data(), jumpTime.size()));

    const int streamBits = f.app->mDemoBuffer.BitSize();
    f.Send(WM_CHAR, u'J');
    auto* panel = dynamic_cast<JumpTimePanel*>(f.app->GetDemoPanel());
    ASSERT_NE(panel, nullptr);
    EditWidget& field = panel->Field();
    EXPECT_EQ(field.text, u"0:45");
    EXPECT_EQ(field.hilite, 0);  // all of it selected: typing replaces it

    for (char16_t c : std::u16string(u"1x:3 0"))  // only digits and ':' go in
        f.Send(WM_CHAR, c);
    EXPECT_EQ(field.text, u"1:30");
    f.Send(WM_KEYDOWN, VK_RETURN);
    EXPECT_TRUE(panel->IsClosed());
    EXPECT_EQ(f.app->mJumpTarget, 20000 - 9100);

    uint32_t type = 0;
    std::vector<uint8_t> stored;
    ASSERT_TRUE(f.app->ReadSettingDirect("DemoJumpTime", type, stored));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::string(stored.begin(), stored.end()), std::string("1:30") + '\0');
    EXPECT_EQ(f.app->mDemoBuffer.BitSize(), streamBits);  // nothing recorded or read
    EXPECT_NE(VornTest::ReadFile(settingsPath).find("DemoJumpTime"), std::string::npos);

    // Cancel changes nothing.
    f.app->mStepState = 1;
    f.app->Process(true);
    f.Send(WM_CHAR, u'j');
    panel = dynamic_cast<JumpTimePanel*>(f.app->GetDemoPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Field().text, u"1:30");
    f.Send(WM_CHAR, u'9');
    panel->ChoiceReleased(100, 1001);
    EXPECT_TRUE(panel->IsClosed());
    EXPECT_EQ(f.app->mJumpTarget, 20000 - 9100);
}

// ---------------------------------------------------------- a whole playback

class PlaybackApp : public VornTest::TestApp {
public:
    bool play = false;
    std::string demoFile;
    void ReadCommandLine() override
    {
        mCommandLineRead = true;
        mPlayingDemo = play;
        mDemoFileName = demoFile;
    }
};

// Keeps what the game's widgets are handed.
class KeyLog : public Widget {
public:
    explicit KeyLog(const VornAppBase& owner) : app(owner) { takesKeyboard = true; }
    const VornAppBase& app;
    std::vector<std::string> log;
    void KeyPressed(int code) override { log.push_back(std::to_string(app.GetUpdateCount()) + " key " + std::to_string(code)); }
    void CharTyped(char16_t c) override { log.push_back(std::to_string(app.GetUpdateCount()) + " char " + std::to_string(c)); }
};

TEST(AppDemoPanelsTest, APlaybackStandsStillWhileTheJumpBoxTakesLiveTyping)
{
    VornTest::AppFixture<PlaybackApp> f;
    // Keys at 10 and 20.
    Buffer stream = VornTest::StreamReadByInit();
    for (int key : {'A', 'B'}) {
        VornTest::AddDemoEvent(stream, 10, DemoCommand::KeyDown);
        stream.WriteByte(static_cast<uint8_t>(key));
    }
    std::string error;
    const std::string path = f.home.Sub("played.dmo");
    ASSERT_TRUE(WriteDemoFile(path, BuildDemoFile(1, f.app->mProductVersion, {}, 20000, stream), error)) << error;
    // The player's settings hold the key the jump time is stored under
    // (a played demo writes none of its own).
    {
        Plat::Settings settings(f.home.Sub("settings.ini"));
        const uint8_t volume[4] = {50, 0, 0, 0};
        ASSERT_TRUE(settings.SetValue("SOFTWARE\\Orlavent\\Tessmere", "MusicVolume", Plat::REG_DWORD, volume, 4));
    }
    f.app->play = true;
    f.app->demoFile = path;
    f.app->mStartLoadingAtStart = false;
    f.app->Init();
    KeyLog log(*f.app);
    log.SetBounds(0, 0, f.app->mWidth, f.app->mHeight);
    f.app->mWidgetManager->AttachChild(&log);
    f.app->mWidgetManager->FocusWidget(&log);

    double last = f.NowMs();
    double longestGap = 0;
    f.app->onUpdate = [&] {
        longestGap = std::max(longestGap, f.NowMs() - last);
        last = f.NowMs();
    };
    const uint64_t start = f.clock.TickCount();
    f.host->Script(AtUpdate(5), ScriptedInput::Type(u"j"));
    f.host->Script(AtTick(start + 1000), ScriptedInput::Type(u"1:30"));
    f.host->Script(AtTick(start + 2000), ScriptedInput::KeyDown(VK_RETURN));
    f.host->Script(AtTick(start + 4000), ScriptedInput::Of(ScriptedInput::Kind::Close));
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!done)
            f.app->Shutdown();
    });
    f.app->Start();
    done = true;
    watchdog.join();
    f.app->mWidgetManager->DetachChild(&log);

    EXPECT_TRUE(f.app->IsShutDown());
    EXPECT_GE(longestGap, 1900);  // stood still from the box's opening to the Enter
    EXPECT_EQ(f.app->mJumpTarget, 20000 - 9100);
    // The recorded keys at their updates (the jump ran to the last one);
    // nothing typed into the box.
    EXPECT_EQ(log.log, (std::vector<std::string>{"10 key 65", "20 key 66"}));
    EXPECT_EQ(f.app->GetUpdateCount(), 20);
    uint32_t type = 0;
    std::vector<uint8_t> stored;
    ASSERT_TRUE(f.app->ReadSettingDirect("DemoJumpTime", type, stored));
    EXPECT_EQ(std::string(stored.begin(), stored.end()), std::string("1:30") + '\0');
}

// ------------------------------------------------------------- the picture

using PanelPictureTest = VornTest::BackdropDisplayTest;

TEST_F(PanelPictureTest, ThePanelIsPaintedOverTheGameAndGoesWithItsClosing)
{
    app->Init();
    app->mPlayingDemo = true;
    MemoryImage* screen = app->GetDisplay()->GetScreenImage();
    ASSERT_NE(screen, nullptr);
    app->mForceDraw = true;
    app->DrawDirtyStuff();
    auto pixelAt = [&](int x, int y) { return screen->GetPixels()[y * 320 + x] & 0xFFFFFF; };

    app->ShowJumpDialog();
    ASSERT_NE(app->GetDemoPanel(), nullptr);
    WidgetManager& panel = app->GetDemoPanel()->Manager();
    ASSERT_FALSE(panel.children.empty());
    const Widget* box = panel.children.front();
    const int x = box->x + 12;  // the drawn frame's outline
    const int y = box->y + 12;
    EXPECT_EQ(pixelAt(x, y), VornTest::Backdrop::kRgb);
    app->mStepState = 1;
    app->Process(true);
    EXPECT_EQ(pixelAt(x, y), 0xFEFEFEu);  // white drawn into the 32-bit screen surface

    app->AppWindowProc({app->mMainWindow, WM_KEYDOWN, VK_ESCAPE, 0});
    while (app->FlushQueuedMessages()) {
    }
    app->mStepState = 1;
    app->Process(true);
    EXPECT_EQ(app->GetDemoPanel(), nullptr);
    app->DrawDirtyStuff();
    EXPECT_EQ(pixelAt(x, y), VornTest::Backdrop::kRgb);
    app->mPlayingDemo = false;
}

}  // namespace
