/*
 * Manages the drawing display: opens a draw device, builds the surfaces, presents each frame, and
 * keeps a software cursor drawn on top of it. Init tears down any earlier state through Cleanup,
 * then opens the device, runs the optional 3D test, settles sizes, and builds the primary surface,
 * draw buffer, cursor save areas, pixel-format tables and screen image, in that order. Redraw
 * copies or flips the draw buffer to the screen and composes the cursor into the frame. The cursor
 * code keeps the background under the cursor in a save surface so the cursor can be moved or taken
 * out again. Most members take the re-entrant section lock, and every DDImage created against this
 * display is tracked so it can be detached when the display dies.
 */
#include "display/DDInterface.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "util/StringUtils.h"
#include "display/D3DInterface.h"
#include "display/D3DTester.h"
#include "display/DDImage.h"
#include "display/Display3DHost.h"
#include "display/DisplayWindow.h"
#include "display/DirectXErrorText.h"
#include "graphics/Graphics.h"
#include "graphics/ImageServices.h"
#include "platform/Clock.h"
#include "platform/DrawDevice.h"

namespace Vorn {

using namespace Plat;

// Set by every successful device surface query in CreateSurface: true when the primary's masks
// place blue below green below red.
std::atomic<bool> DisplayRgbOrder{false};

namespace {

// Holds the display most recently constructed; only that same display's destructor clears it, so
// an older display dying leaves a newer one in place.
std::atomic<DDInterface*> gDefaultDisplay{nullptr};

// Scan-line polls of one wait, besides its 200 ms: a clock that does not
// move must not hold the present for ever.
constexpr long kMaxScanPolls = 200000;
constexpr uint32_t kScanWaitMs = 200;

// Turns x/y/width/height into edges, e.g. (10, 20, 30, 40) becomes left 10, top 20, right 40,
// bottom 60.
DrawRect ToDrawRect(const Rect& r)
{
    return DrawRect{r.x, r.y, r.x + r.width, r.y + r.height};
}

// Requires a nonzero mask, since the builtin has no defined result for zero; ReadChannel checks
// this before calling.
int LowestBit(uint32_t m)
{
    return __builtin_ctz(m);
}
// Same nonzero precondition as LowestBit; gives the index of the top set bit.
int HighestBit(uint32_t m)
{
    return 31 - __builtin_clz(m);
}

// Where a channel's bits lie in a pixel; a missing channel keeps what it had.
void ReadChannel(uint32_t mask, int& shift, int& bits)
{
    // A zero mask would break both bit scans, so the channel's earlier shift and size are kept.
    if (mask == 0)
        return;
    // E.g. mask 0x7E0: lowest set bit 5, highest 10, so shift 5 and bits 6.
    shift = LowestBit(mask);
    bits = HighestBit(mask) - shift + 1;
}

// A clamp table: an additive blend adds two channel values and looks the sum up.
void FillClampTable(std::vector<int>& t, int bits)
{
    // m is the channel's largest value; for 5 bits m is 31, and the table has 63 entries for the
    // sums 0 to 62.
    const int m = (1 << std::clamp(bits, 0, 16)) - 1;
    // Entries up to m map to themselves and every larger sum maps to m, so a lookup saturates
    // instead of overflowing into the next channel.
    t.assign(static_cast<std::size_t>(2 * m + 1), 0);
    for (int i = 0; i <= 2 * m; ++i)
        t[static_cast<std::size_t>(i)] = std::min(i, m);
}

}  // namespace

// ---------------------------------------------------------------- window host

void ConnectDrawDriver(DisplayWindow* host)
{
    // A null host removes the callback, so the driver no longer asks for a client rectangle.
    if (host == nullptr) {
        GetDrawDriver()->SetWindowClientRect(nullptr);
        return;
    }
    // The lambda captures the raw host pointer, so the host must outlive the callback or be
    // disconnected with a null host first.
    GetDrawDriver()->SetWindowClientRect([host](DrawWindowId window, DrawRect& r) {
        return host->ClientRectOnScreen(window, r.left, r.top, r.right, r.bottom);
    });
}

// ---------------------------------------------------------------- aspect

bool DisplayAspectDiffers(const DisplayAspect& a, const DisplayAspect& b)
{
    // A zero denominator has no ratio to compare.
    if (a.denominator == 0 || b.denominator == 0)
        return false;
    // Widened to 64 bits so the cross products of large numerators and denominators cannot
    // overflow.
    const int64_t an = a.numerator, ad = a.denominator, bn = b.numerator, bd = b.denominator;
    // Uses integer division both ways, so a small rounding gap counts as equal: 16:9 against 4:3
    // gives 4*9/3 = 12 < 16, so it differs; 4:3 against 4:3 gives 4 < 4 and 4 < 4, both false.
    return bn * ad / bd < an || bn < an * bd / ad;
}

// ---------------------------------------------------------------- lifetime

DDInterface::DDInterface(ImageServices* app, DisplayWindow* host, DisplaySettings settings)
    : mApp(app != nullptr ? app : GetImageServices()),
      mHost3D(dynamic_cast<Display3DHost*>(mApp) != nullptr ? dynamic_cast<Display3DHost*>(mApp)
                                                            : &Display3DHost::Default()),
      mHost(host),
      mSettings(settings),
      mD3DInterface(std::make_unique<D3DInterface>())
{
    // Lets Graphics ask whether an image lives on the 3D screen without depending on this class
    // directly.
    Graphics::SetOn3DScreenTest(&DDImage::IsImageOn3DScreen);
    gDefaultDisplay.store(this);
}

DDInterface::~DDInterface()
{
    // The tables, surfaces and image set are torn down under the lock so no other thread's cursor
    // or present call sees them half gone.
    ScopedSectionLock lock(mLock);
    mRedAddTable.clear();
    mGreenAddTable.clear();
    mBlueAddTable.clear();
    Cleanup();
    mD3DInterface.reset();
    mTester.reset();
    // Images outlive the display: they keep their pictures in memory and
    // forget it, so that deleting them later touches nothing freed.
    std::set<DDImage*> images;
    // Swapping the set out first means images calling RemoveDDImage during detach do not change
    // the set being walked.
    images.swap(mDDImageSet);
    for (DDImage* image : images)
        image->DetachFromDisplay();
    DDInterface* self = this;
    // Clears the default only if it still points here; a display created later stays registered.
    gDefaultDisplay.compare_exchange_strong(self, nullptr);
}

DDInterface* DDInterface::GetDefault()
{
    return gDefaultDisplay.load();
}

// Codes not listed, RESULT_3D_FAIL among them, come out as RESULT_UNKNOWN.
std::string DDInterface::ResultToString(int result)
{
    switch (result) {
    case RESULT_OK:
        return "RESULT_OK";
    case RESULT_FAIL:
        return "RESULT_FAIL";
    case RESULT_DD_CREATE_FAIL:
        return "RESULT_DD_CREATE_FAIL";
    case RESULT_SURFACE_FAIL:
        return "RESULT_SURFACE_FAIL";
    case RESULT_EXCLUSIVE_FAIL:
        return "RESULT_EXCLUSIVE_FAIL";
    case RESULT_DISPCHANGE_FAIL:
        return "RESULT_DISPCHANGE_FAIL";
    case RESULT_INVALID_COLORDEPTH:
        return "RESULT_INVALID_COLORDEPTH";
    default:
        return "RESULT_UNKNOWN";
    }
}

bool DDInterface::GotDXError(const char* label, int32_t result)
{
    // Negative codes are failures; zero and positive ones are success and leave mErrorString
    // untouched.
    if (result >= 0)
        return false;
    // Keeps only the latest failure; each new error overwrites the text.
    mErrorString = std::string(label) + ": " + DirectXErrorText(result);
    return true;
}

void DDInterface::AddDDImage(DDImage* image)
{
    ScopedSectionLock lock(mLock);
    mDDImageSet.insert(image);
}

void DDInterface::RemoveDDImage(DDImage* image)
{
    ScopedSectionLock lock(mLock);
    mDDImageSet.erase(image);
}

std::size_t DDInterface::LiveImageCount()
{
    ScopedSectionLock lock(mLock);
    return mDDImageSet.size();
}

void DDInterface::RemoveImageTexture(MemoryImage* image)
{
    // Before construction finishes or after destruction the 3D interface is gone, and the call
    // does nothing.
    if (mD3DInterface)
        mD3DInterface->RemoveImageTexture(image);
}

bool DDInterface::ReadTexturesIntoImage(MemoryImage* image, std::uint32_t* pixels)
{
    // False when there is no 3D interface or it could not supply the pixels.
    return mD3DInterface && mD3DInterface->ReadTexturesIntoImage(image, pixels);
}

bool DDInterface::Is3DSupported() const
{
    // False until a test has run; a test with any failure reason also makes 3D unsupported.
    return mTester && mTester->FailureReason().empty();
}

bool DDInterface::Is3DRecommended() const
{
    // Recommended needs support and also an empty warning.
    return Is3DSupported() && mTester->Warning().empty();
}

// ---------------------------------------------------------------- set-up

bool DDInterface::RunD3DTest(WindowId window)
{
    // Runs at most once per display, and only when settings ask for a test or automatic 3D; false
    // tells Init no test ran now.
    if (mTester || (!mSettings.test3D && !mSettings.auto3D))
        return false;
    mTester = std::make_unique<D3DTester>(mHost3D);
    // Negative memory thresholds from the settings are raised to zero before the unsigned cast, so
    // they cannot wrap to huge values.
    mTester->SetVidMemoryThresholds(static_cast<unsigned>(std::max(mSettings.minVidMemoryMB, 0)),
                                    static_cast<unsigned>(std::max(mSettings.recVidMemoryMB, 0)));
    mTester->Run(mDD, window);
    const bool failed = !mTester->FailureReason().empty();
    const bool warned = !mTester->Warning().empty();
    // Automatic 3D turns on only with a clean verdict; a failure, or a fresh warning, forces it
    // off; otherwise mIs3D keeps what it had.
    if (mSettings.auto3D && !failed && !warned)
        mIs3D = true;
    if (failed || (mTester->IsFresh() && warned))
        mIs3D = false;
    return true;
}

Point DDInterface::ClientOrigin() const
{
    // Without a host or a window there is no client offset, so coordinates stay as they are.
    if (mHost == nullptr || mWindow == 0)
        return Point{};
    return mHost->ClientOrigin(mWindow);
}

int DDInterface::CurrentScreenHeight() const
{
    SurfaceDesc md;
    // Asks the device for the live mode and falls back to the desktop height read in
    // TakeRequestedSizes.
    if (mDD && mDD->GetDisplayMode(md) == DD_OK)
        return md.height;
    return mDesktopHeight;
}

int DDInterface::Init(WindowId window, bool windowed)
{
    // The lock is held through the whole set-up, and Cleanup and CreateSurface take it again, so
    // it must be re-entrant for one thread.
    ScopedSectionLock lock(mLock);
    // Redraw refuses to present until the final step sets this, so a failing step leaves the
    // display unusable rather than half set up.
    mInitialized = false;
    Cleanup();

    int result = OpenDevice();
    if (result != RESULT_OK)
        return result;

    // The 3D test (fresh verdicts reach the application).
    if (RunD3DTest(window) && mTester->IsFresh()) {
        // The callback and host hear only about a test that actually ran now and was fresh.
        if (mOn3DTestFinished)
            mOn3DTestFinished();
        mHost3D->On3DTestFinished();
    }

    // Sizes come before the surfaces because both open paths and MakeDrawSurface read mWidth,
    // mHeight and the widescreen state set here.
    TakeRequestedSizes(window, windowed);
    result = windowed ? OpenWindowed(window) : OpenFullScreen(window);
    if (result != RESULT_OK)
        return result;
    // The draw surface needs the primary, since CreateSurface checks a new surface's depth against
    // the primary.
    result = MakeDrawSurface(window, windowed);
    if (result != RESULT_OK)
        return result;
    ReadRefreshRate();
    result = MakeCursorAreas();
    if (result != RESULT_OK)
        return result;
    // Read after the primary exists because the masks come from its description.
    result = ReadPixelFormat();
    if (result != RESULT_OK)
        return result;

    // Builds mScreenImage over the draw surface or a video-memory surface; re-applies the current
    // choice.
    SetVideoOnlyDraw(mVideoOnlyDraw);

    // 3D init comes last, once every 2D surface it may use exists.
    if (mIs3D && !mD3DInterface->Init(this)) {
        mErrorString = "3D init error: " + D3DErrorText;
        return RESULT_3D_FAIL;
    }
    mInitialized = true;
    return RESULT_OK;
}

int DDInterface::OpenDevice()
{
    std::shared_ptr<DrawDevice> device;
    DDResult r = GetDrawDriver()->CreateDevice(device);
    if (GotDXError("DirectDrawCreateEx", r) || !device) {
        // The driver may report success but return no device; that case gets its own message since
        // GotDXError set none.
        if (r >= 0)
            mErrorString = "DirectDrawCreateEx: no device";
        return RESULT_DD_CREATE_FAIL;
    }
    mDD = std::move(device);
    return RESULT_OK;
}

void DDInterface::TakeRequestedSizes(WindowId window, bool windowed)
{
    mWindow = window;
    mIsWindowed = windowed;
    mWidth = mSettings.width;
    mHeight = mSettings.height;
    mAspect.Set(mWidth, mHeight);
    SurfaceDesc mode;
    // The live display mode is preferred, then the host's desktop size, then the requested size
    // itself.
    if (mDD->GetDisplayMode(mode) == DD_OK) {
        mDesktopWidth = mode.width;
        mDesktopHeight = mode.height;
    } else if (mHost != nullptr) {
        mDesktopWidth = mHost->DesktopSize().x;
        mDesktopHeight = mHost->DesktopSize().y;
    } else {
        mDesktopWidth = mWidth;
        mDesktopHeight = mHeight;
    }
    mDesktopAspect.Set(mDesktopWidth, mDesktopHeight);
    // Display size starts equal to the request; the open paths may widen it later.
    mDisplayWidth = mWidth;
    mDisplayHeight = mHeight;
    mDisplayAspect = mAspect;
    mIsWidescreen = false;
    // By default the frame is shown one to one at the client origin.
    mPresentationRect = Rect(0, 0, mWidth, mHeight);
    mColorDepth = mSettings.colorDepth;
    mHasOldCursorArea = false;

    OutputDebugFormat(u"Application requests %4lu x %4lu [%2d:%2d]\n", static_cast<unsigned long>(mWidth),
                      static_cast<unsigned long>(mHeight), mAspect.numerator, mAspect.denominator);
}

int DDInterface::OpenFullScreen(WindowId window)
{
    OutputDebugFormat(u"Desktop is           %4lu x %4lu [%2d:%2d]\n", static_cast<unsigned long>(mDesktopWidth),
                      static_cast<unsigned long>(mDesktopHeight), mDesktopAspect.numerator,
                      mDesktopAspect.denominator);
    // Widening to the desktop happens only in 3D full screen, and only when the aspects really
    // differ.
    if (mIs3D && DisplayAspectDiffers(mDesktopAspect, mAspect))
        WidenToDesktop();
    OutputDebugFormat(u"Display is           %4lu x %4lu [%2d:%2d]\n", static_cast<unsigned long>(mDisplayWidth),
                      static_cast<unsigned long>(mDisplayHeight), mDisplayAspect.numerator,
                      mDisplayAspect.denominator);

    // Exclusive full-screen access is needed before the mode can be changed.
    DDResult r = mDD->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    if (GotDXError("SetCooperativeLevel FullScreen", r))
        return RESULT_EXCLUSIVE_FAIL;
    r = mDD->SetDisplayMode(mDisplayWidth, mDisplayHeight, mColorDepth);
    if (GotDXError("SetDisplayMode FullScreen", r))
        return RESULT_DISPCHANGE_FAIL;

    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.backBufferCount = 1;
    // One primary with one attached back buffer forms the flip chain Redraw flips in page-flip
    // mode.
    desc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | (mIs3D ? DDSCAPS_3DDEVICE : 0);
    r = CreateSurface(desc, mPrimarySurface);
    if (GotDXError("CreateSurface FullScreen Primary", r))
        return RESULT_SURFACE_FAIL;
    r = mPrimarySurface->GetAttachedSurface(DDSCAPS_BACKBUFFER, mSecondarySurface);
    if (GotDXError("GetAttachedSurface", r))
        return RESULT_SURFACE_FAIL;
    // In widescreen the bars outside the presentation rect are never drawn, so both buffers start
    // black.
    if (mIsWidescreen) {
        ClearSurface(mPrimarySurface.get());
        ClearSurface(mSecondarySurface.get());
    }
    return RESULT_OK;
}

void DDInterface::WidenToDesktop()
{
    // The mode becomes the desktop's own, e.g. 1920 x 1080 with a 16:9 aspect.
    mDisplayWidth = mDesktopWidth;
    mDisplayHeight = mDesktopHeight;
    mDisplayAspect = mDesktopAspect;
    mIsWidescreen = true;
    if (mSettings.widenDrawBuffer) {
        mAspect = mDesktopAspect;
        // The draw buffer keeps its height and takes the desktop aspect: 600 high at 16:9 gives
        // 16*600/9 = 1066 wide.
        mWidth = mDesktopAspect.numerator * mHeight / mDesktopAspect.denominator;
        mPresentationRect = Rect(0, 0, mDesktopWidth, mDesktopHeight);
    } else {
        // Otherwise the frame is stretched to the desktop height and centred: 800 x 600 on 1920 x
        // 1080 gives width 1440 at x (1920 - 1440) / 2 = 240; a zero height gives width 0.
        int presentWidth = mHeight != 0 ? mWidth * mDesktopHeight / mHeight : 0;
        mPresentationRect = Rect((mDesktopWidth - presentWidth) / 2, 0, presentWidth, mDesktopHeight);
    }
}

int DDInterface::OpenWindowed(WindowId window)
{
    OutputDebugFormat(u"Hack aspect is                   [%2d:%2d]\n", mSettings.windowAspect.numerator,
                      mSettings.windowAspect.denominator);
    const DisplayAspect& wa = mSettings.windowAspect;
    // Correction needs a usable window aspect; a zero denominator turns it off before any
    // division.
    if (mSettings.windowAspectCorrection && wa.denominator != 0 && DisplayAspectDiffers(wa, mAspect))
        WidenWindow(window);
    OutputDebugFormat(u"Window is            %4lu x %4lu [%2d:%2d]\n", static_cast<unsigned long>(mDisplayWidth),
                      static_cast<unsigned long>(mDisplayHeight), mDisplayAspect.numerator,
                      mDisplayAspect.denominator);

    // The result is ignored; any problem shows up when the primary is created next.
    mDD->SetCooperativeLevel(window, DDSCL_NORMAL);

    SurfaceDesc desc;
    desc.flags = DDSD_CAPS;
    desc.caps = DDSCAPS_PRIMARYSURFACE | (mIs3D ? DDSCAPS_3DDEVICE : 0);
    const DDResult r = CreateSurface(desc, mPrimarySurface);
    // A bad pixel format is reported as its own code so callers can tell a wrong colour depth from
    // other surface failures.
    if (r == DDERR_INVALIDPIXELFORMAT) {
        GotDXError("CreateSurface Windowed Primary", r);
        return RESULT_INVALID_COLORDEPTH;
    }
    if (GotDXError("CreateSurface Windowed Primary", r))
        return RESULT_SURFACE_FAIL;
    return RESULT_OK;
}

void DDInterface::WidenWindow(WindowId window)
{
    const DisplayAspect& wa = mSettings.windowAspect;
    mIsWidescreen = true;
    // The window keeps its height and takes the window aspect: 600 high at 16:9 gives 1066 wide.
    mDisplayWidth = wa.numerator * mHeight / wa.denominator;
    mDisplayHeight = mHeight;
    mDisplayAspect = wa;
    if (mHost != nullptr) {
        // The client area grows to the display size around its
        // centre, so the widened picture is shown whole.
        Point origin = mHost->ClientOrigin(window);
        // Shifting left by half the growth keeps the centre fixed: 800 grown to 1066 moves left by
        // 133; negative positions are clamped to 0.
        int left = origin.x - (mDisplayWidth - mWidth) / 2;
        int top = origin.y - (mDisplayHeight - mHeight) / 2;
        mHost->PlaceClient(window, std::max(left, 0), std::max(top, 0), mDisplayWidth, mDisplayHeight);
    }
    if (mSettings.widenDrawBuffer) {
        mWidth = mDisplayWidth;
        mHeight = mDisplayHeight;
        mAspect = mDisplayAspect;
        mPresentationRect = Rect(0, 0, mDisplayWidth, mDisplayHeight);
    } else {
        // Without widening, the draw buffer stays its size and is shown centred, with the bars on
        // each side.
        mPresentationRect = Rect((mDisplayWidth - mWidth) / 2, 0, mWidth, mHeight);
    }
}

int DDInterface::MakeDrawSurface(WindowId window, bool windowed)
{
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = mWidth;
    desc.height = mHeight;
    // 3D rendering needs the draw buffer in video memory; 2D drawing uses system memory so the CPU
    // can write it directly.
    desc.caps = mIs3D ? (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE)
                      : (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    DDResult r = CreateSurface(desc, mDrawSurface);
    if (GotDXError(windowed ? "CreateSurface Windowed DrawSurface" : "CreateSurface FullScreen DrawSurface", r))
        return RESULT_SURFACE_FAIL;

    // The clipper keeps presents inside the window.
    std::shared_ptr<Clipper> clipper;
    r = mDD->CreateClipper(0, clipper);
    if (GotDXError(windowed ? "CreateClipper Windowed" : "CreateClipper FullScreen", r))
        return RESULT_FAIL;
    // The clipper is attached only if it could be bound to the window; either way the local
    // reference is dropped after.
    if (clipper->SetHWnd(0, window) == DD_OK)
        mPrimarySurface->SetClipper(clipper);
    clipper.reset();
    // Without page flipping in full screen, the GDI surface is put in front so presents reach what
    // is shown.
    if (!windowed && !mSettings.allowPageFlip)
        mDD->FlipToGDISurface();

    OutputDebugFormat(u"Draw buffer is       %4lu x %4lu [%2d:%2d]\n", static_cast<unsigned long>(mWidth),
                      static_cast<unsigned long>(mHeight), mAspect.numerator, mAspect.denominator);
    return RESULT_OK;
}

void DDInterface::ReadRefreshRate()
{
    uint32_t hz = 0;
    const DDResult r = mDD->GetMonitorFrequency(hz);
    mRefreshRate = hz;
    // The rate is kept in 60 to 100 Hz; a failed query or a value outside that is replaced by the
    // nearer bound and marked unreliable.
    if (r != DD_OK || hz < 60) {
        mRefreshRate = 60;
        mRefreshUnreliable = true;
    } else if (hz > 100) {
        mRefreshRate = 100;
        mRefreshUnreliable = true;
    }
    // At 60 Hz this gives 16 ms per frame; the clamp above keeps the divisor at least 60.
    mMillisecondsPerFrame = static_cast<int>(1000 / mRefreshRate);
}

int DDInterface::MakeCursorAreas()
{
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    // Both save areas are cursor-sized, so each holds exactly one cursor's background.
    desc.width = mCursorWidth;
    desc.height = mCursorHeight;
    desc.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    DDResult r = CreateSurface(desc, mOldCursorArea);
    if (GotDXError("CreateSurface OldCursorArea", r))
        return RESULT_SURFACE_FAIL;
    r = CreateSurface(desc, mNewCursorArea);
    if (GotDXError("CreateSurface NewCursorArea", r))
        return RESULT_SURFACE_FAIL;
    // The DDImage wrappers let Graphics draw the cursor into these surfaces; alpha flags are
    // forced off so they are treated as opaque.
    mOldCursorAreaImage = std::make_unique<DDImage>(this);
    mOldCursorAreaImage->SetSurface(mOldCursorArea);
    mOldCursorAreaImage->ForceAlphaFlags(false, false);
    mNewCursorAreaImage = std::make_unique<DDImage>(this);
    mNewCursorAreaImage->SetSurface(mNewCursorArea);
    mNewCursorAreaImage->ForceAlphaFlags(false, false);
    return RESULT_OK;
}

int DDInterface::ReadPixelFormat()
{
    SurfaceDesc pd;
    const DDResult r = mPrimarySurface->GetSurfaceDesc(pd);
    if (GotDXError("GetSurfaceDesc Primary", r))
        return RESULT_SURFACE_FAIL;
    // Only 16- and 32-bit pixels are supported; any other depth fails before any channel state is
    // changed.
    if (pd.pixelFormat.bitsPerPixel != 16 && pd.pixelFormat.bitsPerPixel != 32)
        return RESULT_INVALID_COLORDEPTH;
    bitsPerPixel = pd.pixelFormat.bitsPerPixel;
    redMask = static_cast<int>(pd.pixelFormat.redMask);
    greenMask = static_cast<int>(pd.pixelFormat.greenMask);
    blueMask = static_cast<int>(pd.pixelFormat.blueMask);
    ReadChannel(pd.pixelFormat.redMask, redShift, redBits);
    ReadChannel(pd.pixelFormat.greenMask, greenShift, greenBits);
    ReadChannel(pd.pixelFormat.blueMask, blueShift, blueBits);

    // Tables are rebuilt on each init because channel sizes may differ after a mode change.
    FillClampTable(mRedAddTable, redBits);
    FillClampTable(mGreenAddTable, greenBits);
    FillClampTable(mBlueAddTable, blueBits);
    return RESULT_OK;
}

DDResult DDInterface::CreateSurface(const SurfaceDesc& desc, std::shared_ptr<Surface>& out)
{
    ScopedSectionLock lock(mLock);
    // out is emptied first so that a failure never leaves an older surface in it.
    out.reset();
    if (!mDD)
        return DDERR_NOTINITIALIZED;
    std::shared_ptr<Surface> made;
    DDResult r = mDD->CreateSurface(desc, made);
    if (r != DD_OK)
        return r;
    // Before a primary exists the new surface is itself the primary, so its own format is checked.
    Surface* primary = mPrimarySurface ? mPrimarySurface.get() : made.get();
    SurfaceDesc pd;
    DDResult dr = primary->GetSurfaceDesc(pd);
    if (dr != DD_OK)
        return dr;  // a surface of unknown depth is never handed out
    const PixelFormat& f = pd.pixelFormat;
    DisplayRgbOrder.store(f.blueMask < f.greenMask && f.greenMask < f.redMask);
    // Any surface made while the primary's depth is not 16 or 32 bits is dropped here and
    // released.
    if (f.bitsPerPixel != 16 && f.bitsPerPixel != 32)
        return DDERR_INVALIDPIXELFORMAT;
    out = std::move(made);
    return r;
}

void DDInterface::ClearSurface(Surface* surface)
{
    if (surface == nullptr)
        return;
    SurfaceDesc d;
    // If the lock fails the surface is left as it was.
    if (surface->Lock(nullptr, d, DDLOCK_WAIT | DDLOCK_WRITEONLY) != DD_OK)
        return;
    if (d.surface != nullptr) {
        // Only width times bytes per pixel is zeroed on each row; rows start pitch bytes apart
        // because pitch can exceed the visible row.
        const std::size_t rowBytes = static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.pixelFormat.bitsPerPixel / 8);
        for (int y = 0; y < d.height; ++y)
            std::fill_n(static_cast<uint8_t*>(d.surface) + static_cast<std::ptrdiff_t>(y) * d.pitch, rowBytes, uint8_t(0));
    }
    surface->Unlock(nullptr);
}

void DDInterface::SetVideoOnlyDraw(bool videoOnly)
{
    ScopedSectionLock lock(mLock);
    mVideoOnlyDraw = videoOnly;
    // Full screen already has the back buffer as secondary; windowed mode tries a video-memory
    // surface and falls back to the draw surface if it cannot be made.
    if (!mSecondarySurface) {
        SurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.width = mWidth;
        desc.height = mHeight;
        desc.caps = DDSCAPS_VIDEOMEMORY;
        if (CreateSurface(desc, mSecondarySurface) != DD_OK)
            mVideoOnlyDraw = false;
    }
    mScreenImage.reset();
    // A new screen image is made on each call, so pointers to the earlier one from
    // GetScreenMemoryImage become invalid.
    mScreenImage = std::make_unique<DDImage>(this);
    mScreenImage->SetSurface(mVideoOnlyDraw ? mSecondarySurface : mDrawSurface);
    mScreenImage->mSurfaceOnly = mVideoOnlyDraw;
    mScreenImage->mVideoMemory = mVideoOnlyDraw;
    mScreenImage->ForceAlphaFlags(false, false);
}

MemoryImage* DDInterface::GetScreenMemoryImage() const
{
    // Null until SetVideoOnlyDraw has run and after Cleanup.
    return mScreenImage.get();
}

void DDInterface::RestoreDisplayMode()
{
    ScopedSectionLock lock(mLock);
    if (mDD)
        mDD->RestoreDisplayMode();
}

void DDInterface::Cleanup()
{
    ScopedSectionLock lock(mLock);
    mInitialized = false;
    if (mD3DInterface)
        mD3DInterface->Cleanup();
    // Images go before the surfaces they wrap, and the primary goes last among surfaces.
    mOldCursorAreaImage.reset();
    mNewCursorAreaImage.reset();
    mOldCursorArea.reset();
    mNewCursorArea.reset();
    mScreenImage.reset();
    mDrawSurface.reset();
    mSecondarySurface.reset();
    mPrimarySurface.reset();
    if (mDD) {
        // Normal cooperative level is restored before the device is released, so the window leaves
        // exclusive mode.
        mDD->SetCooperativeLevel(mWindow, DDSCL_NORMAL);
        mDD.reset();
    }
    mHasOldCursorArea = false;
}

// ---------------------------------------------------------------- presenting

int32_t DDInterface::TearFreePresent(const DrawRect& src, const DrawRect& dest, const BltFx& fx)
{
    // The frame is sent in two halves split at the middle of the destination, each copied while
    // the beam is away from it.
    const int halfHeight = mSettings.height / 2;
    const int split = dest.top + halfHeight;
    // After three failed scan-line waits in a row this path is skipped and a plain vertical-blank
    // wait is used instead.
    if (mScanLineFailCount < 3) {
        Clock& clock = GetClock();
        const uint32_t start = clock.TickCount();
        const int screenHeight = CurrentScreenHeight();
        bool seenAbove = false;
        bool reached = false;
        bool failed = false;
        int splitLine = screenHeight;
        for (long polls = 0; !reached && !failed; ++polls) {
            uint32_t line = 0;
            DDResult r = mDD->GetScanLine(line);
            const int l = static_cast<int>(line);
            // A line above the split means the beam has yet to reach it, so the wait keeps going.
            if (r == DD_OK && split - l > 0 && l < screenHeight) {
                seenAbove = true;
            } else if (r == DD_OK || r == DDERR_VERTICALBLANKINPROGRESS) {
                // Once the beam has been seen above the split, the first line at or past it, or a
                // vertical blank, means it just crossed.
                if (seenAbove) {
                    reached = true;
                    splitLine = r == DD_OK ? l : screenHeight;
                    break;
                }
            } else {
                failed = true;
                break;
            }
            // Both a 200 ms budget and a poll count end the wait, whichever comes first.
            if (clock.TickCount() - start >= kScanWaitMs || polls + 1 >= kMaxScanPolls)
                failed = true;
        }
        if (failed)
            ++mScanLineFailCount;
        if (reached) {
            // Success resets the failure count, so only consecutive failures disable this path.
            mScanLineFailCount = 0;
            DrawRect topSrc{src.left, src.top, src.right, halfHeight};
            DrawRect topDest{dest.left, dest.top, dest.right, split};
            // The top half is copied right after the beam has passed the split, so the beam is
            // drawing lines below the copy.
            mPrimarySurface->Blt(&topDest, mDrawSurface.get(), &topSrc, DDBLT_WAIT, &fx);
            // Wait for the beam to start a new frame or leave the picture.
            const uint32_t waitStart = clock.TickCount();
            // The bottom half waits until the beam returns above the split line or passes below
            // the picture.
            for (long polls = 0; polls < kMaxScanPolls; ++polls) {
                uint32_t line = 0;
                if (mDD->GetScanLine(line) == DD_OK &&
                    (static_cast<int>(line) < splitLine || static_cast<int>(line) >= dest.top + mHeight))
                    break;
                if (clock.TickCount() - waitStart >= kScanWaitMs)
                    break;
            }
            DrawRect bottomSrc{src.left, halfHeight, src.right, src.bottom};
            DrawRect bottomDest{dest.left, split, dest.right, dest.bottom};
            return mPrimarySurface->Blt(&bottomDest, mDrawSurface.get(), &bottomSrc, DDBLT_WAIT, &fx);
        }
    }
    // The fallback waits for the start of vertical blank and copies the whole frame at once.
    mDD->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN);
    return mPrimarySurface->Blt(&dest, mDrawSurface.get(), &src, DDBLT_WAIT, &fx);
}

