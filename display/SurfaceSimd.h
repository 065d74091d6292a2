#pragma once
// Vector building blocks shared by the surface routines (display/Surface*.cpp).
#include "display/SurfaceLayouts.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VORN_SURFACE_AVX2 1
#define VORN_AVX2 __attribute__((target("avx2")))
#define VORN_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))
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
    // (d_c x (256 - a)) >> 8 as the high half of (d_c << 8) x (256 - a); the
    // alpha byte of d is cleared first, so its product is 0.
    const __m128i d = _mm_and_si128(dv, colourBits);
    const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, d), _mm_unpacklo_epi32(inv, inv));
    const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, d), _mm_unpackhi_epi32(inv, inv));
    const __m128i blended = _mm_add_epi32(_mm_packus_epi16(lo, hi), sv);
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, blended)));
}

VORN_SURFACE_INLINE void OverFourXrgb(std::uint8_t* dst, const u32* src, __m128i skip)
{
    OverFourXrgb(dst, _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), skip);
}

// The tinted normal rule onto an 8-8-8 surface (the stretch's): with
// a = alpha x colourAlpha / 255, a pixel whose a is 0 keeps the destination,
// the others become ((d_c x (256 - a) + s_c x k_c) >> 8) per channel and a
// top byte of 0. The products are summed in 16 bits: the bits kept are the
// same. k holds k_blue, k_green, k_red, 0 for two pixels.
struct TintXrgb {
    __m128i k;
    __m128i colourAlpha;   // in every 32-bit lane
    TintXrgb(const Tint& t, u32 alpha)
        : k(_mm_setr_epi16(short(t.k[2]), short(t.k[1]), short(t.k[0]), 0, short(t.k[2]), short(t.k[1]),
                           short(t.k[0]), 0)),
          colourAlpha(_mm_set1_epi32(int(alpha)))
    {
    }
};

VORN_SURFACE_INLINE void TintOverFourXrgb(std::uint8_t* dst, __m128i sv, const TintXrgb& tint)
{
    const __m128i zero = _mm_setzero_si128();
    // a = x / 255 for x = alpha x colourAlpha below 65536: (x + 1 + (x >> 8)) >> 8.
    const __m128i x = _mm_mullo_epi16(_mm_srli_epi32(sv, 24), tint.colourAlpha);
    const __m128i a = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi32(1)), _mm_srli_epi16(x, 8)), 8);
    const __m128i keep = _mm_cmpeq_epi32(a, zero);
    if (_mm_movemask_epi8(keep) == 0xFFFF)
        return;
    __m128i* p = reinterpret_cast<__m128i*>(dst);
    const __m128i dv = _mm_loadu_si128(p);
    const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(256), _mm_or_si128(a, _mm_slli_epi32(a, 16)));
    auto half = [&](__m128i d, __m128i s, __m128i w) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, w), _mm_mullo_epi16(s, tint.k)), 8);
    };
    const __m128i lo = half(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi32(inv, inv));
    const __m128i hi = half(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi32(inv, inv));
    const __m128i out = _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, out)));
}

// Four pixels at a time along a row; returns how many it drew.
VORN_SURFACE_INLINE int TintOverRowXrgbSse2(std::uint8_t* dst, const u32* s, int n, const TintXrgb& tint)
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        TintOverFourXrgb(dst + 4 * i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), tint);
    return i;
}

// The additive rule onto an 8-8-8 surface (the stretch's), four native
// pixels at a time: a word of 0 keeps the destination, the others add their
// colour channels to it, saturating, with a top byte of 0; tinted, each
// channel is first (s_c x k_c) >> 8 (k of TintXrgb: at most 255, so the
// product fits a 16-bit lane).
// Lanes set in skip keep the destination too.
template <bool Tinted>
VORN_SURFACE_INLINE void AddFourXrgb(std::uint8_t* dst, __m128i sv, __m128i k, __m128i skip = _mm_setzero_si128())
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_or_si128(_mm_cmpeq_epi32(sv, zero), skip);
    if (_mm_movemask_epi8(keep) == 0xFFFF)
        return;
    __m128i* p = reinterpret_cast<__m128i*>(dst);
    const __m128i dv = _mm_loadu_si128(p);
    __m128i add = sv;
    if constexpr (Tinted)
        add = _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), k), 8),
                               _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), k), 8));
    const __m128i out = _mm_and_si128(_mm_adds_epu8(dv, add), _mm_set1_epi32(0x00FFFFFF));
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, out)));
}

