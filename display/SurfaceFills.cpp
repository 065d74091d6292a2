// Rectangle fills, lines, the antialiased line and coverage spans drawn
// straight into a locked surface. Each routine computes its colour in the
// surface's format once and then walks rows a pitch apart.
#include <climits>
#include <cmath>
#include <cstdint>

#include "display/SurfaceKernels.h"
#include "display/SurfaceLayouts.h"

namespace Vorn {

namespace {

using namespace SurfacePixels;

// (int) of a double as the processor's truncating conversion gives it:
// values outside the int range, and NaN, give INT_MIN.
inline int TruncToInt(double v)
{
    // The range test is negated so NaN, which fails every comparison, also takes this branch; the
    // bounds sit one past the int range because truncation toward zero keeps, say, 2147483647.9 at
    // 2147483647.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return INT_MIN;
    return static_cast<int>(v);
}

inline bool OnTarget(const SurfaceTarget& t, int x, int y)
{
    // Casting to unsigned turns a negative coordinate into a huge value, so one comparison per
    // axis rejects both sides; x = -1 becomes 4294967295 and fails.
    return static_cast<unsigned>(x) < static_cast<unsigned>(t.width) &&
           static_cast<unsigned>(y) < static_cast<unsigned>(t.height);
}

inline u32 C8(int v)
{
    return static_cast<u32>(v);
}

// ---------------------------------------------------------------- pixel rules

// The normal fill's constant and blend.
template <class L>
struct NormalFillOp {
    const L& l;
    u32 p = 0;      // the constant, or the colour term
    u32 inv = 0;    // 256 - alpha
    // When alpha is 255, p is the whole output pixel and Blend is never called.
    bool opaque;

    NormalFillOp(const L& layout, const Color& color) : l(layout), opaque(color.alpha == 255)
    {
        const u32 c[3] = {C8(color.red), C8(color.green), C8(color.blue)};
        const u32 a = C8(color.alpha);
        inv = 256u - a;
        if constexpr (L::kBpp == 16) {
            // Opaque 16-bit channels scale by c + 1: red mask 0xF800 with c = 255 gives 0xF800 *
            // 256 >> 8 = 0xF800, and c = 0 gives 0xF8, which the mask clears. Translucent channels
            // first premultiply c by alpha with rounding.
            if (opaque)
                p = Sum3([&](int i) { return ((l.Mask(i) * (c[i] + 1u)) >> 8) & l.Mask(i); });
            else
                p = Sum3([&](int i) { return ((l.Mask(i) * (((c[i] * a + 128u) >> 8) + 1u)) >> 8) & l.Mask(i); }) &
                    0xFFFFu;
        } else {
            // The 32-bit constants differ from the 16-bit ones: no + 1 on the opaque path and a
            // rounding bias of 127 on the translucent one.
            if (opaque)
                p = Sum3([&](int i) { return ((l.Mask(i) * c[i]) >> 8) & l.Mask(i); });
            else
                p = Sum3([&](int i) { return ((l.Mask(i) * (((c[i] * a + 127u) >> 8) + 1u)) >> 8) & l.Mask(i); });
        }
    }
    VORN_SURFACE_INLINE u32 Blend(u32 d) const
    {
        // Each channel of d is scaled by inv / 256 and masked to its own bits, so no term carries
        // into its neighbour before p is added; the 16-bit rule biases each product up by the
        // channel mask before the shift.
        if constexpr (L::kBpp == 16)
            return p + Sum3([&](int i) { return (((d & l.Mask(i)) * inv + l.Mask(i)) >> 8) & l.Mask(i); });
        else
            return p + Sum3([&](int i) { return (((d & l.Mask(i)) * inv) >> 8) & l.Mask(i); });
    }
};

// The additive fill's pixel rule, also the additive line's.
template <class L>
struct AdditiveOp {
    const L& l;
    u32 add[3];

