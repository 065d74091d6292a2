#pragma once
// The edge walk that every triangle fill shares (the software rasterizer's
// fills and the 3D device): sort by y, walk the long edge and the two short
// edges row by row in 16.16 fixed point, and hand each row's span to the
// fill with its start values and horizontal steps. A pixel is covered when
// its centre, at whole coordinates, lies on or right of the left edge and
// left of the right edge, on or below the top and above the bottom.
//
// Edge positions are carried in 64 bits and the slope products in 128, so
// that extreme vertices (almost flat edges, distances beyond 32 bits) cannot
// overflow; slopes that do not fit 32 bits are clamped, and every span is
// kept within the horizontal extent of the triangle. For ordinary vertices
// the results are those of plain 32-bit 16.16 arithmetic.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/RasterVertex.h"

namespace Vorn::RasterWalk {

// Interpolants of one pixel; they step with 32-bit wrap-around.
struct Interp {
    std::uint32_t u = 0, v = 0, a = 0, r = 0, g = 0, b = 0;
};

// 2^48 / d, truncating toward zero (d is never 0 here).
inline std::int64_t Reciprocal(std::int64_t d)
{
    return (std::int64_t{1} << 48) / d;
}

// (n * rcp) >> 32, clamped to the 32-bit range.
inline std::int32_t Slope(std::int64_t n, std::int64_t rcp)
{
    const __int128 p = static_cast<__int128>(n) * rcp;
    const __int128 s = p >> 32;
    if (s > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (s < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(s);
}

// (g * d) >> 16 without overflow.
inline std::int64_t Step64(std::int64_t g, std::int64_t d)
{
    const __int128 p = static_cast<__int128>(g) * d;
    return static_cast<std::int64_t>(p >> 16);
}
// The same, taken as 32 bits (for the interpolants, which wrap).
inline std::uint32_t Step32(std::int64_t g, std::int64_t d)
{
    const __int128 p = static_cast<__int128>(g) * d;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(p >> 16)));
}

inline std::int64_t CeilFixed(std::int64_t x)
{
    return (x + 0xFFFF) & ~std::int64_t{0xFFFF};
}

// Which interpolants a fill uses.
template <bool UV, bool Color>
struct InterpSet {
    static constexpr bool kUV = UV;
    static constexpr bool kColor = Color;
};

template <class Fill>
inline void ForEachInterp(const RasterVertex& vx, Interp& out)
{
    if constexpr (Fill::kUV) {
        out.u = static_cast<std::uint32_t>(vx.u);
        out.v = static_cast<std::uint32_t>(vx.v);
    }
    if constexpr (Fill::kColor) {
        out.a = static_cast<std::uint32_t>(vx.a);
        out.r = static_cast<std::uint32_t>(vx.r);
        out.g = static_cast<std::uint32_t>(vx.g);
        out.b = static_cast<std::uint32_t>(vx.b);
    }
}

struct EdgeState {
    std::int64_t xL = 0, dLx = 0;  // long edge
    std::int64_t xS = 0, dSx = 0;  // current short edge
    Interp cL, dLc, dXc;
    std::int64_t firstMin = 0, endMax = 0;  // horizontal extent of the triangle
    std::uint8_t* pixels = nullptr;
    std::int64_t y = 0;  // current row
    std::ptrdiff_t stride = 0;
};

template <class Fill>
inline void AddInterp(Interp& c, const Interp& d)
{
    if constexpr (Fill::kUV) {
        c.u += d.u;
        c.v += d.v;
    }
    if constexpr (Fill::kColor) {
        c.a += d.a;
        c.r += d.r;
        c.g += d.g;
        c.b += d.b;
    }
}

// Rows of one half; the side of the long edge is fixed per half.
template <bool LongLeft, class Fill>
inline void WalkRows(std::int64_t rows, EdgeState& s, const Fill& fill)
{
    for (std::int64_t i = 0; i < rows; ++i) {
        const std::int64_t left = LongLeft ? s.xL : s.xS;
        const std::int64_t right = LongLeft ? s.xS : s.xL;
        const std::int64_t first = std::max(CeilFixed(left), s.firstMin);
        const std::int64_t end = std::min(CeilFixed(right), s.endMax);
        const std::int64_t n = (end - first) >> 16;
        if (n > 0) {
            const std::int64_t dx = first - s.xL;
            Interp c = s.cL;
            if constexpr (Fill::kUV) {
                c.u += Step32(static_cast<std::int32_t>(s.dXc.u), dx);
                c.v += Step32(static_cast<std::int32_t>(s.dXc.v), dx);
            }
            if constexpr (Fill::kColor) {
                c.a += Step32(static_cast<std::int32_t>(s.dXc.a), dx);
                c.r += Step32(static_cast<std::int32_t>(s.dXc.r), dx);
                c.g += Step32(static_cast<std::int32_t>(s.dXc.g), dx);
                c.b += Step32(static_cast<std::int32_t>(s.dXc.b), dx);
            }
            // Addresses are formed only for rows that are drawn.
            std::uint8_t* row = s.pixels + static_cast<std::ptrdiff_t>(s.y) * s.stride;
            fill.Span(row + static_cast<std::ptrdiff_t>(first >> 16) * Fill::kPixelBytes, static_cast<int>(n), c,
                      s.dXc);
        }
        s.xL += s.dLx;
        s.xS += s.dSx;
        AddInterp<Fill>(s.cL, s.dLc);
        ++s.y;
    }
}

template <class Fill>
inline void WalkHalf(bool longLeft, std::int64_t rows, EdgeState& s, const Fill& fill)
{
    if (longLeft)
        WalkRows<true>(rows, s, fill);
    else
        WalkRows<false>(rows, s, fill);
}

// Fill contract: kPixelBytes, kUV, kColor and
//   void Span(std::uint8_t* first, int n, Interp start, const Interp& step) const;
template <class Fill>
void WalkTriangle(const RasterVertex* in, void* pixels, unsigned pitch, const Fill& fill)
{
    const RasterVertex* p[3] = {in, in + 1, in + 2};
    if (p[0]->y > p[1]->y)
        std::swap(p[0], p[1]);
    if (p[1]->y > p[2]->y)
        std::swap(p[1], p[2]);
    if (p[0]->y > p[1]->y)
        std::swap(p[0], p[1]);
    const RasterVertex& T = *p[0];
    const RasterVertex& M = *p[1];
    const RasterVertex& B = *p[2];

    const std::int64_t yT = (std::int64_t{T.y} + 0xFFFF) >> 16;
    const std::int64_t yM = (std::int64_t{M.y} + 0xFFFF) >> 16;
    const std::int64_t yB = (std::int64_t{B.y} + 0xFFFF) >> 16;
    if (yT == yB)
        return;

    EdgeState s;
    const std::int64_t RL = Reciprocal(std::int64_t{B.y} - T.y);
    s.dLx = Slope(std::int64_t{B.x} - T.x, RL);
    const std::int64_t xLM = T.x + Step64(s.dLx, std::int64_t{M.y} - T.y);
    if (xLM == M.x)
        return;

    const std::int64_t pT = (yT << 16) - T.y;
    s.xL = T.x + Step64(s.dLx, pT);

    Interp cT, cM, cB;
    ForEachInterp<Fill>(T, cT);
    ForEachInterp<Fill>(M, cM);
    ForEachInterp<Fill>(B, cB);
    const std::int64_t RW = Reciprocal(std::int64_t{M.x} - xLM);
    auto setup = [&](std::uint32_t t, std::uint32_t m, std::uint32_t b, std::uint32_t& cL, std::uint32_t& dLc,
                     std::uint32_t& dXc) {
        const std::int32_t ti = static_cast<std::int32_t>(t);
        const std::int32_t d = Slope(std::int64_t{static_cast<std::int32_t>(b)} - ti, RL);
        dLc = static_cast<std::uint32_t>(d);
        cL = t + Step32(d, pT);
        const std::int32_t atM = static_cast<std::int32_t>(Step32(d, std::int64_t{M.y} - T.y));
        dXc = static_cast<std::uint32_t>(Slope(std::int64_t{static_cast<std::int32_t>(m)} - ti - atM, RW));
    };
    if constexpr (Fill::kUV) {
        setup(cT.u, cM.u, cB.u, s.cL.u, s.dLc.u, s.dXc.u);
        setup(cT.v, cM.v, cB.v, s.cL.v, s.dLc.v, s.dXc.v);
    }
    if constexpr (Fill::kColor) {
        setup(cT.a, cM.a, cB.a, s.cL.a, s.dLc.a, s.dXc.a);
        setup(cT.r, cM.r, cB.r, s.cL.r, s.dLc.r, s.dXc.r);
        setup(cT.g, cM.g, cB.g, s.cL.g, s.dLc.g, s.dXc.g);
        setup(cT.b, cM.b, cB.b, s.cL.b, s.dLc.b, s.dXc.b);
    }

    const bool longLeft = xLM < M.x;
    const std::int32_t minX = std::min({T.x, M.x, B.x});
    const std::int32_t maxX = std::max({T.x, M.x, B.x});
    s.firstMin = CeilFixed(minX);
    s.endMax = CeilFixed(maxX);

    constexpr std::ptrdiff_t kBytes = Fill::kPixelBytes;
    s.stride = static_cast<std::ptrdiff_t>(pitch / kBytes) * kBytes;
    s.pixels = static_cast<std::uint8_t*>(pixels);
    s.y = yT;

    const std::int64_t nU = yM - yT;
    if (nU > 0) {
        const std::int64_t RS = Reciprocal(std::int64_t{M.y} - T.y);
        s.dSx = Slope(std::int64_t{M.x} - T.x, RS);
        s.xS = T.x + Step64(s.dSx, pT);
        WalkHalf(longLeft, nU, s, fill);
    }
    const std::int64_t nD = yB - yM;
    if (nD > 0) {
        const std::int64_t RB = Reciprocal(std::int64_t{B.y} - M.y);
        s.dSx = Slope(std::int64_t{B.x} - M.x, RB);
        const std::int64_t pM = (yM << 16) - M.y;
        s.xS = M.x + Step64(s.dSx, pM);
        WalkHalf(longLeft, nD, s, fill);
    }
}

}  // namespace Vorn::RasterWalk
