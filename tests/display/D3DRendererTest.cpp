// The 3D renderer on the software device: scenes and states, image draws
// through texture pieces, the untextured primitives, error reports, and the
// display's present with 3D on.
#include "tests/display/D3DTestSupport.h"

#include <cstring>

#include "display/D3DInterface.h"
#include "display/D3DPolygonClip.h"
#include "display/TextureData.h"
#include "graphics/Graphics.h"
#include "graphics/ImageServices.h"
#include "graphics/MemoryImage.h"
#include "platform/Device3D.h"
#include "platform/Surface.h"

namespace DisplayTest {
namespace {

// Image services that are also the 3D host, and reach the display's textures.
struct Services : Vorn::ImageServices, TestHost3D {
    DDInterface* display = nullptr;
    // 3D counts as on only while a display is attached and its mIs3D flag is set, so before Open
    // and after TearDown it reads false.
    bool Is3DOn() override { return display != nullptr && display->mIs3D; }
    // Read-back goes to the attached display; with none attached it returns false without touching
    // the pixel buffer.
    bool ReadTexturesIntoImage(MemoryImage* image, uint32_t* pixels) override
    {
        return display != nullptr && display->ReadTexturesIntoImage(image, pixels);
    }
    void RemoveImageTexture(MemoryImage* image) override
    {
        if (display != nullptr)
            display->RemoveImageTexture(image);
    }
    // Removing a memory image goes to the same texture removal, so the display forgets that
    // image's textures.
    void RemoveMemoryImage(MemoryImage* image) override { RemoveImageTexture(image); }
};

struct ThreeDFixture : DisplayFixture {
    Services services;

