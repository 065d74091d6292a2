#pragma once
// The routines that draw straight into a locked 16- or 32-bit surface:
// fills, lines, coverage spans, blits, stretches and the rotation. Each
// family is a table of routines keyed by layout (SurfaceFormat.h), variant
// flags and vector level, chosen once per draw with the For... functions.
// The general routine of a family (AnyLayout) is what every other entry
// must match bit for bit.
//
// None of them clips: callers hand in geometry inside the target and the
// source. Lines and spans pass over pixels off the target as a safety net.
#include <cstdint>

#include "display/SurfaceFormat.h"
#include "graphics/Color.h"
#include "graphics/Image.h"
#include "graphics/Rect.h"
#include "platform/SimdLevel.h"

namespace Vorn {

// A source image as the blitters read it.
struct SurfaceSource {
    const std::uint32_t* argb = nullptr;     // 32-bit pixels, or the colour table of a palette form
    const std::uint8_t* indices = nullptr;   // palette form: one index per pixel
    const std::uint32_t* native = nullptr;   // native pixels, or the native palette (256)
    const std::uint8_t* runs = nullptr;      // alpha runs (normal) or additive runs
    int width = 0;                           // row stride in pixels
    int height = 0;
    bool transparent = false;                // some pixel has alpha 0
};

enum class SurfaceTintKind { White, Grey, Colour };

// The tint kind of a colour on the run paths: white, a grey multiplier or a colour.
SurfaceTintKind TintKindOf(const Color& color);

struct SurfaceFillKernels {
    using Fill = void (*)(const SurfaceTarget&, const Rect&, const Color&);
    using Line = void (*)(const SurfaceTarget&, double, double, double, double, const Color&);
    using Spans = void (*)(const SurfaceTarget&, const Span*, int, const Color&, const std::uint8_t* coverage,
                           int mapX, int mapY, int mapWidth, int mapHeight);
    Fill fillNormal = nullptr;
    Fill fillAdditive = nullptr;
    Line lineNormal = nullptr;
    Line lineAdditive = nullptr;
    Line lineAntialiased = nullptr;
    Spans coverageSpans = nullptr;
};

struct SurfaceBlitKernels {
    using Blit = void (*)(const SurfaceTarget&, const SurfaceSource&, int x, int y, const Rect& src, const Color&);
    Blit direct[2] = {};           // [palette]
    Blit copy[2][2] = {};          // [palette][transparent]
    Blit runs[2][2][3] = {};       // [palette][mirror][tint kind]
    Blit additive[2][2][2] = {};   // [palette][mirror][tinted]
};

struct SurfaceStretchKernels {
    using Stretch = void (*)(const SurfaceTarget&, const SurfaceSource&, const Rect& dest, const DoubleRect& src,
                             const Color&);
    // Rotation about (centreX, centreY) of the source rectangle placed at
    // (x, y), over the destination bounds.
    using Rotate = void (*)(const SurfaceTarget&, const SurfaceSource&, const Rect& src, float x, float y,
                            double angle, float centreX, float centreY, const DoubleRect& bounds, const Color&);
    Stretch nearest[2][2][2][2] = {};   // [palette][mirror][additive][tinted]
    Rotate rotate[2][2][2] = {};        // [palette][additive][tinted]
};

// The routines for a format at a vector level (the level in force when
// not given). Null tables are never returned; a depth other than 16 or 32
// gets routines that draw nothing.
const SurfaceFillKernels& SurfaceFillKernelsFor(const SurfaceFormat& format);
const SurfaceFillKernels& SurfaceFillKernelsFor(const SurfaceFormat& format, Plat::SimdLevel level);
const SurfaceBlitKernels& SurfaceBlitKernelsFor(const SurfaceFormat& format);
const SurfaceBlitKernels& SurfaceBlitKernelsFor(const SurfaceFormat& format, Plat::SimdLevel level);
const SurfaceStretchKernels& SurfaceStretchKernelsFor(const SurfaceFormat& format);
const SurfaceStretchKernels& SurfaceStretchKernelsFor(const SurfaceFormat& format, Plat::SimdLevel level);

// The general routines, whatever the layout (what the specialised ones are
// held to in the tests).
const SurfaceFillKernels& GeneralSurfaceFillKernels(int bitsPerPixel);
const SurfaceBlitKernels& GeneralSurfaceBlitKernels(int bitsPerPixel);
const SurfaceStretchKernels& GeneralSurfaceStretchKernels(int bitsPerPixel);

}  // namespace Vorn
