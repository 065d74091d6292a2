// The surface routines against their slow references, bit for bit, over
// seeded random inputs with bytes biased to the thresholds: every pixel
// layout, through the general routine and through the routine the table
// picks at each vector level.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>

#include "display/SurfaceKernels.h"
#include "graphics/MemoryImage.h"
#include "tests/display/SurfaceReference.h"

namespace {

using namespace Vorn;
using SurfaceRef::Fmt;
using SurfaceRef::Src;
using SurfaceRef::Surf;
using SurfaceRef::u32;

// Every target surface is 48 x 40 pixels, so each random rectangle, span and position below is
// bounded by these two sizes.
constexpr int kW = 48, kH = 40;

// Each case seeds its own generator with its loop number, so a failure named by its seed replays
// exactly the same surface, source and colours.
struct Rng {
    std::mt19937 gen;
    explicit Rng(unsigned seed) : gen(seed) {}
    u32 Next() { return gen(); }
    // Both ends are included: Range(1, 12) is 1 + gen() % 12, giving 1 to 12.
    int Range(int lo, int hi) { return lo + static_cast<int>(gen() % static_cast<u32>(hi - lo + 1)); }
    int EdgyByte()
    {
        // Values at and beside the ends and the middle of the byte range, where rounding and
        // saturation in the routines change behaviour.
        static const int kEdges[] = {0, 1, 7, 8, 127, 128, 129, 247, 248, 254, 255};
        // Half the time one of the edge values, otherwise any byte from 0 to 255.
        return (gen() & 1) ? kEdges[gen() % std::size(kEdges)] : Range(0, 255);
    }
    Color EdgyColour()
    {
        // Cases 3 to 5 all fall to the default, so half the colours are fully random with random
        // alpha, and the rest are white, grey with opaque or edgy alpha, or an opaque colour.
        switch (gen() % 6) {
        case 0: return Color::White;
        case 1: {
            const int v = EdgyByte();
            return Color(v, v, v, (gen() & 1) ? 255 : EdgyByte());
        }
        case 2: return Color(EdgyByte(), EdgyByte(), EdgyByte(), 255);
        default: return Color(EdgyByte(), EdgyByte(), EdgyByte(), EdgyByte());
        }
    }
};

// Which routine of the family a case runs.
// Wide runs the AVX2 routines where the processor has them (else the table
// stays at the level it has).
enum class Variant { General, Plain, Vector, Wide, Widest };
const char* VariantName(Variant v)
{
    return v == Variant::General  ? "General"
           : v == Variant::Plain  ? "Plain"
           : v == Variant::Vector ? "Vector"
           : v == Variant::Wide   ? "Wide"
                                  : "Widest";
}

using Param = std::tuple<int, Variant>;

class SurfaceKernelTest : public ::testing::TestWithParam<Param> {
protected:
    // The first test parameter indexes SurfaceRef::kLayouts, so the reference and the routine
    // always describe the same layout.
    const Fmt& F() const { return SurfaceRef::kLayouts[std::get<0>(GetParam())]; }
    Variant V() const { return std::get<1>(GetParam()); }

    // Builds the routines' SurfaceFormat from the reference layout's masks, shifts, bit counts and
    // channel order.
    SurfaceFormat Format() const
    {
        SurfaceFormat f;
        f.bitsPerPixel = F().bpp;
        for (int c = 0; c < 3; ++c) {
            f.mask[c] = F().mask[c];
            f.shift[c] = F().Shift(c);
            f.bits[c] = F().Bits(c);
        }
        f.rgbOrder = F().RgbOrder();
        return f;
    }
    // General and Plain both map to no vector level; they differ because General skips the table
    // entirely in Fills, Blits and Stretches.
    Plat::SimdLevel Level() const
    {
        return V() == Variant::Widest   ? Plat::SimdLevel::Avx512
               : V() == Variant::Wide   ? Plat::SimdLevel::Avx2
               : V() == Variant::Vector ? Plat::SimdLevel::Sse2
                                        : Plat::SimdLevel::None;
    }
    // General takes the per-depth general routines; every other variant asks the table for the
    // routines it picks for this format and level.
    const SurfaceFillKernels& Fills() const
    {
        return V() == Variant::General ? GeneralSurfaceFillKernels(F().bpp) : SurfaceFillKernelsFor(Format(), Level());
    }
    const SurfaceBlitKernels& Blits() const
    {
        return V() == Variant::General ? GeneralSurfaceBlitKernels(F().bpp) : SurfaceBlitKernelsFor(Format(), Level());
    }
    const SurfaceStretchKernels& Stretches() const
    {
        return V() == Variant::General ? GeneralSurfaceStretchKernels(F().bpp)
                                       : SurfaceStretchKernelsFor(Format(), Level());
    }

