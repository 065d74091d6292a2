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

bool HasAvx2();

}  // namespace Vorn::BlitKernels
