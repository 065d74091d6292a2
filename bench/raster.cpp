// Triangle rasterizer fills beside pixman's affine composite and SDL2's
// software renderer, on the same texture, destination and pixel count.
//
// Our quad: a 256x256 texture turned by 30 degrees and scaled by 2 (two
// triangles, 512 x 512 = 262144 pixels) into a 1024x768 0x8888 target.
// pixman: the same rotation and scale, composited OVER into a 512x512
//   destination rectangle with a repeating source, so every pixel samples
//   the texture (the same pixel count, each pixel rotated and filtered).
// SDL2: the same two triangles through SDL_RenderGeometry on a software
//   renderer over an SDL_Surface (no video subsystem needed).
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "raster/TriangleRasterTable.h"
#include "raster/TriangleRasterizer.h"

namespace {

constexpr int kDstW = 1024, kDstH = 768;
constexpr int kTex = 256;
constexpr double kScale = 2.0;
constexpr double kAngle = 30.0 * 3.14159265358979323846 / 180.0;
// The drawn quad is 512 pixels a side, and kArea = 262144 is the item count of every full-quad
// benchmark, so their rates compare directly.
constexpr int kSide = static_cast<int>(kTex * kScale);
constexpr std::int64_t kArea = std::int64_t{kSide} * kSide;

std::vector<std::uint32_t>& Texels()
{
    // Built once on first use and shared by every benchmark, from a fixed seed, so each library
    // samples the same texels.
    static std::vector<std::uint32_t> t = [] {
        std::vector<std::uint32_t> v(kTex * kTex);
        std::uint32_t s = 12345;
        for (int y = 0; y < kTex; ++y)
            for (int x = 0; x < kTex; ++x) {
                s = s * 1664525u + 1013904223u;
                // Mostly opaque with soft, translucent patches: a sprite.
                const std::uint32_t a = ((x / 32 + y / 32) % 3 == 0) ? (s >> 24) : 0xFF;
                v[y * kTex + x] = (a << 24) | (s & 0xFFFFFF);
            }
        return v;
    }();
    return t;
}

std::vector<std::uint32_t>& Dest()
{
    // A single opaque destination shared by all benchmarks. It is never cleared, so each draw
    // blends over whatever earlier draws left.
    static std::vector<std::uint32_t> d(kDstW * kDstH, 0xFF203040);
    return d;
}

// The quad's corners: top-left, top-right, bottom-left, bottom-right.
void Corners(float (&x)[4], float (&y)[4])
{
    // c and s already include the scale: cos 30° × 2 ≈ 1.732 and sin 30° × 2 = 1.
    const double c = std::cos(kAngle) * kScale, s = std::sin(kAngle) * kScale;
    const double cx = kDstW / 2.0, cy = kDstH / 2.0, h = kTex / 2.0;
    const double px[4] = {-h, h, -h, h}, py[4] = {-h, -h, h, h};
    for (int i = 0; i < 4; ++i) {
        // Rotates and scales each corner about the texture centre, then moves it to the target
        // centre. The top-left lands near (418.3, 34.3) and the bottom-right near (605.7, 733.7),
        // so the quad stays inside 1024x768.
        x[i] = static_cast<float>(cx + px[i] * c - py[i] * s);
        y[i] = static_cast<float>(cy + px[i] * s + py[i] * c);
    }
}

void Ours(benchmark::State& state, bool bilinear, const Vorn::Color& tint, int format = 0x8888)
{
    Vorn::InitTriangleRasterTable();
    float x[4], y[4];
    Corners(x, y);
    // The texture coordinates run from 0 to 1 in the same corner order, so the strip's triangles
    // are (TL, TR, BL) and (TR, BL, BR).
    const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
    Vorn::TriVertex strip[4];
    for (int i = 0; i < 4; ++i)
        strip[i] = Vorn::TriVertex{x[i], y[i], u[i], v[i], 0xFFFFFFFF};
    Vorn::RasterTextureSource tex;
    tex.width = tex.height = kTex;
    tex.hasAlpha = true;
    tex.texels = Texels().data();
    for (auto _ : state) {
        // The clip is the whole target, and the pitch is in bytes: 1024 × 4.
        Vorn::RasterizeTriangleStripTexels(Vorn::Rect(0, 0, kDstW, kDstH), tint, strip, 4, &tex, Dest().data(),
                                           kDstW * 4, format, bilinear, false);
        // ClobberMemory makes the writes to Dest observable, so the fill cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kArea);
}

void OursTextured(benchmark::State& s) { Ours(s, false, Vorn::Color::White); }
void OursTinted(benchmark::State& s) { Ours(s, false, Vorn::Color(255, 200, 160, 200)); }
void OursBilinear(benchmark::State& s) { Ours(s, true, Vorn::Color::White); }

// The tinted quad blended into an opaque 8-8-8 target, as the particles are
// drawn on the screen, at the span width of the argument (1, 4 or 8 pixels).
template <void (*Draw)(benchmark::State&)>
void AtSpanWidth(benchmark::State& s)
{
    // The previous width is kept. Reading the width back shows whether the requested one was
    // taken; if not, the run is skipped instead of silently timing another width.
    const int was = Vorn::SetTriangleSpanWidth(static_cast<int>(s.range(0)));
    if (Vorn::TriangleSpanWidth() != s.range(0))
        s.SkipWithError("this processor has no such span width");
    else
        Draw(s);
    // The old width is restored so that later benchmarks run at the width they would have had.
    Vorn::SetTriangleSpanWidth(was);
}

void Tinted888(benchmark::State& s) { Ours(s, false, Vorn::Color(255, 200, 160, 200), 0x888); }
void OursTinted888(benchmark::State& s) { AtSpanWidth<Tinted888>(s); }

// 2000 particles: the top-left 16x16 texels of the texture, each turned by
// its own angle and scaled by 0.6..1.4, tinted and blended into the 8-8-8
// target (rows of 1 to about 20 pixels, two triangles a sprite).
void Sprites888(benchmark::State& state)
{
    Vorn::InitTriangleRasterTable();
    // This local kSide of 16 hides the file-wide 512 inside this function.
    constexpr int kSprites = 2000, kSide = 16;
    std::vector<Vorn::TriVertex> strips;
    std::int64_t pixels = 0;
    for (int i = 0; i < kSprites; ++i) {
        // Angles advance 0.37 radians a sprite, and scales cycle 0.6, 0.7, … 1.4 over i % 9.
        const double angle = i * 0.37, scale = 0.6 + (i % 9) * 0.1;
        const double c = std::cos(angle) * scale, s = std::sin(angle) * scale, h = kSide / 2.0;
        // Centres are spread with steps of 37 and 53, kept 40 pixels from every edge. For example,
        // i = 30 gives cx = 40 + 1110 % 944 = 206.
        const double cx = 40 + (i * 37) % (kDstW - 80), cy = 40 + (i * 53) % (kDstH - 80);
        const double px[4] = {-h, h, -h, h}, py[4] = {-h, -h, h, h};
        const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k)
            strips.push_back(Vorn::TriVertex{static_cast<float>(cx + px[k] * c - py[k] * s),
                                             static_cast<float>(cy + px[k] * s + py[k] * c), u[k] * kSide / kTex,
                                             v[k] * kSide / kTex, 0xFFFFFFFF});
        // The pixel count is each sprite's scaled area, truncated. Scale 1.4 gives 256 × 1.96 =
        // 501.76, counted as 501.
        pixels += static_cast<std::int64_t>(kSide * kSide * scale * scale);
    }
    Vorn::RasterTextureSource tex;
    tex.width = tex.height = kTex;
    tex.hasAlpha = true;
    tex.texels = Texels().data();
    const Vorn::Color tint(255, 200, 160, 200);
    for (auto _ : state) {
        // Each sprite is its own four-vertex call starting at strips[i * 4], so per-call setup is
        // part of the measured cost.
        for (int i = 0; i < kSprites; ++i)
            Vorn::RasterizeTriangleStripTexels(Vorn::Rect(0, 0, kDstW, kDstH), tint, &strips[i * 4], 4, &tex,
                                               Dest().data(), kDstW * 4, 0x888, false, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}
void OursSprites888(benchmark::State& s) { AtSpanWidth<Sprites888>(s); }

void Pixman(benchmark::State& state, pixman_filter_t filter)
{
    // Both pixman images use the shared Texels and Dest buffers directly, so pixman reads and
    // writes the same memory as the other renderers.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kTex, kTex, Texels().data(), kTex * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kDstW, kDstH, Dest().data(), kDstW * 4);
    // Destination to source: undo the scale and the rotation.
    pixman_transform_t t;
    // The image transform maps destination coordinates to source ones, which is why it holds the
    // inverse rotation and 1/kScale.
    pixman_transform_init_identity(&t);
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(-kAngle)),
                            pixman_double_to_fixed(std::sin(-kAngle)));
    pixman_transform_scale(&t, nullptr, pixman_double_to_fixed(1.0 / kScale), pixman_double_to_fixed(1.0 / kScale));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, filter, nullptr, 0);
    // A repeating source means every pixel of the 512x512 rectangle samples a texel, even where
    // the inverse mapping falls outside the texture.
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NORMAL);
    for (auto _ : state) {
        // The destination origin (256, 128) centres the 512x512 rectangle in the 1024x768 target:
        // (1024 - 512) / 2 and (768 - 512) / 2.
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, (kDstW - kSide) / 2,
                                 (kDstH - kSide) / 2, kSide, kSide);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kArea);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

