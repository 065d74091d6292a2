// The front end: strip order, clipping, conversion to fixed point, flag
// selection and the table's registration and dispatch.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "RasterReference.h"
#include "raster/TriangleClip.h"
#include "raster/TriangleRasterizer.h"

using namespace Vorn;

namespace {

// Pixels to 16.16 fixed point, truncated toward zero: Fx(10.5) is 688128 and Fx(99) is the largest
// position a 100-wide clip may hand to the fills.
constexpr std::int32_t Fx(double v) { return static_cast<std::int32_t>(v * 65536.0); }

// One dispatched fill call: the table index the front end chose, plus copies of the three
// vertices, texture and colour, so a test can inspect them after the front end has returned.
struct Recorded {
    int index;
    RasterVertex v[3];
    RasterTexture texture;
    RasterColor color;
};
// Every recorder appends here; SetUp empties it before each test, and tests that draw more than
// once clear it between draws.
std::vector<Recorded> gLog;

// The table entry's signature carries no index, so the template parameter supplies it. Pixels and
// pitch are ignored, so a recorded draw never writes to the target buffer.
template <int I>
void Record(const RasterVertex* v, void*, unsigned, const RasterTexture* t, const RasterColor* c)
{
    // A null texture or colour pointer is logged as a value-initialised struct rather than
    // dereferenced.
    gLog.push_back({I, {v[0], v[1], v[2]}, t ? *t : RasterTexture{}, c ? *c : RasterColor{}});
}

template <int... I>
void InstallRecorders(std::integer_sequence<int, I...>)
{
    ((TriangleRasterTable[I] = &Record<I>), ...);
}

// Every table entry replaced by one that records its calls.
class RecordingTable : public ::testing::Test {
protected:
    // The log is cleared before the recorders go in, so each test sees only its own calls.
    void SetUp() override
    {
        gLog.clear();
        InstallRecorders(std::make_integer_sequence<int, kTriangleRasterTableSize>{});
    }
    // Puts the real fills back so tests outside this fixture do not dispatch to recorders.
    void TearDown() override { InitTriangleRasterTable(); }

