/*
 * Tests how DDImage keeps a picture as 32-bit ARGB memory pixels, as a display surface, or both.
 * It covers when a surface is made, how values convert between the two, lock counting, colour
 * keys, lost surfaces, storage around a display set-up, registration with the display, and a
 * cursor thread running during presents. ReadSurface and WriteSurfacePixel lock a surface and copy
 * raw values. ToSurface and FromSurface compute the values expected under a format's masks.
 * ImageFixture must Open a display before any DDImage is made, because each image takes
 * `display.get()`. The format-dependent tests run once per entry of kFormats.
 */
#include "tests/display/DisplayTestSupport.h"

#include "graphics/Graphics.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace DisplayTest {
namespace {

// Raw values of a surface, row by row.
std::vector<uint32_t> ReadSurface(Surface& s)
{
    SurfaceDesc d;
    std::vector<uint32_t> out;
    // This uses EXPECT rather than ASSERT because gtest's ASSERT_* macros can only be used in
    // functions returning void, and this one returns the values.
    EXPECT_EQ(s.Lock(nullptr, d, DDLOCK_WAIT | DDLOCK_READONLY), DD_OK);
    // Gives 2 bytes for 16-bit formats and 4 for 32-bit ones. Only that many bytes are copied into
    // the zeroed `v`, so a 16-bit pixel leaves the upper bytes 0.
    const int bytes = d.pixelFormat.bitsPerPixel / 8;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            uint32_t v = 0;
            // Rows advance by `pitch`, not `width * bytes`, so any padding at the end of a row is
            // skipped.
            std::memcpy(&v, static_cast<uint8_t*>(d.surface) + size_t(y) * d.pitch + size_t(x) * bytes, bytes);
            out.push_back(v);
        }
    EXPECT_EQ(s.Unlock(nullptr), DD_OK);
    return out;
}

void WriteSurfacePixel(Surface& s, int x, int y, uint32_t v)
{
    SurfaceDesc d;
    // ASSERT can be used here because the function returns void.
    ASSERT_EQ(s.Lock(nullptr, d, DDLOCK_WAIT), DD_OK);
    const int bytes = d.pixelFormat.bitsPerPixel / 8;
    std::memcpy(static_cast<uint8_t*>(d.surface) + size_t(y) * d.pitch + size_t(x) * bytes, &v, bytes);
    ASSERT_EQ(s.Unlock(nullptr), DD_OK);
}

// `name` becomes the suffix of each parametrised test's name. `bits` is the depth passed to
// Desktop and to the window.
struct ImageFormat {
    const char* name;
    int bits;
    PixelFormat format;
};

// The order matters: Open16 takes entry 0 (Rgb565), and several tests take entry 2 (Xrgb8888)
// directly.
const ImageFormat kFormats[] = {
    {"Rgb565", 16, PixelFormat::Rgb565()},
    {"Rgb555", 16, PixelFormat::Rgb555()},
    {"Xrgb8888", 32, PixelFormat::Xrgb8888()},
    {"Argb8888", 32, PixelFormat::Argb8888()},
};

// Top bits of each channel under the format's masks.
uint32_t ToSurface(const PixelFormat& f, uint32_t argb)
{
    // Alpha is never written, so the expected raw value has 0 in any alpha bits, even for
    // Argb8888.
    uint32_t out = 0;
    const uint32_t masks[3] = {f.redMask, f.greenMask, f.blueMask};
    // Loop index 0, 1 and 2 picks red, green and blue, whose bytes sit at bits 16, 8 and 0 of
    // `argb`.
    for (int i = 0; i < 3; ++i) {
        const uint32_t m = masks[i];
        const int shift = __builtin_ctz(m);
        // `shift` is the mask's lowest set bit and `bits` its width, so the mask must be nonzero:
        // the ctz and clz builtins are undefined for 0.
        const int bits = 32 - __builtin_clz(m) - shift;
        // Keeps only the top `bits` bits of the byte. Example: red 0x12 under mask 0xF800 gives
        // shift 11 and bits 5, then 0x12 >> 3 = 2 and 2 << 11 = 0x1000.
        const uint32_t v = ((argb >> (16 - 8 * i)) & 0xFF) >> (8 - bits);
        out |= (v << shift) & m;
    }
    return out;
}

