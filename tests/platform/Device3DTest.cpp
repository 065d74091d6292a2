// The 3D device: which pixels a primitive covers, what it writes there, the
// states and calls it refuses, and its failure injection and call counts.
#include "tests/platform/DrawTestSupport.h"

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "platform/Device3D.h"
#include "platform/Device3DFills.h"
#include "platform/Surface.h"

namespace DrawTest {
namespace {

// Owns a driver and the chain opened from it. Open must run before any device call: it creates the
// draw device, sets its cooperative level, makes the render target, queries Direct3D and creates
// the device on that target, in that order. Tests that open more than once reset device, d3d,
// target and dd first, or assign a new driver, so each round starts from new objects.
struct DeviceFixture : ::testing::Test {
    // Tests may replace this driver before Open to get another display mode, no 3D device, or call
    // counts from zero.
    std::shared_ptr<DrawDriver> driver = std::make_shared<DrawDriver>(DrawDriver::DefaultSetup());
    std::shared_ptr<DrawDevice> dd;
    std::shared_ptr<Direct3D> d3d;
    std::shared_ptr<Surface> target;
    std::shared_ptr<Device3D> device;

    void Open(PixelFormat format = PixelFormat::Xrgb8888(), int w = 16, int h = 12)
    {
        ASSERT_EQ(driver->CreateDevice(dd), DD_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(0, DDSCL_NORMAL), DD_OK);
        // The 3D-device cap is what lets the device draw here; a plain off-screen surface is
        // refused as a target in RefusesWhatItDoesNotDraw.
        target = MakeSurface(w, h, format, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
        ASSERT_EQ(Direct3D::Query(dd, d3d), DD_OK);
        ASSERT_EQ(d3d->CreateDevice(target, device), DD_OK);
    }
    // Uses EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
    // value; on failure the result stays null.
    std::shared_ptr<Surface> MakeSurface(int w, int h, PixelFormat format, uint32_t caps)
    {
        SurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.width = w;
        desc.height = h;
        desc.caps = caps;
        desc.pixelFormat = format;
        std::shared_ptr<Surface> s;
        EXPECT_EQ(dd->CreateSurface(desc, s), DD_OK);
        return s;
    }
    // Four vertices of an axis-aligned quad as a strip, one colour.
    static std::vector<D3DVertex> Quad(float x0, float y0, float x1, float y1, uint32_t colour)
    {
        // Corners go top-left, bottom-left, top-right, bottom-right, so a strip makes two
        // triangles sharing a diagonal, and the texture coordinates run from 0 to 1 across the
        // quad.
        return {D3DVertex{x0, y0, 0, 1, colour, 0, 0, 0}, D3DVertex{x0, y1, 0, 1, colour, 0, 0, 1},
                D3DVertex{x1, y0, 0, 1, colour, 0, 1, 0}, D3DVertex{x1, y1, 0, 1, colour, 0, 1, 1}};
    }
    DDResult Draw(uint32_t type, const std::vector<D3DVertex>& v)
    {
        // The vertex count comes from the vector; every draw made through this helper passes
        // D3DDP_WAIT.
        return device->DrawPrimitive(type, kD3DVertexFormat, v.data(), uint32_t(v.size()), D3DDP_WAIT);
    }
    // "x,y " of every pixel that differs from 0.
    std::string Covered()
    {
        // Rows are scanned top to bottom and each left to right, so the string lists covered
        // pixels in that order.
        const Pixels px = ReadAll(*target);
        std::string s;
        for (int y = 0; y < px.height; ++y)
            for (int x = 0; x < px.width; ++x)
                if (px.At(x, y) != 0)
                    s += std::to_string(x) + "," + std::to_string(y) + " ";
        return s;
    }
};

TEST_F(DeviceFixture, QuadsAtHalfPixelsCoverWholePixels)
{
    Open();
    ASSERT_EQ(device->BeginScene(), DD_OK);
    // The renderer's quads sit half a pixel up and left: they cover exactly
    // the pixels of their rectangle, the last row and column included.
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, Quad(1.5f, 2.5f, 4.5f, 4.5f, 0xFFFFFFFFu)), DD_OK);
    // Pixel centres lie on whole coordinates: x from 1.5 to 4.5 holds centres 2, 3 and 4, y from
    // 2.5 to 4.5 holds 3 and 4, six pixels in all.
    EXPECT_EQ(Covered(), "2,3 3,3 4,3 2,4 3,4 4,4 ");
    // A quad at -0.5 reaches row and column 0, and one past the target
    // stops at its last row and column.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), DD_OK);
    // A fan one pixel wide around (0, 0) covers only that pixel's centre.
    ASSERT_EQ(Draw(D3DPT_TRIANGLEFAN, {D3DVertex{-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu}, D3DVertex{0.5f, -0.5f, 0, 1, 0xFFFFFFFFu},
                                       D3DVertex{0.5f, 0.5f, 0, 1, 0xFFFFFFFFu}, D3DVertex{-0.5f, 0.5f, 0, 1, 0xFFFFFFFFu}}),
              DD_OK);
    EXPECT_EQ(Covered(), "0,0 ");
    // From 14.5 the quad holds centre 15 and from 10.5 centre 11; the rest lies past the 16 by 12
    // target, and pixel 0,0 stays since nothing cleared it.
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, Quad(14.5f, 10.5f, 40.0f, 30.0f, 0xFFFFFFFFu)), DD_OK);
    EXPECT_EQ(Covered(), "0,0 15,11 ");
    ASSERT_EQ(device->EndScene(), DD_OK);
}

TEST_F(DeviceFixture, LinesCoverTheirStartButNotTheirEnd)
{
    Open();
    ASSERT_EQ(device->BeginScene(), DD_OK);
    // The renderer's line: the end pixel comes from a short third segment.
    ASSERT_EQ(Draw(D3DPT_LINESTRIP, {D3DVertex{2, 3, 0, 1, 0xFFFF0000u}, D3DVertex{6, 3, 0, 1, 0xFFFF0000u}}), DD_OK);
    // The line from x 2 to 6 lights 2 to 5, leaving out its end pixel.
    EXPECT_EQ(Covered(), "2,3 3,3 4,3 5,3 ");
    // The short segment starting at (6, 3) lights its own start, the pixel the first line left
    // out.
    ASSERT_EQ(Draw(D3DPT_LINESTRIP, {D3DVertex{6, 3, 0, 1, 0xFFFF0000u}, D3DVertex{6.5f, 3.5f, 0, 1, 0xFFFF0000u}}), DD_OK);
    EXPECT_EQ(Covered(), "2,3 3,3 4,3 5,3 6,3 ");
    // Steep, and clipped by the target.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), DD_OK);
    ASSERT_EQ(Draw(D3DPT_LINESTRIP, {D3DVertex{15, 9, 0, 1, 0xFFFFFFFFu}, D3DVertex{15, 40, 0, 1, 0xFFFFFFFFu}}), DD_OK);
    // From y 9 to 40 on a target 12 high, only rows 9, 10 and 11 remain.
    EXPECT_EQ(Covered(), "15,9 15,10 15,11 ");
    ASSERT_EQ(device->EndScene(), DD_OK);
}

TEST_F(DeviceFixture, ClippedStripesKeepTheirTexels)
{
    Open();
    // Stripes of opaque black and white, drawn two pixels up and left of the
    // target: what shows is the stripes from the third column on.
    std::shared_ptr<Surface> tex = MakeSurface(8, 8, PixelFormat::Argb8888(), DDSCAPS_TEXTURE);
    // Odd columns opaque white, even columns opaque black.
    Pixels px{8, 8, std::vector<uint32_t>(64)};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            px.At(x, y) = x % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    WriteAll(*tex, px);
    ASSERT_EQ(device->SetTexture(0, tex), DD_OK);
    ASSERT_EQ(device->BeginScene(), DD_OK);
    // The quad starts at −2.5, so pixel x shows texel x + 2, which has the same parity: hence the
    // expectation below.
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, Quad(-2.5f, -2.5f, 5.5f, 5.5f, 0xFFFFFFFFu)), DD_OK);
    const Pixels got = ReadAll(*target);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(got.At(x, y), x % 2 ? 0xFFFFFFu : 0u) << x << "," << y;
    // Column 6 lies past the quad's right edge at 5.5 and is never written.
    EXPECT_EQ(got.At(6, 0), 0u);
}

TEST_F(DeviceFixture, VerticesThatAreNotNumbersDrawNothing)
{
    Open();
    ASSERT_EQ(device->BeginScene(), DD_OK);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf}) {
        // A non-finite coordinate is no error: the draw succeeds and covers nothing, for every bad
        // value and both primitive kinds.
        EXPECT_EQ(Draw(D3DPT_TRIANGLESTRIP, Quad(1, 1, bad, 5, 0xFFFFFFFFu)), DD_OK);
        EXPECT_EQ(Draw(D3DPT_LINESTRIP, {D3DVertex{1, 1, 0, 1, 0xFFFFFFFFu}, D3DVertex{bad, 2, 0, 1, 0xFFFFFFFFu}}), DD_OK);
    }
    EXPECT_EQ(Covered(), "");
    // Far away but finite: clipped, no trouble.
    EXPECT_EQ(Draw(D3DPT_TRIANGLESTRIP, Quad(-1e30f, -1e30f, 1e30f, 1e30f, 0xFF010203u)), DD_OK);
    EXPECT_EQ(ReadAll(*target).At(15, 11), 0x010203u);
}

struct TexelCase {
    const char* name;
    PixelFormat format;
    // The texel as stored in its own format, before widening.
    uint32_t raw;
    uint32_t argb;   // what it draws with white diffuse and no blending
};

TEST_F(DeviceFixture, TexelsWidenByTheirFormat)
{
    // 0x8C3F in 4-4-4-4 is alpha 8, red C, green 3, blue F; times 17 each gives 88, CC, 33, FF.
    // 0xF81F in 5-6-5 is red 31, green 0, blue 31, widened to FF, 00, FF with alpha FF.
    const TexelCase cases[] = {
        {"A4R4G4B4 keeps its alpha, nibble x 17", PixelFormat::Argb4444(), 0x8C3F, 0x88CC33FFu},
        {"R5G6B5 repeats its top bits", PixelFormat::Rgb565(), 0xF81F, 0xFFFF00FFu},
        {"A8R8G8B8 as it is", PixelFormat::Argb8888(), 0x40123456u, 0x40123456u},
    };
    for (const TexelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Open replaces every object of the previous iteration, so each case draws with a new
        // device into a new target.
        Open(PixelFormat::Argb8888());
        std::shared_ptr<Surface> tex = MakeSurface(1, 1, c.format, DDSCAPS_TEXTURE);
        WriteAll(*tex, Pixels{1, 1, {c.raw}});
        ASSERT_EQ(device->SetTexture(0, tex), DD_OK);
        ASSERT_EQ(device->BeginScene(), DD_OK);
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFFFu)), DD_OK);
        // An alpha-blended draw over black shows the alpha too.
        EXPECT_EQ(ReadAll(*target).At(0, 0) & 0xFFFFFFu, c.argb & 0xFFFFFFu);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1), DD_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), DD_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), DD_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0), DD_OK);
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFFFu)), DD_OK);
        // Expected red over black is r × a / 255 rounded: for the 4-4-4-4 case r 204 and a 136
        // give (27744 + 127) / 255 = 109.
        const uint32_t a = c.argb >> 24, r = (c.argb >> 16) & 0xFF;
        EXPECT_EQ((ReadAll(*target).At(0, 0) >> 16) & 0xFF, (r * a + 127) / 255);
        ASSERT_EQ(device->EndScene(), DD_OK);
    }
}