// The tinted run rules of a blit onto an 8-8-8 surface, four native pixels
// at a time: alpha 0 keeps the destination; alpha 255 under a colour alpha
// of 255 becomes (s_c x k_c) >> 8 per channel; the rest, with
// e = alpha x colourAlpha / 255, become (d_c x (256 - e) + s_c x k_c) >> 8.
// Both give a top byte of 0. The sums wrap in 16-bit lanes: the bits kept
// are the same. Lanes set in skip keep the destination too.
VORN_SURFACE_INLINE void TintBlitFourXrgb(std::uint8_t* dst, __m128i sv, const TintXrgb& tint, bool opaqueColour,
                                          __m128i skip)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_srli_epi32(sv, 24);
    const __m128i keep = _mm_or_si128(_mm_cmpeq_epi32(alpha, zero), skip);
    if (_mm_movemask_epi8(keep) == 0xFFFF)
        return;
    __m128i* p = reinterpret_cast<__m128i*>(dst);
    const __m128i dv = _mm_loadu_si128(p);
    const __m128i x = _mm_mullo_epi16(alpha, tint.colourAlpha);
    const __m128i e = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi32(1)), _mm_srli_epi16(x, 8)), 8);
    const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(256), _mm_or_si128(e, _mm_slli_epi32(e, 16)));
    const __m128i sLo = _mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), tint.k);
    const __m128i sHi = _mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), tint.k);
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi32(inv, inv)), sLo);
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi32(inv, inv)), sHi);
    const __m128i colourBits = _mm_set1_epi32(0x00FFFFFF);
    __m128i out = _mm_and_si128(_mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)), colourBits);
    if (opaqueColour) {
        const __m128i opaque = _mm_cmpeq_epi32(alpha, _mm_set1_epi32(255));
        const __m128i solid = _mm_packus_epi16(_mm_srli_epi16(sLo, 8), _mm_srli_epi16(sHi, 8));
        out = _mm_or_si128(_mm_and_si128(opaque, solid), _mm_andnot_si128(opaque, out));
    }
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, out)));
}

// AddFourXrgb along a row of samples: line[cols[i]], or line[i] when cols is
// null. Starts at pixel `from`; a row of at least four ends with its last
// four, the ones drawn before kept. Returns how many it drew.
template <bool Tinted>
VORN_SURFACE_INLINE int AddRowXrgbSse2(std::uint8_t* dst, const u32* line, const std::uint32_t* cols, int from, int n,
                                       __m128i k)
{
    auto four = [&](int i) {
        return cols == nullptr ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i))
                               : _mm_setr_epi32(static_cast<int>(line[cols[i]]), static_cast<int>(line[cols[i + 1]]),
                                                static_cast<int>(line[cols[i + 2]]), static_cast<int>(line[cols[i + 3]]));
    };
    int i = from;
    for (; i + 4 <= n; i += 4)
        AddFourXrgb<Tinted>(dst + 4 * i, four(i), k);
    if (i < n && n >= 4) {
        const int done = 4 - (n - i);
        const __m128i lanes = _mm_set_epi32(0, done > 2 ? -1 : 0, done > 1 ? -1 : 0, -1);
        AddFourXrgb<Tinted>(dst + 4 * (n - 4), four(n - 4), k, lanes);
        i = n;
    }
    return i;
}
#endif

