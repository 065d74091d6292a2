#pragma once
// A width:height ratio kept reduced by the greatest common divisor of its
// terms: the application's 4:3 design ratio and the display's size ratios.

namespace Vorn {

struct AspectFraction {
    int numerator = 1;
    int denominator = 1;

    // Stores both terms divided by their greatest common divisor, so 640x480
    // and 1024x768 both give 4/3 and 5x0 gives 1/0. 0x0 has no divisor and
    // leaves 1/1 rather than dividing by zero.
    void Set(int width, int height);
};

// Inline, so the display library, which uses it too, needs no object of the
// application library for it.
inline void AspectFraction::Set(int width, int height)
{
    // Euclid on unsigned magnitudes: no overflow for INT_MIN, and the
    // divisor is positive, so the signs of the terms stay as given.
    auto magnitude = [](int v) { return v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v); };
    unsigned a = magnitude(width), b = magnitude(height);
    while (b != 0) {
        const unsigned t = a % b;
        a = b;
        b = t;
    }
    if (a == 0) {
        numerator = denominator = 1;
        return;
    }
    numerator = static_cast<int>(static_cast<long long>(width) / a);
    denominator = static_cast<int>(static_cast<long long>(height) / a);
}

}  // namespace Vorn
