// Entry of the game: makes the one game application, runs it and deletes it.
//
// Frames are painted by the widget manager into the DirectDraw display's
// screen image and shown in the SDL window through a presenter; that wiring
// to the real window system is the only thing the program adds to the game
// application. Closing the window (or Ctrl+C / SIGTERM, which SDL turns into
// a close request) ends the program the normal way, so the settings are
// written.
#include "crash/CrashReporter.h"
#include "display/DDAppDisplay.h"
#include "game/app/GameApp.h"
#include "game/app/GameTexts.h"
#include "platform/AudioOutput.h"
#include "platform/CommandLine.h"
#include "platform/DrawDevice.h"
#include "platform/Files.h"
#include "platform/Presenter.h"
#include "platform/SdlHost.h"
#include "resources/PakInterface.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace Vorn;

// The DirectDraw display, showing its primary surface in the SDL window of
// the main window it was last set up for.
class GameDisplay : public DDAppDisplay {
public:
    GameDisplay(ImageServices* services, Plat::SdlHost& host, const DisplaySettings& settings)
        : DDAppDisplay(services, host, settings), mSdlHost(host)
    {
    }

    // The presenter must go before the window it shows in.
    ~GameDisplay() override { DropPresenter(); }

    int Init(Plat::WindowId window, bool windowed) override
    {
        DropPresenter();
        // Without a renderer the game still runs; it just shows nothing.
        if (SDL_Window* sdlWindow = mSdlHost.GetSdlWindow(window)) {
            auto presenter = std::make_shared<Plat::SdlPresenter>(sdlWindow);
            if (presenter->IsReady()) {
                mPresenter = presenter;
                Plat::GetDrawDriver()->SetPresenter(presenter);
            }
        }
        return DDAppDisplay::Init(window, windowed);
    }

    // Shows a frame that the cursor thread presented.
    void Flush()
    {
        if (mPresenter)
            mPresenter->Flush();
    }

    void DropPresenter()
    {
        // Under the display lock no present (the cursor thread's included)
        // is still using the presenter when it goes.
        ScopedSectionLock hold(Display().GetLock());
        Plat::GetDrawDriver()->SetPresenter(nullptr);
        mPresenter.reset();
    }

private:
    Plat::SdlHost& mSdlHost;
    std::shared_ptr<Plat::SdlPresenter> mPresenter;
};

class ProgramApp : public GameApp {
public:
    explicit ProgramApp(Plat::SdlHost& host) : mSdlHost(host)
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

    static constexpr const char* kBuiltDataFolder = "data-out";

    void MakeWindow() override
    {
        // The old window goes inside the base's MakeWindow.
        if (GameDisplay* display = Display())
            display->DropPresenter();
        VornAppBase::MakeWindow();
    }

    bool UpdateAppStep(bool* updated = nullptr) override
    {
        const bool running = VornAppBase::UpdateAppStep(updated);
        if (GameDisplay* display = Display())
            display->Flush();
        return running;
    }

protected:
    std::unique_ptr<AppDisplay> CreateDisplay() override
    {
        // The drawing driver stands for the real screen: the desktop's modes.
        Plat::SetDrawDriver(
            std::make_shared<Plat::DrawDriver>(Plat::DrawDriver::DefaultSetup(mSdlHost.GetDesktopMode())));
        DisplaySettings s;
        s.width = mWidth;
        s.height = mHeight;
        s.colorDepth = mColourDepth;
        s.allowPageFlip = !mTabletPC;
        s.popupShowing = mPopupShowing;
        s.waitForVSync = mWaitForVSync;
        s.softVSync = mSoftFrameLimit;
        s.test3D = true;
        s.auto3D = false;
        s.minVidMemoryMB = mMinVidMem;
        s.recVidMemoryMB = mRecommendedVidMem;
        return std::make_unique<GameDisplay>(this, mSdlHost, s);
    }

private:
    GameDisplay* Display() { return static_cast<GameDisplay*>(mDisplay.get()); }

    Plat::SdlHost& mSdlHost;
};

}  // namespace

int main(int argc, char** argv)
{
    // The crash catcher of a crashed run starts a copy of the program to
    // show the report.
    if (argc == 3 && std::strcmp(argv[1], kCrashReportOption) == 0)
        return RunCrashReporter(argv[2]);
    InstallCrashHandler(Plat::UserDataFolder() + GameApp::kCompanyName + "/" + GameApp::kProductName + "/");
    Plat::SetCommandLine(argc, argv);
    // Sound goes to the sound card (SDL_AUDIODRIVER=dummy plays to nothing).
    Plat::SetDefaultAudioOutputName("sdl");
    std::string error;
    std::unique_ptr<Plat::SdlHost> host = Plat::SdlHost::Create(&error);
    if (!host) {
        std::fprintf(stderr, "Tessmere: the window system could not be started: %s\n", error.c_str());
        return 1;
    }
    // The process's one archive file system; the application adds "main.pak"
    // to it during Init, and it outlives the application.
    PakInterface archives;
    int status = 0;
    {
        ProgramApp app(*host);
        app.Init();
        app.Start();
        status = app.ExitStatus();
    }
    RestoreCrashHandler();
    return status;
}