TEST_F(DeviceFixture, PalettesCarryAlpha)
{
    Open();
    std::shared_ptr<Surface> tex = MakeSurface(2, 1, PixelFormat::Palette8(), DDSCAPS_TEXTURE);
    WriteAll(*tex, Pixels{2, 1, {0, 1}});
    // All entries but the two set below stay zeroed.
    PaletteEntry entries[256] = {};
    entries[0] = PaletteEntry{255, 0, 0, 0};     // transparent red
    entries[1] = PaletteEntry{0, 0, 255, 255};   // opaque blue
    std::shared_ptr<Palette> pal;
    // With DDPCAPS_ALPHA in the caps the entries' alpha takes part in blending, as the two checks
    // below show.
    ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA, entries, pal), DD_OK);
    ASSERT_EQ(tex->SetPalette(pal), DD_OK);
    ASSERT_EQ(device->SetTexture(0, tex), DD_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1), DD_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), DD_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), DD_OK);
    ASSERT_EQ(device->BeginScene(), DD_OK);
    // The quad spans two pixels, sampling index 0 at pixel 0 and index 1 at pixel 1.
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, 1.5f, 0.5f, 0xFFFFFFFFu)), DD_OK);
    // Red at alpha 0 over black leaves black; opaque blue replaces it.
    EXPECT_EQ(ReadAll(*target).At(0, 0), 0u);
    EXPECT_EQ(ReadAll(*target).At(1, 0), 0x0000FFu);
}

// Frames of a backdrop (a picture over the whole target: 5-6-5, 8-8-8-8
// with every alpha 255, or with one texel of alpha 254) and a picture
// moving over it, as a screen draws them, against the same frames from a
// device made anew each frame (which has drawn nothing before): the same
// pixels every frame, whether the backdrop repeats (normally blended or
// written), its texture or colour changes, it is see-through (drawn over
// itself), or a clear or a triangle marks the target between its draws.
// Where an opaque backdrop only repeats, the frame's writes cover little
// more than the moving pictures and what they left; a backdrop that is not
// wholly opaque is drawn whole whenever it is blended.
TEST_F(DeviceFixture, RepeatedBackdropsMatchFramesDrawnAfresh)
{
    constexpr int kW = 256, kH = 96;   // larger than the smallest rectangle the device repeats
    struct {
        const char* name;
        PixelFormat format;
        bool opaque;
    } const kinds[] = {{"5-6-5", PixelFormat::Rgb565(), true},
                       {"8-8-8-8 opaque", PixelFormat::Argb8888(), true},
                       {"8-8-8-8 with a texel of alpha 254", PixelFormat::Argb8888(), false}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // fresh is the reference that a new device draws into each frame; like the target, it
        // keeps its pixels from one frame to the next.
        Open(PixelFormat::Xrgb8888(), kW, kH);
        std::shared_ptr<Surface> fresh =
            MakeSurface(kW, kH, PixelFormat::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
        // The generator is reseeded per kind, so every kind sees the same sequence of random
        // values.
        std::mt19937 rng(5);
        auto backdropPicture = [&] {
            Pixels px{kW, kH, std::vector<uint32_t>(size_t(kW) * kH)};
            for (uint32_t& p : px.values)
                p = kind.format == PixelFormat::Rgb565() ? rng() & 0xFFFF : rng() | 0xFF000000u;
            if (!kind.opaque)
                px.At(kW - 1, kH - 1) &= 0xFEFFFFFFu;
            return px;
        };
        std::shared_ptr<Surface> backdrop = MakeSurface(kW, kH, kind.format, DDSCAPS_TEXTURE);
        std::shared_ptr<Surface> sprite = MakeSurface(6, 6, PixelFormat::Argb8888(), DDSCAPS_TEXTURE);
        WriteAll(*backdrop, backdropPicture());
        Pixels spritePicture{6, 6, std::vector<uint32_t>(36)};
        for (uint32_t& p : spritePicture.values)
            p = rng();
        WriteAll(*sprite, spritePicture);

        auto drawFrame = [&](Device3D& d, int frame) {
            // Frames 0 to 6 blend the backdrop; frames 7 to 9 write it without blending.
            const bool blend = frame < 7;
            ASSERT_EQ(d.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, blend ? 1 : 0), DD_OK);
            ASSERT_EQ(d.SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), DD_OK);
            ASSERT_EQ(d.SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), DD_OK);
            ASSERT_EQ(d.BeginScene(), DD_OK);
            // Frame 4 tints the backdrop, frames 5 and 6 draw it at half alpha so the previous
            // frame shows through; every other frame draws it white.
            const uint32_t diffuse = frame == 4 ? 0xFFC08040u : frame == 5 || frame == 6 ? 0x80FFFFFFu : 0xFFFFFFFFu;
            ASSERT_EQ(d.SetTexture(0, backdrop), DD_OK);
            std::vector<D3DVertex> quad = Quad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, diffuse);
            ASSERT_EQ(d.DrawPrimitive(D3DPT_TRIANGLESTRIP, kD3DVertexFormat, quad.data(), 4, 0), DD_OK);
            // The sprite is always blended, whatever the backdrop did.
            ASSERT_EQ(d.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1), DD_OK);
            ASSERT_EQ(d.SetTexture(0, sprite), DD_OK);
            // The sprite moves 11 pixels right each frame and 5 down, its row wrapping every 8
            // frames: frame 3 puts it at 41.5, 18.5.
            const float x = 8.5f + 11 * frame, y = 3.5f + 5 * (frame % 8);
            quad = Quad(x, y, x + 6, y + 6, 0xFFFFFFFFu);
            ASSERT_EQ(d.DrawPrimitive(D3DPT_TRIANGLESTRIP, kD3DVertexFormat, quad.data(), 4, 0), DD_OK);
            if (frame == 2) {
                // Frame 2 adds a triangle at alpha 0xC0, still textured with the sprite.
                D3DVertex tri[3] = {{40, 40, 0, 1, 0xC0FFFFFFu, 0, 0, 0}, {50, 42, 0, 1, 0xC0FFFFFFu, 0, 1, 0},
                                    {44, 50, 0, 1, 0xC0FFFFFFu, 0, 0, 1}};
                ASSERT_EQ(d.DrawPrimitive(D3DPT_TRIANGLELIST, kD3DVertexFormat, tri, 3, 0), DD_OK);
            }
            if (frame == 6) {
                const DrawRect hole{100, 10, 110, 20};
                // Frame 6 clears a 10 by 10 hole to green inside the scene.
                ASSERT_EQ(d.Clear(1, &hole, D3DCLEAR_TARGET, 0xFF00FF00u, 1, 0), DD_OK);
            }
            ASSERT_EQ(d.EndScene(), DD_OK);
        };

        for (int frame = 0; frame < 10; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            // Frame 3 rewrites the backdrop's texels, so an unchanged draw must show a changed
            // texture.
            if (frame == 3)
                WriteAll(*backdrop, backdropPicture());
            // The mark is taken before the frame, so WrittenSince reports only this frame's
            // writes.
            const uint64_t mark = target->ChangeCount();
            drawFrame(*device, frame);
            std::shared_ptr<Device3D> afresh;
            // A device made now has no record of earlier frames, so its output is this frame's
            // reference.
            ASSERT_EQ(d3d->CreateDevice(fresh, afresh), DD_OK);
            drawFrame(*afresh, frame);
            ASSERT_EQ(ReadAll(*target).values, ReadAll(*fresh).values);
            std::vector<DrawRect> written;
            target->WrittenSince(mark, written);
            int64_t area = 0;
            for (const DrawRect& r : written)
                area += int64_t{r.Width()} * r.Height();
            // Frames 1, 2 and 8 repeat the frame before but for the moving
            // picture and the triangle; 8 writes the backdrop without blending.
            if (frame == 8 || ((frame == 1 || frame == 2) && kind.opaque)) {
                // A third of 256 × 96 is 8192 pixels: room for the sprite and what it left, well
                // short of a whole backdrop.
                EXPECT_LT(area, kW * kH / 3);
            } else if (frame != 0 && frame != 7 && frame != 9) {
                // Every other checked frame changes what the backdrop shows or blends one that is
                // not wholly opaque, so it must write at least the 24576 pixels of the target;
                // frames 0, 7 and 9 are not checked.
                EXPECT_GE(area, kW * kH);
            }
        }
        // Clearing these lets the next kind's Open start a new chain.
        device.reset();
        d3d.reset();
        target.reset();
        dd.reset();
    }
}

