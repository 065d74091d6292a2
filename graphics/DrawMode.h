#pragma once
// Blend mode of drawing operations and the pixel format codes of drawing targets.

namespace Vorn {

// Values other than these two can arrive (they come through as plain ints);
// each operation decides what it does with them.
enum class DrawMode : int {
    Normal = 0,    // source blended over the destination by its alpha
    Additive = 1,  // channels added, saturating at 255
};

enum class PixelFormatCode : int {
    Argb8888 = 0x8888,  // 32 bits with alpha; also what an unknown code means
    Rgb888 = 0x888,     // 32 bits, opaque
    Rgb565 = 0x565,
    Rgb555 = 0x555,
};

}  // namespace Vorn
