// Float-positioned and rotated blits of MemoryImage, checked bit for bit
// against a slow reference that follows the fixed-point arithmetic literally.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "graphics/MemoryImage.h"
#include "raster/TriangleRasterTable.h"
#include "tests/graphics/Picture.h"

namespace Vorn {

namespace {

using TestPicture::Load;
using TestPicture::Picture;
using TestPicture::Pixels;
using TestPicture::RandomPicture;
using TestPicture::Read;

// Returns the 8-bit channel at bit offset shift of a packed pixel (24 alpha, 16 red, 8 green, 0
// blue as used below), widened to 64 bits so the weighted products and sums below are done in
// 64-bit arithmetic.
std::int64_t Ch(std::uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// ---- Reference -----------------------------------------------------------

bool RefBounds(float x, float y, const Rect& s, const Rect& clip, double angle, float cx, float cy, DoubleRect& out)
{
    // Rotates the four corners of the source rectangle, from (0, 0) to (width, height), about (cx,
    // cy), shifts them by (x, y) and intersects their bounding box with the clip; true only if the
    // result has positive width and height. The angle is first narrowed to float and sine and
    // cosine are rounded to float, so the corners come out in single precision.
    const float a = float(angle);
    const float c = float(std::cos(double(a)));
    const float sn = float(std::sin(double(a)));
    const float px[4] = {0, float(s.width), float(s.width), 0};
    const float py[4] = {0, 0, float(s.height), float(s.height)};
    // Extremes start at plus and minus ten million so the first corner replaces them.
    double x0 = 10000000, y0 = 10000000, x1 = -10000000, y1 = -10000000;
    for (int i = 0; i < 4; ++i) {
        // Forward rotation of the corner offset (px - cx, py - cy); e.g. angle pi/2, cx = cy = 0,
        // x = y = 5 sends the corner (10, 0) to (5, -5).
        const float X = x + cx + (px[i] - cx) * c + (py[i] - cy) * sn;
        const float Y = y + cy - (px[i] - cx) * sn + (py[i] - cy) * c;
        if (X < x0)
            x0 = X;
        if (X > x1)
            x1 = X;
        if (Y < y0)
            y0 = Y;
        if (Y > y1)
            y1 = Y;
    }
    // With a 100 x 100 clip the quarter-turn case of the bounds table, box (5, -5, 20, 10),
    // becomes (5, 0, 20, 5).
    out = DoubleRect::Intersection(DoubleRect(x0, y0, x1 - x0, y1 - y0), DoubleRect(clip));
    return out.width > 0 && out.height > 0;
}

// Column limits of one axis; false when the row is skipped.
bool RefLimit(std::int64_t W, std::int64_t p, std::int64_t d, bool isV, std::int64_t& first, std::int64_t& last)
{
    // A zero step keeps the coordinate fixed along the row, so the row is kept whole only when p
    // >> 16 and the next tap both lie in 0 to W - 1; first and last are left as given.
    if (d == 0)
        return 0 <= p && p < (W - 1) * 65536;
    // Rising coordinate: a start at or past pixel W - 1 never comes back. first is the truncated
    // (65536 - p) / d, last the truncated (W * 65536 - p - 0x17FFF) / d; with W = 10, p = 0 and d
    // = 65536 that gives columns 1 to 8.
    if (d > 0) {
        if ((p >> 16) >= W - 1)
            return false;
        first = std::max(first, (65536 - p) / d);
        last = std::min(last, (W * 65536 - p - 0x17FFF) / d);
    } else {
        if ((p >> 16) < 0)
            return false;
        first = std::max(first, (W * 65536 - p - 0x27FFF) / d);
        last = std::min(last, isV ? -(p / d) : (0x7FFF - p) / d);
    }
    return true;
}

// Returns whether anything was attempted (the bounds were not empty).
bool RefRotated(Picture& dst, const Picture& src, float x, float y, const Rect& sr, const Rect& clip,
                const Color& t, int mode, double angle, float cx, float cy)
{
    // Replays the blit pixel by pixel: each row of the bounds is mapped back into the source in
    // 16.16 fixed point, its columns trimmed by RefLimit on both axes, and each kept pixel takes a
    // 2 x 2 bilinear sample weighted by source alpha before being added or blended into dst.
    DoubleRect b;
    if (!RefBounds(x, y, sr, clip, angle, cx, cy, b))
        return false;
    // Only exact opaque white skips the tint arithmetic; any other colour scales the channels, and
    // outside additive mode also the weights.
    const bool white = t.red == 255 && t.green == 255 && t.blue == 255 && t.alpha == 255;
    // Every mode other than 0 takes the additive path.
    const bool additive = mode != 0;
    // Unlike RefBounds, the inverse mapping uses double sine and cosine; du and dv are the
    // per-column 16.16 steps, truncated toward zero.
    const double c = std::cos(angle), s = std::sin(angle);
    const auto du = std::int64_t(c * 65536), dv = std::int64_t(s * 65536);
    // Rows run while i < height, so a fractional height adds one more row; the row and start
    // column are truncated toward zero from the bounds.
    for (std::int64_t i = 0; double(i) < b.height; ++i) {
        const std::int64_t row = std::int64_t(b.y) + i;
        // X0 and Y are the destination position relative to the rotation centre; the rotation
        // inverse to RefBounds turns them into the source coordinates (us, vs) of column 0.
        const float X0 = float(std::int64_t(b.x)) - cx - x;
        const float Y = float(row) - cy - y;
        const auto us = std::int64_t((X0 * c - Y * s + cx) * 65536);
        const auto vs = std::int64_t((X0 * s + Y * c + cy) * 65536);
        // first and last start as the whole bounds width and are only narrowed by the two RefLimit
        // calls, which share them, so a column survives only if both axes allow it.
        std::int64_t first = 0, last = std::int64_t(b.width - 1);
        if (!RefLimit(sr.width, us, du, false, first, last) || !RefLimit(sr.height, vs, dv, true, first, last))
            continue;
        for (std::int64_t k = first; k <= last; ++k) {
            const std::int64_t u = us + k * du, v = vs + k * dv;
            const int ix = sr.x + int(u >> 16), iy = sr.y + int(v >> 16);
            const std::uint32_t tp[4] = {src.At(ix, iy), src.At(ix + 1, iy), src.At(ix, iy + 1),
                                         src.At(ix + 1, iy + 1)};
            // The fraction loses its lowest bit and gains 1, so fx and fy are odd and lie in 1 to
            // 65535. At fx = fy = 1, bil[0] = 65535 * 65535 >> 16 = 65534 and the other three
            // round to 0.
            const std::uint64_t fx = (std::uint64_t(u) & 0xFFFE) + 1, fy = (std::uint64_t(v) & 0xFFFE) + 1;
            const std::uint64_t bil[4] = {((65536 - fx) * (65536 - fy)) >> 16, (fx * (65536 - fy)) >> 16,
                                          ((65536 - fx) * fy) >> 16, (fx * fy) >> 16};
            std::int64_t w[4];
            std::int64_t A = 0;
            for (int n = 0; n < 4; ++n) {
                // Each weight is the bilinear share times the tap's alpha over 65536; an opaque
                // tap at a whole position weighs 65534 * 255 >> 16 = 254. A tinted normal blit
                // scales it further by the tint alpha over 256.
                w[n] = std::int64_t((bil[n] * (tp[n] >> 24)) >> 16);
                if (!white && !additive)
                    w[n] = (w[n] * t.alpha) >> 8;
                A += w[n];
            }
            // A fully transparent neighbourhood leaves the pixel alone; this also keeps A, and so
            // T below, away from zero.
            if (A == 0)
                continue;
            std::int64_t sum[3];  // r, g, b
            // Per-channel sums of tap colour times weight, red from bit 16, green from 8, blue
            // from 0.
            for (int ch = 0; ch < 3; ++ch) {
                sum[ch] = 0;
                for (int n = 0; n < 4; ++n)
                    sum[ch] += Ch(tp[n], 16 - 8 * ch) * w[n];
            }
            const std::int64_t tc[3] = {t.red, t.green, t.blue};
            std::uint32_t& d = dst.At(int(std::int64_t(b.x) + k), int(row));
            std::int64_t out[3];
            // Additive: the sum, scaled by tint colour times tint alpha over 255 when tinted, is
            // added to the destination channel and clamped at 255; destination alpha is kept.
            if (additive) {
                for (int ch = 0; ch < 3; ++ch) {
                    const std::int64_t add = white ? sum[ch] >> 8 : (sum[ch] * (tc[ch] * t.alpha / 255)) >> 16;
                    out[ch] = std::min<std::int64_t>(Ch(d, 16 - 8 * ch) + add, 255);
                }
                d = (d & 0xFF000000) | std::uint32_t(out[0] << 16 | out[1] << 8 | out[2]);
                continue;
            }
            std::int64_t S[3];
            for (int ch = 0; ch < 3; ++ch)
                S[ch] = white ? sum[ch] >> 8 : (sum[ch] * (tc[ch] + 1)) >> 16;
            // A total weight of 251 or more counts as opaque and overwrites the pixel with alpha
            // 255; the whole-position case with A = 254 lands here and gives c * 254 >> 8.
            if (A >= 251) {
                d = 0xFF000000u | std::uint32_t(S[0] << 16 | S[1] << 8 | S[2]);
                continue;
            }
            // Otherwise an integer over-blend: kk is the product of destination and source
            // transparencies over 256, T the combined coverage, 255 - kk the new alpha. Over an
            // opaque pixel (da = 255) kk = ia >> 8 = 0 and T = 256; over a transparent one (da =
            // 0) kk = ia, T = A and the colour is S * 256 / A. As A >= 1, kk <= 255 and T is never
            // zero.
            const std::int64_t da = Ch(d, 24), ia = 256 - A, kk = ((256 - da) * ia) >> 8, T = 256 - kk;
            for (int ch = 0; ch < 3; ++ch)
                out[ch] = (((Ch(d, 16 - 8 * ch) * da) >> 8) * ia + S[ch] * 256) / T;
            d = std::uint32_t((255 - kk) << 24 | out[0] << 16 | out[1] << 8 | out[2]);
        }
    }
    return true;
}

// ---- Helpers -------------------------------------------------------------

float RandomFloat(std::mt19937& rng, float lo, float hi)
{
    // Builds a fresh distribution each call and draws from [lo, hi), so only rng carries state.
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// ---- Tests ---------------------------------------------------------------

TEST(TransformRotated, MatchesReferenceOnRandomInputs)
{
    // A fixed seed repeats the same 500 cases every run; SCOPED_TRACE names the failing one.
    std::mt19937 rng(1214);
    const double quarter = 1.5707963267948966;
    for (int iter = 0; iter < 500; ++iter) {
        SCOPED_TRACE(iter);
        const Picture src = RandomPicture(rng, 1 + int(rng() % 40), 1 + int(rng() % 40));
        const Picture start = RandomPicture(rng, 64, 48);
        Rect sr;
        // The source rectangle always lies inside the source: its corner is in range and its size
        // is 1 up to what is left.
        sr.x = int(rng() % unsigned(src.width));
        sr.y = int(rng() % unsigned(src.height));
        sr.width = 1 + int(rng() % unsigned(src.width - sr.x));
        sr.height = 1 + int(rng() % unsigned(src.height - sr.y));
        Rect clip;
        // The clip stays inside the 64 x 48 target, and its width or height may be 0, which
        // reaches the empty-bounds path.
        clip.x = int(rng() % 64);
        clip.y = int(rng() % 48);
        clip.width = int(rng() % unsigned(65 - clip.x));
        clip.height = int(rng() % unsigned(49 - clip.y));
        const float x = RandomFloat(rng, -20, 70), y = RandomFloat(rng, -20, 55);
        double angle;
        // A quarter of the cases use no rotation, a quarter a whole number of quarter turns from
        // -4 to 3, and the rest any angle in [-7, 7) radians, past a full turn either way.
        switch (rng() % 4) {
        case 0: angle = 0; break;
        case 1: angle = quarter * double(int(rng() % 8) - 4); break;
        default: angle = std::uniform_real_distribution<double>(-7, 7)(rng); break;
        }
        const float cx = RandomFloat(rng, -10, 30), cy = RandomFloat(rng, -10, 30);
        // One colour in three is a random tint, the rest exact white, so both weight paths are
        // reached.
        const Color color = rng() % 3 == 0 ? Color(int(rng() % 256), int(rng() % 256), int(rng() % 256),
                                                   int(rng() % 256))
                                           : Color::White;
        // Mode 2 is cast like 0 and 1; the reference draws it additively.
        const int mode = int(rng() % 3);

        MemoryImage source, target;
        Load(source, src);
        Load(target, start);
        target.BlitRotated(&source, x, y, sr, clip, color, static_cast<DrawMode>(mode), angle, cx, cy);
        // The reference works on a copy of the same start picture, so equality also covers
        // untouched pixels.
        Picture expected = start;
        RefRotated(expected, src, x, y, sr, clip, color, mode, angle, cx, cy);
        ASSERT_EQ(Read(target).pixels, expected.pixels) << "mode " << mode << " angle " << angle;
    }
}

// Source pixel (i, j) has red i * 25, green j * 25 and blue 200; drawn at the whole position (5,
// 5) into an empty 20 x 20 image, each pixel falls on its own source pixel.
TEST(TransformRotated, FloatBlitAtWholePositionSamplesItsOwnPixels)
{
    Picture src{10, 10, Pixels(100)};
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i)
            src.At(i, j) = 0xFF000000u | std::uint32_t(i * 25) << 16 | std::uint32_t(j * 25) << 8 | 200u;
    MemoryImage source, target;
    Load(source, src);
    target.CreateEmpty(20, 20);
    target.BlitFloat(&source, 5, 5, Rect(0, 0, 10, 10), Rect(0, 0, 20, 20), Color::White, DrawMode::Normal);
    const Picture out = Read(target);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const int i = x - 5, j = y - 5;
            // Columns 1 to 8 and rows 0 to 8 only; the own pixel weighs 254
            // (its neighbours 1 / 65536, which vanishes), so c becomes c x 254 >> 8.
            std::uint32_t want = 0;
            // These ranges come from RefLimit: columns from 65536 / 65536 = 1 to (10 * 65536 -
            // 0x17FFF) / 65536 = 8, rows while j * 65536 < 9 * 65536, so 0 to 8; everything else
            // stays 0.
            if (i >= 1 && i <= 8 && j >= 0 && j <= 8)
                want = 0xFF000000u | std::uint32_t(i * 25 * 254 >> 8) << 16 | std::uint32_t(j * 25 * 254 >> 8) << 8 |
                       std::uint32_t(200 * 254 >> 8);
            EXPECT_EQ(out.At(x, y), want) << x << "," << y;
        }
}

// BlitFloat must equal BlitRotated with angle 0 about (0, 0), even with a partly transparent tint;
// the last check rules out both having drawn nothing.
TEST(TransformRotated, FloatBlitIsRotationByZeroAboutTheOrigin)
{
    std::mt19937 rng(11);
    const Picture src = RandomPicture(rng, 17, 13);
    const Picture start = RandomPicture(rng, 40, 30);
    MemoryImage source, a, b;
    Load(source, src);
    Load(a, start);
    Load(b, start);
    a.BlitFloat(&source, 3.3f, 4.7f, Rect(1, 2, 15, 10), Rect(2, 2, 30, 25), Color(100, 150, 200, 180),
                DrawMode::Normal);
    b.BlitRotated(&source, 3.3f, 4.7f, Rect(1, 2, 15, 10), Rect(2, 2, 30, 25), Color(100, 150, 200, 180),
                  DrawMode::Normal, 0.0, 0.0f, 0.0f);
    EXPECT_EQ(Read(a).pixels, Read(b).pixels);
    EXPECT_NE(Read(a).pixels, start.pixels);
}

// The out-of-range mode value 2 must draw exactly like DrawMode::Additive.
TEST(TransformRotated, UnknownDrawModeDrawsAdditively)
{
    std::mt19937 rng(12);
    const Picture src = RandomPicture(rng, 16, 16);
    const Picture start = RandomPicture(rng, 32, 32);
    MemoryImage source, additive, other;
    Load(source, src);
    Load(additive, start);
    Load(other, start);
    additive.BlitRotated(&source, 8, 8, Rect(0, 0, 16, 16), Rect(0, 0, 32, 32), Color::White, DrawMode::Additive,
                         0.7, 8, 8);
    other.BlitRotated(&source, 8, 8, Rect(0, 0, 16, 16), Rect(0, 0, 32, 32), Color::White, static_cast<DrawMode>(2),
                      0.7, 8, 8);
    EXPECT_EQ(Read(other).pixels, Read(additive).pixels);
    EXPECT_NE(Read(other).pixels, start.pixels);
}

// Four colours, fully and half transparent ones among them, let ConvertToPalette succeed; the
// palette image must give the same pixels as the direct one, stay a palette image and be marked as
// drawn from.
TEST(TransformRotated, PaletteSourceIsReadThroughItsColourTable)
{
    std::mt19937 rng(13);
    Picture src{14, 11, Pixels(154)};
    const std::uint32_t colours[4] = {0x00000000, 0xFF2040F0, 0x7F00FF00, 0xFFFFFFFF};
    for (auto& p : src.pixels)
        p = colours[rng() % 4];
    const Picture start = RandomPicture(rng, 30, 30);
    MemoryImage direct, palette, a, b;
    Load(direct, src);
    Load(palette, src);
    ASSERT_TRUE(palette.ConvertToPalette());
    Load(a, start);
    Load(b, start);
    a.BlitRotated(&direct, 6, 5, Rect(0, 0, 14, 11), Rect(0, 0, 30, 30), Color::White, DrawMode::Normal, 2.0, 7, 5);
    b.BlitRotated(&palette, 6, 5, Rect(0, 0, 14, 11), Rect(0, 0, 30, 30), Color::White, DrawMode::Normal, 2.0, 7, 5);
    EXPECT_EQ(Read(a).pixels, Read(b).pixels);
    EXPECT_TRUE(palette.HasPalette());
    EXPECT_TRUE(palette.mDrawnFrom);
}

// A source wider than 32,767 pixels: its span limits exceed 32 bits.
TEST(TransformRotated, WideSourceKeepsItsSpanLimitsExact)
{
    // At angle 0 and x = -39985.25 only the source's last 15 or so columns fall in the 24-pixel
    // target, while W * 65536 is about 2.6e9, past the 32-bit int range.
    std::mt19937 rng(14);
    const Picture src = RandomPicture(rng, 40000, 3);
    const Picture start = RandomPicture(rng, 24, 8);
    MemoryImage source, target;
    Load(source, src);
    Load(target, start);
    // The four blits pile up on one target in this order, and the reference repeats the same order
    // on its copy.
    for (double angle : {0.0, 0.01, -0.01, 3.14}) {
        target.BlitRotated(&source, -39985.25f, 1.5f, Rect(0, 0, 40000, 3), Rect(0, 0, 24, 8), Color::White,
                           DrawMode::Normal, angle, 0, 0);
    }
    Picture expected = start;
    for (double angle : {0.0, 0.01, -0.01, 3.14})
        RefRotated(expected, src, -39985.25f, 1.5f, Rect(0, 0, 40000, 3), Rect(0, 0, 24, 8), Color::White, 0, angle,
                   0, 0);
    EXPECT_EQ(Read(target).pixels, expected.pixels);
    // Rules out a pass in which neither drew anything.
    EXPECT_NE(expected.pixels, start.pixels);
}

TEST(TransformRotated, ClipReachingOutsideThisImageIsCutToIt)
{
    std::mt19937 rng(15);
    const Picture src = RandomPicture(rng, 30, 30);
    const Picture start = RandomPicture(rng, 20, 16);
    MemoryImage source, target;
    Load(source, src);
    Load(target, start);
    // The clip reaches far past the 20 x 16 target; the reference does no such cut, so it is given
    // the target's own rectangle and must agree.
    target.BlitRotated(&source, -6, -8, Rect(0, 0, 30, 30), Rect(-50, -50, 500, 500), Color::White,
                       DrawMode::Normal, 0.4, 15, 15);
    Picture expected = start;
    RefRotated(expected, src, -6, -8, Rect(0, 0, 30, 30), Rect(0, 0, 20, 16), Color::White, 0, 0.4, 15, 15);
    EXPECT_EQ(Read(target).pixels, expected.pixels);
}

// One input that must leave the target untouched, labelled for SCOPED_TRACE; the rotation centre
// is fixed at (4, 4) in the test.
struct NothingCase {
    const char* what;
    Rect src, clip;
    double angle;
    float x, y;
};

TEST(TransformRotated, DrawsNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case fails a different check: bounds missing the clip, a zero-width clip, a clip off
    // the 20 x 20 target, a source rectangle outside the 8 x 8 source or whose right edge
    // overflows int, and a NaN or huge position or angle.
    const NothingCase cases[] = {
        {"bounds outside the clip", {0, 0, 8, 8}, {0, 0, 10, 10}, 0.5, 30, 30},
        {"empty clip", {0, 0, 8, 8}, {2, 2, 0, 5}, 0.5, 0, 0},
        {"clip outside this image", {0, 0, 8, 8}, {40, 40, 10, 10}, 0.0, 40, 40},
        {"negative source x", {-1, 0, 4, 4}, {0, 0, 20, 20}, 0.5, 2, 2},
        {"negative source y", {0, -1, 4, 4}, {0, 0, 20, 20}, 0.5, 2, 2},
        {"negative source width", {4, 0, -4, 4}, {0, 0, 20, 20}, 0.5, 2, 2},
        {"negative source height", {0, 4, 4, -4}, {0, 0, 20, 20}, 0.5, 2, 2},
        {"source past the right", {5, 0, 4, 4}, {0, 0, 20, 20}, 0.5, 2, 2},
        {"source past the bottom", {0, 5, 4, 4}, {0, 0, 20, 20}, 0.5, 2, 2},
        {"source overflowing int", {0x7FFFFFFF, 0, 0x7FFFFFFF, 4}, {0, 0, 20, 20}, 0.5, 2, 2},
        {"angle not a number", {0, 0, 8, 8}, {0, 0, 20, 20}, nan, 2, 2},
        {"position not a number", {0, 0, 8, 8}, {0, 0, 20, 20}, 0.5, std::numeric_limits<float>::quiet_NaN(), 2},
        {"position far away", {0, 0, 8, 8}, {0, 0, 20, 20}, 0.5, 3e38f, 2},
    };
    std::mt19937 rng(16);
    const Picture src = RandomPicture(rng, 8, 8);
    const Picture start = RandomPicture(rng, 20, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryImage source, target;
        Load(source, src);
        Load(target, start);
        // Besides the pixels the change count must stay the same: a rejected rotated blit reports
        // no change.
        const int before = target.GetChangeCount();
        target.BlitRotated(&source, c.x, c.y, c.src, c.clip, Color::White, DrawMode::Normal, c.angle, 4, 4);
        EXPECT_EQ(Read(target).pixels, start.pixels);
        EXPECT_EQ(target.GetChangeCount(), before);
    }
    // Nor from a source that is not a software image.
    Image plain;
    // plain is a base Image given only a size; it is still marked as drawn from.
    plain.mWidth = plain.mHeight = 8;
    MemoryImage target;
    Load(target, start);
    const int before = target.GetChangeCount();
    target.BlitRotated(&plain, 2, 2, Rect(0, 0, 8, 8), Rect(0, 0, 20, 20), Color::White, DrawMode::Normal, 0.5, 4, 4);
    EXPECT_EQ(Read(target).pixels, start.pixels);
    EXPECT_EQ(target.GetChangeCount(), before);
    EXPECT_TRUE(plain.mDrawnFrom);
}

// Inputs of GetRotatedBounds, whether it should succeed, and the bounds expected when it does.
struct BoundsCase {
    float x, y;
    Rect src, clip;
    double angle;
    float cx, cy;
    bool ok;
    DoubleRect bounds;
};

TEST(TransformRotatedBounds, TableOfCases)
{
    const double halfPi = 1.5707963267948966;
    // The last two: an 8 x 8 source at (30, 30) misses a 10 x 10 clip, and a clip of height 0
    // leaves nothing.
    const BoundsCase cases[] = {
        {5, 5, {0, 0, 10, 20}, {0, 0, 100, 100}, 0, 0, 0, true, {5, 5, 10, 20}},
        // A quarter turn about the top-left corner lifts the rectangle above y.
        {5, 5, {0, 0, 10, 20}, {0, 0, 100, 100}, halfPi, 0, 0, true, {5, 0, 20, -5 + 10}},
        // About its centre a square keeps its place.
        {10, 10, {0, 0, 10, 10}, {0, 0, 100, 100}, halfPi, 5, 5, true, {10, 10, 10, 10}},
        // An eighth turn of a unit square widens it to the diagonal.
        {0, 0, {0, 0, 2, 2}, {-10, -10, 100, 100}, halfPi / 2, 1, 1, true,
         {1 - std::sqrt(2.0), 1 - std::sqrt(2.0), 2 * std::sqrt(2.0), 2 * std::sqrt(2.0)}},
        {30, 30, {0, 0, 8, 8}, {0, 0, 10, 10}, 0.5, 0, 0, false, {}},
        {0, 0, {0, 0, 8, 8}, {0, 0, 10, 0}, 0.5, 0, 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        DoubleRect b;
        // GetRotatedBounds takes the same arguments as RefBounds; the bounds are compared within
        // 1e-5, not exactly.
        ASSERT_EQ(GetRotatedBounds(c.x, c.y, c.src, c.clip, c.angle, c.cx, c.cy, b), c.ok);
        if (!c.ok)
            continue;
        EXPECT_NEAR(b.x, c.bounds.x, 1e-5);
        EXPECT_NEAR(b.y, c.bounds.y, 1e-5);
        EXPECT_NEAR(b.width, c.bounds.width, 1e-5);
        EXPECT_NEAR(b.height, c.bounds.height, 1e-5);
    }
}


// ---- Matrix and triangle blits (through the triangle rasterizer) ---------

class TransformRaster : public testing::Test {
protected:
    // Builds the triangle rasterizer's shared table once, before any test of this suite runs.
    static void SetUpTestSuite() { InitTriangleRasterTable(); }

    // A 16 x 8 opaque picture with a different colour in every pixel.
    static Picture Numbered()
    {
        Picture p{16, 8, Pixels(128)};
        for (std::size_t i = 0; i < p.pixels.size(); ++i)
            p.pixels[i] = 0xFF000000u | std::uint32_t(i * 0x030507u + 0x102030u);
        return p;
    }
};

// One placement of sub: its scale or a half turn, the point (x, y) its centre lands on, and the
// destination rectangle (x0, y0, w, h) it must fill.
struct MatrixCase {
    const char* what;
    float scale;  // 0: a half turn instead
    float x, y;
    // Destination pixel (X, Y) shows source pixel ((X - x0) / scale, (Y - y0) / scale),
    // or that pixel mirrored both ways when turned.
    int x0, y0, w, h;
};

TEST_F(TransformRaster, MatrixBlitPlacesTheSourceRectangleAboutItsCentre)
{
    const Picture src = Numbered();
    const Rect sub(4, 2, 8, 4);
    // (x, y) is where the centre of sub lands: 3 + 4 and 2 + 2 put the 8 x 4 rectangle at (3, 2);
    // doubled it is 16 x 8, so the centre moves to (3 + 8, 2 + 4) and the corner stays at (3, 2).
    const MatrixCase cases[] = {
        {"identity", 1, 3 + 4, 2 + 2, 3, 2, 8, 4},
        {"doubled", 2, 3 + 8, 2 + 4, 3, 2, 16, 8},
        {"half turn", 0, 3 + 4, 2 + 2, 3, 2, 8, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryImage source, target;
        Load(source, src);
        target.CreateEmpty(30, 20);
        Matrix3x3 m;
        // The test expects exact pixels, so this near half turn must map each pixel onto its
        // mirrored source pixel.
        if (c.scale == 0)
            m.Rotate(3.14159265f);
        else
            m.Scale(c.scale, c.scale);
        target.BlitTransformed(&source, c.x, c.y, m, Rect(0, 0, 30, 20), Color::White, DrawMode::Normal, sub, false);
        const Picture out = Read(target);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                std::uint32_t want = 0;
                if (x >= c.x0 && x < c.x0 + c.w && y >= c.y0 && y < c.y0 + c.h) {
                    // f is the integer scale, so each source pixel covers f x f destination
                    // pixels; the half turn mirrors the index inside sub.
                    const int f = c.scale == 0 ? 1 : int(c.scale);
                    int sx = (x - c.x0) / f, sy = (y - c.y0) / f;
                    if (c.scale == 0) {
                        sx = sub.width - 1 - sx;
                        sy = sub.height - 1 - sy;
                    }
                    want = src.At(sub.x + sx, sub.y + sy);
                }
                ASSERT_EQ(out.At(x, y), want) << x << "," << y;
            }
        EXPECT_TRUE(source.mDrawnFrom);
    }
}

// A destination whose flags are forced opaque is drawn as 32-bit opaque:
// blending then leaves alpha 255 even over transparent pixels.
TEST_F(TransformRaster, MatrixBlitTargetFormatFollowsForcedFlags)
{
    // Every source pixel is red at alpha 0x80 over an empty target, so only the forced opaque
    // flags can make the centre's alpha 255.
    Picture half{8, 8, Pixels(64, 0x80FF0000)};
    for (bool forced : {false, true}) {
        MemoryImage source, target;
        Load(source, half);
        target.CreateEmpty(12, 12);
        if (forced)
            target.ForceAlphaFlags(false, false);
        target.BlitTransformed(&source, 6, 6, Matrix3x3(), Rect(0, 0, 12, 12), Color::White, DrawMode::Normal,
                               Rect(0, 0, 8, 8), true);
        const std::uint32_t centre = Read(target).At(6, 6);
        // Colour must arrive in both cases; only the alpha byte differs.
        EXPECT_NE(centre & 0xFFFFFF, 0u);
        EXPECT_EQ(centre >> 24 == 0xFF, forced) << std::hex << centre;
    }
}

TEST_F(TransformRaster, MatrixBlitClipIsKeptInsideThisImage)
{
    const Picture src = Numbered();
    MemoryImage source, a, b;
    Load(source, src);
    a.CreateEmpty(10, 6);
    b.CreateEmpty(10, 6);
    Matrix3x3 m;
    m.Rotate(0.3f);
    m.Scale(3, 3);
    // A clip far larger than the 10 x 6 target must draw exactly like the target's own rectangle
    // under the rotate-and-scale matrix.
    a.BlitTransformed(&source, 5, 3, m, Rect(-100, -100, 400, 400), Color::White, DrawMode::Normal, Rect(0, 0, 16, 8),
                      true);
    b.BlitTransformed(&source, 5, 3, m, Rect(0, 0, 10, 6), Color::White, DrawMode::Normal, Rect(0, 0, 16, 8), true);
    EXPECT_EQ(Read(a).pixels, Read(b).pixels);
    // Rules out both targets staying empty.
    EXPECT_NE(Read(a).pixels, Pixels(60, 0));
}

TEST_F(TransformRaster, MatrixBlitDrawsNothingButReportsAChange)
{
    const Picture src = Numbered();
    // Sub-rectangles with a negative corner or size, or reaching past the 16 x 8 source (14 + 4 >
    // 16, 6 + 4 > 8).
    const Rect bad[] = {{-1, 0, 4, 4}, {0, -1, 4, 4}, {0, 0, -4, 4}, {0, 0, 4, -4}, {14, 0, 4, 4}, {0, 6, 4, 4}};
    std::mt19937 rng(21);
    const Picture start = RandomPicture(rng, 20, 20);
    for (const Rect& r : bad) {
        MemoryImage source, target;
        Load(source, src);
        Load(target, start);
        const int before = target.GetChangeCount();
        target.BlitTransformed(&source, 10, 10, Matrix3x3(), Rect(0, 0, 20, 20), Color::White, DrawMode::Normal, r,
                               false);
        EXPECT_EQ(Read(target).pixels, start.pixels);
        // Unlike the rotated blit, the matrix blit counts one change even when it draws nothing.
        EXPECT_EQ(target.GetChangeCount(), before + 1);
    }
    // A base Image source draws nothing as well; its change count is not checked here.
    Image plain;
    plain.mWidth = 16;
    plain.mHeight = 8;
    MemoryImage target;
    Load(target, start);
    target.BlitTransformed(&plain, 10, 10, Matrix3x3(), Rect(0, 0, 20, 20), Color::White, DrawMode::Normal,
                           Rect(0, 0, 16, 8), false);
    EXPECT_EQ(Read(target).pixels, start.pixels);
}

TEST_F(TransformRaster, TrianglesUseVertexColoursOnlyWhenOneIsNotZero)
{
    // One triangle of a white texture drawn at an offset of (2, 1), tinted magenta.
    const TriVertex plainTri[1][3] = {{{0, 0, 0, 0, 0}, {16, 0, 1, 0, 0}, {0, 16, 0, 1, 0}}};
    // The same triangle with its first vertex coloured opaque green and the other two left 0.
    const TriVertex greenCorner[1][3] = {{{0, 0, 0, 0, 0xFF00FF00}, {16, 0, 1, 0, 0}, {0, 16, 0, 1, 0}}};
    MemoryImage texture, a, b;
    Load(texture, Picture{4, 4, Pixels(16, 0xFFFFFFFF)});
    a.CreateEmpty(24, 24);
    b.CreateEmpty(24, 24);
    const Color magenta(255, 0, 255);
    a.BlitTriangles(&texture, plainTri, 1, Rect(0, 0, 24, 24), magenta, DrawMode::Normal, 2, 1, false);
    b.BlitTriangles(&texture, greenCorner, 1, Rect(0, 0, 24, 24), magenta, DrawMode::Normal, 2, 1, false);
    const Picture flat = Read(a), shaded = Read(b);
    // All colours 0: the colour argument alone; nothing left of or above the offset.
    const std::uint32_t inside = flat.At(4, 3);
    // Red and blue may fall one short of 255 through rounding; green must be 0.
    EXPECT_GE((inside >> 16) & 0xFF, 0xFEu);
    EXPECT_EQ((inside >> 8) & 0xFF, 0u);
    EXPECT_GE(inside & 0xFF, 0xFEu);
    EXPECT_EQ(flat.At(1, 3), 0u);
    EXPECT_EQ(flat.At(4, 0), 0u);
    // One colour set: the vertex colours shade the triangle instead.
    EXPECT_NE(shaded.pixels, flat.pixels);
    EXPECT_NE(shaded.At(4, 3), inside);
}

TEST_F(TransformRaster, TrianglesWithATextureThatIsNotASoftwareImageAreUntextured)
{
    const std::uint32_t blue = 0xFF0000FF;
    // Two all-blue triangles covering the 10 x 10 square.
    const TriVertex tri[2][3] = {{{0, 0, 0, 0, blue}, {10, 0, 1, 0, blue}, {0, 10, 0, 1, blue}},
                                 {{10, 0, 1, 0, blue}, {10, 10, 1, 1, blue}, {0, 10, 0, 1, blue}}};
    Image plain;
    plain.mWidth = plain.mHeight = 4;
    MemoryImage a, b;
    a.CreateEmpty(12, 12);
    b.CreateEmpty(12, 12);
    a.BlitTriangles(&plain, tri, 2, Rect(0, 0, 12, 12), Color::White, DrawMode::Normal, 0, 0, false);
    // A base Image texture must draw exactly as no texture, the vertex colour alone, so the middle
    // is pure blue.
    b.BlitTriangles(nullptr, tri, 2, Rect(0, 0, 12, 12), Color::White, DrawMode::Normal, 0, 0, false);
    EXPECT_EQ(Read(a).pixels, Read(b).pixels);
    EXPECT_EQ(Read(a).At(5, 5) & 0xFFFFFF, 0xFFu);
    EXPECT_TRUE(plain.mDrawnFrom);
}

TEST_F(TransformRaster, TexturedTrianglesSampleTheTexture)
{
    // Two triangles covering 16 x 8 pixels with the whole texture: a copy.
    const Picture src = Numbered();
    // Corners at -0.5 and 15.5 or 7.5 put pixel centres on texel centres, so the 16 x 8 copy is
    // expected exact, moved by the offset (2, 1).
    const TriVertex quad[2][3] = {{{-0.5f, -0.5f, 0, 0, 0}, {15.5f, -0.5f, 1, 0, 0}, {-0.5f, 7.5f, 0, 1, 0}},
                                  {{15.5f, -0.5f, 1, 0, 0}, {15.5f, 7.5f, 1, 1, 0}, {-0.5f, 7.5f, 0, 1, 0}}};
    MemoryImage texture, target;
    Load(texture, src);
    target.CreateEmpty(20, 10);
    target.BlitTriangles(&texture, quad, 2, Rect(0, 0, 20, 10), Color::White, DrawMode::Normal, 2, 1, false);
    const Picture out = Read(target);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(out.At(x + 2, y + 1), src.At(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace Vorn
