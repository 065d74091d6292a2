#pragma once
// What the surface drawing routines know of the surface they draw into: its
// locked bits, the channel masks of the lock, the display's bit counts and
// shifts, and whether the display's masks run blue < green < red. The
// routines are chosen once per draw from the layout this describes.
#include <cstdint>

namespace Vorn {

class NativeDisplay;
namespace Plat {
struct SurfaceDesc;
}

struct SurfaceFormat {
    int bitsPerPixel = 0;         // 16 or 32; anything else draws nothing
    std::uint32_t mask[3] = {};   // red, green, blue masks of the lock
    int shift[3] = {};            // the display's, per channel
    int bits[3] = {};
    bool rgbOrder = false;        // the display's blue < green < red

    // The channel's largest value, 2^bits - 1 (what the clamp tables saturate at).
    std::uint32_t Max(int c) const { return bits[c] <= 0 ? 0u : bits[c] >= 32 ? ~0u : (1u << bits[c]) - 1u; }
};

// The locked pixels of a surface and their layout.
struct SurfaceTarget {
    std::uint8_t* bits = nullptr;   // first pixel of row 0
    int pitch = 0;                  // bytes from row to row
    int width = 0;
    int height = 0;
    SurfaceFormat format;
};

// The layouts that have routines of their own; every other one takes the
// general routines, which read the masks, shifts and bit counts as they come.
enum class SurfaceLayout {
    Any16,
    Any32,
    Rgb565,     // 0xF800 0x07E0 0x001F
    Bgr565,     // 0x001F 0x07E0 0xF800
    Rgb555,     // 0x7C00 0x03E0 0x001F
    Xrgb8888,   // 0xFF0000 0xFF00 0xFF
    Xbgr8888,   // 0xFF 0xFF00 0xFF0000
    Count
};

// The layout class of a format. A named layout needs the display's shifts
// and bit counts to agree with the lock's masks, and its own channel order.
SurfaceLayout ClassifySurface(const SurfaceFormat& format);

// The format of a locked surface drawn with the display's format.
SurfaceFormat MakeSurfaceFormat(const NativeDisplay& display, const Plat::SurfaceDesc& lock, bool rgbOrder);

}  // namespace Vorn
