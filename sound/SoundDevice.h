#pragma once
// The sound device that effects and music share: the platform's one mixer,
// made on first use with the sound services' clock, so that every status it
// reports follows the program's update count.
#include "platform/Mixer.h"

#include <memory>

namespace Vorn {

std::shared_ptr<Plat::Mixer> OpenSoundDevice();

}  // namespace Vorn
