// Damaged and hostile image files: each is refused cleanly (or, where the
// format allows, decoded partly) without reading or writing out of bounds.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "resources/ImageLib.h"
#include "tests/support/TempHome.h"

using namespace Vorn::ImageLib;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads a fixture from the images folder under VORN_TEST_DATA and copies its characters into a
// byte vector, one byte per char.
Bytes Fixture(const std::string& name) {
    std::string s = VornTest::ReadFile(std::string(VORN_TEST_DATA) + "/images/" + name);
    return Bytes(s.begin(), s.end());
}

// Hands the reader the vector's own pointer and size. For the empty cases the size is 0, and the
// reader must refuse without dereferencing the pointer, which an empty vector need not make
// non-null.
std::unique_ptr<Image> Decode(ImageFileKind kind, const Bytes& b) {
    return ReadImageFromMemory(kind, b.data(), b.size());
}

// Takes its argument by value and keeps at most n bytes. An n past the end returns the whole copy
// unchanged.
Bytes Prefix(Bytes b, size_t n) {
    b.resize(std::min(n, b.size()));
    return b;
}

// Overwrites consecutive bytes starting at `at`. at() throws std::out_of_range instead of growing
// the buffer, so a fixture shorter than the patch fails the test loudly rather than silently
// testing a longer file.
Bytes Patch(Bytes b, size_t at, std::initializer_list<uint8_t> values) {
    for (uint8_t v : values)
        b.at(at++) = v;
    return b;
}

// PNG: a new IHDR size, with the chunk's CRC made right again so that only
// the size is wrong.
Bytes PngWithSize(uint32_t w, uint32_t h) {
    Bytes b = Fixture("rgba.png");
    // Width then height, each big-endian as the IHDR chunk stores them. For example, w = 20000 =
    // 0x4E20 gives bytes 00 00 4E 20.
    const uint8_t size[8] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                             uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h)};
    // After the 8-byte signature come the IHDR length (offset 8), its type (12) and its data (16),
    // so width and height take offsets 16 to 23.
    std::memcpy(&b[16], size, 8);
    // The CRC covers the 4 type bytes and the 13 IHDR data bytes (12 + 17 = 29), which is exactly
    // where the stored CRC begins. Recomputing it stops the reader from refusing on the CRC before
    // it looks at the size.
    uLong crc = crc32(0, &b[12], 17);   // chunk type and data
    b[29] = uint8_t(crc >> 24);
    b[30] = uint8_t(crc >> 16);
    b[31] = uint8_t(crc >> 8);
    b[32] = uint8_t(crc);
    return b;
}

// JPEG: the frame header's height and width (big-endian after the marker,
// length and precision).
Bytes JpegWithSize(uint16_t w, uint16_t h) {
    Bytes b = Fixture("rgb.jpg");
    // Finds the first 0xFF 0xC0 baseline frame marker. The bound keeps bytes i to i+8 inside the
    // file, which covers the four bytes Patch writes at i+5 to i+8 (marker 2, length 2 and
    // precision 1 come first).
    for (size_t i = 0; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0)
            return Patch(b, i + 5, {uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w)});
    // ADD_FAILURE is not fatal: the unpatched fixture is returned and its case still runs, but the
    // test is already marked failed.
    ADD_FAILURE() << "no frame header";
    return b;
}

// A JPEG 2000 fixture with new image and tile sizes in its SIZ segment.
Bytes Jpeg2000WithSizes(const char* file, uint32_t w, uint32_t h, uint32_t tw, uint32_t th) {
    Bytes b = Fixture(file);
    // Looks for the start-of-codestream marker followed directly by SIZ. This works for a raw .j2k
    // stream and for the codestream inside a .jp2 container alike.
    for (size_t i = 0; i + 40 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0x4F && b[i + 2] == 0xFF && b[i + 3] == 0x51) {
            // SIZ holds six 32-bit fields starting 8 bytes after the start-of-codestream marker:
            // image width and height, the two image offsets (set to 0 here) and the tile width and
            // height. For example, 4096 x 4096 with 16 x 16 tiles gives 256 x 256 = 65536 tiles.
            const uint32_t v[6] = {w, h, 0, 0, tw, th};
            for (int k = 0; k < 6; ++k)
                for (int j = 0; j < 4; ++j)
                    b[i + 8 + k * 4 + j] = uint8_t(v[k] >> (24 - 8 * j));
            return b;
        }
    ADD_FAILURE() << "no SIZ segment in " << file;
    return b;
}

