#pragma once
// Base of every image: size, source file, frame grid, animation record, and
// the drawing primitives a destination image may implement. The base draws
// nothing except outlines and span fills, which it builds from FillRect.
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/Color.h"
#include "graphics/DrawMode.h"
#include "graphics/ImageAnim.h"
#include "graphics/Matrix3x3.h"
#include "graphics/Point.h"
#include "graphics/Rect.h"
#include "graphics/TriVertex.h"

namespace Vorn {

// One horizontal run of pixels to fill.
struct Span {
    int y = 0;
    int x = 0;
    int width = 0;
};

class Image {
public:
    bool mDrawnFrom = false;  // set by every draw that reads this image as its source
    std::string mPath;        // file the image was loaded from
    int mWidth = 0;
    int mHeight = 0;
    int mNumRows = 1;  // frame grid
    int mNumCols = 1;
    std::unique_ptr<ImageAnim> mAnim;

    Image() = default;
    // Size, frame grid and a deep copy of the animation; not the path.
    Image(const Image& other);
    Image& operator=(const Image&) = delete;
    virtual ~Image();

    // A 0 x 0 image that ignores every drawing request.
    static Image& Empty();

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    int GetFrameWidth() const { return mNumCols != 0 ? mWidth / mNumCols : 0; }
    int GetFrameHeight() const { return mNumRows != 0 ? mHeight / mNumRows : 0; }
    void CopyFrameLayout(const Image& other);

    // Coordinates are destination pixels, already translated by the caller.
    // Blit and BlitMirrored, FillRect, ClearRect, the span fills and DrawLine
    // receive geometry already clipped; the other blits clip to the rectangle given.
    virtual bool FillPolygon(const Point* vertices, int count, const Rect& clip, const Color& color, DrawMode mode,
                             int tx, int ty);
    virtual void FillRect(const Rect& rect, const Color& color, DrawMode mode);
    virtual void OutlineRect(const Rect& rect, const Color& color, DrawMode mode);
    virtual void ClearRect(const Rect& rect);
    virtual void DrawLine(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode);
    virtual void DrawLineAntialiased(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode);
    virtual void FillSpans(const Span* spans, int count, const Color& color, DrawMode mode);
    virtual void FillSpansWithCoverage(const Span* spans, int count, const Color& color, DrawMode mode,
                                       const std::uint8_t* coverage, int mapX, int mapY, int mapWidth,
                                       int mapHeight);
    virtual void Blit(Image* src, int x, int y, const Rect& srcRect, const Color& color, DrawMode mode);
    virtual void BlitFloat(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                           DrawMode mode);
    virtual void BlitRotated(Image* src, float x, float y, const Rect& srcRect, const Rect& clip,
                             const Color& color, DrawMode mode, double angle, float centerX, float centerY);
    virtual void BlitStretched(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                               const Color& color, DrawMode mode, bool fast);
    virtual void BlitTransformed(Image* src, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                 const Color& color, DrawMode mode, const Rect& srcRect, bool bilinear);
    // triangles: count groups of three vertices.
    virtual void BlitTriangles(Image* texture, const TriVertex (*triangles)[3], int count, const Rect& clip,
                               const Color& color, DrawMode mode, float tx, float ty, bool bilinear);
    virtual void BlitMirrored(Image* src, int x, int y, const Rect& srcRect, const Color& color, DrawMode mode);
    virtual void BlitStretchedMirrored(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                       const Color& color, DrawMode mode, bool fast);
};

// A rectangle wholly inside the image's pixels: no negative position or size,
// and no edge past the image (huge values cannot wrap into a valid-looking one).
inline bool RectInsideImage(const Rect& r, const Image& image)
{
    return Rect(0, 0, image.mWidth, image.mHeight).Contains(r);
}

}  // namespace Vorn
