// The game on the real SDL host under a real X server (an Xvfb of our own),
// driven by real X input (XTest) from the first start through the name
// question and the main menu into the tutorial level while its cells fall,
// and out of it to the level map. At each of those moments the window's
// pixels are read back from the X server and compared with the frame that the
// headless path draws at the same update of the same run: the run records a
// demo, which is then played headless. The window is also resized as a window
// manager would (smaller than the frame, and to the whole desktop): the whole
// frame must show scaled into it. A second start, with "Is3D" set as a player
// sets it by hand, draws the main menu in 3D, and is compared the same way.
//
// Runs only with VORN_REAL_SCREEN=1 (its own ctest entry): it starts SDL and
// an X server.
#include "game/app/GameAppProgram.h"

#include "game/screens/CButton.h"
#include "game/screens/CExitDialog.h"
#include "game/screens/CMainMenuScreen.h"
#include "game/screens/CSelectLevelScreen.h"
#include "game/screens/GameDialog.h"
#include "game/screens/GameDialogId.h"
#include "game/boards/CBaseBoard.h"
#include "game/rules/CellManager.h"
#include "graphics/MemoryImage.h"
#include "platform/CommandLine.h"
#include "platform/DrawDevice.h"
#include "platform/Presenter.h"
#include "resources/PakInterface.h"
#include "tests/app/AppTestSupport.h"
#include "tests/game/support/GameTestSupport.h"
#include "tests/support/TempHome.h"
#include "widgets/DialogButton.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status...) after every other header.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace Vorn;
using Frame = std::vector<uint32_t>;

constexpr int kDesktopWidth = 1280;
constexpr int kDesktopHeight = 1024;
constexpr int kFrameWidth = 1024;
constexpr int kFrameHeight = 768;

// An Xvfb on a display number of its own choosing, ended by its process id.
class XServer {
public:
    // Xvfb picks a free display number itself and writes it to a pipe
    // (-displayfd): runs started side by side never race for one number.
    bool Start(int width, int height)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(fds[1]);
        mPid = fork();
        if (mPid == 0) {
            close(fds[0]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (mPid < 0) {
            close(fds[0]);
            return false;
        }
        // The number and a newline, once the server listens; nothing (the
        // pipe closed) when it could not start.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) {
            Stop();
            return false;
        }
        mName = ":" + number;
        mDisplay = XOpenDisplay(mName.c_str());
        if (mDisplay == nullptr)
            Stop();
        return mDisplay != nullptr;
    }
    void Stop()
    {
        if (mDisplay)
            XCloseDisplay(mDisplay);
        mDisplay = nullptr;
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
        mPid = -1;
    }
    ~XServer() { Stop(); }

    ::Display* Dpy() const { return mDisplay; }
    const std::string& Name() const { return mName; }

private:
    pid_t mPid = -1;
    ::Display* mDisplay = nullptr;
    std::string mName;
};

struct Difference {
    double meanChannel = 0;      // mean absolute difference per channel
    double farShare = 0;         // share of pixels with a channel more than 16 apart
};

Difference Compare(const Frame& a, const Frame& b)
{
    Difference d;
    if (a.size() != b.size() || a.empty())
        return {255, 1};
    uint64_t sum = 0, far = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int most = 0;
        for (int shift : {0, 8, 16}) {
            const int diff = std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
            sum += uint64_t(diff);
            most = std::max(most, diff);
        }
        far += most > 16 ? 1 : 0;
    }
    d.meanChannel = double(sum) / (3.0 * double(a.size()));
    d.farShare = double(far) / double(a.size());
    return d;
}

// The frame as a window of width x height shows it: centred, aspect kept,
// each window pixel the frame pixel under its centre, black around.
Frame FittedFrame(const Frame& frame, int width, int height)
{
    Frame out(size_t(width) * size_t(height), 0xFF000000u);
    const Plat::DrawRect d = Plat::LetterboxRect(kFrameWidth, kFrameHeight, width, height);
    for (int y = d.top; y < d.bottom; ++y)
        for (int x = d.left; x < d.right; ++x)
            out[size_t(y) * width + x] =
                frame[size_t(Plat::ScaledSourceIndex(y - d.top, d.Height(), kFrameHeight)) * kFrameWidth +
                      Plat::ScaledSourceIndex(x - d.left, d.Width(), kFrameWidth)];
    return out;
}

// One moment of the run: what the X server showed after the frame of an update.
struct Moment {
    std::string name;
    int update = 0;
    Frame shown;
    int width = kFrameWidth;
    int height = kFrameHeight;
    bool resized = false;   // the window-size case: compared with the fitted frame
};