// big.gif: 13-byte header, 48-byte global table, then the image descriptor.
constexpr size_t kGifDescriptor = 61;
// The image descriptor is 10 bytes (separator, left, top, width, height, flags), so the LZW
// minimum code size byte follows at descriptor + 10. Width sits at descriptor + 5, which the size
// cases patch.
constexpr size_t kGifMinCodeSize = kGifDescriptor + 10;

// A case builds its bytes lazily through a std::function. Each call starts from a fresh fixture,
// so no case sees another's patch.
struct Refused {
    const char* what;
    ImageFileKind kind;
    std::function<Bytes()> bytes;
};

// TGA offsets: 0 is the ID length, 1 the colour-map type, 2 the image type, 3 to 7 the colour-map
// spec, 12 to 15 the little-endian width and height, 16 the bits per pixel and 17 the descriptor.
// "Colour map past the end" declares 0xFFFF entries of 32 bits, 262140 bytes, far more than the
// file holds. Width bytes 20 4E are 20000. The "huge" header declares 16384 x 1024 and is cut
// after its 18 header bytes.
TEST(ImageMalformed, EachIsRefused) {
    const Refused cases[] = {
        // TGA
        {"tga empty", ImageFileKind::Tga, [] { return Bytes{}; }},
        {"tga short header", ImageFileKind::Tga, [] { return Prefix(Fixture("rgba.tga"), 10); }},
        {"tga header only", ImageFileKind::Tga, [] { return Prefix(Fixture("rgba.tga"), 18); }},
        {"tga truncated pixels", ImageFileKind::Tga,
         [] { Bytes b = Fixture("rgba.tga"); b.pop_back(); return b; }},
        {"tga 24 bits", ImageFileKind::Tga, [] { return Patch(Fixture("rgba.tga"), 16, {24}); }},
        {"tga bottom-left", ImageFileKind::Tga, [] { return Patch(Fixture("rgba.tga"), 17, {0x08}); }},
        {"tga 4 alpha bits", ImageFileKind::Tga, [] { return Patch(Fixture("rgba.tga"), 17, {0x24}); }},
        {"tga run-length", ImageFileKind::Tga, [] { return Patch(Fixture("rgba.tga"), 2, {10}); }},
        {"tga colour-mapped", ImageFileKind::Tga, [] { return Patch(Fixture("rgba.tga"), 2, {1}); }},
        {"tga colour-map type 2", ImageFileKind::Tga, [] { return Patch(Fixture("rgba.tga"), 1, {2}); }},
        {"tga colour map past the end", ImageFileKind::Tga,
         [] { return Patch(Fixture("rgba.tga"), 1, {1, 2, 0, 0, 0xFF, 0xFF, 32}); }},
        {"tga ID field past the end", ImageFileKind::Tga, [] { return Patch(Fixture("rgba.tga"), 0, {255}); }},
        {"tga zero width", ImageFileKind::Tga, [] { return Patch(Fixture("rgba.tga"), 12, {0, 0}); }},
        {"tga oversized", ImageFileKind::Tga, [] { return Patch(Fixture("rgba.tga"), 12, {0x20, 0x4E}); }},
        {"tga huge, no pixels", ImageFileKind::Tga,
         [] { return Prefix(Patch(Fixture("rgba.tga"), 12, {0, 0x40, 0, 0x04}), 18); }},
        // PNG
        {"png empty", ImageFileKind::Png, [] { return Bytes{}; }},
        {"png wrong magic", ImageFileKind::Png, [] { return Patch(Fixture("rgba.png"), 1, {'Q'}); }},
        {"png bad header CRC", ImageFileKind::Png, [] { return Patch(Fixture("rgba.png"), 20, {99}); }},
        {"png truncated data", ImageFileKind::Png,
         [] { Bytes b = Fixture("rgba.png"); return Prefix(b, b.size() / 2); }},
        {"png no end chunk", ImageFileKind::Png,
         [] { Bytes b = Fixture("rgba.png"); return Prefix(b, b.size() - 12); }},
        {"png 20000 wide", ImageFileKind::Png, [] { return PngWithSize(20000, 7); }},
        {"png 16384 x 16384", ImageFileKind::Png, [] { return PngWithSize(16384, 16384); }},
        {"png zero height", ImageFileKind::Png, [] { return PngWithSize(13, 0); }},
        // JPEG
        {"jpeg empty", ImageFileKind::Jpeg, [] { return Bytes{}; }},
        {"jpeg wrong magic", ImageFileKind::Jpeg, [] { return Patch(Fixture("rgb.jpg"), 0, {0}); }},
        {"jpeg truncated header", ImageFileKind::Jpeg, [] { return Prefix(Fixture("rgb.jpg"), 200); }},
        {"jpeg four components", ImageFileKind::Jpeg, [] { return Fixture("cmyk.jpg"); }},
        {"jpeg 20000 wide", ImageFileKind::Jpeg, [] { return JpegWithSize(20000, 32); }},
        {"jpeg 16384 x 16384", ImageFileKind::Jpeg, [] { return JpegWithSize(16384, 16384); }},
        {"jpeg zero width", ImageFileKind::Jpeg, [] { return JpegWithSize(0, 32); }},
        // GIF
        {"gif empty", ImageFileKind::Gif, [] { return Bytes{}; }},
        {"gif wrong magic", ImageFileKind::Gif, [] { return Patch(Fixture("big.gif"), 0, {'J'}); }},
        {"gif unknown version", ImageFileKind::Gif, [] { return Patch(Fixture("big.gif"), 4, {'8'}); }},
        {"gif truncated colour table", ImageFileKind::Gif, [] { return Prefix(Fixture("big.gif"), 40); }},
        {"gif no image", ImageFileKind::Gif, [] { return Prefix(Fixture("big.gif"), kGifDescriptor); }},
        {"gif trailer first", ImageFileKind::Gif,
         [] { return Patch(Fixture("big.gif"), kGifDescriptor, {0x3B}); }},
        {"gif truncated descriptor", ImageFileKind::Gif,
         [] { return Prefix(Fixture("big.gif"), kGifDescriptor + 5); }},
        {"gif zero width", ImageFileKind::Gif,
         [] { return Patch(Fixture("big.gif"), kGifDescriptor + 5, {0, 0}); }},
        {"gif oversized", ImageFileKind::Gif,
         [] { return Patch(Fixture("big.gif"), kGifDescriptor + 5, {0xFF, 0xFF, 0xFF, 0xFF}); }},
        {"gif code size 12", ImageFileKind::Gif, [] { return Patch(Fixture("big.gif"), kGifMinCodeSize, {12}); }},
        {"gif code size 255", ImageFileKind::Gif, [] { return Patch(Fixture("big.gif"), kGifMinCodeSize, {255}); }},
        {"gif no code size", ImageFileKind::Gif, [] { return Prefix(Fixture("big.gif"), kGifMinCodeSize); }},
        // JPEG 2000
        {"j2k empty", ImageFileKind::Jpeg2000, [] { return Bytes{}; }},
        {"j2k wrong magic", ImageFileKind::Jpeg2000, [] { return Patch(Fixture("rgb.j2k"), 1, {0x50}); }},
        {"j2k truncated", ImageFileKind::Jpeg2000,
         [] { Bytes b = Fixture("rgb.j2k"); return Prefix(b, b.size() / 2); }},
        {"jp2 truncated", ImageFileKind::Jpeg2000,
         [] { Bytes b = Fixture("rgb.jp2"); return Prefix(b, b.size() - 40); }},
        {"j2k header only", ImageFileKind::Jpeg2000, [] { return Prefix(Fixture("rgb.j2k"), 60); }},
        {"j2k 16384 x 4096", ImageFileKind::Jpeg2000,
         [] { return Jpeg2000WithSizes("rgb.j2k", 16384, 4096, 16384, 4096); }},
        {"jp2 20000 wide", ImageFileKind::Jpeg2000,
         [] { return Jpeg2000WithSizes("rgb.jp2", 20000, 7, 20000, 7); }},
        {"j2k 65536 tiles", ImageFileKind::Jpeg2000,
         [] { return Jpeg2000WithSizes("rgb.j2k", 4096, 4096, 16, 16); }},
        {"jp2 65536 tiles", ImageFileKind::Jpeg2000,
         [] { return Jpeg2000WithSizes("rgb.jp2", 4096, 4096, 16, 16); }},
        // Found by fuzzing: 40000 tiles took the codec seconds and hundreds of megabytes.
        {"j2k fuzz: many tiles", ImageFileKind::Jpeg2000, [] { return Fixture("fuzz_many_tiles.j2k"); }},
    };
    // Every case must come back as null. A decoded image, even a partial one, fails the case, and
    // the case's name is printed with it.
    for (const Refused& c : cases)
        EXPECT_EQ(Decode(c.kind, c.bytes()), nullptr) << c.what;
}

