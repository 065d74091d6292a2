/*
 * Tests surfaces built through the DrawFixture helpers (Make, OffscreenDesc, WriteAll, ReadAll,
 * device, driver, presenter) for every pixel format: locking, Blt with stretching, colour keys,
 * clip lists and colour fill, BltFast, and the calls each refuses. Results are compared with
 * ReferenceBlt, a pixel-by-pixel model of a Blt. The DrawDamageTest part checks the damage record:
 * WriteLog and AreaGrid must cover every write after a mark, and DifferingBytes must find the
 * changed span. Random writes, copies and flips must leave the surfaces and the presented frame
 * exactly as full copies would.
 */
#include "DrawTestSupport.h"

#include "platform/SimdLevel.h"
#include "platform/SurfaceDamage.h"

#include <climits>
#include <functional>
#include <random>

namespace {

using namespace DrawTest;

// One parameter of the format suite: a printable name and the format it stands for.
struct FormatCase {
    const char* name;
    PixelFormat format;
};

// Makes gtest print a case by its name instead of its raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// One entry per layout tested, the palette layout included, each run through every
// DrawSurfaceFormat test.
const FormatCase kFormats[] = {
    {"565", PixelFormat::Rgb565()},     {"555", PixelFormat::Rgb555()},     {"4444", PixelFormat::Argb4444()},
    {"888", PixelFormat::Rgb888()},     {"x888", PixelFormat::Xrgb8888()}, {"8888", PixelFormat::Argb8888()},
    {"pal8", PixelFormat::Palette8()},
};

// All bits of one pixel at the format's depth: 16 gives 0xFFFF, 24 gives 0xFFFFFF and 8 gives
// 0xFF. Depth 32 is handled apart because shifting 1u by 32 is undefined.
uint32_t ValueMask(const PixelFormat& f)
{
    return f.bitsPerPixel == 32 ? 0xFFFFFFFFu : (1u << f.bitsPerPixel) - 1;
}

// Random pixels drawn from a few values, so colour keys hit often.
Pixels RandomPixels(int32_t w, int32_t h, const PixelFormat& f, uint32_t seed)
{
    // A generator seeded per call, so the same seed gives the same pixels.
    auto next = [rng = std::mt19937(seed)]() mutable { return uint32_t(rng()); };
    // A pool of three random values and 0, from which about a third of the pixels are drawn.
    const uint32_t palette[4] = {next() & ValueMask(f), next() & ValueMask(f), next() & ValueMask(f), 0};
    Pixels px{w, h, {}};
    for (int32_t i = 0; i < w * h; ++i)
        px.values.push_back((next() % 3) ? next() & ValueMask(f) : palette[next() % 4]);
    return px;
}

// What a Blt must give, written out pixel by pixel: every destination pixel
// inside dest and inside one clip rectangle takes the source pixel under its
// centre, unless that pixel matches the key in the format's channel bits.
Pixels ReferenceBlt(const Pixels& before, const Pixels& source, DrawRect dest, DrawRect src,
                    const std::vector<DrawRect>& clips, const PixelFormat& f, const uint32_t* key)
{
    // Starts from the destination's old pixels, so anything outside dest, outside the clips or
    // under the key stays as it was.
    Pixels out = before;
    // Palette pixels compare their 8-bit index; other formats compare only the channel mask bits,
    // so for example the unused top byte of Xrgb8888 never decides a match.
    const uint32_t keyBits = f.IsPalettized() ? 0xFF : (f.redMask | f.greenMask | f.blueMask | f.alphaMask);
    // Only pixels of the destination surface are visited, so parts of dest off the surface are
    // clipped for free.
    for (int32_t y = 0; y < before.height; ++y)
        for (int32_t x = 0; x < before.width; ++x) {
            if (x < dest.left || x >= dest.right || y < dest.top || y >= dest.bottom)
                continue;
            bool inClip = false;
            // A pixel counts if any one of the clip rectangles holds it.
            for (const DrawRect& c : clips)
                inClip |= x >= c.left && x < c.right && y >= c.top && y < c.bottom;
            if (!inClip)
                continue;
            // The source is sampled under the destination pixel's centre, and the cast truncates.
            // Stretching 4 columns to 8, x - dest.left = 3 gives 3.5 * 4 / 8 = 1.75, which is
            // source column 1; shrinking 10 to 3, offset 1 gives 1.5 * 10 / 3 = 5.
            double fx = (x - dest.left + 0.5) * src.Width() / dest.Width();
            double fy = (y - dest.top + 0.5) * src.Height() / dest.Height();
            uint32_t p = source.At(src.left + int32_t(fx), src.top + int32_t(fy));
            // A keyed source pixel is skipped and the destination keeps its old value.
            if (key && (p & keyBits) == (*key & keyBits))
                continue;
            out.At(x, y) = p;
        }
    return out;
}

// The fixture run once per entry of kFormats.
class DrawSurfaceFormat : public DrawFixture, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(DrawSurfaceFormat, LockGivesPaddedPitchMasksAndRectangleAddress)
{
    const PixelFormat f = GetParam().format;
    // Widths 1, 3, 17 and 64 give row sizes that are not multiples of 16 bytes, so the pitch must
    // be padded up to one.
    for (int32_t width : {1, 3, 17, 64}) {
        auto s = Make(OffscreenDesc(width, 5, f));
        ASSERT_TRUE(s);
        SurfaceDesc d;
        ASSERT_EQ(s->Lock(nullptr, d, DDLOCK_WAIT), DD_OK);
        EXPECT_EQ(d.width, width);
        EXPECT_EQ(d.height, 5);
        EXPECT_EQ(d.pixelFormat, f);
        EXPECT_GE(d.pitch, width * f.BytesPerPixel());
        EXPECT_EQ(d.pitch % 16, 0);
        EXPECT_TRUE(d.flags & DDSD_LPSURFACE);
        // Only the address is kept, and it is used for comparison after the Unlock.
        uint8_t* base = static_cast<uint8_t*>(d.surface);
        ASSERT_EQ(s->Unlock(nullptr), DD_OK);

        // Locking the last column of rows 2 and 3 must give the address of its top-left pixel:
        // base + 2 * pitch + (width - 1) * bytes per pixel.
        DrawRect r{width - 1, 2, width, 4};
        ASSERT_EQ(s->Lock(&r, d, DDLOCK_WAIT), DD_OK);
        EXPECT_EQ(static_cast<uint8_t*>(d.surface), base + 2 * d.pitch + (width - 1) * f.BytesPerPixel());
        EXPECT_EQ(s->Unlock(&r), DD_OK);
    }
}

TEST_P(DrawSurfaceFormat, CopyStretchKeyAndClipMatchReference)
{
    const PixelFormat f = GetParam().format;
    auto src = Make(OffscreenDesc(10, 8, f));
    auto dst = Make(OffscreenDesc(16, 12, f));
    const Pixels srcPx = RandomPixels(10, 8, f, 7);
    WriteAll(*src, srcPx);
    // The key is the source's own pixel at (0,0), so every keyed case skips at least the pixels
    // equal to it.
    const uint32_t key = srcPx.At(0, 0);
    // The low and high values are equal, so the key is a single value, not a range.
    ColorKey ck{key, key};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &ck), DD_OK);

    struct Case {
        const char* what;
        DrawRect dest;
        DrawRect src;
        bool keyed;
    };
    const Case cases[] = {
        {"same size inside", {3, 2, 9, 7}, {1, 1, 7, 6}, false},
        {"off left and top", {-3, -2, 5, 4}, {0, 0, 8, 6}, false},
        {"off right and bottom", {12, 9, 20, 15}, {2, 2, 10, 8}, false},
        {"stretch up 2x", {0, 0, 8, 6}, {3, 3, 7, 6}, false},
        {"stretch odd up", {1, 2, 14, 9}, {0, 0, 5, 3}, false},
        {"shrink", {2, 2, 5, 7}, {0, 0, 10, 8}, false},
        {"stretch over the edge", {-5, 6, 11, 16}, {0, 0, 10, 8}, false},
        {"keyed copy", {4, 1, 14, 9}, {0, 0, 10, 8}, true},
        {"keyed stretch clipped", {-4, -4, 18, 14}, {1, 1, 9, 7}, true},
    };
    // One clip equal to the whole destination, which makes the reference behave as a Blt without a
    // clipper.
    const std::vector<DrawRect> whole{{0, 0, 16, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Pixels before = RandomPixels(16, 12, f, 99);
        WriteAll(*dst, before);
        // DDBLT_KEYSRC uses the key set on the source surface.
        ASSERT_EQ(dst->Blt(&c.dest, src.get(), &c.src, DDBLT_WAIT | (c.keyed ? DDBLT_KEYSRC : 0), nullptr), DD_OK);
        const Pixels want = ReferenceBlt(before, srcPx, c.dest, c.src, whole, f, c.keyed ? &key : nullptr);
        EXPECT_EQ(ReadAll(*dst).values, want.values);
    }

    // The same through a clipper with two rectangles, one partly outside.
    std::shared_ptr<Clipper> clipper;
    ASSERT_EQ(device->CreateClipper(0, clipper), DD_OK);
    // The second rectangle reaches past the 16x12 destination, so the clip list itself must be
    // limited to the surface.
    const std::vector<DrawRect> clips{{0, 0, 5, 4}, {9, 6, 30, 30}};
    ASSERT_EQ(clipper->SetClipList(clips), DD_OK);
    ASSERT_EQ(dst->SetClipper(clipper), DD_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("clipped: ") + c.what);
        // A different seed for the old pixels, so the clipped run does not start from the same
        // picture.
        const Pixels before = RandomPixels(16, 12, f, 5);
        WriteAll(*dst, before);
        ASSERT_EQ(dst->Blt(&c.dest, src.get(), &c.src, DDBLT_WAIT | (c.keyed ? DDBLT_KEYSRC : 0), nullptr), DD_OK);
        const Pixels want = ReferenceBlt(before, srcPx, c.dest, c.src, clips, f, c.keyed ? &key : nullptr);
        EXPECT_EQ(ReadAll(*dst).values, want.values);
    }
}

