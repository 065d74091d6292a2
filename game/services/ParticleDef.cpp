#include "game/services/ParticleDef.h"

#include <memory>
#include <utility>

#include "game/services/ParticleEmitter.h"

namespace Vorn {

ParticleDef ParticleDef::Load(const std::string& path, std::string* problem)
{
    // An emitter is large (500 particles): it does not belong on the stack.
    auto prototype = std::make_unique<ParticleEmitter>();
    std::string why;
    prototype->LoadPrototype(path, nullptr, 0, true, &why);
    ParticleDef def;
    if (why.empty()) {
        def.header = prototype->GetHeader();
        def.additive = prototype->mAdditive;
    }
    if (problem != nullptr)
        *problem = std::move(why);
    return def;
}

}  // namespace Vorn
