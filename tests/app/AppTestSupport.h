#pragma once
// A headless application for tests: a HeadlessHost on a fake clock, the
// settings in a temporary home, no change of the working folder, and hooks
// that let a test act from inside the loop.
#include "app/VornAppBase.h"
#include "platform/Clock.h"
#include "platform/HeadlessHost.h"
#include "tests/support/TempHome.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace VornTest {

class TestApp : public Vorn::VornAppBase {
public:
    std::function<void()> onUpdate;         // after each update
    std::function<void()> onLoading;        // the loading thread's body
    std::function<void()> onLoadingDone;    // in the completion, on the main thread
    std::function<void()> onPostMainLoop;
    std::function<bool()> allowClose;
    std::vector<int> debugKeys;             // keys seen by DebugKeyDown
    std::vector<int> immediateKeys;
    std::vector<std::pair<bool, bool>> immediateMods;  // ctrl, alt
    int gotFocus = 0;
    int lostFocus = 0;
    int loadingCompleted = 0;
    unsigned long postMainLoopThread = 0;

    bool ChangeDirHook(const std::string&) override { return true; }
    void UpdateFrames() override
    {
        VornAppBase::UpdateFrames();
        if (onUpdate)
            onUpdate();
    }
    void LoadingThreadProc() override
    {
        if (onLoading)
            onLoading();
    }
    void LoadingThreadCompleted() override
    {
        ++loadingCompleted;
        if (onLoadingDone)
            onLoadingDone();
    }
    void PostMainLoopHook() override
    {
        postMainLoopThread = Vorn::Plat::CurrentThreadId();
        if (onPostMainLoop)
            onPostMainLoop();
    }
    bool AllowClose() override { return allowClose ? allowClose() : true; }
    bool DebugKeyDown(int key) override
    {
        debugKeys.push_back(key);
        return true;
    }
    bool ImmediateKeyDown(int key, bool ctrl, bool alt) override
    {
        immediateKeys.push_back(key);
        immediateMods.emplace_back(ctrl, alt);
        return false;
    }
    void GotFocus() override { ++gotFocus; }
    void LostFocus() override { ++lostFocus; }

    Vorn::MemoryDisplay* Display() const { return static_cast<Vorn::MemoryDisplay*>(mDisplay.get()); }
};

// A test application that records or plays a demo, as the command line
// would have it ask (read after the settings, where the options take effect).
class DemoOptionsApp : public TestApp {
public:
    bool record = false;
    bool play = false;
    std::string demoFile;

    void ReadCommandLine() override
    {
        mCommandLineRead = true;
        mRecordingDemo = record;
        mPlayingDemo = play;
        if (!demoFile.empty())
            mDemoFileName = demoFile;
    }
};

// The test application (TestApp, or a test's own kind of it) on a headless
// host and a fake clock. The clock goes back to the system clock and the app
// is deleted before the host goes.
template <class App = TestApp>
class AppFixture {
public:
    AppFixture()
    {
        clock.AdvanceMs(1000);  // a tick count of 0 would read as "not started"
        previous = Vorn::Plat::SetClock(&clock);
        host = std::make_unique<Vorn::Plat::HeadlessHost>(clock);
        app = std::make_unique<App>();
        app->SetHost(host.get());
        app->mCompanyName = "Orlavent";
        app->mProductName = "Tessmere";
        app->mRegKey = "Orlavent\\Tessmere";
        app->SetSettingsPath(home.Sub("settings.ini"));
    }
    ~AppFixture()
    {
        app.reset();
        host.reset();
        Vorn::Plat::SetClock(previous);
    }
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    double NowMs() const { return clock.NowMs(); }

    TempHome home;
    Vorn::Plat::FakeClock clock;
    Vorn::Plat::Clock* previous = nullptr;
    std::unique_ptr<Vorn::Plat::HeadlessHost> host;
    std::unique_ptr<App> app;
};

using HeadlessAppFixture = AppFixture<>;

// RestoreAndExit ends in ExitHook: an ExitingTestApp throws from there, so
// the test lives on and sees the exit code.
struct ExitRequested {
    int code;
};

class ExitingTestApp : public TestApp {
public:
    void ExitHook(int code) override { throw ExitRequested{code}; }
};

// Runs the application's Start to its end, with a watchdog that asks it to
// shut down after the given time; false when the watchdog had to.
inline bool RunToEnd(Vorn::VornAppBase& app, int watchdogSeconds = 20)
{
    std::atomic<bool> done{false};
    std::atomic<bool> fired{false};
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(watchdogSeconds);
        while (!done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!done) {
            fired = true;
            app.Shutdown();
        }
    });
    try {
        app.Start();
    } catch (...) {
        done = true;
        watchdog.join();
        throw;
    }
    done = true;
    watchdog.join();
    return !fired;
}

// Keeps the process's working folder in folder (made when missing) for the
// life of the object.
class InFolder {
public:
    explicit InFolder(const std::string& folder) : mOld(std::filesystem::current_path())
    {
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(mOld); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path mOld;
};

}  // namespace VornTest
