// Entry of the game: makes the application, runs it and deletes it.
//
// Frames are painted by the widget manager into the DirectDraw display's
// screen image and shown in the SDL window through a presenter. Until the
// game's screens exist, a gallery dialog of the widget controls in the
// middle of the screen shows that pointer, keys and the clipboard arrive, and
// a bar below it shows a resource group loading on the loading thread.
// Closing the window (or Ctrl+C / SIGTERM, which SDL turns into a close
// request) ends the program the normal way, so the settings are written.
#include "app/ResourceManager.h"
#include "app/StringUtils.h"
#include "app/VornAppBase.h"
#include "crash/CrashReporter.h"
#include "display/DDAppDisplay.h"
#include "game/app/DemoWidget.h"
#include "game/app/LoadBarWidget.h"
#include "platform/AudioOutput.h"
#include "platform/CommandLine.h"
#include "platform/DrawDevice.h"
#include "platform/Files.h"
#include "platform/Presenter.h"
#include "platform/SdlHost.h"
#include "raster/TriangleRasterTable.h"
#include "resources/PakInterface.h"
#include "sound/DSoundManager.h"
#include "sound/MusicInterface.h"
#include "widgets/WidgetManager.h"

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

class TessmereApp : public VornAppBase {
public:
    explicit TessmereApp(Plat::SdlHost& host) : mSdlHost(host)
    {
        // The triangle fills stay empty until the game fills their table,
        // before anything is drawn.
        InitTriangleRasterTable();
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

        mDemo.MoveTo((mWidth - Tessmere::DemoWidget::kWidth) / 2, (mHeight - Tessmere::DemoWidget::kHeight) / 2);
        mWidgetManager->AttachChild(&mDemo);
        mWidgetManager->FocusWidget(&mDemo);
        mLoadBar.SetBounds((mWidth - 640) / 2, mHeight - 160, 640, 120);
        mWidgetManager->AttachChild(&mLoadBar);
    }

    ~TessmereApp() override { WaitForLoadingThread(); }

    // Until the game's screens choose their own: a chime and a looping track
    // (made at build time into "sounds/" beside the program).
    void PostInitHook() override
    {
        if (mSoundManager)
            PlaySample(mSoundManager->FindOrLoadSlot("sounds/sample_chime"));
        if (mMusicInterface && mMusicInterface->LoadTrack(0, "sounds/sample_music.ogg"))
            mMusicInterface->FadeTrackIn(0, 0, 0.004, false);
    }

    // Until the game's own groups load: its menu group once its data is
    // there, else the stand-in group made beside the program.
    void Start() override
    {
        if (!IsShutDown()) {
            mStartLoadingAtStart = false;
            const bool sampleData = FileExistsSynced("data/resourcemanifest/menu.xml");
            mGroup = sampleData ? "Menu" : "StandIn";
            if (!mResourceManager->ReadManifestFile(sampleData ? "data/resourcemanifest/menu.xml"
                                                               : "standin/resources.xml"))
                ShowResourceError(true);
            StartResourceGroupLoading(mGroup);
        }
        VornAppBase::Start();
    }

    void LoadingThreadProc() override { LoadResourceGroup(mGroup); }

    void LoadingThreadCompleted() override
    {
        if (!mShutdownRequested)
            DebugOutput(FormatString("Resource group %s: %d of %d loaded\r\n", mGroup.c_str(), mTasksDone.load(),
                                     mTasksTotal.load()));
    }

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
    std::string mGroup;
    // Declared last: they leave the widget tree before the manager goes.
    Tessmere::DemoWidget mDemo;
    Tessmere::LoadBarWidget mLoadBar{*this, "IMAGE_STANDIN_TITLE"};
};

}  // namespace

int main(int argc, char** argv)
{
    // The crash catcher of a crashed run starts a copy of the program to
    // show the report.
    if (argc == 3 && std::strcmp(argv[1], kCrashReportOption) == 0)
        return RunCrashReporter(argv[2]);
    InstallCrashHandler(Plat::UserDataFolder() + "Orlavent/Tessmere/");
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
    {
        TessmereApp app(*host);
        app.Init();
        app.Start();
    }
    RestoreCrashHandler();
    return 0;
}
