// Recording and playing demos with the application on the headless host:
// the recorder's bit layout, every synchronised answer in its four modes,
// the dispatcher and its update gate, the playback keys, and a whole run
// recorded, saved, loaded into a second application and played back.
#include "util/DemoFile.h"
#include "platform/HostSignals.h"
#include "platform/KeyMap.h"
#include "platform/Text.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/DemoTestSupport.h"
#include "widgets/EditWidget.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using namespace Vorn;
using namespace Vorn::Plat;

// Writes every input the widgets get, with the update count it came at.
class InputLog : public Widget {
public:
    explicit InputLog(const VornAppBase& owner) : app(owner)
    {
        takesKeyboard = true;
    }
    const VornAppBase& app;
    std::vector<std::string> log;

    void Note(const std::string& what) { log.push_back(std::to_string(app.GetUpdateCount()) + " " + what); }
    void KeyPressed(int code) override { Note("key " + std::to_string(code)); }
    void KeyReleased(int code) override { Note("keyup " + std::to_string(code)); }
    void CharTyped(char16_t c) override { Note("char " + std::to_string(static_cast<int>(c))); }
    void PointerMove(int px, int py) override { Note("move " + std::to_string(px) + "," + std::to_string(py)); }
    void PointerDrag(int px, int py) override { Note("drag " + std::to_string(px) + "," + std::to_string(py)); }
    void PointerDown(int px, int py, ClickCode code) override
    {
        Note("down " + std::to_string(px) + "," + std::to_string(py) + " " + std::to_string(code));
    }
    void PointerUp(int px, int py, ClickCode code) override
    {
        Note("up " + std::to_string(px) + "," + std::to_string(py) + " " + std::to_string(code));
    }
    void WheelTurn(int notches) override { Note("wheel " + std::to_string(notches)); }
    void PointerEnter() override { Note("enter"); }
    void PointerLeave() override { Note("leave"); }
};

class DemoApp : public VornTest::DemoOptionsApp {
public:
    using VornAppBase::DemoPlaybackKey;
    using VornAppBase::PlayDemoEvents;

    std::vector<std::string> answers;  // what the synchronised calls said
};

// The demo application on the headless host, with an input log to attach.
class DemoFixture : public VornTest::AppFixture<DemoApp> {
public:
    ~DemoFixture()
    {
        if (widget && app && app->mWidgetManager)
            app->mWidgetManager->DetachChild(widget.get());
        widget.reset();
    }

    // A full-window widget with the keyboard focus that logs its input.
    InputLog& Listen()
    {
        widget = std::make_unique<InputLog>(*app);
        widget->width = app->mWidth;
        widget->height = app->mHeight;
        app->mWidgetManager->AttachChild(widget.get());
        app->mWidgetManager->FocusWidget(widget.get());
        return *widget;
    }

    // Recording from here on, from update count 0 with an empty stream.
    void StartRecordingNow()
    {
        app->mRecordingDemo = true;
        app->mPlayingDemo = false;
        app->mDemoBuffer.Clear();
        app->mLastDemoEventUpdate = 0;
        app->mUpdateCount = 0;
    }
    // Plays what was recorded so far, from update count 0.
    void PlayRecordedNow()
    {
        Buffer recorded;
        recorded.SetData(app->mDemoBuffer.DataPointer(), app->mDemoBuffer.ByteLength());
        app->mDemoBuffer.Clear();
        app->mDemoBuffer.SetData(recorded.DataPointer(), recorded.ByteLength());
        app->mDemoBuffer.RewindRead();
        app->mRecordingDemo = false;
        app->mPlayingDemo = true;
        app->mLastDemoEventUpdate = 0;
        app->mDemoHeaderPending = true;
        app->mUpdateCount = 0;
    }
    // Plays the stream, from update count 0.
    void PlayStream(const Buffer& stream)
    {
        app->mDemoBuffer.SetData(stream.DataPointer(), stream.ByteLength());
        PlayRecordedNow();
    }
    // Takes the host's messages through the window procedure and hands the
    // queue over.
    void Pump()
    {
        Message m;
        while (host->PeekMessage(m))
            host->DispatchMessage(m);
        while (app->FlushQueuedMessages()) {
        }
    }
    // Sends a message through the window procedure and hands the queue over.
    void Send(uint32_t message, WPARAM w = 0, LPARAM l = 0)
    {
        app->AppWindowProc({app->mMainWindow, message, w, l});
        while (app->FlushQueuedMessages()) {
        }
    }

    std::unique_ptr<InputLog> widget;
};

// "update name payload" for every event of a stream.
std::vector<std::string> Listing(const Buffer& recorded)
{
    Buffer stream;
    stream.SetData(recorded.DataPointer(), recorded.ByteLength());
    stream.RewindRead();
    std::vector<std::string> out;
    int update = 0;
    DemoHeader h;
    DemoEvent e;
    while (DecodeDemoHeader(stream, h) && DecodeDemoPayload(stream, h.shortMouse, h.kind, e)) {
        update += h.delta;
        out.push_back(std::to_string(update) + " " + DescribeDemoEvent(e));
    }
    return out;
}

using Lines = std::vector<std::string>;

// ----------------------------------------------------------------- recorder

TEST(AppDemoRecordTest, LeftPressOneUpdateLaterIsTenBits)
{
    DemoFixture f;
    f.app->Init();
    f.StartRecordingNow();
    f.app->mPointerInWindow = true;  // no MouseEnter in this example
    f.app->mUpdateCount = 1;
    f.Send(WM_LBUTTONDOWN, MK_LBUTTON, PackPointLParam(0, 0));
    ASSERT_EQ(f.app->mDemoBuffer.ByteLength(), 2);
    EXPECT_EQ(f.app->mDemoBuffer.DataPointer()[0], 0xF1);
    EXPECT_EQ(f.app->mDemoBuffer.DataPointer()[1], 0x00);
    EXPECT_EQ(f.app->mDemoBuffer.BitSize(), 10);
}

