// Blits of a software image into a locked surface: the direct blend from
// 32-bit pixels, the plain copy of native pixels, the walk over the alpha
// runs (transparent runs skipped, opaque runs copied, the rest blended) and
// the additive walk over the additive runs, each also mirrored.
#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/SurfaceKernels.h"
#include "display/SurfaceLayouts.h"
#include "display/SurfaceSimd.h"

namespace Vorn {

namespace {

using namespace SurfacePixels;

// Reads source pixels by index, or in the palette form through a byte index into a word table;
// Palette is a template constant, so the choice is made when the kernel is compiled.
template <bool Palette>
struct Pixels {
    const u32* words;             // native pixels or 32-bit pixels; the table of a palette form
    const std::uint8_t* indices;
    VORN_SURFACE_INLINE u32 At(std::size_t i) const { return Palette ? words[indices[i]] : words[i]; }
};

// Row-major index of source pixel (x, y) with the source width as stride, computed in size_t so
// that large images do not overflow int.
inline std::size_t SourceIndex(const SurfaceSource& s, int x, int y)
{
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) + static_cast<std::size_t>(x);
}

// Destination column of the i-th source column of a row w wide.
template <bool Mirror>
VORN_SURFACE_INLINE int DestColumn(int x, int w, int i)
{
    // Mirrored rows run right to left: with x 10 and w 4, source column 0 lands on column 13 and
    // column 3 on column 10.
    return Mirror ? x + w - 1 - i : x + i;
}

// ---------------------------------------------------------------- direct path

template <class L>
VORN_SURFACE_INLINE u32 DirectBlend(const L& l, u32 d, u32 s)
{
    // Blends the 32-bit ARGB source s over native pixel d, weighted by the source's 8-bit alpha a.
    const u32 a = s >> 24;
    if constexpr (L::kBpp == 16) {
        // On 5-6-5 and 5-5-5 layouts in RGB order, t places the source's top colour bits where
        // Spread places d's under the same mask, so all three channels interpolate in one
        // multiply; alpha is cut to 5 bits (s >> 27, 0 to 31) and the step is in 32nds.
        if (l.RgbOrder() && l.Mask(1) == 0x7E0u) {
            const u32 t = ((s & 0xFC00u) << 11) + ((s >> 3) & 0x1Fu) + ((s >> 8) & 0xF800u);
            const u32 u = Spread(d, kSpread565);
            return Fold((u + (((t - u) * (s >> 27)) >> 5)) & kSpread565);
        }
        if (l.RgbOrder() && l.Mask(1) == 0x3E0u) {
            const u32 t = ((s >> 3) & 0x1Fu) + ((s >> 9) & 0x7C00u) + ((s & 0xF800u) << 10);
            const u32 u = Spread(d, kSpread555);
            return Fold((u + (((t - u) * (s >> 27)) >> 5)) & kSpread555);
        }
        // Any other 16-bit layout blends channel by channel, and (M >> 1) rounds before the final
        // shift.
        return Sum3([&](int c) {
            const u32 M = l.Mask(c);
            return (((d & M) * (256u - a) + ((ArgbChannel(s, c) * a * M) >> 8) + (M >> 1)) >> 8) & M;
        });
    } else {
        // With RGB order in 32 bits, red and blue interpolate together in the 0xFF00FF lanes and
        // green alone; with a 128, a channel of 200 over 100 gives ((200 - 100) * 128 >> 8) + 100
        // = 150.
        if (l.RgbOrder()) {
            const u32 rb = ((((s & 0xFF00FFu) - (d & 0xFF00FFu)) * a >> 8) + (d & 0xFF00FFu)) & 0xFF00FFu;
            const u32 g = ((((s & 0xFF00u) - (d & 0xFF00u)) * a >> 8) + (d & 0xFF00u)) & 0xFF00u;
            return rb | g;
        }
        return Sum3([&](int c) {
            const u32 M = l.Mask(c);
            return (((d & M) * (256u - a) + ((ArgbChannel(s, c) * a) >> 8) * M + (M >> 1)) >> 8) & M;
        });
    }
}

// Blends every pixel of rectangle r of the source onto the target at (x, y) through DirectBlend;
// no pixel is skipped, and an alpha of 0 reproduces the destination's colour.
template <class L, bool Palette>
void BlitDirect(const SurfaceTarget& t, const SurfaceSource& src, int x, int y, const Rect& r, const Color&)
{
    const L l(t.format);
    constexpr int B = L::kBpp;
    const Pixels<Palette> px{src.argb, src.indices};
    for (int j = 0; j < r.height; ++j) {
        std::uint8_t* row = Row(t, y + j);
        const std::size_t base = SourceIndex(src, r.x, r.y + j);
        for (int i = 0; i < r.width; ++i)
            Store<B>(row, x + i, DirectBlend(l, Load<B>(row, x + i), px.At(base + static_cast<std::size_t>(i))));
    }
}

// ---------------------------------------------------------------- copy path

template <class L, bool Palette, bool Transparent>
void BlitCopy(const SurfaceTarget& t, const SurfaceSource& src, int x, int y, const Rect& r, const Color&)
{
    // Copies native source pixels unblended; with Transparent, pixels whose top byte is 0 are left
    // out and the destination keeps them.
    constexpr int B = L::kBpp;
    const Pixels<Palette> px{src.native, src.indices};
    for (int j = 0; j < r.height; ++j) {
        std::uint8_t* row = Row(t, y + j);
        const std::size_t base = SourceIndex(src, r.x, r.y + j);
        // Unpaletted rows without transparency on a 32-bit surface go as one memcpy per row.
        if constexpr (B == 32 && !Palette && !Transparent) {
            std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, src.native + base, static_cast<std::size_t>(r.width) * 4);
            continue;
        }
        for (int i = 0; i < r.width; ++i) {
            const u32 n = px.At(base + static_cast<std::size_t>(i));
            if (Transparent && (n >> 24) == 0)
                continue;
            Store<B>(row, x + i, n);
        }
    }
}

