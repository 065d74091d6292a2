/*
 * Clips vertex polygons one boundary at a time. Each pass walks the edges of one list and appends
 * the result to a second list, so callers alternate two lists and clear the one about to be
 * refilled before each pass. ClipAndDrawPolygon runs four passes against the screen rectangle and
 * draws whatever survives as one triangle fan. ClipToTextureRange runs the same four passes
 * against 0 and 1 in u and v. Vertices that land on a boundary come from InterpolateClipVertex.
 */
#include "display/D3DPolygonClip.h"

#include "display/D3DInterface.h"
#include "platform/Device3D.h"

namespace Vorn {

using Plat::D3DVertex;

namespace {

float CoordinateOf(const D3DVertex& v, int coordinate)
{
    switch (coordinate) {
    case ClipY: return v.y;
    case ClipZ: return v.z;
    case ClipU: return v.u;
    case ClipV: return v.v;
    default: return v.x;
    }
}

template <class Inside>
void ClipAgainst(const ClipVertexList& in, int coordinate, float boundary, ClipVertexList& out, Inside inside)
{
    const int n = in.Count();
    // Fewer than two vertices append nothing, so a polygon emptied by one pass stays empty through
    // the later passes.
    if (n < 2)
        return;
    for (int i = 0; i < n; ++i) {
        // Each edge runs from the previous vertex to the current one, and the first vertex pairs
        // with the last to close the polygon.
        const D3DVertex& p = in[i == 0 ? n - 1 : i - 1];
        const D3DVertex& c = in[i];
        const float cp = CoordinateOf(p, coordinate), cc = CoordinateOf(c, coordinate);
        const bool pIn = inside(cp), cIn = inside(cc);
        if (pIn != cIn) {
            // An edge that crosses the boundary adds its crossing point, and t is the fraction of
            // the way along that edge. Example: with p at x 2, c at x 6 and the boundary at 5, t
            // is 3 / 4 = 0.75.
            const double t = (static_cast<double>(boundary) - cp) / (static_cast<double>(cc) - cp);
            out.Append(InterpolateClipVertex(p, c, static_cast<float>(t)));
        }
        if (cIn)
            out.Append(c);
    }
}

}  // namespace

void ClipD3DPolygonLow(const ClipVertexList& in, int coordinate, float boundary, ClipVertexList& out)
{
    ClipAgainst(in, coordinate, boundary, out, [boundary](float v) { return v >= boundary; });
}

void ClipD3DPolygonHigh(const ClipVertexList& in, int coordinate, float boundary, ClipVertexList& out)
{
    ClipAgainst(in, coordinate, boundary, out, [boundary](float v) { return v < boundary; });
}

D3DVertex InterpolateClipVertex(const D3DVertex& a, const D3DVertex& b, float t)
{
    D3DVertex r = a;
    r.x = a.x + t * (b.x - a.x);
    r.y = a.y + t * (b.y - a.y);
    r.u = a.u + t * (b.u - a.u);
    r.v = a.v + t * (b.v - a.v);
    // Colours are blended only when they differ. Each of the four bytes is interpolated and
    // truncated, so 0x00 to 0xFF at t 0.5 gives 0x7F.
    if (a.diffuse != b.diffuse) {
        uint32_t out = 0;
        for (int shift = 24; shift >= 0; shift -= 8) {
            const int ca = static_cast<int>((a.diffuse >> shift) & 0xFF), cb = static_cast<int>((b.diffuse >> shift) & 0xFF);
            const int v = static_cast<int>(ca + t * (cb - ca));
            out |= static_cast<uint32_t>(v & 0xFF) << shift;
        }
        r.diffuse = out;
    }
    return r;
}

void ClipAndDrawPolygon(const Rect& clip, ClipVertexList& polygon, D3DInterface& renderer)
{
    ClipVertexList other;
    ClipD3DPolygonLow(polygon, ClipX, static_cast<float>(clip.x), other);
    polygon.Clear();
    ClipD3DPolygonLow(other, ClipY, static_cast<float>(clip.y), polygon);
    other.Clear();
    ClipD3DPolygonHigh(polygon, ClipX, static_cast<float>(clip.x + clip.width), other);
    polygon.Clear();
    ClipD3DPolygonHigh(other, ClipY, static_cast<float>(clip.y + clip.height), polygon);
    // If fewer than three vertices remain, no area lies inside the rectangle and nothing is drawn.
    if (polygon.Count() > 2 && renderer.GetDevice() != nullptr)
        renderer.CheckDXError("DrawPrimitive (Tri) 2",
                              renderer.GetDevice()->DrawPrimitive(Plat::D3DPT_TRIANGLEFAN, Plat::kD3DVertexFormat,
                                                                  polygon.Data(), static_cast<uint32_t>(polygon.Count()),
                                                                  Plat::D3DDP_WAIT));
}

void ClipToTextureRange(ClipVertexList& polygon)
{
    ClipVertexList other;
    ClipD3DPolygonLow(polygon, ClipU, 0.0f, other);
    polygon.Clear();
    ClipD3DPolygonLow(other, ClipV, 0.0f, polygon);
    other.Clear();
    ClipD3DPolygonHigh(polygon, ClipU, 1.0f, other);
    polygon.Clear();
    ClipD3DPolygonHigh(other, ClipV, 1.0f, polygon);
}

}  // namespace Vorn
