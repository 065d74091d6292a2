// 100 emitters of 500 particles each, the most a particle manager holds:
// one update step and one drawing into a 1024x768 software screen (rotated
// and scaled particles, and additive ones, which are stretched instead).
// There is no peer library: the update is printed as a share of the 10 ms
// the game gives one whole update step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "bench/BestTimeReporter.h"
#include "game/app/ParticleManager.h"
#include "game/app/ParticleMath.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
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
    return 0;
}
