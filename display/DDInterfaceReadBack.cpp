// Reading the screen's surface back (the screenshot): the screen's own image
// refuses locks while the 3D renderer draws into its surface, so an image of
// its own adopts the surface and reads it.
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
    // The reader would count as the 3D screen too while the display names
    // that surface as its draw surface: the name is set aside meanwhile.
    std::shared_ptr<Plat::Surface> drawSurface = std::move(mDrawSurface);
    {
        DDImage reader(this);
        if (reader.SetSurface(mScreenImage->mSurface) == Plat::DD_OK) {
            if (const std::uint32_t* bits = reader.GetPixels()) {
                width = reader.GetWidth();
                height = reader.GetHeight();
                pixels.assign(bits, bits + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            }
        }
    }
    mDrawSurface = std::move(drawSurface);
    return !pixels.empty();
}

}  // namespace Vorn
