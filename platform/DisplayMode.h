#pragma once
// A display mode, shared by the window host (the desktop) and the drawing
// device (the modes it can switch to).
#include <cstdint>

namespace Vorn::Plat {

// A refresh rate of 0 means "the monitor's default".
struct DisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t refreshRate = 0;
    friend constexpr bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

}  // namespace Vorn::Plat
