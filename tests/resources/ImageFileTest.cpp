// Image file readers and writers on small fixtures (made by
// data/images/make_fixtures.cc, whose pixel patterns are repeated here).
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/ImageLib.h"
#include "resources/PakInterface.h"
#include "resources/PakWriter.h"
#include "platform/HostSignals.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempHome.h"

using namespace Vorn::ImageLib;

namespace {

// Checks the image readers, the writers and LoadImageFile against fixture files and against
// patterns recomputed here. PatternPixel, GifColour and GifIndices rebuild what each fixture
// should decode to, and ExpectPixels compares an Image word by word, reporting at most five
// mismatches. JPEG results are compared within a per-channel tolerance using ChannelDistance, and
// GIF results are also compared with giflib's own decode. Archive loading goes through a pak built
// by PakWriter and added to the shared PakInterface. The writer tests check round trips and that
// failed or cut-short saves return false and leave no file. The ImageFileLoad fixture builds files
// in a temporary home to test how names, extensions and underscore masks are resolved.
std::string Fixture(const std::string& name) { return std::string(VORN_TEST_DATA) + "/images/" + name; }

// Callers keep each value within 0..255. A wider value would spill into the next channel's bits.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The fixtures' pattern as 0xAARRGGBB.
uint32_t PatternPixel(int x, int y) {
    // Each channel is cast to uint8_t, so the formulas wrap modulo 256. At (0,0) the word is
    // Argb(40, 0, 7, 3).
    return Argb(static_cast<uint8_t>(x * 23 + y * 29 + 40), static_cast<uint8_t>(x * 37 + y * 11),
                static_cast<uint8_t>(x * 5 + y * 53 + 7), static_cast<uint8_t>((x ^ y) * 17 + 3));
}

// The GIF fixtures' palette and pixel indices.
uint32_t GifColour(int i) {
    // Every entry is opaque. Index 2 gives Argb(255, 32, 225, 154).
    return Argb(255, static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 15),
                static_cast<uint8_t>((i * 77) & 255));
}

std::vector<uint8_t> GifIndices(int w, int h) {
    std::vector<uint8_t> v(static_cast<size_t>(w) * h);
    // The fixed seed makes every call with the same size return the same indices.
    uint32_t s = 12345;
    for (auto& i : v) {
        // A linear congruential step. It wraps modulo 2^32 because the arithmetic is unsigned.
        s = s * 1103515245u + 12345u;
        // Taking the bits above 16 modulo 16 keeps every index in 0..15.
        i = static_cast<uint8_t>((s >> 16) % 16);
    }
    return v;
}

// A template, so both function pointers and capturing lambdas can supply the expected word.
template <typename Expected>
void ExpectPixels(const Image* image, int w, int h, Expected expected, const std::string& what) {
    // An ASSERT here returns from ExpectPixels only. Checking the size before the loop keeps the
    // GetBits indexing in range.
    ASSERT_NE(image, nullptr) << what;
    ASSERT_EQ(image->GetWidth(), w) << what;
    ASSERT_EQ(image->GetHeight(), h) << what;
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t got = image->GetBits()[y * w + x];
            uint32_t want = expected(x, y);
            // Every mismatch is counted, but only the first five are reported, which keeps failure
            // output short.
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << what << " at (" << x << ", " << y << "): " << std::hex << got
                              << " instead of " << want;
        }
    EXPECT_EQ(wrong, 0) << what;
}

// |a - b| per channel, the largest.
int ChannelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    // All four bytes are compared, alpha included. For example, 0xFF102030 against 0xFF0F2536
    // gives 6.
    for (int shift = 0; shift < 32; shift += 8) {
        int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        worst = std::max(worst, d);
    }
    return worst;
}

// ---- TGA ----

TEST(ImageFileTga, ReadsTopLeftRgbaAndSkipsTheIdField) {
    ExpectPixels(ReadTga(Fixture("rgba.tga")).get(), 13, 7, PatternPixel, "rgba.tga");
    // Both files must match PatternPixel, so the ID field's bytes have to be skipped and never
    // taken as pixels.
    ExpectPixels(ReadTga(Fixture("id_field.tga")).get(), 5, 3, PatternPixel, "id_field.tga");
    // A path with no file behind it gives null.
    EXPECT_EQ(ReadTga(Fixture("missing.tga")), nullptr);
}