    void Open(DrawDriverSetup setup = Desktop(), DisplaySettings settings = Small())
    {
        // The previous display is released before the window size and driver change under it.
        display.reset();
        window.width = settings.width;
        window.height = settings.height;
        MakeDriver(std::move(setup));
        display = std::make_unique<DDInterface>(&services, &window, settings);
        // The services point at the new display before Init, so any host query made during Init
        // already reaches this display.
        services.display = display.get();
        // mIs3D is raised before Init so Init sets the display up for 3D; the assertion below
        // checks that the screen image really sits on the 3D screen.
        display->mIs3D = true;
        ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK) << display->GetErrorText();
        ASSERT_TRUE(display->GetScreenImage()->IsOn3DScreen());
    }
    void TearDown() override
    {
        // Cleared first, so the services keep no pointer into a display that may be released
        // during the base teardown.
        services.display = nullptr;
        DisplayFixture::TearDown();
    }
    D3DInterface& R() { return *display->GetRenderer(); }
    // The draw surface's pixel, colour bits only.
    uint32_t At(int x, int y)
    {
        Surface& s = *display->GetDrawSurface();
        SurfaceDesc d;
        EXPECT_EQ(s.Lock(nullptr, d, DDLOCK_WAIT | DDLOCK_READONLY), DD_OK);
        uint32_t v = 0;
        // Pixels are four bytes wide and rows are pitch bytes apart: with a pitch of 256, (4, 4)
        // starts at byte 4*256 + 16. The lock is released before returning, so later draws can
        // lock the surface again.
        std::memcpy(&v, static_cast<uint8_t*>(d.surface) + size_t(y) * d.pitch + size_t(x) * 4, 4);
        s.Unlock(nullptr);
        // Alpha is masked off so expectations compare colour only: a stored 0xFF0000FF reads as
        // 0x0000FF.
        return v & 0xFFFFFFu;
    }
    std::unique_ptr<MemoryImage> Picture(int w, int h, uint32_t argb)
    {
        // A solid w x h block of one ARGB value; tests patch single pixels afterwards and then
        // call PixelsChanged.
        auto m = std::make_unique<MemoryImage>(&services);
        std::vector<uint32_t> px(size_t(w) * h, argb);
        m->SetPixels(px.data(), w, h, true);
        return m;
    }
};

TEST_F(ThreeDFixture, OneSceneAFrameAndStatesSetOnce)
{
    Open();
    // Counted after Open, so only the fills below are measured.
    const uint64_t scenes = driver->CallCount(DrawOp::BeginScene);
    R().FillRect(Rect(0, 0, 4, 4), Color(255, 0, 0, 255), DrawMode::Normal);
    R().FillRect(Rect(4, 0, 4, 4), Color(0, 255, 0, 255), DrawMode::Normal);
    // Both fills share one scene: BeginScene rises by one, not two.
    EXPECT_EQ(driver->CallCount(DrawOp::BeginScene), scenes + 1);
    // Flush ends the open scene; a second Flush with no scene must not call EndScene again.
    R().Flush();
    EXPECT_FALSE(R().SceneOpen());
    const uint64_t ends = driver->CallCount(DrawOp::EndScene);
    R().Flush();  // no scene: nothing
    EXPECT_EQ(driver->CallCount(DrawOp::EndScene), ends);

    ASSERT_TRUE(R().PreDraw());
    const uint64_t stageStates = driver->CallCount(DrawOp::SetTextureStageState);
    R().SetLinearFilter(true);
    R().SetLinearFilter(true);
    // The repeat with an unchanged value adds nothing, so the two calls together cost exactly
    // three stage-state calls.
    EXPECT_EQ(driver->CallCount(DrawOp::SetTextureStageState), stageStates + 3);

    // Two points are no polygon: nothing drawn, no state touched.
    R().Flush();
    // With no scene open, any render state or scene the polygon caused would show in these counts.
    const uint64_t states = driver->CallCount(DrawOp::SetRenderState);
    const Point two[2] = {Point(0, 0), Point(5, 5)};
    R().FillPolygon(two, 2, nullptr, Color(255, 255, 255, 255), DrawMode::Normal, 0, 0);
    EXPECT_EQ(driver->CallCount(DrawOp::SetRenderState), states);
    EXPECT_FALSE(R().SceneOpen());
}

TEST_F(ThreeDFixture, UntexturedPrimitivesCoverTheirPixels)
{
    Open();
    // Rect(2, 3, 3, 2) covers x 2..4 and y 3..4, so (4,4) is its last pixel and (5,4) and (4,5)
    // lie just outside.
    R().FillRect(Rect(2, 3, 3, 2), Color(0, 0, 255, 255), DrawMode::Normal);
    EXPECT_EQ(At(2, 3), 0x0000FFu);
    EXPECT_EQ(At(4, 4), 0x0000FFu);
    EXPECT_EQ(At(5, 4), 0u);
    EXPECT_EQ(At(4, 5), 0u);
    // A line includes both of its ends.
    R().DrawLine(10, 10, 20, 10, Color(255, 255, 255, 255), DrawMode::Normal);
    EXPECT_EQ(At(9, 10), 0u);
    EXPECT_EQ(At(10, 10), 0xFFFFFFu);
    EXPECT_EQ(At(20, 10), 0xFFFFFFu);
    EXPECT_EQ(At(21, 10), 0u);
    // Mode 2 blends like additive.
    R().FillRect(Rect(2, 3, 1, 1), Color(255, 0, 0, 255), static_cast<DrawMode>(2));
    EXPECT_EQ(At(2, 3), 0xFF00FFu);
    // A clipped polygon stays inside its clip.
    const Point tri[3] = {Point(30, 20), Point(60, 20), Point(30, 47)};
    // The clip covers x 32..36 and y 22..26, all inside the triangle, so its corners turn green
    // and the pixels just beside it stay black.
    const Rect clip(32, 22, 5, 5);
    R().FillPolygon(tri, 3, &clip, Color(0, 255, 0, 255), DrawMode::Normal, 0, 0);
    EXPECT_EQ(At(32, 22), 0x00FF00u);
    EXPECT_EQ(At(36, 26), 0x00FF00u);
    EXPECT_EQ(At(31, 22), 0u);
    EXPECT_EQ(At(37, 26), 0u);
}

TEST_F(ThreeDFixture, ImagesDrawThroughTheirPiecesAndKeepTransparency)
{
    Open();
    auto picture = Picture(3, 2, 0xFF204060u);
    // Index 1 is pixel (1,0), which lands on screen at (6,6).
    picture->GetPixels()[1] = 0;   // transparent
    picture->PixelsChanged();
    DDImage* screen = display->GetScreenImage();
    Graphics g(screen);
    g.FillRect(0, 0, 64, 48);   // black, opaque
    g.SetColor(Color(9, 9, 9, 255));
    g.FillRect(0, 0, 64, 48);
    g.DrawImage(picture.get(), 5, 6);
    EXPECT_EQ(At(5, 6), 0x204060u);
    EXPECT_EQ(At(6, 6), 0x090909u);   // the transparent pixel shows what was there
    EXPECT_EQ(At(7, 7), 0x204060u);
    EXPECT_EQ(At(8, 6), 0x090909u);
    // The transparent pixel calls for an 8-8-8-8 texture, unlike the 5-6-5 an opaque picture gets.
    ASSERT_NE(picture->GetTextureData(), nullptr);
    EXPECT_EQ(picture->GetTextureData()->type, TextureA8R8G8B8);
    EXPECT_EQ(R().TexturedImageCount(), 1u);

    // A changed picture is uploaded again on its next draw.
    picture->GetPixels()[0] = 0xFFFFFFFFu;
    // PixelsChanged leaves the texture stale; the next DrawImage uploads again, so (20,20) shows
    // the new white first pixel.
    picture->PixelsChanged();
    g.DrawImage(picture.get(), 20, 20);
    EXPECT_EQ(At(20, 20), 0xFFFFFFu);

    // Tinted and translucent through the diffuse colour.
    auto white = Picture(2, 2, 0xFFFFFFFFu);
    // With tinting on, the white texels take the red diffuse colour, giving 0xFF0000.
    g.SetTintImages(true);
    g.SetColor(Color(255, 0, 0, 255));
    g.DrawImage(white.get(), 30, 30);
    EXPECT_EQ(At(30, 30), 0xFF0000u);
    g.SetTintImages(false);

    // Dropping the image drops its textures.
    picture.reset();
    // One textured image remains after the picture goes: white, drawn tinted above, is still
    // alive.
    EXPECT_EQ(R().TexturedImageCount(), 1u);
}

// Images at their own size and at whole pixels, through the draws that ask
// for filtering and clip as polygons (stretched to the same size, float
// positions, under a clip that cuts them): every sample lies on a texel's
// centre, so each pixel is its texel blended over the background, exactly.
TEST_F(ThreeDFixture, ImagesAtTheirOwnSizeShowTheirTexelsExactly)
{
    Open();
    // 37 x 21 matches no power-of-two size, so edge pieces carry padding that must never be
    // sampled.
    const int w = 37, h = 21;   // pieces of other sizes than the image
    auto picture = Picture(w, h, 0);
    uint32_t seed = 7;
    for (int i = 0; i < w * h; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Every fifth pixel is fully transparent and the next fully opaque; the rest take a
        // pseudo-random alpha from a linear congruential step, so all three blend cases are hit.
        const uint32_t a = i % 5 == 0 ? 0 : i % 5 == 1 ? 255 : (seed >> 24);
        picture->GetPixels()[i] = a << 24 | (seed & 0xFFFFFFu);
    }
    picture->PixelsChanged();
    const uint32_t back = 0x5A3C96u;
    // Each texel is blended over the background with rounding: a = 255 gives the texel, a = 0 the
    // background, and a = 128 on a channel of 0xFF over 0x5A gives (255*128 + 90*127 + 127)/255 =
    // 173.
    auto expect = [&](int x0, int y0, const Rect& clip, const char* what) {
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                uint32_t want = back;
                // A pixel takes the image only inside both the image's rectangle and the clip;
                // everything else must still be the background.
                if (x >= x0 && x < x0 + w && y >= y0 && y < y0 + h && clip.Contains(x, y)) {
                    const uint32_t t = picture->GetPixels()[size_t(y - y0) * w + size_t(x - x0)], a = t >> 24;
                    want = 0;
                    for (int sh = 0; sh < 24; sh += 8)
                        want |= ((((t >> sh) & 0xFF) * a + ((back >> sh) & 0xFF) * (255 - a) + 127) / 255) << sh;
                }
                ASSERT_EQ(At(x, y), want) << what << " at " << x << "," << y;
            }
    };
    DDImage* screen = display->GetScreenImage();
    struct Case {
        const char* what;
        int x, y;
        Rect clip;
        bool stretched;
    } cases[] = {
        {"stretched to its own size", 5, 6, Rect(0, 0, 64, 48), true},
        {"stretched, cut by the screen's edges", -4, 33, Rect(0, 0, 64, 48), true},
        {"stretched, cut by a clip", 10, 10, Rect(13, 12, 20, 9), true},
        {"at a whole float position, cut by a clip", 30, 20, Rect(35, 0, 40, 30), false},
    };
    // Each case repaints the whole screen first, so an earlier case cannot leak into the next
    // check.
    for (const Case& c : cases) {
        Graphics g(screen);
        g.SetColor(Color(0x5A, 0x3C, 0x96, 255));
        g.FillRect(0, 0, 64, 48);
        g.SetClipRect(c.clip);
        if (c.stretched)
            g.DrawImageStretched(picture.get(), c.x, c.y, w, h);
        else
            g.DrawImageFloat(picture.get(), float(c.x), float(c.y), Rect(0, 0, w, h));
        expect(c.x, c.y, c.clip, c.what);
    }
}

