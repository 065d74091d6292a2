#pragma once
// The test application on the headless host with the DirectDraw display over
// a memory presenter, for tests that need real frames and display set-ups.
#include "tests/app/AppTestSupport.h"

#include "display/DDAppDisplay.h"
#include "graphics/Graphics.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"
#include "platform/DrawDevice.h"
#include "platform/Presenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace VornTest {

// Set-up failures that would end the program are recorded instead; it can
// record or play a demo and run the 3D capability test.
class DisplayTestApp : public DemoOptionsApp {
public:
    std::vector<std::u16string> failures;
    bool test3D = false;

protected:
    std::unique_ptr<Vorn::AppDisplay> CreateDisplay() override
    {
        Vorn::DisplaySettings s;
        s.width = mWidth;
        s.height = mHeight;
        s.colorDepth = mColourDepth;
        s.waitForVSync = false;
        s.minVidMemoryMB = mMinVidMem;
        s.recVidMemoryMB = mRecommendedVidMem;
        s.test3D = test3D;
        return std::make_unique<Vorn::DDAppDisplay>(this, *GetHost(), s);
    }
    void DisplaySetUpFailed(const std::u16string& text) override { failures.push_back(text); }
};

// An 800x600 desktop; the application asks for width x height at 32 bits.
class DisplayAppFixture : public ::testing::Test {
protected:
    explicit DisplayAppFixture(int width = 640, int height = 480) : mAppWidth(width), mAppHeight(height)
    {
        clock.AdvanceMs(1000);  // a tick count of 0 would read as "not started"
        previousClock = Vorn::Plat::SetClock(&clock);
        host = std::make_unique<Vorn::Plat::HeadlessHost>(clock);
        const Vorn::Plat::DisplayMode desktop{800, 600, 32, 60};
        host->SetDesktop(desktop, Vorn::Plat::Rect{0, 0, 800, 600});
        Vorn::Plat::DrawDriverSetup setup = Vorn::Plat::DrawDriver::DefaultSetup(desktop);
        setup.presenter = presenter;
        setup.waitForVerticalBlank = false;
        driver = std::make_shared<Vorn::Plat::DrawDriver>(setup);
        previousDriver = Vorn::Plat::SetDrawDriver(driver);
        NewApp();
    }
    ~DisplayAppFixture() override
    {
        app.reset();
        Vorn::Plat::SetDrawDriver(previousDriver);
        host.reset();
        Vorn::Plat::SetClock(previousClock);
    }

    // A fresh application on the same host, driver and settings file.
    void NewApp()
    {
        app.reset();
        app = std::make_unique<DisplayTestApp>();
        app->SetHost(host.get());
        app->mRegKey = "Orlavent\\Tessmere";
        app->SetSettingsPath(home.Sub("settings.ini"));
        app->mWidth = mAppWidth;
        app->mHeight = mAppHeight;
        app->mColourDepth = 32;
        app->mStartLoadingAtStart = false;
        app->mLoadingHandled = true;
    }

    int mAppWidth;
    int mAppHeight;
    TempHome home;
    Vorn::Plat::FakeClock clock;
    Vorn::Plat::Clock* previousClock = nullptr;
    std::shared_ptr<Vorn::Plat::MemoryPresenter> presenter = std::make_shared<Vorn::Plat::MemoryPresenter>();
    std::shared_ptr<Vorn::Plat::DrawDriver> driver;
    std::shared_ptr<Vorn::Plat::DrawDriver> previousDriver;
    std::unique_ptr<Vorn::Plat::HeadlessHost> host;
    std::unique_ptr<DisplayTestApp> app;
};

// A widget that paints its whole area one colour (0x0AC81E).
class Backdrop : public Vorn::Widget {
public:
    static constexpr uint32_t kRgb = 0x0AC81E;
    void Paint(Vorn::Graphics& g) override
    {
        // An opaque fill into the 32-bit screen surface stores each channel
        // one lower: this shows as kRgb.
        g.SetColor(Vorn::Color(11, 201, 31));
        g.FillRect(0, 0, width, height);
    }
};

// A 320 x 240 application whose whole picture is a backdrop.
class BackdropDisplayTest : public DisplayAppFixture {
protected:
    BackdropDisplayTest() : DisplayAppFixture(320, 240)
    {
        backdrop.SetBounds(0, 0, 320, 240);
        app->mWidgetManager->AttachChild(&backdrop);
    }
    ~BackdropDisplayTest() override
    {
        if (app && app->mWidgetManager)
            app->mWidgetManager->DetachChild(&backdrop);
    }

    Backdrop backdrop;
};

}  // namespace VornTest
