#pragma once
// The table of triangle fill routines: 128 entries, one per destination
// format quarter and combination of the five raster flags.
#include "platform/SimdLevel.h"
#include "raster/RasterTypes.h"

namespace Vorn {

// Static storage, all null until InitTriangleRasterTable runs.
extern TriangleRasterVariant TriangleRasterTable[kTriangleRasterTableSize];

// Stores every entry of the table.
void InitTriangleRasterTable();

// Stores one entry (null empties it) and returns its index, 0..127.
int RegisterTriangleRasterizer(bool textured, bool blend, bool vertexColor, bool tint, int format, bool bilinear,
                               TriangleRasterVariant routine);

// Index of a flag combination and format: quarter + flags.
int TriangleRasterIndex(bool textured, bool blend, bool vertexColor, bool tint, int format, bool bilinear);

// The widest run of pixels the fills may draw at once: 1 (one at a time),
// 4 (SSE2) or 8 (AVX2). Until a caller that knows the program's vector level
// sets it (TriangleSpanWidthFor), the fills stop at the build's baseline.
// A width the processor cannot run is lowered to one it can. Returns the
// previous width.
int SetTriangleSpanWidth(int pixels);
int TriangleSpanWidth();

constexpr int TriangleSpanWidthFor(Plat::SimdLevel level)
{
    return level >= Plat::SimdLevel::Avx2 ? 8 : level >= Plat::SimdLevel::Sse2 ? 4 : 1;
}

// Calls the entry for the flags and format; an empty entry draws nothing.
void DispatchTriangleRasterizer(bool textured, bool blend, bool vertexColor, bool tint, bool bilinear,
                                const RasterVertex* vertices, void* pixels, unsigned pitch,
                                const RasterTexture* texture, const RasterColor* color, int format);

// The entry of every combination that has nothing to draw with.
void TriangleRasterNoOp(const RasterVertex* vertices, void* pixels, unsigned pitch, const RasterTexture* texture,
                        const RasterColor* color);

// The routine that InitTriangleRasterTable stores at an index (null outside 0..127).
TriangleRasterVariant DefaultTriangleRasterizer(int index);

}  // namespace Vorn