bool DDInterface::Redraw(const Rect* dirty)
{
    ScopedSectionLock lock(mLock);
    // Nothing is presented until Init finished or while either surface is missing.
    if (!mInitialized || !mPrimarySurface || !mDrawSurface)
        return false;
    // While this is set, SetCursorPos only records the position and leaves drawing to this
    // present.
    mRedrawInProgress = true;
    if (mIs3D) {
        // A 3D call failed since the last present: the frame may be wrong,
        // and 3D goes off; the application sets the display up again.
        if (!D3DErrorText.empty()) {
            mRedrawInProgress = false;
            mIs3D = false;
            mErrorString = D3DErrorText;
            return false;
        }
        // Pending 3D work is flushed so the draw buffer holds the finished frame before it is
        // copied.
        mD3DInterface->Flush();
    }

    Rect srcRect, destRect;
    // A dirty rect is used only without widescreen, where draw-buffer and screen coordinates match
    // one to one.
    if (dirty != nullptr && !mIsWidescreen) {
        // Only the part of the frame that exists is read.
        srcRect = destRect = Rect::Intersection(*dirty, Rect(0, 0, mWidth, mHeight));
    } else {
        srcRect = Rect(0, 0, mWidth, mHeight);
        destRect = mPresentationRect;
    }
    BltFx fx;
    // Widescreen presents stretch the frame, so the stretch effect is asked for.
    fx.ddfx = mIsWidescreen ? DDBLTFX_ARITHSTRETCHY : 0;
    const Point origin = ClientOrigin();
    destRect.x += origin.x;
    destRect.y += origin.y;
    const DrawRect src = ToDrawRect(srcRect);
    const DrawRect dest = ToDrawRect(destRect);

    SurfaceDesc scratch;
    if (mDrawSurface->Lock(nullptr, scratch, DDLOCK_WAIT | DDLOCK_READONLY) == DD_OK)
        mDrawSurface->Unlock(nullptr);

    // With soft vsync the present does not wait on the display at all.
    const bool waitVSync = mSettings.waitForVSync && !mSettings.softVSync;
    int32_t result = DD_OK;
    const char* label = nullptr;
    if (mIsWindowed) {
        // The cursor goes into the frame in draw-buffer coordinates and is
        // taken out again once the frame is on the screen.
        Surface* frame = mVideoOnlyDraw && mSecondarySurface ? mSecondarySurface.get() : mDrawSurface.get();
        // A video-memory frame is waited on here; a system-memory frame goes through
        // TearFreePresent instead.
        if (frame == mSecondarySurface.get() && waitVSync)
            mDD->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN);
        // The position read now is the one the cursor is drawn and later restored at.
        mCursorDrawnX = mCursorX.load();
        mCursorDrawnY = mCursorY.load();
        DrawCursor(frame, false);
        if (frame == mDrawSurface.get() && waitVSync)
            result = TearFreePresent(src, dest, fx);
        else
            result = mPrimarySurface->Blt(&dest, frame, &src, DDBLT_WAIT, &fx);
        if (mHasOldCursorArea) {
            RestoreCursorArea(frame);
            mHasOldCursorArea = true;
        }
        label = "Redraw Windowed";
    } else if (!mSettings.popupShowing && mSettings.allowPageFlip && mSecondarySurface) {
        if (!mVideoOnlyDraw) {
            int32_t copied = mSecondarySurface->Blt(&dest, mDrawSurface.get(), &src, DDBLT_WAIT, &fx);
            // A lost frame must not be flipped onto the screen as if shown.
            if (copied == DDERR_SURFACELOST) {
                mRedrawInProgress = false;
                GotDXError("Redraw FullScreen Blt", copied);
                return false;
            }
        }
        mCursorDrawnX = mCursorX.load();
        mCursorDrawnY = mCursorY.load();
        DrawCursor(mSecondarySurface.get(), true);
        // Flipping swaps the back buffer, with its copied frame and cursor, to the front.
        result = mPrimarySurface->Flip(nullptr, DDFLIP_WAIT);
        mRedrawInProgress = false;
        // No restore follows the flip; the cursor save area stays valid for later moves.
        return !GotDXError("Redraw FullScreen Flip", result);
    } else {
        result = mPrimarySurface->Blt(&dest, mDrawSurface.get(), &src, DDBLT_WAIT, &fx);
        label = "Redraw FullScreen Blt";
    }
    mRedrawInProgress = false;
    return !GotDXError(label, result);
}