// A picture faded out all the way (diffuse alpha 0), blended normally or
// added, changes no pixel: the device skips it and records no write, so the
// frame is not presented again for it. Other blends, or any vertex with
// alpha, still draw.
TEST_F(DeviceFixture, DrawsFadedOutAllTheWayWriteNothing)
{
    // Rect and Turned draw a textured strip; Untextured draws a triangle list and Line a line
    // strip, both with no texture.
    enum Shape { Rect, Turned, Untextured, Line };
    struct {
        const char* name;
        PixelFormat format;
        uint32_t src, dest;
        Shape shape;
        // Rect uses only the first alpha, Turned reuses the first for its fourth corner.
        uint32_t alphas[3];   // of the vertices
        // True for the ONE/ZERO blend, which ignores vertex alpha, and where some vertex has alpha
        // 255.
        bool writes;
    } const cases[] = {
        {"normal blend, picture at its own size", PixelFormat::Xrgb8888(), D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, Rect, {0, 0, 0}, false},
        {"normal blend into 5-6-5", PixelFormat::Rgb565(), D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, Rect, {0, 0, 0}, false},
        {"added picture", PixelFormat::Xrgb8888(), D3DBLEND_SRCALPHA, D3DBLEND_ONE, Rect, {0, 0, 0}, false},
        {"added into 5-6-5, turned", PixelFormat::Rgb565(), D3DBLEND_SRCALPHA, D3DBLEND_ONE, Turned, {0, 0, 0}, false},
        {"turned picture", PixelFormat::Xrgb8888(), D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, Turned, {0, 0, 0}, false},
        {"untextured triangle", PixelFormat::Xrgb8888(), D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, Untextured, {0, 0, 0}, false},
        {"line", PixelFormat::Rgb565(), D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, Line, {0, 0, 0}, false},
        {"source taken whole", PixelFormat::Xrgb8888(), D3DBLEND_ONE, D3DBLEND_ZERO, Rect, {0, 0, 0}, true},
        {"one vertex with alpha", PixelFormat::Xrgb8888(), D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, Untextured, {0, 0, 255}, true},
        {"one vertex with alpha, line", PixelFormat::Xrgb8888(), D3DBLEND_SRCALPHA, D3DBLEND_ONE, Line, {255, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.format, 16, 12);
        std::mt19937 rng(11);
        Pixels before{16, 12, std::vector<uint32_t>(16 * 12)};
        for (uint32_t& p : before.values)
            p = c.format == PixelFormat::Rgb565() ? rng() & 0xFFFF : rng() & 0xFFFFFF;
        WriteAll(*target, before);
        std::shared_ptr<Surface> picture = MakeSurface(8, 8, PixelFormat::Argb8888(), DDSCAPS_TEXTURE);
        Pixels texels{8, 8, std::vector<uint32_t>(64)};
        for (uint32_t& p : texels.values)
            p = rng() | 0xFF000000u;
        WriteAll(*picture, texels);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1), DD_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, c.src), DD_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, c.dest), DD_OK);
        ASSERT_EQ(device->SetTexture(0, c.shape == Untextured || c.shape == Line ? nullptr : picture), DD_OK);
        // White with the case's alpha: alpha 255 gives 0xFFFFFFFF, alpha 0 gives 0x00FFFFFF.
        auto colour = [&](int i) { return c.alphas[i] << 24 | 0xFFFFFFu; };
        std::vector<D3DVertex> v;
        uint32_t type = D3DPT_TRIANGLESTRIP;
        if (c.shape == Rect) {
            v = Quad(1.5f, 1.5f, 9.5f, 9.5f, colour(0));
        } else if (c.shape == Turned) {
            // A turned quad: its edges are not axis-aligned.
            v = {D3DVertex{8, 0, 0, 1, colour(0), 0, 0, 0}, D3DVertex{0, 6, 0, 1, colour(1), 0, 0, 1},
                 D3DVertex{15, 5, 0, 1, colour(2), 0, 1, 0}, D3DVertex{7, 11, 0, 1, colour(0), 0, 1, 1}};
        } else if (c.shape == Untextured) {
            type = D3DPT_TRIANGLELIST;
            v = {D3DVertex{1, 1, 0, 1, colour(0), 0, 0, 0}, D3DVertex{14, 2, 0, 1, colour(1), 0, 0, 0},
                 D3DVertex{5, 11, 0, 1, colour(2), 0, 0, 0}};
        } else {
            type = D3DPT_LINESTRIP;
            // Two segments: corner to corner, then up the right side.
            v = {D3DVertex{0.5f, 0.5f, 0, 1, colour(0), 0, 0, 0}, D3DVertex{15.5f, 11.5f, 0, 1, colour(1), 0, 0, 0},
                 D3DVertex{15.5f, 0.5f, 0, 1, colour(2), 0, 0, 0}};
        }
        const uint64_t mark = target->ChangeCount();
        ASSERT_EQ(device->BeginScene(), DD_OK);
        ASSERT_EQ(Draw(type, v), DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
        std::vector<DrawRect> written;
        target->WrittenSince(mark, written);
        // Drawing cases must change pixels and report written rectangles; the others must do
        // neither.
        if (c.writes) {
            EXPECT_NE(ReadAll(*target).values, before.values);
            EXPECT_FALSE(written.empty());
        } else {
            EXPECT_EQ(ReadAll(*target).values, before.values);
            EXPECT_TRUE(written.empty());
        }
        device.reset();
        d3d.reset();
        target.reset();
        dd.reset();
    }
}