// ---------------------------------------------------------------- run path

// The run path's three pixel rules for one tint kind.
template <class L, SurfaceTintKind Kind>
struct RunRules {
    // tint carries the per-channel multipliers k and, for grey tints, the single multiplier m;
    // colourAlpha is the tint colour's own alpha.
    const L& l;
    Tint tint;
    u32 colourAlpha;
    u32 K;   // spread mask, 0 when the layout has none

    RunRules(const L& layout, const Color& c)
        : l(layout), tint(MakeTint(c.red, c.green, c.blue, c.alpha)), colourAlpha(static_cast<u32>(c.alpha)),
          K(SpreadMaskOf(layout))
    {
    }

    // Whether a run of source alpha sa is opaque.
    VORN_SURFACE_INLINE bool Opaque(u32 sa) const
    {
        // Untinted runs are opaque at source alpha 255; tinted ones also need a fully opaque tint
        // colour, otherwise they take the blend rule.
        if constexpr (Kind == SurfaceTintKind::White)
            return sa == 255;
        else
            return sa == 255 && colourAlpha == 255;
    }

    // Per channel, the destination is weighted by inv and the source by the tint's channel
    // multiplier, both in 256ths.
    VORN_SURFACE_INLINE u32 Scaled(u32 d, u32 s, u32 inv) const
    {
        // Σ ((d & M) inv + (s & M) c') >> 8 & M
        return Sum3([&](int c) {
            const u32 M = l.Mask(c);
            return (((d & M) * inv + (s & M) * tint.k[c]) >> 8) & M;
        });
    }

    // An opaque run pixel.
    VORN_SURFACE_INLINE u32 OpaquePixel(u32 s) const
    {
        // Untinted opaque pixels are written as they are.
        if constexpr (Kind == SurfaceTintKind::White) {
            return s;
        } else {
            if constexpr (L::kBpp == 16) {
                // A grey tint on a 16-bit layout with a spread mask scales all channels in one
                // multiply, the multiplier cut to 5 bits (tint.m >> 3).
                if (Kind == SurfaceTintKind::Grey && K != 0)
                    return Fold(((Spread(s & 0xFFFFu, K) * (tint.m >> 3)) >> 5) & K);
            } else if constexpr (Kind == SurfaceTintKind::Grey) {
                // In 32 bits a grey tint scales red and blue together and green alone by tint.m.
                return (((s & 0xFF00FFu) * tint.m >> 8) & 0xFF00FFu) + (((s & 0xFF00u) * tint.m >> 8) & 0xFF00u);
            }
            return Sum3([&](int c) { return (((s & l.Mask(c)) * tint.k[c]) >> 8) & l.Mask(c); });
        }
    }