    // Defaults: a 100×100 clip, white, no texture, format 0x8888, no bilinear and no vertex
    // colours. The target is one uint32 with pitch 400; it is never written, because the recorders
    // ignore the pixel pointer.
    static void Draw(const std::vector<TriVertex>& strip, const Rect& clip = Rect(0, 0, 100, 100),
                     const Color& color = Color::White, const RasterTextureSource* tex = nullptr,
                     int format = 0x8888, bool bilinear = false, bool vertexColor = false)
    {
        std::uint32_t dummy = 0;
        RasterizeTriangleStripTexels(clip, color, strip.data(), static_cast<int>(strip.size()), tex, &dummy, 400,
                                     format, bilinear, vertexColor);
    }
};

// Builds a TriVertex in field order x, y, u, v, colour; colour and texture coordinates default to
// 0.
TriVertex V(float x, float y, std::uint32_t color = 0, float u = 0, float v = 0)
{
    return TriVertex{x, y, u, v, color};
}

// Vertex x positions of the recorded triangles, in pixels.
std::vector<std::vector<int>> Xs()
{
    // The integer part of each vertex's x, for comparing positions without the fraction.
    std::vector<std::vector<int>> out;
    for (const auto& r : gLog)
        out.push_back({r.v[0].x >> 16, r.v[1].x >> 16, r.v[2].x >> 16});
    return out;
}

// Triangle k of a strip uses vertices k, k+1 and k+2, and odd k swaps the last two: with A..E at x
// 1..5, triangle 1 is B, D, C, giving {2, 4, 3}, and triangle 2 is C, D, E again in order.
TEST_F(RecordingTable, StripOrderSwapsTheLastTwoOnOddTriangles)
{
    // A..E at x 1..5; the positions keep every triangle inside the clip.
    const std::vector<TriVertex> strip = {V(1, 1), V(2, 40), V(3, 2), V(4, 50), V(5, 3)};
    // Four vertices give two triangles.
    Draw({strip.begin(), strip.begin() + 4});
    EXPECT_EQ((std::vector<std::vector<int>>{{1, 2, 3}, {2, 4, 3}}), Xs());
    gLog.clear();
    Draw(strip);
    EXPECT_EQ((std::vector<std::vector<int>>{{1, 2, 3}, {2, 4, 3}, {3, 4, 5}}), Xs());
}

// The parity comes from the triangle's place in the strip, not from how many were drawn: triangle
// 0 is refused for its NaN, yet triangle 1 still comes out as B, D, C.
TEST_F(RecordingTable, StripOrderCountsTrianglesThatAreClippedAway)
{
    // The first triangle is refused (a position that is not a number); the
    // second is still odd.
    const std::vector<TriVertex> strip = {V(std::nanf(""), 1), V(2, 40), V(3, 2), V(4, 50)};
    Draw(strip);
    EXPECT_EQ((std::vector<std::vector<int>>{{2, 4, 3}}), Xs());
}

TEST_F(RecordingTable, FewerThanThreeVerticesDrawNothing)
{
    // Zero, one and two vertices each form no triangle.
    for (int n : {0, 1, 2}) {
        const std::vector<TriVertex> strip(static_cast<std::size_t>(n), V(1, 1));
        Draw(strip);
    }
    std::uint32_t dummy = 0;
    // A null vertex array with a count of three must also produce no calls.
    RasterizeTriangleStripTexels(Rect(0, 0, 9, 9), Color::White, nullptr, 3, nullptr, &dummy, 4, 0x8888, false, true);
    EXPECT_TRUE(gLog.empty());
}

// The clip reaches to -10, so every vertex is inside and the triangle is passed on unclipped, with
// its own converted positions.
TEST_F(RecordingTable, TriangleInsideIsDrawnFromItsOwnVertices)
{
    Draw({V(10.5f, 20.25f), V(-0.3f, 30), V(50, 60.75f)}, Rect(-10, -10, 100, 100));
    ASSERT_EQ(1u, gLog.size());
    EXPECT_EQ(Fx(10.5), gLog[0].v[0].x);
    EXPECT_EQ(Fx(20.25), gLog[0].v[0].y);
    // -0.3 × 65536 is -19660.8; truncation gives -19660, where flooring would give -19661.
    EXPECT_EQ(-19660, gLog[0].v[1].x);  // truncated toward zero, not floored
    EXPECT_EQ(Fx(60.75), gLog[0].v[2].y);
}

// Texture coordinates are scaled by the texture size: u 0.5 × 64 = 32 texels, 0x200000 in 16.16; v
// 0.25 × 32 = 8 texels, 0x80000. The colour 0x80FF4001 splits into alpha, red, green and blue
// bytes, each moved into 16.16.
TEST_F(RecordingTable, ConvertsTextureCoordinatesAndVertexColours)
{
    RasterTextureSource tex;
    tex.width = 64;
    tex.height = 32;
    std::vector<std::uint32_t> texels(64 * 32, 0xFFFFFFFF);
    tex.texels = texels.data();
    Draw({V(1, 1, 0x80FF4001, 0.5f, 0.25f), V(9, 1), V(1, 9)}, Rect(0, 0, 100, 100), Color::White, &tex, 0x8888,
         false, true);
    ASSERT_EQ(1u, gLog.size());
    const Recorded& r = gLog[0];
    EXPECT_EQ(0x200000, r.v[0].u);  // 32 texels
    EXPECT_EQ(0x80000, r.v[0].v);   // 8 texels
    EXPECT_EQ(0x80 << 16, r.v[0].a);
    EXPECT_EQ(0xFF << 16, r.v[0].r);
    EXPECT_EQ(0x40 << 16, r.v[0].g);
    EXPECT_EQ(0x01 << 16, r.v[0].b);
    EXPECT_EQ(texels.data(), r.texture.texels);
    EXPECT_EQ(10, r.texture.shift);
    // The clamp limits are the last texel column and row, (64 − 1) and (32 − 1), in 16.16;
    // texelCount is 64 × 32.
    EXPECT_EQ(63 << 16, r.texture.maxU);
    EXPECT_EQ(31 << 16, r.texture.maxV);
    EXPECT_EQ(64, r.texture.width);
    EXPECT_EQ(2048, r.texture.texelCount);
    EXPECT_EQ(32, r.texture.height);
}

// Float to fixed conversion saturates: 1e30 texels becomes INT_MAX, -1e30 becomes INT_MIN, and NaN
// becomes 0.
TEST_F(RecordingTable, OutOfRangeTextureCoordinatesSaturate)
{
    RasterTextureSource tex;
    tex.width = tex.height = 8;
    std::vector<std::uint32_t> texels(64, 0xFFFFFFFF);
    tex.texels = texels.data();
    Draw({V(1, 1, 0, 1e30f, std::nanf("")), V(9, 1, 0, -1e30f, 0), V(1, 9)}, Rect(0, 0, 100, 100), Color::White,
         &tex);
    ASSERT_EQ(1u, gLog.size());
    EXPECT_EQ(INT_MAX, gLog[0].v[0].u);
    EXPECT_EQ(0, gLog[0].v[0].v);
    EXPECT_EQ(INT_MIN, gLog[0].v[1].u);
}

TEST_F(RecordingTable, TexelsAreAskedForOnlyWhenATriangleSurvives)
{
    // Static because the lambda must have no captures to convert to the plain function pointer
    // texelsOf expects.
    static int calls;
    calls = 0;
    static const std::uint32_t texel = 0xFFFFFFFF;
    RasterTextureSource tex;
    tex.width = tex.height = 1;
    tex.texelsOf = [](void*) -> const std::uint32_t* {
        ++calls;
        return &texel;
    };
    // Lies wholly at negative coordinates, off the clip, so the texels must not be fetched.
    Draw({V(-9, -9), V(-5, -9), V(-9, -5)}, Rect(0, 0, 100, 100), Color::White, &tex);
    EXPECT_EQ(0, calls);
    // Four vertices make two surviving triangles, yet the callback runs once; both triangles are
    // logged because the first draw logged nothing.
    Draw({V(1, 1), V(5, 1), V(1, 5), V(5, 5)}, Rect(0, 0, 100, 100), Color::White, &tex);
    EXPECT_EQ(1, calls);
    ASSERT_EQ(2u, gLog.size());
    EXPECT_EQ(1, gLog[0].texture.width);
    EXPECT_EQ(16, gLog[0].texture.shift);
}

// The expected indices decompose as: format picks a block of 32 (0x8888 at 0, 0x888 at 32, 0x565
// at 64, 0x555 at 96), texture adds 16, blending 8, vertex colours 4, tint 2, bilinear 1. So 0x555
// with everything is 96+31 = 127, and a non-white colour sets the tint bit, alpha alone included.
TEST_F(RecordingTable, ChoosesTheTableEntryFromTheFlags)
{
    RasterTextureSource opaque, alpha, transparent;
    opaque.width = alpha.width = transparent.width = 1;
    opaque.height = alpha.height = transparent.height = 1;
    alpha.hasAlpha = true;
    transparent.hasTransparency = true;
    struct FlagCase {
        const char* what;
        Color color;
        const RasterTextureSource* tex;
        int format;
        bool bilinear, vertexColor;
        int want;
    };
    const FlagCase cases[] = {
        {"untextured vertex colour", Color::White, nullptr, 0x8888, false, true, 4},
        {"untextured never blends", Color::White, nullptr, 0x8888, true, true, 5},
        {"alpha alone sets the tint", Color(255, 255, 255, 254), nullptr, 0x8888, false, true, 6},
        {"untextured without colours", Color(9, 9, 9), nullptr, 0x565, false, false, 64 + 2},
        {"opaque texture", Color::White, &opaque, 0x8888, false, false, 16},
        {"texture with alpha blends", Color::White, &alpha, 0x8888, false, false, 24},
        {"texture with transparency blends", Color::White, &transparent, 0x8888, false, false, 24},
        {"bilinear always blends", Color::White, &opaque, 0x8888, true, false, 25},
        {"unknown format is 0x8888", Color::White, &opaque, 0x8889, false, false, 16},
        {"format 0 is 0x8888", Color::White, &opaque, 0, false, false, 16},
        {"0x888", Color::White, &opaque, 0x888, false, false, 48},
        {"0x565 tinted", Color(255, 0, 0), &opaque, 0x565, false, false, 82},
        {"0x555 everything", Color(1, 2, 3, 4), &alpha, 0x555, true, true, 127},
    };
    for (const auto& c : cases) {
        gLog.clear();
        Draw({V(1, 1), V(9, 1), V(1, 9)}, Rect(0, 0, 100, 100), c.color, c.tex, c.format, c.bilinear, c.vertexColor);
        ASSERT_EQ(1u, gLog.size()) << c.what;
        EXPECT_EQ(c.want, gLog[0].index) << c.what;
        // The draw colour reaches the fill unchanged, whichever entry is chosen.
        EXPECT_EQ(c.color.alpha, gLog[0].color.alpha) << c.what;
        EXPECT_EQ(c.color.blue, gLog[0].color.blue) << c.what;
    }
}

// A triangle clipped by four sides has at most 7 vertices, so at most 5 fan triangles; each case's
// maxVertices is that bound.
TEST_F(RecordingTable, ClippedPolygonIsDrawnAsAFanAboutItsFirstVertex)
{
    constexpr std::uint32_t kC = 0xFF804020;
    struct ClipCase {
        const char* what;
        std::vector<TriVertex> tri;
        int maxVertices;
    };
    const ClipCase cases[] = {
        {"crosses all four sides", {V(50, -30, kC), V(140, 60, kC), V(-40, 110, kC)}, 7},
        {"cuts off one corner", {V(-20, 30, kC), V(30, -20, kC), V(90, 90, kC)}, 5},
        {"covers the whole rectangle", {V(-500, -500, kC), V(900, -500, kC), V(-500, 900, kC)}, 7},
    };
    for (const auto& c : cases) {
        gLog.clear();
        Draw(c.tri, Rect(0, 0, 100, 100), Color(10, 20, 30, 40), nullptr, 0x8888, false, true);
        ASSERT_GE(gLog.size(), 1u) << c.what;
        EXPECT_LE(gLog.size(), static_cast<std::size_t>(c.maxVertices - 2)) << c.what;
        for (const auto& r : gLog) {
            // Every fan triangle starts at the polygon's first vertex, compared byte for byte.
            EXPECT_EQ(0, std::memcmp(&r.v[0], &gLog[0].v[0], sizeof(RasterVertex))) << c.what;
            for (const auto& v : r.v) {
                EXPECT_GE(v.x, 0) << c.what;
                // The highest accepted position is 99, one less than the clip's extent of 100.
                EXPECT_LE(v.x, Fx(99)) << c.what;
                EXPECT_GE(v.y, 0) << c.what;
                EXPECT_LE(v.y, Fx(99)) << c.what;
                // The colours reach the fills untinted; tinting is theirs.
                EXPECT_EQ(0xFF << 16, v.a) << c.what;
                EXPECT_EQ(0x80 << 16, v.r) << c.what;
                EXPECT_EQ(0x20 << 16, v.b) << c.what;
            }
        }
        // Consecutive fan triangles share an edge.
        for (std::size_t i = 1; i < gLog.size(); ++i)
            EXPECT_EQ(0, std::memcmp(&gLog[i].v[1], &gLog[i - 1].v[2], sizeof(RasterVertex))) << c.what;
    }
}

// The first three strips have a NaN or infinite position and must be refused; the other three are
// finite, huge coordinates or non-finite texture coordinates only, and must be clipped onto the
// rectangle.
TEST_F(RecordingTable, HostileCoordinatesAreRefusedOrKeptOnTheRectangle)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = 3e38f;
    const std::vector<std::vector<TriVertex>> strips = {
        {V(nan, 1), V(9, 1), V(1, 9)},
        {V(1, 1), V(inf, 1), V(1, 9)},
        {V(1, 1), V(9, -inf), V(1, 9)},
        {V(-big, -big), V(big, -big), V(-big, big)},
        {V(-1e30f, 5), V(1e30f, 6), V(5, 1e30f)},
        {V(1, 1, 0, nan, inf), V(9, 1, 0, -inf, 1e30f), V(1, 9, 0, 1e30f, -1e30f)},
    };
    RasterTextureSource tex;
    tex.width = tex.height = 4;
    std::vector<std::uint32_t> texels(16, 0xFFFFFFFF);
    tex.texels = texels.data();
    for (const auto& s : strips)
        Draw(s, Rect(0, 0, 100, 100), Color::White, &tex, 0x8888, true, true);
    for (const auto& r : gLog)
        for (const auto& v : r.v) {
            EXPECT_GE(v.x, 0);
            EXPECT_LE(v.x, Fx(99));
            EXPECT_GE(v.y, 0);
            EXPECT_LE(v.y, Fx(99));
        }
    // The finite strips are drawn; the ones with a non-finite position are not.
    EXPECT_GE(gLog.size(), 3u);
}