// Scenes drawn by a device that keeps its record of the scenes before (and
// puts off the draws that repeat it) match the same scenes drawn by a device
// made anew for each, which draws every rectangle: pictures that stay, move,
// change colour, blending, order or texels, primitives and clears among
// them, other writes into the target between and in the middle of scenes,
// reads in the middle, a target whose memory is flipped in turn.
TEST_F(DeviceFixture, ScenesThatRepeatTheirRecordMatchScenesDrawnAfresh)
{
    constexpr int kW = 200, kH = 136;   // edge tiles cut short
    // One step of a scene: Picture and Turned draw a texture, Clear clears through the device,
    // Fill colour-fills through the surface's Blt, Read copies the target's pixels, and Rewrite
    // replaces texture 1's texels with those made from seed.
    struct Op {
        enum Kind { Picture, Turned, Clear, Fill, Read, Rewrite } kind = Picture;
        int texture = 0;
        float x = 0, y = 0, w = 0, h = 0;
        uint32_t diffuse = 0xFFFFFFFFu;
        bool blend = true, add = false, linear = false;
        uint32_t seed = 0;
    };
    // In the flipped pass the target is the back buffer of a flip chain, so the memory it draws
    // into alternates between two buffers as frames flip.
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped target" : "one target");
        driver = std::make_shared<DrawDriver>(DrawDriver::DefaultSetup(DisplayMode{kW, kH, 32, 60}));
        ASSERT_EQ(driver->CreateDevice(dd), DD_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(1, flipped ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN : DDSCL_NORMAL), DD_OK);
        std::shared_ptr<Surface> primary;
        if (flipped) {
            SurfaceDesc desc = PrimaryDesc(1);
            desc.caps |= DDSCAPS_3DDEVICE;
            ASSERT_EQ(dd->CreateSurface(desc, primary), DD_OK);
            // The device draws into the back buffer, not the front.
            ASSERT_EQ(primary->GetAttachedSurface(DDSCAPS_BACKBUFFER, target), DD_OK);
        } else {
            target = MakeSurface(kW, kH, PixelFormat::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
        }
        ASSERT_EQ(Direct3D::Query(dd, d3d), DD_OK);
        ASSERT_EQ(d3d->CreateDevice(target, device), DD_OK);
        // The reference: one target per memory the device's target takes in turn.
        std::shared_ptr<Surface> fresh[2];
        // fresh[0] starts as the target's pixels; in the flipped pass fresh[1] starts as the front
        // buffer's, the memory the target holds after the first flip.
        for (int i = 0; i < 2; ++i) {
            fresh[i] = MakeSurface(kW, kH, target->Format(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
            WriteAll(*fresh[i], ReadAll(i == 0 || !flipped ? *target : *primary));
        }
        std::mt19937 rng(flipped ? 77 : 31);
        // Kind 0 is opaque; kinds 1 and 2 mix alpha 0, 255, 128 and random values, kind 2 with its
        // last texel forced to 254. The same seed gives the same pixels, which is how both texture
        // sets match.
        auto picture = [&](int w, int h, int kind, uint32_t seed) {
            std::mt19937 r(seed);
            Pixels px{w, h, std::vector<uint32_t>(size_t(w) * h)};
            for (uint32_t& p : px.values) {
                const uint32_t a = kind == 0 ? 255u : std::array<uint32_t, 4>{0u, 255u, 128u, uint32_t(r() % 256)}[r() % 4];
                p = a << 24 | (r() & 0xFFFFFF);
            }
            if (kind == 2)
                px.At(w - 1, h - 1) = (px.At(w - 1, h - 1) & 0xFFFFFF) | 0xFE000000u;
            return px;
        };
        // Each device draws with its own textures (same pixels), so that one's
        // rewrites never touch the other's record.
        struct Textures {
            std::shared_ptr<Surface> t[4];
        } textures[2];
        // 16-bit values for the 5-6-5 texture.
        Pixels plain{16, 16, std::vector<uint32_t>(256)};
        for (uint32_t& p : plain.values)
            p = rng() & 0xFFFF;
        for (Textures& set : textures) {
            set.t[0] = MakeSurface(64, 64, PixelFormat::Argb8888(), DDSCAPS_TEXTURE);
            set.t[1] = MakeSurface(40, 24, PixelFormat::Argb8888(), DDSCAPS_TEXTURE);
            set.t[2] = MakeSurface(16, 16, PixelFormat::Rgb565(), DDSCAPS_TEXTURE);
            set.t[3] = MakeSurface(32, 32, PixelFormat::Argb8888(), DDSCAPS_TEXTURE);
            WriteAll(*set.t[0], picture(64, 64, 0, 1));
            WriteAll(*set.t[1], picture(40, 24, 1, 2));
            WriteAll(*set.t[2], plain);
            WriteAll(*set.t[3], picture(32, 32, 2, 3));
        }
        // Fields in order: kind, texture, x, y, w, h, diffuse, blend, add, linear. The fourth
        // entry scales the 40 by 24 picture to 70 by 50 with linear filtering; the last draws at
        // half alpha.
        std::vector<Op> scene = {
            {Op::Picture, 0, 0, 0, kW, kH},   // the backdrop, scaled
            {Op::Picture, 1, 20, 30, 40, 24},
            {Op::Picture, 2, 100, 50, 16, 16},
            {Op::Picture, 1, 60, 70, 70, 50, 0xFFFFFFFFu, true, false, true},
            {Op::Picture, 3, 150, 90, 32, 32},
            {Op::Picture, 1, 130, 10, 40, 24, 0x80FFFFFFu},
        };
        // Every state a picture uses is set before its draw, so no op inherits state from the one
        // before; both devices run the same ops, each with its own texture set and target.
        auto run = [&](Device3D& d, Surface& into, const Textures& set, const std::vector<Op>& ops,
                       std::vector<Pixels>& reads) {
            ASSERT_EQ(d.BeginScene(), DD_OK);
            for (const Op& op : ops) {
                switch (op.kind) {
                case Op::Picture:
                case Op::Turned: {
                    ASSERT_EQ(d.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, op.blend ? 1 : 0), DD_OK);
                    ASSERT_EQ(d.SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), DD_OK);
                    ASSERT_EQ(d.SetRenderState(D3DRENDERSTATE_DESTBLEND, op.add ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA),
                              DD_OK);
                    const uint32_t filter = op.linear ? D3DTFG_LINEAR : D3DTFG_POINT;
                    ASSERT_EQ(d.SetTextureStageState(0, D3DTSS_MAGFILTER, filter), DD_OK);
                    ASSERT_EQ(d.SetTexture(0, set.t[op.texture]), DD_OK);
                    // Corners at x − 0.5 put the picture over pixels x to x + w − 1.
                    std::vector<D3DVertex> v = Quad(op.x - 0.5f, op.y - 0.5f, op.x + op.w - 0.5f, op.y + op.h - 0.5f, op.diffuse);
                    if (op.kind == Op::Turned)
                        v[0].x += 3, v[3].x -= 3;
                    ASSERT_EQ(d.DrawPrimitive(D3DPT_TRIANGLESTRIP, kD3DVertexFormat, v.data(), 4, 0), DD_OK);
                    break;
                }
                case Op::Clear: {
                    // The rectangle's float bounds are truncated to whole pixels.
                    const DrawRect r{int32_t(op.x), int32_t(op.y), int32_t(op.x + op.w), int32_t(op.y + op.h)};
                    ASSERT_EQ(d.Clear(1, &r, D3DCLEAR_TARGET, op.diffuse, 1, 0), DD_OK);
                    break;
                }
                case Op::Fill: {
                    const DrawRect r{int32_t(op.x), int32_t(op.y), int32_t(op.x + op.w), int32_t(op.y + op.h)};
                    BltFx fx;
                    fx.fillColor = op.diffuse;
                    // A 2D colour fill into the target in the middle of the scene, outside the
                    // device's own calls.
                    ASSERT_EQ(into.Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
                    break;
                }
                // A read in the middle of a scene must already show every draw made before it.
                case Op::Read: reads.push_back(ReadAll(into)); break;
                // Texels change between draws of one scene that may use texture 1.
                case Op::Rewrite: WriteAll(*set.t[1], picture(40, 24, 1, op.seed)); break;
                }
            }
            ASSERT_EQ(d.EndScene(), DD_OK);
        };
        auto somewhere = [&](Op op) {
            // x from 0 to 179, y from 0 to 115, sizes 4 to 43, any colour.
            op.x = float(rng() % (kW - 20));
            op.y = float(rng() % (kH - 20));
            op.w = float(4 + rng() % 40);
            op.h = float(4 + rng() % 40);
            op.diffuse = rng();
            return op;
        };
        int quietFrames = 0;
        for (int frame = 0; frame < 60; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            // Lasting changes to the scene, now and then.
            const uint32_t pick = rng() % 16;
            // Never the backdrop at index 0.
            Op& some = scene[1 + rng() % (scene.size() - 1)];
            if (pick == 0 || pick == 1)
                some.x += float(int(rng() % 7) - 3), some.y += float(int(rng() % 5) - 2);
            else if (pick == 2)
                some.diffuse = std::array<uint32_t, 4>{0xFFFFFFFFu, 0x80FFFFFFu, 0x00FFFFFFu, uint32_t(rng())}[rng() % 4];
            else if (pick == 3)
                scene[0].blend = !scene[0].blend;
            else if (pick == 4)
                std::swap(scene[1 + rng() % (scene.size() - 1)], scene[1 + rng() % (scene.size() - 1)]);
            else if (pick == 5)
                some.add = !some.add;
            else if (pick == 6)
                for (Textures& set : textures)   // between scenes
                    WriteAll(*set.t[1], picture(40, 24, 1, 100 + frame));
            // This frame only.
            std::vector<Op> ops = scene;
            // Values 8 to 11 of 12 leave the frame's ops exactly as the scene.
            const uint32_t extra = rng() % 12;
            // Any position from before the first op to after the last.
            const size_t at = rng() % (ops.size() + 1);
            if (extra == 0)
                ops.erase(ops.begin());   // no backdrop: what stood before shows
            else if (extra == 1)
                ops.insert(ops.begin() + at, somewhere(Op{Op::Turned, 1}));
            else if (extra == 2)
                ops.insert(ops.begin() + at, somewhere(Op{Op::Clear}));
            else if (extra == 3)
                ops.insert(ops.begin() + at, somewhere(Op{Op::Fill}));
            else if (extra == 4)
                ops.insert(ops.begin() + at, Op{Op::Read});
            else if (extra == 5)
                ops.insert(ops.begin() + at, Op{Op::Rewrite, 1, 0, 0, 0, 0, 0, true, false, false, 500u + frame});
            else if (extra == 6)
                ops.pop_back();
            // The same fill goes into the device's target and into this frame's reference before
            // either scene starts.
            if (extra == 7) {   // written between scenes
                const Op fill = somewhere(Op{Op::Fill});
                const DrawRect r{int32_t(fill.x), int32_t(fill.y), int32_t(fill.x + fill.w), int32_t(fill.y + fill.h)};
                BltFx fx;
                fx.fillColor = fill.diffuse;
                ASSERT_EQ(target->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
                ASSERT_EQ(fresh[flipped ? frame % 2 : 0]->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx),
                          DD_OK);
            }
            // In the flipped pass the back buffer's memory alternates each frame, so frame parity
            // picks the reference holding the same earlier contents.
            Surface& reference = *fresh[flipped ? frame % 2 : 0];
            std::vector<Pixels> reads, freshReads;
            const uint64_t mark = target->ChangeCount();
            run(*device, *target, textures[0], ops, reads);
            std::shared_ptr<Device3D> afresh;
            // The fresh device is dropped after its scene, so none keeps a record past one frame.
            ASSERT_EQ(d3d->CreateDevice(fresh[flipped ? frame % 2 : 0], afresh), DD_OK);
            run(*afresh, reference, textures[1], ops, freshReads);
            afresh.reset();
            ASSERT_EQ(ReadAll(*target).values, ReadAll(reference).values);
            ASSERT_EQ(reads.size(), freshReads.size());
            // Reads taken inside the scene must match one for one.
            for (size_t i = 0; i < reads.size(); ++i)
                ASSERT_EQ(reads[i].values, freshReads[i].values) << "read " << i;
            std::vector<DrawRect> written;
            target->WrittenSince(mark, written);
            int64_t area = 0;
            for (const DrawRect& r : written)
                area += int64_t{r.Width()} * r.Height();
            // A frame is quiet when its writes total under a quarter of the target: 200 × 136 / 4
            // = 6800 pixels.
            quietFrames += area < kW * kH / 4;
            if (flipped) {
                // Flipped only after both comparisons, so the next frame draws into the other
                // memory.
                ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
            }
        }
        // Most frames repeat most of the one before (in a flip chain, two
        // before): they drew little.
        EXPECT_GE(quietFrames, 15);
        device.reset();
        d3d.reset();
        target.reset();
        primary.reset();
        dd.reset();
    }
}

// A scene that stops keeping its record midway (its target changed, or it
// was left open for too many draws) still ends with every draw made.
TEST_F(DeviceFixture, ScenesThatStopKeepingTheirRecordStillDrawEverything)
{
    constexpr int kW = 96, kH = 64;
    // true switches the device to another surface before ending its last scene; false draws so
    // many sprites that the scene outgrows its record.
    for (bool retarget : {true, false}) {
        SCOPED_TRACE(retarget ? "target changed in the scene" : "scene left open");
        Open(PixelFormat::Xrgb8888(), kW, kH);
        std::shared_ptr<Surface> other = MakeSurface(kW, kH, PixelFormat::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
        std::shared_ptr<Surface> reference = MakeSurface(kW, kH, PixelFormat::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
        std::shared_ptr<Surface> backdrop = MakeSurface(kW, kH, PixelFormat::Rgb565(), DDSCAPS_TEXTURE);
        std::shared_ptr<Surface> sprite = MakeSurface(8, 8, PixelFormat::Argb8888(), DDSCAPS_TEXTURE);
        std::mt19937 rng(3);
        Pixels px{kW, kH, std::vector<uint32_t>(size_t(kW) * kH)};
        for (uint32_t& p : px.values)
            p = rng() & 0xFFFF;
        WriteAll(*backdrop, px);
        Pixels spx{8, 8, std::vector<uint32_t>(64)};
        for (uint32_t& p : spx.values)
            p = rng();
        WriteAll(*sprite, spx);
        auto scene = [&](Device3D& d, bool last) {
            ASSERT_EQ(d.BeginScene(), DD_OK);
            ASSERT_EQ(d.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1), DD_OK);
            ASSERT_EQ(d.SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), DD_OK);
            ASSERT_EQ(d.SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), DD_OK);
            ASSERT_EQ(d.SetTexture(0, backdrop), DD_OK);
            std::vector<D3DVertex> quad = Quad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFFu);
            ASSERT_EQ(d.DrawPrimitive(D3DPT_TRIANGLESTRIP, kD3DVertexFormat, quad.data(), 4, 0), DD_OK);
            ASSERT_EQ(d.SetTexture(0, sprite), DD_OK);
            // The same sprite drawn over and over: the last scene draws it
            // fewer times before it changes its target, or past the
            // record's limit.
            const int count = !last ? 40 : retarget ? 20 : 17000;
            for (int i = 0; i < count; ++i) {
                // Positions repeat every 80 and 50 draws, so sprites overlap one another and
                // earlier positions.
                const float x = 3.5f + float(i % 80), y = 5.5f + float(i % 50);
                quad = Quad(x, y, x + 8, y + 8, 0xFFFFFFFFu);
                ASSERT_EQ(d.DrawPrimitive(D3DPT_TRIANGLESTRIP, kD3DVertexFormat, quad.data(), 4, 0), DD_OK);
            }
            // Only the device under test changes target; no draws follow the switch, so the first
            // target must already hold all 20 sprites.
            if (last && retarget && &d == device.get()) {
                ASSERT_EQ(d.SetRenderTarget(other, 0), DD_OK);
            }
            ASSERT_EQ(d.EndScene(), DD_OK);
        };
        scene(*device, false);   // the record
        std::shared_ptr<Device3D> afresh;
        ASSERT_EQ(d3d->CreateDevice(reference, afresh), DD_OK);
        // The reference draws only the last scene; its opaque 5-6-5 backdrop covers every pixel,
        // so what the first scene left on the device's target does not matter.
        scene(*afresh, true);
        scene(*device, true);    // repeats the record, then stops keeping it
        EXPECT_EQ(ReadAll(*target).values, ReadAll(*reference).values);
        afresh.reset();
        device.reset();
        d3d.reset();
        target.reset();
        dd.reset();
    }
}

TEST_F(DeviceFixture, RefusesWhatItDoesNotDraw)
{
    Open();
    // Outside a scene both drawing and ending one are refused.
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, Quad(0, 0, 1, 1, 0)), D3DERR_SCENE_NOT_IN_SCENE);
    EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(device->BeginScene(), DD_OK);
    // Scenes do not nest.
    EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
    const std::vector<D3DVertex> v = Quad(0, 0, 1, 1, 0);
    // A vertex format other than kD3DVertexFormat is a bad parameter, while primitive type 2 is
    // unsupported.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0x142, v.data(), 4, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->DrawPrimitive(2, kD3DVertexFormat, v.data(), 4, 0), DDERR_UNSUPPORTED);
    // Depth testing, culling and state number 999 are refused, as are a second texture stage, an
    // address mode and a depth-buffer clear.
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, 1), DDERR_UNSUPPORTED);
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, 2), DDERR_UNSUPPORTED);
    EXPECT_EQ(device->SetRenderState(999, 0), DDERR_UNSUPPORTED);
    EXPECT_EQ(device->SetTextureStageState(1, D3DTSS_MAGFILTER, D3DTFG_LINEAR), DDERR_UNSUPPORTED);
    EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESSU, 1), DDERR_UNSUPPORTED);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0), DDERR_UNSUPPORTED);
    // A plain off-screen surface is no texture, and no render target.
    std::shared_ptr<Surface> plain = MakeSurface(4, 4, PixelFormat::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN);
    // Without the texture cap the surface is refused as a texture; without the 3D-device cap, as a
    // render target or a device's target.
    EXPECT_EQ(device->SetTexture(0, plain), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->SetRenderTarget(plain, 0), DDERR_INVALIDCAPS);
    std::shared_ptr<Device3D> other;
    EXPECT_EQ(d3d->CreateDevice(plain, other), DDERR_INVALIDCAPS);
    // A target locked by 2D code refuses drawing until it is unlocked.
    SurfaceDesc d;
    ASSERT_EQ(target->Lock(nullptr, d, DDLOCK_WAIT), DD_OK);
    // The scene opened above is still open, so only the lock refuses this draw, and the same draw
    // succeeds after Unlock.
    EXPECT_EQ(Draw(D3DPT_TRIANGLESTRIP, v), DDERR_SURFACEBUSY);
    ASSERT_EQ(target->Unlock(nullptr), DD_OK);
    EXPECT_EQ(Draw(D3DPT_TRIANGLESTRIP, v), DD_OK);
}