// The program's application, driven through XTest from its own loop: after
// every step of the main loop the driver looks at what the game shows.
class RealRunApp : public ProgramApp {
public:
    // menuOnly: a later start (the profile exists), ended after the main
    // menu's moment.
    RealRunApp(Plat::SdlHost& host, XServer& x, bool menuOnly = false)
        : ProgramApp(host), mX(x), mMenuOnly(menuOnly), mStage(menuOnly ? kMenu : kName)
    {
    }

    std::vector<Moment> moments;
    std::string failure;
    bool finished = false;
    bool threeDAtMenu = false;

    bool ChangeDirHook(const std::string&) override { return true; }
    void ExitHook(int code) override { failure = "the program exited with " + std::to_string(code); }

    bool UpdateAppStep(bool* updated = nullptr) override
    {
        const int draws = mRedrawCount;
        const bool running = ProgramApp::UpdateAppStep(updated);
        // Only right after a frame was drawn and shown is the window the
        // picture of the update count; a moment is taken only from a frame
        // one update after the last (a loop catching up draws otherwise).
        if (mRedrawCount != draws && !mShutDown) {
            mSteady = GetUpdateCount() == mLastDrawnUpdate + 1;
            mLastDrawnUpdate = GetUpdateCount();
            Drive();
        }
        return running;
    }

private:
    enum Stage { kName, kTyped, kMenu, kBoard, kExit, kMap, kDone };

