#pragma once
// The application object: one per process, made by the program's entry as
// the game's application. It owns the windows, the display, the settings and
// the subsystems, and runs the program in four calls: construction, Init,
// Start (the main loop until shutdown) and deletion.
//
// VornAppBase.cpp: construction, Init, Start, Shutdown, destruction.
// AppMainLoop.cpp: the fixed-step loop, the loading and cursor threads.
// AppWindow.cpp:   the window procedure, the message queue, cursors.
// AppScreenModes.cpp: screen modes, display set-up and recovery, popups.
// AppSettings.cpp: the settings store.
// AppCommandLine.cpp: the command line, numbered demos, single instance.
// AppScreenSaver.cpp: screen-saver mode and the idle pause.
// AppBoxes.cpp:    message and error boxes.
// AppDemo.cpp:     demo recording and playback, synchronised answers.
// AppServices.cpp: sound calls, live and shared images, clipboard, files.
// AppResources.cpp: resource errors and loading a resource group.
// AppSubsystemSeams.cpp: the hand-overs to subsystems built elsewhere
//                  (widget manager, sound, music).
// AppDialogs.cpp:  the dialogs kept by id and their standard buttons.
// AppLinks.cpp:    opening web links and the watch on their outcome, the
//                  product version.
// AppDebugTools.cpp: developer keys, overlays, screenshots, the image dump.
// AppDemoPanels.cpp: the playback's marker list and jump-to-time panels.
#include "util/AppDisplay.h"
#include "util/AspectFraction.h"
#include "util/Buffer.h"
#include "util/DemoFile.h"
#include "app/SharedImageHandle.h"
#include "display/Display3DHost.h"
#include "graphics/ImageServices.h"
#include "sound/SoundServices.h"
#include "platform/Host.h"
#include "platform/Instance.h"
#include "platform/Settings.h"
#include "platform/Thread.h"
#include "resources/ImageLib.h"
#include "widgets/ButtonListener.h"
#include "widgets/DialogListener.h"
#include "widgets/WidgetAppServices.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Vorn {

class DDImage;
class DemoPanel;
class Dialog;
class Image;
class MemoryImage;
class WidgetManager;
class ResourceManager;
class DSoundManager;
class SysFont;
class MusicInterface;
namespace Plat {
class MixerBuffer;
}

// The application's texts that may be replaced: narrow id -> wide text.
using StringTable = std::map<std::string, std::u16string, std::less<>>;