    // A pixel of a run that is neither opaque nor transparent.
    VORN_SURFACE_INLINE u32 BlendPixel(u32 d, u32 s) const
    {
        if constexpr (Kind == SurfaceTintKind::White) {
            // The source is added unscaled to the destination weighted by 256 - sa, so the native
            // source colour is taken as already multiplied by its alpha; with sa 64, a destination
            // channel of 200 keeps 200 * 192 >> 8 = 150 before the source is added.
            const u32 inv = 256u - (s >> 24);
            if constexpr (L::kBpp == 16) {
                if (K != 0)
                    return Fold(((Spread(d, K) * (inv >> 3)) >> 5) & K) + s;
                return s + Sum3([&](int c) { return (((d & l.Mask(c)) * inv) >> 8) & l.Mask(c); });
            } else {
                return s + ((((d & 0xFF00FFu) * inv) >> 8) & 0xFF00FFu) + ((((d & 0xFF00u) * inv) >> 8) & 0xFF00u);
            }
        } else {
            // The tint's alpha scales the source alpha: sa 255 with colourAlpha 128 gives e 128
            // and inv 128.
            const u32 e = (s >> 24) * colourAlpha / 255u;
            const u32 inv = 256u - e;
            if constexpr (Kind == SurfaceTintKind::Grey) {
                if constexpr (L::kBpp == 16) {
                    if (K != 0)
                        return Fold(((Spread(s & 0xFFFFu, K) * (tint.m >> 3) + Spread(d, K) * (inv >> 3)) >> 5) & K);
                } else {
                    return ((((d & 0xFF00FFu) * inv + (s & 0xFF00FFu) * tint.m) >> 8) & 0xFF00FFu) +
                           ((((d & 0xFF00u) * inv + (s & 0xFF00u) * tint.m) >> 8) & 0xFF00u);
                }
            }
            // Colour tints, and grey tints on a 16-bit layout without a spread mask, go channel by
            // channel.
            return Scaled(d, s, inv);
        }
    }
};

#if defined(__SSE2__)
// Saturating adds of n native pixels onto an 8-8-8 surface; the top byte becomes 0.
inline int AddRunXrgbSse2(std::uint8_t* dst, const u32* s, int n)
{
    // The top byte of every source and destination pixel is cleared before the saturating byte
    // add, so channels stop at 255 instead of carrying into their neighbours, and the stored top
    // byte is 0.
    const __m128i colourBits = _mm_set1_epi32(0x00FFFFFF);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), colourBits);
        const __m128i dv = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i)), colourBits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_adds_epu8(dv, sv));
    }
    // Returns how many pixels were done, a multiple of four; n = 7 gives 4 and leaves 3 to the
    // caller's scalar loop.
    return i;
}
#endif

