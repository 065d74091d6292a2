/*
 * Reference versions of the surface's fill, line, antialiased line, coverage span, blit, stretch
 * and rotate routines for several 16- and 32-bit RGB layouts, each computed in plain loops from
 * its formula. Fmt gives a layout by its three channel masks, Surf holds destination pixels, and
 * Src holds a source picture in 32-bit or palette form plus native pixels and run bytes for one
 * layout. Derive must fill those for the target Fmt before BlitCopy, BlitRuns, BlitAdditive or
 * StretchNearest read them. On 16-bit layouts, most routines cut results to the low 16 bits with
 * Fmt::Word before storing.
 */
#pragma once
// Slow references of the surface routines, written from their formulas one
// pixel at a time with nothing shared with the routines themselves. A
// surface is a vector of pixel values, row by row; Fmt is its layout.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Image.h"
#include "graphics/Rect.h"

namespace SurfaceRef {

using u32 = std::uint32_t;
using Vorn::Color;

// Channel index c is 0 for red, 1 for green and 2 for blue everywhere in this file. Every mask
// must be non-zero, because __builtin_ctz is undefined for zero.
struct Fmt {
    const char* name;
    int bpp;
    u32 mask[3];   // red, green, blue
    // For Rgb565 red (0xF800), Shift is 11, Bits is 5 and Max is 31.
    int Shift(int c) const { return __builtin_ctz(mask[c]); }
    int Bits(int c) const { return __builtin_popcount(mask[c]); }
    u32 Max(int c) const { return (1u << Bits(c)) - 1u; }
    // True when red holds the highest bits and blue the lowest, as in Rgb565, Rgb555 and Xrgb8888
    // but not Bgr565 or Xbgr8888.
    bool RgbOrder() const { return mask[2] < mask[1] && mask[1] < mask[0]; }
    // Drops anything above bit 15 on 16-bit layouts, such as carries or an alpha byte left above
    // the pixel by a formula.
    u32 Word(u32 v) const { return bpp == 16 ? v & 0xFFFFu : v; }
};

inline const Fmt kLayouts[] = {
    {"Rgb565", 16, {0xF800, 0x07E0, 0x001F}},     {"Rgb555", 16, {0x7C00, 0x03E0, 0x001F}},
    {"Bgr565", 16, {0x001F, 0x07E0, 0xF800}},     {"Xrgb8888", 32, {0xFF0000, 0xFF00, 0xFF}},
    {"Xbgr8888", 32, {0xFF, 0xFF00, 0xFF0000}},
};

// Pixels are row-major at index y * w + x. At does no bounds check, so callers either test On
// first or keep their coordinates inside.
struct Surf {
    int w = 0, h = 0;
    std::vector<u32> px;
    u32& At(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    bool On(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

// Red sits in bits 16-23, green in 8-15 and blue in 0-7. For 0xFF336699, channel 0 is 0x33.
inline u32 Ch(u32 argb, int c)
{
    return (argb >> (16 - 8 * c)) & 0xFF;
}
// Truncates toward zero like the cast, so Trunc(-2.7) is -2. NaN and values outside the int range
// give INT_MIN, so the cast never sees an unrepresentable value.
inline int Trunc(double v)
{
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return INT_MIN;
    return static_cast<int>(v);
}
// Copies the 16-bit pixel into both halves of the word and keeps the bits under k. With
// 0x07E0F81F, green moves to bits 21-26 while red and blue stay in place. This leaves empty bits
// above each channel, so a factor of up to 32 fits before the usual >> 5.
inline u32 Spread(u32 p, u32 k)
{
    return (p | p << 16) & k;
}
// Reverses Spread by OR-ing the upper half back onto the lower half and keeping 16 bits.
inline u32 Fold(u32 v)
{
    return (v | v >> 16) & 0xFFFF;
}
// Picks the mask from the green mask alone. It returns 0 for 32-bit layouts and for other 16-bit
// layouts, and callers then use their per-channel paths.
inline u32 SpreadMask(const Fmt& f)
{
    if (f.bpp != 16)
        return 0;
    return f.mask[1] == 0x7E0 ? 0x07E0F81Fu : f.mask[1] == 0x3E0 ? 0x03E07C1Fu : 0u;
}
// Clamp-table lookup: entry i = min(i, m).
inline u32 Clamp(const Fmt& f, int c, u32 i)
{
    // i is a channel value already shifted down to bit 0, so a Rgb565 red sum of 40 comes back as
    // 31.
    return std::min(i, f.Max(c));
}

// ---------------------------------------------------------------- fills

inline void FillNormal(Surf& s, const Fmt& f, const Vorn::Rect& r, Color col)
{
    // Colour channels and alpha are 0-255. The rectangle must lie inside the surface, because At
    // is unchecked.
    const u32 cc[3] = {u32(col.red), u32(col.green), u32(col.blue)}, a = u32(col.alpha);
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            u32 d = s.At(x, y), out = 0;
            for (int c = 0; c < 3; ++c) {
                const u32 M = f.mask[c];
                // M * (v + 1) >> 8 scales a 0-255 value onto the mask. For Rgb565 red, 255 gives
                // 0xF800, and 0 gives 0xF8, which the & M clears to 0. When blending, the colour
                // is first premultiplied by alpha with rounding, and the destination is scaled by
                // 256 - a, with M added before the shift.
                if (f.bpp == 16) {
                    if (a == 255)
                        out += ((M * (cc[c] + 1)) >> 8) & M;
                    else
                        out += (((M * (((cc[c] * a + 128) >> 8) + 1)) >> 8) & M) +
                               ((((d & M) * (256 - a) + M) >> 8) & M);
                } else {
                    // The 32-bit opaque case has no + 1, so a channel of 255 under 0xFF0000 gives
                    // 0xFE0000.
                    if (a == 255)
                        out += ((M * cc[c]) >> 8) & M;
                    else
                        out += (((M * (((cc[c] * a + 127) >> 8) + 1)) >> 8) & M) + ((((d & M) * (256 - a)) >> 8) & M);
                }
            }
            s.At(x, y) = f.Word(out);
        }
}

// Saturating add, one channel at a time. The colour channel is scaled by alpha / 255, cut to the
// channel's bits, added to the destination channel at bit 0 and clamped to Max. Example for Rgb565
// red with colour 200, alpha 128 and destination 25: 200 * 128 / 255 = 100, 100 >> 3 = 12, and 25
// + 12 = 37 clamps to 31.
inline u32 AddPixel(const Fmt& f, u32 d, Color col)
{
    const u32 cc[3] = {u32(col.red), u32(col.green), u32(col.blue)}, a = u32(col.alpha);
    u32 out = 0;
    for (int c = 0; c < 3; ++c) {
        const u32 add = ((cc[c] * a) / 255) >> (8 - f.Bits(c));
        out += Clamp(f, c, ((d & f.mask[c]) >> f.Shift(c)) + add) << f.Shift(c);
    }
    return f.Word(out);
}

// Every pixel of the rectangle goes through AddPixel, so the rectangle must lie inside the
// surface.
inline void FillAdditive(Surf& s, const Fmt& f, const Vorn::Rect& r, Color col)
{
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            s.At(x, y) = AddPixel(f, s.At(x, y), col);
}

// ---------------------------------------------------------------- lines

inline u32 LinePixel(const Fmt& f, u32 d, Color col)
{
    const u32 cc[3] = {u32(col.red), u32(col.green), u32(col.blue)}, a = u32(col.alpha);
    u32 out = 0;
    // The opaque case rounds each channel onto its mask by adding half the mask before the shift.
    if (a == 255) {
        for (int c = 0; c < 3; ++c)
            out += ((cc[c] * f.mask[c] + (f.mask[c] >> 1)) >> 8) & f.mask[c];
        return out;
    }
    // S is the alpha-premultiplied colour rounded onto each mask. It is cut by Word before being
    // added to the destination, which is scaled by 256 - a with the same rounding.
    u32 S = 0;
    for (int c = 0; c < 3; ++c)
        S += ((((cc[c] * a + 128) >> 8) * f.mask[c] + (f.mask[c] >> 1)) >> 8) & f.mask[c];
    S = f.Word(S);
    for (int c = 0; c < 3; ++c)
        out += (((d & f.mask[c]) * (256 - a) + (f.mask[c] >> 1)) >> 8) & f.mask[c];
    return f.Word(S + out);
}

// The walk, written from its steps; plot skips pixels off the surface.
template <class Plot>
void Walk(double x1, double y1, double x2, double y2, bool fraction, Plot plot)
{
    // The endpoints' bounding box is checked only after diagonal steps. A step that leaves it ends
    // the walk.
    const double minX = std::min(x1, x2), maxX = std::max(x1, x2), minY = std::min(y1, y2), maxY = std::max(y1, y2);
    double dx = x2 - x1, dy = y2 - y1;
    // Ties between |dx| and |dy| go to the y-major branch.
    if (std::fabs(dx) > std::fabs(dy)) {
        double xs = x1, ys = y1, xe = x2;
        // Swapping the endpoints makes the walk always run toward larger x, and negating dy keeps
        // the direction.
        if (dx < 0) {
            xs = x2, ys = y2, xe = x1;
            dx = -dx, dy = -dy;
        }
        int step = 1;
        if (dy < 0)
            step = -1, dy = -dy;
        // The truncated start pixel is always plotted. Example from (0,0) to (4,2) without
        // fraction: straight 4, diagonal -4 and e 0 give pixels (0,0), (1,0), (2,1), (3,1), (4,2).
        int ix = Trunc(xs), iy = Trunc(ys);
        plot(ix, iy);
        int straight = Trunc(2 * dy), diagonal = Trunc(2 * (dy - dx));
        // With fraction, the starting error is moved by the fractional part of the start's minor
        // coordinate times straight.
        int e = fraction ? Trunc((ys - iy) * straight + Trunc(2 * dy - dx)) : Trunc(2 * dy - dx);
        int row = iy;
        // c is compared with the double xe, so an end x of 4.7 gives a last column of 4.
        for (int c = ix + 1; c <= xe; ++c) {
            if (e <= 0) {
                e += straight;
            } else {
                e += diagonal;
                row += step;
                if (c < minX || row < minY || c > maxX || row > maxY)
                    return;
            }
            plot(c, row);
        }
    } else {
        double xs = x1, ys = y1, ye = y2;
        // Swapping the endpoints makes the walk always run toward larger y.
        if (dy < 0) {
            xs = x2, ys = y2, ye = y1;
            dx = -dx, dy = -dy;
        }
        int step = 1;
        if (dx < 0)
            step = -1, dx = -dx;
        int ix = Trunc(xs), iy = Trunc(ys);
        plot(ix, iy);
        int straight = Trunc(2 * dx), diagonal = Trunc(2 * (dx - dy));
        int e = fraction ? Trunc((xs - ix) * straight + Trunc(2 * dx - dy)) : Trunc(2 * dx - dy);
        int col = ix;
        // For a non-negative ys, Trunc(ys + 1) equals iy + 1.
        for (int r = Trunc(ys + 1); r <= ye; ++r) {
            if (e <= 0) {
                e += straight;
            } else {
                e += diagonal;
                col += step;
                if (col < minX || r < minY || col > maxX || r > maxY)
                    return;
            }
            plot(col, r);
        }
    }
}

inline void LineNormal(Surf& s, const Fmt& f, double x1, double y1, double x2, double y2, Color col)
{
    // Lines in the normal mode always start from the fractional error.
    Walk(x1, y1, x2, y2, true, [&](int x, int y) {
        if (s.On(x, y))
            s.At(x, y) = LinePixel(f, s.At(x, y), col);
    });
}

inline void LineAdditive(Surf& s, const Fmt& f, double x1, double y1, double x2, double y2, Color col)
{
    // Additive lines use the fractional start error only on 16-bit layouts.
    Walk(x1, y1, x2, y2, f.bpp == 16, [&](int x, int y) {
        if (s.On(x, y))
            s.At(x, y) = AddPixel(f, s.At(x, y), col);
    });
}

// Mixes C into d with weight k out of 256. The 32-bit path blends the two channels at 0xFF00FF in
// one multiply and the one at 0xFF00 in another. The spread path cuts both weights to 5 bits and
// folds each part separately before adding.
inline u32 AaBlend(const Fmt& f, u32 d, u32 C, u32 k)
{
    if (f.bpp == 32)
        return (((d & 0xFF00FF) * (256 - k) + (C & 0xFF00FF) * k) >> 8 & 0xFF00FF) |
               (((d & 0xFF00) * (256 - k) + (C & 0xFF00) * k) >> 8 & 0xFF00);
    const u32 K = SpreadMask(f);
    if (K != 0)
        return (Fold(((Spread(C, K) * (k >> 3)) >> 5) & K) + Fold(((Spread(d, K) * ((256 - k) >> 3)) >> 5) & K)) &
               0xFFFF;
    u32 out = 0;
    for (int c = 0; c < 3; ++c)
        out += (((d & f.mask[c]) * (256 - k) + (C & f.mask[c]) * k) >> 8) & f.mask[c];
    return out;
}

inline void LineAntialiased(Surf& s, const Fmt& f, double x1, double y1, double x2, double y2, Color col)
{
    // C is the colour at full strength in native layout. Alpha is applied later through each
    // pixel's weight.
    u32 C = 0;
    const u32 cc[3] = {u32(col.red), u32(col.green), u32(col.blue)};
    for (int c = 0; c < 3; ++c)
        C += ((cc[c] * f.mask[c]) >> 8) & f.mask[c];
    // Weight 0-255 is scaled by alpha + 1, so weight 255 at alpha 255 stays 255. Pixels off the
    // surface are skipped.
    auto draw = [&](int x, int y, u32 weight) {
        if (s.On(x, y))
            s.At(x, y) = AaBlend(f, s.At(x, y), C, (weight * (u32(col.alpha) + 1)) >> 8);
    };
    int ixS = Trunc(x1), iyS = Trunc(y1), ixE = Trunc(x2), iyE = Trunc(y2);
    double xS = x1, yS = y1, xE = x2, yE = y2;
    // The endpoints are ordered so that y never decreases. step carries the x direction instead.
    if (iyS > iyE) {
        std::swap(ixS, ixE), std::swap(iyS, iyE), std::swap(xS, xE), std::swap(yS, yE);
    }
    int idx = ixE - ixS, idy = iyE - iyS;
    double dx = xE - xS, dy = yE - yS;
    int step = 1;
    if (idx < 0)
        step = -1, idx = -idx, dx = -dx;
    // The start coverage is the product of the start's fractional parts in 16.16. For (0.5, 0.5)
    // that is 16384, which gives a first weight of 255 - 64 = 191.
    u32 acc = u32(Trunc(std::fabs(xS - ixS) * std::fabs(yS - iyS) * 65536.0));
    const bool xMajor = idx >= idy;
    const int n = xMajor ? idx : idy;
    // inc is the minor-axis slope per major step in 16.16. It is zero when n is 0 or 1, which also
    // keeps the division away from a zero major delta.
    const u32 inc = n > 1 ? u32(Trunc(xMajor ? dy / dx * 65536.0 : dx / dy * 65536.0)) : 0;
    draw(ixS, iyS, 255 - ((acc >> 8) & 255));
    int x = ixS, y = iyS;
    // The loop draws the n - 1 pixels between the two endpoints, which are drawn outside it.
    for (int i = 0; i < n - 1; ++i) {
        acc += inc;
        // When the fraction passes 1.0, the minor coordinate steps and only the fraction is kept.
        if (acc >= 65536) {
            acc &= 0xFFFF;
            if (xMajor)
                ++y;
            else
                x += step;
        }
        if (xMajor)
            x += step;
        else
            ++y;
        // The main pixel gets 255 - fr and its neighbour below, or beside it in step's direction,
        // gets fr, so each pair's weights add to 255.
        const u32 fr = (acc >> 8) & 255;
        draw(x, y, 255 - fr);
        if (xMajor && y < s.h - 1)
            draw(x, y + 1, fr);
        if (!xMajor && x + step >= 0 && x + step < s.w)
            draw(x + step, y, fr);
    }
    // The end pixel's weight uses the fraction left after the last step.
    draw(ixE, iyE, 255 - ((acc >> 8) & 255));
}

inline void CoverageSpans(Surf& s, const Fmt& f, const std::vector<Vorn::Span>& spans, Color col,
                          const std::vector<uint8_t>& map, int mapX, int mapY, int mapW)
{
    const u32 cc[3] = {u32(col.red), u32(col.green), u32(col.blue)};
    // Each span pixel reads its coverage byte at (x - mapX, y - mapY) in a map whose rows are mapW
    // bytes wide. The span pixels must be inside both the map and the surface.
    for (const Vorn::Span& sp : spans)
        for (int i = 0; i < sp.width; ++i) {
            const int x = sp.x + i;
            const u32 cov = map[size_t(sp.y - mapY) * mapW + (x - mapX)];
            // Coverage 255 with alpha 255 gives k = 255, and coverage 0 gives 0.
            const u32 k = ((cov + 1) * u32(col.alpha)) >> 8;
            const u32 d = s.At(x, sp.y);
            u32 out = 0;
            for (int c = 0; c < 3; ++c) {
                const u32 M = f.mask[c];
                out += (((((M * cc[c]) >> 8) & M) * k + (d & M) * (256 - k)) >> 8) & M;
            }
            s.At(x, sp.y) = out;
        }
}

// ---------------------------------------------------------------- sources

// Native pixels of an ARGB colour for a layout: each channel times
// (alpha + 1) >> 8, cut to its bits, moved under its mask; alpha on top.
inline u32 Native(const Fmt& f, u32 p)
{
    const u32 a = p >> 24;
    u32 out = p & 0xFF000000u;
    for (int c = 0; c < 3; ++c)
        out |= ((((Ch(p, c) * (a + 1)) >> 8) >> (8 - f.Bits(c))) << f.Shift(c)) & f.mask[c];
    return out;
}

// Run bytes: pixels left in the run of one class, capped at 255.
template <class ClassOf>
std::vector<uint8_t> Runs(int w, int h, ClassOf cls)
{
    std::vector<uint8_t> out(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Runs never cross a row. A row of classes 1,1,1,2 gives bytes 3,2,1,1.
            int n = 1;
            while (x + n < w && cls(x + n, y) == cls(x, y))
                ++n;
            out[size_t(y) * w + x] = uint8_t(std::min(n, 255));
        }
    return out;
}

// A source picture in every form the routines read.
struct Src {
    int w = 0, h = 0;
    std::vector<u32> argb;        // 32-bit pixels
    std::vector<u32> table;       // palette form: colours
    std::vector<uint8_t> index;   // palette form: indices
    // Derive fills this with one entry per palette colour in palette form, and one per pixel
    // otherwise.
    std::vector<u32> native;      // per pixel (or per palette entry)
    // Derive builds alphaRuns from alpha classes (0, 255, anything else) and addRuns from whether
    // a native pixel's RGB bits are all zero.
    std::vector<uint8_t> alphaRuns, addRuns;
    bool palette = false;
    u32 Argb(int x, int y) const { return palette ? table[index[size_t(y) * w + x]] : argb[size_t(y) * w + x]; }
    u32 Nat(int x, int y) const { return palette ? native[index[size_t(y) * w + x]] : native[size_t(y) * w + x]; }
    // True when any pixel has alpha 0. The whole picture is scanned on every call.
    bool Transparent() const
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((Argb(x, y) >> 24) == 0)
                    return true;
        return false;
    }
};

inline void Derive(Src& s, const Fmt& f)
{
    // Native pixels are built first because the addRuns classes read them through Nat.
    if (s.palette) {
        s.native.clear();
        for (u32 c : s.table)
            s.native.push_back(Native(f, c));
    } else {
        s.native.clear();
        for (u32 c : s.argb)
            s.native.push_back(Native(f, c));
    }
    auto alphaClass = [&](int x, int y) {
        const u32 a = s.Argb(x, y) >> 24;
        return a == 0 ? 0 : a == 255 ? 1 : 2;
    };
    s.alphaRuns = Runs(s.w, s.h, alphaClass);
    s.addRuns = Runs(s.w, s.h, [&](int x, int y) { return (s.Nat(x, y) & 0xFFFFFF) == 0 ? 0 : 1; });
}

// ---------------------------------------------------------------- blits

inline u32 DirectPixel(const Fmt& f, u32 d, u32 s)
{
    const u32 a = s >> 24;
    // Fast path for RGB-ordered 565 and 555. t holds the source channels cut to their bits in the
    // spread positions, and the top 5 alpha bits (0 to 31) blend u toward t. A difference t - u
    // may wrap below zero, and the final & K keeps only the channel fields.
    if (f.bpp == 16 && f.RgbOrder() && (f.mask[1] == 0x7E0 || f.mask[1] == 0x3E0)) {
        const bool six = f.mask[1] == 0x7E0;
        const u32 K = six ? 0x07E0F81Fu : 0x03E07C1Fu;
        const u32 t = six ? ((s & 0xFC00) << 11) + ((s >> 3) & 0x1F) + ((s >> 8) & 0xF800)
                          : ((s >> 3) & 0x1F) + ((s >> 9) & 0x7C00) + ((s & 0xF800) << 10);
        const u32 u = Spread(d, K);
        return Fold((u + (((t - u) * (s >> 27)) >> 5)) & K);
    }
    // The same two-lane form is used at full 8-bit alpha on 32-bit RGB order.
    if (f.bpp == 32 && f.RgbOrder())
        return (((((s & 0xFF00FF) - (d & 0xFF00FF)) * a >> 8) + (d & 0xFF00FF)) & 0xFF00FF) |
               (((((s & 0xFF00) - (d & 0xFF00)) * a >> 8) + (d & 0xFF00)) & 0xFF00);
    // Other layouts blend each channel with half-mask rounding. On 16-bit layouts the source is
    // scaled by alpha and the mask together, while on 32-bit layouts the scaled channel is
    // multiplied by the mask afterward.
    u32 out = 0;
    for (int c = 0; c < 3; ++c) {
        const u32 M = f.mask[c];
        if (f.bpp == 16)
            out += (((d & M) * (256 - a) + ((Ch(s, c) * a * M) >> 8) + (M >> 1)) >> 8) & M;
        else
            out += (((d & M) * (256 - a) + ((Ch(s, c) * a) >> 8) * M + (M >> 1)) >> 8) & M;
    }
    return out;
}

// Copies rectangle r of the source to (x, y), blended by the source's own non-premultiplied alpha.
// There is no clipping, so both rectangles must be in bounds.
inline void BlitDirect(Surf& d, const Fmt& f, const Src& s, int x, int y, const Vorn::Rect& r)
{
    for (int j = 0; j < r.height; ++j)
        for (int i = 0; i < r.width; ++i)
            d.At(x + i, y + j) = f.Word(DirectPixel(f, d.At(x + i, y + j), s.Argb(r.x + i, r.y + j)));
}

inline void BlitCopy(Surf& d, const Fmt& f, const Src& s, int x, int y, const Vorn::Rect& r)
{
    // If any pixel has alpha 0, native pixels with alpha 0 are left out. Otherwise every pixel is
    // overwritten, and the alpha byte is stored too on 32-bit layouts.
    const bool keyed = s.Transparent();
    for (int j = 0; j < r.height; ++j)
        for (int i = 0; i < r.width; ++i) {
            const u32 n = s.Nat(r.x + i, r.y + j);
            if (!keyed || (n >> 24) != 0)
                d.At(x + i, y + j) = f.Word(n);
        }
}

// Each channel becomes (d * inv + s * k[c]) >> 8, taken in place under its mask without shifting
// to bit 0.
inline u32 Scaled(const Fmt& f, u32 d, u32 s, u32 inv, const u32 k[3])
{
    u32 out = 0;
    for (int c = 0; c < 3; ++c)
        out += (((d & f.mask[c]) * inv + (s & f.mask[c]) * k[c]) >> 8) & f.mask[c];
    return out;
}

// The run path: untinted, or tinted with the multipliers of the colour.
inline void BlitRuns(Surf& d, const Fmt& f, const Src& s, int x, int y, const Vorn::Rect& r, Color col, bool mirror)
{
    const bool white = col == Color::White;
    // Each multiplier is the colour channel times alpha / 255, so red 255 at alpha 128 gives 128.
    const u32 k[3] = {u32(col.red) * u32(col.alpha) / 255, u32(col.green) * u32(col.alpha) / 255,
                      u32(col.blue) * u32(col.alpha) / 255};
    // When all three multipliers match, one factor m serves every channel and enables the spread
    // and two-lane paths.
    const bool grey = k[0] == k[1] && k[1] == k[2];
    const u32 m = k[0], ca = u32(col.alpha), K = SpreadMask(f);
    for (int j = 0; j < r.height; ++j) {
        int i = 0;
        while (i < r.width) {
            const int sx = r.x + i, sy = r.y + j;
            const u32 first = s.Nat(sx, sy);
            // A run spans the pixels that share an alpha class, starting at its first pixel and
            // cut at the rectangle's right edge. A run whose first pixel has alpha 0 is all alpha
            // 0 and is skipped.
            const int n = std::min<int>(s.alphaRuns[size_t(sy) * s.w + sx], r.width - i);
            const u32 fa = first >> 24;
            for (int q = 0; q < n && fa != 0; ++q) {
                const u32 sp = s.Nat(sx + q, sy);
                // Mirroring writes the rectangle's columns from right to left.
                const int dx = mirror ? x + r.width - 1 - (i + q) : x + i + q;
                u32& dp = d.At(dx, y + j);
                const u32 dv = dp;
                u32 out;
                if (white) {
                    if (fa == 255) {
                        out = sp;
                    } else {
                        // Native pixels are already premultiplied, so only the destination is
                        // scaled, by 256 minus the pixel's alpha.
                        const u32 inv = 256 - (sp >> 24);
                        if (f.bpp == 16 && K != 0) {
                            out = Fold(((Spread(dv, K) * (inv >> 3)) >> 5) & K) + sp;
                        } else if (f.bpp == 16) {
                            out = sp;
                            for (int c = 0; c < 3; ++c)
                                out += (((dv & f.mask[c]) * inv) >> 8) & f.mask[c];
                        } else {
                            out = sp + ((((dv & 0xFF00FF) * inv) >> 8) & 0xFF00FF) + ((((dv & 0xFF00) * inv) >> 8) & 0xFF00);
                        }
                    }
                } else if (fa == 255 && ca == 255) {
                    // An opaque pixel under an opaque colour ignores the destination.
                    if (grey && f.bpp == 16 && K != 0)
                        out = Fold(((Spread(sp & 0xFFFF, K) * (m >> 3)) >> 5) & K);
                    else if (grey && f.bpp == 32)
                        out = (((sp & 0xFF00FF) * m >> 8) & 0xFF00FF) + (((sp & 0xFF00) * m >> 8) & 0xFF00);
                    else
                        out = Scaled(f, 0, sp, 0, k);
                } else {
                    // The effective alpha is the pixel's alpha times the colour's alpha / 255, so
                    // 255 and 128 give 128 and inv 128.
                    const u32 e = (sp >> 24) * ca / 255, inv = 256 - e;
                    if (grey && f.bpp == 16 && K != 0)
                        out = Fold(((Spread(sp & 0xFFFF, K) * (m >> 3) + Spread(dv, K) * (inv >> 3)) >> 5) & K);
                    else if (grey && f.bpp == 32)
                        out = ((((dv & 0xFF00FF) * inv + (sp & 0xFF00FF) * m) >> 8) & 0xFF00FF) +
                              ((((dv & 0xFF00) * inv + (sp & 0xFF00) * m) >> 8) & 0xFF00);
                    else
                        out = Scaled(f, dv, sp, inv, k);
                }
                dp = f.Word(out);
            }
            i += n;
        }
    }
}

inline void BlitAdditive(Surf& d, const Fmt& f, const Src& s, int x, int y, const Vorn::Rect& r, Color col,
                         bool mirror)
{
    const bool white = col == Color::White;
    const u32 k[3] = {u32(col.red) * u32(col.alpha) / 255, u32(col.green) * u32(col.alpha) / 255,
                      u32(col.blue) * u32(col.alpha) / 255};
    for (int j = 0; j < r.height; ++j) {
        int i = 0;
        while (i < r.width) {
            const int sx = r.x + i, sy = r.y + j;
            // Runs come from addRuns. A run whose first native pixel has zero RGB bits is all zero
            // and is skipped.
            const int n = std::min<int>(s.addRuns[size_t(sy) * s.w + sx], r.width - i);
            if ((s.Nat(sx, sy) & 0xFFFFFF) != 0)
                for (int q = 0; q < n; ++q) {
                    const u32 sp = s.Nat(sx + q, sy);
                    const int dx = mirror ? x + r.width - 1 - (i + q) : x + i + q;
                    const u32 dv = d.At(dx, y + j);
                    u32 out = 0;
                    for (int c = 0; c < 3; ++c) {
                        const u32 M = f.mask[c];
                        const int sh = f.Shift(c);
                        // Untinted sums add the destination and source channels. Tinted sums first
                        // scale the source channel by k / 256, and Clamp saturates, so Rgb565 reds
                        // of 20 and 20 give 31.
                        const u32 sum = white ? ((dv & M) + (sp & M)) >> sh : ((((sp & M) >> sh) * k[c]) >> 8) + ((dv & M) >> sh);
                        out += Clamp(f, c, sum) << sh;
                    }
                    d.At(dx, y + j) = f.Word(out);
                }
            i += n;
        }
    }
}

// ---------------------------------------------------------------- stretch and rotation

inline void StretchNearest(Surf& d, const Fmt& f, const Src& s, const Vorn::Rect& dr, const Vorn::DoubleRect& sr,
                           Color col, bool additive, bool mirror)
{
    const bool white = col == Color::White;
    const u32 k[3] = {u32(col.red) * u32(col.alpha) / 255, u32(col.green) * u32(col.alpha) / 255,
                      u32(col.blue) * u32(col.alpha) / 255};
    // Source coordinates step in 16.16. A 10-wide source stretched to 20 columns gives du = 32768,
    // so each source column is used twice.
    const long long u0 = (long long)(sr.x * 65536), du = (long long)(sr.width * 65536 / dr.width);
    long long v = (long long)(sr.y * 65536);
    const long long dv = (long long)(sr.height * 65536 / dr.height);
    for (int j = 0; j < dr.height; ++j, v += dv) {
        long long u = u0;
        for (int i = 0; i < dr.width; ++i, u += du) {
            // Nearest sampling truncates u and v, so they must stay inside the source.
            const u32 sp = s.Nat(int(u >> 16), int(v >> 16));
            const int x = mirror ? dr.x + dr.width - 1 - i : dr.x + i;
            u32& dp = d.At(x, dr.y + j);
            const u32 dd = dp;
            u32 out = 0;
            if (!additive && white) {
                const u32 a = sp >> 24;
                // Alpha 0 leaves the destination untouched through continue.
                if (a == 0)
                    continue;
                out = sp;
                for (int c = 0; c < 3; ++c)
                    out += (((dd & f.mask[c]) * (256 - a)) >> 8) & f.mask[c];
            } else if (!additive) {
                const u32 a = (sp >> 24) * u32(col.alpha) / 255;
                if (a == 0)
                    continue;
                out = Scaled(f, dd, sp, 256 - a, k);
            } else {
                // The additive mode skips a source pixel only when its whole native value, alpha
                // included, is zero.
                if (sp == 0)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    const u32 M = f.mask[c];
                    const int sh = f.Shift(c);
                    const u32 sum = white ? ((dd & M) + (sp & M)) >> sh : ((dd & M) >> sh) + ((sp & M) >> sh) * k[c] / 256;
                    out += Clamp(f, c, sum) << sh;
                }
            }
            dp = f.Word(out);
        }
    }
}

inline void Rotate(Surf& d, const Fmt& f, const Src& s, const Vorn::Rect& sr, float x, float y, double angle,
                   float cx, float cy, const Vorn::DoubleRect& b, Color col, bool additive)
{
    const bool white = col == Color::White;
    // Rows and columns are scanned over the bounding box b, truncated to integers.
    const int bx = int(b.x), by = int(b.y), bw = int(b.width), bh = int(b.height);
    const long long cs = (long long)(std::cos(angle) * 65536), sn = (long long)(std::sin(angle) * 65536);
    const u32 k[3] = {u32(col.red) * u32(col.alpha) / 255, u32(col.green) * u32(col.alpha) / 255,
                      u32(col.blue) * u32(col.alpha) / 255};
    const u32 cc[3] = {u32(col.red), u32(col.green), u32(col.blue)};
    const int W = sr.width, H = sr.height;
    for (int r = 0; r < bh; ++r) {
        const float dxf = float(bx) - cx - x;
        const float dyf = float(by + r) - cy - y;
        // The source position of the row's first column in 16.16. The offset from the centre,
        // measured from the sprite origin (x, y), is turned by the angle and the centre is added
        // back. Each column then adds cs to u and sn to v.
        long long u = (long long)((dxf * std::cos(angle) - dyf * std::sin(angle) + cx) * 65536);
        long long v = (long long)((dyf * std::cos(angle) + dxf * std::sin(angle) + cy) * 65536);
        // i0 and i1 bound the columns whose 2x2 sample lies inside the source. The axis lambda
        // narrows them along one axis and returns false when none remain.
        long long i0 = 0, i1 = bw - 1;
        auto axis = [&](long long p, long long st, int size, bool first) {
            const long long S = (long long)size << 16;
            if (st <= -1) {
                if (p < 0)
                    return false;
                const long long t = (S - p - 0x27FFF) / st;
                if (t >= 0)
                    i0 = first ? t : std::max(i0, t);
                i1 = std::min(i1, first ? (0x7FFF - p) / st : -(p / st));
            } else if (st >= 1) {
                if ((p >> 16) >= size - 1)
                    return false;
                const long long t = (0x10000 - p) / st;
                if (t > 0)
                    i0 = first ? t : std::max(i0, t);
                i1 = std::min(i1, (S - p - 0x17FFF) / st);
            } else if (p < 0 || p >= S - 0x10000) {
                return false;
            }
            return true;
        };
        // The first call, for u, may set i0 outright, and the second call, for v, only raises it.
        if (!axis(u, cs, W, true) || !axis(v, sn, H, false) || i0 > i1)
            continue;
        u += i0 * cs;
        v += i0 * sn;
        for (long long i = i0; i <= i1; ++i, u += cs, v += sn) {
            const int tx = sr.x + int(u >> 16), ty = sr.y + int(v >> 16);
            const u32 p[4] = {s.Argb(tx, ty), s.Argb(tx + 1, ty), s.Argb(tx, ty + 1), s.Argb(tx + 1, ty + 1)};
            // Fractions are forced odd, between 1 and 0xFFFF. Each weight is the product of two
            // fractions times that neighbour's alpha. At the centre of four opaque pixels each
            // weight is 63 and A is 252.
            const u32 fu = (u32(u) & 0xFFFE) + 1, fv = (u32(v) & 0xFFFE) + 1;
            u32 w[4] = {((((0x10000 - fu) * (0x10000 - fv)) >> 16) * (p[0] >> 24)) >> 16,
                        (((fu * (0x10000 - fv)) >> 16) * (p[1] >> 24)) >> 16,
                        ((((0x10000 - fu) * fv) >> 16) * (p[2] >> 24)) >> 16,
                        (((fu * fv) >> 16) * (p[3] >> 24)) >> 16};
            // Tinted normal drawing also scales every weight by the colour's alpha.
            if (!white && !additive)
                for (u32& q : w)
                    q = (q * u32(col.alpha)) >> 8;
            // A is the total coverage, and each S[c] is a weighted channel sum of up to about 16
            // bits.
            const u32 A = w[0] + w[1] + w[2] + w[3];
            u32 S[3];
            for (int c = 0; c < 3; ++c)
                S[c] = w[0] * Ch(p[0], c) + w[1] * Ch(p[1], c) + w[2] * Ch(p[2], c) + w[3] * Ch(p[3], c);
            u32& dp = d.At(bx + int(i), by + r);
            const u32 dd = dp;
            u32 out = 0;
            // Additive: each weighted sum is cut to the channel's bits, scaled by its multiplier,
            // added to the destination channel and clamped.
            if (additive) {
                for (int c = 0; c < 3; ++c) {
                    const int sh = f.Shift(c);
                    out += Clamp(f, c, (((S[c] >> (16 - f.Bits(c))) * k[c]) >> 8) + ((dd & f.mask[c]) >> sh)) << sh;
                }
            } else if (!white) {
                // Tinted: each sum is scaled by colour channel + 1 and cut to the channel's bits,
                // and the destination keeps 256 - A of itself.
                for (int c = 0; c < 3; ++c)
                    out += ((((S[c] >> 8) * (cc[c] + 1)) >> (16 - f.Bits(c))) << f.Shift(c)) +
                           ((((dd & f.mask[c]) * (256 - A)) >> 8) & f.mask[c]);
            } else if (f.bpp == 16 && f.RgbOrder() && (f.mask[1] == 0x7E0 || f.mask[1] == 0x3E0)) {
                const bool six = f.mask[1] == 0x7E0;
                const u32 K = six ? 0x07E0F81Fu : 0x03E07C1Fu;
                u32 e = Spread(dd, K);
                e = ((e * ((256 - A) >> 3)) >> 5) & K;
                e += six ? (((S[0] >> 8) >> 3) << 11) + (((S[1] >> 8) >> 2) << 21) + ((S[2] >> 8) >> 3)
                         : (((S[0] >> 8) >> 3) << 10) + (((S[1] >> 8) >> 3) << 21) + ((S[2] >> 8) >> 3);
                out = Fold(e);
            } else if (f.bpp == 32 && f.RgbOrder()) {
                for (int c = 0; c < 3; ++c)
                    out += ((S[c] + Ch(dd, c) * (256 - A)) >> 8) << (16 - 8 * c);
            } else {
                for (int c = 0; c < 3; ++c)
                    out += ((S[c] >> (16 - f.Bits(c))) << f.Shift(c)) + ((((dd & f.mask[c]) * (256 - A)) >> 8) & f.mask[c]);
            }
            dp = f.Word(out);
        }
    }
}

}  // namespace SurfaceRef
