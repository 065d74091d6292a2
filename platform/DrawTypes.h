#pragma once
// Vocabulary of the drawing layer: the flag words, rectangles, pixel formats
// and descriptions that the device, surfaces, clippers and palettes take.
// Flag values are DirectDraw's, so code written against it reads the same;
// only the flags the display uses are defined.
#include <cstdint>

#include "platform/DisplayMode.h"

namespace Vorn::Plat {

// The host's window id (0 is "no window").
using DrawWindowId = uint32_t;

// Surface description fields (which members of SurfaceDesc are valid).
inline constexpr uint32_t DDSD_CAPS = 0x1;
inline constexpr uint32_t DDSD_HEIGHT = 0x2;
inline constexpr uint32_t DDSD_WIDTH = 0x4;
inline constexpr uint32_t DDSD_PITCH = 0x8;
inline constexpr uint32_t DDSD_BACKBUFFERCOUNT = 0x20;
inline constexpr uint32_t DDSD_LPSURFACE = 0x800;
inline constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
inline constexpr uint32_t DDSD_CKSRCBLT = 0x10000;
inline constexpr uint32_t DDSD_REFRESHRATE = 0x40000;

// Surface capabilities.
inline constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4;
inline constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
inline constexpr uint32_t DDSCAPS_FLIP = 0x10;
inline constexpr uint32_t DDSCAPS_FRONTBUFFER = 0x20;
inline constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
inline constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
inline constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
inline constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
inline constexpr uint32_t DDSCAPS_3DDEVICE = 0x2000;
inline constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;
inline constexpr uint32_t DDSCAPS_VISIBLE = 0x8000;
// Second caps word: textures the 3D layer manages (kept in system memory here).
inline constexpr uint32_t DDSCAPS2_TEXTUREMANAGE = 0x10;
inline constexpr uint32_t DDSCAPS2_D3DTEXTUREMANAGE = 0x20000;

// Pixel format flags.
inline constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
inline constexpr uint32_t DDPF_PALETTEINDEXED8 = 0x20;
inline constexpr uint32_t DDPF_RGB = 0x40;

// Lock flags.
inline constexpr uint32_t DDLOCK_WAIT = 0x1;
inline constexpr uint32_t DDLOCK_READONLY = 0x10;
inline constexpr uint32_t DDLOCK_WRITEONLY = 0x20;
inline constexpr uint32_t DDLOCK_NOSYSLOCK = 0x800;

// Blt flags.
inline constexpr uint32_t DDBLT_ASYNC = 0x200;
inline constexpr uint32_t DDBLT_COLORFILL = 0x400;
inline constexpr uint32_t DDBLT_DDFX = 0x800;
inline constexpr uint32_t DDBLT_KEYSRC = 0x8000;
inline constexpr uint32_t DDBLT_KEYSRCOVERRIDE = 0x10000;
inline constexpr uint32_t DDBLT_WAIT = 0x1000000;
// BltFx effects: a stretch-quality hint, accepted and ignored.
inline constexpr uint32_t DDBLTFX_ARITHSTRETCHY = 0x1;

// BltFast flags.
inline constexpr uint32_t DDBLTFAST_NOCOLORKEY = 0x0;
inline constexpr uint32_t DDBLTFAST_SRCCOLORKEY = 0x1;
inline constexpr uint32_t DDBLTFAST_WAIT = 0x10;

// Flip flags.
inline constexpr uint32_t DDFLIP_WAIT = 0x1;

// Cooperative levels.
inline constexpr uint32_t DDSCL_FULLSCREEN = 0x1;
inline constexpr uint32_t DDSCL_NORMAL = 0x8;
inline constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;

// Colour key kinds.
inline constexpr uint32_t DDCKEY_SRCBLT = 0x8;

// Vertical blank waits.
inline constexpr uint32_t DDWAITVB_BLOCKBEGIN = 0x1;
inline constexpr uint32_t DDWAITVB_BLOCKBEGINEVENT = 0x2;
inline constexpr uint32_t DDWAITVB_BLOCKEND = 0x4;

// Palette capabilities.
inline constexpr uint32_t DDPCAPS_8BIT = 0x4;
inline constexpr uint32_t DDPCAPS_ALLOW256 = 0x40;
inline constexpr uint32_t DDPCAPS_ALPHA = 0x400;

// A rectangle in pixels; right and bottom are exclusive.
struct DrawRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    friend constexpr bool operator==(const DrawRect&, const DrawRect&) = default;
};

// Overlap of two rectangles; an empty result is all zero.
DrawRect IntersectRects(const DrawRect& a, const DrawRect& b);
// The smallest rectangle holding both; an empty one adds nothing.
DrawRect UnionRects(const DrawRect& a, const DrawRect& b);

// A colour key: pixel values in the surface's own format. Only exact keys
// (low) are matched; high is kept as given.
struct ColorKey {
    uint32_t low = 0;
    uint32_t high = 0;
    friend constexpr bool operator==(const ColorKey&, const ColorKey&) = default;
};

// A pixel layout: bits per pixel and channel masks. RGB layouts of 16, 24 or
// 32 bits with any contiguous, non-overlapping masks are accepted, and 8-bit
// palette indices.
struct PixelFormat {
    uint32_t flags = 0;   // DDPF_*
    int bitsPerPixel = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint32_t alphaMask = 0;

    friend constexpr bool operator==(const PixelFormat&, const PixelFormat&) = default;

    int BytesPerPixel() const { return bitsPerPixel / 8; }
    bool IsPalettized() const { return (flags & DDPF_PALETTEINDEXED8) != 0; }
    // True for the layouts the layer can hold (see above).
    bool IsValid() const;

    static constexpr PixelFormat Rgb565() { return {DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0}; }
    static constexpr PixelFormat Rgb555() { return {DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0}; }
    static constexpr PixelFormat Argb4444() { return {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000}; }
    static constexpr PixelFormat Rgb888() { return {DDPF_RGB, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0}; }
    static constexpr PixelFormat Xrgb8888() { return {DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0}; }
    static constexpr PixelFormat Argb8888()
    {
        return {DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000};
    }
    static constexpr PixelFormat Palette8() { return {DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0}; }
};

// Description of a surface to create, or of an existing one (GetSurfaceDesc,
// Lock), or of the display mode (GetDisplayMode). flags says which fields hold.
struct SurfaceDesc {
    uint32_t flags = 0;   // DDSD_*
    int32_t height = 0;
    int32_t width = 0;
    int32_t pitch = 0;            // bytes from one row to the next
    int32_t backBufferCount = 0;
    int32_t refreshRate = 0;
    void* surface = nullptr;      // first pixel of the locked rectangle
    ColorKey srcColorKey;
    PixelFormat pixelFormat;
    uint32_t caps = 0;            // DDSCAPS_*
    uint32_t caps2 = 0;           // DDSCAPS2_*
};

// Extra Blt arguments.
struct BltFx {
    uint32_t ddfx = 0;            // DDBLTFX_* (with DDBLT_DDFX)
    uint32_t fillColor = 0;       // raw pixel value (with DDBLT_COLORFILL)
    ColorKey srcColorKey;         // with DDBLT_KEYSRCOVERRIDE
};


// One palette entry; flags holds the alpha when the palette has DDPCAPS_ALPHA.
struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
    friend constexpr bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

}  // namespace Vorn::Plat