// The read-back of a surface value: channel bits moved to the top, low bits 0.
uint32_t FromSurface(const PixelFormat& f, uint32_t v)
{
    // The result always starts opaque, whatever the surface holds in its alpha bits.
    uint32_t out = 0xFF000000u;
    const uint32_t masks[3] = {f.redMask, f.greenMask, f.blueMask};
    for (int i = 0; i < 3; ++i) {
        const int shift = __builtin_ctz(masks[i]);
        const int bits = 32 - __builtin_clz(masks[i]) - shift;
        // Moves the channel back to the top of its byte without filling the low bits. For example,
        // 0x1000 under 0xF800 gives 2 << 3 = 0x10, so red 0x12 reads back as 0x10 and 0xFF reads
        // back as 0xF8.
        out |= ((((v & masks[i]) >> shift) << (8 - bits)) & 0xFF) << (16 - 8 * i);
    }
    return out;
}

struct ImageFixture : DisplayFixture {
    void Open(const ImageFormat& f)
    {
        // 16-bit formats go to Desktop with the format itself. 32-bit formats pass Rgb565 followed
        // by the tested format.
        DrawDriverSetup setup = f.bits == 16 ? Desktop(1024, 768, 16, f.format)
                                             : Desktop(1024, 768, 32, PixelFormat::Rgb565(), f.format);
        // The 64x48 window is why screen pixel (x, y) is found at index `y * 64 + x` below.
        MakeDisplay(std::move(setup), Small(64, 48, f.bits));
        ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    }
    void Open16() { Open(kFormats[0]); }
    static void Fill(DDImage& img, const std::vector<uint32_t>& px, int w, int h)
    {
        // `w * h` must equal `px.size()`.
        img.SetPixels(px.data(), w, h, true);
    }
};

class DDImageFormat : public ImageFixture, public ::testing::WithParamInterface<ImageFormat> {};

TEST_P(DDImageFormat, SurfaceIsMadeOnFirstUseAndReadsBack)
{
    const ImageFormat& f = GetParam();
    Open(f);
    DDImage img(display.get());
    std::vector<uint32_t> px = {0xFF123456u, 0xFFFFFFFFu, 0xFF000000u, 0xFF80FF01u, 0xFFABCDEFu, 0xFF0F1E2Du};
    Fill(img, px, 3, 2);
    // SetPixels alone makes no surface; the first GetSurface call creates one.
    EXPECT_EQ(img.SurfaceIfPresent(), nullptr);
    Surface* s = img.GetSurface();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(img.mSurfaceGenerated);
    EXPECT_FALSE(s->InVideoMemory());
    EXPECT_EQ(s->Format(), f.format);
    std::vector<uint32_t> raw = ReadSurface(*s);
    ASSERT_EQ(raw.size(), px.size());
    for (size_t i = 0; i < px.size(); ++i)
        EXPECT_EQ(raw[i], ToSurface(f.format, px[i])) << i;

    // Only the surface keeps the picture; GetPixels reads it back once.
    img.DeleteNonSurfaceData();
    EXPECT_EQ(img.PixelsIfPresent(), nullptr);
    // The Lock count is recorded so the next checks can see that reading back costs exactly one
    // surface lock.
    const uint64_t locks = driver->CallCount(DrawOp::Lock);
    uint32_t* back = img.GetPixels();
    ASSERT_NE(back, nullptr);
    for (size_t i = 0; i < px.size(); ++i)
        EXPECT_EQ(back[i], FromSurface(f.format, raw[i])) << i;
    // The buffer carries a guard word one past the last pixel.
    EXPECT_EQ(back[px.size()], PixelGuardWord);
    EXPECT_EQ(driver->CallCount(DrawOp::Lock), locks + 1);
    // A second GetPixels returns the same buffer and does not lock again.
    EXPECT_EQ(img.GetPixels(), back);
    EXPECT_EQ(driver->CallCount(DrawOp::Lock), locks + 1);
    EXPECT_EQ(img.SurfaceIfPresent(), s);
}

