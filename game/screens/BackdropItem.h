#pragma once
// One background picture of a board, a menu scene or a help bubble, at its
// top-left corner in design pixels.
#include <cstdint>

namespace Vorn {

class Image;

struct BackdropItem {
    Image* image = nullptr;            // not owned
    Image* blurredImage = nullptr;     // a blurred copy, when the object has "blur"
    Image* nameChangeImage = nullptr;  // shown instead while the pairs board changes names
    float nameChangeAlpha = 0;
    float blur = 0;
    std::uint8_t alpha = 255;
    bool afterFish = false;  // drawn after the (small) fish
    float x = 0;
    float y = 0;
};

}  // namespace Vorn