TEST(AppDemoRecordTest, MessagesBecomeEventsWithFillersForLongGaps)
{
    DemoFixture f;
    f.app->Init();
    f.StartRecordingNow();
    f.app->mPointerInWindow = true;
    auto at = [&](int update) { f.app->mUpdateCount = update; };

    at(2);
    f.Send(WM_MOUSEMOVE, 0, PackPointLParam(31, 31));        // short
    f.Send(WM_MOUSEMOVE, 0, PackPointLParam(63, 31));        // 32 in x: absolute
    f.Send(WM_LBUTTONUP, 0, PackPointLParam(63, 31));        // no movement: button only
    at(42);                                                   // a gap of 40
    f.Send(WM_MOUSEMOVE, 0, PackPointLParam(-40, 31));       // stored as its low 12 bits
    f.Send(WM_RBUTTONDBLCLK, 0, PackPointLParam(-41, 30));   // short move, then the button
    f.Send(WM_MBUTTONDBLCLK, 0, PackPointLParam(-41, 30));   // not taken at all
    f.Send(WM_KEYDOWN, 'A');
    f.Send(WM_CHAR, 0x263A);
    f.Send(WM_KEYUP, 'A');
    f.Send(WM_SYSKEYDOWN, VK_RETURN);  // Alt+Enter: a new screen mode, no key
    f.Send(WM_MOUSEWHEEL, PackWheelWParam(-360, 0), PackPointLParam(-41, 30));
    f.Send(WM_MOUSEWHEEL, PackWheelWParam(100, 0), PackPointLParam(-41, 30));  // less than a notch: 0
    f.Send(WM_ACTIVATEAPP, 0);
    f.Send(WM_SIZE, SIZE_MINIMIZED);
    f.Send(WM_MOVE);                                          // not taken
    at(43);
    f.app->AppWindowProc({f.app->mInvisWindow, WM_CLOSE, 0, 0});
    f.app->FlushQueuedMessages();

    Lines listing = Listing(f.app->mDemoBuffer);
    // The close shuts down, and the settings written then are recorded too.
    while (!listing.empty() && listing.back().find("RegistryWrite") != std::string::npos)
        listing.pop_back();
    EXPECT_EQ(listing, (Lines{
                                               "2 Move dx=31 dy=31",
                                               "2 MouseMove x=63 y=31",
                                               "2 Button up button=1",
                                               "17 Filler",
                                               "32 Filler",
                                               "42 MouseMove x=4056 y=31",
                                               "42 Move dx=-1 dy=-1",
                                               "42 Button down button=-2",
                                               "42 KeyDown key=0x41",
                                               "42 KeyChar char=U+263A",
                                               "42 KeyUp key=0x41",
                                               "42 ScreenMode windowed=0 refresh=60",
                                               "42 MouseWheel steps=-3",
                                               "42 MouseWheel steps=0",
                                               "42 ActiveChange active=0",
                                               "42 MinimizeChange minimised=1",
                                               "43 Close",
                                           }));
    EXPECT_TRUE(f.app->IsShutDown());
}

TEST(AppDemoRecordTest, PointerEnteringAndLeavingIsRecorded)
{
    DemoFixture f;
    f.app->Init();
    f.host->ShowWindow(f.app->mMainWindow, SW_SHOWNORMAL);
    f.Pump();
    f.app->mInMainLoop = true;  // the pointer test runs only inside the loop
    f.StartRecordingNow();
    f.app->mUpdateCount = 3;
    f.Send(WM_MOUSEMOVE, 0, PackPointLParam(10, 10));  // first mouse message: the pointer came in
    f.Send(WM_MOUSEMOVE, 0, PackPointLParam(12, 10));
    f.host->Inject(ScriptedInput::Move(-50, -50));  // off the window
    f.Pump();
    f.Send(WM_TIMER, 100);
    EXPECT_EQ(Listing(f.app->mDemoBuffer),
              (Lines{"3 Move dx=10 dy=10", "3 MouseEnter", "3 Move dx=2 dy=0", "3 MouseLeave"}));
}

// ------------------------------------------------------ synchronised answers

