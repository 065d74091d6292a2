#pragma once
// What the display needs of the window host: where a window's client area
// lies on the screen, moving it, and the desktop size. Kept apart from the
// host itself so that tests can stand in for it.
#include <cstdint>
#include <memory>

#include "graphics/Point.h"

namespace Vorn {

namespace Plat {
class Host;
}

class DisplayWindow {
public:
    virtual ~DisplayWindow();
    // Screen position of the window's client-area origin.
    virtual Point ClientOrigin(uint32_t window) = 0;
    // Moves the client-area origin to (x, y) and gives the client area the
    // size width x height; false when the window is unknown.
    virtual bool PlaceClient(uint32_t window, int x, int y, int width, int height) = 0;
    // Desktop size in pixels; used when the drawing device cannot tell.
    virtual Point DesktopSize() = 0;
    // The client area in screen coordinates (right and bottom exclusive);
    // false when the window is unknown. The default knows no window.
    virtual bool ClientRectOnScreen(uint32_t window, int& left, int& top, int& right, int& bottom);
};

// Lets the process's drawing driver clip and present windowed frames to the
// windows' client areas as the given host reports them; null disconnects.
// The host must stay alive until it is disconnected.
void ConnectDrawDriver(DisplayWindow* host);

// The display's view of a host window; the host must outlive it.
std::unique_ptr<DisplayWindow> MakeHostDisplayWindow(Plat::Host& host);

}  // namespace Vorn
