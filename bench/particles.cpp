// 100 emitters of 500 particles each, the most a particle manager holds:
// one update step and one drawing into a 1024x768 software screen (rotated
// and scaled particles, and additive ones, which are stretched instead).
// The update is printed as a share of the 10 ms the game gives one whole
// update step. The drawing has pixman beside it, in the same run: the same
// particles composited one by one from the same image, OVER through the
// particle's rotation and scale with nearest samples (as ours, without
// bilinear filtering), ADD through its stretch with bilinear samples (ours
// filters a stretch), each tinted by its colour (a one-pixel component-alpha
// mask, the cheapest way pixman has to change a tint per draw). Goal: our
// drawing at least as fast as pixman's.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BestTimeReporter.h"
#include "game/services/Particle.h"
#include "game/services/ParticleEmitter.h"
#include "game/services/ParticleManager.h"
#include "game/services/ParticleMath.h"
#include "game/services/UIScale.h"
#include "graphics/Graphics.h"
#include "graphics/IntRange.h"
#include "graphics/LazyTransform2D.h"
#include "graphics/MemoryImage.h"
#include "platform/SimdLevel.h"
#include "raster/TriangleRasterTable.h"

namespace {

using namespace Vorn;

// Endless bursts that keep every emitter at its 500 particles, dying and
// being replaced all the time.
ParticleHeader BusyHeader()
{
    ParticleHeader h;
    h.emissionRate = 250;
    h.duration = -1;
    h.lifeMin = 2;
    h.lifeMax = 4;
    h.spread = 6.2831853f;
    h.speedMin = 0.05f;
    h.speedMax = 0.3f;
    h.gravityMin = -0.2f;
    h.gravityMax = 0.2f;
    h.radialMin = -0.5f;
    h.radialMax = 0.5f;
    h.tangentialMin = -0.5f;
    h.tangentialMax = 0.5f;
    h.sizeStart = 1;
    h.sizeEnd = 0.3f;
    h.sizeVariance = 0.5f;
    h.spinStart = 0;
    h.spinEnd = 3;
    h.spinVariance = 0.5f;
    h.startColor = {1, 0.9f, 0.7f, 1};
    h.endColor = {0.4f, 0.6f, 1, 0};
    h.colorVariance = 0.3f;
    h.alphaVariance = 0.2f;
    return h;
}

struct Scene {
    MemoryImage sprite;
    MemoryImage screen;
    std::unique_ptr<ParticleManager> manager = std::make_unique<ParticleManager>(60);

    explicit Scene(bool additive)
    {
        InitTriangleRasterTable();
        SetTriangleSpanWidth(TriangleSpanWidthFor(Plat::GetSimdLevel()));
        SeedParticleRandom(7);
        sprite.CreateEmpty(16, 16);
        std::fill_n(sprite.GetPixels(), 16 * 16, 0x80FFFFFFu);
        sprite.PixelsChanged();
        screen.CreateEmpty(1024, 768);
        const ParticleHeader header = BusyHeader();
        for (int i = 0; i < ParticleManager::MaxEmitters; ++i) {
            ParticleEmitter* e =
                manager->AddEmitter(header, &sprite, 60.0f + static_cast<float>(i % 10) * 90.0f,
                                    60.0f + static_cast<float>(i / 10) * 65.0f);
            e->mAdditive = additive ? 1 : 0;
        }
        // Two seconds: every emitter full.
        for (int step = 0; step < 200; ++step)
            manager->Update(0.01f);
    }
    int Particles() const
    {
        int n = 0;
        for (int i = 0; i < manager->GetEmitterCount(); ++i)
            n += manager->GetEmitter(i)->GetParticleCount();
        return n;
    }
};

void BM_ParticleUpdate(benchmark::State& state)
{
    Scene scene(false);
    for (auto _ : state)
        scene.manager->Update(0.01f);
    state.counters["particles"] = scene.Particles();
}
BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMicrosecond);

void DrawScene(benchmark::State& state, bool additive)
{
    Scene scene(additive);
    Graphics g(&scene.screen);
    for (auto _ : state)
        scene.manager->Draw(&g);
    state.counters["particles"] = scene.Particles();
}

void BM_ParticleDrawRotated(benchmark::State& state)
{
    DrawScene(state, false);
}
BENCHMARK(BM_ParticleDrawRotated)->Unit(benchmark::kMicrosecond);

void BM_ParticleDrawAdditive(benchmark::State& state)
{
    DrawScene(state, true);
}
BENCHMARK(BM_ParticleDrawAdditive)->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------------ pixman

// The particle's tint as the emitter sets it, premultiplied for pixman.
std::uint32_t PremultipliedTint(const Particle& p)
{
    auto part = [](float c) { return static_cast<std::uint32_t>(std::clamp(TruncToInt(c * 255.0f), 0, 255)); };
    const std::uint32_t a = part(p.alpha);
    return a << 24 | part(p.red) * a / 255 << 16 | part(p.green) * a / 255 << 8 | part(p.blue) * a / 255;
}

