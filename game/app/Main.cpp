// Entry of the game: makes the application, runs it and deletes it.
//
// The game's own screens, the widgets and the surface display come later.
// Until then the window shows the frame of a stand-in display: one colour,
// deep blue while the game has the focus and dimmed while it has not,
// presented through SDL. Closing the window (or Ctrl+C / SIGTERM, which SDL
// turns into a close request) ends the program the normal way, so the
// settings are written.
#include "app/VornAppBase.h"
#include "app/AppSdlFrame.h"
#include "platform/SdlHost.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Vorn;

class FrameDisplay : public AppDisplay {
public:
    FrameDisplay(Plat::SdlHost& host, int width, int height) : mHost(host)
    {
        mWidth = width;
        mHeight = height;
        mPixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    }

    int Init(Plat::WindowId window, bool) override
    {
        Release();
        SDL_Window* sdlWindow = mHost.GetSdlWindow(window);
        if (!sdlWindow) {
            mErrorText = "No window to show the game in.";
            return RESULT_FAIL;
        }
        // Without a renderer the game still runs; it just shows nothing.
        mPresenter = AppSdlFrame::Create(sdlWindow);
        const Plat::DisplayMode mode = mHost.GetDesktopMode();
        mRefreshRate = mode.refreshRate > 0 ? mode.refreshRate : 60;
        mMillisecondsPerFrame = 1000 / mRefreshRate;
        mWindowRect = {0, 0, mWidth, mHeight};
        return RESULT_OK;
    }

    bool Redraw(const Plat::Rect*) override
    {
        ScopedSectionLock hold(mLock);
        if (!mPresenter)
            return true;
        std::fill(mPixels.begin(), mPixels.end(), mColour);
        mPresenter->Show(mPixels.data(), mWidth, mHeight);
        return true;
    }

    // The presenter must go before its window does.
    void Release()
    {
        ScopedSectionLock hold(mLock);
        mPresenter.reset();
    }

    void SetColour(uint32_t colour) { mColour = colour; }

private:
    Plat::SdlHost& mHost;
    std::unique_ptr<AppSdlFrame> mPresenter;
    std::vector<uint32_t> mPixels;
    uint32_t mColour = 0xFF0B3D5C;
};

class TessmereApp : public VornAppBase {
public:
    explicit TessmereApp(Plat::SdlHost& host) : mSdlHost(host)
    {
        SetHost(&host);
        mDisplayName = "Tessmere";
        mCompanyName = "Orlavent";
        mProductName = "Tessmere";
        mProductVersion = "1.0";
        mRegKey = "Orlavent\\Tessmere";
        mTitle = u"Tessmere";
        mWidth = 1024;
        mHeight = 768;
        mColourDepth = 32;
    }

    ~TessmereApp() override { WaitForLoadingThread(); }

    void MakeWindow() override
    {
        if (auto* display = static_cast<FrameDisplay*>(mDisplay.get()))
            display->Release();
        VornAppBase::MakeWindow();
    }

    void GotFocus() override { Recolour(); }
    void LostFocus() override { Recolour(); }

protected:
    std::unique_ptr<AppDisplay> CreateDisplay() override
    {
        return std::make_unique<FrameDisplay>(mSdlHost, mWidth, mHeight);
    }

private:
    void Recolour()
    {
        if (auto* display = static_cast<FrameDisplay*>(mDisplay.get()))
            display->SetColour(HasFocus() ? 0xFF0B3D5C : 0xFF06202F);
        mForceDraw = true;
    }

    Plat::SdlHost& mSdlHost;
};

}  // namespace

int main()
{
    std::string error;
    std::unique_ptr<Plat::SdlHost> host = Plat::SdlHost::Create(&error);
    if (!host) {
        std::fprintf(stderr, "Tessmere: the window system could not be started: %s\n", error.c_str());
        return 1;
    }
    {
        TessmereApp app(*host);
        app.Init();
        app.Start();
    }
    return 0;
}
