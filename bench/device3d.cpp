// The 3D device's textured, blended quads beside SDL_RenderGeometry on SDL's
// software renderer, on the same sprites and the same positions: 256 sprites
// of 64 x 64 onto a 1024 x 768 8-8-8 target per iteration, modulated by
// white, blended by source alpha, point sampled and linear filtered (also
// moved by a fraction of a pixel, and by half a pixel, every sample between
// texels); and the
// shapes of the game's frames: 400 small sprites scaled a little, faded by
// their diffuse alpha and filtered, blended or added, or turned, beside the
// same through SDL_RenderGeometry; a whole-screen picture at its own size
// beside a memcpy of the screen. Prints the ratios, with their goal where
// there is one.
#include "bench/BenchPictures.h"
#include "bench/BestTimeReporter.h"
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/Device3D.h"
#include "platform/DrawDevice.h"
#include "platform/Surface.h"

namespace {

using namespace BenchPictures;
using namespace Vorn::Plat;

constexpr int kScreenW = 1024, kScreenH = 768, kSprite = 64, kSprites = 256;

struct Data {
    Pixels sprite, screen;
    std::vector<std::pair<int, int>> spots;
    Data()
    {
        std::mt19937 rng(12345);
        sprite = MakeSprite(kSprite, rng);
        screen = MakeOpaque(kScreenW, kScreenH);
        for (int i = 0; i < kSprites; ++i)
            spots.emplace_back(static_cast<int>(rng() % (kScreenW - kSprite)), static_cast<int>(rng() % (kScreenH - kSprite)));
    }
};

const Data& D()
{
    static const Data data;
    return data;
}

// A target and the device drawing into it, blending by source alpha.
struct Rig {
    std::shared_ptr<DrawDevice> dd;
    std::shared_ptr<Surface> target;
    std::shared_ptr<Device3D> device;

    explicit Rig(bool linear)
    {
        DrawDriverSetup setup = DrawDriver::DefaultSetup();
        setup.presenter = nullptr;
        auto driver = std::make_shared<DrawDriver>(setup);
        driver->CreateDevice(dd);
        dd->SetCooperativeLevel(0, DDSCL_NORMAL);
        SurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.width = kScreenW;
        desc.height = kScreenH;
        desc.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        desc.pixelFormat = PixelFormat::Xrgb8888();
        dd->CreateSurface(desc, target);
        Fill(*target, D().screen.data(), kScreenW, 0, kScreenW, kScreenH);
        std::shared_ptr<Direct3D> d3d;
        Direct3D::Query(dd, d3d);
        if (d3d->CreateDevice(target, device) != DD_OK)
            std::abort();
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        Blend(false);
        const uint32_t filter = linear ? D3DTFG_LINEAR : D3DTFG_POINT;
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    }
    void Blend(bool additive)
    {
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
    }
    // An 8-8-8-8 texture of w x h holding rows [top, top + h) of pixels, or
    // a 5-6-5 one holding their top bits (an opaque picture as the renderer
    // keeps it).
    std::shared_ptr<Surface> Texture(const Pixels& pixels, int stride, int top, int w, int h, bool rgb565 = false)
    {
        SurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.width = w;
        desc.height = h;
        desc.caps = DDSCAPS_TEXTURE;
        desc.pixelFormat = rgb565 ? PixelFormat::Rgb565() : PixelFormat::Argb8888();
        std::shared_ptr<Surface> texture;
        dd->CreateSurface(desc, texture);
        if (!rgb565) {
            Fill(*texture, pixels.data(), stride, top, w, h);
            return texture;
        }
        std::vector<std::uint16_t> packed(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t c = pixels[static_cast<size_t>(top + y) * stride + x];
                packed[static_cast<size_t>(y) * w + x] =
                    static_cast<std::uint16_t>((c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F));
            }
        Fill(*texture, packed.data(), w, 0, w, h);
        return texture;
    }
    // A quad as the renderer draws one: a strip of four corners.
    void Quad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3, uint32_t diffuse)
    {
        const D3DVertex v[4] = {D3DVertex{x0, y0, 0, 1, diffuse, 0, 0, 0}, D3DVertex{x1, y1, 0, 1, diffuse, 0, 0, 1},
                                D3DVertex{x2, y2, 0, 1, diffuse, 0, 1, 0}, D3DVertex{x3, y3, 0, 1, diffuse, 0, 1, 1}};
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kD3DVertexFormat, v, 4, D3DDP_WAIT);
    }

