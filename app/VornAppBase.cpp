#include "app/VornAppBase.h"

#include "util/MersenneRandom.h"
#include "app/ResourceManager.h"
#include "util/StringUtils.h"
#include "display/DDAppDisplay.h"
#include "app/DemoPanel.h"
#include "display/DDImage.h"
#include "graphics/FontData.h"
#include "graphics/SysFont.h"
#include "resources/ImageLib.h"
#include "resources/PakInterface.h"
#include "util/DemoFile.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/SdlHost.h"
#include "widgets/WidgetManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Vorn {

namespace {

std::atomic<VornAppBase*> gVornApp{nullptr};
std::atomic<int> gFinalExitStatus{0};

constexpr const char* kMainPak = "main.pak";

uint32_t Now()
{
    return Plat::GetClock().TickCount();
}

// A paint pass into the display's screen image draws with its surface
// locked, so the present cannot read a half-painted surface; other images
// need no lock.
bool LockScreenSurface(Image* image)
{
    auto* dd = dynamic_cast<DDImage*>(image);
    return dd && dd->LockSurface();
}

void UnlockScreenSurface(Image* image)
{
    if (auto* dd = dynamic_cast<DDImage*>(image))
        dd->UnlockSurface();
}

}  // namespace

VornAppBase* GetVornApp()
{
    return gVornApp.load();
}

int VornAppBase::FinalExitStatus()
{
    return gFinalExitStatus.load();
}

VornAppBase::VornAppBase()
{
    gVornApp.store(this);
    ImageLib::LoadJpeg2000Codec();

    // The program's folder is the working folder unless "-changedir" says
    // otherwise; the version is built in.
    mProductVersion = GetProductVersion(RunningProgramPath());
    mWorkingFolder = StripTrailingSeparator(Plat::ProgramFolder());
    mConstructionTick = Now();

    const uint32_t now = Now();
    mLastPresentTime = now;
    mNextDrawTime = now;

    mStringTable = {
        {"DIALOG_BUTTON_OK", u"OK"},
        {"DIALOG_BUTTON_CANCEL", u"CANCEL"},
        {"UPDATE_CHECK_TITLE", u"Update Check"},
        {"UPDATE_CHECK_BODY", u"Checking if there are any updates available for this product ..."},
        {"UP_TO_DATE_TITLE", u"Up to Date"},
        {"UP_TO_DATE_BODY", u"There are no updates available for this product at this time."},
        {"NEW_VERSION_TITLE", u"New Version"},
        {"NEW_VERSION_BODY",
         u"There is an update available for this product.  Would you like to visit the web site to download it?"},
    };
    mDemoFileName = mDemoBaseName + ".dmo";

    SetImageServices(this);
    SetSoundServices(this);
    // Font layer images are display images loaded by the application.
    SetFontImageLoader([this](const std::string& path, ImageServices*) {
        return std::unique_ptr<MemoryImage>(LoadImageFile(path, true));
    });
    WidgetManager::SetSurfaceLockHooks(LockScreenSurface, UnlockScreenSurface);
    mWidgetManager = new WidgetManager(this);
    mResourceManager = new ResourceManager(this);
}