// Random strips, partly off the clip rectangle, through the front end and
// the real fills, against the reference applied to the triangles that the
// front end hands out (captured with the recording table).
TEST_F(RecordingTable, FrontEndDrawsWhatItDispatches)
{
    std::uint64_t seed = 0x2545F4914F6CDD1Dull;
    // Xorshift64 with a seed and output shift of its own; the sequence fixes every round.
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<std::uint32_t>(seed >> 16);
    };
    // Quarter-pixel steps in [lo, hi).
    auto coord = [&](int lo, int hi) {
        // (hi − lo) × 4 quarter steps: for (-10, 58), 272 steps covering -10 up to 57.75.
        return static_cast<float>(lo) + static_cast<float>(next() % static_cast<std::uint32_t>((hi - lo) * 4)) / 4.0f;
    };
    constexpr int kW = 48, kH = 40;
    const Rect clip(4, 3, 37, 31);
    std::vector<std::uint32_t> texels(5 * 7);
    for (auto& t : texels)
        t = next();
    RasterTextureSource tex;
    tex.width = 5;
    tex.height = 7;
    tex.hasAlpha = true;
    tex.texels = texels.data();
    const int formats[] = {0x8888, 0x888, 0x565, 0x555};
    int changed = 0;
    for (int round = 0; round < 64; ++round) {
        const int format = formats[round % 4];
        const int bytes = format == 0x565 || format == 0x555 ? 2 : 4;
        const bool textured = next() % 4 != 0, bilinear = next() & 1, vertexColor = next() & 1;
        tex.hasAlpha = next() & 1;
        const Color color = next() & 1 ? Color::White
                                       : Color(static_cast<int>(next() % 256), static_cast<int>(next() % 256),
                                               static_cast<int>(next() % 256), static_cast<int>(next() % 256));
        // Three to six vertices, so one to four triangles per round.
        std::vector<TriVertex> strip(3 + next() % 4);
        for (auto& v : strip)
            v = TriVertex{coord(-10, kW + 10), coord(-10, kH + 10), coord(-1, 5) / 4.0f, coord(-1, 5) / 4.0f, next()};
        std::vector<std::uint8_t> buf(static_cast<std::size_t>(kW * kH * bytes));
        for (auto& b : buf)
            b = static_cast<std::uint8_t>(next());
        const std::vector<std::uint8_t> before = buf;
        std::vector<std::uint8_t> want = buf;
        const int pitch = kW * bytes;

        // First pass with the recorders: want is passed as the target but not written; the
        // reference then draws each logged triangle into it in dispatch order.
        gLog.clear();
        RasterizeTriangleStripTexels(clip, color, strip.data(), static_cast<int>(strip.size()),
                                     textured ? &tex : nullptr, want.data(), pitch, format, bilinear, vertexColor);
        for (const auto& r : gLog)
            RasterRef::FillTriangle(r.index, r.v, want.data(), static_cast<unsigned>(pitch), r.texture, r.color);

        // Second pass with the real fills on the same input into buf, which must match want byte
        // for byte.
        InitTriangleRasterTable();
        RasterizeTriangleStripTexels(clip, color, strip.data(), static_cast<int>(strip.size()),
                                     textured ? &tex : nullptr, buf.data(), pitch, format, bilinear, vertexColor);
        // Reinstalled so the next round records again; TearDown restores the real table at the
        // end.
        InstallRecorders(std::make_integer_sequence<int, kTriangleRasterTableSize>{});
        ASSERT_EQ(want, buf) << "round " << round;
        changed += buf != before;
    }
    // Guards the comparison: more than half the 64 rounds must actually change the buffer.
    EXPECT_GT(changed, 32);
}

