/*
 * Row blends for 32-bit pixels with alpha in the top byte, red above green above blue: a run-path
 * blend, an over blend, a saturating add and a tinted blend, each in scalar, SSE2 and AVX2 forms.
 * The dispatching rows take the AVX2 form when HasAvx2 answers true, otherwise SSE2. Each wide
 * form handles whole blocks of 8 or 4 pixels and passes what is left to the next narrower form,
 * down to the scalar loop. Built without SSE2, every form runs the scalar loop. Built with SSE2
 * for a target that is not x86, the AVX2 names run the SSE2 code.
 */
#include "graphics/BlitKernels.h"

#include "graphics/PixelBlend.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace Vorn::BlitKernels {

// Source alpha 255 copies the source pixel and alpha 0 leaves the destination as it is. Any alpha
// in between mixes the two by that alpha and forces the result's alpha to 255, so every pixel this
// writes is opaque.
void RunPathRowScalar(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    for (int i = 0; i < count; ++i) {
        std::uint32_t a = src[i] >> 24;
        if (a == 255)
            dst[i] = src[i];
        else if (a != 0)
            dst[i] = 0xFF000000u | Blend::MixBlit(dst[i], src[i], a);
    }
}

// Every pixel, transparent ones included, goes through Blend::OverBlit with the source's own alpha
// as the weight.
void OverRowScalar(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = Blend::OverBlit(dst[i], src[i], src[i] >> 24);
}

// Each colour channel adds source times m[c] (m[0] red, m[1] green, m[2] blue), times the source
// alpha when useAlpha is set, shifted down by shift, and clamps at 255; the destination alpha is
// kept. Example with useAlpha, shift 16, m 255, source red 200 at alpha 128 over destination red
// 180: 200*255*128 >> 16 = 99, and 180 + 99 = 279 clamps to 255.
void AddRowScalar(std::uint32_t* dst, const std::uint32_t* src, int count, const AddParams& p)
{
    for (int i = 0; i < count; ++i) {
        std::uint32_t sp = src[i], dp = dst[i];
        std::uint32_t f = p.useAlpha ? sp >> 24 : 1;
        std::uint32_t out = dp & 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            int bit = 16 - 8 * c;
            std::uint32_t sum = (dp >> bit & 0xFF) + (((sp >> bit & 0xFF) * p.m[c] * f) >> p.shift);
            out |= (sum > 255 ? 255 : sum) << bit;
        }
        dst[i] = out;
    }
}

// Blends a tinted source over a destination that may itself be translucent. a is the tint alpha
// times the source alpha over 255, and fa is the combined alpha da + (255 - da) a / 255. w = a 255
// / fa is the source's share of 256, with 256 - w left for the destination.
void TintedRowScalar(std::uint32_t* dst, const std::uint32_t* src, int count, const Tint& t)
{
    for (int i = 0; i < count; ++i) {
        std::uint32_t sp = src[i];
        std::uint32_t a = t.a * (sp >> 24) / 255;
        // a is 0 when the tint or the source is transparent, and the pixel is left as it is. Any a
        // above 0 makes fa at least 1, so the division for w never meets 0.
        if (a == 0)
            continue;
        std::uint32_t dp = dst[i];
        std::uint32_t da = dp >> 24;
        // Example: tint alpha 255 and source alpha 128 over an opaque destination give a 128, fa
        // 255, w 128 and iw 128. Source red 200 under tint red 255 over destination red 100 then
        // gives (25500 + 12800) / 256 = 149. Over a destination of alpha 0, fa equals a and w is
        // 255, so the destination keeps a weight of only 1 in 256.
        std::uint32_t fa = da + (255 - da) * a / 255;
        std::uint32_t w = a * 255 / fa;
        std::uint32_t iw = 256 - w;
        std::uint32_t r = (w * (sp >> 16 & 0xFF) * t.r / 256 + iw * (dp >> 16 & 0xFF)) / 256;
        std::uint32_t g = (w * (sp >> 8 & 0xFF) * t.g / 256 + iw * (dp >> 8 & 0xFF)) / 256;
        // Blue truncates its two terms apart before adding them, while red and green truncate once
        // after the sum. The vector forms reproduce both roundings with their blueApart mask.
        std::uint32_t b = (w * (sp & 0xFF) * t.b / 256) / 256 + iw * (dp & 0xFF) / 256;
        dst[i] = (fa << 24) | (r << 16) | (g << 8) | b;
    }
}