private:
    template <class Texel>
    static void Fill(Surface& s, const Texel* pixels, int stride, int top, int w, int h)
    {
        SurfaceDesc lock;
        s.Lock(nullptr, lock, DDLOCK_WAIT);
        for (int y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(lock.surface) + static_cast<std::ptrdiff_t>(y) * lock.pitch,
                        pixels + static_cast<std::ptrdiff_t>(top + y) * stride, static_cast<size_t>(w) * sizeof(Texel));
        s.Unlock(nullptr);
    }
};

// shift: where the corners lie from the pixels' edges (-0.5: on them, each
// pixel's centre on a texel's centre; else filtered between texels).
void OursQuads(benchmark::State& state, bool linear, float shift = -0.5f)
{
    Rig rig(linear);
    rig.device->SetTexture(0, rig.Texture(D().sprite, kSprite, 0, kSprite, kSprite));
    for (auto _ : state) {
        rig.device->BeginScene();
        for (const auto& [x, y] : D().spots) {
            const float l = static_cast<float>(x) + shift, t = static_cast<float>(y) + shift;
            rig.Quad(l, t, l, t + kSprite, l + kSprite, t, l + kSprite, t + kSprite, 0xFFFFFFFFu);
        }
        rig.device->EndScene();
    }
}

// The shapes of the game's frames: a whole-screen picture at its own size in
// the renderer's two pieces (linear filtering asked for, as the stretched
// draws do), opaque, in bands of every alpha, or opaque in 5-6-5 texels (as
// the renderer keeps a picture without alpha), and small sprites scaled a little, faded by their diffuse alpha
// and filtered (the menu's bubbles, blended, and sparks, added), or turned.
enum class Backdrop { Opaque, Banded, Rgb565 };

void OursBackdrop(benchmark::State& state, Backdrop kind)
{
    Rig rig(true);
    const Pixels opaque = kind == Backdrop::Banded ? MakeBanded(kScreenW, kScreenH) : MakeOpaque(kScreenW, kScreenH);
    const bool rgb565 = kind == Backdrop::Rgb565;
    // Two copies of each piece, taken in turn: the device draws an opaque
    // picture that it drew last time again only where the target changed
    // since, and here the whole picture is to be drawn every time.
    const std::shared_ptr<Surface> top[2] = {rig.Texture(opaque, kScreenW, 0, kScreenW, 512, rgb565),
                                             rig.Texture(opaque, kScreenW, 0, kScreenW, 512, rgb565)};
    const std::shared_ptr<Surface> bottom[2] = {rig.Texture(opaque, kScreenW, 512, kScreenW, 256, rgb565),
                                                rig.Texture(opaque, kScreenW, 512, kScreenW, 256, rgb565)};
    const float w = kScreenW, l = -0.5f;
    int turn = 0;
    for (auto _ : state) {
        rig.device->BeginScene();
        rig.device->SetTexture(0, top[turn]);
        rig.Quad(l, l, l, l + 512, l + w, l, l + w, l + 512, 0xFFFFFFFFu);
        rig.device->SetTexture(0, bottom[turn]);
        rig.Quad(l, l + 512, l, l + 768, l + w, l + 512, l + w, l + 768, 0xFFFFFFFFu);
        rig.device->EndScene();
        turn ^= 1;
    }
}

// Small sprites as the menu's bubbles and the level's sparks are drawn.
constexpr int kSmall = 16, kSmallCount = 400;

struct Placed {
    float x, y, size, angle;
    std::uint8_t alpha;
};

struct SmallSprites {
    Pixels sprite;
    std::vector<Placed> placed;
    SmallSprites()
    {
        std::mt19937 rng(99);
        sprite = MakeSprite(kSmall, rng);
        for (int i = 0; i < kSmallCount; ++i)
            placed.push_back(Placed{static_cast<float>(rng() % 1000) + static_cast<float>(rng() % 100) / 100.0f,
                                    static_cast<float>(rng() % 740) + static_cast<float>(rng() % 100) / 100.0f,
                                    kSmall * (0.85f + static_cast<float>(rng() % 20) / 100.0f),
                                    static_cast<float>(rng() % 628) / 100.0f, static_cast<std::uint8_t>(0x10u + rng() % 0xE0u)});
    }
};

