/*
 * Gives the display its view of windows through a Plat::Host: HostDisplayWindow forwards client
 * origin, placement, client rectangle and desktop size to host calls and holds the host by
 * reference, so the host must outlive it.
 */
#include "display/DisplayWindow.h"

#include "platform/Host.h"

namespace Vorn {

DisplayWindow::~DisplayWindow() = default;

// The base class knows no window, so the rectangle is never filled.
bool DisplayWindow::ClientRectOnScreen(uint32_t, int&, int&, int&, int&)
{
    return false;
}

namespace {

class HostDisplayWindow : public DisplayWindow {
public:
    explicit HostDisplayWindow(Plat::Host& host) : mHost(host) {}
    Point ClientOrigin(uint32_t window) override
    {
        Plat::Point p = mHost.ClientToScreen(window, Plat::Point{0, 0});
        return Point(p.x, p.y);
    }
    bool PlaceClient(uint32_t window, int x, int y, int width, int height) override
    {
        // Moves first and resizes only when the move succeeded; either failure returns false.
        return mHost.MoveWindow(window, x, y) && mHost.ResizeWindow(window, width, height);
    }
    bool ClientRectOnScreen(uint32_t window, int& left, int& top, int& right, int& bottom) override
    {
        const Plat::WindowRecord* rec = mHost.GetWindowRecord(window);
        // An unknown window leaves the four outputs unchanged.
        if (rec == nullptr)
            return false;
        left = rec->x;
        top = rec->y;
        // Right and bottom are exclusive: a window at x 10 and 100 wide gives right 110.
        right = rec->x + rec->width;
        bottom = rec->y + rec->height;
        return true;
    }
    Point DesktopSize() override
    {
        Plat::DisplayMode m = mHost.GetDesktopMode();
        return Point(m.width, m.height);
    }

private:
    Plat::Host& mHost;
};

}  // namespace

std::unique_ptr<DisplayWindow> MakeHostDisplayWindow(Plat::Host& host)
{
    return std::make_unique<HostDisplayWindow>(host);
}

}  // namespace Vorn
