#pragma once
// Vertex of textured triangles: destination position, normalised texture
// coordinates and a packed ARGB colour.
#include <cstdint>

namespace Vorn {

struct TriVertex {
    float x = 0;
    float y = 0;
    float u = 0;
    float v = 0;
    std::uint32_t color = 0;
};
static_assert(sizeof(TriVertex) == 20, "TriVertex is stored and passed as 20 bytes");

}  // namespace Vorn
