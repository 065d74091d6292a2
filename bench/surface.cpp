// Drawing straight into display surfaces beside pixman and SDL2 on the same
// pixels: alpha sprites into 8-8-8 and 5-6-5 screens, additive sprites, the
// nearest-sample stretch and the bilinear rotation. Prints the ratios and
// the goals at the end. SDL is used through software surfaces only.
#include "bench/BenchPictures.h"
#include "bench/BestTimeReporter.h"
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "platform/DrawDevice.h"

namespace {

using namespace BenchPictures;
using Vorn::Color;
using Vorn::DrawMode;
using Vorn::MemoryImage;
using Vorn::Rect;

constexpr int kScreenW = 1024, kScreenH = 768;
constexpr int kSprite = 64;
// 256 sprite positions are drawn per iteration.
constexpr int kSprites = 256;
constexpr int kStretchW = 800, kStretchH = 600;
constexpr int kRotSize = 256;
constexpr int kRotations = 8;
// The rotation angle is in radians, as the row label says.
constexpr double kAngle = 0.5;

// Everything comes from one generator seeded 12345, in a fixed order: sprite, rotation image, then
// the positions. Reordering the calls changes all later values, but every run and every benchmark
// still shares them.
struct Data {
    Pixels sprite, spritePre, screen, stretchSrc, stretchPre, rot, rotPre;
    std::vector<std::pair<int, int>> spots, rotSpots;
    Data()
    {
        std::mt19937 rng(12345);
        sprite = MakeSprite(kSprite, rng);
        // The premultiplied copies feed pixman, whose a8r8g8b8 format is premultiplied. Ours and
        // SDL take the straight-alpha pictures.
        spritePre = Premultiply(sprite);
        screen = MakeOpaque(kScreenW, kScreenH);
        stretchSrc = MakeBanded(kStretchW, kStretchH);
        stretchPre = Premultiply(stretchSrc);
        rot = MakeSprite(kRotSize, rng);
        rotPre = Premultiply(rot);
        for (int i = 0; i < kSprites; ++i)
            spots.emplace_back(static_cast<int>(rng() % (kScreenW - kSprite)), static_cast<int>(rng() % (kScreenH - kSprite)));
        for (int i = 0; i < kRotations; ++i)
            rotSpots.emplace_back(200 + static_cast<int>(rng() % (kScreenW - 400)),
                                  200 + static_cast<int>(rng() % (kScreenH - 400)));
    }
};

// Built on the first call and shared read-only by all benchmarks, so setup cost stays out of every
// timing.
const Data& D()
{
    static const Data data;
    return data;
}

// ---- Ours: a display set up on a headless drawing driver ---------------------

struct Screen {
    std::shared_ptr<Vorn::Plat::DrawDriver> driver;
    // The driver installed before this one, put back by the destructor.
    std::shared_ptr<Vorn::Plat::DrawDriver> previous;
    std::unique_ptr<Vorn::DDInterface> display;
    MemoryImage sprite, stretch, rot;

