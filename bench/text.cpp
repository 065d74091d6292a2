// Drawing a 100-character line of text into a software screen: the system
// font (from its cache of rendered strings, and rendering anew each time)
// beside an image font made from the same face's glyphs, and beside
// FreeType rendering the same string itself (FT_Load_Char + render per
// character, no blending). Prints the times and their ratios at the end.
#include "bench/BestTimeReporter.h"
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "graphics/Graphics.h"
#include "graphics/ImageFont.h"
#include "graphics/MemoryImage.h"
#include "graphics/SysFont.h"
#include "platform/FontFace.h"

namespace {

using Vorn::Color;
using Vorn::Graphics;
using Vorn::MemoryImage;

// Both the system font and the FreeType benchmark open this one file, so every path draws glyphs
// from the same face.
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// FreeTypeRender turns this into a pixel size through SysFont::PointsToPixels at 96, and
// PrintRatios puts it in the heading.
constexpr int kPointSize = 12;
// The line is drawn at x 4 with y 40, so the screen is wide enough for 100 characters and tall
// enough for the ascent and the descent below that point.
constexpr int kScreenW = 1024, kScreenH = 64;

const std::u16string& Line()
{
    // The line is built once, on the first call. The base string is 95 UTF-16 units long, so the
    // loop appends it twice (190 units), and resize keeps 100: the whole base plus "The q". Every
    // benchmark draws these same 100 units, and the item counts depend on that length.
    static const std::u16string line = [] {
        const std::u16string base = u"The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN JUGS! 0123456789 ()[]?";
        std::u16string s;
        while (s.size() < 100)
            s += base;
        s.resize(100);
        return s;
    }();
    return line;
}

// Holds both fonts for the whole run. imageFont keeps the address of glyphStrip, so the strip must
// stay alive and unmoved for as long as the image font exists.
struct Setup {
    std::unique_ptr<Vorn::SysFont> sysFont;
    MemoryImage glyphStrip;
    std::unique_ptr<Vorn::ImageFont> imageFont;
    std::filesystem::path folder;

