#pragma once
// Shows 32-bit frames in an SDL window, for a display that keeps its picture
// in memory. Kept apart from the host's headers on purpose: the drawing
// layer's types must not meet the window host's in one file.
#include <cstdint>
#include <memory>

struct SDL_Window;

namespace Vorn {

class AppSdlFrame {
public:
    // Null when the window has no renderer to offer.
    static std::unique_ptr<AppSdlFrame> Create(SDL_Window* window);
    virtual ~AppSdlFrame();
    // Presents width x height pixels (0xAARRGGBB, alpha ignored), rows packed.
    virtual void Show(const uint32_t* pixels, int width, int height) = 0;
};

}  // namespace Vorn