    // Per pixel, one in four is word 0, three in 32 are all ones and the rest random, each passed
    // through the layout's Word before storing.
    Surf RandomSurface(Rng& r) const
    {
        Surf s;
        s.w = kW;
        s.h = kH;
        s.px.resize(size_t(kW) * kH);
        for (u32& p : s.px)
            p = F().Word((r.Next() & 3) == 0 ? 0u : ((r.Next() & 7) == 0 ? ~0u : r.Next()));
        return s;
    }

    // Runs a routine on a copy of s laid out with a padded pitch, and reads
    // the result back.
    template <class Run>
    Surf OnTarget(const Surf& s, Run run) const
    {
        // Rows are padded by 12 bytes and the buffer has 16 spare bytes, all set to 0xA5; at 16
        // bits per pixel the pitch is 48 * 2 + 12 = 108.
        const int bytes = F().bpp / 8;
        const int pitch = kW * bytes + 12;
        std::vector<uint8_t> mem(size_t(pitch) * kH + 16, 0xA5);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                std::memcpy(mem.data() + size_t(y) * pitch + size_t(x) * bytes, &s.px[size_t(y) * kW + x], bytes);
        SurfaceTarget t;
        t.bits = mem.data();
        t.pitch = pitch;
        t.width = kW;
        t.height = kH;
        t.format = Format();
        // The routine writes straight into the padded buffer; the result is then unpacked into a
        // Surf with the same size as s.
        run(t);
        Surf out = s;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                u32 v = 0;
                std::memcpy(&v, mem.data() + size_t(y) * pitch + size_t(x) * bytes, bytes);
                out.px[size_t(y) * kW + x] = v;
            }
            // The padding after each row stays untouched.
            for (int b = kW * bytes; b < pitch; ++b)
                EXPECT_EQ(mem[size_t(y) * pitch + b], 0xA5) << "row " << y;
        }
        return out;
    }

    // The ASSERT only returns from this helper, so each test checks HasFatalFailure after its
    // comparisons to stop the seed loop at the first bad pixel.
    static void ExpectSame(const Surf& want, const Surf& got, const std::string& what)
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(got.px[size_t(y) * kW + x], want.px[size_t(y) * kW + x])
                    << what << " at " << x << "," << y;
    }

    // The origin lies inside the area and the size never passes its right or bottom edge, and may
    // be zero: with w = 48 and x = 40 the width is 0 to 8.
    Rect RandomRect(Rng& r, int w, int h) const
    {
        const int x = r.Range(0, w - 1), y = r.Range(0, h - 1);
        return Rect(x, y, r.Range(0, w - x), r.Range(0, h - y));
    }

    // A source with alpha in runs of every class, or in palette form.
    Src RandomSource(Rng& r, bool palette) const
    {
        Src s;
        // Sources are 1 to 40 by 1 to 30 pixels, smaller or larger than the rectangles later cut
        // from them.
        s.w = r.Range(1, 40);
        s.h = r.Range(1, 30);
        s.palette = palette;
        std::vector<u32> colours;
        // A palette has 1 to 256 colours, each with an edgy alpha; the table is padded to 256
        // entries with the first colour so any index byte reads a defined entry.
        const int ncol = palette ? r.Range(1, 256) : 0;
        for (int i = 0; i < ncol; ++i)
            colours.push_back(u32(r.EdgyByte()) << 24 | (r.Next() & 0xFFFFFF));
        if (palette) {
            s.table = colours;
            s.table.resize(256, colours[0]);
        }
        for (int y = 0; y < s.h; ++y) {
            int x = 0;
            while (x < s.w) {
                // Runs are 1 to 12 pixels, cut short at the row's end: with w = 5 and x = 3, a
                // draw of 9 gives a run of 2.
                const int n = std::min(s.w - x, r.Range(1, 12));
                // Run kinds 2 and 3 both give edgy alpha, so half the runs have partial alpha, a
                // quarter are fully transparent and a quarter opaque.
                const int kind = r.Range(0, 3);
                for (int k = 0; k < n; ++k, ++x) {
                    if (palette) {
                        // Palette pixels ignore the run kind; their alpha comes from the table
                        // entry, and indices stay below ncol.
                        s.index.push_back(uint8_t(r.Range(0, ncol - 1)));
                        continue;
                    }
                    const u32 a = kind == 0 ? 0u : kind == 1 ? 255u : u32(r.EdgyByte());
                    s.argb.push_back(a << 24 | (r.Next() & 0xFFFFFF));
                }
            }
        }
        // Derive runs only once the pixels or the index and table are complete, with the layout
        // the target uses.
        SurfaceRef::Derive(s, F());
        return s;
    }

    // The view only points into s's vectors, so s must outlive it; the run lists are left for each
    // blit to set.
    static SurfaceSource View(const Src& s)
    {
        SurfaceSource v;
        v.argb = s.palette ? s.table.data() : s.argb.data();
        v.indices = s.palette ? s.index.data() : nullptr;
        v.native = s.native.data();
        v.width = s.w;
        v.height = s.h;
        v.transparent = s.Transparent();
        return v;
    }
};

