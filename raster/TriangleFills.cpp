// The fill routines of the triangle table, generated from a few building
// blocks: one template per family, instantiated once for every flag
// combination and destination format.
#include <cstdint>
#include <cstring>
#include <utility>

#include "raster/RasterPixel.h"
#include "raster/TriangleRasterTable.h"
#include "platform/TriangleWalk.h"

namespace Vorn {
namespace {

using RasterWalk::Interp;

enum class Dst { A8888, X888, R565, R555 };

template <Dst D>
constexpr int kPixelBytesOf = (D == Dst::R565 || D == Dst::R555) ? 2 : 4;

template <Dst D>
VORN_RASTER_INLINE std::uint32_t LoadPixel(const std::uint8_t* p)
{
    if constexpr (kPixelBytesOf<D> == 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
}

template <Dst D>
VORN_RASTER_INLINE void StorePixel(std::uint8_t* p, std::uint32_t v)
{
    if constexpr (kPixelBytesOf<D> == 4) {
        std::memcpy(p, &v, 4);
    } else {
        const std::uint16_t h = static_cast<std::uint16_t>(v);
        std::memcpy(p, &h, 2);
    }
}

// A colour 0x..RRGGBB written without blending, in the target's layout.
template <Dst D>
VORN_RASTER_INLINE std::uint32_t OpaqueWord(std::uint32_t c)
{
    if constexpr (D == Dst::R565)
        return Pack565(c);
    else if constexpr (D == Dst::R555)
        return Pack555(c);
    else
        return 0xFF000000u | (c & 0xFFFFFFu);
}

// ---------------------------------------------------------------------------
// Untextured vertex-colour fills.

template <Dst D>
struct GouraudFill {
    static constexpr int kPixelBytes = kPixelBytesOf<D>;
    static constexpr bool kUV = false;
    static constexpr bool kColor = true;

    VORN_RASTER_INLINE static void Pixel(std::uint8_t* p, std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
    {
        // Compared unsigned: an alpha a hair below 0 counts as opaque.
        if (a <= 0x80000u)
            return;
        const std::uint32_t R = (r >> 16) & 0xFFu, G = (g >> 16) & 0xFFu, B = (b >> 16) & 0xFFu;
        if (a > 0xF00000u) {
            StorePixel<D>(p, OpaqueWord<D>((R << 16) | (G << 8) | B));
            return;
        }
        const std::uint32_t sa = a >> 16;  // 8..240
        const std::uint32_t d = LoadPixel<D>(p);
        if constexpr (D == Dst::A8888) {
            const std::uint32_t da = d >> 24;
            const std::uint32_t e = 256u - sa;
            const std::uint32_t F = 256u - (((256u - da) * e) >> 8);
            const std::uint32_t Db = d & 0xFFu, Dg = (d >> 8) & 0xFFu, Dr = (d >> 16) & 0xFFu;
            // Blue keeps the whole part, green 8 and red 16 fraction bits.
            const std::uint32_t Nb = ((Db * da) >> 8) * e + ((B * sa) & 0xFF00u);
            const std::uint32_t Ng = (((Dg * da) >> 8) << 8) * e + (((g >> 8) * sa) & 0xFF0000u);
            const std::uint32_t Nr = (((Dr * da) >> 8) << 16) * e + ((r * sa) & 0xFF000000u);
            const std::uint32_t nb = (Nb / F) & 0xFFu;
            const std::uint32_t ng = ((Ng / F) >> 8) & 0xFFu;
            const std::uint32_t nr = ((Nr / F) >> 16) & 0xFFu;
            StorePixel<D>(p, ((F - 1u) << 24) | (nr << 16) | (ng << 8) | nb);
        } else if constexpr (D == Dst::X888) {
            const std::uint32_t w = 255u - sa;
            auto mix = [&](std::uint32_t dc, std::uint32_t sc) { return (((dc * w) >> 8) + ((sc * sa) >> 8)) & 0xFFu; };
            StorePixel<D>(p, 0xFF000000u | (mix((d >> 16) & 0xFFu, R) << 16) | (mix((d >> 8) & 0xFFu, G) << 8) |
                                 mix(d & 0xFFu, B));
        } else {
            const std::uint32_t w = (255u - sa) >> 3;
            const std::uint32_t src = (((R * sa) >> 8) << 16) | (((G * sa) >> 8) << 8) | ((B * sa) >> 8);
            if constexpr (D == Dst::R565)
                StorePixel<D>(p, Scale565(d, w) + Pack565(src));
            else
                StorePixel<D>(p, Scale555(d, w) + Pack555(src));
        }
    }

    void Span(std::uint8_t* p, int n, Interp c, const Interp& d) const
    {
        for (int i = 0; i < n; ++i, p += kPixelBytes) {
            Pixel(p, c.a, c.r, c.g, c.b);
            c.a += d.a;
            c.r += d.r;
            c.g += d.g;
            c.b += d.b;
        }
    }
};

// Vertex colours times the draw colour, on the routine's own copies, so the
// caller's vertices (shared between the triangles of a fan) stay as given.
inline void TintVertices(const RasterVertex* in, const RasterColor& tint, RasterVertex* out)
{
    auto mul = [](std::int32_t v, int t) {
        return static_cast<std::int32_t>((static_cast<std::uint32_t>(v) * static_cast<std::uint32_t>(t)) >> 8);
    };
    for (int i = 0; i < 3; ++i) {
        out[i] = in[i];
        out[i].a = mul(in[i].a, tint.alpha);
        out[i].r = mul(in[i].r, tint.red);
        out[i].g = mul(in[i].g, tint.green);
        out[i].b = mul(in[i].b, tint.blue);
    }
}

template <Dst D, bool Tint>
void GouraudTriangle(const RasterVertex* v, void* pixels, unsigned pitch, const RasterTexture*, const RasterColor* color)
{
    if constexpr (Tint) {
        RasterVertex local[3];
        TintVertices(v, *color, local);
        RasterWalk::WalkTriangle(local, pixels, pitch, GouraudFill<D>{});
    } else {
        RasterWalk::WalkTriangle(v, pixels, pitch, GouraudFill<D>{});
    }
}

// ---------------------------------------------------------------------------
// Textured fills. One per-pixel operation covers all four families:
//   fetch -> (skip transparent, when blending) -> modulate -> coverage ->
//   opaque write or the target's blend.

template <Dst D, bool Blend, bool VertexColor, bool Tint, bool Bilinear>
struct TexturedFill {
    static constexpr int kPixelBytes = kPixelBytesOf<D>;
    static constexpr bool kUV = true;
    static constexpr bool kColor = VertexColor;
    // With vertex colour the tint was folded into the vertices at set-up.
    static constexpr bool kModulate = VertexColor || Tint;
    // Point-sampled sprites blended into an opaque 32-bit target (the
    // particles and rotated pictures of most scenes) go four or eight pixels
    // at a time.
    static constexpr bool kWideSpans = D == Dst::X888 && Blend && !VertexColor && !Bilinear;

    const std::uint32_t* texels;
    std::uint32_t width;
    std::uint32_t count;
    std::uint32_t tintA, tintR, tintG, tintB;
    int spanWidth = 1;  // TriangleSpanWidth() when the triangle began

    VORN_RASTER_INLINE static std::uint32_t Blend16(std::uint32_t d, std::uint32_t x, std::uint32_t w)
    {
        if constexpr (D == Dst::R565)
            return Scale565(d, w) + Pack565(x);
        else
            return Scale555(d, w) + Pack555(x);
    }

    // S is the texel or the bilinear sample of the pixel.
    VORN_RASTER_INLINE void Pixel(std::uint8_t* p, std::uint32_t S, const Interp& c) const
    {
        const std::uint32_t s = S >> 24;
        if constexpr (Blend) {
            if (s <= 8u)
                return;
        }
        if constexpr (!kModulate && !Blend) {
            StorePixel<D>(p, OpaqueWord<D>(S));
            return;
        } else {
            std::uint32_t A = 255u, E = S & 0xFFFFFFu;
            if constexpr (VertexColor) {
                A = c.a >> 16;
                E = ModulateColor(S, c.r >> 16, c.g >> 16, c.b >> 16);
            } else if constexpr (Tint) {
                A = tintA;
                E = ModulateColor(S, tintR, tintG, tintB);
            }
            std::uint32_t cov;
            if constexpr (Blend)
                cov = kModulate ? (A * s) >> 8 : s;
            else
                cov = (A * 255u) >> 8;
            // Bilinear colours carry their coverage already; a triangle alpha
            // weighs them once more, in both branches.
            if constexpr (Bilinear && kModulate)
                E = ScaleColor(E, A);
            if (cov >= 0xF0u) {
                StorePixel<D>(p, OpaqueWord<D>(E));
                return;
            }
            const std::uint32_t X = Bilinear ? E : ScaleColor(E, cov);
            const std::uint32_t d = LoadPixel<D>(p);
            if constexpr (D == Dst::A8888)
                StorePixel<D>(p, BlendIntoAlphaPixel(d, X, cov));
            else if constexpr (D == Dst::X888)
                StorePixel<D>(p, BlendIntoOpaquePixel(d, X, cov));
            else
                StorePixel<D>(p, Blend16(d, X, (255u - cov) >> 3));
        }
    }

    VORN_RASTER_INLINE static void Step(Interp& c, const Interp& d)
    {
        c.u += d.u;
        c.v += d.v;
        if constexpr (VertexColor) {
            c.a += d.a;
            c.r += d.r;
            c.g += d.g;
            c.b += d.b;
        }
    }

    VORN_RASTER_INLINE void Span(std::uint8_t* p, int n, Interp c, const Interp& d) const
    {
#if defined(__SSE2__)
        // The vector forms keep every product in 16 bits, which a draw colour
        // past 255 would not; the per-pixel form finishes the row.
        if constexpr (kWideSpans) {
            if (spanWidth >= 4 && (!Tint || (tintA <= 255u && tintR <= 255u && tintG <= 255u && tintB <= 255u))) {
#if defined(VORN_RASTER_AVX2)
                if (spanWidth >= 8) {
                    SpanEight(p, n, c, d);
                    return;
                }
#endif
                const int done = SpanFour(p, n, c, d);
                p += static_cast<std::ptrdiff_t>(done) * kPixelBytes;
                n -= done;
            }
        }
#endif
        if constexpr (Bilinear) {
            // Sampled half a texel back, so that a pixel on a texel's centre
            // takes that texel alone.
            c.u -= 0x8000u;
            c.v -= 0x8000u;
#if defined(__SSE2__)
            auto lanes = [](std::uint32_t u, std::uint32_t v) {
                const short su = static_cast<short>(u), sv = static_cast<short>(v);
                return _mm_set_epi16(sv, sv, sv, sv, su, su, su, su);
            };
            __m128i uvLow = lanes(c.u, c.v);
            const __m128i duv = lanes(d.u, d.v);
            const std::uint32_t fastEnd = count > width ? count - width - 1u : 0u;
            for (int i = 0; i < n; ++i, p += kPixelBytes) {
                Pixel(p, SampleTexelBilinearStepped(texels, width, count, fastEnd, c.u, c.v, uvLow), c);
                Step(c, d);
                uvLow = _mm_add_epi16(uvLow, duv);
            }
            return;
#endif
        }
        for (int i = 0; i < n; ++i, p += kPixelBytes) {
            if constexpr (Bilinear)
                Pixel(p, SampleTexelBilinear(texels, width, count, c.u, c.v), c);
            else
                Pixel(p, SampleTexelPoint(texels, width, count, c.u, c.v), c);
            Step(c, d);
        }
    }

#if defined(__SSE2__)
    // Pixel() for four pixels in 16-bit lanes: every product is of two
    // bytes, so it fits a lane and the shifts truncate as the scalar form
    // does. Advances c over the pixels drawn and returns their count, a
    // multiple of four.
    VORN_RASTER_INLINE int SpanFour(std::uint8_t* p, int n, Interp& c, const Interp& d) const
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i low8 = _mm_set1_epi16(0xFF);
        const __m128i eight = _mm_set1_epi32(8);
        const __m128i opaqueFrom = _mm_set1_epi32(0xEF);
        const __m128i topByte = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        // The draw colour per channel (B, G, R, A), white when untinted.
        const __m128i tint = Tint ? _mm_set_epi16(static_cast<short>(tintA), static_cast<short>(tintR),
                                                  static_cast<short>(tintG), static_cast<short>(tintB),
                                                  static_cast<short>(tintA), static_cast<short>(tintR),
                                                  static_cast<short>(tintG), static_cast<short>(tintB))
                                  : _mm_set1_epi16(0xFF);
        // Coverage of two pixels, spread over their four channel lanes.
        auto coverage = [&](__m128i texels16) {
            const __m128i s = _mm_shufflehi_epi16(_mm_shufflelo_epi16(texels16, 0xFF), 0xFF);
            if constexpr (Tint)
                return _mm_srli_epi16(_mm_mullo_epi16(s, _mm_shufflehi_epi16(_mm_shufflelo_epi16(tint, 0xFF), 0xFF)), 8);
            else
                return s;
        };
        auto blendTwo = [&](__m128i texels16, __m128i dest16, __m128i& opaque) {
            __m128i e = texels16;
            if constexpr (Tint)
                e = _mm_srli_epi16(_mm_mullo_epi16(e, tint), 8);
            const __m128i cov = coverage(texels16);
            opaque = e;
            const __m128i x = _mm_srli_epi16(_mm_mullo_epi16(e, cov), 8);
            const __m128i kept = _mm_srli_epi16(_mm_mullo_epi16(dest16, _mm_sub_epi16(low8, cov)), 8);
            return _mm_and_si128(_mm_add_epi16(kept, x), low8);
        };
        int i = 0;
        for (; i + 4 <= n; i += 4, p += 4 * kPixelBytes) {
            // Built in registers: four stores and a wide load of them would
            // stall on the store forwarding.
            auto next = [&] {
                const std::uint32_t texel = SampleTexelPoint(texels, width, count, c.u, c.v);
                c.u += d.u;
                c.v += d.v;
                return static_cast<int>(texel);
            };
            const int t0 = next(), t1 = next(), t2 = next(), t3 = next();
            const __m128i S = _mm_set_epi32(t3, t2, t1, t0);
            const __m128i s = _mm_srli_epi32(S, 24);
            const __m128i drawn = _mm_cmpgt_epi32(s, eight);
            if (_mm_movemask_epi8(drawn) == 0)
                continue;
            const __m128i dest = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i eLo, eHi;
            const __m128i lo = blendTwo(_mm_unpacklo_epi8(S, zero), _mm_unpacklo_epi8(dest, zero), eLo);
            const __m128i hi = blendTwo(_mm_unpackhi_epi8(S, zero), _mm_unpackhi_epi8(dest, zero), eHi);
            const __m128i blended = _mm_or_si128(_mm_packus_epi16(lo, hi), topByte);
            const __m128i opaque = _mm_or_si128(_mm_packus_epi16(eLo, eHi), topByte);
            // Coverage per pixel again, in 32-bit lanes, for the choice.
            __m128i cov = s;
            if constexpr (Tint)
                cov = _mm_srli_epi32(_mm_mullo_epi16(s, _mm_set1_epi32(static_cast<int>(tintA))), 8);
            const __m128i whole = _mm_cmpgt_epi32(cov, opaqueFrom);
            const __m128i written = _mm_or_si128(_mm_and_si128(whole, opaque), _mm_andnot_si128(whole, blended));
            const __m128i out = _mm_or_si128(_mm_and_si128(drawn, written), _mm_andnot_si128(drawn, dest));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
        }
        return i;
    }
#endif

#if defined(VORN_RASTER_AVX2)
    // blendTwo of SpanFour on four pixels in 16-bit lanes (two in each half).
    VORN_RASTER_AVX2 static __m256i BlendTwoPairs(__m256i texels16, __m256i dest16, __m256i tint, __m256i tintAlpha,
                                                 __m256i& opaque)
    {
        const __m256i low8 = _mm256_set1_epi16(0xFF);
        __m256i e = texels16;
        __m256i cov = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(texels16, 0xFF), 0xFF);
        if constexpr (Tint) {
            e = _mm256_srli_epi16(_mm256_mullo_epi16(e, tint), 8);
            cov = _mm256_srli_epi16(_mm256_mullo_epi16(cov, tintAlpha), 8);
        }
        opaque = e;
        const __m256i x = _mm256_srli_epi16(_mm256_mullo_epi16(e, cov), 8);
        const __m256i kept = _mm256_srli_epi16(_mm256_mullo_epi16(dest16, _mm256_sub_epi16(low8, cov)), 8);
        return _mm256_and_si256(_mm256_add_epi16(kept, x), low8);
    }

    // SpanFour on eight pixels, the whole row: the last group's lanes past
    // the row's end neither read nor write (most sprite rows are shorter
    // than 16 pixels). The texels are gathered; a lane whose index lies past
    // the texture reads 0 without touching memory. Unpacking works within
    // each 128-bit half (pixels 0 1 4 5 and 2 3 6 7) and packing puts them
    // back in order.
    VORN_RASTER_AVX2 void SpanEight(std::uint8_t* p, int n, const Interp& c, const Interp& d) const
    {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i eight = _mm256_set1_epi32(8);
        const __m256i opaqueFrom = _mm256_set1_epi32(0xEF);
        const __m256i topByte = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
        const __m256i tint = _mm256_set1_epi64x(static_cast<long long>(
            Tint ? (std::uint64_t{tintA} << 48 | std::uint64_t{tintR} << 32 | std::uint64_t{tintG} << 16 | tintB)
                 : 0x00FF00FF00FF00FFull));
        const __m256i tintAlpha = _mm256_set1_epi16(static_cast<short>(tintA));
        // Texel coordinates of the eight lanes, stepped in 32 bits as the
        // scalar walk steps them.
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        __m256i u = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(c.u)),
                                     _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(d.u))));
        __m256i v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(c.v)),
                                     _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(d.v))));
        const __m256i du = _mm256_set1_epi32(static_cast<int>(d.u * 8u));
        const __m256i dv = _mm256_set1_epi32(static_cast<int>(d.v * 8u));
        const __m256i rowWidth = _mm256_set1_epi32(static_cast<int>(width));
        // Unsigned index < count as a signed compare of both with the top bit flipped.
        const __m256i flip = _mm256_set1_epi32(static_cast<int>(0x80000000u));
        const __m256i countFlipped = _mm256_set1_epi32(static_cast<int>(count ^ 0x80000000u));
        const int* base = reinterpret_cast<const int*>(texels);
        for (int left = n; left > 0; left -= 8, p += 8 * kPixelBytes) {
            const __m256i index =
                _mm256_add_epi32(_mm256_mullo_epi32(rowWidth, _mm256_srli_epi32(v, 16)), _mm256_srli_epi32(u, 16));
            __m256i inside = _mm256_cmpgt_epi32(countFlipped, _mm256_xor_si256(index, flip));
            const bool whole = left >= 8;
            const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lane);
            if (!whole)
                inside = _mm256_and_si256(inside, live);
            // Lanes not read hold 0, which is never drawn.
            const __m256i S = _mm256_mask_i32gather_epi32(zero, base, index, inside, 4);
            u = _mm256_add_epi32(u, du);
            v = _mm256_add_epi32(v, dv);
            const __m256i s = _mm256_srli_epi32(S, 24);
            const __m256i drawn = _mm256_cmpgt_epi32(s, eight);
            if (_mm256_testz_si256(drawn, drawn))
                continue;
            const __m256i dest = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                                       : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), live);
            __m256i eLo, eHi;
            const __m256i lo =
                BlendTwoPairs(_mm256_unpacklo_epi8(S, zero), _mm256_unpacklo_epi8(dest, zero), tint, tintAlpha, eLo);
            const __m256i hi =
                BlendTwoPairs(_mm256_unpackhi_epi8(S, zero), _mm256_unpackhi_epi8(dest, zero), tint, tintAlpha, eHi);
            const __m256i blended = _mm256_or_si256(_mm256_packus_epi16(lo, hi), topByte);
            const __m256i opaque = _mm256_or_si256(_mm256_packus_epi16(eLo, eHi), topByte);
            __m256i cov = s;
            if constexpr (Tint)
                cov = _mm256_srli_epi32(_mm256_mullo_epi16(s, _mm256_set1_epi32(static_cast<int>(tintA))), 8);
            const __m256i written = _mm256_blendv_epi8(blended, opaque, _mm256_cmpgt_epi32(cov, opaqueFrom));
            if (whole)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_blendv_epi8(dest, written, drawn));
            else
                _mm256_maskstore_epi32(reinterpret_cast<int*>(p), drawn, written);
        }
    }