TEST_F(ThreeDFixture, PreparingForADrawOnTheScreenMakesTheTextureAndDrawsNothing)
{
    Open();
    DDImage* screen = display->GetScreenImage();
    Graphics g(screen);
    g.SetColor(Color(9, 9, 9, 255));
    g.FillRect(0, 0, 64, 48);
    DDImage picture(display.get());
    std::vector<uint32_t> px(6, 0xFF204060u);
    picture.SetPixels(px.data(), 3, 2, true);
    // Preparing builds the texture at once, and it is counted as one textured image.
    EXPECT_TRUE(picture.PrepareToDrawInto(screen));
    ASSERT_NE(picture.GetTextureData(), nullptr);
    EXPECT_EQ(R().TexturedImageCount(), 1u);
    // Made for the screen, not a surface of its own; nothing drawn.
    EXPECT_EQ(picture.SurfaceIfPresent(), nullptr);
    for (int y = 0; y < 48; y += 7)
        for (int x = 0; x < 64; x += 5)
            ASSERT_EQ(At(x, y), 0x090909u) << x << "," << y;
    // Drawn from the texture made then (16-bit for an opaque picture).
    g.DrawImage(&picture, 5, 6);
    // 0x204060 through 5-6-5 keeps red 4, green 16, blue 12; repeating the top bits below, red
    // 4<<3 | 4>>2 = 0x21, and green and blue give 0x41 and 0x63 the same way.
    EXPECT_EQ(At(5, 6), 0x214163u);
    // The draw reuses the prepared texture rather than making a second one.
    EXPECT_EQ(R().TexturedImageCount(), 1u);
}