#if defined(__SSE2__)

namespace {

// Mixes four pixels by per-pixel weights w (0..256, one per 32-bit lane):
// red and green truncated after the sum, blue's two products apart. Works on
// the pixels in place as 16-bit lanes (blue and red under 0x00FF00FF, green
// and alpha shifted down), so no unpacking is needed. The alpha byte of the
// result is left undefined.
inline __m128i Mix4(__m128i d, __m128i s, __m128i w)
{
    const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
    const __m128i highBytes = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    // Clearing the low byte of blue's products truncates each of them alone.
    const __m128i blueApart = _mm_set1_epi32(static_cast<int>(0xFFFFFF00u));
    const __m128i c256 = _mm_set1_epi32(0x01000100);
    // w sits in both 16-bit halves of each pixel, so one multiply weighs two channels; iw16 holds
    // 256 - w in each half.
    __m128i w16 = _mm_or_si128(w, _mm_slli_epi32(w, 16));
    __m128i iw16 = _mm_sub_epi16(c256, w16);

    // Blue and red products reach at most 255 * 256 = 65280 with w up to 256. Source and
    // destination weights add to 256, so their sum stays within 255 * 256 and no 16-bit lane
    // overflows.
    __m128i rbS = _mm_mullo_epi16(_mm_and_si128(s, lowBytes), w16);
    __m128i rbD = _mm_mullo_epi16(_mm_and_si128(d, lowBytes), iw16);
    // The >> 8 divides each sum by 256 and drops the result into the low byte of its lane, where
    // blue and red belong.
    __m128i rb = _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(rbS, blueApart), _mm_and_si128(rbD, blueApart)), 8);

    // Green and alpha are moved down a byte to be multiplied. After the sum their result bytes
    // already sit in the high half of each lane, their place in the pixel, so highBytes keeps them
    // with no shift back.
    __m128i gaS = _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(s, 8), lowBytes), w16);
    __m128i gaD = _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(d, 8), lowBytes), iw16);
    __m128i ga = _mm_and_si128(_mm_add_epi16(gaS, gaD), highBytes);
    return _mm_or_si128(rb, ga);
}

}  // namespace

// Four pixels per step, with the scalar loop's three cases decided per lane by masks. A block that
// is all transparent is skipped without loading the destination, and one that is all opaque is
// stored as it is. Otherwise the block is mixed by source alpha, then opaque lanes are restored
// from the source and transparent lanes from the destination. The last count % 4 pixels go to the
// scalar loop.
void RunPathRowSse2(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi32(255);
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i sa = _mm_srli_epi32(s, 24);
        __m128i clear = _mm_cmpeq_epi32(sa, zero);
        __m128i full = _mm_cmpeq_epi32(sa, c255);
        // movemask gives one bit per byte, so 0xFFFF means all four lanes matched.
        if (_mm_movemask_epi8(clear) == 0xFFFF)
            continue;
        if (_mm_movemask_epi8(full) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // Alpha is forced to 255, the byte Mix4 leaves undefined, as the scalar mix does.
        __m128i out = _mm_or_si128(Mix4(d, s, sa), alphaMask);
        // Opaque lanes take the source first, then transparent lanes take the destination.
        out = _mm_or_si128(_mm_and_si128(full, s), _mm_andnot_si128(full, out));
        out = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, out));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
    // This handles 0 to 3 pixels; with count below 4 it handles the whole row.
    RunPathRowScalar(dst + i, src + i, count - i);
}

