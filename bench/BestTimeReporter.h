#pragma once
// A console reporter that also keeps the fastest CPU time per iteration of
// every benchmark (in the benchmark's own unit). CPU time, because these
// machines are shared: time spent descheduled would blur the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class BestTimeReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> best;
    // The same by full name, arguments included ("BM_Blur/3"), for functions
    // run with several arguments.
    std::map<std::string, double> bestByName;
    // The fastest wall time, for work the benchmark's thread waits for on
    // another thread (its own CPU time says nothing of that work).
    std::map<std::string, double> bestReal;

    // The fastest CPU time of a benchmark function; 0 when it did not run.
    double Best(const char* name) const
    {
        if (name == nullptr)
            return 0;
        const auto it = best.find(name);
        return it == best.end() ? 0 : it->second;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            const double t = r.GetAdjustedCPUTime();
            for (auto [map, name] : {std::pair{&best, r.run_name.function_name}, {&bestByName, r.benchmark_name()}})
                Keep(*map, name, t);
            Keep(bestReal, r.run_name.function_name, r.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    static void Keep(std::map<std::string, double>& times, const std::string& name, double t)
    {
        auto [it, fresh] = times.emplace(name, t);
        if (!fresh)
            it->second = std::min(it->second, t);
    }
};

// Runs the benchmarks the command line selects through the reporter; false
// when the command line holds arguments the library does not know.
inline bool RunBenchmarks(int argc, char** argv, BestTimeReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}
