// MersenneRandom::Next beside std::mt19937 masked to 31 bits: the same
// generator, so the ratio shows what our own implementation costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "app/MersenneRandom.h"

namespace {

constexpr int kDrawsPerIteration = 1024;

void BM_MersenneRandomNext(benchmark::State& state) {
    Vorn::MersenneRandom random(5489);
    for (auto _ : state) {
        int sum = 0;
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
        for (int i = 0; i < kDrawsPerIteration; ++i) sum ^= static_cast<int>(random() & 0x7FFFFFFFu);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerIteration);
}
BENCHMARK(BM_StdMt19937Masked);

// Keeps each benchmark's CPU time per iteration (the mean when repeated) so
// that the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean") {
                times[name] = run.GetAdjustedCPUTime();
                fromMean[name] = true;
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !fromMean[name]) {
                times[name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, bool> fromMean;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ours = reporter.times.find("BM_MersenneRandomNext");
    const auto peer = reporter.times.find("BM_StdMt19937Masked");
    if (ours != reporter.times.end() && peer != reporter.times.end() && peer->second > 0)
        std::printf("MersenneRandom::Next / std::mt19937 (CPU time): %.2f\n", ours->second / peer->second);
    return 0;
}
