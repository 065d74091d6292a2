/*
 * Emulates a drawing driver and its devices in memory. A DrawDriverState shared by the driver,
 * every device and their surfaces holds the display mode, the surface list, video memory use, the
 * exclusive owner, and per-operation call counts and injected faults, all under one mutex. Each
 * device operation takes that mutex and passes through DrawDriverState::Enter before it checks its
 * arguments, so injected faults and call counts apply even to calls that would be rejected, and 3D
 * devices with deferred tiles are settled first. A real change of display mode marks video-memory
 * surfaces lost, and the vertical blank and scan line are worked out from the clock's performance
 * counter. One process-wide driver is made on first use and can be replaced.
 */
#include "platform/DrawDevice.h"

#include "platform/Clock.h"
#include "platform/Device3D.h"
#include "platform/DrawDeviceState.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace Vorn::Plat {

// ------------------------------------------------------------------ vocabulary

const char* DDResultName(int32_t result)
{
    // Each listed code maps to its own name by stringizing. Any other value gives nullptr, so
    // callers must check before printing.
    switch (result) {
#define VORN_DD_NAME(code) \
    case code:             \
        return #code;
        VORN_DD_NAME(DD_OK)
        VORN_DD_NAME(DDERR_GENERIC)
        VORN_DD_NAME(DDERR_UNSUPPORTED)
        VORN_DD_NAME(DDERR_OUTOFMEMORY)
        VORN_DD_NAME(DDERR_INVALIDPARAMS)
        VORN_DD_NAME(DDERR_NOTINITIALIZED)
        VORN_DD_NAME(DDERR_INVALIDCAPS)
        VORN_DD_NAME(DDERR_INVALIDMODE)
        VORN_DD_NAME(DDERR_INVALIDPIXELFORMAT)
        VORN_DD_NAME(DDERR_INVALIDRECT)
        VORN_DD_NAME(DDERR_NOCLIPLIST)
        VORN_DD_NAME(DDERR_NOCOOPERATIVELEVELSET)
        VORN_DD_NAME(DDERR_NOCOLORKEY)
        VORN_DD_NAME(DDERR_NOEXCLUSIVEMODE)
        VORN_DD_NAME(DDERR_NOTFOUND)
        VORN_DD_NAME(DDERR_OUTOFVIDEOMEMORY)
        VORN_DD_NAME(DDERR_SURFACEBUSY)
        VORN_DD_NAME(DDERR_SURFACELOST)
        VORN_DD_NAME(DDERR_VERTICALBLANKINPROGRESS)
        VORN_DD_NAME(DDERR_WASSTILLDRAWING)
        VORN_DD_NAME(DDERR_PRIMARYSURFACEALREADYEXISTS)
        VORN_DD_NAME(DDERR_CLIPPERISUSINGHWND)
        VORN_DD_NAME(DDERR_NOPALETTEATTACHED)
        VORN_DD_NAME(DDERR_BLTFASTCANTCLIP)
        VORN_DD_NAME(DDERR_EXCLUSIVEMODEALREADYSET)
        VORN_DD_NAME(DDERR_NOTFLIPPABLE)
        VORN_DD_NAME(DDERR_NOTLOCKED)
        VORN_DD_NAME(DDERR_WRONGMODE)
        VORN_DD_NAME(DDERR_IMPLICITLYCREATED)
        VORN_DD_NAME(DDERR_NOTPALETTIZED)
        VORN_DD_NAME(D3DERR_SCENE_IN_SCENE)
        VORN_DD_NAME(D3DERR_SCENE_NOT_IN_SCENE)
#undef VORN_DD_NAME
    default:
        return nullptr;
    }
}

// An empty overlap always comes back as the zero rectangle. For example, {0,0,10,10} and
// {20,0,30,10} give left 20, right 10, which is empty, so the result is {}.
DrawRect IntersectRects(const DrawRect& a, const DrawRect& b)
{
    DrawRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    if (r.IsEmpty())
        return {};
    return r;
}