TEST_F(DeviceFixture, EveryCallCountsAndCanFail)
{
    Open();
    // BeginScene comes before DrawPrimitive and EndScene, so the succeeding second calls find a
    // scene open where one is needed and close it at the end.
    const struct {
        DrawOp op;
        std::function<DDResult()> call;
    } calls[] = {
        {DrawOp::GetCaps3D, [&] { D3DDeviceDesc c; return device->GetCaps(c); }},
        {DrawOp::EnumTextureFormats, [&] { return device->EnumTextureFormats([](const PixelFormat&) { return true; }); }},
        {DrawOp::SetViewport, [&] { return device->SetViewport(D3DViewport{0, 0, 16, 12}); }},
        {DrawOp::Clear3D, [&] { return device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0); }},
        {DrawOp::SetRenderTarget, [&] { return device->SetRenderTarget(target, 0); }},
        {DrawOp::BeginScene, [&] { return device->BeginScene(); }},
        {DrawOp::SetRenderState, [&] { return device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0); }},
        {DrawOp::SetTextureStageState, [&] { return device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT); }},
        {DrawOp::SetTexture, [&] { return device->SetTexture(0, nullptr); }},
        {DrawOp::DrawPrimitive, [&] { return Draw(D3DPT_TRIANGLESTRIP, Quad(0, 0, 4, 4, 0xFFFFFFFFu)); }},
        {DrawOp::EndScene, [&] { return device->EndScene(); }},
        {DrawOp::GetDeviceIdentifier, [&] { DeviceIdentifier id; return dd->GetDeviceIdentifier(id, 0); }},
        {DrawOp::QueryDirect3D, [&] { std::shared_ptr<Direct3D> o; return Direct3D::Query(dd, o); }},
        {DrawOp::CreateDevice3D, [&] { std::shared_ptr<Device3D> o; return d3d->CreateDevice(target, o); }},
    };
    // An injected failure answers only the next call of its kind: the first call returns
    // DDERR_GENERIC, the second DD_OK, and both are counted, so the count rises by two.
    for (const auto& c : calls) {
        const uint64_t before = driver->CallCount(c.op);
        driver->InjectFailure(c.op, DDERR_GENERIC);
        EXPECT_EQ(c.call(), DDERR_GENERIC) << int(c.op);
        EXPECT_EQ(c.call(), DD_OK) << int(c.op);
        EXPECT_EQ(driver->CallCount(c.op), before + 2) << int(c.op);
    }
    // A failed draw changed nothing.
    driver->InjectFailure(DrawOp::DrawPrimitive, DDERR_GENERIC);
    ASSERT_EQ(device->BeginScene(), DD_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0), DD_OK);
    EXPECT_EQ(Draw(D3DPT_TRIANGLESTRIP, Quad(-0.5f, -0.5f, 8, 8, 0xFFFFFFFFu)), DDERR_GENERIC);
    EXPECT_EQ(Covered(), "");
}

TEST_F(DeviceFixture, NoDeviceWhereTheDriverHasNone)
{
    DrawDriverSetup setup = DrawDriver::DefaultSetup();
    // With no 3D device in the setup the query fails and leaves d3d null.
    setup.device3D.available = false;
    driver = std::make_shared<DrawDriver>(setup);
    ASSERT_EQ(driver->CreateDevice(dd), DD_OK);
    EXPECT_EQ(Direct3D::Query(dd, d3d), DDERR_UNSUPPORTED);
    EXPECT_EQ(d3d, nullptr);
}

// The table's routines against the general one, over random triangles,
// textures, filters and blends, into both named layouts.
TEST_F(DeviceFixture, SpecialisedRoutinesMatchTheGeneralOne)
{
    using namespace Vorn::Plat::Device3DFills;
    std::mt19937 rng(11);
    // Both target layouts, five texture kinds, 40 random cases each.
    for (PixelFormat format : {PixelFormat::Xrgb8888(), PixelFormat::Rgb565()}) {
        for (int k = 0; k < 5; ++k) {
            for (int i = 0; i < 40; ++i) {
                const int bytes = format.bitsPerPixel / 8;
                // Each row carries 8 bytes past its last pixel, so rows must be stepped by pitch;
                // the padding bytes are compared too.
                const int w = 24, h = 20, pitch = w * bytes + 8;
                // a gets random bytes and b is its copy, so both routines start from the same
                // target.
                std::vector<uint8_t> a(size_t(pitch) * h), b;
                for (uint8_t& v : a)
                    v = uint8_t(rng());
                b = a;
                std::vector<uint8_t> tex(8 * 8 * 4);
                for (uint8_t& v : tex)
                    v = uint8_t(rng() % 3 == 0 ? 255 : rng());
                uint32_t palette[256];
                for (uint32_t& p : palette)
                    p = rng();
                DrawState s;
                s.target = ViewOf(a.data(), pitch, w, h, format);
                // Row length is 8 texels of 4 bytes for kind 1, of 1 byte for kind 4, and of 2
                // bytes for the others.
                s.texture = TextureView{TextureKind(k), tex.data(), 8 * (k == 1 ? 4 : k == 4 ? 1 : 2), 8, 8, palette};
                s.blend = rng() % 3 != 0;
                s.srcFactor = D3DBLEND_SRCALPHA;
                s.destFactor = i % 2 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE;   // normal, additive
                s.linear = rng() % 2;
                Vorn::RasterVertex tri[3];
                for (Vorn::RasterVertex& v : tri) {
                    // Positions are 16.16 fixed point anywhere in the target; colours 0 to 255 in
                    // 16.16; u and v from −1 to 9 texels over an 8-texel texture, so samples fall
                    // off both edges.
                    v.x = int32_t(rng() % (w << 16));
                    v.y = int32_t(rng() % (h << 16));
                    v.a = int32_t(rng() % 256) << 16;
                    v.r = int32_t(rng() % 256) << 16;
                    v.g = int32_t(rng() % 256) << 16;
                    v.b = int32_t(rng() % 256) << 16;
                    v.u = int32_t(rng() % (10 << 16)) - (1 << 16);
                    v.v = int32_t(rng() % (10 << 16)) - (1 << 16);
                }
                // The routine Select picks for this state draws into a; the general one then draws
                // into b.
                Select(s)(s, tri);
                s.target.bits = b.data();
                GeneralTriangle(s, tri);
                ASSERT_EQ(a, b) << "format " << format.bitsPerPixel << " kind " << k << " case " << i;
                // A rectangle of one texel a pixel at any texel offset, or
                // scaled (mirrored too) from an anchor of its own.
                TexelRect r;
                r.x0 = int(rng() % w);
                r.y0 = int(rng() % h);
                // x1 lies from x0 + 1 to w, so every rectangle holds at least one pixel.
                r.x1 = r.x0 + int(rng() % (w - r.x0)) + 1;
                r.y1 = r.y0 + int(rng() % (h - r.y0)) + 1;
                // Texel offsets from −6 to 6 texels, in 16.16.
                r.u = int32_t(rng() % (12 << 16)) - (6 << 16);
                r.v = int32_t(rng() % (12 << 16)) - (6 << 16);
                if (i % 3 == 2) {
                    r.ax = int(rng() % w);
                    r.ay = int(rng() % h);
                    // Steps per pixel from −1.5 to 1.5 texels; a negative one mirrors the image.
                    r.su = int32_t(rng() % 0x30000) - 0x18000;
                    r.sv = int32_t(rng() % 0x30000) - 0x18000;
                }
                // Half the cases white, the rest random.
                r.diffuse = i % 4 < 2 ? 0xFFFFFFFFu : rng();
                // Roles swap here: the selected routine writes into b, still the target from
                // above, and the general one into a.
                SelectRect(s)(s, r);
                s.target.bits = a.data();
                GeneralRect(s, r);
                ASSERT_EQ(a, b) << "rectangle, format " << format.bitsPerPixel << " kind " << k << " case " << i;
            }
        }
    }
}

// Sprite-like quads: at the texture's own size from half-pixel positions
// (every sample on a texel's centre), scaled and moved so that every span
// stays inside the texture, and near or over its edges. The specialised
// routines take whole spans at once there; they must still match the
// general one pixel for pixel.
TEST_F(DeviceFixture, SpecialisedRoutinesMatchTheGeneralOneOnSpriteQuads)
{
    using namespace Vorn::Plat::Device3DFills;
    std::mt19937 rng(23);
    struct Case {
        float scale, offset, u0, u1;
        const char* what;
    } cases[] = {
        {1.0f, -0.5f, 0, 1, "own size, texel centres"},
        {1.0f, -0.5f, 0.25f, 0.75f, "own size, half the texture"},
        {2.0f, -0.5f, 0.25f, 0.5f, "scaled up inside the texture"},
        {0.75f, 0.3f, 0.125f, 0.875f, "scaled down inside the texture"},
        {1.0f, -0.2f, 0, 1, "own size, off centre (clamped at the edges)"},
        {1.5f, -0.5f, -0.25f, 1.25f, "over the edges"},
    };
    // A 16 by 16 texture drawn onto a 44 by 44 target.
    const int side = 16, w = 44, h = 44;
    for (PixelFormat format : {PixelFormat::Xrgb8888(), PixelFormat::Rgb565()}) {
        for (const Case& c : cases) {
            for (bool linear : {false, true}) {
                for (int colour = 0; colour < 3; ++colour) {
                    const int bytes = format.bitsPerPixel / 8, pitch = w * bytes;
                    std::vector<uint8_t> a(size_t(pitch) * h), b;
                    for (uint8_t& v : a)
                        v = uint8_t(rng());
                    b = a;
                    std::vector<uint32_t> tex(side * side);
                    for (uint32_t& t : tex)
                        t = rng() % 3 == 0 ? rng() | 0xFF000000u : rng() % 4 == 0 ? 0 : rng();
                    DrawState s;
                    s.target = ViewOf(a.data(), pitch, w, h, format);
                    s.texture = TextureView{TextureKind::Argb8888, reinterpret_cast<const uint8_t*>(tex.data()),
                                            side * 4, side, side, nullptr};
                    s.blend = true;
                    s.srcFactor = D3DBLEND_SRCALPHA;
                    s.destFactor = colour == 1 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA;   // additive, normal
                    s.linear = linear;
                    // Quad side in pixels: for scale 2 and u from 0.25 to 0.5, 16 × 0.25 × 2 = 8.
                    const float extent = side * (c.u1 - c.u0) * c.scale;
                    // An offset of −0.5 puts the quad's edges on half pixels, so at scale 1 every
                    // sample lands on a texel centre.
                    const float l = 3 + c.offset, t = 5 + c.offset;
                    // Rounds to 16.16 fixed point: 2.5 becomes 163840.
                    auto fix = [](float v) { return int32_t(std::lrint(double(v) * 65536.0)); };
                    auto vertex = [&](float x, float y, float u, float v) {
                        Vorn::RasterVertex r;
                        r.x = fix(x);
                        r.y = fix(y);
                        // White, or a colour of its own at each corner (blended additively or normally).
                        r.a = colour ? int32_t(rng() % 256) << 16 : 255 << 16;
                        r.r = colour ? int32_t(rng() % 256) << 16 : 255 << 16;
                        r.g = r.b = 255 << 16;
                        // Texture coordinates in texels: u 0.25 on 16 texels is 4.0.
                        r.u = fix(u * side);
                        r.v = fix(v * side);
                        return r;
                    };
                    // Corners in strip order, so the two triangles are q[0..2] and q[1..3].
                    const Vorn::RasterVertex q[4] = {vertex(l, t, c.u0, c.u0), vertex(l, t + extent, c.u0, c.u1),
                                                     vertex(l + extent, t, c.u1, c.u0),
                                                     vertex(l + extent, t + extent, c.u1, c.u1)};
                    for (const Vorn::RasterVertex* tri : {q, q + 1}) {
                        // Each triangle is drawn by the selected routine into a and by the general
                        // one into b, the target pointer then set back to a.
                        Select(s)(s, tri);
                        s.target.bits = b.data();
                        GeneralTriangle(s, tri);
                        s.target.bits = a.data();
                    }
                    ASSERT_EQ(a, b) << c.what << ", format " << format.bitsPerPixel << (linear ? " linear" : " point")
                                    << (colour == 0 ? " white" : colour == 1 ? " coloured, additive" : " coloured");
                }
            }
        }
    }
}