TEST_F(ThreeDFixture, AFailedDrawIsReportedOnceAndEndsThreeDAtThePresent)
{
    Open();
    // DrawPrimitive fails with DDERR_GENERIC for both fills below.
    driver->InjectFailure(DrawOp::DrawPrimitive, DDERR_GENERIC, 2);
    R().FillRect(Rect(0, 0, 2, 2), Color(255, 255, 255, 255), DrawMode::Normal);
    R().FillRect(Rect(0, 0, 2, 2), Color(255, 255, 255, 255), DrawMode::Normal);
    // The global text collects both reports back to back; the code is printed under the name the
    // error-text table gives it.
    EXPECT_EQ(D3DErrorText, "DrawPrimitive (Rect): DSERR_GENERICDrawPrimitive (Rect): DSERR_GENERIC");
    // The settings get the message alone, and only once.
    ASSERT_EQ(services.writes.size(), 1u);
    EXPECT_EQ(services.writes[0], "Test3D\\RuntimeError=DrawPrimitive (Rect): DSERR_GENERIC");
    // The present gives 3D up; the application sets the display up again.
    EXPECT_FALSE(display->Redraw());
    EXPECT_FALSE(display->mIs3D.load());
    EXPECT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    EXPECT_FALSE(display->GetScreenImage()->IsOn3DScreen());
}