TEST_P(SurfaceKernelTest, FillsMatchTheirFormulas)
{
    // The normal and the additive fill each start again from the same surface s, so one cannot
    // mask the other's error.
    for (unsigned seed = 1; seed <= 50; ++seed) {
        Rng r(seed);
        const Surf s = RandomSurface(r);
        const Rect rect = RandomRect(r, kW, kH);
        const Color c = r.EdgyColour();
        Surf want = s;
        SurfaceRef::FillNormal(want, F(), rect, c);
        ExpectSame(want, OnTarget(s, [&](auto& t) { Fills().fillNormal(t, rect, c); }), "normal " + std::to_string(seed));
        want = s;
        SurfaceRef::FillAdditive(want, F(), rect, c);
        ExpectSame(want, OnTarget(s, [&](auto& t) { Fills().fillAdditive(t, rect, c); }),
                   "additive " + std::to_string(seed));
        if (HasFatalFailure())
            return;
    }
}

TEST_P(SurfaceKernelTest, LinesMatchTheirWalks)
{
    for (unsigned seed = 1; seed <= 120; ++seed) {
        Rng r(seed);
        const Surf s = RandomSurface(r);
        // A coordinate is a whole pixel, a pixel centre, or a value in thousandths: for extent 48,
        // Next() % 48000 / 1000 gives 0 to 47.999.
        auto coord = [&](int extent) {
            switch (r.Next() % 3) {
            case 0: return double(r.Range(0, extent - 1));
            case 1: return r.Range(0, extent - 1) + 0.5;
            default: return (r.Next() % (extent * 1000)) / 1000.0;
            }
        };
        const double x1 = coord(kW), y1 = coord(kH);
        double x2 = coord(kW), y2 = coord(kH);
        // Every tenth seed forces equal horizontal and vertical travel; x2 may then land outside 0
        // to kW, e.g. x1 = 40 with a rise of 30 gives 70.
        if (seed % 10 == 0)
            x2 = x1 + (y2 - y1);  // a diagonal
        const Color c = r.EdgyColour();
        const std::string what = std::to_string(seed);
        Surf want = s;
        SurfaceRef::LineNormal(want, F(), x1, y1, x2, y2, c);
        ExpectSame(want, OnTarget(s, [&](auto& t) { Fills().lineNormal(t, x1, y1, x2, y2, c); }), "normal " + what);
        want = s;
        SurfaceRef::LineAdditive(want, F(), x1, y1, x2, y2, c);
        ExpectSame(want, OnTarget(s, [&](auto& t) { Fills().lineAdditive(t, x1, y1, x2, y2, c); }),
                   "additive " + what);
        want = s;
        SurfaceRef::LineAntialiased(want, F(), x1, y1, x2, y2, c);
        ExpectSame(want, OnTarget(s, [&](auto& t) { Fills().lineAntialiased(t, x1, y1, x2, y2, c); }),
                   "antialiased " + what);
        if (HasFatalFailure())
            return;
    }
}

