#include "platform/Device3DFills.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/Device3DTypes.h"

namespace Vorn::Plat::Device3DFills {

namespace {

using u32 = std::uint32_t;
using RasterWalk::Interp;

#if defined(__GNUC__)
#define VORN_D3D_INLINE inline __attribute__((always_inline))
#else
#define VORN_D3D_INLINE inline
#endif

VORN_D3D_INLINE u32 Load(const std::uint8_t* p, int bytes)
{
    u32 v = 0;
    std::memcpy(&v, p, static_cast<size_t>(bytes));
    return v;
}
VORN_D3D_INLINE void Put(std::uint8_t* p, int bytes, u32 v)
{
    std::memcpy(p, &v, static_cast<size_t>(bytes));
}

VORN_D3D_INLINE void Step(Interp& c, const Interp& d)
{
    c.u += d.u;
    c.v += d.v;
    c.a += d.a;
    c.r += d.r;
    c.g += d.g;
    c.b += d.b;
}

VORN_D3D_INLINE u32 Clamp8(u32 fixed)
{
    const std::int32_t v = static_cast<std::int32_t>(fixed) >> 16;
    return static_cast<u32>(std::clamp(v, 0, 255));
}

// The diffuse colour at c as an ARGB word, each channel clamped.
VORN_D3D_INLINE u32 DiffuseWord(const Interp& c)
{
    return Clamp8(c.a) << 24 | Clamp8(c.r) << 16 | Clamp8(c.g) << 8 | Clamp8(c.b);
}

// A channel of `size` bits widened to 8 by repeating its top bits.
VORN_D3D_INLINE u32 Widen(u32 v, int size)
{
    if (size >= 8)
        return v >> (size - 8);
    u32 out = v << (8 - size);
    for (int k = size; k < 8; k += size)
        out |= (v << (8 - size)) >> k;
    return out & 0xFF;
}

VORN_D3D_INLINE u32 Div255(u32 v)
{
    return (v + 127) / 255;
}

// ---------------------------------------------------------------- texels

// Texel x of a row as ARGB (palette: the texture's 256 entries).
template <TextureKind K>
VORN_D3D_INLINE u32 TexelOfRow(const std::uint8_t* row, int x, const u32* palette)
{
    if constexpr (K == TextureKind::Argb8888) {
        return Load(row + static_cast<std::ptrdiff_t>(x) * 4, 4);
    } else if constexpr (K == TextureKind::Argb4444) {
        const u32 w = Load(row + static_cast<std::ptrdiff_t>(x) * 2, 2);
        return ((w >> 12) & 0xF) * 0x11000000u | ((w >> 8) & 0xF) * 0x110000u | ((w >> 4) & 0xF) * 0x1100u |
               (w & 0xF) * 0x11u;
    } else if constexpr (K == TextureKind::Rgb565) {
        const u32 w = Load(row + static_cast<std::ptrdiff_t>(x) * 2, 2);
        return 0xFF000000u | Widen(w >> 11, 5) << 16 | Widen((w >> 5) & 0x3F, 6) << 8 | Widen(w & 0x1F, 5);
    } else if constexpr (K == TextureKind::Palette8) {
        return palette[row[x]];
    } else {
        (void)row, (void)x, (void)palette;
        return 0xFFFFFFFFu;
    }
}

template <TextureKind K>
VORN_D3D_INLINE u32 Texel(const TextureView& t, int x, int y)
{
    return TexelOfRow<K>(t.bits + static_cast<std::ptrdiff_t>(y) * t.pitch, x, t.palette);
}

// Written out rather than std::clamp, which the compiler may leave as a call
// in the middle of a span.
VORN_D3D_INLINE int ClampTo(int v, int last)
{
    return v < 0 ? 0 : v > last ? last : v;
}

// Inside: the caller knows that every texel read lies within the texture,
// so none is clamped.
template <TextureKind K, bool Linear, bool Inside = false>
VORN_D3D_INLINE u32 Sample(const TextureView& t, u32 u, u32 v)
{
    auto clampX = [&](int x) { return Inside ? x : ClampTo(x, t.width - 1); };
    auto clampY = [&](int y) { return Inside ? y : ClampTo(y, t.height - 1); };
    if constexpr (!Linear) {
        const int x = clampX(static_cast<std::int32_t>(u) >> 16);
        const int y = clampY(static_cast<std::int32_t>(v) >> 16);
        return Texel<K>(t, x, y);
    } else {
        // From texel centres: half a texel back, 8-bit weights.
        const std::int32_t us = static_cast<std::int32_t>(u) - 0x8000, vs = static_cast<std::int32_t>(v) - 0x8000;
        const int x0 = us >> 16, y0 = vs >> 16;
        const u32 fx = (static_cast<u32>(us) >> 8) & 0xFF, fy = (static_cast<u32>(vs) >> 8) & 0xFF;
        const int xa = clampX(x0), xb = clampX(x0 + 1);
        if ((fx | fy) == 0)   // on a texel's centre: that texel alone, as the weights give
            return Texel<K>(t, xa, clampY(y0));
        const int ya = clampY(y0), yb = clampY(y0 + 1);
        const u32 p00 = Texel<K>(t, xa, ya), p10 = Texel<K>(t, xb, ya), p01 = Texel<K>(t, xa, yb),
                  p11 = Texel<K>(t, xb, yb);
        // Per channel: top = c00 (256 - fx) + c10 fx, bottom likewise, then
        // (top (256 - fy) + bottom fy) >> 16. Two channels at a time: red
        // and blue, then alpha and green, in fields that never carry.
        auto pair = [&](int shift) {
            constexpr u32 M = 0x00FF00FFu;
            const u32 top = ((p00 >> shift) & M) * (256 - fx) + ((p10 >> shift) & M) * fx;
            const u32 bottom = ((p01 >> shift) & M) * (256 - fx) + ((p11 >> shift) & M) * fx;
            auto wide = [](u32 v) { return static_cast<std::uint64_t>(v & 0xFFFF) | static_cast<std::uint64_t>(v >> 16) << 32; };
            const std::uint64_t v = (wide(top) * (256 - fy) + wide(bottom) * fy) >> 16;
            return static_cast<u32>(v & 0xFF) | static_cast<u32>((v >> 32) & 0xFF) << 16;
        };
        return pair(0) | pair(8) << 8;
    }
}

template <TextureKind K, bool Linear, bool Inside = false>
VORN_D3D_INLINE u32 ShadeT(const TextureView& t, const Interp& c)
{
    const u32 a = Clamp8(c.a), r = Clamp8(c.r), g = Clamp8(c.g), b = Clamp8(c.b);
    if constexpr (K == TextureKind::None) {
        return a << 24 | r << 16 | g << 8 | b;
    } else {
        const u32 s = Sample<K, Linear, Inside>(t, c.u, c.v);
        return ((s >> 24) * (a + 1) >> 8) << 24 | (((s >> 16) & 0xFF) * (r + 1) >> 8) << 16 |
               (((s >> 8) & 0xFF) * (g + 1) >> 8) << 8 | ((s & 0xFF) * (b + 1) >> 8);
    }
}

VORN_D3D_INLINE u32 Factor(u32 f, u32 a)
{
    switch (f) {
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCALPHA: return a;
    case D3DBLEND_INVSRCALPHA: return 255 - a;
    default: return 0;
    }
}

// 8-bit channels of the destination (red, green, blue) blended with s.
// Over: source alpha and one minus it; Add: source alpha and one (what the
// renderer's additive mode sets).
enum class BlendKind { Replace, Over, Add, General };
template <BlendKind BK>
VORN_D3D_INLINE void BlendChannels(const DrawState& st, u32 s, u32 d[3])
{
    const u32 a = s >> 24;
    for (int c = 0; c < 3; ++c) {
        const u32 sc = (s >> (16 - 8 * c)) & 0xFF;
        if constexpr (BK == BlendKind::Replace)
            d[c] = sc;
        else if constexpr (BK == BlendKind::Over)
            d[c] = Div255(sc * a + d[c] * (255 - a));
        else if constexpr (BK == BlendKind::Add)
            d[c] = std::min<u32>(255, d[c] + Div255(sc * a));   // d x 255 / 255 is d exactly
        else
            d[c] = std::min<u32>(255, Div255(sc * Factor(st.srcFactor, a) + d[c] * Factor(st.destFactor, a)));
    }
}

VORN_D3D_INLINE BlendKind KindOfBlend(const DrawState& s)
{
    if (!s.blend)
        return BlendKind::Replace;
    if (s.srcFactor == D3DBLEND_SRCALPHA && s.destFactor == D3DBLEND_INVSRCALPHA)
        return BlendKind::Over;
    if (s.srcFactor == D3DBLEND_SRCALPHA && s.destFactor == D3DBLEND_ONE)
        return BlendKind::Add;
    return BlendKind::General;
}

// ---------------------------------------------------------------- targets

struct XrgbTarget {
    static constexpr int kPixelBytes = 4;
    VORN_D3D_INLINE static void Read(const std::uint8_t* p, u32 d[3], u32& keep)
    {
        const u32 w = Load(p, 4);
        d[0] = (w >> 16) & 0xFF;
        d[1] = (w >> 8) & 0xFF;
        d[2] = w & 0xFF;
        keep = w & 0xFF000000u;
    }
    VORN_D3D_INLINE static void Write(std::uint8_t* p, const u32 d[3], u32 keep)
    {
        Put(p, 4, keep | d[0] << 16 | d[1] << 8 | d[2]);
    }
};
struct Rgb565Target {
    static constexpr int kPixelBytes = 2;
    VORN_D3D_INLINE static void Read(const std::uint8_t* p, u32 d[3], u32& keep)
    {
        const u32 w = Load(p, 2);
        d[0] = Widen(w >> 11, 5);
        d[1] = Widen((w >> 5) & 0x3F, 6);
        d[2] = Widen(w & 0x1F, 5);
        keep = 0;
    }
    VORN_D3D_INLINE static void Write(std::uint8_t* p, const u32 d[3], u32)
    {
        Put(p, 2, (d[0] >> 3) << 11 | (d[1] >> 2) << 5 | (d[2] >> 3));
    }
};

// Shade and blend every pixel of a span into a target of a named layout.
template <class Target, TextureKind K, bool Linear, BlendKind BK>
struct FixedFill {
    static constexpr int kPixelBytes = Target::kPixelBytes;
    static constexpr bool kUV = K != TextureKind::None;
    static constexpr bool kColor = true;
    const DrawState* st;

