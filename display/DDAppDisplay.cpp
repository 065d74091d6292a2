/*
 * Adapts a DDInterface to the application's display calls. The constructor makes a host window and
 * the interface, then connects the draw driver; the destructor destroys the interface before
 * disconnecting it. Init and Redraw first push the 3D mode into the interface. Afterwards
 * CopyState copies the interface's mode, sizes, window rectangle, error text and drawn cursor
 * position into this object's own fields.
 */
#include "display/DDAppDisplay.h"

#include "util/StringUtils.h"
#include "display/D3DTester.h"
#include "graphics/MemoryImage.h"

namespace Vorn {

DDAppDisplay::DDAppDisplay(ImageServices* app, Plat::Host& host, const DisplaySettings& settings)
    : mWindow(MakeHostDisplayWindow(host)), mDisplay(std::make_unique<DDInterface>(app, mWindow.get(), settings))
{
    ConnectDrawDriver(mWindow.get());
}

DDAppDisplay::~DDAppDisplay()
{
    // The interface is destroyed while the draw driver is still connected.
    mDisplay.reset();
    ConnectDrawDriver(nullptr);
}

void DDAppDisplay::CopyState()
{
    mIs3D = mDisplay->mIs3D.load();
    m3DRecommended = mDisplay->Is3DRecommended();
    m3DSupported = mDisplay->Is3DSupported();
    mWidth = mDisplay->mWidth;
    mHeight = mDisplay->mHeight;
    mRefreshRate = static_cast<int>(mDisplay->mRefreshRate);
    mMillisecondsPerFrame = mDisplay->mMillisecondsPerFrame;
    const Rect& p = mDisplay->mPresentationRect;
    // Position and size become left, top, right and bottom: (10, 20, 640, 480) gives right 650 and
    // bottom 500.
    mWindowRect = Plat::Rect{p.x, p.y, p.x + p.width, p.y + p.height};
    mErrorText = mDisplay->GetErrorText();
    mCursorX = mDisplay->mCursorDrawnX.load();
    mCursorY = mDisplay->mCursorDrawnY.load();
}

int DDAppDisplay::Init(Plat::WindowId window, bool windowed)
{
    mDisplay->mIs3D = mIs3D.load();
    // The test runs in the first Init only.
    const bool tested = mDisplay->GetTester() != nullptr;
    const int result = mDisplay->Init(window, windowed);
    CopyState();
    // True only when the tester first appeared during this call and reports IsFresh.
    m3DTestFresh = !tested && mDisplay->GetTester() != nullptr && mDisplay->GetTester()->IsFresh();
    // Which way the frames go, beside the sizes the set-up reports.
    if (result == RESULT_OK)
        OutputDebugFormat(mIs3D ? u"Drawing in 3D\n" : u"Drawing in 2D\n");
    return result;
}

bool DDAppDisplay::Redraw(const Plat::Rect* dirty)
{
    // A position the cursor thread only stored is drawn by this present.
    if (mPendingCursorX.load() >= 0) {
        // A negative pending x counts as no stored position.
        mDisplay->mCursorX = mPendingCursorX.load();
        mDisplay->mCursorY = mPendingCursorY.load();
    }
    mDisplay->mIs3D = mIs3D.load();
    bool shown;
    if (dirty != nullptr) {
        // The dirty rectangle's corners become a position and a size for the interface.
        const Rect r(dirty->left, dirty->top, dirty->Width(), dirty->Height());
        shown = mDisplay->Redraw(&r);
    } else {
        shown = mDisplay->Redraw(nullptr);
    }
    CopyState();
    return shown;
}

MemoryImage* DDAppDisplay::GetScreenImage()
{
    return mDisplay->GetScreenMemoryImage();
}

bool DDAppDisplay::SetCursorImage(MemoryImage* image)
{
    AppDisplay::SetCursorImage(image);
    return mDisplay->SetCursorImage(image);
}

void DDAppDisplay::SetCursorPos(int x, int y)
{
    mPendingCursorX = x;
    mPendingCursorY = y;
    mDisplay->SetCursorPos(x, y);
    mCursorX = mDisplay->mCursorDrawnX.load();
    mCursorY = mDisplay->mCursorDrawnY.load();
}

void DDAppDisplay::RestoreDisplayMode()
{
    mDisplay->RestoreDisplayMode();
}

bool DDAppDisplay::HasDrawDevice() const
{
    return mDisplay->GetDevice() != nullptr;
}

}  // namespace Vorn