// Registering an entry with the function it already holds returns its index and changes nothing.
// 26 is textured, blended and tinted in the 0x8888 block, which is also where the unknown format
// 0x8889 and format 0 land.
TEST(TriangleRasterTableTest, RegistersAtTheIndexOfTheFlags)
{
    InitTriangleRasterTable();
    const TriangleRasterVariant r = TriangleRasterTable[26];
    EXPECT_EQ(90, RegisterTriangleRasterizer(true, true, false, true, 0x565, false, TriangleRasterTable[90]));
    EXPECT_EQ(122, RegisterTriangleRasterizer(true, true, false, true, 0x555, false, TriangleRasterTable[122]));
    EXPECT_EQ(58, RegisterTriangleRasterizer(true, true, false, true, 0x888, false, TriangleRasterTable[58]));
    for (int format : {0x8888, 0x8889, 0})
        EXPECT_EQ(26, RegisterTriangleRasterizer(true, true, false, true, format, false, r));
    EXPECT_EQ(r, TriangleRasterTable[26]);
    // The particle loader's re-registration leaves the table as it was.
    for (int i = 0; i < kTriangleRasterTableSize; ++i)
        EXPECT_EQ(DefaultTriangleRasterizer(i), TriangleRasterTable[i]) << i;
    // By default the opaque textured fills of 0x8888 and 0x888 are the same functions.
    EXPECT_EQ(TriangleRasterTable[16], TriangleRasterTable[48]);
    EXPECT_EQ(TriangleRasterTable[17], TriangleRasterTable[49]);
    EXPECT_EQ(&TriangleRasterNoOp, TriangleRasterTable[0]);
    // Entry 0, no flags, normally holds the no-op; registering nullptr there replaces it, and the
    // table is restored afterwards.
    EXPECT_EQ(0, RegisterTriangleRasterizer(false, false, false, false, 0x8888, false, nullptr));
    EXPECT_EQ(nullptr, TriangleRasterTable[0]);
    InitTriangleRasterTable();
}

