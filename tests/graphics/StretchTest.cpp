// Stretched blits of MemoryImage, checked bit for bit against a slow
// reference that follows the arithmetic step by step on plain arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "graphics/MemoryImage.h"
#include "platform/SimdLevel.h"
#include "tests/graphics/Picture.h"

namespace Vorn {
namespace {

using TestPicture::Load;
using TestPicture::Picture;
using TestPicture::Pixels;
using TestPicture::RandomPicture;
using TestPicture::Read;

// Pulls the 8-bit channel at bit offset shift: 24 for alpha, 16 red, 8 green, 0 blue.
int Ch(std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }
// The four values are shifted and ORed without masking, so each must already lie in 0..255 or it
// spills into its neighbour's bits.
std::uint32_t Pack(long a, long r, long g, long b)
{
    return static_cast<std::uint32_t>((a << 24) | (r << 16) | (g << 8) | b);
}

// ---- Reference -----------------------------------------------------------

struct RefClip {
    bool ok = false;
    Rect dest;
    DoubleRect src;
};

// Clips the destination to the clip rectangle, then maps the surviving part back into source
// coordinates at sx source pixels per destination pixel. Example from the clip table: dest
// 0,0,100,50 cut by a clip starting at x 20, source 0,0,50,25: sx is 0.5, so src.x is 0.5*20 = 10
// and src.width is 50 + 0.5*(80 - 100) = 40. Mirrored, x is measured from the right edge instead:
// 0.5*(0 + 100 - 20 - 80) = 0.
RefClip RefClipStretch(const Rect& d, const Rect& clip, const Rect& s, bool mirrored)
{
    RefClip out;
    out.dest = Rect::Intersection(d, clip);
    // An empty or negative destination size would divide by zero below, so it returns with ok
    // still false.
    if (d.width <= 0 || d.height <= 0)
        return out;
    const double sx = double(s.width) / double(d.width);
    const double sy = double(s.height) / double(d.height);
    out.src.x = mirrored ? s.x + sx * (d.x + d.width - out.dest.x - out.dest.width)
                         : s.x + sx * (out.dest.x - d.x);
    out.src.y = s.y + sy * (out.dest.y - d.y);
    // The width shrinks by the destination pixels the clip removed, scaled into source pixels.
    out.src.width = s.width + sx * (out.dest.width - d.width);
    out.src.height = s.height + sy * (out.dest.height - d.height);
    // A clip that empties the destination leaves s.width - sx*d.width, which is 0, so ok fails
    // exactly when nothing is visible.
    out.ok = out.src.width > 0 && out.src.height > 0;
    return out;
}

// Over rule, blit form: red and green truncated once after the sum, the two
// blue products truncated apart.
std::uint32_t RefOverBlit(std::uint32_t d, std::uint32_t s, int a)
{
    // Besides leaving d unchanged, this keeps fa from being 0 in the division below: with a above
    // 0, fa is at least a when da is 0 and at least da otherwise.
    if (a == 0)
        return d;
    const int da = Ch(d, 24);
    // Final alpha is the destination's plus the source's share of what remains, truncated.
    // Example: da 128, a 128 gives 128 + 127*128/255 = 128 + 63 = 191.
    const int fa = da + (255 - da) * a / 255;
    // Source weight out of 256 relative to the final alpha, at most 255: for a 128, fa 191 it is
    // 32640/191 = 170. On an opaque destination fa is 255 and w equals a.
    const int w = a * 255 / fa;
    const int r = (Ch(s, 16) * w + Ch(d, 16) * (256 - w)) / 256;
    const int g = (Ch(s, 8) * w + Ch(d, 8) * (256 - w)) / 256;
    // Splitting the truncation can make blue one lower than the red formula would give: s and d
    // channels of 1 with w 128 give (128 + 128)/256 = 1 for red but 0 + 0 for blue.
    const int b = Ch(s, 0) * w / 256 + Ch(d, 0) * (256 - w) / 256;
    return Pack(fa, r, g, b);
}

// Nearest-sample reference: walks the clipped destination and samples the source at a position
// that grows by a fixed step per pixel, truncated to a whole pixel. The destination size must be
// non-zero, which holds whenever RefClipStretch reports ok.
void RefNearest(Picture& dst, const Picture& src, const Rect& cd, const DoubleRect& s, const Color& t)
{
    const double xs = s.width / cd.width;
    const double ys = s.height / cd.height;
    // Only an exactly white, fully opaque tint takes the blit form; a tint that differs in any
    // component, alpha included, goes through the tinted formula.
    const bool white = t.red == 255 && t.green == 255 && t.blue == 255 && t.alpha == 255;
    double py = s.y;
    for (int i = 0; i < cd.height; ++i) {
        // Positions advance by repeated addition, so rounding accumulates along a row; int()
        // truncates toward zero, which picks the pixel containing a non-negative position.
        double px = s.x;
        for (int j = 0; j < cd.width; ++j) {
            const std::uint32_t p = src.At(int(px), int(py));
            std::uint32_t& d = dst.At(cd.x + j, cd.y + i);
            if (white) {
                d = RefOverBlit(d, p, Ch(p, 24));
            } else {
                // The tint alpha scales the source alpha: tint alpha 128 on a source alpha of 255
                // gives 128.
                const int a = t.alpha * Ch(p, 24) / 255;
                if (a > 0) {
                    const int da = Ch(d, 24);
                    const int fa = da + (255 - da) * a / 255;
                    const int w = a * 255 / fa;
                    // Unlike RefOverBlit, the tinted source term is divided by 256 once for the
                    // tint, then summed with the destination term before the final division, for
                    // all three channels alike.
                    const int r = (w * Ch(p, 16) * t.red / 256 + (256 - w) * Ch(d, 16)) / 256;
                    const int g = (w * Ch(p, 8) * t.green / 256 + (256 - w) * Ch(d, 8)) / 256;
                    const int b = (w * Ch(p, 0) * t.blue / 256 + (256 - w) * Ch(d, 0)) / 256;
                    d = Pack(fa, r, g, b);
                }
            }
            px += xs;
        }
        py += ys;
    }
}

using Sums = std::array<std::int64_t, 4>;  // b, g, r, a

// Adds w times every channel of p into cell; index c pairs with shift 8*c, so index 3 collects
// alpha.
void AddTimes(Sums& cell, std::uint32_t p, std::int64_t w)
{
    for (int c = 0; c < 4; ++c)
        cell[static_cast<std::size_t>(c)] += w * Ch(p, 8 * c);
}

// Two-pass filtered reference. The first pass resamples each row of the covered source area into
// destination columns with weights out of 257; the second combines those rows into destination
// rows with weights out of 256. Cells are stored from index 1, and the extra four cells per row
// and column catch coverage that falls just outside the drawn area, which is never read out.
void RefFiltered(Picture& dst, const Picture& src, const Rect& cd, const DoubleRect& s)
{
    // The area covers whole source pixels: floor of the start, and the ceiling of the width plus
    // the fractional start. Example: s.x 1.5 with width 3 gives sx0 1 and sw ceil(3.5) = 4,
    // columns 1 to 4.
    long sx0 = long(std::floor(s.x)), sy0 = long(std::floor(s.y));
    long sw = long(std::ceil(s.x - double(sx0) + s.width)), sh = long(std::ceil(s.y - double(sy0) + s.height));
    // Clamped to the source image so every pixel() read is in bounds; an area emptied by this
    // draws nothing.
    sx0 = std::max(sx0, 0L);
    sy0 = std::max(sy0, 0L);
    sw = std::min(sw, long(src.width) - sx0);
    sh = std::min(sh, long(src.height) - sy0);
    if (sw < 1 || sh < 1)
        return;
    const long dw = cd.width, dh = cd.height;
    std::vector<std::vector<Sums>> first(static_cast<std::size_t>(sh),
                                         std::vector<Sums>(static_cast<std::size_t>(dw + 4), Sums{}));
    auto pixel = [&](long col, long areaRow) { return src.At(int(col), int(sy0 + areaRow)); };
    // Enlarging: each destination column interpolates linearly between two neighbouring source
    // pixels.
    if (double(dw) > s.width) {
        // The step spaces sample positions so the first column lands on s.x and the last on s.x +
        // width - 1. A one-pixel source gives step 0, so every column samples the same pixel with
        // full weight.
        const double step = dw == 1 ? s.width / double(dw) : (s.width - 1) / double(dw - 1);
        for (long j = 1; j <= dw; ++j) {
            const double pos = s.x + double(j - 1) * step;
            const long i = long(pos);
            // The left pixel's weight falls with distance from it; wr takes the rest, so the pair
            // always sums to 257. When the clipped width is below one pixel the step is negative,
            // pos can fall below i, wl then exceeds 257 and wr turns negative; the clamp at the
            // output keeps the channels in range.
            const long wl = long((1 - (pos - double(i))) * 257);
            const long wr = 257 - wl;
            // At the area's right edge the right neighbour repeats the last column instead of
            // reading past it.
            const long right = i + 1 > sx0 + sw - 1 ? sx0 + sw - 1 : i + 1;
            for (long row = 0; row < sh; ++row) {
                Sums& cell = first[size_t(row)][size_t(j)];
                cell = Sums{};
                AddTimes(cell, pixel(i, row), wl);
                AddTimes(cell, pixel(right, row), wr);
            }
        }
    } else {
        // Reducing: r destination columns per source column, at most 1. Each source column covers
        // the span from left to right in destination units, with the area's start mapped to 1, and
        // adds r*257 to one cell or splits at the cell boundary cr. Halving four columns into two:
        // column 0 spans 1 to 1.5 and adds 128 to cell 1; column 1 spans 1.5 to 2, adding 128 to
        // cell 1 and 0 to cell 2.
        const double r = double(dw) / s.width;
        // base is above 0 because sx0 - s.x lies in -1..0 and r is at most 1, so left never goes
        // negative and a partial first column lands in the padding cell 0.
        const double base = (double(sx0) - s.x) * r + 1;
        for (long c = 0; c < sw; ++c) {
            const double left = double(c) * r + base, right = left + r;
            const long cl = long(left), cr = long(right);
            for (long row = 0; row < sh; ++row) {
                if (cl == cr) {
                    AddTimes(first[size_t(row)][size_t(cl)], pixel(sx0 + c, row), long(r * 257));
                } else {
                    AddTimes(first[size_t(row)][size_t(cl)], pixel(sx0 + c, row), long((double(cr) - left) * 257));
                    AddTimes(first[size_t(row)][size_t(cr)], pixel(sx0 + c, row), long((right - double(cr)) * 257));
                }
            }
        }
    }
    // Rows are indexed like columns: row 0 and rows beyond dh collect coverage that is never read
    // out.
    std::vector<std::vector<Sums>> second(static_cast<std::size_t>(dh + 4),
                                          std::vector<Sums>(static_cast<std::size_t>(dw + 4), Sums{}));
    // Adds w times first-pass row from into second-pass row to, over every padded column.
    auto addRow = [&](long to, long from, long w) {
        for (long x = 0; x < dw + 4; ++x)
            for (size_t c = 0; c < 4; ++c)
                second[size_t(to)][size_t(x)][c] += w * first[size_t(from)][size_t(x)][c];
    };
    if (double(dh) > s.height) {
        const double step = dh == 1 ? s.height / double(dh) : (s.height - 1) / double(dh - 1);
        for (long k = 1; k <= dh; ++k) {
            // Positions are relative to row sy0 of the area, so only the fractional part of s.y
            // counts; for non-negative s.y trunc and floor agree.
            const double pos = (s.y - std::trunc(s.y)) + double(k - 1) * step;
            const long i = long(pos);
            const long wt = long((1 - (pos - double(i))) * 256);
            addRow(k, i, wt);
            // At the bottom of the area the lower neighbour repeats the last row instead of
            // reading past it.
            addRow(k, i == sh - 1 ? i : i + 1, 256 - wt);
        }
    } else {
        // Vertical reduction mirrors the horizontal one with weights out of 256; rt can be 0, the
        // padding row.
        const double r = double(dh) / s.height;
        const double base = (double(sy0) - s.y) * r + 1;
        for (long c = 0; c < sh; ++c) {
            const double top = double(c) * r + base, bottom = top + r;
            const long rt = long(std::floor(top)), rb = long(std::floor(bottom));
            if (rt == rb) {
                addRow(rt, c, long(r * 256));
            } else {
                addRow(rt, c, long((double(rb) - top) * 256));
                addRow(rb, c, long((bottom - double(rb)) * 256));
            }
        }
    }
    // The combined weight of 257*256 = 65792 is taken back by >> 16, so a full 255 stays 255:
    // 255*65792 >> 16 is 255. The clamp absorbs weights that overshoot.
    for (long y = 0; y < dh; ++y) {
        for (long x = 0; x < dw; ++x) {
            const Sums& cell = second[size_t(y + 1)][size_t(x + 1)];
            int v[4];
            for (size_t c = 0; c < 4; ++c)
                v[c] = int(std::clamp<std::int64_t>(cell[c] >> 16, 0, 255));
            const int a = v[3];
            // A cell with no alpha after filtering leaves the destination pixel as it was.
            if (a == 0)
                continue;
            std::uint32_t& d = dst.At(cd.x + int(x), cd.y + int(y));
            const int da = Ch(d, 24);
            // Colours blend by a out of 256 and alpha as in RefOverBlit. One opaque red pixel over
            // opaque white: red is (255*255 >> 8) + (255*1 >> 8) = 254 + 0 and green is 0 + 0,
            // giving 0xFFFE0000.
            d = Pack(da + (255 - da) * a / 255, (v[2] * a >> 8) + (Ch(d, 16) * (256 - a) >> 8),
                     (v[1] * a >> 8) + (Ch(d, 8) * (256 - a) >> 8), (v[0] * a >> 8) + (Ch(d, 0) * (256 - a) >> 8));
        }
    }
}

// ---- Helpers -------------------------------------------------------------

Color RandomTint(std::mt19937& rng)
{
    // Each of the four components is drawn independently in 0..255, so a random tint can be fully
    // transparent.
    return Color(int(rng() % 256), int(rng() % 256), int(rng() % 256), int(rng() % 256));
}

// ---- Tests ---------------------------------------------------------------

struct ClipCase {
    Rect dest, clip, src;
    // Expected return value of both clip functions.
    bool ok;
    // Expected destination, compared even when the clip fails.
    Rect clipped;
    // Expected source areas, compared only when ok is true.
    DoubleRect source, mirroredSource;
};

TEST(StretchClip, TableOfCases)
{
    const ClipCase cases[] = {
        // Unclipped: the source rectangle as given.
        {{0, 0, 100, 50}, {0, 0, 200, 200}, {3, 4, 50, 25}, true, {0, 0, 100, 50}, {3, 4, 50, 25}, {3, 4, 50, 25}},
        // Cut on the left: a normal stretch loses its left source, a mirrored one its right.
        {{0, 0, 100, 50}, {20, 0, 200, 200}, {0, 0, 50, 25}, true, {20, 0, 80, 50}, {10, 0, 40, 25}, {0, 0, 40, 25}},
        // Cut on the right and bottom.
        {{10, 10, 100, 50}, {0, 0, 90, 40}, {0, 0, 50, 25}, true, {10, 10, 80, 30}, {0, 0, 40, 15}, {10, 0, 40, 15}},
        // Entirely outside the clip.
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {0, 0, 10, 10}, false, {0, 0, 0, 0}, {}, {}},
        // Touching the clip's edge only: zero width.
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {0, 0, 10, 10}, false, {10, 0, 0, 5}, {}, {}},
        // Empty source and destination.
        {{0, 0, 10, 10}, {0, 0, 50, 50}, {0, 0, 0, 10}, false, {0, 0, 10, 10}, {}, {}},
        {{0, 0, 0, 10}, {0, 0, 50, 50}, {0, 0, 10, 10}, false, {0, 0, 0, 10}, {}, {}},
        {{0, 0, -5, 10}, {0, 0, 50, 50}, {0, 0, 10, 10}, false, {0, 0, 0, 0}, {}, {}},
        // A destination sent to the far left and top (a particle of a hostile
        // effect file): its distance to the clip does not fit an int.
        {{INT_MIN, INT_MIN, 856000000, 856000000}, {0, 0, 64, 64}, {0, 0, 8, 8}, false, {0, 0, 0, 0}, {}, {}},
    };
    // Each case runs through both the normal and the mirrored clip, which must agree on success.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dest " << c.dest.x << "," << c.dest.width << " clip " << c.clip.x);
        Rect d;
        DoubleRect s;
        ASSERT_EQ(ClipStretchRects(c.dest, c.clip, c.src, d, s), c.ok);
        EXPECT_EQ(d, c.clipped);
        if (c.ok) {
            EXPECT_EQ(s, c.source);
        }
        ASSERT_EQ(ClipStretchRectsMirrored(c.dest, c.clip, c.src, d, s), c.ok);
        if (c.ok) {
            EXPECT_EQ(s, c.mirroredSource);
        }
    }
}