// Rectangles of one texel a pixel (a strip, or a fan with a repeated corner
// as the clipper makes them) are drawn whole: every pixel whose centre lies
// in the rectangle and the viewport, once, with the texel coordinates of its
// centre exactly (the general Shade and BlendInto at those coordinates).
TEST_F(DeviceFixture, RectanglesOfWholeTexelsFollowTheirFormula)
{
    using namespace Vorn::Plat::Device3DFills;
    std::mt19937 rng(31);
    const int w = 40, h = 30, side = 16;
    struct TexCase {
        PixelFormat format;
        TextureKind kind;
    } textures[] = {{PixelFormat::Argb8888(), TextureKind::Argb8888},
                    {PixelFormat::Argb4444(), TextureKind::Argb4444},
                    {PixelFormat::Rgb565(), TextureKind::Rgb565},
                    {PixelFormat(), TextureKind::None}};
    auto fix = [](float v) { return int32_t(std::lrint(double(v) * 65536.0)); };
    int round = 0;
    for (PixelFormat format : {PixelFormat::Xrgb8888(), PixelFormat::Rgb565()}) {
        for (const TexCase& tc : textures) {
            for (int i = 0; i < 48; ++i, ++round) {
                SCOPED_TRACE("round " + std::to_string(round));
                // A new driver each round, since every round opens a new chain.
                driver = std::make_shared<DrawDriver>(DrawDriver::DefaultSetup());
                Open(format, w, h);
                Pixels before = ReadAll(*target);
                for (uint32_t& v : before.values)
                    v = rng();
                WriteAll(*target, before);
                // Read back so before holds pixels as the target stores them: only 16 bits in
                // 5-6-5.
                before = ReadAll(*target);
                std::shared_ptr<Surface> tex;
                Pixels texels{side, side, std::vector<uint32_t>(side * side)};
                if (tc.kind != TextureKind::None) {
                    tex = MakeSurface(side, side, tc.format, DDSCAPS_TEXTURE);
                    for (uint32_t& t : texels.values)
                        t = rng() % 4 == 0 ? 0 : rng() % 3 == 0 ? rng() | 0xFF000000u : rng();
                    WriteAll(*tex, texels);
                    // Read back for the same reason: the texture's format may keep fewer bits.
                    texels = ReadAll(*tex);
                    ASSERT_EQ(device->SetTexture(0, tex), DD_OK);
                }
                // 0 leaves blending off, 1 blends normally, 2 adds.
                const int blend = i % 3;   // off, over, add
                if (blend > 0) {
                    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1), DD_OK);
                    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA), DD_OK);
                    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_DESTBLEND,
                                                     blend == 1 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE),
                              DD_OK);
                }
                const bool linear = (i / 3) % 2 == 1;
                ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MAGFILTER, linear ? D3DTFG_LINEAR : D3DTFG_POINT),
                          DD_OK);
                // On texel centres, or off them; inside the target or over its edges.
                const float fraction = (i / 6) % 2 ? float(rng() % 64) / 64 : 0.5f;
                const int cols = int(rng() % 14) + 1, rows = int(rng() % 14) + 1;
                // In alternate groups of 12 rounds the texel start moves up to 2 texels before the
                // texture, so u can be negative and samples clamp.
                const int tx = int(rng() % (side - cols + 1)) - ((i / 12) % 2 ? 2 : 0), ty = int(rng() % (side - rows + 1));
                // The corner lies from −6 to w + 1 less the fraction, so the rectangle may hang
                // over any edge.
                const float x0 = float(int(rng() % (w + 8)) - 6) - fraction, y0 = float(int(rng() % (h + 8)) - 6) - fraction;
                // cols texels over cols pixels: one texel a pixel.
                const float u0 = float(tx) / side, v0 = float(ty) / side, u1 = float(tx + cols) / side,
                            v1 = float(ty + rows) / side;
                const uint32_t diffuse = i % 2 ? 0xFFFFFFFFu : rng();
                const D3DVertex tl{x0, y0, 0, 1, diffuse, 0, u0, v0}, bl{x0, y0 + rows, 0, 1, diffuse, 0, u0, v1},
                    tr{x0 + cols, y0, 0, 1, diffuse, 0, u1, v0}, br{x0 + cols, y0 + rows, 0, 1, diffuse, 0, u1, v1};
                ASSERT_EQ(device->BeginScene(), DD_OK);
                // The fan's repeated bl and tl give empty triangles among the real ones.
                if ((i / 24) % 2)
                    ASSERT_EQ(Draw(D3DPT_TRIANGLEFAN, {tl, bl, bl, br, tr, tl}), DD_OK);
                else
                    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, {tl, bl, tr, br}), DD_OK);
                ASSERT_EQ(device->EndScene(), DD_OK);

                // The reference: the general routines pixel by pixel.
                const int bytes = format.bitsPerPixel / 8, texBytes = tc.format.bitsPerPixel / 8;
                std::vector<uint8_t> frame(size_t(w) * h * bytes), texture(size_t(side) * side * 4);
                for (int k = 0; k < w * h; ++k)
                    std::memcpy(&frame[size_t(k) * bytes], &before.values[size_t(k)], size_t(bytes));
                // Untextured rounds have texBytes 0 and copy nothing.
                for (int k = 0; k < side * side && texBytes > 0; ++k)
                    std::memcpy(&texture[size_t(k) * texBytes], &texels.values[size_t(k)], size_t(texBytes));
                DrawState ref;
                ref.target = ViewOf(frame.data(), w * bytes, w, h, format);
                ref.texture = TextureView{tc.kind, texture.data(), side * texBytes, side, side, nullptr};
                ref.blend = blend > 0;
                ref.srcFactor = D3DBLEND_SRCALPHA;
                ref.destFactor = blend == 1 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE;
                ref.linear = linear;
                // First pixel whose centre is at or past v: 2.5 is 163840 in 16.16, plus 0xFFFF
                // gives 229375, shifted down 3; 2.0 gives 2.
                auto ceilPixel = [&](float v) { return int((int64_t(fix(v)) + 0xFFFF) >> 16); };
                // Offset from a pixel's coordinate to its texel coordinate: with x0 2.5 and tx 4,
                // du is 1.5, so pixel 3 samples u 4.5, the centre of texel 4.
                const int64_t du = int64_t(fix(u0 * side)) - fix(x0), dv = int64_t(fix(v0 * side)) - fix(y0);
                for (int y = std::max(0, ceilPixel(y0)); y < std::min(h, ceilPixel(y0 + rows)); ++y)
                    for (int x = std::max(0, ceilPixel(x0)); x < std::min(w, ceilPixel(x0 + cols)); ++x) {
                        Vorn::RasterWalk::Interp c;
                        c.u = uint32_t((int64_t(x) << 16) + du);
                        c.v = uint32_t((int64_t(y) << 16) + dv);
                        c.a = (diffuse >> 24) << 16;
                        c.r = ((diffuse >> 16) & 0xFF) << 16;
                        c.g = ((diffuse >> 8) & 0xFF) << 16;
                        c.b = (diffuse & 0xFF) << 16;
                        // The general shade and blend at each covered pixel, into the copy of
                        // before.
                        BlendInto(ref, x, y, Shade(ref, c));
                    }
                const Pixels got = ReadAll(*target);
                for (int k = 0; k < w * h; ++k) {
                    uint32_t want = 0;
                    std::memcpy(&want, &frame[size_t(k) * bytes], size_t(bytes));
                    ASSERT_EQ(got.values[size_t(k)], want) << "pixel " << k % w << "," << k / w;
                }
                device.reset();
                d3d.reset();
                target.reset();
                tex.reset();
                dd.reset();
            }
        }
    }
}

// The texel at (u, v) in texels, coordinates clamped to the picture.
uint32_t ClampedTexel(const Pixels& texels, double u, double v)
{
    // Floor, then clamp: u −0.3 gives texel 0, u 9.2 on 8 texels gives 7.
    return texels.At(std::clamp(int(std::floor(u)), 0, texels.width - 1),
                     std::clamp(int(std::floor(v)), 0, texels.height - 1));
}

// Whether a texel coordinate lies within 1/64 of a texel from an edge.
bool NearTexelEdge(double t)
{
    // 3.01 is near, since 0.01 < 0.0156; 3.5 is not.
    return std::fabs(t - std::round(t)) < 1.0 / 64;
}

double Channel(uint32_t pixel, int shift)
{
    // Shift 16 gives red, 8 green.
    return double((pixel >> shift) & 0xFF);
}

