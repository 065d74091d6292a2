#pragma once
// Which vector instructions the pixel routines may use. Routines that have
// a vector form pick it only up to this level, so one switch runs the whole
// test suite on the plain routines too (VORN_SIMD=none in the environment,
// read at the first call, or SetSimdLevel from a test; VORN_SIMD=sse2 stops
// at the baseline, VORN_SIMD=avx2 below AVX-512).
namespace Vorn::Plat {

enum class SimdLevel {
    None = 0,     // plain C++ only
    Sse2 = 1,     // the x86-64 baseline
    Avx2 = 2,     // when the processor has it (routines built for it alone)
    Avx512 = 3,   // AVX-512 F and BW, when the processor and the system have them
};

// The level in force: the highest this build and machine have, unless
// lowered by VORN_SIMD or SetSimdLevel.
SimdLevel GetSimdLevel();
// Caps the level (never above what the build has); returns the previous one.
SimdLevel SetSimdLevel(SimdLevel level);
// The highest level this build can run on this processor.
SimdLevel BuildSimdLevel();

}  // namespace Vorn::Plat