VornAppBase::~VornAppBase()
{
    VornAppBase::Shutdown();

    // Whether to keep 3D drawing, asked only when it was switched this run
    // or may not have worked; both questions have the same caption.
    const std::u16string caption = NarrowToWide(mDisplayName) + u" " +
                                   GetString("HARDWARE_ACCEL_CONFIRMATION", u"Hardware Acceleration Confirmation");
    bool asked = false;
    if (mSwitched3DThisRun && mDisplay) {
        bool stored = false;
        const bool existed = ReadRegistryBool("Is3D", stored);
        if (!existed && !mDisplay->m3DRecommended) {
            if (mDisplay->mIs3D) {
                asked = true;
                const std::u16string text = GetString(
                    "HARDWARE_ACCEL_SWITCHED_ON",
                    u"Hardware Acceleration was switched on during this session.\r\n"
                    u"If this resulted in slower performance, it should be switched off.\r\n"
                    u"Would you like to keep Hardware Acceleration switched on?");
                const int answer =
                    mHost ? MessageBoxWide(text, caption, Plat::MB_ICONQUESTION | Plat::MB_YESNO) : Plat::IDNO;
                mDisplay->mIs3D = answer == Plat::IDYES;
                if (answer == Plat::IDYES)
                    WriteRegistryBool("Is3D", true);
            }
        } else {
            WriteRegistryBool("Is3D", mDisplay->mIs3D);
        }
    }
    if (!asked && mDisplay && mDisplay->m3DMayNotHaveWorked && !mScreenSaverMode) {
        const std::u16string text = GetString(
            "HARDWARE_ACCEL_NOT_WORKING",
            u"Hardware Acceleration may not have been working correctly during this session.\r\n"
            u"If you noticed graphics problems, you may want to turn off Hardware Acceleration.\r\n"
            u"Would you like to keep Hardware Acceleration switched on?");
        if (mHost && MessageBoxWide(text, caption, Plat::MB_ICONQUESTION | Plat::MB_YESNO) == Plat::IDNO)
            WriteRegistryBool("Is3D", false);
    }

    // The loading thread may still use the resource manager, the images and
    // the sound manager: it must be finished before any of them goes.
    WaitForLoadingThread();

    mDemoPanel.reset();
    DeleteDialogs();
    // Whatever still waits for deletion goes while the widget manager exists.
    ProcessDeferredDeletes();

    if (mHost && mInvisWindow) {
        const Plat::WindowId w = mInvisWindow;
        mInvisWindow = 0;
        mHost->DestroyWindow(w);
    }
    DeleteSubsystems();
    // Display images: they go before the display.
    mOverlayImage.reset();
    mDemoTimeImage.reset();
    mOverlayFont.reset();
    FreeSharedImages();
    {
        // The cursor thread is gone (Shutdown waited for it).
        mDisplay.reset();
    }
    if (mHost && mMainWindow) {
        const Plat::WindowId w = mMainWindow;
        mMainWindow = 0;
        mHost->DestroyWindow(w);
    }
    if (mHost) {
        if (mHandCursor)
            mHost->DestroyCursor(mHandCursor);
        if (mDraggingCursor)
            mHost->DestroyCursor(mDraggingCursor);
        mHost->SetWindowProc(nullptr);
    }
    VornAppBase* self = this;
    gVornApp.compare_exchange_strong(self, nullptr);
    // The display and its images are gone; later images use the defaults.
    if (GetImageServices() == this) {
        SetImageServices(nullptr);
        SetFontImageLoader(nullptr);
    }
    if (GetSoundServices() == this)
        SetSoundServices(nullptr);
    if (mRecordingDemo)
        SaveDemoFile();
    gFinalExitStatus = mExitStatus.load();
    ImageLib::UnloadJpeg2000Codec();
    // Another instance may start from here on.
    mInstance.reset();
    mOwnedHost.reset();
}

// ----------------------------------------------------------- image services

namespace {

DDAppDisplay* AsDirectDraw(AppDisplay* display)
{
    return dynamic_cast<DDAppDisplay*>(display);
}

}  // namespace

void VornAppBase::RemoveImageTexture(MemoryImage* image)
{
    // Any image drawn on the 3D screen has textures, surface image or not.
    DDAppDisplay* dd = AsDirectDraw(mDisplay.get());
    if (dd && image)
        dd->Display().RemoveImageTexture(image);
}

bool VornAppBase::ReadTexturesIntoImage(MemoryImage* image, std::uint32_t* pixels)
{
    DDAppDisplay* dd = AsDirectDraw(mDisplay.get());
    return dd && dd->Display().ReadTexturesIntoImage(image, pixels);
}

NativeDisplay* VornAppBase::GetNativeDisplay()
{
    // The format is known once the display is set up.
    DDAppDisplay* dd = AsDirectDraw(mDisplay.get());
    if (dd && dd->Display().IsInitialized())
        return &dd->Display();
    return ImageServices::GetNativeDisplay();
}

LockSection& VornAppBase::GetDisplayLock()
{
    if (DDAppDisplay* dd = AsDirectDraw(mDisplay.get()))
        return dd->Display().GetLock();
    return ImageServices::GetDisplayLock();
}

[[noreturn]] void VornAppBase::RestoreAndExit(int code)
{
    RestoreDisplayMode();
    mExitStatus = code;
    std::fflush(nullptr);
    ExitHook(code);
    std::exit(code);
}

bool VornAppBase::ChangeDirHook(const std::string&)
{
    return false;
}

// --------------------------------------------------------------------- Init