void AddRowSse2(std::uint32_t* dst, const std::uint32_t* src, int count, const AddParams& p)
{
    // Channels as 16-bit lanes in place: blue and red under 0x00FF00FF, green
    // and alpha from the word shifted down a byte. Alpha's factor is 0, so the
    // destination alpha gets nothing added.
    const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
    // Red's factor m[0] goes in the high half of each pixel and blue's m[2] in the low half,
    // matching where the and-mask leaves those channels.
    const __m128i mRB = _mm_set1_epi32(static_cast<int>(p.m[0] << 16 | p.m[2]));
    const __m128i mGA = _mm_set1_epi32(static_cast<int>(p.m[1]));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i rb = _mm_mullo_epi16(_mm_and_si128(s, lowBytes), mRB);  // s m, at most 65025
        __m128i ga = _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(s, 8), lowBytes), mGA);
        // The cases expect shift 16 or 8 with alpha and 8 or 0 without. With alpha, any shift
        // other than 16 takes the >> 8 form; without alpha, any shift other than 8 adds s m
        // unshifted.
        if (p.useAlpha) {
            __m128i f = _mm_srli_epi32(s, 24);
            f = _mm_or_si128(f, _mm_slli_epi32(f, 16));
            if (p.shift == 16) {
                // (s m f) >> 16 is the high half of the 16 x 16-bit product.
                rb = _mm_mulhi_epu16(rb, f);
                ga = _mm_mulhi_epu16(ga, f);
            } else {
                // Untinted (m = 1): (s f) >> 8.
                rb = _mm_srli_epi16(_mm_mullo_epi16(rb, f), 8);
                ga = _mm_srli_epi16(_mm_mullo_epi16(ga, f), 8);
            }
        } else if (p.shift == 8) {
            rb = _mm_srli_epi16(rb, 8);
            ga = _mm_srli_epi16(ga, 8);
        }
        // Blue and red results sit in the low byte of their lanes, and green with the zero alpha
        // term moves up a byte, packing one pixel of addends. _mm_adds_epu8 adds byte by byte and
        // stops at 255, which gives the scalar clamp.
        __m128i add = _mm_or_si128(rb, _mm_slli_epi16(ga, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(d, add));
    }
    // The 0 to 3 remaining pixels take the scalar loop.
    AddRowScalar(dst + i, src + i, count - i, p);
}