    AdditiveOp(const L& layout, const Color& color) : l(layout)
    {
        const u32 c[3] = {C8(color.red), C8(color.green), C8(color.blue)};
        const u32 a = C8(color.alpha);
        for (int i = 0; i < 3; ++i) {
            // The premultiplied channel is reduced to the layout's width: with a 5-bit channel, c
            // = 200 and alpha 128 give 200 * 128 / 255 = 100, then 100 >> 3 = 12.
            add[i] = Shr((c[i] * a) / 255u, 8 - l.Bits(i));
            if constexpr (L::kBpp == 16)
                add[i] &= 0xFFFFu;
        }
    }
    VORN_SURFACE_INLINE u32 Apply(u32 d) const
    {
        return Sum3([&](int i) {
            // Each channel is unpacked to its low bits, has add[i] added and goes through l.Clamp
            // before it is shifted back into place.
            const u32 v = Shl(l.Clamp(i, Shr(d & l.Mask(i), l.Shift(i)) + add[i]), l.Shift(i));
            return L::kBpp == 16 ? v & 0xFFFFu : v;
        });
    }
};

// The normal line's constant and blend (half the mask rounds).
template <class L>
struct NormalLineOp {
    const L& l;
    u32 p = 0;
    u32 inv = 0;
    bool opaque;

