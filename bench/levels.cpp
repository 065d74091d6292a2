// Hostile level files: the largest grids a level file can ask for, with caps
// and with many kinds of no weight, each read and given its first grid (a
// match level) or dealt (a pairs level), as the board does when the level
// starts, and held to one second of CPU time (the best of three runs).
// Beside them the two operations those levels lean on, each with its plain
// form as the peer: a kind's count that the grid keeps against a walk over
// the grid, and the picker's draw against a scan of every entry. The level
// files are written to a temporary folder first.
//
// The 256 x 256 level whose capped kinds take 99 draws in 100 stays above a
// second: its first grid makes about 135 million draws (up to 100 for each
// cell and each re-roll), and the same grid needs every one of them.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "util/MersenneRandom.h"
#include "bench/BestTimeReporter.h"
#include "game/app/GameApp.h"
#include "game/services/WeightedPicker.h"
#include "game/boards/PairCellManager.h"
#include "game/rules/CellManager.h"
#include "game/rules/GridBoard.h"
#include "game/rules/GridServices.h"
#include "platform/Clock.h"
#include "platform/HeadlessHost.h"
#include "resources/PakInterface.h"

namespace {

using namespace Vorn;

constexpr double kSecondMs = 1000;

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

std::string Path(const std::string& kind)
{
    return "data/cells/" + kind + ".xml";
}

// A match level of side x side cells of the given size at the screen's
// corner; kinds are (name, weight, cap), a cap below 0 for none.
struct MatchKind {
    std::string name;
    int weight;
    int cap;
};

std::string MatchLevel(int side, int cellSize, const std::vector<MatchKind>& kinds)
{
    std::string xml = "<Root_Element><CellManagerSettings x_cells_count=\"" + std::to_string(side) +
                      "\" y_cells_count=\"" + std::to_string(side) + "\" cell_size=\"" + std::to_string(cellSize) +
                      "\" game_arey_x_start=\"0\" game_arey_y_start=\"0\"><CellsConfigs>";
    std::string caps;
    for (const MatchKind& k : kinds) {
        xml += "<Cell config=\"" + Path(k.name) + "\" prob=\"" + std::to_string(k.weight) + "\"/>";
        if (k.cap >= 0)
            caps += " " + k.name + "=\"" + std::to_string(k.cap) + "\"";
    }
    xml += "</CellsConfigs>";
    if (!caps.empty())
        xml += "<MaxEquals" + caps + "/>";
    return xml + "</CellManagerSettings></Root_Element>";
}

// A pairs level of 256 x 256 cards of 3 pixels; kinds as for a match level.
std::string PairsLevel(const std::vector<MatchKind>& kinds)
{
    std::string xml = MatchLevel(256, 3, kinds);
    return xml.insert(xml.size() - std::string("</Root_Element>").size(), "<PairsConfig/>");
}

// Two kinds capped far below the grid's needs among light ones: most draws
// (about 90 in 100) land on a capped kind, each asking for its count.
std::vector<MatchKind> CappedKinds()
{
    return {{"red", 10, 40}, {"green", 10, 40}, {"blue", 1, -1}, {"yellow", 1, -1}, {"purple", 1, -1}};
}

// The same a hundred times heavier among two light kinds: 99 draws in 100
// land on a capped kind, a cell often takes all 100 draws and then the first
// kind in file order that fits, whose lines the first grid re-rolls 50 times.
std::vector<MatchKind> HeavyCappedKinds()
{
    return {{"red", 100, 40}, {"green", 100, 40}, {"blue", 1, -1}, {"yellow", 1, -1}};
}

// n kinds of no weight, then one heavy kind: every draw ends at the last entry.
std::vector<MatchKind> WeightlessThenHeavy(int n)
{
    std::vector<MatchKind> kinds;
    for (int i = 0; i < n; ++i)
        kinds.push_back({"none" + std::to_string(i), 0, -1});
    kinds.push_back({"red", 10000, -1});
    return kinds;
}

struct Level {
    const char* label;
    const char* file;
    bool pairs;
    std::string xml;
};

const std::vector<Level>& Levels()
{
    const std::vector<MatchKind> two = {{"red", 1, -1}, {"green", 1, -1}};
    const std::vector<MatchKind> five = {
        {"red", 1, -1}, {"green", 1, -1}, {"blue", 1, -1}, {"yellow", 1, -1}, {"purple", 1, -1}};
    static const std::vector<Level> levels = {
        {"match 64x64, two capped kinds", "data/configs/capped_64.xml", false, MatchLevel(64, 12, CappedKinds())},
        {"match 128x128, two capped kinds", "data/configs/capped_128.xml", false, MatchLevel(128, 6, CappedKinds())},
        {"match 256x256, two capped kinds", "data/configs/capped_256.xml", false, MatchLevel(256, 3, CappedKinds())},
        {"match 256x256 of 3-pixel cells, two kinds", "data/configs/two_256.xml", false, MatchLevel(256, 3, two)},
        {"match 256x256 of 3-pixel cells, five kinds", "data/configs/five_256.xml", false, MatchLevel(256, 3, five)},
        {"match 64x64, capped kinds take 99 draws in 100", "data/configs/heavy_64.xml", false,
         MatchLevel(64, 12, HeavyCappedKinds())},
        {"match 256x256, capped kinds take 99 draws in 100", "data/configs/heavy_256.xml", false,
         MatchLevel(256, 3, HeavyCappedKinds())},
        {"pairs 256x256, 558 weightless kinds and a heavy last", "data/configs/pairs_558.xml", true,
         PairsLevel(WeightlessThenHeavy(558))},
        {"pairs 256x256, 2000 weightless kinds and a heavy last", "data/configs/pairs_2000.xml", true,
         PairsLevel(WeightlessThenHeavy(2000))},
        {"pairs 256x256, a capped kind", "data/configs/pairs_capped.xml", true,
         PairsLevel({{"red", 1, -1}, {"green", 1, 100}})},
    };
    return levels;
}

void MakeFolder()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    char name[] = "/tmp/bench_levels_XXXXXX";
    if (mkdtemp(name) == nullptr || chdir(name) != 0) {
        std::perror("bench_levels: temporary folder");
        std::exit(1);
    }
    std::system("mkdir -p data/cells data/configs");
    for (const char* kind : {"red", "green", "blue", "yellow", "purple"})
        Write(Path(kind), std::string("<Root_Element name=\"") + kind + "\" scores=\"10\"/>");
    for (const Level& level : Levels())
        Write(level.file, level.xml);
}

