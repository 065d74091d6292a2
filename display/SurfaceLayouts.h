#pragma once
// Building blocks of the surface routines (display/Surface*.cpp only): the
// layout policies every routine is written against, pixel access, and the
// per-channel sum and spread forms the formulas use.
//
// A routine is one template over a layout policy. AnyLayout reads masks,
// shifts and bit counts at run time and is the general routine of every
// layout; FixedLayout makes them constants, so the same text compiles into
// the specialised routine of one named layout. All arithmetic is unsigned
// 32-bit and truncating, as the formulas are written.
#include <bit>
#include <cstdint>
#include <cstring>

#include "display/SurfaceFormat.h"
#include "platform/SimdLevel.h"

#if defined(__GNUC__)
#define VORN_SURFACE_INLINE inline __attribute__((always_inline))
#else
#define VORN_SURFACE_INLINE inline
#endif

namespace Vorn::SurfacePixels {

using u32 = std::uint32_t;

template <int Bpp>
struct AnyLayout {
    static constexpr int kBpp = Bpp;
    u32 m[3];
    int sh[3];
    int bt[3];
    u32 max[3];
    bool order;

    explicit AnyLayout(const SurfaceFormat& f) : order(f.rgbOrder)
    {
        for (int c = 0; c < 3; ++c) {
            m[c] = f.mask[c];
            sh[c] = f.shift[c];
            bt[c] = f.bits[c];
            max[c] = f.Max(c);
        }
    }
    VORN_SURFACE_INLINE u32 Mask(int c) const { return m[c]; }
    VORN_SURFACE_INLINE int Shift(int c) const { return sh[c]; }
    VORN_SURFACE_INLINE int Bits(int c) const { return bt[c]; }
    // The clamp table's entry: min(i, 2^bits - 1).
    VORN_SURFACE_INLINE u32 Clamp(int c, u32 i) const { return i < max[c] ? i : max[c]; }
    VORN_SURFACE_INLINE bool RgbOrder() const { return order; }
};

template <u32 R, u32 G, u32 B>
struct FixedLayout {
    static constexpr int kBpp = (R | G | B) > 0xFFFFu ? 32 : 16;
    static constexpr u32 kMask[3] = {R, G, B};

    explicit FixedLayout(const SurfaceFormat&) {}
    static constexpr u32 Mask(int c) { return kMask[c]; }
    static constexpr int Shift(int c) { return std::countr_zero(kMask[c]); }
    static constexpr int Bits(int c) { return std::popcount(kMask[c]); }
    static constexpr u32 Clamp(int c, u32 i)
    {
        const u32 mx = (1u << Bits(c)) - 1u;
        return i < mx ? i : mx;
    }
    static constexpr bool RgbOrder() { return B < G && G < R; }
};

using Rgb565 = FixedLayout<0xF800, 0x07E0, 0x001F>;
using Bgr565 = FixedLayout<0x001F, 0x07E0, 0xF800>;
using Rgb555 = FixedLayout<0x7C00, 0x03E0, 0x001F>;
using Xrgb8888 = FixedLayout<0xFF0000, 0xFF00, 0xFF>;
using Xbgr8888 = FixedLayout<0xFF, 0xFF00, 0xFF0000>;

// Logical shifts that give 0 instead of undefined behaviour for counts a
// malformed format could produce.
VORN_SURFACE_INLINE u32 Shl(u32 v, int n)
{
    return static_cast<unsigned>(n) < 32u ? v << n : 0u;
}
VORN_SURFACE_INLINE u32 Shr(u32 v, int n)
{
    return static_cast<unsigned>(n) < 32u ? v >> n : 0u;
}

template <int Bpp>
VORN_SURFACE_INLINE u32 Load(const std::uint8_t* row, int x)
{
    if constexpr (Bpp == 16) {
        std::uint16_t w;
        std::memcpy(&w, row + static_cast<std::ptrdiff_t>(x) * 2, 2);
        return w;
    } else {
        u32 w;
        std::memcpy(&w, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
        return w;
    }
}

// A 16-bit surface keeps the low 16 bits of the value.
template <int Bpp>
VORN_SURFACE_INLINE void Store(std::uint8_t* row, int x, u32 v)
{
    if constexpr (Bpp == 16) {
        const std::uint16_t w = static_cast<std::uint16_t>(v);
        std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 2, &w, 2);
    } else {
        std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &v, 4);
    }
}

VORN_SURFACE_INLINE std::uint8_t* Row(const SurfaceTarget& t, int y)
{
    return t.bits + static_cast<std::ptrdiff_t>(y) * t.pitch;
}

// Sum over red, green and blue of f(c); the fields never overlap, so the
// sum is their OR.
template <class F>
VORN_SURFACE_INLINE u32 Sum3(F f)
{
    return f(0) + f(1) + f(2);
}