// Empty inputs are ignored so a zero rectangle does not drag the bounds to the origin; the result
// is the bounding box, not the exact union.
DrawRect UnionRects(const DrawRect& a, const DrawRect& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

namespace {

// Zero is rejected first because counting trailing zeros of 0 is undefined. Shifting out the
// trailing zeros leaves a run of ones exactly when adding one shares no bit with it. For example,
// 0xF0 becomes 0xF, and 0xF & 0x10 is 0, so it passes; 0xA0 becomes 0x5, and 5 & 6 is 4, so it
// fails.
bool IsContiguous(uint32_t m)
{
    if (m == 0)
        return false;
    uint32_t low = m >> __builtin_ctz(m);
    return (low & (low + 1)) == 0;
}

}  // namespace

// RGB must be set and no unknown flag may appear. Palettised formats must be 8 bits without alpha;
// the others must be 16, 24 or 32 bits, with the alpha flag set exactly when there is an alpha
// mask. Each mask in use must be one contiguous run, fit the pixel, and not overlap the others;
// the alpha mask is checked only when alpha is flagged.
bool PixelFormat::IsValid() const
{
    if (!(flags & DDPF_RGB) || (flags & ~(DDPF_RGB | DDPF_ALPHAPIXELS | DDPF_PALETTEINDEXED8)))
        return false;
    if (flags & DDPF_PALETTEINDEXED8)
        return bitsPerPixel == 8 && !(flags & DDPF_ALPHAPIXELS);
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return false;
    bool alpha = (flags & DDPF_ALPHAPIXELS) != 0;
    if (alpha != (alphaMask != 0))
        return false;
    // Computed in 64 bits so that a 32-bit pixel's shift does not overflow.
    uint64_t limit = (uint64_t(1) << bitsPerPixel) - 1;
    uint32_t masks[4] = {redMask, greenMask, blueMask, alphaMask};
    uint32_t seen = 0;
    for (int i = 0; i < (alpha ? 4 : 3); ++i) {
        if (!IsContiguous(masks[i]) || masks[i] > limit || (masks[i] & seen))
            return false;
        seen |= masks[i];
    }
    return true;
}

// Rows are rounded up to a multiple of 16 bytes, worked in 64 bits. For example, 100 pixels at 24
// bits is 300 bytes, stored as 304; at 8 bits each pixel is one byte.
int32_t SurfacePitch(int32_t width, int bitsPerPixel)
{
    int64_t bytes = int64_t(width) * (bitsPerPixel / 8);
    return static_cast<int32_t>((bytes + 15) & ~int64_t(15));
}

// ---------------------------------------------------------------- driver state

DrawDriverState::DrawDriverState(DrawDriverSetup s) : setup(std::move(s)), mode(setup.desktop) {}

// Callers hold the mutex. The deferring list is copied because each SettleLocked erases its own
// device from it; the caller is skipped. A fault with count 0 is off, skip lets that many calls
// pass first, and a negative count never runs down. For example, count 2 with skip 1 gives OK,
// fail, fail, then OK from then on.
DDResult DrawDriverState::Enter(DrawOp op, const Device3D* caller)
{
    if (!deferring.empty()) {
        // Each settles and leaves the list.
        const std::vector<Device3D*> devices = deferring;
        for (Device3D* d : devices)
            if (d != caller)
                d->SettleLocked();
    }
    size_t i = size_t(op);
    ++calls[i];
    Fault& f = faults[i];
    if (f.count == 0)
        return DD_OK;
    if (f.skip > 0) {
        --f.skip;
        return DD_OK;
    }
    if (f.count > 0)
        --f.count;
    return f.code;
}

// 8 bits is always palettised, and any depth other than 8, 16 or 24 gets the 32-bit format.
PixelFormat DrawDriverState::FormatForDepth(int bitsPerPixel) const
{
    switch (bitsPerPixel) {
    case 8:
        return PixelFormat::Palette8();
    case 16:
        return setup.format16;
    case 24:
        return setup.format24;
    default:
        return setup.format32;
    }
}

// Only a real change marks video-memory surfaces lost, and it does so for every device.
void DrawDriverState::ChangeMode(const DisplayMode& newMode)
{
    if (newMode == mode)
        return;
    mode = newMode;
    LoseSurfaces(nullptr);
}

// Expired entries are pruned on the way. A null device loses the video-memory surfaces of all
// devices; system-memory surfaces are never lost here.
void DrawDriverState::LoseSurfaces(const DrawDeviceState* device)
{
    std::vector<std::shared_ptr<Surface>> alive;
    for (auto& weak : surfaces)
        if (auto s = weak.lock())
            alive.push_back(std::move(s));
    surfaces.assign(alive.begin(), alive.end());
    for (auto& s : alive)
        if (s->mVideoMemory && (!device || s->mDevice.get() == device))
            s->mLost = true;
}

void DrawDriverState::AddSurface(const std::shared_ptr<Surface>& surface)
{
    // Pruning before adding keeps the list from growing with dead surfaces.
    std::erase_if(surfaces, [](const std::weak_ptr<Surface>& w) { return w.expired(); });
    surfaces.push_back(surface);
}

// ---------------------------------------------------------------------- driver

DrawDriverSetup DrawDriver::DefaultSetup()
{
    DrawDriverSetup s;
    // Nine sizes at two depths give 18 modes, each with refresh 0, which matches any requested
    // rate in SetDisplayMode.
    static const int sizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 720},  {1280, 800},
                                   {1280, 1024}, {1366, 768},  {1600, 1200}, {1920, 1080}};
    for (int depth : {16, 32})
        for (auto& size : sizes)
            s.modes.push_back({size[0], size[1], depth, 0});
    s.desktop = {1024, 768, 32, 60};
    s.presenter = std::make_shared<MemoryPresenter>();
    return s;
}

