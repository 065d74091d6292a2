#pragma once
// Clipping of one triangle to a rectangle in floating point (one pass per
// side), before the rasterizer converts it to fixed point.
#include "graphics/TriVertex.h"

namespace Vorn {

// Room for the vertices a clip creates. Each call of the rasterizer keeps
// its own, so drawing on several threads at once cannot mix them up.
struct ClipScratch {
    static constexpr int kCapacity = 64;
    // Each record is written before it is pointed at: left unset, not
    // cleared for every triangle drawn.
    ClipScratch() {}
    union {
        TriVertex records[kCapacity];
    };
    int count = 0;
};

// Pointer lists hold up to this many entries and end with a null entry.
constexpr int kClipListCapacity = 64;

// Clips (a, b, c) against left <= x <= right, top <= y <= bottom; writes the
// polygon to out (null-ended) and returns its vertex count, 0 when nothing
// is left. Addresses point at a, b, c or into scratch.
int ClipPolygonToRect(const TriVertex* a, const TriVertex* b, const TriVertex* c, const TriVertex** out, float left,
                      float right, float top, float bottom, ClipScratch& scratch);

// One pass each: keeps the part of the polygon on the inside of the limit.
// A vertex exactly on the limit, or with a coordinate that is not a number,
// is inside.
int ClipPolygonMinX(const TriVertex** out, const TriVertex* const* in, float limit, ClipScratch& scratch);
int ClipPolygonMaxX(const TriVertex** out, const TriVertex* const* in, float limit, ClipScratch& scratch);
int ClipPolygonMinY(const TriVertex** out, const TriVertex* const* in, float limit, ClipScratch& scratch);
int ClipPolygonMaxY(const TriVertex** out, const TriVertex* const* in, float limit, ClipScratch& scratch);

// The point of the edge from a (outside) toward b (inside) where x (or y)
// equals the limit; every field is interpolated, the clipped one included.
void LerpTriVertexAtX(const TriVertex& a, const TriVertex& b, TriVertex& out, float limit);
void LerpTriVertexAtY(const TriVertex& a, const TriVertex& b, TriVertex& out, float limit);

}  // namespace Vorn