TEST(AppDemoSyncTest, EveryAnswerInItsFourModes)
{
    DemoFixture f;
    f.app->Init();
    const std::string present = f.home.Sub("present.txt");
    VornTest::WriteFile(present, "x");
    const std::string absent = f.home.Sub("absent.txt");

    struct Answers {
        bool wrote = false;
        std::string read;  // "-" when the read failed
        bool readMissing = false;
        bool present = false;
        bool absent = false;
        std::string clipboard;
        bool flag = false;
        bool operator==(const Answers&) const = default;
    };
    auto ask = [&](bool flagIn) {
        Answers a;
        a.wrote = f.app->WriteRegistryString("Demo\\Name", "alpha");
        uint8_t data[16] = {};
        size_t size = sizeof data;
        uint32_t type = 0;
        a.read = f.app->ReadRegistryValue("Demo\\Name", type, data, size)
                     ? std::string(reinterpret_cast<char*>(data), size) + "/" + std::to_string(type)
                     : "-";
        uint32_t t2 = 0;
        size_t s2 = sizeof data;
        a.readMissing = f.app->ReadRegistryValue("Demo\\Missing", t2, data, s2);
        a.present = f.app->FileExistsSynced(present);
        a.absent = f.app->FileExistsSynced(absent);
        a.clipboard = f.app->GetClipboardText();
        a.flag = flagIn;
        VornAppBase::SyncDemoBool(a.flag);
        return a;
    };
    const Answers truth{true, "alpha/" + std::to_string(REG_SZ), false, true, false, "clip one", true};

    // Live: the real answers, nothing recorded.
    f.host->SetClipboardText("clip one");
    EXPECT_EQ(ask(true), truth);
    EXPECT_EQ(f.app->mDemoBuffer.BitSize(), 0);

    // Recording: the real answers, each one recorded.
    f.StartRecordingNow();
    f.app->mUpdateCount = 4;
    EXPECT_EQ(ask(true), truth);
    EXPECT_EQ(Listing(f.app->mDemoBuffer),
              (Lines{"4 RegistryWrite ok=1", "4 RegistryRead ok=1 type=1 length=5 data=61 6C 70 68 61",
                     "4 RegistryRead ok=0", "4 FileExists exists=1", "4 FileExists exists=0",
                     "4 SyncData length=10 data=08 00 63 6C 69 70 20 6F 6E 65", "4 SyncData length=1 data=01"}));

    // Playing: the recorded answers whatever the world says now, and no
    // write reaches the store.
    f.app->mRecordingDemo = false;
    f.app->WriteRegistryString("Demo\\Name", "beta");
    std::remove(present.c_str());
    VornTest::WriteFile(absent, "y");
    f.host->SetClipboardText("other");
    f.PlayRecordedNow();
    f.app->mUpdateCount = 4;
    EXPECT_EQ(ask(false), truth);
    // Past the end of the stream: no, empty.
    EXPECT_EQ(ask(true), (Answers{false, "-", false, false, false, "", false}));

    // The stream ended (the user closed): writes claim success without
    // writing, reads fail, files are really looked for, values stay.
    f.app->mDemoStreamEnded = true;
    EXPECT_EQ(ask(true), (Answers{true, "-", false, false, true, "", true}));
    f.app->mPlayingDemo = false;
    uint8_t data[16] = {};
    size_t size = sizeof data;
    uint32_t type = 0;
    ASSERT_TRUE(f.app->ReadRegistryValue("Demo\\Name", type, data, size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "beta");
}

TEST(AppDemoSyncTest, PlayedRegistryReadNeverOverrunsTheCallersBuffer)
{
    DemoFixture f;
    f.app->Init();
    f.StartRecordingNow();
    const std::string longValue(12, 'z');
    ASSERT_TRUE(f.app->WriteRegistryString("Long", longValue));
    uint8_t big[16];
    size_t size = sizeof big;
    uint32_t type = 0;
    ASSERT_TRUE(f.app->ReadRegistryValue("Long", type, big, size));
    f.PlayRecordedNow();
    ASSERT_TRUE(f.app->WriteRegistryString("Long", "ignored"));

    uint8_t small[8];
    std::fill(std::begin(small), std::end(small), uint8_t{0xEE});
    size = 4;  // the rest of the array is a guard
    EXPECT_FALSE(f.app->ReadRegistryValue("Long", type, small, size));
    EXPECT_EQ(size, 4u);
    for (uint8_t b : small)
        EXPECT_EQ(b, 0xEE);
}

TEST(AppDemoSyncTest, EditFieldPastesTheRecordedClipboardDuringPlayback)
{
    DemoFixture f;
    f.app->Init();
    EditWidget field(1, nullptr);
    field.SetBounds(0, 0, 200, 20);
    f.app->mWidgetManager->AttachChild(&field);
    f.app->mWidgetManager->FocusWidget(&field);
    constexpr char16_t kPaste = 22;  // Ctrl+V

    f.host->SetClipboardText("Recorded");
    f.StartRecordingNow();
    f.app->mWidgetManager->CharTyped(kPaste);
    EXPECT_EQ(field.text, u"Recorded");

    field.ReplaceText(u"", true);
    f.host->SetClipboardText("Live");
    f.PlayRecordedNow();
    f.app->mWidgetManager->CharTyped(kPaste);
    EXPECT_EQ(field.text, u"Recorded");
}

// --------------------------------------------------------------- dispatcher

TEST(AppDemoPlayTest, GateWaitsForDueEventsAndTheStreamEndsWithoutAPhantomMove)
{
    DemoFixture f;
    f.app->Init();
    InputLog& log = f.Listen();
    // KeyDown 'A' two updates in, then wheel in the same update: 18 + 18
    // bits, so the last byte holds 4 zero bits that are not an event.
    Buffer stream;
    stream.WriteBits(2, 4);
    WriteDemoCommand(stream, DemoCommand::KeyDown);
    stream.WriteByte('A');
    stream.WriteBits(0, 4);
    WriteDemoCommand(stream, DemoCommand::MouseWheel);
    stream.WriteByte(2);
    f.PlayStream(stream);
    f.app->mLoadingHandled = false;
    f.app->mLoadingFinished = false;

    // The dispatcher reads the first header: due at 2, so updates may run.
    f.app->PlayDemoEvents();
    EXPECT_TRUE(f.app->TryUpdateFrames());
    EXPECT_TRUE(f.app->TryUpdateFrames());
    EXPECT_EQ(f.app->GetUpdateCount(), 2);
    EXPECT_TRUE(log.log.empty());
    // At 2 the gate hands both events over before it is asked again, then
    // stands still: the stream is over.
    EXPECT_FALSE(f.app->TryUpdateFrames());
    EXPECT_EQ(log.log, (Lines{"2 key 65", "2 wheel 2"}));
    for (int i = 0; i < 3; ++i) {
        f.app->PlayDemoEvents();
        EXPECT_FALSE(f.app->TryUpdateFrames());
    }
    EXPECT_EQ(log.log.size(), 2u);
    EXPECT_EQ(f.app->GetUpdateCount(), 2);
}

TEST(AppDemoPlayTest, UpdatesWaitForTheRecordedLoadingDoneAndTheRealThread)
{
    DemoFixture f;
    f.app->Init();
    // Four events of 10 bits: the close's header, read early, ends exactly
    // at the end of the stream and must still be played when it is due.
    Buffer stream;
    stream.WriteBits(1, 4);
    WriteDemoCommand(stream, DemoCommand::LoadingDone);
    stream.WriteBits(0, 4);
    WriteDemoCommand(stream, DemoCommand::MouseEnter);
    stream.WriteBits(0, 4);
    WriteDemoCommand(stream, DemoCommand::MouseLeave);
    stream.WriteBits(5, 4);
    WriteDemoCommand(stream, DemoCommand::Close);
    ASSERT_EQ(stream.BitSize(), 40);
    f.PlayStream(stream);
    f.app->mLoadingFinished = true;  // the thread finished long ago
    f.app->mLoadingHandled = false;

    EXPECT_TRUE(f.app->TryUpdateFrames());
    EXPECT_EQ(f.app->loadingCompleted, 0);  // finished, but not yet in the recording
    EXPECT_TRUE(f.app->TryUpdateFrames());
    EXPECT_EQ(f.app->loadingCompleted, 1);
    EXPECT_TRUE(f.app->mLoadingDoneSeen);
    while (!f.app->IsShutDown() && f.app->TryUpdateFrames()) {
    }
    EXPECT_EQ(f.app->GetUpdateCount(), 6);
    EXPECT_TRUE(f.app->IsShutDown());  // the recorded close
}

TEST(AppDemoPlayTest, APlayedCloseAsksAllowCloseAsTheRecordingDid)
{
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        DemoFixture f;
        f.app->Init();
        int asked = 0;
        f.app->allowClose = [&] {
            ++asked;
            return allowed;
        };
        Buffer stream;
        stream.WriteBits(0, 4);
        WriteDemoCommand(stream, DemoCommand::Close);
        f.PlayStream(stream);
        f.app->PlayDemoEvents();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(f.app->IsShutDown(), allowed);
        EXPECT_FALSE(f.app->mDemoStreamEnded);  // the stream goes on (settings written at shutdown)
    }
}