const SmallSprites& Small()
{
    static const SmallSprites sprites;
    return sprites;
}

// The four corners of a placed sprite in strip order (top left, bottom
// left, top right, bottom right), straight or turned about its centre.
void Corners(const Placed& p, bool turned, float x[4], float y[4])
{
    if (!turned) {
        x[0] = x[1] = p.x;
        x[2] = x[3] = p.x + p.size;
        y[0] = y[2] = p.y;
        y[1] = y[3] = p.y + p.size;
        return;
    }
    const float c = std::cos(p.angle) * p.size / 2, s = std::sin(p.angle) * p.size / 2;
    const float cx = p.x + p.size / 2, cy = p.y + p.size / 2;
    x[0] = cx - c + s, y[0] = cy - s - c;
    x[1] = cx - c - s, y[1] = cy - s + c;
    x[2] = cx + c + s, y[2] = cy + s - c;
    x[3] = cx + c - s, y[3] = cy + s + c;
}

void OursSmallSprites(benchmark::State& state, bool additive, bool turned)
{
    Rig rig(true);
    rig.Blend(additive);
    rig.device->SetTexture(0, rig.Texture(Small().sprite, kSmall, 0, kSmall, kSmall));
    for (auto _ : state) {
        rig.device->BeginScene();
        for (const Placed& p : Small().placed) {
            float x[4], y[4];
            Corners(p, turned, x, y);
            rig.Quad(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], static_cast<uint32_t>(p.alpha) << 24 | 0xFFFFFFu);
        }
        rig.device->EndScene();
    }
}

void SdlSmallSprites(benchmark::State& state, bool additive, bool turned)
{
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SdlSurface screen(D().screen, kScreenW, kScreenH, SDL_PIXELFORMAT_RGB888);
    SdlSurface sprite(Small().sprite, kSmall, kSmall);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen.surface);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, sprite.surface);
    SDL_SetTextureBlendMode(texture, additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    const int indices[6] = {0, 1, 2, 2, 1, 3};
    const float u[4] = {0, 0, 1, 1}, v[4] = {0, 1, 0, 1};
    for (auto _ : state) {
        for (const Placed& p : Small().placed) {
            float x[4], y[4];
            Corners(p, turned, x, y);
            SDL_Vertex corners[4];
            for (int i = 0; i < 4; ++i)
                corners[i] = SDL_Vertex{{x[i], y[i]}, SDL_Color{255, 255, 255, p.alpha}, {u[i], v[i]}};
            SDL_RenderGeometry(renderer, texture, corners, 4, indices, 6);
        }
        SDL_RenderFlush(renderer);
        benchmark::DoNotOptimize(screen.surface->pixels);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
}

void MemcpyScreen(benchmark::State& state)
{
    std::vector<std::uint32_t> to(D().screen.size());
    for (auto _ : state) {
        std::memcpy(to.data(), D().screen.data(), to.size() * 4);
        benchmark::ClobberMemory();
    }
}

void SdlQuads(benchmark::State& state, bool linear, float shift = 0)
{
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, linear ? "linear" : "nearest");
    SdlSurface screen(D().screen, kScreenW, kScreenH, SDL_PIXELFORMAT_RGB888);
    SdlSurface sprite(D().sprite, kSprite, kSprite);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen.surface);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, sprite.surface);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    const int indices[6] = {0, 1, 2, 2, 1, 3};
    for (auto _ : state) {
        for (const auto& [x, y] : D().spots) {
            const float l = static_cast<float>(x) + shift, t = static_cast<float>(y) + shift;
            const SDL_Color white{255, 255, 255, 255};
            const SDL_Vertex v[4] = {{{l, t}, white, {0, 0}},
                                     {{l, t + kSprite}, white, {0, 1}},
                                     {{l + kSprite, t}, white, {1, 0}},
                                     {{l + kSprite, t + kSprite}, white, {1, 1}}};
            SDL_RenderGeometry(renderer, texture, v, 4, indices, 6);
        }
        SDL_RenderFlush(renderer);
        benchmark::DoNotOptimize(screen.surface->pixels);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
}

}  // namespace