// ---------------------------------------------------------------- software cursor

bool DDInterface::SetCursorImage(Image* image)
{
    ScopedSectionLock lock(mLock);
    // Setting the same image again reports no change.
    if (image == mCursorImage)
        return false;
    mCursorImage = image;
    return true;
}

void DDInterface::SetCursorPos(int x, int y)
{
    // Stored before the redraw check so a running present picks the new position up.
    mCursorX = x;
    mCursorY = y;
    if (mRedrawInProgress)
        return;  // the running present draws it
    ScopedSectionLock lock(mLock);
    if (mHasOldCursorArea) {
        // With a saved background the cursor moves in place; otherwise it is drawn fresh on the
        // primary.
        MoveCursor(mPrimarySurface.get(), x, y);
    } else {
        mCursorDrawnX = x;
        mCursorDrawnY = y;
        DrawCursor(mPrimarySurface.get(), true);
    }
}

Rect DDInterface::CursorArea(int x, int y) const
{
    // Centred on the point: a 32 x 32 cursor at (100, 50) covers (84, 34) to (116, 82).
    return Rect(x - mCursorWidth / 2, y - mCursorHeight / 2, mCursorWidth, mCursorHeight);
}

DrawRect DDInterface::Area::InSaved() const
{
    // Gives the area's place inside the cursor-sized save surface, starting at its offsets.
    return DrawRect{offX, offY, offX + rect.width, offY + rect.height};
}

