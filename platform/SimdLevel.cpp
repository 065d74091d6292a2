/*
 * Chooses the SIMD level for the program's code paths: the best level the processor and build
 * offer, optionally lowered through the VORN_SIMD environment variable. The chosen level lives in
 * one atomic int that is set on first use; GetSimdLevel reads it and SetSimdLevel swaps in a value
 * capped at BuildSimdLevel.
 */
#include "platform/SimdLevel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Vorn::Plat {

namespace {

SimdLevel FromEnvironment()
{
    const char* v = std::getenv("VORN_SIMD");
    // Unset or unknown values, or a request above what the build offers, fall through to
    // BuildSimdLevel; "avx512" is not recognised.
    if (v != nullptr && (std::strcmp(v, "none") == 0 || std::strcmp(v, "0") == 0))
        return SimdLevel::None;
    if (v != nullptr && std::strcmp(v, "sse2") == 0 && BuildSimdLevel() >= SimdLevel::Sse2)
        return SimdLevel::Sse2;
    if (v != nullptr && std::strcmp(v, "avx2") == 0 && BuildSimdLevel() >= SimdLevel::Avx2)
        return SimdLevel::Avx2;
    return BuildSimdLevel();
}

std::atomic<int>& Level()
{
    // A function-local static is initialised once, safely across threads, on the first call of
    // GetSimdLevel or SetSimdLevel.
    static std::atomic<int> level{static_cast<int>(FromEnvironment())};
    return level;
}

}  // namespace

SimdLevel BuildSimdLevel()
{
#if defined(__x86_64__) && defined(__GNUC__)
    // The processor's features, as far as the system saves their registers.
    static const SimdLevel level = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
                                       ? SimdLevel::Avx512
                                   : __builtin_cpu_supports("avx2") ? SimdLevel::Avx2
                                                                    : SimdLevel::Sse2;
    return level;
#elif defined(__SSE2__)
    return SimdLevel::Sse2;
#else
    return SimdLevel::None;
#endif
}

SimdLevel GetSimdLevel()
{
    return static_cast<SimdLevel>(Level().load(std::memory_order_relaxed));
}

SimdLevel SetSimdLevel(SimdLevel level)
{
    // This relies on the enumerators' order: asking for Avx512 on an Avx2 machine stores Avx2. The
    // previous level is returned.
    const int capped = static_cast<int>(level) < static_cast<int>(BuildSimdLevel()) ? static_cast<int>(level)
                                                                                      : static_cast<int>(BuildSimdLevel());
    return static_cast<SimdLevel>(Level().exchange(capped));
}

}  // namespace Vorn::Plat