// Scaled (and mirrored) images drawn straight are drawn as rectangles too:
// every pixel whose centre lies inside once, showing the texel under its
// centre (point samples, each texel a colour of its own, pixels whose
// centre lies within 1/64 of a texel from a texel's edge not judged), and
// the filtered sample there to within one step of a channel.
TEST_F(DeviceFixture, ScaledRectanglesShowTheTexelsUnderTheirPixels)
{
    std::mt19937 rng(41);
    const int w = 48, h = 40, side = 8;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        driver = std::make_shared<DrawDriver>(DrawDriver::DefaultSetup());
        Open(PixelFormat::Xrgb8888(), w, h);
        std::shared_ptr<Surface> tex = MakeSurface(side, side, PixelFormat::Argb8888(), DDSCAPS_TEXTURE);
        Pixels texels{side, side, std::vector<uint32_t>(side * side)};
        // Every texel distinct: red column × 30, green row × 30, blue 0x40, alpha 255; texel (3,
        // 2) is 0xFF5A3C40.
        for (int k = 0; k < side * side; ++k)
            texels.values[size_t(k)] = 0xFF000000u | uint32_t(k % side * 30) << 16 | uint32_t(k / side * 30) << 8 | 0x40;
        WriteAll(*tex, texels);
        ASSERT_EQ(device->SetTexture(0, tex), DD_OK);
        const bool linear = round % 2 == 1;
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MAGFILTER, linear ? D3DTFG_LINEAR : D3DTFG_POINT), DD_OK);
        // Corner from −4 to just under 16 in twentieths, size 2 to under 27 by 2 to under 22, so
        // rectangles may cross the target's edges.
        const float x0 = float(rng() % 400) / 20 - 4, y0 = float(rng() % 300) / 20 - 4;
        const float cols = float(rng() % 500) / 20 + 2, rows = float(rng() % 400) / 20 + 2;
        // Texture coordinates in eighths from 0 to 1; u1 below u0 mirrors the image.
        float u0 = float(rng() % 9) / 8, v0 = float(rng() % 9) / 8, u1 = float(rng() % 9) / 8, v1 = float(rng() % 9) / 8;
        if (u0 == u1)
            u1 = 1 - u0;
        // ~0u is opaque white, which leaves every texel's colour as it is.
        const D3DVertex tl{x0, y0, 0, 1, ~0u, 0, u0, v0}, bl{x0, y0 + rows, 0, 1, ~0u, 0, u0, v1},
            tr{x0 + cols, y0, 0, 1, ~0u, 0, u1, v0}, br{x0 + cols, y0 + rows, 0, 1, ~0u, 0, u1, v1};
        ASSERT_EQ(device->BeginScene(), DD_OK);
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, {tl, bl, tr, br}), DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
        const Pixels got = ReadAll(*target);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Centres on whole coordinates, the left and top edges inclusive and the right and
                // bottom exclusive.
                const bool inside = x >= x0 && x < x0 + cols && y >= y0 && y < y0 + rows;
                const uint32_t p = got.At(x, y);
                // Outside the rectangle the target's initial black must remain.
                if (!inside) {
                    ASSERT_EQ(p, 0u) << x << "," << y;
                    continue;
                }
                // The texel coordinate under the pixel's centre, interpolated linearly along each
                // axis.
                const double u = (u0 + (x - x0) / cols * (u1 - u0)) * side, v = (v0 + (y - y0) / rows * (v1 - v0)) * side;
                if (!linear) {
                    if (!NearTexelEdge(u) && !NearTexelEdge(v)) {
                        ASSERT_EQ(p, ClampedTexel(texels, u, v) & 0xFFFFFFu) << x << "," << y;
                    }
                    continue;
                }
                // Filtered samples mix the texels around u − 0.5: for u 3.75, fu is 0.25,
                // weighting texel 3 by 0.75 and texel 4 by 0.25.
                const double fu = u - 0.5 - std::floor(u - 0.5), fv = v - 0.5 - std::floor(v - 0.5);
                // Red and green only; blue is 0x40 in every texel.
                for (int sh : {8, 16}) {
                    const double c00 = Channel(ClampedTexel(texels, u - 0.5, v - 0.5), sh),
                                 c10 = Channel(ClampedTexel(texels, u + 0.5, v - 0.5), sh),
                                 c01 = Channel(ClampedTexel(texels, u - 0.5, v + 0.5), sh),
                                 c11 = Channel(ClampedTexel(texels, u + 0.5, v + 0.5), sh);
                    const double want = (c00 * (1 - fu) + c10 * fu) * (1 - fv) + (c01 * (1 - fu) + c11 * fu) * fv;
                    ASSERT_NEAR(Channel(p, sh), want, 1.5) << x << "," << y;
                }
            }
        device.reset();
        d3d.reset();
        target.reset();
        dd.reset();
    }
}

// The rows of 8-8-8-8 and 5-6-5 texels, one texel a pixel, at every vector
// level against the formula: each texel (5- and 6-bit channels widened by
// repeating their top bits, alpha 255) times the diffuse colour
// (t x (d + 1) >> 8, white leaves it as it is), blended normally or added,
// with alphas at and between 0 and 255, on every length round the vector's;
// the target's top byte and the pixel past the row untouched.
TEST(Device3DRows, TexelRowsFollowTheFormulaAtEveryLevel)
{
    using namespace Vorn::Plat::Device3DFills;
    std::mt19937 rng(9);
    int compared = 0;
    // Each row kind indexes its own entries in the routine table.
    for (int kind : {kRowArgb8888, kRowRgb565}) {
        for (int n = 0; n < 40; ++n) {
            for (int add = 0; add < 2; ++add) {
                // Opaque diffuse colours too: the 5-6-5 rows are then written, not blended.
                const uint32_t pick = rng() % 3;
                // Every third length uses white; otherwise a third of the diffuse colours are
                // opaque and the rest random.
                const uint32_t diffuse = n % 3 == 0 ? 0xFFFFFFFFu : pick == 0 ? rng() | 0xFF000000u : rng();
                // One element more than the row, so the pixel past it can be checked untouched.
                std::vector<uint32_t> texels(size_t(n) + 1), before(size_t(n) + 1), want;
                std::vector<uint16_t> packed(size_t(n) + 1);
                for (size_t k = 0; k < texels.size(); ++k) {
                    if (kind == kRowRgb565) {
                        const uint32_t w = rng() & 0xFFFF, r = w >> 11, g = (w >> 5) & 63, b = w & 31;
                        packed[k] = uint16_t(w);
                        // Widening repeats top bits: red 31 becomes 248 | 7 = 255, green 32
                        // becomes 128 | 2 = 130.
                        texels[k] = 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
                    } else {
                        const uint32_t alpha = rng() % 4;
                        // Alpha 0 or 255 a quarter of the time each, otherwise random.
                        texels[k] = (alpha == 0 ? 0u : alpha == 1 ? 255u : rng() % 256) << 24 | (rng() & 0xFFFFFFu);
                    }
                }
                for (uint32_t& p : before)
                    p = rng();
                want = before;
                for (int k = 0; k < n; ++k) {
                    uint32_t t = 0;
                    for (int sh = 0; sh < 32; sh += 8)
                        t |= (((texels[size_t(k)] >> sh) & 0xFF) * (((diffuse >> sh) & 0xFF) + 1) >> 8) << sh;
                    const uint32_t al = t >> 24, d = before[size_t(k)];
                    // The target's top byte passes through unchanged.
                    uint32_t out = d & 0xFF000000u;
                    for (int sh = 0; sh < 24; sh += 8) {
                        const uint32_t sc = (t >> sh) & 0xFF, dc = (d >> sh) & 0xFF;
                        // Adding puts src × alpha / 255, rounded, onto the target and clamps at
                        // 255; normal blending mixes the two by alpha with rounding.
                        out |= (add ? std::min<uint32_t>(255, dc + (sc * al + 127) / 255)
                                    : (sc * al + dc * (255 - al) + 127) / 255)
                               << sh;
                    }
                    want[size_t(k)] = out;
                }
                const uint8_t* row = kind == kRowRgb565 ? reinterpret_cast<const uint8_t*>(packed.data())
                                                        : reinterpret_cast<const uint8_t*>(texels.data());
                for (SimdLevel level : {SimdLevel::None, SimdLevel::Sse2, SimdLevel::Avx2}) {
                    // Levels above what the build supports are skipped.
                    if (level > BuildSimdLevel())
                        continue;
                    const TexelRowRoutine routine = RowsFor(level).texel[kind][add];
                    // A null entry means that level has no routine for this kind and blend.
                    if (routine == nullptr)
                        continue;
                    std::vector<uint32_t> got = before;
                    routine(reinterpret_cast<uint8_t*>(got.data()), row, n, diffuse);
                    ASSERT_EQ(got, want) << (kind == kRowRgb565 ? "5-6-5" : "8-8-8-8") << " length " << n
                                         << (add ? " added" : " over") << " level " << int(level);
                    ++compared;
                }
            }
        }
    }
    if (compared == 0)
        GTEST_SKIP() << "no level this machine runs has texel-row routines";
}

// A 16.16 texel coordinate from two texels before a side of the texture to
// two past its other side.
uint32_t RandomCoordinate(std::mt19937& rng, int extent)
{
    // For extent 5 the value lies from −2 to just under 7 texels, returned as the bits of a signed
    // 16.16 number.
    return uint32_t(int32_t(rng() % uint32_t((extent + 4) << 16)) - (2 << 16));
}

// A step in (-range, range).
uint32_t RandomDelta(std::mt19937& rng, int32_t range)
{
    // Range 0x18000 gives −1.5 up to just under 1.5 texels.
    return uint32_t(int32_t(rng() % uint32_t(2 * range)) - range);
}

// An 8-8-8-8 texture of w x h in rows of pitchWords texels (held by
// texels), its alphas 0, 255 or between.
Vorn::Plat::Device3DFills::TextureView RandomTexture(std::mt19937& rng, int w, int h, int pitchWords,
                                                     std::vector<uint32_t>& texels)
{
    // Rows hold pitchWords texels, so those past w are padding, filled at random like the rest.
    texels.resize(size_t(pitchWords) * h);
    for (uint32_t& t : texels) {
        const uint32_t pick = rng() % 4;
        t = (pick == 0 ? 0u : pick == 1 ? 255u : rng() % 256) << 24 | (rng() & 0xFFFFFFu);
    }
    return {Vorn::Plat::Device3DFills::TextureKind::Argb8888, reinterpret_cast<const uint8_t*>(texels.data()),
            pitchWords * 4, w, h, nullptr};
}

// A row of n pixels of an 8-8-8 target as Shade and BlendInto draw it pixel
// by pixel over before, from start by step, blended normally or added.
std::vector<uint32_t> ReferenceRow(std::vector<uint32_t> before, int n, const Vorn::Plat::Device3DFills::TextureView& tex,
                                   bool linear, bool add, Vorn::RasterWalk::Interp c, const Vorn::RasterWalk::Interp& step)
{
    using namespace Vorn::Plat::Device3DFills;
    DrawState ref;
    // A one-row target as long as before, so the loop leaves every pixel from n on as it was.
    ref.target = ViewOf(reinterpret_cast<uint8_t*>(before.data()), int(before.size()) * 4, int(before.size()), 1,
                        PixelFormat::Xrgb8888());
    ref.texture = tex;
    ref.blend = true;
    ref.srcFactor = D3DBLEND_SRCALPHA;
    ref.destFactor = add ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA;
    ref.linear = linear;
    // Steps are added after each pixel with 32-bit wrapping, so a negative step held as unsigned
    // still decreases.
    for (int k = 0; k < n; ++k) {
        BlendInto(ref, k, 0, Shade(ref, c));
        c.u += step.u;
        c.v += step.v;
        c.a += step.a;
        c.r += step.r;
        c.g += step.g;
        c.b += step.b;
    }
    return before;
}

