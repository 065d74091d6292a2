#pragma once
// The table of triangle fill routines: 128 entries, one per destination
// format quarter and combination of the five raster flags.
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
