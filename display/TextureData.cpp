/*
 * Chooses power-of-two texture piece sizes for an image and maps texture types to and from
 * platform pixel formats. ChooseTextureSize reads the process-wide gTextureLimits, so those limits
 * must be set before it is called. For split images it uses a lazily built lookup table, and for
 * whole ones the next power of two. It then widens the narrower side until the aspect ratio limit
 * holds.
 */
#include "display/TextureData.h"

#include <algorithm>
#include <array>

#include "platform/Palette.h"
#include "platform/Surface.h"

namespace Vorn {

TextureLimits gTextureLimits;
int gSupportedTextureTypes = 0;

namespace {

// Entry i: the piece size for a remainder of i texels.
const std::array<int, 1024>& SizeTable()
{
    // Built once, on first use. For example, 200 gives 256 (56 wasted), while 400 gives 128: 256
    // leaves a remainder of 144, which is over 64 and not a power of two.
    static const std::array<int, 1024> table = [] {
        std::array<int, 1024> t{};
        int b = 1;
        for (int i = 0; i < 1024; ++i) {
            if (i > b)
                b *= 2;
            if (b - i <= 64) {
                t[static_cast<size_t>(i)] = b;
                continue;
            }
            int c = b / 2;
            // A remainder of zero also stops the halving, because 0 & -1 is 0.
            while (i % c >= 64 && (i % c & (i % c - 1)) != 0)
                c /= 2;
            t[static_cast<size_t>(i)] = c;
        }
        return t;
    }();
    return table;
}

int NextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v)
        p *= 2;
    return p;
}

}  // namespace

Plat::PixelFormat TexturePixelFormat(TextureType type)
{
    switch (type) {
    case TextureA8R8G8B8: return Plat::PixelFormat::Argb8888();
    case TextureA4R4G4B4: return Plat::PixelFormat::Argb4444();
    case TextureR5G6B5: return Plat::PixelFormat::Rgb565();
    case TexturePalette8: return Plat::PixelFormat::Palette8();
    default: return Plat::PixelFormat{};
    }
}

TextureType TextureTypeOf(const Plat::PixelFormat& f)
{
    for (TextureType t : {TextureA8R8G8B8, TextureA4R4G4B4, TextureR5G6B5})
        if (f == TexturePixelFormat(t))
            return t;
    // The palette type is matched only on flags and bit depth, not on the whole format.
    if (f.flags == (Plat::DDPF_RGB | Plat::DDPF_PALETTEINDEXED8) && f.bitsPerPixel == 8)
        return TexturePalette8;
    return TextureNone;
}

int TextureBytesPerTexel(TextureType type)
{
    // Every other type, TextureNone included, counts as 2 bytes.
    return type == TextureA8R8G8B8 ? 4 : type == TexturePalette8 ? 1 : 2;
}

void TextureData::ReleaseTextures()
{
    pieces.clear();
    palette.reset();
    videoMemory = 0;
}

void ChooseTextureSize(int& w, int& h, bool whole, int flags)
{
    const TextureLimits& l = gTextureLimits;
    if (whole || (flags & MinSubdivide)) {
        w = w >= l.maxWidth ? l.maxWidth : NextPowerOfTwo(w);
        h = h >= l.maxHeight ? l.maxHeight : NextPowerOfTwo(h);
    } else {
        // The clamp keeps negative sizes inside the table; sizes of 1024 or more take the maximum
        // on this path.
        w = w >= l.maxWidth ? l.maxWidth : SizeTable()[static_cast<size_t>(std::clamp(w, 0, 1023))];
        h = h >= l.maxHeight ? l.maxHeight : SizeTable()[static_cast<size_t>(std::clamp(h, 0, 1023))];
    }
    w = std::max(w, l.minWidth);
    h = std::max(h, l.minHeight);
    // Doubling stops at the limits, so that a ratio of 0 or one the sizes
    // cannot reach never loops for ever.
    const long long ratio = std::max(l.maxAspectRatio, 1);
    // With a ratio of 8, 512 by 32 doubles the height once, to 64, because 512 is then not more
    // than 8 × 64.
    while (h < w && w > ratio * h && h < (1 << 20))
        h *= 2;
    while (w < h && h > ratio * w && w < (1 << 20))
        w *= 2;
}

}  // namespace Vorn
