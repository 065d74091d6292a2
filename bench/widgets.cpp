// Widget tree passes over 200 widgets: one update pass, and one paint pass
// with every widget dirty and with one widget dirty. The widgets' own Tick
// and Paint do nothing, so the times are the tree's own cost (walks, flag
// arithmetic, Graphics copies). Then two controls: sorting a list of 1,000
// lines, and typing 200 characters into an edit field (each keystroke
// filtered, measured for scrolling and checked against the pixel limit).
// There is no peer library doing the same work, so absolute times and the
// cost per item are printed, no ratio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BestTimeReporter.h"
#include "graphics/MemoryImage.h"
#include "graphics/SysFont.h"
#include "widgets/EditWidget.h"
#include "widgets/ListWidget.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

namespace {

constexpr int kTopLevel = 10;
constexpr int kPerTopLevel = 20;  // the top-level widget and its 19 children
constexpr int kWidgets = kTopLevel * kPerTopLevel;
constexpr int kListLines = 1000;
constexpr int kTypedChars = 200;
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// 10 screens side by side in two rows, each with 19 children in a grid.
struct Tree {
    Vorn::MemoryImage target;
    Vorn::WidgetManager manager{nullptr};
    std::vector<std::unique_ptr<Vorn::Widget>> widgets;
    std::vector<Vorn::Widget*> top;
    Vorn::Widget* leaf = nullptr;

    Tree()
    {
        target.CreateEmpty(640, 480);
        manager.SetDrawImage(&target);
        manager.SetPointerMapping(Vorn::Rect(0, 0, 640, 480), Vorn::Rect(0, 0, 640, 480));
        for (int t = 0; t < kTopLevel; ++t) {
            auto screen = std::make_unique<Vorn::Widget>();
            screen->SetBounds((t % 5) * 128, (t / 5) * 240, 128, 240);
            for (int c = 0; c + 1 < kPerTopLevel; ++c) {
                auto child = std::make_unique<Vorn::Widget>();
                child->SetBounds((c % 4) * 32, (c / 4) * 40, 30, 38);
                screen->AttachChild(child.get());
                leaf = child.get();
                widgets.push_back(std::move(child));
            }
            manager.AttachChild(screen.get());
            top.push_back(screen.get());
            widgets.push_back(std::move(screen));
        }
        manager.PaintDirty();
    }
    ~Tree()
    {
        // Children before their parents leave the tree.
        for (auto it = widgets.rbegin(); it != widgets.rend(); ++it)
            it->reset();
    }
};

void BM_UpdatePass(benchmark::State& state)
{
    Tree tree;
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.manager.TickFrame());
    state.counters["widgets"] = kWidgets;
}
BENCHMARK(BM_UpdatePass);

void BM_PaintAllDirty(benchmark::State& state)
{
    Tree tree;
    for (auto _ : state) {
        for (Vorn::Widget* w : tree.top)
            w->dirty = true;
        benchmark::DoNotOptimize(tree.manager.PaintDirty());
    }
    state.counters["widgets"] = kWidgets;
}
BENCHMARK(BM_PaintAllDirty);

void BM_PaintOneDirty(benchmark::State& state)
{
    Tree tree;
    for (auto _ : state) {
        tree.leaf->Invalidate();
        benchmark::DoNotOptimize(tree.manager.PaintDirty());
    }
    state.counters["widgets"] = kPerTopLevel;  // its whole top-level widget is repainted
}
BENCHMARK(BM_PaintOneDirty);

void BM_ListSort(benchmark::State& state)
{
    // Names of 3 to 10 letters from a fixed sequence, so every run sorts the same lines.
    std::vector<std::u16string> names;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int i = 0; i < kListLines; ++i) {
        std::u16string name;
        const int length = 3 + static_cast<int>(next() % 8);
        for (int c = 0; c < length; ++c)
            name += static_cast<char16_t>(u'a' + next() % 26);
        names.push_back(name);
    }
    auto font = Vorn::SysFont::FromFile(kFontFile, 10);
    Vorn::ListWidget list(1, font.get(), nullptr);
    for (const auto& name : names)
        list.AppendLine(name, false);
    for (auto _ : state) {
        state.PauseTiming();
        list.lines = names;
        state.ResumeTiming();
        list.SortLines(true);
        benchmark::DoNotOptimize(list.lines.data());
    }
    state.counters["lines"] = kListLines;
}
BENCHMARK(BM_ListSort);

void BM_EditTyping(benchmark::State& state)
{
    auto font = Vorn::SysFont::FromFile(kFontFile, 10);
    Vorn::EditWidget edit(1, nullptr);
    edit.SetTextFont(font.get(), nullptr);
    edit.SetBounds(0, 0, 300, 20);  // the text outgrows it, so the field scrolls
    edit.maxPixels = 4000;
    for (auto _ : state) {
        edit.ReplaceText(u"", true);
        for (int i = 0; i < kTypedChars; ++i)
            edit.CharTyped(static_cast<char16_t>(u'a' + i % 26));
        benchmark::DoNotOptimize(edit.text.data());
    }
    state.counters["chars"] = kTypedChars;
}
BENCHMARK(BM_EditTyping);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nNo peer library does this work: absolute times only, no ratio.\n");
    const struct {
        const char* name;
        const char* label;
        int items;
    } rows[] = {{"BM_UpdatePass", "update pass, 200 widgets", kWidgets},
                {"BM_PaintAllDirty", "paint pass, all dirty (200 painted)", kWidgets},
                {"BM_PaintOneDirty", "paint pass, one dirty (20 painted)", kPerTopLevel},
                {"BM_ListSort", "list sort, 1,000 lines", kListLines},
                {"BM_EditTyping", "typing 200 characters", kTypedChars}};
    for (const auto& row : rows) {
        auto it = reporter.best.find(row.name);
        if (it == reporter.best.end())
            continue;
        std::printf("%-40s %10.0f ns per pass  %7.1f ns per item\n", row.label, it->second,
                    it->second / row.items);
    }
    benchmark::Shutdown();
    return 0;
}
