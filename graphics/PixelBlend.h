#pragma once
// Packed-word blend arithmetic shared by the software blitters. Channels are
// 0..255, weights 0..256; red and blue are blended together under 0xFF00FF,
// green apart. Everything is unsigned 32-bit.
#include <cstdint>

namespace Vorn::Blend {

// c := (s_c w + d_c (256 - w)) / 256, each channel truncated once after the sum.
// Alpha of the result is 0.
inline std::uint32_t MixOnce(std::uint32_t d, std::uint32_t s, std::uint32_t w)
{
    std::uint32_t iw = 256 - w;
    std::uint32_t rb = (((s & 0xFF00FFu) * w + (d & 0xFF00FFu) * iw) >> 8) & 0xFF00FFu;
    std::uint32_t g = (((s & 0xFF00u) * w + (d & 0xFF00u) * iw) >> 8) & 0xFF00u;
    return rb | g;
}

// The blit form: as MixOnce, but the two blue products are truncated apart
// before they are added, so blue can come out one lower.
inline std::uint32_t MixBlit(std::uint32_t d, std::uint32_t s, std::uint32_t w)
{
    std::uint32_t iw = 256 - w;
    std::uint32_t rb = ((((s & 0xFF00FFu) * w) & 0xFFFFFF00u) + (((d & 0xFF00FFu) * iw) & 0xFFFFFF00u)) >> 8;
    std::uint32_t g = (((s & 0xFF00u) * w + (d & 0xFF00u) * iw) >> 8) & 0xFF00u;
    return (rb & 0xFF00FFu) | g;
}

// The over rule for a source of opacity a (1..255) and colour s (alpha ignored)
// onto d, whose alpha may be anything: fa := da + (255 - da) a / 255,
// w := a 255 / fa, colour mixed by w, alpha fa. a = 0 leaves d.
template <bool BlitForm>
inline std::uint32_t Over(std::uint32_t d, std::uint32_t s, std::uint32_t a)
{
    if (a == 0)
        return d;
    std::uint32_t da = d >> 24;
    std::uint32_t fa = da + (255 - da) * a / 255;
    std::uint32_t w = a * 255 / fa;
    std::uint32_t rgb = BlitForm ? MixBlit(d, s, w) : MixOnce(d, s, w);
    return (fa << 24) | rgb;
}

inline std::uint32_t OverFill(std::uint32_t d, std::uint32_t s, std::uint32_t a) { return Over<false>(d, s, a); }
inline std::uint32_t OverBlit(std::uint32_t d, std::uint32_t s, std::uint32_t a) { return Over<true>(d, s, a); }

}  // namespace Vorn::Blend
