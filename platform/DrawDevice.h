#pragma once
// The drawing device: display modes, cooperative level, and the factory of
// surfaces, clippers and palettes, all in memory. A DrawDriver stands for
// the display adapter and its monitor (the mode list, the current mode, the
// presenter, video memory) and makes devices; the display makes a new device
// on every set-up, so the driver is also where tests inject failures.
//
// Threading: every call takes the driver's one lock, so devices and
// surfaces may be used from several threads (the cursor thread draws on the
// primary). Pixel memory handed out by Lock is the caller's to guard.
#include "platform/Clipper.h"
#include "platform/Device3DTypes.h"
#include "platform/DrawResult.h"
#include "platform/DrawTypes.h"
#include "platform/Palette.h"
#include "platform/Presenter.h"
#include "platform/Surface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Vorn::Plat {

struct DrawDriverState;
struct DrawDeviceState;

// Operations whose failure tests can inject.
enum class DrawOp {
    CreateDevice,
    SetCooperativeLevel,
    TestCooperativeLevel,
    SetDisplayMode,
    RestoreDisplayMode,
    GetDisplayMode,
    CreateSurface,
    CreateClipper,
    CreatePalette,
    WaitForVerticalBlank,
    GetScanLine,
    GetMonitorFrequency,
    GetAvailableVidMem,
    FlipToGDISurface,
    Lock,
    Unlock,
    Blt,
    BltFast,
    Flip,
    GetAttachedSurface,
    GetSurfaceDesc,
    SetColorKey,
    Restore,
    SetClipper,
    SetPalette,
    ClipperSetHWnd,
    ClipperSetClipList,
    PaletteSetEntries,
    GetDeviceIdentifier,
    // The 3D device (platform/Device3D.h).
    QueryDirect3D,
    CreateDevice3D,
    GetCaps3D,
    EnumTextureFormats,
    SetViewport,
    Clear3D,
    SetRenderTarget,
    BeginScene,
    EndScene,
    SetRenderState,
    SetTextureStageState,
    SetTexture,
    DrawPrimitive,
    Count
};

struct DrawDriverSetup {
    // The modes SetDisplayMode accepts; a listed refresh rate of 0 accepts any.
    std::vector<DisplayMode> modes;
    // The mode in force until a device changes it (the desktop).
    DisplayMode desktop{1024, 768, 32, 60};
    // Layouts of the display (and of surfaces made without a format) per depth.
    PixelFormat format16 = PixelFormat::Rgb565();
    PixelFormat format24 = PixelFormat::Rgb888();
    PixelFormat format32 = PixelFormat::Xrgb8888();
    // What GetMonitorFrequency reports when the mode names no rate, even 0
    // (a driver without a usable rate). Vertical blank timing then uses 60 Hz.
    uint32_t monitorFrequency = 60;
    uint32_t videoMemoryBytes = 64u << 20;
    // False: WaitForVerticalBlank returns at once.
    bool waitForVerticalBlank = true;
    // Gets the visible picture; null shows nothing.
    std::shared_ptr<Presenter> presenter;
    // Where a window's client area lies on the screen (primary surface
    // coordinates). Window clippers clip to it and a windowed primary is
    // presented through it; without it both use the whole screen. Called
    // under the driver's lock: it must not call into the drawing layer.
    std::function<bool(DrawWindowId, DrawRect&)> windowClientRect;
    // The 3D device of this adapter.
    Device3DSetup device3D;
};

class DrawDevice;

class DrawDriver {
public:
    // Headless defaults: 640x480 to 1920x1080 at 16 and 32 bits, a
    // 1024x768x32 desktop at 60 Hz, a MemoryPresenter.
    static DrawDriverSetup DefaultSetup();
    // The same modes around the given desktop, whose size is listed at its
    // own depth and at 16 and 32 bits, so the host can match the screen size
    // it reports.
    static DrawDriverSetup DefaultSetup(const DisplayMode& desktop);

    explicit DrawDriver(DrawDriverSetup setup = DefaultSetup());
    ~DrawDriver();
    DrawDriver(const DrawDriver&) = delete;
    DrawDriver& operator=(const DrawDriver&) = delete;

    // A new device (the stand-in for creating DirectDraw).
    DDResult CreateDevice(std::shared_ptr<DrawDevice>& out);

    // The next `count` calls of op (after `skip` more calls that succeed)
    // fail with code and change nothing. count -1: every call from then on.
    // A later injection for the same op replaces the earlier one.
    void InjectFailure(DrawOp op, DDResult code, int count = 1, int skip = 0);
    void ClearFailures();
    // Calls of op so far (failed ones included).
    uint64_t CallCount(DrawOp op) const;
    void ResetCallCounts();

