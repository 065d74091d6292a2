#include "game/services/ParticleMath.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "util/MersenneRandom.h"

namespace Vorn {

namespace {

// Main thread only, like the emitters that draw from it.
uint32_t gParticleSeed = 0;
bool gParticleSeeded = false;

}  // namespace

float NextRandom(float a, float b)
{
    gParticleSeed = gParticleSeed * 214013u + 2531011u;
    // (seed >> 16) x 65537 stays below 2^32: the fraction lies in [0, 1).
    const double fraction = static_cast<double>((gParticleSeed >> 16) * 65537u) / 4294967296.0;
    return static_cast<float>(a + static_cast<double>(b - a) * fraction);
}

void SeedParticleRandom(uint32_t seed)
{
    gParticleSeed = seed != 0 ? seed : static_cast<uint32_t>(RandomInt());
    gParticleSeeded = true;
}

void ResetParticleRandom()
{
    gParticleSeed = 0;
    gParticleSeeded = false;
}

bool IsParticleRandomSeeded()
{
    return gParticleSeeded;
}

float FastInvSqrt(float v)
{
    const float y = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(v) >> 1));
    return y * (1.5f - 0.4999f * v * y * y);
}

float AngleOf(float x, float y)
{
    return std::atan2(y, x);
}

float AngleOf(float x1, float y1, float x2, float y2)
{
    const float s1 = FastInvSqrt(x1 * x1 + y1 * y1);
    const float s2 = FastInvSqrt(x2 * x2 + y2 * y2);
    const float dot = x1 * s1 * x2 * s2 + y1 * s1 * y2 * s2;
    // The approximate lengths can put a parallel pair just past 1, where
    // acos has no value.
    return std::acos(std::clamp(dot, -1.0f, 1.0f));
}

}  // namespace Vorn