    void Span(std::uint8_t* p, int n, Interp c, const Interp& d) const
    {
        if constexpr (K == TextureKind::None) {
            SpanOf<false, false>(p, n, c, d);
        } else {
            const TextureView& t = st->texture;
            // Point samples, or every sample on a texel's centre (a sprite
            // drawn at its own size from a half-pixel position), where the
            // filter gives that texel alone: the point sample there.
            const bool centres = !Linear || (OnCentres(c.u, d.u) && OnCentres(c.v, d.v));
            const bool inside = centres && Within(c.u, d.u, n, 0, t.width - 1) && Within(c.v, d.v, n, 0, t.height - 1);
            if constexpr (kTexelRows) {
                if (inside && TexelRow(p, n, c, d))
                    return;
            }
            if constexpr (kSpans) {
                // Offsets of texels within 31 bits for the vector reads.
                if (SpanRoutine r = st->rows->span[centres ? 0 : 1][BK == BlendKind::Add ? 1 : 0];
                    r != nullptr && t.pitch < 0x8000 && t.height < 0x8000) {
                    const std::uint8_t* end = st->target.bits + static_cast<std::ptrdiff_t>(st->target.pitch) * st->target.height;
                    // The next row of a triangle lies below this one.
                    if (end - p > st->target.pitch)
                        __builtin_prefetch(p + st->target.pitch, 1);
                    // A picture moved by a fraction of a pixel: the same
                    // weights all along.
                    const ShiftedRowRoutine shifted = st->rows->shifted[BK == BlendKind::Add ? 1 : 0];
                    if (!centres && shifted != nullptr && d.u == 0x10000u && d.v == 0 && (d.a | d.r | d.g | d.b) == 0)
                        shifted(p, n, c, t);
                    else
                        r(p, n, c, d, t, end);
                    return;
                }
            }
            if (centres) {
                if (inside)
                    SpanOf<false, true>(p, n, c, d);
                else
                    SpanOf<false, false>(p, n, c, d);
                return;
            }
            if constexpr (Linear) {
                // Texel centres half a texel back; the neighbour one further.
                // The pixels whose four texels all lie inside are a run in
                // the middle: only the ends are read with clamping.
                int first = 0, end = n;
                InsideRun(c.u - 0x8000, d.u, n, 0, t.width - 2, first, end);
                InsideRun(c.v - 0x8000, d.v, n, 0, t.height - 2, first, end);
                if (first < end) {
                    SpanOf<true, false>(p, first, c, d);
                    Advance(p, c, d, first);
                    SpanOf<true, true>(p, end - first, c, d);
                    Advance(p, c, d, end - first);
                    SpanOf<true, false>(p, n - end, c, d);
                    return;
                }
                SpanOf<true, false>(p, n, c, d);
            }
        }
    }

private:
    // The vector rows draw 8-8-8-8 texels (and texel rows of 5-6-5 ones)
    // blended into an 8-8-8 target.
    static constexpr bool kSpans = K == TextureKind::Argb8888 && std::is_same_v<Target, XrgbTarget> &&
                                   (BK == BlendKind::Over || BK == BlendKind::Add);
    static constexpr bool kTexelRows = kSpans || (K == TextureKind::Rgb565 && std::is_same_v<Target, XrgbTarget> &&
                                                  (BK == BlendKind::Over || BK == BlendKind::Add));

    static void Advance(std::uint8_t*& p, Interp& c, const Interp& d, int count)
    {
        p += static_cast<std::ptrdiff_t>(count) * kPixelBytes;
        const u32 k = static_cast<u32>(count);
        c.u += k * d.u;
        c.v += k * d.v;
        c.a += k * d.a;
        c.r += k * d.r;
        c.g += k * d.g;
        c.b += k * d.b;
    }

    // One texel a pixel along a texel row that lies inside, one colour all
    // along: the whole row at once. False for any other span, or where the
    // level has no row routine.
    VORN_D3D_INLINE bool TexelRow(std::uint8_t* p, int n, const Interp& c, const Interp& d) const
    {
        constexpr int kTexelBytes = K == TextureKind::Argb8888 ? 4 : 2;
        const TexelRowRoutine routine =
            st->rows->texel[K == TextureKind::Argb8888 ? kRowArgb8888 : kRowRgb565][BK == BlendKind::Add ? 1 : 0];
        if (routine == nullptr || d.u != 0x10000u || d.v != 0 || (d.a | d.r | d.g | d.b) != 0)
            return false;
        const TextureView& t = st->texture;
        const std::uint8_t* row = t.bits + static_cast<std::ptrdiff_t>(static_cast<std::int32_t>(c.v) >> 16) * t.pitch;
        const u32 diffuse = DiffuseWord(c);
        routine(p, row + static_cast<std::ptrdiff_t>(static_cast<std::int32_t>(c.u) >> 16) * kTexelBytes, n, diffuse);
        return true;
    }