TEST(AppDemoPlayTest, PlaybackKeys)
{
    DemoFixture f;
    f.app->Init();
    f.app->mPlayingDemo = true;
    f.app->mDemoLength = 20000;
    f.app->mFrameTime = 10;
    f.app->mUpdateCount = 100;
    struct Case {
        char16_t key;
        int jumpTarget;
        double speed;
    } cases[] = {
        {u'4', 8000, 1.0},  {u'5', 11000, 1.0}, {u'6', 14000, 1.0}, {u'7', 17000, 1.0}, {u'8', 19000, 1.0},
        {u'9', 19500, 1.0}, {u'0', 20000, 1.0}, {u'+', 0, 1.5},     {u'-', 0, 1.0 / 1.5}, {u'n', 101, 1.0},
        {u'x', 0, 1.0},     {u'j', 0, 1.0},     {u'L', 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<char>(c.key));
        f.app->mJumpTarget = 0;
        f.app->mSpeedFactor = 1.0;
        f.app->mJumpRedraw = false;
        // Through the window procedure, as typed.
        f.app->AppWindowProc({f.app->mMainWindow, WM_CHAR, c.key, 0});
        EXPECT_EQ(f.app->mJumpTarget, c.jumpTarget);
        EXPECT_DOUBLE_EQ(f.app->mSpeedFactor, c.speed);
        EXPECT_EQ(f.app->mJumpRedraw, c.key == u'n');
    }
    f.app->mSpeedFactor = 3;
    f.app->DemoPlaybackKey(u'=');
    EXPECT_EQ(f.app->mSpeedFactor, 1.0);
    f.app->DemoPlaybackKey(u'M');
    EXPECT_TRUE(f.app->mFastForward);

    f.app->mOwedTime = 150;
    f.app->DemoPlaybackKey(u'p');
    EXPECT_TRUE(f.app->mPaused);
    EXPECT_EQ(f.app->mOwedTime, 0);
    f.app->DemoPlaybackKey(u'P');
    EXPECT_FALSE(f.app->mPaused);

    f.app->SetMusicVolume(0.6);
    f.app->SetSfxVolume(0);
    f.app->DemoPlaybackKey(u's');  // music off; the silent effects stay silent
    EXPECT_EQ(f.app->GetMusicVolume(), 0);
    EXPECT_EQ(f.app->GetSfxVolume(), 0);
    f.app->SetSfxVolume(0.3);
    f.app->DemoPlaybackKey(u'S');  // music back, effects off
    EXPECT_DOUBLE_EQ(f.app->GetMusicVolume(), 0.6);
    EXPECT_EQ(f.app->GetSfxVolume(), 0);
    f.app->DemoPlaybackKey(u'S');
    EXPECT_DOUBLE_EQ(f.app->GetSfxVolume(), 0.3);
}

TEST(AppDemoPlayTest, StepKeyWhilePausedRunsOneUpdateAndDrawsItUnmuted)
{
    DemoFixture f;
    f.app->Init();
    Buffer stream;
    stream.WriteBits(15, 4);
    WriteDemoCommand(stream, DemoCommand::Filler);
    stream.WriteBits(15, 4);
    WriteDemoCommand(stream, DemoCommand::Close);
    f.PlayStream(stream);
    f.app->mPaused = true;
    f.app->PlayDemoEvents();
    const int draws = f.app->GetDrawCount();
    const int autoMutes = f.app->mAutoMuteCount;

    f.app->DemoPlaybackKey(u'n');
    f.app->mForceDraw = true;  // something to show
    f.app->Process(true);
    EXPECT_EQ(f.app->GetUpdateCount(), 1);
    EXPECT_EQ(f.app->GetDrawCount(), draws + 1);
    EXPECT_EQ(f.app->mAutoMuteCount, autoMutes);
    f.app->Process(true);  // paused: nothing more
    EXPECT_EQ(f.app->GetUpdateCount(), 1);

    // '0' runs to the end without pacing, muted while it runs.
    f.app->mDemoLength = 30;
    f.app->DemoPlaybackKey(u'0');
    for (int pass = 0; pass < 50 && f.app->GetUpdateCount() < 30; ++pass) {
        f.app->Process(true);
        if (f.app->GetUpdateCount() < 30) {
            EXPECT_EQ(f.app->mAutoMuteCount, autoMutes + 1);
        }
    }
    EXPECT_EQ(f.app->GetUpdateCount(), 30);
    EXPECT_EQ(f.app->mAutoMuteCount, autoMutes);
    f.app->PlayDemoEvents();
    EXPECT_TRUE(f.app->IsShutDown());  // the close recorded at 30
}