#if defined(VORN_SURFACE_AVX2)
// OverFourXrgb for eight pixels (AVX2 only: call when the level allows).
VORN_AVX2 inline void OverEightXrgb(std::uint8_t* dst, __m256i sv)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i alpha = _mm256_and_si256(sv, opaque);
    const __m256i keep = _mm256_cmpeq_epi32(alpha, zero);
    if (_mm256_movemask_epi8(keep) == -1)
        return;
    __m256i* p = reinterpret_cast<__m256i*>(dst);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, opaque)) == -1) {
        _mm256_storeu_si256(p, sv);
        return;
    }
    const __m256i dv = _mm256_loadu_si256(p);
    const __m256i d = _mm256_and_si256(dv, _mm256_set1_epi32(0x00FFFFFF));
    // Each pixel's alpha in the four 16-bit lanes its channels unpack to:
    // pixels 0 and 1 of each half for the low unpack, 2 and 3 for the high.
    const __m256i alphaLo = _mm256_shuffle_epi8(
        sv, _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1, 3, -1, 3, -1, 7, -1,
                             7, -1, 7, -1, 7, -1));
    const __m256i alphaHi = _mm256_shuffle_epi8(
        sv, _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11, -1, 11, -1, 11, -1, 11,
                             -1, 15, -1, 15, -1, 15, -1, 15, -1));
    const __m256i k256 = _mm256_set1_epi16(256);
    const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, d), _mm256_sub_epi16(k256, alphaLo));
    const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, d), _mm256_sub_epi16(k256, alphaHi));
    const __m256i blended = _mm256_add_epi32(_mm256_packus_epi16(lo, hi), sv);
    _mm256_storeu_si256(p, _mm256_blendv_epi8(blended, dv, keep));
}

// TintOverFourXrgb for eight pixels.
VORN_AVX2 inline void TintOverEightXrgb(std::uint8_t* dst, __m256i sv, __m256i k, __m256i colourAlpha)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i x = _mm256_mullo_epi16(_mm256_srli_epi32(sv, 24), colourAlpha);
    const __m256i a =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi32(1)), _mm256_srli_epi16(x, 8)), 8);
    const __m256i keep = _mm256_cmpeq_epi32(a, zero);
    if (_mm256_movemask_epi8(keep) == -1)
        return;
    __m256i* p = reinterpret_cast<__m256i*>(dst);
    const __m256i dv = _mm256_loadu_si256(p);
    const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(256), _mm256_or_si256(a, _mm256_slli_epi32(a, 16)));
    const __m256i lo = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), _mm256_unpacklo_epi32(inv, inv)),
                         _mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), k)),
        8);
    const __m256i hi = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), _mm256_unpackhi_epi32(inv, inv)),
                         _mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), k)),
        8);
    const __m256i out = _mm256_and_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(0x00FFFFFF));
    _mm256_storeu_si256(p, _mm256_or_si256(_mm256_and_si256(keep, dv), _mm256_andnot_si256(keep, out)));
}

// Eight pixels at a time along a row; returns how many it drew.
VORN_AVX2 inline int TintOverRowXrgbAvx2(std::uint8_t* dst, const u32* s, int n, const TintXrgb& tint)
{
    const __m256i k = _mm256_broadcastsi128_si256(tint.k);
    const __m256i colourAlpha = _mm256_broadcastsi128_si256(tint.colourAlpha);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        TintOverEightXrgb(dst + 4 * i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)), k, colourAlpha);
    return i;
}

