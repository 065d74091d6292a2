// Which pixels the shared edge walk covers: pixel centres are not used; a
// pixel is drawn when left <= x < right and top <= y < bottom.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/RasterPixel.h"
#include "raster/TriangleRasterTable.h"

using namespace Vorn;

namespace {

// Checks the triangle fill reached through TriangleRasterTable by filling triangles into zeroed
// buffers and reading back which pixels became non-zero. Cover turns a 32-bit buffer into
// row-by-row runs, so each WalkCase can state its expected coverage exactly. The table must first
// be built by InitTriangleRasterTable, which the fixture does once per suite. Further tests check
// three things: the row stride follows the pitch in whole pixels for 32- and 16-bit targets,
// FixedFloor rounds down, and nearly flat edges keep the fill inside the triangle's bounds.
constexpr int kIndexOpaque8888 = RASTER_VERTEX_COLOR;  // untextured vertex colour, 0x8888
// Scales to 16.16 fixed point and truncates toward zero, so Fx(2.5) is 0x28000.
constexpr std::int32_t Fx(double v) { return static_cast<std::int32_t>(v * 65536.0); }

RasterVertex At(double x, double y)
{
    // Only the position differs between vertices, so these tests vary coverage and never shading.
    return RasterVertex{Fx(x), Fx(y), 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0, 0};
}

struct Span {
    int row, first, end;  // pixels first..end-1
    // Defaulted equality lets EXPECT_EQ compare whole vectors of spans, order included.
    bool operator==(const Span&) const = default;
};

// Runs of drawn pixels, row by row.
std::vector<Span> Cover(const RasterVertex (&v)[3], int w = 24, int h = 16)
{
    // A pixel counts as drawn only when the fill leaves a non-zero word, so the buffer starts all
    // zero.
    std::vector<std::uint32_t> buf(static_cast<std::size_t>(w * h), 0);
    RasterColor c;
    // The pitch is passed in bytes, w * 4 for 32-bit pixels.
    TriangleRasterTable[kIndexOpaque8888](v, buf.data(), static_cast<unsigned>(w * 4), nullptr, &c);
    std::vector<Span> spans;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!buf[y * w + x])
                continue;
            // A pixel extends the last run only when it is on the same row and directly follows
            // it: drawn columns 2, 3 and 5 on row 7 give {7, 2, 4} and {7, 5, 6}.
            if (!spans.empty() && spans.back().row == y && spans.back().end == x)
                ++spans.back().end;
            else
                spans.push_back({y, x, x + 1});
        }
    // Empty when nothing was drawn, which is what the degenerate cases expect.
    return spans;
}

struct WalkCase {
    const char* what;
    RasterVertex v[3];
    std::vector<Span> want;
};

class TriangleWalk : public ::testing::Test {
protected:
    // Fills the table once before the suite's first test, since every TEST_F here indexes it.
    static void SetUpTestSuite() { InitTriangleRasterTable(); }
};

TEST_F(TriangleWalk, CoversTheExpectedPixels)
{
    // Rows are sampled at their top edge y. For (2,5),(6,5),(2,10), row 7 meets the long edge at 6
    // - 4 * 2/5 = 4.4, so columns 2 to 4 are drawn, giving {7, 2, 5}. Row 8 meets it at 3.6,
    // giving {8, 2, 4}. The 10.25 to 10.75 span holds no integer x, so it draws nothing.
    const WalkCase cases[] = {
        {"three vertices within one row", {At(1.2, 3.1), At(9, 3.5), At(4, 3.9)}, {}},
        {"middle vertex on the long edge", {At(0, 0), At(5, 5), At(10, 10)}, {}},
        {"rows 5.0 to 10.0, span 2.0 to 6.0",
         {At(2, 5), At(6, 5), At(2, 10)},
         {{5, 2, 6}, {6, 2, 6}, {7, 2, 5}, {8, 2, 4}, {9, 2, 3}}},
        {"span 10.0 to 13.0", {At(10, 0), At(13, 0), At(10, 3)}, {{0, 10, 13}, {1, 10, 12}, {2, 10, 11}}},
        {"span 10.25 to 10.75 and narrower", {At(10.25, 0), At(10.75, 0), At(10.5, 4)}, {}},
        {"flat bottom has no lower half", {At(0, 0), At(0, 4), At(4, 4)}, {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}}},
        {"same triangle, vertices in another order", {At(4, 4), At(0, 0), At(0, 4)}, {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}}},
        {"two equal vertices", {At(3, 3), At(3, 3), At(8, 9)}, {}},
    };
    // The streamed case name tells which case failed, because all cases share one test.
    for (const auto& c : cases)
        EXPECT_EQ(c.want, Cover(c.v)) << c.what;
}

