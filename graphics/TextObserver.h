#pragma once
// Told of every string that a Graphics draws into an image (not of
// measuring): how tools and tests check where a frame's texts went.
#include <string>

#include "graphics/Color.h"
#include "graphics/Rect.h"

namespace Vorn {

class Image;

// A string drawn through a Graphics, where it lands on its destination.
struct DrawnText {
    const Image* destination = nullptr;
    std::u16string text;
    Rect box;   // the font's line: from the left edge, ascent above to descent below the baseline
    Rect clip;  // the clip it was drawn under
    Color color;
};

class TextObserver {
public:
    virtual ~TextObserver() = default;
    virtual void TextDrawn(const DrawnText& drawn) = 0;
};

// One observer for the process; null ends the observing.
void SetTextObserver(TextObserver* observer);

}  // namespace Vorn