// Formats that carry on after a cut: the pixels decoded so far, the rest 0
// for GIF and grey for JPEG, at the image's full size.
TEST(ImageMalformed, CutInsideThePixelDataGivesAPartialImage) {
    // The first 2000 bytes of big.gif keep the header, the colour table and part of the LZW data
    // of a 128 x 96 image.
    Bytes gif = Prefix(Fixture("big.gif"), 2000);
    auto image = Decode(ImageFileKind::Gif, gif);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetWidth(), 128);
    ASSERT_EQ(image->GetHeight(), 96);
    // Pixels are 32-bit ARGB, so the top byte 0xFF marks the first pixel as decoded and opaque.
    // The last pixel, index 12287, was never reached and stays 0.
    EXPECT_EQ(image->GetBits()[0] >> 24, 0xFFu);
    EXPECT_EQ(image->GetBits()[128 * 96 - 1], 0u);

    Bytes jpeg = Fixture("rgb.jpg");
    // The 2-byte end-of-image marker is the last thing in the file, so cutting 20 bytes lands in
    // the entropy-coded scan data.
    jpeg = Prefix(jpeg, jpeg.size() - 20);   // inside the scan data
    image = Decode(ImageFileKind::Jpeg, jpeg);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 32);
    EXPECT_EQ(image->GetHeight(), 32);
}

