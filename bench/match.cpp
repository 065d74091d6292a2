// The cell grid's move searches beside the brute-force oracle (try every swap
// of two neighbours, tests/game/rules/MoveOracle.h), and one whole cascade.
// The oracle reads the grid from the cells as the searches do. Kind and level
// files are written to a temporary folder first.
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
#include "game/rules/CellManager.h"
#include "game/rules/GridBoard.h"
#include "game/rules/GridServices.h"
#include "tests/game/rules/MoveOracle.h"

namespace {

using namespace Vorn;

// The order matters: Lay maps each letter of "RGBYPS" to the entry at the same index, so 'S' picks
// the sixth entry, stone, which has no scores and a stone child instead.
const char* const kKinds[][2] = {
    {"red", "<Root_Element name=\"red\" scores=\"10\"/>"},
    {"green", "<Root_Element name=\"green\" scores=\"10\"/>"},
    {"blue", "<Root_Element name=\"blue\" scores=\"10\"/>"},
    {"yellow", "<Root_Element name=\"yellow\" scores=\"10\"/>"},
    {"purple", "<Root_Element name=\"purple\" scores=\"10\"/>"},
    {"stone", "<Root_Element name=\"stone\"><stone/></Root_Element>"},
};

void Write(const std::string& path, const std::string& text)
{
    // The stream is a temporary, opened, written and closed within this one statement; if the file
    // cannot be opened, nothing is written and nothing is reported.
    std::ofstream(path) << text;
}

// A working folder with the kinds and a 10 x 10 level of five of them.
void MakeFolder()
{
    // Every Grid calls this, so only the first call sets up a folder; later calls return at once
    // and all grids share that folder.
    static bool made = false;
    if (made)
        return;
    made = true;
    // mkdtemp fills in the XXXXXX in place, so the name must be a writable array; the chdir makes
    // every relative data/ path below land inside the new folder.
    char name[] = "/tmp/bench_match_XXXXXX";
    if (mkdtemp(name) == nullptr || chdir(name) != 0) {
        std::perror("bench_match: temporary folder");
        std::exit(1);
    }
    std::system("mkdir -p data/cells data/configs");
    for (const auto& kind : kKinds)
        Write(std::string("data/cells/") + kind[0] + ".xml", kind[1]);
    // The level lists only five kinds, so stone never comes from the level's own draws and appears
    // only where Lay puts an 'S'.
    std::string level = "<Root_Element><CellManagerSettings x_cells_count=\"10\" y_cells_count=\"10\"><CellsConfigs>";
    for (const char* k : {"red", "green", "blue", "yellow", "purple"})
        level += std::string("<Cell config=\"data/cells/") + k + ".xml\"/>";
    level += "</CellsConfigs></CellManagerSettings></Root_Element>";
    Write("data/configs/level_1.xml", level);
}

struct Grid {
    GridServices services;
    GridBoard board;
    std::unique_ptr<CellManager> manager;

