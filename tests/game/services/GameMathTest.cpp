/*
 * Tests the game's scalar and vector helpers and its pixel operations on MemoryImage: alpha
 * setting, fill, single-pixel read and write, box blur and saturated add. Pixels are 32-bit values
 * with alpha in the top byte. Load copies a pixel vector into an image and Read copies all of it
 * back, so each check compares whole images. The blur is checked against the plain reference walk
 * on random images from fixed seeds, which makes any failure repeat.
 */
#include "game/services/GameMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "graphics/MemoryImage.h"
#include "tests/game/services/BlurReference.h"

namespace Vorn {
namespace {

using Pixels = std::vector<std::uint32_t>;

void Load(MemoryImage& image, const Pixels& pixels, int w, int h) { image.SetPixels(pixels.data(), w, h, true); }

Pixels Read(MemoryImage& image)
{
    const std::uint32_t* p = image.GetPixels();
    // Width is widened to size_t before the multiply, so the pixel count is computed in size_t.
    return Pixels(p, p + static_cast<std::size_t>(image.mWidth) * image.mHeight);
}

// Alphas lean to 0 and 255 as in real pictures, with every value possible.
Pixels RandomPixels(std::mt19937& rng, int w, int h)
{
    Pixels p(static_cast<std::size_t>(w) * h);
    for (auto& px : p) {
        // Pick 0 gives alpha 0 and pick 1 gives 255; picks 2 and 3, half the pixels, take a random
        // byte. The colour bits are random on their own.
        const unsigned pick = rng() % 4;
        const std::uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : (rng() & 0xFF);
        px = (a << 24) | (rng() & 0xFFFFFF);
    }
    return p;
}

TEST(GameMathTest, ScalarHelpers)
{
    struct Case {
        float got, want;
    };
    // With low 4 above high 3, Clamp returns 3 for 5 and 4 for 2. StepToward moves by at most the
    // step, so 0.9 toward 1 by 0.3 stops at 1. A PopScale length of 0 or below gives 1.
    const Case cases[] = {
        {Clamp(5, 0, 3), 3},           {Clamp(-1, 0, 3), 0},          {Clamp(2, 0, 3), 2},
        {Clamp(5, 4, 3), 3},           {Clamp(2, 4, 3), 4},        {StepToward(0, 1, 0.3f), 0.3f},
        {StepToward(0.9f, 1, 0.3f), 1}, {StepToward(1, 0, 0.25f), 0.75f}, {StepToward(2, 2, 0.1f), 2},
        {PopScale(0, 1), 0},           {PopScale(0.8f, 1), 1.1f},     {PopScale(1, 1), 1.0f},
        {PopScale(0.4f, 1), 0.55f},    {PopScale(0, 0), 1.0f},        {PopScale(3, -1), 1.0f},
    };
    // EXPECT_FLOAT_EQ allows a few units of rounding, which is why exact equality is checked
    // separately below.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_FLOAT_EQ(cases[i].got, cases[i].want) << "case " << i;
    // The end of the curve is exact, not merely close, and it sinks past it.
    EXPECT_EQ(PopScale(1, 1), 1.0f);
    // At time 2 of length 2 the result is exactly 1, the same point of the curve as time 1 of
    // length 1.
    EXPECT_EQ(PopScale(2, 2), 1.0f);
    EXPECT_LT(PopScale(1.2f, 1), 1.0f);
}

TEST(GameMathTest, NormalizeKeepsZeroAndMakesUnitLength)
{
    // A zero vector comes back as zero instead of the NaN that dividing by its zero length would
    // give.
    const FloatPoint zero = Normalize2D(FloatPoint(0, 0));
    EXPECT_EQ(zero, FloatPoint(0, 0));
    EXPECT_FALSE(std::isnan(zero.x) || std::isnan(zero.y));
    // The length of (3, -4) is 5, so the result is (0.6, -0.8).
    const FloatPoint v = Normalize2D(FloatPoint(3, -4));
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, -0.8f);
}

TEST(GameMathTest, FillAndAlpha)
{
    MemoryImage image;
    Load(image, {0x00112233u, 0x05445566u, 0x0A778899u, 0x80AABBCCu}, 2, 2);

    SetImageAlpha(&image, 5, true);  // too faint to keep faint pixels apart: nothing
    EXPECT_EQ(Read(image), (Pixels{0x00112233u, 0x05445566u, 0x0A778899u, 0x80AABBCCu}));

    // With 200, only the pixel at alpha 0x80 takes 0xC8; the pixels at 0, 5 and 0x0A keep their
    // alpha.
    SetImageAlpha(&image, 200, true);
    EXPECT_EQ(Read(image), (Pixels{0x00112233u, 0x05445566u, 0x0A778899u, 0xC8AABBCCu}));

    // With the flag false, every pixel gets alpha 7, the transparent one included, and keeps its
    // colour bits.
    SetImageAlpha(&image, 7, false);
    EXPECT_EQ(Read(image), (Pixels{0x07112233u, 0x07445566u, 0x07778899u, 0x07AABBCCu}));

    // The fill overwrites the alpha too, giving 0x12345678 in every pixel.
    FillImage(&image, 0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(Read(image), Pixels(4, 0x12345678u));
}

TEST(GameMathTest, PixelReadAndWrite)
{
    MemoryImage image;
    Load(image, {0x00FFFFFFu, 0xFF000000u, 0x01020304u}, 3, 1);
    std::uint32_t pixel = 7;
    // The pixel is stored even when false is returned because its alpha is 0.
    EXPECT_FALSE(GetImagePixel(&image, 0, 0, pixel));  // transparent: read, but false
    EXPECT_EQ(pixel, 0x00FFFFFFu);
    EXPECT_TRUE(GetImagePixel(&image, 2, 0, pixel));
    EXPECT_EQ(pixel, 0x01020304u);
    pixel = 7;
    // Reads out of range return false and leave the value untouched, so it is still 7.
    for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, 1}, {0, -1}})
        EXPECT_FALSE(GetImagePixel(&image, x, y, pixel));
    EXPECT_EQ(pixel, 7u);

    SetImagePixel(&image, 1, 0, 0xAABBCCDDu, true);
    SetImagePixel(&image, 3, 0, 0x11111111u, true);  // outside: nothing
    SetImagePixel(&image, -1, 0, 0x11111111u, true);
    EXPECT_EQ(Read(image), (Pixels{0x00FFFFFFu, 0xAABBCCDDu, 0x01020304u}));
}