// The scalar tinted blend four pixels at a time, with the same integer arithmetic. Divisions by
// 255 use the (t + 1 + (t >> 8)) >> 8 form, and the division by fa is a float quotient truncated.
// The channel mix follows Mix4's rounding with the tint multiplied in.
void TintedRowSse2(std::uint32_t* dst, const std::uint32_t* src, int count, const Tint& t)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(1);
    const __m128i c255 = _mm_set1_epi32(255);
    const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
    const __m128i highBytes = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i blueApart = _mm_set1_epi32(static_cast<int>(0xFFFFFF00u));
    const __m128i c256 = _mm_set1_epi32(0x01000100);
    const __m128i tRB = _mm_set1_epi32(static_cast<int>(t.r << 16 | t.b));
    const __m128i tGA = _mm_set1_epi32(static_cast<int>(t.g));
    const __m128i tA = _mm_set1_epi32(static_cast<int>(t.a));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // A = ta sa / 255, the product within 16 bits.
        __m128i p = _mm_mullo_epi16(_mm_srli_epi32(s, 24), tA);
        // The source alpha and t.a both sit in the low half of the 32-bit lane with 0 above, so
        // the lane holds the whole product. Lanes where a comes out 0 are left as they are, like
        // the scalar continue.
        __m128i a = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(p, one), _mm_srli_epi32(p, 8)), 8);
        __m128i skip = _mm_cmpeq_epi32(a, zero);
        if (_mm_movemask_epi8(skip) == 0xFFFF)
            continue;
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i da = _mm_srli_epi32(d, 24);
        __m128i fa, w;
        // When all four destinations are opaque, fa is 255 and w equals a, so the division is
        // skipped.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(da, c255)) == 0xFFFF) {
            fa = c255;
            w = a;
        } else {
            __m128i q = _mm_mullo_epi16(_mm_sub_epi32(c255, da), a);
            q = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(q, one), _mm_srli_epi32(q, 8)), 8);
            fa = _mm_add_epi32(da, q);
            // faSafe puts 1 in lanes where fa is 0 to keep the division finite. fa is 0 only where
            // a is 0, and those lanes are replaced by the destination before the store.
            __m128i faSafe = _mm_or_si128(fa, _mm_and_si128(_mm_cmpeq_epi32(fa, zero), one));
            __m128i num = _mm_mullo_epi16(a, c255);
            w = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(num), _mm_cvtepi32_ps(faSafe)));
        }
        __m128i w16 = _mm_or_si128(w, _mm_slli_epi32(w, 16));
        __m128i iw16 = _mm_sub_epi16(c256, w16);
        __m128i w8 = _mm_slli_epi16(w16, 8);  // w <= 255, so w 256 fits 16 bits
        // w s t / 256 is the high half of (s t) x (w 256).
        __m128i xRB = _mm_mulhi_epu16(_mm_mullo_epi16(_mm_and_si128(s, lowBytes), tRB), w8);
        __m128i xGA = _mm_mulhi_epu16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(s, 8), lowBytes), tGA), w8);
        __m128i dRB = _mm_mullo_epi16(_mm_and_si128(d, lowBytes), iw16);
        __m128i dGA = _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(d, 8), lowBytes), iw16);
        // blueApart keeps blue's two products truncated apart, as the scalar blue line does. The
        // tinted term is at most 254 w and the destination term at most 255 (256 - w), so their
        // sum stays within 65280 and fits the 16-bit lane.
        __m128i rb = _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(xRB, blueApart), _mm_and_si128(dRB, blueApart)), 8);
        __m128i ga = _mm_and_si128(_mm_add_epi16(xGA, dGA), highBytes);
        // The alpha half of ga carries destination alpha times iw; rgbMask drops it and fa goes
        // into the top byte instead.
        __m128i mixed = _mm_or_si128(_mm_and_si128(_mm_or_si128(rb, ga), rgbMask), _mm_slli_epi32(fa, 24));
        __m128i out = _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, mixed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
    // The 0 to 3 leftover pixels take the scalar tinted loop.
    TintedRowScalar(dst + i, src + i, count - i, t);
}

// Over blend four pixels at a time. A block whose source is all transparent is skipped. Over an
// all-opaque destination, a block mixes by the source alpha and keeps the destination alpha.
// Otherwise each lane gets the combined alpha fa and the source weight w = sa 255 / fa, as in the
// tinted blend without the tint.
void OverRowSse2(std::uint32_t* dst, const std::uint32_t* src, int count)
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
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(da, c255)) == 0xFFFF) {
            // Opaque destination: fa is 255 and the weight is sa itself.
            __m128i mixed = _mm_or_si128(_mm_and_si128(Mix4(d, s, sa), rgbMask), _mm_andnot_si128(rgbMask, d));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                             _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, mixed)));
            continue;
        }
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
        // The mix weighs the colour by w, and the combined alpha fa replaces the byte Mix4 leaves
        // undefined.
        __m128i mixed = _mm_or_si128(_mm_and_si128(Mix4(d, s, w), rgbMask), _mm_slli_epi32(fa, 24));
        __m128i out = _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, mixed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
    // The tail pixels take OverRowScalar.
    OverRowScalar(dst + i, src + i, count - i);
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

