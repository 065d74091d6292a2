/*
 * Keeps what a surface's Blts are clipped to, either a window id or a list of surface rectangles,
 * under the driver's shared mutex; the setters first pass the driver's Enter check, and Resolve
 * turns the stored state into rectangles.
 */
#include "platform/Clipper.h"

#include "platform/DrawDeviceState.h"

namespace Vorn::Plat {

DDResult Clipper::SetHWnd(uint32_t flags, DrawWindowId window)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::ClipperSetHWnd); r != DD_OK)
        return r;
    if (flags != 0)
        return DDERR_INVALIDPARAMS;
    mWindow = window;
    // Setting a window drops the list, and SetClipList refuses while one is set, so a window and a
    // list are never both in force.
    if (window)
        mRects.clear();
    return DD_OK;
}

DDResult Clipper::GetHWnd(DrawWindowId& window) const
{
    std::lock_guard lock(mDriver->mutex);
    window = mWindow;
    return DD_OK;
}

DDResult Clipper::SetClipList(const std::vector<DrawRect>& rects, uint32_t flags)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::ClipperSetClipList); r != DD_OK)
        return r;
    if (flags != 0)
        return DDERR_INVALIDPARAMS;
    if (mWindow)
        return DDERR_CLIPPERISUSINGHWND;
    // Every rectangle is checked before the old list is touched, so a refused call leaves it as it
    // was.
    for (const DrawRect& rect : rects)
        if (rect.right < rect.left || rect.bottom < rect.top)
            return DDERR_INVALIDRECT;
    mRects.clear();
    // A list holding only empty rectangles stores nothing, so GetClipList then answers
    // DDERR_NOCLIPLIST.
    for (const DrawRect& rect : rects)
        if (!rect.IsEmpty())
            mRects.push_back(rect);
    return DD_OK;
}

DDResult Clipper::GetClipList(std::vector<DrawRect>& rects) const
{
    std::lock_guard lock(mDriver->mutex);
    bool unrestricted = false;
    if (!Resolve(rects, unrestricted))
        return DDERR_NOCLIPLIST;
    if (unrestricted)
        rects.assign(1, DrawRect{0, 0, mDriver->mode.width, mDriver->mode.height});
    return DD_OK;
}

bool Clipper::Resolve(std::vector<DrawRect>& rects, bool& unrestricted) const
{
    std::lock_guard lock(mDriver->mutex);
    rects.clear();
    unrestricted = false;
    if (mWindow) {
        DrawRect client;
        // With no lookup, or a failing one, the window clipper is unrestricted but still reports
        // true.
        if (mDriver->setup.windowClientRect && mDriver->setup.windowClientRect(mWindow, client))
            rects.push_back(client);
        else
            unrestricted = true;
        return true;
    }
    rects = mRects;
    return !rects.empty();
}

}  // namespace Vorn::Plat
