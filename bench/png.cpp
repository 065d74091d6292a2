// PNG loading: our reader through the pak layer (from an archive and from the
// disk fallback) beside libpng's simplified API on the same 1024x768 RGBA file.
// Run: build/bench/bench_png   (prints the ratios at the end)
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "resources/ImageLib.h"
#include "resources/PakInterface.h"
#include "resources/PakWriter.h"

using namespace Vorn::ImageLib;

namespace {

// Every pixel is four bytes, so libpng's output buffer below is sized from these two values.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// ReadPng given this name goes through the archive; given gDiskPath it reads the real file.
const char* const kArchivedName = "images/bench.png";

// Set in main before any benchmark runs, and read by the disk and libpng benchmarks.
std::string gDiskPath;

// Smooth gradients with a little noise: compresses like real artwork rather
// than like a flat fill.
std::unique_ptr<Image> MakePicture() {
    auto image = std::make_unique<Image>();
    if (!image->Create(kWidth, kHeight))
        return nullptr;
    uint32_t seed = 1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // One step of a linear congruential generator. The picture depends only on this fixed
            // seed, so every run encodes the same image.
            seed = seed * 1664525u + 1013904223u;
            // The generator's top byte is masked to 0..7, which is just enough noise to stop runs
            // of equal pixels.
            uint32_t noise = (seed >> 24) & 7;
            // Red steps once every 4 columns and green once every 3 rows, both wrapping at 256.
            // For example, x = 1023 with noise 3 gives (255 + 3) & 255 = 2.
            uint32_t r = (x / 4 + noise) & 255, g = (y / 3 + noise) & 255;
            // Alpha is 255 - ((x + y) & 63), so it stays between 192 and 255 and repeats along
            // diagonals every 64 pixels.
            uint32_t b = ((x * y) >> 10) & 255, a = 255 - ((x + y) & 63);
            // The pixel is packed as ARGB with alpha in the top byte, row-major with kWidth pixels
            // a row.
            image->GetBits()[y * kWidth + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    return image;
}

void OursFromArchive(benchmark::State& state) {
    for (auto _ : state) {
        auto image = ReadPng(kArchivedName);
        if (!image)
            state.SkipWithError("archived read failed");
        // Keeps the decoded image observable, so the read and the decode are not optimised away.
        benchmark::DoNotOptimize(image);
    }
}

void OursFromDisk(benchmark::State& state) {
    for (auto _ : state) {
        auto image = ReadPng(gDiskPath);
        if (!image)
            state.SkipWithError("disk read failed");
        benchmark::DoNotOptimize(image);
    }
}

void LibpngSimplified(benchmark::State& state) {
    // The buffer is allocated once, outside the timed loop, so only the decode is measured.
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        // The struct is zeroed afresh each pass, and version must be set before begin_read.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, gDiskPath.c_str())) {
            state.SkipWithError("png_image_begin_read_from_file failed");
            break;
        }
        // The format is set after begin_read, which fills it from the file. This asks libpng to
        // convert to BGRA.
        image.format = PNG_FORMAT_BGRA;
        // A row stride of 0 lets libpng use the packed width, and the null arguments mean no
        // background and no colormap.
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
            state.SkipWithError("png_image_finish_read failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}

BENCHMARK(OursFromArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(OursFromDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(LibpngSimplified)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Only runs without errors and with at least one iteration are kept, keyed by benchmark name,
    // in the per-iteration time of the benchmark's unit. The runs are then passed on, so the
    // console output is unchanged.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0) {
                real[run.benchmark_name()] = run.GetAdjustedRealTime();
                cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> real;
    std::map<std::string, double> cpu;
};

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own writable buffer
    // is passed.
    std::string folder = (fs::temp_directory_path() / "bench-png-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    gDiskPath = folder + "/bench.png";
    auto picture = MakePicture();
    if (!picture || !SavePng(gDiskPath, *picture)) {
        std::fprintf(stderr, "cannot write %s\n", gDiskPath.c_str());
        return 1;
    }
    // The archive gets the exact bytes of the disk file, so all three benchmarks decode identical
    // data.
    std::ifstream in(gDiskPath, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    PakWriter writer;
    const std::string pakPath = folder + "/bench.pak";
    if (!writer.Add(kArchivedName, bytes.str()) || !writer.WriteTo(pakPath)) {
        std::fprintf(stderr, "cannot write the archive: %s\n", writer.Error().c_str());
        return 1;
    }
    // When no shared pak exists one is made here and kept alive for the whole run. The second
    // FindSharedPak check fails the run if there is still none.
    std::unique_ptr<PakInterface> ownPak;
    if (!FindSharedPak())
        ownPak = std::make_unique<PakInterface>();
    if (!FindSharedPak() || !FindSharedPak()->AddPakFile(pakPath)) {
        std::fprintf(stderr, "cannot open the archive\n");
        return 1;
    }
    std::printf("PNG file: %dx%d RGBA, %zu bytes\n", kWidth, kHeight, bytes.str().size());

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // CPU time is the steadier of the two on a busy machine; both are shown.
    const char* peer = "LibpngSimplified";
    // The ratios are printed only for names that recorded a time. A value above 1 means our reader
    // is slower than libpng.
    if (reporter.cpu.count(peer)) {
        for (const char* ours : {"OursFromArchive", "OursFromDisk"})
            if (reporter.cpu.count(ours))
                std::printf("ratio %s / %s: %.3f (CPU time), %.3f (wall time)\n", ours, peer,
                            reporter.cpu[ours] / reporter.cpu[peer],
                            reporter.real[ours] / reporter.real[peer]);
    }
    // The pak made here, if any, is dropped before the folder holding its archive is removed.
    ownPak.reset();
    std::error_code ec;
    // Uses the error_code overload, so a failed removal is ignored rather than thrown.
    fs::remove_all(folder, ec);
    return 0;
}
