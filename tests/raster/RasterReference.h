#pragma once
// A slow, per-pixel model of the triangle fills, written straight from the
// rules of each fill family; the production routines are compared with it.
#include <cstdint>

#include "raster/RasterTypes.h"

namespace RasterRef {

// Fills one triangle as table entry `index` (0..127) would.
void FillTriangle(int index, const Vorn::RasterVertex* vertices, void* pixels, unsigned pitch,
                  const Vorn::RasterTexture& texture, const Vorn::RasterColor& color);

}  // namespace RasterRef