TEST_F(TriangleWalk, RowStrideIsThePitchInWholePixels)
{
    // A pitch of 1282 bytes: 32-bit rows lie 1280 bytes apart, 16-bit rows 1282.
    const RasterVertex v[3] = {At(0, 0), At(4, 0), At(0, 4)};
    RasterColor c;
    std::vector<std::uint8_t> buf(1282 * 4, 0);
    // The row stride is the pitch divided by the pixel size, rounded down: 1282 / 4 is 320 pixels
    // (1280 bytes), and 1282 / 2 is 641 pixels (1282 bytes).
    TriangleRasterTable[kIndexOpaque8888](v, buf.data(), 1282, nullptr, &c);
    // Row 3 holds pixel 0 only: at 3 x 1280, not at 3 x 1282.
    std::uint32_t p;
    // Row 3 meets the edge at x = 4 - 3 = 1, so only column 0 is drawn there.
    std::memcpy(&p, buf.data() + 3 * 1280, 4);
    EXPECT_EQ(0xFFFFFFFFu, p);
    // Byte 3 * 1282 is inside pixel 1 of row 3 in the 32-bit layout, which lies outside the
    // triangle.
    EXPECT_EQ(0, buf[3 * 1282]);

    // Cleared so that words left by the 32-bit fill cannot be taken for 16-bit output.
    std::fill(buf.begin(), buf.end(), 0);
    // The same triangle goes through the entry offset by RASTER_QUARTER_565, which this test reads
    // back as 16-bit pixels.
    TriangleRasterTable[RASTER_QUARTER_565 + kIndexOpaque8888](v, buf.data(), 1282, nullptr, &c);
    std::uint16_t q;
    std::memcpy(&q, buf.data() + 3 * 1282, 2);
    EXPECT_EQ(0xFFFF, q);
    // Byte 3 * 1282 + 2 is pixel 1 of row 3, outside the triangle.
    EXPECT_EQ(0, buf[3 * 1282 + 2]);
}

TEST(FixedFloorTest, RoundsTowardMinusInfinity)
{
    // Pairs of input and expected floor in 16.16. For example, -0x4000 (-0.25) must become
    // -0x10000 (-1), where truncation would give 0.
    const std::int32_t cases[][2] = {{0x2C000, 0x20000}, {0, 0},          {-0x4000, -0x10000},
                                     {-0x20000, -0x20000}, {0x18000, 0x10000}, {-0x8000, -0x10000}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], FixedFloor(c[0])) << c[0];
}

// Nearly flat edges give slopes beyond the 16.16 range; the spans must still
// stay within the triangle's horizontal extent and its rows.
TEST_F(TriangleWalk, ExtremeSlopesStayInsideTheTriangle)
{
    constexpr int kW = 32768, kH = 4;
    struct Extreme {
        const char* what;
        RasterVertex v[3];
        int maxColumn;  // columns beyond this are outside the triangle's extent
        int firstRow, lastRow;
    };
    // Takes raw 16.16 values, so y can sit one unit on either side of 1.0 (0xFFFF and 0x10001).
    auto raw = [](std::int32_t x, std::int32_t y) { return RasterVertex{x, y, 0xFF0000, 0xFF0000, 0, 0, 0, 0}; };
    const Extreme cases[] = {
        {"short edge almost flat", {raw(0, 0xFFFF), raw(Fx(32000), 0x10001), raw(0, Fx(3))}, 32000, 1, 2},
        {"long edge almost flat", {raw(0, 0xFFFF), raw(Fx(100), Fx(1.5)), raw(Fx(30000), 0x10001)}, 30000, 1, 1},
        {"x at the top of the range", {raw(0, 0), raw(INT_MAX, 1), raw(INT_MAX, Fx(3))}, kW - 1, 0, 2},
    };
    RasterColor c;
    for (const auto& e : cases) {
        std::vector<std::uint32_t> buf(static_cast<std::size_t>(kW) * kH, 0);
        TriangleRasterTable[kIndexOpaque8888](e.v, buf.data(), kW * 4, nullptr, &c);
        // minRow = kH and maxRow = -1 mean no drawn pixel has been seen yet.
        int minRow = kH, maxRow = -1, maxCol = -1;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (buf[static_cast<std::size_t>(y) * kW + x]) {
                    minRow = std::min(minRow, y);
                    maxRow = std::max(maxRow, y);
                    maxCol = std::max(maxCol, x);
                }
        EXPECT_LE(maxCol, e.maxColumn) << e.what;
        // The row bounds are checked only when something was drawn. An empty fill passes the
        // column check, since maxCol stays -1.
        if (maxRow >= 0) {
            EXPECT_GE(minRow, e.firstRow) << e.what;
            EXPECT_LE(maxRow, e.lastRow) << e.what;
        }
    }
}

}  // namespace
