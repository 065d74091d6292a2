#pragma once
// The display device: owns the drawing device, the primary, back and draw
// surfaces, the screen image every frame is painted into, and the software
// cursor. The application makes one, calls Init on every change of screen
// mode and Redraw once per drawn frame.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "util/AspectFraction.h"
#include "util/LockSection.h"
#include "graphics/NativeDisplay.h"
#include "graphics/Point.h"
#include "graphics/Rect.h"
#include "platform/DrawResult.h"
#include "platform/WinTypes.h"

namespace Vorn {

class D3DInterface;
class D3DTester;
class DDImage;
class Display3DHost;
class Image;
class ImageServices;
class MemoryImage;

// The drawing layer, by name only: users of the display (the application's
// seam) need none of its headers.
namespace Plat {
class DrawDevice;
class Surface;
struct SurfaceDesc;
struct DrawRect;
struct BltFx;
}  // namespace Plat

class DisplayWindow;

// The display's size ratios are the application's reduced fractions.
using DisplayAspect = AspectFraction;

// True when the ratios differ by more than the integer truncation of one
// cross-multiplication hides (5:4 and 4:3 count as equal; 16:9 and 4:3 not).
bool DisplayAspectDiffers(const DisplayAspect& a, const DisplayAspect& b);

// True when the screen's masks run blue < green < red. Set with every
// surface the display creates; read by the surface drawing code.
extern std::atomic<bool> DisplayRgbOrder;

// What the display reads from the application. Defaults are the
// application's values at construction.
struct DisplaySettings {
    int width = 640;        // draw buffer size
    int height = 480;
    int colorDepth = 16;    // bits per pixel of the full-screen mode
    bool allowPageFlip = true;       // false on tablet PCs
    bool popupShowing = false;       // a system popup is up in full screen
    bool waitForVSync = false;       // the WaitForVSync setting
    bool softVSync = true;           // with WaitForVSync on and this off, windowed presents wait for the beam
    bool test3D = false;             // run the 3D capability test
    bool auto3D = false;             // switch 3D on when the test recommends it
    int minVidMemoryMB = 6;
    int recVidMemoryMB = 14;
    bool widenDrawBuffer = false;
    bool windowAspectCorrection = false;
    DisplayAspect windowAspect{4, 3};
};

class DDInterface : public NativeDisplay {
public:
    enum ResultCode {
        RESULT_OK = 0,
        RESULT_FAIL = 1,
        RESULT_DD_CREATE_FAIL = 2,
        RESULT_SURFACE_FAIL = 3,
        RESULT_EXCLUSIVE_FAIL = 4,
        RESULT_DISPCHANGE_FAIL = 5,
        RESULT_INVALID_COLORDEPTH = 6,
        RESULT_3D_FAIL = 7,
    };

    // app: the application's image services (registration, 3D flag); null
    // takes the installed ones. host: where windows lie on the screen (not
    // owned); null treats every client area as lying at the screen origin.
    explicit DDInterface(ImageServices* app, DisplayWindow* host = nullptr, DisplaySettings settings = {});
    ~DDInterface() override;
    DDInterface(const DDInterface&) = delete;
    DDInterface& operator=(const DDInterface&) = delete;

    // The most recently made display that still exists (images made without
    // a display bind to it); null when none.
    static DDInterface* GetDefault();

    int Init(Plat::WindowId window, bool windowed);
    static std::string ResultToString(int result);
    DDImage* GetScreenImage() const { return mScreenImage.get(); }
    // The picture in the screen's surface as 32-bit ARGB, also while the 3D
    // renderer draws into it; false when there is none or it cannot be read.
    bool ReadScreenSurface(std::vector<std::uint32_t>& pixels, int& width, int& height);
    MemoryImage* GetScreenMemoryImage() const;
    Plat::DDResult CreateSurface(const Plat::SurfaceDesc& desc, std::shared_ptr<Plat::Surface>& out);
    void ClearSurface(Plat::Surface* surface);
    void SetVideoOnlyDraw(bool videoOnly);
    void AddDDImage(DDImage* image);
    void RemoveDDImage(DDImage* image);
    void RemoveImageTexture(MemoryImage* image);
    // The image's textures copied back into its pixels (false: none current).
    bool ReadTexturesIntoImage(MemoryImage* image, std::uint32_t* pixels);
    bool Redraw(const Rect* dirty = nullptr);
    void Cleanup();
    // Puts the desktop's mode back after a full-screen set-up.
    void RestoreDisplayMode();
    bool GotDXError(const char* label, int32_t result);
    bool RunD3DTest(Plat::WindowId window);

    // Software cursor.
    bool SetCursorImage(Image* image);
    void SetCursorPos(int x, int y);
    void DrawCursor(Plat::Surface* target, bool screenCoords);
    void RestoreCursorArea(Plat::Surface* target);
    void MoveCursor(Plat::Surface* target, int x, int y);