// The 8-bit channel of an 0xAARRGGBB word: 0 red, 1 green, 2 blue.
VORN_SURFACE_INLINE u32 ArgbChannel(u32 s, int c)
{
    return (s >> (16 - 8 * c)) & 0xFFu;
}

// The spread form of 16-bit pixels: (p | p << 16) & K, folded back with
// v | v >> 16 (the store keeps the low 16 bits).
inline constexpr u32 kSpread565 = 0x07E0F81Fu;
inline constexpr u32 kSpread555 = 0x03E07C1Fu;
VORN_SURFACE_INLINE u32 Spread(u32 p, u32 k)
{
    return (p | p << 16) & k;
}
VORN_SURFACE_INLINE u32 Fold(u32 v)
{
    return (v | v >> 16) & 0xFFFFu;
}

// The spread mask of a 16-bit layout by its green mask, 0 for neither.
template <class L>
VORN_SURFACE_INLINE u32 SpreadMaskOf(const L& l)
{
    if constexpr (L::kBpp != 16)
        return 0;
    else
        return l.Mask(1) == 0x7E0u ? kSpread565 : l.Mask(1) == 0x3E0u ? kSpread555 : 0u;
}

// Tint multipliers: each channel times the colour's alpha / 255.
struct Tint {
    u32 k[3];
    bool grey;
    u32 m;  // the common multiplier when grey
};
inline Tint MakeTint(int r, int g, int b, int a)
{
    Tint t;
    const int c[3] = {r, g, b};
    for (int i = 0; i < 3; ++i)
        t.k[i] = static_cast<u32>(c[i]) * static_cast<u32>(a) / 255u;
    t.grey = t.k[0] == t.k[1] && t.k[1] == t.k[2];
    t.m = t.k[0];
    return t;
}

}  // namespace Vorn::SurfacePixels

namespace Vorn::SurfacePixels {

// One table of a routine family per layout, in SurfaceLayout's order.
// Make<L>::Get() gives the family's table written against layout L.
template <template <class> class Make, class Table>
constexpr Table TableForLayout(SurfaceLayout layout)
{
    switch (layout) {
    case SurfaceLayout::Any16:
        return Make<AnyLayout<16>>::Get();
    case SurfaceLayout::Any32:
        return Make<AnyLayout<32>>::Get();
    case SurfaceLayout::Rgb565:
        return Make<Rgb565>::Get();
    case SurfaceLayout::Bgr565:
        return Make<Bgr565>::Get();
    case SurfaceLayout::Rgb555:
        return Make<Rgb555>::Get();
    case SurfaceLayout::Xrgb8888:
        return Make<Xrgb8888>::Get();
    case SurfaceLayout::Xbgr8888:
        return Make<Xbgr8888>::Get();
    default:
        return Table{};
    }
}

template <template <class> class Make, class Table>
struct LayoutTables {
    Table byLayout[static_cast<int>(SurfaceLayout::Count)];
    constexpr LayoutTables()
    {
        for (int i = 0; i < static_cast<int>(SurfaceLayout::Count); ++i)
            byLayout[i] = TableForLayout<Make, Table>(static_cast<SurfaceLayout>(i));
    }
    constexpr const Table& operator[](SurfaceLayout l) const { return byLayout[static_cast<int>(l)]; }
};

// The table of a family for a format: the no-op table for depths the
// routines do not draw, the vector table of 8-8-8 where the level allows
// (null: none; xrgbWide for AVX2, xrgbWidest for AVX-512), else the
// layout's own.
template <class Table, class Tables>
const Table& PickTable(const SurfaceFormat& f, Plat::SimdLevel level, const Tables& tables, const Table& none,
                       const Table* xrgbVector, const Table* xrgbWide = nullptr, const Table* xrgbWidest = nullptr)
{
    if (f.bitsPerPixel != 16 && f.bitsPerPixel != 32)
        return none;
    // Never above what this processor runs, whatever the caller asks.
    if (level > Plat::BuildSimdLevel())
        level = Plat::BuildSimdLevel();
    const SurfaceLayout layout = ClassifySurface(f);
    if (xrgbWidest != nullptr && level >= Plat::SimdLevel::Avx512 && layout == SurfaceLayout::Xrgb8888)
        return *xrgbWidest;
    if (xrgbWide != nullptr && level >= Plat::SimdLevel::Avx2 && layout == SurfaceLayout::Xrgb8888)
        return *xrgbWide;
    if (xrgbVector != nullptr && level >= Plat::SimdLevel::Sse2 && layout == SurfaceLayout::Xrgb8888)
        return *xrgbVector;
    return tables[layout];
}

// The general table of a family for a depth.
template <class Table, class Tables>
const Table& GeneralTable(int bitsPerPixel, const Tables& tables, const Table& none)
{
    return bitsPerPixel == 16 ? tables[SurfaceLayout::Any16] : bitsPerPixel == 32 ? tables[SurfaceLayout::Any32] : none;
}

}  // namespace Vorn::SurfacePixels