TEST_P(SurfaceKernelTest, CoverageSpansMatchTheirFormula)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Rng r(seed);
        const Surf s = RandomSurface(r);
        // The coverage map starts at 0 to 10 on each axis and extends no further than the surface,
        // so mapW and mapH are at least 1.
        const int mapX = r.Range(0, 10), mapY = r.Range(0, 10), mapW = r.Range(1, kW - mapX),
                  mapH = r.Range(1, kH - mapY);
        std::vector<uint8_t> map(size_t(mapW) * mapH);
        for (uint8_t& m : map)
            m = uint8_t(r.EdgyByte());
        std::vector<Span> spans;
        for (int i = r.Range(0, 8); i > 0; --i) {
            Span sp;
            sp.y = mapY + r.Range(0, mapH - 1);
            sp.x = mapX + r.Range(0, mapW - 1);
            // Each span starts inside the map and ends at most at its right edge: with mapX = 3,
            // mapW = 10 and sp.x = 8 the width is 0 to 5.
            sp.width = r.Range(0, mapX + mapW - sp.x);
            spans.push_back(sp);
        }
        const Color c = r.EdgyColour();
        Surf want = s;
        SurfaceRef::CoverageSpans(want, F(), spans, c, map, mapX, mapY, mapW);
        ExpectSame(want, OnTarget(s, [&](auto& t) {
                       Fills().coverageSpans(t, spans.data(), int(spans.size()), c, map.data(), mapX, mapY, mapW, mapH);
                   }),
                   std::to_string(seed));
        if (HasFatalFailure())
            return;
    }
}

TEST_P(SurfaceKernelTest, BlitsMatchTheirFormulas)
{
    for (unsigned seed = 1; seed <= 70; ++seed) {
        Rng r(seed);
        // Every third seed draws from palette form, so each routine family is checked with both
        // kinds of source.
        const bool palette = seed % 3 == 0;
        const Surf s = RandomSurface(r);
        const Src src = RandomSource(r, palette);
        const SurfaceSource view = View(src);
        const Rect sr = RandomRect(r, src.w, src.h);
        // The position keeps the whole source rectangle on the target, so these blits are checked
        // without any clipping.
        const int x = r.Range(0, kW - sr.width), y = r.Range(0, kH - sr.height);
        const Color c = r.EdgyColour();
        const std::string what = std::to_string(seed);
        const SurfaceBlitKernels& k = Blits();

        Surf want = s;
        SurfaceRef::BlitDirect(want, F(), src, x, y, sr);
        ExpectSame(want, OnTarget(s, [&](auto& t) { k.direct[palette](t, view, x, y, sr, Color::White); }),
                   "direct " + what);
        want = s;
        SurfaceRef::BlitCopy(want, F(), src, x, y, sr);
        // The copy routine is chosen by palette form and by whether the source reports
        // transparency, as the view records it.
        ExpectSame(want, OnTarget(s, [&](auto& t) { k.copy[palette][view.transparent](t, view, x, y, sr, Color::White); }),
                   "copy " + what);
        {
            // Untinted too, as most pictures are drawn.
            SurfaceSource runs = view;
            runs.runs = src.alphaRuns.data();
            want = s;
            SurfaceRef::BlitRuns(want, F(), src, x, y, sr, Color::White, false);
            // Index 0 for both mirror and tint kind is paired with White, matching the reference
            // call with White and no mirror.
            ExpectSame(want, OnTarget(s, [&](auto& t) { k.runs[palette][0][0](t, runs, x, y, sr, Color::White); }),
                       "untinted runs " + what);
        }
        // Both orientations are checked with alpha runs for the blended blit and the separate
        // additive runs for the additive blit.
        for (bool mirror : {false, true}) {
            SurfaceSource runs = view;
            runs.runs = src.alphaRuns.data();
            want = s;
            SurfaceRef::BlitRuns(want, F(), src, x, y, sr, c, mirror);
            // The tint routine is picked by TintKindOf of the random colour, as the drawing code
            // would pick it.
            const int kind = static_cast<int>(TintKindOf(c));
            ExpectSame(want, OnTarget(s, [&](auto& t) { k.runs[palette][mirror][kind](t, runs, x, y, sr, c); }),
                       "runs " + what + (mirror ? " mirrored" : ""));
            SurfaceSource adds = view;
            adds.runs = src.addRuns.data();
            want = s;
            SurfaceRef::BlitAdditive(want, F(), src, x, y, sr, c, mirror);
            ExpectSame(want,
                       OnTarget(s, [&](auto& t) { k.additive[palette][mirror][!c.EqualsWhite()](t, adds, x, y, sr, c); }),
                       "additive " + what + (mirror ? " mirrored" : ""));
        }
        if (HasFatalFailure())
            return;
    }
}

