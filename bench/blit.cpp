// Software blits of MemoryImage beside pixman and SDL2's surface blitters on
// the same pixels: alpha, additive and tinted sprite blits, filtered and
// nearest stretches, and rotated blits. Prints the speed ratios at the end.
// SDL is used through software surfaces only; no window, no video init.
#include "bench/BenchPictures.h"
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

using namespace BenchPictures;
using Vorn::Color;
using Vorn::DrawMode;
using Vorn::MemoryImage;
using Vorn::Rect;

// The screen is 1024 x 768, and every blitter is timed on the same sprite and screen pictures.
constexpr int kScreenW = 1024, kScreenH = 768;
constexpr int kSprite = 64;
constexpr int kSprites = 256;  // sprite blits per iteration
constexpr int kStretchW = 800, kStretchH = 600;
constexpr int kRotSize = 256;
constexpr int kRotations = 8;  // rotated blits per iteration
// The angle is in radians, as the "by 0.5 rad" row label says.
constexpr double kAngle = 0.5;

// Holds every picture and position once, so pixman, SDL and ours all draw the same pixels at the
// same places. The premultiplied copies are for pixman, whose 32-bit formats hold premultiplied
// colour.
struct Data {
    Pixels sprite, spritePre, screen, stretchSrc, stretchPre, rot, rotPre;
    std::vector<std::pair<int, int>> spots;     // sprite positions
    std::vector<std::pair<int, int>> rotSpots;  // rotated blit centres

    Data()
    {
        // One fixed seed feeds the sprite, the rotated picture and both position lists, in that
        // order. Reordering these calls moves every sprite, so results from before and after the
        // change are no longer on the same pixels.
        std::mt19937 rng(12345);
        sprite = MakeSprite(kSprite, rng);
        spritePre = Premultiply(sprite);
        screen = MakeOpaque(kScreenW, kScreenH);
        stretchSrc = MakeBanded(kStretchW, kStretchH);
        stretchPre = Premultiply(stretchSrc);
        rot = MakeSprite(kRotSize, rng);
        rotPre = Premultiply(rot);
        // x is drawn from [0, 960) and y from [0, 704), so a 64-pixel sprite always lies wholly on
        // screen: at the largest x, 959 + 64 = 1023.
        for (int i = 0; i < kSprites; ++i)
            spots.emplace_back(static_cast<int>(rng() % (kScreenW - kSprite)),
                               static_cast<int>(rng() % (kScreenH - kSprite)));
        // Centres fall in [200, 823] x [200, 567]. A 256-pixel square turned about its centre
        // reaches about 181 pixels out, so 823 + 181 = 1004 and 567 + 181 = 748 both stay inside
        // the screen.
        for (int i = 0; i < kRotations; ++i)
            rotSpots.emplace_back(200 + static_cast<int>(rng() % (kScreenW - 400)),
                                  200 + static_cast<int>(rng() % (kScreenH - 400)));
    }
};

// The pictures are built on the first call. Each benchmark calls this before its timed loop, so
// that first call's cost is not counted in any timing.
const Data& D()
{
    static const Data data;
    return data;
}

// ---- Ours ----------------------------------------------------------------

struct Ours {
    // Each benchmark builds its own set of images over the shared pixel data. Blits then land on
    // the screen image.
    MemoryImage screen, sprite, stretch, rot;
    Ours()
    {
        screen.SetPixels(D().screen.data(), kScreenW, kScreenH, true);
        // The back buffer of a display: known to be opaque.
        screen.ForceAlphaFlags(false, false);
        // The sprites are not marked opaque, so the alpha blending path is the one measured.
        sprite.SetPixels(D().sprite.data(), kSprite, kSprite, true);
        stretch.SetPixels(D().stretchSrc.data(), kStretchW, kStretchH, true);
        rot.SetPixels(D().rot.data(), kRotSize, kRotSize, true);
    }
};

// Draws all 256 sprites each iteration onto the same screen, so the blends pile up over
// iterations, as they do for the pixman and SDL peers. DoNotOptimize keeps the writes from being
// dropped as unused.
void OursSprites(benchmark::State& state, DrawMode mode, Color color)
{
    Ours o;
    for (auto _ : state) {
        for (const auto& [x, y] : D().spots)
            o.screen.Blit(&o.sprite, x, y, Rect(0, 0, kSprite, kSprite), color, mode);
        benchmark::DoNotOptimize(o.screen.PixelsIfPresent());
    }
}

// Stretches the 800 x 600 picture over the whole screen, 1.28 times each way, clipped to the
// screen. RegisterAll passes true for the nearest row and false for the filtered row.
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

// Each rotated picture's top-left is put 128 pixels up and left of its spot, and half is also
// passed as the last two arguments to BlitRotated.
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

