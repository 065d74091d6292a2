// Hand-overs from the application object to subsystems that live in other
// folders: the widget manager, the sound manager, the music interface, the
// shared-image set and the demo stream. Each body is the one place that
// calls into its subsystem; while the subsystem does not exist yet (its
// pointer is null) the hand-over does nothing, which is exactly what the
// application would do without that subsystem.
#include "app/VornAppBase.h"
#include "app/ResourceManager.h"

#include "display/DDImage.h"

#include "graphics/MemoryImage.h"
#include "graphics/Rect.h"
#include "sound/AudiereMusicInterface.h"
#include "sound/DSoundInstance.h"
#include "sound/DSoundManager.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

// ------------------------------------------------------------ widget manager
// Input, focus and painting go to the widget manager (made by the
// constructor); without one there is nothing to tick, paint or notify, and
// the pointer maps to itself.

void VornAppBase::WidgetsSetPointerMapping(int x, int y, int w, int h)
{
    mDisplayOffset = {x, y, w, h};
    if (!mWidgetManager)
        return;
    // Pointer positions arrive in window pixels; the display knows where its
    // picture lies in the window once it is set up. Before that the window
    // shows the design area one to one.
    Rect source(x, y, w, h);
    if (mDisplay && mDisplay->mWindowRect.Width() > 0 && mDisplay->mWindowRect.Height() > 0) {
        const Plat::Rect& r = mDisplay->mWindowRect;
        source = Rect(r.left, r.top, r.Width(), r.Height());
    }
    mWidgetManager->SetPointerMapping(source, Rect(x, y, w, h));
}

void VornAppBase::WidgetsSetDrawTarget(MemoryImage* image)
{
    if (!mWidgetManager)
        return;
    mWidgetManager->SetDrawImage(image);
    // A (re)initialised display may present in another part of the window.
    if (image)
        WidgetsSetPointerMapping(mDisplayOffset.x, mDisplayOffset.y, mDisplayOffset.w, mDisplayOffset.h);
}

bool VornAppBase::WidgetsTickFrame()
{
    return mWidgetManager && mWidgetManager->TickFrame();
}

void VornAppBase::WidgetsTickFrameFraction(float fraction)
{
    if (mWidgetManager)
        mWidgetManager->TickFrameFraction(fraction);
}

bool VornAppBase::WidgetsPaintDirty()
{
    return mWidgetManager && mWidgetManager->PaintDirty();
}

void VornAppBase::WidgetsMapPointer(int& x, int& y)
{
    if (mWidgetManager)
        mWidgetManager->MapPointer(x, y);
}

void VornAppBase::WidgetsPointerMotion(int x, int y)
{
    if (mWidgetManager)
        mWidgetManager->PointerMotion(x, y);
}

void VornAppBase::WidgetsPointerDown(int x, int y, int button)
{
    if (mWidgetManager)
        mWidgetManager->PointerDown(x, y, static_cast<ClickCode>(button));
}

void VornAppBase::WidgetsPointerUp(int x, int y, int button)
{
    if (mWidgetManager)
        mWidgetManager->PointerUp(x, y, static_cast<ClickCode>(button));
}

void VornAppBase::WidgetsPointerExit()
{
    if (mWidgetManager)
        mWidgetManager->PointerExit();
}

void VornAppBase::WidgetsWheelTurn(int notches)
{
    if (mWidgetManager)
        mWidgetManager->WheelTurn(notches);
}

void VornAppBase::WidgetsKeyPressed(int key)
{
    if (mWidgetManager)
        mWidgetManager->KeyPressed(key);
}

void VornAppBase::WidgetsKeyReleased(int key)
{
    if (mWidgetManager)
        mWidgetManager->KeyReleased(key);
}

void VornAppBase::WidgetsCharTyped(char16_t c)
{
    if (mWidgetManager)
        mWidgetManager->CharTyped(c);
}

void VornAppBase::WidgetsAppFocusGained()
{
    if (mWidgetManager)
        mWidgetManager->AppFocusGained();
}

void VornAppBase::WidgetsAppFocusLost()
{
    if (mWidgetManager)
        mWidgetManager->AppFocusLost();
}

void VornAppBase::WidgetsReleaseHeldButtons()
{
    if (mWidgetManager)
        mWidgetManager->ReleaseHeldButtons();
}

void VornAppBase::WidgetsInvalidateAll()
{
    if (mWidgetManager)
        mWidgetManager->InvalidateAll();
}

void VornAppBase::WidgetsSystemColorsChanged()
{
    if (mWidgetManager)
        mWidgetManager->SystemColorsChangedTree();
}