TEST(AppDemoPlayTest, AJumpHeldForTheLoadingStaysMutedAndGoesOnOnceItEnds)
{
    DemoFixture f;
    f.app->Init();
    Buffer stream;
    VornTest::AddDemoEvent(stream, 1, DemoCommand::LoadingDone);
    VornTest::AddDemoEvent(stream, 15, DemoCommand::Filler);
    VornTest::AddDemoEvent(stream, 14, DemoCommand::Close);
    f.PlayStream(stream);
    f.app->mLoadingFinished = false;  // the real loading has not finished yet
    f.app->mLoadingHandled = false;
    f.app->mDemoLength = 30;
    const int mutes = f.app->mAutoMuteCount;
    f.app->DemoPlaybackKey(u'0');

    for (int pass = 0; pass < 4; ++pass) {
        f.app->mStepState = 1;
        f.app->Process(true);
        // Every pass ends (the step machine goes back to the messages).
        EXPECT_EQ(f.app->mStepState, 3);
    }
    EXPECT_EQ(f.app->GetUpdateCount(), 1);
    EXPECT_TRUE(f.app->mJumpMuted);
    EXPECT_EQ(f.app->mAutoMuteCount, mutes + 1);

    f.app->mLoadingFinished = true;
    for (int pass = 0; pass < 50 && !f.app->IsShutDown(); ++pass) {
        f.app->mStepState = 1;
        f.app->Process(true);
        f.app->PlayDemoEvents();
    }
    EXPECT_EQ(f.app->GetUpdateCount(), 30);
    EXPECT_TRUE(f.app->IsShutDown());
    EXPECT_FALSE(f.app->mJumpMuted);
    EXPECT_EQ(f.app->mAutoMuteCount, mutes);
}