    ::Window XWindow()
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_Window* sdl = static_cast<Plat::SdlHost*>(GetHost())->GetSdlWindow(mMainWindow);
        if (sdl == nullptr || !SDL_GetWindowWMInfo(sdl, &info))
            return 0;
        return info.info.x11.window;
    }

    // A design point of the frame as a root-window point.
    void MovePointer(int x, int y)
    {
        ::Display* dpy = mX.Dpy();
        int rx = 0, ry = 0;
        ::Window child = 0;
        XTranslateCoordinates(dpy, XWindow(), DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
        const Plat::DrawRect d = Display()->Presenter()->LastDestination();
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx + d.left + x, ry + d.top + y, CurrentTime);
        XFlush(dpy);
    }
    void Click(const Widget& w) { ClickAt(w.x + w.width / 2, w.y + w.height / 2); }
    // As a hand clicks: the pointer rests on the spot a few frames, the
    // button goes down, and up a few frames later.
    void ClickAt(int x, int y)
    {
        MovePointer(x, y);
        mButtonPhase = 1;
        mWait = 3;
    }
    void Button(bool down)
    {
        XTestFakeButtonEvent(mX.Dpy(), 1, down ? True : False, CurrentTime);
        XFlush(mX.Dpy());
    }
    void Key(KeySym sym)
    {
        const KeyCode code = XKeysymToKeycode(mX.Dpy(), sym);
        XTestFakeKeyEvent(mX.Dpy(), code, True, CurrentTime);
        XTestFakeKeyEvent(mX.Dpy(), code, False, CurrentTime);
        XFlush(mX.Dpy());
        mWait = 20;
    }

    Frame ReadWindow(int width, int height)
    {
        ::Display* dpy = mX.Dpy();
        XSync(dpy, False);
        XImage* image = XGetImage(dpy, XWindow(), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        Frame out;
        if (image == nullptr)
            return out;
        out.resize(size_t(width) * size_t(height));
        auto channel = [](unsigned long p, unsigned long mask) {
            if (mask == 0)
                return 0u;
            const int shift = __builtin_ctzl(mask);
            const int bits = __builtin_popcountl(mask);
            const unsigned v = unsigned((p & mask) >> shift);
            return bits >= 8 ? v >> (bits - 8) : (v << (8 - bits)) | (v >> (2 * bits - 8 > 0 ? 2 * bits - 8 : 0));
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                out[size_t(y) * width + x] = 0xFF000000u | channel(p, image->red_mask) << 16 |
                                             channel(p, image->green_mask) << 8 | channel(p, image->blue_mask);
            }
        XDestroyImage(image);
        return out;
    }

    // Reads the window back the first time a stage asks; true then. Input
    // waits for the next pass: whatever comes between a frame and the next
    // update belongs to that frame's update in the demo, and would show in
    // its played frame.
    bool Has(const std::string& name) const
    {
        for (const Moment& m : moments)
            if (m.name == name)
                return true;
        return false;
    }
    bool CaptureOnce(const std::string& name)
    {
        if (Has(name))
            return false;
        if (!mSteady) {
            // Not yet: the next steady frame. A loop whose frames take
            // longer than an update (3D under the sanitizers) would catch
            // up before every frame; it is held to one update before the
            // next one.
            ResetFrameTimer();
            return true;
        }
        moments.push_back({name, GetUpdateCount(), ReadWindow(kFrameWidth, kFrameHeight)});
        return true;
    }

    // The window made smaller and larger than the frame, as a window manager
    // may: the next present fits the whole frame into it.
    void CaptureResized()
    {
        ::Display* dpy = mX.Dpy();
        int left = 0, top = 0;
        ::Window child = 0;
        XTranslateCoordinates(dpy, XWindow(), DefaultRootWindow(dpy), 0, 0, &left, &top, &child);
        for (auto [w, h] : {std::pair{800, 600}, std::pair{kDesktopWidth, kDesktopHeight}}) {
            // Read back only what lies on the screen: the window goes to
            // the corner.
            XMoveResizeWindow(dpy, XWindow(), 0, 0, unsigned(w), unsigned(h));
            XSync(dpy, False);
            SDL_PumpEvents();
            Display()->Flush();
            Moment m{"window " + std::to_string(w) + "x" + std::to_string(h), GetUpdateCount(), ReadWindow(w, h), w,
                     h, true};
            moments.push_back(std::move(m));
        }
        XMoveResizeWindow(dpy, XWindow(), left, top, kFrameWidth, kFrameHeight);
        XSync(dpy, False);
        SDL_PumpEvents();
        Display()->Flush();
    }

    bool Settled() { return mLoadScreen == nullptr && GetLoadingProgress() == 1.0; }
    bool OnTop(const Widget* w) const
    {
        return w != nullptr && w->parent == static_cast<const WidgetContainer*>(mWidgetManager);
    }

    void Drive()
    {
        if (!Display() || !Display()->Presenter())
            return;
        if (mWait > 0) {
            --mWait;
            return;
        }
        if (mButtonPhase != 0) {
            Button(mButtonPhase == 1);
            mButtonPhase = mButtonPhase == 1 ? 2 : 0;
            mWait = mButtonPhase == 2 ? 3 : 20;
            return;
        }
        if (mStage == kBoard && GetBoard() == nullptr && !OnTop(mMainMenuScreen)) {
            // The tutorial's story first: its skip button, top right.
            ClickAt(975, 29);
            return;
        }
        if (!Settled())
            return;
        switch (mStage) {
        case kName: {
            auto* create = dynamic_cast<GameDialog*>(FindDialog(DialogIdCreateUser));
            if (create == nullptr || !create->IsFullyOpen())
                return;
            if (CaptureOnce("name question"))
                return;
            // The suggested name is selected: typing replaces it.
            for (KeySym k : {XK_m, XK_a, XK_r, XK_a})
                Key(k);
            mStage = kTyped;
            return;
        }
        case kTyped:
            Key(XK_Return);
            mStage = kMenu;
            return;
        case kMenu:
            if (!OnTop(mMainMenuScreen) || FindDialog(DialogIdCreateUser) != nullptr ||
                CMainMenuScreen::IsSplashPending())
                return;
            if (mMainMenuScreen->GetFadeAlpha() < 255) {
                // A menu left alone fades; a pointer move wakes it.
                mNudge = !mNudge;
                MovePointer(mNudge ? 1000 : 990, 700);
                mWait = 5;
                return;
            }
            if (!Has("main menu")) {
                threeDAtMenu = Is3DOn();
                if (CaptureOnce("main menu") && Has("main menu") && !mMenuOnly)
                    CaptureResized();
                return;
            }
            if (mMenuOnly) {
                mStage = kDone;
                mEndAt = GetUpdateCount() + 20;
                return;
            }
            // A new profile's Play starts the tutorial (after its story).
            Click(*mMainMenuScreen->GetButton(CMainMenuScreen::kLevelMap));
            mStage = kBoard;
            return;
        case kMap: {
            auto* map = dynamic_cast<CSelectLevelScreen*>(mSelectLevelScreen);
            if (!OnTop(mSelectLevelScreen) || map == nullptr || map->FadeAlpha() < 255 || FindDialog(DialogIdExit))
                return;
            if (CaptureOnce("level map"))
                return;
            // The demo goes on a little past the last moment, so that its
            // playback draws that update too.
            mStage = kDone;
            mEndAt = GetUpdateCount() + 20;
            return;
        }
        case kBoard: {
            CBaseBoard* board = GetBoard();
            if (board == nullptr || !OnTop(board) || board->GetCellManager() == nullptr)
                return;
            if (board->GetCellManager()->AllCellsAtRest())
                return;
            if (CaptureOnce("tutorial level, cells falling"))
                return;
            Key(XK_Escape);
            mStage = kExit;
            return;
        }
        case kExit: {
            auto* exit = dynamic_cast<GameDialog*>(FindDialog(DialogIdExit));
            if (exit == nullptr) {
                // A help bubble took the key: ask again.
                Key(XK_Escape);
                return;
            }
            if (!exit->IsFullyOpen() || exit->OkButton() == nullptr)
                return;
            Click(*exit->OkButton());
            mStage = kMap;
            return;
        }
        case kDone:
            if (GetUpdateCount() >= mEndAt) {
                finished = true;
                Shutdown();
            }
            return;
        }
    }

    XServer& mX;
    bool mMenuOnly;
    Stage mStage;
    int mWait = 0;
    int mButtonPhase = 0;   // 1: the button goes down next, 2: up next
    bool mNudge = false;
    int mEndAt = 0;
    int mLastDrawnUpdate = 0;
    bool mSteady = false;
};