// With every entry null the front end must skip dispatch and leave the buffer as filled.
TEST(TriangleRasterTableTest, EmptyTableDrawsNothing)
{
    for (auto& e : TriangleRasterTable)
        e = nullptr;
    std::vector<std::uint32_t> buf(16 * 16, 0x12345678);
    const TriVertex strip[3] = {V(0, 0, 0xFFFFFFFF), V(16, 0, 0xFFFFFFFF), V(0, 16, 0xFFFFFFFF)};
    RasterizeTriangleStripTexels(Rect(0, 0, 16, 16), Color::White, strip, 3, nullptr, buf.data(), 64, 0x8888, false,
                                 true);
    for (auto p : buf)
        ASSERT_EQ(0x12345678u, p);
    InitTriangleRasterTable();
}

// Real fills from here on.
class FrontEndDrawing : public ::testing::Test {
protected:
    // Restores the defaults in case an earlier test replaced entries.
    void SetUp() override { InitTriangleRasterTable(); }
};

TEST_F(FrontEndDrawing, UntexturedBlendAndBilinearBitsChangeNothing)
{
    const RasterVertex v[3] = {{0, 0, 0x800000, 0xFF0000, 0x400000, 0}, {Fx(12), Fx(1), 0x200000, 0, 0xFF0000, 0},
                               {Fx(3), Fx(11), 0xFF0000, 0, 0, 0xFF0000}};
    RasterColor c{200, 100, 50, 25};
    for (int quarter : {0, 32, 64, 96}) {
        std::vector<std::uint32_t> plain(16 * 16, 0x80808080), flagged(16 * 16, 0x80808080);
        TriangleRasterTable[quarter + 6](v, plain.data(), 64, nullptr, &c);
        TriangleRasterTable[quarter + 6 + RASTER_BLEND + RASTER_BILINEAR](v, flagged.data(), 64, nullptr, &c);
        EXPECT_EQ(plain, flagged) << quarter;
        EXPECT_NE(std::vector<std::uint32_t>(16 * 16, 0x80808080), plain) << quarter;
    }
}