// ---- PNG ----

struct PngCase {
    const char* file;
    int w, h;
    uint32_t (*expected)(int x, int y);
};

// The grey case expects the pattern's red byte in all three channels. gray2 expects two-bit levels
// scaled by 85 (0, 85, 170, 255). The palette case expects alpha 255, 128, 0 and 255 cycling with
// (x + 2y) % 4. rgba16 expects the 8-bit pattern.
const PngCase kPngCases[] = {
    {"rgba.png", 13, 7, PatternPixel},
    {"rgb.png", 13, 7, [](int x, int y) { return PatternPixel(x, y) | 0xFF000000u; }},
    {"gray.png", 13, 7,
     [](int x, int y) {
         uint32_t v = (PatternPixel(x, y) >> 16) & 0xFF;
         return Argb(255, v, v, v);
     }},
    {"gray2.png", 13, 7,
     [](int x, int y) {
         uint32_t v = static_cast<uint32_t>((x + y) & 3) * 85;
         return Argb(255, v, v, v);
     }},
    {"palette_trns.png", 13, 7,
     [](int x, int y) {
         const uint32_t colours[4] = {Argb(255, 200, 10, 10), Argb(128, 10, 200, 10),
                                      Argb(0, 10, 10, 200), Argb(255, 250, 250, 0)};
         return colours[(x + 2 * y) % 4];
     }},
    {"rgba16.png", 13, 7, PatternPixel},
    {"interlaced.png", 13, 11, PatternPixel},
};

TEST(ImageFilePng, EveryColourTypeBecomesArgbWords) {
    for (const PngCase& c : kPngCases)
        ExpectPixels(ReadPng(Fixture(c.file)).get(), c.w, c.h, c.expected, c.file);
}

// ---- JPEG ----

TEST(ImageFileJpeg, ColourBlocksComeBackClose) {
    // Four 16x16 blocks in a 2x2 grid, indexed by (y / 16) * 2 + x / 16, so (20, 5) falls in block
    // 1.
    const uint32_t blocks[4] = {Argb(255, 220, 40, 40), Argb(255, 40, 200, 60),
                                Argb(255, 30, 60, 210), Argb(255, 230, 230, 230)};
    auto image = ReadJpeg(Fixture("rgb.jpg"));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetWidth(), 32);
    ASSERT_EQ(image->GetHeight(), 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint32_t got = image->GetBits()[y * 32 + x];
            EXPECT_EQ(got >> 24, 0xFFu);
            // Chroma is smoothed across block edges: compare the insides only.
            int bx = x % 16, by = y % 16;
            // Only the inner 10x10 of each block is checked, offsets 3 to 12 inclusive.
            if (bx < 3 || bx > 12 || by < 3 || by > 12)
                continue;
            EXPECT_LE(ChannelDistance(got, blocks[(y / 16) * 2 + x / 16]), 6)
                << "at " << x << ", " << y << ": " << std::hex << got;
        }
}

TEST(ImageFileJpeg, GreyGivesOpaqueGreyPixels) {
    // Six 8x8 tiles, three across and two down, indexed by (y / 8) * 3 + x / 8, so (17, 9) expects
    // level 90.
    const int levels[6] = {0, 60, 120, 180, 240, 90};
    auto image = ReadJpeg(Fixture("gray.jpg"));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetWidth(), 24);
    ASSERT_EQ(image->GetHeight(), 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            uint32_t p = image->GetBits()[y * 24 + x];
            int v = static_cast<int>(p & 0xFF);
            // Red, green and blue must be equal, with alpha 255.
            EXPECT_EQ(p, Argb(255, v, v, v)) << x << ", " << y;
            EXPECT_LE(std::abs(v - levels[(y / 8) * 3 + x / 8]), 4) << x << ", " << y;
        }
}

TEST(ImageFileJpeg, FourComponentFilesAreRefused) {
    EXPECT_EQ(ReadJpeg(Fixture("cmyk.jpg")), nullptr);
}

// ---- GIF ----

