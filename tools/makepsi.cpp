// Writes a ".psi" particle file from a readable description.
//
//   makepsi <description.txt> <out.psi>
//
// The description holds one field per line, "name = value"; blank lines and
// lines starting with '#' are ignored. Numbers use '.' as the decimal point
// whatever the locale. A field left out is 0 (relative and additive: off);
// a field given twice takes the later value.
//
//   rate = 40                  particles per second (a whole number)
//   duration = 0.5             seconds of emission; -1 = endless
//   life = 0.4 0.8             seconds a particle lives: min max (0 or less:
//                              no particle is made)
//   direction = 0              degrees: 0 up, 90 right, 180 down
//   spread = 360               degrees, centred on the direction
//   relative = 0               1: the direction turns with the emitter's motion
//   speed = 1 2                pixels per update (100 updates a second): min max
//   gravity = 0 5              downward acceleration, pixels per update per
//                              second: min max
//   radial = 0 0               acceleration away from the emitter: min max
//   tangential = 0 0           acceleration around the emitter: min max
//   size = 1 0.2 0.5           image scale: start end variance
//   spin = 0 180 0             rotation in degrees per second: start end variance
//   start_color = 1 1 1 1      tint red green blue alpha, each 0..1
//   end_color = 1 1 1 0
//   color_variance = 0         0..1 (see below), for red, green and blue
//   alpha_variance = 0         the same for alpha
//   additive = 1               1: particles are added onto what lies below
//   position = 0 0             optional emitter position; the game places its
//                              effects itself and ignores it
//
// Each particle starts a value (size, spin, colour) between the start and
// start + (end - start) x variance and moves it to the end over its life.
// The written file is read back and compared before the tool reports success.
#include <cstdio>
#include <iostream>
#include <string>

#include "game/services/ParticleDescription.h"
#include "game/services/ParticleFile.h"
#include "graphics/FileBytes.h"
#include "platform/Files.h"

int main(int argc, char** argv)
{
    using namespace Vorn;
    if (argc != 3) {
        std::cerr << "usage: makepsi <description.txt> <out.psi>\n";
        return 2;
    }
    std::string text;
    if (!ReadFileBytes(argv[1], text)) {
        std::cerr << "makepsi: cannot read " << argv[1] << "\n";
        return 1;
    }
    ParticleFile file;
    std::string error;
    if (!ParseParticleDescription(text, file, error)) {
        std::cerr << argv[1] << ": " << error << "\n";
        return 1;
    }
    const std::string bytes = file.Encode();
    const std::string out = Plat::ToNativePath(argv[2]);
    error = Plat::WriteFileAtomically(out, bytes);
    if (!error.empty()) {
        std::cerr << "makepsi: cannot write " << out << ": " << error << "\n";
        return 1;
    }
    ParticleFile check;
    std::string written;
    if (!ReadFileBytes(out, written) ||
        !check.Decode(reinterpret_cast<const uint8_t*>(written.data()), written.size(), true) ||
        !(check.header == file.header) || check.additive != file.additive) {
        std::cerr << "makepsi: " << out << " does not read back as written\n";
        return 1;
    }
    return 0;
}