    // --- Read by the application
    ImageServices* GetApp() const { return mApp; }
    LockSection& GetLock() { return mLock; }
    DisplaySettings& Settings() { return mSettings; }
    const std::string& GetErrorText() const { return mErrorString; }
    bool IsInitialized() const { return mInitialized; }
    bool IsWindowed() const { return mIsWindowed; }
    Plat::DrawDevice* GetDevice() const { return mDD.get(); }
    const std::shared_ptr<Plat::DrawDevice>& GetDeviceShared() const { return mDD; }
    const std::shared_ptr<Plat::Surface>& GetDrawSurfaceShared() const { return mDrawSurface; }
    D3DInterface* GetRenderer() const { return mD3DInterface.get(); }
    // The capability test, once it has run (null before).
    D3DTester* GetTester() const { return mTester.get(); }
    // 3D supported: a test ran and found no failure; recommended: nor a warning.
    bool Is3DSupported() const;
    bool Is3DRecommended() const;
    Display3DHost& Host3D() const { return *mHost3D; }
    Plat::Surface* GetPrimarySurface() const { return mPrimarySurface.get(); }
    Plat::Surface* GetSecondarySurface() const { return mSecondarySurface.get(); }
    Plat::Surface* GetDrawSurface() const { return mDrawSurface.get(); }
    Plat::Surface* GetOldCursorArea() const { return mOldCursorArea.get(); }
    bool IsCursorAreaImage(const DDImage* image) const
    {
        return image != nullptr && (image == mOldCursorAreaImage.get() || image == mNewCursorAreaImage.get());
    }
    std::size_t LiveImageCount();

    std::atomic<bool> mIs3D{false};     // draw through the 3D renderer
    std::function<void()> mOn3DTestFinished;   // called after a fresh run of the 3D test
    bool mRefreshUnreliable = false;    // the refresh rate had to be assumed

    int mWidth = 0;                     // draw buffer
    int mHeight = 0;
    DisplayAspect mAspect;
    int mDesktopWidth = 0;
    int mDesktopHeight = 0;
    DisplayAspect mDesktopAspect;
    bool mIsWidescreen = false;         // the draw buffer is shown in another aspect
    int mDisplayWidth = 0;
    int mDisplayHeight = 0;
    DisplayAspect mDisplayAspect;
    Rect mPresentationRect;
    int mColorDepth = 0;
    uint32_t mRefreshRate = 60;
    int mMillisecondsPerFrame = 16;
    int mScanLineFailCount = 0;
    std::vector<int> mRedAddTable;      // clamp tables for additive surface blends
    std::vector<int> mGreenAddTable;
    std::vector<int> mBlueAddTable;

    // Cursor fields.
    int mCursorWidth = 256;
    int mCursorHeight = 256;
    std::atomic<int> mCursorX{0};       // last position handed over (client coordinates)
    std::atomic<int> mCursorY{0};
    std::atomic<int> mCursorDrawnX{0};  // centre of the saved area
    std::atomic<int> mCursorDrawnY{0};
    bool mHasOldCursorArea = false;     // a cursor is shown and its background saved

private:
    struct Area {
        Rect rect;     // on the target
        int offX = 0;  // inside the saved area
        int offY = 0;
        // The same rectangle inside the saved area.
        Plat::DrawRect InSaved() const;
    };
    Rect CursorArea(int x, int y) const;
    Area ClippedArea(int x, int y, const Rect& clip) const;
    Point ClientOrigin() const;
    bool SaveArea(Plat::Surface* target, Plat::Surface* into, Area& area);
    // Draws the cursor image at (x, y), within clip when one is given.
    void DrawCursorOn(DDImage* image, int x, int y, const Rect* clip = nullptr);
    void NoteSurfaceWritten(Plat::Surface* surface);
    int32_t TearFreePresent(const Plat::DrawRect& src, const Plat::DrawRect& dest, const Plat::BltFx& fx);
    int CurrentScreenHeight() const;
    // The steps of Init, each returning RESULT_OK or the failure that ends it.
    int OpenDevice();
    void TakeRequestedSizes(Plat::WindowId window, bool windowed);
    int OpenFullScreen(Plat::WindowId window);
    // A 3D full screen in another aspect than the draw buffer takes the desktop's mode.
    void WidenToDesktop();
    int OpenWindowed(Plat::WindowId window);
    // The window shows the buffer in the corrected aspect given by the settings.
    void WidenWindow(Plat::WindowId window);
    int MakeDrawSurface(Plat::WindowId window, bool windowed);
    void ReadRefreshRate();
    int MakeCursorAreas();
    int ReadPixelFormat();

    ImageServices* mApp;
    Display3DHost* mHost3D;
    DisplayWindow* mHost;
    DisplaySettings mSettings;
    std::unique_ptr<D3DInterface> mD3DInterface;
    std::unique_ptr<D3DTester> mTester;
    LockSection mLock;
    std::atomic<bool> mRedrawInProgress{false};

    std::shared_ptr<Plat::DrawDevice> mDD;
    std::shared_ptr<Plat::Surface> mPrimarySurface;
    std::shared_ptr<Plat::Surface> mSecondarySurface;
    std::shared_ptr<Plat::Surface> mDrawSurface;
    bool mInitialized = false;
    Plat::WindowId mWindow = 0;
    bool mIsWindowed = true;
    std::unique_ptr<DDImage> mScreenImage;
    std::set<DDImage*> mDDImageSet;
    bool mVideoOnlyDraw = false;

    Image* mCursorImage = nullptr;
    std::shared_ptr<Plat::Surface> mOldCursorArea;
    std::shared_ptr<Plat::Surface> mNewCursorArea;
    std::unique_ptr<DDImage> mOldCursorAreaImage;
    std::unique_ptr<DDImage> mNewCursorAreaImage;

    std::string mErrorString;
};

}  // namespace Vorn