#endif
};

template <Dst D, bool Blend, bool VertexColor, bool Tint, bool Bilinear>
void TexturedTriangle(const RasterVertex* v, void* pixels, unsigned pitch, const RasterTexture* texture,
                      const RasterColor* color)
{
    using Fill = TexturedFill<D, Blend, VertexColor, Tint, Bilinear>;
    Fill fill{texture->texels,
              static_cast<std::uint32_t>(texture->width),
              static_cast<std::uint32_t>(texture->texelCount),
              0,
              0,
              0,
              0};
    if constexpr (Fill::kWideSpans)
        fill.spanWidth = TriangleSpanWidth();
    if constexpr (Tint && !VertexColor) {
        fill.tintA = static_cast<std::uint32_t>(color->alpha);
        fill.tintR = static_cast<std::uint32_t>(color->red);
        fill.tintG = static_cast<std::uint32_t>(color->green);
        fill.tintB = static_cast<std::uint32_t>(color->blue);
    }
    if constexpr (Tint && VertexColor) {
        RasterVertex local[3];
        TintVertices(v, *color, local);
        RasterWalk::WalkTriangle(local, pixels, pitch, fill);
    } else {
        RasterWalk::WalkTriangle(v, pixels, pitch, fill);
    }
}

// ---------------------------------------------------------------------------
// The table, built at compile time from the flag bits of each index.

