// MersenneRandom::Next beside std::mt19937 masked to 31 bits: the same
// generator, so the ratio shows what our own implementation costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "util/MersenneRandom.h"
#include "bench/BestTimeReporter.h"

namespace {

// Each timed iteration makes 1024 draws, so the loop's own overhead is spread over many calls.
// SetItemsProcessed reports the rate per draw.
constexpr int kDrawsPerIteration = 1024;

void BM_MersenneRandomNext(benchmark::State& state) {
    // Both generators start from 5489, the default seed of std::mt19937.
    Vorn::MersenneRandom random(5489);
    for (auto _ : state) {
        int sum = 0;
        // XOR-ing every draw into a value passed to DoNotOptimize keeps each call live.
        for (int i = 0; i < kDrawsPerIteration; ++i) sum ^= random.Next();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerIteration);
}
BENCHMARK(BM_MersenneRandomNext);

void BM_StdMt19937Masked(benchmark::State& state) {
    std::mt19937 random(5489);
    for (auto _ : state) {
        int sum = 0;
        // Masking to the low 31 bits keeps the value a non-negative int.
        for (int i = 0; i < kDrawsPerIteration; ++i) sum ^= static_cast<int>(random() & 0x7FFFFFFFu);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerIteration);
}
BENCHMARK(BM_StdMt19937Masked);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ours = reporter.best.find("BM_MersenneRandomNext");
    const auto peer = reporter.best.find("BM_StdMt19937Masked");
    // The ratio is best CPU time over best CPU time, so above 1 means MersenneRandom is slower.
    // The check on peer->second guards the division.
    if (ours != reporter.best.end() && peer != reporter.best.end() && peer->second > 0)
        std::printf("MersenneRandom::Next / std::mt19937 (best CPU time): %.2f\n", ours->second / peer->second);
    return 0;
}