DDInterface::Area DDInterface::ClippedArea(int x, int y, const Rect& clip) const
{
    const Rect area = CursorArea(x, y);
    Area a;
    a.rect = Rect::Intersection(area, clip);
    // Offsets record how much of the cursor area was cut off on the left and top: a 32 x 32 area
    // at (-11, -11) clipped at 0 gives rect (0, 0, 21, 21) and offsets 11, 11.
    a.offX = a.rect.x - area.x;
    a.offY = a.rect.y - area.y;
    // An empty area keeps zero offsets so later blits start at the save surface corner.
    if (a.rect.width == 0 || a.rect.height == 0)
        a.offX = a.offY = 0;
    return a;
}

bool DDInterface::SaveArea(Surface* target, Surface* into, Area& area)
{
    if (target == nullptr || into == nullptr)
        return false;
    BltFx fx;
    auto save = [&] {
        DrawRect from = ToDrawRect(area.rect);
        DrawRect to = area.InSaved();
        return into->Blt(&to, target, &from, DDBLT_WAIT, &fx);
    };
    // A first copy that fails is retried with the area cut to the primary's size, the offsets
    // moved by the same amount so saved pixels keep their place.
    DDResult r = save();
    if (r != DD_OK) {
        SurfaceDesc pd;
        if (mPrimarySurface && mPrimarySurface->GetSurfaceDesc(pd) == DD_OK) {
            Rect clipped = Rect::Intersection(area.rect, Rect(0, 0, pd.width, pd.height));
            if (clipped.width > 0 && clipped.height > 0) {
                area.offX += clipped.x - area.rect.x;
                area.offY += clipped.y - area.rect.y;
                area.rect = clipped;
                r = save();
            }
        }
    }
    // The save surface is marked written even on failure, so its wrapper image is told its content
    // may have changed.
    NoteSurfaceWritten(into);
    return r == DD_OK;
}

