#pragma once
// Data shared by the triangle rasterizer's front end, its table and its fills.
#include <cstdint>

#include "platform/RasterVertex.h"

namespace Vorn {


// The texture as the fills see it. Only texels, width and texelCount are
// read by the fills; the rest is kept for callers that want it.
struct RasterTexture {
    const std::uint32_t* texels = nullptr;  // 0xAARRGGBB, row after row
    std::int32_t shift = 16;                // 16 - floor(log2(width))
    std::int32_t maxU = 0;                  // (width - 1) << 16
    std::int32_t maxV = 0;                  // (height - 1) << 16
    std::int32_t width = 0;
    std::int32_t texelCount = 0;            // width * height
    std::int32_t height = 0;
};

// The draw colour, read only by the tinted fills.
struct RasterColor {
    int alpha = 255;
    int red = 255;
    int green = 255;
    int blue = 255;
};

enum RasterFlags : unsigned {
    RASTER_BILINEAR = 1,
    RASTER_TINT = 2,
    RASTER_VERTEX_COLOR = 4,
    RASTER_BLEND = 8,
    RASTER_TEXTURED = 16,
};

enum RasterQuarter : int {
    RASTER_QUARTER_8888 = 0,
    RASTER_QUARTER_888 = 32,
    RASTER_QUARTER_565 = 64,
    RASTER_QUARTER_555 = 96,
};

// Destination formats arrive as the ints of the drawing targets' format
// codes: 0x8888, 0x888, 0x565, 0x555 (anything else is drawn as 0x8888).
constexpr int kRasterFormat8888 = 0x8888;
constexpr int kRasterFormat888 = 0x888;
constexpr int kRasterFormat565 = 0x565;
constexpr int kRasterFormat555 = 0x555;

using TriangleRasterVariant = void (*)(const RasterVertex* vertices, void* pixels, unsigned pitch,
                                       const RasterTexture* texture, const RasterColor* color);

constexpr int kTriangleRasterTableSize = 128;

}  // namespace Vorn
