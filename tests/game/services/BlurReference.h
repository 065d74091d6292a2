#pragma once
// The box blur written straight from its formula: every target pixel but the
// last row and column visits the whole (2 radius + 1) square of the source.
// The test and the benchmark compare the image helper against it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vorn::BlurReference {

inline void Blur(std::vector<std::uint32_t>& target, int tw, int th, const std::vector<std::uint32_t>& source,
                 int sw, int sh, int radius)
{
    for (int y = 0; y < th - 1; ++y) {
        for (int x = 0; x < tw - 1; ++x) {
            int count = 0;
            std::uint64_t a = 0, r = 0, g = 0, b = 0;
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int sx = x + dx;
                    const int sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= sw || sy >= sh)
                        continue;
                    const std::uint32_t p = source[static_cast<std::size_t>(sy) * sw + sx];
                    if ((p >> 24) == 0)
                        continue;
                    ++count;
                    a += p >> 24;
                    r += (p >> 16) & 0xFF;
                    g += (p >> 8) & 0xFF;
                    b += p & 0xFF;
                }
            }
            if (count == 0)
                continue;
            target[static_cast<std::size_t>(y) * tw + x] =
                static_cast<std::uint32_t>((a / count) << 24 | (r / count) << 16 | (g / count) << 8 | (b / count));
        }
    }
}

}  // namespace Vorn::BlurReference
