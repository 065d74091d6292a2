#include "graphics/BlitKernels.h"

#include "graphics/PixelBlend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vorn::BlitKernels {

void BlendOntoOpaqueScalar(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = 0xFF000000u | Blend::MixBlit(dst[i], src[i], src[i] >> 24);
}

void OverRowScalar(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = Blend::OverBlit(dst[i], src[i], src[i] >> 24);
}

#if defined(__SSE2__)

namespace {

// Mixes four pixels by per-pixel weights w (0..256, one per 32-bit lane):
// red and green truncated after the sum, blue's two products apart.
// The alpha byte of the result is left undefined.
inline __m128i Mix4(__m128i d, __m128i s, __m128i w)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i c256 = _mm_set1_epi32(256);
    // Lanes of 16 bits: B G R A per pixel; blue is lane 0 of each pixel.
    const __m128i blueLanes = _mm_set_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    __m128i iw = _mm_sub_epi32(c256, w);
    __m128i w16 = _mm_or_si128(w, _mm_slli_epi32(w, 16));
    __m128i iw16 = _mm_or_si128(iw, _mm_slli_epi32(iw, 16));

    __m128i wLo = _mm_unpacklo_epi32(w16, w16);
    __m128i wHi = _mm_unpackhi_epi32(w16, w16);
    __m128i iwLo = _mm_unpacklo_epi32(iw16, iw16);
    __m128i iwHi = _mm_unpackhi_epi32(iw16, iw16);

    __m128i p1 = _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), wLo);
    __m128i p2 = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), iwLo);
    __m128i once = _mm_srli_epi16(_mm_add_epi16(p1, p2), 8);
    __m128i apart = _mm_add_epi16(_mm_srli_epi16(p1, 8), _mm_srli_epi16(p2, 8));
    __m128i lo = _mm_or_si128(_mm_and_si128(blueLanes, apart), _mm_andnot_si128(blueLanes, once));

    p1 = _mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), wHi);
    p2 = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), iwHi);
    once = _mm_srli_epi16(_mm_add_epi16(p1, p2), 8);
    apart = _mm_add_epi16(_mm_srli_epi16(p1, 8), _mm_srli_epi16(p2, 8));
    __m128i hi = _mm_or_si128(_mm_and_si128(blueLanes, apart), _mm_andnot_si128(blueLanes, once));

    return _mm_packus_epi16(lo, hi);
}

}  // namespace

void BlendOntoOpaque(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i r = Mix4(d, s, _mm_srli_epi32(s, 24));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(r, alphaMask));
    }
    BlendOntoOpaqueScalar(dst + i, src + i, count - i);
}

void OverRow(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(1);
    const __m128i c255 = _mm_set1_epi32(255);
    const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i sa = _mm_srli_epi32(s, 24);
        __m128i skip = _mm_cmpeq_epi32(sa, zero);
        if (_mm_movemask_epi8(skip) == 0xFFFF)
            continue;
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i da = _mm_srli_epi32(d, 24);
        // fa = da + (255 - da) sa / 255; the product fits 16 bits, and
        // (t + 1 + (t >> 8)) >> 8 is t / 255 for every t below 65535.
        __m128i t = _mm_mullo_epi16(_mm_sub_epi32(c255, da), sa);
        __m128i q = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(t, one), _mm_srli_epi32(t, 8)), 8);
        __m128i fa = _mm_add_epi32(da, q);
        // w = sa 255 / fa; both below 2^16, so a float quotient truncates to
        // the integer one. fa is 0 only where sa is 0 (skipped below).
        __m128i faSafe = _mm_or_si128(fa, _mm_and_si128(_mm_cmpeq_epi32(fa, zero), one));
        __m128i num = _mm_mullo_epi16(sa, c255);
        __m128i w = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(num), _mm_cvtepi32_ps(faSafe)));
        __m128i mixed = _mm_or_si128(_mm_and_si128(Mix4(d, s, w), rgbMask), _mm_slli_epi32(fa, 24));
        __m128i out = _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, mixed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
    OverRowScalar(dst + i, src + i, count - i);
}

#else

void BlendOntoOpaque(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    BlendOntoOpaqueScalar(dst, src, count);
}

void OverRow(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    OverRowScalar(dst, src, count);
}

#endif

}  // namespace Vorn::BlitKernels