// giflib's decode of a file as ARGB words in stored row order.
std::vector<uint32_t> GiflibDecode(const std::string& path, int& w, int& h) {
    int err = 0;
    // On failure to open, an empty vector is returned, which the caller's ASSERT_FALSE reports.
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (!gif)
        return {};
    std::vector<uint32_t> out;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
        const SavedImage& img = gif->SavedImages[0];
        // The image's own colour map is used when it has one; otherwise the global map.
        const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
        // The return value of the call below is not checked. The preset value is what remains if
        // the call leaves gcb unchanged.
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, 0, &gcb);
        w = img.ImageDesc.Width;
        h = img.ImageDesc.Height;
        for (int i = 0; i < w * h; ++i) {
            int index = img.RasterBits[i];
            const GifColorType& c = map->Colors[index];
            // The transparent index gives the word 0.
            out.push_back(index == gcb.TransparentColor ? 0 : Argb(255, c.Red, c.Green, c.Blue));
        }
    }
    // Closes whether or not the slurp succeeded. On failure, out stays empty.
    DGifCloseFile(gif, &err);
    return out;
}

TEST(ImageFileGif, MatchesGiflibAcrossTableClears) {
    for (const char* file : {"big.gif", "transparent.gif"}) {
        int w = 0, h = 0;
        // giflib's decode also supplies the width and height that ReadGif must match.
        std::vector<uint32_t> peer = GiflibDecode(Fixture(file), w, h);
        ASSERT_FALSE(peer.empty()) << file;
        ExpectPixels(ReadGif(Fixture(file)).get(), w, h,
                     [&](int x, int y) { return peer[static_cast<size_t>(y) * w + x]; }, file);
    }
    // And both agree with the indices the file was made from.
    std::vector<uint8_t> indices = GifIndices(128, 96);
    // A second check that ties big.gif to GifIndices, independent of giflib.
    ExpectPixels(ReadGif(Fixture("big.gif")).get(), 128, 96,
                 [&](int x, int y) { return GifColour(indices[y * 128 + x]); }, "big.gif");
}

TEST(ImageFileGif, TransparentIndexGivesZeroAndLocalTableWins) {
    std::vector<uint8_t> indices = GifIndices(13, 7);
    ExpectPixels(ReadGif(Fixture("transparent.gif")).get(), 13, 7,
                 [&](int x, int y) {
                     int i = indices[y * 13 + x];
                     // Index 5 is expected to be transparent. Any other index i expects
                     // GifColour((i + 5) % 16), so index 12 gives GifColour(1).
                     return i == 5 ? 0u : GifColour((i + 5) % 16);
                 },
                 "transparent.gif");
}

