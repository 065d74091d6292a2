#pragma once
// The process's one sound device: a mixer with the default output open on
// it, shared by everything that plays (effects and music). It lives while
// someone holds it; the next open after that makes a new one.
#include "platform/Mixer.h"

#include <memory>

namespace Vorn::Plat {

// The live device, or a new one on the default output. When that output
// cannot be opened the device mixes into the null output instead (and says
// so on stderr), so that everything but the sound itself behaves the same.
// The clock is used only when a new device is made (null: the platform's).
std::shared_ptr<Mixer> OpenAudioDevice(MixerClock* clock = nullptr);

}  // namespace Vorn::Plat