// The same arithmetic as Mix4, eight pixels at a time.
__attribute__((target("avx2"))) inline __m256i Mix8(__m256i d, __m256i s, __m256i w)
{
    // The target attribute lets this use AVX2 in a file otherwise built for SSE2, and lets it
    // inline into the AVX2 rows that carry the same attribute.
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i highBytes = _mm256_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m256i blueApart = _mm256_set1_epi32(static_cast<int>(0xFFFFFF00u));
    const __m256i c256 = _mm256_set1_epi32(0x01000100);
    __m256i w16 = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    __m256i iw16 = _mm256_sub_epi16(c256, w16);

    __m256i rbS = _mm256_mullo_epi16(_mm256_and_si256(s, lowBytes), w16);
    __m256i rbD = _mm256_mullo_epi16(_mm256_and_si256(d, lowBytes), iw16);
    __m256i rb = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_and_si256(rbS, blueApart), _mm256_and_si256(rbD, blueApart)), 8);

    __m256i gaS = _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi16(s, 8), lowBytes), w16);
    __m256i gaD = _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi16(d, 8), lowBytes), iw16);
    __m256i ga = _mm256_and_si256(_mm256_add_epi16(gaS, gaD), highBytes);
    return _mm256_or_si256(rb, ga);
}

}  // namespace

// Eight pixels per step. Because of the target attribute this may run only when HasAvx2 is true,
// as RunPathRow ensures. Up to seven leftover pixels go to the SSE2 form, which takes one more
// block of four and hands the rest to the scalar loop.
__attribute__((target("avx2"))) void RunPathRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi32(255);
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i sa = _mm256_srli_epi32(s, 24);
        __m256i clear = _mm256_cmpeq_epi32(sa, zero);
        __m256i full = _mm256_cmpeq_epi32(sa, c255);
        // On 256 bits movemask gives 32 bits, and all of them set read as -1 in the int result.
        if (_mm256_movemask_epi8(clear) == -1)
            continue;
        if (_mm256_movemask_epi8(full) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
            continue;
        }
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i out = _mm256_or_si256(Mix8(d, s, sa), alphaMask);
        // blendv takes the second operand wherever the mask byte's top bit is set. Opaque lanes
        // take the source first, then transparent lanes the destination, in the same order as the
        // SSE2 selects.
        out = _mm256_blendv_epi8(out, s, full);
        out = _mm256_blendv_epi8(out, d, clear);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    RunPathRowSse2(dst + i, src + i, count - i);
}

__attribute__((target("avx2"))) void AddRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count,
                                                const AddParams& p)
{
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i mRB = _mm256_set1_epi32(static_cast<int>(p.m[0] << 16 | p.m[2]));
    const __m256i mGA = _mm256_set1_epi32(static_cast<int>(p.m[1]));
    // The shift case is chosen once, outside the loop. Form 0 is no alpha and no shift, 1 is alpha
    // with the >> 8 product, 2 is alpha with shift 16 taken as the high half, and 3 is no alpha
    // with shift 8.
    const int form = p.useAlpha ? (p.shift == 16 ? 2 : 1) : (p.shift == 8 ? 3 : 0);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(s, lowBytes), mRB);
        __m256i ga = _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi16(s, 8), lowBytes), mGA);
        // f is built in every block, though forms 0 and 3 never read it.
        __m256i f = _mm256_srli_epi32(s, 24);
        f = _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
        switch (form) {
        case 1:
            rb = _mm256_srli_epi16(_mm256_mullo_epi16(rb, f), 8);
            ga = _mm256_srli_epi16(_mm256_mullo_epi16(ga, f), 8);
            break;
        case 2:
            rb = _mm256_mulhi_epu16(rb, f);
            ga = _mm256_mulhi_epu16(ga, f);
            break;
        case 3:
            rb = _mm256_srli_epi16(rb, 8);
            ga = _mm256_srli_epi16(ga, 8);
            break;
        default:
            break;
        }
        __m256i add = _mm256_or_si256(rb, _mm256_slli_epi16(ga, 8));
        // The saturating byte add clamps each channel at 255 and leaves destination alpha as it
        // is. The leftover pixels then go to the SSE2 add.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_adds_epu8(d, add));
    }
    AddRowSse2(dst + i, src + i, count - i, p);
}

