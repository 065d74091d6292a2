/*
 * Checks MemoryImage's fills, clears, plain and antialiased lines, coverage spans and blits, and
 * the BlitKernels row functions against slow references built here on the formulas of
 * BlitReference.h. Most tests seed an mt19937 so a failing iteration repeats exactly. They then
 * run the real call, apply the matching reference to a copy of the starting pixels, and compare
 * whole pixel vectors. RandomSetup only makes blits that fit both images, so RefBlit walks the
 * rectangle with a per-pixel rule and never clips. Worked examples pin single numbers, reading
 * GetPixels()[width * height] checks the guard word after the last pixel, and the kernel tests run
 * every available form on rows with odd tails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "graphics/BlitKernels.h"
#include "graphics/MemoryImage.h"
#include "tests/graphics/BlitReference.h"

using namespace Vorn;
using namespace Vorn::TestRef;

namespace {

// Row-major access, index y * w + x; no bounds check, so callers clip first or pass points known
// to be inside.
std::uint32_t& At(std::vector<std::uint32_t>& px, int w, int x, int y)
{
    return px[static_cast<std::size_t>(y) * w + x];
}

// All four channels, alpha included, are uniform over 0..255, so alpha 0 and 255 also occur.
Color RandomColor(std::mt19937& rng)
{
    return Color(static_cast<int>(rng() % 256), static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                 static_cast<int>(rng() % 256));
}

// Alpha is zeroed because every reference that takes this passes the opacity apart; Over ignores
// the source alpha.
std::uint32_t RGBOf(const Color& c)
{
    return Pack(0, c.red, c.green, c.blue);
}

// Fill reference: opaque colours are written, others go over by the colour's alpha.
void RefFill(std::vector<std::uint32_t>& px, int w, const Rect& r, const Color& c)
{
    // No clipping: callers pass rectangles already cut to the image. With dest 0x00000000 and
    // colour (255,0,0,128), Over gets fa = 128 and w = 128 * 255 / 128 = 255, so red is 255 * 255
    // / 256 = 254.
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            std::uint32_t& d = At(px, w, x, y);
            d = c.alpha == 255 ? c.ToPacked() : Over(d, RGBOf(c), c.alpha, false);
        }
}

// The pixels a non-axis line visits, in order.
std::vector<Point> RefLineWalk(double x1, double y1, double x2, double y2, bool fractional)
{
    std::vector<Point> out;
    // Ties (|dx| == |dy|) go to the y-major branch.
    bool xMajor = std::fabs(x2 - x1) > std::fabs(y2 - y1);
    // Work in (major, minor) coordinates.
    double a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1, a2 = xMajor ? x2 : y2, b2 = xMajor ? y2 : x2;
    // Walking always runs toward larger major coordinate; the minor end is swapped along so the
    // line is the same.
    if (a2 < a1) {
        std::swap(a1, a2);
        std::swap(b1, b2);
    }
    // step is the minor direction after the swap; the error term below works on the magnitudes
    // dmaj and dmin.
    int step = b2 - b1 < 0 ? -1 : 1;
    double dmaj = std::fabs(a2 - a1), dmin = std::fabs(b2 - b1);
    int a = static_cast<int>(std::trunc(a1)), b = static_cast<int>(std::trunc(b1));
    auto put = [&] { out.push_back(xMajor ? Point(a, b) : Point(b, a)); };
    put();
    // The error term is kept whole by truncating each product, and a minor step is taken only once
    // it reaches 1, not 0.
    double e = std::trunc(2 * dmin - dmaj);
    // The fractional form adds the starting minor fraction times trunc(2 dmin). For
    // (0.5,0.5)-(10.5,3.5): dmaj 10, dmin 3, e = trunc(0.5 * 6 - 4) = -1, then -1, 5, -9, -3, 3,
    // -11, -5, 1, -13, -7, -1, giving 11 pixels ending at (10,3).
    if (fractional)
        e = std::trunc((b1 - std::trunc(b1)) * std::trunc(2 * dmin) + std::trunc(2 * dmin - dmaj));
    // Whole major steps up to a2, so a line from a1 = 0.5 to 10.5 visits major coordinates 0
    // through 10.
    while (a + 1 <= a2) {
        ++a;
        if (e < 1) {
            e += std::trunc(2 * dmin);
        } else {
            b += step;
            e += std::trunc(2 * dmin - 2 * dmaj);
            // A minor step that leaves the endpoints' minor range ends the walk before that pixel
            // is recorded.
            if (b < std::min(b1, b2) || b > std::max(b1, b2) || a < std::min(a1, a2) || a > std::max(a1, a2))
                break;
        }
        put();
    }
    return out;
}

void RefNormalLine(std::vector<std::uint32_t>& px, int w, double x1, double y1, double x2, double y2, const Color& c)
{
    // The height comes from the vector size, so px must hold whole rows of w.
    const int h = static_cast<int>(px.size()) / w;
    for (Point p : RefLineWalk(x1, y1, x2, y2, true)) {
        // Clipping is per pixel: the walk itself covers off-image points, which are skipped
        // without ending the line.
        if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h)
            continue;
        std::uint32_t& d = At(px, w, p.x, p.y);
        if (c.alpha == 255) {
            // Opaque channels are scaled by 255/256 with rounding: 255 gives (65025 + 127) >> 8 =
            // 254, so opaque white lands at 0xFFFEFEFE.
            auto f = [](std::uint32_t v) { return (v * 255 + 127) >> 8; };
            d = Pack(255, f(c.red), f(c.green), f(c.blue));
        } else {
            // Translucent: the colour is premultiplied by A with rounding, then scaled by 255/256,
            // and added to the destination scaled by (256 - A)/256. For A = 128, colour 200, dest
            // 100: 100, then 100, plus 50 gives 150. Alpha becomes 255 either way.
            std::uint32_t A = c.alpha;
            auto ch = [&](std::uint32_t dc, std::uint32_t cc) {
                std::uint32_t v = ((((A * cc + 128) >> 8) * 255) + 127) >> 8;
                return ((dc * (256 - A) + 127) >> 8) + v;
            };
            d = Pack(255, ch(R(d), c.red), ch(G(d), c.green), ch(B(d), c.blue));
        }
    }
}

void RefAdditiveLine(std::vector<std::uint32_t>& px, int w, double x1, double y1, double x2, double y2,
                     const Color& c)
{
    // The colour is premultiplied by its alpha once for the whole line, truncating; each pixel
    // then adds with saturation and alpha set to 255.
    std::uint32_t sr = c.red * c.alpha / 255, sg = c.green * c.alpha / 255, sb = c.blue * c.alpha / 255;
    // No clipping here; the additive callers use coordinates inside the image.
    for (Point p : RefLineWalk(x1, y1, x2, y2, false)) {
        std::uint32_t& d = At(px, w, p.x, p.y);
        d = Pack(255, SatAdd(R(d), sr), SatAdd(G(d), sg), SatAdd(B(d), sb));
    }
}

void RefAALine(std::vector<std::uint32_t>& px, int w, int h, double x1, double y1, double x2, double y2,
               const Color& c)
{
    // A zero opacity or an off-image point plots nothing. Translucent colours scale the coverage
    // by (alpha + 1) / 256: alpha 128 and op 200 give (129 * 200) >> 8 = 100.
    auto plot = [&](int x, int y, int op) {
        if (x < 0 || y < 0 || x >= w || y >= h || op == 0)
            return;
        std::uint32_t A = c.alpha == 255 ? op : ((c.alpha + 1) * op) >> 8;
        std::uint32_t& d = At(px, w, x, y);
        d = Over(d, RGBOf(c), A, false);
    };
    // The walk always goes downward, so the endpoints are swapped when the line points up.
    if (y2 < y1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int sx = static_cast<int>(std::trunc(x1)), sy = static_cast<int>(std::trunc(y1));
    int ex = static_cast<int>(std::trunc(x2)), ey = static_cast<int>(std::trunc(y2));
    int dx = ex - sx, dy = ey - sy;
    int dir = dx < 0 ? -1 : 1;
    // The starting 16.16 accumulator is the product of the start's two fractional parts; the first
    // pixel loses (r >> 8) & 255 of its opacity.
    long r = static_cast<long>(std::fabs(y1 - std::trunc(y1)) * std::fabs(x1 - std::trunc(x1)) * 65536);
    plot(sx, sy, 255 - static_cast<int>((r >> 8) & 255));
    long acc = r;
    int x = sx, y = sy;
    // Steep lines step y and carry into x, shallow ones step x and carry into y; inc is the slope
    // in 16.16.
    if (std::abs(dx) < dy) {
        long inc = static_cast<long>(std::fabs(x2 - x1) / (y2 - y1) * 65536);
        // dy - 1 steps cover the pixels strictly between the endpoints; the end pixel is plotted
        // after the loop.
        for (int i = 0; i < dy - 1; ++i) {
            ++y;
            acc += inc;
            // Carry out of the fraction moves one pixel sideways and keeps the low 16 bits, so acc
            // >> 8 stays in 0..255.
            if (acc >= 65536) {
                x += dir;
                acc &= 0xFFFF;
            }
            // The main pixel gets the complement of the fraction and its neighbour the fraction;
            // the neighbour test keeps the second pixel off the right edge.
            plot(x, y, 255 - static_cast<int>(acc >> 8));
            if (x < w - 1)
                plot(x + dir, y, static_cast<int>((acc >> 8) & 255));
        }
    } else {
        long inc = static_cast<long>((y2 - y1) / std::fabs(x2 - x1) * 65536);
        for (int i = 0; i < std::abs(dx) - 1; ++i) {
            x += dir;
            acc += inc;
            if (acc >= 65536) {
                ++y;
                acc &= 0xFFFF;
            }
            plot(x, y, 255 - static_cast<int>(acc >> 8));
            // The same guard for the lower neighbour against the bottom edge.
            if (y < h - 1)
                plot(x, y + 1, static_cast<int>((acc >> 8) & 255));
        }
    }
    // The end pixel reuses the last accumulator; when no step ran it is still the starting r.
    plot(ex, ey, 255 - static_cast<int>(acc >> 8));
}

// The plain blits, pixel by pixel from the formulas.
std::uint32_t RefBlitRunPath(std::uint32_t d, std::uint32_t s)
{
    // Only the source alpha counts: opaque copies, clear keeps the destination, anything else
    // mixes by sa out of 256 with alpha 255 in the result and blue truncated apart.
    std::uint32_t sa = A(s);
    if (sa == 255)
        return s;
    if (sa == 0)
        return d;
    return Pack(255, MixOnce(R(s), R(d), sa), MixOnce(G(s), G(d), sa), MixApart(B(s), B(d), sa));
}

std::uint32_t RefBlitTinted(std::uint32_t d, std::uint32_t s, const Color& t)
{
    // The opacity is tint alpha times source alpha over 255; with tint alpha 254 and an opaque
    // source it is 254.
    std::uint32_t a = static_cast<std::uint32_t>(t.alpha) * A(s) / 255;
    if (a == 0)
        return d;
    std::uint32_t da = A(d);
    // Result alpha and weight follow Over; each source channel is first scaled by its tint channel
    // over 256 before the mix.
    std::uint32_t fa = da + (255 - da) * a / 255;
    std::uint32_t w = a * 255 / fa;
    std::uint32_t r = (w * R(s) * t.red / 256 + (256 - w) * R(d)) / 256;
    std::uint32_t g = (w * G(s) * t.green / 256 + (256 - w) * G(d)) / 256;
    // Blue keeps its two products truncated apart, as in the blits.
    std::uint32_t b = (w * B(s) * t.blue / 256) / 256 + (256 - w) * B(d) / 256;
    return Pack(fa, r, g, b);
}

// The destination alpha passes through unchanged; only the colour is added, saturating at 255.
std::uint32_t RefBlitAdditive(std::uint32_t d, std::uint32_t s, const Color& t, bool srcHasAlpha)
{
    std::uint32_t sa = A(s);
    std::uint32_t sc[3] = {R(s), G(s), B(s)}, dc[3] = {R(d), G(d), B(d)};
    // Tint channels are premultiplied by tint alpha, truncating.
    std::uint32_t tc[3] = {static_cast<std::uint32_t>(t.alpha * t.red / 255),
                           static_cast<std::uint32_t>(t.alpha * t.green / 255),
                           static_cast<std::uint32_t>(t.alpha * t.blue / 255)};
    std::uint32_t out[3];
    for (int k = 0; k < 3; ++k) {
        std::uint32_t add;
        // The four divisors match the kernels' shifts: white tint without alpha adds the source as
        // is, white with alpha divides by 256, tinted without alpha by 256, tinted with alpha by
        // 65536. A white tint with alpha turns 255 at sa 255 into 254.
        if (t.EqualsWhite())
            add = srcHasAlpha ? sc[k] * sa / 256 : sc[k];
        else
            add = srcHasAlpha ? sc[k] * tc[k] * sa / 65536 : sc[k] * tc[k] / 256;
        out[k] = SatAdd(dc[k], add);
    }
    return Pack(A(d), out[0], out[1], out[2]);
}

// A random blit: source rect, destination position, and both images' pixels.
struct BlitSetup {
    // Source is sw by sh, destination dw by dh; srcRect is cut from the source and its top-left
    // lands at (x, y).
    int sw = 0, sh = 0, dw = 0, dh = 0;
    Rect srcRect;
    int x = 0, y = 0;
};

BlitSetup RandomSetup(std::mt19937& rng)
{
    BlitSetup s;
    s.sw = 1 + static_cast<int>(rng() % 40);
    s.sh = 1 + static_cast<int>(rng() % 20);
    // The destination is never smaller than the source in either direction, so every rectangle
    // chosen below fits at some position.
    s.dw = s.sw + static_cast<int>(rng() % 30);
    s.dh = s.sh + static_cast<int>(rng() % 10);
    // Width 1..sw and x 0..sw - width keep the rectangle inside the source; the destination
    // position is chosen the same way, so RefBlit never clips.
    s.srcRect.width = 1 + static_cast<int>(rng() % s.sw);
    s.srcRect.height = 1 + static_cast<int>(rng() % s.sh);
    s.srcRect.x = static_cast<int>(rng() % (s.sw - s.srcRect.width + 1));
    s.srcRect.y = static_cast<int>(rng() % (s.sh - s.srcRect.height + 1));
    s.x = static_cast<int>(rng() % (s.dw - s.srcRect.width + 1));
    s.y = static_cast<int>(rng() % (s.dh - s.srcRect.height + 1));
    return s;
}

template <class PixelRule>
std::vector<std::uint32_t> RefBlit(const BlitSetup& s, const std::vector<std::uint32_t>& src,
                                   std::vector<std::uint32_t> dst, PixelRule rule)
{
    // dst arrives by value, so the caller's starting pixels stay untouched for other comparisons;
    // rows are indexed with the source and destination widths.
    for (int j = 0; j < s.srcRect.height; ++j)
        for (int i = 0; i < s.srcRect.width; ++i) {
            std::uint32_t sp = src[static_cast<std::size_t>(s.srcRect.y + j) * s.sw + s.srcRect.x + i];
            std::uint32_t& d = dst[static_cast<std::size_t>(s.y + j) * s.dw + s.x + i];
            d = rule(d, sp);
        }
    return dst;
}

// A source image with few colours, so it can also be tried in its palette form.
std::vector<std::uint32_t> FewColours(std::mt19937& rng, int w, int h, AlphaKind kind)
{
    // A pool of 50 pixels drawn with the requested alpha kind; with Runs the pool itself is one
    // row of runs.
    std::vector<std::uint32_t> pool = RandomPixels(rng, 50, 1, kind);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    // Each pixel picks from the pool, so the image has at most 50 distinct values.
    for (auto& p : px)
        p = pool[rng() % pool.size()];
    return px;
}

}  // namespace

TEST(MemoryImageFill, WorkedExamples)
{
    struct Case {
        std::uint32_t dest;
        Color colour;
        std::uint32_t expected;
    } cases[] = {
        {0xFFFFFFFFu, Color(255, 0, 0, 128), Pack(255, 255, 127, 127)},
        {0x00000000u, Color(255, 0, 0, 128), Pack(128, 254, 0, 0)},  // weight 255 of 256
        {0x12345678u, Color(10, 20, 30, 0), 0x12345678u},           // alpha 0 leaves it
        {0x12345678u, Color(10, 20, 30, 255), 0xFF0A141Eu},           // opaque: written as is
    };
    for (const auto& c : cases) {
        // Both modes share one expected value, so a fill blending differently in Additive mode
        // fails here.
        for (DrawMode mode : {DrawMode::Normal, DrawMode::Additive}) {  // fills ignore the mode
            MemoryImage img;
            // Filling Rect(1,0,1,2) on the 2x2 image changes indices 1 and 3, the right column;
            // index 0 must keep the destination.
            std::uint32_t px[4] = {c.dest, c.dest, c.dest, c.dest};
            img.SetPixels(px, 2, 2, true);
            img.FillRect(Rect(1, 0, 1, 2), c.colour, mode);
            EXPECT_EQ(img.GetPixels()[1], c.expected);
            EXPECT_EQ(img.GetPixels()[3], c.expected);
            EXPECT_EQ(img.GetPixels()[0], c.dest);
        }
    }
}

TEST(MemoryImageFill, RandomAgainstReference)
{
    std::mt19937 rng(2024);
    for (int iter = 0; iter < 200; ++iter) {
        int w = 1 + static_cast<int>(rng() % 30), h = 1 + static_cast<int>(rng() % 20);
        auto px = RandomPixels(rng, w, h, AlphaKind::Any);
        MemoryImage img;
        img.SetPixels(px.data(), w, h, true);
        Rect r;
        // Width and height may be 0, and the empty fill must still add one to the change count.
        r.width = static_cast<int>(rng() % (w + 1));
        r.height = static_cast<int>(rng() % (h + 1));
        r.x = static_cast<int>(rng() % (w - r.width + 1));
        r.y = static_cast<int>(rng() % (h - r.height + 1));
        Color c = RandomColor(rng);
        // Every fifth colour is forced opaque so the direct-write case of RefFill is reached
        // often.
        if (iter % 5 == 0)
            c.alpha = 255;
        int changes = img.GetChangeCount();
        img.FillRect(r, c, DrawMode::Normal);
        EXPECT_EQ(img.GetChangeCount(), changes + 1);
        RefFill(px, w, r, c);
        ASSERT_EQ(PixelsOf(img), px) << iter;
    }
}

TEST(MemoryImageFill, ClearAndRectanglesPastTheEdge)
{
    std::mt19937 rng(3);
    auto px = RandomPixels(rng, 6, 4, AlphaKind::Any);
    MemoryImage img;
    img.SetPixels(px.data(), 6, 4, true);
    // ClearRect writes zero, alpha included, with no blending.
    img.ClearRect(Rect(1, 1, 2, 2));
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x)
            At(px, 6, x, y) = 0;
    EXPECT_EQ(PixelsOf(img), px);

    // Rectangles reaching outside are cut to the image.
    img.FillRect(Rect(4, -3, 10, 5), Color(1, 2, 3, 255), DrawMode::Normal);
    img.ClearRect(Rect(-5, 3, 7, 9));
    RefFill(px, 6, Rect(4, 0, 2, 2), Color(1, 2, 3, 255));
    At(px, 6, 0, 3) = At(px, 6, 1, 3) = 0;
    EXPECT_EQ(PixelsOf(img), px);
    // Index 24 is one past the 6x4 pixels: a clipped write past the end would overwrite the guard
    // word.
    EXPECT_EQ(img.GetPixels()[24], PixelGuardWord);
}

TEST(MemoryImageLine, AxisLinesAreFillsInEveryMode)
{
    for (DrawMode mode : {DrawMode::Normal, DrawMode::Additive}) {
        for (bool aa : {false, true}) {
            MemoryImage img;
            std::vector<std::uint32_t> px(8 * 8, 0xFF404040u);
            img.SetPixels(px.data(), 8, 8, true);
            Color c(200, 100, 50, 128);
            if (aa) {
                // Horizontal and vertical lines are drawn as fills from trunc of one end to trunc
                // of the other inclusive: 1.3..6.7 on row 2 is Rect(1,2,6,1), 4.1..7.9 in column 3
                // is Rect(3,4,1,4). The fill rule holds for both line forms and both modes.
                img.DrawLineAntialiased(6.7, 2.2, 1.3, 2.2, c, mode);
                img.DrawLineAntialiased(3.5, 7.9, 3.5, 4.1, c, mode);
            } else {
                img.DrawLine(6.7, 2.2, 1.3, 2.2, c, mode);
                img.DrawLine(3.5, 7.9, 3.5, 4.1, c, mode);
            }
            RefFill(px, 8, Rect(1, 2, 6, 1), c);
            RefFill(px, 8, Rect(3, 4, 1, 4), c);
            EXPECT_EQ(PixelsOf(img), px);
        }
    }
}

TEST(MemoryImageLine, WorkedExamples)
{
    // Opaque white lines come out at 254.
    MemoryImage img;
    // CreateEmpty starts all 72 pixels at zero, so counting non-zero pixels counts the pixels
    // drawn.
    img.CreateEmpty(12, 6);
    img.DrawLine(0.5, 0.5, 10.5, 3.5, Color::White, DrawMode::Normal);
    auto walk = RefLineWalk(0.5, 0.5, 10.5, 3.5, true);
    ASSERT_FALSE(walk.empty());
    EXPECT_EQ(walk.front(), Point(0, 0));
    EXPECT_EQ(walk.back().x, 10);
    // Worked through RefLineWalk, this line visits x 0 to 10 once each, one pixel per column.
    EXPECT_EQ(walk.size(), 11u);
    const std::uint32_t* px = img.GetPixels();
    for (Point p : walk)
        EXPECT_EQ(px[p.y * 12 + p.x], 0xFFFEFEFEu);
    int drawn = 0;
    for (int i = 0; i < 72; ++i)
        drawn += px[i] != 0;
    EXPECT_EQ(drawn, 11);

    // An unknown mode draws nothing but still counts as a change.
    int changes = img.GetChangeCount();
    // Cast to an unlisted value, mode 2 reaches the path for unknown modes.
    img.DrawLine(0, 5, 11, 0, Color::White, static_cast<DrawMode>(2));
    EXPECT_EQ(img.GetChangeCount(), changes + 1);
    img.DrawLineAntialiased(0, 5, 11, 0, Color::White, DrawMode::Additive);
    drawn = 0;
    for (int i = 0; i < 72; ++i)
        drawn += img.GetPixels()[i] != 0;
    // The count staying at 11 shows neither the unknown-mode line nor the antialiased Additive
    // line changed a pixel.
    EXPECT_EQ(drawn, 11);
}

TEST(MemoryImageLine, RandomAgainstReference)
{
    std::mt19937 rng(77);
    // Both ranges stay below the 40x30 image size, so every endpoint truncates to a pixel inside.
    std::uniform_real_distribution<double> xs(0, 39.99), ys(0, 29.99);
    for (int iter = 0; iter < 300; ++iter) {
        auto px = RandomPixels(rng, 40, 30, AlphaKind::Any);
        MemoryImage img;
        img.SetPixels(px.data(), 40, 30, true);
        double x1 = xs(rng), y1 = ys(rng), x2 = xs(rng), y2 = ys(rng);
        if (iter % 4 == 0) {  // whole coordinates too
            x1 = std::trunc(x1), y1 = std::trunc(y1), x2 = std::trunc(x2), y2 = std::trunc(y2);
            // Axis lines take the fill path that RefLineWalk does not model, so whole-number draws
            // landing on one are skipped.
            if (x1 == x2 || y1 == y2)
                continue;
        }
        Color c = RandomColor(rng);
        // Cases 0 and 1 test normal lines, opaque and random alpha; case 2 tests additive lines
        // with random alpha.
        if (iter % 3 == 0)
            c.alpha = 255;
        switch (iter % 3) {
        case 0:
        case 1:
            img.DrawLine(x1, y1, x2, y2, c, DrawMode::Normal);
            RefNormalLine(px, 40, x1, y1, x2, y2, c);
            break;
        case 2:
            img.DrawLine(x1, y1, x2, y2, c, DrawMode::Additive);
            RefAdditiveLine(px, 40, x1, y1, x2, y2, c);
            break;
        }
        ASSERT_EQ(PixelsOf(img), px) << iter << " " << x1 << "," << y1 << " " << x2 << "," << y2;
    }
}

TEST(MemoryImageLine, LinesReachingOutsideDrawOnlyInside)
{
    std::mt19937 rng(79);
    const struct {
        double x1, y1, x2, y2;
    } lines[] = {{-5.5, 3.2, 25.3, 14.7}, {3.1, -8.2, 12.9, 31.4}, {19.9, 0.5, -40.2, 19.5}, {-3, -3, 30, 30}};
    for (const auto& l : lines) {
        auto px = RandomPixels(rng, 20, 20, AlphaKind::Any);
        MemoryImage img;
        img.SetPixels(px.data(), 20, 20, true);
        Color c(200, 10, 60, 255);
        img.DrawLine(l.x1, l.y1, l.x2, l.y2, c, DrawMode::Normal);
        RefNormalLine(px, 20, l.x1, l.y1, l.x2, l.y2, c);
        EXPECT_EQ(PixelsOf(img), px);
        img.DrawLineAntialiased(l.x1, l.y1, l.x2, l.y2, c, DrawMode::Normal);
        RefAALine(px, 20, 20, l.x1, l.y1, l.x2, l.y2, c);
        EXPECT_EQ(PixelsOf(img), px);
        // The reference for additive lines does not clip, so only the guard word at index 400 is
        // checked.
        img.DrawLine(l.x1, l.y1, l.x2, l.y2, c, DrawMode::Additive);  // only must stay inside
        EXPECT_EQ(img.GetPixels()[400], PixelGuardWord);
    }
    // Coordinates that are not numbers, or absurdly far, draw nothing.
    auto px = RandomPixels(rng, 20, 20, AlphaKind::Any);
    MemoryImage img;
    img.SetPixels(px.data(), 20, 20, true);
    const double nan = std::nan("");
    // Across both modes and both line forms, NaN or very large coordinates must leave every pixel
    // as it was.
    for (DrawMode mode : {DrawMode::Normal, DrawMode::Additive}) {
        img.DrawLine(nan, 1, 5, 5, Color::White, mode);
        img.DrawLine(1, 1, 1e300, 2, Color::White, mode);
        img.DrawLineAntialiased(1, nan, 5, 5, Color::White, mode);
        img.DrawLineAntialiased(-1e300, 1, 5, 5, Color::White, mode);
    }
    EXPECT_EQ(PixelsOf(img), px);
}

TEST(MemoryImageLine, AntialiasedAgainstReference)
{
    std::mt19937 rng(78);
    std::uniform_real_distribution<double> xs(0, 39.99), ys(0, 29.99);
    for (int iter = 0; iter < 300; ++iter) {
        auto px = RandomPixels(rng, 40, 30, AlphaKind::Any);
        MemoryImage img;
        img.SetPixels(px.data(), 40, 30, true);
        double x1 = xs(rng), y1 = ys(rng), x2 = xs(rng), y2 = ys(rng);
        Color c = RandomColor(rng);
        // Even iterations use opaque colours, where plot uses the coverage directly; odd ones go
        // through the (alpha + 1) scaling.
        if (iter % 2 == 0)
            c.alpha = 255;
        img.DrawLineAntialiased(x1, y1, x2, y2, c, DrawMode::Normal);
        RefAALine(px, 40, 30, x1, y1, x2, y2, c);
        ASSERT_EQ(PixelsOf(img), px) << iter;
    }
    // Lines along the right and bottom edges keep their second pixel inside.
    MemoryImage edge;
    edge.CreateEmpty(5, 5);
    // Steep and shallow lines hugging column 4 and row 4; their second pixels would fall outside,
    // and index 25 is the guard after the 5x5 pixels.
    edge.DrawLineAntialiased(4.5, 0.2, 4.1, 4.9, Color::White, DrawMode::Normal);
    edge.DrawLineAntialiased(0.2, 4.5, 4.9, 4.1, Color::White, DrawMode::Normal);
    EXPECT_EQ(edge.GetPixels()[25], PixelGuardWord);
}

TEST(MemoryImageSpans, CoverageAgainstReference)
{
    std::mt19937 rng(11);
    for (int iter = 0; iter < 50; ++iter) {
        const int w = 30, h = 20;
        auto px = RandomPixels(rng, w, h, AlphaKind::Any);
        MemoryImage img;
        img.SetPixels(px.data(), w, h, true);
        // The coverage map covers (mapX, mapY, mapW, mapH).
        int mapX = static_cast<int>(rng() % 5), mapY = static_cast<int>(rng() % 5);
        int mapW = 20, mapH = 12;
        std::vector<std::uint8_t> cov(static_cast<std::size_t>(mapW) * mapH);
        for (auto& c : cov)
            c = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : rng() & 0xFF);
        std::vector<Span> spans;
        for (int k = 0; k < 8; ++k) {
            Span s;
            s.y = mapY + static_cast<int>(rng() % mapH);
            s.x = mapX + static_cast<int>(rng() % mapW);
            // A width up to the map's right edge keeps each span inside the map, and 0 is allowed.
            s.width = static_cast<int>(rng() % (mapX + mapW - s.x + 1));
            spans.push_back(s);
        }
        Color c = RandomColor(rng);
        // Additive is passed, yet the reference below uses Over: coverage fills blend by the over
        // rule in that mode too.
        img.FillSpansWithCoverage(spans.data(), static_cast<int>(spans.size()), c, DrawMode::Additive, cov.data(),
                                  mapX, mapY, mapW, mapH);
        for (const Span& s : spans)
            for (int i = 0; i < s.width; ++i) {
                std::uint32_t cv = cov[static_cast<std::size_t>(s.y - mapY) * mapW + (s.x + i - mapX)];
                // Coverage scales the alpha by (cv + 1) / 256: cv 255 keeps alpha 255, cv 0 gives
                // 0 and leaves the pixel.
                std::uint32_t a = (static_cast<std::uint32_t>(c.alpha) * (cv + 1)) >> 8;
                std::uint32_t& d = At(px, w, s.x + i, s.y);
                // Spans may overlap and are applied in order, so a pixel can be blended more than
                // once.
                d = Over(d, RGBOf(c), a, false);
            }
        ASSERT_EQ(PixelsOf(img), px) << iter;
    }
    // A zero coverage in the first pixel does not shift the rest.
    MemoryImage img;
    img.CreateEmpty(4, 1);
    std::uint8_t cov[4] = {0, 255, 255, 0};
    // Opaque red at coverage 255 onto clear: fa = 255, w = 255, red = 255 * 255 / 256 = 254. The
    // zero at index 0 must not move the 254s right.
    Span s{0, 0, 4};
    img.FillSpansWithCoverage(&s, 1, Color(255, 0, 0, 255), DrawMode::Normal, cov, 0, 0, 4, 1);
    const std::uint32_t* px = img.GetPixels();
    EXPECT_EQ(px[0], 0u);
    EXPECT_EQ(px[1], Pack(255, 254, 0, 0));
    EXPECT_EQ(px[2], Pack(255, 254, 0, 0));
    EXPECT_EQ(px[3], 0u);
}

TEST(MemoryImageBlit, RunPathOntoOpaqueDestination)
{
    std::mt19937 rng(100);
    for (int iter = 0; iter < 150; ++iter) {
        BlitSetup s = RandomSetup(rng);
        // Every third source is palette-converted, so the palette path must give the same pixels
        // as the direct one.
        bool palette = iter % 3 == 0;
        auto src = palette ? FewColours(rng, s.sw, s.sh, AlphaKind::Runs) : RandomPixels(rng, s.sw, s.sh, AlphaKind::Runs);
        auto dst = RandomPixels(rng, s.dw, s.dh, AlphaKind::Opaque);
        MemoryImage simg, dimg;
        simg.SetPixels(src.data(), s.sw, s.sh, true);
        if (palette) {
            ASSERT_TRUE(simg.ConvertToPalette());
        }
        dimg.SetPixels(dst.data(), s.dw, s.dh, true);
        // An all-opaque destination reports no alpha, which is what sends the blit down the run
        // path.
        ASSERT_FALSE(dimg.HasAlpha());
        dimg.Blit(&simg, s.x, s.y, s.srcRect, Color::White, DrawMode::Normal);
        // The source is marked as drawn from by the blit.
        EXPECT_TRUE(simg.mDrawnFrom);
        ASSERT_EQ(PixelsOf(dimg), RefBlit(s, src, dst, RefBlitRunPath)) << iter;
    }
}

TEST(MemoryImageBlit, RunPathSpansCappedRuns)
{
    // A 600-wide row: runs longer than 255 continue correctly past the cap.
    std::mt19937 rng(101);
    std::vector<std::uint32_t> src(600);
    for (int i = 0; i < 600; ++i)
        src[i] = i < 300 ? (0xFF000000u | (rng() & 0xFFFFFF)) : i < 560 ? (0x80000000u | (rng() & 0xFFFFFF)) : 0;
    auto dst = RandomPixels(rng, 600, 1, AlphaKind::Opaque);
    MemoryImage simg, dimg;
    simg.SetPixels(src.data(), 600, 1, true);
    dimg.SetPixels(dst.data(), 600, 1, true);
    BlitSetup s;
    s.sw = s.dw = 600;
    s.sh = s.dh = 1;
    s.srcRect = Rect(0, 0, 600, 1);
    dimg.Blit(&simg, 0, 0, s.srcRect, Color::White, DrawMode::Normal);
    EXPECT_EQ(PixelsOf(dimg), RefBlit(s, src, dst, RefBlitRunPath));
}

TEST(MemoryImageBlit, OverRuleOntoDestinationWithAlpha)
{
    std::mt19937 rng(200);
    for (int iter = 0; iter < 150; ++iter) {
        BlitSetup s = RandomSetup(rng);
        bool palette = iter % 3 == 0;
        auto src = palette ? FewColours(rng, s.sw, s.sh, AlphaKind::Any) : RandomPixels(rng, s.sw, s.sh, AlphaKind::Any);
        auto dst = RandomPixels(rng, s.dw, s.dh, iter % 2 ? AlphaKind::Any : AlphaKind::Runs);
        MemoryImage simg, dimg;
        simg.SetPixels(src.data(), s.sw, s.sh, true);
        if (palette) {
            ASSERT_TRUE(simg.ConvertToPalette());
        }
        dimg.SetPixels(dst.data(), s.dw, s.dh, true);
        // Both alpha flags are forced on, so the over rule is used even on stretches where the
        // destination happens to be opaque.
        dimg.ForceAlphaFlags(true, true);
        dimg.Blit(&simg, s.x, s.y, s.srcRect, Color::White, DrawMode::Normal);
        // The weight is the source's own alpha, and blue uses the blit form.
        auto rule = [](std::uint32_t d, std::uint32_t sp) { return Over(d, sp, A(sp), true); };
        ASSERT_EQ(PixelsOf(dimg), RefBlit(s, src, dst, rule)) << iter;
    }
}

TEST(MemoryImageBlit, TintedAgainstReference)
{
    std::mt19937 rng(300);
    for (int iter = 0; iter < 150; ++iter) {
        BlitSetup s = RandomSetup(rng);
        auto src = RandomPixels(rng, s.sw, s.sh, AlphaKind::Any);
        auto dst = RandomPixels(rng, s.dw, s.dh, iter % 2 ? AlphaKind::Any : AlphaKind::Opaque);
        MemoryImage simg, dimg;
        simg.SetPixels(src.data(), s.sw, s.sh, true);
        dimg.SetPixels(dst.data(), s.dw, s.dh, true);
        Color t = RandomColor(rng);
        if (iter % 4 == 0)
            t.green = t.blue = t.red;  // grey tints blend the same way
        if (iter % 5 == 0)
            t = Color(255, 255, 255, 254);  // not white
        dimg.Blit(&simg, s.x, s.y, s.srcRect, t, DrawMode::Normal);
        auto rule = [&](std::uint32_t d, std::uint32_t sp) { return RefBlitTinted(d, sp, t); };
        ASSERT_EQ(PixelsOf(dimg), RefBlit(s, src, dst, rule)) << iter;
    }
}

TEST(MemoryImageBlit, AdditiveForms)
{
    std::mt19937 rng(400);
    for (int iter = 0; iter < 160; ++iter) {
        BlitSetup s = RandomSetup(rng);
        AlphaKind kind = iter % 2 ? AlphaKind::Any : AlphaKind::ZeroOrFull;
        // Palette sources appear on iterations 1, 9, 17 and so on.
        bool palette = iter % 8 == 1;
        auto src = palette ? FewColours(rng, s.sw, s.sh, kind) : RandomPixels(rng, s.sw, s.sh, kind);
        auto dst = RandomPixels(rng, s.dw, s.dh, AlphaKind::Any);
        MemoryImage simg, dimg;
        simg.SetPixels(src.data(), s.sw, s.sh, true);
        if (palette) {
            ASSERT_TRUE(simg.ConvertToPalette());
        }
        dimg.SetPixels(dst.data(), s.dw, s.dh, true);
        Color t = iter % 4 < 2 ? Color::White : RandomColor(rng);
        // HasAlpha is read before the blit, since the reference chooses its divisor from it.
        bool srcHasAlpha = simg.HasAlpha();
        dimg.Blit(&simg, s.x, s.y, s.srcRect, t, DrawMode::Additive);
        auto rule = [&](std::uint32_t d, std::uint32_t sp) { return RefBlitAdditive(d, sp, t, srcHasAlpha); };
        ASSERT_EQ(PixelsOf(dimg), RefBlit(s, src, dst, rule)) << iter;
    }
    // Only alphas 0 and 255: transparent pixels add their colour too.
    std::uint32_t sp[2] = {0x00102030u, 0xFF010101u};
    // Half-transparent black destinations keep alpha 0x80 after the additive blit.
    std::uint32_t dp[2] = {0x80000000u, 0x80000000u};
    MemoryImage simg, dimg;
    simg.SetPixels(sp, 2, 1, true);
    dimg.SetPixels(dp, 2, 1, true);
    dimg.Blit(&simg, 0, 0, Rect(0, 0, 2, 1), Color::White, DrawMode::Additive);
    // The clear source pixel still adds 0x102030, as a source with only alphas 0 and 255 is
    // blitted as if it had no alpha.
    EXPECT_EQ(dimg.GetPixels()[0], 0x80102030u);
    EXPECT_EQ(dimg.GetPixels()[1], 0x80010101u);
}

namespace {
// An Image that is not a MemoryImage, so blits from it are refused.
class ForeignImage : public Image {};

// All 256 x 256 source and destination alphas (pair i = sa * 256 + da),
// random colours.
void AllAlphaPairs(std::mt19937& rng, std::vector<std::uint32_t>& src, std::vector<std::uint32_t>& dst)
{
    // Pair i has source alpha i / 256 and destination alpha i % 256, covering every combination
    // once.
    src.assign(65536, 0);
    dst.assign(65536, 0);
    for (std::uint32_t sa = 0; sa < 256; ++sa)
        for (std::uint32_t da = 0; da < 256; ++da) {
            std::size_t i = sa * 256 + da;
            src[i] = (sa << 24) | (rng() & 0xFFFFFF);
            dst[i] = (da << 24) | (rng() & 0xFFFFFF);
        }
}
}  // namespace

TEST(MemoryImageBlit, RefusedBlitsLeaveTheDestination)
{
    std::mt19937 rng(500);
    MemoryImage simg, dimg;
    MakeRandomImage(simg, rng, 8, 8, AlphaKind::Any);
    auto dst = RandomPixels(rng, 10, 10, AlphaKind::Any);
    dimg.SetPixels(dst.data(), 10, 10, true);
    int changes = dimg.GetChangeCount();

    // Refused blits, unlike the unknown-mode line above, leave the change count as it was; the
    // source is still marked drawn from.
    dimg.Blit(&simg, 0, 0, Rect(0, 0, 8, 8), Color::White, static_cast<DrawMode>(2));
    EXPECT_TRUE(simg.mDrawnFrom);

    ForeignImage foreign;
    foreign.mWidth = foreign.mHeight = 8;
    dimg.Blit(&foreign, 0, 0, Rect(0, 0, 8, 8), Color::White, DrawMode::Normal);
    EXPECT_TRUE(foreign.mDrawnFrom);

    // Each entry breaks one bound: negative origin or size, a rectangle past the 8x8 source, or a
    // destination position at 7 or -1 that pushes 4 pixels outside the 10x10 image.
    const struct {
        Rect src;
        int x, y;
    } bad[] = {
        {{-1, 0, 4, 4}, 0, 0}, {{0, -1, 4, 4}, 0, 0}, {{0, 0, -4, 4}, 0, 0}, {{0, 0, 4, -4}, 0, 0},
        {{5, 0, 4, 4}, 0, 0},  {{0, 5, 4, 4}, 0, 0},  {{0, 0, 9, 1}, 0, 0},  {{0, 0, 4, 4}, 7, 0},
        {{0, 0, 4, 4}, 0, 7},  {{0, 0, 4, 4}, -1, 0}, {{0, 0, 4, 4}, 0, -1},
    };
    for (const auto& b : bad)
        for (DrawMode mode : {DrawMode::Normal, DrawMode::Additive})
            dimg.Blit(&simg, b.x, b.y, b.src, Color(10, 20, 30, 40), mode);
    EXPECT_EQ(dimg.GetChangeCount(), changes);
    EXPECT_EQ(PixelsOf(dimg), dst);
}

TEST(BlitKernelsTest, EveryAlphaPairMatchesTheFormula)
{
    std::mt19937 rng(600);
    std::vector<std::uint32_t> src, dst;
    AllAlphaPairs(rng, src, dst);
    // Extreme channels as well.
    src[65535] = 0xFFFFFFFFu;
    dst[65534] = 0xFEFFFFFFu;

    using Kernel = void (*)(std::uint32_t*, const std::uint32_t*, int);
    struct Variant {
        const char* name;
        Kernel over, onto;
    };
    std::vector<Variant> variants = {
        {"scalar", BlitKernels::OverRowScalar, BlitKernels::RunPathRowScalar},
        {"sse2", BlitKernels::OverRowSse2, BlitKernels::RunPathRowSse2},
        {"dispatched", BlitKernels::OverRow, BlitKernels::RunPathRow},
    };
    if (BlitKernels::HasAvx2())
        variants.push_back({"avx2", BlitKernels::OverRowAvx2, BlitKernels::RunPathRowAvx2});
    for (const Variant& v : variants) {
        // Each variant works on fresh copies of the same destination, so every form must give the
        // same pixels.
        auto over = dst, onto = dst;
        v.over(over.data(), src.data(), 65536);
        // The last three pixels are outside the count and must stay as they were.
        v.onto(onto.data(), src.data(), 65533);  // an odd length leaves a tail for the narrower forms
        for (std::size_t i = 0; i < 65536; ++i) {
            // The over kernels must match Over with the source alpha as weight and blue truncated
            // apart, for all 65536 alpha pairs.
            ASSERT_EQ(over[i], Over(dst[i], src[i], A(src[i]), true))
                << v.name << " " << std::hex << src[i] << " " << dst[i];
            std::uint32_t ref = i >= 65533 ? dst[i] : RefBlitRunPath(dst[i], src[i]);
            ASSERT_EQ(onto[i], ref) << v.name << " " << i;
        }
    }

    // The vector forms take shortcuts for whole blocks of opaque destination,
    // or of clear or opaque source: cover those with rows made of such blocks.
    std::vector<std::uint32_t> opaqueDst(4096), blockSrc(4096);
    for (std::size_t i = 0; i < 4096; ++i) {
        opaqueDst[i] = 0xFF000000u | (rng() & 0xFFFFFF);
        // Eight-pixel blocks cycle through clear, opaque, an alpha from i * 37 and a random alpha,
        // all on an opaque destination.
        std::uint32_t block = static_cast<std::uint32_t>(i / 8) % 4;
        std::uint32_t a = block == 0 ? 0 : block == 1 ? 255 : block == 2 ? (static_cast<std::uint32_t>(i) * 37) & 0xFF : rng() & 0xFF;
        blockSrc[i] = (a << 24) | (rng() & 0xFFFFFF);
    }
    for (const Variant& v : variants) {
        auto over = opaqueDst, run = opaqueDst;
        v.over(over.data(), blockSrc.data(), 4096);
        v.onto(run.data(), blockSrc.data(), 4096);
        for (std::size_t i = 0; i < 4096; ++i) {
            ASSERT_EQ(over[i], Over(opaqueDst[i], blockSrc[i], A(blockSrc[i]), true)) << v.name << " " << i;
            ASSERT_EQ(run[i], RefBlitRunPath(opaqueDst[i], blockSrc[i])) << v.name << " " << i;
        }
    }
}

TEST(BlitKernelsTest, BlueIsTruncatedApart)
{
    // s = 1, d = 255, w = 128: once-truncated (128 + 32640) / 256 = 128,
    // apart 0 + 127 = 127. Red and green take the first form, blue the second.
    std::uint32_t s[8], d[8];
    // Length 1 runs only the scalar tail, 4 and 8 a whole vector of each width; d[0] must be the
    // same in each.
    for (int n : {1, 4, 8}) {  // the scalar tail and both vector widths
        std::fill(s, s + 8, 0x80010101u);
        std::fill(d, d + 8, 0xFFFFFFFFu);
        BlitKernels::RunPathRow(d, s, n);
        EXPECT_EQ(d[0], 0xFF80807Fu) << n;
        std::fill(d, d + 8, 0xFFFFFFFFu);
        BlitKernels::OverRow(d, s, n);
        EXPECT_EQ(d[0], 0xFF80807Fu) << n;
    }
}

TEST(BlitKernelsTest, AddRowFormsMatchTheFormula)
{
    std::mt19937 rng(700);
    std::vector<std::uint32_t> src(1027), dst(1027);
    for (std::size_t i = 0; i < src.size(); ++i) {
        // The first 8 source and 4 destination pixels are all ones, to test saturation at 255.
        src[i] = i < 8 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(rng());
        dst[i] = i < 4 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(rng());
    }
    // Color(255,254,0,255) is a near-white tint that must not be treated as white.
    const Color tints[] = {Color::White, Color(255, 255, 255, 128), Color(255, 254, 0, 255), Color(90, 180, 255, 200)};
    for (const Color& t : tints) {
        for (bool useAlpha : {false, true}) {
            BlitKernels::AddParams p;
            p.useAlpha = useAlpha;
            // m stays at its default for white, whose shifts of 0 or 8 do not use it.
            if (!t.EqualsWhite())
                for (int c = 0; c < 3; ++c)
                    p.m[c] = static_cast<std::uint32_t>(t.alpha * (c == 0 ? t.red : c == 1 ? t.green : t.blue) / 255);
            // Shift 0, 8, 8 or 16 matches the divisors 1, 256, 256 and 65536 in RefBlitAdditive.
            p.shift = (t.EqualsWhite() ? 0 : 8) + (useAlpha ? 8 : 0);
            auto scalar = dst, vec = dst, wide = dst, dispatched = dst;
            BlitKernels::AddRowScalar(scalar.data(), src.data(), 1027, p);
            BlitKernels::AddRowSse2(vec.data(), src.data(), 1027, p);
            // Without AVX2, wide is the scalar result, so its comparison passes trivially.
            if (BlitKernels::HasAvx2())
                BlitKernels::AddRowAvx2(wide.data(), src.data(), 1027, p);
            else
                wide = scalar;
            BlitKernels::AddRow(dispatched.data(), src.data(), 1027, p);
            for (std::size_t i = 0; i < src.size(); ++i) {
                ASSERT_EQ(scalar[i], RefBlitAdditive(dst[i], src[i], t, useAlpha)) << i;
                ASSERT_EQ(vec[i], scalar[i]) << i;
                ASSERT_EQ(wide[i], scalar[i]) << i;
                ASSERT_EQ(dispatched[i], scalar[i]) << i;
            }
        }
    }
}

TEST(BlitKernelsTest, TintedRowMatchesTheFormula)
{
    // Every source and destination alpha under a few tints, for each form.
    std::mt19937 rng(800);
    std::vector<std::uint32_t> src, dst;
    AllAlphaPairs(rng, src, dst);
    src[65535] = 0xFFFFFFFFu;
    // Full white over full white at the last pair tests the largest products of the tinted
    // formula.
    dst[65535] = 0xFFFFFFFFu;
    // Whole blocks of opaque destination take a shortcut in the vector forms.
    std::vector<std::uint32_t> opaque(4096), anySrc(4096);
    for (std::size_t i = 0; i < opaque.size(); ++i) {
        opaque[i] = 0xFF000000u | (rng() & 0xFFFFFF);
        anySrc[i] = static_cast<std::uint32_t>(rng());
    }
    using Kernel = void (*)(std::uint32_t*, const std::uint32_t*, int, const BlitKernels::Tint&);
    std::vector<std::pair<const char*, Kernel>> forms = {{"scalar", BlitKernels::TintedRowScalar},
                                                         {"sse2", BlitKernels::TintedRowSse2},
                                                         {"dispatched", BlitKernels::TintedRow}};
    if (BlitKernels::HasAvx2())
        forms.push_back({"avx2", BlitKernels::TintedRowAvx2});
    const Color tints[] = {Color(255, 255, 255, 254), Color(128, 128, 128, 255), Color(255, 0, 90, 200),
                           Color(3, 250, 255, 1)};
    for (const Color& c : tints) {
        BlitKernels::Tint t;
        // Tint holds the four channels apart; c keeps the Color form for the reference.
        t.r = c.red, t.g = c.green, t.b = c.blue, t.a = c.alpha;
        for (const auto& [name, kernel] : forms) {
            auto out = dst;
            // 65533 pixels leave a three-pixel tail that must stay untouched.
            kernel(out.data(), src.data(), 65533, t);
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], i < 65533 ? RefBlitTinted(dst[i], src[i], c) : dst[i]) << name << " " << i;
            auto onOpaque = opaque;
            // Opaque destinations under random sources exercise the vector forms' opaque-block
            // shortcut.
            kernel(onOpaque.data(), anySrc.data(), 4096, t);
            for (std::size_t i = 0; i < opaque.size(); ++i)
                ASSERT_EQ(onOpaque[i], RefBlitTinted(opaque[i], anySrc[i], c)) << name << " " << i;
        }
    }
}
