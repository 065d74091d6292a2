#pragma once
// An output that takes nothing: the mixer's buffers keep all their behaviour
// (status and positions follow the mixer's clock) and nothing is heard.
#include "platform/AudioOutput.h"

namespace Vorn::Plat {

class NullAudioOutput : public AudioOutput {
public:
    const char* Name() const override { return "null"; }
};

}  // namespace Vorn::Plat
