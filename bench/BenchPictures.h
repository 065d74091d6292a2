#pragma once
// Pictures and peer wrappers shared by the drawing benchmarks: a round
// sprite, a banded picture with every alpha, an opaque background, and
// pixman images and SDL surfaces over copies of them.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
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

// Sets src up to be drawn scaled from sw x sh onto dw x dh, edges padded.
inline void PixmanScale(PixmanImage& src, int sw, int sh, int dw, int dh, pixman_filter_t filter)
{
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(sw) / dw), pixman_double_to_fixed(double(sh) / dh));
    pixman_image_set_transform(src.image, &t);
    pixman_image_set_filter(src.image, filter, nullptr, 0);
    pixman_image_set_repeat(src.image, PIXMAN_REPEAT_PAD);
}

// Draws the size x size premultiplied src rotated by angle about its centre,
// centred at each spot, bilinear, over the screen.
inline void PixmanRotatedOver(PixmanImage& screen, PixmanImage& src, int size, double angle,
                              const std::vector<std::pair<int, int>>& spots)
{
    pixman_image_set_filter(src.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    const double c = std::cos(angle), s = std::sin(angle);
    // The rotated square's bounding box about its centre.
    const int reach = static_cast<int>(std::ceil((std::fabs(c) + std::fabs(s)) * size / 2));
    for (const auto& [cx, cy] : spots) {
        // Destination to source: about the destination centre, then to the source centre.
        pixman_f_transform_t f;
        pixman_f_transform_init_translate(&f, -cx, -cy);
        pixman_f_transform_rotate(&f, nullptr, c, s);
        pixman_f_transform_translate(&f, nullptr, size / 2.0, size / 2.0);
        pixman_transform_t t;
        pixman_transform_from_pixman_f_transform(&t, &f);
        pixman_image_set_transform(src.image, &t);
        pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, screen.image, cx - reach, cy - reach, 0, 0,
                                 cx - reach, cy - reach, 2 * reach, 2 * reach);
    }
}

// The peer benchmarks both blit benchmarks share: a premultiplied picture
// stretched over a whole opaque screen, and rotated pictures at the spots.
inline void PixmanStretchOver(benchmark::State& state, const Pixels& screenPixels, int screenW, int screenH,
                              const Pixels& srcPre, int srcW, int srcH, pixman_filter_t filter)
{
    PixmanImage screen(screenPixels, screenW, screenH);
    PixmanImage src(srcPre, srcW, srcH);
    PixmanScale(src, srcW, srcH, screenW, screenH, filter);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, screen.image, 0, 0, 0, 0, 0, 0, screenW, screenH);
        benchmark::DoNotOptimize(screen.pixels.data());
    }
}

inline void PixmanRotatedBench(benchmark::State& state, const Pixels& screenPixels, int screenW, int screenH,
                               const Pixels& srcPre, int size, double angle,
                               const std::vector<std::pair<int, int>>& spots)
{
    PixmanImage screen(screenPixels, screenW, screenH);
    PixmanImage src(srcPre, size, size);
    for (auto _ : state) {
        PixmanRotatedOver(screen, src, size, angle, spots);
        benchmark::DoNotOptimize(screen.pixels.data());
    }
}

}  // namespace BenchPictures