template <Dst D, unsigned Flags>
constexpr TriangleRasterVariant RoutineFor()
{
    constexpr bool textured = Flags & RASTER_TEXTURED;
    constexpr bool blend = Flags & RASTER_BLEND;
    constexpr bool vertexColor = Flags & RASTER_VERTEX_COLOR;
    constexpr bool tint = Flags & RASTER_TINT;
    constexpr bool bilinear = Flags & RASTER_BILINEAR;
    if constexpr (!textured) {
        if constexpr (!vertexColor)
            return &TriangleRasterNoOp;
        else
            return &GouraudTriangle<D, tint>;
    } else if constexpr (D == Dst::X888 && !blend && !vertexColor && !tint) {
        // The plainest 32-bit fills write 0xFF into the top byte anyway.
        return &TexturedTriangle<Dst::A8888, false, false, false, bilinear>;
    } else {
        return &TexturedTriangle<D, blend, vertexColor, tint, bilinear>;
    }
}

template <Dst D, unsigned... F>
constexpr void FillQuarter(TriangleRasterVariant* out, std::integer_sequence<unsigned, F...>)
{
    ((out[F] = RoutineFor<D, F>()), ...);
}

struct DefaultTable {
    TriangleRasterVariant entries[kTriangleRasterTableSize] = {};
    constexpr DefaultTable()
    {
        FillQuarter<Dst::A8888>(entries + RASTER_QUARTER_8888, std::make_integer_sequence<unsigned, 32>{});
        FillQuarter<Dst::X888>(entries + RASTER_QUARTER_888, std::make_integer_sequence<unsigned, 32>{});
        FillQuarter<Dst::R565>(entries + RASTER_QUARTER_565, std::make_integer_sequence<unsigned, 32>{});
        FillQuarter<Dst::R555>(entries + RASTER_QUARTER_555, std::make_integer_sequence<unsigned, 32>{});
    }
};

constexpr DefaultTable kDefaultTable{};

}  // namespace

void TriangleRasterNoOp(const RasterVertex*, void*, unsigned, const RasterTexture*, const RasterColor*) {}

TriangleRasterVariant DefaultTriangleRasterizer(int index)
{
    if (index < 0 || index >= kTriangleRasterTableSize)
        return nullptr;
    return kDefaultTable.entries[index];
}

}  // namespace Vorn