void VornAppBase::WidgetsClearKeyTable()
{
    if (mWidgetManager)
        mWidgetManager->ClearKeyDownTable();
}

int VornAppBase::WidgetsHeldButtonMask()
{
    return mWidgetManager ? mWidgetManager->pressedButtons : 0;
}

// --------------------------------------------------------- music and sound
// The sound manager and the music interface are made by Init's last steps;
// before that (and after the destructor let them go) each hand-over does
// nothing, keeping only the level it was given.

void VornAppBase::CreateSoundSubsystems()
{
    if (!mSoundManager)
        mSoundManager = new DSoundManager(mNoSound ? 0 : mMainWindow, mUseMp3Decoder);
    SetSfxVolume(mSfxVolume);
    mMusicInterface = CreateMusicInterface(mInvisWindow);
    SetMusicVolume(mMusicVolume);
}

MusicInterface* VornAppBase::CreateMusicInterface(Plat::WindowId)
{
    if (mNoSound)
        return new MusicInterface();
    return new AudiereMusicInterface();
}

void VornAppBase::MusicStopAll()
{
    if (mMusicInterface)
        mMusicInterface->StopAllTracks();
}

void VornAppBase::MusicUpdate()
{
    if (mMusicInterface)
        mMusicInterface->TickMusic();
}

void VornAppBase::SoundHaltAll()
{
    if (mSoundManager)
        mSoundManager->HaltAll();
}

void VornAppBase::SoundSetEffectsLevel(double level)
{
    mSfxLevel = level;
    if (mSoundManager)
        mSoundManager->SetEffectsLevel(level);
}

void VornAppBase::MusicSetLevel(double level)
{
    mMusicLevel = level;
    if (mMusicInterface)
        mMusicInterface->SetMusicLevel(level);
}

// A voice of the sound, panned when asked, played once and discarded when
// it ends.
void VornAppBase::SoundStartSample(int soundId, bool panned, int pan)
{
    if (!mSoundManager)
        return;
    SoundInstance* voice = mSoundManager->NewVoice(soundId);
    if (!voice)
        return;
    if (panned)
        voice->SetBalance(pan);
    voice->StartVoice(false, true);
}

double VornAppBase::SoundGetMixerLevel()
{
    return mSoundManager ? mSoundManager->GetMixerLevel() : 0;
}

void VornAppBase::SoundSetMixerLevel(double level)
{
    if (mSoundManager)
        mSoundManager->SetMixerLevel(level);
}

// After the main window was made again.
void VornAppBase::SoundAttachWindow()
{
    if (mSoundManager)
        mSoundManager->AttachWindow(mMainWindow, 0);
}

uint32_t VornAppBase::SoundTimeMs()
{
    return static_cast<uint32_t>(mUpdateCount.load()) * static_cast<uint32_t>(mFrameTime);
}

void VornAppBase::ShowErrorBox(const std::string& text, const std::string& caption)
{
    MessageBoxNarrow(text, caption, Plat::MB_ICONERROR);
}

void VornAppBase::EndProgram(int code)
{
    RestoreAndExit(code);
}

// The sounds the sound manager has loaded; none without one.
int VornAppBase::SoundLoadedCount()
{
    return mSoundManager ? mSoundManager->CountLoadedSounds() : 0;
}

// ------------------------------------------------------------ shared images

// Every update: once a shared image has lost its last handle, the records
// nobody holds go, with their images.
void VornAppBase::SweepSharedImages()
{
    if (!mSharedImagesChanged.load())
        return;
    ScopedSectionLock lock(GetDisplayLock());
    // Cleared before the walk: a handle let go meanwhile raises it again.
    mSharedImagesChanged = false;
    for (auto it = mSharedImages.begin(); it != mSharedImages.end();) {
        SharedImageRecord& record = it->second;
        if (record.refCount.load() == 0 && !record.loading.load()) {
            delete record.image;
            it = mSharedImages.erase(it);
        } else {
            ++it;
        }
    }
}

void VornAppBase::FreeSharedImages()
{
    ScopedSectionLock lock(GetDisplayLock());
    for (auto& entry : mSharedImages)
        delete entry.second.image;
    mSharedImages.clear();
    mSharedImagesChanged = false;
}

// The managers are owned here once they exist; the display and the windows
// are released by the destructor itself.
void VornAppBase::DeleteSubsystems()
{
    delete mWidgetManager;
    mWidgetManager = nullptr;
    delete mResourceManager;
    mResourceManager = nullptr;
    // The music's streams go before the sound manager lets the device go.
    delete mMusicInterface;
    mMusicInterface = nullptr;
    delete mSoundManager;
    mSoundManager = nullptr;
}

}  // namespace Vorn