// Where the display's drawing area lies relative to the design size.
struct DisplayOffset {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The application serves the software images (ImageServices): while it
// exists, images learn the display's pixel format, lock and 3D state from it.
//
// It is also the button listener of its own dialogs' standard buttons
// (AppDialogs.cpp) and the dialog listener of every dialog that names none.
class VornAppBase : public ButtonListener,
                    public DialogListener,
                    public ImageServices,
                    public WidgetAppServices,
                    public SoundServices,
                    public Display3DHost {
public:
    // A shared image lost its last handle (called from any thread).
    void NoteSharedImagesChanged() { mSharedImagesChanged = true; }

    VornAppBase();
    virtual ~VornAppBase();
    VornAppBase(const VornAppBase&) = delete;
    VornAppBase& operator=(const VornAppBase&) = delete;

    // The window host to run on; call before Init. Without one, Init opens
    // an SDL host of its own.
    void SetHost(Plat::Host* host) { mHost = host; }
    Plat::Host* GetHost() const { return mHost; }

    // ---------------------------------------------------------- life cycle
    virtual void Init();
    virtual void Start();
    // Any thread, any number of times; from another thread it only asks the
    // main thread to shut down at its next pass.
    virtual void Shutdown();
    // Undoes a display-mode change and ends the process.
    [[noreturn]] void RestoreAndExit(int code);
    // The status a run ended by an error exits with.
    static constexpr int kErrorExitStatus = 1;
    // The status the program's entry returns: 0, or kErrorExitStatus once an
    // error has ended the run (a failed group load shuts down the normal way).
    int ExitStatus() const { return mExitStatus; }
    // The status of the last application object as its destruction left it:
    // a recorded demo that could not be saved there is an error too.
    static int FinalExitStatus();

    // --------------------------------------------------------------- hooks
    virtual void PreRegistryLoadHook() {}
    virtual void PreWindowHook() {}
    virtual void PostInitHook() {}
    virtual void PreShutdownHook() {}
    virtual void PostMainLoopHook() {}
    virtual void PreDisplayInitHook() {}
    virtual void PostDisplayInitHook() {}
    // True when the hook changed the working folder itself.
    virtual bool ChangeDirHook(const std::string& folder);
    virtual void LoadingThreadProc() {}
    virtual void LoadingThreadCompleted() {}
    virtual void GotFocus() {}
    virtual void LostFocus() {}
    virtual void ModalOpened() {}
    virtual void ModalClosed() {}
    void On3DTestFinished() override {}
    // Name/value pairs a crash report upload sends before its own fields.
    virtual void AddCrashReportFields(std::map<std::string, std::string>& fields) { (void)fields; }
    virtual std::string GetCrashAttachment() { return std::string(); }
    virtual bool ReservedCheck(int, int) { return false; }
    // Command line (read by Init unless already read).
    virtual void ReadCommandLine();
    // name=value pairs separated by blanks; double quotes group blanks.
    virtual void ParseCommandLine(const std::string& text);
    // An unknown name, or a value an option cannot take, shows an error box
    // and ends the program with the error status.
    virtual void HandleCommandLineParam(const std::string& name, const std::string& value);
    [[noreturn]] void RefuseOption(const std::string& text);
    // Init: into the working folder; one that cannot be entered is named in
    // an error box and ends the program with the error status.
    void ChangeToWorkingFolder();
    // The highest number of the numbered demo files base + number + ".dmo"
    // (base may start with a folder), 0 when there is none. With
    // deleteOldest, the lowest-numbered file goes once count or more exist.
    int NumberedDemoScan(const std::string& base, int count, bool deleteOldest);
    // Called by RestoreAndExit just before the process ends; a test
    // application throws from it to stay alive.
    virtual void ExitHook(int) {}
    // Single instance: Init takes the instance lock after the change of
    // working folder; a later instance notifies the first and exits.
    void AcquireSingleInstance();
    virtual void NotifyRunningInstance();
    virtual void OnInstanceNotify(Plat::WPARAM wParam, Plat::LPARAM lParam);
    // Hands the notifications of later instances to the main window.
    void PollInstanceNotices();
    // Screen-saver mode: sees every window message first; true when it
    // consumed the message (its answer in result).
    bool ScreenSaverFilter(Plat::LPARAM lParam, Plat::LRESULT& result, Plat::WindowId window, uint32_t message,
                           Plat::WPARAM wParam);
    // A line in "ScrError.txt" in the working folder.
    virtual void LogScreenSaverError(const std::string& text);
    // Pauses a windowed program that has seen no input for almost the
    // system screen saver's timeout, so the saver can start.
    void ScreenSaverIdleCheck(uint32_t now);
    bool IsIdlePaused() const { return mIdlePause.load(); }

    // ------------------------------------------------------- main loop
    virtual void MainLoop();
    bool UpdateApp() override;
    virtual bool UpdateAppStep(bool* updated = nullptr);
    virtual bool Process(bool allowSleep = true);
    virtual bool TryUpdateFrames();
    virtual void UpdateFrames();
    virtual void UpdateFramesFraction(float fraction);
    virtual bool DrawDirtyStuff();
    virtual bool Redraw(const Plat::Rect* dirty);
    virtual double GetLoadingProgress();
    void ResetFrameTimer();
    void StartLoadingThread();
    void StartCursorThread();
    void WaitForLoadingThread();
    // Deletions that must wait until no update step that could still use the
    // object is running: queued with the current step depth, run by
    // ProcessDeferredDeletes once that depth is reached again.
    template <class T>
    void DeferDelete(T* object) { QueueDeferredDelete([object] { delete object; }); }
    void QueueDeferredDelete(std::function<void()> destroy);
    void ProcessDeferredDeletes();

    // -------------------------------------------------- window and input
    virtual void MakeWindow();
    virtual void EnforceCursor();
    virtual bool CanRestore() { return !mDisabled; }
    virtual bool SwallowsSysChar(char16_t c);
    // The developer keys (AppDebugTools.cpp); true when the key is used up.
    virtual bool DebugKeyDown(int key);
    // Alt+R's reading of the tweakable values; true when a source changed.
    virtual bool ReloadTweaks();
    virtual bool ImmediateKeyDown(int, bool, bool) { return false; }
    virtual bool AllowClose() { return true; }
    // Screen modes (AppScreenModes.cpp). Every mode change remakes the main
    // window and sets the display up for it; force remakes it even when the
    // mode stays.
    virtual void SwitchScreenMode(bool windowed, bool threeD, bool force);
    // Switches between windowed and full screen (Alt+Enter, maximising).
    virtual void SetWindowed(bool windowed);
    // Remakes the window in the wanted mode.
    virtual void ReapplyScreenMode();
    // Switches 3D drawing; reinitialise sets the display up again at once.
    void SetThreeD(bool on, bool reinitialise);
    virtual void SetVideoOnlyDraw(bool on);
    // Around system message boxes: in full screen the system's surface is
    // made visible while the box shows.
    virtual void BeginPopup();
    virtual void EndPopup();
    // Re-initialises every registered image after the display changed.
    virtual void ReInitImages();
    Plat::LRESULT AppWindowProc(const Plat::Message& message);
    bool FlushQueuedMessages();
    void UpdateActiveState();
    void ClearKeyStates();
    void SetCursorKind(CursorKind kind) override;
    void SetCustomCursors(bool on);
    void SetCursorImage(CursorKind kind, MemoryImage* image);
    const std::deque<Plat::Message>& QueuedMessages() const { return mQueuedMessages; }

    // ------------------------------------------------------------ settings
    bool WriteRegistryValue(std::string_view name, uint32_t type, const void* data, size_t size);
    // size: the buffer's size in, the value's size out. False when the value
    // is not there or does not fit the buffer.
    bool ReadRegistryValue(std::string_view name, uint32_t& type, uint8_t* data, size_t& size);
    bool WriteRegistryString(std::string_view name, std::string_view text);
    bool WriteRegistryInt(std::string_view name, int value);
    bool WriteRegistryBool(std::string_view name, bool flag);
    bool ReadRegistryInt(std::string_view name, int& value);
    bool ReadRegistryBool(std::string_view name, bool& flag);
    void EraseRegistryValue(std::u16string_view name);
    // The settings store itself, never through the demo stream: for values
    // that only the person at the keyboard decides ("DemoJumpTime",
    // "DeveloperKeys"). A write goes only into a key that exists.
    bool ReadSettingDirect(std::string_view name, uint32_t& type, std::vector<uint8_t>& data);
    bool WriteSettingDirect(std::string_view name, uint32_t type, const void* data, size_t size);
    virtual void SaveSettings();
    virtual void LoadSettings();
    // The settings file to use instead of the per-user default.
    void SetSettingsPath(std::string path);
    // "SOFTWARE\" + key [+ "\" + sub-key], and the value name proper.
    static void SplitRegistryName(std::string_view registryKey, std::string_view name,
                                  std::string& keyPath, std::string& valueName);

    // ------------------------------------------------------------ boxes
    // On the main window between BeginPopup and EndPopup; in screen-saver
    // mode a line in "ScrError.txt" instead, answered IDOK.
    int MessageBoxWide(std::u16string_view text, std::u16string_view caption, uint32_t type);
    int MessageBoxNarrow(std::string_view text, std::string_view caption, uint32_t type);
    // Error boxes captioned with the "FATAL_ERROR" text; none once shut down.
    // Every error box's text is also written to standard error and the log,
    // so a run without a screen (or with nobody at it) still says why.
    void ShowErrorBoxWide(std::u16string_view text);
    void ShowErrorBoxNarrow(std::string_view text);
    void EchoErrorText(std::string_view text);

    // ------------------------------------------------ texts, sound volume
    std::u16string GetString(std::string_view id, std::u16string_view fallback) const override;
    void SetString(std::string_view id, std::u16string_view text);
    virtual double GetMusicVolume() { return mMusicVolume; }
    virtual double GetSfxVolume() { return mSfxVolume; }
    virtual void SetMusicVolume(double volume);
    virtual void SetSfxVolume(double volume);
    virtual bool IsMuted() { return mMuteCount > 0; }
    // autoMute: muting for focus loss, minimising or playback jumps, counted
    // apart from the user's mute (which alone is saved).
    virtual void Mute(bool autoMute = false);
    virtual void Unmute(bool autoMute = false);
    // Playback's sound key: music and sound effects each go to 0, or back to
    // the level they had before.
    void ToggleDemoSound();
    // The playback panels (keys L and J; AppDemoPanels.cpp): one at a time,
    // only while playing.
    void ShowMarkerList();
    void ShowJumpDialog();
    DemoPanel* GetDemoPanel() const { return mDemoPanel.get(); }

    // ------------------------------------------------------------ demo stream
    // Starts an event at the current update count (fillers bridge gaps of
    // more than 15 updates); the writer then adds class, kind and payload.
    void RecordFrameDelta();
    // Reads the next header when none is pending; true when the pending
    // event is due at the current update count. A reader that consumes the
    // event sets mDemoHeaderPending again. An event cut off by the end of the
    // stream ends the stream instead.
    bool ReadEventHeader();
    // The value comes from the stream during playback and is recorded while
    // recording; live runs keep it as it is.
    void SyncDemoBuffer(Buffer& buffer);
    void SyncDemoString(std::string& text);
    // Works on the one application (nothing happens without one).
    static void SyncDemoBool(bool& flag);
    // Reads the demo file named by mDemoFileName; false with the text to show.
    bool LoadDemoFile(std::string& error);
    // Writes the demo file when recording; a failure is reported and makes
    // the exit status the error one.
    void SaveDemoFile();
    // Whether a file opens for reading (archives first), synchronised.
    bool FileExistsSynced(std::string_view name);
    // The clipboard's text, synchronised (empty when there is none).
    std::string GetClipboardText() override;

    // ------------------------------------------------------- application services
    // AppServices.cpp. Sound: nothing is played and the mixer level reads 0
    // while there is no sound manager.
    virtual void PlaySample(int soundId);
    virtual void PlaySampleAtPan(int soundId, int pan);
    virtual double GetMasterVolume();
    virtual void SetMasterVolume(double volume);

    // The set of live software images, changed under the display's lock.
    void AddMemoryImage(MemoryImage* image) override;
    void RemoveMemoryImage(MemoryImage* image) override;
    bool IsImageRegistered(MemoryImage* image);
    // Before a display re-initialisation: drops every image's display data.
    virtual void DeleteNativeImageData();
    // Drops every image's derived buffers (native pixels, run tables, textures).
    virtual void DeleteExtraImageBuffers();
    // Reads an image file (alpha mask merged) into a new display image owned
    // by the caller; commit brings its alpha flags up to date at once. Null
    // when the file cannot be read. An image that exists only as a mask file
    // takes maskOnlyColour (0xRRGGBB).
    virtual DDImage* LoadImageFile(const std::string& fileName, bool commit,
                                   uint32_t maskOnlyColour = ImageLib::kDefaultMaskOnlyColour);
    // A handle on the shared image {file name, variant}; created tells
    // whether this call made the record (and loaded the image, a mask-only
    // file in maskOnlyColour). A name beginning with '!' gets an empty image
    // for the caller to draw into. A lookup of a record that another thread
    // is still loading waits for that load to end. Must not be called with
    // the display's lock held.
    virtual SharedImageHandle GetSharedImage(const std::string& fileName, const std::string& variant,
                                             bool* created = nullptr,
                                             uint32_t maskOnlyColour = ImageLib::kDefaultMaskOnlyColour);
    // Takes the record of a handle's shared image out of the map at once
    // (and deletes its image) when that handle is its only holder, so that
    // the next lookup loads the file afresh; the handle is left empty either
    // way. For a load that failed half-way after making the record.
    void DiscardSharedImage(SharedImageHandle& handle);
    std::size_t SharedImageCount();
    // New display images owned by the caller: the rectangle of the image, or
    // all of it, with the source's frame layout.
    // (The rectangle is taken by its fields: a Vorn::Rect named here would
    // clash with Plat::Rect where both namespaces are in use.)
    DDImage* CopyImageRect(int x, int y, int width, int height, Image* image);
    template <class RectType>
    DDImage* CopyImageRect(const RectType& rect, Image* image)
    {
        return CopyImageRect(rect.x, rect.y, rect.width, rect.height, image);
    }
    DDImage* CopyImage(Image* image);
    // Mirrors the image left to right in place.
    void MirrorImage(MemoryImage* image);

    // With the no-sound option a plain music interface that plays nothing,
    // otherwise one over the sound device; the window is not used.
    virtual MusicInterface* CreateMusicInterface(Plat::WindowId window);

    // Sound services: the sound clock is the update count (10 ms steps), so
    // whatever game logic reads of sound replays exactly; fatal sound errors
    // show their box and end the program.
    uint32_t SoundTimeMs() override;
    void ShowErrorBox(const std::string& text, const std::string& caption) override;
    void EndProgram(int code) override;

    // ------------------------------------------------------ resource groups
    // AppResources.cpp. The current resource manager's error text in an
    // error box; with exit the program then ends (code 0). Boxes belong to
    // the main thread: from another thread the box is handed over, and the
    // main thread shows it at its next pass, before it acts on a shutdown
    // asked for after this call.
    void ShowResourceError(bool exit);
    // Main thread, once the current manager has read its manifest: the
    // loading counters for the group (tasks total = its size, none done),
    // the loading flags and playback's mark of a recorded end of loading
    // cleared, and the loading thread started.
    void StartResourceGroupLoading(const std::string& group);
    // The loading thread's work for a group of the current manager: one
    // resource per call, each counted as a task done; it stops at once when
    // the application has shut down meanwhile. A failure shows the
    // manager's error and asks for shutdown.
    void LoadResourceGroup(const std::string& group);

    // Crash reports and the clipboard.
    virtual void SilenceAndHide();
    virtual std::string GetCrashInfoText();
    // Replaces the clipboard's text; nothing during demo playback.
    void CopyToClipboard(std::string_view text) override;
    // Replaces the buffer's data with the whole file (read through the pak
    // layer); false, the buffer untouched, when it cannot be opened or read.
    bool ReadFileToBuffer(const std::string& fileName, Buffer& buffer);

    // ------------------------------------------------------- dialogs by id
    // AppDialogs.cpp. The application owns the dialogs it keeps; removing
    // one with deletion deletes it after the running update step.
    // A new dialog with these values and no component images, not yet shown.
    virtual Dialog* MakeDialog(int id, bool modal, const std::u16string& header, const std::u16string& lines,
                               const std::u16string& footer, int buttonMode);
    // Replaces the dialog kept under the id with a new one and shows it.
    virtual Dialog* ShowDialog(int id, bool modal, const std::u16string& header, const std::u16string& lines,
                               const std::u16string& footer, int buttonMode);
    virtual Dialog* FindDialog(int id);
    virtual void AddDialog(Dialog* dialog);
    // Keeps the dialog under the id (a different dialog kept there goes),
    // sizes an unsized one (half the width, centred, its top at a fifth of
    // the height), shows it and, when modal, makes it the modal widget.
    virtual void AddDialogAs(int id, Dialog* dialog);
    virtual bool RemoveDialog(Dialog* dialog);
    bool RemoveDialogById(int dialogId) override;
    // False when no dialog is kept under the id.
    virtual bool RemoveDialogEx(int id, bool removeWidget, bool deleteIt);
    virtual int DialogCount();
    DialogListener* GetDialogListener() override { return this; }
    // Button 1000 becomes Pressed/Released(dialog id + 2000), 1001 dialog
    // id + 3000; others nothing.
    void ChoicePressed(int dialogId, int buttonId) override;
    void ChoiceReleased(int dialogId, int buttonId) override;

    // ---------------------------------------------------- links, version
    // AppLinks.cpp. Opens an http(s) link, or the link a link file (".url")
    // names, in the browser; the same link while one is pending answers
    // true at once. closeAfter shuts the program down once it is judged
    // opened. False (and OpenURLFailed) when nothing could be opened.
    virtual bool OpenURL(const std::string& url, bool closeAfter = false);
    virtual void OpenURLFailed(const std::string& url);
    virtual void OpenURLSucceeded(const std::string& url);
    // The running program's own version for its path; empty for other files.
    virtual std::string GetProductVersion(const std::string& path);
    static std::string RunningProgramPath();
    bool IsUrlPending() const { return mUrlPending; }

    // --------------------------------------------------------- debug tools
    // AppDebugTools.cpp. The next PNG under the user data folder's
    // "_screenshots"; false when there is no screen to copy or it failed.
    bool TakeScreenshot();
    // Every live image into "_dump" (emptied first) with "imagelist.html";
    // false, and a debug line, when it could not be done whole.
    bool DumpImages();
    void ShowVideoStats();
    std::string VideoStatsText();
    // The short chime Alt+R plays when a reload found changes.
    void PlayReloadChime();
    // One more than the highest n of the folder's "image<n>.png" files.
    static int NextScreenshotNumber(const std::string& folder);

    // ------------------------------------------------------------- queries
    bool IsScreenSaverMode() const { return mScreenSaverMode; }
    bool Is3DOn() const { return mDisplay && mDisplay->mIs3D.load(); }
    // The capability test found 3D drawing works, with no warning either.
    bool Is3DRecommended() const { return mDisplay && mDisplay->m3DRecommended; }

    // ------------------------------------------------------ image services
    // Answered by the DirectDraw display when it is the display; otherwise
    // the built-in defaults serve.
    bool Is3DOn() override { return std::as_const(*this).Is3DOn(); }
    void RemoveImageTexture(MemoryImage* image) override;
    bool ReadTexturesIntoImage(MemoryImage* image, std::uint32_t* pixels) override;
    NativeDisplay* GetNativeDisplay() override;

    // ---------------------------------------------------- 3D display host
    // The 3D test's cache and the renderer's run-time error go to the
    // settings; its verdict goes through the demo stream.
    Plat::Settings* Settings3D() override { return SettingsStore(); }
    std::string SettingsKeyPath3D() override { return mRegKey.empty() ? std::string() : "SOFTWARE\\" + mRegKey; }
    void WriteSettingString3D(std::string_view name, std::string_view text) override { WriteRegistryString(name, text); }
    bool IsPlayingDemo3D() override { return mPlayingDemo; }
    void SyncDemoString3D(std::string& text) override { SyncDemoString(text); }
    void SyncDemoBool3D(bool& flag) override { SyncDemoBool(flag); }
    bool IsMinimised3D() override { return mMinimised; }
    LockSection& GetDisplayLock() override;
    AppDisplay* GetDisplay() const { return mDisplay.get(); }
    bool IsShutDown() const { return mShutDown.load(); }
    int GetUpdateCount() const { return mUpdateCount.load(); }
    int GetDrawCount() const { return mDrawCount.load(); }
    bool HasFocus() const { return mHasFocus; }
    // Debug output: written to stderr and kept (the latest 200 lines).
    void DebugOutput(std::string_view text);
    std::vector<std::string> DebugLog() const;

    // Undoes a desktop display-mode change; this system never makes one (the
    // full-screen window is desktop-sized), so there is nothing to undo.
    void RestoreDisplayMode() {}

    // ============================================================ members
    // Identity and folders.
    std::string mDisplayName;
    std::string mCompanyName;
    std::string mProductName = "Product";
    std::u16string mTitle = u"VornApp";
    std::string mRegKey;
    std::string mWorkingFolder;
    std::atomic<int> mExitStatus{0};
    std::string mProductVersion;
    uint32_t mConstructionTick = 0;
    uint32_t mRandomSeed = 0;

    // Window and display.
    int mWidth = 640;
    int mHeight = 480;
    int mColourDepth = 16;
    int mPreferredX = -1;
    int mPreferredY = -1;
    bool mWantWindowed = true;
    bool mIsWindowed = true;
    bool mForceFullScreen = false;
    bool mColourDepthRetried = false;
    bool mAllowMaximise = false;
    Plat::WindowId mMainWindow = 0;
    Plat::WindowId mInvisWindow = 0;
    std::unique_ptr<AppDisplay> mDisplay;
    bool mVideoOnlyDraw = false;
    DisplayOffset mDisplayOffset;
    AspectFraction mDesignAspect{4, 3};
    // Set when the last handle of a shared image lets go; the sweep of the
    // shared-image map reads it.
    std::atomic<bool> mSharedImagesChanged{false};
    // Shared images by {file name, variant}; the registered live images.
    // Both under the display's lock.
    std::map<std::pair<std::string, std::string>, SharedImageRecord> mSharedImages;
    std::set<MemoryImage*> mMemoryImages;
    // Wakes the lookups that wait for a shared image still being loaded.
    std::mutex mSharedLoadMutex;
    std::condition_variable mSharedLoadDone;
    int mMinVidMem = 6;
    int mRecommendedVidMem = 14;
    bool mTest3D = false;
    bool mAutoEnable3D = false;
    bool mSwitched3DThisRun = false;
    bool mDisplayOption = true;
    bool mTabletPC = false;
    bool mUnicodeWindows = false;

    // Run state and threads.
    unsigned long mMainThreadId = 0;
    std::atomic<bool> mShutDown{false};
    std::atomic<bool> mLoopInterrupt{false};
    std::atomic<bool> mShutdownRequested{false};
    bool mInitialised = false;
    bool mInMainLoop = false;
    bool mCrashed = false;
    bool mPopupShowing = false;
    bool mSettingsLoaded = false;
    bool mCleanLastExit = true;
    bool mStartLoadingAtStart = true;
    bool mCommandLineRead = false;
    bool mScreenSaverMode = false;
    // Single instance.
    bool mSingleInstance = true;
    uint32_t mNotifyMessage = 0;
    std::unique_ptr<Plat::Instance> mInstance;
    // Screen-saver mode and the idle pause.
    bool mAllowMonitorPowerOff = true;
    uint32_t mMonitorPowerTick = 0;
    bool mMonitorPowerNoted = false;
    bool mScreenSaverClosing = false;
    bool mScreenSaverStarted = false;
    Plat::Point mScreenSaverPointer;
    int mScreenSaverMoves = 0;
    bool mScreenSaverLogStarted = false;
    std::atomic<bool> mIdlePause{false};
    uint32_t mIdleLimit = 0;
    bool mSystemSaverActive = false;
    bool mSystemSaverQueried = false;
    uint32_t mSystemSaverQueryTick = 0;
    uint32_t mLastIdleCheckTick = 0;
    std::atomic<bool> mLoadingStarted{false};
    std::atomic<bool> mLoadingFinished{false};
    std::atomic<bool> mLoadingHandled{false};
    std::atomic<bool> mLoadingRunning{false};
    std::atomic<int> mTasksTotal{0};
    std::atomic<int> mTasksDone{0};
    std::atomic<bool> mCursorThreadRunning{false};

    // Subsystems built elsewhere. The widget manager is made by the
    // constructor and owned; the others stay null until they exist.
    WidgetManager* mWidgetManager = nullptr;
    ResourceManager* mResourceManager = nullptr;
    DSoundManager* mSoundManager = nullptr;
    MusicInterface* mMusicInterface = nullptr;
    StringTable mStringTable;

    // Timing.
    int mFrameTime = 10;
    double mSpeedFactor = 1.0;
    double mOwedTime = 0;
    uint32_t mLastTime = 0;
    // One pass of the main loop goes through these steps in turn; each
    // call of UpdateAppStep serves the step it finds.
    static constexpr int kStepMessages = 0;  // pump the window's messages and the played events
    static constexpr int kStepUpdate = 1;    // run an update if one is owed, else draw or sleep
    static constexpr int kStepFraction = 2;  // an update ran: catch up the fraction of the next frame
    static constexpr int kStepDone = 3;      // the pass is over; the next begins with the messages
    int mStepState = kStepMessages;
    int mStepDepth = 0;
    int mUpdatePasses = 0;
    bool mUpdatedSinceDraw = true;
    bool mLastDrawSkipped = false;
    bool mInPaint = false;
    std::atomic<bool> mForceDraw{false};
    std::atomic<uint32_t> mLastPresentTime{0};
    std::atomic<uint32_t> mNextDrawTime{0};
    bool mPaused = false;
    // Single steps from the developer keys (F10 one step, Shift+F10 off).
    static constexpr int kSingleStepOff = 0;   // the loop runs freely
    static constexpr int kSingleStepOne = 1;   // one update and one frame are asked for
    static constexpr int kSingleStepHeld = 2;  // the step was taken: the loop idles until the next
    int mSingleStepState = kSingleStepOff;
    int mJumpTarget = 0;
    bool mFastForward = false;
    bool mJumpRedraw = false;
    bool mJumpMuted = false;
    uint32_t mLastJumpDrawTick = 0;
    bool mSmoothMode = false;
    bool mSmoothBroken = false;
    int mRefreshRate = 100;
    double mFraction = 0;
    std::atomic<int> mUpdateCount{0};
    std::atomic<int> mDrawCount{0};
    int mSleepCount = 0;
    int mDrawTime = 0;
    int mScreenBltTime = 0;
    int mRedrawCount = 0;
    int mDirtyUpdateCount = 0;
    bool mWaitForVSync = false;
    bool mSoftFrameLimit = true;
    bool mDisplayLost = false;
    uint32_t mLastDisplayRetryTick = 0;
    // Renewed by every mode change and display recovery.
    uint32_t mTimerBase = 0;

    // Window and input.
    bool mActive = true;
    bool mMinimised = false;
    bool mPendingMinimised = false;
    bool mHasFocus = true;
    bool mDisabled = false;
    bool mCtrlDown = false;
    bool mAltDown = false;
    bool mPointerInWindow = false;
    uint32_t mLastTimerTick = 0;
    uint32_t mTimerRunStart = 0;
    uint32_t mLastInputTick = 0;
    // Live key-downs reach DebugKeyDown only with the "DeveloperKeys"
    // setting on; during playback they always do.
    bool mDeveloperKeys = false;
    bool mMuteWhenInactive = true;
    CursorKind mCursorKind = CursorKind::Arrow;
    std::array<MemoryImage*, kCursorKindCount> mCursorImages{};
    bool mCustomCursors = false;
    Plat::CursorHandle mHandCursor = 0;
    Plat::CursorHandle mDraggingCursor = 0;
    bool mSystemCursorInUse = true;

    // Sound. No sound: the sound manager is made without a window (silent)
    // and the music interface plays nothing. The MP3 decoder is off in this
    // game.
    bool mNoSound = false;
    bool mUseMp3Decoder = false;
    double mMusicVolume = 0.85;
    double mSfxVolume = 0.85;
    int mMuteCount = 0;
    int mAutoMuteCount = 0;
    // The levels last handed to the music interface and the sound manager.
    double mMusicLevel = 0;
    double mSfxLevel = 0;

    // Developer overlays (F3 shows them, Shift+F3 switches what they show).
    static constexpr int kOverlayFrameRate = 0;
    static constexpr int kOverlayPointer = 1;  // the pointer's position
    bool mOverlaysOn = false;
    int mOverlayMode = kOverlayFrameRate;
    int mFrameRateFrames = 0;
    int mFrameRate = 0;
    bool mFrameRateRestart = false;
    uint32_t mDemoTimeTick = 0;
    std::unique_ptr<SysFont> mOverlayFont;
    std::unique_ptr<DDImage> mOverlayImage;
    std::unique_ptr<DDImage> mDemoTimeImage;
    // The chime of a reload that found changes, kept while it sounds.
    std::shared_ptr<Plat::MixerBuffer> mReloadChime;

    // Dialogs by id: the map, and the same dialogs in the order added.
    std::map<int, Dialog*> mDialogMap;
    std::list<Dialog*> mDialogList;
    // A link handed to the opener whose outcome is not decided yet.
    bool mUrlPending = false;
    bool mCloseAfterUrl = false;
    std::string mPendingUrl;
    uint32_t mUrlOpenTime = 0;

    // Demo stream.
    bool mRecordingDemo = false;
    bool mPlayingDemo = false;
    bool mDemoStreamEnded = false;
    std::string mDemoBaseName = "vornapp";
    std::string mDemoFileName = "vornapp.dmo";
    Buffer mDemoBuffer;
    int mDemoLength = 0;
    // Recording: update count of the last event written. Playback: the
    // update count at which the pending event is due.
    int mLastDemoEventUpdate = 0;
    bool mDemoHeaderPending = true;
    bool mDemoShortMouse = false;
    int mDemoEventKind = 0;
    // NetResult events the player reached before the transfer asked for
    // them; the transfer whose id they carry takes them from here.
    std::deque<DemoEvent> mDemoNetResults;
    // The pointer as the stream knows it (the cursor thread reads it).
    std::atomic<int> mDemoPointerX{0};
    std::atomic<int> mDemoPointerY{0};
    bool mLoadingDoneSeen = false;
    // Tick count since which the playback stands past its recorded length
    // with no event left; 0 while it does not.
    uint32_t mDemoStandingSince = 0;
    std::vector<DemoMarker> mDemoMarkers;
    // The levels the sound key put to 0.
    double mDemoMutedMusicVolume = 0;
    double mDemoMutedSfxVolume = 0;
    // The open playback panel; the flag is read by the cursor thread.
    std::unique_ptr<DemoPanel> mDemoPanel;
    std::atomic<bool> mDemoPanelOpen{false};
    CursorKind mCursorKindBeforePanel = CursorKind::Arrow;

protected:
    // The display for the first MakeWindow; the base makes a MemoryDisplay.
    virtual std::unique_ptr<AppDisplay> CreateDisplay();
    // Sets the display up for the current main window; the display's result
    // code (0 on success).
    int ReinitDisplay();
    // Acts on the result of the display set-up of MakeWindow: the fall-backs
    // between the modes and from 3D. True when the window may go on to be
    // activated; false when a fall-back took over or the failure was reported.
    bool HandleDisplaySetUpResult(int result);
    // "Failed to initialize DirectDraw: " with the result's name and the
    // display's own error text.
    std::u16string DisplayFailureText(int result) const;
    // A display failure the program cannot go on from: the box, then exit 1.
    virtual void DisplaySetUpFailed(const std::u16string& text);
    // After a successful display set-up: the images are made again for the
    // display, the widgets draw into its screen image, and all is redrawn.
    void RedrawOnNewDisplay();

    // Demo stream (playback and recording live in the demo files' code).
    // Dispatches the events due at the current update count.
    void PlayDemoEvents();
    // Records a queued message as it is taken out of the queue.
    void RecordDemoMessage(const Plat::Message& m);
    // An event without payload (Close, MouseEnter, MouseLeave, ...).
    void RecordDemoCommand(DemoCommand command);
    void RecordDemoScreenMode();
    // Init during playback: the ScreenMode event after window creation.
    void ReadDemoScreenMode();
    // The playback keys (characters typed while playing).
    void DemoPlaybackKey(char16_t c);
    // Playing, and the stream has no event left: the last one has been taken
    // and the playback stands at it for good.
    bool DemoStreamExhausted() const;
    // The played stream ran out before the update count its recording
    // reached: says so in the log and on screen and ends playback.
    void DemoEndedEarly();
    // A playback the recording's end did not end (damaged events, a close
    // refused where it was taken): once past the recorded length by a
    // margin, or standing there without events for as long, it is ended.
    void EndPlaybackPastItsLength();
    // The end margin in updates at the current frame time.
    int64_t PlaybackEndMarginUpdates() const;
    // Says why in the log and on screen, and ends playback.
    void EndPlayback(const std::string& why);
    // The recorded pointer is the one shown and acted on: playing, with no
    // panel open.
    bool DemoDrivesPointer() const { return mPlayingDemo && !mDemoPanelOpen; }
    void OpenDemoPanel(std::unique_ptr<DemoPanel> panel);
    void CloseDemoPanel();
    // A main-loop pass while a panel is open: no update, the panel ticked,
    // a frame drawn, a step slept.
    bool DemoPanelPass(bool allowSleep);
    void DeliverToDemoPanel(const Plat::Message& m);
    // The widgets' paint pass, with the open panel over the game's picture.
    bool PaintWidgets();
    // The mouse messages' click codes (1 left, 2 left double, -1 right, -2
    // right double, 3 middle; 0 for others) and whether a button went down.
    static int ClickCodeOf(uint32_t message, bool& down);
    // The next event's payload taken as the given command's (a synchronised
    // answer is read where the program asks for it, whatever the header
    // says); false when the stream does not hold it.
    bool TakeDemoAnswer(DemoCommand command, DemoEvent& event);
    // Playback of a one-bit answer, and its recording.
    bool PlayDemoFlag(DemoCommand command);
    void RecordDemoFlag(DemoCommand command, bool flag);
    // Takes the payload of the pending event as the given kind; false (and
    // the stream ended) when the stream does not hold it.
    bool TakeDemoPayload(bool shortMouse, int kind, DemoEvent& event);
    void DispatchDemoEvent(const DemoEvent& event);

    // Hand-overs to the widget manager, music and sound (AppSubsystemSeams.cpp).
    void WidgetsSetPointerMapping(int x, int y, int w, int h);
    void WidgetsSetDrawTarget(MemoryImage* image);
    bool WidgetsTickFrame();
    void WidgetsTickFrameFraction(float fraction);
    bool WidgetsPaintDirty();
    void WidgetsMapPointer(int& x, int& y);
    void WidgetsPointerMotion(int x, int y);
    void WidgetsPointerDown(int x, int y, int button);
    void WidgetsPointerUp(int x, int y, int button);
    void WidgetsPointerExit();
    void WidgetsWheelTurn(int notches);
    void WidgetsKeyPressed(int key);
    void WidgetsKeyReleased(int key);
    void WidgetsCharTyped(char16_t c);
    void WidgetsAppFocusGained();
    void WidgetsAppFocusLost();
    void WidgetsReleaseHeldButtons();
    void WidgetsInvalidateAll();
    void WidgetsSystemColorsChanged();
    void WidgetsClearKeyTable();
    int WidgetsHeldButtonMask();
    void MusicStopAll();
    void MusicUpdate();
    void SoundHaltAll();
    void SoundSetEffectsLevel(double level);
    void MusicSetLevel(double level);
    void SoundStartSample(int soundId, bool panned, int pan);
    double SoundGetMixerLevel();
    int SoundLoadedCount();
    void SoundSetMixerLevel(double level);
    void SoundAttachWindow();
    // Init's last steps: the sound manager, then the music interface.
    void CreateSoundSubsystems();
    // The link to hand to the opener: the URL itself, or the one a link file
    // names; empty when it is not an http(s) link.
    std::string ResolveLinkTarget(const std::string& url);
    // A pending link counts as opened once the application is inactive.
    void NoteActivationForUrl();
    // The window timer's watch on a pending link (now: this tick's time).
    void UrlWatchTick(uint32_t now);
    // A new display image on the application's display (or on none).
    DDImage* NewDisplayImage();
    // The overlays: painted into their images before the widgets paint,
    // drawn over the screen after them.
    void PaintOverlays();
    void DrawOverlays();
    DDImage* OverlayImage(std::unique_ptr<DDImage>& image);
    void PaintOverlayText(DDImage* image, const std::string& text);
    // Deletes the dialogs still kept (the application is going).
    void DeleteDialogs();
    // Frees every shared image, in use or not (the application is going).
    void FreeSharedImages();
    void SweepSharedImages();
    void DeleteSubsystems();

private:
    struct DeferredDelete {
        int depth = 0;
        std::function<void()> destroy;
    };

    Plat::Settings* SettingsStore();
    void AccumulateOwedTime();
    void HandleLoadingCompletion();
    void LoadingThreadMain();
    void CursorThreadMain();
    void DeliverMessage(const Plat::Message& m);
    // Alt+Enter while the mode may change: it switches between windowed and
    // full screen and is never a key for the widgets (nor recorded as one).
    bool IsScreenModeSwitchKey(const Plat::Message& m) const;
    void ApplyMinimised(bool minimised);
    void SetPointerInWindow(bool inside);
    void RegisterWindowProc();
    bool SmoothTight() const;
    void SmoothWatch();
    // The parts of Process. Those taking allowSleep return false where
    // Process must (a sleep is due but not allowed).
    // A playback jump's updates; true when the pass ended with a frame.
    bool PlaybackJumpPass();
    bool PausedPass(bool allowSleep);
    bool IdlePausePass(bool allowSleep);
    // One update when it is owed; false when the pass draws or sleeps instead.
    bool RunDueUpdate(double period, bool tight);
    void CatchUpFraction(double period, double e, bool tight);
    bool DrawOrSleep(double period, bool allowSleep, int64_t& slept);
    bool YieldToLoading(uint32_t passStart, int64_t slept, bool allowSleep);

    // Error boxes other threads asked for: text, and whether the program
    // ends after the box.
    void ShowHandedOverBoxes();
    std::mutex mHandedBoxesLock;
    std::vector<std::pair<std::string, bool>> mHandedBoxes;
    std::atomic<bool> mHandedBoxesPending{false};
    // "main.pak" is not there: a resource that is not loose either is told
    // with its name.
    bool mMainPakMissing = false;

    Plat::Host* mHost = nullptr;
    std::unique_ptr<Plat::Host> mOwnedHost;
    std::deque<Plat::Message> mQueuedMessages;
    std::vector<DeferredDelete> mDeferredDeletes;
    Plat::Thread mLoadingThread;
    Plat::Thread mCursorThread;
    bool mWindowShown = false;
    bool mMainThreadRaised = false;

    std::string mSettingsPath;
    std::unique_ptr<Plat::Settings> mSettings;
    bool mSettingsOpened = false;

    int mSmoothDueUpdates = 0;
    uint32_t mSmoothCheckTime = 0;
    int mSmoothFastChecks = 0;

    mutable std::mutex mDebugLock;
    std::deque<std::string> mDebugLog;
};

// The one application of the process: set by its constructor, cleared by its
// destructor; null outside that time.
VornAppBase* GetVornApp();

}  // namespace Vorn
