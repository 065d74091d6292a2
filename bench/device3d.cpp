// The 3D device's textured, blended quads beside SDL_RenderGeometry on SDL's
// software renderer, on the same sprite and the same positions: 256 sprites
// of 64 x 64 onto a 1024 x 768 8-8-8 target per iteration,
// modulated by white, blended by source alpha, point sampled and linear
// filtered. Prints the ratios with their goal.
#include "bench/BenchPictures.h"
#include "bench/BestTimeReporter.h"
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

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

void OursQuads(benchmark::State& state, bool linear)
{
    DrawDriverSetup setup = DrawDriver::DefaultSetup();
    setup.presenter = nullptr;
    auto driver = std::make_shared<DrawDriver>(setup);
    std::shared_ptr<DrawDevice> dd;
    driver->CreateDevice(dd);
    dd->SetCooperativeLevel(0, DDSCL_NORMAL);
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.width = kScreenW;
    desc.height = kScreenH;
    desc.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    desc.pixelFormat = PixelFormat::Xrgb8888();
    std::shared_ptr<Surface> target, texture;
    dd->CreateSurface(desc, target);
    desc.width = desc.height = kSprite;
    desc.caps = DDSCAPS_TEXTURE;
    desc.pixelFormat = PixelFormat::Argb8888();
    dd->CreateSurface(desc, texture);
    SurfaceDesc lock;
    texture->Lock(nullptr, lock, DDLOCK_WAIT);
    for (int y = 0; y < kSprite; ++y)
        std::memcpy(static_cast<uint8_t*>(lock.surface) + static_cast<std::ptrdiff_t>(y) * lock.pitch,
                    D().sprite.data() + static_cast<std::ptrdiff_t>(y) * kSprite, kSprite * 4);
    texture->Unlock(nullptr);
    target->Lock(nullptr, lock, DDLOCK_WAIT);
    for (int y = 0; y < kScreenH; ++y)
        std::memcpy(static_cast<uint8_t*>(lock.surface) + static_cast<std::ptrdiff_t>(y) * lock.pitch,
                    D().screen.data() + static_cast<std::ptrdiff_t>(y) * kScreenW, kScreenW * 4);
    target->Unlock(nullptr);

    std::shared_ptr<Direct3D> d3d;
    Direct3D::Query(dd, d3d);
    std::shared_ptr<Device3D> device;
    if (d3d->CreateDevice(target, device) != DD_OK)
        std::abort();
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const uint32_t filter = linear ? D3DTFG_LINEAR : D3DTFG_POINT;
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    device->SetTexture(0, texture);
    for (auto _ : state) {
        device->BeginScene();
        for (const auto& [x, y] : D().spots) {
            const float l = static_cast<float>(x) - 0.5f, t = static_cast<float>(y) - 0.5f;
            const D3DVertex v[4] = {D3DVertex{l, t, 0, 1, 0xFFFFFFFFu, 0, 0, 0},
                                    D3DVertex{l, t + kSprite, 0, 1, 0xFFFFFFFFu, 0, 0, 1},
                                    D3DVertex{l + kSprite, t, 0, 1, 0xFFFFFFFFu, 0, 1, 0},
                                    D3DVertex{l + kSprite, t + kSprite, 0, 1, 0xFFFFFFFFu, 0, 1, 1}};
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kD3DVertexFormat, v, 4, D3DDP_WAIT);
        }
        device->EndScene();
    }
}

void SdlQuads(benchmark::State& state, bool linear)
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
            const float l = static_cast<float>(x), t = static_cast<float>(y);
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
    BestTimeReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter))
        return 1;
    auto time = [&](const char* n) { return reporter.Best(n); };
    std::printf("\nSpeed of ours relative to SDL_RenderGeometry on the software renderer (its CPU time / ours):\n");
    for (const char* kind : {"point", "linear"}) {
        const std::string ours = std::string("quads_") + kind + "/ours", sdl = std::string("quads_") + kind + "/sdl_rendergeometry";
        const double o = time(ours.c_str()), p = time(sdl.c_str());
        if (o > 0 && p > 0)
            std::printf("textured blended quads, %-6s %10.1f us   %.2fx (goal: at least 2x): %s\n", kind, o, p / o,
                        p / o >= 2 ? "met" : "NOT met");
    }
    return 0;
}