TEST(ImageFileGif, StrayBytesBetweenBlocksArePassedOver) {
    std::string bytes = VornTest::ReadFile(Fixture("big.gif"));
    // The edited bytes are read from memory, so the fixture on disk stays unchanged.
    bytes.insert(61, "\x01\x99\x00", 3);   // before the image descriptor
    auto image = ReadImageFromMemory(ImageFileKind::Gif,
                                     reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::vector<uint8_t> indices = GifIndices(128, 96);
    ExpectPixels(image.get(), 128, 96, [&](int x, int y) { return GifColour(indices[y * 128 + x]); },
                 "big.gif with stray bytes");
}

TEST(ImageFileGif, InterlacedRowsComeOutInDisplayOrder) {
    std::vector<uint8_t> indices = GifIndices(13, 11);
    // The expected indices are in row-major display order, so rows left in stored interlaced order
    // would mismatch.
    ExpectPixels(ReadGif(Fixture("interlaced.gif")).get(), 13, 11,
                 [&](int x, int y) { return GifColour(indices[y * 13 + x]); }, "interlaced.gif");
}

// ---- JPEG 2000 ----

TEST(ImageFileJpeg2000, ReadsCodestreamsAndJp2FilesOnlyWhileTheCodecIsLoaded) {
    auto opaque = [](int x, int y) { return PatternPixel(x, y) | 0xFF000000u; };
    // Unloading first makes the null result below independent of which test ran before.
    UnloadJpeg2000Codec();
    EXPECT_EQ(ReadJpeg2000(Fixture("rgb.j2k")), nullptr);
    LoadJpeg2000Codec();
    ExpectPixels(ReadJpeg2000(Fixture("rgb.j2k")).get(), 13, 7, opaque, "rgb.j2k");
    ExpectPixels(ReadJpeg2000(Fixture("rgb.jp2")).get(), 13, 7, opaque, "rgb.jp2");
    // A PNG handed to the JPEG 2000 reader gives null.
    EXPECT_EQ(ReadJpeg2000(Fixture("rgb.png")), nullptr);
    // Unloaded again so later tests start without the codec.
    UnloadJpeg2000Codec();
}

// ---- through a pak archive ----

TEST(ImageFileArchive, ImagesAndMasksAreReadFromAnArchive) {
    VornTest::TempHome home;
    Image mask;
    ASSERT_TRUE(mask.Create(13, 7));
    for (int i = 0; i < 13 * 7; ++i)
        mask.GetBits()[i] = 0xFF000000u | uint32_t(i) * 0x010101u;
    ASSERT_TRUE(SavePng(home.Sub("mask.png"), mask));

    PakWriter writer;
    ASSERT_TRUE(writer.Add("imagetest/fish.tga", VornTest::ReadFile(Fixture("rgba.tga"))));
    // The underscore-prefixed entry beside fish.tga serves as its mask.
    ASSERT_TRUE(writer.Add("imagetest/_fish.png", VornTest::ReadFile(home.Sub("mask.png"))));
    ASSERT_TRUE(writer.Add("imagetest/pic.jp2", VornTest::ReadFile(Fixture("rgb.jp2"))));
    ASSERT_TRUE(writer.Add("imagetest/pic.jpg", VornTest::ReadFile(Fixture("rgb.jpg"))));
    ASSERT_TRUE(writer.WriteTo(home.Sub("test.pak")));
    // A PakInterface is made only when FindSharedPak finds none. own keeps it alive for the rest
    // of the test, and the assert below checks that one is found.
    std::unique_ptr<PakInterface> own;
    if (!FindSharedPak())
        own = std::make_unique<PakInterface>();
    ASSERT_NE(FindSharedPak(), nullptr);
    ASSERT_TRUE(FindSharedPak()->AddPakFile(home.Sub("test.pak")));

    ExpectPixels(LoadImageFile("imagetest/fish", true).get(), 13, 7,
                 [](int x, int y) {
                     // Colour comes from rgba.tga and alpha from the mask's level, so (2, 1)
                     // expects alpha 15.
                     return (PatternPixel(x, y) & 0xFFFFFFu) | uint32_t(y * 13 + x) << 24;
                 },
                 "archived fish");
    LoadJpeg2000Codec();
    ExpectPixels(LoadImageFile("imagetest/pic.jp2", false).get(), 13, 7,
                 [](int x, int y) { return PatternPixel(x, y) | 0xFF000000u; }, "archived jp2");
    UnloadJpeg2000Codec();
    // Width 32 belongs to the JPEG (the JPEG 2000 entry is 13 wide), so the bare name resolves to
    // pic.jpg here.
    auto jpeg = LoadImageFile("imagetest/pic", false);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->GetWidth(), 32);
}

// ---- writers ----