// 400 random stretches with a fixed seed, so a failure repeats; odd iterations use the
// nearest-sample path and even ones the filtered path.
TEST(StretchBlit, MatchesReferenceOnRandomInputs)
{
    std::mt19937 rng(20261214);
    for (int iter = 0; iter < 400; ++iter) {
        SCOPED_TRACE(iter);
        const Picture src = RandomPicture(rng, 1 + int(rng() % 24), 1 + int(rng() % 24));
        Picture start = RandomPicture(rng, 48, 40);
        if (iter % 3 == 0) {
            // An opaque destination, as a display's back buffer is.
            for (auto& px : start.pixels)
                px |= 0xFF000000u;
        }
        Rect srcRect;
        // The source rectangle stays inside the source picture and is never empty: x in 0..w-1,
        // width in 1..w-x.
        srcRect.x = int(rng() % unsigned(src.width));
        srcRect.y = int(rng() % unsigned(src.height));
        srcRect.width = 1 + int(rng() % unsigned(src.width - srcRect.x));
        srcRect.height = 1 + int(rng() % unsigned(src.height - srcRect.y));
        // Destinations start up to 20 pixels outside the 48x40 target and may reach past it, so
        // clipping is exercised on all sides.
        const Rect dest(int(rng() % 70) - 20, int(rng() % 60) - 20, 1 + int(rng() % 80), 1 + int(rng() % 70));
        Rect clip;
        clip.x = int(rng() % 48);
        clip.y = int(rng() % 40);
        // The clip stays inside the target and may be zero-sized, in which case RefClipStretch
        // fails and the expected picture stays as it started.
        clip.width = int(rng() % unsigned(49 - clip.x));
        clip.height = int(rng() % unsigned(41 - clip.y));
        const bool fast = (iter & 1) != 0;
        // The tint matters only to the nearest-sample reference; RefFiltered takes none.
        const Color tint = rng() % 3 == 0 ? RandomTint(rng) : Color::White;

        MemoryImage source, target;
        Load(source, src);
        Load(target, start);
        target.BlitStretched(&source, dest, srcRect, clip, tint, DrawMode::Normal, fast);

        Picture expected = start;
        const RefClip rc = RefClipStretch(dest, clip, srcRect, false);
        if (rc.ok) {
            if (fast)
                RefNearest(expected, src, rc.dest, rc.src, tint);
            else
                RefFiltered(expected, src, rc.dest, rc.src);
        }
        ASSERT_EQ(Read(target).pixels, expected.pixels) << (fast ? "nearest" : "filtered");
    }
}