    // Narrows [first, end) to the steps i of the n from start whose whole
    // texel (16.16 >> 16) lies in [low, high]; the coordinate moves linearly,
    // so they are a run, found from both ends inwards (the steps outside are
    // few, and are drawn one by one anyway). A run whose coordinate would wrap
    // is left empty.
    static void InsideRun(u32 start, u32 step, int n, int low, int high, int& first, int& end)
    {
        const std::int64_t q0 = static_cast<std::int32_t>(start), s = static_cast<std::int32_t>(step);
        const std::int64_t last = q0 + s * (n - 1);
        if (n <= 0 || last < INT32_MIN || last > INT32_MAX) {
            end = first;
            return;
        }
        const std::int64_t lo = std::int64_t{low} << 16, hi = (std::int64_t{high} << 16) | 0xFFFF;
        auto inside = [&](int i) {
            const std::int64_t q = q0 + s * i;
            return q >= lo && q <= hi;
        };
        while (first < end && !inside(first))
            ++first;
        while (end > first && !inside(end - 1))
            --end;
    }

    // The weights of a coordinate are its bits 8..15 after the half texel.
    static bool OnCentres(u32 start, u32 step) { return (step & 0xFFFF) == 0 && ((start - 0x8000) & 0xFF00) == 0; }

    // True when the whole texel (16.16 >> 16) of every one of the n steps from
    // start lies in [low, high]; the coordinate moves linearly, so its two
    // ends decide (counted in 64 bits, so a run that would wrap is refused).
    static bool Within(u32 start, u32 step, int n, int low, int high)
    {
        const std::int64_t first = static_cast<std::int32_t>(start);
        const std::int64_t last = first + static_cast<std::int64_t>(static_cast<std::int32_t>(step)) * (n - 1);
        const std::int64_t lo = std::int64_t{low} << 16, hi = (std::int64_t{high} << 16) | 0xFFFF;
        return last >= INT32_MIN && last <= INT32_MAX && std::min(first, last) >= lo && std::max(first, last) <= hi;
    }

    template <bool L, bool Inside>
    VORN_D3D_INLINE void SpanOf(std::uint8_t* p, int n, Interp c, const Interp& d) const
    {
        // White diffuse all along the span (the usual sprite): the texel as
        // it is, since t x (255 + 1) >> 8 is t.
        if constexpr (K != TextureKind::None) {
            const u32 white = 255u << 16;
            if (c.a == white && c.r == white && c.g == white && c.b == white && (d.a | d.r | d.g | d.b) == 0) {
                for (int i = 0; i < n; ++i, p += kPixelBytes) {
                    Put(p, Sample<K, L, Inside>(st->texture, c.u, c.v));
                    c.u += d.u;
                    c.v += d.v;
                }
                return;
            }
        }
        for (int i = 0; i < n; ++i, p += kPixelBytes) {
            Put(p, ShadeT<K, L, Inside>(st->texture, c));
            Step(c, d);
        }
    }

    // One shaded sample into the pixel. Over a pixel: alpha 0 leaves it as
    // it is and 255 replaces it, exactly what the blend gives for them.
    VORN_D3D_INLINE void Put(std::uint8_t* p, u32 s) const
    {
        u32 ch[3], keep;
        if constexpr (BK == BlendKind::Add) {
            if ((s >> 24) == 0)
                return;
        }
        if constexpr (BK == BlendKind::Over) {
            const u32 a = s >> 24;
            if (a == 0)
                return;
            if (a == 255) {
                keep = kPixelBytes == 4 ? Load(p, 4) & 0xFF000000u : 0;
                ch[0] = (s >> 16) & 0xFF;
                ch[1] = (s >> 8) & 0xFF;
                ch[2] = s & 0xFF;
                Target::Write(p, ch, keep);
                return;
            }
        }
        if constexpr (BK != BlendKind::Replace)
            Target::Read(p, ch, keep);
        else
            keep = kPixelBytes == 4 ? Load(p, 4) & 0xFF000000u : 0;
        BlendChannels<BK>(*st, s, ch);
        Target::Write(p, ch, keep);
    }
};

// The general routine's span: back from the address to x, y, then one
// pixel at a time through Shade and BlendInto.
struct GeneralFill {
    static constexpr int kPixelBytes = 1;
    static constexpr bool kUV = true;
    static constexpr bool kColor = true;
    const DrawState* st;