// The SSE2 tinted blend widened to eight pixels step for step; any remainder goes through
// TintedRowSse2.
__attribute__((target("avx2"))) void TintedRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count,
                                                   const Tint& t)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i c255 = _mm256_set1_epi32(255);
    const __m256i rgbMask = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i highBytes = _mm256_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m256i blueApart = _mm256_set1_epi32(static_cast<int>(0xFFFFFF00u));
    const __m256i c256 = _mm256_set1_epi32(0x01000100);
    const __m256i tRB = _mm256_set1_epi32(static_cast<int>(t.r << 16 | t.b));
    const __m256i tGA = _mm256_set1_epi32(static_cast<int>(t.g));
    const __m256i tA = _mm256_set1_epi32(static_cast<int>(t.a));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        // A = ta sa / 255, the product within 16 bits.
        __m256i p = _mm256_mullo_epi16(_mm256_srli_epi32(s, 24), tA);
        __m256i a = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(p, one), _mm256_srli_epi32(p, 8)), 8);
        __m256i skip = _mm256_cmpeq_epi32(a, zero);
        if (_mm256_movemask_epi8(skip) == -1)
            continue;
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i da = _mm256_srli_epi32(d, 24);
        __m256i fa, w;
        // All eight destinations are opaque: fa is 255, w equals a, and no division is needed.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(da, c255)) == -1) {
            fa = c255;
            w = a;
        } else {
            __m256i q = _mm256_mullo_epi16(_mm256_sub_epi32(c255, da), a);
            q = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(q, one), _mm256_srli_epi32(q, 8)), 8);
            fa = _mm256_add_epi32(da, q);
            __m256i faSafe = _mm256_or_si256(fa, _mm256_and_si256(_mm256_cmpeq_epi32(fa, zero), one));
            __m256i num = _mm256_mullo_epi16(a, c255);
            w = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(num), _mm256_cvtepi32_ps(faSafe)));
        }
        __m256i w16 = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
        __m256i iw16 = _mm256_sub_epi16(c256, w16);
        __m256i w8 = _mm256_slli_epi16(w16, 8);  // w <= 255, so w 256 fits 16 bits
        // w s t / 256 is the high half of (s t) x (w 256).
        __m256i xRB = _mm256_mulhi_epu16(_mm256_mullo_epi16(_mm256_and_si256(s, lowBytes), tRB), w8);
        __m256i xGA = _mm256_mulhi_epu16(_mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi16(s, 8), lowBytes), tGA), w8);
        __m256i dRB = _mm256_mullo_epi16(_mm256_and_si256(d, lowBytes), iw16);
        __m256i dGA = _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi16(d, 8), lowBytes), iw16);
        __m256i rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_and_si256(xRB, blueApart), _mm256_and_si256(dRB, blueApart)), 8);
        __m256i ga = _mm256_and_si256(_mm256_add_epi16(xGA, dGA), highBytes);
        __m256i mixed = _mm256_or_si256(_mm256_and_si256(_mm256_or_si256(rb, ga), rgbMask), _mm256_slli_epi32(fa, 24));
        __m256i out = _mm256_or_si256(_mm256_and_si256(skip, d), _mm256_andnot_si256(skip, mixed));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    TintedRowSse2(dst + i, src + i, count - i, t);
}

// The SSE2 over blend on eight pixels. The opaque-destination and general cases both produce
// mixed, and one masked store serves both.
__attribute__((target("avx2"))) void OverRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i c255 = _mm256_set1_epi32(255);
    const __m256i rgbMask = _mm256_set1_epi32(0x00FFFFFF);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i sa = _mm256_srli_epi32(s, 24);
        __m256i skip = _mm256_cmpeq_epi32(sa, zero);
        if (_mm256_movemask_epi8(skip) == -1)
            continue;
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i da = _mm256_srli_epi32(d, 24);
        __m256i mixed;
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(da, c255)) == -1) {
            // andnot with rgbMask keeps each destination's own alpha byte, 255 in every lane here.
            mixed = _mm256_or_si256(_mm256_and_si256(Mix8(d, s, sa), rgbMask), _mm256_andnot_si256(rgbMask, d));
        } else {
            __m256i t = _mm256_mullo_epi16(_mm256_sub_epi32(c255, da), sa);
            __m256i q = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(t, one), _mm256_srli_epi32(t, 8)), 8);
            __m256i fa = _mm256_add_epi32(da, q);
            __m256i faSafe = _mm256_or_si256(fa, _mm256_and_si256(_mm256_cmpeq_epi32(fa, zero), one));
            __m256i num = _mm256_mullo_epi16(sa, c255);
            __m256i w = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(num), _mm256_cvtepi32_ps(faSafe)));
            mixed = _mm256_or_si256(_mm256_and_si256(Mix8(d, s, w), rgbMask), _mm256_slli_epi32(fa, 24));
        }
        __m256i out = _mm256_or_si256(_mm256_and_si256(skip, d), _mm256_andnot_si256(skip, mixed));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    OverRowSse2(dst + i, src + i, count - i);
}