// Adds the desktop's size at its own depth and rate, and at 16 and 32 bits with rate 0, unless an
// entry SameMode accepts is already listed with rate 0 or the same rate. For example, a 1920×1080
// 32-bit desktop at 60 Hz adds nothing, because the defaults list that size at both depths with
// rate 0.
DrawDriverSetup DrawDriver::DefaultSetup(const DisplayMode& desktop)
{
    DrawDriverSetup s = DefaultSetup();
    s.desktop = desktop;
    // The desktop's size at its own depth and at the usual ones, since a
    // full-screen program asks for the desktop size at its own depth.
    for (int depth : {desktop.bitsPerPixel, 16, 32}) {
        DisplayMode m{desktop.width, desktop.height, depth, depth == desktop.bitsPerPixel ? desktop.refreshRate : 0};
        bool listed = std::any_of(s.modes.begin(), s.modes.end(), [&](const DisplayMode& l) {
            return SameMode(l, m) && (l.refreshRate == 0 || l.refreshRate == m.refreshRate);
        });
        if (!listed)
            s.modes.push_back(m);
    }
    return s;
}

DrawDriver::DrawDriver(DrawDriverSetup setup) : mState(std::make_shared<DrawDriverState>(std::move(setup))) {}

DrawDriver::~DrawDriver() = default;

DDResult DrawDriver::CreateDevice(std::shared_ptr<DrawDevice>& out)
{
    std::lock_guard lock(mState->mutex);
    // out is cleared first, so any failure leaves it null; the new device shares the driver's
    // state.
    out.reset();
    if (DDResult r = mState->Enter(DrawOp::CreateDevice); r != DD_OK)
        return r;
    auto device = std::make_shared<DrawDeviceState>();
    device->driver = mState;
    out.reset(new DrawDevice(std::move(device)));
    return DD_OK;
}

void DrawDriver::InjectFailure(DrawOp op, DDResult code, int count, int skip)
{
    std::lock_guard lock(mState->mutex);
    // A negative skip counts as 0; Enter explains count and skip.
    mState->faults[size_t(op)] = {code, count, std::max(skip, 0)};
}

void DrawDriver::ClearFailures()
{
    std::lock_guard lock(mState->mutex);
    mState->faults.fill({});
}

uint64_t DrawDriver::CallCount(DrawOp op) const
{
    std::lock_guard lock(mState->mutex);
    return mState->calls[size_t(op)];
}

void DrawDriver::ResetCallCounts()
{
    std::lock_guard lock(mState->mutex);
    mState->calls.fill(0);
}

DisplayMode DrawDriver::CurrentMode() const
{
    std::lock_guard lock(mState->mutex);
    return mState->mode;
}

PixelFormat DrawDriver::CurrentFormat() const
{
    std::lock_guard lock(mState->mutex);
    return mState->FormatForDepth(mState->mode.bitsPerPixel);
}

std::shared_ptr<Presenter> DrawDriver::GetPresenter() const
{
    std::lock_guard lock(mState->mutex);
    return mState->setup.presenter;
}

void DrawDriver::SetPresenter(std::shared_ptr<Presenter> presenter)
{
    std::lock_guard lock(mState->mutex);
    mState->setup.presenter = std::move(presenter);
}

void DrawDriver::SetWindowClientRect(std::function<bool(DrawWindowId, DrawRect&)> lookup)
{
    std::lock_guard lock(mState->mutex);
    mState->setup.windowClientRect = std::move(lookup);
}

uint32_t DrawDriver::VideoMemoryUsed() const
{
    std::lock_guard lock(mState->mutex);
    // The 64-bit usage is cut to 32 bits for the caller.
    return static_cast<uint32_t>(mState->videoUsed);
}

