// The nearest-sample stretch (also mirrored) and the bilinear rotation into
// a locked surface. Source positions step in 16.16 fixed point, carried in
// 64 bits so that sources and targets beyond 32767 pixels step as exactly as
// small ones.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/SurfaceKernels.h"
#include "display/SurfaceLayouts.h"
#include "display/SurfaceSimd.h"

namespace Vorn {

namespace {

using namespace SurfacePixels;
using i64 = std::int64_t;

// (int64) of a double by truncation; NaN and values out of range give the
// smallest value, which every range check below refuses.
inline i64 TruncTo64(double v)
{
    // The test is written as a negation so that NaN fails it too, since every comparison with NaN
    // is false. The bounds ±9.2e18 sit inside the int64 range, so the cast below is defined.
    if (!(v > -9.2e18 && v < 9.2e18))
        return INT64_MIN;
    return static_cast<i64>(v);
}

// ---------------------------------------------------------------- nearest

template <class L, bool Additive, bool Tinted>
struct StretchRule {
    // A reference: the rule must not outlive the layout it was built from. StretchRule keeps both
    // as locals of one call.
    const L& l;
    // The per-channel multipliers: colour times alpha / 255. For example, colour 255, 128, 0 at
    // alpha 128 gives k = 128, 64, 0.
    Tint tint;
    u32 colourAlpha;

    StretchRule(const L& layout, const Color& c)
        : l(layout), tint(MakeTint(c.red, c.green, c.blue, c.alpha)), colourAlpha(static_cast<u32>(c.alpha))
    {
    }

