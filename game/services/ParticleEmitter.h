#pragma once
// A live particle effect: the header of a ".psi" file with the image to draw,
// a position, and up to 500 particles in a fixed array (no allocation per
// particle; a dead particle is replaced by the last one).
//
// Emission time: -2 stopped, -1 endless, otherwise seconds since the start.
// A stopped emitter still moves and draws the particles it has.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game/services/Particle.h"
#include "game/services/ParticleFile.h"

namespace Vorn {

class Graphics;
class Image;

class ParticleEmitter {
public:
    static constexpr int MaxParticles = 500;
    static constexpr float Stopped = -2.0f;
    static constexpr float Endless = -1.0f;

    ParticleEmitter() = default;
    ParticleEmitter(const ParticleEmitter&) = delete;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    // Everything reset and stopped, with a fixed step of 1 / rate (none for
    // a rate of 0), then the header (and with readRecords the records) read
    // from the file through the pak layer. A file that cannot be read, or
    // is shorter than its header, leaves the header zero. problem (when
    // given) says what is wrong with the file, to follow its name: one that
    // cannot be read, is empty or cut short, or whose header numbers are out
    // of range (ParticleHeaderProblem; such a header is still taken here).
    void LoadPrototype(const std::string& path, Image* image, float rate, bool readRecords,
                       std::string* problem = nullptr);
    // A stopped emitter with a copy of the header and the image, no fixed
    // step, no particles, at (0, 0).
    static std::unique_ptr<ParticleEmitter> FromDef(const ParticleHeader& header, Image* image);

    // With carry the whole cloud moves with the emitter; without, new
    // particles are spread along the way from the old to the new position.
    void SetPosition(float x, float y, bool carry);
    void Restart();
    void Stop(bool clearParticles);
    // One step of dt, or with a fixed step at most one step per call.
    void Update(float dt);
    void Simulate(float dt);
    void Draw(Graphics* g);

    bool IsStopped() const { return mEmissionTime == Stopped; }
    float GetEmissionTime() const { return mEmissionTime; }
    int GetParticleCount() const { return mParticleCount; }
    const Particle& GetParticle(int index) const { return mParticles[index]; }
    const ParticleHeader& GetHeader() const { return mHeader; }
    float GetX() const { return mX; }
    float GetY() const { return mY; }

    // Copied from the definition by whoever starts the effect.
    int mAdditive = 0;
    float mDrawOffsetX = 0;
    float mDrawOffsetY = 0;
    // From the file's records; emitters made from a definition have none.
    std::vector<ParticlePoint> mClipPolygon;
    std::vector<ParticlePoint> mPath;
    int32_t mPathSettings[2] = {0, 0};

private:
    void Spawn();
    static void SeedOnFirstUse();

    ParticleHeader mHeader;
    float mFixedStep = 0;
    float mStepAccumulator = 0;
    float mEmissionTime = Stopped;
    float mEmissionCarry = 0;
    float mPrevX = 0;
    float mPrevY = 0;
    float mX = 0;
    float mY = 0;
    int mParticleCount = 0;
    std::array<Particle, MaxParticles> mParticles{};
};

}  // namespace Vorn