template <class L, bool Palette, bool Mirror, SurfaceTintKind Kind>
void BlitRuns(const SurfaceTarget& t, const SurfaceSource& src, int x, int y, const Rect& r, const Color& color)
{
    const L l(t.format);
    constexpr int B = L::kBpp;
    const RunRules<L, Kind> rules(l, color);
    const Pixels<Palette> px{src.native, src.indices};
    for (int j = 0; j < r.height; ++j) {
        std::uint8_t* row = Row(t, y + j);
        const std::size_t base = SourceIndex(src, r.x, r.y + j);
        int i = 0;
        while (i < r.width) {
            const std::size_t at = base + static_cast<std::size_t>(i);
            const u32 s = px.At(at);
            // src.runs[at] is the length of the run that starts at this pixel; the clamp makes a 0
            // entry still advance by one and keeps a run from passing the rectangle's right edge.
            // The first pixel's alpha picks the rule for the whole run.
            const int n = std::clamp(static_cast<int>(src.runs[at]), 1, r.width - i);
            const u32 sa = s >> 24;
            if (sa == 0) {
                // transparent: skipped
            } else if (rules.Opaque(sa)) {
                // Untinted opaque runs in 32 bits, unpaletted and unmirrored, are copied as one
                // block.
                if constexpr (Kind == SurfaceTintKind::White && B == 32 && !Palette && !Mirror) {
                    std::memcpy(row + static_cast<std::ptrdiff_t>(x + i) * 4, src.native + at,
                                static_cast<std::size_t>(n) * 4);
                } else {
                    for (int k = 0; k < n; ++k)
                        Store<B>(row, DestColumn<Mirror>(x, r.width, i + k),
                                 rules.OpaquePixel(px.At(at + static_cast<std::size_t>(k))));
                }
            } else {
                // Mixed runs load and blend each destination pixel, at its mirrored column when
                // Mirror is set.
                for (int k = 0; k < n; ++k) {
                    const int dx = DestColumn<Mirror>(x, r.width, i + k);
                    Store<B>(row, dx, rules.BlendPixel(Load<B>(row, dx), px.At(at + static_cast<std::size_t>(k))));
                }
            }
            i += n;
        }
    }
}


// The run path's untinted result pixel by pixel, without walking the runs:
// the classes decide per pixel exactly as per run, and skipping the run
// bookkeeping pays where runs are short (the soft edges of sprites).
template <class L, bool Wide = false, bool Widest = false>
void BlitPixelsWhite(const SurfaceTarget& t, const SurfaceSource& src, int x, int y, const Rect& r, const Color& color)
{
    const L l(t.format);
    constexpr int B = L::kBpp;
    const RunRules<L, SurfaceTintKind::White> rules(l, color);
    for (int j = 0; j < r.height; ++j) {
        std::uint8_t* row = Row(t, y + j);
        const u32* s = src.native + SourceIndex(src, r.x, r.y + j);
        int i = 0;
#if defined(__SSE2__)
        // On 32-bit rows of four or more pixels the widest forms run first (AVX-512, then AVX2,
        // each starting where the last stopped), then four pixels at a time.
        if constexpr (B == 32) {
            if (r.width >= 4) {
                std::uint8_t* out = row + static_cast<std::ptrdiff_t>(x) * 4;
#if defined(VORN_SURFACE_AVX2)
                if constexpr (Widest)
                    i = OverRowXrgbAvx512(out, s, r.width);
                if constexpr (Wide)
                    i += OverRowXrgbAvx2(out + 4 * i, s + i, r.width - i);
#endif
                for (; i + 4 <= r.width; i += 4)
                    OverFourXrgb(out + 4 * i, s + i, _mm_setzero_si128());
                // The last pixels as the last four, the ones already drawn kept.
                if (i < r.width) {
                    // done counts the last four pixels already drawn, and lanes marks them: with
                    // width 6, i is 4 and done is 2, so lanes 0 and 1 (pixels 2 and 3) are set and
                    // only pixels 4 and 5 are drawn again. Stepping back four needs the width-4
                    // guard above.
                    const int done = 4 - (r.width - i);
                    const __m128i lanes = _mm_set_epi32(0, done > 2 ? -1 : 0, done > 1 ? -1 : 0, -1);
                    OverFourXrgb(out + 4 * (r.width - 4), s + r.width - 4, lanes);
                    i = r.width;
                }
            }
        }
        // 16-bit rows have only the AVX2 wide form; what it leaves, and every pixel in a build
        // without SSE2, goes to the scalar loop.
        if constexpr (B == 16) {
#if defined(VORN_SURFACE_AVX2)
            if constexpr (Wide)
                i = OverRowRgb565Avx2(row + static_cast<std::ptrdiff_t>(x) * 2, s, r.width);
#endif
        }
#endif
        for (; i < r.width; ++i) {
            const u32 sp = s[i];
            const u32 sa = sp >> 24;
            if (sa == 0)
                continue;
            // Per pixel the rule matches the run path: alpha 0 skipped, 255 stored as is, anything
            // else blended.
            Store<B>(row, x + i, sa == 255 ? sp : rules.BlendPixel(Load<B>(row, x + i), sp));
        }
    }
}

