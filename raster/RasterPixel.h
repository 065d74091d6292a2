#pragma once
// Per-pixel building blocks of the triangle fills: texel fetch, colour
// modulation, blends and 16-bit packing. All arithmetic is unsigned 32-bit
// and truncating; channels never carry into their neighbours.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 forms are built for that target alone and chosen at run time.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VORN_RASTER_AVX2 __attribute__((target("avx2")))
#endif

#include "raster/RasterTypes.h"

// The building blocks sit in the innermost loop of every fill: keep them
// inlined even where the compiler's heuristics would not.
#if defined(__GNUC__)
#define VORN_RASTER_INLINE inline __attribute__((always_inline))
#else
#define VORN_RASTER_INLINE inline
#endif

namespace Vorn {

// 16.16 floor: rounds toward minus infinity for every value.
constexpr std::int32_t FixedFloor(std::int32_t a)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) & 0xFFFF0000u);
}

// Point fetch: the shifts are logical, so a coordinate just below zero
// reads column 65535, which normally lies outside the texture (texel 0).
VORN_RASTER_INLINE std::uint32_t SampleTexelPoint(const std::uint32_t* texels, std::uint32_t width, std::uint32_t count,
                                      std::uint32_t u, std::uint32_t v)
{
    const std::uint32_t index = width * (v >> 16) + (u >> 16);
    return index < count ? texels[index] : 0u;
}

#if defined(__SSE2__)
// The four-texel bilinear sum for texels p[0], p[1], p[width], p[width + 1],
// with the low 16 bits of u' in lanes 0-3 and of v' in lanes 4-7 of uvLow.
// The integer arithmetic of the scalar form in 16-bit lanes: every weight,
// product and sum stays under 2^16.
VORN_RASTER_INLINE std::uint32_t BilinearFourTexels(const std::uint32_t* p, std::uint32_t width, __m128i uvLow)
{
    const __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const __m128i bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + width));
    // fx = (u & 0xFFFE) + 1 is u with bit 0 set; 0x10000 - fx is its negation.
    const __m128i f = _mm_or_si128(uvLow, _mm_set1_epi16(1));
    const __m128i negX = _mm_set_epi16(0, 0, 0, 0, 0, -1, 0, -1);  // nfx fx nfx fx
    const __m128i negY = _mm_set_epi16(0, 0, 0, 0, 0, 0, -1, -1);  // nfy nfy fy fy
    const __m128i X = _mm_sub_epi16(_mm_xor_si128(f, negX), negX);
    const __m128i Y = _mm_sub_epi16(_mm_xor_si128(_mm_srli_si128(f, 8), negY), negY);
    const __m128i W = _mm_mulhi_epu16(X, Y);  // W00 W01 W10 W11
    const __m128i four = _mm_unpacklo_epi64(top, bottom);
    const __m128i alpha = _mm_packs_epi32(_mm_srli_epi32(four, 24), _mm_setzero_si128());
    const __m128i w = _mm_mulhi_epu16(W, alpha);  // w00 w01 w10 w11
    const __m128i w2 = _mm_unpacklo_epi16(w, w);
    const __m128i wTop = _mm_unpacklo_epi32(w2, w2);     // w00 x4, w01 x4
    const __m128i wBottom = _mm_unpackhi_epi32(w2, w2);  // w10 x4, w11 x4
    // The alpha lanes carry 256, so they sum to the total weight << 8.
    const __m128i alphaIs256 = _mm_set_epi16(256, 0, 0, 0, 256, 0, 0, 0);
    const __m128i colourMask = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_or_si128(_mm_and_si128(_mm_unpacklo_epi8(top, zero), colourMask), alphaIs256);
    const __m128i b = _mm_or_si128(_mm_and_si128(_mm_unpacklo_epi8(bottom, zero), colourMask), alphaIs256);
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, wTop), _mm_mullo_epi16(b, wBottom));
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
    sum = _mm_srli_epi16(sum, 8);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
}
#endif