// Reductions by uneven ratios, where a source column spreads over two
// destination cells, against the reference.
TEST(StretchBlit, UnevenReductionsMatchReference)
{
    std::mt19937 rng(36);
    // Each entry is source width and height, then destination width and height; every destination
    // side is smaller than its source, so both passes take the reduction branch.
    const int sizes[][4] = {{24, 20, 17, 13}, {23, 19, 10, 7}, {16, 16, 15, 15}, {20, 10, 3, 2}, {9, 9, 5, 8}};
    for (const auto& z : sizes) {
        SCOPED_TRACE(testing::Message() << z[0] << "x" << z[1] << " -> " << z[2] << "x" << z[3]);
        const Picture src = RandomPicture(rng, z[0], z[1]);
        const Picture start = RandomPicture(rng, 30, 26);
        // The destination lies wholly inside the clip, so the clipped source area is the whole
        // source.
        const Rect dest(2, 3, z[2], z[3]), srcRect(0, 0, z[0], z[1]), clip(0, 0, 30, 26);
        MemoryImage source, target;
        Load(source, src);
        Load(target, start);
        target.BlitStretched(&source, dest, srcRect, clip, Color::White, DrawMode::Normal, false);
        Picture expected = start;
        const RefClip rc = RefClipStretch(dest, clip, srcRect, false);
        ASSERT_TRUE(rc.ok);
        RefFiltered(expected, src, rc.dest, rc.src);
        ASSERT_EQ(Read(target).pixels, expected.pixels);
    }
}