    Grid()
    {
        MakeFolder();
        // Seeding before the manager is built gives every Grid the same first grid, so each
        // benchmark starts from the same state.
        SeedRandom(12345);
        manager = std::make_unique<CellManager>(services, board, "data/configs/level_1.xml");
        for (int i = 0; i < 2000; ++i)
            manager->Update();
    }
    // Expects 10 strings of 10 letters, each one of RGBYPS; rows[r][c] is row r, column c, while
    // GetCell takes the column first.
    void Lay(const std::vector<std::string>& rows)
    {
        const char* names = "RGBYPS";
        for (int r = 0; r < 10; ++r) {
            for (int c = 0; c < 10; ++c) {
                // For example 'B' is at index 2, so it gives "blue" and the config
                // "data/cells/blue.xml".
                const char* kind = kKinds[std::string(names).find(rows[r][c])][0];
                manager->SetCellKind(manager->GetCell(c, r),
                                     manager->GetCellConfig(std::string("data/cells/") + kind + ".xml"));
            }
        }
    }
};

// Four kinds repeating every four columns, shifted by two every row: no
// line and no move anywhere.
const std::vector<std::string> kNoMoves = {
    "GYBPGYBPGY", "BPGYBPGYBP", "GYBPGYBPGY", "BPGYBPGYBP", "GYBPGYBPGY",
    "BPGYBPGYBP", "GYBPGYBPGY", "BPGYBPGYBP", "GYBPGYBPGY", "BPGYBPGYBP",
};

// A seeded grid of five kinds and some stones, with moves here and there.
std::vector<std::string> Scattered()
{
    // The fixed seed makes every call return the same layout. Because the ternary draws a kind
    // only when the first draw is not 0, each cell consumes one or two draws.
    MersenneRandom random(99);
    std::vector<std::string> rows(10, std::string(10, 'R'));
    for (auto& row : rows)
        for (char& c : row)
            c = random.NextBelow(12) == 0 ? 'S' : "RGBYP"[random.NextBelow(5)];
    return rows;
}

void BM_AnyMoveSearch(benchmark::State& state)
{
    Grid grid;
    grid.Lay(kNoMoves);
    for (auto _ : state) {
        Cell* a = nullptr;
        Cell* b = nullptr;
        // Because of ||, the vertical search runs only when the horizontal one finds nothing. On
        // kNoMoves neither finds a move, so both always run over the whole grid.
        bool found = grid.manager->FindMoveHorizontal(a, b, "any") || grid.manager->FindMoveVertical(a, b, "any");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_AnyMoveSearch);

void BM_AnyMoveOracle(benchmark::State& state)
{
    Grid grid;
    grid.Lay(kNoMoves);
    for (auto _ : state) {
        // The snapshot is taken inside the loop, so the oracle is charged for reading the cells,
        // just as the searches are.
        MoveOracle::Grid g = MoveOracle::Snapshot(*grid.manager);
        bool found = MoveOracle::HasMove(g, false, 3, MoveOracle::kAny) || MoveOracle::HasMove(g, true, 3, MoveOracle::kAny);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_AnyMoveOracle);

void BM_KindsWithMovesSearch(benchmark::State& state)
{
    Grid grid;
    grid.Lay(Scattered());
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.manager->CountKindsWithMoves());
}
BENCHMARK(BM_KindsWithMovesSearch);

void BM_KindsWithMovesOracle(benchmark::State& state)
{
    Grid grid;
    grid.Lay(Scattered());
    for (auto _ : state) {
        std::vector<std::string> kinds;
        grid.manager->ListKinds(kinds);
        MoveOracle::Grid g = MoveOracle::Snapshot(*grid.manager);
        int count = 0;
        // Each kind is asked once for each direction flag, so count can reach twice the number of
        // kinds.
        for (const std::string& kind : kinds) {
            const int number = grid.manager->GetKindIndex(kind);
            count += MoveOracle::HasMove(g, false, 3, number) ? 1 : 0;
            count += MoveOracle::HasMove(g, true, 3, number) ? 1 : 0;
        }
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_KindsWithMovesOracle);

// From the hinted swap until the grid waits again: every update of the
// cascade, its cells' movement included.
void BM_WholeCascade(benchmark::State& state)
{
    Grid grid;
    int updates = 0;
    int cascades = 0;
    for (auto _ : state) {
        // Laying the grid and letting it settle are not timed. Scattered can hold ready lines, so
        // up to 3000 updates run until the grid waits with every cell at rest.
        state.PauseTiming();
        grid.Lay(Scattered());
        for (int i = 0; i < 3000 && !(grid.manager->GetPhase() == GridPhase::Waiting && grid.manager->AllCellsAtRest()); ++i)
            grid.manager->Update();
        Cell* a = nullptr;
        Cell* b = nullptr;
        // Only a and b matter here; they stay null when neither direction has a move.
        grid.manager->FindMoveHorizontal(a, b, "any") || grid.manager->FindMoveVertical(a, b, "any");
        // Reseeding after settling makes the refills drawn during the timed cascade the same in
        // every iteration.
        SeedRandom(777);
        state.ResumeTiming();
        // Without a move, the iteration times nothing and is not counted in cascades.
        if (a != nullptr) {
            const FloatPoint pa = a->GetCenter();
            const FloatPoint pb = b->GetCenter();
            // Two presses, at the centres of the two cells of the found move.
            grid.manager->OnMouseDown(static_cast<int>(pa.x), static_cast<int>(pa.y), 1);
            grid.manager->OnMouseDown(static_cast<int>(pb.x), static_cast<int>(pb.y), 1);
            int n = 0;
            // The loop always runs at least one update and stops after 5000 updates even if the
            // grid never settles.
            do {
                grid.manager->Update();
                ++n;
            } while (n < 5000 && !(grid.manager->GetPhase() == GridPhase::Waiting && grid.manager->AllCellsAtRest()));
            updates += n;
            ++cascades;
        }
    }
    // This is the mean number of updates per timed cascade, or 0 when no iteration found a move.
    state.counters["updates"] = cascades > 0 ? static_cast<double>(updates) / cascades : 0;
}
BENCHMARK(BM_WholeCascade)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    {
        // Before timing, both the oracle and the search must agree that kNoMoves has no move;
        // otherwise the any-move pair would not measure a full search, so the program exits with
        // 1.
        Grid grid;
        grid.Lay(kNoMoves);
        MoveOracle::Grid g = MoveOracle::Snapshot(*grid.manager);
        Cell* a = nullptr;
        Cell* b = nullptr;
        if (MoveOracle::HasMove(g, false, 3, MoveOracle::kAny) || MoveOracle::HasMove(g, true, 3, MoveOracle::kAny) ||
            grid.manager->FindMoveHorizontal(a, b, "any") || grid.manager->FindMoveVertical(a, b, "any")) {
            std::printf("bench_match: the grid without moves has one\n");
            return 1;
        }
    }
    BestTimeReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter))
        return 1;
    // The ratio is the peer's time over ours, or 0 when either is missing or ours is 0; for
    // example, an oracle at 30 and a search at 2 gives 15.0x.
    auto ratio = [&](const char* peer, const char* ours) {
        const auto p = reporter.best.find(peer);
        const auto o = reporter.best.find(ours);
        return p != reporter.best.end() && o != reporter.best.end() && o->second > 0 ? p->second / o->second : 0.0;
    };
    std::printf("any move, 10x10 without one: oracle / search (best CPU time): %.1fx faster\n",
                ratio("BM_AnyMoveOracle", "BM_AnyMoveSearch"));
    std::printf("kinds with moves: oracle / search (best CPU time): %.1fx faster\n",
                ratio("BM_KindsWithMovesOracle", "BM_KindsWithMovesSearch"));
    const auto cascade = reporter.best.find("BM_WholeCascade");
    if (cascade != reporter.best.end())
        std::printf("one whole cascade: %.0f us of CPU time, %.1f%% of one 10 ms update\n", cascade->second,
                    cascade->second / 10000.0 * 100.0);
    return 0;
}