TEST_P(SurfaceKernelTest, StretchesMatchTheirStepping)
{
    for (unsigned seed = 1; seed <= 50; ++seed) {
        Rng r(seed);
        const bool palette = seed % 3 == 0;
        const Surf s = RandomSurface(r);
        const Src src = RandomSource(r, palette);
        SurfaceSource view = View(src);
        const Rect sr = RandomRect(r, src.w, src.h);
        // The destination may start up to 20 pixels off the target and span up to 70 by 60, so
        // clipping against the random clip rectangle is exercised.
        Rect dest(r.Range(-20, kW), r.Range(-20, kH), r.Range(1, 70), r.Range(1, 60));
        Rect clip = RandomRect(r, kW, kH);
        // Seeds 1, 4, 7 and so on draw at the source's size with the whole target as the clip.
        if (seed % 3 == 1) {   // at the source's own size, mostly shown: rows of source runs
            dest.width = sr.width;
            dest.height = sr.height;
            clip = Rect(0, 0, kW, kH);
        }
        const Color c = r.EdgyColour();
        for (bool mirror : {false, true}) {
            Rect d;
            DoubleRect ds;
            const bool any = mirror ? ClipStretchRectsMirrored(dest, clip, sr, d, ds) : ClipStretchRects(dest, clip, sr, d, ds);
            // A stretch clipped away entirely, or to an empty rectangle, has nothing to compare,
            // so that orientation is skipped.
            if (!any || d.width <= 0 || d.height <= 0)
                continue;
            for (bool additive : {false, true}) {
                Surf want = s;
                SurfaceRef::StretchNearest(want, F(), src, d, ds, c, additive, mirror);
                ExpectSame(want, OnTarget(s, [&](auto& t) {
                               // The nearest routine is picked by palette form, mirroring,
                               // additive mode and whether the colour differs from white.
                               Stretches().nearest[palette][mirror][additive][!c.EqualsWhite()](t, view, d, ds, c);
                           }),
                           std::to_string(seed) + (mirror ? " mirrored" : "") + (additive ? " additive" : ""));
            }
        }
        if (HasFatalFailure())
            return;
    }
}