void PixmanNearest(benchmark::State& s) { Pixman(s, PIXMAN_FILTER_NEAREST); }
void PixmanBilinear(benchmark::State& s) { Pixman(s, PIXMAN_FILTER_BILINEAR); }

void Sdl(benchmark::State& state, bool linear, bool tinted)
{
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(Dest().data(), kDstW, kDstH, 32, kDstW * 4,
                                                             SDL_PIXELFORMAT_ARGB8888);
    // Each creation step depends on the one before, so a failure anywhere leaves texture null and
    // the single check below reports SDL's error.
    SDL_Renderer* renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(Texels().data(), kTex, kTex, 32, kTex * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* texture = renderer && image ? SDL_CreateTextureFromSurface(renderer, image) : nullptr;
    if (!texture) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    float x[4], y[4];
    Corners(x, y);
    const float u[4] = {0, 1, 0, 1}, v[4] = {0, 0, 1, 1};
    // The tint travels in the vertex colour and matches the one given to our rasterizer.
    const SDL_Color color = tinted ? SDL_Color{255, 200, 160, 200} : SDL_Color{255, 255, 255, 255};
    SDL_Vertex verts[4];
    for (int i = 0; i < 4; ++i)
        verts[i] = SDL_Vertex{{x[i], y[i]}, color, {u[i], v[i]}};
    // The indices form the same two triangles as our strip.
    const int indices[6] = {0, 1, 2, 1, 3, 2};
    // One untimed draw checks that geometry rendering works, since the timed loop ignores the
    // return values.
    if (SDL_RenderGeometry(renderer, texture, verts, 4, indices, 6) != 0 || SDL_RenderFlush(renderer) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    for (auto _ : state) {
        SDL_RenderGeometry(renderer, texture, verts, 4, indices, 6);
        // The flush makes the renderer carry out the queued geometry inside the iteration being
        // timed.
        SDL_RenderFlush(renderer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kArea);
    SDL_DestroyTexture(texture);
    SDL_FreeSurface(image);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
}

void SdlTextured(benchmark::State& s) { Sdl(s, false, false); }
void SdlTinted(benchmark::State& s) { Sdl(s, false, true); }
void SdlBilinear(benchmark::State& s) { Sdl(s, true, false); }

BENCHMARK(OursTextured);
BENCHMARK(OursTinted);
BENCHMARK(OursBilinear);
BENCHMARK(OursTinted888)->Arg(1)->Arg(4)->Arg(8);
BENCHMARK(OursSprites888)->Arg(1)->Arg(4)->Arg(8);
BENCHMARK(PixmanNearest);
BENCHMARK(PixmanBilinear);
BENCHMARK(SdlTextured);
BENCHMARK(SdlTinted);
BENCHMARK(SdlBilinear);

// Keeps each benchmark's pixel rate for the ratios: the median of the
// repetitions when there are several (the machines' timings drift).
class RateReporter : public benchmark::ConsoleReporter {
public:
    // The key is the function name plus "/" and the argument, for example "OursTinted888/8".
    std::map<std::string, double> rate;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            // items_per_second exists only because each benchmark calls SetItemsProcessed. Runs
            // without it, or with an error, are skipped.
            const auto it = r.counters.find("items_per_second");
            if (it == r.counters.end() || r.error_occurred)
                continue;
            // With repetitions only the median aggregate is kept; without them the single
            // iteration run is kept.
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median || r.run_type == Run::RT_Iteration)
                rate[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] =
                    it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // Three repetitions unless asked otherwise; the ratios use the medians.
    std::vector<char*> args(argv, argv + argc);
    // Any argument starting with --benchmark_repetitions leaves the command line as given.
    bool repetitions = false;
    for (int i = 1; i < argc; ++i)
        repetitions = repetitions || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    // Static arrays give writable char* entries that outlive the call to Initialize.
    static char kRepeat[] = "--benchmark_repetitions=3";
    static char kAggregates[] = "--benchmark_report_aggregates_only=true";
    if (!repetitions) {
        args.push_back(kRepeat);
        args.push_back(kAggregates);
    }
    // The count excludes the trailing nullptr, which ends the list the way argv does.
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Returns Mpixel/s, or 0 for a name with no recorded rate.
    auto mpx = [&](const char* name) {
        const auto it = reporter.rate.find(name);
        return it == reporter.rate.end() ? 0.0 : it->second / 1e6;
    };
    std::printf("\nMpixel/s (%lld pixels per draw)\n", static_cast<long long>(kArea));
    for (const auto& [name, r] : reporter.rate)
        std::printf("  %-16s %9.1f\n", name.c_str(), r / 1e6);
    // Prints nothing unless both rates exist. A target of 0 prints the ratio without a target.
    // Because these are rates, above 1 means the first is faster.
    auto ratio = [&](const char* what, const char* a, const char* b, double target) {
        const double x = mpx(a), y = mpx(b);
        if (x > 0 && y > 0 && target > 0)
            std::printf("  %-40s %6.2fx  (target %.1fx)\n", what, x / y, target);
        else if (x > 0 && y > 0)
            std::printf("  %-40s %6.2fx\n", what, x / y);
    };
    std::printf("\nRatios\n");
    ratio("textured / SDL2 software renderer", "OursTextured", "SdlTextured", 2.0);
    ratio("tinted / SDL2 software renderer", "OursTinted", "SdlTinted", 2.0);
    ratio("bilinear / SDL2 software renderer", "OursBilinear", "SdlBilinear", 2.0);
    ratio("textured / pixman NEAREST affine", "OursTextured", "PixmanNearest", 0.0);
    ratio("bilinear / pixman BILINEAR affine", "OursBilinear", "PixmanBilinear", 1.0);
    // Compares the same draw at eight and at four pixels a span.
    ratio("tinted onto 8-8-8, eight / four a span", "OursTinted888/8", "OursTinted888/4", 0.0);
    ratio("sprites onto 8-8-8, eight / four a span", "OursSprites888/8", "OursSprites888/4", 0.0);
    return 0;
}
