/*
 * Checks MersenneRandom against std::mt19937: each output equals the reference output with bit 31
 * cleared. Further tests cover seed 0 falling back to 4357, reseeding, the bounded and float
 * draws, and the global functions sharing one generator.
 */
#include "util/MersenneRandom.h"

#include <gtest/gtest.h>

#include <random>

using Vorn::MersenneRandom;

TEST(MersenneRandom, MatchesTheReferenceGeneratorMaskedTo31Bits) {
    for (uint32_t seed : {5489u, 4357u, 1u, 0xFFFFFFFFu, 123456789u}) {
        SCOPED_TRACE(seed);
        MersenneRandom ours(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 5000; ++i)  // several regenerations of the state
            ASSERT_EQ(ours.Next(), static_cast<int>(reference() & 0x7FFFFFFFu)) << "output " << i;
    }
}

TEST(MersenneRandom, PublishedFirstOutputsForSeed5489) {
    // The first MT19937 outputs for seed 5489, bit 31 cleared.
    MersenneRandom r(5489);
    EXPECT_EQ(r.Next(), static_cast<int>(3499211612u & 0x7FFFFFFFu));
    // 581869302 is below 2^31, so clearing bit 31 leaves it unchanged.
    EXPECT_EQ(r.Next(), static_cast<int>(581869302u));
    EXPECT_EQ(r.Next(), static_cast<int>(3890346734u & 0x7FFFFFFFu));
}

TEST(MersenneRandom, SeedZeroActsAs4357AndReseedingRestarts) {
    // Seed 0, seed 4357 and the default constructor must give the same sequence.
    MersenneRandom zero(0);
    MersenneRandom fallback(4357);
    MersenneRandom fresh;  // default-constructed like the global one
    for (int i = 0; i < 1000; ++i) {
        const int v = zero.Next();
        ASSERT_EQ(v, fallback.Next());
        ASSERT_EQ(v, fresh.Next());
    }
    MersenneRandom r(77);
    const int first = r.Next();
    r.Next();
    r.Seed(77);
    EXPECT_EQ(r.Next(), first);
}

TEST(MersenneRandom, Bounds) {
    MersenneRandom r(99);
    MersenneRandom twin(99);
    for (int i = 0; i < 2000; ++i) {
        const int raw = twin.Next();
        // Each bounded or float call takes exactly one draw, which keeps r and twin in step. A
        // bound of -6 acts as 6, and NextFloat(1) divides the draw by 2147483647.
        switch (i % 5) {
        case 0: EXPECT_EQ(r.NextBelow(1), 0); break;
        case 1: EXPECT_EQ(r.NextBelow(0), 0); break;  // no division by zero
        case 2: EXPECT_EQ(r.NextBelow(10), raw % 10); break;
        case 3: {
            const int v = r.NextBelow(-6);
            EXPECT_EQ(v, raw % 6);
            break;
        }
        case 4: {
            const float f = r.NextFloat(1.0f);
            EXPECT_GE(f, 0.0f);
            EXPECT_LE(f, 1.0f);
            EXPECT_FLOAT_EQ(f, static_cast<float>(raw / 2147483647.0));
            break;
        }
        }
    }
    // A bound of 0 still takes a draw: the sequence stays the same.
    EXPECT_EQ(r.Next(), twin.Next());
    // The magnitude of INT32_MIN is 2^31, larger than any 31-bit draw, so the remainder is the
    // draw itself.
    EXPECT_EQ(r.NextBelow(INT32_MIN), twin.Next());
}

TEST(MersenneRandom, GlobalFunctionsUseOneGenerator) {
    // Seeding the global generator with 2024 makes its draws match a local one seeded alike, call
    // for call.
    Vorn::SeedRandom(2024);
    MersenneRandom local(2024);
    EXPECT_EQ(Vorn::RandomInt(), local.Next());
    EXPECT_EQ(Vorn::RandomBelow(100), local.NextBelow(100));
    EXPECT_FLOAT_EQ(Vorn::RandomFloat(4.0f), local.NextFloat(4.0f));
}
