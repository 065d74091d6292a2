// Every entry of the fill table against the per-pixel reference, over
// random triangles (degenerate ones included) into all four formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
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

// Every span width the fills have: one pixel at a time, four, eight.
constexpr int kSpanWidths[] = {1, 4, 8};

// Sets the span width for a scope and puts the previous one back.
struct SpanWidthScope {
    int previous;
    explicit SpanWidthScope(int width) : previous(SetTriangleSpanWidth(width)) {}
    ~SpanWidthScope() { SetTriangleSpanWidth(previous); }
};

// The first pixel where two buffers differ, as "(column, row)".
std::string FirstDifference(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want,
                            unsigned pitch, int bytes)
{
    std::size_t at = 0;
    while (at < got.size() && got[at] == want[at])
        ++at;
    std::ostringstream out;
    out << "(" << (at % pitch) / static_cast<std::size_t>(bytes) << ", " << at / pitch << ")";
    return out.str();
}

}  // namespace

TEST(TriangleFills, EveryTableEntryMatchesTheReference)
{
    InitTriangleRasterTable();
    for (const int spanWidth : kSpanWidths) {
        SCOPED_TRACE("span width " + std::to_string(spanWidth));
        const SpanWidthScope scope(spanWidth);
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
                if (got != want)
                    FAIL() << "entry " << index << ", triangle " << t << ": first difference at pixel "
                           << FirstDifference(got, want, pitch, bytes) << " vertices (" << v[0].x << "," << v[0].y
                           << ") (" << v[1].x << "," << v[1].y << ") (" << v[2].x << "," << v[2].y << ")";
            }
        }
    }
}

TEST(TriangleFills, SpanWidthIsOneFourOrEight)
{
    const SpanWidthScope scope(1);
    EXPECT_EQ(1, TriangleSpanWidth());
    EXPECT_EQ(1, SetTriangleSpanWidth(7));
    EXPECT_EQ(4, TriangleSpanWidth());
    SetTriangleSpanWidth(0);
    EXPECT_EQ(1, TriangleSpanWidth());
#if defined(__x86_64__)
    // Never wider than the processor runs.
    SetTriangleSpanWidth(TriangleSpanWidthFor(Plat::SimdLevel::Avx2));
    EXPECT_EQ(__builtin_cpu_supports("avx2") ? 8 : 4, TriangleSpanWidth());
#endif
    EXPECT_EQ(4, TriangleSpanWidthFor(Plat::SimdLevel::Sse2));
    EXPECT_EQ(1, TriangleSpanWidthFor(Plat::SimdLevel::None));
}

// The blended point-sampled 8-8-8 fills, which go several pixels at a time,
// against the reference on every span length from 0 to 17: a staircase
// triangle whose row y is y pixels long, starting at an odd column or not.
// The texels cover the alpha thresholds (skipped up to 8, opaque from 0xF0
// of coverage); the texel coordinates step through, past and into the
// texture, where an index past its texels reads as transparent.
TEST(TriangleFills, BlendedSpansOfEveryLengthMatchTheReference)
{
    InitTriangleRasterTable();
    constexpr int kTexW = 16, kTexH = 2, kRows = 18, kBufW = 24;
    constexpr std::int32_t kTexel = 0x10000;
    static const std::uint32_t kAlphas[] = {0, 1, 8, 9, 0x80, 0xEF, 0xF0, 0xFF, 0x30, 0xEE};
    Rng rng{0xC0FFEEull};
    // Opaque texels follow the texture's: a read past it would show.
    std::vector<std::uint32_t> texels(kTexW * kTexH + kTexW, 0xFFFFFFFFu);
    for (int i = 0; i < kTexW * kTexH; ++i)
        texels[i] = kAlphas[i % std::size(kAlphas)] << 24 | (rng.Next() & 0xFFFFFF);
    RasterTexture tex;
    tex.texels = texels.data();
    tex.width = kTexW;
    tex.texelCount = kTexW * kTexH;

    struct Walk {
        const char* what;
        std::int32_t u, du, v, dv;  // at the row's first pixel, and per pixel
    };
    static const Walk kWalks[] = {
        {"one texel a pixel, into the next row", 0, kTexel, kTexel / 2, 0},
        {"shrunk and turned", 0x3000, 0x9000, 0x1000, 0x0800},
        {"leftward past column 0", 5 * kTexel, -kTexel / 2, kTexel / 2, 0},
        {"past the last texel", 3 * kTexel, 3 * kTexel / 2, kTexel + kTexel / 2, 0},
        {"from above the texture into it", kTexel, kTexel / 4, -4 * kTexel, kTexel / 2},
        {"enlarged", 2 * kTexel, kTexel / 5, kTexel / 3, kTexel / 7},
    };
    // Alpha, red, green, blue; a draw colour past 255 is drawn one pixel at a
    // time (its products would not fit the vector forms' 16-bit lanes).
    static const RasterColor kTints[] = {{255, 255, 255, 255}, {0, 200, 100, 50},    {255, 10, 128, 255},
                                         {0xF0, 255, 0, 77},   {0xEF, 1, 254, 128}, {17, 90, 255, 3},
                                         {300, 90, 200, 255}};
    const int untinted = TriangleRasterIndex(true, true, false, false, kRasterFormat888, false);
    const int tinted = TriangleRasterIndex(true, true, false, true, kRasterFormat888, false);
    struct Fill {
        int index;
        RasterColor tint;
    };
    std::vector<Fill> fills{{untinted, RasterColor{}}};
    for (const RasterColor& t : kTints)
        fills.push_back({tinted, t});

    const unsigned pitch = kBufW * 4;
    for (const int spanWidth : kSpanWidths) {
        const SpanWidthScope scope(spanWidth);
        for (const Walk& walk : kWalks) {
            for (const int left : {1, 4}) {
                for (std::size_t f = 0; f < fills.size(); ++f) {
                    // Row y runs from column `left` to left + y; the rows share the walk.
                    RasterVertex v[3];
                    const std::int32_t x[3] = {left, left, left + kRows}, y[3] = {0, kRows, kRows};
                    for (int i = 0; i < 3; ++i) {
                        const std::int32_t step = x[i] - left;
                        v[i] = RasterVertex{x[i] << 16, y[i] << 16, 0, 0, 0, 0, walk.u + step * walk.du,
                                            walk.v + step * walk.dv};
                    }
                    std::vector<std::uint8_t> got(pitch * kRows), before;
                    for (auto& byte : got)
                        byte = static_cast<std::uint8_t>(rng.Next());
                    before = got;
                    std::vector<std::uint8_t> want = got;
                    TriangleRasterTable[fills[f].index](v, got.data(), pitch, &tex, &fills[f].tint);
                    RasterRef::FillTriangle(fills[f].index, v, want.data(), pitch, tex, fills[f].tint);
                    if (f == 0) {
                        ASSERT_NE(before, want) << walk.what << ": the untinted walk draws nothing";
                    }
                    if (got != want)
                        FAIL() << "span width " << spanWidth << ", " << walk.what << ", left " << left << ", fill "
                               << f << ": first difference at pixel " << FirstDifference(got, want, pitch, 4);
                }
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