// Eight native pixels at a time along a row; returns how many it drew.
VORN_AVX2 inline int OverRowXrgbAvx2(std::uint8_t* dst, const u32* s, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        OverEightXrgb(dst + 4 * i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
    return i;
}

// OverEightXrgb for sixteen pixels (AVX-512 only): the same sums, and the
// pixels it keeps are not stored at all.
VORN_AVX512 inline void OverSixteenXrgb(std::uint8_t* dst, __m512i sv)
{
    const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const __mmask16 drawn = _mm512_test_epi32_mask(sv, opaque);
    if (drawn == 0)
        return;
    if (_mm512_cmpeq_epi32_mask(_mm512_and_si512(sv, opaque), opaque) == 0xFFFF) {
        _mm512_storeu_si512(dst, sv);
        return;
    }
    const __m512i zero = _mm512_setzero_si512();
    const __m512i d = _mm512_and_si512(_mm512_loadu_si512(dst), _mm512_set1_epi32(0x00FFFFFF));
    // Each pixel's alpha in its four 16-bit lanes, as OverEightXrgb takes it
    // (bytes 3 and 7 of each 128-bit lane for the low unpack, 11 and 15 for
    // the high; 0xFF leaves a zero).
    const long long lo3 = 0xFF03FF03FF03FF03ll, lo7 = 0xFF07FF07FF07FF07ll;
    const long long hi11 = 0xFF0BFF0BFF0BFF0Bll, hi15 = 0xFF0FFF0FFF0FFF0Fll;
    const __m512i alphaLo = _mm512_shuffle_epi8(sv, _mm512_set_epi64(lo7, lo3, lo7, lo3, lo7, lo3, lo7, lo3));
    const __m512i alphaHi = _mm512_shuffle_epi8(sv, _mm512_set_epi64(hi15, hi11, hi15, hi11, hi15, hi11, hi15, hi11));
    const __m512i k256 = _mm512_set1_epi16(256);
    const __m512i lo = _mm512_mulhi_epu16(_mm512_unpacklo_epi8(zero, d), _mm512_sub_epi16(k256, alphaLo));
    const __m512i hi = _mm512_mulhi_epu16(_mm512_unpackhi_epi8(zero, d), _mm512_sub_epi16(k256, alphaHi));
    _mm512_mask_storeu_epi32(dst, drawn, _mm512_add_epi32(_mm512_packus_epi16(lo, hi), sv));
}

// Sixteen native pixels at a time along a row; returns how many it drew.
VORN_AVX512 inline int OverRowXrgbAvx512(std::uint8_t* dst, const u32* s, int n)
{
    int i = 0;
    for (; i + 16 <= n; i += 16)
        OverSixteenXrgb(dst + 4 * i, _mm512_loadu_si512(s + i));
    return i;
}

// Eight stretch samples at a time (line[cols[i]]); returns how many it drew.
VORN_AVX2 inline int OverSamplesXrgbAvx2(std::uint8_t* dst, const u32* line, const std::uint32_t* cols, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint32_t* c = cols + i;
        const __m256i sv = _mm256_setr_epi32(
            static_cast<int>(line[c[0]]), static_cast<int>(line[c[1]]), static_cast<int>(line[c[2]]),
            static_cast<int>(line[c[3]]), static_cast<int>(line[c[4]]), static_cast<int>(line[c[5]]),
            static_cast<int>(line[c[6]]), static_cast<int>(line[c[7]]));
        OverEightXrgb(dst + 4 * i, sv);
    }
    return i;
}

// AddFourXrgb for eight pixels, along a row as AddRowXrgbSse2 goes.
template <bool Tinted>
VORN_AVX2 inline int AddRowXrgbAvx2(std::uint8_t* dst, const u32* line, const std::uint32_t* cols, int n, __m128i k4)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k = _mm256_broadcastsi128_si256(k4);
    const __m256i colourBits = _mm256_set1_epi32(0x00FFFFFF);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i sv;
        if (cols == nullptr) {
            sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + i));
        } else {
            const std::uint32_t* c = cols + i;
            sv = _mm256_setr_epi32(static_cast<int>(line[c[0]]), static_cast<int>(line[c[1]]),
                                   static_cast<int>(line[c[2]]), static_cast<int>(line[c[3]]),
                                   static_cast<int>(line[c[4]]), static_cast<int>(line[c[5]]),
                                   static_cast<int>(line[c[6]]), static_cast<int>(line[c[7]]));
        }
        const __m256i keep = _mm256_cmpeq_epi32(sv, zero);
        if (_mm256_movemask_epi8(keep) == -1)
            continue;
        __m256i* p = reinterpret_cast<__m256i*>(dst + 4 * i);
        const __m256i dv = _mm256_loadu_si256(p);
        __m256i add = sv;
        if constexpr (Tinted)
            add = _mm256_packus_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), k), 8),
                                      _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), k), 8));
        const __m256i out = _mm256_and_si256(_mm256_adds_epu8(dv, add), colourBits);
        _mm256_storeu_si256(p, _mm256_blendv_epi8(out, dv, keep));
    }
    return i;
}

