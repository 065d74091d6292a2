#pragma once
// The vertex of the triangle edge walk (platform/TriangleWalk.h), shared by
// the software rasterizer and the 3D device.
#include <cstdint>

namespace Vorn {

// One triangle vertex in 16.16 fixed point. Colour channels arrive as
// value << 16; u and v are texels << 16.
struct RasterVertex {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t a = 0;
    std::int32_t r = 0;
    std::int32_t g = 0;
    std::int32_t b = 0;
    std::int32_t u = 0;
    std::int32_t v = 0;
};

}  // namespace Vorn
