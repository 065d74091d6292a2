#pragma once
// Source readers shared by the stretched and transformed blits of software
// images.
#include <cstddef>
#include <cstdint>

#include "graphics/Image.h"
#include "graphics/Rect.h"

namespace Vorn::BlitSources {

// 32-bit source pixels, rows `stride` words apart.
struct DirectSource {
    const std::uint32_t* pixels;
    int stride;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * stride + x]; }
};

// Palette form: each pixel read through the colour table.
struct PaletteSource {
    const std::uint32_t* table;
    const std::uint8_t* indices;
    int stride;
    std::uint32_t At(int x, int y) const { return table[indices[static_cast<std::size_t>(y) * stride + x]]; }
};

}  // namespace Vorn::BlitSources
