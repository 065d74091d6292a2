#include "game/app/GameAppProgram.h"
#include "game/services/GameTexts.h"
#include "platform/Files.h"

#include "platform/Clock.h"
#include "platform/DrawDevice.h"

namespace Vorn {

namespace {

// The game's update period: the cursor's own window updates come no faster.
constexpr uint32_t kUpdatePeriodMs = 10;

}  // namespace

GameDisplay::GameDisplay(ImageServices* services, Plat::SdlHost& host, const DisplaySettings& settings)
    : DDAppDisplay(services, host, settings), mSdlHost(host)
{
}

GameDisplay::~GameDisplay()
{
    DropPresenter();
}

int GameDisplay::Init(Plat::WindowId window, bool windowed)
{
    DropPresenter();
    mWindowId = window;
    // Without a way to show frames the game still runs; it just shows nothing.
    if (SDL_Window* sdlWindow = mSdlHost.GetSdlWindow(window)) {
        auto presenter = std::make_shared<Plat::SdlPresenter>(sdlWindow);
        if (presenter->IsReady()) {
            mPresenter = presenter;
            Plat::GetDrawDriver()->SetPresenter(presenter);
        }
    }
    return DDAppDisplay::Init(window, windowed);
}

void GameDisplay::Flush(bool frameDrawn)
{
    if (!mPresenter)
        return;
    const uint32_t now = Plat::GetClock().TickCount();
    if (mSdlHost.ExposeCount() != mExposeSeen) {
        mExposeSeen = mSdlHost.ExposeCount();
        mPresenter->Repaint();
    } else if (frameDrawn || now - mLastFlushTick >= kUpdatePeriodMs) {
        mPresenter->Flush();
    } else {
        return;
    }
    mLastFlushTick = now;
    const Plat::DrawRect d = mPresenter->LastDestination();
    mSdlHost.SetPictureArea(mWindowId, Plat::Rect{d.left, d.top, d.right, d.bottom}, mPresenter->FrameWidth(),
                            mPresenter->FrameHeight());
}

void GameDisplay::DropPresenter()
{
    // Under the display lock no present (the cursor thread's included) is
    // still using the presenter when it goes.
    ScopedSectionLock hold(Display().GetLock());
    Plat::GetDrawDriver()->SetPresenter(nullptr);
    mPresenter.reset();
}

ProgramApp::ProgramApp(Plat::SdlHost& host) : mSdlHost(host)
{
    SetHost(&host);
    // A build folder holds the program beside the data set it built
    // (data-out): started from there, the program runs in that data.
    // Every data set has the texts, which the game cannot start without.
    const std::string built = mWorkingFolder + "/" + kBuiltDataFolder;
    const std::string texts = std::string("/") + GameTexts::DefaultPath;
    if (!Plat::FileExists(mWorkingFolder + texts) && Plat::FileExists(built + texts))
        mWorkingFolder = built;
}

void ProgramApp::MakeWindow()
{
    // The old window goes inside the base's MakeWindow.
    if (GameDisplay* display = Display())
        display->DropPresenter();
    VornAppBase::MakeWindow();
}

bool ProgramApp::UpdateAppStep(bool* updated)
{
    const int draws = mRedrawCount;
    const bool running = VornAppBase::UpdateAppStep(updated);
    if (GameDisplay* display = Display())
        display->Flush(mRedrawCount != draws);
    return running;
}

std::unique_ptr<AppDisplay> ProgramApp::CreateDisplay()
{
    // The drawing driver stands for the real screen: the desktop's modes.
    Plat::SetDrawDriver(std::make_shared<Plat::DrawDriver>(Plat::DrawDriver::DefaultSetup(mSdlHost.GetDesktopMode())));
    return std::make_unique<GameDisplay>(this, mSdlHost, ProgramDisplaySettings());
}

DisplaySettings GameApp::ProgramDisplaySettings() const
{
    DisplaySettings s;
    s.width = mWidth;
    s.height = mHeight;
    s.colorDepth = mColourDepth;
    s.allowPageFlip = !mTabletPC;
    s.waitForVSync = mWaitForVSync;
    s.softVSync = mSoftFrameLimit;
    s.test3D = true;
    s.auto3D = false;
    s.minVidMemoryMB = mMinVidMem;
    s.recVidMemoryMB = mRecommendedVidMem;
    return s;
}

}  // namespace Vorn
