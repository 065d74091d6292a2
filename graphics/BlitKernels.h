#pragma once
// Row kernels of the plain alpha blit, in a vector form and a scalar form
// that give identical results (the scalar one is the fallback and the check).
#include <cstdint>

namespace Vorn::BlitKernels {

// The plain names pick the widest form the processor has; the named forms
// are there so each can be checked against the scalar one.

// The run path onto an opaque destination, pixel by pixel: source alpha 255
// copies the source word, 0 leaves the destination, anything else mixes by
// that alpha (w = sa, blue's products truncated apart) to alpha 255.
void RunPathRow(std::uint32_t* dst, const std::uint32_t* src, int count);
void RunPathRowScalar(std::uint32_t* dst, const std::uint32_t* src, int count);
void RunPathRowSse2(std::uint32_t* dst, const std::uint32_t* src, int count);
void RunPathRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count);  // only when HasAvx2()

// The over rule with A = source alpha, onto any destination alpha; pixels
// with source alpha 0 are left alone.
void OverRow(std::uint32_t* dst, const std::uint32_t* src, int count);
void OverRowScalar(std::uint32_t* dst, const std::uint32_t* src, int count);
void OverRowSse2(std::uint32_t* dst, const std::uint32_t* src, int count);
void OverRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count);  // only when HasAvx2()

// The tinted over rule: A := ta sa / 255 (0 leaves the pixel), the over rule's
// alpha and weight w from A, and each channel
// (w s_c t_c / 256 + (256 - w) d_c) / 256, blue's two terms truncated apart.
struct Tint {
    std::uint32_t r = 255, g = 255, b = 255, a = 255;  // each 0..255
};
void TintedRow(std::uint32_t* dst, const std::uint32_t* src, int count, const Tint& t);
void TintedRowScalar(std::uint32_t* dst, const std::uint32_t* src, int count, const Tint& t);
void TintedRowSse2(std::uint32_t* dst, const std::uint32_t* src, int count, const Tint& t);
void TintedRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, const Tint& t);  // only when HasAvx2()

// The additive blit: each colour channel becomes min(d_c + add_c, 255) with
// add_c := (s_c m_c f) >> shift, f being the source alpha when useAlpha is
// set (else 1); the destination alpha stays. m_c and shift come from the
// blit's colour: m = 1 and shift 0 or 8 untinted, m = the tint scaled by the
// colour's alpha and shift 8 or 16 tinted (useAlpha with shift 8 only
// untinted: the vector form keeps s m f within 16 bits that way).
struct AddParams {
    std::uint32_t m[3] = {1, 1, 1};  // red, green, blue; each 0..255
    int shift = 0;                   // 0, 8 or 16
    bool useAlpha = false;
};
void AddRow(std::uint32_t* dst, const std::uint32_t* src, int count, const AddParams& p);
void AddRowScalar(std::uint32_t* dst, const std::uint32_t* src, int count, const AddParams& p);
void AddRowSse2(std::uint32_t* dst, const std::uint32_t* src, int count, const AddParams& p);
void AddRowAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, const AddParams& p);  // only when HasAvx2()

bool HasAvx2();

}  // namespace Vorn::BlitKernels