#if defined(__SSE2__)
// The run path's tinted result onto an 8-8-8 surface pixel by pixel, as
// BlitPixelsWhite does for the untinted one: a grey tint is the colour rule
// with the same multiplier in every channel.
template <bool Wide = false>
void BlitPixelsTintedXrgb(const SurfaceTarget& t, const SurfaceSource& src, int x, int y, const Rect& r,
                          const Color& color)
{
    const Xrgb8888 l(t.format);
    const RunRules<Xrgb8888, SurfaceTintKind::Colour> rules(l, color);
    // Colour rules serve grey tints too, a grey tint being the same multiplier in every channel;
    // opaqueColour tells the vector code whether an opaque source alone makes an opaque pixel.
    const TintXrgb tint(rules.tint, rules.colourAlpha);
    const bool opaqueColour = rules.colourAlpha == 255;
    for (int j = 0; j < r.height; ++j) {
        std::uint8_t* out = Row(t, y + j) + static_cast<std::ptrdiff_t>(x) * 4;
        const u32* s = src.native + SourceIndex(src, r.x, r.y + j);
        int i = 0;
#if defined(VORN_SURFACE_AVX2)
        if constexpr (Wide)
            i = TintBlitRowXrgbAvx2(out, s, r.width, tint, opaqueColour);
#endif
        for (; i + 4 <= r.width; i += 4)
            TintBlitFourXrgb(out + 4 * i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), tint, opaqueColour,
                             _mm_setzero_si128());
        // Rows narrower than four pixels cannot step back four and stay with the scalar loop.
        if (i < r.width && r.width >= 4) {
            // The last pixels as the last four, the ones already drawn kept.
            const int done = 4 - (r.width - i);
            const __m128i lanes = _mm_set_epi32(0, done > 2 ? -1 : 0, done > 1 ? -1 : 0, -1);
            TintBlitFourXrgb(out + 4 * (r.width - 4), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + r.width - 4)),
                             tint, opaqueColour, lanes);
            i = r.width;
        }
        for (; i < r.width; ++i) {
            const u32 sp = s[i];
            const u32 sa = sp >> 24;
            if (sa == 0)
                continue;
            // The scalar tail classifies each pixel as the run path classifies a run.
            Store<32>(out, i, rules.Opaque(sa) ? rules.OpaquePixel(sp) : rules.BlendPixel(Load<32>(out, i), sp));
        }
    }
}
#endif

// ---------------------------------------------------------------- additive

template <class L, bool Palette, bool Mirror, bool Tinted, bool Simd = false>
void BlitAdditive(const SurfaceTarget& t, const SurfaceSource& src, int x, int y, const Rect& r, const Color& color)
{
    const L l(t.format);
    constexpr int B = L::kBpp;
    const Tint tint = MakeTint(color.red, color.green, color.blue, color.alpha);
    const Pixels<Palette> px{src.native, src.indices};
    // Each channel is shifted down to its low bits and added to the destination's; with Tinted the
    // source is first scaled by the tint's channel multiplier in 256ths. The sum may exceed the
    // channel's width and goes through l.Clamp before shifting back; 16-bit results keep only
    // their low 16 bits.
    auto add = [&](u32 d, u32 s) {
        return Sum3([&](int c) {
            const u32 M = l.Mask(c);
            const int sh = l.Shift(c);
            const u32 sum = Tinted ? ((Shr(s & M, sh) * tint.k[c]) >> 8) + Shr(d & M, sh) : Shr((d & M) + (s & M), sh);
            const u32 v = Shl(l.Clamp(c, sum), sh);
            return B == 16 ? v & 0xFFFFu : v;
        });
    };
    for (int j = 0; j < r.height; ++j) {
        std::uint8_t* row = Row(t, y + j);
        const std::size_t base = SourceIndex(src, r.x, r.y + j);
        int i = 0;
        while (i < r.width) {
            const std::size_t at = base + static_cast<std::size_t>(i);
            const int n = std::clamp(static_cast<int>(src.runs[at]), 1, r.width - i);
            // A run whose first pixel has no colour bits adds nothing and is skipped whole.
            if ((px.At(at) & 0xFFFFFFu) != 0) {
                int k = 0;
#if defined(__SSE2__)
                // The SSE2 add writes consecutive columns from x + i on, so Simd is set only in
                // the unpaletted, unmirrored 8-8-8 slot.
                if constexpr (Simd)
                    k = AddRunXrgbSse2(row + static_cast<std::ptrdiff_t>(x + i) * 4, src.native + at, n);
#endif
                for (; k < n; ++k) {
                    const int dx = DestColumn<Mirror>(x, r.width, i + k);
                    Store<B>(row, dx, add(Load<B>(row, dx), px.At(at + static_cast<std::size_t>(k))));
                }
            }
            i += n;
        }
    }
}

