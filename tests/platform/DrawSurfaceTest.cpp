#include "DrawTestSupport.h"

#include <climits>
#include <random>

namespace {

using namespace DrawTest;

struct FormatCase {
    const char* name;
    PixelFormat format;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

const FormatCase kFormats[] = {
    {"565", PixelFormat::Rgb565()},     {"555", PixelFormat::Rgb555()},     {"4444", PixelFormat::Argb4444()},
    {"888", PixelFormat::Rgb888()},     {"x888", PixelFormat::Xrgb8888()}, {"8888", PixelFormat::Argb8888()},
    {"pal8", PixelFormat::Palette8()},
};

uint32_t ValueMask(const PixelFormat& f)
{
    return f.bitsPerPixel == 32 ? 0xFFFFFFFFu : (1u << f.bitsPerPixel) - 1;
}

// Random pixels drawn from a few values, so colour keys hit often.
Pixels RandomPixels(int32_t w, int32_t h, const PixelFormat& f, uint32_t seed)
{
    auto next = [rng = std::mt19937(seed)]() mutable { return uint32_t(rng()); };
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
    Pixels out = before;
    const uint32_t keyBits = f.IsPalettized() ? 0xFF : (f.redMask | f.greenMask | f.blueMask | f.alphaMask);
    for (int32_t y = 0; y < before.height; ++y)
        for (int32_t x = 0; x < before.width; ++x) {
            if (x < dest.left || x >= dest.right || y < dest.top || y >= dest.bottom)
                continue;
            bool inClip = false;
            for (const DrawRect& c : clips)
                inClip |= x >= c.left && x < c.right && y >= c.top && y < c.bottom;
            if (!inClip)
                continue;
            double fx = (x - dest.left + 0.5) * src.Width() / dest.Width();
            double fy = (y - dest.top + 0.5) * src.Height() / dest.Height();
            uint32_t p = source.At(src.left + int32_t(fx), src.top + int32_t(fy));
            if (key && (p & keyBits) == (*key & keyBits))
                continue;
            out.At(x, y) = p;
        }
    return out;
}

class DrawSurfaceFormat : public DrawFixture, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(DrawSurfaceFormat, LockGivesPaddedPitchMasksAndRectangleAddress)
{
    const PixelFormat f = GetParam().format;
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
        uint8_t* base = static_cast<uint8_t*>(d.surface);
        ASSERT_EQ(s->Unlock(nullptr), DD_OK);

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
    const uint32_t key = srcPx.At(0, 0);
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
    const std::vector<DrawRect> whole{{0, 0, 16, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Pixels before = RandomPixels(16, 12, f, 99);
        WriteAll(*dst, before);
        ASSERT_EQ(dst->Blt(&c.dest, src.get(), &c.src, DDBLT_WAIT | (c.keyed ? DDBLT_KEYSRC : 0), nullptr), DD_OK);
        const Pixels want = ReferenceBlt(before, srcPx, c.dest, c.src, whole, f, c.keyed ? &key : nullptr);
        EXPECT_EQ(ReadAll(*dst).values, want.values);
    }

    // The same through a clipper with two rectangles, one partly outside.
    std::shared_ptr<Clipper> clipper;
    ASSERT_EQ(device->CreateClipper(0, clipper), DD_OK);
    const std::vector<DrawRect> clips{{0, 0, 5, 4}, {9, 6, 30, 30}};
    ASSERT_EQ(clipper->SetClipList(clips), DD_OK);
    ASSERT_EQ(dst->SetClipper(clipper), DD_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("clipped: ") + c.what);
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
    DrawRect part{1, 1, 6, 5};
    for (bool keyed : {false, true}) {
        const Pixels before = RandomPixels(12, 10, f, 12);
        WriteAll(*dst, before);
        ASSERT_EQ(dst->BltFast(7, 6, src.get(), &part, keyed ? DDBLTFAST_SRCCOLORKEY : DDBLTFAST_NOCOLORKEY), DD_OK);
        EXPECT_EQ(ReadAll(*dst).values,
                  ReferenceBlt(before, srcPx, {7, 6, 12, 10}, part, whole, f, keyed ? &key : nullptr).values);
    }
    const Pixels before = ReadAll(*dst);
    EXPECT_EQ(dst->BltFast(8, 6, src.get(), &part, 0), DDERR_INVALIDRECT);
    EXPECT_EQ(dst->BltFast(-1, 0, src.get(), &part, 0), DDERR_INVALIDRECT);
    EXPECT_EQ(ReadAll(*dst).values, before.values);
}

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
    EXPECT_EQ(a->Unlock(nullptr), DDERR_NOTLOCKED);
    ASSERT_EQ(a->Lock(nullptr, d, DDLOCK_WAIT), DD_OK);
    EXPECT_TRUE(a->IsLocked());
    EXPECT_EQ(a->Lock(nullptr, d, DDLOCK_WAIT), DDERR_SURFACEBUSY);
    // A locked surface takes part in no Blt, as destination or as source.
    EXPECT_EQ(a->Blt(nullptr, b.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(b->Blt(nullptr, a.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(b->BltFast(0, 0, a.get(), nullptr, 0), DDERR_SURFACEBUSY);
    DrawRect other{0, 0, 1, 1};
    EXPECT_EQ(a->Unlock(&other), DDERR_INVALIDRECT);
    EXPECT_EQ(a->Unlock(nullptr), DD_OK);
    EXPECT_EQ(b->Blt(nullptr, a.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);

    DrawRect outside{2, 2, 5, 3};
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
    DrawRect outsideSource{2, 2, 5, 4};
    DrawRect inverted{3, 0, 1, 2};
    DrawRect emptySource{1, 1, 1, 3};
    DrawRect some{0, 0, 2, 2};
    EXPECT_EQ(a->Blt(nullptr, b.get(), &outsideSource, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(a->Blt(&inverted, b.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    DrawRect vast{INT32_MIN, 0, INT32_MAX, 2};
    EXPECT_EQ(a->Blt(&vast, b.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(a->Blt(&some, b.get(), &emptySource, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(a->Blt(nullptr, c.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(a->Blt(nullptr, b.get(), nullptr, DDBLT_KEYSRC, nullptr), DDERR_NOCOLORKEY);
    EXPECT_EQ(a->Blt(nullptr, nullptr, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(a->Blt(nullptr, b.get(), nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDPARAMS);
    EXPECT_EQ(a->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, nullptr), DDERR_INVALIDPARAMS);
    fx.ddfx = DDBLTFX_ARITHSTRETCHY;
    EXPECT_EQ(a->Blt(nullptr, b.get(), nullptr, DDBLT_DDFX | DDBLT_WAIT, &fx), DD_OK);
    fx.ddfx = 0x2;
    EXPECT_EQ(a->Blt(nullptr, b.get(), nullptr, DDBLT_DDFX | DDBLT_WAIT, &fx), DDERR_UNSUPPORTED);

    // A clipper with nothing to clip to refuses; BltFast refuses any clipper.
    std::shared_ptr<Clipper> clipper;
    ASSERT_EQ(device->CreateClipper(0, clipper), DD_OK);
    ASSERT_EQ(a->SetClipper(clipper), DD_OK);
    EXPECT_EQ(a->Blt(nullptr, b.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_NOCLIPLIST);
    EXPECT_EQ(a->BltFast(0, 0, b.get(), nullptr, 0), DDERR_BLTFASTCANTCLIP);
    ASSERT_EQ(clipper->SetHWnd(0, 5), DD_OK);
    EXPECT_EQ(clipper->SetClipList({{0, 0, 1, 1}}), DDERR_CLIPPERISUSINGHWND);
    // A window whose place is unknown clips to the surface only.
    EXPECT_EQ(a->Blt(nullptr, b.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
}

TEST_F(DrawSurface, WindowClipperClipsToTheClientArea)
{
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
    EXPECT_EQ(list, (std::vector<DrawRect>{{2, 1, 5, 3}}));
    ASSERT_EQ(dst->SetClipper(clipper), DD_OK);
    ASSERT_EQ(dst->Blt(nullptr, src.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(ReadAll(*dst).values,
              ReferenceBlt(before, srcPx, {0, 0, 8, 8}, {0, 0, 8, 8}, {{2, 1, 5, 3}}, f, nullptr).values);
}

TEST_F(DrawSurface, ColourKeyAndDescriptionRoundTrip)
{
    auto s = Make(OffscreenDesc(3, 2, PixelFormat::Rgb555(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY));
    ColorKey key;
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
    ASSERT_EQ(s->SetColorKey(DDCKEY_SRCBLT, nullptr), DD_OK);
    EXPECT_EQ(s->GetColorKey(DDCKEY_SRCBLT, key), DDERR_NOCOLORKEY);
}

}  // namespace