    void Span(std::uint8_t* p, int n, Interp c, const Interp& d) const
    {
        const std::ptrdiff_t off = p - st->target.bits;
        const int y = static_cast<int>(off / st->target.pitch);
        const int x0 = static_cast<int>(off % st->target.pitch);
        for (int i = 0; i < n; ++i) {
            BlendInto(*st, x0 + i, y, Shade(*st, c));
            Step(c, d);
        }
    }
};

template <class Target, TextureKind K, bool Linear, BlendKind BK>
void FixedTriangle(const DrawState& s, const RasterVertex* tri)
{
    RasterWalk::WalkTriangle(tri, s.target.bits, static_cast<unsigned>(s.target.pitch),
                             FixedFill<Target, K, Linear, BK>{&s});
}

// A rectangle as spans of the same fills, with its texel coordinates: each
// row from its anchor, the diffuse colour constant.
template <class Fill>
void RectOf(const DrawState& s, const TexelRect& r)
{
    const Fill fill{&s};
    Interp start, step;
    start.a = (r.diffuse >> 24) << 16;
    start.r = ((r.diffuse >> 16) & 0xFF) << 16;
    start.g = ((r.diffuse >> 8) & 0xFF) << 16;
    start.b = (r.diffuse & 0xFF) << 16;
    step.u = static_cast<u32>(r.su);
    start.u = static_cast<u32>(r.u + (static_cast<std::int64_t>(r.x0) - r.ax) * r.su);
    const int n = r.x1 - r.x0;
    for (int y = r.y0; y < r.y1; ++y) {
        Interp c = start;
        c.v = static_cast<u32>(r.v + (static_cast<std::int64_t>(y) - r.ay) * r.sv);
        std::uint8_t* row = s.target.bits + static_cast<std::ptrdiff_t>(y) * s.target.pitch;
        fill.Span(row + static_cast<std::ptrdiff_t>(r.x0) * Fill::kPixelBytes, n, c, step);
    }
}

template <class Target, TextureKind K, bool Linear, BlendKind BK>
void FixedRect(const DrawState& s, const TexelRect& r)
{
    RectOf<FixedFill<Target, K, Linear, BK>>(s, r);
}

// ---------------------------------------------------------------- table

constexpr int kKinds = 5;

template <class Target>
struct TargetTable {
    TriangleRoutine r[kKinds][2][3] = {};   // [texture kind][linear][replace, over, add]
    RectRoutine rect[kKinds][2][3] = {};
    constexpr TargetTable()
    {
        Fill<TextureKind::None, 0>();
        Fill<TextureKind::Argb8888, 1>();
        Fill<TextureKind::Argb4444, 2>();
        Fill<TextureKind::Rgb565, 3>();
        Fill<TextureKind::Palette8, 4>();
    }
    template <TextureKind K, int I>
    constexpr void Fill()
    {
        FillBlends<K, I, false>();
        FillBlends<K, I, true>();
    }
    template <TextureKind K, int I, bool Linear>
    constexpr void FillBlends()
    {
        r[I][Linear][0] = &FixedTriangle<Target, K, Linear, BlendKind::Replace>;
        r[I][Linear][1] = &FixedTriangle<Target, K, Linear, BlendKind::Over>;
        r[I][Linear][2] = &FixedTriangle<Target, K, Linear, BlendKind::Add>;
        rect[I][Linear][0] = &FixedRect<Target, K, Linear, BlendKind::Replace>;
        rect[I][Linear][1] = &FixedRect<Target, K, Linear, BlendKind::Over>;
        rect[I][Linear][2] = &FixedRect<Target, K, Linear, BlendKind::Add>;
    }
};

constexpr TargetTable<XrgbTarget> kXrgb{};
constexpr TargetTable<Rgb565Target> kRgb565{};

}  // namespace

// ---------------------------------------------------------------- public

TargetView ViewOf(std::uint8_t* bits, int pitch, int width, int height, const PixelFormat& f)
{
    TargetView t;
    t.bits = bits;
    t.pitch = pitch;
    t.width = width;
    t.height = height;
    t.bytes = f.bitsPerPixel / 8;
    const u32 m[3] = {f.redMask, f.greenMask, f.blueMask};
    for (int c = 0; c < 3; ++c) {
        t.mask[c] = m[c];
        t.shift[c] = m[c] != 0 ? std::countr_zero(m[c]) : 0;
        t.size[c] = std::popcount(m[c]);
    }
    if (f.bitsPerPixel == 32 && m[0] == 0xFF0000u && m[1] == 0xFF00u && m[2] == 0xFFu)
        t.layout = TargetLayout::Xrgb8888;
    else if (f.bitsPerPixel == 16 && m[0] == 0xF800u && m[1] == 0x07E0u && m[2] == 0x001Fu)
        t.layout = TargetLayout::Rgb565;
    return t;
}

u32 EncodeClear(const PixelFormat& f, u32 argb)
{
    const u32 m[4] = {f.redMask, f.greenMask, f.blueMask, f.alphaMask};
    u32 out = 0;
    for (int c = 0; c < 4; ++c) {
        if (m[c] == 0)
            continue;
        const u32 v = c < 3 ? (argb >> (16 - 8 * c)) & 0xFF : argb >> 24;
        const int size = std::popcount(m[c]);
        out |= ((size >= 8 ? v << (size - 8) : v >> (8 - size)) << std::countr_zero(m[c])) & m[c];
    }
    return out;
}

void StoreWord(const TargetView& t, int x, int y, u32 word)
{
    Put(t.bits + static_cast<std::ptrdiff_t>(y) * t.pitch + static_cast<std::ptrdiff_t>(x) * t.bytes, t.bytes, word);
}

u32 Shade(const DrawState& s, const Interp& c)
{
    const TextureView& t = s.texture;
    switch (t.kind) {
    case TextureKind::Argb8888: return s.linear ? ShadeT<TextureKind::Argb8888, true>(t, c) : ShadeT<TextureKind::Argb8888, false>(t, c);
    case TextureKind::Argb4444: return s.linear ? ShadeT<TextureKind::Argb4444, true>(t, c) : ShadeT<TextureKind::Argb4444, false>(t, c);
    case TextureKind::Rgb565: return s.linear ? ShadeT<TextureKind::Rgb565, true>(t, c) : ShadeT<TextureKind::Rgb565, false>(t, c);
    case TextureKind::Palette8: return s.linear ? ShadeT<TextureKind::Palette8, true>(t, c) : ShadeT<TextureKind::Palette8, false>(t, c);
    default: return ShadeT<TextureKind::None, false>(t, c);
    }
}

bool IgnoresTarget(const DrawState& s, u32 diffuse, bool opaqueTexels)
{
    if (!s.blend || s.destFactor == D3DBLEND_ZERO)
        return true;
    // Opaque texels times an opaque diffuse colour give opaque samples.
    const bool opaque = diffuse >> 24 == 0xFF && (s.texture.kind == TextureKind::None ||
                                                  s.texture.kind == TextureKind::Rgb565 || opaqueTexels);
    return opaque && s.destFactor == D3DBLEND_INVSRCALPHA;
}

bool WritesNothing(const DrawState& s, u32 diffuseAlpha)
{
    const BlendKind bk = KindOfBlend(s);
    return diffuseAlpha == 0 && (bk == BlendKind::Over || bk == BlendKind::Add) &&
           (s.target.layout == TargetLayout::Xrgb8888 || s.target.layout == TargetLayout::Rgb565);
}

bool AllTexelsOpaque(const TextureView& t)
{
    if (t.kind != TextureKind::Argb8888)
        return false;
    for (int y = 0; y < t.height; ++y) {
        const std::uint8_t* row = t.bits + static_cast<std::ptrdiff_t>(y) * t.pitch;
        u32 all = 0xFF000000u;
        for (int x = 0; x < t.width; ++x)
            all &= Load(row + static_cast<std::ptrdiff_t>(x) * 4, 4);
        if ((all >> 24) != 0xFF)
            return false;
    }
    return true;
}

void BlendInto(const DrawState& s, int x, int y, u32 argb)
{
    const TargetView& t = s.target;
    std::uint8_t* p = t.bits + static_cast<std::ptrdiff_t>(y) * t.pitch + static_cast<std::ptrdiff_t>(x) * t.bytes;
    const u32 w = Load(p, t.bytes);
    u32 d[3];
    u32 colourBits = 0;
    for (int c = 0; c < 3; ++c) {
        d[c] = Widen((w & t.mask[c]) >> t.shift[c], t.size[c]);
        colourBits |= t.mask[c];
    }
    switch (KindOfBlend(s)) {
    case BlendKind::Replace: BlendChannels<BlendKind::Replace>(s, argb, d); break;
    case BlendKind::Over: BlendChannels<BlendKind::Over>(s, argb, d); break;
    default: BlendChannels<BlendKind::General>(s, argb, d); break;   // additive too: the factors' formula
    }
    u32 out = w & ~colourBits;
    for (int c = 0; c < 3; ++c) {
        const int size = t.size[c];
        out |= ((size >= 8 ? d[c] << (size - 8) : d[c] >> (8 - size)) << t.shift[c]) & t.mask[c];
    }
    Put(p, t.bytes, out);
}

void GeneralTriangle(const DrawState& s, const RasterVertex* tri)
{
    RasterWalk::WalkTriangle(tri, s.target.bits, static_cast<unsigned>(s.target.pitch), GeneralFill{&s});
}

TriangleRoutine Select(const DrawState& s)
{
    const BlendKind bk = KindOfBlend(s);
    if (bk == BlendKind::General)
        return &GeneralTriangle;
    const int kind = static_cast<int>(s.texture.kind);
    const int blend = static_cast<int>(bk);   // replace, over, add
    switch (s.target.layout) {
    case TargetLayout::Xrgb8888: return kXrgb.r[kind][s.linear][blend];
    case TargetLayout::Rgb565: return kRgb565.r[kind][s.linear][blend];
    default: return &GeneralTriangle;
    }
}

void GeneralRect(const DrawState& s, const TexelRect& r)
{
    RectOf<GeneralFill>(s, r);
}

RectRoutine SelectRect(const DrawState& s)
{
    const BlendKind bk = KindOfBlend(s);
    if (bk == BlendKind::General)
        return &GeneralRect;
    const int kind = static_cast<int>(s.texture.kind);
    const int blend = static_cast<int>(bk);   // replace, over, add
    switch (s.target.layout) {
    case TargetLayout::Xrgb8888: return kXrgb.rect[kind][s.linear][blend];
    case TargetLayout::Rgb565: return kRgb565.rect[kind][s.linear][blend];
    default: return &GeneralRect;
    }
}

namespace {

// The texel times the diffuse colour, per channel t x (d + 1) >> 8.
VORN_D3D_INLINE u32 Modulate(u32 t, u32 diffuse)
{
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= (((t >> shift) & 0xFF) * (((diffuse >> shift) & 0xFF) + 1) >> 8) << shift;
    return out;
}

template <TextureKind K, bool Add>
void TexelRowXrgb(std::uint8_t* dst, const std::uint8_t* texels, int n, u32 diffuse)
{
    const bool white = diffuse == 0xFFFFFFFFu;
    for (int i = 0; i < n; ++i, dst += 4) {
        const u32 t = TexelOfRow<K>(texels, i, nullptr);
        const u32 s = white ? t : Modulate(t, diffuse);
        const u32 a = s >> 24;
        if (a == 0)
            continue;
        const u32 d = Load(dst, 4);
        if (!Add && a == 255) {
            Put(dst, 4, (d & 0xFF000000u) | (s & 0x00FFFFFFu));
            continue;
        }
        u32 out = d & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const u32 sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
            out |= (Add ? std::min<u32>(255, dc + Div255(sc * a)) : Div255(sc * a + dc * (255 - a))) << shift;
        }
        Put(dst, 4, out);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VORN_D3D_AVX2 __attribute__((target("avx2"))) inline

// Per channel (x + (x >> 8)) >> 8 with x = v + 128, which is (x 257) >> 16:
// (v + 127) / 255, exact for every v up to 255 x 255; sixteen channels in
// 16-bit lanes.
VORN_D3D_AVX2 __m256i Div255x16(__m256i v)
{
    return _mm256_mulhi_epu16(_mm256_add_epi16(v, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

VORN_D3D_AVX2 __m256i Widen16(__m256i bytes, bool high)
{
    return high ? _mm256_unpackhi_epi8(bytes, _mm256_setzero_si256()) : _mm256_unpacklo_epi8(bytes, _mm256_setzero_si256());
}

// Channels in 16-bit lanes times the diffuse channels + 1 (plus), >> 8: the
// modulation of ShadeT.
VORN_D3D_AVX2 __m256i Modulate16(__m256i s, __m256i plus)
{
    return _mm256_srli_epi16(_mm256_mullo_epi16(s, plus), 8);
}

// ARGB words widened to 16-bit lanes, each channel + 1.
VORN_D3D_AVX2 __m256i DiffusePlus(__m256i words, bool high)
{
    return _mm256_add_epi16(Widen16(words, high), _mm256_set1_epi16(1));
}

// The blend of four pixels in 16-bit lanes: source s (alpha in each pixel's
// top lane) over the target's channels dc, (s a + dc (255 - a) + 127) / 255,
// or the (s a + 127) / 255 added later.
template <bool Add>
VORN_D3D_AVX2 __m256i BlendHalf(__m256i s, __m256i dc)
{
    // Each pixel's alpha lane copied into its four lanes in one shuffle.
    const __m256i a = _mm256_shuffle_epi8(s, _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6,
                                                              7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));
    if constexpr (Add) {
        (void)dc;
        return Div255x16(_mm256_mullo_epi16(s, a));
    } else {
        // s a + d (255 - a) + 128 is 255 d + 128 + (s - d) a, exact modulo
        // 2^16; then the rest of Div255x16.
        const __m256i v = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(dc, _mm256_set1_epi16(255)), _mm256_set1_epi16(128)),
                                           _mm256_mullo_epi16(_mm256_sub_epi16(s, dc), a));
        return _mm256_mulhi_epu16(v, _mm256_set1_epi16(257));
    }
}

// The eight pixels d with the blended halves (pixels 0, 1, 4, 5 and 2, 3, 6,
// 7) written over or added saturated into their colour; the top byte kept.
template <bool Add>
VORN_D3D_AVX2 __m256i BlendInto8(__m256i lo, __m256i hi, __m256i d)
{
    const __m256i blended = _mm256_and_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(0x00FFFFFF));
    return Add ? _mm256_adds_epu8(d, blended)
               : _mm256_or_si256(blended, _mm256_and_si256(d, _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
}

// Eight texels modulated (unless white) and blended over or added into the
// eight pixels d into out; false (nothing to write) where alpha is 0
// throughout.
template <bool Add>
VORN_D3D_AVX2 bool TexelsOver(__m256i s, __m256i d, __m256i plus, bool white, __m256i& out)
{
    const __m256i top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    if (!white)
        s = _mm256_packus_epi16(Modulate16(Widen16(s, false), plus), Modulate16(Widen16(s, true), plus));
    const __m256i alpha = _mm256_and_si256(s, top);
    if (_mm256_testz_si256(alpha, alpha))
        return false;
    if (!Add && _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, top)) == -1) {
        out = _mm256_or_si256(_mm256_and_si256(d, top), _mm256_and_si256(s, _mm256_set1_epi32(0x00FFFFFF)));
        return true;
    }
    out = BlendInto8<Add>(BlendHalf<Add>(Widen16(s, false), Widen16(d, false)),
                          BlendHalf<Add>(Widen16(s, true), Widen16(d, true)), d);
    return true;
}

// Eight 5-6-5 texels as ARGB words, each channel widened as Texel widens it.
VORN_D3D_AVX2 __m256i Widen565(__m128i texels)
{
    const __m256i w = _mm256_cvtepu16_epi32(texels);
    const __m256i r = _mm256_srli_epi32(w, 11);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(w, 5), _mm256_set1_epi32(0x3F));
    const __m256i b = _mm256_and_si256(w, _mm256_set1_epi32(0x1F));
    const __m256i r8 = _mm256_or_si256(_mm256_slli_epi32(r, 3), _mm256_srli_epi32(r, 2));
    const __m256i g8 = _mm256_or_si256(_mm256_slli_epi32(g, 2), _mm256_srli_epi32(g, 4));
    const __m256i b8 = _mm256_or_si256(_mm256_slli_epi32(b, 3), _mm256_srli_epi32(b, 2));
    return _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(static_cast<int>(0xFF000000u)), _mm256_slli_epi32(r8, 16)),
                           _mm256_or_si256(_mm256_slli_epi32(g8, 8), b8));
}