// Bilinear fetch of u' and v' (already lowered by half a texel). The colour
// comes back premultiplied by the texels' alpha, the summed weight (at most
// 254) in the top byte. Texels whose index lies outside the run of
// width * height texels count as transparent black; there is no clamping or
// wrapping by rows.
VORN_RASTER_INLINE std::uint32_t SampleTexelBilinear(const std::uint32_t* texels, std::uint32_t width, std::uint32_t count,
                                         std::uint32_t u, std::uint32_t v)
{
    // Index arithmetic wraps in 32 bits, as signed arithmetic would.
    const std::uint32_t col = static_cast<std::uint32_t>(static_cast<std::int32_t>(u) >> 16);
    const std::uint32_t row = static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> 16);
    const std::uint32_t i00 = row * width + col;
    const std::uint32_t fx = (u & 0xFFFEu) + 1u;
    const std::uint32_t fy = (v & 0xFFFEu) + 1u;
    const std::uint32_t W00 = ((0x10000u - fx) * (0x10000u - fy)) >> 16;
    const std::uint32_t W01 = ((0x10000u - fy) * fx) >> 16;
    const std::uint32_t W10 = ((0x10000u - fx) * fy) >> 16;
    const std::uint32_t W11 = (fx * fy) >> 16;

    std::uint32_t t00, t01, t10, t11;
    // Both rows inside: one test covers all four reads.
    if (count >= width + 2u && i00 <= count - width - 2u) {
        const std::uint32_t* p = texels + i00;
#if defined(__SSE2__)
        const __m128i low = _mm_set_epi16(static_cast<short>(v), static_cast<short>(v), static_cast<short>(v),
                                          static_cast<short>(v), static_cast<short>(u), static_cast<short>(u),
                                          static_cast<short>(u), static_cast<short>(u));
        return BilinearFourTexels(p, width, low);
#else
        t00 = p[0];
        t01 = p[1];
        t10 = p[width];
        t11 = p[width + 1];
#endif
    } else {
        const std::uint32_t i01 = i00 + 1u, i10 = i00 + width, i11 = i00 + width + 1u;
        t00 = i00 < count ? texels[i00] : 0u;
        t01 = i01 < count ? texels[i01] : 0u;
        t10 = i10 < count ? texels[i10] : 0u;
        t11 = i11 < count ? texels[i11] : 0u;
    }
    const std::uint32_t w00 = (W00 * (t00 >> 24)) >> 16;
    const std::uint32_t w01 = (W01 * (t01 >> 24)) >> 16;
    const std::uint32_t w10 = (W10 * (t10 >> 24)) >> 16;
    const std::uint32_t w11 = (W11 * (t11 >> 24)) >> 16;
    // The weights sum to at most 254, so each channel sum stays below 2^16
    // and red and blue can share one word.
    const std::uint32_t rb =
        (t00 & 0xFF00FFu) * w00 + (t01 & 0xFF00FFu) * w01 + (t10 & 0xFF00FFu) * w10 + (t11 & 0xFF00FFu) * w11;
    const std::uint32_t g =
        (t00 & 0xFF00u) * w00 + (t01 & 0xFF00u) * w01 + (t10 & 0xFF00u) * w10 + (t11 & 0xFF00u) * w11;
    const std::uint32_t alpha = (w00 + w01 + w10 + w11) & 0xFFu;
    return (alpha << 24) | ((rb >> 8) & 0xFF00FFu) | ((g >> 8) & 0xFF00u);
}

#if defined(__SSE2__)
// The bilinear fetch for fills that step the low halves of u' and v' in
// uvLow as well. fastEnd = texel count - width - 1 (0 when that is not
// positive): below it all four texels lie inside.
VORN_RASTER_INLINE std::uint32_t SampleTexelBilinearStepped(const std::uint32_t* texels, std::uint32_t width,
                                                            std::uint32_t count, std::uint32_t fastEnd,
                                                            std::uint32_t u, std::uint32_t v, __m128i uvLow)
{
    const std::uint32_t col = static_cast<std::uint32_t>(static_cast<std::int32_t>(u) >> 16);
    const std::uint32_t row = static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> 16);
    const std::uint32_t i00 = row * width + col;
    if (i00 < fastEnd)
        return BilinearFourTexels(texels + i00, width, uvLow);
    return SampleTexelBilinear(texels, width, count, u, v);
}
#endif

// Each channel becomes ((c * m) >> 8) & 0xFF; the top byte is 0. The factors
// are not range-checked (an interpolant just below 0 reads as 65535), so the
// channels are multiplied one by one.
VORN_RASTER_INLINE std::uint32_t ModulateColor(std::uint32_t c, std::uint32_t mr, std::uint32_t mg, std::uint32_t mb)
{
    const std::uint32_t r = ((((c >> 16) & 0xFFu) * mr) >> 8) & 0xFFu;
    const std::uint32_t g = ((((c >> 8) & 0xFFu) * mg) >> 8) & 0xFFu;
    const std::uint32_t b = (((c & 0xFFu) * mb) >> 8) & 0xFFu;
    return (r << 16) | (g << 8) | b;
}

// Same factor on all three channels (weighting by an alpha of 0..255).
VORN_RASTER_INLINE std::uint32_t ScaleColor(std::uint32_t c, std::uint32_t m)
{
    if (m <= 0xFFu) {
        const std::uint32_t rb = (((c & 0xFF00FFu) * m) >> 8) & 0xFF00FFu;
        const std::uint32_t g = (((c & 0xFF00u) * m) >> 8) & 0xFF00u;
        return rb | g;
    }
    return ModulateColor(c, m, m, m);
}