// The game test application with the program's display settings (its 3D
// capability test included, whose reads the demo holds), so that frames are
// drawn as the program draws them.
class HeadlessFrameApp : public VornTest::GameTestApp {
public:
    void InvalidateAllForTest() { WidgetsInvalidateAll(); }

protected:
    std::unique_ptr<AppDisplay> CreateDisplay() override
    {
        return std::make_unique<DDAppDisplay>(this, *GetHost(), ProgramDisplaySettings());
    }
};

// Frames of a played demo at chosen update counts, as the headless path
// draws them (the presenter keeps what each present shows).
class CapturingPresenter : public Plat::MemoryPresenter {
public:
    explicit CapturingPresenter(const GameApp*& app) : mApp(app) {}
    std::map<int, Frame> wanted;   // update count -> frame (empty until drawn)

    using MemoryPresenter::Present;
    void Present(const Plat::FrameView& frame, std::span<const Plat::DrawRect> areas) override
    {
        if (mApp == nullptr) {
            MemoryPresenter::Present(frame, areas);
            return;
        }
        // A frame that changed nothing is not presented: the picture shown
        // at an update passed since the last present is the one still shown.
        const int now = mApp->GetUpdateCount();
        ShownUntil(now - 1);
        MemoryPresenter::Present(frame, areas);
        ShownUntil(now);
    }
    // The picture shown now stands for every wanted update up to `update`
    // that has none yet.
    void ShownUntil(int update)
    {
        for (auto it = wanted.begin(); it != wanted.end() && it->first <= update; ++it)
            if (it->second.empty())
                it->second = MemoryPresenter::Pixels();
    }

private:
    const GameApp*& mApp;
};

// A run of the program on the SDL host, recording a demo; its moments. With
// threeDByHand, "Is3D" is set before the start, as a player sets it.
struct LiveRun {
    std::vector<Moment> moments;
    bool threeDAtMenu = false;
};
LiveRun RunLive(XServer& x, const std::string& demo, bool menuOnly, bool threeDByHand)
{
    LiveRun out;
    VornTest::InFolder in(VornTest::GeneratedData());
    const std::string demoOption = "-demofile=" + demo;
    const char* argv[] = {"tessmere", "-record", demoOption.c_str()};
    Plat::SetCommandLine(3, argv);
    std::string error;
    std::unique_ptr<Plat::SdlHost> host = Plat::SdlHost::Create(&error);
    EXPECT_NE(host, nullptr) << error;
    if (host) {
        PakInterface archives;
        RealRunApp app(*host, x, menuOnly);
        if (threeDByHand) {
            EXPECT_TRUE(app.WriteRegistryBool("Is3D", true));
        }
        app.Init();
        const bool inTime = VornTest::RunToEnd(app, 90);
        EXPECT_TRUE(inTime && app.finished) << "the run stopped before its last moment";
        EXPECT_EQ(app.failure, "");
        out.moments = std::move(app.moments);
        out.threeDAtMenu = app.threeDAtMenu;
    }
    host.reset();
    const char* none[] = {"tessmere"};
    Plat::SetCommandLine(1, none);
    return out;
}

