#pragma once
// Front end of the software triangle rasterizer: clips each triangle of a
// strip to the clip rectangle, converts it to 16.16 fixed point and draws
// it as a fan through the table of fill routines.
#include <cstdint>

#include "graphics/Color.h"
#include "graphics/Rect.h"
#include "graphics/TriVertex.h"
#include "raster/RasterTypes.h"
#include "raster/TriangleRasterTable.h"

namespace Vorn {

// A texture given as raw 32-bit ARGB texels. The texels are asked for only
// when a triangle survives clipping: through texelsOf(owner) when set, else
// the texels field.
struct RasterTextureSource {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    bool hasTransparency = false;
    const std::uint32_t* texels = nullptr;
    const std::uint32_t* (*texelsOf)(void* owner) = nullptr;
    void* owner = nullptr;
};

// Draws the triangles (i, i + 1, i + 2) of the strip, the last two swapped
// on odd i, each clipped to clip, into pixels (pitch in bytes, format a
// PixelFormatCode). Texture coordinates are fractions of the texture's size;
// texture may be null for untextured strips. Fewer than three vertices draw
// nothing.
void RasterizeTriangleStripTexels(const Rect& clip, const Color& color, const TriVertex* strip, int count,
                                  const RasterTextureSource* texture, void* pixels, int pitch, int format,
                                  bool bilinear, bool vertexColor);

// Coordinates are limited to this many pixels either side of 0, so that
// every vertex fits 16.16 fixed point.
constexpr int kRasterCoordinateLimit = 32767;

}  // namespace Vorn
