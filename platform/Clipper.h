#pragma once
// Restricts Blts into a surface: either to a window's client area on the
// screen, or to a list of rectangles in surface coordinates.
#include "platform/DrawResult.h"
#include "platform/DrawTypes.h"

#include <memory>
#include <vector>

namespace Vorn::Plat {

struct DrawDriverState;

class Clipper {
public:
    // A window clipper clips to that window's client area (as the driver's
    // window lookup reports it); window 0 clears it.
    DDResult SetHWnd(uint32_t flags, DrawWindowId window);
    DDResult GetHWnd(DrawWindowId& window) const;
    // Rectangles in surface coordinates; an empty list clears it. Refused
    // (DDERR_CLIPPERISUSINGHWND) while a window is set.
    DDResult SetClipList(const std::vector<DrawRect>& rects, uint32_t flags = 0);
    // The rectangles in force: the window's client area or the list.
    // DDERR_NOCLIPLIST when there is neither.
    DDResult GetClipList(std::vector<DrawRect>& rects) const;

    // How a Blt is clipped (driver lock held): false when the clipper has
    // nothing to clip to; unrestricted when a window's area is unknown.
    bool Resolve(std::vector<DrawRect>& rects, bool& unrestricted) const;

private:
    friend class DrawDevice;
    friend class Surface;
    explicit Clipper(std::shared_ptr<DrawDriverState> driver) : mDriver(std::move(driver)) {}

    std::shared_ptr<DrawDriverState> mDriver;
    DrawWindowId mWindow = 0;
    std::vector<DrawRect> mRects;
};

}  // namespace Vorn::Plat
