#pragma once
// The live particle effects of one owner (a board, the main menu, a comics
// scene): at most 100 emitters, updated and drawn in order. An emitter that
// has stopped and has no particles left is deleted by the next update.
#include <memory>
#include <vector>

#include "game/services/ParticleEmitter.h"

namespace Vorn {

class Graphics;
class Image;
struct ParticleHeader;

class ParticleManager {
public:
    static constexpr int MaxEmitters = 100;

    // The value is kept but not used (the boards pass 60).
    explicit ParticleManager(float frameRate);
    ~ParticleManager();
    ParticleManager(const ParticleManager&) = delete;
    ParticleManager& operator=(const ParticleManager&) = delete;

    // A new emitting emitter at (x, y) in design pixels, owned by the
    // manager; null when 100 are live. The caller copies the definition's
    // additive flag into it.
    ParticleEmitter* AddEmitter(const ParticleHeader& header, Image* image, float x, float y);
    void Update(float dt);
    void Draw(Graphics* g);
    // Deletes the emitter (one this manager does not hold is left alone);
    // the last emitter takes its place.
    void RemoveEmitter(ParticleEmitter* emitter);
    void Clear();

    // Whether the emitter is still held: an emitter that has ended is
    // deleted by Update, so a caller keeping a pointer asks before using it.
    bool HasEmitter(const ParticleEmitter* emitter) const;
    int GetEmitterCount() const { return static_cast<int>(mEmitters.size()); }
    ParticleEmitter* GetEmitter(int index) const { return mEmitters[index].get(); }

    // Given to every emitter added afterwards.
    float mDrawOffsetX = 0;
    float mDrawOffsetY = 0;

private:
    void RemoveAt(size_t index);

    [[maybe_unused]] float mFrameRate;
    std::vector<std::unique_ptr<ParticleEmitter>> mEmitters;
};

}  // namespace Vorn