// The buffer is two pixels larger than the 640×480 clip in each direction, and the triangle covers
// all of it. Only x < 639 and y < 479 are written: the clip's last column and row stay 0, as does
// the margin.
TEST_F(FrontEndDrawing, LastColumnAndRowOfTheClipAreNeverDrawn)
{
    constexpr int kW = 642, kH = 482;
    std::vector<std::uint32_t> buf(kW * kH, 0);
    const TriVertex strip[3] = {V(-100, -100, 0xFFFFFFFF), V(2000, -100, 0xFFFFFFFF), V(-100, 2000, 0xFFFFFFFF)};
    RasterizeTriangleStripTexels(Rect(0, 0, 640, 480), Color::White, strip, 3, nullptr, buf.data(), kW * 4, 0x8888,
                                 false, true);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(x < 639 && y < 479 ? 0xFFFFFFFFu : 0u, buf[y * kW + x]) << x << "," << y;
}

// Sentinel 0x5A fills the buffer; any byte outside the clip that changes is a write past it,
// checked in every format, with and without texture.
TEST_F(FrontEndDrawing, HostileInputNeverWritesOutsideTheClip)
{
    constexpr int kW = 64, kH = 64;
    const Rect clip(8, 8, 48, 48);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<TriVertex>> strips = {
        {V(nan, 10, ~0u), V(50, 10, ~0u), V(10, 50, ~0u), V(nan, nan, ~0u)},
        {V(-inf, 10, ~0u), V(inf, 20, ~0u), V(10, inf, ~0u)},
        {V(-3e38f, -3e38f, ~0u), V(3e38f, -3e38f, ~0u), V(-3e38f, 3e38f, ~0u)},
        {V(-1e30f, 9, ~0u), V(1e30f, 9.00001f, ~0u), V(20, 1e30f, ~0u)},
        {V(20, 7.99999f, ~0u), V(1e9f, 8.00001f, ~0u), V(20, 40, ~0u)},
        {V(10, 10, ~0u, nan, inf), V(60, 12, ~0u, -inf, 1e30f), V(12, 60, ~0u, 3e38f, -1e30f)},
    };
    RasterTextureSource tex;
    tex.width = tex.height = 3;
    std::vector<std::uint32_t> texels(9, 0x80FF8040);
    tex.texels = texels.data();
    for (int format : {0x8888, 0x888, 0x565, 0x555}) {
        const int bytes = format == 0x565 || format == 0x555 ? 2 : 4;
        for (int textured = 0; textured < 2; ++textured)
            for (const auto& s : strips) {
                std::vector<std::uint8_t> buf(static_cast<std::size_t>(kW * kH * bytes), 0x5A);
                RasterizeTriangleStripTexels(clip, Color(200, 100, 50, 128), s.data(), static_cast<int>(s.size()),
                                             textured ? &tex : nullptr, buf.data(), kW * bytes, format,
                                             textured != 0, true);
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x)
                        if (!clip.Contains(x, y)) {
                            for (int k = 0; k < bytes; ++k) {
                                ASSERT_EQ(0x5A, buf[static_cast<std::size_t>((y * kW + x) * bytes + k)])
                                    << x << "," << y << " format " << format;
                            }
                        }
            }
    }
    // A clip rectangle whose right edge overflows an int, and a negative pitch.
    std::vector<std::uint32_t> buf(kW * kH, 0);
    const TriVertex tri[3] = {V(20, 20, ~0u), V(40, 20, ~0u), V(20, 40, ~0u)};
    // A right edge of INT_MAX overflows when added to 10, yet the triangle must still be drawn,
    // checked at pixel (25, 25).
    RasterizeTriangleStripTexels(Rect(10, 10, INT_MAX, INT_MAX), Color::White, tri, 3, nullptr, buf.data(), kW * 4,
                                 0x8888, false, true);
    EXPECT_EQ(0xFFFFFFFFu, buf[25 * kW + 25]);
    std::vector<std::uint32_t> untouched(kW * kH, 0);
    // With a negative pitch nothing may be written.
    RasterizeTriangleStripTexels(Rect(0, 0, kW, kH), Color::White, tri, 3, nullptr, untouched.data(), -kW * 4,
                                 0x8888, false, true);
    EXPECT_EQ(std::vector<std::uint32_t>(kW * kH, 0), untouched);
}

