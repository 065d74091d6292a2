#pragma once
// Vector building blocks shared by the surface routines (display/Surface*.cpp).
#include "display/SurfaceLayouts.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vorn::SurfacePixels {

#if defined(__SSE2__)
// The untinted normal rule for four native pixels onto an 8-8-8 surface:
// transparent ones keep the destination, opaque ones replace it, the rest
// are s + (d_c x (256 - a)) >> 8 with the alpha byte of s. Lanes set in
// skip keep the destination too.
VORN_SURFACE_INLINE void OverFourXrgb(std::uint8_t* dst, __m128i sv, __m128i skip)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i alpha = _mm_and_si128(sv, opaque);
    const __m128i keep = _mm_or_si128(_mm_cmpeq_epi32(alpha, zero), skip);
    if (_mm_movemask_epi8(keep) == 0xFFFF)
        return;
    __m128i* p = reinterpret_cast<__m128i*>(dst);
    if (_mm_movemask_epi8(_mm_andnot_si128(skip, _mm_cmpeq_epi32(alpha, opaque))) == 0xFFFF) {
        _mm_storeu_si128(p, sv);
        return;
    }
    const __m128i colourBits = _mm_set1_epi32(0x00FFFFFF);
    const __m128i dv = _mm_loadu_si128(p);
    const __m128i a = _mm_srli_epi32(sv, 24);
    const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(256), _mm_or_si128(a, _mm_slli_epi32(a, 16)));
    const __m128i d = _mm_and_si128(dv, colourBits);
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(inv, inv)), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(inv, inv)), 8);
    const __m128i blended = _mm_add_epi32(_mm_and_si128(_mm_packus_epi16(lo, hi), colourBits), sv);
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, blended)));
}

VORN_SURFACE_INLINE void OverFourXrgb(std::uint8_t* dst, const u32* src, __m128i skip)
{
    OverFourXrgb(dst, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), skip);
}
#endif

}  // namespace Vorn::SurfacePixels