// Filtered stretches come back to the same sizes over and over (particles),
// and what is kept from one to the next must be that of the stretch at hand:
// a run that returns to earlier stretches and mixes in ones differing only
// in the destination's width, the source image's size or a sub-pixel cut of
// the source area, more of them than are kept, at every vector level.
TEST(StretchBlit, RepeatedStretchesMatchReferenceAtEveryVectorLevel)
{
    std::mt19937 rng(50);
    const Picture square = RandomPicture(rng, 16, 16), wider = RandomPicture(rng, 17, 16);
    const Picture start = RandomPicture(rng, 48, 40);
    MemoryImage squareImage, widerImage;
    Load(squareImage, square);
    Load(widerImage, wider);
    struct Stretch {
        const Picture* src;
        MemoryImage* image;
        Rect dest, clip;
    };
    const Rect whole(0, 0, 48, 40);
    std::vector<Stretch> kinds;
    // Four kinds per size from 1 to 26, 104 in all: sizes below 16 reduce, larger ones enlarge.
    // The second kind differs only in width, the third only in the source image's size, and the
    // fourth starts 3 pixels off the target, so its source area starts 48/(size+3) pixels in, a
    // fraction unless the division is exact.
    for (int size = 1; size <= 26; ++size) {
        kinds.push_back({&square, &squareImage, Rect(3, 5, size, size), whole});
        kinds.push_back({&square, &squareImage, Rect(20, 2, size + 1, size), whole});
        kinds.push_back({&wider, &widerImage, Rect(9, 11, size, size), whole});
        // Cut on the left: the same destination size as above, the source
        // area starting part of a pixel in.
        kinds.push_back({&square, &squareImage, Rect(-3, 5, size + 3, size), Rect(0, 0, 48, 40)});
    }
    // Every fifth pick after the first repeats the one before it, so the same stretch also comes
    // back immediately.
    std::vector<std::size_t> order;
    for (int i = 0; i < 400; ++i)
        order.push_back(i % 5 == 0 && !order.empty() ? order.back() : rng() % kinds.size());

    // The level in force again afterwards, also when an assertion ends the test.
    struct Restore {
        // The level is captured when the guard is built and put back by its destructor, even when
        // an assertion returns from the test early.
        Plat::SimdLevel level = Plat::GetSimdLevel();
        ~Restore() { Plat::SetSimdLevel(level); }
    } restore;
    for (const Plat::SimdLevel level : {Plat::SimdLevel::None, Plat::SimdLevel::Sse2, Plat::SimdLevel::Avx2}) {
        // Levels that compare above the build's level are skipped.
        if (level > Plat::BuildSimdLevel())
            continue;
        Plat::SetSimdLevel(level);
        SCOPED_TRACE(testing::Message() << "vector level " << static_cast<int>(level));
        // Each level starts from a fresh target and expected picture, while the two source images
        // are reused across all levels and stretches.
        MemoryImage target;
        Load(target, start);
        Picture expected = start;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Stretch& k = kinds[order[i]];
            SCOPED_TRACE(testing::Message() << "stretch " << i << ": " << k.dest.width << "x" << k.dest.height);
            // The source area is 16x16 for both images, so the 17-wide image's last column is
            // never sampled.
            const Rect srcRect(0, 0, 16, 16);
            target.BlitStretched(k.image, k.dest, srcRect, k.clip, Color::White, DrawMode::Normal, false);
            const RefClip rc = RefClipStretch(k.dest, k.clip, srcRect, false);
            ASSERT_TRUE(rc.ok);
            RefFiltered(expected, *k.src, rc.dest, rc.src);
            ASSERT_EQ(Read(target).pixels, expected.pixels);
        }
    }
}

