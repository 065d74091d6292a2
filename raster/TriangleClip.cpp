/*
 * Clips one triangle to a rectangle in four passes, one per side, through ClipPass. Each pass
 * reads a null-ended list of vertex pointers and writes a new one, keeping inside vertices and
 * adding crossing points that LerpAt writes into the shared ClipScratch. ClipPolygonToRect resets
 * that scratch, then alternates the lists between a local array and the caller's out, so the last
 * pass writes into out.
 */
#include "raster/TriangleClip.h"

#include <cstdint>

namespace Vorn {
namespace {

template <bool UseX>
void LerpAt(const TriVertex& a, const TriVertex& b, TriVertex& out, float limit)
{
    const float ac = UseX ? a.x : a.y;
    const float bc = UseX ? b.x : b.y;
    // For example, a.x = -10, b.x = 30 and limit 0 give t = 10 / 40 = 0.25, so out.x = 0.
    float t = (limit - ac) / (bc - ac);
    // Only reachable with coordinates near the float range; keeps the
    // colour conversion below defined.
    if (!(t >= 0.0f))
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    out.x = a.x + t * (b.x - a.x);
    out.y = a.y + t * (b.y - a.y);
    out.u = a.u + t * (b.u - a.u);
    out.v = a.v + t * (b.v - a.v);
    std::uint32_t packed = 0;
    // Each byte of the packed colour is interpolated on its own, from the top byte down, and
    // truncated. A byte going from 0x00 to 0xFF at t = 0.25 gives 63.75, stored as 63.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const int ca = static_cast<int>((a.color >> shift) & 0xFFu);
        const int cb = static_cast<int>((b.color >> shift) & 0xFFu);
        const int c = static_cast<int>(static_cast<float>(ca) + t * static_cast<float>(cb - ca));
        packed |= static_cast<std::uint32_t>(c & 0xFF) << shift;
    }
    out.color = packed;
}

enum class Side { MinX, MaxX, MinY, MaxY };

template <Side S>
bool Outside(const TriVertex& v, float limit)
{
    // Comparisons with NaN are false: such a vertex counts as inside.
    if constexpr (S == Side::MinX)
        return v.x < limit;
    else if constexpr (S == Side::MaxX)
        return v.x > limit;
    else if constexpr (S == Side::MinY)
        return v.y < limit;
    else
        return v.y > limit;
}

template <Side S>
int ClipPass(const TriVertex** out, const TriVertex* const* in, float limit, ClipScratch& scratch)
{
    constexpr bool kUseX = S == Side::MinX || S == Side::MaxX;
    // The input length is the number of entries before the null end, capped at the list capacity.
    int n = 0;
    while (n < kClipListCapacity && in[n])
        ++n;
    int k = 0;
    auto make = [&](const TriVertex& from, const TriVertex& to) -> const TriVertex* {
        // When the scratch is full, no crossing is made; put drops the null, so the polygon loses
        // that vertex instead of writing past the records.
        if (scratch.count >= ClipScratch::kCapacity)
            return nullptr;
        TriVertex& rec = scratch.records[scratch.count++];
        LerpAt<kUseX>(from, to, rec, limit);
        return &rec;
    };
    auto put = [&](const TriVertex* v) {
        // One slot is kept for the null end, so a pass writes at most 63 vertices.
        if (v && k < kClipListCapacity - 1)
            out[k++] = v;
    };
    for (int i = 0; i < n; ++i) {
        const TriVertex* s = in[i];
        // This is the edge from s to the next vertex, wrapping from the last vertex back to the
        // first.
        const TriVertex* p = in[i + 1 < n ? i + 1 : 0];
        const bool so = Outside<S>(*s, limit);
        const bool po = Outside<S>(*p, limit);
        if (!so && !po) {
            put(s);
        } else if (so && !po) {
            // The edge enters the inside here. The crossing is always computed from the outside
            // vertex toward the inside one.
            put(make(*s, *p));
        } else if (!so && po) {
            put(s);
            // The edge leaves the inside here, so the arguments are swapped to keep the outside
            // vertex first. When both ends are outside, nothing is kept.
            put(make(*p, *s));
        }
    }
    out[k] = nullptr;
    return k;
}

}  // namespace

void LerpTriVertexAtX(const TriVertex& a, const TriVertex& b, TriVertex& out, float limit)
{
    LerpAt<true>(a, b, out, limit);
}

void LerpTriVertexAtY(const TriVertex& a, const TriVertex& b, TriVertex& out, float limit)
{
    LerpAt<false>(a, b, out, limit);
}

int ClipPolygonMinX(const TriVertex** out, const TriVertex* const* in, float limit, ClipScratch& scratch)
{
    return ClipPass<Side::MinX>(out, in, limit, scratch);
}
int ClipPolygonMaxX(const TriVertex** out, const TriVertex* const* in, float limit, ClipScratch& scratch)
{
    return ClipPass<Side::MaxX>(out, in, limit, scratch);
}
int ClipPolygonMinY(const TriVertex** out, const TriVertex* const* in, float limit, ClipScratch& scratch)
{
    return ClipPass<Side::MinY>(out, in, limit, scratch);
}
int ClipPolygonMaxY(const TriVertex** out, const TriVertex* const* in, float limit, ClipScratch& scratch)
{
    return ClipPass<Side::MaxY>(out, in, limit, scratch);
}

int ClipPolygonToRect(const TriVertex* a, const TriVertex* b, const TriVertex* c, const TriVertex** out, float left,
                      float right, float top, float bottom, ClipScratch& scratch)
{
    // Records from an earlier clip are reused, so pointers that clip returned into the scratch
    // become stale.
    scratch.count = 0;
    const TriVertex* in[4] = {a, b, c, nullptr};
    const TriVertex* local[kClipListCapacity];
    // Fewer than three vertices leave no area, so the later passes are skipped.
    if (ClipPolygonMinX(local, in, left, scratch) < 3)
        return 0;
    if (ClipPolygonMaxX(out, local, right, scratch) < 3)
        return 0;
    if (ClipPolygonMinY(local, out, top, scratch) < 3)
        return 0;
    const int n = ClipPolygonMaxY(out, local, bottom, scratch);
    return n < 3 ? 0 : n;
}

}  // namespace Vorn
