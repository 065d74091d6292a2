// Software images handed to the rasterizer as textures.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/MemoryImage.h"
#include "graphics/MemoryImageRaster.h"
#include "raster/TriangleRasterTable.h"

using namespace Vorn;

namespace {

TEST(TriangleRasterizerImage, SoftwareImageTextureBringsItsFlagsUpToDate)
{
    InitTriangleRasterTable();
    MemoryImage texture;
    const std::uint32_t texels[4] = {0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF};
    texture.SetPixels(texels, 2, 2, false);  // flags left stale
    std::vector<std::uint32_t> buf(8 * 8, 0xFF000000);
    const TriVertex strip[3] = {TriVertex{0, 0, 0, 0, 0}, TriVertex{8, 0, 1, 0, 0}, TriVertex{0, 8, 0, 1, 0}};
    RasterizeTriangleStrip(Rect(0, 0, 8, 8), Color::White, strip, 3, &texture, buf.data(), 32, 0x8888, false,
                           false);
    // Half alpha selects the blending fill: white at 128 over opaque black.
    EXPECT_TRUE(texture.HasAlpha());
    EXPECT_EQ(0xFF7F7F7Fu, buf[1 * 8 + 1]);
}

}  // namespace