void DrawDriver::LoseAllSurfaces()
{
    std::lock_guard lock(mState->mutex);
    mState->LoseSurfaces(nullptr);
}

namespace {
std::mutex gDriverMutex;
// Made on first use by GetDrawDriver. SetDrawDriver can install null, and the next GetDrawDriver
// then makes a fresh default.
std::shared_ptr<DrawDriver> gDriver;
}  // namespace

std::shared_ptr<DrawDriver> GetDrawDriver()
{
    std::lock_guard lock(gDriverMutex);
    if (!gDriver)
        gDriver = std::make_shared<DrawDriver>();
    return gDriver;
}

std::shared_ptr<DrawDriver> SetDrawDriver(std::shared_ptr<DrawDriver> driver)
{
    std::lock_guard lock(gDriverMutex);
    std::shared_ptr<DrawDriver> old = std::move(gDriver);
    gDriver = std::move(driver);
    return old;
}

// ---------------------------------------------------------------------- device

DrawDevice::~DrawDevice()
{
    // A device going away gives up exclusive ownership, and puts the desktop mode back if it
    // changed the mode itself.
    DrawDriverState& d = *mState->driver;
    std::lock_guard lock(d.mutex);
    if (d.exclusiveOwner == mState.get())
        d.exclusiveOwner = nullptr;
    if (mState->changedMode)
        d.ChangeMode(d.setup.desktop);
    mState->changedMode = false;
}

// Only DDSCL_NORMAL, or exactly DDSCL_EXCLUSIVE with DDSCL_FULLSCREEN, is accepted. Exclusive
// needs a window and no other owner, and normal gives up ownership only if this device held it.
// Level and window are stored only on success.
DDResult DrawDevice::SetCooperativeLevel(DrawWindowId window, uint32_t flags)
{
    DrawDriverState& d = *mState->driver;
    std::lock_guard lock(d.mutex);
    if (DDResult r = d.Enter(DrawOp::SetCooperativeLevel); r != DD_OK)
        return r;
    const uint32_t exclusive = DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN;
    if (flags == DDSCL_NORMAL) {
        if (d.exclusiveOwner == mState.get())
            d.exclusiveOwner = nullptr;
    } else if (flags == exclusive) {
        if (window == 0)
            return DDERR_INVALIDPARAMS;
        if (d.exclusiveOwner && d.exclusiveOwner != mState.get())
            return DDERR_EXCLUSIVEMODEALREADYSET;
        d.exclusiveOwner = mState.get();
    } else {
        return DDERR_INVALIDPARAMS;
    }
    mState->level = flags;
    mState->window = window;
    return DD_OK;
}

// A device that has set no level fails first. The exclusive owner always passes. A normal device
// fails if its primary was made in a mode other than the current one, or if another device holds
// exclusive mode.
DDResult DrawDevice::TestCooperativeLevel() const
{
    DrawDriverState& d = *mState->driver;
    std::lock_guard lock(d.mutex);
    if (DDResult r = d.Enter(DrawOp::TestCooperativeLevel); r != DD_OK)
        return r;
    if (mState->level == 0)
        return DDERR_NOCOOPERATIVELEVELSET;
    if (mState->Exclusive())
        return DD_OK;
    if (auto primary = mState->primary.lock(); primary && !SameMode(primary->mMode, d.mode))
        return DDERR_WRONGMODE;
    if (d.exclusiveOwner)
        return DDERR_EXCLUSIVEMODEALREADYSET;
    return DD_OK;
}

DDResult DrawDevice::SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t refreshRate,
                                    uint32_t flags)
{
    DrawDriverState& d = *mState->driver;
    std::lock_guard lock(d.mutex);
    if (DDResult r = d.Enter(DrawOp::SetDisplayMode); r != DD_OK)
        return r;
    // flags must be 0 and the rate must not be negative. Another device's exclusive ownership
    // blocks the change.
    if (flags != 0 || refreshRate < 0)
        return DDERR_INVALIDPARAMS;
    if (d.exclusiveOwner && d.exclusiveOwner != mState.get())
        return DDERR_NOEXCLUSIVEMODE;
    // A rate of 0 on either side matches any rate.
    auto it = std::find_if(d.setup.modes.begin(), d.setup.modes.end(), [&](const DisplayMode& m) {
        return m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel &&
               (refreshRate == 0 || m.refreshRate == 0 || m.refreshRate == refreshRate);
    });
    if (it == d.setup.modes.end())
        return DDERR_INVALIDMODE;
    // The kept rate comes from the request if it is given, else from the listed mode. For example,
    // asking 800×600×16 at rate 0 against a listed rate 0 keeps 0.
    DisplayMode mode{width, height, bitsPerPixel, refreshRate ? refreshRate : it->refreshRate};
    d.ChangeMode(mode);
    // This tells the destructor whether it must put the desktop back.
    mState->changedMode = !(mode == d.setup.desktop);
    return DD_OK;
}

