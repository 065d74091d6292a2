// Software blits of MemoryImage beside pixman and SDL2's surface blitters on
// the same pixels: alpha, additive and tinted sprite blits, filtered and
// nearest stretches, and rotated blits. Prints the speed ratios at the end.
// SDL is used through software surfaces only; no window, no video init.
#include "bench/BestTimeReporter.h"
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "graphics/MemoryImage.h"

namespace {

using Vorn::Color;
using Vorn::DrawMode;
using Vorn::MemoryImage;
using Vorn::Rect;

constexpr int kScreenW = 1024, kScreenH = 768;
constexpr int kSprite = 64;
constexpr int kSprites = 256;  // sprite blits per iteration
constexpr int kStretchW = 800, kStretchH = 600;
constexpr int kRotSize = 256;
constexpr int kRotations = 8;  // rotated blits per iteration
constexpr double kAngle = 0.5;

// Straight ARGB, as our images hold it.
using Pixels = std::vector<std::uint32_t>;

// A round sprite: opaque core, soft edge, transparent corners.
Pixels MakeSprite(int size, std::mt19937& rng)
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
Pixels MakeBanded(int w, int h)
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

Pixels MakeOpaque(int w, int h)
{
    Pixels p(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[static_cast<std::size_t>(y * w + x)] =
                0xFF000000u | static_cast<std::uint32_t>((x * 3) & 0xFF) << 16 |
                static_cast<std::uint32_t>((y * 5) & 0xFF) << 8 | static_cast<std::uint32_t>((x ^ y) & 0xFF);
    return p;
}

Pixels Premultiply(const Pixels& in)
{
    Pixels out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::uint32_t p = in[i], a = p >> 24;
        const std::uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
        out[i] = a << 24 | r << 16 | g << 8 | b;
    }
    return out;
}

struct Data {
    Pixels sprite, spritePre, screen, stretchSrc, stretchPre, rot, rotPre;
    std::vector<std::pair<int, int>> spots;     // sprite positions
    std::vector<std::pair<int, int>> rotSpots;  // rotated blit centres

    Data()
    {
        std::mt19937 rng(12345);
        sprite = MakeSprite(kSprite, rng);
        spritePre = Premultiply(sprite);
        screen = MakeOpaque(kScreenW, kScreenH);
        stretchSrc = MakeBanded(kStretchW, kStretchH);
        stretchPre = Premultiply(stretchSrc);
        rot = MakeSprite(kRotSize, rng);
        rotPre = Premultiply(rot);
        for (int i = 0; i < kSprites; ++i)
            spots.emplace_back(static_cast<int>(rng() % (kScreenW - kSprite)),
                               static_cast<int>(rng() % (kScreenH - kSprite)));
        for (int i = 0; i < kRotations; ++i)
            rotSpots.emplace_back(200 + static_cast<int>(rng() % (kScreenW - 400)),
                                  200 + static_cast<int>(rng() % (kScreenH - 400)));
    }
};

const Data& D()
{
    static const Data data;
    return data;
}

// ---- Ours ----------------------------------------------------------------

struct Ours {
    MemoryImage screen, sprite, stretch, rot;
    Ours()
    {
        screen.SetPixels(D().screen.data(), kScreenW, kScreenH, true);
        // The back buffer of a display: known to be opaque.
        screen.ForceAlphaFlags(false, false);
        sprite.SetPixels(D().sprite.data(), kSprite, kSprite, true);
        stretch.SetPixels(D().stretchSrc.data(), kStretchW, kStretchH, true);
        rot.SetPixels(D().rot.data(), kRotSize, kRotSize, true);
    }
};

void OursSprites(benchmark::State& state, DrawMode mode, Color color)
{
    Ours o;
    for (auto _ : state) {
        for (const auto& [x, y] : D().spots)
            o.screen.Blit(&o.sprite, x, y, Rect(0, 0, kSprite, kSprite), color, mode);
        benchmark::DoNotOptimize(o.screen.PixelsIfPresent());
    }
}

void OursStretch(benchmark::State& state, bool fast)
{
    Ours o;
    const Rect all(0, 0, kScreenW, kScreenH);
    for (auto _ : state) {
        o.screen.BlitStretched(&o.stretch, all, Rect(0, 0, kStretchW, kStretchH), all, Color::White,
                               DrawMode::Normal, fast);
        benchmark::DoNotOptimize(o.screen.PixelsIfPresent());
    }
}

void OursRotated(benchmark::State& state)
{
    Ours o;
    const Rect all(0, 0, kScreenW, kScreenH);
    const float half = kRotSize / 2.0f;
    for (auto _ : state) {
        for (const auto& [cx, cy] : D().rotSpots)
            o.screen.BlitRotated(&o.rot, static_cast<float>(cx) - half, static_cast<float>(cy) - half,
                                 Rect(0, 0, kRotSize, kRotSize), all, Color::White, DrawMode::Normal, kAngle, half,
                                 half);
        benchmark::DoNotOptimize(o.screen.PixelsIfPresent());
    }
}

// ---- pixman --------------------------------------------------------------

struct PixmanImage {
    Pixels pixels;
    pixman_image_t* image = nullptr;
    PixmanImage(const Pixels& px, int w, int h) : pixels(px)
    {
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixels.data(), w * 4);
    }
    ~PixmanImage() { pixman_image_unref(image); }
    PixmanImage(const PixmanImage&) = delete;
    PixmanImage& operator=(const PixmanImage&) = delete;
};