TEST(GameMathTest, BlurMatchesThePlainSquareWalk)
{
    struct Case {
        int sw, sh, tw, th, radius;
    };
    // The cases cover radius 0, targets larger and smaller than the source, a 1x1 image, radii
    // past the image size, a negative radius and a very large one.
    const Case cases[] = {
        {17, 13, 17, 13, 0}, {17, 13, 17, 13, 1}, {31, 9, 31, 9, 3},  {8, 8, 8, 8, 20},
        {12, 10, 20, 15, 2}, {20, 15, 12, 10, 2}, {1, 1, 1, 1, 1},    {5, 40, 5, 40, 7},
        {9, 9, 9, 9, -1},    {6, 6, 30, 30, 1},   {3, 3, 3, 3, 1000}, {40, 30, 40, 30, 8},
    };
    std::mt19937 rng(1234);
    for (const Case& c : cases) {
        const Pixels source = RandomPixels(rng, c.sw, c.sh);
        // The target starts as random pixels loaded into both images. The reference leaves the
        // last row and column, and pixels with no opaque neighbour, untouched, so both sides must
        // keep the same leftovers.
        Pixels expected = RandomPixels(rng, c.tw, c.th);
        MemoryImage target, src;
        Load(src, source, c.sw, c.sh);
        Load(target, expected, c.tw, c.th);
        BlurReference::Blur(expected, c.tw, c.th, source, c.sw, c.sh, c.radius);
        BlurImage(&target, &src, c.radius);
        EXPECT_EQ(Read(target), expected) << c.sw << "x" << c.sh << " -> " << c.tw << "x" << c.th << " r" << c.radius;
    }
}

TEST(GameMathTest, BlurRadiusZeroCopiesOpaquePixelsAndInPlaceReadsTheOriginal)
{
    std::mt19937 rng(99);
    const Pixels source = RandomPixels(rng, 6, 5);
    MemoryImage src, target;
    Load(src, source, 6, 5);
    target.CreateEmpty(6, 5);
    // Radius 0 averages each pixel with itself only. Pixels with nonzero alpha are copied
    // unchanged, while the last column (x 5), the last row (y 4) and pixels with alpha 0 keep the
    // empty target's 0.
    BlurImage(&target, &src, 0);
    const Pixels out = Read(target);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            const std::uint32_t s = source[y * 6 + x];
            const bool copied = x < 5 && y < 4 && (s >> 24) != 0;
            EXPECT_EQ(out[y * 6 + x], copied ? s : 0u) << x << "," << y;
        }
    }

    Pixels expected = source;
    BlurReference::Blur(expected, 6, 5, source, 6, 5, 2);
    // In-place blurring must read the original pixels rather than neighbours it has already
    // blurred; the reference runs on an untouched copy.
    BlurImage(&src, &src, 2);
    EXPECT_EQ(Read(src), expected);
}

TEST(GameMathTest, AddSaturatedWhereBothAreSolid)
{
    MemoryImage dest, added;
    Load(dest, {0xFF101010u, 0x7C101010u, 0xFFF0F0F0u, 0x7D000000u}, 2, 2);
    Load(added, {0x7D203040u, 0xFF203040u, 0xFF203040u, 0x7C203040u}, 2, 2);
    AddImageSaturated(&dest, &added, 0, 0);
    // Pixel 0 (alphas FF and 7D) is added: 10+20, 10+30, 10+40. Pixels 1 and 3 each have one side
    // at 0x7C and stay as they were. Pixel 2's channels F0+20 are clipped at FF.
    EXPECT_EQ(Read(dest), (Pixels{0xFF304050u, 0x7C101010u, 0xFFFFFFFFu, 0x7D000000u}));

    // Offsets that leave part (or all) of the added picture outside.
    MemoryImage big;
    Load(big, Pixels(9, 0xFF000000u), 3, 3);
    MemoryImage dot;
    Load(dot, Pixels(4, 0xFF010203u), 2, 2);
    // At offset (-1, 2) only the dot's pixel at column 1, row 0 lands inside, on big's (0, 2),
    // index 6. The other two offsets put it wholly outside.
    AddImageSaturated(&big, &dot, -1, 2);
    AddImageSaturated(&big, &dot, 100, 100);
    AddImageSaturated(&big, &dot, -100, 0);
    Pixels want(9, 0xFF000000u);
    want[6] = 0xFF010203u;
    EXPECT_EQ(Read(big), want);
}

}  // namespace
}  // namespace Vorn
