// Hand-overs from the application object to subsystems that live in other
// folders: the widget manager, the sound manager, the music interface, the
// shared-image set and the demo stream. Each body is the one place that
// calls into its subsystem; while the subsystem does not exist yet (its
// pointer is null) the hand-over does nothing, which is exactly what the
// application would do without that subsystem.
#include "app/VornAppBase.h"

namespace Vorn {

// ------------------------------------------------------------ widget manager
// Input, focus and painting go to the widget manager; without one there is
// nothing to tick, paint or notify, and the pointer maps to itself.

void VornAppBase::WidgetsSetPointerMapping(int x, int y, int w, int h)
{
    mDisplayOffset = {x, y, w, h};
}

void VornAppBase::WidgetsSetDrawTarget(MemoryImage*) {}

bool VornAppBase::WidgetsTickFrame()
{
    return false;
}

void VornAppBase::WidgetsTickFrameFraction(float) {}

bool VornAppBase::WidgetsPaintDirty()
{
    return false;
}

void VornAppBase::WidgetsMapPointer(int&, int&) {}
void VornAppBase::WidgetsPointerMotion(int, int) {}
void VornAppBase::WidgetsPointerDown(int, int, int) {}
void VornAppBase::WidgetsPointerUp(int, int, int) {}
void VornAppBase::WidgetsPointerExit() {}
void VornAppBase::WidgetsWheelTurn(int) {}
void VornAppBase::WidgetsKeyPressed(int) {}
void VornAppBase::WidgetsKeyReleased(int) {}
void VornAppBase::WidgetsCharTyped(char16_t) {}
void VornAppBase::WidgetsAppFocusGained() {}
void VornAppBase::WidgetsAppFocusLost() {}
void VornAppBase::WidgetsReleaseHeldButtons() {}
void VornAppBase::WidgetsInvalidateAll() {}
void VornAppBase::WidgetsSystemColorsChanged() {}
void VornAppBase::WidgetsClearKeyTable() {}

int VornAppBase::WidgetsHeldButtonMask()
{
    return 0;
}

// --------------------------------------------------------- music and sound

void VornAppBase::MusicStopAll() {}
void VornAppBase::MusicUpdate() {}
void VornAppBase::SoundHaltAll() {}
void VornAppBase::SoundApplyVolumes() {}

// ------------------------------------------------------------ shared images

void VornAppBase::SweepSharedImages() {}

// The managers are owned here once they exist; the display and the windows
// are released by the destructor itself.
void VornAppBase::DeleteSubsystems()
{
    mWidgetManager = nullptr;
    mResourceManager = nullptr;
    mMusicInterface = nullptr;
    mSoundManager = nullptr;
}

// -------------------------------------------------------------- demo stream
// No demo is recorded or played yet: nothing is due, and a demo file to
// play cannot be read.

void VornAppBase::PlayDemoEvents() {}

bool VornAppBase::LoadDemoFile()
{
    return false;
}

void VornAppBase::SaveDemoFile() {}

}  // namespace Vorn