// Texels of 5-6-5 written into the colour of the pixels in groups of
// sixteen, the top bytes kept; answers how many were written.
__attribute__((target("avx2"))) int OpaqueRgb565Row(std::uint8_t* dst, const std::uint8_t* texels, int n)
{
    const __m256i top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i bits5 = _mm256_set1_epi16(0xF8), bits6 = _mm256_set1_epi16(0xFC);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        // Texels 0-3 and 8-11 in the low lane, 4-7 and 12-15 in the high one,
        // so that the unpacks below give 0-7 and 8-15.
        const __m256i w = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + 2 * i)), 0xD8);
        // Each channel widened by repeating its top bits.
        const __m256i r = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(w, 8), bits5), _mm256_srli_epi16(w, 13));
        const __m256i g = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(w, 3), bits6),
                                          _mm256_and_si256(_mm256_srli_epi16(w, 9), _mm256_set1_epi16(0x03)));
        const __m256i b = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(w, 3), bits5),
                                          _mm256_and_si256(_mm256_srli_epi16(w, 2), _mm256_set1_epi16(0x07)));
        const __m256i gb = _mm256_or_si256(_mm256_slli_epi16(g, 8), b);
        __m256i* p = reinterpret_cast<__m256i*>(dst + 4 * i);
        const __m256i lo = _mm256_unpacklo_epi16(gb, r), hi = _mm256_unpackhi_epi16(gb, r);
        _mm256_storeu_si256(p, _mm256_or_si256(lo, _mm256_and_si256(_mm256_loadu_si256(p), top)));
        _mm256_storeu_si256(p + 1, _mm256_or_si256(hi, _mm256_and_si256(_mm256_loadu_si256(p + 1), top)));
    }
    return i;
}

