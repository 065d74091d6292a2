/*
 * Exercises the draw device emulation through DrawFixture's device, driver and presenter objects.
 * The tests cover display modes, cooperative levels, surface creation and refusals, flip chains
 * checked against the presenter's ARGB pixels, lost and restored surfaces, per-operation failure
 * injection, and vertical-blank timing driven by a swapped-in fake clock. MakeDriver rebuilds both
 * driver and device from a DrawDriverSetup, so calls made after it act on the new pair. Several
 * tests rely on releasing a device or surface to undo its effect on the driver.
 */
#include "DrawTestSupport.h"

#include "platform/Clock.h"

#include <functional>
#include <thread>

namespace {

using namespace DrawTest;

using DrawDeviceModes = DrawFixture;

// Only listed modes are accepted, and a device's mode change lasts only as long as the device. The
// default driver starts at 1024x768x32 at 60 Hz. 1000x700 is not listed, and 800x600 has no 24-bit
// entry, so both are refused and the current mode stays unchanged.
TEST_F(DrawDeviceModes, DisplayModeMustBeListedAndIsUndoneWithTheDevice)
{
    // The device lists exactly the default setup's modes in the same order, since vectors compare
    // element by element.
    EXPECT_EQ(device->EnumDisplayModes(), DrawDriver::DefaultSetup().modes);
    EXPECT_EQ(device->SetDisplayMode(1000, 700, 32), DDERR_INVALIDMODE);
    EXPECT_EQ(device->SetDisplayMode(800, 600, 24), DDERR_INVALIDMODE);
    // A nonzero fifth argument is refused as a parameter error rather than a mode error, even
    // though 800x600x16 is listed.
    EXPECT_EQ(device->SetDisplayMode(800, 600, 16, 0, 1), DDERR_INVALIDPARAMS);
    EXPECT_EQ(driver->CurrentMode(), (DisplayMode{1024, 768, 32, 60}));

    // Asking for 75 Hz sets both the driver's mode and the rate that GetMonitorFrequency reports
    // later.
    ASSERT_EQ(device->SetDisplayMode(800, 600, 16, 75), DD_OK);
    EXPECT_EQ(driver->CurrentMode(), (DisplayMode{800, 600, 16, 75}));
    SurfaceDesc mode;
    ASSERT_EQ(device->GetDisplayMode(mode), DD_OK);
    EXPECT_EQ(mode.width, 800);
    EXPECT_EQ(mode.height, 600);
    EXPECT_EQ(mode.refreshRate, 75);
    // At 16 bits the reported format is Rgb565, not Rgb555.
    EXPECT_EQ(mode.pixelFormat, PixelFormat::Rgb565());
    uint32_t hz = 0;
    ASSERT_EQ(device->GetMonitorFrequency(hz), DD_OK);
    EXPECT_EQ(hz, 75u);

    // A primary takes the mode's size and layout.
    auto primary = Make(PrimaryDesc());
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->Width(), 800);
    EXPECT_EQ(primary->Height(), 600);
    EXPECT_EQ(primary->Format(), PixelFormat::Rgb565());

    // The primary is released first so that only the device still holds the mode; once the device
    // goes, the driver is back at the desktop mode.
    primary.reset();
    device.reset();
    EXPECT_EQ(driver->CurrentMode(), (DisplayMode{1024, 768, 32, 60}));
}