// Every reader on cuts of every fixture: a clean result or none, never a crash.
TEST(ImageMalformed, EveryCutOfEveryFixtureIsSafe) {
    const std::pair<const char*, ImageFileKind> files[] = {
        {"rgba.tga", ImageFileKind::Tga},       {"id_field.tga", ImageFileKind::Tga},
        {"rgba.png", ImageFileKind::Png},       {"interlaced.png", ImageFileKind::Png},
        {"palette_trns.png", ImageFileKind::Png}, {"rgba16.png", ImageFileKind::Png},
        {"rgb.jpg", ImageFileKind::Jpeg},       {"gray.jpg", ImageFileKind::Jpeg},
        {"big.gif", ImageFileKind::Gif},        {"interlaced.gif", ImageFileKind::Gif},
        {"transparent.gif", ImageFileKind::Gif}, {"rgb.j2k", ImageFileKind::Jpeg2000},
        {"rgb.jp2", ImageFileKind::Jpeg2000},
    };
    // Each fixture must decode whole first, giving the reference size that every partial result
    // must match.
    for (auto [file, kind] : files) {
        const Bytes whole = Fixture(file);
        auto full = Decode(kind, whole);
        ASSERT_NE(full, nullptr) << file;
        // About 200 cuts per file. For example, a 10000-byte file uses step 50 and cuts at 0, 50,
        // …, 9950. Files under 200 bytes get step 1, so every prefix is tried. The cut at 0 is
        // always an empty input, and the whole file is never re-tried.
        const size_t step = std::max<size_t>(1, whole.size() / 200);
        for (size_t n = 0; n < whole.size(); n += step) {
            auto part = Decode(kind, Prefix(whole, n));
            // A cut may be refused, so null is fine. Only a result that is returned is checked for
            // the full width and height.
            if (part) {
                EXPECT_EQ(part->GetWidth(), full->GetWidth()) << file << " cut at " << n;
                EXPECT_EQ(part->GetHeight(), full->GetHeight()) << file << " cut at " << n;
            }
        }
    }
}