// A filtered stretch drawn with white and Normal must equal one drawn with another tint and
// Additive mode.
TEST(StretchBlit, FilteredIgnoresColourAndMode)
{
    std::mt19937 rng(7);
    const Picture src = RandomPicture(rng, 13, 9);
    const Picture start = RandomPicture(rng, 40, 30);
    MemoryImage source, plain, tinted;
    Load(source, src);
    Load(plain, start);
    Load(tinted, start);
    plain.BlitStretched(&source, Rect(1, 2, 30, 20), Rect(0, 0, 13, 9), Rect(0, 0, 40, 30), Color::White,
                        DrawMode::Normal, false);
    tinted.BlitStretched(&source, Rect(1, 2, 30, 20), Rect(0, 0, 13, 9), Rect(0, 0, 40, 30), Color(10, 20, 30, 40),
                         DrawMode::Additive, false);
    EXPECT_EQ(Read(plain).pixels, Read(tinted).pixels);
}

TEST(StretchBlit, OnePixelRedFillsFourByFour)
{
    MemoryImage source, target;
    const std::uint32_t red = 0xFFFF0000;
    source.SetPixels(&red, 1, 1, true);
    Picture white{6, 6, Pixels(36, 0xFFFFFFFF)};
    Load(target, white);
    target.BlitStretched(&source, Rect(1, 1, 4, 4), Rect(0, 0, 1, 1), Rect(0, 0, 6, 6), Color::White,
                         DrawMode::Normal, false);
    const Picture out = Read(target);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
            // Inside the 4x4 block the single red pixel covers every cell at full weight, and the
            // blend gives 0xFE red as traced in RefFiltered.
            EXPECT_EQ(out.At(x, y), inside ? 0xFFFE0000u : 0xFFFFFFFFu) << x << "," << y;
        }
}