void VornAppBase::Init()
{
    mMainThreadId = Plat::CurrentThreadId();
    if (mShutDown)
        return;

    if (!mHost) {
        std::string error;
        mOwnedHost = Plat::SdlHost::Create(&error);
        if (!mOwnedHost) {
            std::fprintf(stderr, "%s\n", ("The window system could not be started: " + error).c_str());
            RestoreAndExit(kErrorExitStatus);
        }
        mHost = mOwnedHost.get();
    }
    RegisterWindowProc();

    // Per-user data folder: <data home>/<company>/<product>/.
    AssignAppDataFolder(Plat::UserDataFolder() + mCompanyName + "/" + mProductName + "/");

    // A demo file name that is not absolute goes into the data folder.
    mDemoFileName = InAppDataFolder(mDemoFileName);

    // The command line comes before the settings: a recorded run records
    // what the settings answered, and a played one takes those answers and
    // leaves the player's own settings file as it was.
    if (!mCommandLineRead)
        ReadCommandLine();

    ChangeToWorkingFolder();

    // One instance at a time: a later one hands over to the first and exits.
    AcquireSingleInstance();

    // The data may come packed; without "main.pak" the loose files serve,
    // but an archive that is there and cannot be used is damaged data.
    if (PakInterface* pak = FindSharedPak()) {
        std::string why;
        const bool added = pak->AddPakFile(kMainPak, &why);
        // A link that leads nowhere or round in a loop is there too.
        if (!added && Plat::AnyEntryExists(kMainPak)) {
            ShowErrorBoxNarrow(std::string("The data archive ") + kMainPak + " cannot be used: " + why + ".");
            RestoreAndExit(kErrorExitStatus);
        }
        mMainPakMissing = !added;
    }

    mRandomSeed = Now();
    SeedRandom(mRandomSeed);

    std::string demoError;
    if (mPlayingDemo && !LoadDemoFile(demoError)) {
        mPlayingDemo = false;
        ShowErrorBoxNarrow(demoError);
        RestoreAndExit(kErrorExitStatus);
    }
    // A recording that could not be saved at the end would be lost unseen.
    if (mRecordingDemo && !CheckDemoFileWritable(mDemoFileName, demoError)) {
        mRecordingDemo = false;
        ShowErrorBoxNarrow("The demo cannot be recorded: " + demoError + ".");
        RestoreAndExit(kErrorExitStatus);
    }
    PreRegistryLoadHook();
    LoadSettings();
    std::srand(Now());

    mInvisWindow = mHost->CreateInvisibleWindow(mTitle);
    for (CursorKind kind : {CursorKind::Hand, CursorKind::Dragging}) {
        const Plat::CursorImage& image = Plat::BuiltInCursorImage(kind);
        const Plat::CursorHandle handle =
            mHost->CreateColorCursor(image.argb.data(), image.width, image.height, image.hotX, image.hotY);
        (kind == CursorKind::Hand ? mHandCursor : mDraggingCursor) = handle;
    }

    PreWindowHook();
    WidgetsSetPointerMapping(0, 0, mWidth, mHeight);

    // A window that cannot fit the desktop's full-screen client area is
    // shown full screen, and windowed mode is refused from then on.
    const Plat::Rect work = mHost->GetWorkArea();
    const Plat::Insets frame = mHost->GetFrameInsets();
    const int fullWidth = work.Width() - frame.left - frame.right;
    const int fullHeight = work.Height() - frame.top - frame.bottom;
    if (mWidth >= fullWidth || mHeight >= fullHeight) {
        mWantWindowed = false;
        mForceFullScreen = true;
    }

    MakeWindow();
    if (mPlayingDemo)
        ReadDemoScreenMode();

    CreateSoundSubsystems();
    if (mScreenSaverMode)
        SetCursorKind(CursorKind::None);

    PostInitHook();
    mInitialised = true;
}

// -------------------------------------------------------------------- Start

