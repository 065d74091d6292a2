/*
 * Opens the platform audio device, driven by one static clock that reports the sound services'
 * time in milliseconds.
 */
#include "sound/SoundDevice.h"

#include "sound/SoundServices.h"

#include "platform/AudioDevice.h"

namespace Vorn {

namespace {

class ServicesClock : public Plat::MixerClock {
public:
    uint32_t NowMs() override { return GetSoundServices()->SoundTimeMs(); }
};

}  // namespace

std::shared_ptr<Plat::Mixer> OpenSoundDevice()
{
    static ServicesClock clock;
    return Plat::OpenAudioDevice(&clock);
}

}  // namespace Vorn