TEST(StretchBlit, HalvingAlternatingRowAveragesPairs)
{
    MemoryImage source, target;
    const std::uint32_t row[4] = {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF};
    source.SetPixels(row, 4, 1, true);
    const std::uint32_t black[2] = {0xFF000000, 0xFF000000};
    target.SetPixels(black, 2, 1, true);
    target.BlitStretched(&source, Rect(0, 0, 2, 1), Rect(0, 0, 4, 1), Rect(0, 0, 2, 1), Color::White,
                         DrawMode::Normal, false);
    // Each pair gets 128 of 257 per pixel: (128 x 255 x 256) >> 16 = 127, then 127 x 255 >> 8 = 126.
    EXPECT_EQ(Read(target).pixels, (Pixels{0xFF7E7E7E, 0xFF7E7E7E}));
}

// The same pixels are loaded into two images and one is converted to a palette; both stretches
// must then draw identically. The colours include transparent and part-transparent entries.
TEST(StretchBlit, PaletteSourceIsReadThroughItsColourTable)
{
    std::mt19937 rng(99);
    Picture src{12, 10, Pixels(120)};
    const std::uint32_t colours[5] = {0x00000000, 0xFF102030, 0x80FF8000, 0xFFFFFFFF, 0x40123456};
    for (auto& p : src.pixels)
        p = colours[rng() % 5];
    const Picture start = RandomPicture(rng, 30, 30);

    MemoryImage direct, palette, a, b;
    Load(direct, src);
    Load(palette, src);
    ASSERT_TRUE(palette.ConvertToPalette());
    Load(a, start);
    Load(b, start);
    a.BlitStretched(&direct, Rect(0, 0, 25, 17), Rect(1, 1, 10, 8), Rect(0, 0, 30, 30), Color::White,
                    DrawMode::Normal, false);
    b.BlitStretched(&palette, Rect(0, 0, 25, 17), Rect(1, 1, 10, 8), Rect(0, 0, 30, 30), Color::White,
                    DrawMode::Normal, false);
    EXPECT_EQ(Read(a).pixels, Read(b).pixels);
    EXPECT_TRUE(palette.HasPalette());
    // After drawing, the palette image still has its palette, no direct pixel array, and
    // mDrawnFrom set.
    EXPECT_EQ(palette.PixelsIfPresent(), nullptr);
    EXPECT_TRUE(palette.mDrawnFrom);
}

