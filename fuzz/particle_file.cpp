// Treats the input as a ".psi" particle file: reads header and records,
// checks that the header is written back to the same values, and runs an
// emitter of that header for a few updates and a draw, so that hostile
// numbers in the header meet the particle arithmetic too.
#include <algorithm>
#include <cstdint>
#include <string>

#include "game/services/ParticleFile.h"
#include "game/services/ParticleManager.h"
#include "game/services/ParticleMath.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "raster/TriangleRasterTable.h"

namespace {

using namespace Vorn;

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// Equal bit for bit (NaN headers included).
bool SameBytes(const ParticleFile& a, const ParticleFile& b)
{
    return a.Encode() == b.Encode();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool initialised = false;
    static MemoryImage sprite;
    static MemoryImage screen;
    if (!initialised) {
        InitTriangleRasterTable();
        sprite.CreateEmpty(8, 8);
        std::fill_n(sprite.GetPixels(), 64, 0x80FFFFFFu);
        sprite.PixelsChanged();
        screen.CreateEmpty(64, 48);
        initialised = true;
    }

    ParticleFile file;
    if (!file.Decode(data, size, true)) {
        Check(size < ParticleFile::HeaderSize);
        return 0;
    }
    Check(file.clipPolygon.size() <= size / 8 && file.path.size() <= size / 8);

    ParticleFile again;
    const std::string bytes = file.Encode();
    Check(again.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true));
    Check(SameBytes(file, again) && again.additive == file.additive);

    SeedParticleRandom(1);
    ParticleManager manager(60);
    ParticleEmitter* emitter = manager.AddEmitter(file.header, &sprite, 32, 24);
    Check(emitter != nullptr);
    emitter->mAdditive = file.additive;
    for (int step = 0; step < 3; ++step) {
        manager.Update(0.01f);
        if (manager.GetEmitterCount() > 0)
            Check(manager.GetEmitter(0)->GetParticleCount() <= ParticleEmitter::MaxParticles);
    }
    if (manager.GetEmitterCount() > 0)
        manager.GetEmitter(0)->SetPosition(40, 30, true);
    Graphics g(&screen);
    manager.Draw(&g);
    return 0;
}