// ---- GIF code streams written by hand ----

// A GIF of w x h whose image data is the given codes, each with its width.
Bytes HandGif(int w, int h, int tableEntries, int minCodeSize,
              const std::vector<std::pair<int, int>>& codes) {
    // GIF87a header with the logical screen width and height, each 16-bit little-endian.
    Bytes b = {'G', 'I', 'F', '8', '7', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
    int bits = 0;
    // Picks the smallest bits with 2 << bits >= tableEntries. For example, 4 entries give bits 1
    // and a 4-entry table; 2 entries give bits 0.
    while ((2 << bits) < tableEntries)
        ++bits;
    // 0x80 sets the global-table flag and the low 3 bits encode the size 2^(bits+1). With no
    // entries the packed byte is 0 and the decoder has no table.
    b.push_back(tableEntries > 0 ? uint8_t(0x80 | bits) : 0);
    // Background colour index, then pixel aspect ratio, both 0.
    b.push_back(0);
    b.push_back(0);
    // Entry i is (10+i, 20+i, 30+i), which HandColour mirrors. The table is padded to the full
    // power-of-two size, so a 3-entry request writes 4.
    for (int i = 0; tableEntries > 0 && i < (2 << bits); ++i)
        b.insert(b.end(), {uint8_t(10 + i), uint8_t(20 + i), uint8_t(30 + i)});
    // Image descriptor at 0,0 covering the whole screen, with flags 0: no local table and not
    // interlaced.
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0});
    b.push_back(uint8_t(minCodeSize));
    Bytes data;
    uint32_t acc = 0;
    int count = 0;
    for (auto [code, width] : codes) {
        // Codes are packed least-significant bit first. For example, (4,3) then (1,3) leave acc =
        // 4 | 1<<3 = 12 with count 6, and nothing is emitted yet. Fewer than 8 bits stay pending
        // plus at most 12 new ones, so 32 bits always suffice.
        acc |= uint32_t(code) << count;
        count += width;
        for (; count >= 8; count -= 8, acc >>= 8)
            data.push_back(uint8_t(acc));
    }
    if (count > 0)
        data.push_back(uint8_t(acc));
    // LZW data goes out in sub-blocks of at most 255 bytes, each preceded by its length byte.
    for (size_t i = 0; i < data.size(); i += 255) {
        size_t n = std::min<size_t>(255, data.size() - i);
        b.push_back(uint8_t(n));
        b.insert(b.end(), data.begin() + i, data.begin() + i + n);
    }
    // A zero-length block ends the image data, and 0x3B ends the file.
    b.push_back(0);
    b.push_back(0x3B);
    return b;
}

// The opaque ARGB value the decoder should produce for table entry i of a HandGif table.
uint32_t HandColour(int i) { return 0xFF000000u | uint32_t(10 + i) << 16 | uint32_t(20 + i) << 8 | uint32_t(30 + i); }

struct CodeCase {
    const char* what;
    Bytes gif;
    std::vector<uint32_t> pixels;
};