TEST_F(ThreeDFixture, CoverageSpansAreDrawnFromACopy)
{
    Open();
    const Span spans[2] = {{5, 10, 3}, {6, 11, 2}};
    Span mine[2] = {spans[0], spans[1]};
    std::vector<uint8_t> map(64 * 48, 255);
    // The pixel checks read a span as row, start and length: {5,10,3} covers x 10..12 of row 5, so
    // (13,5) stays black.
    display->GetScreenImage()->FillSpansWithCoverage(mine, 2, Color(255, 255, 255, 255), DrawMode::Normal, map.data(),
                                                     0, 0, 64, 48);
    // The fill works from its own copy, so the caller's spans come back unchanged.
    EXPECT_EQ(mine[0].x, spans[0].x);
    EXPECT_EQ(mine[1].y, spans[1].y);
    // Near white: the coverage picture's alpha is what the memory fill makes of full coverage.
    EXPECT_EQ(At(10, 5) & 0xF0F0F0u, 0xF0F0F0u);
    EXPECT_EQ(At(12, 6) & 0xF0F0F0u, 0xF0F0F0u);
    EXPECT_EQ(At(13, 5), 0u);
}

TEST_F(ThreeDFixture, MinimisedOrLostDrawsNothing)
{
    Open();
    // While minimised the fill draws nothing.
    services.minimised = true;
    R().FillRect(Rect(0, 0, 2, 2), Color(255, 255, 255, 255), DrawMode::Normal);
    EXPECT_EQ(At(0, 0), 0u);
    services.minimised = false;
    // One lost-surface failure on SetRenderTarget drops that fill and raises D3DDeviceLost; the
    // next fill clears the flag and draws.
    driver->InjectFailure(DrawOp::SetRenderTarget, DDERR_SURFACELOST);
    R().FillRect(Rect(0, 0, 2, 2), Color(255, 255, 255, 255), DrawMode::Normal);
    EXPECT_TRUE(D3DDeviceLost);
    EXPECT_EQ(At(0, 0), 0u);
    R().FillRect(Rect(0, 0, 2, 2), Color(255, 255, 255, 255), DrawMode::Normal);
    EXPECT_FALSE(D3DDeviceLost);
    EXPECT_EQ(At(0, 0), 0xFFFFFFu);
}

TEST_F(ThreeDFixture, ThePresentShowsTheFrameAndTheCursorStillWorks)
{
    Open();
    Graphics g(display->GetScreenImage());
    g.SetColor(Color(10, 20, 30, 255));
    g.FillRect(0, 0, 64, 48);
    MemoryImage cursor(&services);
    std::vector<uint32_t> red(4, 0xFFFF0000u);
    cursor.SetPixels(red.data(), 2, 2, true);
    display->SetCursorImage(&cursor);
    display->mCursorX = 20;
    display->mCursorY = 20;
    // Redraw presents the frame with the cursor laid over the presented copy only.
    ASSERT_TRUE(display->Redraw());
    // Presented pixels carry full alpha: the background 10, 20, 30 reads 0xFF0A141E.
    EXPECT_EQ(presenter->PixelAt(5, 5), 0xFF0A141Eu);
    EXPECT_EQ(presenter->PixelAt(20, 20), 0xFFFF0000u);
    // The frame itself is clean again.
    EXPECT_EQ(At(20, 20), 0x0A141Eu);
}

// ------------------------------------------------------------ textures

struct GridCase {
    int w, h, flags;
    int pieceW, pieceH, across, down;
    // Width of the last column, height of the last row, and the size of the bottom-right piece.
    int lastColW, lastRowH, cornerW, cornerH;
    // Image size over piece size, e.g. 300/256 = 1.171875.
    float maxU, maxV;
};

