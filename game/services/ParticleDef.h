#pragma once
// A cached particle definition: the header of a ".psi" file and its additive
// flag. Clip polygons and paths are dropped: the game's emitters start where
// their creator puts them.
#include <string>

#include "game/services/ParticleFile.h"

namespace Vorn {

struct ParticleDef {
    ParticleHeader header;
    int additive = 0;

    // Reads the file (through the pak layer) the way a prototype emitter does,
    // records included; a file that cannot be read gives a zero header, whose
    // emitters never emit and stop after their first update. So does a
    // damaged one (numbers out of range): its effect is left out. problem
    // (when given) says what is wrong, to follow the file's name; empty for
    // a good file.
    static ParticleDef Load(const std::string& path, std::string* problem = nullptr);
};

}  // namespace Vorn