// The spans of 8-8-8-8 texels at every vector level against Shade and
// BlendInto pixel by pixel: point and filtered samples inside, across and
// far outside the texture (clamped), small and odd textures with padded
// rows, white, constant and changing diffuse colours (past 0 and 255 too),
// blended normally or added, on every length round the vector's; the pixel
// past the span untouched.
TEST(Device3DRows, SpansFollowShadeAndBlendAtEveryLevel)
{
    using namespace Vorn::Plat::Device3DFills;
    std::mt19937 rng(17);
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {2, 1}, {1, 3}, {5, 3}, {16, 16}, {33, 7}};
    int round = 0, compared = 0;
    for (const auto& size : sizes) {
        std::vector<uint32_t> texels;
        // Rows padded to w + 3 texels.
        const TextureView tex = RandomTexture(rng, size.w, size.h, size.w + 3, texels);
        for (int n = 0; n < 40; ++n, ++round) {
            for (int mode = 0; mode < 8; ++mode) {
                // The three bits of mode choose filtering, additive blending and changing colour.
                const bool linear = mode & 1, add = mode & 2, colourChanges = mode & 4;
                Vorn::RasterWalk::Interp start, step;
                start.u = RandomCoordinate(rng, size.w);
                start.v = RandomCoordinate(rng, size.h);
                // Every fifth round steps exactly one texel a pixel, and every third keeps v
                // fixed.
                step.u = round % 5 == 0 ? 0x10000u : RandomDelta(rng, 0x18000);
                step.v = round % 3 == 0 ? 0 : RandomDelta(rng, 0x6000);
                if (round % 7 == 0)
                    start.u += 40u << 16;   // far past the edge
                const uint32_t pick = rng() % 3;
                for (uint32_t* c : {&start.a, &start.r, &start.g, &start.b})
                    *c = pick == 0 ? 255u << 16 : uint32_t(rng() % (256 << 16));
                if (colourChanges)
                    for (uint32_t* c : {&step.a, &step.r, &step.g, &step.b})
                        *c = RandomDelta(rng, 20 << 16);
                std::vector<uint32_t> before(size_t(n) + 1);
                for (uint32_t& p : before)
                    p = rng();
                const std::vector<uint32_t> want = ReferenceRow(before, n, tex, linear, add, start, step);
                for (SimdLevel level : {SimdLevel::None, SimdLevel::Sse2, SimdLevel::Avx2}) {
                    if (level > BuildSimdLevel())
                        continue;
                    const SpanRoutine span = RowsFor(level).span[linear][add];
                    if (span == nullptr)
                        continue;
                    // The span ends the target's memory, or four pixels follow it.
                    const size_t words = size_t(n) + (round % 2 ? 4 : 0);
                    std::vector<uint32_t> got = before, whole = want;
                    got.resize(words, 0x5A5A5A5Au);
                    whole.resize(words, 0x5A5A5A5Au);
                    // The last argument is the end of got's memory; on even rounds the span ends
                    // exactly there.
                    span(reinterpret_cast<uint8_t*>(got.data()), n, start, step, tex,
                         reinterpret_cast<const uint8_t*>(got.data() + got.size()));
                    ASSERT_EQ(got, whole) << "texture " << size.w << "x" << size.h << ", length " << n
                                         << (linear ? " linear" : " point") << (add ? " added" : " over")
                                         << (colourChanges ? ", colour changing" : "") << ", level " << int(level);
                    ++compared;
                }
            }
        }
    }
    if (compared == 0)
        GTEST_SKIP() << "no level this machine runs has span routines";
}

// The filtered rows of one texel a pixel with the same weights all along (a
// picture moved by a fraction of a pixel) at every vector level against
// Shade and BlendInto pixel by pixel: every weight pair (0, 128 and 255 among
// them), rows inside the texture, ending at its last texels or reaching past
// its sides, padded rows, white and other diffuse colours (transparent ones
// too), blended normally or added; the pixel past the row untouched.
TEST(Device3DRows, ShiftedRowsFollowShadeAndBlendAtEveryLevel)
{
    using namespace Vorn::Plat::Device3DFills;
    std::mt19937 rng(29);
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {2, 2}, {1, 4}, {9, 3}, {17, 16}, {40, 5}, {300, 2}};
    int compared = 0;
    for (const auto& size : sizes) {
        std::vector<uint32_t> texels;
        // Rows padded to w + 2 texels.
        const TextureView tex = RandomTexture(rng, size.w, size.h, size.w + 2, texels);
        for (int round = 0; round < 60; ++round) {
            // Texels x0 .. x0 + n and rows y0, y0 + 1 inside, or over the
            // texture's sides (clamped); rows longer than the texture too.
            const int n = int(rng() % uint32_t(size.w + 20));
            // Every fourth round the row ends on the texture's last texel: x0 + n = w − 1.
            const int x0 = round % 4 == 0 ? size.w - 1 - n : int(rng() % uint32_t(size.w + 6)) - 3;
            // y0 from −1, so the upper row of the pair may lie above the texture and clamp.
            const int y0 = int(rng() % uint32_t(size.h + 1)) - 1;
            // Half a texel each way (a picture centred on whole pixels) too.
            const bool halves = round % 7 == 6;
            // 128 both ways on half-texel rounds; otherwise 0, 255 or random, by round.
            const uint32_t fx = halves ? 128 : round % 5 == 0 ? 0 : round % 5 == 1 ? 255 : rng() % 256;
            const uint32_t fy = halves ? 128 : round % 3 == 0 ? 0 : rng() % 256;
            Vorn::RasterWalk::Interp start, step;
            // Whole texels plus half a texel puts the sample on texel x0's centre; the weight sits
            // in bits 8 to 15, and the random low byte leaves it unchanged. For x0 2 and fx 64, u
            // is 0x2C000, 2.75 texels.
            start.u = uint32_t(x0 * 65536) + 0x8000 + (fx << 8) + rng() % 256;
            start.v = uint32_t(y0 * 65536) + 0x8000 + (fy << 8) + rng() % 256;
            // u moves one texel a pixel.
            step.u = 0x10000;
            const uint32_t pick = rng() % 3;
            for (uint32_t* c : {&start.a, &start.r, &start.g, &start.b})
                *c = pick == 0 ? 255u << 16 : uint32_t(rng() % 256) << 16;
            for (int add = 0; add < 2; ++add) {
                std::vector<uint32_t> before(size_t(n) + 1);
                for (uint32_t& p : before)
                    p = rng();
                const std::vector<uint32_t> want = ReferenceRow(before, n, tex, true, add, start, step);
                for (SimdLevel level : {SimdLevel::None, SimdLevel::Sse2, SimdLevel::Avx2}) {
                    if (level > BuildSimdLevel())
                        continue;
                    const ShiftedRowRoutine shifted = RowsFor(level).shifted[add];
                    if (shifted == nullptr)
                        continue;
                    std::vector<uint32_t> got = before;
                    // Shifted rows take no end pointer; the pixel past the row must stay as
                    // before.
                    shifted(reinterpret_cast<uint8_t*>(got.data()), n, start, tex);
                    ASSERT_EQ(got, want) << "texture " << size.w << "x" << size.h << ", " << n << " from " << x0 << ","
                                         << y0 << ", weights " << fx << "," << fy << (add ? " added" : " over")
                                         << ", level " << int(level);
                    ++compared;
                }
            }
        }
    }
    if (compared == 0)
        GTEST_SKIP() << "no level this machine runs has shifted-row routines";
}

}  // namespace
}  // namespace DrawTest

namespace DrawTest {
namespace {

// Bilinear samples against the per-channel formula: from texel centres,
// 8-bit weights, clamped at the edges, times the diffuse colour.
TEST(Device3DShade, BilinearSamplesFollowTheirFormula)
{
    using namespace Vorn::Plat::Device3DFills;
    std::mt19937 rng(5);
    auto byte = [&] { return uint32_t(rng() % 256); };
    std::vector<uint32_t> texels(4 * 3);
    for (int round = 0; round < 400; ++round) {
        for (uint32_t& t : texels)
            t = rng();
        DrawState s;
        // A 4 by 3 texture, 16 bytes a row.
        s.texture = TextureView{TextureKind::Argb8888, reinterpret_cast<const uint8_t*>(texels.data()), 16, 4, 3, nullptr};
        s.linear = true;
        Vorn::RasterWalk::Interp c;
        // u from −1 to under 5 and v from −1 to under 4 texels, so samples fall beyond every edge.
        c.u = uint32_t(int32_t(rng() % (6 << 16)) - (1 << 16));
        c.v = uint32_t(int32_t(rng() % (5 << 16)) - (1 << 16));
        const uint32_t diffuse[4] = {byte(), byte(), byte(), byte()};   // a r g b
        c.a = diffuse[0] << 16;
        c.r = diffuse[1] << 16;
        c.g = diffuse[2] << 16;
        c.b = diffuse[3] << 16;
        // Less half a texel, the integer part names the left and top texels and bits 8 to 15 the
        // weight: u 1.75, 0x1C000, gives x0 1 and fx 64.
        const int32_t us = int32_t(c.u) - 0x8000, vs = int32_t(c.v) - 0x8000;
        const int x0 = us >> 16, y0 = vs >> 16;
        const uint32_t fx = (uint32_t(us) >> 8) & 0xFF, fy = (uint32_t(vs) >> 8) & 0xFF;
        // Indices outside the texture clamp to its nearest edge texel.
        auto at = [&](int x, int y) { return texels[size_t(std::clamp(y, 0, 2)) * 4 + size_t(std::clamp(x, 0, 3))]; };
        uint32_t want = 0;
        for (int k = 0; k < 4; ++k) {
            const int sh = 24 - 8 * k;
            auto ch = [&](uint32_t p) { return (p >> sh) & 0xFF; };
            // The weights 256 − f and f add to 256, so after both passes the sum is scaled by
            // 65536 and shifted back by 16.
            const uint32_t top = ch(at(x0, y0)) * (256 - fx) + ch(at(x0 + 1, y0)) * fx;
            const uint32_t bottom = ch(at(x0, y0 + 1)) * (256 - fx) + ch(at(x0 + 1, y0 + 1)) * fx;
            const uint32_t t = (top * (256 - fy) + bottom * fy) >> 16;
            // k 0 is alpha at shift 24; each channel is scaled by its diffuse value + 1 over 256.
            want |= ((t * (diffuse[k] + 1)) >> 8) << sh;
        }
        ASSERT_EQ(Shade(s, c), want) << "round " << round;
    }
}

}  // namespace
}  // namespace DrawTest