void PixmanSprites(benchmark::State& state, pixman_op_t op, bool tinted)
{
    // pixman blends the premultiplied sprite, while the SDL peer gets the straight-alpha sprite.
    // Each library is given the form it blends in.
    PixmanImage screen(D().screen, kScreenW, kScreenH);
    PixmanImage sprite(D().spritePre, kSprite, kSprite);
    // A null mask composites the sprite alone, which is the plain OVER or ADD case.
    pixman_image_t* mask = nullptr;
    // The values match the tint (255, 200, 150, 200) that ours and SDL use. Red is 255 * 200 / 255
    // = 200. Green is 40000 / 255 = 156 with integer division. Blue is 30000 / 255 = 117.
    // Multiplying by 257 widens 8 bits to pixman's 16 (255 * 257 = 65535).
    if (tinted) {
        // Per-channel weights: the tint colour scaled by its alpha.
        const pixman_color_t c{static_cast<std::uint16_t>(255 * 200 / 255 * 257),
                               static_cast<std::uint16_t>(200 * 200 / 255 * 257),
                               static_cast<std::uint16_t>(150 * 200 / 255 * 257), static_cast<std::uint16_t>(200 * 257)};
        mask = pixman_image_create_solid_fill(&c);
        // Component alpha makes pixman weight each colour channel by its own mask channel, rather
        // than all channels by the mask's alpha.
        pixman_image_set_component_alpha(mask, 1);
    }
    for (auto _ : state) {
        for (const auto& [x, y] : D().spots)
            pixman_image_composite32(op, sprite.image, mask, screen.image, 0, 0, 0, 0, x, y, kSprite, kSprite);
        benchmark::DoNotOptimize(screen.pixels.data());
    }
    // The mask outlives the timed loop and is released only after it.
    if (mask != nullptr)
        pixman_image_unref(mask);
}

// The stretch is shared with other benchmarks. It is given the premultiplied picture, for the same
// reason as the sprites.
void PixmanStretch(benchmark::State& state, pixman_filter_t filter)
{
    PixmanStretchOver(state, D().screen, kScreenW, kScreenH, D().stretchPre, kStretchW, kStretchH, filter);
}

void PixmanRotated(benchmark::State& state)
{
    PixmanRotatedBench(state, D().screen, kScreenW, kScreenH, D().rotPre, kRotSize, kAngle, D().rotSpots);
}

// ---- SDL2 software surfaces ----------------------------------------------

void SdlSprites(benchmark::State& state, SDL_BlendMode mode, bool tinted)
{
    // SDL blends straight alpha, so it gets the picture that is not premultiplied.
    SdlSurface screen(D().screen, kScreenW, kScreenH);
    SdlSurface sprite(D().sprite, kSprite, kSprite);
    SDL_SetSurfaceBlendMode(sprite.surface, mode);
    if (tinted) {
        // The colour and alpha mods carry the same tint as ours and pixman.
        SDL_SetSurfaceColorMod(sprite.surface, 255, 200, 150);
        SDL_SetSurfaceAlphaMod(sprite.surface, 200);
    }
    for (auto _ : state) {
        for (const auto& [x, y] : D().spots) {
            // The rectangle is built anew for each sprite because SDL_BlitSurface writes the
            // clipped result back into it.
            SDL_Rect r{x, y, kSprite, kSprite};
            SDL_BlitSurface(sprite.surface, nullptr, screen.surface, &r);
        }
        benchmark::DoNotOptimize(screen.surface->pixels);
    }
}

// Registered under both the filtered and nearest rows, so both SDL columns time this same call.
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

// The order of the rows is the order in which they are printed.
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
    // The tint matches the pixman mask weights and the SDL colour and alpha mods.
    const Color tint(255, 200, 150, 200);
    // Every benchmark reports in microseconds, which the "ours (us)" column relies on.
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

// Each ratio is peer time / our time. For example, pixman at 300 us against ours at 150 us prints
// "2.00x". A time that is not positive counts as missing.
void PrintRatios(const RatioReporter& rep)
{
    auto time = [&](const char* name) { return rep.Best(name); };
    std::printf("\nSpeed of ours relative to each peer (peer CPU time / our CPU time, best run of each;\n"
                "above 1 means ours is faster)\n");
    std::printf("%-40s %12s %14s %14s\n", "operation", "ours (us)", "vs pixman", "vs SDL2");
    for (const Row& row : kRows) {
        const double ours = time(row.ours), pix = time(row.pixman), sdl = time(row.sdl);
        // Without our own time there is nothing to divide by, so the row is left out.
        if (ours <= 0)
            continue;
        // A peer with no time keeps the "-" placeholder.
        char a[32] = "-", b[32] = "-";
        if (pix > 0)
            std::snprintf(a, sizeof a, "%.2fx", pix / ours);
        if (sdl > 0)
            std::snprintf(b, sizeof b, "%.2fx", sdl / ours);
        std::printf("%-40s %12.1f %14s %14s\n", row.label, ours, a, b);
    }
    // The alpha blit has two fixed goals: at least twice SDL's speed, and at least pixman's speed.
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
    // Initialize removes the benchmark flags from argv first. Any argument left over is then
    // reported, and the program exits with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The benchmarks must be registered before the run. The ratios can only be printed after the
    // reporter has gathered the best times.
    RegisterAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