// A clipped source narrower than one pixel makes the enlarging weights run
// past their ends; the channels must stay within 0..255, not spill over.
TEST(StretchBlit, SubPixelClippedEnlargementStaysInRange)
{
    MemoryImage source, target;
    const std::uint32_t two[2] = {0xFF000000, 0xFFFFFFFF};
    source.SetPixels(two, 2, 1, true);
    const Picture start{40, 4, Pixels(160, 0xFF000000)};
    Load(target, start);
    // 2 source pixels over 100 columns; only 30 columns visible: 0.6 pixel.
    target.BlitStretched(&source, Rect(0, 0, 100, 4), Rect(0, 0, 2, 1), Rect(0, 0, 30, 4), Color::White,
                         DrawMode::Normal, false);
    Picture expected = start;
    const RefClip rc = RefClipStretch(Rect(0, 0, 100, 4), Rect(0, 0, 30, 4), Rect(0, 0, 2, 1), false);
    ASSERT_TRUE(rc.ok);
    // The reference gets the same two pixels as a plain picture, clipped the same way, to 0.6 of a
    // source pixel.
    RefFiltered(expected, Picture{2, 1, Pixels(two, two + 2)}, rc.dest, rc.src);
    const Picture out = Read(target);
    EXPECT_EQ(out.pixels, expected.pixels);
    // The destination is opaque, so fa is 255 for every pixel written and the top byte must stay
    // 0xFF.
    for (std::uint32_t p : out.pixels)
        EXPECT_EQ(p >> 24, 0xFFu);
}

struct NothingCase {
    const char* what;
    Rect dest, src, clip;
    bool fast;
    // Difference in GetChangeCount across the blit.
    int changes;  // change notifications expected
};