// Exact N / F for N < 2^17 and F in 1..256: multiply by ceil(2^32 / F).
// The error of the rounded-up reciprocal stays below one quotient step.
struct CoverageReciprocals {
    std::uint64_t m[257] = {};
    constexpr CoverageReciprocals()
    {
        for (std::uint64_t f = 1; f <= 256; ++f)
            m[f] = ((std::uint64_t{1} << 32) + f - 1) / f;
    }
};
inline constexpr CoverageReciprocals kCoverageReciprocals{};

// Over-compositing into a pixel with straight colour and its own alpha, on a
// scale of 256. x holds the source term (three channels), sa is 0..239.
VORN_RASTER_INLINE std::uint32_t BlendIntoAlphaPixel(std::uint32_t d, std::uint32_t x, std::uint32_t sa)
{
    const std::uint32_t da = d >> 24;
    const std::uint32_t e = 256u - sa;
    if (da == 255u && sa != 0u) {
        // Over an opaque pixel the coverage is 256: the division is a shift.
        // (a * e + x * 256) >> 8 is ((a * e) >> 8) + x; red and blue share
        // a word, every lane stays below 2^16, and lanes above 255 saturate.
        const std::uint32_t rbD = ((d & 0xFF00FFu) * 255u >> 8) & 0xFF00FFu;
        const std::uint32_t gD = ((d & 0xFF00u) * 255u >> 8) & 0xFF00u;
        std::uint32_t rb = (((rbD * e) >> 8) & 0xFF00FFu) + (x & 0xFF00FFu);
        std::uint32_t g = ((((gD >> 8) * e) >> 8) & 0xFFu) + ((x >> 8) & 0xFFu);
        const std::uint32_t over = rb & 0x01000100u;
        rb = (rb | (over - (over >> 8))) & 0xFF00FFu;
        g = g > 255u ? 255u : g;
        return 0xFF000000u | rb | (g << 8);
    }
    const std::uint32_t f = 256u - (((256u - da) * e) >> 8);
    if (f == 0)
        return d;
    const std::uint64_t m = kCoverageReciprocals.m[f];
    auto channel = [&](int shift) {
        const std::uint32_t dc = (d >> shift) & 0xFFu;
        const std::uint32_t xc = (x >> shift) & 0xFFu;
        const std::uint64_t n = ((dc * da) >> 8) * e + xc * 256u;
        const std::uint32_t q = static_cast<std::uint32_t>((n * m) >> 32);
        return (q > 255u ? 255u : q) << shift;
    };
    return ((f - 1u) << 24) | channel(16) | channel(8) | channel(0);
}

// Mix into a pixel treated as opaque: x + d * (255 - sa) / 256 per channel,
// top byte 0xFF. sa is 0..239.
VORN_RASTER_INLINE std::uint32_t BlendIntoOpaquePixel(std::uint32_t d, std::uint32_t x, std::uint32_t sa)
{
    const std::uint32_t k = 255u - sa;
    const std::uint32_t rb = (((d & 0xFF00FFu) * k) >> 8) & 0xFF00FFu;
    const std::uint32_t g = (((d & 0xFF00u) * k) >> 8) & 0xFF00u;
    // The sums stay below 256 for inputs in range; masking keeps any other
    // input from carrying into the next channel.
    const std::uint32_t r = (((rb >> 16) + ((x >> 16) & 0xFFu)) & 0xFFu) << 16;
    const std::uint32_t gg = (((g >> 8) + ((x >> 8) & 0xFFu)) & 0xFFu) << 8;
    const std::uint32_t b = ((rb & 0xFFu) + (x & 0xFFu)) & 0xFFu;
    return 0xFF000000u | r | gg | b;
}

// 16-bit layouts. Packing keeps the upper bits of each 8-bit channel.
VORN_RASTER_INLINE std::uint16_t Pack565(std::uint32_t c)
{
    return static_cast<std::uint16_t>(((c >> 8) & 0xF800u) | ((c >> 5) & 0x07E0u) | ((c >> 3) & 0x001Fu));
}
VORN_RASTER_INLINE std::uint16_t Pack555(std::uint32_t c)
{
    return static_cast<std::uint16_t>(((c >> 9) & 0x7C00u) | ((c >> 6) & 0x03E0u) | ((c >> 3) & 0x001Fu));
}

// Destination part of a 16-bit blend: every field times w / 32 (w is 0..31).
VORN_RASTER_INLINE std::uint32_t Scale565(std::uint32_t d, std::uint32_t w)
{
    const std::uint32_t rb = ((d & 0xF81Fu) * w) >> 5;
    const std::uint32_t g = ((d & 0x07E0u) * w) >> 5;
    return (((g ^ rb) & 0x07E0u) ^ rb) & 0xFFFFu;
}
VORN_RASTER_INLINE std::uint32_t Scale555(std::uint32_t d, std::uint32_t w)
{
    return ((((d & 0x7C1Fu) * w) >> 5) & 0x7C1Fu) | ((((d & 0x03E0u) * w) >> 5) & 0x03E0u);
}

}  // namespace Vorn