void DDInterface::DrawCursorOn(DDImage* image, int x, int y, const Rect* clip)
{
    if (image == nullptr || mCursorImage == nullptr)
        return;
    Graphics g(image);
    if (clip != nullptr)
        g.NarrowClipRect(*clip);
    g.DrawImage(mCursorImage, x, y);
}

void DDInterface::NoteSurfaceWritten(Surface* surface)
{
    // Tells each wrapper image built on this surface that its contents changed behind its back.
    for (DDImage* image : {mScreenImage.get(), mOldCursorAreaImage.get(), mNewCursorAreaImage.get()})
        if (image != nullptr && image->SurfaceIfPresent() == surface)
            image->NoteSurfaceWritten();
}

void DDInterface::DrawCursor(Surface* target, bool screenCoords)
{
    ScopedSectionLock lock(mLock);
    if (mCursorImage == nullptr || !mPrimarySurface || !mOldCursorArea || target == nullptr) {
        // Any missing piece means no background was saved, so there is nothing to restore later.
        mHasOldCursorArea = false;
        return;
    }
    const int W = mCursorWidth, H = mCursorHeight;
    const int iw = mCursorImage->GetWidth(), ih = mCursorImage->GetHeight();
    // The area is clipped to the presentation rect, so the cursor never covers the bars.
    Area a = ClippedArea(mCursorDrawnX, mCursorDrawnY, mPresentationRect);
    if (screenCoords) {
        const Point origin = ClientOrigin();
        a.rect.x += origin.x;
        a.rect.y += origin.y;
    }
    mHasOldCursorArea = SaveArea(target, mOldCursorArea.get(), a);

    // When the target is the 2D draw buffer behind the screen image, the cursor is drawn straight
    // into it through Graphics, clipped to the saved area.
    if (target == mDrawSurface.get() && !mIs3D && mScreenImage && mScreenImage->SurfaceIfPresent() == target) {
        // Only the saved area is put back: a larger image stays inside it.
        const Rect area = CursorArea(mCursorDrawnX, mCursorDrawnY);
        // (W - iw) / 2 centres the cursor image in the cursor area, e.g. a 16-wide image in a
        // 32-wide area sits 8 in.
        DrawCursorOn(mScreenImage.get(), area.x + (W - iw) / 2, area.y + (H - ih) / 2, &area);
        return;
    }
    if (a.rect.width <= 0 || a.rect.height <= 0)
        return;
    BltFx fx;
    DrawRect inArea = a.InSaved();
    // The new area gets a copy of the saved background, the cursor is drawn over it, and the
    // result goes to the target in one blit.
    mNewCursorArea->Blt(&inArea, mOldCursorArea.get(), &inArea, DDBLT_WAIT, &fx);
    NoteSurfaceWritten(mNewCursorArea.get());
    DrawCursorOn(mNewCursorAreaImage.get(), (W - iw) / 2, (H - ih) / 2);
    DrawRect onTarget = ToDrawRect(a.rect);
    target->Blt(&onTarget, mNewCursorArea.get(), &inArea, DDBLT_WAIT, &fx);
    NoteSurfaceWritten(target);
}