TEST_P(DDImageFormat, ScreenImageReadsBackOpaque)
{
    Open(GetParam());
    DDImage* screen = display->GetScreenImage();
    // WriteSurfacePixel copies only bitsPerPixel / 8 bytes, so in 16-bit formats only part of
    // 0x12FFFFFF lands. In 32-bit formats the 0x12 alpha byte is written and must still read back
    // as 0xFF.
    WriteSurfacePixel(*display->GetDrawSurface(), 3, 2, 0x12FFFFFFu);
    uint32_t* px = screen->GetPixels();
    ASSERT_NE(px, nullptr);
    // In 16-bit formats, full channels read back with zero low bits: 5-bit channels become 0xF8,
    // and the 6-bit green of Rgb565 (mask 0x07E0) becomes 0xFC.
    const uint32_t white = GetParam().bits == 16 ? (GetParam().format.greenMask == 0x07E0 ? 0xFFF8FCF8u : 0xFFF8F8F8u)
                                                 : 0xFFFFFFFFu;
    EXPECT_EQ(px[2 * 64 + 3], white);
    // An untouched screen pixel reads back as opaque black.
    EXPECT_EQ(px[0], 0xFF000000u);
}

// An opaque picture with rows longer than a vector step: every pixel of
// every row reaches the surface in the display's layout.
TEST_P(DDImageFormat, WideOpaquePicturesReachTheSurfaceWhole)
{
    const ImageFormat& f = GetParam();
    Open(f);
    DDImage img(display.get());
    std::vector<uint32_t> px(37 * 3);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0xFF000000u | (uint32_t(i) * 0x010305u + 0x0A0B0Cu);
    Fill(img, px, 37, 3);
    Surface* s = img.GetSurface();
    ASSERT_NE(s, nullptr);
    const std::vector<uint32_t> raw = ReadSurface(*s);
    ASSERT_EQ(raw.size(), px.size());
    for (size_t i = 0; i < px.size(); ++i)
        EXPECT_EQ(raw[i], ToSurface(f.format, px[i])) << i;
}

INSTANTIATE_TEST_SUITE_P(Display, DDImageFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageFixture, PartialAlphaNeverGetsASurface)
{
    Open16();
    DDImage img(display.get());
    // The second pixel's alpha of 0x80 is neither 0 nor 0xFF, which rules out a surface.
    Fill(img, {0xFF000000u, 0x80FFFFFFu}, 2, 1);
    EXPECT_EQ(img.GetSurface(), nullptr);
    // LockSurface fails because there is no surface to lock.
    EXPECT_FALSE(img.LockSurface());
    // Without a display there is never a surface either.
    DDImage loose(static_cast<DDInterface*>(nullptr));
    Fill(loose, {0xFF000000u}, 1, 1);
    EXPECT_EQ(loose.GetSurface(), nullptr);
}

TEST_F(ImageFixture, PreparingForADrawMakesTheSurfaceAndDrawsNothing)
{
    Open(kFormats[2]);
    DDImage* screen = display->GetScreenImage();
    Graphics g(screen);
    g.SetColor(Color(10, 20, 30));
    g.FillRect(0, 0, 64, 48);
    // Copies `pitch * height` bytes of the screen while it is locked, so two snapshots can be
    // compared byte for byte.
    auto screenBytes = [&] {
        EXPECT_TRUE(screen->LockSurface());
        const SurfaceDesc& d = screen->GetLockedSurfaceDesc();
        const auto* bits = static_cast<const uint8_t*>(d.surface);
        std::vector<uint8_t> out(bits, bits + static_cast<size_t>(d.pitch) * d.height);
        screen->UnlockSurface();
        return out;
    };
    const std::vector<uint8_t> before = screenBytes();

    DDImage opaque(display.get()), keyed(display.get()), partial(display.get()), changing(display.get());
    Fill(opaque, {0xFF102030u, 0xFF405060u}, 2, 1);
    Fill(keyed, {0xFF102030u, 0x00000000u}, 2, 1);
    Fill(partial, {0xFF102030u, 0x80FFFFFFu}, 2, 1);
    Fill(changing, {0xFF102030u, 0xFF405060u}, 2, 1);
    changing.SetChangesOften(true);
    struct Case {
        DDImage* image;
        bool surface;
    };
    // Opaque pictures, and pictures whose only transparency is alpha 0, get a surface. Partial
    // alpha, or an image marked as changing often, makes PrepareToDrawInto return false and leaves
    // it without one.
    for (const Case& c : {Case{&opaque, true}, Case{&keyed, true}, Case{&partial, false}, Case{&changing, false}}) {
        ASSERT_EQ(c.image->SurfaceIfPresent(), nullptr);
        EXPECT_EQ(c.image->PrepareToDrawInto(screen), c.surface);
        EXPECT_EQ(c.image->SurfaceIfPresent() != nullptr, c.surface);
    }
    // Making the surface leaves the memory pixels in place.
    EXPECT_EQ(opaque.GetPixels()[1], 0xFF405060u);
    // Preparing only builds surfaces; nothing reaches the screen.
    EXPECT_EQ(screenBytes(), before);
}

