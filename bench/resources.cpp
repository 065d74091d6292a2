// The resource manager beside its peers, on the same files in the same run:
//   - reading a manifest of 1,000 resources, beside TinyXML loading the same
//     file and walking every element and attribute of it;
//   - loading a group of 200 PNG images on the loading thread (the way the
//     game loads a group), beside the same files read with libpng's
//     simplified API in a loop.
// Prints both time ratios at the end, of the fastest of the repetitions (CPU
// time of the calling thread for the manifest, wall time for the group,
// whose work happens on another thread).
//
//   build/<dir>/bench/bench_resources --benchmark_repetitions=10
#include <benchmark/benchmark.h>
#include <png.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BestTimeReporter.h"
#include "app/ResourceManager.h"
#include "app/VornAppBase.h"
#include "resources/ImageLib.h"

namespace {

constexpr int kResources = 1000;
constexpr int kImages = 200;
constexpr int kImageSide = 96;

std::string gFolder;

// A manifest like the game's: groups with defaults, images with options,
// sounds with levels, image and system fonts.
std::string MakeManifest()
{
    std::string doc = "<?xml version=\"1.0\"?>\n<ResourceManifest>\n";
    char buf[512];
    for (int n = 0; n < kResources;) {
        const int group = n / 100;
        snprintf(buf, sizeof buf, "  <Resources id=\"Group%d\">\n    <SetDefaults path=\"images/g%d\" idprefix=\"IMAGE_\"/>\n",
                 group, group);
        doc += buf;
        for (int i = 0; i < 70 && n < kResources; ++i, ++n) {
            snprintf(buf, sizeof buf,
                     "    <Image path=\"cell_%d.png\" id=\"CELL_%d\" cols=\"%d\" rows=\"2\" anim=\"loop\" "
                     "framedelay=\"5\" alphacolor=\"FFFFFF\" nopal=\"\"/>\n",
                     n, n, i % 6 + 1);
            doc += buf;
        }
        doc += "    <SetDefaults path=\"sounds\" idprefix=\"SOUND_\"/>\n";
        for (int i = 0; i < 25 && n < kResources; ++i, ++n) {
            snprintf(buf, sizeof buf, "    <Sound path=\"s%d\" id=\"S%d\" volume=\"0.85\" pan=\"%d\"/>\n", n, n,
                     i * 10 - 100);
            doc += buf;
        }
        doc += "    <SetDefaults path=\"fonts\" idprefix=\"FONT_\"/>\n";
        for (int i = 0; i < 5 && n < kResources; ++i, ++n) {
            if (i % 2 == 0)
                snprintf(buf, sizeof buf, "    <Font path=\"f%d.txt\" id=\"F%d\" tags=\"Bold, Outline\"/>\n", n, n);
            else
                snprintf(buf, sizeof buf, "    <Font path=\"!sys:Tahoma\" id=\"F%d\" size=\"12\" bold=\"\"/>\n", n);
            doc += buf;
        }
        doc += "  </Resources>\n";
    }
    return doc + "</ResourceManifest>\n";
}

void OurManifestReader(benchmark::State& state)
{
    size_t count = 0;
    for (auto _ : state) {
        Vorn::ResourceManager manager(nullptr);
        if (!manager.ReadManifestFile(gFolder + "/manifest.xml")) {
            state.SkipWithError(manager.ErrorText().c_str());
            return;
        }
        count = manager.Images().size() + manager.Sounds().size() + manager.Fonts().size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["resources"] = static_cast<double>(count);
}
BENCHMARK(OurManifestReader)->Unit(benchmark::kMillisecond);

// Every element and every attribute, names and values taken as strings.
size_t Walk(const TiXmlElement* element, std::vector<std::string>& values)
{
    size_t elements = 1;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
        values.emplace_back(a->Name());
        values.emplace_back(a->Value());
    }
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
        elements += Walk(child, values);
    return elements;
}

void TinyXmlLoadAndWalk(benchmark::State& state)
{
    size_t elements = 0;
    std::vector<std::string> values;
    for (auto _ : state) {
        TiXmlDocument doc;
        if (!doc.LoadFile((gFolder + "/manifest.xml").c_str())) {
            state.SkipWithError("cannot load");
            return;
        }
        values.clear();
        elements = Walk(doc.RootElement(), values);
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(TinyXmlLoadAndWalk)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- images

// Smooth gradients with a little noise, partly transparent, so the PNGs
// compress like artwork and the palette form is out of reach.
void WriteImages()
{
    Vorn::ImageLib::Image image;
    image.Create(kImageSide, kImageSide);
    uint32_t seed = 1;
    std::string manifest = "<ResourceManifest><Resources id=\"Pictures\">\n";
    for (int n = 0; n < kImages; ++n) {
        for (int y = 0; y < kImageSide; ++y)
            for (int x = 0; x < kImageSide; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const uint32_t noise = (seed >> 24) & 7;
                const uint32_t r = (x * 2 + n + noise) & 255, g = (y * 2 + noise) & 255;
                const uint32_t b = ((x * y) >> 5) & 255, a = 255 - ((x + y + n) & 63);
                image.GetBits()[y * kImageSide + x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
        const std::string name = "pictures/p" + std::to_string(n) + ".png";
        Vorn::ImageLib::SavePng(gFolder + "/" + name, image);
        manifest += "<Image path=\"" + name + "\"/>\n";
    }
    manifest += "</Resources></ResourceManifest>\n";
    FILE* f = std::fopen((gFolder + "/pictures.xml").c_str(), "wb");
    std::fwrite(manifest.data(), 1, manifest.size(), f);
    std::fclose(f);
}

// The application's loading thread runs the group.
class LoaderApp : public Vorn::VornAppBase {
public:
    void LoadingThreadProc() override { LoadResourceGroup("Pictures"); }
    // The shared-image sweep of an update, so the next load reads the files again.
    void Sweep() { SweepSharedImages(); }
};

void OurGroupOnTheLoadingThread(benchmark::State& state)
{
    LoaderApp app;
    if (!app.mResourceManager->ReadManifestFile("pictures.xml")) {
        state.SkipWithError(app.mResourceManager->ErrorText().c_str());
        return;
    }
    for (auto _ : state) {
        app.StartResourceGroupLoading("Pictures");
        // The main loop sleeps while the loading thread works.
        while (!app.mLoadingFinished)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        app.WaitForLoadingThread();
        if (app.mResourceManager->HasFailed() || app.mTasksDone != kImages) {
            state.SkipWithError("the group did not load");
            return;
        }
        state.PauseTiming();
        app.mResourceManager->UnloadGroup("Pictures");
        app.Sweep();
        state.ResumeTiming();
    }
}
BENCHMARK(OurGroupOnTheLoadingThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void LibpngSimplifiedLoop(benchmark::State& state)
{
    std::vector<std::vector<uint8_t>> pixels(kImages);
    for (auto _ : state) {
        for (int n = 0; n < kImages; ++n) {
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            const std::string path = "pictures/p" + std::to_string(n) + ".png";
            if (!png_image_begin_read_from_file(&image, path.c_str())) {
                state.SkipWithError("png_image_begin_read_from_file failed");
                return;
            }
            image.format = PNG_FORMAT_BGRA;
            pixels[n].resize(PNG_IMAGE_SIZE(image));
            if (!png_image_finish_read(&image, nullptr, pixels[n].data(), 0, nullptr)) {
                state.SkipWithError("png_image_finish_read failed");
                return;
            }
        }
        benchmark::DoNotOptimize(pixels.data());
        state.PauseTiming();
        for (auto& p : pixels)
            std::vector<uint8_t>().swap(p);  // each image is a new one, as ours are
        state.ResumeTiming();
    }
}
BENCHMARK(LibpngSimplifiedLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    gFolder = (fs::temp_directory_path() / "bench-resources-XXXXXX").string();
    if (!mkdtemp(gFolder.data())) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    fs::create_directories(gFolder + "/pictures");
    const std::string manifest = MakeManifest();
    FILE* f = std::fopen((gFolder + "/manifest.xml").c_str(), "wb");
    std::fwrite(manifest.data(), 1, manifest.size(), f);
    std::fclose(f);
    WriteImages();
    // The data was installed long before the game runs: folders whose last
    // change is that old are listed once for case-insensitive lookups.
    const auto installed = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* folder : {"", "/pictures"})
        fs::last_write_time(gFolder + folder, installed);
    const fs::path previous = fs::current_path();
    fs::current_path(gFolder);  // manifest paths are relative to the data
    std::printf("manifest: %d resources, %zu bytes; group: %d PNG images of %dx%d\n", kResources, manifest.size(),
                kImages, kImageSide, kImageSide);

    BestTimeReporter reporter;
    const bool ran = RunBenchmarks(argc, argv, reporter);

    auto ratio = [&](const std::map<std::string, double>& times, const char* ours, const char* peer,
                     const char* what, bool (*met)(double)) {
        if (times.count(ours) && times.count(peer) && times.at(peer) > 0) {
            const double r = times.at(ours) / times.at(peer);
            std::printf("%s / %s: %.3f (%s): %s\n", ours, peer, r, what, met(r) ? "met" : "NOT met");
        }
    };
    ratio(reporter.best, "OurManifestReader", "TinyXmlLoadAndWalk", "CPU time; goal: below 1",
          [](double r) { return r < 1; });
    ratio(reporter.bestReal, "OurGroupOnTheLoadingThread", "LibpngSimplifiedLoop", "wall time; goal: at most 1.1",
          [](double r) { return r <= 1.1; });
    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(gFolder, ec);
    return ran ? 0 : 1;
}
