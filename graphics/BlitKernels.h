#pragma once
// Row kernels of the plain alpha blit, in a vector form and a scalar form
// that give identical results (the scalar one is the fallback and the check).
#include <cstdint>

namespace Vorn::BlitKernels {

// Destination known to be opaque: each pixel mixes by its source alpha sa
// (w = sa, blue truncated apart) and comes out with alpha 255.
void BlendOntoOpaque(std::uint32_t* dst, const std::uint32_t* src, int count);
void BlendOntoOpaqueScalar(std::uint32_t* dst, const std::uint32_t* src, int count);

// The over rule with A = source alpha, onto any destination alpha; pixels
// with source alpha 0 are left alone.
void OverRow(std::uint32_t* dst, const std::uint32_t* src, int count);
void OverRowScalar(std::uint32_t* dst, const std::uint32_t* src, int count);

}  // namespace Vorn::BlitKernels