void PixmanSprites(benchmark::State& state, pixman_op_t op, bool tinted)
{
    PixmanImage screen(D().screen, kScreenW, kScreenH);
    PixmanImage sprite(D().spritePre, kSprite, kSprite);
    pixman_image_t* mask = nullptr;
    if (tinted) {
        // Per-channel weights: the tint colour scaled by its alpha.
        const pixman_color_t c{static_cast<std::uint16_t>(255 * 200 / 255 * 257),
                               static_cast<std::uint16_t>(200 * 200 / 255 * 257),
                               static_cast<std::uint16_t>(150 * 200 / 255 * 257), static_cast<std::uint16_t>(200 * 257)};
        mask = pixman_image_create_solid_fill(&c);
        pixman_image_set_component_alpha(mask, 1);
    }
    for (auto _ : state) {
        for (const auto& [x, y] : D().spots)
            pixman_image_composite32(op, sprite.image, mask, screen.image, 0, 0, 0, 0, x, y, kSprite, kSprite);
        benchmark::DoNotOptimize(screen.pixels.data());
    }
    if (mask != nullptr)
        pixman_image_unref(mask);
}

void PixmanStretch(benchmark::State& state, pixman_filter_t filter)
{
    PixmanImage screen(D().screen, kScreenW, kScreenH);
    PixmanImage src(D().stretchPre, kStretchW, kStretchH);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kStretchW) / kScreenW),
                                pixman_double_to_fixed(double(kStretchH) / kScreenH));
    pixman_image_set_transform(src.image, &t);
    pixman_image_set_filter(src.image, filter, nullptr, 0);
    pixman_image_set_repeat(src.image, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, screen.image, 0, 0, 0, 0, 0, 0, kScreenW,
                                 kScreenH);
        benchmark::DoNotOptimize(screen.pixels.data());
    }
}

