/*
 * Gives the base Image its copy constructor, the shared empty image and default drawing primitives
 * that do nothing, so an image used as a destination ignores every request a subclass does not
 * override. Outlines and span fills are the exceptions: both are broken into calls to the virtual
 * FillRect, so a subclass that implements only FillRect gets them too. A copy carries size, frame
 * grid and its own copy of the animation record, but leaves the path empty and mDrawnFrom false.
 */
#include "graphics/Image.h"

namespace Vorn {

Image::Image(const Image& other)
    : mWidth(other.mWidth),
      mHeight(other.mHeight),
      mNumRows(other.mNumRows),
      mNumCols(other.mNumCols),
      mAnim(other.mAnim ? std::make_unique<ImageAnim>(*other.mAnim) : nullptr)
{
}

Image::~Image() = default;

Image& Image::Empty()
{
    // A function-local static, built on the first call and then the same object for the rest of
    // the program, shared by every caller.
    static Image empty;
    return empty;
}

void Image::CopyFrameLayout(const Image& other)
{
    mNumRows = other.mNumRows;
    mNumCols = other.mNumCols;
    // A deep copy, so the two images never share one animation record; a source without one clears
    // this image's record.
    mAnim = other.mAnim ? std::make_unique<ImageAnim>(*other.mAnim) : nullptr;
}

bool Image::FillPolygon(const Point*, int, const Rect&, const Color&, DrawMode, int, int)
{
    return false;
}

void Image::FillRect(const Rect&, const Color&, DrawMode) {}

void Image::OutlineRect(const Rect& r, const Color& color, DrawMode mode)
{
    // Corners belong to the top and bottom rows, and the sides fill only the rows between. For r =
    // (10, 20, 4, 3) the rows cover x 10..14 at y 20 and y 23, the sides cover y 21..22 at x 10
    // and x 14: a 5 x 4 border.
    FillRect(Rect(r.x, r.y, r.width + 1, 1), color, mode);
    FillRect(Rect(r.x, r.y + r.height, r.width + 1, 1), color, mode);
    FillRect(Rect(r.x, r.y + 1, 1, r.height - 1), color, mode);
    FillRect(Rect(r.x + r.width, r.y + 1, 1, r.height - 1), color, mode);
}

void Image::ClearRect(const Rect&) {}

void Image::DrawLine(double, double, double, double, const Color&, DrawMode) {}

void Image::DrawLineAntialiased(double, double, double, double, const Color&, DrawMode) {}

void Image::FillSpans(const Span* spans, int count, const Color& color, DrawMode mode)
{
    // Each span becomes a rectangle one pixel high; a count of zero or less fills nothing.
    for (int i = 0; i < count; ++i)
        FillRect(Rect(spans[i].x, spans[i].y, spans[i].width, 1), color, mode);
}

void Image::FillSpansWithCoverage(const Span*, int, const Color&, DrawMode, const std::uint8_t*, int, int, int, int)
{
}

void Image::Blit(Image*, int, int, const Rect&, const Color&, DrawMode) {}

void Image::BlitFloat(Image*, float, float, const Rect&, const Rect&, const Color&, DrawMode) {}

void Image::BlitRotated(Image*, float, float, const Rect&, const Rect&, const Color&, DrawMode, double, float, float)
{
}

void Image::BlitStretched(Image*, const Rect&, const Rect&, const Rect&, const Color&, DrawMode, bool) {}

void Image::BlitTransformed(Image*, float, float, const Matrix3x3&, const Rect&, const Color&, DrawMode, const Rect&,
                            bool)
{
}

void Image::BlitTriangles(Image*, const TriVertex (*)[3], int, const Rect&, const Color&, DrawMode, float, float,
                          bool)
{
}

void Image::BlitMirrored(Image*, int, int, const Rect&, const Color&, DrawMode) {}

void Image::BlitStretchedMirrored(Image*, const Rect&, const Rect&, const Rect&, const Color&, DrawMode, bool) {}

}  // namespace Vorn
