#pragma once
// The program's display for a test or benchmark application: the DirectDraw
// display on the host, without the 3D test (the software path is the one
// drawn) and without waiting for a display frame.
#include <memory>

#include "display/DDAppDisplay.h"

namespace VornTest {

inline std::unique_ptr<Vorn::AppDisplay> MakeProgramDisplay(Vorn::ImageServices* app, Vorn::Plat::Host& host,
                                                            int width, int height, int colourDepth,
                                                            int minVidMemoryMB, int recVidMemoryMB)
{
    Vorn::DisplaySettings s;
    s.width = width;
    s.height = height;
    s.colorDepth = colourDepth;
    s.waitForVSync = false;
    s.test3D = false;
    s.auto3D = false;
    s.minVidMemoryMB = minVidMemoryMB;
    s.recVidMemoryMB = recVidMemoryMB;
    return std::make_unique<Vorn::DDAppDisplay>(app, host, s);
}

}  // namespace VornTest