TEST_F(ThreeDFixture, PieceGridsForTheImageSizes)
{
    Open();
    // Pieces are capped at 1024 on each side for these cases.
    gTextureLimits = TextureLimits{1, 1, 1024, 1024, 8};
    const GridCase cases[] = {
        {300, 200, 0, 256, 256, 2, 1, 64, 256, 64, 256, 1.171875f, 0.78125f},
        {800, 600, 0, 256, 64, 4, 10, 32, 32, 32, 32, 3.125f, 9.375f},
        {800, 600, MinSubdivide, 1024, 1024, 1, 1, 1024, 1024, 1024, 1024, 0.78125f, 0.5859375f},
        {129, 129, 0, 128, 128, 2, 2, 16, 16, 16, 16, 1.0078125f, 1.0078125f},
        {1024, 768, 0, 1024, 512, 1, 2, 1024, 256, 1024, 256, 1.0f, 1.5f},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        MemoryImage image(&services);
        image.CreateEmpty(c.w, c.h);
        TextureData data;
        data.textureFlags = c.flags;
        R().CreatePieces(&data, &image);
        EXPECT_EQ(data.pieceWidth, c.pieceW);
        EXPECT_EQ(data.pieceHeight, c.pieceH);
        ASSERT_EQ(data.across, c.across);
        ASSERT_EQ(data.down, c.down);
        // The last column of 300 holds 300 - 256 = 44 texels in a 64-wide piece; 129 - 128 leaves
        // 1, which still gets 16.
        EXPECT_EQ(data.Piece(c.across - 1, 0).width, c.lastColW);
        EXPECT_EQ(data.Piece(0, c.down - 1).height, c.lastRowH);
        EXPECT_EQ(data.Piece(c.across - 1, c.down - 1).width, c.cornerW);
        EXPECT_EQ(data.Piece(c.across - 1, c.down - 1).height, c.cornerH);
        // 800 wide in 256-wide pieces gives 3.125; with MinSubdivide a single 1024 piece gives
        // 800/1024 = 0.78125.
        EXPECT_FLOAT_EQ(data.maxU, c.maxU);
        EXPECT_FLOAT_EQ(data.maxV, c.maxV);
    }
    // The size table's examples.
    const int sizes[][2] = {{100, 128}, {129, 128}, {192, 256}, {300, 256}, {400, 128},
                            {450, 512}, {600, 64},  {640, 512}, {800, 256}};
    for (const auto& s : sizes) {
        int w = s[0], h = 1;
        // Height 1 and no flags: only the width result is checked against the table.
        ChooseTextureSize(w, h, false, 0);
        EXPECT_EQ(w, s[1]) << s[0];
    }
}

TEST_F(ThreeDFixture, TypesFlagsPaddingAndReadBack)
{
    Open();
    // Opaque: 5-6-5 unless the image asks for 8-8-8-8; transparency needs alpha.
    auto opaque = Picture(44, 3, 0xFF336699u);
    // An opaque picture with no flags gets 5-6-5.
    ASSERT_TRUE(R().PrepareImageTexture(opaque.get()));
    EXPECT_EQ(opaque->GetTextureData()->type, TextureR5G6B5);
    auto asked = Picture(4, 4, 0xFF336699u);
    asked->SetTextureFlags(UseA8R8G8B8);
    ASSERT_TRUE(R().PrepareImageTexture(asked.get()));
    EXPECT_EQ(asked->GetTextureData()->type, TextureA8R8G8B8);
    auto nibbles = Picture(4, 4, 0x80FF7F10u);
    nibbles->SetTextureFlags(UseA4R4G4B4);
    ASSERT_TRUE(R().PrepareImageTexture(nibbles.get()));
    EXPECT_EQ(nibbles->GetTextureData()->type, TextureA4R4G4B4);

    // 44 columns in a 64-wide piece: a 45th repeats the 44th.
    Surface& tex = *opaque->GetTextureData()->pieces[0].texture;
    SurfaceDesc d;
    ASSERT_EQ(tex.Lock(nullptr, d, DDLOCK_WAIT | DDLOCK_READONLY), DD_OK);
    uint16_t c43 = 0, c44 = 0;
    std::memcpy(&c43, static_cast<uint8_t*>(d.surface) + 43 * 2, 2);
    // Each 5-6-5 texel is two bytes, so column 44 of the first row starts at byte 88.
    std::memcpy(&c44, static_cast<uint8_t*>(d.surface) + 44 * 2, 2);
    tex.Unlock(nullptr);
    // 0x336699 packs to red 6, green 25, blue 19: 6<<11 | 25<<5 | 19 = 0x3333.
    EXPECT_EQ(c43, 0x3333u);
    EXPECT_EQ(c44, c43);

    // Read back: 4-bit alpha comes back as n x 17, not opaque.
    std::vector<uint32_t> back(16);
    ASSERT_TRUE(R().ReadTexturesIntoImage(nibbles.get(), back.data()));
    // 0x80FF7F10 in four bits is 8, F, 7, 1: alpha comes back as 8 x 17 = 0x88, and the colour
    // nibbles shifted up give 0xF0, 0x70, 0x10.
    EXPECT_EQ(back[0], 0x88F07010u);
    back.resize(44 * 3);
    ASSERT_TRUE(R().ReadTexturesIntoImage(opaque.get(), back.data()));
    // The 5-6-5 values 6, 25, 19 shifted back up give 0x30, 0x64, 0x98, with full alpha.
    EXPECT_EQ(back[0], 0xFF306498u);
    // A changed image has no current textures to read.
    nibbles->PixelsChanged();
    // After PixelsChanged the textures are stale, so read-back is refused.
    EXPECT_FALSE(R().ReadTexturesIntoImage(nibbles.get(), back.data()));
}