TEST_F(ImageFixture, LockIsCountedAndUnbalancedUnlockRefused)
{
    Open16();
    DDImage img(display.get());
    Fill(img, {0xFF000000u, 0xFF00FF00u}, 2, 1);
    ASSERT_TRUE(img.LockSurface());
    // Locks nest: the surface stays locked until the count falls back to 0.
    ASSERT_TRUE(img.LockSurface());
    EXPECT_EQ(img.GetLockCount(), 2);
    EXPECT_TRUE(img.SurfaceIfPresent()->IsLocked());
    EXPECT_NE(img.GetLockedSurfaceDesc().surface, nullptr);
    EXPECT_TRUE(img.UnlockSurface());
    EXPECT_TRUE(img.SurfaceIfPresent()->IsLocked());
    EXPECT_TRUE(img.UnlockSurface());
    EXPECT_FALSE(img.SurfaceIfPresent()->IsLocked());
    // An unlock with the count at 0 is refused, and the count does not go negative.
    EXPECT_FALSE(img.UnlockSurface());
    EXPECT_EQ(img.GetLockCount(), 0);
    // A surface locked elsewhere refuses the lock and the count stays.
    SurfaceDesc d;
    ASSERT_EQ(img.SurfaceIfPresent()->Lock(nullptr, d, DDLOCK_WAIT), DD_OK);
    // LockSurface fails when the surface was locked directly, and no count is taken.
    EXPECT_FALSE(img.LockSurface());
    EXPECT_EQ(img.GetLockCount(), 0);
    img.SurfaceIfPresent()->Unlock(nullptr);
}

TEST_F(ImageFixture, DeleteSurfaceKeepsThePicture)
{
    Open16();
    DDImage img(display.get());
    Fill(img, {0xFFF80000u, 0xFF0000F8u}, 2, 1);
    ASSERT_NE(img.GetSurface(), nullptr);
    img.DeleteNonSurfaceData();
    EXPECT_EQ(img.PixelsIfPresent(), nullptr);
    // DeleteNonSurfaceData also drops any palette.
    EXPECT_FALSE(img.HasPalette());
    // DeleteDDSurface reads the picture back before releasing the surface. 0xF8 survives exactly:
    // 0xF8 >> 3 = 0x1F and 0x1F << 3 = 0xF8.
    img.DeleteDDSurface();
    EXPECT_EQ(img.SurfaceIfPresent(), nullptr);
    ASSERT_NE(img.PixelsIfPresent(), nullptr);
    EXPECT_EQ(img.PixelsIfPresent()[0], 0xFFF80000u);
    EXPECT_EQ(img.PixelsIfPresent()[1], 0xFF0000F8u);
}

TEST_F(ImageFixture, ColourKeyAvoidsOpaqueBlack)
{
    Open16();
    DDImage img(display.get());
    // Transparent black collides with opaque black: another key is found.
    Fill(img, {0x00000000u, 0xFF000000u, 0xFFFF0000u, 0x00000000u}, 2, 2);
    Surface* s = img.GetSurface();
    ASSERT_NE(s, nullptr);
    ColorKey key;
    ASSERT_EQ(s->GetColorKey(DDCKEY_SRCBLT, key), DD_OK);
    std::vector<uint32_t> raw = ReadSurface(*s);
    // The key also avoids 0xF800, the value taken by the red pixel.
    EXPECT_NE(key.low, 0u);
    EXPECT_NE(key.low, 0xF800u);
    // Transparent pixels are written into the surface as the key value.
    EXPECT_EQ(raw[0], key.low);
    EXPECT_EQ(raw[3], key.low);
    EXPECT_EQ(raw[1], 0u);
    EXPECT_EQ(raw[2], 0xF800u);

    // Without a collision the first transparent pixel's colour is the key.
    DDImage plain(display.get());
    Fill(plain, {0xFF00FF00u, 0x00FF0000u}, 2, 1);
    ASSERT_NE(plain.GetSurface(), nullptr);
    ASSERT_EQ(plain.SurfaceIfPresent()->GetColorKey(DDCKEY_SRCBLT, key), DD_OK);
    // Transparent red 0x00FF0000 converts to 0xF800, which becomes the key.
    EXPECT_EQ(key.low, 0xF800u);
    EXPECT_EQ(ReadSurface(*plain.SurfaceIfPresent())[1], 0xF800u);

    // Opaque images get no key.
    DDImage opaque(display.get());
    Fill(opaque, {0xFF00FF00u}, 1, 1);
    ASSERT_NE(opaque.GetSurface(), nullptr);
    // GetColorKey fails because no key was set.
    EXPECT_NE(opaque.SurfaceIfPresent()->GetColorKey(DDCKEY_SRCBLT, key), DD_OK);
}

