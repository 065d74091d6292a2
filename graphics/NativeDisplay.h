#pragma once
// Pixel format of the display's drawing surfaces, so software images can
// build pixels in it. The display back end fills it in.

namespace Vorn {

class NativeDisplay {
public:
    virtual ~NativeDisplay() = default;

    int bitsPerPixel = 0;
    int redMask = 0;
    int greenMask = 0;
    int blueMask = 0;
    int redBits = 0;
    int greenBits = 0;
    int blueBits = 0;
    int redShift = 0;
    int greenShift = 0;
    int blueShift = 0;
};

}  // namespace Vorn