// TintBlitFourXrgb for eight pixels at a time along a row; returns how many
// it drew.
VORN_AVX2 inline int TintBlitRowXrgbAvx2(std::uint8_t* dst, const u32* s, int n, const TintXrgb& tint, bool opaqueColour)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k = _mm256_broadcastsi128_si256(tint.k);
    const __m256i colourAlpha = _mm256_broadcastsi128_si256(tint.colourAlpha);
    const __m256i colourBits = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i full = _mm256_set1_epi32(opaqueColour ? 255 : 256);   // 256: no alpha matches
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i alpha = _mm256_srli_epi32(sv, 24);
        const __m256i keep = _mm256_cmpeq_epi32(alpha, zero);
        if (_mm256_movemask_epi8(keep) == -1)
            continue;
        __m256i* p = reinterpret_cast<__m256i*>(dst + 4 * i);
        const __m256i dv = _mm256_loadu_si256(p);
        const __m256i x = _mm256_mullo_epi16(alpha, colourAlpha);
        const __m256i e =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi32(1)), _mm256_srli_epi16(x, 8)), 8);
        const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(256), _mm256_or_si256(e, _mm256_slli_epi32(e, 16)));
        const __m256i sLo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), k);
        const __m256i sHi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), k);
        const __m256i lo =
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), _mm256_unpacklo_epi32(inv, inv)), sLo);
        const __m256i hi =
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), _mm256_unpackhi_epi32(inv, inv)), sHi);
        const __m256i blended =
            _mm256_and_si256(_mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8)), colourBits);
        const __m256i solid = _mm256_packus_epi16(_mm256_srli_epi16(sLo, 8), _mm256_srli_epi16(sHi, 8));
        const __m256i out = _mm256_blendv_epi8(blended, solid, _mm256_cmpeq_epi32(alpha, full));
        _mm256_storeu_si256(p, _mm256_blendv_epi8(out, dv, keep));
    }
    return i;
}

// The untinted rule for sixteen native pixels onto a 5-6-5 surface: alpha
// 0 keeps the pixel, 255 stores the native word, the rest are d's channels
// times ((256 - a) >> 3), shifted right 5, plus the native word (what the
// spread form computes, channel by channel). Returns how many it drew.
VORN_AVX2 inline int OverRowRgb565Avx2(std::uint8_t* dst, const u32* s, int n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i k256 = _mm256_set1_epi16(256);
    const __m256i m5 = _mm256_set1_epi16(0x1F), m6 = _mm256_set1_epi16(0x3F);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 8));
        // Alpha and the low 16 bits of the sixteen words, in order.
        const __m256i a = _mm256_permute4x64_epi64(
            _mm256_packus_epi32(_mm256_srli_epi32(s0, 24), _mm256_srli_epi32(s1, 24)), 0xD8);
        const __m256i word = _mm256_permute4x64_epi64(
            _mm256_packus_epi32(_mm256_and_si256(s0, _mm256_set1_epi32(0xFFFF)), _mm256_and_si256(s1, _mm256_set1_epi32(0xFFFF))),
            0xD8);
        const __m256i keep = _mm256_cmpeq_epi16(a, zero);
        if (_mm256_movemask_epi8(keep) == -1)
            continue;
        __m256i* p = reinterpret_cast<__m256i*>(dst + 2 * i);
        const __m256i opaque = _mm256_cmpeq_epi16(a, full);
        const __m256i d = _mm256_loadu_si256(p);
        const __m256i w = _mm256_srli_epi16(_mm256_sub_epi16(k256, a), 3);
        const __m256i r = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(d, 11), w), 5);
        const __m256i g = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi16(d, 5), m6), w), 5);
        const __m256i b = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(d, m5), w), 5);
        const __m256i scaled = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(r, 11), _mm256_slli_epi16(g, 5)), b);
        __m256i out = _mm256_add_epi16(scaled, word);
        out = _mm256_blendv_epi8(out, word, opaque);
        out = _mm256_blendv_epi8(out, d, keep);
        _mm256_storeu_si256(p, out);
    }
    return i;
}
#endif

}  // namespace Vorn::SurfacePixels
