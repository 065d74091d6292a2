// Reading the screen's surface back (the screenshot): the surface is read
// as it is, locked read-only, not through the screen's image (which refuses
// locks while the 3D renderer draws into its surface).
#include "display/DDImage.h"
#include "display/DDInterface.h"

namespace Vorn {

bool DDInterface::ReadScreenSurface(std::vector<std::uint32_t>& pixels, int& width, int& height)
{
    ScopedSectionLock lock(mLock);
    pixels.clear();
    width = height = 0;
    if (!mScreenImage || !mScreenImage->mSurface)
        return false;
    Plat::Surface& surface = *mScreenImage->mSurface;
    Plat::SurfaceDesc desc;
    if (surface.Lock(nullptr, desc, Plat::DDLOCK_WAIT | Plat::DDLOCK_READONLY) != Plat::DD_OK)
        return false;
    if (desc.width > 0 && desc.height > 0) {
        pixels.assign(static_cast<std::size_t>(desc.width) * static_cast<std::size_t>(desc.height), 0);
        if (DDImage::ReadLockedPixels(*this, desc, desc.width, desc.height, pixels.data(), nullptr)) {
            width = desc.width;
            height = desc.height;
        } else {
            pixels.clear();
        }
    }
    surface.Unlock(nullptr);
    return !pixels.empty();
}

}  // namespace Vorn
