#pragma once
// The MT19937 generator from which every framework and game random number is
// drawn, so that a recorded seed replays a run exactly. Outputs are the
// tempered 32-bit values with bit 31 cleared (0 to 2147483647).
#include <cstdint>

namespace Vorn {

class MersenneRandom {
public:
    static constexpr uint32_t DefaultSeed = 4357;

    MersenneRandom() { Seed(DefaultSeed); }
    explicit MersenneRandom(uint32_t seed) { Seed(seed); }

    // A seed of 0 is taken as DefaultSeed.
    void Seed(uint32_t seed);
    int Next();
    // Next modulo bound: 0 to bound - 1. A bound of 0 gives 0 (the draw is
    // still taken); a negative bound acts as its magnitude, since the
    // remainder of a non-negative value is never negative: NextBelow(-6)
    // lies in 0..5.
    int NextBelow(int bound);
    // scale * Next / 2147483647: 0 to scale inclusive.
    float NextFloat(float scale);

private:
    void Regenerate();

    static constexpr int StateSize = 624;
    uint32_t mState[StateSize];
    int mIndex = StateSize;
};

// The process-wide generator, seeded with 4357 before main runs.
MersenneRandom& GlobalRandom();

void SeedRandom(uint32_t seed);
int RandomInt();
int RandomBelow(int bound);
float RandomFloat(float scale);

}  // namespace Vorn
