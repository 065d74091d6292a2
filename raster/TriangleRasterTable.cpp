/*
 * Keeps the table of triangle fill routines and picks one for each draw. TriangleRasterIndex turns
 * five flags and a destination format into a table index. InitTriangleRasterTable fills the table
 * from DefaultTriangleRasterizer, RegisterTriangleRasterizer then replaces single entries, and
 * DispatchTriangleRasterizer looks up and calls the entry. A shared atomic span width, capped at
 * what the build and processor can run, is kept alongside for the fills to read.
 */
#include "raster/TriangleRasterTable.h"

#include <atomic>

#include "graphics/DrawMode.h"

// These checks stop the build if the PixelFormatCode numbering and the raster format numbering
// differ, so a PixelFormatCode can be passed straight in as a format.
static_assert(static_cast<int>(Vorn::PixelFormatCode::Rgb888) == Vorn::kRasterFormat888);
static_assert(static_cast<int>(Vorn::PixelFormatCode::Rgb565) == Vorn::kRasterFormat565);
static_assert(static_cast<int>(Vorn::PixelFormatCode::Rgb555) == Vorn::kRasterFormat555);

namespace Vorn {

TriangleRasterVariant TriangleRasterTable[kTriangleRasterTableSize] = {};

namespace {

#if defined(__SSE2__)
// A build compiled with SSE2 can start at four-pixel runs; other builds start at one pixel at a
// time.
constexpr int kBaselineSpan = 4;
#else
constexpr int kBaselineSpan = 1;
#endif

// Read once per triangle; set by the main thread, read by any that draws.
std::atomic<int> gSpanWidth{kBaselineSpan};

}  // namespace

int SetTriangleSpanWidth(int pixels)
{
    // Rounds down to one of the three widths: 6 gives 4, 12 gives 8, and 0 or a negative value
    // gives 1.
    const int width = pixels >= 8 ? 8 : pixels >= 4 ? 4 : 1;
    const int widest = TriangleSpanWidthFor(Plat::BuildSimdLevel());   // what this build and processor run
    // The store is the smaller of the request and the widest run available, so asking for 8 on an
    // SSE2-only level stores 4; exchange returns the old width in the same step.
    return gSpanWidth.exchange(width < widest ? width : widest, std::memory_order_relaxed);
}

int TriangleSpanWidth()
{
    return gSpanWidth.load(std::memory_order_relaxed);
}

int TriangleRasterIndex(bool textured, bool blend, bool vertexColor, bool tint, int format, bool bilinear)
{
    int flags = 0;
    if (textured)
        flags += RASTER_TEXTURED;
    if (blend)
        flags += RASTER_BLEND;
    if (vertexColor)
        flags += RASTER_VERTEX_COLOR;
    if (tint)
        flags += RASTER_TINT;
    if (bilinear)
        flags += RASTER_BILINEAR;
    int quarter = RASTER_QUARTER_8888;  // also every unknown format
    if (format == kRasterFormat888)
        quarter = RASTER_QUARTER_888;
    else if (format == kRasterFormat565)
        quarter = RASTER_QUARTER_565;
    else if (format == kRasterFormat555)
        quarter = RASTER_QUARTER_555;
    // For example, a textured, blended draw into 565 lands at RASTER_QUARTER_565 + RASTER_TEXTURED
    // + RASTER_BLEND.
    return quarter + flags;
}

void InitTriangleRasterTable()
{
    // This overwrites every entry, so it must run before any RegisterTriangleRasterizer call, or
    // the registered routines are lost.
    for (int i = 0; i < kTriangleRasterTableSize; ++i)
        TriangleRasterTable[i] = DefaultTriangleRasterizer(i);
}

int RegisterTriangleRasterizer(bool textured, bool blend, bool vertexColor, bool tint, int format, bool bilinear,
                               TriangleRasterVariant routine)
{
    const int index = TriangleRasterIndex(textured, blend, vertexColor, tint, format, bilinear);
    TriangleRasterTable[index] = routine;
    return index;
}

void DispatchTriangleRasterizer(bool textured, bool blend, bool vertexColor, bool tint, bool bilinear,
                                const RasterVertex* vertices, void* pixels, unsigned pitch,
                                const RasterTexture* texture, const RasterColor* color, int format)
{
    const TriangleRasterVariant routine =
        TriangleRasterTable[TriangleRasterIndex(textured, blend, vertexColor, tint, format, bilinear)];
    if (routine)
        routine(vertices, pixels, pitch, texture, color);
}

}  // namespace Vorn
