#pragma once
// The particle emitters' own fast random numbers and vector helpers. The
// generator is one 32-bit linear congruential seed for the whole process,
// apart from the game's MersenneRandom: effects draw from it without moving
// the sequence that game logic and demos depend on.
#include <cstdint>

namespace Vorn {

// A value from a to b: the seed advances (seed x 214013 + 2531011) and its
// upper 16 bits pick the fraction.
float NextRandom(float a, float b);
// A seed of 0 takes the process's random generator's next value instead.
void SeedParticleRandom(uint32_t seed);
// Whether the generator has been seeded in this process.
bool IsParticleRandomSeeded();
// Forgets the seed: the next emitter seeds again from the process's generator.
// Each run of the application starts here, so that a replayed run draws its
// particles as the recorded one did even in a process that ran another.
void ResetParticleRandom();

// 1 / sqrt(v) to about 0.2%: one Newton step from the bit-trick guess.
float FastInvSqrt(float v);
// The angle of a vector, atan2(y, x).
float AngleOf(float x, float y);
// The angle between two vectors (0 to pi).
float AngleOf(float x1, float y1, float x2, float y2);

}  // namespace Vorn
