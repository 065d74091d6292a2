#pragma once
// A headless application for tests: a HeadlessHost on a fake clock, the
// settings in a temporary home, no change of the working folder, and hooks
// that let a test act from inside the loop.
#include "app/VornAppBase.h"
#include "platform/Clock.h"
#include "platform/HeadlessHost.h"
#include "tests/support/TempHome.h"

#include <functional>
#include <thread>
#include <vector>

namespace VornTest {

class TestApp : public Vorn::VornAppBase {
public:
    std::function<void()> onUpdate;         // after each update
    std::function<void()> onLoading;        // the loading thread's body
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
    void LoadingThreadCompleted() override { ++loadingCompleted; }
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

// The clock goes back to the system clock and the app is deleted before the
// host goes.
class HeadlessAppFixture {
public:
    HeadlessAppFixture()
    {
        clock.AdvanceMs(1000);  // a tick count of 0 would read as "not started"
        previous = Vorn::Plat::SetClock(&clock);
        host = std::make_unique<Vorn::Plat::HeadlessHost>(clock);
        app = std::make_unique<TestApp>();
        app->SetHost(host.get());
        app->mCompanyName = "Orlavent";
        app->mProductName = "Tessmere";
        app->mRegKey = "Orlavent\\Tessmere";
        app->SetSettingsPath(home.Sub("settings.ini"));
    }
    ~HeadlessAppFixture()
    {
        app.reset();
        host.reset();
        Vorn::Plat::SetClock(previous);
    }
    HeadlessAppFixture(const HeadlessAppFixture&) = delete;
    HeadlessAppFixture& operator=(const HeadlessAppFixture&) = delete;

    double NowMs() const { return clock.NowMs(); }

    TempHome home;
    Vorn::Plat::FakeClock clock;
    Vorn::Plat::Clock* previous = nullptr;
    std::unique_ptr<Vorn::Plat::HeadlessHost> host;
    std::unique_ptr<TestApp> app;
};

}  // namespace VornTest