TEST(StretchBlit, DrawsNothing)
{
    // Each case is a clip that leaves nothing or a source rectangle outside the 8x8 source,
    // including one whose end overflows int; none may touch a pixel or report a change.
    const NothingCase cases[] = {
        {"outside the clip", {30, 30, 10, 10}, {0, 0, 8, 8}, {0, 0, 20, 20}, false, 0},
        {"outside the clip, fast", {30, 30, 10, 10}, {0, 0, 8, 8}, {0, 0, 20, 20}, true, 0},
        {"negative source x", {0, 0, 10, 10}, {-1, 0, 4, 4}, {0, 0, 20, 20}, false, 0},
        {"negative source y", {0, 0, 10, 10}, {0, -1, 4, 4}, {0, 0, 20, 20}, true, 0},
        {"negative source width", {0, 0, 10, 10}, {4, 0, -4, 4}, {0, 0, 20, 20}, false, 0},
        {"negative source height", {0, 0, 10, 10}, {0, 4, 4, -4}, {0, 0, 20, 20}, true, 0},
        {"source past the right", {0, 0, 10, 10}, {5, 0, 4, 4}, {0, 0, 20, 20}, false, 0},
        {"source past the bottom", {0, 0, 10, 10}, {0, 5, 4, 4}, {0, 0, 20, 20}, true, 0},
        {"source overflowing int", {0, 0, 10, 10}, {0x7FFFFFFF, 0, 0x7FFFFFFF, 4}, {0, 0, 20, 20}, false, 0},
        {"empty destination", {0, 0, 0, 10}, {0, 0, 8, 8}, {0, 0, 20, 20}, false, 0},
        {"clip entirely outside this image", {0, 0, 10, 10}, {0, 0, 8, 8}, {100, 100, 50, 50}, true, 0},
    };
    std::mt19937 rng(3);
    const Picture src = RandomPicture(rng, 8, 8);
    const Picture start = RandomPicture(rng, 20, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryImage source, target;
        Load(source, src);
        Load(target, start);
        const int before = target.GetChangeCount();
        target.BlitStretched(&source, c.dest, c.src, c.clip, Color::White, DrawMode::Normal, c.fast);
        EXPECT_EQ(Read(target).pixels, start.pixels);
        EXPECT_EQ(target.GetChangeCount() - before, c.changes);
    }
}

// A plain Image with only its size set, and no pixel data, as the source.
TEST(StretchBlit, SourceThatIsNotASoftwareImage)
{
    Image plain;
    plain.mWidth = 8;
    plain.mHeight = 8;
    std::mt19937 rng(4);
    const Picture start = RandomPicture(rng, 20, 20);
    for (bool fast : {false, true}) {
        MemoryImage target;
        Load(target, start);
        const int before = target.GetChangeCount();
        target.BlitStretched(&plain, Rect(0, 0, 16, 16), Rect(0, 0, 8, 8), Rect(0, 0, 20, 20), Color::White,
                             DrawMode::Normal, fast);
        EXPECT_EQ(Read(target).pixels, start.pixels);
        // The nearest-sample stretch still reports a change; the filtered one does not.
        EXPECT_EQ(target.GetChangeCount() - before, fast ? 1 : 0);
    }
}

// A clip far larger than the target must act as the target's own 20x16 bounds, which is what the
// reference is given.
TEST(StretchBlit, ClipReachingOutsideThisImageIsCutToIt)
{
    std::mt19937 rng(5);
    const Picture src = RandomPicture(rng, 9, 7);
    const Picture start = RandomPicture(rng, 20, 16);
    for (bool fast : {false, true}) {
        MemoryImage source, target;
        Load(source, src);
        Load(target, start);
        target.BlitStretched(&source, Rect(-10, -5, 45, 30), Rect(0, 0, 9, 7), Rect(-100, -100, 1000, 1000),
                             Color::White, DrawMode::Normal, fast);
        Picture expected = start;
        const RefClip rc = RefClipStretch(Rect(-10, -5, 45, 30), Rect(0, 0, 20, 16), Rect(0, 0, 9, 7), false);
        ASSERT_TRUE(rc.ok);
        if (fast)
            RefNearest(expected, src, rc.dest, rc.src, Color::White);
        else
            RefFiltered(expected, src, rc.dest, rc.src);
        EXPECT_EQ(Read(target).pixels, expected.pixels);
    }
}

// A mirrored stretch into a MemoryImage must leave every target pixel as it was.
TEST(StretchBlit, MirroredStretchDrawsNothingIntoASoftwareImage)
{
    std::mt19937 rng(6);
    const Picture src = RandomPicture(rng, 8, 8);
    const Picture start = RandomPicture(rng, 20, 20);
    MemoryImage source, target;
    Load(source, src);
    Load(target, start);
    target.BlitStretchedMirrored(&source, Rect(0, 0, 16, 16), Rect(0, 0, 8, 8), Rect(0, 0, 20, 20), Color::White,
                                 DrawMode::Normal, false);
    EXPECT_EQ(Read(target).pixels, start.pixels);
}

}  // namespace
}  // namespace Vorn
