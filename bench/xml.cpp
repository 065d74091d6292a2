// XMLParser beside TinyXML on the same generated document of about 1 MB,
// both reading it from the same file. Prints the time ratio at the end.
//
//   build/<dir>/bench/bench_xml [--benchmark_min_time=2]
#include <benchmark/benchmark.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "resources/XMLParser.h"

namespace {

// Set in main before any benchmark runs. Both benchmarks read the file at this path.
std::string gPath;

// A resource-manifest-like document: groups of elements with attributes,
// self-closing tags, text with entities, comments and an instruction.
std::string MakeDocument(size_t atLeast) {
    std::string doc = "<?xml version=\"1.0\"?>\n<ResourceManifest>\n";
    // Large enough for the longest block written below, and snprintf truncates rather than writing
    // past the buffer.
    char buf[512];
    // The size is checked only between groups, so the document can exceed atLeast by up to one
    // group.
    for (int group = 0; doc.size() < atLeast; ++group) {
        snprintf(buf, sizeof buf, "  <!-- group %d -->\n  <Resources id=\"Group%d\">\n", group, group);
        doc += buf;
        for (int i = 0; i < 8; ++i) {
            snprintf(buf, sizeof buf,
                     "    <Image id=\"IMAGE_CELL_%d_%d\" path=\"images/cells/cell_%d_%d.png\" "
                     "cols=\"%d\" rows=\"2\" alphacolor=\"FFFFFF\"/>\n"
                     "    <Sound id=\"SOUND_%d_%d\" path=\"sounds/s%d.ogg\" volume=\"0.85\"/>\n",
                     group, i, group, i, i + 1, group, i, i);
            doc += buf;
        }
        snprintf(buf, sizeof buf,
                 "    <Text lang=\"en\">Some words of text &amp; an entity or two &lt;here&gt;, "
                 "group %d.</Text>\n  </Resources>\n",
                 group);
        doc += buf;
    }
    return doc + "</ResourceManifest>\n";
}

void BM_XMLParser(benchmark::State& state) {
    size_t items = 0;
    // Each iteration opens and parses the file anew, so reading the file is timed for both
    // parsers.
    for (auto _ : state) {
        Vorn::XMLParser parser;
        if (!parser.OpenFile(gPath)) {
            state.SkipWithError("cannot open");
            return;
        }
        Vorn::XMLItem item;
        // Reset on every pass, so the counter shows the item count of the last pass.
        items = 0;
        while (parser.NextItem(item))
            ++items;
        // Checked after the loop, because NextItem returning false alone does not tell the end of
        // the document apart from a parse error.
        if (parser.HasFailed()) {
            state.SkipWithError("parse failed");
            return;
        }
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_XMLParser)->Unit(benchmark::kMillisecond);

// Counts every node below node, of any kind (declaration, comments, elements, text), but not node
// itself.
size_t CountElements(const TiXmlNode* node) {
    size_t n = 0;
    for (const TiXmlNode* c = node->FirstChild(); c; c = c->NextSibling())
        n += 1 + CountElements(c);
    return n;
}

void BM_TinyXML(benchmark::State& state) {
    size_t nodes = 0;
    for (auto _ : state) {
        TiXmlDocument doc;
        if (!doc.LoadFile(gPath.c_str())) {
            state.SkipWithError("cannot load");
            return;
        }
        nodes = CountElements(&doc);
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_TinyXML)->Unit(benchmark::kMillisecond);

// Keeps the per-iteration time of each run for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Records the real time per iteration under each run's name, skipping failed runs and runs
    // with no iterations. A later run with the same name replaces the earlier time. Console output
    // then proceeds as usual.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.iterations > 0 && !r.error_occurred)
                times[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    // mkstemp replaces the Xs in place, so afterwards tmpl holds the real path that is stored in
    // gPath.
    char tmpl[] = "/tmp/vorn-bench-xml-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0)
        return 1;
    std::string doc = MakeDocument(1 << 20);
    // A short write counts as a failure: the file is removed and nothing runs.
    bool written = write(fd, doc.data(), doc.size()) == static_cast<ssize_t>(doc.size());
    close(fd);
    gPath = tmpl;
    if (!written) {
        unlink(tmpl);
        return 1;
    }
    printf("document: %zu bytes\n", doc.size());

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    unlink(tmpl);

    auto ours = reporter.times.find("BM_XMLParser");
    auto peer = reporter.times.find("BM_TinyXML");
    // A ratio appears only when both times were recorded and the TinyXML time is positive. For
    // example, 4 ms against 8 ms gives 0.50.
    if (ours != reporter.times.end() && peer != reporter.times.end() && peer->second > 0)
        printf("XMLParser / TinyXML time ratio: %.2f (below 1: XMLParser is faster)\n",
               ours->second / peer->second);
    return 0;
}