DDResult DrawDevice::RestoreDisplayMode()
{
    DrawDriverState& d = *mState->driver;
    std::lock_guard lock(d.mutex);
    if (DDResult r = d.Enter(DrawOp::RestoreDisplayMode); r != DD_OK)
        return r;
    if (d.exclusiveOwner && d.exclusiveOwner != mState.get())
        return DDERR_NOEXCLUSIVEMODE;
    d.ChangeMode(d.setup.desktop);
    mState->changedMode = false;
    return DD_OK;
}

DDResult DrawDevice::GetDisplayMode(SurfaceDesc& desc) const
{
    DrawDriverState& d = *mState->driver;
    std::lock_guard lock(d.mutex);
    if (DDResult r = d.Enter(DrawOp::GetDisplayMode); r != DD_OK)
        return r;
    desc = SurfaceDesc{};
    desc.flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    desc.width = d.mode.width;
    desc.height = d.mode.height;
    desc.pixelFormat = d.FormatForDepth(d.mode.bitsPerPixel);
    desc.pitch = SurfacePitch(d.mode.width, desc.pixelFormat.bitsPerPixel);
    // A mode with rate 0 reports the monitor's frequency instead.
    desc.refreshRate = d.mode.refreshRate ? d.mode.refreshRate : int32_t(d.setup.monitorFrequency);
    return DD_OK;
}

std::vector<DisplayMode> DrawDevice::EnumDisplayModes() const
{
    std::lock_guard lock(mState->driver->mutex);
    return mState->driver->setup.modes;
}