    // The destination word for sample s, or d itself when nothing is drawn.
    VORN_SURFACE_INLINE u32 Apply(u32 d, u32 s) const
    {
        constexpr int B = L::kBpp;
        if constexpr (!Additive && !Tinted) {
            // The untinted normal rule takes the sample's alpha byte; a sample with alpha 0 leaves
            // the destination word untouched.
            const u32 a = s >> 24;
            if (a == 0)
                return d;
            // Each destination field is scaled in place by (256 - a) >> 8 and masked to drop the
            // bits pushed below the field. The sample word is then added whole, so its channel
            // bits must already lie in the target's fields. Example: a = 64 and an 8-bit field of
            // 200 gives 200 x 192 >> 8 = 150.
            return s + Sum3([&](int c) { return (((d & l.Mask(c)) * (256u - a)) >> 8) & l.Mask(c); });
        } else if constexpr (!Additive) {
            // The effective alpha is sample alpha times colour alpha / 255, for example 255 x 128
            // / 255 = 128. A value of 0 covers both a transparent sample and a colour alpha of 0.
            const u32 a = (s >> 24) * colourAlpha / 255u;
            if (a == 0)
                return d;
            return Sum3([&](int c) {
                const u32 M = l.Mask(c);
                // Both products stay at the field's own position, so one shift by 8 and the mask
                // give the channel without moving it to bit 0.
                return (((d & M) * (256u - a) + (s & M) * tint.k[c]) >> 8) & M;
            });
        } else {
            // Only an all-zero word is skipped: a word with alpha 0 but colour bits still adds.
            if (s == 0)
                return d;
            return Sum3([&](int c) {
                const u32 M = l.Mask(c);
                const int sh = l.Shift(c);
                // Fields are brought down to bit 0 so the sum can pass the field's maximum before
                // Clamp cuts it to 2^bits - 1. For example, 5-bit fields 20 + 20 = 40 clamp to 31.
                // When tinted, the sample's field is first scaled by k_c / 256.
                const u32 sum = Tinted ? Shr(d & M, sh) + Shr(s & M, sh) * tint.k[c] / 256u : Shr((d & M) + (s & M), sh);
                const u32 v = Shl(l.Clamp(c, sum), sh);
                // A 16-bit target keeps only the low 16 bits of each shifted channel.
                return B == 16 ? v & 0xFFFFu : v;
            });
        }
    }
};

// Start and step of one axis, and whether every sample lies in 0..size-1.
struct Axis {
    // Positions are 16.16: the source index of a sample is its value >> 16.
    i64 start, step;
    bool ok;
};
// The step is extent / count in 16.16. For example, 100 source pixels over 50 targets gives step
// 0x20000, two source pixels per sample.
inline Axis MakeAxis(double pos, double extent, int count, int size)
{
    Axis a{TruncTo64(pos * 65536.0), count > 0 ? TruncTo64(extent * 65536.0 / count) : 0, false};
    // A failed conversion or an empty count leaves ok false, and callers then draw nothing.
    if (a.start == INT64_MIN || a.step == INT64_MIN || count <= 0)
        return a;
    // The last position is taken in 128 bits so step x (count - 1) cannot overflow. Positions move
    // one way, so checking the first and last samples bounds every sample, whatever the step's
    // sign.
    const __int128 last = static_cast<__int128>(a.start) + static_cast<__int128>(a.step) * (count - 1);
    a.ok = a.start >= 0 && last >= 0 && (a.start >> 16) < size && (last >> 16) < size;
    return a;
}


// Simd and Wide are instantiated only for Xrgb8888 with Palette and Mirror false (see the tables
// below), so the vector paths never mirror or read indices.
template <class L, bool Palette, bool Mirror, bool Additive, bool Tinted, bool Simd = false, bool Wide = false>
void StretchNearest(const SurfaceTarget& t, const SurfaceSource& src, const Rect& d, const DoubleRect& s,
                    const Color& color)
{
    // An empty destination returns before any layout or axis work.
    if (d.width <= 0 || d.height <= 0)
        return;
    // AnyLayout copies the target format's masks; FixedLayout ignores the format.
    const L l(t.format);
    constexpr int B = L::kBpp;
    const StretchRule<L, Additive, Tinted> rule(l, color);
    const Axis ax = MakeAxis(s.x, s.width, d.width, src.width);
    const Axis ay = MakeAxis(s.y, s.height, d.height, src.height);
    // Samples outside the source would be read from memory that is not its.
    if (!ax.ok || !ay.ok)
        return;
    // At the source's own size a row's samples are a run of source pixels
    // (a row copy under the rule); else every row samples the same columns:
    // step them once.
    const bool unit = ax.step == 0x10000;
    // The source column of each output column, stepped once per call rather than per row. It is
    // filled only for the vector paths that read samples by index, and only when the step is not
    // one pixel.
    std::vector<std::uint32_t> cols;
    if constexpr (Simd && (!Tinted || Additive)) {
        if (!unit) {
            cols.resize(static_cast<std::size_t>(d.width));
            i64 u = ax.start;
            for (std::uint32_t& c : cols) {
                // In range, because MakeAxis checked both ends of the axis.
                c = static_cast<std::uint32_t>(u >> 16);
                u += ax.step;
            }
        }
    }
#if defined(__SSE2__)
    // Built whenever SSE2 is compiled in; only the Simd instantiations read it.
    [[maybe_unused]] const TintXrgb tintXrgb(rule.tint, rule.colourAlpha);
#endif
    i64 v = ay.start;
    for (int j = 0; j < d.height; ++j, v += ay.step) {
        std::uint8_t* row = Row(t, d.y + j);
        // The offset of the source row holding v, in size_t so that row x width cannot overflow
        // int.
        const std::size_t base = static_cast<std::size_t>(v >> 16) * static_cast<std::size_t>(src.width);
        const u32* words = src.native;
        // Null when the source has no index plane; only Palette instantiations read it, through
        // sample.
        const std::uint8_t* idx = src.indices != nullptr ? src.indices + base : nullptr;
        auto sample = [&](i64 u) -> u32 {
            const std::size_t c = static_cast<std::size_t>(u >> 16);
            // Palette reads the native word through the row's index at column c; otherwise it
            // reads the row's native word directly.
            return Palette ? words[idx[c]] : words[base + c];
        };
        i64 u = ax.start;
        int i = 0;
#if defined(__SSE2__)
        if constexpr (Simd) {
            std::uint8_t* out = row + static_cast<std::ptrdiff_t>(d.x) * 4;
            const u32* line = words + base;
            if constexpr (Additive) {
                // With a unit step the samples are a plain run starting at column start >> 16;
                // otherwise cols indexes into line.
                const u32* samples = unit ? line + (ax.start >> 16) : line;
                const std::uint32_t* c = unit ? nullptr : cols.data();
#if defined(VORN_SURFACE_AVX2)
                // The AVX2 routine draws groups of eight first. SSE2 then continues from i with
                // fours and sets i to d.width.
                if constexpr (Wide)
                    i = AddRowXrgbAvx2<Tinted>(out, samples, c, d.width, tintXrgb.k);
#endif
                // When the row is at least four wide, the tail redraws the last four with the
                // already-drawn lanes skipped. Example: width 10, AVX2 leaves i = 8, no full four
                // fits, done = 2, lanes 0 and 1 (pixels 6 and 7) are skipped and pixels 8 and 9
                // are drawn.
                i = AddRowXrgbSse2<Tinted>(out, samples, c, i, d.width, tintXrgb.k);
                // Moves u past the vector-drawn pixels so that any scalar tail starts at the right
                // sample.
                u += static_cast<i64>(i) * ax.step;
            } else if (unit) {
                const u32* run = line + (ax.start >> 16);
#if defined(VORN_SURFACE_AVX2)
                if constexpr (Wide)
                    i = Tinted ? TintOverRowXrgbAvx2(out, run, d.width, tintXrgb) : OverRowXrgbAvx2(out, run, d.width);
#endif
                // The tinted SSE2 pass starts after any AVX2 pixels. The untinted pass goes four
                // at a time with no lanes skipped.
                if constexpr (Tinted) {
                    i += TintOverRowXrgbSse2(out + 4 * i, run + i, d.width - i, tintXrgb);
                } else {
                    for (; i + 4 <= d.width; i += 4)
                        OverFourXrgb(out + 4 * i, run + i, _mm_setzero_si128());
                }
                u += static_cast<i64>(i) * ax.step;
            } else if constexpr (!Tinted) {
                const std::uint32_t* c = cols.data();
#if defined(VORN_SURFACE_AVX2)
                if constexpr (Wide) {
                    i = OverSamplesXrgbAvx2(out, line, c, d.width);
                    u += static_cast<i64>(i) * ax.step;
                }
#endif
                // u moves four steps per group to keep pace with i, because the scalar loop reads
                // u, not cols.
                for (; i + 4 <= d.width; i += 4, u += 4 * ax.step) {
                    const __m128i four =
                        _mm_set_epi32(static_cast<int>(line[c[i + 3]]), static_cast<int>(line[c[i + 2]]),
                                      static_cast<int>(line[c[i + 1]]), static_cast<int>(line[c[i]]));
                    OverFourXrgb(out + 4 * i, four, _mm_setzero_si128());
                }
            }
        }
#endif
        for (; i < d.width; ++i, u += ax.step) {
            // Mirror writes sample i counted from the right edge. For example, width 5 at x 10
            // sends sample 0 to column 14.
            const int x = Mirror ? d.x + d.width - 1 - i : d.x + i;
            Store<B>(row, x, rule.Apply(Load<B>(row, x), sample(u)));
        }
    }
}

// ---------------------------------------------------------------- rotation

template <bool Palette>
struct Texels {
    const u32* argb;
    const std::uint8_t* indices;
    VORN_SURFACE_INLINE u32 At(std::size_t i) const { return Palette ? argb[indices[i]] : argb[i]; }
};

// The first and last step of a row whose samples all keep their 2 x 2
// fetch inside a source extent of `size` pixels; false: skip the row.
inline bool LimitAxis(i64 p, i64 step, int size, bool first, i64& i0, i64& i1)
{
    // The extent in 16.16 units.
    const i64 S = static_cast<i64>(size) << 16;
    // A falling position that starts below 0 only moves further out, so the row is dropped.
    if (step <= -1) {
        if (p < 0)
            return false;
        const i64 t = (S - p - 0x27FFF) / step;
        if (t >= 0)
            i0 = first ? t : std::max(i0, t);
        i1 = std::min(i1, first ? (0x7FFF - p) / step : -(p / step));
    } else if (step >= 1) {
        // A rising position already at the last pixel or beyond has no room for the neighbour at
        // +1.
        if ((p >> 16) >= size - 1)
            return false;
        const i64 t = (0x10000 - p) / step;
        if (t > 0)
            i0 = first ? t : std::max(i0, t);
        // The 0x17FFF offset keeps the last sample's integer part low enough that the +1 column or
        // row of its fetch stays inside.
        i1 = std::min(i1, (S - p - 0x17FFF) / step);
    } else if (p < 0 || p >= S - 0x10000) {
        return false;
    }
    return true;
}

template <class L, bool Palette, bool Additive, bool Tinted>
void Rotate(const SurfaceTarget& t, const SurfaceSource& src, const Rect& sr, float x, float y, double angle,
            float centreX, float centreY, const DoubleRect& bounds, const Color& color)
{
    const L l(t.format);
    constexpr int B = L::kBpp;
    // Bounds are truncated to whole pixels; a NaN or out-of-range origin, an empty box or an empty
    // source rectangle draws nothing.
    const i64 bx = TruncTo64(bounds.x), by = TruncTo64(bounds.y), bw = TruncTo64(bounds.width),
              bh = TruncTo64(bounds.height);
    if (bx == INT64_MIN || by == INT64_MIN || bw <= 0 || bh <= 0 || sr.width <= 0 || sr.height <= 0)
        return;
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    // 16.16 steps: each target pixel to the right moves the source position by (cs, sn).
    const i64 cs = TruncTo64(cosA * 65536), sn = TruncTo64(sinA * 65536);
    const Tint tint = MakeTint(color.red, color.green, color.blue, color.alpha);
    const u32 colourAlpha = static_cast<u32>(color.alpha);
    const u32 cc[3] = {static_cast<u32>(color.red), static_cast<u32>(color.green), static_cast<u32>(color.blue)};
    const Texels<Palette> tex{src.argb, src.indices};
    const std::size_t stride = static_cast<std::size_t>(src.width);
    // The index of the source rectangle's top-left corner; u and v are positions relative to it.
    const std::size_t origin = static_cast<std::size_t>(sr.y) * stride + static_cast<std::size_t>(sr.x);
    const int W = sr.width, H = sr.height;
    // K is non-zero only for 16-bit layouts with a 5-6-5 or 5-5-5 green mask; the packed paths
    // also need red above blue.
    const u32 K = SpreadMaskOf(l);
    const bool packed565 = B == 16 && l.RgbOrder() && l.Mask(1) == 0x7E0u;
    const bool packed555 = B == 16 && l.RgbOrder() && l.Mask(1) == 0x3E0u;

    for (i64 r = 0; r < bh; ++r) {
        const i64 py = by + r;
        // Each row's start is computed afresh from r, so skipping a row does not shift the rows
        // after it.
        if (py < 0 || py >= t.height)
            continue;   // a target row that does not exist
        // The row's first pixel relative to the centre and offset; u and v rotate it into source
        // coordinates and add the centre back.
        const float dxf = static_cast<float>(bx) - centreX - x;
        const float dyf = static_cast<float>(by + r) - centreY - y;
        i64 u = TruncTo64((dxf * cosA - dyf * sinA + centreX) * 65536);
        i64 v = TruncTo64((dyf * cosA + dxf * sinA + centreY) * 65536);
        if (u == INT64_MIN || v == INT64_MIN)
            continue;
        // i0..i1 start as the whole row and are narrowed by each axis in turn; the u axis passes
        // first as true.
        i64 i0 = 0, i1 = bw - 1;
        if (!LimitAxis(u, cs, W, true, i0, i1) || !LimitAxis(v, sn, H, false, i0, i1) || i0 > i1)
            continue;
        // Jumps the positions to the first pixel whose fetch lies inside the source.
        u += i0 * cs;
        v += i0 * sn;
        std::uint8_t* row = Row(t, static_cast<int>(py));
        for (i64 i = i0; i <= i1; ++i, u += cs, v += sn) {
            const i64 px = bx + i;
            // Columns outside the target are skipped, but u and v still advance with i.
            if (px < 0 || px >= t.width)
                continue;
            const std::size_t at = origin + static_cast<std::size_t>(v >> 16) * stride + static_cast<std::size_t>(u >> 16);
            const u32 p00 = tex.At(at), p10 = tex.At(at + 1), p01 = tex.At(at + stride), p11 = tex.At(at + stride + 1);
            // Fractions are forced odd, 1..0xFFFF, so no weight reaches 0x10000 and products such
            // as 0xFFFF x 0xFFFF still fit 32 bits. A fraction of 0 becomes 1, giving weights
            // 0xFFFF and 1.
            const u32 fu = (static_cast<u32>(u) & 0xFFFEu) + 1u, fv = (static_cast<u32>(v) & 0xFFFEu) + 1u;
            // Each weight is the bilinear area times that texel's alpha, >> 16. The four areas sum
            // to at most 0x10000, so A is at most 255.
            u32 w00 = ((((0x10000u - fu) * (0x10000u - fv)) >> 16) * (p00 >> 24)) >> 16;
            u32 w10 = (((fu * (0x10000u - fv)) >> 16) * (p10 >> 24)) >> 16;
            u32 w01 = ((((0x10000u - fu) * fv) >> 16) * (p01 >> 24)) >> 16;
            u32 w11 = (((fu * fv) >> 16) * (p11 >> 24)) >> 16;
            if constexpr (Tinted && !Additive) {
                // The tinted normal rule also scales the weights by colourAlpha / 256, so A
                // carries the colour's alpha.
                w00 = (w00 * colourAlpha) >> 8;
                w10 = (w10 * colourAlpha) >> 8;
                w01 = (w01 * colourAlpha) >> 8;
                w11 = (w11 * colourAlpha) >> 8;
            }
            const u32 A = w00 + w10 + w01 + w11;
            u32 S[3];
            // Alpha-weighted channel sums: 8-bit channels times weights of at most 255 in total,
            // so S[c] >> 8 is an 8-bit channel.
            for (int c = 0; c < 3; ++c)
                S[c] = w00 * ArgbChannel(p00, c) + w10 * ArgbChannel(p10, c) + w01 * ArgbChannel(p01, c) +
                       w11 * ArgbChannel(p11, c);
            const int dx = static_cast<int>(px);
            const u32 d = Load<B>(row, dx);
            u32 out;
            if constexpr (Additive) {
                out = Sum3([&](int c) {
                    const int sh = l.Shift(c);
                    // S[c] is cut to the field's width (a 5-bit field takes S >> 11), scaled by
                    // k_c / 256, added to the destination field and clamped.
                    const u32 add = (Shr(S[c], 16 - l.Bits(c)) * tint.k[c]) >> 8;
                    const u32 val = Shl(l.Clamp(c, add + Shr(d & l.Mask(c), sh)), sh);
                    return B == 16 ? val & 0xFFFFu : val;
                });
            } else if constexpr (Tinted) {
                out = Sum3([&](int c) {
                    const u32 M = l.Mask(c);
                    // (S >> 8) x (colour + 1) gives the channel tinted by colour / 256 in 16 bits,
                    // which is then cut to the field's width.
                    return Shl(Shr(((S[c] >> 8) * (cc[c] + 1u)), 16 - l.Bits(c)), l.Shift(c)) +
                           ((((d & M) * (256u - A)) >> 8) & M);
                });
            } else if (packed565 || packed555) {
                // In the spread form green sits at bit 21 and red and blue stay put, with gaps
                // between the fields. One multiply by (256 - A) >> 3, then >> 5, scales all three
                // fields, and the sample channels are added at the spread positions.
                u32 e = Spread(d, K);
                e = ((e * ((256u - A) >> 3)) >> 5) & K;
                if (packed565)
                    e += (((S[0] >> 8) >> 3) << 11) + (((S[1] >> 8) >> 2) << 21) + ((S[2] >> 8) >> 3);
                else
                    e += (((S[0] >> 8) >> 3) << 10) + (((S[1] >> 8) >> 3) << 21) + ((S[2] >> 8) >> 3);
                out = Fold(e);
            } else if (B == 32 && l.RgbOrder()) {
                // The red-first 8-8-8 case blends at full precision: (S + d_c x (256 - A)) >> 8,
                // with channel c at bit 16 - 8c.
                out = Sum3([&](int c) {
                    const u32 dc = (d >> (16 - 8 * c)) & 0xFFu;
                    return ((S[c] + dc * (256u - A)) >> 8) << (16 - 8 * c);
                });
            } else {
                out = Sum3([&](int c) {
                    const u32 M = l.Mask(c);
                    return Shl(Shr(S[c], 16 - l.Bits(c)), l.Shift(c)) + ((((d & M) * (256u - A)) >> 8) & M);
                });
            }
            Store<B>(row, dx, out);
        }
    }
}

// ---------------------------------------------------------------- tables

template <class L, bool P, bool M>
constexpr void SetNearest(SurfaceStretchKernels& k)
{
    // Indexed as [palette][mirror][additive][tinted].
    k.nearest[P][M][0][0] = &StretchNearest<L, P, M, false, false>;
    k.nearest[P][M][0][1] = &StretchNearest<L, P, M, false, true>;
    k.nearest[P][M][1][0] = &StretchNearest<L, P, M, true, false>;
    k.nearest[P][M][1][1] = &StretchNearest<L, P, M, true, true>;
}

template <class L>
struct MakeStretches {
    static constexpr SurfaceStretchKernels Get()
    {
        SurfaceStretchKernels k;
        SetNearest<L, false, false>(k);
        SetNearest<L, false, true>(k);
        SetNearest<L, true, false>(k);
        SetNearest<L, true, true>(k);
        // Indexed as [palette][additive][tinted].
        k.rotate[0][0][0] = &Rotate<L, false, false, false>;
        k.rotate[0][0][1] = &Rotate<L, false, false, true>;
        k.rotate[0][1][0] = &Rotate<L, false, true, false>;
        k.rotate[0][1][1] = &Rotate<L, false, true, true>;
        k.rotate[1][0][0] = &Rotate<L, true, false, false>;
        k.rotate[1][0][1] = &Rotate<L, true, false, true>;
        k.rotate[1][1][0] = &Rotate<L, true, true, false>;
        k.rotate[1][1][1] = &Rotate<L, true, true, true>;
        return k;
    }
};

// The no-op routines fill the table for depths no routine draws, so callers can always call
// through it.
void NoStretch(const SurfaceTarget&, const SurfaceSource&, const Rect&, const DoubleRect&, const Color&) {}
void NoRotate(const SurfaceTarget&, const SurfaceSource&, const Rect&, float, float, double, float, float,
              const DoubleRect&, const Color&)
{
}

constexpr SurfaceStretchKernels MakeNoStretches()
{
    SurfaceStretchKernels k;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int c = 0; c < 2; ++c) {
                k.rotate[a][b][c] = &NoRotate;
                for (int e = 0; e < 2; ++e)
                    k.nearest[a][b][c][e] = &NoStretch;
            }
    return k;
}

constexpr SurfaceStretchKernels kNoStretches = MakeNoStretches();
// One table per SurfaceLayout, all built at compile time.
constexpr LayoutTables<MakeStretches, SurfaceStretchKernels> kStretches{};

#if defined(__SSE2__)
// Only the non-palette, non-mirrored stretches are replaced; rotation and the other entries stay
// the scalar Xrgb8888 routines.
constexpr SurfaceStretchKernels MakeXrgbSse2()
{
    SurfaceStretchKernels k = MakeStretches<Xrgb8888>::Get();
    k.nearest[0][0][0][0] = &StretchNearest<Xrgb8888, false, false, false, false, true>;
    k.nearest[0][0][0][1] = &StretchNearest<Xrgb8888, false, false, false, true, true>;
    k.nearest[0][0][1][0] = &StretchNearest<Xrgb8888, false, false, true, false, true>;
    k.nearest[0][0][1][1] = &StretchNearest<Xrgb8888, false, false, true, true, true>;
    return k;
}
constexpr SurfaceStretchKernels kXrgbSse2 = MakeXrgbSse2();
#endif

#if defined(VORN_SURFACE_AVX2)
// Built on the SSE2 table: the Wide routines still finish their rows with SSE2 and scalar code.
constexpr SurfaceStretchKernels MakeXrgbAvx2()
{
    SurfaceStretchKernels k = MakeXrgbSse2();
    k.nearest[0][0][0][0] = &StretchNearest<Xrgb8888, false, false, false, false, true, true>;
    k.nearest[0][0][0][1] = &StretchNearest<Xrgb8888, false, false, false, true, true, true>;
    k.nearest[0][0][1][0] = &StretchNearest<Xrgb8888, false, false, true, false, true, true>;
    k.nearest[0][0][1][1] = &StretchNearest<Xrgb8888, false, false, true, true, true, true>;
    return k;
}
constexpr SurfaceStretchKernels kXrgbAvx2 = MakeXrgbAvx2();
#endif

}  // namespace

const SurfaceStretchKernels& SurfaceStretchKernelsFor(const SurfaceFormat& format, Plat::SimdLevel level)
{
#if defined(__SSE2__)
    const SurfaceStretchKernels* vector = &kXrgbSse2;
#else
    const SurfaceStretchKernels* vector = nullptr;
#endif
#if defined(VORN_SURFACE_AVX2)
    const SurfaceStretchKernels* wide = &kXrgbAvx2;
#else
    const SurfaceStretchKernels* wide = nullptr;
#endif
    // No widest table is passed, so an AVX-512 level gets the AVX2 table; PickTable uses the
    // vector tables only for Xrgb8888.
    return PickTable(format, level, kStretches, kNoStretches, vector, wide);
}

const SurfaceStretchKernels& SurfaceStretchKernelsFor(const SurfaceFormat& format)
{
    // Uses the level detected at run time.
    return SurfaceStretchKernelsFor(format, Plat::GetSimdLevel());
}

const SurfaceStretchKernels& GeneralSurfaceStretchKernels(int bitsPerPixel)
{
    // The AnyLayout table for 16 or 32 bits, and the no-op table for any other depth.
    return GeneralTable(bitsPerPixel, kStretches, kNoStretches);
}

}  // namespace Vorn
