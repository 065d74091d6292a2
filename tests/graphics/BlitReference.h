#pragma once
// Test helpers shared by the graphics suites: seeded random images and a
// slow, per-channel reference of the blend formulas.
#include <cstdint>
#include <random>
#include <vector>

#include "graphics/MemoryImage.h"

namespace Vorn::TestRef {

inline std::uint32_t A(std::uint32_t p) { return p >> 24; }
inline std::uint32_t R(std::uint32_t p) { return (p >> 16) & 0xFF; }
inline std::uint32_t G(std::uint32_t p) { return (p >> 8) & 0xFF; }
inline std::uint32_t B(std::uint32_t p) { return p & 0xFF; }
inline std::uint32_t Pack(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// What the alpha channel of a random image looks like.
enum class AlphaKind {
    Any,         // every alpha 0..255
    Opaque,      // all 255
    ZeroOrFull,  // only 0 and 255
    Runs,        // stretches of 0, 255 and partial alpha, as in sprites
};

inline std::uint32_t RandomPixel(std::mt19937& rng, AlphaKind kind)
{
    std::uint32_t rgb = rng() & 0xFFFFFFu;
    std::uint32_t a = 255;
    switch (kind) {
    case AlphaKind::Any: a = rng() & 0xFF; break;
    case AlphaKind::Opaque: a = 255; break;
    case AlphaKind::ZeroOrFull: a = (rng() & 1) ? 255 : 0; break;
    case AlphaKind::Runs: a = 255; break;
    }
    return (a << 24) | rgb;
}

inline std::vector<std::uint32_t> RandomPixels(std::mt19937& rng, int width, int height, AlphaKind kind)
{
    std::vector<std::uint32_t> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (kind != AlphaKind::Runs) {
        for (auto& p : px)
            p = RandomPixel(rng, kind);
        return px;
    }
    std::size_t i = 0;
    while (i < px.size()) {
        std::size_t len = 1 + rng() % 12;
        std::uint32_t cls = rng() % 3;
        for (std::size_t k = 0; k < len && i < px.size(); ++k, ++i) {
            std::uint32_t a = cls == 0 ? 0 : cls == 1 ? 255 : 1 + rng() % 254;
            px[i] = (a << 24) | (rng() & 0xFFFFFFu);
        }
    }
    return px;
}

// Fills img with random pixels and brings its alpha flags up to date.
inline void MakeRandomImage(MemoryImage& img, std::mt19937& rng, int width, int height, AlphaKind kind)
{
    auto px = RandomPixels(rng, width, height, kind);
    img.SetPixels(px.data(), width, height, true);
}

inline std::vector<std::uint32_t> PixelsOf(MemoryImage& img)
{
    const std::uint32_t* p = img.GetPixels();
    return std::vector<std::uint32_t>(p, p + static_cast<std::size_t>(img.GetWidth()) * img.GetHeight());
}

// c := (s w + d (256 - w)) / 256, truncated once.
inline std::uint32_t MixOnce(std::uint32_t s, std::uint32_t d, std::uint32_t w)
{
    return (s * w + d * (256 - w)) / 256;
}
// The same with the two products truncated apart (the blits' blue).
inline std::uint32_t MixApart(std::uint32_t s, std::uint32_t d, std::uint32_t w)
{
    return s * w / 256 + d * (256 - w) / 256;
}

// The over rule: source colour s (its alpha ignored) at opacity a onto d.
// blitForm truncates blue's products apart, as the blits do.
inline std::uint32_t Over(std::uint32_t d, std::uint32_t s, std::uint32_t a, bool blitForm)
{
    if (a == 0)
        return d;
    std::uint32_t da = A(d);
    std::uint32_t fa = da + (255 - da) * a / 255;
    std::uint32_t w = a * 255 / fa;
    std::uint32_t b = blitForm ? MixApart(B(s), B(d), w) : MixOnce(B(s), B(d), w);
    return Pack(fa, MixOnce(R(s), R(d), w), MixOnce(G(s), G(d), w), b);
}

inline std::uint32_t SatAdd(std::uint32_t a, std::uint32_t b)
{
    return a + b > 255 ? 255 : a + b;
}

// Reference run-length table: pixels left in the run of one class, capped at 255.
template <class ClassOf>
std::vector<std::uint8_t> RunTable(int width, int height, ClassOf classOf)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int n = 0;
            while (x + n < width && classOf(y, x + n) == classOf(y, x))
                ++n;
            out[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(n > 255 ? 255 : n);
        }
    return out;
}

}  // namespace Vorn::TestRef