int main(int argc, char** argv)
{
    auto reg = [](const char* name, auto fn) { benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond); };
    reg("quads_point/ours", [](benchmark::State& s) { OursQuads(s, false); });
    reg("quads_point/sdl_rendergeometry", [](benchmark::State& s) { SdlQuads(s, false); });
    reg("quads_linear/ours", [](benchmark::State& s) { OursQuads(s, true); });
    reg("quads_linear/sdl_rendergeometry", [](benchmark::State& s) { SdlQuads(s, true); });
    // Moved by a fraction of a pixel: every sample between four texels.
    reg("quads_linear_moved/ours", [](benchmark::State& s) { OursQuads(s, true, -0.2f); });
    reg("quads_linear_moved/sdl_rendergeometry", [](benchmark::State& s) { SdlQuads(s, true, 0.3f); });
    // Corners on pixel centres: every sample halfway between texels each way.
    reg("quads_linear_halfway/ours", [](benchmark::State& s) { OursQuads(s, true, 0.0f); });
    reg("quads_linear_halfway/sdl_rendergeometry", [](benchmark::State& s) { SdlQuads(s, true, 0.5f); });
    reg("backdrop_own_size/ours", [](benchmark::State& s) { OursBackdrop(s, Backdrop::Opaque); });
    reg("banded_own_size/ours", [](benchmark::State& s) { OursBackdrop(s, Backdrop::Banded); });
    reg("backdrop_565_own_size/ours", [](benchmark::State& s) { OursBackdrop(s, Backdrop::Rgb565); });
    reg("backdrop_own_size/memcpy", MemcpyScreen);
    reg("small_sprites_scaled/ours", [](benchmark::State& s) { OursSmallSprites(s, false, false); });
    reg("small_sprites_scaled/sdl_rendergeometry", [](benchmark::State& s) { SdlSmallSprites(s, false, false); });
    reg("small_sprites_scaled_added/ours", [](benchmark::State& s) { OursSmallSprites(s, true, false); });
    reg("small_sprites_scaled_added/sdl_rendergeometry", [](benchmark::State& s) { SdlSmallSprites(s, true, false); });
    reg("small_sprites_turned/ours", [](benchmark::State& s) { OursSmallSprites(s, false, true); });
    reg("small_sprites_turned/sdl_rendergeometry", [](benchmark::State& s) { SdlSmallSprites(s, false, true); });
    BestTimeReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter))
        return 1;
    auto time = [&](const char* n) { return reporter.Best(n); };
    std::printf("\nSpeed of ours relative to SDL_RenderGeometry on the software renderer (its CPU time / ours):\n");
    for (const char* kind : {"point", "linear", "linear_moved", "linear_halfway"}) {
        const std::string ours = std::string("quads_") + kind + "/ours", sdl = std::string("quads_") + kind + "/sdl_rendergeometry";
        const double o = time(ours.c_str()), p = time(sdl.c_str());
        if (o > 0 && p > 0)
            std::printf("textured blended quads, %-14s %10.1f us   %.2fx (goal: at least 2x): %s\n", kind, o, p / o,
                        p / o >= 2 ? "met" : "NOT met");
    }
    for (const char* kind : {"scaled", "scaled_added", "turned"}) {
        const std::string ours = std::string("small_sprites_") + kind + "/ours",
                          sdl = std::string("small_sprites_") + kind + "/sdl_rendergeometry";
        const double o = time(ours.c_str()), p = time(sdl.c_str());
        if (o > 0 && p > 0)
            std::printf("small sprites, %-13s %10.1f us   %.2fx\n", kind, o, p / o);
    }
    const double copy = time("backdrop_own_size/memcpy");
    std::printf("\nA whole-screen picture at its own size against a memcpy of the screen (our CPU time / the memcpy's):\n");
    for (const char* kind : {"backdrop_own_size", "banded_own_size", "backdrop_565_own_size"}) {
        const double o = time((std::string(kind) + "/ours").c_str());
        if (o > 0 && copy > 0)
            std::printf("%-18s %10.1f us   %.2fx\n", kind, o, o / copy);
    }
    return 0;
}