// Two loadings on the real thread, the second started by an update, each
// completion asking whether a file is there, and a key typed in between.
// Played back with the thread done before the recorded LoadingDone comes up
// and with it finishing long after, the completions get the recorded answers
// and the key comes at its update.
TEST(AppDemoPlayTest, LoadingCompletionsAskTheStreamInTheRecordedOrderWhateverTheThreadsSpeed)
{
    DemoFixture f;
    const std::string present = f.home.Sub("board.xml");
    VornTest::WriteFile(present, "x");
    // Each loading thread waits until the test lets that many loadings end;
    // the guard lets them all end before the fixture joins the thread.
    auto allowed = std::make_shared<std::atomic<int>>(0);
    auto started = std::make_shared<std::atomic<int>>(0);
    struct OpenOnExit {
        std::shared_ptr<std::atomic<int>> allowed;
        ~OpenOnExit() { *allowed = 1000; }
    } guard{allowed};
    f.app->onLoading = [allowed, started] {
        const int index = (*started)++;
        while (*allowed <= index)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    f.app->onLoadingDone = [&f, &present] {
        f.app->answers.push_back(std::to_string(f.app->FileExistsSynced(present)));
    };
    f.app->onUpdate = [&f] {
        if (f.app->GetUpdateCount() == 1 || f.app->GetUpdateCount() == 6)
            f.app->StartResourceGroupLoading("Game");
    };
    f.app->mStartLoadingAtStart = false;
    f.app->Init();
    InputLog& log = f.Listen();

    // Drives the updates to 12, or as far as 200 passes take a playback. A
    // loading is let end `delay` passes after it started, and waited for. The
    // recording presses a key at update 4 and lets it go at 11 (its last
    // event, where a playback stands).
    const auto run = [&f, allowed](int delay, bool typeKey) {
        int waited = 0;
        for (int pass = 0; pass < 200 && f.app->GetUpdateCount() < 12; ++pass) {
            if (f.app->mLoadingStarted && !f.app->mLoadingFinished && ++waited > delay) {
                ++*allowed;
                for (int ms = 0; ms < 5000 && !f.app->mLoadingFinished; ++ms)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                waited = 0;
            }
            if (typeKey && f.app->GetUpdateCount() == 4 && f.widget->log.empty())
                f.Send(WM_KEYDOWN, 'A');
            if (typeKey && f.app->GetUpdateCount() == 11 && f.widget->log.size() == 1)
                f.Send(WM_KEYUP, 'A');
            f.app->TryUpdateFrames();
        }
    };

    f.StartRecordingNow();
    run(2, true);
    ASSERT_EQ(f.app->GetUpdateCount(), 12);
    ASSERT_EQ(f.app->loadingCompleted, 2);
    const std::vector<std::string> recordedAnswers = f.app->answers;
    const Lines recordedInput = log.log;
    EXPECT_EQ(recordedAnswers, (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(recordedInput, (Lines{"4 key 65", "11 keyup 65"}));
    Buffer recorded;
    recorded.SetData(f.app->mDemoBuffer.DataPointer(), f.app->mDemoBuffer.ByteLength());
    std::remove(present.c_str());  // a live answer would now say no

    for (int delay : {0, 20}) {
        SCOPED_TRACE(delay);
        f.app->WaitForLoadingThread();
        f.app->answers.clear();
        log.log.clear();
        f.app->loadingCompleted = 0;
        f.app->mLoadingStarted = false;
        f.app->mLoadingFinished = false;
        f.app->mLoadingHandled = false;
        f.app->mLoadingDoneSeen = false;
        f.PlayStream(recorded);
        run(delay, false);
        EXPECT_EQ(f.app->GetUpdateCount(), 11);
        EXPECT_EQ(f.app->loadingCompleted, 2);
        EXPECT_EQ(f.app->answers, recordedAnswers);
        EXPECT_EQ(log.log, recordedInput);
    }
}

// --------------------------------------------------------------- demo file

TEST(AppDemoFileTest, LoaderTextsAndAReportedSaveFailure)
{
    DemoFixture f;
    f.app->mDemoFileName = f.home.Sub("nothing.dmo");
    std::string error;
    EXPECT_FALSE(f.app->LoadDemoFile(error));
    EXPECT_EQ(error, "Demo file not found: " + f.home.Sub("nothing.dmo"));

    Buffer stream;
    stream.WriteByte(1);
    std::string writeError;
    ASSERT_TRUE(WriteDemoFile(f.home.Sub("other.dmo"), BuildDemoFile(5, "0.1", {}, 9, stream), writeError));
    f.app->mDemoFileName = f.home.Sub("other.dmo");
    EXPECT_FALSE(f.app->LoadDemoFile(error));
    EXPECT_EQ(error, "This demo file appears to be for '0.1'");

    ASSERT_TRUE(WriteDemoFile(f.home.Sub("mine.dmo"),
                              BuildDemoFile(5, f.app->mProductVersion, {{"m", 3}}, 9, stream), writeError));
    f.app->mDemoFileName = f.home.Sub("mine.dmo");
    ASSERT_TRUE(f.app->LoadDemoFile(error)) << error;
    EXPECT_EQ(f.app->mRandomSeed, 5u);
    EXPECT_EQ(f.app->mDemoLength, 9);
    ASSERT_EQ(f.app->mDemoMarkers.size(), 1u);
    EXPECT_EQ(f.app->mDemoMarkers[0].updateCount, 3);

    // A recording that cannot be written is reported.
    VornTest::WriteFile(f.home.Sub("blocker"), "x");
    f.app->mRecordingDemo = true;
    f.app->mDemoFileName = f.home.Sub("blocker/run.dmo");
    EXPECT_EQ(f.app->ExitStatus(), 0);
    f.app->SaveDemoFile();
    ASSERT_EQ(f.host->MessageBoxLog().size(), 1u);
    EXPECT_EQ(f.host->MessageBoxLog()[0].request.caption, u"FATAL ERROR");
    EXPECT_EQ(f.host->MessageBoxLog()[0].request.type, MB_ICONERROR);
    // The run it recorded ends with the error status.
    EXPECT_EQ(f.app->ExitStatus(), VornAppBase::kErrorExitStatus);
    f.app->mRecordingDemo = false;
}

// The demo file is checked when the recording starts: one that could not be
// written at the end ends the run at once, named; nothing is left behind.
TEST(AppDemoFileTest, ARecordingThatCouldNotBeSavedIsRefusedAtTheStart)
{
    class ExitingDemoApp : public DemoApp {
    public:
        void ExitHook(int code) override { throw VornTest::ExitRequested{code}; }
    };
    VornTest::AppFixture<ExitingDemoApp> f;
    const std::string folder = f.home.Sub("runs");
    std::filesystem::create_directories(folder);
    f.app->record = true;
    f.app->demoFile = folder;
    try {
        f.app->Init();
        FAIL() << "recording into a folder was started";
    } catch (const VornTest::ExitRequested& exit) {
        EXPECT_EQ(exit.code, VornAppBase::kErrorExitStatus);
    }
    ASSERT_EQ(f.host->MessageBoxLog().size(), 1u);
    EXPECT_EQ(f.host->MessageBoxLog()[0].request.text,
              Plat::Utf8ToUtf16("The demo cannot be recorded: " + folder + " is a folder."));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_FALSE(f.app->mRecordingDemo);

    // Where it can be written, the check leaves nothing there.
    DemoFixture fine;
    fine.app->record = true;
    fine.app->demoFile = fine.home.Sub("new/run.dmo");
    fine.app->Init();
    EXPECT_TRUE(fine.app->mRecordingDemo);
    EXPECT_TRUE(std::filesystem::is_empty(fine.home.Sub("new")));
    EXPECT_TRUE(fine.host->MessageBoxLog().empty());
}

TEST(AppDemoFileTest, InitShowsTheLoadersOwnTextAndEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DemoFixture f;
            f.app->play = true;
            f.app->demoFile = f.home.Sub("damaged.dmo");
            VornTest::WriteFile(f.app->demoFile, "not a demo");
            // The box is answered in the ended process: say what it showed.
            f.host->SetMessageBoxPolicy([](const MessageBoxRequest& box) {
                std::fprintf(stderr, "box [%s] [%s]\n", std::string(box.caption.begin(), box.caption.end()).c_str(),
                             std::string(box.text.begin(), box.text.end()).c_str());
                return IDOK;
            });
            f.app->Init();
        },
        testing::ExitedWithCode(VornAppBase::kErrorExitStatus), "box \\[FATAL ERROR\\] \\[Invalid demo file\\.\\]");
}

// ---------------------------------------------------------------- round trip

// Runs the application to its end, with a watchdog that asks it to close
// when a run would hang (a playback out of step stands still for good).
bool RunToEnd(DemoFixture& f, int watchdogSeconds = 20)
{
    return VornTest::RunToEnd(*f.app, watchdogSeconds);
}

TEST(AppDemoRoundTripTest, PlaybackShowsTheWidgetsWhatTheRecordingDid)
{
    std::string demoPath;
    std::vector<std::string> recordedInput;
    std::vector<std::string> recordedAnswers;
    int recordedUpdates = 0;
    VornTest::TempHome files;  // outlives both runs
    const std::string present = files.Sub("level.dat");
    VornTest::WriteFile(present, "x");
    demoPath = files.Sub("runs/first.dmo");

    auto answerAt = [](DemoFixture& f, const std::string& present) {
        DemoApp& app = *f.app;
        app.onUpdate = [&app, present] {
            switch (app.GetUpdateCount()) {
            case 20: app.answers.push_back(std::to_string(app.WriteRegistryInt("Demo\\Count", 7))); break;
            case 21: {
                int value = 0;
                const bool ok = app.ReadRegistryInt("Demo\\Count", value);
                app.answers.push_back(std::to_string(ok) + ":" + std::to_string(value));
                break;
            }
            case 22: app.answers.push_back(std::to_string(app.FileExistsSynced(present))); break;
            case 23: app.answers.push_back(app.GetClipboardText()); break;
            default: break;
            }
        };
    };

    {
        DemoFixture f;
        f.app->record = true;
        f.app->demoFile = demoPath;
        f.host->SetClipboardText("copied text");
        answerAt(f, present);
        f.app->Init();
        InputLog& log = f.Listen();
        using S = ScriptedInput;
        f.host->Script(AtUpdate(5), S::Move(100, 100));
        f.host->Script(AtUpdate(6), S::Press(MouseButton::Left, 100, 100));
        f.host->Script(AtUpdate(7), S::Release(MouseButton::Left, 100, 100));
        f.host->Script(AtUpdate(8), S::Move(110, 95));
        f.host->Script(AtUpdate(9), S::KeyDown('A'));
        f.host->Script(AtUpdate(9), S::Type(u"a"));
        f.host->Script(AtUpdate(9), S::KeyUp('A'));
        f.host->Script(AtUpdate(10), S::Turn(-240));
        f.host->Script(AtUpdate(12), S::Press(MouseButton::Right, 300, 200));
        f.host->Script(AtUpdate(13), S::Release(MouseButton::Right, 300, 200));
        f.host->Script(AtUpdate(40), S::Move(5, 470));
        // The close from update 60 on, once the loading has completed: on a
        // busy machine the thread can take longer, and the recording must hold
        // its LoadingDone for the playback to show.
        f.app->onUpdate = [&f, answers = f.app->onUpdate, closed = false]() mutable {
            answers();
            if (!closed && f.app->GetUpdateCount() >= 60 && f.app->loadingCompleted > 0) {
                closed = true;
                f.host->Inject(S::Of(S::Kind::Close));
            }
        };
        ASSERT_TRUE(RunToEnd(f));
        ASSERT_EQ(f.app->loadingCompleted, 1);
        recordedInput = log.log;
        recordedAnswers = f.app->answers;
        recordedUpdates = f.app->GetUpdateCount();
    }
    // The real world changes; playback must not notice.
    std::remove(present.c_str());

    ASSERT_GT(recordedInput.size(), 8u);
    EXPECT_EQ(recordedAnswers, (std::vector<std::string>{"1", "1:7", "1", "copied text"}));

    DemoFixture f;
    f.app->play = true;
    f.app->demoFile = demoPath;
    f.host->SetClipboardText("something else");
    answerAt(f, present);
    f.app->Init();
    EXPECT_EQ(f.app->mDemoLength, recordedUpdates);
    InputLog& log = f.Listen();
    // Live input during playback is ignored.
    f.host->Script(AtUpdate(15), ScriptedInput::KeyDown('Q'));
    ASSERT_TRUE(RunToEnd(f));
    EXPECT_EQ(log.log, recordedInput);
    EXPECT_EQ(f.app->answers, recordedAnswers);
    EXPECT_EQ(f.app->GetUpdateCount(), recordedUpdates);
    EXPECT_EQ(f.app->loadingCompleted, 1);
}

}  // namespace