    NormalLineOp(const L& layout, const Color& color) : l(layout), opaque(color.alpha == 255)
    {
        const u32 c[3] = {C8(color.red), C8(color.green), C8(color.blue)};
        const u32 a = C8(color.alpha);
        inv = 256u - a;
        if (opaque) {
            // Lines round with half the mask, where fills use c + 1, so a line's colour can differ
            // from a fill's colour by one step.
            p = Sum3([&](int i) { return ((c[i] * l.Mask(i) + (l.Mask(i) >> 1)) >> 8) & l.Mask(i); });
        } else {
            p = Sum3([&](int i) {
                return ((((c[i] * a + 128u) >> 8) * l.Mask(i) + (l.Mask(i) >> 1)) >> 8) & l.Mask(i);
            });
            if constexpr (L::kBpp == 16)
                p &= 0xFFFFu;
        }
    }
    VORN_SURFACE_INLINE u32 Apply(u32 d) const
    {
        // An opaque line pixel ignores the destination entirely.
        if (opaque)
            return p;
        return p + Sum3([&](int i) { return (((d & l.Mask(i)) * inv + (l.Mask(i) >> 1)) >> 8) & l.Mask(i); });
    }
};

// ---------------------------------------------------------------- fills

template <class L>
void FillNormal(const SurfaceTarget& t, const Rect& rect, const Color& color)
{
    const L l(t.format);
    // The rectangle is intersected with the target's bounds first, so the loops index only the
    // intersection.
    const Rect r = Rect::Intersection(rect, Rect(0, 0, t.width, t.height));
    const NormalFillOp<L> op(l, color);
    constexpr int B = L::kBpp;
    for (int y = r.y; y < r.y + r.height; ++y) {
        std::uint8_t* row = Row(t, y);
        // The opaque test is per row, but the opaque path stores the constant without reading the
        // destination.
        if (op.opaque) {
            for (int x = r.x; x < r.x + r.width; ++x)
                Store<B>(row, x, op.p);
        } else {
            for (int x = r.x; x < r.x + r.width; ++x)
                Store<B>(row, x, op.Blend(Load<B>(row, x)));
        }
    }
}

template <class L>
void FillAdditive(const SurfaceTarget& t, const Rect& rect, const Color& color)
{
    const L l(t.format);
    const Rect r = Rect::Intersection(rect, Rect(0, 0, t.width, t.height));
    const AdditiveOp<L> op(l, color);
    constexpr int B = L::kBpp;
    for (int y = r.y; y < r.y + r.height; ++y) {
        std::uint8_t* row = Row(t, y);
        for (int x = r.x; x < r.x + r.width; ++x)
            Store<B>(row, x, op.Apply(Load<B>(row, x)));
    }
}

// ---------------------------------------------------------------- lines

// The error-term walk over double end points. Plot(x, y) draws one pixel;
// Fraction seeds the error with the start's fraction of its minor axis.
template <bool Fraction, class Plot>
void WalkLine(const SurfaceTarget& t, double x1, double y1, double x2, double y2, Plot plot)
{
    // Non-finite end points draw nothing, rather than walking from the INT_MIN that TruncToInt
    // would give.
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return;
    // The end points' bounding box stops a diagonal step that truncation has pushed outside the
    // segment.
    const double minX = std::fmin(x1, x2), maxX = std::fmax(x1, x2);
    const double minY = std::fmin(y1, y2), maxY = std::fmax(y1, y2);
    double dx = x2 - x1, dy = y2 - y1;
    // Ties go to the y-major branch: dx = dy = 3 walks rows.
    if (std::fabs(dx) > std::fabs(dy)) {
        double xs = x1, ys = y1, xe = x2;
        // The walk always runs left to right, so the end points swap and dy flips sign with them.
        if (dx < 0) {
            xs = x2;
            ys = y2;
            xe = x1;
            dx = -dx;
            dy = -dy;
        }
        int rowStep = 1;
        if (dy < 0) {
            rowStep = -1;
            dy = -dy;
        }
        const int ix = TruncToInt(xs), iy = TruncToInt(ys);
        plot(ix, iy);
        // The error terms of the classic integer walk. From (0,0) to (4,2): straight = 4, diagonal
        // = -4, e = 0, so the columns 1 to 4 land on rows 0, 1, 1, 2.
        const int straight = TruncToInt(2 * dy);
        const int diagonal = TruncToInt(2 * (dy - dx));
        int e = Fraction ? TruncToInt((ys - iy) * straight + TruncToInt(2 * dy - dx)) : TruncToInt(2 * dy - dx);
        int row = iy;
        // Columns past the target's right edge draw nothing more.
        for (long long c = static_cast<long long>(ix) + 1; c <= xe && c <= t.width; ++c) {
            if (e <= 0) {
                e += straight;
            } else {
                e += diagonal;
                row += rowStep;
                // A row step that leaves the bounding box ends the line.
                if (c < minX || row < minY || c > maxX || row > maxY)
                    return;
            }
            plot(static_cast<int>(c), row);
        }
    } else {
        double xs = x1, ys = y1, ye = y2;
        if (dy < 0) {
            xs = x2;
            ys = y2;
            ye = y1;
            dx = -dx;
            dy = -dy;
        }
        int colStep = 1;
        if (dx < 0) {
            colStep = -1;
            dx = -dx;
        }
        const int ix = TruncToInt(xs), iy = TruncToInt(ys);
        plot(ix, iy);
        const int straight = TruncToInt(2 * dx);
        const int diagonal = TruncToInt(2 * (dx - dy));
        int e = Fraction ? TruncToInt((xs - ix) * straight + TruncToInt(2 * dx - dy)) : TruncToInt(2 * dx - dy);
        int col = ix;
        // The first row is the truncation of ys + 1, which equals iy + 1 only for non-negative ys.
        for (long long s = TruncToInt(ys + 1); s <= ye && s <= t.height; ++s) {
            if (e <= 0) {
                e += straight;
            } else {
                e += diagonal;
                col += colStep;
                if (col < minX || s < minY || col > maxX || s > maxY)
                    return;
            }
            plot(col, static_cast<int>(s));
        }
    }
}

template <class L>
void LineNormal(const SurfaceTarget& t, double x1, double y1, double x2, double y2, const Color& color)
{
    const L l(t.format);
    const NormalLineOp<L> op(l, color);
    constexpr int B = L::kBpp;
    // Normal lines seed the error with the start's fraction on both depths.
    WalkLine<true>(t, x1, y1, x2, y2, [&](int x, int y) {
        if (!OnTarget(t, x, y))
            return;
        std::uint8_t* row = Row(t, y);
        Store<B>(row, x, op.Apply(Load<B>(row, x)));
    });
}

template <class L>
void LineAdditive(const SurfaceTarget& t, double x1, double y1, double x2, double y2, const Color& color)
{
    const L l(t.format);
    const AdditiveOp<L> op(l, color);
    constexpr int B = L::kBpp;
    auto plot = [&](int x, int y) {
        if (!OnTarget(t, x, y))
            return;
        std::uint8_t* row = Row(t, y);
        Store<B>(row, x, op.Apply(Load<B>(row, x)));
    };
    // The 32-bit additive walk seeds its error without the start's fraction.
    if constexpr (B == 16)
        WalkLine<true>(t, x1, y1, x2, y2, plot);
    else
        WalkLine<false>(t, x1, y1, x2, y2, plot);
}

// The antialiased line's blend of colour c (surface format) with weight k.
template <class L>
VORN_SURFACE_INLINE u32 CoverageBlend(const L& l, u32 d, u32 c, u32 k)
{
    if constexpr (L::kBpp == 32) {
        // Red and blue share one multiply: each 8-bit product with weights summing to 256 stays
        // below 2^16, so blue never reaches red's bits at 16. This rule assumes 8-bit channels at
        // bits 0, 8 and 16 whatever the layout's masks say.
        const u32 rb = ((d & 0xFF00FFu) * (256u - k) + (c & 0xFF00FFu) * k) >> 8 & 0xFF00FFu;
        const u32 g = ((d & 0xFF00u) * (256u - k) + (c & 0xFF00u) * k) >> 8 & 0xFF00u;
        return rb | g;
    } else {
        const u32 K = SpreadMaskOf(l);
        // A nonzero spread mask weights both pixels with k cut to 5 bits (k >> 3, 0 to 32) and
        // divides by 32; otherwise each channel is blended at full precision.
        if (K != 0)
            return (Fold(((Spread(c, K) * (k >> 3)) >> 5) & K) + Fold(((Spread(d, K) * ((256u - k) >> 3)) >> 5) & K)) &
                   0xFFFFu;
        return Sum3([&](int i) {
            return (((d & l.Mask(i)) * (256u - k) + (c & l.Mask(i)) * k) >> 8) & l.Mask(i);
        });
    }
}

template <class L>
void LineAntialiased(const SurfaceTarget& t, double x1, double y1, double x2, double y2, const Color& color)
{
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return;
    const L l(t.format);
    constexpr int B = L::kBpp;
    const u32 cc[3] = {C8(color.red), C8(color.green), C8(color.blue)};
    // The colour is packed without alpha; alpha enters through the per-pixel weight instead.
    const u32 C = Sum3([&](int i) { return ((cc[i] * l.Mask(i)) >> 8) & l.Mask(i); });
    // Adding 1 lets full weight at full alpha stay full: 255 * 256 >> 8 = 255, while weight 128 at
    // alpha 127 gives 128 * 128 >> 8 = 64.
    const u32 a1 = C8(color.alpha) + 1u;
    auto draw = [&](int x, int y, u32 weight) {
        if (!OnTarget(t, x, y))
            return;
        std::uint8_t* row = Row(t, y);
        Store<B>(row, x, CoverageBlend(l, Load<B>(row, x), C, (weight * a1) >> 8));
    };

    int ixS = TruncToInt(x1), iyS = TruncToInt(y1), ixE = TruncToInt(x2), iyE = TruncToInt(y2);
    double xS = x1, yS = y1, xE = x2, yE = y2;
    // The end points are ordered by truncated row, so the walk always runs down the surface.
    if (iyS > iyE) {
        std::swap(ixS, ixE);
        std::swap(iyS, iyE);
        std::swap(xS, xE);
        std::swap(yS, yE);
    }
    // The differences are taken in long long because the truncated ends can be as far apart as
    // INT_MIN and INT_MAX.
    long long idx = static_cast<long long>(ixE) - ixS;
    const long long idy = static_cast<long long>(iyE) - iyS;
    double dx = xE - xS;
    const double dy = yE - yS;
    int colStep = 1;
    if (idx < 0) {
        colStep = -1;
        idx = -idx;
        dx = -dx;
    }
    // acc is a 16.16 fraction seeded from the product of the start's fractional parts.
    u32 acc = static_cast<u32>(TruncToInt(std::fabs(xS - ixS) * std::fabs(yS - iyS) * 65536.0));
    // Ties go to the x-major branch, unlike WalkLine.
    const bool xMajor = idx >= idy;
    const long long n = xMajor ? idx : idy;
    // The increment only matters with inner steps; a zero-length axis has none.
    u32 inc = 0;
    if (n > 1)
        inc = static_cast<u32>(TruncToInt(xMajor ? dy / dx * 65536.0 : dx / dy * 65536.0));

    // Both end points get 255 minus the fraction's top byte; the inner pixels are drawn in pairs.
    draw(ixS, iyS, 255u - ((acc >> 8) & 255u));
    int col = ixS, row = iyS;
    // Inner steps past the target can draw nothing more.
    const long long limit = static_cast<long long>(t.width) + t.height + 2;
    // Only the n - 1 inner pixels are walked; the end pixel is drawn after the loop.
    for (long long i = 1; i < n && i < limit; ++i) {
        acc += inc;
        // A carry wraps acc back into the fraction and moves the minor axis by one.
        if (acc >= 65536u) {
            acc &= 0xFFFFu;
            if (xMajor)
                ++row;
            else
                col += colStep;
        }
        if (xMajor)
            col += colStep;
        else
            ++row;
        // The fraction's top byte splits the coverage: acc = 0x4000 gives f = 64, so the main
        // pixel gets 191 and its neighbour 64.
        const u32 f = (acc >> 8) & 255u;
        draw(col, row, 255u - f);
        if (xMajor) {
            // The neighbour below is skipped on the last row.
            if (row < t.height - 1)
                draw(col, row + 1, f);
        } else {
            const int next = col + colStep;
            if (next >= 0 && next < t.width)
                draw(next, row, f);
        }
    }
    // The end pixel's weight comes from the acc left by the last inner step.
    draw(ixE, iyE, 255u - ((acc >> 8) & 255u));
}

// ---------------------------------------------------------------- coverage spans

template <class L>
void CoverageSpans(const SurfaceTarget& t, const Span* spans, int count, const Color& color,
                   const std::uint8_t* coverage, int mapX, int mapY, int mapWidth, int mapHeight)
{
    const L l(t.format);
    constexpr int B = L::kBpp;
    const u32 cc[3] = {C8(color.red), C8(color.green), C8(color.blue)};
    u32 C[3];
    for (int i = 0; i < 3; ++i)
        C[i] = ((l.Mask(i) * cc[i]) >> 8) & l.Mask(i);
    const u32 a = C8(color.alpha);
    for (int s = 0; s < count; ++s) {
        const Span& sp = spans[s];
        const int my = sp.y - mapY;
        // Spans whose row is off the target or outside the coverage map are skipped whole.
        if (!OnTarget(t, 0, sp.y) || my < 0 || my >= mapHeight)
            continue;
        std::uint8_t* row = Row(t, sp.y);
        // The map offset is computed in ptrdiff_t so that my * mapWidth cannot overflow int.
        const std::uint8_t* map = coverage + static_cast<std::ptrdiff_t>(my) * mapWidth;
        for (int i = 0; i < sp.width; ++i) {
            const int x = sp.x + i;
            const int mx = x - mapX;
            // The unsigned comparisons reject negative x and mx along with those past the right
            // edge.
            if (static_cast<unsigned>(x) >= static_cast<unsigned>(t.width) ||
                static_cast<unsigned>(mx) >= static_cast<unsigned>(mapWidth))
                continue;
            // Full coverage at full alpha gives k = 256 * 255 >> 8 = 255; zero coverage gives 0 at
            // any alpha.
            const u32 k = ((u32{map[mx]} + 1u) * a) >> 8;
            const u32 d = Load<B>(row, x);
            Store<B>(row, x, Sum3([&](int c) {
                         return ((C[c] * k + (d & l.Mask(c)) * (256u - k)) >> 8) & l.Mask(c);
                     }));
        }
    }
}

// ---------------------------------------------------------------- tables

template <class L>
struct MakeFills {
    // Builds one table from the templates for a layout; its fields are assigned in the same order
    // kNoFills lists them.
    static constexpr SurfaceFillKernels Get()
    {
        SurfaceFillKernels k;
        k.fillNormal = &FillNormal<L>;
        k.fillAdditive = &FillAdditive<L>;
        k.lineNormal = &LineNormal<L>;
        k.lineAdditive = &LineAdditive<L>;
        k.lineAntialiased = &LineAntialiased<L>;
        k.coverageSpans = &CoverageSpans<L>;
        return k;
    }
};

void NoFill(const SurfaceTarget&, const Rect&, const Color&) {}
void NoLine(const SurfaceTarget&, double, double, double, double, const Color&) {}
void NoSpans(const SurfaceTarget&, const Span*, int, const Color&, const std::uint8_t*, int, int, int, int) {}

// The entries are in field order: two fills, three lines, then the spans.
constexpr SurfaceFillKernels kNoFills{&NoFill, &NoFill, &NoLine, &NoLine, &NoLine, &NoSpans};
constexpr LayoutTables<MakeFills, SurfaceFillKernels> kFills{};

}  // namespace

const SurfaceFillKernels& SurfaceFillKernelsFor(const SurfaceFormat& format, Plat::SimdLevel level)
{
    // The fills and lines are bound by their stores; they have no vector forms.
    return PickTable(format, level, kFills, kNoFills, static_cast<const SurfaceFillKernels*>(nullptr));
}

const SurfaceFillKernels& SurfaceFillKernelsFor(const SurfaceFormat& format)
{
    // Uses the vector level in force at the time of the call.
    return SurfaceFillKernelsFor(format, Plat::GetSimdLevel());
}

const SurfaceFillKernels& GeneralSurfaceFillKernels(int bitsPerPixel)
{
    // kNoFills is the table handed in for depths the general routines lack.
    return GeneralTable(bitsPerPixel, kFills, kNoFills);
}

}  // namespace Vorn