void PixmanDraw(benchmark::State& state, bool additive)
{
    Scene scene(additive);
    const int w = scene.screen.GetWidth(), h = scene.screen.GetHeight(), side = scene.sprite.GetWidth();
    std::vector<std::uint32_t> screenPixels(static_cast<std::size_t>(w) * h, 0u);
    // The sprite premultiplied, as pixman reads a8r8g8b8.
    std::vector<std::uint32_t> spritePixels(static_cast<std::size_t>(side) * side);
    for (std::size_t i = 0; i < spritePixels.size(); ++i) {
        const std::uint32_t c = scene.sprite.GetPixels()[i], a = c >> 24;
        spritePixels[i] = a << 24 | ((c >> 16) & 0xFF) * a / 255 << 16 | ((c >> 8) & 0xFF) * a / 255 << 8 |
                          (c & 0xFF) * a / 255;
    }
    std::uint32_t tint = 0;
    pixman_image_t* screen = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, screenPixels.data(), w * 4);
    pixman_image_t* sprite = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, spritePixels.data(), side * 4);
    pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &tint, 4);
    pixman_image_set_repeat(mask, PIXMAN_REPEAT_NORMAL);
    pixman_image_set_component_alpha(mask, 1);
    pixman_image_set_filter(sprite, additive ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    const float scale = GetUIScale();
    const float half = static_cast<float>(side) / 2;

    for (auto _ : state) {
        for (int e = 0; e < scene.manager->GetEmitterCount(); ++e) {
            const ParticleEmitter* emitter = scene.manager->GetEmitter(e);
            for (int i = 0; i < emitter->GetParticleCount(); ++i) {
                const Particle& p = emitter->GetParticle(i);
                tint = PremultipliedTint(p);
                const float px = p.x * scale, py = p.y * scale;
                pixman_transform_t t;
                if (additive) {
                    // The stretch the emitter draws: whole pixels, unrotated.
                    const float sw = static_cast<float>(side) * p.size, sh = sw;
                    const int x = TruncToInt((p.x - sw / 2) * scale), y = TruncToInt((p.y - sh / 2) * scale);
                    const int dw = TruncToInt(sw * scale), dh = TruncToInt(sh * scale);
                    if (dw <= 0 || dh <= 0)
                        continue;
                    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(side) / dw),
                                                pixman_double_to_fixed(double(side) / dh));
                    pixman_image_set_transform(sprite, &t);
                    pixman_image_composite32(PIXMAN_OP_ADD, sprite, mask, screen, 0, 0, 0, 0, x, y, dw, dh);
                    continue;
                }
                // The emitter's matrix maps offsets from the sprite's centre
                // to offsets from the particle; pixman wants its inverse, from
                // the screen to the sprite.
                LazyTransform2D transform;
                transform.RotateRadians(p.spin * p.age);
                transform.Scale(p.size * scale, p.size * scale);
                const Matrix3x3& m = transform.GetMatrix();
                const double a = m.m[0][0], b = m.m[0][1], c = m.m[1][0], d = m.m[1][1];
                const double det = a * d - b * c;
                if (!(std::fabs(det) > 1e-12))
                    continue;
                const double ox = px + m.m[0][2], oy = py + m.m[1][2];
                pixman_f_transform_t f{};
                f.m[0][0] = d / det, f.m[0][1] = -b / det, f.m[1][0] = -c / det, f.m[1][1] = a / det;
                f.m[0][2] = half - (f.m[0][0] * ox + f.m[0][1] * oy);
                f.m[1][2] = half - (f.m[1][0] * ox + f.m[1][1] * oy);
                f.m[2][2] = 1;
                pixman_transform_from_pixman_f_transform(&t, &f);
                pixman_image_set_transform(sprite, &t);
                // The rotated sprite's bounding box.
                const double reachX = (std::fabs(a) + std::fabs(b)) * half, reachY = (std::fabs(c) + std::fabs(d)) * half;
                const int x0 = static_cast<int>(std::floor(ox - reachX)), y0 = static_cast<int>(std::floor(oy - reachY));
                const int x1 = static_cast<int>(std::ceil(ox + reachX)), y1 = static_cast<int>(std::ceil(oy + reachY));
                pixman_image_composite32(PIXMAN_OP_OVER, sprite, mask, screen, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
            }
        }
        benchmark::DoNotOptimize(screenPixels.data());
    }
    pixman_image_unref(mask);
    pixman_image_unref(sprite);
    pixman_image_unref(screen);
}

void BM_PixmanDrawRotated(benchmark::State& state)
{
    PixmanDraw(state, false);
}
BENCHMARK(BM_PixmanDrawRotated)->Unit(benchmark::kMicrosecond);

void BM_PixmanDrawAdditive(benchmark::State& state)
{
    PixmanDraw(state, true);
}
BENCHMARK(BM_PixmanDrawAdditive)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The reporter keeps microseconds, the benchmarks' unit.
    const auto update = reporter.best.find("BM_ParticleUpdate");
    if (update != reporter.best.end())
        std::printf("100 x 500 particles, one update: %.3f ms = %.1f%% of the 10 ms update step (goal: under 1 ms)\n",
                    update->second / 1000.0, update->second / 100.0);
    for (const char* name : {"BM_ParticleDrawRotated", "BM_ParticleDrawAdditive"}) {
        const auto draw = reporter.best.find(name);
        if (draw != reporter.best.end())
            std::printf("%s: %.3f ms a frame\n", name, draw->second / 1000.0);
    }
    // Speed against pixman: its CPU time over ours.
    const std::pair<const char*, const char*> peers[] = {{"BM_ParticleDrawRotated", "BM_PixmanDrawRotated"},
                                                          {"BM_ParticleDrawAdditive", "BM_PixmanDrawAdditive"}};
    for (const auto& [ours, peer] : peers) {
        const double o = reporter.Best(ours), p = reporter.Best(peer);
        if (o > 0 && p > 0)
            std::printf("%s: %.2fx the speed of %s (goal: at least 1x): %s\n", ours, p / o, peer,
                        p >= o ? "met" : "NOT met");
    }
    return 0;
}
