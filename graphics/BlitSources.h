#pragma once
// Source readers and the source-rectangle check shared by the stretched and
// transformed blits of software images.
#include <cstddef>
#include <cstdint>

#include "graphics/Image.h"
#include "graphics/Rect.h"

namespace Vorn::BlitSources {

// Inside the image, with no negative position or size; computed in 64 bits so
// huge values cannot wrap around into a valid-looking rectangle.
inline bool RectInsideImage(const Rect& r, const Image& image)
{
    return r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 &&
           std::int64_t{r.x} + r.width <= image.mWidth && std::int64_t{r.y} + r.height <= image.mHeight;
}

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
