// The image helpers' box blur of a 1024x768 picture beside the plain square
// walk of the same formula (tests/game/services/BlurReference.h). Both outputs are
// compared once before timing: the ratio means nothing if they differ.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/BestTimeReporter.h"
#include "game/services/GameMath.h"
#include "graphics/MemoryImage.h"
#include "tests/game/services/BlurReference.h"

namespace {

// The picture is 1024 x 768, the same size as the blit benchmark's screen.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// The fixed seed gives every run the same picture. A quarter of the pixels are fully transparent,
// a quarter are opaque, and half have a random alpha. Only those with random alpha draw one more
// number, so changing the picks shifts every later pixel.
std::vector<std::uint32_t> Picture()
{
    std::mt19937 rng(77);
    std::vector<std::uint32_t> p(static_cast<std::size_t>(kWidth) * kHeight);
    for (auto& px : p) {
        const unsigned pick = rng() % 4;
        const std::uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : (rng() & 0xFF);
        px = (a << 24) | (rng() & 0xFFFFFF);
    }
    return p;
}

// Built on the first call and then shared, so both benchmarks and the agreement check read
// identical pixels.
const std::vector<std::uint32_t>& Source()
{
    static const std::vector<std::uint32_t> source = Picture();
    return source;
}

void BM_BlurImage(benchmark::State& state)
{
    // The radius comes from the Arg values 1, 3 and 8 registered below.
    const int radius = static_cast<int>(state.range(0));
    Vorn::MemoryImage source, target;
    source.SetPixels(Source().data(), kWidth, kHeight, true);
    target.SetPixels(Source().data(), kWidth, kHeight, true);
    for (auto _ : state) {
        Vorn::BlurImage(&target, &source, radius);
        benchmark::DoNotOptimize(target.GetPixels());
    }
}
BENCHMARK(BM_BlurImage)->Arg(1)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond);

// The reference blurs Source() into its own copy each iteration, the same work as BlurImage.
void BM_BlurPlainReference(benchmark::State& state)
{
    const int radius = static_cast<int>(state.range(0));
    std::vector<std::uint32_t> target = Source();
    for (auto _ : state) {
        Vorn::BlurReference::Blur(target, kWidth, kHeight, Source(), kWidth, kHeight, radius);
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_BlurPlainReference)->Arg(1)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond);

// Runs both blurs once and requires every pixel to be equal. Reading kWidth * kHeight pixels from
// target relies on target being sized by SetPixels above.
bool OutputsAgree(int radius)
{
    Vorn::MemoryImage source, target;
    source.SetPixels(Source().data(), kWidth, kHeight, true);
    target.SetPixels(Source().data(), kWidth, kHeight, true);
    Vorn::BlurImage(&target, &source, radius);
    std::vector<std::uint32_t> expected = Source();
    Vorn::BlurReference::Blur(expected, kWidth, kHeight, Source(), kWidth, kHeight, radius);
    const std::uint32_t* got = target.GetPixels();
    return std::equal(expected.begin(), expected.end(), got);
}

}  // namespace

int main(int argc, char** argv)
{
    // The check runs before any timing, and a mismatch exits with 1, so a ratio is never printed
    // for differing outputs.
    for (int radius : {1, 3, 8}) {
        if (!OutputsAgree(radius)) {
            std::printf("BlurImage differs from the plain reference at radius %d\n", radius);
            return 1;
        }
    }
    BestTimeReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter))
        return 1;
    for (const char* radius : {"1", "3", "8"}) {
        // google benchmark names each run as the function name, a slash and its Arg, for example
        // "BM_BlurImage/3".
        const auto ours = reporter.bestByName.find(std::string("BM_BlurImage/") + radius);
        const auto peer = reporter.bestByName.find(std::string("BM_BlurPlainReference/") + radius);
        // The ratio is reference time / ours. For example, 12 ms against 3 ms prints "4.0x
        // faster".
        if (ours != reporter.bestByName.end() && peer != reporter.bestByName.end() && ours->second > 0)
            std::printf("radius %s: plain reference / BlurImage (best CPU time): %.1fx faster, identical output\n",
                        radius, peer->second / ours->second);
    }
    return 0;
}