// The eight texels from p as ARGB words; for the short last group only the
// live ones are read, the rest are transparent (8-8-8-8) or black (5-6-5).
template <TextureKind K>
VORN_D3D_AVX2 __m256i EightTexels(const std::uint8_t* p)
{
    if constexpr (K == TextureKind::Argb8888)
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    else
        return Widen565(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
template <TextureKind K>
VORN_D3D_AVX2 __m256i LastTexels(const std::uint8_t* p, int count, __m256i live)
{
    if constexpr (K == TextureKind::Argb8888) {
        (void)count;
        return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), live);
    } else {
        (void)live;
        alignas(16) std::uint16_t rest[8] = {};
        std::memcpy(rest, p, static_cast<std::size_t>(count) * 2);
        return Widen565(_mm_load_si128(reinterpret_cast<const __m128i*>(rest)));
    }
}

// Eight pixels at a time: modulated (unless white), then blended over or
// added; alpha 0 throughout leaves the pixels alone.
template <TextureKind K, bool Add>
__attribute__((target("avx2"))) void TexelRowXrgbAvx2(std::uint8_t* dst, const std::uint8_t* texels, int n, u32 diffuse)
{
    constexpr int kTexelBytes = K == TextureKind::Argb8888 ? 4 : 2;
    const bool white = diffuse == 0xFFFFFFFFu;
    const __m256i plus = DiffusePlus(_mm256_set1_epi32(static_cast<int>(diffuse)), false);
    int i = 0;
    if constexpr (K == TextureKind::Rgb565 && !Add) {
        // Opaque texels as they are (a picture without alpha): written over
        // the colour, sixteen at a time.
        if (white)
            i = OpaqueRgb565Row(dst, texels, n);
    }
    for (; i + 8 <= n; i += 8) {
        __m256i* p = reinterpret_cast<__m256i*>(dst + 4 * i);
        __m256i out;
        if (TexelsOver<Add>(EightTexels<K>(texels + kTexelBytes * i), _mm256_loadu_si256(p), plus, white, out))
            _mm256_storeu_si256(p, out);
    }
    if (i < n) {
        // The short last group: its missing lanes are not written.
        const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        int* p = reinterpret_cast<int*>(dst + 4 * i);
        __m256i out;
        if (TexelsOver<Add>(LastTexels<K>(texels + kTexelBytes * i, n - i, live), _mm256_maskload_epi32(p, live), plus,
                            white, out))
            _mm256_maskstore_epi32(p, live, out);
    }
}
#endif

}  // namespace

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// start + lane x step in each of eight lanes (32-bit wrap).
VORN_D3D_AVX2 __m256i Ramp(u32 start, u32 step)
{
    return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(start)),
                            _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                               _mm256_set1_epi32(static_cast<int>(step))));
}

// Clamp8 of eight 16.16 channel values.
VORN_D3D_AVX2 __m256i Channel8(__m256i fixed)
{
    return _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(fixed, 16), _mm256_setzero_si256()),
                            _mm256_set1_epi32(255));
}

// Eight ARGB words from 16.16 channel values.
VORN_D3D_AVX2 __m256i DiffuseWords(__m256i a, __m256i r, __m256i g, __m256i b)
{
    return _mm256_or_si256(_mm256_or_si256(Channel8(b), _mm256_slli_epi32(Channel8(g), 8)),
                           _mm256_or_si256(_mm256_slli_epi32(Channel8(r), 16), _mm256_slli_epi32(Channel8(a), 24)));
}

VORN_D3D_AVX2 __m256i ClampLanes(__m256i v, __m256i last)
{
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), last);
}

// The filter of Sample in 16-bit lanes (four pixels' channels): each pair
// 256 a + (b - a) f is exact modulo 2^16 since it lies in [0, 65280]; the
// vertical step splits top and bottom into their high and low bytes, so
// that (top (256 - fy) + bottom fy) >> 16 is (H + (L >> 8)) >> 8 with H and
// L again within 16 bits.
VORN_D3D_AVX2 __m256i Bilinear16(__m256i c00, __m256i c10, __m256i c01, __m256i c11, __m256i fx, __m256i fy)
{
    const __m256i low = _mm256_set1_epi16(0xFF);
    const __m256i top = _mm256_add_epi16(_mm256_slli_epi16(c00, 8), _mm256_mullo_epi16(_mm256_sub_epi16(c10, c00), fx));
    const __m256i bottom = _mm256_add_epi16(_mm256_slli_epi16(c01, 8), _mm256_mullo_epi16(_mm256_sub_epi16(c11, c01), fx));
    const __m256i th = _mm256_srli_epi16(top, 8), bh = _mm256_srli_epi16(bottom, 8);
    const __m256i tl = _mm256_and_si256(top, low), bl = _mm256_and_si256(bottom, low);
    const __m256i high = _mm256_add_epi16(_mm256_slli_epi16(th, 8), _mm256_mullo_epi16(_mm256_sub_epi16(bh, th), fy));
    const __m256i rest = _mm256_add_epi16(_mm256_slli_epi16(tl, 8), _mm256_mullo_epi16(_mm256_sub_epi16(bl, tl), fy));
    return _mm256_srli_epi16(_mm256_add_epi16(high, _mm256_srli_epi16(rest, 8)), 8);
}

// A 32-bit value per pixel widened to the four 16-bit lanes of that pixel's
// channels, for the low (pixels 0, 1, 4, 5) or high (2, 3, 6, 7) half.
VORN_D3D_AVX2 __m256i PerChannel(__m256i v, bool high)
{
    const __m256i pair = _mm256_or_si256(v, _mm256_slli_epi32(v, 16));
    return high ? _mm256_unpackhi_epi32(pair, pair) : _mm256_unpacklo_epi32(pair, pair);
}

// The 64-bit pairs of texels at the eight byte offsets, as the channels of
// the left texels and of the right ones in 16-bit lanes, for pixels 0, 1,
// 4, 5 and 2, 3, 6, 7.
VORN_D3D_AVX2 __m128i TwoPairs(const std::uint8_t* bytes, int a, int b)
{
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + a)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + b)));
}

VORN_D3D_AVX2 void TexelPairs(const std::uint8_t* bytes, const int* off, __m256i left[2], __m256i right[2])
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i q[2] = {
        _mm256_inserti128_si256(_mm256_castsi128_si256(TwoPairs(bytes, off[0], off[1])), TwoPairs(bytes, off[4], off[5]), 1),
        _mm256_inserti128_si256(_mm256_castsi128_si256(TwoPairs(bytes, off[2], off[3])), TwoPairs(bytes, off[6], off[7]), 1)};
    for (int h = 0; h < 2; ++h) {
        // Bytes of pixel 0's pair, then pixel 1's: each pair's low texel, then its high one.
        const __m256i first = _mm256_unpacklo_epi8(q[h], zero), second = _mm256_unpackhi_epi8(q[h], zero);
        left[h] = _mm256_unpacklo_epi64(first, second);
        right[h] = _mm256_unpackhi_epi64(first, second);
    }
}