    Setup()
    {
        // On failure the constructor returns early, which leaves imageFont null. main then refuses
        // to run, and DrawWith skips any benchmark whose font is missing.
        sysFont = Vorn::SysFont::FromFile(kFontFile, kPointSize);
        if (!sysFont || !sysFont->IsValid())
            return;
        // An image font from the same glyphs: printable ASCII in a strip of
        // white pixels with the coverage as alpha, each cell its advance wide.
        Vorn::Plat::FontFace& face = *sysFont->GetFace();
        // One strip row per pixel of font height. Every cell has this same height, so cells can be
        // laid side by side.
        const int h = face.GetHeight();
        std::vector<int> widths;
        int total = 0;
        // Runs from '!' to '~', which is 94 glyphs. Space is left out of the strip, and its
        // advance goes on the first line of the widths file instead. Each width is at least 1, so
        // a glyph with zero advance still gets a column of its own.
        for (char32_t c = 0x21; c < 0x7F; ++c) {
            widths.push_back(std::max(1, face.GetGlyph(c).advance));
            total += widths.back();
        }
        // The strip holds one coverage byte per pixel, row by row, and each row is total bytes
        // wide.
        std::vector<std::uint8_t> coverage(static_cast<std::size_t>(total) * h);
        int x = 0;
        for (char32_t c = 0x21; c < 0x7F; ++c) {
            const std::u16string one(1, static_cast<char16_t>(c));
            std::vector<std::uint8_t> cell(static_cast<std::size_t>(widths[c - 0x21]) * h);
            // Each glyph is rendered alone into its own cell with the baseline at the ascent, so
            // all the cells share one baseline once they are placed side by side.
            face.RenderText(one, 0, face.GetAscent(), cell.data(), widths[c - 0x21], h);
            // Copies every row of the cell into the strip at column x, using total as the row
            // stride. For example, if '!' is 4 wide, '"' starts at column 4 of each strip row.
            for (int row = 0; row < h; ++row)
                std::copy_n(&cell[static_cast<std::size_t>(row) * widths[c - 0x21]], widths[c - 0x21],
                            &coverage[static_cast<std::size_t>(row) * total + x]);
            x += widths[c - 0x21];
        }
        std::vector<std::uint32_t> words(coverage.size());
        for (std::size_t i = 0; i < coverage.size(); ++i)
            words[i] = coverage[i] == 0 ? 0u : (std::uint32_t{coverage[i]} << 24) | 0xFFFFFFu;
        glyphStrip.SetPixels(words.data(), total, h, true);

        // The folder name includes the process id, so runs at the same time do not share one
        // widths file.
        folder = std::filesystem::temp_directory_path() / ("bench_text_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const auto widthsFile = folder / "widths.txt";
        {
            std::ofstream out(widthsFile);
            // The header line holds the space advance and the ascent. After it comes one line per
            // glyph, giving the character and its cell width, in the same order as the cells in
            // the strip.
            out << face.GetGlyph(U' ').advance << ' ' << face.GetAscent() << '\n';
            for (char32_t c = 0x21; c < 0x7F; ++c)
                out << static_cast<char>(c) << ' ' << widths[c - 0x21] << '\n';
        }
        // The image font takes the strip by pointer and the widths by file path. Both describe the
        // same cells in the same order.
        imageFont = std::make_unique<Vorn::ImageFont>(&glyphStrip, widthsFile.string());
    }
    // The image font is released before its folder is removed. The error_code overload means a
    // failed removal does not throw from the destructor.
    ~Setup()
    {
        imageFont.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Setup& TheSetup()
{
    // This is a function-local static. It is first built in main, before any benchmark runs, so
    // loading the fonts and building the strip are never timed.
    static Setup setup;
    return setup;
}

void Screen(MemoryImage& screen)
{
    // Each screen starts as one opaque colour, so main can detect drawing by comparing the pixels
    // before and after.
    std::vector<std::uint32_t> px(static_cast<std::size_t>(kScreenW) * kScreenH, 0xFF203040u);
    screen.SetPixels(px.data(), kScreenW, kScreenH, true);
}

// The screen and the Graphics object are made once, before the loop. Each iteration then times
// only SetColor and DrawString over the previous drawing.
void DrawWith(benchmark::State& state, Vorn::Font* font, bool newColourEachTime)
{
    if (font == nullptr) {
        state.SkipWithError("font not available");
        return;
    }
    MemoryImage screen;
    Screen(screen);
    Graphics g(&screen);
    g.SetFont(font);
    int n = 0;
    for (auto _ : state) {
        // 256 colours cycle through more strings than the system font keeps,
        // so each draw renders again.
        g.SetColor(newColourEachTime ? Color(255, n & 0xFF, 0) : Color(255, 220, 0));
        ++n;
        g.DrawString(Line(), 4, 40);
        // Keeps the pixel writes observable, so the compiler cannot drop the drawing.
        benchmark::DoNotOptimize(screen.PixelsIfPresent());
    }
    // Counts 100 characters per draw, so the report shows a rate per character.
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(Line().size()));
}

// FreeType's own path: load and render every character of the line, no
// caching and no blending into a picture.
void FreeTypeRender(benchmark::State& state)
{
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, kFontFile, 0, &face) != 0) {
        state.SkipWithError("FreeType face not available");
        return;
    }
    // Only the height is given; a width of 0 asks FreeType to use the same value.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(Vorn::SysFont::PointsToPixels(kPointSize, 96)));
    for (auto _ : state) {
        long sum = 0;
        for (char16_t c : Line()) {
            // FT_LOAD_NO_BITMAP makes FreeType render from outlines instead of any embedded
            // bitmaps. A character that fails to load is skipped. The summed bitmap rows serve
            // only to keep the work observable.
            if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) == 0)
                sum += face->glyph->bitmap.rows;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(Line().size()));
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

using RatioReporter = BestTimeReporter;

// Looks up each best time by its registered name. A name with no entry, such as a skipped
// benchmark, gives 0.
void PrintRatios(const RatioReporter& rep)
{
    auto time = [&](const char* name) {
        auto it = rep.best.find(name);
        return it == rep.best.end() ? 0.0 : it->second;
    };
    const double cached = time("text/sysfont_cached"), fresh = time("text/sysfont_render");
    const double image = time("text/imagefont"), ft = time("text/freetype_load_render");
    std::printf("\n100-character line, %d pt DejaVu Sans, CPU time per draw (best run)\n", kPointSize);
    std::printf("  system font, cached string   %10.2f us\n", cached);
    std::printf("  system font, rendered anew   %10.2f us\n", fresh);
    std::printf("  image font                   %10.2f us\n", image);
    std::printf("  FreeType load+render only    %10.2f us\n", ft);
    // Prints only when both times are positive. For example, an image font time of 30 and a system
    // font time of 10 prints 3.00x.
    auto ratio = [](const char* label, double peer, double ours) {
        if (peer > 0 && ours > 0)
            std::printf("  %-44s %6.2fx\n", label, peer / ours);
    };
    std::printf("Ratios (peer time / system font time; above 1: the system font is faster)\n");
    ratio("image font / system font cached", image, cached);
    ratio("image font / system font rendered anew", image, fresh);
    ratio("FreeType load+render / system font rendered anew", ft, fresh);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Setup& s = TheSetup();
    // Both fonts must really draw the line, or the times mean nothing.
    for (Vorn::Font* f : {static_cast<Vorn::Font*>(s.sysFont.get()), static_cast<Vorn::Font*>(s.imageFont.get())}) {
        MemoryImage screen;
        Screen(screen);
        // Snapshot of the untouched screen, for comparison after the draw.
        const std::vector<std::uint32_t> before(screen.GetPixels(), screen.GetPixels() + kScreenW * kScreenH);
        Graphics g(&screen);
        g.SetFont(f);
        g.SetColor(Color(255, 220, 0));
        if (f != nullptr)
            g.DrawString(Line(), 4, 40);
        // A null font, or a draw that changed no pixel, ends the program with status 1 before any
        // benchmark is registered.
        if (f == nullptr || std::equal(before.begin(), before.end(), screen.GetPixels())) {
            std::fprintf(stderr, "a font drew nothing; no numbers\n");
            return 1;
        }
    }
    // The lambdas capture s by reference. s is a function-local static, so it outlives every run.
    benchmark::RegisterBenchmark("text/sysfont_cached",
                                 [&](benchmark::State& st) { DrawWith(st, s.sysFont.get(), false); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("text/sysfont_render",
                                 [&](benchmark::State& st) { DrawWith(st, s.sysFont.get(), true); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("text/imagefont", [&](benchmark::State& st) { DrawWith(st, s.imageFont.get(), false); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("text/freetype_load_render", [](benchmark::State& st) { FreeTypeRender(st); })
        ->Unit(benchmark::kMicrosecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The best times are complete only after RunSpecifiedBenchmarks returns, so the ratios are
    // printed after it.
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