TEST_P(DrawSurfaceFormat, ColourFillWritesRawValueClipped)
{
    const PixelFormat f = GetParam().format;
    auto dst = Make(OffscreenDesc(9, 7, f));
    const Pixels before = RandomPixels(9, 7, f, 3);
    WriteAll(*dst, before);
    BltFx fx;
    fx.fillColor = 0xA5C3E1F7u;   // bits beyond the depth are dropped
    // Clipped to the 9x7 surface, this fill covers x 0 to 4 and y 4 to 6, as the expected loops
    // below write.
    DrawRect r{-2, 4, 5, 20};
    ASSERT_EQ(dst->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    Pixels want = before;
    for (int32_t y = 4; y < 7; ++y)
        for (int32_t x = 0; x < 5; ++x)
            want.At(x, y) = fx.fillColor & ValueMask(f);
    EXPECT_EQ(ReadAll(*dst).values, want.values);
}

TEST_P(DrawSurfaceFormat, BltFastCopiesWithAndWithoutKeyButNeverClips)
{
    const PixelFormat f = GetParam().format;
    auto src = Make(OffscreenDesc(6, 5, f));
    auto dst = Make(OffscreenDesc(12, 10, f));
    const Pixels srcPx = RandomPixels(6, 5, f, 11);
    WriteAll(*src, srcPx);
    const uint32_t key = srcPx.At(1, 0);
    ColorKey ck{key, key};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &ck), DD_OK);
    const std::vector<DrawRect> whole{{0, 0, 12, 10}};
    // A 5x4 part placed at (7,6) ends exactly at the right and bottom edges of the 12x10
    // destination, at (12,10).
    DrawRect part{1, 1, 6, 5};
    for (bool keyed : {false, true}) {
        const Pixels before = RandomPixels(12, 10, f, 12);
        WriteAll(*dst, before);
        ASSERT_EQ(dst->BltFast(7, 6, src.get(), &part, keyed ? DDBLTFAST_SRCCOLORKEY : DDBLTFAST_NOCOLORKEY), DD_OK);
        EXPECT_EQ(ReadAll(*dst).values,
                  ReferenceBlt(before, srcPx, {7, 6, 12, 10}, part, whole, f, keyed ? &key : nullptr).values);
    }
    const Pixels before = ReadAll(*dst);
    // At x = 8 the part would end at column 13, past the edge, and at x = -1 it would start before
    // it. BltFast refuses both rather than clipping, and the destination must stay unchanged.
    EXPECT_EQ(dst->BltFast(8, 6, src.get(), &part, 0), DDERR_INVALIDRECT);
    EXPECT_EQ(dst->BltFast(-1, 0, src.get(), &part, 0), DDERR_INVALIDRECT);
    EXPECT_EQ(ReadAll(*dst).values, before.values);
}

// Each test is named "f" followed by the format's name, for example "f565".
INSTANTIATE_TEST_SUITE_P(Draw, DrawSurfaceFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string("f") + info.param.name; });