// Expected pixels are the decoder's output in row order, and 0 marks a pixel never written. In the
// first case code 3 is past a 2-entry table and yields entry 1. In the "minimum code size 11"
// case, clear is 2048, end is 2049 and codes are 12 bits wide.
TEST(ImageMalformed, GifCodeStreamsStayInsideTheirTables) {
    // Minimum code size 2: clear 4, end 5, first free 6, codes of 3 bits.
    const CodeCase cases[] = {
        {"index past a 2-entry table takes the last entry",
         HandGif(3, 1, 2, 2, {{4, 3}, {3, 3}, {1, 3}, {5, 3}}),
         {HandColour(1), HandColour(1), 0}},
        {"first code after a clear must be a literal",
         HandGif(3, 1, 4, 2, {{4, 3}, {6, 3}, {1, 3}, {5, 3}}), {0, 0, 0}},
        {"a code past the next free code stops",
         HandGif(3, 1, 4, 2, {{4, 3}, {1, 3}, {7, 3}, {2, 3}}), {HandColour(1), 0, 0}},
        {"the code being defined repeats the previous string",
         HandGif(3, 1, 4, 2, {{4, 3}, {1, 3}, {6, 3}, {5, 3}}),
         {HandColour(1), HandColour(1), HandColour(1)}},
        {"more pixels than the image holds",
         HandGif(2, 1, 4, 2, {{4, 3}, {1, 3}, {6, 3}, {6, 3}, {7, 3}}),
         {HandColour(1), HandColour(1)}},
        {"a clear in the middle starts over",
         HandGif(4, 1, 4, 2, {{4, 3}, {2, 3}, {3, 3}, {4, 3}, {0, 3}, {6, 3}, {5, 3}}),
         {HandColour(2), HandColour(3), HandColour(0), HandColour(0)}},
        {"no colour table gives opaque black",
         HandGif(2, 1, 0, 2, {{4, 3}, {3, 3}, {5, 3}}), {0xFF000000u, 0}},
        {"minimum code size 11",
         HandGif(2, 1, 4, 11, {{2048, 12}, {3, 12}, {1, 12}, {2049, 12}}),
         {HandColour(3), HandColour(1)}},
        {"minimum code size 0",
         HandGif(2, 1, 2, 0, {{1, 1}, {0, 1}, {0, 1}}), {HandColour(0), HandColour(0)}},
    };
    for (const CodeCase& c : cases) {
        auto image = Decode(ImageFileKind::Gif, c.gif);
        ASSERT_NE(image, nullptr) << c.what;
        // The pixel count is checked first, so the loop below never indexes past the image.
        ASSERT_EQ(size_t(image->GetWidth() * image->GetHeight()), c.pixels.size()) << c.what;
        for (size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(image->GetBits()[i], c.pixels[i]) << c.what << ", pixel " << i;
    }
}

// With the code table full and no clear code, the decoder stops after the
// code that would have needed entry 4096.
TEST(ImageMalformed, GifStopsWhenTheCodeTableIsFull) {
    // Minimum code size 11: entries 2050 to 4095 are made by 2046 codes after the first.
    std::vector<std::pair<int, int>> codes = {{2048, 12}};
    // The first 0 is the literal after the clear and defines nothing. The remaining 2046 each
    // define one entry, and the 2047 codes in all give pixels 0 to 2046.
    for (int i = 0; i < 2047; ++i)
        codes.push_back({0, 12});
    codes.push_back({1, 12});   // decoded, but the table is full afterwards
    codes.push_back({2, 12});   // never decoded
    codes.push_back({2049, 12});
    // The image is 2050 wide, so pixels 2048 and 2049 exist but no decoded code reaches them.
    auto image = Decode(ImageFileKind::Gif, HandGif(2050, 1, 4, 11, codes));
    ASSERT_NE(image, nullptr);
    const uint32_t* p = image->GetBits();
    EXPECT_EQ(p[0], HandColour(0));
    EXPECT_EQ(p[2046], HandColour(0));
    EXPECT_EQ(p[2047], HandColour(1));
    EXPECT_EQ(p[2048], 0u);
    EXPECT_EQ(p[2049], 0u);
}

}  // namespace