// ---------------------------------------------------------------- tables

template <class L, bool P, bool M>
constexpr void SetRuns(SurfaceBlitKernels& k)
{
    // Tint kinds fill runs[P][M] in the order White, Grey, Colour; additive slot 0 is untinted and
    // slot 1 tinted.
    k.runs[P][M][0] = &BlitRuns<L, P, M, SurfaceTintKind::White>;
    k.runs[P][M][1] = &BlitRuns<L, P, M, SurfaceTintKind::Grey>;
    k.runs[P][M][2] = &BlitRuns<L, P, M, SurfaceTintKind::Colour>;
    k.additive[P][M][0] = &BlitAdditive<L, P, M, false>;
    k.additive[P][M][1] = &BlitAdditive<L, P, M, true>;
}

template <class L>
struct MakeBlits {
    static constexpr SurfaceBlitKernels Get()
    {
        SurfaceBlitKernels k;
        // direct is indexed by Palette, copy by [Palette][Transparent].
        k.direct[0] = &BlitDirect<L, false>;
        k.direct[1] = &BlitDirect<L, true>;
        k.copy[0][0] = &BlitCopy<L, false, false>;
        k.copy[0][1] = &BlitCopy<L, false, true>;
        k.copy[1][0] = &BlitCopy<L, true, false>;
        k.copy[1][1] = &BlitCopy<L, true, true>;
        SetRuns<L, false, false>(k);
        SetRuns<L, false, true>(k);
        SetRuns<L, true, false>(k);
        SetRuns<L, true, true>(k);
        return k;
    }
};

// NoBlit draws nothing; kNoBlits puts it in every slot, so a table picked for an unsupported
// format can still be called.
void NoBlit(const SurfaceTarget&, const SurfaceSource&, int, int, const Rect&, const Color&) {}

constexpr SurfaceBlitKernels MakeNoBlits()
{
    SurfaceBlitKernels k;
    for (int p = 0; p < 2; ++p) {
        k.direct[p] = &NoBlit;
        for (int m = 0; m < 2; ++m) {
            k.copy[p][m] = &NoBlit;
            for (int z = 0; z < 3; ++z)
                k.runs[p][m][z] = &NoBlit;
            for (int z = 0; z < 2; ++z)
                k.additive[p][m][z] = &NoBlit;
        }
    }
    return k;
}

constexpr SurfaceBlitKernels kNoBlits = MakeNoBlits();
constexpr LayoutTables<MakeBlits, SurfaceBlitKernels> kBlits{};

#if defined(__SSE2__)
constexpr SurfaceBlitKernels MakeXrgbSse2()
{
    SurfaceBlitKernels k = MakeBlits<Xrgb8888>::Get();
    // Only the unpaletted, unmirrored slots change: pixel-by-pixel SSE2 forms for the run path,
    // the grey slot taking the tinted form, and the SSE2 add for untinted additive blits.
    k.runs[0][0][0] = &BlitPixelsWhite<Xrgb8888>;
    k.runs[0][0][1] = &BlitPixelsTintedXrgb<>;
    k.runs[0][0][2] = &BlitPixelsTintedXrgb<>;
    k.additive[0][0][0] = &BlitAdditive<Xrgb8888, false, false, false, true>;
    return k;
}
constexpr SurfaceBlitKernels kXrgbSse2 = MakeXrgbSse2();
#endif

