// Every entry of the fill table against the per-pixel reference, over
// random triangles (degenerate ones included) into all four formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "RasterReference.h"
#include "raster/TriangleRasterTable.h"

using namespace Vorn;

namespace {

struct Rng {
    std::uint64_t s;
    std::uint32_t Next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<std::uint32_t>(s >> 11);
    }
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint32_t>(hi - lo + 1)); }
    template <class T, std::size_t N>
    T Pick(const T (&a)[N])
    {
        return a[Next() % N];
    }
};

constexpr int kW = 40, kH = 32;

// A channel byte that lands on the thresholds of the fills often.
int EdgyByte(Rng& r)
{
    static const int kEdges[] = {0, 1, 7, 8, 9, 127, 128, 239, 240, 241, 254, 255};
    return (r.Next() & 1) ? r.Pick(kEdges) : r.Range(0, 255);
}

std::uint32_t RandomTexel(Rng& r)
{
    return static_cast<std::uint32_t>(EdgyByte(r)) << 24 | (r.Next() & 0xFFFFFF);
}

// Positions on the buffer in 16.16: whole pixels, halves and arbitrary
// fractions, sometimes the same point twice or a sliver of a row.
RasterVertex RandomVertex(Rng& r, int texW, int texH)
{
    RasterVertex v;
    auto coord = [&](int extent) {
        switch (r.Next() % 4) {
        case 0: return r.Range(0, extent) << 16;
        case 1: return (r.Range(0, extent - 1) << 16) + 0x8000;
        default: return r.Range(0, extent << 16);
        }
    };
    v.x = coord(kW);
    v.y = coord(kH);
    // Texture coordinates partly outside the texture.
    v.u = r.Range(-(texW << 15), (texW * 3) << 15);
    v.v = r.Range(-(texH << 15), (texH * 3) << 15);
    v.a = EdgyByte(r) << 16;
    v.r = EdgyByte(r) << 16;
    v.g = EdgyByte(r) << 16;
    v.b = EdgyByte(r) << 16;
    return v;
}

void RandomTriangle(Rng& r, RasterVertex* v, int texW, int texH)
{
    for (int i = 0; i < 3; ++i)
        v[i] = RandomVertex(r, texW, texH);
    switch (r.Next() % 10) {
    case 0: v[2] = v[1]; break;                                 // two equal vertices
    case 1: v[2].y = v[1].y = v[0].y; break;                    // flat
    case 2: v[1].y = std::min(v[0].y + r.Range(1, 3), kH << 16); break;  // almost flat edge
    case 3: v[2].x = v[0].x + (v[1].x - v[0].x) / 2;            // collinear-ish
            v[2].y = v[0].y + (v[1].y - v[0].y) / 2; break;
    case 4: v[1].y = v[0].y; break;                             // flat top or bottom
    case 5: v[2].x = v[1].x = v[0].x; break;                    // vertical
    default: break;
    }
    // Interpolants constant across the triangle now and then: exercises
    // the exact values the thresholds test.
    if (r.Next() % 6 == 0)
        for (int i = 1; i < 3; ++i) {
            v[i].u = v[0].u;
            v[i].v = v[0].v;
            v[i].a = v[0].a;
        }
}

int BytesOf(int index) { return index / 32 >= 2 ? 2 : 4; }

}  // namespace

TEST(TriangleFills, EveryTableEntryMatchesTheReference)
{
    InitTriangleRasterTable();
    Rng rng{0x9E3779B97F4A7C15ull};
    constexpr int kTrianglesPerEntry = 48;
    for (int index = 0; index < kTriangleRasterTableSize; ++index) {
        const int bytes = BytesOf(index);
        // An odd pitch: the row stride is rounded down to whole pixels.
        const unsigned pitch = static_cast<unsigned>(kW * bytes + bytes * 3 + 1);
        const std::size_t size = pitch * kH + 8;
        std::vector<std::uint8_t> got(size), want(size);
        for (int t = 0; t < kTrianglesPerEntry; ++t) {
            const int texW = rng.Range(1, 9), texH = rng.Range(1, 9);
            std::vector<std::uint32_t> texels(static_cast<std::size_t>(texW * texH));
            for (auto& x : texels)
                x = RandomTexel(rng);
            RasterTexture tex;
            tex.texels = texels.data();
            tex.width = texW;
            tex.texelCount = texW * texH;
            // The fills must not depend on these.
            tex.shift = static_cast<std::int32_t>(rng.Next());
            tex.maxU = static_cast<std::int32_t>(rng.Next());
            tex.maxV = static_cast<std::int32_t>(rng.Next());
            tex.height = static_cast<std::int32_t>(rng.Next());
            const RasterColor color{EdgyByte(rng), EdgyByte(rng), EdgyByte(rng), EdgyByte(rng)};
            for (auto& byte : got)
                byte = static_cast<std::uint8_t>(rng.Next());
            want = got;
            RasterVertex v[3];
            RandomTriangle(rng, v, texW, texH);
            RasterVertex before[3];
            std::memcpy(before, v, sizeof v);

            TriangleRasterTable[index](v, got.data(), pitch, &tex, &color);
            RasterRef::FillTriangle(index, v, want.data(), pitch, tex, color);

            ASSERT_EQ(0, std::memcmp(before, v, sizeof v)) << "entry " << index << " changed its vertices";
            if (got != want) {
                std::size_t at = 0;
                while (got[at] == want[at])
                    ++at;
                const std::size_t row = at / pitch;
                const std::size_t col = (at % pitch) / static_cast<std::size_t>(bytes);
                FAIL() << "entry " << index << ", triangle " << t << ": first difference at pixel (" << col << ", "
                       << row << ") vertices (" << v[0].x << "," << v[0].y << ") (" << v[1].x << "," << v[1].y
                       << ") (" << v[2].x << "," << v[2].y << ")";
            }
        }
    }
}

TEST(TriangleFills, RandomTrianglesDrawSomething)
{
    // Guards the comparison above against a walk that never draws.
    InitTriangleRasterTable();
    std::vector<std::uint32_t> buf(kW * kH, 0);
    const RasterVertex v[3] = {{0, 0, 0xFF0000, 0xFF0000, 0, 0, 0, 0},
                               {kW << 16, 0, 0xFF0000, 0xFF0000, 0, 0, 0, 0},
                               {0, kH << 16, 0xFF0000, 0xFF0000, 0, 0, 0, 0}};
    RasterColor c;
    TriangleRasterTable[RASTER_VERTEX_COLOR](v, buf.data(), kW * 4, nullptr, &c);
    int drawn = 0;
    for (auto p : buf)
        drawn += p == 0xFFFF0000u;
    EXPECT_GT(drawn, kW * kH / 2 - kW - kH);
}
