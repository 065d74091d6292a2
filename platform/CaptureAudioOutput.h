#pragma once
// An output that mixes only when asked: a test pulls frames and reads them.
#include "platform/AudioOutput.h"

#include <cstdint>
#include <vector>

namespace Vorn::Plat {

class CaptureAudioOutput : public AudioOutput {
public:
    const char* Name() const override { return "capture"; }
    bool Open(Mixer& mixer, std::string* error) override;
    void Close() override;

    // The next frames of the mix (left, right interleaved); empty when closed.
    std::vector<int16_t> Pull(uint32_t frames);

private:
    Mixer* mMixer = nullptr;
};

}  // namespace Vorn::Plat