TEST_F(ImageFixture, FirstPixelKeyKeepsTransparentColours)
{
    Open16();
    DDImage img(display.get());
    // Makes the first pixel's colour the key instead of treating every alpha-0 pixel as keyed.
    img.mFirstPixelTrans = true;
    Fill(img, {0x00FF0000u, 0xFF00FF00u, 0x000000F8u}, 3, 1);
    img.GenerateColorKeyedSurface();
    Surface* s = img.SurfaceIfPresent();
    ASSERT_NE(s, nullptr);
    std::vector<uint32_t> raw = ReadSurface(*s);
    EXPECT_EQ(raw[0], 0xF800u);
    EXPECT_EQ(raw[1], 0x07E0u);
    // Pixel 2 has alpha 0 but differs from the first pixel, so it keeps its converted blue 0x1F
    // and would be drawn.
    EXPECT_EQ(raw[2], 0x001Fu);  // keeps its own colour
    ColorKey key;
    ASSERT_EQ(s->GetColorKey(DDCKEY_SRCBLT, key), DD_OK);
    EXPECT_EQ(key.low, 0xF800u);
}

TEST_F(ImageFixture, MemoryChangesDropAMadeSurfaceButFeedAnAdoptedOne)
{
    Open(kFormats[2]);
    DDImage img(display.get());
    Fill(img, {0xFF101010u, 0xFF202020u}, 2, 1);
    ASSERT_NE(img.GetSurface(), nullptr);
    // A fill of an opaque image with a surface goes into the surface and
    // drops the stale memory copy; reading the pixels reads the surface back.
    Graphics g(&img);
    g.SetColor(Color(255, 0, 0, 255));
    // Opaque red 255 is stored in the Xrgb8888 surface's red byte as 0xFE, as the next checks
    // expect.
    g.FillRect(0, 0, 1, 1);
    ASSERT_NE(img.SurfaceIfPresent(), nullptr);
    EXPECT_EQ(img.PixelsIfPresent(), nullptr);
    EXPECT_EQ(ReadSurface(*img.SurfaceIfPresent())[0], 0xFE0000u);
    // GetPixels also brings the memory pixels back, which makes the ClearRect below a memory
    // change.
    EXPECT_EQ(img.GetPixels()[0], 0xFFFE0000u);
    // A change of the memory pixels releases the made surface.
    const int changes = img.GetChangeCount();
    // ClearRect works on memory pixels, so the surface made from them is released and the change
    // count rises.
    img.ClearRect(Rect(1, 0, 1, 1));
    EXPECT_EQ(img.SurfaceIfPresent(), nullptr);
    EXPECT_GT(img.GetChangeCount(), changes);
    // Fill restores the picture in memory so DrawImage has a source.
    Fill(img, {0xFFFF0000u, 0xFF202020u}, 2, 1);

    // The screen keeps its surface, which shows the drawing.
    DDImage* screen = display->GetScreenImage();
    Graphics sg(screen);
    sg.SetColor(Color(0, 255, 0, 255));
    sg.FillRect(10, 10, 2, 2);
    sg.DrawImage(&img, 20, 20);
    // The screen's surface is the display's draw surface itself, and drawing does not replace it.
    EXPECT_EQ(screen->SurfaceIfPresent(), display->GetDrawSurface());
    std::vector<uint32_t> raw = ReadSurface(*display->GetDrawSurface());
    // Green 255 is stored as 0xFE in the green byte, like red above.
    EXPECT_EQ(raw[10 * 64 + 11], 0x00FE00u);
    // The alpha byte is masked off because only the colour channels are compared.
    EXPECT_EQ(raw[20 * 64 + 20] & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(raw[20 * 64 + 21] & 0xFFFFFFu, 0x202020u);
    EXPECT_EQ(raw[0], 0u);
    // Drawing from a surface-only source reads it back first.
    ASSERT_NE(img.GetSurface(), nullptr);
    img.DeleteNonSurfaceData();
    sg.DrawImage(&img, 30, 30);
    raw = ReadSurface(*display->GetDrawSurface());
    EXPECT_EQ(raw[30 * 64 + 30] & 0xFFFFFFu, 0xFF0000u);
}

TEST_F(ImageFixture, DrawingIntoASurfaceOnlyPictureKeepsItInTheSurface)
{
    Open16();
    DDImage img(display.get());
    // Blue 0xF8 fits the 5-bit channel exactly, so each pixel stores raw 0x1F.
    Fill(img, {0xFF0000F8u, 0xFF0000F8u, 0xFF0000F8u, 0xFF0000F8u}, 2, 2);
    ASSERT_NE(img.GetSurface(), nullptr);
    img.DeleteNonSurfaceData();
    Graphics g(&img);
    g.SetColor(Color(255, 0, 0, 255));
    g.FillRect(1, 1, 1, 1);
    EXPECT_EQ(img.PixelsIfPresent(), nullptr);
    std::vector<uint32_t> raw = ReadSurface(*img.SurfaceIfPresent());
    EXPECT_EQ(raw[0], 0x1Fu);
    EXPECT_EQ(raw[3], 0xF800u);  // the 16-bit fill stores 255 as the whole mask
    // Raw 0xF800 reads back as red 0xF8, i.e. 0xFFF80000.
    EXPECT_EQ(img.GetPixels()[3], 0xFFF80000u);

    // An image that lives only in its surface by design is left alone by
    // fills, and gives no pixels.
    DDImage only(display.get());
    Fill(only, {0xFF0000F8u}, 1, 1);
    ASSERT_NE(only.GetSurface(), nullptr);
    only.DeleteNonSurfaceData();
    // The flag is set directly after the memory copy is gone.
    only.mSurfaceOnly = true;
    // With mSurfaceOnly set, GetPixels gives nothing instead of reading the surface back.
    EXPECT_EQ(only.GetPixels(), nullptr);
    Graphics og(&only);
    og.FillRect(0, 0, 1, 1);
    EXPECT_EQ(only.PixelsIfPresent(), nullptr);
    EXPECT_EQ(ReadSurface(*only.SurfaceIfPresent())[0], 0x1Fu);
    // ... and as a source it draws nothing.
    DDImage dest(display.get());
    Fill(dest, {0xFF123456u}, 1, 1);
    Graphics dg(&dest);
    dg.DrawImage(&only, 0, 0);
    EXPECT_EQ(dest.GetPixels()[0], 0xFF123456u);
}

TEST_F(ImageFixture, CreateEmptyDropsSurfaceAndPixels)
{
    Open16();
    DDImage img(display.get());
    Fill(img, {0xFF00FF00u}, 1, 1);
    ASSERT_NE(img.GetSurface(), nullptr);
    // CreateEmpty drops both the surface and the memory pixels.
    img.CreateEmpty(3, 2);
    EXPECT_EQ(img.SurfaceIfPresent(), nullptr);
    EXPECT_EQ(img.PixelsIfPresent(), nullptr);
    EXPECT_EQ(img.GetWidth(), 3);
    uint32_t* px = img.GetPixels();
    ASSERT_NE(px, nullptr);
    // The new 3x2 picture reads as 6 transparent-black zeros.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(px[i], 0u);
}

TEST_F(ImageFixture, VideoMemoryChoiceMovesTheSurfaceAndKeepsThePicture)
{
    Open16();
    DDImage img(display.get());
    Fill(img, {0xFF0000F8u, 0xFFF80000u}, 2, 1);
    Surface* s = img.GetSurface();
    ASSERT_NE(s, nullptr);
    // Asking for the memory the surface already uses keeps the same surface.
    img.SetVideoMemory(false);
    EXPECT_EQ(img.SurfaceIfPresent(), s);
    img.DeleteNonSurfaceData();
    // Changing to video memory releases the surface, so the surface-only picture must first be
    // read back into memory.
    img.SetVideoMemory(true);
    EXPECT_EQ(img.SurfaceIfPresent(), nullptr);
    Surface* v = img.GetSurface();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->InVideoMemory());
    EXPECT_EQ(ReadSurface(*v)[1], 0xF800u);
}

