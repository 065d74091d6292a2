/*
 * Sorts a surface format into one of the named layouts, or the general 16- or 32-bit class, and
 * builds a format from a locked surface. A named layout needs an exact mask match at its depth,
 * the display's shifts and bit counts to agree with those masks, and a matching channel order.
 * MakeSurfaceFormat only copies fields; ClassifySurface is where they are checked against each
 * other.
 */
#include "display/SurfaceFormat.h"

#include <bit>

#include "graphics/NativeDisplay.h"
#include "platform/DrawTypes.h"

namespace Vorn {

namespace {

struct Named {
    SurfaceLayout layout;
    int bpp;
    std::uint32_t r, g, b;
};

constexpr Named kNamed[] = {
    {SurfaceLayout::Rgb565, 16, 0xF800, 0x07E0, 0x001F},     {SurfaceLayout::Bgr565, 16, 0x001F, 0x07E0, 0xF800},
    {SurfaceLayout::Rgb555, 16, 0x7C00, 0x03E0, 0x001F},     {SurfaceLayout::Xrgb8888, 32, 0xFF0000, 0xFF00, 0xFF},
    {SurfaceLayout::Xbgr8888, 32, 0xFF, 0xFF00, 0xFF0000},
};

}  // namespace

SurfaceLayout ClassifySurface(const SurfaceFormat& f)
{
    for (const Named& n : kNamed) {
        const std::uint32_t m[3] = {n.r, n.g, n.b};
        if (f.bitsPerPixel != n.bpp || f.mask[0] != n.r || f.mask[1] != n.g || f.mask[2] != n.b)
            continue;
        // The order flag must equal whether the named masks run blue < green < red, which holds
        // for Rgb565, for example.
        bool agrees = f.rgbOrder == (n.b < n.g && n.g < n.r);
        for (int c = 0; c < 3; ++c)
            agrees = agrees && f.shift[c] == std::countr_zero(m[c]) && f.bits[c] == std::popcount(m[c]);
        if (agrees)
            return n.layout;
    }
    // Any depth other than 16 falls to Any32.
    return f.bitsPerPixel == 16 ? SurfaceLayout::Any16 : SurfaceLayout::Any32;
}

SurfaceFormat MakeSurfaceFormat(const NativeDisplay& d, const Plat::SurfaceDesc& lock, bool rgbOrder)
{
    SurfaceFormat f;
    f.bitsPerPixel = lock.pixelFormat.bitsPerPixel;
    f.mask[0] = lock.pixelFormat.redMask;
    f.mask[1] = lock.pixelFormat.greenMask;
    f.mask[2] = lock.pixelFormat.blueMask;
    f.shift[0] = d.redShift;
    f.shift[1] = d.greenShift;
    f.shift[2] = d.blueShift;
    f.bits[0] = d.redBits;
    f.bits[1] = d.greenBits;
    f.bits[2] = d.blueBits;
    f.rgbOrder = rgbOrder;
    return f;
}

}  // namespace Vorn