// The recorded run played headless; the frames at the moments' updates.
// userData: the user data folder the live run started with (its profiles),
// copied in first; empty for a first start. paintEveryUpdate: as the live
// run paints; otherwise only around the moments, each frame painted whole
// (3D frames are slow under the sanitizers). threeD: whether the playback
// drew in 3D.
std::map<int, Frame> PlayHeadless(const std::string& demo, const std::vector<Moment>& moments,
                                  const std::string& userData, bool paintEveryUpdate, bool& threeD)
{
    const GameApp* played = nullptr;
    auto presenter = std::make_shared<CapturingPresenter>(played);
    for (const Moment& m : moments)
        presenter->wanted[m.update];
    VornTest::GameFixture f(VornTest::GeneratedData(), kDesktopWidth, kDesktopHeight);
    if (!userData.empty())
        std::filesystem::copy(userData, f.home.Sub("data"), std::filesystem::copy_options::recursive);
    Plat::DrawDriverSetup setup = Plat::DrawDriver::DefaultSetup({kDesktopWidth, kDesktopHeight, 32, 60});
    setup.presenter = presenter;
    setup.waitForVerticalBlank = false;
    auto previous = Plat::SetDrawDriver(std::make_shared<Plat::DrawDriver>(setup));
    auto owned = std::make_unique<HeadlessFrameApp>();
    HeadlessFrameApp* app = owned.get();
    f.app = std::move(owned);
    app->SetHost(f.host.get());
    app->SetSettingsPath(f.home.Sub("settings.ini"));
    app->play = true;
    app->demoFile = demo;
    played = app;
    // Every update is painted, as the live run paints it: a frame keeps
    // what earlier frames left where nothing draws (the black a fade left
    // under the tutorial board while it comes in), so a playback that
    // painted around the moments only would show the main menu of an
    // older moment there. Around each moment the frame is painted whole.
    f.app->onUpdate = [&] {
        const int now = app->GetUpdateCount();
        bool near = false;
        for (const Moment& m : moments)
            near = near || (now >= m.update - 2 && now <= m.update);
        app->paintFrames = paintEveryUpdate || near;
        if (near)
            app->InvalidateAllForTest();
        if (now > moments.back().update + 2)
            app->Shutdown();
    };
    f.app->Init();
    f.Run(120);
    presenter->ShownUntil(app->GetUpdateCount());
    threeD = app->Is3DOn();
    played = nullptr;
    std::string boxes;
    for (const std::string& box : f.BoxTexts())
        boxes += box + "\n";
    EXPECT_GT(app->GetUpdateCount(), moments.back().update) << "the played demo stopped early\n" << boxes;
    f.app->WaitForLoadingThread();
    f.app.reset();
    Plat::SetDrawDriver(previous);
    return presenter->wanted;
}

void CompareMoments(const std::vector<Moment>& moments, std::map<int, Frame>& headlessFrames)
{
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name + " at update " + std::to_string(m.update));
        const Frame& headless = headlessFrames[m.update];
        ASSERT_EQ(headless.size(), size_t(kFrameWidth) * kFrameHeight) << "no headless frame at that update";
        const Frame expected = m.resized ? FittedFrame(headless, m.width, m.height) : headless;
        const Difference d = Compare(m.shown, expected);
        EXPECT_LE(d.meanChannel, 1.0);
        EXPECT_LE(d.farShare, 0.005);
    }
}

TEST(RealScreenTest, WindowShowsTheHeadlessFrameAtEachMomentAndFitsAnyWindowSize)
{
    if (std::getenv("VORN_REAL_SCREEN") == nullptr)
        GTEST_SKIP() << "set VORN_REAL_SCREEN=1 (its own ctest entry) to start an X server";
    XServer x;
    ASSERT_TRUE(x.Start(kDesktopWidth, kDesktopHeight)) << "Xvfb could not be started";
    setenv("DISPLAY", x.Name().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_VIDEODRIVER");

    VornTest::TempHome home;
    {
        SCOPED_TRACE("first start");
        const std::string demo = home.Sub("real.dmo");
        const LiveRun live = RunLive(x, demo, false, false);
        ASSERT_EQ(live.moments.size(), 6u);
        EXPECT_FALSE(live.threeDAtMenu);
        bool threeD = true;
        std::map<int, Frame> headless = PlayHeadless(demo, live.moments, "", true, threeD);
        EXPECT_FALSE(threeD);
        CompareMoments(live.moments, headless);
    }
    {
        // The first start left its profile and the 3D test's verdict; the
        // playback starts from the same profiles.
        SCOPED_TRACE("a second start in 3D");
        const std::string demo = home.Sub("real3d.dmo");
        const std::string userData = home.Sub("data-before-3d");
        std::filesystem::copy(home.Sub("data"), userData, std::filesystem::copy_options::recursive);
        const LiveRun live = RunLive(x, demo, true, true);
        ASSERT_EQ(live.moments.size(), 1u);
        EXPECT_TRUE(live.threeDAtMenu);
        bool threeD = false;
        std::map<int, Frame> headless = PlayHeadless(demo, live.moments, userData, false, threeD);
        EXPECT_TRUE(threeD);
        CompareMoments(live.moments, headless);
    }
}

}  // namespace