// Rates are matched against the list: 640x480x16 is listed at 60 and 85 Hz, so 70 is refused and
// 85 accepted. RestoreDisplayMode then puts the desktop back.
TEST_F(DrawDeviceModes, ListedRefreshRatesAreChecked)
{
    DrawDriverSetup setup;
    setup.modes = {{640, 480, 16, 60}, {640, 480, 16, 85}};
    setup.desktop = {640, 480, 16, 60};
    // Zeroing this field shows that the reported rate comes from the desktop mode, not from the
    // setup's monitor frequency.
    setup.monitorFrequency = 0;
    MakeDriver(setup);
    ASSERT_EQ(device->SetCooperativeLevel(3, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    EXPECT_EQ(device->SetDisplayMode(640, 480, 16, 70), DDERR_INVALIDMODE);
    EXPECT_EQ(device->SetDisplayMode(640, 480, 16, 85), DD_OK);
    EXPECT_EQ(device->RestoreDisplayMode(), DD_OK);
    // The desktop names 60 Hz; a mode without a rate reports the monitor's,
    // even when that is 0.
    uint32_t hz = 1;
    // hz starts at 1, so a call that wrote nothing would fail the check for 60.
    EXPECT_EQ(device->GetMonitorFrequency(hz), DD_OK);
    EXPECT_EQ(hz, 60u);
    // Rebuilding the driver with a rate-less desktop makes the same call report 0. hz held 60
    // before, so this also proves the value is overwritten.
    setup.desktop.refreshRate = 0;
    MakeDriver(setup);
    EXPECT_EQ(device->GetMonitorFrequency(hz), DD_OK);
    EXPECT_EQ(hz, 0u);
}

// A second device from the same driver starts with no level set, so testing the level and creating
// a primary both fail until it sets one.
TEST_F(DrawDeviceModes, CooperativeLevels)
{
    std::shared_ptr<DrawDevice> other;
    ASSERT_EQ(driver->CreateDevice(other), DD_OK);
    EXPECT_EQ(other->TestCooperativeLevel(), DDERR_NOCOOPERATIVELEVELSET);
    std::shared_ptr<Surface> s;
    EXPECT_EQ(other->CreateSurface(PrimaryDesc(), s), DDERR_NOCOOPERATIVELEVELSET);

    // Exclusive mode is refused with window 0 or without full-screen, and normal combined with
    // exclusive is refused. Only the fourth call, with window 4 and both flags, succeeds.
    EXPECT_EQ(device->SetCooperativeLevel(0, DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->SetCooperativeLevel(0, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->SetCooperativeLevel(4, DDSCL_NORMAL | DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
    ASSERT_EQ(device->SetCooperativeLevel(4, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), DD_OK);

    // Only one device can be exclusive, and the others cannot change the mode.
    EXPECT_EQ(other->SetCooperativeLevel(5, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DDERR_EXCLUSIVEMODEALREADYSET);
    // Normal level is still granted while another device is exclusive, but TestCooperativeLevel
    // then reports the other device's exclusive hold.
    ASSERT_EQ(other->SetCooperativeLevel(5, DDSCL_NORMAL), DD_OK);
    EXPECT_EQ(other->TestCooperativeLevel(), DDERR_EXCLUSIVEMODEALREADYSET);
    EXPECT_EQ(other->SetDisplayMode(800, 600, 32), DDERR_NOEXCLUSIVEMODE);

    // A flip chain needs exclusive mode.
    EXPECT_EQ(other->CreateSurface(PrimaryDesc(1), s), DDERR_NOEXCLUSIVEMODE);
    device.reset();   // releasing the device ends its exclusive mode
    // With the exclusive device gone, the second device's test passes and it can take exclusive
    // mode itself.
    EXPECT_EQ(other->TestCooperativeLevel(), DD_OK);
    EXPECT_EQ(other->SetCooperativeLevel(5, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
}

// Codes fall into three groups: parameter errors for sizes and descriptor fields, caps errors for
// memory and flip flags, and pixel-format errors for bad masks.
TEST_F(DrawDeviceModes, CreateSurfaceRefusals)
{
    struct Case {
        const char* what;
        SurfaceDesc desc;
        DDResult code;
    };
    SurfaceDesc sized = OffscreenDesc(4, 4, PixelFormat::Rgb565());
    SurfaceDesc noSize = sized;
    // Clearing only the height flag leaves the width set, so this case tests a half-given size.
    noSize.flags &= ~DDSD_HEIGHT;
    SurfaceDesc zero = OffscreenDesc(0, 4, PixelFormat::Rgb565());
    SurfaceDesc huge = OffscreenDesc(20000, 4, PixelFormat::Rgb565());
    SurfaceDesc primaryWithSize = PrimaryDesc();
    primaryWithSize.flags |= DDSD_WIDTH | DDSD_HEIGHT;
    primaryWithSize.width = primaryWithSize.height = 4;
    SurfaceDesc bothMemories = OffscreenDesc(4, 4, PixelFormat::Rgb565(),
                                             DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY);
    SurfaceDesc flipOffscreen = OffscreenDesc(4, 4, PixelFormat::Rgb565(), DDSCAPS_FLIP | DDSCAPS_COMPLEX);
    SurfaceDesc clientMemory = sized;
    clientMemory.flags |= DDSD_LPSURFACE;
    // Red 0xFC00 shares bit 10 with green 0x07E0, so the masks overlap.
    PixelFormat overlapping{DDPF_RGB, 16, 0xFC00, 0x07E0, 0x001F, 0};
    // Green 0x0500 has bits 8 and 10 set with bit 9 clear, so the mask is not one contiguous run.
    PixelFormat gappy{DDPF_RGB, 16, 0xF000, 0x0500, 0x001F, 0};
    PixelFormat twelve{DDPF_RGB, 12, 0xF00, 0xF0, 0xF, 0};
    // The alpha mask is set, but the format flags carry only DDPF_RGB.
    PixelFormat alphaWithoutFlag{DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    const Case cases[] = {
        {"no height", noSize, DDERR_INVALIDPARAMS},
        {"zero width", zero, DDERR_INVALIDPARAMS},
        {"huge", huge, DDERR_INVALIDPARAMS},
        {"primary with a size", primaryWithSize, DDERR_INVALIDPARAMS},
        {"both memories", bothMemories, DDERR_INVALIDCAPS},
        {"flipping off-screen", flipOffscreen, DDERR_INVALIDCAPS},
        {"client memory", clientMemory, DDERR_INVALIDPARAMS},
        {"overlapping masks", OffscreenDesc(4, 4, overlapping), DDERR_INVALIDPIXELFORMAT},
        {"mask with a gap", OffscreenDesc(4, 4, gappy), DDERR_INVALIDPIXELFORMAT},
        {"12 bits", OffscreenDesc(4, 4, twelve), DDERR_INVALIDPIXELFORMAT},
        {"alpha mask without flag", OffscreenDesc(4, 4, alphaWithoutFlag), DDERR_INVALIDPIXELFORMAT},
        {"flip chain while windowed", PrimaryDesc(1), DDERR_NOEXCLUSIVEMODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Prefilling the output with a real surface lets the next check prove that a refused
        // CreateSurface clears it rather than leaving it alone.
        std::shared_ptr<Surface> s = Make(sized);   // must be reset on failure
        EXPECT_EQ(device->CreateSurface(c.desc, s), c.code);
        EXPECT_FALSE(s);
    }
    // Only one primary may exist per device at a time. Releasing it frees the slot, and the retry
    // with the same output then succeeds.
    auto primary = Make(PrimaryDesc());
    std::shared_ptr<Surface> second;
    EXPECT_EQ(device->CreateSurface(PrimaryDesc(), second), DDERR_PRIMARYSURFACEALREADYEXISTS);
    primary.reset();
    EXPECT_EQ(device->CreateSurface(PrimaryDesc(), second), DD_OK);
}

TEST_F(DrawDeviceModes, VideoMemoryIsBookkeptAndRunsOut)
{
    DrawDriverSetup setup = DrawDriver::DefaultSetup();
    // Each 64x64 surface at 4 bytes per pixel takes 16384 bytes, so the total is 49152.
    setup.videoMemoryBytes = 64 * 64 * 4 * 3;   // three 64x64 32-bit surfaces
    MakeDriver(setup);
    ASSERT_EQ(device->SetCooperativeLevel(0, DDSCL_NORMAL), DD_OK);
    const PixelFormat f = PixelFormat::Xrgb8888();
    auto a = Make(OffscreenDesc(64, 64, f, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY));
    // Without a memory flag, the surface goes to video memory while space remains, so after a and
    // b only 16384 bytes are free.
    auto b = Make(OffscreenDesc(64, 64, f, DDSCAPS_OFFSCREENPLAIN));   // no flag: video while it lasts
    EXPECT_TRUE(b->InVideoMemory());
    uint32_t total = 0, free = 0;
    ASSERT_EQ(device->GetAvailableVidMem(DDSCAPS_VIDEOMEMORY, total, free), DD_OK);
    EXPECT_EQ(total, setup.videoMemoryBytes);
    EXPECT_EQ(free, 64u * 64 * 4);
    std::shared_ptr<Surface> c;
    // 65x64x4 is 16640 bytes, 256 more than the 16384 left, so an explicit video-memory request
    // fails.
    EXPECT_EQ(device->CreateSurface(OffscreenDesc(65, 64, f, DDSCAPS_VIDEOMEMORY), c), DDERR_OUTOFVIDEOMEMORY);
    // The same size without a memory flag falls back to system memory and reports only the
    // system-memory cap.
    auto d = Make(OffscreenDesc(65, 64, f, DDSCAPS_OFFSCREENPLAIN));
    EXPECT_FALSE(d->InVideoMemory());
    EXPECT_EQ(d->Caps() & (DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY), DDSCAPS_SYSTEMMEMORY);
    // Releasing a returns its bytes. Only b remains in video memory, since d lives in system
    // memory.
    a.reset();
    EXPECT_EQ(driver->VideoMemoryUsed(), 64u * 64 * 4);
}

// --------------------------------------------------------------- flipping

struct DisplayCase {
    // Used as the instantiated test's name suffix, so it holds only letters and digits.
    const char* name;
    // Depth of the single desktop mode. format16, format24 and format32 are all set to format, so
    // whichever one the depth selects is this format.
    int depth;
    PixelFormat format;
};

// Parameterised over kDisplays, so the same flip test runs for every channel layout and depth.
class DrawDeviceFlip : public DrawFixture, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(DrawDeviceFlip, FlipShowsTheBackBufferAsArgb)
{
    DrawDriverSetup setup;
    // An 8x4 desktop keeps the picture at 32 pixels, and it is the only mode listed.
    setup.desktop = {8, 4, GetParam().depth, 60};
    setup.modes = {setup.desktop};
    setup.format16 = setup.format24 = setup.format32 = GetParam().format;
    MakeDriver(setup);
    ASSERT_EQ(device->SetCooperativeLevel(1, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    auto front = Make(PrimaryDesc(1));
    ASSERT_TRUE(front);
    std::shared_ptr<Surface> back;
    ASSERT_EQ(front->GetAttachedSurface(DDSCAPS_BACKBUFFER, back), DD_OK);
    EXPECT_EQ(back->Format(), GetParam().format);
    EXPECT_TRUE(back->Caps() & DDSCAPS_BACKBUFFER);
    EXPECT_TRUE(front->Caps() & DDSCAPS_FRONTBUFFER);

    // Each pixel holds one channel at full, one at a middle value, or black.
    const PixelFormat f = GetParam().format;
    const uint32_t r = f.redMask, g = f.greenMask, b = f.blueMask;
    // For Rgb565 red, 0xF800 & ~0x7C00 gives 0x8000, the channel's top bit.
    auto top = [](uint32_t m) { return m & ~(m >> 1); };   // the channel's highest bit only
    Pixels picture{8, 4, {}};
    // The eight values are full red, green and blue, white, black, then each channel's top bit
    // alone. (x + y) % 8 shifts the sequence by one per row, so every value appears in every row.
    const uint32_t values[8] = {r, g, b, r | g | b, 0, top(r), top(g), top(b)};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            picture.values.push_back(values[(x + y) % 8]);
    WriteAll(*back, picture);
    // The frame count is taken first so the check can require exactly one presented frame from the
    // flip.
    const uint64_t framesBefore = presenter->FrameCount();
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(presenter->FrameCount(), framesBefore + 1);
    ASSERT_EQ(presenter->Width(), 8);
    ASSERT_EQ(presenter->Height(), 4);
    // Full channels show as 255 and the top bit alone as 128 plus the top bits
    // repeated below it.
    auto topValue = [](uint32_t m) {
        // The channel's bits are repeated downward to fill 8 bits. For 5 bits, 0x80 | (0x80 >> 5)
        // gives 0x84; for 6 bits the result is 0x82. For 8 bits the loop never runs and the result
        // stays 0x80.
        int bits = __builtin_popcount(m);
        uint32_t v = 0x80;
        for (int filled = bits; filled < 8; filled += bits)
            v |= v >> bits;
        return bits >= 8 ? 0x80u : v;
    };
    // Presenter pixels are ARGB with alpha 0xFF: red in bits 16 to 23, green 8 to 15, blue 0 to 7.
    // These expectations therefore stay the same whatever the surface's mask order.
    const uint32_t want[8] = {0xFFFF0000u,
                              0xFF00FF00u,
                              0xFF0000FFu,
                              0xFFFFFFFFu,
                              0xFF000000u,
                              0xFF000000u | topValue(r) << 16,
                              0xFF000000u | topValue(g) << 8,
                              0xFF000000u | topValue(b)};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(presenter->PixelAt(x, y), want[(x + y) % 8]) << x << "," << y;
    // The old front (all zero) is now the back buffer.
    EXPECT_EQ(ReadAll(*back).values, std::vector<uint32_t>(32, 0));
    // Flip swaps which buffer each object names, so the front object now holds the picture written
    // through back.
    EXPECT_EQ(ReadAll(*front).values, picture.values);

    // Back to the first buffer for a system box, and flipping again shows it.
    ASSERT_EQ(device->FlipToGDISurface(), DD_OK);
    // FlipToGDISurface makes the first, still-zero buffer the front again, and the presenter shows
    // it as opaque black.
    EXPECT_EQ(ReadAll(*front).values, std::vector<uint32_t>(32, 0));
    EXPECT_EQ(presenter->PixelAt(0, 0), 0xFF000000u);
}

// bgr565 and xbgr8888 swap the red and blue masks of their usual layouts, checking that conversion
// goes by mask rather than by bit position.
const DisplayCase kDisplays[] = {
    {"rgb565", 16, PixelFormat::Rgb565()},
    {"rgb555", 16, PixelFormat::Rgb555()},
    {"bgr565", 16, {DDPF_RGB, 16, 0x001F, 0x07E0, 0xF800, 0}},
    {"rgb888", 24, PixelFormat::Rgb888()},
    {"xrgb8888", 32, PixelFormat::Xrgb8888()},
    {"xbgr8888", 32, {DDPF_RGB, 32, 0x0000FF, 0x00FF00, 0xFF0000, 0}},
};

// The name generator turns each case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Draw, DrawDeviceFlip, ::testing::ValuesIn(kDisplays),
                         [](const auto& info) { return std::string(info.param.name); });

using DrawDeviceFlipRules = DrawFixture;

// A primary without back buffers cannot flip and has no attached back buffer.
TEST_F(DrawDeviceFlipRules, FlipNeedsAChainExclusiveModeAndNoLocks)
{
    auto windowed = Make(PrimaryDesc());
    EXPECT_EQ(windowed->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);
    std::shared_ptr<Surface> none;
    EXPECT_EQ(windowed->GetAttachedSurface(DDSCAPS_BACKBUFFER, none), DDERR_NOTFOUND);
    windowed.reset();

    ASSERT_EQ(device->SetCooperativeLevel(2, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    auto front = Make(PrimaryDesc(2));
    std::shared_ptr<Surface> back;
    ASSERT_EQ(front->GetAttachedSurface(DDSCAPS_BACKBUFFER, back), DD_OK);
    SurfaceDesc d;
    ASSERT_EQ(back->Lock(nullptr, d, DDLOCK_WAIT), DD_OK);
    // A locked back buffer makes Flip report busy, even with the wait flag set.
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACEBUSY);
    ASSERT_EQ(back->Unlock(nullptr), DD_OK);
    // Flip's target must be a chain buffer other than the front. Naming the back buffer directly
    // works like passing null.
    EXPECT_EQ(front->Flip(front.get(), DDFLIP_WAIT), DDERR_INVALIDPARAMS);
    EXPECT_EQ(front->Flip(back.get(), DDFLIP_WAIT), DD_OK);
    // Dropping to normal level while the chain exists makes further flips fail.
    ASSERT_EQ(device->SetCooperativeLevel(2, DDSCL_NORMAL), DD_OK);
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_NOEXCLUSIVEMODE);
}

TEST_F(DrawDeviceFlipRules, FullScreenFrameThroughADrawSurface)
{
    // A display's full-screen set-up and one frame: draw surface in system
    // memory, copied to the back buffer, flipped.
    ASSERT_EQ(device->SetCooperativeLevel(1, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(device->SetDisplayMode(640, 480, 16), DD_OK);
    SurfaceDesc primaryDesc = PrimaryDesc(1);
    // The extra 3D-device cap is accepted on the primary together with the flip chain.
    primaryDesc.caps |= DDSCAPS_3DDEVICE;
    auto front = Make(primaryDesc);
    std::shared_ptr<Surface> back;
    ASSERT_EQ(front->GetAttachedSurface(DDSCAPS_BACKBUFFER, back), DD_OK);
    SurfaceDesc drawDesc;
    drawDesc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    drawDesc.width = 640;
    drawDesc.height = 480;
    drawDesc.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    auto draw = Make(drawDesc);
    // With the mode at 640x480x16, a draw surface described without a pixel format takes the
    // mode's Rgb565.
    EXPECT_EQ(draw->Format(), PixelFormat::Rgb565());
    std::shared_ptr<Clipper> clipper;
    ASSERT_EQ(device->CreateClipper(0, clipper), DD_OK);
    // The clipper is bound to window 1, the same window given to SetCooperativeLevel.
    ASSERT_EQ(clipper->SetHWnd(0, 1), DD_OK);
    ASSERT_EQ(front->SetClipper(clipper), DD_OK);
    SurfaceDesc d;
    ASSERT_EQ(front->GetSurfaceDesc(d), DD_OK);
    EXPECT_EQ(d.pixelFormat.bitsPerPixel, 16);
    EXPECT_EQ(d.backBufferCount, 1);

    BltFx fx;
    // 0x07E0 is Rgb565's full green mask.
    fx.fillColor = 0x07E0;
    // Right and bottom are exclusive, so the fill covers x 10 to 29 and y 20 to 39. That makes
    // (29, 39) green and (30, 39) black.
    DrawRect box{10, 20, 30, 40};
    ASSERT_EQ(draw->Blt(&box, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    // Null rectangles copy the whole 640x480 draw surface onto the same-sized, same-format back
    // buffer.
    ASSERT_EQ(back->Blt(nullptr, draw.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    ASSERT_EQ(presenter->Width(), 640);
    EXPECT_EQ(presenter->PixelAt(10, 20), 0xFF00FF00u);
    EXPECT_EQ(presenter->PixelAt(29, 39), 0xFF00FF00u);
    EXPECT_EQ(presenter->PixelAt(30, 39), 0xFF000000u);
}

TEST_F(DrawDeviceFlipRules, WindowedPrimaryShowsTheClientAreaAsItChanges)
{
    // The callback gives window 7 a 4x3 client area at (100, 50) and reports failure for any other
    // window.
    driver->SetWindowClientRect([](DrawWindowId w, DrawRect& r) {
        r = {100, 50, 104, 53};
        return w == 7;
    });
    ASSERT_EQ(device->SetCooperativeLevel(7, DDSCL_NORMAL), DD_OK);
    auto primary = Make(PrimaryDesc());
    auto src = Make(OffscreenDesc(4, 3, PixelFormat::Xrgb8888()));
    Pixels px{4, 3, {}};
    // Pixel i holds 0x00010203 * i, e.g. 0x00020406 for i = 2. Each pixel is distinct, and for i
    // below 12 no byte carries into its neighbour.
    for (uint32_t i = 0; i < 12; ++i)
        px.values.push_back(0x00010203u * i);
    WriteAll(*src, px);
    const uint64_t frames = presenter->FrameCount();
    DrawRect into{100, 50, 104, 53};
    // Drawing on a windowed primary presents at once. The presenter shows only the 4x3 client
    // area, so its pixel 0 is primary pixel (100, 50).
    ASSERT_EQ(primary->Blt(&into, src.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(presenter->FrameCount(), frames + 1);
    ASSERT_EQ(presenter->Width(), 4);
    ASSERT_EQ(presenter->Height(), 3);
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(presenter->Pixels()[i], 0xFF000000u | px.values[i]);
    // Drawing outside the window shows nothing new; a writing lock of the
    // window's area shows on unlock, a reading one does not.
    DrawRect elsewhere{0, 0, 4, 3};
    // This rectangle lies outside the client area, so the frame count must not change.
    ASSERT_EQ(primary->Blt(&elsewhere, src.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(presenter->FrameCount(), frames + 1);
    SurfaceDesc d;
    // A read-only lock of the client area presents nothing on unlock.
    ASSERT_EQ(primary->Lock(&into, d, DDLOCK_READONLY), DD_OK);
    ASSERT_EQ(primary->Unlock(&into), DD_OK);
    EXPECT_EQ(presenter->FrameCount(), frames + 1);
    ASSERT_EQ(primary->Lock(&into, d, DDLOCK_WAIT), DD_OK);
    *static_cast<uint32_t*>(d.surface) = 0x00ABCDEF;
    ASSERT_EQ(primary->Unlock(&into), DD_OK);
    EXPECT_EQ(presenter->FrameCount(), frames + 2);
    EXPECT_EQ(presenter->PixelAt(0, 0), 0xFFABCDEFu);
}

TEST_F(DrawDeviceFlipRules, PalettePrimaryShowsPaletteChanges)
{
    DrawDriverSetup setup;
    // A 2x1 desktop at 8 bits makes the primary palettised.
    setup.desktop = {2, 1, 8, 60};
    setup.modes = {setup.desktop};
    MakeDriver(setup);
    ASSERT_EQ(device->SetCooperativeLevel(0, DDSCL_NORMAL), DD_OK);
    auto primary = Make(PrimaryDesc());
    ASSERT_EQ(primary->Format(), PixelFormat::Palette8());
    PaletteEntry entries[256] = {};
    entries[1] = {0x10, 0x20, 0x30, 0x00};
    std::shared_ptr<Palette> palette;
    // DDPCAPS_ALLOW256 alone is refused; an 8-bit palette needs DDPCAPS_8BIT.
    EXPECT_EQ(device->CreatePalette(DDPCAPS_ALLOW256, entries, palette), DDERR_INVALIDPARAMS);
    ASSERT_EQ(device->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, palette), DD_OK);
    auto rgb = Make(OffscreenDesc(2, 2, PixelFormat::Rgb565()));
    // Only palettised surfaces accept a palette.
    EXPECT_EQ(rgb->SetPalette(palette), DDERR_NOTPALETTIZED);
    ASSERT_EQ(primary->SetPalette(palette), DD_OK);
    WriteAll(*primary, Pixels{2, 1, {1, 0}});
    // Index 1 at (0, 0) shows entry 1 as 0xFF102030: the entry's first three bytes become red,
    // green and blue.
    EXPECT_EQ(presenter->PixelAt(0, 0), 0xFF102030u);
    PaletteEntry changed{0xAA, 0xBB, 0xCC, 0};
    // Changing an entry re-presents the primary without any new write to it.
    ASSERT_EQ(palette->SetEntries(1, 1, &changed), DD_OK);
    EXPECT_EQ(presenter->PixelAt(0, 0), 0xFFAABBCCu);
    PaletteEntry back[2];
    ASSERT_EQ(palette->GetEntries(0, 2, back), DD_OK);
    EXPECT_EQ(back[1], changed);
    // Start 255 plus count 2 runs past the 256 entries, so the read is refused.
    EXPECT_EQ(palette->GetEntries(255, 2, back), DDERR_INVALIDPARAMS);
}

// --------------------------------------------------------------- lost surfaces

using DrawDeviceLost = DrawFixture;

// LoseAllSurfaces loses the primary and video-memory surfaces but keeps system-memory surfaces and
// their contents.
TEST_F(DrawDeviceLost, LosingKeepsSystemMemoryAndRestoreGivesAPattern)
{
    auto primary = Make(PrimaryDesc());
    auto video = Make(OffscreenDesc(4, 2, PixelFormat::Xrgb8888(), DDSCAPS_VIDEOMEMORY));
    auto system = Make(OffscreenDesc(4, 2, PixelFormat::Xrgb8888(), DDSCAPS_SYSTEMMEMORY));
    WriteAll(*video, Pixels{4, 2, std::vector<uint32_t>(8, 0x11223344u)});
    WriteAll(*system, Pixels{4, 2, std::vector<uint32_t>(8, 0x55667788u)});
    driver->LoseAllSurfaces();
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(system->IsLost(), DD_OK);

    SurfaceDesc d;
    EXPECT_EQ(video->Lock(nullptr, d, DDLOCK_WAIT), DDERR_SURFACELOST);
    // A blit fails when either side is lost, whichever one is the destination.
    EXPECT_EQ(video->Blt(nullptr, system.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(system->Blt(nullptr, video.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(primary->BltFast(0, 0, system.get(), nullptr, 0), DDERR_SURFACELOST);
    EXPECT_EQ(video->GetSurfaceDesc(d), DD_OK);   // the description stays readable

    ASSERT_EQ(video->Restore(), DD_OK);
    EXPECT_EQ(video->IsLost(), DD_OK);
    // A restored video surface holds a fixed fill pattern, not its old contents.
    EXPECT_EQ(ReadAll(*video).values, std::vector<uint32_t>(8, 0xCDCDCDCDu));
    EXPECT_EQ(ReadAll(*system).values, std::vector<uint32_t>(8, 0x55667788u));
    EXPECT_EQ(primary->Restore(), DD_OK);
    EXPECT_EQ(primary->Restore(), DD_OK);   // not lost: nothing to do
}

// A mode change loses the flip chain but not the system-memory surface.
TEST_F(DrawDeviceLost, ModeChangeLosesTheChainAndOnlyTheSameModeRestoresIt)
{
    ASSERT_EQ(device->SetCooperativeLevel(3, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(device->SetDisplayMode(640, 480, 16), DD_OK);
    auto front = Make(PrimaryDesc(1));
    std::shared_ptr<Surface> back;
    ASSERT_EQ(front->GetAttachedSurface(DDSCAPS_BACKBUFFER, back), DD_OK);
    auto offscreen = Make(OffscreenDesc(4, 4, PixelFormat::Rgb565(), DDSCAPS_SYSTEMMEMORY));
    ASSERT_EQ(device->SetDisplayMode(800, 600, 32), DD_OK);
    EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(offscreen->IsLost(), DD_OK);
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
    // The front cannot be restored while the mode differs from the one it was created in.
    EXPECT_EQ(front->Restore(), DDERR_WRONGMODE);
    // A back buffer created with the chain cannot be restored on its own; restoring the front
    // restores it too.
    EXPECT_EQ(back->Restore(), DDERR_IMPLICITLYCREATED);
    ASSERT_EQ(device->SetDisplayMode(640, 480, 16), DD_OK);
    ASSERT_EQ(front->Restore(), DD_OK);
    EXPECT_EQ(back->IsLost(), DD_OK);
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
}

// A device in normal mode sees another device's mode change.
TEST_F(DrawDeviceLost, WindowedDeviceSeesTheWrongModeAfterAModeChange)
{
    auto primary = Make(PrimaryDesc());
    EXPECT_EQ(device->TestCooperativeLevel(), DD_OK);
    std::shared_ptr<DrawDevice> other;
    ASSERT_EQ(driver->CreateDevice(other), DD_OK);
    ASSERT_EQ(other->SetCooperativeLevel(1, DDSCL_NORMAL), DD_OK);
    // With no device exclusive, a normal-level device may change the mode, unlike in
    // CooperativeLevels.
    ASSERT_EQ(other->SetDisplayMode(800, 600, 32), DD_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), DDERR_WRONGMODE);
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(primary->Restore(), DDERR_WRONGMODE);
    other.reset();   // puts the desktop back
    EXPECT_EQ(device->TestCooperativeLevel(), DD_OK);
    EXPECT_EQ(primary->Restore(), DD_OK);
}

// ------------------------------------------------------------ failure injection

using DrawDeviceInjection = DrawFixture;

// Each operation in the table gets one injected failure on the device, then a check that the
// failed call left no trace, then a normal call that must succeed. This shows the injection is
// used up by a single call. Calls are counted whether they fail or not, hence at least two more
// per case.
TEST_F(DrawDeviceInjection, EveryOperationFailsWhenToldAndThenWorksAgain)
{
    ASSERT_EQ(device->SetCooperativeLevel(1, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    auto front = Make(PrimaryDesc(1));
    auto a = Make(OffscreenDesc(4, 4, driver->CurrentFormat()));
    auto b = Make(OffscreenDesc(4, 4, driver->CurrentFormat()));
    std::shared_ptr<Clipper> clipper;
    ASSERT_EQ(device->CreateClipper(0, clipper), DD_OK);
    PaletteEntry entries[256] = {};
    std::shared_ptr<Palette> palette;
    ASSERT_EQ(device->CreatePalette(DDPCAPS_8BIT, entries, palette), DD_OK);
    auto pal8 = Make(OffscreenDesc(2, 2, PixelFormat::Palette8()));

    struct Case {
        DrawOp op;
        std::function<DDResult()> call;
        std::function<bool()> unchanged;   // state after the failed call
    };
    SurfaceDesc d;
    DeviceIdentifier id;
    uint32_t u1 = 0, u2 = 0;
    ColorKey key{1, 1};
    std::shared_ptr<Surface> s;
    std::shared_ptr<DrawDevice> dev;
    std::shared_ptr<Clipper> c;
    std::shared_ptr<Palette> p;
    auto yes = [] { return true; };
    // Order matters because the cases share a, b, s, d and the driver's mode. SetDisplayMode's
    // success leaves the mode 640 wide, which RestoreDisplayMode's failed call must keep.
    const Case cases[] = {
        {DrawOp::CreateDevice, [&] { return driver->CreateDevice(dev); }, [&] { return !dev; }},
        {DrawOp::SetCooperativeLevel, [&] { return device->SetCooperativeLevel(1, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN); }, yes},
        {DrawOp::TestCooperativeLevel, [&] { return device->TestCooperativeLevel(); }, yes},
        {DrawOp::GetDisplayMode, [&] { return device->GetDisplayMode(d); }, yes},
        {DrawOp::CreateSurface, [&] { return device->CreateSurface(OffscreenDesc(2, 2, PixelFormat::Rgb565()), s); },
         [&] { return !s; }},
        {DrawOp::CreateClipper, [&] { return device->CreateClipper(0, c); }, [&] { return !c; }},
        {DrawOp::CreatePalette, [&] { return device->CreatePalette(DDPCAPS_8BIT, entries, p); }, [&] { return !p; }},
        {DrawOp::WaitForVerticalBlank, [&] { return device->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN); }, yes},
        {DrawOp::GetScanLine, [&] {
             // Depending on where the clock is in the frame, the scan line may be in the blank;
             // that result counts as success here.
             DDResult r = device->GetScanLine(u1);
             return r == DDERR_VERTICALBLANKINPROGRESS ? DD_OK : r;
         }, yes},
        {DrawOp::GetMonitorFrequency, [&] { return device->GetMonitorFrequency(u1); }, yes},
        {DrawOp::GetAvailableVidMem, [&] { return device->GetAvailableVidMem(DDSCAPS_VIDEOMEMORY, u1, u2); }, yes},
        {DrawOp::FlipToGDISurface, [&] { return device->FlipToGDISurface(); }, yes},
        {DrawOp::Lock, [&] {
             // a is unlocked after success so later cases find it unlocked.
             DDResult r = a->Lock(nullptr, d, DDLOCK_WAIT);
             if (r == DD_OK)
                 a->Unlock(nullptr);
             return r;
         }, [&] { return !a->IsLocked(); }},
        {DrawOp::Unlock, [&] {
             // a is locked first so there is something to unlock. The unchanged check confirms the
             // failed Unlock left a locked, then unlocks it before the retry locks again.
             a->Lock(nullptr, d, DDLOCK_WAIT);
             return a->Unlock(nullptr);
         }, [&] { return a->IsLocked() && a->Unlock(nullptr) == DD_OK; }},
        {DrawOp::Blt, [&] { return a->Blt(nullptr, b.get(), nullptr, DDBLT_WAIT, nullptr); }, yes},
        {DrawOp::BltFast, [&] { return a->BltFast(0, 0, b.get(), nullptr, 0); }, yes},
        {DrawOp::Flip, [&] { return front->Flip(nullptr, DDFLIP_WAIT); }, yes},
        {DrawOp::GetAttachedSurface, [&] { return front->GetAttachedSurface(DDSCAPS_BACKBUFFER, s); },
         [&] { return !s; }},
        {DrawOp::GetSurfaceDesc, [&] { return a->GetSurfaceDesc(d); }, yes},
        {DrawOp::SetColorKey, [&] { return a->SetColorKey(DDCKEY_SRCBLT, &key); },
         [&] { return a->GetColorKey(DDCKEY_SRCBLT, key) == DDERR_NOCOLORKEY; }},
        {DrawOp::Restore, [&] { return a->Restore(); }, yes},
        {DrawOp::SetClipper, [&] { return b->SetClipper(clipper); }, [&] { return !b->GetClipper(); }},
        {DrawOp::SetPalette, [&] { return pal8->SetPalette(palette); },
         [&] { return pal8->GetPalette(p) == DDERR_NOPALETTEATTACHED; }},
        {DrawOp::ClipperSetHWnd, [&] { return clipper->SetHWnd(0, 0); }, yes},
        {DrawOp::ClipperSetClipList, [&] { return clipper->SetClipList({{0, 0, 1, 1}}); }, yes},
        {DrawOp::PaletteSetEntries, [&] { return palette->SetEntries(0, 1, entries); }, yes},
        {DrawOp::GetDeviceIdentifier, [&] { return device->GetDeviceIdentifier(id, 0); }, [&] { return id.description.empty(); }},
        // Last: a mode change loses the surfaces above.
        {DrawOp::SetDisplayMode, [&] { return device->SetDisplayMode(640, 480, 16); },
         [&] { return driver->CurrentMode().width == 1024; }},
        {DrawOp::RestoreDisplayMode, [&] { return device->RestoreDisplayMode(); },
         [&] { return driver->CurrentMode().width == 640; }},
    };
    // The 3D device's calls come after these; Device3DTest covers them.
    ASSERT_EQ(std::size(cases), size_t(DrawOp::QueryDirect3D));
    for (const Case& cs : cases) {
        SCOPED_TRACE(int(cs.op));
        // Outputs are cleared each round so the unchanged checks see only what this call wrote.
        s.reset();
        dev.reset();
        c.reset();
        p.reset();
        const uint64_t calls = driver->CallCount(cs.op);
        device->InjectFailure(cs.op, DDERR_WASSTILLDRAWING);
        EXPECT_EQ(cs.call(), DDERR_WASSTILLDRAWING);
        EXPECT_TRUE(cs.unchanged());
        EXPECT_EQ(cs.call(), DD_OK);
        EXPECT_GE(driver->CallCount(cs.op), calls + 2);
        // Detaches the clipper that the successful retry attached, so b ends the table without
        // one.
        if (cs.op == DrawOp::SetClipper)
            b->SetClipper(nullptr);
    }
}

TEST_F(DrawDeviceInjection, SkipCountAndAlways)
{
    // Arguments 2 and 1 give this trace: the first call succeeds, the next two fail, and the
    // fourth succeeds again.
    driver->InjectFailure(DrawOp::CreateSurface, DDERR_OUTOFMEMORY, 2, 1);
    std::shared_ptr<Surface> s;
    const SurfaceDesc desc = OffscreenDesc(2, 2, PixelFormat::Rgb565());
    EXPECT_EQ(device->CreateSurface(desc, s), DD_OK);
    EXPECT_EQ(device->CreateSurface(desc, s), DDERR_OUTOFMEMORY);
    EXPECT_EQ(device->CreateSurface(desc, s), DDERR_OUTOFMEMORY);
    EXPECT_EQ(device->CreateSurface(desc, s), DD_OK);

    // -1 makes every Blt fail until ClearFailures.
    driver->InjectFailure(DrawOp::Blt, DDERR_SURFACELOST, -1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s->Blt(nullptr, s.get(), nullptr, 0, nullptr), DDERR_SURFACELOST);
    driver->ClearFailures();
    EXPECT_EQ(s->Blt(nullptr, s.get(), nullptr, 0, nullptr), DD_OK);

    // A new device of the same driver meets the injection too.
    driver->InjectFailure(DrawOp::SetCooperativeLevel, DDERR_GENERIC);
    std::shared_ptr<DrawDevice> fresh;
    ASSERT_EQ(driver->CreateDevice(fresh), DD_OK);
    EXPECT_EQ(fresh->SetCooperativeLevel(1, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DDERR_GENERIC);
    EXPECT_EQ(DDResultName(DDERR_GENERIC), std::string("DDERR_GENERIC"));
    // Unknown codes give nullptr rather than a placeholder string.
    EXPECT_EQ(DDResultName(0x12345678), nullptr);
    // Pins the numeric value of one code so its encoding cannot drift.
    EXPECT_EQ(uint32_t(DDERR_INVALIDPIXELFORMAT), 0x88760091u);
}

// GetDrawDriver returns one shared driver until it is replaced, and SetDrawDriver returns the
// driver it replaces.
TEST(DrawDriverDefault, ReplacedAndPutBack)
{
    std::shared_ptr<DrawDriver> original = GetDrawDriver();
    ASSERT_TRUE(original);
    EXPECT_EQ(GetDrawDriver(), original);
    auto mine = std::make_shared<DrawDriver>();
    EXPECT_EQ(SetDrawDriver(mine), original);
    EXPECT_EQ(GetDrawDriver(), mine);
    // Clearing the driver makes the next GetDrawDriver build a fresh one whose presenter is a
    // MemoryPresenter.
    SetDrawDriver(nullptr);
    std::shared_ptr<DrawDriver> fresh = GetDrawDriver();
    EXPECT_TRUE(fresh);
    EXPECT_NE(fresh, mine);
    EXPECT_TRUE(std::dynamic_pointer_cast<MemoryPresenter>(fresh->GetPresenter()));
    // Puts the original back so later tests in the process use the same driver.
    SetDrawDriver(original);
}

// A desktop missing from the default list adds three modes after the default ones: itself at its
// own rate, plus 16- and 32-bit versions with rate 0. A desktop already listed adds nothing.
TEST(DrawDriverDefault, SetupAroundADesktopListsIt)
{
    DrawDriverSetup wide = DrawDriver::DefaultSetup({2560, 1440, 24, 144});
    EXPECT_EQ(wide.desktop, (DisplayMode{2560, 1440, 24, 144}));
    // The added modes are the tail beyond the default list's length.
    std::vector<DisplayMode> added(wide.modes.begin() + DrawDriver::DefaultSetup().modes.size(), wide.modes.end());
    EXPECT_EQ(added, (std::vector<DisplayMode>{{2560, 1440, 24, 144}, {2560, 1440, 16, 0}, {2560, 1440, 32, 0}}));
    DrawDriverSetup usual = DrawDriver::DefaultSetup({800, 600, 16, 75});
    EXPECT_EQ(usual.modes, DrawDriver::DefaultSetup().modes);
}

// One thread blits to the primary while the main thread creates and drops video surfaces and reads
// the primary's description.
TEST_F(DrawDeviceModes, PrimaryDrawnFromOneThreadWhileAnotherMakesSurfaces)
{
    auto primary = Make(PrimaryDesc());
    // Two colours in turn: every Blt changes what the screen shows.
    std::shared_ptr<Surface> srcs[2];
    for (uint32_t i = 0; i < 2; ++i) {
        // System memory keeps these sources out of the video-memory total checked at the end.
        srcs[i] = Make(OffscreenDesc(8, 8, driver->CurrentFormat(), DDSCAPS_SYSTEMMEMORY));
        WriteAll(*srcs[i], Pixels{8, 8, std::vector<uint32_t>(64, 0x102030u * (i + 1))});
    }
    const uint32_t used = driver->VideoMemoryUsed();
    const uint64_t frames = presenter->FrameCount();
    constexpr int kRounds = 300;
    std::thread cursor([&] {
        for (int i = 0; i < kRounds; ++i) {
            // The rectangles stay within x 0 to 107 and y 0 to 57, inside the 1024x768 primary.
            DrawRect r{i % 100, i % 50, i % 100 + 8, i % 50 + 8};
            // The sources alternate: even rounds use 0x102030 and odd rounds 0x204060.
            EXPECT_EQ(primary->Blt(&r, srcs[i % 2].get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        std::shared_ptr<Surface> s;
        // Each surface is released when s leaves scope at the end of the round, so video memory
        // use returns to its starting value.
        EXPECT_EQ(device->CreateSurface(OffscreenDesc(16, 16, driver->CurrentFormat(), DDSCAPS_VIDEOMEMORY), s), DD_OK);
        SurfaceDesc d;
        EXPECT_EQ(primary->GetSurfaceDesc(d), DD_OK);
    }
    // The join comes before the count checks so every blit has finished.
    cursor.join();
    // Each of the 300 blits presents exactly one frame.
    EXPECT_EQ(presenter->FrameCount(), frames + kRounds);
    EXPECT_EQ(driver->VideoMemoryUsed(), used);
}

// ------------------------------------------------------------ vertical blank

struct ClockSwap {
    // SetClock returns the clock it replaces. The destructor puts that clock back, including when
    // an ASSERT ends the test early.
    explicit ClockSwap(Clock* c) : old(SetClock(c)) {}
    ~ClockSwap() { SetClock(old); }
    Clock* old;
};

TEST_F(DrawDeviceModes, VerticalBlankFollowsTheClock)
{
    FakeClock clock;
    ClockSwap swap(&clock);
    // The fake clock drives the scan line: at 3 ms and then 8 ms into the frame the line rises but
    // stays below 768, the mode's height.
    clock.AdvanceMs(3.0);
    uint32_t line = 0;
    ASSERT_EQ(device->GetScanLine(line), DD_OK);
    const uint32_t early = line;
    clock.AdvanceMs(5.0);
    ASSERT_EQ(device->GetScanLine(line), DD_OK);
    EXPECT_GT(line, early);
    EXPECT_LT(line, 768u);

    const double before = clock.NowMs();
    // Waiting moves the fake clock forward to the next blank, which is less than one 60 Hz frame
    // (1000 / 60, about 16.7 ms) away.
    ASSERT_EQ(device->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN), DD_OK);
    EXPECT_GT(clock.NowMs(), before);
    EXPECT_LT(clock.NowMs(), before + 1000.0 / 60);
    EXPECT_EQ(device->GetScanLine(line), DDERR_VERTICALBLANKINPROGRESS);
    // Waiting for the blank's end puts the scan line near the top of the frame.
    ASSERT_EQ(device->WaitForVerticalBlank(DDWAITVB_BLOCKEND), DD_OK);
    ASSERT_EQ(device->GetScanLine(line), DD_OK);
    EXPECT_LT(line, 100u);
    // The event form of the wait is not supported.
    EXPECT_EQ(device->WaitForVerticalBlank(DDWAITVB_BLOCKBEGINEVENT), DDERR_UNSUPPORTED);

    DrawDriverSetup setup = DrawDriver::DefaultSetup();
    // With waiting disabled, WaitForVerticalBlank returns at once and the clock does not move.
    setup.waitForVerticalBlank = false;
    MakeDriver(setup);
    const double now = clock.NowMs();
    ASSERT_EQ(device->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN), DD_OK);
    EXPECT_EQ(clock.NowMs(), now);
}

}  // namespace