    explicit Screen(int bits)
    {
        Vorn::Plat::DrawDriverSetup setup = Vorn::Plat::DrawDriver::DefaultSetup(Vorn::Plat::DisplayMode{1280, 1024, bits, 60});
        // With no presenter, the driver draws into memory only.
        setup.presenter = nullptr;
        driver = std::make_shared<Vorn::Plat::DrawDriver>(setup);
        previous = Vorn::Plat::SetDrawDriver(driver);
        Vorn::DisplaySettings s;
        s.width = kScreenW;
        s.height = kScreenH;
        s.colorDepth = bits;
        display = std::make_unique<Vorn::DDInterface>(nullptr, nullptr, s);
        // Without a display there is nothing to measure, so setup failure ends the program.
        if (display->Init(1, true) != Vorn::DDInterface::RESULT_OK)
            std::abort();
        // The screen starts from the same opaque picture the pixman and SDL screens copy.
        display->GetScreenImage()->SetPixels(D().screen.data(), kScreenW, kScreenH, true);
        sprite.SetPixels(D().sprite.data(), kSprite, kSprite, true);
        stretch.SetPixels(D().stretchSrc.data(), kStretchW, kStretchH, true);
        rot.SetPixels(D().rot.data(), kRotSize, kRotSize, true);
    }
    // The display is released while its driver is still installed, and only then is the previous
    // driver restored.
    ~Screen()
    {
        display.reset();
        Vorn::Plat::SetDrawDriver(previous);
    }
    Vorn::DDImage& Image() { return *display->GetScreenImage(); }
};

// The widget manager holds the screen's lock around a whole paint; so do these.
void OursSprites(benchmark::State& state, int bits, DrawMode mode)
{
    Screen s(bits);
    for (auto _ : state) {
        // The lock is taken once per iteration around all 256 blits.
        s.Image().LockSurface();
        for (const auto& [x, y] : D().spots)
            s.Image().Blit(&s.sprite, x, y, Rect(0, 0, kSprite, kSprite), Color::White, mode);
        s.Image().UnlockSurface();
    }
}

void OursStretch(benchmark::State& state)
{
    Screen s(32);
    const Rect all(0, 0, kScreenW, kScreenH);
    for (auto _ : state) {
        s.Image().LockSurface();
        // One nearest-sample stretch of 800x600 onto the whole 1024x768 screen, clipped to it. It
        // is compared with pixman's nearest filter.
        s.Image().BlitStretched(&s.stretch, all, Rect(0, 0, kStretchW, kStretchH), all, Color::White, DrawMode::Normal,
                                true);
        s.Image().UnlockSurface();
    }
}

void OursRotated(benchmark::State& state)
{
    Screen s(32);
    const Rect all(0, 0, kScreenW, kScreenH);
    const float half = kRotSize / 2.0f;
    for (auto _ : state) {
        s.Image().LockSurface();
        for (const auto& [cx, cy] : D().rotSpots)
            s.Image().BlitRotated(&s.rot, static_cast<float>(cx) - half, static_cast<float>(cy) - half,
                                  Rect(0, 0, kRotSize, kRotSize), all, Color::White, DrawMode::Normal, kAngle, half, half);
        s.Image().UnlockSurface();
    }
}

// ---- pixman --------------------------------------------------------------

void PixmanSprites(benchmark::State& state, pixman_format_code_t format, pixman_op_t op)
{
    PixmanImage screen(format, kScreenW, kScreenH);
    PixmanImage background(D().screen, kScreenW, kScreenH);
    // The SRC copy converts the opaque picture into the 8-8-8 or 5-6-5 target once, before timing.
    pixman_image_composite32(PIXMAN_OP_SRC, background.image, nullptr, screen.image, 0, 0, 0, 0, 0, 0, kScreenW, kScreenH);
    PixmanImage sprite(D().spritePre, kSprite, kSprite);
    for (auto _ : state) {
        for (const auto& [x, y] : D().spots)
            pixman_image_composite32(op, sprite.image, nullptr, screen.image, 0, 0, 0, 0, x, y, kSprite, kSprite);
        benchmark::DoNotOptimize(screen.pixels.data());
    }
}

void PixmanStretch(benchmark::State& state)
{
    PixmanStretchOver(state, D().screen, kScreenW, kScreenH, D().stretchPre, kStretchW, kStretchH, PIXMAN_FILTER_NEAREST);
}

void PixmanRotated(benchmark::State& state)
{
    PixmanRotatedBench(state, D().screen, kScreenW, kScreenH, D().rotPre, kRotSize, kAngle, D().rotSpots);
}

// ---- SDL2 ----------------------------------------------------------------

void SdlSprites(benchmark::State& state, Uint32 format, SDL_BlendMode mode)
{
    SdlSurface screen(D().screen, kScreenW, kScreenH, format);
    SdlSurface sprite(D().sprite, kSprite, kSprite);
    // The blend mode chooses alpha or additive blending for every blit of this sprite.
    SDL_SetSurfaceBlendMode(sprite.surface, mode);
    for (auto _ : state) {
        for (const auto& [x, y] : D().spots) {
            // A new rectangle for each blit, since SDL_BlitSurface writes the clipped result back
            // into it.
            SDL_Rect r{x, y, kSprite, kSprite};
            SDL_BlitSurface(sprite.surface, nullptr, screen.surface, &r);
        }
        benchmark::DoNotOptimize(screen.surface->pixels);
    }
}

// ---- Ratios ----------------------------------------------------------------

struct Row {
    const char* label;
    const char* ours;
    const char* pixman;
    const char* sdl;
    double pixmanGoal;
    double sdlGoal;
};

// These names must match those registered in RegisterAll for a time to be found.
const Row kRows[] = {
    {"alpha sprites into 8-8-8", "xrgb_alpha/ours", "xrgb_alpha/pixman_over", "xrgb_alpha/sdl_blend", 1.5, 3.0},
    {"alpha sprites into 5-6-5", "rgb565_alpha/ours", "rgb565_alpha/pixman_over", "rgb565_alpha/sdl_blend", 1.0, 3.0},
    {"additive sprites into 8-8-8", "xrgb_additive/ours", "xrgb_additive/pixman_add", "xrgb_additive/sdl_add", 1.0, 0},
    {"nearest stretch 800x600 -> 1024x768", "stretch_nearest/ours", "stretch_nearest/pixman_nearest", nullptr, 1.0, 0},
    {"rotated 256x256 by 0.5 rad, bilinear", "rotated/ours", "rotated/pixman_bilinear", nullptr, 1.0, 0},
};

void RegisterAll()
{
    // Every benchmark reports in microseconds.
    auto reg = [](const char* name, auto fn) { benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond); };
    reg("xrgb_alpha/ours", [](benchmark::State& s) { OursSprites(s, 32, DrawMode::Normal); });
    reg("xrgb_alpha/pixman_over", [](benchmark::State& s) { PixmanSprites(s, PIXMAN_x8r8g8b8, PIXMAN_OP_OVER); });
    reg("xrgb_alpha/sdl_blend", [](benchmark::State& s) { SdlSprites(s, SDL_PIXELFORMAT_RGB888, SDL_BLENDMODE_BLEND); });
    reg("rgb565_alpha/ours", [](benchmark::State& s) { OursSprites(s, 16, DrawMode::Normal); });
    reg("rgb565_alpha/pixman_over", [](benchmark::State& s) { PixmanSprites(s, PIXMAN_r5g6b5, PIXMAN_OP_OVER); });
    reg("rgb565_alpha/sdl_blend", [](benchmark::State& s) { SdlSprites(s, SDL_PIXELFORMAT_RGB565, SDL_BLENDMODE_BLEND); });
    reg("xrgb_additive/ours", [](benchmark::State& s) { OursSprites(s, 32, DrawMode::Additive); });
    reg("xrgb_additive/pixman_add", [](benchmark::State& s) { PixmanSprites(s, PIXMAN_x8r8g8b8, PIXMAN_OP_ADD); });
    reg("xrgb_additive/sdl_add", [](benchmark::State& s) { SdlSprites(s, SDL_PIXELFORMAT_RGB888, SDL_BLENDMODE_ADD); });
    reg("stretch_nearest/ours", [](benchmark::State& s) { OursStretch(s); });
    reg("stretch_nearest/pixman_nearest", [](benchmark::State& s) { PixmanStretch(s); });
    reg("rotated/ours", [](benchmark::State& s) { OursRotated(s); });
    reg("rotated/pixman_bilinear", [](benchmark::State& s) { PixmanRotated(s); });
}