TEST_P(SurfaceKernelTest, RotationMatchesItsSpansAndWeights)
{
    for (unsigned seed = 1; seed <= 50; ++seed) {
        Rng r(seed);
        const bool palette = seed % 3 == 0;
        const Surf s = RandomSurface(r);
        const Src src = RandomSource(r, palette);
        const SurfaceSource view = View(src);
        const Rect sr = RandomRect(r, src.w, src.h);
        // Every seventh seed turns by exactly zero; the others take angles from -10 to just under
        // 10 radians.
        const double angle = seed % 7 == 0 ? 0.0 : (r.Next() % 20000) / 1000.0 - 10.0;
        // Odd seeds use a whole x and even seeds add a quarter pixel, so the fractional placement
        // path is covered.
        const float x = float(r.Range(-20, kW)) + ((seed & 1) ? 0.0f : 0.25f), y = float(r.Range(-20, kH));
        // The pivot lies within the source rectangle's size; max keeps the range valid when the
        // rectangle is empty.
        const float cx = float(r.Range(0, std::max(sr.width, 1))), cy = float(r.Range(0, std::max(sr.height, 1)));
        const Color c = r.EdgyColour();
        DoubleRect bounds;
        // When no rotated bounds are found on the target the seed is skipped, as there is nothing
        // to draw.
        if (!GetRotatedBounds(x, y, sr, Rect(0, 0, kW, kH), angle, cx, cy, bounds))
            continue;
        for (bool additive : {false, true}) {
            Surf want = s;
            SurfaceRef::Rotate(want, F(), src, sr, x, y, angle, cx, cy, bounds, c, additive);
            ExpectSame(want, OnTarget(s, [&](auto& t) {
                           Stretches().rotate[palette][additive][!c.EqualsWhite()](t, view, sr, x, y, angle, cx, cy,
                                                                                    bounds, c);
                       }),
                       std::to_string(seed) + (additive ? " additive" : ""));
        }
        if (HasFatalFailure())
            return;
    }
}

// Every layout runs with all five variants; each case is named by the layout's name followed by
// the variant's name.
INSTANTIATE_TEST_SUITE_P(Layouts, SurfaceKernelTest,
                         ::testing::Combine(::testing::Range(0, int(std::size(SurfaceRef::kLayouts))),
                                            ::testing::Values(Variant::General, Variant::Plain, Variant::Vector,
                                                              Variant::Wide, Variant::Widest)),
                         [](const auto& info) {
                             return std::string(SurfaceRef::kLayouts[std::get<0>(info.param)].name) +
                                    VariantName(std::get<1>(info.param));
                         });

TEST(SurfaceLayouts, NamedLayoutsNeedTheDisplayToAgree)
{
    SurfaceFormat f;
    f.bitsPerPixel = 16;
    f.mask[0] = 0xF800;
    f.mask[1] = 0x07E0;
    f.mask[2] = 0x001F;
    f.shift[0] = 11, f.shift[1] = 5, f.shift[2] = 0;
    f.bits[0] = 5, f.bits[1] = 6, f.bits[2] = 5;
    f.rgbOrder = true;
    // The named 5-6-5 layout needs the masks and the 5, 6, 5 bit counts and the display's RGB
    // order to agree; changing either gives Any16.
    EXPECT_EQ(ClassifySurface(f), SurfaceLayout::Rgb565);
    f.rgbOrder = false;  // the display's order disagrees with the lock's masks
    EXPECT_EQ(ClassifySurface(f), SurfaceLayout::Any16);
    f.rgbOrder = true;
    f.bits[1] = 5;
    EXPECT_EQ(ClassifySurface(f), SurfaceLayout::Any16);
    // The masks are still those of 5-6-5, only the depth changes to 24 bits.
    f.bitsPerPixel = 24;
    // A depth the routines do not draw gets routines that draw nothing.
    uint8_t px[4] = {1, 2, 3, 4};
    SurfaceTarget t;
    t.bits = px;
    t.pitch = 4;
    t.width = t.height = 1;
    t.format = f;
    SurfaceFillKernelsFor(f).fillNormal(t, Rect(0, 0, 1, 1), Color(9, 9, 9, 255));
    // The fill must leave the pixel's first byte as it was, so nothing was written.
    EXPECT_EQ(px[0], 1);
}

}  // namespace