void PixmanRotated(benchmark::State& state)
{
    PixmanImage screen(D().screen, kScreenW, kScreenH);
    PixmanImage src(D().rotPre, kRotSize, kRotSize);
    pixman_image_set_filter(src.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    const double c = std::cos(kAngle), s = std::sin(kAngle);
    // The rotated square's bounding box about its centre.
    const int reach = static_cast<int>(std::ceil((std::fabs(c) + std::fabs(s)) * kRotSize / 2));
    for (auto _ : state) {
        for (const auto& [cx, cy] : D().rotSpots) {
            // Destination to source: about the destination centre, then to the source centre.
            pixman_f_transform_t f;
            pixman_f_transform_init_translate(&f, -cx, -cy);
            pixman_f_transform_rotate(&f, nullptr, c, s);
            pixman_f_transform_translate(&f, nullptr, kRotSize / 2.0, kRotSize / 2.0);
            pixman_transform_t t;
            pixman_transform_from_pixman_f_transform(&t, &f);
            pixman_image_set_transform(src.image, &t);
            pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, screen.image, cx - reach, cy - reach, 0, 0,
                                     cx - reach, cy - reach, 2 * reach, 2 * reach);
        }
        benchmark::DoNotOptimize(screen.pixels.data());
    }
}

// ---- SDL2 software surfaces ----------------------------------------------

struct SdlSurface {
    SDL_Surface* surface = nullptr;
    SdlSurface(const Pixels& px, int w, int h)
    {
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        for (int y = 0; y < h; ++y)
            std::memcpy(static_cast<char*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch,
                        px.data() + static_cast<std::ptrdiff_t>(y) * w, static_cast<std::size_t>(w) * 4);
    }
    ~SdlSurface() { SDL_FreeSurface(surface); }
    SdlSurface(const SdlSurface&) = delete;
    SdlSurface& operator=(const SdlSurface&) = delete;
};

void SdlSprites(benchmark::State& state, SDL_BlendMode mode, bool tinted)
{
    SdlSurface screen(D().screen, kScreenW, kScreenH);
    SdlSurface sprite(D().sprite, kSprite, kSprite);
    SDL_SetSurfaceBlendMode(sprite.surface, mode);
    if (tinted) {
        SDL_SetSurfaceColorMod(sprite.surface, 255, 200, 150);
        SDL_SetSurfaceAlphaMod(sprite.surface, 200);
    }
    for (auto _ : state) {
        for (const auto& [x, y] : D().spots) {
            SDL_Rect r{x, y, kSprite, kSprite};
            SDL_BlitSurface(sprite.surface, nullptr, screen.surface, &r);
        }
        benchmark::DoNotOptimize(screen.surface->pixels);
    }
}

void SdlScaled(benchmark::State& state)
{
    SdlSurface screen(D().screen, kScreenW, kScreenH);
    SdlSurface src(D().stretchSrc, kStretchW, kStretchH);
    SDL_SetSurfaceBlendMode(src.surface, SDL_BLENDMODE_BLEND);
    for (auto _ : state) {
        SDL_Rect r{0, 0, kScreenW, kScreenH};
        SDL_BlitScaled(src.surface, nullptr, screen.surface, &r);
        benchmark::DoNotOptimize(screen.surface->pixels);
    }
}

// ---- Registration and ratios ---------------------------------------------

struct Row {
    const char* label;
    const char* ours;
    const char* pixman;  // may be null
    const char* sdl;     // may be null
};

const Row kRows[] = {
    {"alpha blit 64x64 sprites", "alpha/ours", "alpha/pixman_over", "alpha/sdl_blend"},
    {"additive blit", "additive/ours", "additive/pixman_add", "additive/sdl_add"},
    {"tinted blit", "tinted/ours", "tinted/pixman_over_ca_mask", "tinted/sdl_colormod_blend"},
    {"filtered stretch 800x600 -> 1024x768", "stretch_filtered/ours", "stretch_filtered/pixman_bilinear",
     "stretch_filtered/sdl_blitscaled"},
    {"nearest stretch 800x600 -> 1024x768", "stretch_nearest/ours", "stretch_nearest/pixman_nearest",
     "stretch_nearest/sdl_blitscaled"},
    {"rotated blit 256x256 by 0.5 rad", "rotated/ours", "rotated/pixman_bilinear", nullptr},
};