// A demo recorded to update 0 whose LoadingDone never comes stands still
// before its first update; the loop must go on taking real messages
// meanwhile, so that the window's close button still ends the run.
TEST(AppDemoRoundTripTest, AStandingPlaybackStillTakesARealClose)
{
    DemoFixture f;
    const Buffer stream = VornTest::StreamReadByInit();
    std::string error;
    const std::string path = f.home.Sub("standing.dmo");
    ASSERT_TRUE(WriteDemoFile(path, BuildDemoFile(1, f.app->mProductVersion, {}, 0, stream), error)) << error;
    f.app->play = true;
    f.app->demoFile = path;
    f.app->Init();
    f.host->Script(AtTick(f.clock.TickCount() + 500), ScriptedInput::Of(ScriptedInput::Kind::Close));
    ASSERT_TRUE(RunToEnd(f));
    EXPECT_EQ(f.app->GetUpdateCount(), 0);
    EXPECT_TRUE(f.app->IsShutDown());
}

namespace {

// A demo file of the given stream and length; the fixture plays it from Init.
void PlayDemoFile(DemoFixture& f, const Buffer& stream, int length)
{
    std::string error;
    const std::string path = f.home.Sub("played.dmo");
    ASSERT_TRUE(WriteDemoFile(path, BuildDemoFile(1, f.app->mProductVersion, {}, length, stream), error)) << error;
    f.app->play = true;
    f.app->demoFile = path;
    // No loading thread (none was recorded): nothing real races the fake clock.
    f.app->mStartLoadingAtStart = false;
}

// What Init reads (the "Is3D" setting, not found, and the screen mode),
// then a key at update 5: after that the stream has nothing more, long
// before the end.
Buffer StreamEndingAtUpdate5()
{
    Buffer stream = VornTest::StreamReadByInit();
    VornTest::AddDemoEvent(stream, 5, DemoCommand::KeyDown);
    stream.WriteByte('A');
    return stream;
}

}  // namespace