// out is cleared first, and a level must be set. Only known description flags and caps are
// allowed, and system and video memory together are refused.
DDResult DrawDevice::CreateSurface(const SurfaceDesc& desc, std::shared_ptr<Surface>& out)
{
    DrawDriverState& d = *mState->driver;
    std::lock_guard lock(d.mutex);
    out.reset();
    if (DDResult r = d.Enter(DrawOp::CreateSurface); r != DD_OK)
        return r;
    if (mState->level == 0)
        return DDERR_NOCOOPERATIVELEVELSET;
    const uint32_t knownFlags =
        DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_BACKBUFFERCOUNT | DDSD_PIXELFORMAT | DDSD_CKSRCBLT;
    if (desc.flags & ~knownFlags)
        return DDERR_INVALIDPARAMS;
    const uint32_t caps = (desc.flags & DDSD_CAPS) ? desc.caps : 0;
    const uint32_t caps2 = (desc.flags & DDSD_CAPS) ? desc.caps2 : 0;
    const uint32_t knownCaps = DDSCAPS_COMPLEX | DDSCAPS_FLIP | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE |
                               DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
    if ((caps & ~knownCaps) || (caps2 & ~(DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_D3DTEXTUREMANAGE)))
        return DDERR_INVALIDCAPS;
    if ((caps & DDSCAPS_SYSTEMMEMORY) && (caps & DDSCAPS_VIDEOMEMORY))
        return DDERR_INVALIDCAPS;
    const int backCount = (desc.flags & DDSD_BACKBUFFERCOUNT) ? desc.backBufferCount : 0;
    const bool primary = (caps & DDSCAPS_PRIMARYSURFACE) != 0;
    const bool flip = (caps & DDSCAPS_FLIP) != 0;

    int32_t width, height;
    PixelFormat format;
    bool video;
    // A primary takes its size and format from the current mode and may not be given them. A
    // flipping primary needs DDSCAPS_COMPLEX, 1 to 3 back buffers and exclusive mode, and each
    // device may have only one live primary.
    if (primary) {
        if (desc.flags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT))
            return DDERR_INVALIDPARAMS;
        if (caps & (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY))
            return DDERR_INVALIDCAPS;
        if (flip) {
            if (!(caps & DDSCAPS_COMPLEX) || backCount < 1 || backCount > 3)
                return DDERR_INVALIDCAPS;
            if (!mState->Exclusive())
                return DDERR_NOEXCLUSIVEMODE;
        } else if ((caps & DDSCAPS_COMPLEX) || backCount != 0) {
            return DDERR_INVALIDCAPS;
        }
        if (!mState->primary.expired())
            return DDERR_PRIMARYSURFACEALREADYEXISTS;
        width = d.mode.width;
        height = d.mode.height;
        format = d.FormatForDepth(d.mode.bitsPerPixel);
        // The budget covers the front and all its back buffers, and a primary always lives in
        // video memory.
        uint64_t bytes = uint64_t(SurfacePitch(width, format.bitsPerPixel)) * height * (1 + backCount);
        if (d.videoUsed + bytes > d.setup.videoMemoryBytes)
            return DDERR_OUTOFVIDEOMEMORY;
        video = true;
    } else {
        if (flip || (caps & DDSCAPS_COMPLEX) || backCount != 0)
            return DDERR_INVALIDCAPS;
        if ((desc.flags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
            return DDERR_INVALIDPARAMS;
        width = desc.width;
        height = desc.height;
        // Other surfaces need both sizes, from 1 to 16384.
        if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
            return DDERR_INVALIDPARAMS;
        if (desc.flags & DDSD_PIXELFORMAT) {
            if (!desc.pixelFormat.IsValid())
                return DDERR_INVALIDPIXELFORMAT;
            format = desc.pixelFormat;
        } else {
            format = d.FormatForDepth(d.mode.bitsPerPixel);
        }
        uint64_t bytes = uint64_t(SurfacePitch(width, format.bitsPerPixel)) * height;
        bool fits = d.videoUsed + bytes <= d.setup.videoMemoryBytes;
        // System memory and managed textures go to system memory. An explicit video request must
        // fit the budget, and with neither flag the surface goes to video memory only if it fits.
        if ((caps & DDSCAPS_SYSTEMMEMORY) || (caps2 & (DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_D3DTEXTUREMANAGE)))
            video = false;
        else if (caps & DDSCAPS_VIDEOMEMORY) {
            if (!fits)
                return DDERR_OUTOFVIDEOMEMORY;
            video = true;
        } else {
            video = fits;
        }
    }

    std::shared_ptr<Surface> front;
    try {
        // Memory caps are dropped because the placement is carried by the video flag; a primary
        // also gets DDSCAPS_VISIBLE.
        const uint32_t kept = caps & ~(DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY);
        front.reset(new Surface(mState, width, height, format, kept | (primary ? DDSCAPS_VISIBLE : 0), caps2, video));
        front->mFormatGiven = (desc.flags & DDSD_PIXELFORMAT) != 0;
        if (primary) {
            front->mPrimary = true;
            // The front's first storage is remembered so FlipToGDISurface can rotate it back.
            front->mGdiStorageId = front->mStorageId;
            if (flip)
                front->mCaps |= DDSCAPS_FRONTBUFFER;
            for (int i = 0; i < backCount; ++i) {
                // Back buffers take only DDSCAPS_3DDEVICE from the requested caps.
                const uint32_t backCaps = DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX | (caps & DDSCAPS_3DDEVICE);
                std::shared_ptr<Surface> back(new Surface(mState, width, height, format, backCaps, 0, true));
                back->mImplicit = true;
                back->mFront = front;
                front->mBackBuffers.push_back(back);
                d.AddSurface(back);
            }
        }
    } catch (const std::bad_alloc&) {
        // A failed allocation returns DDERR_OUTOFMEMORY, and out stays null.
        return DDERR_OUTOFMEMORY;
    }
    if (desc.flags & DDSD_CKSRCBLT) {
        front->mHasKey = true;
        front->mKey = desc.srcColorKey;
    }
    d.AddSurface(front);
    // Held weakly, so once the primary is released the check above allows a new one.
    if (primary)
        mState->primary = front;
    out = std::move(front);
    return DD_OK;
}

DDResult DrawDevice::CreateClipper(uint32_t flags, std::shared_ptr<Clipper>& out)
{
    DrawDriverState& d = *mState->driver;
    std::lock_guard lock(d.mutex);
    out.reset();
    if (DDResult r = d.Enter(DrawOp::CreateClipper); r != DD_OK)
        return r;
    // A clipper takes no flags.
    if (flags != 0)
        return DDERR_INVALIDPARAMS;
    out.reset(new Clipper(mState->driver));
    return DD_OK;
}

DDResult DrawDevice::CreatePalette(uint32_t flags, const PaletteEntry* entries, std::shared_ptr<Palette>& out)
{
    DrawDriverState& d = *mState->driver;
    std::lock_guard lock(d.mutex);
    out.reset();
    if (DDResult r = d.Enter(DrawOp::CreatePalette); r != DD_OK)
        return r;
    // DDPCAPS_8BIT is required, only known flags are allowed, and entries must not be null.
    if (!(flags & DDPCAPS_8BIT) || (flags & ~(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA)) || !entries)
        return DDERR_INVALIDPARAMS;
    out.reset(new Palette(mState->driver, flags, entries));
    return DD_OK;
}

namespace {

// The beam: visible lines of the mode, then a blank of at least 5% of the
// period and at least 2 ms, so that a wait rounded up to whole
// milliseconds still ends inside it.
struct Beam {
    // Length of one refresh, in performance-counter ticks.
    double periodTicks = 0;
    double blankStart = 0;   // fraction of the period where the blank begins
    int32_t lines = 0;       // visible lines
    // Visible lines stretched so that the blank takes up lines at the same rate.
    int32_t totalLines = 0;
};

// The rate comes from the mode, else the monitor, else 60, and the counter frequency falls back to
// 1000. The blank is 2 ms as a share of the period, held between 5% and 50%. At 60 Hz the period
// is 16.67 ms, so the blank is 0.12 and starts at 0.88; 768 lines then make 873 in all.
Beam MakeBeam(const DrawDriverState& d, Clock& clock)
{
    Beam b;
    double hz = d.mode.refreshRate ? d.mode.refreshRate : d.setup.monitorFrequency;
    if (hz <= 0)
        hz = 60;
    double freq = double(clock.PerformanceFrequency());
    if (freq <= 0)
        freq = 1000;
    b.periodTicks = freq / hz;
    double periodMs = 1000.0 / hz;
    double blank = std::min(0.5, std::max(0.05, 2.0 / periodMs));
    b.blankStart = 1.0 - blank;
    b.lines = std::max(1, d.mode.height);
    b.totalLines = static_cast<int32_t>(std::ceil(b.lines / b.blankStart));
    return b;
}

// Where in the refresh the counter stands, from 0 up to 1. A negative remainder is wrapped into
// range.
double Phase(const Beam& b, Clock& clock)
{
    double t = double(clock.PerformanceCounter());
    double p = std::fmod(t, b.periodTicks) / b.periodTicks;
    return p < 0 ? p + 1 : p;
}

}  // namespace

// DDWAITVB_BLOCKBEGINEVENT is refused as unsupported, other unknown flags as invalid, and with
// waiting turned off the call returns at once. The target is the blank's start for
// DDWAITVB_BLOCKBEGIN, or the period's end for DDWAITVB_BLOCKEND.
DDResult DrawDevice::WaitForVerticalBlank(uint32_t flags)
{
    Clock& clock = GetClock();
    double waitMs = 0;
    {
        DrawDriverState& d = *mState->driver;
        std::lock_guard lock(d.mutex);
        if (DDResult r = d.Enter(DrawOp::WaitForVerticalBlank); r != DD_OK)
            return r;
        if (flags == DDWAITVB_BLOCKBEGINEVENT)
            return DDERR_UNSUPPORTED;
        if (flags != DDWAITVB_BLOCKBEGIN && flags != DDWAITVB_BLOCKEND)
            return DDERR_INVALIDPARAMS;
        if (!d.setup.waitForVerticalBlank)
            return DD_OK;
        Beam b = MakeBeam(d, clock);
        double phase = Phase(b, clock);
        double target = flags == DDWAITVB_BLOCKBEGIN ? b.blankStart : 1.0;
        double remaining = target - phase;
        if (remaining < 0)
            remaining += 1.0;
        // Standing exactly on the target gives a remaining of 1 after the wrap, which means no
        // wait.
        if (remaining >= 1.0)
            remaining = 0;
        double freq = double(clock.PerformanceFrequency());
        // For example, at 60 Hz with phase 0.5, waiting for the blank leaves 0.38 of 16.67 ms,
        // about 6.33 ms. The sleep of 7 ms lands at phase 0.92, inside the blank.
        waitMs = remaining * b.periodTicks * 1000.0 / (freq > 0 ? freq : 1000.0);
    }
    // Sleep outside the lock: other threads keep drawing meanwhile.
    if (waitMs > 0)
        clock.Sleep(static_cast<uint32_t>(std::ceil(waitMs)));
    return DD_OK;
}

DDResult DrawDevice::GetScanLine(uint32_t& line) const
{
    DrawDriverState& d = *mState->driver;
    std::lock_guard lock(d.mutex);
    line = 0;
    if (DDResult r = d.Enter(DrawOp::GetScanLine); r != DD_OK)
        return r;
    Clock& clock = GetClock();
    Beam b = MakeBeam(d, clock);
    double phase = Phase(b, clock);
    if (phase >= b.blankStart)
        return DDERR_VERTICALBLANKINPROGRESS;
    line = static_cast<uint32_t>(std::min<double>(b.lines - 1, std::floor(phase / b.blankStart * b.lines)));
    return DD_OK;
}

DDResult DrawDevice::GetMonitorFrequency(uint32_t& hz) const
{
    DrawDriverState& d = *mState->driver;
    std::lock_guard lock(d.mutex);
    hz = 0;
    if (DDResult r = d.Enter(DrawOp::GetMonitorFrequency); r != DD_OK)
        return r;
    // A mode with rate 0 reports the setup's monitor frequency.
    hz = d.mode.refreshRate ? uint32_t(d.mode.refreshRate) : d.setup.monitorFrequency;
    return DD_OK;
}

DDResult DrawDevice::GetAvailableVidMem(uint32_t caps, uint32_t& total, uint32_t& free) const
{
    DrawDriverState& d = *mState->driver;
    std::lock_guard lock(d.mutex);
    total = free = 0;
    if (DDResult r = d.Enter(DrawOp::GetAvailableVidMem); r != DD_OK)
        return r;
    // At least one of the four memory caps must be asked for. Free is held at 0 when usage exceeds
    // the total.
    if (!(caps & (DDSCAPS_VIDEOMEMORY | DDSCAPS_TEXTURE | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE)))
        return DDERR_INVALIDCAPS;
    total = d.setup.videoMemoryBytes;
    free = static_cast<uint32_t>(d.videoUsed >= total ? 0 : total - d.videoUsed);
    return DD_OK;
}

DDResult DrawDevice::GetDeviceIdentifier(DeviceIdentifier& out, uint32_t flags) const
{
    DrawDriverState& d = *mState->driver;
    std::lock_guard lock(d.mutex);
    if (DDResult r = d.Enter(DrawOp::GetDeviceIdentifier); r != DD_OK)
        return r;
    // flags must be 0; the identity is copied from the setup's 3D side.
    if (flags != 0)
        return DDERR_INVALIDPARAMS;
    out = d.setup.device3D.identity;
    return DD_OK;
}

DDResult DrawDevice::FlipToGDISurface()
{
    DrawDriverState& d = *mState->driver;
    std::lock_guard lock(d.mutex);
    if (DDResult r = d.Enter(DrawOp::FlipToGDISurface); r != DD_OK)
        return r;
    auto primary = mState->primary.lock();
    // With no primary, no back buffers or a lost primary there is nothing to rotate, and the call
    // succeeds. A locked surface anywhere in the chain makes it busy.
    if (!primary || primary->mBackBuffers.empty() || primary->mLost)
        return DD_OK;
    std::vector<Surface*> chain = primary->ChainLocked();
    for (Surface* s : chain)
        if (s->mLocked)
            return DDERR_SURFACEBUSY;
    // Each turn of adjacent swaps moves every storage one step toward the front, and at most one
    // turn per surface is made. For example, chain storages C, A, B with A as the first storage
    // become A, B, C after one turn.
    for (size_t turns = 0; turns < chain.size() && primary->mStorageId != primary->mGdiStorageId; ++turns)
        for (size_t i = 0; i + 1 < chain.size(); ++i)
            SwapStorage(*chain[i], *chain[i + 1]);
    // The whole primary is presented once the first storage is back in front.
    primary->PresentLocked({0, 0, primary->mWidth, primary->mHeight});
    return DD_OK;
}

void DrawDevice::LoseAllSurfaces()
{
    std::lock_guard lock(mState->driver->mutex);
    // Unlike the driver's version, only this device's video-memory surfaces are lost.
    mState->driver->LoseSurfaces(mState.get());
}

void DrawDevice::InjectFailure(DrawOp op, DDResult code, int count, int skip)
{
    std::lock_guard lock(mState->driver->mutex);
    // Faults live in the shared driver state, so every device on this driver sees them.
    mState->driver->faults[size_t(op)] = {code, count, std::max(skip, 0)};
}

}  // namespace Vorn::Plat