// What Sample, ShadeT and the blend of FixedFill give one by one, eight
// pixels at a time: coordinates clamped in every lane (so lanes past the
// span read inside the texture too), the texels gathered, filtered and
// modulated in 16-bit lanes, blended with the exact division by 255.
template <bool Linear, bool Add>
__attribute__((target("avx2"))) void SpanAvx2(std::uint8_t* dst, int n, const Interp& start, const Interp& step,
                                               const TextureView& t, const std::uint8_t* end)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wLast = _mm256_set1_epi32(t.width - 1), hLast = _mm256_set1_epi32(t.height - 1);
    // y x pitch in one multiply-add: both below 2^15.
    const __m256i pitch = _mm256_set1_epi32(t.pitch);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const int* base = reinterpret_cast<const int*>(t.bits);
    __m256i u = Ramp(start.u, step.u), v = Ramp(start.v, step.v);
    const __m256i du = _mm256_set1_epi32(static_cast<int>(step.u * 8)), dv = _mm256_set1_epi32(static_cast<int>(step.v * 8));
    // The diffuse colour as an ARGB word per pixel; constant along most spans.
    const bool constant = (step.a | step.r | step.g | step.b) == 0;
    const u32 first = DiffuseWord(start);
    const bool white = constant && first == 0xFFFFFFFFu;
    __m256i diffuse = _mm256_set1_epi32(static_cast<int>(first));
    __m256i ca = zero, cr = zero, cg = zero, cb = zero, da = zero, dr = zero, dg = zero, db = zero;
    if (!constant) {
        ca = Ramp(start.a, step.a);
        cr = Ramp(start.r, step.r);
        cg = Ramp(start.g, step.g);
        cb = Ramp(start.b, step.b);
        da = _mm256_set1_epi32(static_cast<int>(step.a * 8));
        dr = _mm256_set1_epi32(static_cast<int>(step.r * 8));
        dg = _mm256_set1_epi32(static_cast<int>(step.g * 8));
        db = _mm256_set1_epi32(static_cast<int>(step.b * 8));
    }
    // Neighbouring texels are read as pairs, the right one clamped by its
    // weight (0 keeps the left texel, 256 takes the right one), where the
    // texture has two columns.
    const bool pairs = t.width >= 2;
    const __m256i pairLast = _mm256_set1_epi32(t.width - 2);
    const std::uint8_t* bytes = t.bits;
    for (int i = 0; i < n; i += 8) {
        // The texels' channels in 16-bit lanes, for pixels 0, 1, 4, 5 and 2,
        // 3, 6, 7: top left, top right, bottom left, bottom right.
        __m256i c00[2], c10[2], c01[2], c11[2];
        __m256i fx = zero, fy = zero;
        if constexpr (Linear) {
            const __m256i us = _mm256_sub_epi32(u, _mm256_set1_epi32(0x8000));
            const __m256i vs = _mm256_sub_epi32(v, _mm256_set1_epi32(0x8000));
            fx = _mm256_and_si256(_mm256_srli_epi32(us, 8), _mm256_set1_epi32(0xFF));
            fy = _mm256_and_si256(_mm256_srli_epi32(vs, 8), _mm256_set1_epi32(0xFF));
            const __m256i x0 = _mm256_srai_epi32(us, 16), y0 = _mm256_srai_epi32(vs, 16);
            const __m256i one = _mm256_set1_epi32(1);
            const __m256i ra = _mm256_madd_epi16(ClampLanes(y0, hLast), pitch);
            const __m256i rb = _mm256_madd_epi16(ClampLanes(_mm256_add_epi32(y0, one), hLast), pitch);
            if (pairs) {
                const __m256i xs = _mm256_slli_epi32(ClampLanes(x0, pairLast), 2);
                fx = _mm256_andnot_si256(_mm256_cmpgt_epi32(zero, x0), fx);
                fx = _mm256_blendv_epi8(fx, _mm256_set1_epi32(256), _mm256_cmpgt_epi32(x0, pairLast));
                alignas(32) int offTop[8], offBottom[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(offTop), _mm256_add_epi32(ra, xs));
                _mm256_store_si256(reinterpret_cast<__m256i*>(offBottom), _mm256_add_epi32(rb, xs));
                TexelPairs(bytes, offTop, c00, c10);
                TexelPairs(bytes, offBottom, c01, c11);
            } else {
                const __m256i xa = _mm256_slli_epi32(ClampLanes(x0, wLast), 2);
                const __m256i xb = _mm256_slli_epi32(ClampLanes(_mm256_add_epi32(x0, one), wLast), 2);
                const __m256i p00 = _mm256_i32gather_epi32(base, _mm256_add_epi32(ra, xa), 1);
                const __m256i p10 = _mm256_i32gather_epi32(base, _mm256_add_epi32(ra, xb), 1);
                const __m256i p01 = _mm256_i32gather_epi32(base, _mm256_add_epi32(rb, xa), 1);
                const __m256i p11 = _mm256_i32gather_epi32(base, _mm256_add_epi32(rb, xb), 1);
                for (int h = 0; h < 2; ++h) {
                    c00[h] = Widen16(p00, h == 1);
                    c10[h] = Widen16(p10, h == 1);
                    c01[h] = Widen16(p01, h == 1);
                    c11[h] = Widen16(p11, h == 1);
                }
            }
        } else {
            const __m256i x = _mm256_slli_epi32(ClampLanes(_mm256_srai_epi32(u, 16), wLast), 2);
            const __m256i y = _mm256_madd_epi16(ClampLanes(_mm256_srai_epi32(v, 16), hLast), pitch);
            const __m256i p = _mm256_i32gather_epi32(base, _mm256_add_epi32(y, x), 1);
            c00[0] = Widen16(p, false);
            c00[1] = Widen16(p, true);
        }
        if (!constant)
            diffuse = DiffuseWords(ca, cr, cg, cb);
        const int left = n - i;
        std::uint8_t* p = dst + 4 * static_cast<std::ptrdiff_t>(i);
        // A short last group reads and writes back the pixels after it, where
        // the target has them.
        const bool whole = left >= 8 || end - p >= 32;
        const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lanes);
        const __m256i d = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                                : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), live);
        __m256i half[2];
        for (int h = 0; h < 2; ++h) {
            const bool high = h == 1;
            __m256i s = Linear ? Bilinear16(c00[h], c10[h], c01[h], c11[h], PerChannel(fx, high), PerChannel(fy, high))
                               : c00[h];
            if (!white)
                s = Modulate16(s, DiffusePlus(diffuse, high));
            half[h] = BlendHalf<Add>(s, Widen16(d, high));
        }
        const __m256i out = BlendInto8<Add>(half[0], half[1], d);
        if (left >= 8) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), out);
        } else if (whole) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_blendv_epi8(d, out, live));
        } else {
            alignas(32) u32 rest[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(rest), out);
            std::memcpy(p, rest, static_cast<std::size_t>(left) * 4);
        }
        u = _mm256_add_epi32(u, du);
        v = _mm256_add_epi32(v, dv);
        if (!constant) {
            ca = _mm256_add_epi32(ca, da);
            cr = _mm256_add_epi32(cr, dr);
            cg = _mm256_add_epi32(cg, dg);
            cb = _mm256_add_epi32(cb, db);
        }
    }
}

// Eight words from p, or only the live ones.
VORN_D3D_AVX2 __m256i LoadLive(const int* p, bool whole, __m256i live)
{
    return whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)) : _mm256_maskload_epi32(p, live);
}

