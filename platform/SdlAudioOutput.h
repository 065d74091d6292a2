#pragma once
// The sound card through SDL2's audio: 44.1 kHz stereo 16-bit, pulled by
// SDL's audio thread. SDL_AUDIODRIVER chooses the driver ("dummy" plays to
// nothing at the real pace).
#include "platform/AudioOutput.h"

#include <cstdint>

namespace Vorn::Plat {

class SdlAudioOutput : public AudioOutput {
public:
    ~SdlAudioOutput() override;
    const char* Name() const override { return "sdl"; }
    bool Open(Mixer& mixer, std::string* error) override;
    void Close() override;

private:
    static void Callback(void* self, uint8_t* stream, int bytes);

    Mixer* mMixer = nullptr;
    uint32_t mDevice = 0;
    bool mSubsystemStarted = false;
};

}  // namespace Vorn::Plat
