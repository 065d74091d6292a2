#pragma once
// A colour as four plain ints; packed form 0xAARRGGBB.
#include <cstdint>

namespace Vorn {

class Color {
public:
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 255;

    // Passed wherever an untinted draw is meant; blitters compare against it.
    static const Color White;

    constexpr Color() = default;
    constexpr Color(int r, int g, int b, int a = 255) : red(r), green(g), blue(b), alpha(a) {}

    static constexpr Color FromRGB(int r, int g, int b) { return Color(r, g, b, 255); }
    static constexpr Color FromRGBA(int r, int g, int b, int a) { return Color(r, g, b, a); }

    // An alpha byte of 0 reads as opaque, so 0xRRGGBB literals are opaque colours.
    static constexpr Color FromPacked(std::uint32_t packed)
    {
        int a = packed < 0x01000000u ? 255 : static_cast<int>(packed >> 24);
        return Color(static_cast<int>((packed >> 16) & 0xFF), static_cast<int>((packed >> 8) & 0xFF),
                     static_cast<int>(packed & 0xFF), a);
    }
    static constexpr Color CopyOpaque(const Color& other) { return Color(other.red, other.green, other.blue, 255); }

    // Not masked: components outside 0..255 spill into their neighbours.
    constexpr std::uint32_t ToPacked() const
    {
        std::uint32_t v = static_cast<std::uint32_t>(alpha);
        v = (v << 8) | static_cast<std::uint32_t>(red);
        v = (v << 8) | static_cast<std::uint32_t>(green);
        v = (v << 8) | static_cast<std::uint32_t>(blue);
        return v;
    }

    constexpr int GetRed() const { return red; }
    constexpr int GetGreen() const { return green; }
    constexpr int GetBlue() const { return blue; }
    constexpr int GetAlpha() const { return alpha; }

    constexpr bool NotEqual(const Color& o) const
    {
        return red != o.red || green != o.green || blue != o.blue || alpha != o.alpha;
    }
    constexpr bool EqualsWhite() const { return !NotEqual(Color(255, 255, 255, 255)); }

    constexpr bool operator==(const Color& o) const { return !NotEqual(o); }
};

inline constexpr Color Color::White{255, 255, 255, 255};

}  // namespace Vorn