using DrawSurface = DrawFixture;

TEST_F(DrawSurface, KeyIgnoresBitsOutsideTheChannels)
{
    // x888: the top byte is no channel, so 0xFF00FF00 matches key 0x0000FF00;
    // in 8888 it is alpha and does not.
    for (auto [format, copied] : {std::pair{PixelFormat::Xrgb8888(), false}, {PixelFormat::Argb8888(), true}}) {
        auto src = Make(OffscreenDesc(1, 1, format));
        auto dst = Make(OffscreenDesc(1, 1, format));
        WriteAll(*src, Pixels{1, 1, {0xFF00FF00u}});
        WriteAll(*dst, Pixels{1, 1, {0x12345678u}});
        BltFx fx;
        fx.srcColorKey = {0x0000FF00u, 0x0000FF00u};
        // DDBLT_KEYSRCOVERRIDE takes the key from fx.srcColorKey instead of the source surface.
        ASSERT_EQ(dst->Blt(nullptr, src.get(), nullptr, DDBLT_KEYSRCOVERRIDE, &fx), DD_OK);
        EXPECT_EQ(ReadAll(*dst).At(0, 0), copied ? 0xFF00FF00u : 0x12345678u);
    }
}

TEST_F(DrawSurface, OverlappingCopyWithinOneSurfaceReadsTheOldPicture)
{
    const PixelFormat f = PixelFormat::Rgb565();
    auto s = Make(OffscreenDesc(8, 6, f));
    const Pixels before = RandomPixels(8, 6, f, 21);
    WriteAll(*s, before);
    // The areas overlap, shifted by one pixel down and right; the reference reads the old picture
    // as the source, as if the copy went through a separate buffer.
    DrawRect from{0, 0, 6, 5};
    DrawRect to{1, 1, 7, 6};
    ASSERT_EQ(s->Blt(&to, s.get(), &from, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(ReadAll(*s).values, ReferenceBlt(before, before, to, from, {{0, 0, 8, 6}}, f, nullptr).values);
}

TEST_F(DrawSurface, LockingRules)
{
    auto a = Make(OffscreenDesc(4, 4, PixelFormat::Rgb565()));
    auto b = Make(OffscreenDesc(4, 4, PixelFormat::Rgb565()));
    SurfaceDesc d;
    // Unlocking a surface that is not locked fails.
    EXPECT_EQ(a->Unlock(nullptr), DDERR_NOTLOCKED);
    ASSERT_EQ(a->Lock(nullptr, d, DDLOCK_WAIT), DD_OK);
    EXPECT_TRUE(a->IsLocked());
    EXPECT_EQ(a->Lock(nullptr, d, DDLOCK_WAIT), DDERR_SURFACEBUSY);
    // A locked surface takes part in no Blt, as destination or as source.
    EXPECT_EQ(a->Blt(nullptr, b.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(b->Blt(nullptr, a.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(b->BltFast(0, 0, a.get(), nullptr, 0), DDERR_SURFACEBUSY);
    DrawRect other{0, 0, 1, 1};
    // An Unlock whose rectangle differs from the locked one (here the lock took the whole surface)
    // is refused and leaves the lock held, so the next Unlock(nullptr) still succeeds.
    EXPECT_EQ(a->Unlock(&other), DDERR_INVALIDRECT);
    EXPECT_EQ(a->Unlock(nullptr), DD_OK);
    // Once unlocked, the surface serves as a source again.
    EXPECT_EQ(b->Blt(nullptr, a.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);

    DrawRect outside{2, 2, 5, 3};
    // The rectangle reaches column 5 of a 4-wide surface; neither this refusal nor the conflicting
    // flags below leaves a lock behind.
    EXPECT_EQ(a->Lock(&outside, d, DDLOCK_WAIT), DDERR_INVALIDRECT);
    EXPECT_EQ(a->Lock(nullptr, d, DDLOCK_READONLY | DDLOCK_WRITEONLY), DDERR_INVALIDPARAMS);
    EXPECT_FALSE(a->IsLocked());
}

TEST_F(DrawSurface, BltRefusals)
{
    auto a = Make(OffscreenDesc(4, 4, PixelFormat::Rgb565()));
    auto b = Make(OffscreenDesc(4, 4, PixelFormat::Rgb565()));
    auto c = Make(OffscreenDesc(4, 4, PixelFormat::Rgb555()));
    BltFx fx;
    // Each rectangle breaks one rule: the source reaches past the surface, left lies past right,
    // or the width is zero.
    DrawRect outsideSource{2, 2, 5, 4};
    DrawRect inverted{3, 0, 1, 2};
    DrawRect emptySource{1, 1, 1, 3};
    DrawRect some{0, 0, 2, 2};
    EXPECT_EQ(a->Blt(nullptr, b.get(), &outsideSource, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(a->Blt(&inverted, b.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    // The width from INT32_MIN to INT32_MAX does not fit in 32 bits; the Blt must refuse it.
    DrawRect vast{INT32_MIN, 0, INT32_MAX, 2};
    EXPECT_EQ(a->Blt(&vast, b.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(a->Blt(&some, b.get(), &emptySource, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    // The sources differ in format (555 against 565), and no conversion is made.
    EXPECT_EQ(a->Blt(nullptr, c.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPIXELFORMAT);
    // DDBLT_KEYSRC on a source that has no key set fails.
    EXPECT_EQ(a->Blt(nullptr, b.get(), nullptr, DDBLT_KEYSRC, nullptr), DDERR_NOCOLORKEY);
    // A copy needs a source, a fill must have none, and a fill needs its BltFx.
    EXPECT_EQ(a->Blt(nullptr, nullptr, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(a->Blt(nullptr, b.get(), nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDPARAMS);
    EXPECT_EQ(a->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, nullptr), DDERR_INVALIDPARAMS);
    fx.ddfx = DDBLTFX_ARITHSTRETCHY;
    // DDBLTFX_ARITHSTRETCHY is accepted; the next line shows that another effect bit is refused.
    EXPECT_EQ(a->Blt(nullptr, b.get(), nullptr, DDBLT_DDFX | DDBLT_WAIT, &fx), DD_OK);
    fx.ddfx = 0x2;
    EXPECT_EQ(a->Blt(nullptr, b.get(), nullptr, DDBLT_DDFX | DDBLT_WAIT, &fx), DDERR_UNSUPPORTED);

    // A clipper with nothing to clip to refuses; BltFast refuses any clipper.
    std::shared_ptr<Clipper> clipper;
    ASSERT_EQ(device->CreateClipper(0, clipper), DD_OK);
    ASSERT_EQ(a->SetClipper(clipper), DD_OK);
    // A clipper with neither a list nor a window makes Blt fail.
    EXPECT_EQ(a->Blt(nullptr, b.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_NOCLIPLIST);
    // BltFast refuses to work with any clipper attached.
    EXPECT_EQ(a->BltFast(0, 0, b.get(), nullptr, 0), DDERR_BLTFASTCANTCLIP);
    ASSERT_EQ(clipper->SetHWnd(0, 5), DD_OK);
    // Once the clipper follows a window, setting a list is refused.
    EXPECT_EQ(clipper->SetClipList({{0, 0, 1, 1}}), DDERR_CLIPPERISUSINGHWND);
    // A window whose place is unknown clips to the surface only.
    EXPECT_EQ(a->Blt(nullptr, b.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
}

TEST_F(DrawSurface, WindowClipperClipsToTheClientArea)
{
    // The driver reports a client rectangle for window 9 only; any other window has no known
    // place.
    driver->SetWindowClientRect([](DrawWindowId w, DrawRect& r) {
        if (w != 9)
            return false;
        r = {2, 1, 5, 3};
        return true;
    });
    const PixelFormat f = PixelFormat::Xrgb8888();
    auto src = Make(OffscreenDesc(8, 8, f));
    auto dst = Make(OffscreenDesc(8, 8, f));
    const Pixels srcPx = RandomPixels(8, 8, f, 4);
    WriteAll(*src, srcPx);
    const Pixels before = RandomPixels(8, 8, f, 8);
    WriteAll(*dst, before);
    std::shared_ptr<Clipper> clipper;
    ASSERT_EQ(device->CreateClipper(0, clipper), DD_OK);
    ASSERT_EQ(clipper->SetHWnd(0, 9), DD_OK);
    std::vector<DrawRect> list;
    ASSERT_EQ(clipper->GetClipList(list), DD_OK);
    // The clip list of a window clipper is that window's client rectangle.
    EXPECT_EQ(list, (std::vector<DrawRect>{{2, 1, 5, 3}}));
    ASSERT_EQ(dst->SetClipper(clipper), DD_OK);
    // A whole-surface copy must land only inside the client rectangle.
    ASSERT_EQ(dst->Blt(nullptr, src.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(ReadAll(*dst).values,
              ReferenceBlt(before, srcPx, {0, 0, 8, 8}, {0, 0, 8, 8}, {{2, 1, 5, 3}}, f, nullptr).values);
}

TEST_F(DrawSurface, ColourKeyAndDescriptionRoundTrip)
{
    // The caps passed in must come back unchanged from GetSurfaceDesc.
    auto s = Make(OffscreenDesc(3, 2, PixelFormat::Rgb555(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY));
    ColorKey key;
    // Before any key is set, asking for one fails.
    EXPECT_EQ(s->GetColorKey(DDCKEY_SRCBLT, key), DDERR_NOCOLORKEY);
    ColorKey k{0x1234, 0x1234};
    ASSERT_EQ(s->SetColorKey(DDCKEY_SRCBLT, &k), DD_OK);
    SurfaceDesc d;
    ASSERT_EQ(s->GetSurfaceDesc(d), DD_OK);
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(d.pixelFormat, PixelFormat::Rgb555());
    EXPECT_EQ(d.caps, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    EXPECT_TRUE(d.flags & DDSD_CKSRCBLT);
    EXPECT_EQ(d.srcColorKey, k);
    // Passing nullptr clears the key, so asking for it fails again.
    ASSERT_EQ(s->SetColorKey(DDCKEY_SRCBLT, nullptr), DD_OK);
    EXPECT_EQ(s->GetColorKey(DDCKEY_SRCBLT, key), DDERR_NOCOLORKEY);
}

}  // namespace

// The record of what was written into surfaces, and the partial copies and
// presents made from it: whatever the writes, the pictures and the presented
// frame are those full copies give.
namespace DrawDamageTest {

using namespace DrawTest;

// A seeded random source, so every run makes the same writes.
class Dice {
public:
    explicit Dice(uint32_t seed) : mRng(seed) {}
    // Returns 0 for n of 1 or less, which avoids a modulo by zero.
    int32_t Below(int32_t n) { return n <= 1 ? 0 : int32_t(mRng() % uint32_t(n)); }
    uint32_t Word() { return uint32_t(mRng()); }
    bool OneIn(int n) { return Below(n) == 0; }
    // A rectangle reaching up to a few pixels past an area of w x h.
    DrawRect Rect(int32_t w, int32_t h)
    {
        // The corner lies up to 4 pixels before the area or up to 3 past it, and the size is 1 to
        // w/2 wide. For w = 200, left runs from -4 to 203 and the width from 1 to 100, so the
        // rectangle may lie partly or wholly off the area.
        const int32_t x0 = Below(w + 8) - 4, y0 = Below(h + 8) - 4;
        return {x0, y0, x0 + 1 + Below(w / 2), y0 + 1 + Below(h / 2)};
    }
    DrawRect Inside(int32_t w, int32_t h)
    {
        // Never empty and always inside: left < w, and right is at most x0 + 1 + (w - x0 - 1) = w.
        const int32_t x0 = Below(w), y0 = Below(h);
        return {x0, y0, x0 + 1 + Below(w - x0), y0 + 1 + Below(h - y0)};
    }

private:
    std::mt19937 mRng;
};

// A pixel mask of an area with the union of some rectangles set.
struct Mask {
    int32_t width, height;
    std::vector<bool> set;
    Mask(int32_t w, int32_t h) : width(w), height(h), set(size_t(w) * h, false) {}
    // The rectangle is clipped to the mask, so rectangles off the area are allowed.
    void Add(const DrawRect& r)
    {
        for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, height); ++y)
            for (int32_t x = std::max(r.left, 0); x < std::min(r.right, width); ++x)
                set[size_t(y) * width + x] = true;
    }
    // No bounds check is made; callers stay inside width and height.
    bool At(int32_t x, int32_t y) const { return set[size_t(y) * width + x]; }
};

TEST(DrawDamageRecord, TheLogAndTheGridHoldEveryWriteAfterAMark)
{
    constexpr int32_t W = 200, H = 70;
    Dice dice(5);
    WriteLog log;
    std::vector<std::pair<uint64_t, DrawRect>> writes;
    // Enough writes that the oldest ones are folded together, with repeats
    // of the same and of larger areas.
    for (uint64_t n = 1; n <= 10000; ++n) {
        // Each write is clipped to the area, and empty ones are dropped.
        DrawRect r = IntersectRects(dice.Rect(W, H), {0, 0, W, H});
        // One write in five repeats the one before.
        if (dice.OneIn(5) && !writes.empty()) {
            r = writes.back().second;
        }
        if (r.IsEmpty())
            continue;
        log.Add(n, r);
        writes.push_back({n, r});
    }
    // After up to 10000 writes the log holds at most 4097 entries, yet the checks below need every
    // write to stay covered.
    EXPECT_LE(log.Size(), 4097u);
    EXPECT_EQ(log.Last(), writes.back().first);
    // From 0, which covers every write, to 10000, which is the last write or later and so covers
    // none.
    for (uint64_t since : {uint64_t{0}, uint64_t{17}, uint64_t{5000}, uint64_t{9000}, uint64_t{9990}, uint64_t{10000}}) {
        SCOPED_TRACE(since);
        Mask wanted(W, H), fromList(W, H);
        for (const auto& [n, r] : writes)
            if (n > since)
                wanted.Add(r);
        std::vector<DrawRect> listed;
        // The list may report more than was written; only coverage of every wanted pixel is
        // checked.
        log.AppendSince(since, listed);
        for (const DrawRect& r : listed)
            fromList.Add(r);
        // Tiles of the default height, then rows of 2 and 1, so marks are rounded to different row
        // boundaries.
        for (int32_t tileRows : {AreaGrid::kTileHeight, 2, 1}) {
            SCOPED_TRACE(tileRows);
            Mask fromGrid(W, H);
            AreaGrid grid;
            grid.Reset(W, H, tileRows);
            log.MarkSince(since, grid);
            // The grid holds something exactly when some write came after the mark.
            EXPECT_EQ(grid.Any(), since < writes.back().first);
            std::vector<DrawRect> rects;
            grid.Rects(rects);
            // The grid's rectangles must be non-empty, inside the area and pairwise disjoint, and
            // together cover every wanted pixel.
            for (size_t i = 0; i < rects.size(); ++i) {
                EXPECT_FALSE(rects[i].IsEmpty());
                EXPECT_EQ(IntersectRects(rects[i], {0, 0, W, H}), rects[i]);
                for (size_t j = 0; j < i; ++j)
                    EXPECT_TRUE(IntersectRects(rects[i], rects[j]).IsEmpty());
                fromGrid.Add(rects[i]);
            }
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x)
                    if (wanted.At(x, y)) {
                        ASSERT_TRUE(fromList.At(x, y)) << x << "," << y;
                        ASSERT_TRUE(fromGrid.At(x, y)) << x << "," << y;
                    }
        }
    }
    // A mark covers the rows of the tiles it touches and no others.
    const struct {
        int32_t tileRows, top, bottom;
    } kRowCases[] = {{AreaGrid::kTileHeight, 0, 16}, {2, 4, 10}, {1, 5, 9}, {3, 3, 9}};
    for (const auto& c : kRowCases) {
        AreaGrid grid;
        grid.Reset(W, H, c.tileRows);
        grid.Mark({20, 5, 30, 9});
        std::vector<DrawRect> rects;
        grid.Rects(rects);
        ASSERT_EQ(rects.size(), 1u) << c.tileRows;
        EXPECT_EQ(rects[0].top, c.top) << c.tileRows;
        EXPECT_EQ(rects[0].bottom, c.bottom) << c.tileRows;
    }
    // Moved marks land moved, clipped to the grid.
    AreaGrid grid;
    grid.Reset(W, H);
    // A mark wholly before the grid is dropped.
    grid.Mark({-50, -50, -1, -1});
    EXPECT_FALSE(grid.Any());
    WriteLog one;
    one.Add(1, {0, 0, 10, 10});
    // Moved by (W - 5, 0), the 10x10 write lands at x 195 to 205 and is cut at W; its left edge
    // may be rounded down to a tile boundary.
    one.MarkSince(0, grid, W - 5, 0);
    std::vector<DrawRect> rects;
    grid.Rects(rects);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].right, W);
    EXPECT_LE(rects[0].left, W - 5);
}

TEST(DrawDamageRecord, DifferingBytesFindTheFirstAndLastDifferenceAtEveryVectorLevel)
{
    Dice dice(3);
    const SimdLevel was = GetSimdLevel();
    for (SimdLevel level : {SimdLevel::None, SimdLevel::Sse2, SimdLevel::Avx2}) {
        SetSimdLevel(level);
        for (int i = 0; i < 2000; ++i) {
            // Lengths from 0 to 599, so the vector loops, their tails and empty input are all
            // reached.
            const size_t n = size_t(dice.Below(600));
            std::vector<uint8_t> a(n), b;
            for (uint8_t& v : a)
                v = uint8_t(dice.Word());
            b = a;
            size_t first = n, end = 0;
            // Zero to three positions are altered; first and end track the lowest changed position
            // and one past the highest.
            for (int k = dice.Below(4); k > 0 && n > 0; --k) {
                const size_t at = size_t(dice.Below(int(n)));
                b[at] ^= uint8_t(1 + dice.Below(255));
                first = std::min(first, at);
                end = std::max(end, at + 1);
            }
            const ByteSpan d = DifferingBytes(a.data(), b.data(), n);
            // Without a change, the span is first 0 and end 0.
            ASSERT_EQ(d.first, end == 0 ? 0u : first) << int(level) << " length " << n;
            ASSERT_EQ(d.end, end) << int(level) << " length " << n;
        }
    }
    // The level in force before the test is put back for the tests that follow.
    SetSimdLevel(was);
}

class DrawDamage : public DrawFixture {
protected:
    // A small screen: the frames are read back whole after every step.
    static DrawDriverSetup SmallScreen() { return DrawDriver::DefaultSetup(DisplayMode{320, 240, 32, 60}); }
    void SetUp() override
    {
        // Every test here starts with a fresh 320x240 screen at the normal cooperative level,
        // which is the windowed case.
        MakeDriver(SmallScreen());
        ASSERT_EQ(device->SetCooperativeLevel(0, DDSCL_NORMAL), DD_OK);
    }

    // A full-screen flip chain, and an off-screen frame of the screen's size.
    struct Chain {
        std::shared_ptr<Surface> primary, back, frame;
        DrawRect whole;
    };
    void MakeChain(int backBuffers, Chain& chain)
    {
        // Each chain gets a fresh driver, so a second call does not meet surfaces left over from
        // the first.
        MakeDriver(SmallScreen());
        ASSERT_EQ(device->SetCooperativeLevel(1, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        chain.primary = Make(PrimaryDesc(backBuffers));
        ASSERT_EQ(chain.primary->GetAttachedSurface(DDSCAPS_BACKBUFFER, chain.back), DD_OK);
        // The frame has the primary's size and format, so whole-surface copies between them need
        // no stretch.
        chain.whole = {0, 0, chain.primary->Width(), chain.primary->Height()};
        chain.frame = Make(OffscreenDesc(chain.whole.right, chain.whole.bottom, chain.primary->Format()));
    }

    // One random write of any kind into s (the others serve as sources).
    void RandomWrite(Dice& dice, Surface& s, Surface& other)
    {
        // Return codes are ignored: random rectangles may be refused, and the test checks only
        // that whatever did change was recorded.
        const int32_t w = s.Width(), h = s.Height();
        BltFx fx;
        fx.fillColor = dice.Word();
        switch (dice.Below(7)) {
        case 0: {
            const DrawRect d = dice.Rect(w, h);
            s.Blt(&d, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
            break;
        }
        case 1: {   // plain, stretched or keyed copies
            const DrawRect from = dice.Inside(other.Width(), other.Height());
            // Half the time the destination equals the source rectangle, giving a plain copy;
            // otherwise it is a random rectangle, stretched or shrunk and possibly partly off the
            // surface.
            const DrawRect d = dice.OneIn(2) ? DrawRect{from.left, from.top, from.right, from.bottom} : dice.Rect(w, h);
            // Keys use the low byte only, so keyed copies skip some pixels of sources whose values
            // repeat.
            fx.srcColorKey = {dice.Word() & 0xFF, 0};
            s.Blt(&d, &other, &from, DDBLT_WAIT | (dice.OneIn(3) ? DDBLT_KEYSRCOVERRIDE : 0u), &fx);
            break;
        }
        case 2: {
            // The source area fits both surfaces, so BltFast at the origin never runs past the
            // destination.
            const DrawRect from = dice.Inside(std::min(w, other.Width()), std::min(h, other.Height()));
            s.BltFast(0, 0, &other, &from, DDBLTFAST_WAIT);
            break;
        }
        case 3: {   // a writing lock counts its whole rectangle
            const DrawRect r = dice.Inside(w, h);
            SurfaceDesc d;
            if (s.Lock(&r, d, DDLOCK_WAIT) != DD_OK)
                break;
            // d.surface points at the locked rectangle's corner, so the offsets are relative to r;
            // one byte changes and the whole rectangle must count as written.
            auto* row = static_cast<uint8_t*>(d.surface) + size_t(dice.Below(r.Height())) * d.pitch;
            row[size_t(dice.Below(r.Width())) * (d.pixelFormat.bitsPerPixel / 8)] ^= 0x5A;
            s.Unlock(&r);
            break;
        }
        case 4: {   // a reporting lock counts what it says
            SurfaceDesc d;
            if (s.Lock(nullptr, d, DDLOCK_WAIT | DDLOCK_REPORTWRITES) != DD_OK)
                break;
            const DrawRect r = dice.Inside(w, h);
            // The lock covers the whole surface, so only the area told through NoteWritten is
            // recorded, and the change is kept inside r.
            s.NoteWritten(r);
            auto* row = static_cast<uint8_t*>(d.surface) + size_t(r.top + dice.Below(r.Height())) * d.pitch;
            row[size_t(r.left + dice.Below(r.Width())) * (d.pixelFormat.bitsPerPixel / 8)] ^= 0xA5;
            s.Unlock(nullptr);
            break;
        }
        case 5: {   // within one surface
            const DrawRect from = dice.Inside(w, h);
            const DrawRect d = dice.Rect(w, h);
            s.Blt(&d, &s, &from, DDBLT_WAIT, &fx);
            break;
        }
        default: {   // the same large copy again and again
            // The same copy made over and over takes the path for copies made again.
            const DrawRect from{0, 0, std::min(w, other.Width()), std::min(h, other.Height())};
            s.Blt(&from, &other, &from, DDBLT_WAIT, &fx);
            break;
        }
        }
    }
};

TEST_F(DrawDamage, EveryWriterRecordsWhatItChanges)
{
    for (const PixelFormat& format : {PixelFormat::Xrgb8888(), PixelFormat::Rgb565(), PixelFormat::Rgb888()}) {
        auto a = Make(OffscreenDesc(150, 140, format));
        auto b = Make(OffscreenDesc(160, 130, format));
        // The seed follows the depth, so each format sees its own sequence of writes.
        Dice dice(format.bitsPerPixel);
        for (int i = 0; i < 300; ++i) {
            const bool intoA = dice.OneIn(2);
            Surface& s = intoA ? *a : *b;
            Surface& other = intoA ? *b : *a;
            const Pixels before = ReadAll(s);
            const uint64_t mark = s.ChangeCount();
            RandomWrite(dice, s, other);
            const Pixels after = ReadAll(s);
            std::vector<DrawRect> written;
            // The rectangles recorded since the mark must hold every pixel that differs between
            // the two read-backs.
            s.WrittenSince(mark, written);
            Mask m(s.Width(), s.Height());
            for (const DrawRect& r : written)
                m.Add(r);
            size_t unrecorded = 0;
            for (size_t p = 0; p < before.values.size(); ++p)
                unrecorded += before.values[p] != after.values[p] && !m.set[p];
            ASSERT_EQ(unrecorded, 0u) << "write " << i;
            // The change count moves exactly when something was recorded.
            EXPECT_EQ(s.ChangeCount() == mark, written.empty());
        }
    }
    // Restore, a palette and a flip change the whole surface.
    auto pal = Make(OffscreenDesc(8, 8, PixelFormat::Palette8()));
    PaletteEntry entries[256] = {};
    std::shared_ptr<Palette> palette;
    ASSERT_EQ(device->CreatePalette(DDPCAPS_8BIT, entries, palette), DD_OK);
    uint64_t mark = pal->ChangeCount();
    // Setting a palette changes what every pixel means, so the whole surface is recorded.
    ASSERT_EQ(pal->SetPalette(palette), DD_OK);
    std::vector<DrawRect> written;
    pal->WrittenSince(mark, written);
    EXPECT_EQ(written, (std::vector<DrawRect>{{0, 0, 8, 8}}));
    auto lost = Make(OffscreenDesc(8, 8, PixelFormat::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY));
    mark = lost->ChangeCount();
    // After losing the surfaces, Restore records the whole surface as written.
    driver->LoseAllSurfaces();
    ASSERT_EQ(lost->Restore(), DD_OK);
    written.clear();
    lost->WrittenSince(mark, written);
    EXPECT_EQ(written, (std::vector<DrawRect>{{0, 0, 8, 8}}));
}

// The first pixel where the presented frame and the primary's own pixels
// differ, as "x,y" ("" when none).
std::string PresentedMismatch(MemoryPresenter& presenter, Surface& primary)
{
    // Returns "size" when the presented frame and the primary differ in size; pixels are compared
    // after making the primary's pixel opaque.
    const Pixels px = ReadAll(primary);
    if (presenter.Width() != px.width || presenter.Height() != px.height)
        return "size";
    const std::vector<uint32_t> shown = presenter.Pixels();
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != (0xFF000000u | px.values[i]))
            return std::to_string(i % size_t(px.width)) + "," + std::to_string(i / size_t(px.width));
    return "";
}

// The first pixel of d where dest does not hold the pixel of s in source.
std::string CopyMismatch(Surface& dest, Surface& source, const DrawRect& d, const DrawRect& s)
{
    // d and s are taken to be the same size; offset (x,y) of d is compared with the same offset of
    // s.
    const Pixels to = ReadAll(dest), from = ReadAll(source);
    for (int32_t y = 0; y < d.Height(); ++y)
        for (int32_t x = 0; x < d.Width(); ++x)
            if (to.At(d.left + x, d.top + y) != from.At(s.left + x, s.top + y))
                return std::to_string(x) + "," + std::to_string(y);
    return "";
}

TEST_F(DrawDamage, RepeatedCopiesShowWhatFullCopiesShow)
{
    // Windowed: the frame (a backdrop copied in, then drawn over) goes to
    // the primary each frame at the window's place, while writes land on
    // the primary in between, as a pointer does; now and then the window
    // moves or a different part is copied.
    const PixelFormat f = PixelFormat::Xrgb8888();
    auto primary = Make(PrimaryDesc());
    auto frame = Make(OffscreenDesc(200, 150, f));
    auto backdrop = Make(OffscreenDesc(200, 150, f));
    auto other = Make(OffscreenDesc(64, 64, f));
    Dice dice(11);
    WriteAll(*backdrop, Pixels{200, 150, std::vector<uint32_t>(200 * 150, 0x123456)});
    DrawRect whole{0, 0, 200, 150};
    int32_t ox = 40, oy = 30;
    // Each round: one time in ten the backdrop changes, the frame is refreshed from it and drawn
    // over, the primary takes pointer-like writes, and the frame is copied to the window's place.
    // Both the primary and the presented frame must then match full copies.
    for (int i = 0; i < 150; ++i) {
        if (dice.OneIn(10))
            RandomWrite(dice, *backdrop, *other);
        frame->Blt(&whole, backdrop.get(), &whole, DDBLT_WAIT, nullptr);
        ASSERT_EQ(CopyMismatch(*frame, *backdrop, whole, whole), "") << "frame " << i;
        for (int n = dice.Below(6); n > 0; --n)
            RandomWrite(dice, *frame, dice.OneIn(2) ? *other : *backdrop);
        for (int n = dice.Below(3); n > 0; --n)
            RandomWrite(dice, *primary, *other);
        if (dice.OneIn(20)) {
            // The new window origin is at most (119,89), so the 200x150 frame still fits on the
            // 320x240 screen.
            ox = dice.Below(120);
            oy = dice.Below(90);
        }
        // One copy in fifteen takes only a part of the frame.
        const DrawRect src = dice.OneIn(15) ? dice.Inside(200, 150) : whole;
        const DrawRect dest{src.left + ox, src.top + oy, src.right + ox, src.bottom + oy};
        ASSERT_EQ(primary->Blt(&dest, frame.get(), &src, DDBLT_WAIT, nullptr), DD_OK);
        ASSERT_EQ(CopyMismatch(*primary, *frame, dest, src), "") << "frame " << i;
        ASSERT_EQ(PresentedMismatch(*presenter, *primary), "") << "frame " << i;
    }
}

TEST_F(DrawDamage, ACopyMadeAgainRecordsOnlyThePixelsItChanges)
{
    // A large copy made again writes only what differs from the source, so
    // copies from its destination later have nothing more to compare; over
    // much written since it copies the areas written, all of them recorded.
    const PixelFormat f = PixelFormat::Xrgb8888();
    const DrawRect whole{0, 0, 400, 300};
    auto backdrop = Make(OffscreenDesc(400, 300, f));
    Pixels pattern{400, 300, std::vector<uint32_t>(400 * 300)};
    for (size_t i = 0; i < pattern.values.size(); ++i)
        pattern.values[i] = uint32_t(i * 2654435761u) & 0xFFFFFFu;
    WriteAll(*backdrop, pattern);
    // The backdrop's own pixels copied into r of the frame again.
    auto copyBack = [&](DrawRect r) {
        // The returned writer copies the backdrop's own pixels into the same place in the frame: a
        // write that changes no pixel.
        return [&backdrop, r](Surface& frame) {
            ASSERT_EQ(frame.BltFast(r.left, r.top, backdrop.get(), &r, DDBLTFAST_WAIT), DD_OK);
        };
    };
    const struct {
        const char* what;
        std::function<void(Surface& frame)> write;   // into the frame between the copies
        bool recorded;                               // the copy made again records a write
    } kCases[] = {
        {"nothing", [](Surface&) {}, false},
        {"the source's own pixels again", copyBack({30, 40, 90, 70}), false},
        {"a fill",
         [](Surface& frame) {
             BltFx fx;
             fx.fillColor = 0x010203;
             const DrawRect r{50, 20, 61, 25};
             ASSERT_EQ(frame.Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
         },
         true},
        {"the source's own pixels again over most of the frame", copyBack({0, 10, 400, 290}), true},
        {"fills over most of the frame",
         [](Surface& frame) {
             BltFx fx;
             fx.fillColor = 0x0A0B0C;
             for (const DrawRect& r : {DrawRect{0, 0, 300, 200}, DrawRect{250, 150, 400, 300}, DrawRect{5, 290, 9, 292}})
                 ASSERT_EQ(frame.Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
         },
         true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto frame = Make(OffscreenDesc(400, 300, f));
        // After this copy the frame equals the backdrop; c.write then changes it or not, and the
        // same copy is made again below.
        ASSERT_EQ(frame->Blt(&whole, backdrop.get(), &whole, DDBLT_WAIT, nullptr), DD_OK);
        c.write(*frame);
        const Pixels before = ReadAll(*frame);
        const uint64_t mark = frame->ChangeCount();
        ASSERT_EQ(frame->Blt(&whole, backdrop.get(), &whole, DDBLT_WAIT, nullptr), DD_OK);
        ASSERT_EQ(CopyMismatch(*frame, *backdrop, whole, whole), "");
        std::vector<DrawRect> written;
        frame->WrittenSince(mark, written);
        // Whether the copy made again records anything must match the case: not after "nothing" or
        // after a small write of equal pixels, but after a fill or after much written over the
        // frame.
        EXPECT_EQ(!written.empty(), c.recorded);
        EXPECT_EQ(frame->ChangeCount() != mark, c.recorded);
        Mask m(400, 300);
        for (const DrawRect& r : written)
            m.Add(r);
        // Every pixel that differed from the backdrop before the copy must lie in a recorded
        // rectangle.
        for (size_t p = 0; p < before.values.size(); ++p)
            ASSERT_TRUE(before.values[p] == pattern.values[p] || m.set[p]) << "pixel " << p;
    }
}

TEST_F(DrawDamage, FlipsPresentWhatDiffersFromTheShownPicture)
{
    for (int backBuffers : {1, 2}) {
        SCOPED_TRACE(backBuffers);
        Chain chain;
        ASSERT_NO_FATAL_FAILURE(MakeChain(backBuffers, chain));
        auto& [primary, back, frame, whole] = chain;
        auto other = Make(OffscreenDesc(200, 200, primary->Format()));
        Dice dice(23 + backBuffers);
        for (int i = 0; i < 50; ++i) {
            for (int n = dice.Below(8); n > 0; --n)
                RandomWrite(dice, *frame, *other);
            // Now and then a frame copied in part only.
            const DrawRect part = dice.OneIn(12) ? dice.Inside(whole.right, whole.bottom) : whole;
            ASSERT_EQ(back->Blt(&part, frame.get(), &part, DDBLT_WAIT, nullptr), DD_OK);
            ASSERT_EQ(CopyMismatch(*back, *frame, part, part), "") << "frame " << i;
            for (int n = dice.Below(3); n > 0; --n)   // the cursor on the frame
                RandomWrite(dice, *back, *other);
            // After each flip, and again after writes onto the primary, the presented frame must
            // equal the primary's pixels.
            ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
            ASSERT_EQ(PresentedMismatch(*presenter, *primary), "") << "flipped, frame " << i;
            for (int n = dice.Below(3); n > 0; --n)   // the pointer moved on the screen
                RandomWrite(dice, *primary, *other);
            ASSERT_EQ(PresentedMismatch(*presenter, *primary), "") << "written, frame " << i;
        }
    }
}

// Frames whose draws repeat, told with their keys, are compared only where
// they do not: each frame still shows what was drawn, also where the
// backdrop, a draw or a write without a key changed.
TEST_F(DrawDamage, FramesRepeatingTheirDrawsShowWhatChanged)
{
    // A draw told by its key: the same key writes the same pixels there.
    auto keyedDraw = [](Surface& s, uint64_t key) {
        // The key fixes a 40x30 rectangle whose corner lies at x up to 279 and y up to 199, so it
        // fits the 320x240 screen.
        const DrawRect r{int32_t(key % 280), int32_t(key / 280 % 200), int32_t(key % 280) + 40,
                         int32_t(key / 280 % 200) + 30};
        SurfaceDesc d;
        ASSERT_EQ(s.Lock(nullptr, d, DDLOCK_WAIT | DDLOCK_REPORTWRITES), DD_OK);
        // The draw is told together with a key made from its own key, and the pixels written
        // depend only on the key and the position, so the same key writes the same pixels.
        s.NoteWritten(r, MixDrawKey(key, 7));
        // Every third row and every second column from an offset of key % 3 are written, so the
        // draw leaves gaps that keep the backdrop.
        for (int32_t y = r.top; y < r.bottom; y += 3) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.surface) + size_t(y) * d.pitch);
            for (int32_t x = r.left + int32_t(key % 3); x < r.right; x += 2)
                row[x] = uint32_t(MixDrawKey(key, uint64_t(y) << 16 | uint32_t(x))) & 0xFFFFFFu;
        }
        ASSERT_EQ(s.Unlock(nullptr), DD_OK);
    };
    for (int backBuffers : {1, 2}) {
        SCOPED_TRACE(backBuffers);
        Chain chain;
        ASSERT_NO_FATAL_FAILURE(MakeChain(backBuffers, chain));
        auto& [primary, back, frame, whole] = chain;
        auto backdrop = Make(OffscreenDesc(whole.right, whole.bottom, primary->Format()));
        auto other = Make(OffscreenDesc(200, 200, primary->Format()));
        Dice dice(41 + backBuffers);
        // Forty rounds of writes give the backdrop and the other source varied content before any
        // frame.
        for (int n = 0; n < 40; ++n) {
            RandomWrite(dice, *backdrop, *other);
            RandomWrite(dice, *other, *backdrop);
        }
        std::vector<uint64_t> keys;
        for (int n = 0; n < 12; ++n)
            keys.push_back(dice.Word());
        for (int i = 0; i < 120; ++i) {
            SCOPED_TRACE(i);
            // Most frames repeat the one before; some change a draw, the
            // backdrop or the pictures copied, or write without a key.
            const int change = dice.Below(10);
            if (change == 0)
                keys[size_t(dice.Below(int32_t(keys.size())))] = dice.Word();
            else if (change == 1)
                RandomWrite(dice, *backdrop, *other);
            else if (change == 2)
                RandomWrite(dice, *other, *backdrop);
            ASSERT_EQ(frame->Blt(&whole, backdrop.get(), &whole, DDBLT_WAIT, nullptr), DD_OK);
            for (size_t k = 0; k < keys.size(); ++k) {
                keyedDraw(*frame, keys[k]);
                if (k == 5 && change == 3)
                    RandomWrite(dice, *frame, *other);
            }
            // A strip copied over the draws: it covers rows of tiles only in part.
            const DrawRect strip{0, 0, 200, 8};
            // Rows 100 to 107 of the frame come from the other source after every round's draws.
            ASSERT_EQ(frame->BltFast(0, 100, other.get(), &strip, DDBLTFAST_WAIT), DD_OK);
            ASSERT_EQ(back->Blt(&whole, frame.get(), &whole, DDBLT_WAIT, nullptr), DD_OK);
            ASSERT_EQ(CopyMismatch(*back, *frame, whole, whole), "");
            if (change == 4)   // the cursor on the frame
                RandomWrite(dice, *back, *other);
            ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
            ASSERT_EQ(PresentedMismatch(*presenter, *primary), "");
            if (change == 5)   // the pointer moved on the screen
                RandomWrite(dice, *primary, *other);
        }
    }
}

}  // namespace DrawDamageTest