void RegisterAll()
{
    const Color tint(255, 200, 150, 200);
    auto reg = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond);
    };
    reg("alpha/ours", [](benchmark::State& s) { OursSprites(s, DrawMode::Normal, Color::White); });
    reg("alpha/pixman_over", [](benchmark::State& s) { PixmanSprites(s, PIXMAN_OP_OVER, false); });
    reg("alpha/sdl_blend", [](benchmark::State& s) { SdlSprites(s, SDL_BLENDMODE_BLEND, false); });
    reg("additive/ours", [](benchmark::State& s) { OursSprites(s, DrawMode::Additive, Color::White); });
    reg("additive/pixman_add", [](benchmark::State& s) { PixmanSprites(s, PIXMAN_OP_ADD, false); });
    reg("additive/sdl_add", [](benchmark::State& s) { SdlSprites(s, SDL_BLENDMODE_ADD, false); });
    reg("tinted/ours", [tint](benchmark::State& s) { OursSprites(s, DrawMode::Normal, tint); });
    reg("tinted/pixman_over_ca_mask", [](benchmark::State& s) { PixmanSprites(s, PIXMAN_OP_OVER, true); });
    reg("tinted/sdl_colormod_blend", [](benchmark::State& s) { SdlSprites(s, SDL_BLENDMODE_BLEND, true); });
    reg("stretch_filtered/ours", [](benchmark::State& s) { OursStretch(s, false); });
    reg("stretch_filtered/pixman_bilinear", [](benchmark::State& s) { PixmanStretch(s, PIXMAN_FILTER_BILINEAR); });
    reg("stretch_filtered/sdl_blitscaled", [](benchmark::State& s) { SdlScaled(s); });
    reg("stretch_nearest/ours", [](benchmark::State& s) { OursStretch(s, true); });
    reg("stretch_nearest/pixman_nearest", [](benchmark::State& s) { PixmanStretch(s, PIXMAN_FILTER_NEAREST); });
    reg("stretch_nearest/sdl_blitscaled", [](benchmark::State& s) { SdlScaled(s); });
    reg("rotated/ours", [](benchmark::State& s) { OursRotated(s); });
    reg("rotated/pixman_bilinear", [](benchmark::State& s) { PixmanRotated(s); });
}

using RatioReporter = BestTimeReporter;

void PrintRatios(const RatioReporter& rep)
{
    auto time = [&](const char* name) -> double {
        if (name == nullptr)
            return 0;
        auto it = rep.best.find(name);
        return it == rep.best.end() ? 0 : it->second;
    };
    std::printf("\nSpeed of ours relative to each peer (peer CPU time / our CPU time, best run of each;\n"
                "above 1 means ours is faster)\n");
    std::printf("%-40s %12s %14s %14s\n", "operation", "ours (us)", "vs pixman", "vs SDL2");
    for (const Row& row : kRows) {
        const double ours = time(row.ours), pix = time(row.pixman), sdl = time(row.sdl);
        if (ours <= 0)
            continue;
        char a[32] = "-", b[32] = "-";
        if (pix > 0)
            std::snprintf(a, sizeof a, "%.2fx", pix / ours);
        if (sdl > 0)
            std::snprintf(b, sizeof b, "%.2fx", sdl / ours);
        std::printf("%-40s %12.1f %14s %14s\n", row.label, ours, a, b);
    }
    const double alpha = time("alpha/ours");
    if (alpha > 0) {
        const double vsSdl = time("alpha/sdl_blend") / alpha, vsPix = time("alpha/pixman_over") / alpha;
        std::printf("\nalpha blit targets: >= 2x SDL_BlitSurface blend: %s (%.2fx); >= pixman OVER: %s (%.2fx)\n",
                    vsSdl >= 2 ? "met" : "NOT met", vsSdl, vsPix >= 1 ? "met" : "NOT met", vsPix);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RegisterAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