TEST(TriangleClip, NewVertexInterpolatesEveryField)
{
    const TriVertex a = V(-2, 10, 0xFF000000, 0.0f, 1.0f);
    const TriVertex b = V(2, 20, 0xFFFFFFFF, 1.0f, 0.0f);
    TriVertex out;
    LerpTriVertexAtX(a, b, out, 0.0f);  // t = 0.5
    EXPECT_EQ(0xFF7F7F7Fu, out.color);
    EXPECT_FLOAT_EQ(0.0f, out.x);
    EXPECT_FLOAT_EQ(15.0f, out.y);
    EXPECT_FLOAT_EQ(0.5f, out.u);
    EXPECT_FLOAT_EQ(0.5f, out.v);
    TriVertex onY;
    // t = (12.5 − 10) / (20 − 10) = 0.25, so x = −2 + 4 × 0.25 = −1 and each channel 63.75
    // truncates to 0x3F.
    LerpTriVertexAtY(a, b, onY, 12.5f);  // t = 0.25, the parameter taken from y
    EXPECT_EQ(0xFF3F3F3Fu, onY.color);
    EXPECT_FLOAT_EQ(-1.0f, onY.x);
    EXPECT_FLOAT_EQ(12.5f, onY.y);
    EXPECT_FLOAT_EQ(0.25f, onY.u);
}

// A triangle inside the limits comes back as its own three vertex pointers, with a null after them
// and no scratch vertices used.
TEST(TriangleClip, InsideTriangleComesBackUnchanged)
{
    const TriVertex a = V(1, 1), b = V(5, 1), c = V(1, 5);
    const TriVertex* out[kClipListCapacity];
    ClipScratch scratch;
    ASSERT_EQ(3, ClipPolygonToRect(&a, &b, &c, out, 0, 9, 0, 9, scratch));
    EXPECT_EQ(&a, out[0]);
    EXPECT_EQ(&b, out[1]);
    EXPECT_EQ(&c, out[2]);
    EXPECT_EQ(nullptr, out[3]);
    EXPECT_EQ(0, scratch.count);
    // A vertex exactly on a limit is inside; an empty rectangle keeps nothing.
    ASSERT_EQ(3, ClipPolygonToRect(&a, &b, &c, out, 1, 5, 1, 5, scratch));
    // A minimum x of 3 above a maximum of 2 is an empty rectangle, so no vertices remain.
    EXPECT_EQ(0, ClipPolygonToRect(&a, &b, &c, out, 3, 2, 0, 9, scratch));
}

}  // namespace