void DDInterface::RestoreCursorArea(Surface* target)
{
    ScopedSectionLock lock(mLock);
    // Without a saved background there is nothing to put back.
    if (!mHasOldCursorArea || !mPrimarySurface || target == nullptr)
        return;
    const Rect area = CursorArea(mCursorDrawnX, mCursorDrawnY);
    // The restore is clipped to the draw buffer, since it follows a present whose cursor was drawn
    // in draw-buffer coordinates.
    const Rect clipped = Rect::Intersection(area, Rect(0, 0, mWidth, mHeight));
    if (clipped.width > 0 && clipped.height > 0) {
        BltFx fx;
        // The source is the same part of the save surface, shifted by how much of the area lay off
        // the buffer.
        DrawRect from{clipped.x - area.x, clipped.y - area.y, clipped.x - area.x + clipped.width,
                      clipped.y - area.y + clipped.height};
        DrawRect to = ToDrawRect(clipped);
        target->Blt(&to, mOldCursorArea.get(), &from, DDBLT_WAIT, &fx);
        NoteSurfaceWritten(target);
    }
    // The flag drops even when nothing was copied, so the background is not restored twice.
    mHasOldCursorArea = false;
}

void DDInterface::MoveCursor(Surface* target, int x, int y)
{
    ScopedSectionLock lock(mLock);
    // Any missing piece means the old background cannot be kept, so the flag is cleared and
    // nothing is drawn.
    if (mCursorImage == nullptr || !mPrimarySurface || target == nullptr || !mOldCursorArea || !mNewCursorArea) {
        mHasOldCursorArea = false;
        return;
    }
    const int W = mCursorWidth, H = mCursorHeight;
    const int iw = mCursorImage->GetWidth(), ih = mCursorImage->GetHeight();
    const Point origin = ClientOrigin();
    // Both areas go to screen coordinates by adding the client origin, matching where the cursor
    // was drawn.
    Area oldA = ClippedArea(mCursorDrawnX, mCursorDrawnY, mPresentationRect);
    oldA.rect.x += origin.x;
    oldA.rect.y += origin.y;
    Area newA = ClippedArea(x, y, mPresentationRect);
    newA.rect.x += origin.x;
    newA.rect.y += origin.y;
    BltFx fx;

    // Save the background at the new place.
    SaveArea(target, mNewCursorArea.get(), newA);

    // Where the areas overlap, the screen still shows the old cursor: the
    // true background comes from the old save, and the old save gets the
    // cursor at its new place so that restoring it leaves the cursor intact.
    const int dx = x - mCursorDrawnX, dy = y - mCursorDrawnY;
    // The overlap is found in the old area's coordinates: moving right by 10 with width 32 gives
    // (10, 0, 22, 32), which is (0, 0, 22, 32) in the new area.
    const Rect overlap = Rect::Intersection(Rect(0, 0, W, H), Rect(dx, dy, W, H));
    if (overlap.width > 0 && overlap.height > 0) {
        DrawRect from = ToDrawRect(overlap);
        DrawRect to{overlap.x - dx, overlap.y - dy, overlap.x - dx + overlap.width, overlap.y - dy + overlap.height};
        mNewCursorArea->Blt(&to, mOldCursorArea.get(), &from, DDBLT_WAIT, &fx);
        NoteSurfaceWritten(mNewCursorArea.get());
        // The cursor is drawn into the old save at its new place, so restoring the old place below
        // does not erase the overlapping part.
        DrawCursorOn(mOldCursorAreaImage.get(), (W - iw) / 2 + dx, (H - ih) / 2 + dy);
    }

    // Restore the old place.
    if (oldA.rect.width > 0 && oldA.rect.height > 0) {
        // The old place gets back its saved background, now holding the moved cursor in the
        // overlap.
        DrawRect from = oldA.InSaved();
        DrawRect to = ToDrawRect(oldA.rect);
        target->Blt(&to, mOldCursorArea.get(), &from, DDBLT_WAIT, &fx);
    }
    // The new background becomes the saved one.
    mOldCursorArea->Blt(nullptr, mNewCursorArea.get(), nullptr, DDBLT_WAIT, &fx);
    NoteSurfaceWritten(mOldCursorArea.get());
    // Draw the cursor at the new place.
    DrawCursorOn(mNewCursorAreaImage.get(), (W - iw) / 2, (H - ih) / 2);
    // The composed area replaces the new place only when it lies at least partly in the
    // presentation rect.
    if (newA.rect.width > 0 && newA.rect.height > 0) {
        DrawRect from = newA.InSaved();
        DrawRect to = ToDrawRect(newA.rect);
        target->Blt(&to, mNewCursorArea.get(), &from, DDBLT_WAIT, &fx);
    }
    NoteSurfaceWritten(target);
    // The drawn position advances only after the move completes, so the next move or restore
    // starts from here.
    mCursorDrawnX = x;
    mCursorDrawnY = y;
}

}  // namespace Vorn
