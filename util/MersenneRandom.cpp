/*
 * Seed fills the 624-word state from one number. Regenerate rewrites the whole state in place once
 * every word has been used. Next tempers one word per call. The free functions all draw from one
 * static instance, so their calls share a single sequence.
 */
#include "util/MersenneRandom.h"

namespace Vorn {

void MersenneRandom::Seed(uint32_t seed) {
    mState[0] = seed == 0 ? DefaultSeed : seed;
    for (int i = 1; i < StateSize; ++i)
        mState[i] = 1812433253u * (mState[i - 1] ^ (mState[i - 1] >> 30)) + static_cast<uint32_t>(i);
    // Setting the index to the end makes the first Next regenerate before it reads.
    mIndex = StateSize;
}

void MersenneRandom::Regenerate() {
    constexpr int Shift = 397;
    for (int i = 0; i < StateSize; ++i) {
        const uint32_t y = (mState[i] & 0x80000000u) | (mState[(i + 1) % StateSize] & 0x7FFFFFFFu);
        uint32_t next = mState[(i + Shift) % StateSize] ^ (y >> 1);
        if (y & 1u) next ^= 0x9908B0DFu;
        mState[i] = next;
    }
    mIndex = 0;
}

int MersenneRandom::Next() {
    if (mIndex >= StateSize) Regenerate();
    uint32_t y = mState[mIndex++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    // Clearing bit 31 keeps the result a non-negative int.
    return static_cast<int>(y & 0x7FFFFFFFu);
}

int MersenneRandom::NextBelow(int bound) {
    const int value = Next();
    // A draw is taken even for a bound of 0, so the sequence that follows
    // does not depend on the bounds asked for.
    if (bound == 0) return 0;
    return value % bound;
}

float MersenneRandom::NextFloat(float scale) {
    // The divisor equals the largest Next, so that draw gives exactly scale.
    return static_cast<float>(scale * (Next() / 2147483647.0));
}

MersenneRandom& GlobalRandom() {
    static MersenneRandom instance;
    return instance;
}

void SeedRandom(uint32_t seed) { GlobalRandom().Seed(seed); }
int RandomInt() { return GlobalRandom().Next(); }
int RandomBelow(int bound) { return GlobalRandom().NextBelow(bound); }
float RandomFloat(float scale) { return GlobalRandom().NextFloat(scale); }

}  // namespace Vorn