TEST_F(ImageFixture, LostSurfaceIsMadeAgainFromMemoryOrReported)
{
    Open16();
    DDImage img(display.get());
    Fill(img, {0xFF0000F8u, 0xFFF80000u}, 2, 1);
    img.SetVideoMemory(true);
    ASSERT_NE(img.GetSurface(), nullptr);
    // The driver marks each surface as lost.
    driver->LoseAllSurfaces();
    EXPECT_EQ(img.SurfaceIfPresent()->IsLost(), DDERR_SURFACELOST);
    // Because memory pixels still exist, GetSurface builds a new surface from them.
    Surface* fresh = img.GetSurface();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->IsLost(), DD_OK);
    EXPECT_EQ(ReadSurface(*fresh)[0], 0x1Fu);

    // With the surface as the only copy nothing can be read or drawn.
    img.DeleteNonSurfaceData();
    driver->LoseAllSurfaces();
    EXPECT_FALSE(img.LockSurface());
    EXPECT_EQ(img.GetPixels(), nullptr);
    Graphics g(&img);
    g.FillRect(0, 0, 2, 1);
    EXPECT_EQ(img.PixelsIfPresent(), nullptr);
    EXPECT_EQ(img.SurfaceIfPresent()->IsLost(), DDERR_SURFACELOST);
}