    DisplayMode CurrentMode() const;
    PixelFormat CurrentFormat() const;
    std::shared_ptr<Presenter> GetPresenter() const;
    void SetPresenter(std::shared_ptr<Presenter> presenter);
    void SetWindowClientRect(std::function<bool(DrawWindowId, DrawRect&)> lookup);
    // Bytes of video memory the live surfaces take.
    uint32_t VideoMemoryUsed() const;
    // Every surface that lives in video memory (the primary and its back
    // buffers included) of every device becomes lost, as when the display
    // is taken away from the program.
    void LoseAllSurfaces();

private:
    std::shared_ptr<DrawDriverState> mState;
};

// The driver the display uses. Never null: a headless default unless
// replaced; SetDrawDriver(nullptr) puts a fresh default back. Returns the
// previous one.
std::shared_ptr<DrawDriver> GetDrawDriver();
std::shared_ptr<DrawDriver> SetDrawDriver(std::shared_ptr<DrawDriver> driver);

class DrawDevice {
public:
    // Releasing the device ends its exclusive mode and puts back the
    // desktop mode when it had changed it.
    ~DrawDevice();
    DrawDevice(const DrawDevice&) = delete;
    DrawDevice& operator=(const DrawDevice&) = delete;

    // DDSCL_NORMAL (windowed), or DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN with a
    // window. Only one device of a driver can be exclusive.
    DDResult SetCooperativeLevel(DrawWindowId window, uint32_t flags);
    // DD_OK; DDERR_NOCOOPERATIVELEVELSET before SetCooperativeLevel;
    // DDERR_WRONGMODE for a windowed device whose primary was made in
    // another mode; DDERR_EXCLUSIVEMODEALREADYSET for a windowed device
    // while another device is exclusive.
    DDResult TestCooperativeLevel() const;

    // The mode must be in the driver's list (DDERR_INVALIDMODE). A change
    // loses every video-memory surface.
    DDResult SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t refreshRate = 0,
                            uint32_t flags = 0);
    DDResult RestoreDisplayMode();
    // Width, height, pitch of a surface that size, pixel format, refresh rate.
    DDResult GetDisplayMode(SurfaceDesc& desc) const;
    std::vector<DisplayMode> EnumDisplayModes() const;

    // Primary: DDSCAPS_PRIMARYSURFACE without a size, in the display mode's
    // size and format; with DDSCAPS_FLIP | DDSCAPS_COMPLEX and
    // DDSD_BACKBUFFERCOUNT (1 to 3) it is a flip chain (exclusive mode only).
    // Off-screen: DDSD_WIDTH and DDSD_HEIGHT, in DDSD_PIXELFORMAT's format or
    // the display's. DDSCAPS_SYSTEMMEMORY / DDSCAPS_VIDEOMEMORY pick the
    // memory kind (bookkeeping: video memory is limited and can be lost);
    // neither picks video memory while it lasts; managed textures
    // (DDSCAPS2_*TEXTUREMANAGE) live in system memory. DDSD_CKSRCBLT sets the
    // source colour key. New surfaces are zero.
    DDResult CreateSurface(const SurfaceDesc& desc, std::shared_ptr<Surface>& out);
    DDResult CreateClipper(uint32_t flags, std::shared_ptr<Clipper>& out);
    // flags must include DDPCAPS_8BIT; entries are 256.
    DDResult CreatePalette(uint32_t flags, const PaletteEntry* entries, std::shared_ptr<Palette>& out);

    // Waits on the clock for the start (DDWAITVB_BLOCKBEGIN) or end
    // (DDWAITVB_BLOCKEND) of the next vertical blank of a beam that sweeps
    // the mode's lines once per refresh period.
    DDResult WaitForVerticalBlank(uint32_t flags);
    // The beam's line; DDERR_VERTICALBLANKINPROGRESS during the blank.
    DDResult GetScanLine(uint32_t& line) const;
    DDResult GetMonitorFrequency(uint32_t& hz) const;
    DDResult GetAvailableVidMem(uint32_t caps, uint32_t& total, uint32_t& free) const;
    // The adapter and its driver (flags must be 0).
    DDResult GetDeviceIdentifier(DeviceIdentifier& out, uint32_t flags) const;
    // Makes the flip chain's first buffer visible again (for system boxes).
    DDResult FlipToGDISurface();

    // This device's video-memory surfaces become lost.
    void LoseAllSurfaces();
    // Forwarded to the driver (injections hold for all its devices).
    void InjectFailure(DrawOp op, DDResult code, int count = 1, int skip = 0);

private:
    friend class DrawDriver;
    friend class Direct3D;
    explicit DrawDevice(std::shared_ptr<DrawDeviceState> state) : mState(std::move(state)) {}

    std::shared_ptr<DrawDeviceState> mState;
};

}  // namespace Vorn::Plat