std::unique_ptr<Image> PatternImage(int w, int h) {
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value.
    auto image = std::make_unique<Image>();
    EXPECT_TRUE(image->Create(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->GetBits()[y * w + x] = PatternPixel(x, y);
    return image;
}

TEST(ImageFileWrite, PngRoundTripKeepsEveryWord) {
    VornTest::TempHome home;
    auto image = PatternImage(37, 19);
    const std::string path = home.Sub("out.png");
    ASSERT_TRUE(SavePng(path, *image));
    ExpectPixels(ReadPng(path).get(), 37, 19, PatternPixel, "out.png");
}

TEST(ImageFileWrite, JpegRoundTripIsOpaqueAndClose) {
    VornTest::TempHome home;
    auto image = std::make_unique<Image>();
    ASSERT_TRUE(image->Create(48, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            image->GetBits()[y * 48 + x] = Argb(17, 40 + x * 3, 200 - y * 2, 90 + x + y);
    const std::string path = home.Sub("out.jpg");
    ASSERT_TRUE(SaveJpeg(path, *image));
    auto back = ReadJpeg(path);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetWidth(), 48);
    ASSERT_EQ(back->GetHeight(), 32);
    for (int i = 0; i < 48 * 32; ++i) {
        EXPECT_EQ(back->GetBits()[i] >> 24, 0xFFu);
        // Alpha is masked off on both sides, and RGB may differ by at most 12 per channel.
        EXPECT_LE(ChannelDistance(back->GetBits()[i] & 0xFFFFFF, image->GetBits()[i] & 0xFFFFFF), 12)
            << i;
    }
}

TEST(ImageFileWrite, FailuresAreReported) {
    VornTest::TempHome home;
    auto image = PatternImage(64, 64);
    Image empty;
    // An Image that was never created is refused by both writers.
    EXPECT_FALSE(SavePng(home.Sub("empty.png"), empty));
    EXPECT_FALSE(SaveJpeg(home.Sub("empty.jpg"), empty));
    EXPECT_FALSE(SavePng(home.Sub("no/such/folder/a.png"), *image));
    EXPECT_FALSE(SaveJpeg(home.Sub("no/such/folder/a.jpg"), *image));
    // A full disk: the data cannot all be written. Through a link, so that
    // a writer that removed what is not a regular file would take the link,
    // never the device.
    if (FILE* f = std::fopen("/dev/full", "wb")) {
        std::fclose(f);
        const std::string full = home.Sub("full.png");
        // The link lives inside the temporary home and points at the device.
        std::filesystem::create_symlink("/dev/full", full);
        EXPECT_FALSE(SavePng(full, *image));
        EXPECT_FALSE(SaveJpeg(full, *image));
        // A failed picture is removed, but never a device.
        EXPECT_TRUE(std::filesystem::is_symlink(full));
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
}

// A file that reaches the file size limit (or fills the disk) half-way is
// not left behind as a broken picture.
TEST(ImageFileWrite, APictureCutShortByTheFileSizeLimitIsRemoved) {
    VornTest::TempHome home;
    auto image = PatternImage(64, 64);
    const std::string png = home.Sub("cut.png");
    const std::string jpeg = home.Sub("cut.jpg");
    // The lambda's return value is the child's exit code: 1 for the PNG step, 2 for the JPEG step,
    // 0 when both saves failed and left nothing.
    const int status = VornTest::RunUnderFileSizeLimit(300, [&] {
        // As the program's entry has it: the write fails instead of the process ending.
        Vorn::Plat::IgnoreFileSizeSignal();
        // A 64x64 pattern cannot fit within a 300-byte limit, so the save must report failure and
        // remove the partial file.
        if (SavePng(png, *image) || std::filesystem::exists(png))
            return 1;
        if (SaveJpeg(jpeg, *image) || std::filesystem::exists(jpeg))
            return 2;
        return 0;
    });
    // If a signal ended the child, WIFEXITED is false and the signal number is printed.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---- LoadImageFile: names, kinds and masks ----

class ImageFileLoad : public ::testing::Test {
protected:
    // A w x h image of one colour.
    void Save(const std::string& rel, int w, int h, uint32_t colour) {
        Image image;
        ASSERT_TRUE(image.Create(w, h));
        for (int i = 0; i < w * h; ++i)
            image.GetBits()[i] = colour;
        std::string path = home.Sub(rel);
        // The save writes over this empty file, so the saver must be able to replace an existing
        // one.
        VornTest::WriteFile(path, "");
        // The writer is chosen only by an exact lowercase ".jpg" ending. Any other name is saved
        // as PNG.
        bool jpeg = rel.size() > 4 && (rel.substr(rel.size() - 4) == ".jpg");
        ASSERT_TRUE(jpeg ? SaveJpeg(path, image) : SavePng(path, image));
    }
    // A w x h greyscale mask whose left half is white and right half black.
    void SaveMask(const std::string& rel, int w, int h) {
        Image image;
        ASSERT_TRUE(image.Create(w, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.GetBits()[y * w + x] = x < w / 2 ? 0xFFFFFFFFu : 0xFF000000u;
        std::string path = home.Sub(rel);
        VornTest::WriteFile(path, "");
        ASSERT_TRUE(SavePng(path, image));
    }
    void Copy(const std::string& fixture, const std::string& rel) {
        VornTest::WriteFile(home.Sub(rel), VornTest::ReadFile(Fixture(fixture)));
    }
    // Indexes by the image's own width.
    uint32_t At(const Image& image, int x, int y) { return image.GetBits()[y * image.GetWidth() + x]; }

    VornTest::TempHome home;
};

TEST_F(ImageFileLoad, MaskBesideTheImageGivesItsAlpha) {
    Save("images/fish.png", 8, 4, 0xFF336699u);
    SaveMask("images/_fish.png", 8, 4);
    for (const char* name : {"images/fish", "images/fish.png"}) {
        // Both the bare name and the name with its extension pick up _fish.png. (0,0) lies in the
        // white half and keeps alpha FF; (7,3) lies in the black half and gets alpha 0 with its
        // colour kept.
        auto image = LoadImageFile(home.Sub(name), true);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(At(*image, 0, 0), 0xFF336699u) << name;
        EXPECT_EQ(At(*image, 7, 3), 0x00336699u) << name;
    }
    // Without look-for-alpha the mask is not used.
    auto plain = LoadImageFile(home.Sub("images/fish"), false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(At(*plain, 7, 3), 0xFF336699u);
}

TEST_F(ImageFileLoad, MaskAfterANameWithoutExtension) {
    Save("pic.png", 4, 2, 0xFF102030u);
    // Here the underscore follows the name instead of leading it.
    SaveMask("pic_.png", 4, 2);
    auto image = LoadImageFile(home.Sub("pic"), true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(At(*image, 0, 0), 0xFF102030u);
    EXPECT_EQ(At(*image, 3, 1), 0x00102030u);
}

TEST_F(ImageFileLoad, MaskOfAnotherSizeIsIgnored) {
    Save("fish.png", 8, 4, 0x80336699u);
    SaveMask("_fish.png", 4, 4);
    auto image = LoadImageFile(home.Sub("fish"), true);
    ASSERT_NE(image, nullptr);
    // With a 4x4 mask against an 8x4 image, the original alpha 0x80 stays everywhere.
    EXPECT_EQ(At(*image, 0, 0), 0x80336699u);
    EXPECT_EQ(At(*image, 7, 3), 0x80336699u);
}

TEST_F(ImageFileLoad, MaskAloneBecomesTheImageInTheMaskOnlyColour) {
    SaveMask("_ghost.png", 6, 2);
    // With no ghost image, the mask's grey becomes alpha over white by default, and over 0x123456
    // when that colour is given.
    auto image = LoadImageFile(home.Sub("ghost"), true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(At(*image, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(At(*image, 5, 1), 0x00FFFFFFu);

    image = LoadImageFile(home.Sub("ghost"), true, 0x123456);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(At(*image, 0, 0), 0xFF123456u);
    EXPECT_EQ(At(*image, 5, 1), 0x00123456u);

    // Without look-for-alpha a lone mask gives null, and so does a name with no file at all.
    EXPECT_EQ(LoadImageFile(home.Sub("ghost"), false), nullptr);
    EXPECT_EQ(LoadImageFile(home.Sub("nothing"), true), nullptr);
}

TEST_F(ImageFileLoad, ExtensionPicksTheReaderAndBareNamesTryKindsInOrder) {
    Copy("rgba.tga", "a/fish.tga");
    Save("a/fish.png", 3, 3, 0xFF00FF00u);
    Save("a/fish.jpg", 5, 5, 0xFF0000FFu);
    // No extension: TGA comes first.
    auto image = LoadImageFile(home.Sub("a/fish"), false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 13);
    // An extension in any case reads that kind only, from the name as the table writes it.
    image = LoadImageFile(home.Sub("a/fish.PNG"), false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 3);
    image = LoadImageFile(home.Sub("a/fish.Jpg"), false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 5);
    // An extension with no matching file gives null.
    EXPECT_EQ(LoadImageFile(home.Sub("a/fish.bmp"), false), nullptr);
    // A PNG named .gif is not read by another reader.
    Copy("rgba.png", "a/wrong.gif");
    EXPECT_EQ(LoadImageFile(home.Sub("a/wrong.gif"), false), nullptr);
    // A dot in a folder name is not an extension.
    Save("b.d/fish.png", 2, 2, 0xFF000000u);
    // The dot in "b.d" is part of a folder name, so "fish" is still treated as a bare name.
    image = LoadImageFile(home.Sub("b.d/fish"), false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 2);
}

TEST_F(ImageFileLoad, BackslashSeparatesFoldersToo) {
    Save("c/fish.png", 4, 2, 0xFF445566u);
    SaveMask("c/_fish.png", 4, 2);
    // A backslash sits between "c" and "fish". The mask is still found, so column 3 gets alpha 0.
    auto image = LoadImageFile(home.Path() + "/c\\fish", true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(At(*image, 3, 1), 0x00445566u);
}

}  // namespace