// A demo whose events stop long before the length it was recorded to was
// cut short: played on, or by a jump towards its end, it stops at its last
// event, says so in the log and on screen, and ends as a whole demo ends,
// with the jump's sound back.
TEST(AppDemoRoundTripTest, ADemoCutShortEndsAtItsLastEventAndSaysSo)
{
    for (const char16_t* keys : {u"", u"0", u"M"}) {
        SCOPED_TRACE(Plat::Utf16ToUtf8(keys));
        DemoFixture f;
        PlayDemoFile(f, StreamEndingAtUpdate5(), 5000);
        f.app->Init();
        const int mutesBefore = f.app->mAutoMuteCount;
        if (*keys != u'\0')
            f.host->Script(AtUpdate(1), ScriptedInput::Type(keys));
        ASSERT_TRUE(RunToEnd(f, 5)) << "playback stood still";
        EXPECT_TRUE(f.app->IsShutDown());
        EXPECT_EQ(f.app->GetUpdateCount(), 5);
        EXPECT_FALSE(f.app->mJumpMuted);
        EXPECT_EQ(f.app->mAutoMuteCount, mutesBefore);
        ASSERT_EQ(f.host->MessageBoxLog().size(), 1u);
        const std::u16string& text = f.host->MessageBoxLog()[0].request.text;
        EXPECT_EQ(text.find(u"The demo ended early: its events stop at update 5 of the 5000"), 0u);
        const std::vector<std::string> log = f.app->DebugLog();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
            return line.find("The demo ended early") != std::string::npos;
        }));
    }
}

// Pausing a playback stops the updates, not the loop: the pause key can be
// typed again and a close still ends the run.
TEST(AppDemoRoundTripTest, APausedPlaybackStillTakesKeysAndAClose)
{
    DemoFixture f;
    Buffer stream = StreamEndingAtUpdate5();
    VornTest::AddDemoEvent(stream, 15, DemoCommand::Filler);
    VornTest::AddDemoEvent(stream, 15, DemoCommand::KeyUp);
    stream.WriteByte('A');
    PlayDemoFile(f, stream, 35);
    f.app->Init();
    const uint64_t start = f.clock.TickCount();
    double lastUpdateMs = f.NowMs();
    double longestGapMs = 0;
    f.app->onUpdate = [&] {
        longestGapMs = std::max(longestGapMs, f.NowMs() - lastUpdateMs);
        lastUpdateMs = f.NowMs();
    };
    f.host->Script(AtUpdate(3), ScriptedInput::Type(u"p"));
    f.host->Script(AtTick(start + 2000), ScriptedInput::Type(u"P"));
    f.host->Script(AtTick(start + 4000), ScriptedInput::Of(ScriptedInput::Kind::Close));
    ASSERT_TRUE(RunToEnd(f, 5));
    EXPECT_TRUE(f.app->IsShutDown());
    EXPECT_FALSE(f.app->mPaused);
    EXPECT_EQ(f.app->GetUpdateCount(), 35);  // unpaused, it ran on to the last event
    EXPECT_GE(longestGapMs, 1900);           // and stood still in between
}

namespace {

// Events every 15 updates (key presses, fillers between) up to the given
// update, after what Init reads.
Buffer StreamOfKeysUpTo(int lastUpdate)
{
    Buffer stream = VornTest::StreamReadByInit();
    for (int update = 15; update <= lastUpdate; update += 15) {
        VornTest::AddDemoEvent(stream, 15, DemoCommand::KeyDown);
        stream.WriteByte('A');
    }
    return stream;
}

}  // namespace

// A damaged demo still ends, whatever its events do: once past its recorded
// length by a second of updates, or standing a second at it with a close that
// was refused there; a close far before its length ends it and says so.
TEST(AppDemoRoundTripTest, ADamagedDemoEndsByItsRecordedLengthAndSaysSo)
{
    struct Case {
        const char* what;
        Buffer stream;
        int length;
        bool closeAllowed;
        int endsAt;
        const char16_t* says;
    };
    Buffer refused = VornTest::StreamReadByInit();
    VornTest::AddDemoEvent(refused, 15, DemoCommand::Filler);
    VornTest::AddDemoEvent(refused, 5, DemoCommand::Close);
    Buffer early = refused;
    const Case cases[] = {
        {"a refused close at its length", refused, 20, false, 20, u"The demo ended: its events are over at update 20"},
        {"events past its length", StreamOfKeysUpTo(600), 60, true, 161, u"The demo ended: it went on past the 60"},
        {"a close far before its length", early, 5000, true, 20, u"The demo ended early: its close came at update 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DemoFixture f;
        PlayDemoFile(f, c.stream, c.length);
        f.app->allowClose = [&] { return c.closeAllowed; };
        f.app->Init();
        EXPECT_TRUE(RunToEnd(f, 5)) << "playback never ended";
        EXPECT_EQ(f.app->GetUpdateCount(), c.endsAt);
        EXPECT_EQ(f.host->MessageBoxLog().size(), 1u);
        if (f.host->MessageBoxLog().empty())
            continue;
        const std::u16string& text = f.host->MessageBoxLog()[0].request.text;
        EXPECT_EQ(text.find(c.says), 0u) << Plat::Utf16ToUtf8(text);
        const std::vector<std::string> log = f.app->DebugLog();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
            return line.find("The demo ended") != std::string::npos;
        }));
    }
}

// A termination signal ends a playback too, where the program would have put
// a question first, and without a word about the demo.
TEST(AppDemoRoundTripTest, ATerminationSignalEndsAPlayback)
{
    DemoFixture f;
    PlayDemoFile(f, StreamOfKeysUpTo(600), 600);
    f.app->allowClose = [] { return false; };
    f.app->Init();
    f.app->onUpdate = [&] {
        if (f.app->GetUpdateCount() == 30)
            RequestStop(SIGINT);
    };
    ASSERT_TRUE(RunToEnd(f, 5)) << "the signal did not end the playback";
    EXPECT_LE(f.app->GetUpdateCount(), 31);
    EXPECT_TRUE(f.host->MessageBoxLog().empty());
}
