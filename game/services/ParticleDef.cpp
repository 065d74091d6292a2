#include "game/services/ParticleDef.h"

#include <memory>

#include "game/services/ParticleEmitter.h"

namespace Vorn {

ParticleDef ParticleDef::Load(const std::string& path)
{
    // An emitter is large (500 particles): it does not belong on the stack.
    auto prototype = std::make_unique<ParticleEmitter>();
    prototype->LoadPrototype(path, nullptr, 0, true);
    ParticleDef def;
    def.header = prototype->GetHeader();
    def.additive = prototype->mAdditive;
    return def;
}

}  // namespace Vorn