// The application a pairs grid deals for: the headless host, no resources
// (a card finds no pictures; the deal is what is timed).
struct PairsApp {
    Plat::FakeClock clock;
    Plat::Clock* previousClock = nullptr;
    std::unique_ptr<Plat::HeadlessHost> host;
    std::unique_ptr<PakInterface> pak;
    std::unique_ptr<GameApp> app;

    PairsApp()
    {
        clock.AdvanceMs(1000);
        previousClock = Plat::SetClock(&clock);
        host = std::make_unique<Plat::HeadlessHost>(clock);
        pak = std::make_unique<PakInterface>();
        app = std::make_unique<GameApp>();
        app->SetHost(host.get());
    }
    ~PairsApp()
    {
        app.reset();
        pak.reset();
        host.reset();
        Plat::SetClock(previousClock);
    }
};

// Reads the level and makes its first grid (or deal), as the board does
// when the level starts.
void BM_Level(benchmark::State& state, const Level& level)
{
    MakeFolder();
    std::unique_ptr<PairsApp> pairsApp;
    if (level.pairs)
        pairsApp = std::make_unique<PairsApp>();
    GridServices services;
    GridBoard board;
    std::string refusal;
    for (auto _ : state) {
        SeedRandom(2024);
        if (level.pairs) {
            PairCellManager grid(*pairsApp->app, level.file);
            refusal = grid.GetRefusal();
        } else {
            CellManager grid(services, board, level.file);
            refusal = grid.GetLoadError();
        }
    }
    if (!refusal.empty())
        state.SkipWithError(("refused: " + refusal).c_str());
}