TEST_F(ImageFixture, StorageModeAroundASetUp)
{
    Open16();
    DDImage img(display.get());
    Fill(img, {0xFF0000F8u}, 1, 1);
    ASSERT_NE(img.GetSurface(), nullptr);
    img.DeleteNonSurfaceData();
    // Before a set-up: the picture goes back to memory and the surface away.
    img.FreeNativePixels();
    EXPECT_EQ(img.SurfaceIfPresent(), nullptr);
    ASSERT_NE(img.PixelsIfPresent(), nullptr);
    EXPECT_EQ(img.PixelsIfPresent()[0], 0xFF0000F8u);
    // Init runs a set-up again on the same window.
    ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    // After it: a surface again.
    img.ReapplyStorageMode();
    EXPECT_NE(img.SurfaceIfPresent(), nullptr);
    // Adopted surfaces are left alone.
    DDImage* screen = display->GetScreenImage();
    // None of these calls detach the screen's adopted draw surface.
    screen->FreeNativePixels();
    screen->FreeDerivedData();
    screen->ReleasePixels();
    EXPECT_EQ(screen->SurfaceIfPresent(), display->GetDrawSurface());
    // Released pixels leave the surface as the only copy.
    img.ReleasePixels();
    EXPECT_EQ(img.PixelsIfPresent(), nullptr);
    ASSERT_NE(img.SurfaceIfPresent(), nullptr);
    ASSERT_NE(img.GetPixels(), nullptr);
    EXPECT_EQ(img.GetPixels()[0], 0xFF0000F8u);
}

TEST_F(ImageFixture, SurfaceOnlyPictureSurvivesASetUp)
{
    Open16();
    DDImage img(display.get());
    Fill(img, {0xFFF80000u, 0x00000000u}, 2, 1);
    ASSERT_NE(img.GetSurface(), nullptr);
    img.DeleteNonSurfaceData();
    // The mSurfaceOnly flag is kept across FreeNativePixels and ReapplyStorageMode.
    img.mSurfaceOnly = true;
    EXPECT_EQ(img.GetPixels(), nullptr);
    img.FreeNativePixels();
    EXPECT_EQ(img.SurfaceIfPresent(), nullptr);
    ASSERT_NE(img.PixelsIfPresent(), nullptr);
    EXPECT_EQ(img.PixelsIfPresent()[0], 0xFFF80000u);
    // The keyed pixel reads back as transparent black, not as the key colour.
    EXPECT_EQ(img.PixelsIfPresent()[1], 0u);
    ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    img.ReapplyStorageMode();
    ASSERT_NE(img.SurfaceIfPresent(), nullptr);
    EXPECT_EQ(ReadSurface(*img.SurfaceIfPresent())[0], 0xF800u);
    EXPECT_TRUE(img.mSurfaceOnly);
}

