/*
 * Checks MemoryImage storage: its 32-bit pixel array and the forms derived from it, namely alpha
 * flags, per-row run tables, native display words and a palette, plus how an image registers with
 * an ImageServices application. FakeServices records registrations and texture removals and can
 * act as though 3D textures exist and can be read back. RefNative and RefFromNative restate the
 * native conversion for comparison, and RunsOf copies out one run byte per pixel. Most tests fill
 * an image with SetPixels, ask for a derived form, then change, release or copy the image and
 * check which forms survive and what GetPixels rebuilds.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "util/LockSection.h"
#include "graphics/MemoryImage.h"
#include "tests/graphics/BlitReference.h"

using namespace Vorn;
using namespace Vorn::TestRef;

namespace {

// Builds a packed format with blue lowest, then green, then red. More than 16 colour bits gives a
// 32-bit word. For example, 5-6-5 is 16-bit with red at shift 11 and mask 0xF800.
NativeDisplay MakeFormat(int rBits, int gBits, int bBits)
{
    NativeDisplay d;
    d.bitsPerPixel = rBits + gBits + bBits > 16 ? 32 : 16;
    d.blueShift = 0;
    d.greenShift = bBits;
    d.redShift = bBits + gBits;
    d.redBits = rBits;
    d.greenBits = gBits;
    d.blueBits = bBits;
    d.redMask = ((1 << rBits) - 1) << d.redShift;
    d.greenMask = ((1 << gBits) - 1) << d.greenShift;
    d.blueMask = (1 << bBits) - 1;
    return d;
}

// An application stand-in that counts registrations.
class FakeServices : public ImageServices {
public:
    // Holds the images currently registered: registration adds one and removal erases it.
    std::set<MemoryImage*> live;
    int removedTextures = 0;
    bool threeD = false;
    NativeDisplay display = MakeFormat(8, 8, 8);

    void AddMemoryImage(MemoryImage* img) override { live.insert(img); }
    void RemoveMemoryImage(MemoryImage* img) override { live.erase(img); }
    void RemoveImageTexture(MemoryImage*) override { ++removedTextures; }
    bool Is3DOn() override { return threeD; }
    NativeDisplay* GetNativeDisplay() override { return &display; }
    // Stands in for the 3D back end copying its textures back.
    std::uint32_t textureColour = 0;
    // Fills the whole image with textureColour and reports success. A textureColour of zero
    // reports failure and leaves the pixels unwritten.
    bool ReadTexturesIntoImage(MemoryImage* img, std::uint32_t* pixels) override
    {
        if (textureColour == 0)
            return false;
        std::fill(pixels, pixels + img->GetWidth() * img->GetHeight(), textureColour);
        return true;
    }
};

// The native word of a pixel, from the formula.
std::uint32_t RefNative(std::uint32_t p, const NativeDisplay& d)
{
    // Premultiplies each channel by (alpha + 1) / 256, keeps its top bits and moves them to the
    // channel's shift; alpha stays in the top byte. For 0x80FF8000 on 5-6-5, a = 129, red 255 x
    // 129 >> 8 is 128, and its top 5 bits give 16.
    std::uint32_t a = (p >> 24) + 1;
    std::uint32_t r = ((((p & 0xFF0000u) * a) >> 8) >> (24 - d.redBits) << d.redShift) & std::uint32_t(d.redMask);
    std::uint32_t g = ((((p & 0xFF00u) * a) >> 8) >> (16 - d.greenBits) << d.greenShift) & std::uint32_t(d.greenMask);
    std::uint32_t b = ((((p & 0xFFu) * a) >> 8) >> (8 - d.blueBits) << d.blueShift) & std::uint32_t(d.blueMask);
    return r | g | b | (p & 0xFF000000u);
}

// The pixel rebuilt from a native word, from the formula.
std::uint32_t RefFromNative(std::uint32_t n, const NativeDisplay& d)
{
    // Undoes the premultiply by scaling each masked field by 256 / (alpha + 1), masks it again,
    // then widens the field to 8 bits by multiplying by 256 and shifting off shift + bits.
    std::uint32_t a = n >> 24;
    auto chan = [&](int mask, int shift, int bits) {
        std::uint64_t v = (std::uint64_t(n & std::uint32_t(mask)) * 256 / (a + 1)) & std::uint32_t(mask);
        return std::uint32_t((v * 256) >> (shift + bits));
    };
    return Pack(a, chan(d.redMask, d.redShift, d.redBits), chan(d.greenMask, d.greenShift, d.greenBits),
                chan(d.blueMask, d.blueShift, d.blueBits));
}

// Copies width x height run bytes so a whole table can be compared as a vector.
std::vector<std::uint8_t> RunsOf(MemoryImage& img, const std::uint8_t* runs)
{
    return std::vector<std::uint8_t>(runs, runs + static_cast<std::size_t>(img.GetWidth()) * img.GetHeight());
}

}  // namespace

TEST(MemoryImageStorage, RegistersWithItsApplication)
{
    FakeServices app;
    {
        // Constructing with an application registers the image at once.
        MemoryImage a(&app);
        EXPECT_EQ(app.live.count(&a), 1u);
        std::uint32_t px[4] = {1, 2, 3, 4};
        a.SetPixels(px, 2, 2, true);
        // The copy registers too and keeps the source's application.
        MemoryImage b(a);
        EXPECT_EQ(app.live.size(), 2u);
        EXPECT_EQ(b.GetApp(), &app);
        // Freeing texture data reports one removal to the application.
        a.FreeTextureData();
        EXPECT_EQ(app.removedTextures, 1);
    }
    // Leaving the block destroys both images, and each one unregisters.
    EXPECT_TRUE(app.live.empty());

    // Without an installed application the default serves and registers nothing.
    MemoryImage plain;
    // With no application given, the image uses the global services.
    EXPECT_EQ(plain.GetApp(), GetImageServices());
    SetImageServices(&app);
    {
        MemoryImage c;
        EXPECT_EQ(app.live.count(&c), 1u);
    }
    // Passing nullptr brings the default services back.
    SetImageServices(nullptr);
    EXPECT_NE(GetImageServices(), &app);
    // The default additive table is read under the display lock.
    ScopedSectionLock lock(GetImageServices()->GetDisplayLock());
    const std::uint8_t* table = GetImageServices()->GetAdditiveTable();
    // Each index 0..511 maps to itself, capped at 255.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(table[i], i < 255 ? i : 255);
}

TEST(MemoryImageStorage, PixelsCarryTheGuardWord)
{
    MemoryImage img;
    // CreateEmpty gives zero, fully transparent pixels, so both alpha flags are set.
    img.CreateEmpty(3, 2);
    EXPECT_TRUE(img.HasAlpha());
    EXPECT_TRUE(img.HasTransparency());
    std::uint32_t* px = img.GetPixels();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(px[i], 0u);
    // One guard word follows the last pixel.
    EXPECT_EQ(px[6], PixelGuardWord);

    std::uint32_t words[2] = {0xFF000000u, 0xFF112233u};
    // Fully opaque pixels clear both flags, and the guard word moves to the new end.
    img.SetPixels(words, 2, 1, true);
    EXPECT_EQ(img.GetPixels()[2], PixelGuardWord);
    EXPECT_FALSE(img.HasAlpha());
    EXPECT_FALSE(img.HasTransparency());

    MemoryImage copy(img);
    EXPECT_EQ(copy.GetPixels()[0], 0xFF000000u);
    EXPECT_EQ(copy.GetPixels()[2], PixelGuardWord);
    // The copy gets its own array with its own guard word.
    EXPECT_NE(copy.GetPixels(), img.GetPixels());

    int before = img.GetChangeCount();
    // Handing the image its own array back is skipped, and the change count stays the same.
    img.SetPixels(img.GetPixels(), 2, 1, false);  // its own array: nothing
    EXPECT_EQ(img.GetChangeCount(), before);
    // The image keeps its 2 x 1 size and its change count.
    img.SetPixels(words, -1, 5, false);  // a negative size is refused
    EXPECT_EQ(img.GetWidth(), 2);
    EXPECT_EQ(img.GetChangeCount(), before);
}

TEST(MemoryImageStorage, AlphaFlags)
{
    // Transparency means some pixel has alpha 0. Alpha means some pixel lies strictly between 0
    // and 255, as the four rows show.
    struct Case {
        std::vector<std::uint32_t> px;
        bool transparency, alpha;
    } cases[] = {
        {{0xFF000000u, 0xFFFFFFFFu}, false, false},
        {{0x00000000u, 0xFFFFFFFFu}, true, false},
        {{0x01000000u, 0xFFFFFFFFu}, false, true},
        {{0xFE000000u, 0x00000000u}, true, true},
    };
    for (const auto& c : cases) {
        MemoryImage img;
        img.SetPixels(c.px.data(), static_cast<int>(c.px.size()), 1, true);
        EXPECT_EQ(img.HasTransparency(), c.transparency);
        EXPECT_EQ(img.HasAlpha(), c.alpha);
    }

    // Forced flags survive drawing and rescans.
    MemoryImage forced;
    std::uint32_t opaque[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    forced.SetPixels(opaque, 2, 2, true);
    // Forced flags hold even after a partial-alpha fill, a clear and a rescan.
    forced.ForceAlphaFlags(false, false);
    forced.FillRect(Rect(0, 0, 1, 1), Color(255, 0, 0, 100), DrawMode::Normal);
    forced.ClearRect(Rect(1, 1, 1, 1));
    forced.UpdateAlphaFlags();
    EXPECT_FALSE(forced.HasAlpha());
    EXPECT_FALSE(forced.HasTransparency());

    // Recorded flags stay as they are until recomputed.
    MemoryImage stale;
    // CreateEmpty sets both flags. The opaque fill changes the pixels but only marks the flags
    // stale, and UpdateAlphaFlags then clears them.
    stale.CreateEmpty(2, 2);
    stale.FillRect(Rect(0, 0, 2, 2), Color(1, 2, 3, 255), DrawMode::Normal);
    EXPECT_TRUE(stale.HasAlpha());
    EXPECT_TRUE(stale.AlphaFlagsStale());
    stale.UpdateAlphaFlags();
    EXPECT_FALSE(stale.HasAlpha());
    EXPECT_FALSE(stale.HasTransparency());
}

TEST(MemoryImageStorage, AlphaRunTable)
{
    {
        // Pixels fall into three classes: alpha 0, alpha 255 and anything else. Each byte counts
        // the pixels from that one to the end of its same-class stretch. Two transparent, one
        // opaque, one partial-black and two other partial pixels give 2 1 1 3 2 1.
        std::uint32_t row[6] = {0x00000000u, 0x00FFFFFFu, 0xFF000000u, 0x80000000u, 0x80FFFFFFu, 0x80123456u};
        MemoryImage img;
        img.SetPixels(row, 6, 1, true);
        EXPECT_EQ(RunsOf(img, img.GetAlphaRuns()), (std::vector<std::uint8_t>{2, 1, 1, 3, 2, 1}));
    }
    {
        // Counts are capped at 255. In a 300-pixel row the first 46 read 255, and the rest count
        // down from 254 at index 46.
        std::vector<std::uint32_t> row(300, 0xFF000000u);
        MemoryImage img;
        img.SetPixels(row.data(), 300, 1, true);
        auto runs = RunsOf(img, img.GetAlphaRuns());
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(runs[i], i < 46 ? 255 : 300 - i) << i;
    }
    {
        std::uint32_t col[3] = {0u, 0xFF000000u, 0xFF000000u};
        MemoryImage img;
        img.SetPixels(col, 1, 3, true);  // runs never cross rows
        EXPECT_EQ(RunsOf(img, img.GetAlphaRuns()), (std::vector<std::uint8_t>{1, 1, 1}));
    }
    // Random sprites, and rows long enough to hit the cap.
    std::mt19937 rng(1234);
    // Row 0 starts with an opaque half, so the 600-pixel width runs past the 255 cap.
    for (int w : {1, 7, 64, 600}) {
        MemoryImage img;
        auto px = RandomPixels(rng, w, 5, AlphaKind::Runs);
        for (int i = 0; i < w / 2; ++i)
            px[i] = 0xFF000000u;  // a long opaque stretch
        img.SetPixels(px.data(), w, 5, true);
        // Classifies alpha the same way as the run table, so RunTable can rebuild the expected
        // bytes.
        auto cls = [&](int y, int x) {
            std::uint32_t a = px[static_cast<std::size_t>(y) * w + x] >> 24;
            return a == 0 ? 0 : a == 255 ? 1 : 2;
        };
        EXPECT_EQ(RunsOf(img, img.GetAlphaRuns()), RunTable(w, 5, cls)) << w;
        // The palette form gives the same table.
        MemoryImage few;
        // Keeping only the alpha byte keeps each pixel's class while leaving at most 256 colours
        // for the palette.
        std::vector<std::uint32_t> small(px.size());
        for (std::size_t i = 0; i < px.size(); ++i)
            small[i] = px[i] & 0xFF000000u;
        few.SetPixels(small.data(), w, 5, true);
        auto smallExpect = RunsOf(few, few.GetAlphaRuns());
        few.PixelsChanged();  // drop the table so it is rebuilt from the palette
        ASSERT_TRUE(few.ConvertToPalette());
        EXPECT_EQ(RunsOf(few, few.GetAlphaRuns()), smallExpect);
    }
}

TEST(MemoryImageStorage, NativeConversionMatchesFormula)
{
    FakeServices app;
    {
        // The worked example: alpha 0x80, red 0xFF, green 0x80 on 5-6-5.
        app.display = MakeFormat(5, 6, 5);
        MemoryImage img(&app);
        std::uint32_t p = 0x80FF8000u;
        img.SetPixels(&p, 1, 1, true);
        std::uint32_t n = img.GetNativePixels(&app.display)[0];
        // Red 255 premultiplied by 129/256 is 128, whose top 5 bits are 16. Green 128 becomes 64,
        // whose top 6 bits are 16. Blue stays 0 and alpha is kept.
        EXPECT_EQ((n >> 11) & 0x1F, 16u);
        EXPECT_EQ((n >> 5) & 0x3F, 16u);
        EXPECT_EQ(n & 0x1F, 0u);
        EXPECT_EQ(n >> 24, 0x80u);
    }
    std::mt19937 rng(99);
    const NativeDisplay formats[] = {MakeFormat(8, 8, 8), MakeFormat(5, 6, 5), MakeFormat(5, 5, 5)};
    for (const NativeDisplay& fmt : formats) {
        app.display = fmt;
        MemoryImage img(&app);
        auto px = RandomPixels(rng, 61, 17, AlphaKind::Any);
        px[0] = 0xFFFFFFFFu;  // the largest products
        px[1] = 0x00FFFFFFu;
        img.SetPixels(px.data(), 61, 17, true);
        const std::uint32_t* native = img.GetNativePixels(&app.display);
        std::vector<std::uint32_t> nativeCopy(native, native + px.size());
        for (std::size_t i = 0; i < px.size(); ++i)
            ASSERT_EQ(native[i], RefNative(px[i], fmt)) << std::hex << px[i];

        // Additive runs: black native pixels against the rest.
        auto cls = [&](int y, int x) { return (nativeCopy[static_cast<std::size_t>(y) * 61 + x] & 0xFFFFFF) == 0; };
        EXPECT_EQ(RunsOf(img, img.GetAdditiveRuns(&app.display)), RunTable(61, 17, cls));

        // Releasing keeps only the native form; the pixels come back from it.
        img.ReleasePixels();
        EXPECT_EQ(img.PixelsIfPresent(), nullptr);
        EXPECT_TRUE(img.ReleasePixelsWanted());
        SetImageServices(&app);  // the rebuild reads the global application's format
        const std::uint32_t* back = img.GetPixels();
        SetImageServices(nullptr);
        for (std::size_t i = 0; i < px.size(); ++i)
            ASSERT_EQ(back[i], RefFromNative(nativeCopy[i], fmt)) << i;
        // The rebuilt array also ends with the guard word.
        EXPECT_EQ(back[px.size()], PixelGuardWord);
    }
}

TEST(MemoryImageStorage, ReleaseWithThreeDKeepsPixelsWithoutTextures)
{
    FakeServices app;
    app.threeD = true;
    MemoryImage img(&app);
    std::uint32_t p[2] = {0xFF102030u, 0x80405060u};
    img.SetPixels(p, 2, 1, true);
    // With 3D on but no texture data, release keeps the 32-bit pixels and drops only the native
    // form.
    img.ReleasePixels();
    ASSERT_NE(img.PixelsIfPresent(), nullptr);  // no texture data: nothing to drop
    EXPECT_EQ(img.NativePixelsIfPresent(), nullptr);
}

TEST(MemoryImageStorage, ReleaseWithThreeDLeavesThePictureToTheTextures)
{
    FakeServices app;
    app.threeD = true;
    alignas(8) static char textureRecord[8];
    MemoryImage img(&app);
    std::uint32_t p[4] = {0xFF102030u, 0x80405060u, 0, 0};
    img.SetPixels(p, 2, 2, true);
    // With texture data set, release drops both pixel forms and leaves the picture to the
    // textures.
    img.SetTextureData(reinterpret_cast<TextureData*>(textureRecord));
    img.ReleasePixels();
    EXPECT_EQ(img.PixelsIfPresent(), nullptr);
    EXPECT_EQ(img.NativePixelsIfPresent(), nullptr);

    // The pixels come back from the textures when they can be read...
    app.textureColour = 0xFFABCDEFu;
    EXPECT_EQ(PixelsOf(img), std::vector<std::uint32_t>(4, 0xFFABCDEFu));
    EXPECT_EQ(img.GetPixels()[4], PixelGuardWord);
    // ...and are transparent black when they cannot.
    img.ReleasePixels();
    app.textureColour = 0;
    EXPECT_EQ(PixelsOf(img), std::vector<std::uint32_t>(4, 0u));
    EXPECT_EQ(img.GetPixels()[4], PixelGuardWord);
    img.SetTextureData(nullptr);
}

TEST(MemoryImageStorage, FreeNativePixelsKeepsTheAlphaRuns)
{
    std::uint32_t p[3] = {0u, 0xFF000000u, 0x80000000u};
    MemoryImage img;
    img.SetPixels(p, 3, 1, true);
    // The run table built here must outlive freeing the native pixels.
    const std::uint8_t* runs = img.GetAlphaRuns();
    img.GetAdditiveRuns(nullptr);
    img.FreeNativePixels();
    EXPECT_EQ(img.NativePixelsIfPresent(), nullptr);
    EXPECT_EQ(img.GetAlphaRuns(), runs);  // still the same table
    img.FreeSoftwareData();
    // After FreeSoftwareData the table is rebuilt, with one run each for the transparent, opaque
    // and partial pixel.
    EXPECT_EQ(RunsOf(img, img.GetAlphaRuns()), (std::vector<std::uint8_t>{1, 1, 1}));
}

TEST(MemoryImageStorage, PaletteForm)
{
    std::mt19937 rng(7);
    // 256 distinct colours fit; the palette replaces the 32-bit pixels.
    std::vector<std::uint32_t> colours(256);
    // Each colour has a distinct alpha i, so all 256 differ.
    for (std::uint32_t i = 0; i < 256; ++i)
        colours[i] = (i << 24) | (rng() & 0xFFFFFF);
    std::vector<std::uint32_t> px(40 * 20);
    for (auto& p : px)
        p = colours[rng() % 256];
    // The first 256 pixels are the colours in order, which fixes the index each one gets.
    for (std::uint32_t i = 0; i < 256; ++i)
        px[i] = colours[i];
    MemoryImage img;
    img.SetPixels(px.data(), 40, 20, true);
    // Conversion frees the 32-bit pixels.
    ASSERT_TRUE(img.ConvertToPalette());
    EXPECT_TRUE(img.PaletteWanted());
    EXPECT_EQ(img.PixelsIfPresent(), nullptr);
    // Indices follow first appearance.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(img.GetColorTable()[i], colours[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(img.ConvertToPalette());  // already there
    // Copying keeps the palette form.
    MemoryImage copy(img);
    ASSERT_TRUE(copy.HasPalette());
    // The copy stays in palette form and decodes to the same pixels.
    EXPECT_EQ(PixelsOf(copy), px);
    // Back to 32 bits: same colours, palette gone.
    EXPECT_EQ(PixelsOf(img), px);
    EXPECT_FALSE(img.HasPalette());

    // A 257th colour fails and leaves the image as it was.
    px[500] = 0x12345678u;
    // Each colour is checked, so the new pixel really is a 257th colour.
    for (auto c : colours)
        ASSERT_NE(c, px[500]);
    MemoryImage many;
    many.SetPixels(px.data(), 40, 20, true);
    EXPECT_FALSE(many.ConvertToPalette());
    EXPECT_FALSE(many.HasPalette());
    EXPECT_FALSE(many.PaletteWanted());
    EXPECT_EQ(PixelsOf(many), px);
}

TEST(MemoryImageStorage, UnusedPaletteEntriesRepeatTheFirst)
{
    // Two opaque colours: the unused entries must not read as transparent
    // (or as anything at all) when the palette is scanned for alpha.
    std::uint32_t px[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFF0000FFu, 0xFF00FF00u};
    std::uint32_t table[256];
    // The table is filled beforehand so any entry BuildPalette leaves untouched would show.
    std::fill(table, table + 256, 0xDEADBEEFu);
    std::uint8_t idx[4];
    // Indices follow first appearance: blue is 0 and green is 1. Entries 2..255 repeat entry 0.
    ASSERT_TRUE(BuildPalette(px, idx, 4, 1, table));
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(idx[1], 1);
    EXPECT_EQ(idx[3], 1);
    for (int i = 2; i < 256; ++i)
        ASSERT_EQ(table[i], 0xFF0000FFu) << i;

    MemoryImage img;
    img.SetPixels(px, 4, 1, true);
    ASSERT_TRUE(img.ConvertToPalette());
    img.PixelsChanged();  // stale: the next scan reads the whole table
    img.UpdateAlphaFlags();
    EXPECT_FALSE(img.HasTransparency());
    EXPECT_FALSE(img.HasAlpha());
}

TEST(MemoryImageStorage, CopyOfANativeOnlyImage)
{
    FakeServices app;
    MemoryImage src(&app);
    std::uint32_t p[3] = {0xFF112233u, 0x80FF8040u, 0x00000000u};
    src.SetPixels(p, 3, 1, true);
    // Only the native form is left.
    src.ReleasePixels();
    ASSERT_EQ(src.PixelsIfPresent(), nullptr);
    MemoryImage copy(src);
    // The source lends 32-bit pixels for the copy and drops them again.
    EXPECT_EQ(src.PixelsIfPresent(), nullptr);
    ASSERT_NE(copy.PixelsIfPresent(), nullptr);
    // The copy holds both the 32-bit and the native form.
    ASSERT_NE(copy.NativePixelsIfPresent(), nullptr);
    // Alpha 255 on the default 8-8-8 format converts exactly, so the first pixel comes back
    // unchanged.
    EXPECT_EQ(copy.PixelsIfPresent()[0], 0xFF112233u);
    EXPECT_EQ(copy.PixelsIfPresent()[3], PixelGuardWord);
}

TEST(MemoryImageStorage, ChangesDropDerivedForms)
{
    std::mt19937 rng(5);
    MemoryImage img;
    MakeRandomImage(img, rng, 8, 8, AlphaKind::Any);
    img.GetAlphaRuns();
    img.GetNativePixels(nullptr);
    int count = img.GetChangeCount();
    // ClearPixels counts as one change, drops the native form and zeroes every pixel.
    img.ClearPixels();
    EXPECT_EQ(img.GetChangeCount(), count + 1);
    EXPECT_EQ(img.NativePixelsIfPresent(), nullptr);
    for (std::uint32_t v : PixelsOf(img))
        EXPECT_EQ(v, 0u);

    // FreeSoftwareData keeps the picture.
    MakeRandomImage(img, rng, 8, 8, AlphaKind::Any);
    // Releasing and then calling FreeSoftwareData leaves 32-bit pixels present and the native form
    // gone.
    img.ReleasePixels();
    img.FreeSoftwareData();
    EXPECT_NE(img.PixelsIfPresent(), nullptr);
    EXPECT_EQ(img.NativePixelsIfPresent(), nullptr);

    // ReapplyStorageMode converts to the palette again when that was wanted.
    std::uint32_t two[2] = {0xFF000000u, 0xFFFFFFFFu};
    MemoryImage pal;
    pal.SetPixels(two, 2, 1, true);
    ASSERT_TRUE(pal.ConvertToPalette());
    // GetPixels decodes the image back to 32 bits and leaves palette form.
    pal.GetPixels();
    EXPECT_FALSE(pal.HasPalette());
    // The palette was wanted, so ReapplyStorageMode converts again.
    pal.ReapplyStorageMode();
    EXPECT_TRUE(pal.HasPalette());
}