// The answer is asked for once. The function-local static is set on the first call from the
// compiler's CPU-feature builtin, an initialisation C++ makes thread-safe, and later calls read
// the stored answer.
bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#else

// Built for SSE2 on a target that is not x86: the AVX2 names run the SSE2 code, and HasAvx2
// answers false, so the dispatchers pick SSE2.
void RunPathRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    RunPathRowSse2(dst, src, count);
}

void AddRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, const AddParams& p)
{
    AddRowSse2(dst, src, count, p);
}

void TintedRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, const Tint& t)
{
    TintedRowSse2(dst, src, count, t);
}

void OverRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    OverRowSse2(dst, src, count);
}

bool HasAvx2()
{
    return false;
}

#endif

// AVX2 runs when the CPU has it, otherwise SSE2. Either one passes its tail down to the narrower
// forms.
void TintedRow(std::uint32_t* dst, const std::uint32_t* src, int count, const Tint& t)
{
    if (HasAvx2())
        TintedRowAvx2(dst, src, count, t);
    else
        TintedRowSse2(dst, src, count, t);
}

void AddRow(std::uint32_t* dst, const std::uint32_t* src, int count, const AddParams& p)
{
    if (HasAvx2())
        AddRowAvx2(dst, src, count, p);
    else
        AddRowSse2(dst, src, count, p);
}

void RunPathRow(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    if (HasAvx2())
        RunPathRowAvx2(dst, src, count);
    else
        RunPathRowSse2(dst, src, count);
}

void OverRow(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    if (HasAvx2())
        OverRowAvx2(dst, src, count);
    else
        OverRowSse2(dst, src, count);
}

#else

// Built without SSE2, every kernel name, SSE2 and AVX2 alike, runs the scalar loop.
void OverRowSse2(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    OverRowScalar(dst, src, count);
}

void RunPathRowSse2(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    RunPathRowScalar(dst, src, count);
}

void AddRowSse2(std::uint32_t* dst, const std::uint32_t* src, int count, const AddParams& p)
{
    AddRowScalar(dst, src, count, p);
}

void AddRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, const AddParams& p)
{
    AddRowScalar(dst, src, count, p);
}

void TintedRowSse2(std::uint32_t* dst, const std::uint32_t* src, int count, const Tint& t)
{
    TintedRowScalar(dst, src, count, t);
}

void TintedRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, const Tint& t)
{
    TintedRowScalar(dst, src, count, t);
}

void TintedRow(std::uint32_t* dst, const std::uint32_t* src, int count, const Tint& t)
{
    TintedRowScalar(dst, src, count, t);
}

void AddRow(std::uint32_t* dst, const std::uint32_t* src, int count, const AddParams& p)
{
    AddRowScalar(dst, src, count, p);
}

void RunPathRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    RunPathRowScalar(dst, src, count);
}

void RunPathRow(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    RunPathRowScalar(dst, src, count);
}

void OverRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    OverRowScalar(dst, src, count);
}

// HasAvx2 answers false without asking the CPU, since no AVX2 code is built here.
bool HasAvx2()
{
    return false;
}

void OverRow(std::uint32_t* dst, const std::uint32_t* src, int count)
{
    OverRowScalar(dst, src, count);
}

#endif

}  // namespace Vorn::BlitKernels
