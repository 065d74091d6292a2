#pragma once
// Clipping of Direct3D vertex polygons against one axis-aligned boundary at
// a time: to the clip rectangle on the screen before a fan is drawn, and to
// one texture piece's 0..1 range for textured triangles that span pieces.
#include <vector>

#include "graphics/Rect.h"
#include "platform/Device3DTypes.h"

namespace Vorn {

class D3DInterface;

// A growable list of vertices with room for 100 before it grows (doubling).
class ClipVertexList {
public:
    ClipVertexList() { mVertices.reserve(100); }
    void Append(const Plat::D3DVertex& v) { mVertices.push_back(v); }
    void Clear() { mVertices.clear(); }
    int Count() const { return static_cast<int>(mVertices.size()); }
    const Plat::D3DVertex& operator[](int i) const { return mVertices[static_cast<size_t>(i)]; }
    const Plat::D3DVertex* Data() const { return mVertices.data(); }
    void Swap(ClipVertexList& other) { mVertices.swap(other.mVertices); }

private:
    std::vector<Plat::D3DVertex> mVertices;
};

// Which coordinate a boundary constrains; any other value reads as x.
enum ClipCoordinate { ClipX = 0, ClipY = 1, ClipZ = 2, ClipU = 3, ClipV = 4 };

// Appends the part of the polygon with coordinate >= boundary (Low) or
// < boundary (High).
void ClipD3DPolygonLow(const ClipVertexList& in, int coordinate, float boundary, ClipVertexList& out);
void ClipD3DPolygonHigh(const ClipVertexList& in, int coordinate, float boundary, ClipVertexList& out);
// a + t (b - a) for x, y, u, v and the diffuse channels (truncated); the
// rest of a.
Plat::D3DVertex InterpolateClipVertex(const Plat::D3DVertex& a, const Plat::D3DVertex& b, float t);
// Clips to the rectangle and draws what is left as one fan with the
// renderer's current texture.
void ClipAndDrawPolygon(const Rect& clip, ClipVertexList& polygon, D3DInterface& renderer);
// Clips to 0 <= u < 1, 0 <= v < 1, in place.
void ClipToTextureRange(ClipVertexList& polygon);

}  // namespace Vorn
