// Makes one PNG that shows every picture of a data folder, to look the set over.
//
//   contactsheet <data-folder> <out.png> [-tile <pixels>] [-columns <n>]
//
// Every PNG in the folder's main.pak is read through the pak layer (as the
// game reads it), scaled to fit one tile with its proportions kept, and laid
// on a checkerboard, so that transparency and stray edges show. Tiles are in
// the archive's name order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "resources/ImageLib.h"
#include "resources/PakInterface.h"

namespace {

// Lays src over an opaque dst by src's alpha; the result is always opaque. With alpha 128, source
// channel 255 and destination 0, the channel becomes 255*128/255 = 128. Alpha 0 leaves dst
// unchanged.
uint32_t Blend(uint32_t dst, uint32_t src) {
    const uint32_t a = src >> 24;
    auto ch = [&](int shift) {
        const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        return ((s * a + d * (255 - a)) / 255) << shift;
    };
    return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

// The average of the source pixels under one destination pixel (alpha-weighted colour).
uint32_t Sample(const Vorn::ImageLib::Image& img, double x0, double y0, double x1, double y1) {
    const int w = img.GetWidth(), h = img.GetHeight();
    // Truncation and clamping keep the span inside the image and at least one pixel wide on each
    // axis, even at the right and bottom edges.
    const int ax = std::clamp(static_cast<int>(x0), 0, w - 1), bx = std::clamp(static_cast<int>(x1), ax + 1, w);
    const int ay = std::clamp(static_cast<int>(y0), 0, h - 1), by = std::clamp(static_cast<int>(y1), ay + 1, h);
    uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
    for (int y = ay; y < by; ++y)
        for (int x = ax; x < bx; ++x) {
            const uint32_t p = img.GetBits()[y * w + x];
            const uint32_t pa = p >> 24;
            // Colours are summed weighted by alpha, so transparent pixels do not tint the average.
            r += ((p >> 16) & 0xFF) * pa;
            g += ((p >> 8) & 0xFF) * pa;
            b += (p & 0xFF) * pa;
            a += pa;
            ++n;
        }
    // A span that is fully transparent gives 0, which Blend leaves as the background.
    if (a == 0) return 0;
    // Alpha is averaged over every pixel, colour over alpha only: one opaque red pixel and one
    // transparent pixel give alpha 127 with red at 255.
    return static_cast<uint32_t>(a / n) << 24 | static_cast<uint32_t>(r / a) << 16 |
           static_cast<uint32_t>(g / a) << 8 | static_cast<uint32_t>(b / a);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: contactsheet <data-folder> <out.png> [-tile <pixels>] [-columns <n>]\n";
        return 2;
    }
    int tile = 128, columns = 12;
    // Options are read in pairs from the third argument on; unknown names and a trailing lone word
    // are ignored. A non-number reads as 0 and is raised to the minimum.
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "-tile") tile = std::max(16, std::atoi(argv[i + 1]));
        else if (opt == "-columns") columns = std::max(1, std::atoi(argv[i + 1]));
    }
    // Made absolute before the working folder changes, or a relative output path would land inside
    // the data folder.
    const std::string out = std::filesystem::absolute(argv[2]).string();
    std::error_code ec;
    // The pak and the entry names are resolved against the working folder.
    std::filesystem::current_path(argv[1], ec);
    if (ec) {
        std::cerr << "contactsheet: no folder " << argv[1] << "\n";
        return 1;
    }
    PakInterface pak;
    if (!pak.AddPakFile("main.pak")) {
        std::cerr << "contactsheet: " << argv[1] << " has no main.pak\n";
        return 1;
    }
    std::vector<std::string> names;
    // The key is matched in upper case, but the entry's own name is what gets loaded; order
    // follows Entries().
    for (const auto& [key, entry] : pak.Entries())
        if (key.size() > 4 && key.compare(key.size() - 4, 4, ".PNG") == 0) names.push_back(entry.name);
    if (names.empty()) {
        std::cerr << "contactsheet: no pictures in main.pak\n";
        return 1;
    }
    const int gap = 6;
    // Rounds up: 13 pictures in 12 columns need 2 rows.
    const int rows = (static_cast<int>(names.size()) + columns - 1) / columns;
    Vorn::ImageLib::Image sheet;
    // With the default 12 columns and a 128-pixel tile the sheet is 12*134 + 6 = 1614 pixels wide.
    if (!sheet.Create(columns * (tile + gap) + gap, rows * (tile + gap) + gap)) return 1;
    const int sw = sheet.GetWidth();
    for (int y = 0; y < sheet.GetHeight(); ++y)
        for (int x = 0; x < sw; ++x) sheet.GetBits()[y * sw + x] = 0xFF2B3440;
    int failed = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // Picture 13 (i = 13) in 12 columns sits in column 1, row 1, so ox = 6 + 134 = 140.
        const int ox = gap + static_cast<int>(i % columns) * (tile + gap);
        const int oy = gap + static_cast<int>(i / columns) * (tile + gap);
        // 8-pixel squares alternate between two greys across the tile.
        for (int y = 0; y < tile; ++y)
            for (int x = 0; x < tile; ++x)
                sheet.GetBits()[(oy + y) * sw + ox + x] = ((x / 8 + y / 8) % 2) ? 0xFF9AA5B1 : 0xFFC7D0D9;
        auto img = Vorn::ImageLib::LoadImageFile(names[i], false);
        // An unreadable picture leaves its checkerboard empty, is counted, and the loop goes on.
        if (!img || img->GetWidth() <= 0) {
            std::cerr << "contactsheet: cannot read " << names[i] << "\n";
            ++failed;
            continue;
        }
        // Capped at 1, so small pictures are not enlarged: 256x64 in a 128 tile gives 0.5, then
        // 128x32 centred 48 pixels down.
        const double scale = std::min(1.0, std::min(static_cast<double>(tile) / img->GetWidth(),
                                                     static_cast<double>(tile) / img->GetHeight()));
        // At least one pixel, even for very thin pictures.
        const int w = std::max(1, static_cast<int>(img->GetWidth() * scale));
        const int h = std::max(1, static_cast<int>(img->GetHeight() * scale));
        const int px = ox + (tile - w) / 2, py = oy + (tile - h) / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Each sheet pixel averages the source rectangle it covers at this scale.
                const uint32_t s = Sample(*img, x / scale, y / scale, (x + 1) / scale, (y + 1) / scale);
                uint32_t& d = sheet.GetBits()[(py + y) * sw + px + x];
                d = Blend(d, s);
            }
    }
    if (!Vorn::ImageLib::SavePng(out, sheet)) {
        std::cerr << "contactsheet: cannot write " << out << "\n";
        return 1;
    }
    std::cout << out << ": " << names.size() << " pictures\n";
    // The sheet is still written, but any unread picture makes the exit status 1.
    return failed ? 1 : 0;
}