#if defined(VORN_SURFACE_AVX2)
constexpr SurfaceBlitKernels MakeXrgbAvx2()
{
    // Starts from the SSE2 table and swaps only the three run-path slots for their Wide forms.
    SurfaceBlitKernels k = MakeXrgbSse2();
    k.runs[0][0][0] = &BlitPixelsWhite<Xrgb8888, true>;
    k.runs[0][0][1] = &BlitPixelsTintedXrgb<true>;
    k.runs[0][0][2] = &BlitPixelsTintedXrgb<true>;
    return k;
}
constexpr SurfaceBlitKernels kXrgbAvx2 = MakeXrgbAvx2();

// Untinted sprites sixteen pixels at a time.
constexpr SurfaceBlitKernels MakeXrgbAvx512()
{
    SurfaceBlitKernels k = MakeXrgbAvx2();
    // Only untinted runs get the widest form; tinted slots keep AVX2.
    k.runs[0][0][0] = &BlitPixelsWhite<Xrgb8888, true, true>;
    return k;
}
constexpr SurfaceBlitKernels kXrgbAvx512 = MakeXrgbAvx512();
#endif

#if defined(VORN_SURFACE_AVX2)
// 5-6-5 sprites sixteen pixels at a time.
constexpr SurfaceBlitKernels MakeRgb565Avx2()
{
    SurfaceBlitKernels k = MakeBlits<Rgb565>::Get();
    // Only the untinted, unpaletted, unmirrored 5-6-5 slot changes; the rest are the generic
    // kernels.
    k.runs[0][0][0] = &BlitPixelsWhite<Rgb565, true>;
    return k;
}
constexpr SurfaceBlitKernels kRgb565Avx2 = MakeRgb565Avx2();
#endif



}  // namespace

SurfaceTintKind TintKindOf(const Color& color)
{
    // White needs no tint at all; other colours are Grey when MakeTint finds a single multiplier,
    // else Colour.
    if (color.EqualsWhite())
        return SurfaceTintKind::White;
    return MakeTint(color.red, color.green, color.blue, color.alpha).grey ? SurfaceTintKind::Grey
                                                                          : SurfaceTintKind::Colour;
}

const SurfaceBlitKernels& SurfaceBlitKernelsFor(const SurfaceFormat& format, Plat::SimdLevel level)
{
#if defined(__SSE2__)
    const SurfaceBlitKernels* vector = &kXrgbSse2;
#else
    const SurfaceBlitKernels* vector = nullptr;
#endif
#if defined(VORN_SURFACE_AVX2)
    const SurfaceBlitKernels* wide = &kXrgbAvx2;
    const SurfaceBlitKernels* widest = &kXrgbAvx512;
#else
    const SurfaceBlitKernels* wide = nullptr;
    const SurfaceBlitKernels* widest = nullptr;
#endif
#if defined(VORN_SURFACE_AVX2)
    // The 5-6-5 AVX2 table is taken only when both the requested level and the build's own level
    // reach AVX2.
    if (std::min(level, Plat::BuildSimdLevel()) >= Plat::SimdLevel::Avx2 && format.bitsPerPixel == 16 &&
        ClassifySurface(format) == SurfaceLayout::Rgb565)
        return kRgb565Avx2;
#endif
    // Other formats go through PickTable with the vector, wide and widest tables; the ones the
    // build lacks are passed as null.
    return PickTable(format, level, kBlits, kNoBlits, vector, wide, widest);
}

const SurfaceBlitKernels& SurfaceBlitKernelsFor(const SurfaceFormat& format)
{
    // Uses the SIMD level Plat::GetSimdLevel reports.
    return SurfaceBlitKernelsFor(format, Plat::GetSimdLevel());
}

const SurfaceBlitKernels& GeneralSurfaceBlitKernels(int bitsPerPixel)
{
    // Plain tables by bit depth, with no vector forms.
    return GeneralTable(bitsPerPixel, kBlits, kNoBlits);
}

}  // namespace Vorn