void PrintRatios(const BestTimeReporter& rep)
{
    auto time = [&](const char* name) { return rep.Best(name); };
    std::printf("\nSpeed of ours relative to each peer (peer CPU time / our CPU time, best run of each;\n"
                "above 1 means ours is faster), with the goal of each\n");
    std::printf("%-40s %10s %18s %18s\n", "operation", "ours (us)", "vs pixman", "vs SDL2");
    for (const Row& row : kRows) {
        // Ratios are peer over ours, so above 1 means ours is faster. For example, pixman at 300
        // us against ours at 150 us gives 2.00x, which meets a goal of 1.5.
        const double ours = time(row.ours), pix = time(row.pixman), sdl = time(row.sdl);
        // A row whose own time is missing is not printed.
        if (ours <= 0)
            continue;
        // "-" stays in a column without a peer time.
        char a[48] = "-", b[48] = "-";
        if (pix > 0)
            std::snprintf(a, sizeof a, "%.2fx (%s %.1f)", pix / ours, pix / ours >= row.pixmanGoal ? ">=" : "<", row.pixmanGoal);
        if (sdl > 0 && row.sdlGoal > 0)
            std::snprintf(b, sizeof b, "%.2fx (%s %.1f)", sdl / ours, sdl / ours >= row.sdlGoal ? ">=" : "<", row.sdlGoal);
        else if (sdl > 0)
            std::snprintf(b, sizeof b, "%.2fx", sdl / ours);
        std::printf("%-40s %10.1f %18s %18s\n", row.label, ours, a, b);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    BestTimeReporter reporter;
    // Ratios are printed only when the runs succeed; otherwise main returns 1.
    if (!RunBenchmarks(argc, argv, reporter))
        return 1;
    PrintRatios(reporter);
    return 0;
}
