#pragma once
// Software images as the rasterizer's textures.
#include "graphics/Color.h"
#include "graphics/Rect.h"
#include "graphics/TriVertex.h"

namespace Vorn {

class MemoryImage;

// RasterizeTriangleStripTexels with a software image as the texture (null
// for untextured strips). The image is brought up to date (alpha flags,
// 32-bit pixels) first; its pixels are made only once a triangle survives
// clipping.
void RasterizeTriangleStrip(const Rect& clip, const Color& color, const TriVertex* strip, int count,
                            MemoryImage* texture, void* pixels, int pitch, int format, bool bilinear,
                            bool vertexColor);

}  // namespace Vorn