TEST_F(ThreeDFixture, PalettesAreRefreshedInPlace)
{
    Open();
    auto image = Picture(2, 1, 0xFF0000FFu);
    image->GetPixels()[1] = 0x80FF0000u;
    image->PixelsChanged();
    ASSERT_TRUE(image->ConvertToPalette());
    ASSERT_TRUE(R().PrepareImageTexture(image.get()));
    TextureData* data = image->GetTextureData();
    ASSERT_EQ(data->type, TexturePalette8);
    const std::shared_ptr<Palette> palette = data->palette;
    const std::int64_t memory = data->videoMemory;
    // Palette types are chosen only after ConvertToPalette has succeeded.
    EXPECT_EQ(memory, 2 * 1 + 1024);   // one 2 x 1 piece of bytes, and the palette
    // New colours, same size: the pieces' palette changes, no new one is made.
    std::vector<uint32_t> px = {0xFF00FF00u, 0x80FF0000u};
    image->SetPixels(px.data(), 2, 1, true);
    ASSERT_TRUE(image->ConvertToPalette());
    ASSERT_TRUE(R().PrepareImageTexture(image.get()));
    // After the refresh the same shared palette object and the same memory total remain.
    EXPECT_EQ(data->palette, palette);
    EXPECT_EQ(data->videoMemory, memory);
    PaletteEntry e[1];
    ASSERT_EQ(palette->GetEntries(0, 1, e), DD_OK);
    // The first entry now holds the new first colour, green.
    EXPECT_EQ(e[0], (PaletteEntry{0, 255, 0, 255}));
}

TEST_F(ThreeDFixture, TrianglesAcrossPiecesAreClippedToEachPiece)
{
    Open();
    // With pieces capped at 32, the 40-wide image splits into a 32-wide piece and an 8-wide one;
    // columns 32..39 are red.
    gTextureLimits = TextureLimits{1, 1, 32, 32, 8};
    auto image = Picture(40, 8, 0xFF00FF00u);
    for (int y = 0; y < 8; ++y)
        for (int x = 32; x < 40; ++x)
            image->GetPixels()[y * 40 + x] = 0xFFFF0000u;
    image->PixelsChanged();
    // u from 0.75 to 1.0 of the image: piece 0 and piece 1.
    const TriVertex tri[1][3] = {{{10, 10, 0.75f, 0, 0}, {20, 10, 1.0f, 0, 0}, {10, 20, 0.75f, 1.0f, 0}}};
    const uint64_t draws = driver->CallCount(DrawOp::DrawPrimitive);
    // u runs 0.75..1.0 over x 10..20, which is image columns 30..40 and crosses the piece seam at
    // 32, so one triangle becomes two draws.
    R().BlitTriangles(tri, 1, Color::White, DrawMode::Normal, image.get(), 0, 0, false);
    EXPECT_EQ(driver->CallCount(DrawOp::DrawPrimitive), draws + 2);
    // The centre 11.5 has u 0.7875, column 31, which is green; the centre 18.5 has u 0.9625,
    // column 38, which is red.
    EXPECT_EQ(At(11, 11), 0x00FF00u);
    EXPECT_EQ(At(18, 11), 0xFF0000u);
}

