/*
 * Plays the Mixer's output on the default SDL audio device. Open first closes any earlier device,
 * starts SDL's audio subsystem, opens a device in 16-bit native-endian format and unpauses it.
 * From then on, SDL's audio thread calls Callback, which reads mMixer through the object passed as
 * userdata. The object must therefore stay alive while the device is open. Close tears down the
 * device before the subsystem and clears the mixer pointer.
 */
#include "platform/SdlAudioOutput.h"

#include "platform/Mixer.h"

#include <SDL.h>

namespace Vorn::Plat {

SdlAudioOutput::~SdlAudioOutput()
{
    Close();
}

bool SdlAudioOutput::Open(Mixer& mixer, std::string* error)
{
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error)
            *error = SDL_GetError();
        return false;
    }
    mSubsystemStarted = true;
    mMixer = &mixer;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(Mixer::kRate);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(Mixer::kChannels);
    want.samples = 1024;
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts when the card wants another format.
    mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (mDevice == 0) {
        if (error)
            *error = SDL_GetError();
        Close();
        return false;
    }
    SDL_PauseAudioDevice(mDevice, 0);
    return true;
}

void SdlAudioOutput::Close()
{
    if (mDevice != 0) {
        // Waits for a running callback to return.
        SDL_CloseAudioDevice(mDevice);
        mDevice = 0;
    }
    if (mSubsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        mSubsystemStarted = false;
    }
    mMixer = nullptr;
}

void SdlAudioOutput::Callback(void* self, uint8_t* stream, int bytes)
{
    auto* out = static_cast<SdlAudioOutput*>(self);
    // SDL sizes the buffer in bytes, and each frame holds Mixer::kChannels samples of two bytes
    // each; with two channels, 4096 bytes give 1024 frames.
    const auto frames = static_cast<uint32_t>(bytes) / (Mixer::kChannels * 2);
    out->mMixer->Render(reinterpret_cast<int16_t*>(stream), frames);
}

}  // namespace Vorn::Plat
