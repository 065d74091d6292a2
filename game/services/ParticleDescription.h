#pragma once
// The readable text form of a particle effect, from which tools/makepsi
// writes ".psi" files. The format (one "name = value" per line) is described
// at the top of tools/makepsi.cpp.
#include <string>
#include <string_view>

#include "game/services/ParticleFile.h"

namespace Vorn {

// Fills file from the description; false with the reason ("line 3: ...")
// on an unknown name, a wrong count of numbers or a value that is not a
// number. A field given twice takes the later value.
bool ParseParticleDescription(std::string_view text, ParticleFile& file, std::string& error);

}  // namespace Vorn