std::string LevelName(const Level& level)
{
    return std::string("Level ") + level.label;
}

// The 256 x 256 grid of 3-pixel cells, once.
CellManager& LargeGrid()
{
    static GridServices services;
    static GridBoard board;
    static std::unique_ptr<CellManager> grid;
    if (!grid) {
        MakeFolder();
        SeedRandom(2024);
        grid = std::make_unique<CellManager>(services, board, Levels()[4].file);
    }
    return *grid;
}

void BM_CountKept(benchmark::State& state)
{
    CellManager& grid = LargeGrid();
    const std::string red = Path("red");
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.CountCellsOfKind(red));
}
BENCHMARK(BM_CountKept);

// The peer: a walk over the whole grid, as every count once was.
void BM_CountWalk(benchmark::State& state)
{
    CellManager& grid = LargeGrid();
    const int number = grid.GetKindIndex(Path("red"));
    for (auto _ : state) {
        int count = 0;
        for (int row = 0; row < grid.GetRows(); ++row) {
            for (int col = 0; col < grid.GetColumns(); ++col) {
                const Cell* cell = grid.GetCell(col, row);
                count += cell != nullptr && cell->Config().pathNumber == number ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_CountWalk);

WeightedPicker WeightlessPicker(int weightless)
{
    WeightedPicker picker;
    for (const MatchKind& k : WeightlessThenHeavy(weightless))
        picker.Add(Path(k.name), static_cast<float>(k.weight));
    picker.RebuildRanges();
    return picker;
}

void BM_PickSearch(benchmark::State& state)
{
    WeightedPicker picker = WeightlessPicker(static_cast<int>(state.range(0)));
    SeedRandom(5);
    for (auto _ : state)
        benchmark::DoNotOptimize(picker.Pick());
}
BENCHMARK(BM_PickSearch)->Arg(558)->Arg(2000);

// The peer: the same draw, then a scan of every entry for the first whose
// range holds it.
void BM_PickScan(benchmark::State& state)
{
    WeightedPicker picker = WeightlessPicker(static_cast<int>(state.range(0)));
    SeedRandom(5);
    for (auto _ : state) {
        const float r = RandomFloat(picker.Total());
        std::string name = picker.Entries().back().name;
        for (const WeightedEntry& entry : picker.Entries()) {
            if (entry.rangeLow <= r && r < entry.rangeHigh) {
                name = entry.name;
                break;
            }
        }
        benchmark::DoNotOptimize(name);
    }
}
BENCHMARK(BM_PickScan)->Arg(558)->Arg(2000);

}  // namespace

int main(int argc, char** argv)
{
    for (const Level& level : Levels()) {
        benchmark::RegisterBenchmark(LevelName(level).c_str(), BM_Level, level)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3);
    }
    BestTimeReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nEach level read and given its first grid or deal (best CPU time of the runs):\n");
    for (const Level& level : Levels()) {
        const double ms = reporter.Best(LevelName(level).c_str());
        if (ms == 0)
            continue;
        std::printf("  %-56s %9.1f ms  %s\n", level.label, ms, ms < kSecondMs ? "under a second" : "OVER A SECOND");
    }
    auto ratio = [&](const std::string& peer, const std::string& ours) {
        const auto p = reporter.bestByName.find(peer);
        const auto o = reporter.bestByName.find(ours);
        return p != reporter.bestByName.end() && o != reporter.bestByName.end() && o->second > 0 ? p->second / o->second
                                                                                                : 0.0;
    };
    std::printf("a kind's count on the 256x256 grid: walk / kept (best CPU time): %.0fx faster\n",
                ratio("BM_CountWalk", "BM_CountKept"));
    for (const char* n : {"558", "2000"}) {
        std::printf("a draw among %s weightless kinds and a heavy last: scan / search (best CPU time): %.1fx faster\n",
                    n, ratio(std::string("BM_PickScan/") + n, std::string("BM_PickSearch/") + n));
    }
    return 0;
}
