#pragma once
// Shared set-up of the display tests: a drawing driver with a memory
// presenter installed as the process driver, a window whose client area the
// driver and the display agree on, and a display over both.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "platform/Clock.h"
#include "platform/DrawDevice.h"
#include "display/DisplayWindow.h"

namespace DisplayTest {

using namespace Vorn;
using namespace Vorn::Plat;

struct ClockSwap {
    explicit ClockSwap(Clock* c) : old(SetClock(c)) {}
    ~ClockSwap() { SetClock(old); }
    Clock* old;
};

// One window with its client area at a fixed place on the screen.
struct FakeWindow : DisplayWindow {
    uint32_t id = 7;
    int x = 100;
    int y = 50;
    int width = 64;
    int height = 48;
    Point ClientOrigin(uint32_t) override { return Point(x, y); }
    bool PlaceClient(uint32_t w, int nx, int ny, int nw, int nh) override
    {
        if (w != id)
            return false;
        x = nx;
        y = ny;
        width = nw;
        height = nh;
        return true;
    }
    Point DesktopSize() override { return Point(1024, 768); }
};

struct DisplayFixture : ::testing::Test {
    FakeClock clock;
    ClockSwap clockSwap{&clock};
    std::shared_ptr<MemoryPresenter> presenter = std::make_shared<MemoryPresenter>();
    std::shared_ptr<DrawDriver> driver;
    std::shared_ptr<DrawDriver> previousDriver;
    FakeWindow window;
    std::unique_ptr<DDInterface> display;

    void MakeDriver(DrawDriverSetup setup)
    {
        setup.presenter = presenter;
        FakeWindow* w = &window;
        setup.windowClientRect = [w](DrawWindowId id, DrawRect& r) {
            if (id != w->id)
                return false;
            r = DrawRect{w->x, w->y, w->x + w->width, w->y + w->height};
            return true;
        };
        driver = std::make_shared<DrawDriver>(std::move(setup));
        std::shared_ptr<DrawDriver> old = SetDrawDriver(driver);
        if (!previousDriver)
            previousDriver = old;
    }

    // A new driver and a display (serving the given application, or none);
    // the window is sized to the draw buffer.
    void MakeDisplay(DrawDriverSetup setup, DisplaySettings settings, ImageServices* app = nullptr)
    {
        display.reset();
        window.width = settings.width;
        window.height = settings.height;
        MakeDriver(std::move(setup));
        display = std::make_unique<DDInterface>(app, &window, settings);
    }

    static DisplaySettings Small(int w = 64, int h = 48, int depth = 32)
    {
        DisplaySettings s;
        s.width = w;
        s.height = h;
        s.colorDepth = depth;
        return s;
    }

    // A desktop of the given mode; full screen may also use 64 x 48.
    static DrawDriverSetup Desktop(int w = 1024, int h = 768, int bits = 32,
                                   PixelFormat format16 = PixelFormat::Rgb565(),
                                   PixelFormat format32 = PixelFormat::Xrgb8888())
    {
        DrawDriverSetup s = DrawDriver::DefaultSetup(Plat::DisplayMode{w, h, bits, 60});
        s.format16 = format16;
        s.format32 = format32;
        s.modes.push_back(Plat::DisplayMode{64, 48, 16, 0});
        s.modes.push_back(Plat::DisplayMode{64, 48, 32, 0});
        return s;
    }

    void TearDown() override
    {
        display.reset();
        if (previousDriver)
            SetDrawDriver(previousDriver);
    }
};

}  // namespace DisplayTest