void VornAppBase::Start()
{
    if (mShutDown)
        return;

    StartCursorThread();
    if (mStartLoadingAtStart)
        StartLoadingThread();

    if (mHost && mMainWindow) {
        mHost->ShowWindow(mMainWindow, mIsWindowed ? Plat::SW_SHOWNORMAL : Plat::SW_SHOW);
        mHost->SetFocus(mMainWindow);
        mWindowShown = true;
    }

    const uint32_t t0 = Now();
    mInMainLoop = true;
    mLastTime = t0;
    mOwedTime = 0;

    MainLoop();

    ProcessDeferredDeletes();
    mInMainLoop = false;
    WaitForLoadingThread();

    const uint32_t elapsed = Now() - t0;
    DebugOutput(FormatString("Seconds       = %g\r\n", elapsed / 1000.0));
    DebugOutput(FormatString("Sleep Count   = %d\r\n", mSleepCount));
    DebugOutput(FormatString("Update Count  = %d\r\n", mUpdateCount.load()));
    DebugOutput(FormatString("Draw Count    = %d\r\n", mDrawCount.load()));
    DebugOutput(FormatString("Draw Time     = %d\r\n", mDrawTime));
    DebugOutput(FormatString("Screen Blt    = %d\r\n", mScreenBltTime));
    if (mDrawTime + mScreenBltTime > 0)
        DebugOutput(FormatString("Avg FPS       = %d\r\n",
                                 mDrawCount.load() * 1000 / (mDrawTime + mScreenBltTime)));

    PostMainLoopHook();
    SaveSettings();
}

// ----------------------------------------------------------------- Shutdown

void VornAppBase::Shutdown()
{
    if (mMainThreadId != 0 && Plat::CurrentThreadId() != mMainThreadId) {
        mShutdownRequested = true;
        return;
    }
    bool expected = false;
    if (!mShutDown.compare_exchange_strong(expected, true))
        return;
    mLoopInterrupt = true;
    mShutdownRequested = false;

    PreShutdownHook();

    // The cursor thread leaves within one of its cycles after seeing the flag.
    if (mCursorThread.Joinable())
        mCursorThread.Join();

    MusicStopAll();
    if (!mIsWindowed && mDisplay && mDisplay->HasDrawDevice())
        mDisplay->RestoreDisplayMode();
    if (mHost && mMainWindow)
        mHost->ShowWindow(mMainWindow, Plat::SW_HIDE);
    RestoreDisplayMode();
    if (mSettingsLoaded)
        SaveSettings();
}

// ------------------------------------------------------- texts and volumes

std::u16string VornAppBase::GetString(std::string_view id, std::u16string_view fallback) const
{
    const auto it = mStringTable.find(id);
    return it != mStringTable.end() ? it->second : std::u16string(fallback);
}

void VornAppBase::SetString(std::string_view id, std::u16string_view text)
{
    mStringTable[std::string(id)] = std::u16string(text);
}

void VornAppBase::SetMusicVolume(double volume)
{
    mMusicVolume = volume < 0 ? 0 : (volume > 1 ? 1 : volume);
    MusicSetLevel(mMuteCount > 0 ? 0 : mMusicVolume);
}

void VornAppBase::SetSfxVolume(double volume)
{
    mSfxVolume = volume < 0 ? 0 : (volume > 1 ? 1 : volume);
    SoundSetEffectsLevel(mMuteCount > 0 ? 0 : mSfxVolume);
}

// The stored volumes never change with muting, so the last unmute restores
// them.
void VornAppBase::Mute(bool autoMute)
{
    ++mMuteCount;
    if (autoMute)
        ++mAutoMuteCount;
    SetSfxVolume(mSfxVolume);
    MusicSetLevel(0);
}

void VornAppBase::Unmute(bool autoMute)
{
    if (mMuteCount > 0) {
        --mMuteCount;
        if (autoMute && mAutoMuteCount > 0)
            --mAutoMuteCount;
        // The automatic mutes are a part of all mutes: an unmute of the
        // player's that finds only automatic ones left takes one of them,
        // so the saved "Muted" never counts an automatic mute.
        mAutoMuteCount = std::min(mAutoMuteCount, mMuteCount);
    }
    SetMusicVolume(mMusicVolume);
    SetSfxVolume(mSfxVolume);
}

// -------------------------------------------------------------------- debug

void VornAppBase::DebugOutput(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::lock_guard<std::mutex> hold(mDebugLock);
    mDebugLog.emplace_back(text);
    if (mDebugLog.size() > 200)
        mDebugLog.pop_front();
}

std::vector<std::string> VornAppBase::DebugLog() const
{
    std::lock_guard<std::mutex> hold(mDebugLock);
    return {mDebugLog.begin(), mDebugLog.end()};
}

}  // namespace Vorn
