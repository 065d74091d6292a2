#pragma once
// Pictures and peer wrappers shared by the drawing benchmarks: a round
// sprite, a banded picture with every alpha, an opaque background, and
// pixman images and SDL surfaces over copies of them.
#include <SDL.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace BenchPictures {

// Straight ARGB, as our images hold it.
using Pixels = std::vector<std::uint32_t>;

// A round sprite: opaque core, soft edge, transparent corners.
inline Pixels MakeSprite(int size, std::mt19937& rng)
{
    Pixels p(static_cast<std::size_t>(size * size));
    const double c = (size - 1) / 2.0, r = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - c, y - c) / r;
            const int a = d < 0.75 ? 255 : d > 1.0 ? 0 : static_cast<int>((1.0 - d) / 0.25 * 255);
            const std::uint32_t rgb = (rng() & 0xFFFFFF) | 0x404040;
            p[static_cast<std::size_t>(y * size + x)] = static_cast<std::uint32_t>(a) << 24 | rgb;
        }
    return p;
}

// A picture with alpha everywhere from 0 to 255 in broad bands.
inline Pixels MakeBanded(int w, int h)
{
    Pixels p(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t a = (x / 8 + y / 8) % 3 == 0 ? 255u : static_cast<std::uint32_t>((x + 2 * y) & 0xFF);
            p[static_cast<std::size_t>(y * w + x)] =
                a << 24 | static_cast<std::uint32_t>(x & 0xFF) << 16 | static_cast<std::uint32_t>(y & 0xFF) << 8 | 0x60;
        }
    return p;
}

inline Pixels MakeOpaque(int w, int h)
{
    Pixels p(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[static_cast<std::size_t>(y * w + x)] =
                0xFF000000u | static_cast<std::uint32_t>((x * 3) & 0xFF) << 16 |
                static_cast<std::uint32_t>((y * 5) & 0xFF) << 8 | static_cast<std::uint32_t>((x ^ y) & 0xFF);
    return p;
}

inline Pixels Premultiply(const Pixels& in)
{
    Pixels out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::uint32_t p = in[i], a = p >> 24;
        const std::uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
        out[i] = a << 24 | r << 16 | g << 8 | b;
    }
    return out;
}

// A pixman image over its own copy of the pixels (a8r8g8b8), or an empty
// picture in another format.
struct PixmanImage {
    std::vector<std::uint32_t> pixels;
    pixman_image_t* image = nullptr;
    PixmanImage(const Pixels& px, int w, int h) : pixels(px)
    {
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixels.data(), w * 4);
    }
    PixmanImage(pixman_format_code_t format, int w, int h) : pixels(static_cast<std::size_t>(w) * h, 0u)
    {
        image = pixman_image_create_bits(format, w, h, pixels.data(), w * (PIXMAN_FORMAT_BPP(format) / 8));
    }
    ~PixmanImage() { pixman_image_unref(image); }
    PixmanImage(const PixmanImage&) = delete;
    PixmanImage& operator=(const PixmanImage&) = delete;
};

// An SDL software surface holding the pixels (ARGB8888), or an opaque
// surface of another format filled from them.
struct SdlSurface {
    SDL_Surface* surface = nullptr;
    SdlSurface(const Pixels& px, int w, int h, Uint32 format = SDL_PIXELFORMAT_ARGB8888)
    {
        SDL_Surface* argb = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        for (int y = 0; y < h; ++y)
            std::memcpy(static_cast<char*>(argb->pixels) + static_cast<std::ptrdiff_t>(y) * argb->pitch,
                        px.data() + static_cast<std::ptrdiff_t>(y) * w, static_cast<std::size_t>(w) * 4);
        if (format == SDL_PIXELFORMAT_ARGB8888) {
            surface = argb;
        } else {
            surface = SDL_ConvertSurfaceFormat(argb, format, 0);
            SDL_FreeSurface(argb);
        }
    }
    ~SdlSurface() { SDL_FreeSurface(surface); }
    SdlSurface(const SdlSurface&) = delete;
    SdlSurface& operator=(const SdlSurface&) = delete;
};

}  // namespace BenchPictures
