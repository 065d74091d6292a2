/*
 * Owns heap-allocated emitters, at most MaxEmitters of them, and updates and draws each one in
 * list order. A removal moves the last emitter into the freed slot. Pointers from AddEmitter
 * therefore stay valid for emitters that remain, but indices and order do not.
 */
#include "game/services/ParticleManager.h"

#include "game/services/ParticleFile.h"

namespace Vorn {

ParticleManager::ParticleManager(float frameRate) : mFrameRate(frameRate)
{
    // Reserved up front, so push_back never reallocates within the cap.
    mEmitters.reserve(MaxEmitters);
}

ParticleManager::~ParticleManager() = default;

ParticleEmitter* ParticleManager::AddEmitter(const ParticleHeader& header, Image* image, float x, float y)
{
    if (mEmitters.size() >= MaxEmitters)
        return nullptr;
    std::unique_ptr<ParticleEmitter> emitter = ParticleEmitter::FromDef(header, image);
    // The emitter is stopped without losing particles and placed, and only then restarted.
    emitter->Stop(false);
    emitter->SetPosition(x, y, false);
    emitter->Restart();
    // The offsets are copied once: changing the manager's offsets later does not move emitters
    // already added.
    emitter->mDrawOffsetX = mDrawOffsetX;
    emitter->mDrawOffsetY = mDrawOffsetY;
    mEmitters.push_back(std::move(emitter));
    return mEmitters.back().get();
}

void ParticleManager::RemoveAt(size_t index)
{
    // Swap and pop in constant time: the removed slot takes the last emitter. When index is the
    // last slot, only the pop happens.
    if (index + 1 != mEmitters.size())
        mEmitters[index] = std::move(mEmitters.back());
    mEmitters.pop_back();
}

void ParticleManager::Update(float dt)
{
    for (size_t i = 0; i < mEmitters.size();) {
        ParticleEmitter& emitter = *mEmitters[i];
        emitter.Update(dt);
        if (emitter.IsStopped() && emitter.GetParticleCount() == 0) {
            // The last emitter moves here and is updated in this same pass.
            RemoveAt(i);
            continue;
        }
        ++i;
    }
}

void ParticleManager::Draw(Graphics* g)
{
    for (const auto& emitter : mEmitters)
        emitter->Draw(g);
}

bool ParticleManager::HasEmitter(const ParticleEmitter* emitter) const
{
    if (emitter == nullptr)
        return false;
    for (const auto& held : mEmitters) {
        if (held.get() == emitter)
            return true;
    }
    return false;
}

void ParticleManager::RemoveEmitter(ParticleEmitter* emitter)
{
    for (size_t i = 0; i < mEmitters.size(); ++i) {
        if (mEmitters[i].get() == emitter) {
            RemoveAt(i);
            return;
        }
    }
}

void ParticleManager::Clear()
{
    // Deletes every emitter at once, including any that still have live particles.
    mEmitters.clear();
}

}  // namespace Vorn