TEST_F(ImageFixture, ImagesRegisterAndOutliveTheDisplay)
{
    Open16();
    // Counts are taken relative to `base` so images the fixture already holds do not matter.
    const size_t base = display->LiveImageCount();
    auto img = std::make_unique<DDImage>(display.get());
    EXPECT_EQ(display->LiveImageCount(), base + 1);
    Fill(*img, {0xFFF80000u, 0xFF0000F8u}, 2, 1);
    ASSERT_NE(img->GetSurface(), nullptr);
    img->DeleteNonSurfaceData();
    {
        DDImage other(display.get());
        EXPECT_EQ(display->LiveImageCount(), base + 2);
    }
    EXPECT_EQ(display->LiveImageCount(), base + 1);
    EXPECT_EQ(DDInterface::GetDefault(), display.get());
    // A default-constructed DDImage binds to DDInterface::GetDefault().
    DDImage bound;
    EXPECT_EQ(bound.GetDisplay(), display.get());

    // Destroying the display detaches every live image: each loses its display and surface, and
    // its picture is read back into memory.
    display.reset();
    EXPECT_EQ(DDInterface::GetDefault(), nullptr);
    EXPECT_EQ(img->GetDisplay(), nullptr);
    EXPECT_EQ(img->SurfaceIfPresent(), nullptr);
    ASSERT_NE(img->PixelsIfPresent(), nullptr);
    EXPECT_EQ(img->PixelsIfPresent()[0], 0xFFF80000u);
    // The image is destroyed after its display.
    img.reset();
}

}  // namespace
}  // namespace DisplayTest

namespace DisplayTest {
namespace {

TEST_F(ImageFixture, KeyedPixelsReadBackTransparent)
{
    Open16();
    DDImage img(display.get());
    Fill(img, {0x00000000u, 0xFF000000u, 0xFFF80000u}, 3, 1);
    ASSERT_NE(img.GetSurface(), nullptr);
    img.DeleteNonSurfaceData();
    // Released with the surface as the only copy (as before a display set-up):
    // the transparent pixel stays transparent, opaque black stays black.
    img.DeleteDDSurface();
    ASSERT_NE(img.PixelsIfPresent(), nullptr);
    EXPECT_EQ(img.PixelsIfPresent()[0], 0u);
    EXPECT_EQ(img.PixelsIfPresent()[1], 0xFF000000u);
    EXPECT_EQ(img.PixelsIfPresent()[2], 0xFFF80000u);
    // PixelsChanged comes before UpdateAlphaFlags so the flags are worked out from the read-back
    // pixels.
    img.PixelsChanged();
    img.UpdateAlphaFlags();
    EXPECT_TRUE(img.HasTransparency());
}

TEST_F(ImageFixture, CursorThreadMovesWhilePresentsRun)
{
    Open(kFormats[2]);
    MemoryImage cursor;
    std::vector<uint32_t> red(9, 0xFFFF0000u);
    cursor.SetPixels(red.data(), 3, 3, true);
    display->SetCursorImage(&cursor);
    std::atomic<bool> stop{false};
    std::thread mover([&] {
        // A real cursor thread moves every 10 ms; a short pause keeps this
        // one from starving the presents of the display lock.
        for (int i = 0; !stop; ++i) {
            // Positions cycle through x 10 to 49 and y 10 to 34, so pixel (2, 2) is never under
            // the cursor.
            display->SetCursorPos(10 + i % 40, 10 + i % 25);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    Graphics g(display->GetScreenImage());
    for (int frame = 0; frame < 40; ++frame) {
        g.SetColor(Color(frame, 0, 0, 255));
        g.FillRect(0, 0, 64, 48);
        // Each Redraw runs while the mover thread is changing the cursor position.
        EXPECT_TRUE(display->Redraw());
    }
    stop = true;
    mover.join();
    // Once the thread has joined, the final position is fixed. The check then reads the presented
    // pixel without another Redraw.
    display->SetCursorPos(32, 24);
    EXPECT_EQ(presenter->PixelAt(32, 24), 0xFFFF0000u);
    // Pixel (2, 2) lies outside every cursor position, so it shows the last frame's fill.
    EXPECT_EQ(presenter->PixelAt(2, 2), 0xFF260000u);  // 39 filled into the surface is 38
}

}  // namespace
}  // namespace DisplayTest
