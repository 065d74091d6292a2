#pragma once
// A plain pixel array for the slow blit references, and its trips in and
// out of a MemoryImage.
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "graphics/MemoryImage.h"

namespace Vorn::TestPicture {

using Pixels = std::vector<std::uint32_t>;

struct Picture {
    int width = 0;
    int height = 0;
    Pixels pixels;
    std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Alphas lean to 0 and 255, as real sprites do, with every value possible.
inline Picture RandomPicture(std::mt19937& rng, int w, int h)
{
    Picture p{w, h, Pixels(static_cast<std::size_t>(w * h))};
    for (auto& px : p.pixels) {
        std::uint32_t a;
        switch (rng() % 4) {
        case 0: a = 0; break;
        case 1: a = 255; break;
        default: a = rng() & 0xFF; break;
        }
        px = (a << 24) | (rng() & 0xFFFFFF);
    }
    return p;
}

inline void Load(MemoryImage& image, const Picture& p) { image.SetPixels(p.pixels.data(), p.width, p.height, true); }

inline Picture Read(MemoryImage& image)
{
    const std::uint32_t* px = image.GetPixels();
    return Picture{image.GetWidth(), image.GetHeight(),
                   Pixels(px, px + static_cast<std::ptrdiff_t>(image.GetWidth()) * image.GetHeight())};
}

}  // namespace Vorn::TestPicture