// Eight filtered samples at a time from the two texel rows, with the
// weights of the first (every sample has them); groups whose texels are
// all transparent leave their pixels as the blend would. Quarters: the
// weights are half a texel each way (a picture centred on whole pixels),
// where the filter is the four texels' sum over 4. The groups at the
// texture's sides read their texels clamped as Sample clamps them, from a
// copy.
template <bool Add, bool Quarters>
__attribute__((target("avx2"))) void ShiftedRowsAvx2(std::uint8_t* dst, int n, const Interp& start, const TextureView& t)
{
    const std::int32_t us = static_cast<std::int32_t>(start.u) - 0x8000, vs = static_cast<std::int32_t>(start.v) - 0x8000;
    const int x0 = us >> 16, y0 = vs >> 16;
    const __m256i fx = _mm256_set1_epi16(static_cast<short>((static_cast<u32>(us) >> 8) & 0xFF));
    const __m256i fy = _mm256_set1_epi16(static_cast<short>((static_cast<u32>(vs) >> 8) & 0xFF));
    const int* rows[2] = {reinterpret_cast<const int*>(t.bits + static_cast<std::ptrdiff_t>(ClampTo(y0, t.height - 1)) * t.pitch),
                          reinterpret_cast<const int*>(t.bits + static_cast<std::ptrdiff_t>(ClampTo(y0 + 1, t.height - 1)) * t.pitch)};
    const u32 diffuse = DiffuseWord(start);
    const bool white = diffuse == 0xFFFFFFFFu;
    const __m256i alphas = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    alignas(32) int edge[2][16];
    for (int i = 0; i < n; i += 8) {
        // The short last group reads only the texels its pixels need.
        const bool whole = n - i >= 8;
        const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
        // Texels x0 + i to x0 + i + 8 of each row; a group at a side reads
        // them clamped, copied.
        const int first = x0 + i;
        const int* top = rows[0] + first;
        const int* bottom = rows[1] + first;
        if (first < 0 || first + std::min(8, n - i) > t.width - 1) {
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k <= 8; ++k)
                    edge[r][k] = rows[r][ClampTo(first + k, t.width - 1)];
            top = edge[0];
            bottom = edge[1];
        }
        const __m256i c00 = LoadLive(top, whole, live), c10 = LoadLive(top + 1, whole, live);
        const __m256i c01 = LoadLive(bottom, whole, live), c11 = LoadLive(bottom + 1, whole, live);
        const __m256i any = _mm256_and_si256(_mm256_or_si256(_mm256_or_si256(c00, c10), _mm256_or_si256(c01, c11)), alphas);
        if (_mm256_testz_si256(any, any))
            continue;
        int* p = reinterpret_cast<int*>(dst + 4 * static_cast<std::ptrdiff_t>(i));
        const __m256i d = LoadLive(p, whole, live);
        __m256i half[2];
        for (int h = 0; h < 2; ++h) {
            const bool high = h == 1;
            __m256i s;
            if constexpr (Quarters)
                s = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(Widen16(c00, high), Widen16(c10, high)),
                                                       _mm256_add_epi16(Widen16(c01, high), Widen16(c11, high))),
                                      2);
            else
                s = Bilinear16(Widen16(c00, high), Widen16(c10, high), Widen16(c01, high), Widen16(c11, high), fx, fy);
            if (!white)
                s = Modulate16(s, DiffusePlus(_mm256_set1_epi32(static_cast<int>(diffuse)), high));
            half[h] = BlendHalf<Add>(s, Widen16(d, high));
        }
        const __m256i out = BlendInto8<Add>(half[0], half[1], d);
        if (whole)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), out);
        else
            _mm256_maskstore_epi32(p, live, out);
    }
}

template <bool Add>
void ShiftedRowAvx2(std::uint8_t* dst, int n, const Interp& start, const TextureView& t)
{
    // (256 - f) a + f b over 256 each way with f = 128: 128 x 128 (a + b + c + d) >> 16.
    if (((start.u - 0x8000) & 0xFF00) == 0x8000 && ((start.v - 0x8000) & 0xFF00) == 0x8000)
        ShiftedRowsAvx2<Add, true>(dst, n, start, t);
    else
        ShiftedRowsAvx2<Add, false>(dst, n, start, t);
}
#endif

constexpr RowRoutines kPlainRows{
    {{&TexelRowXrgb<TextureKind::Argb8888, false>, &TexelRowXrgb<TextureKind::Argb8888, true>},
     {&TexelRowXrgb<TextureKind::Rgb565, false>, &TexelRowXrgb<TextureKind::Rgb565, true>}},
    {nullptr, nullptr},
    {{nullptr, nullptr}, {nullptr, nullptr}}};
#if defined(__x86_64__) && defined(__GNUC__)
constexpr RowRoutines kAvx2Rows{
    {{&TexelRowXrgbAvx2<TextureKind::Argb8888, false>, &TexelRowXrgbAvx2<TextureKind::Argb8888, true>},
     {&TexelRowXrgbAvx2<TextureKind::Rgb565, false>, &TexelRowXrgbAvx2<TextureKind::Rgb565, true>}},
    {&ShiftedRowAvx2<false>, &ShiftedRowAvx2<true>},
    {{&SpanAvx2<false, false>, &SpanAvx2<false, true>}, {&SpanAvx2<true, false>, &SpanAvx2<true, true>}}};
#endif

}  // namespace

const RowRoutines& RowsFor(SimdLevel level)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (level >= SimdLevel::Avx2)
        return kAvx2Rows;
#endif
    (void)level;
    return kPlainRows;
}

void DrawSegment(const DrawState& s, const LinePoint& a, const LinePoint& b, int left, int top, int right, int bottom)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double from = std::floor((xMajor ? a.x : a.y) + 0.5), to = std::floor((xMajor ? b.x : b.y) + 0.5);
    // Pixels beyond the drawable area on the major axis are never visited.
    const double lo = xMajor ? left - 1 : top - 1, hi = xMajor ? right + 1 : bottom + 1;
    if (!std::isfinite(from) || !std::isfinite(to))
        return;
    const double steps = std::fabs(to - from);
    const double dir = to >= from ? 1 : -1;
    // Only the steps whose major coordinate lies in [lo, hi] are walked.
    const double first = std::max(0.0, dir > 0 ? lo - from : from - hi);
    const double last = std::min(steps, (dir > 0 ? hi - from : from - lo) + 1);
    for (double i = first; i < last; ++i) {
        const double major = from + i * dir;
        const double span = xMajor ? dx : dy;
        const double t = span != 0 ? std::clamp((major - (xMajor ? a.x : a.y)) / span, 0.0, 1.0) : 0.0;
        const double minor = std::floor((xMajor ? a.y + t * dy : a.x + t * dx) + 0.5);
        const double px = xMajor ? major : minor, py = xMajor ? minor : major;
        if (px < left || px >= right || py < top || py >= bottom)
            continue;
        auto at = [t](float p, float q) { return static_cast<u32>(std::lrint((p + (q - p) * t) * 65536.0)); };
        Interp c;
        c.a = at(a.a, b.a);
        c.r = at(a.r, b.r);
        c.g = at(a.g, b.g);
        c.b = at(a.b, b.b);
        auto texel = [t](float p, float q, int size) {
            return static_cast<u32>(std::lrint(std::clamp(p + (q - p) * t, -4.0, 5.0) * size * 65536.0));
        };
        c.u = texel(a.u, b.u, s.texture.width);
        c.v = texel(a.v, b.v, s.texture.height);
        BlendInto(s, static_cast<int>(px), static_cast<int>(py), Shade(s, c));
    }
}

}  // namespace Vorn::Plat::Device3DFills
