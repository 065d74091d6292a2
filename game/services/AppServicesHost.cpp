/*
 * Forwards the game's service calls to the application object, its demo recording or playback, and
 * its resource manager.
 */
#include "game/services/AppServicesHost.h"

#include "util/Buffer.h"
#include "app/ResourceManager.h"
#include "app/VornAppBase.h"
#include "display/DDImage.h"
#include "platform/WinTypes.h"

namespace Vorn {

double AppServicesHost::GetMusicVolume()
{
    return mApp.GetMusicVolume();
}

double AppServicesHost::GetSfxVolume()
{
    return mApp.GetSfxVolume();
}

void AppServicesHost::SetMusicVolume(double volume)
{
    mApp.SetMusicVolume(volume);
}

void AppServicesHost::SetSfxVolume(double volume)
{
    mApp.SetSfxVolume(volume);
}

void AppServicesHost::SyncDemoData(std::string& data)
{
    // Outside demo recording and playback the string is left as it is.
    if (!mApp.mPlayingDemo && !mApp.mRecordingDemo)
        return;
    Buffer buffer;
    buffer.WriteBytes(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int>(data.size()));
    mApp.SyncDemoBuffer(buffer);
    const uint8_t* bytes = buffer.DataPointer();
    // After the application's sync, the string is replaced with the buffer's bytes.
    data.assign(bytes ? reinterpret_cast<const char*>(bytes) : "", static_cast<size_t>(buffer.ByteLength()));
}

bool AppServicesHost::IsPlayingDemo()
{
    return mApp.mPlayingDemo;
}

void AppServicesHost::ReportError(std::string_view text)
{
    mApp.DebugOutput(std::string(text) + "\n");
}

void AppServicesHost::ShowNotice(std::string_view text)
{
    mApp.MessageBoxNarrow(text, "Profiles", Plat::MB_OK | Plat::MB_ICONWARNING);
}

Image* AppServicesHost::GetResourceImage(std::string_view id)
{
    ResourceManager* manager = mApp.mResourceManager;
    // No resource manager yields a null image here and -1 as the sound id below.
    return manager ? manager->FindImage(std::string(id)).GetImage() : nullptr;
}

int AppServicesHost::FindSoundId(std::string_view id)
{
    ResourceManager* manager = mApp.mResourceManager;
    return manager ? manager->FindSoundId(std::string(id)) : -1;
}

void AppServicesHost::PlaySample(int soundId)
{
    mApp.PlaySample(soundId);
}

}  // namespace Vorn