// ------------------------------------------------------------ polygon clipping

TEST(D3DPolygonClip, TheClipTable)
{
    // The fifth field is read back as diffuse and tags vertices here; the seventh is u.
    auto v = [](float x, float y, float u, uint32_t c) { return Plat::D3DVertex{x, y, 0, 1, c, 0, u, 0}; };
    // Wholly inside: the same vertices in the same order.
    ClipVertexList tri, out;
    tri.Append(v(1, 1, 0, 1));
    tri.Append(v(5, 1, 0, 2));
    tri.Append(v(1, 5, 0, 3));
    // The low side at 0 keeps x >= 0, which holds for every vertex, so nothing is cut or
    // reordered.
    ClipD3DPolygonLow(tri, ClipX, 0, out);
    ASSERT_EQ(out.Count(), 3);
    EXPECT_EQ(out[0].diffuse, 1u);
    EXPECT_EQ(out[1].diffuse, 2u);
    EXPECT_EQ(out[2].diffuse, 3u);

    // A square ending exactly on the right boundary keeps its shape.
    ClipVertexList square, kept;
    square.Append(v(0, 0, 0, 0));
    square.Append(v(0, 4, 0, 0));
    square.Append(v(4, 4, 0, 0));
    square.Append(v(4, 0, 0, 0));
    // On the high side at 4, vertices lying exactly on the boundary are kept and none are added.
    ClipD3DPolygonHigh(square, ClipX, 4, kept);
    float maxX = 0;
    for (int i = 0; i < kept.Count(); ++i)
        maxX = std::max(maxX, kept[i].x);
    EXPECT_EQ(maxX, 4.0f);
    EXPECT_EQ(kept.Count(), 4);

    // -10..10 cut at x >= 0: the new vertices sit at 0 with u halfway.
    ClipVertexList wide, half;
    wide.Append(v(-10, 0, 0, 0));
    wide.Append(v(10, 0, 1, 0));
    wide.Append(v(10, 5, 1, 0));
    wide.Append(v(-10, 5, 0, 0));
    // Edges from -10 to 10 cross x = 0 at t = 0.5, so the new vertices get u = 0 + 0.5*(1 - 0) =
    // 0.5.
    ClipD3DPolygonLow(wide, ClipX, 0, half);
    int atZero = 0;
    for (int i = 0; i < half.Count(); ++i)
        if (half[i].x == 0) {
            ++atZero;
            EXPECT_FLOAT_EQ(half[i].u, 0.5f);
        }
    EXPECT_EQ(atZero, 2);

    // Colours interpolate channel by channel, truncated.
    const Plat::D3DVertex mid = InterpolateClipVertex(v(0, 0, 0, 0xFFFF0000u), v(1, 0, 0, 0xFF0000FFu), 0.5f);
    // Red 255 * 0.5 = 127.5 truncates to 0x7F, blue likewise, and alpha stays 0xFF.
    EXPECT_EQ(mid.diffuse, 0xFF7F007Fu);

    // One vertex: nothing.
    ClipVertexList one, none;
    one.Append(v(1, 1, 0, 0));
    // A single vertex is no polygon, so the output is empty.
    ClipD3DPolygonLow(one, ClipX, 0, none);
    EXPECT_EQ(none.Count(), 0);

    // The texture range: u and v in [0, 1).
    ClipVertexList t;
    t.Append(Plat::D3DVertex{0, 0, 0, 1, 0, 0, -0.5f, 0.2f});
    t.Append(Plat::D3DVertex{4, 0, 0, 1, 0, 0, 1.5f, 0.2f});
    t.Append(Plat::D3DVertex{0, 4, 0, 1, 0, 0, -0.5f, 0.8f});
    // u spans -0.5..1.5; the clip cuts the triangle to 0 <= u <= 1 and still leaves at least three
    // vertices.
    ClipToTextureRange(t);
    ASSERT_GE(t.Count(), 3);
    for (int i = 0; i < t.Count(); ++i) {
        EXPECT_GE(t[i].u, 0.0f);
        EXPECT_LE(t[i].u, 1.0f);
    }
}

}  // namespace
}  // namespace DisplayTest
