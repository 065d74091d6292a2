/*
 * Wraps a destination image with a drawing state (translation, clip, color, draw mode, scale,
 * filtering flags) and turns each call into a translated, clipped request to the image's own fill,
 * line and blit methods. PushState and PopState save and restore that state on a stack. A copy,
 * which Clone and the nine-piece drawing use, takes only the state and not that stack. Two
 * process-wide hooks are swapped atomically: a text observer told about each string drawn, and a
 * test that decides whether a destination is on a 3D screen. When that test says yes, transformed
 * drawing with float positions goes through the matrix path.
 */
#include "graphics/Graphics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "graphics/Font.h"
#include "graphics/IntRange.h"
#include "graphics/LazyTransform2D.h"
#include "graphics/TextObserver.h"

namespace Vorn {

namespace {

// Written with release in SetTextObserver and read with acquire in TellTextObserver, so an
// observer installed on another thread is seen fully built.
std::atomic<TextObserver*> gTextObserver{nullptr};

// The observer's report of a string drawn at (x, baseline) in destination pixels.
void TellTextObserver(const Graphics& g, const std::u16string& text, int x, int baseline)
{
    TextObserver* observer = gTextObserver.load(std::memory_order_acquire);
    // A destination with no width, or an empty string, is not reported.
    if (observer == nullptr || g.destination->mWidth <= 0 || text.empty())
        return;
    DrawnText drawn;
    drawn.destination = g.destination;
    drawn.text = text;
    const int ascent = g.font->GetAscent();
    // The box spans the line rather than the glyph ink: with baseline 100, ascent 12 and descent 4
    // its top is 88 and its height 16. It is not cut by the clip; the clip travels beside it.
    drawn.box = Rect(x, baseline - ascent, g.font->StringWidth(text), ascent + g.font->GetDescent());
    drawn.clip = g.clip;
    drawn.color = g.color;
    observer->TextDrawn(drawn);
}

// The test in use until one is installed, so every destination counts as not 3D.
bool NeverOn3DScreen(Image*)
{
    return false;
}

std::atomic<Graphics::On3DScreenTest> gOn3DScreenTest{&NeverOn3DScreen};

}  // namespace

void Graphics::SetOn3DScreenTest(On3DScreenTest test)
{
    // A null test puts the default back, so IsOn3DScreen never calls through a null pointer.
    gOn3DScreenTest.store(test != nullptr ? test : &NeverOn3DScreen);
}

bool Graphics::IsOn3DScreen(Image* image)
{
    return image != nullptr && gOn3DScreenTest.load()(image);
}

Graphics::Graphics(Image* dest)
{
    // Because a null destination becomes Image::Empty, every method can use destination without a
    // check, and the clip starts as the whole image.
    destination = dest != nullptr ? dest : &Image::Empty();
    clip = Rect(0, 0, destination->mWidth, destination->mHeight);
    // This tests dest, not the substitute, so a null destination is never 3D.
    destinationIs3D = IsOn3DScreen(dest);
}

// Only the GraphicsState part is copied; the other members of Graphics start default-constructed.
Graphics::Graphics(const Graphics& other) : GraphicsState(other) {}

Graphics::~Graphics() = default;

void Graphics::PushState()
{
    // Each push must be matched by a PopState to get this state back.
    mSavedStates.push_back(static_cast<const GraphicsState&>(*this));
}

void Graphics::PopState()
{
    // A pop with nothing saved leaves the state unchanged.
    if (mSavedStates.empty())
        return;
    CopyFrom(mSavedStates.back());
    mSavedStates.pop_back();
}

std::unique_ptr<Graphics> Graphics::Clone() const
{
    return std::make_unique<Graphics>(*this);
}

int Graphics::TranslatedX(int x) const
{
    // The float offset is added to x in double, so a large x keeps its exact value before the
    // result becomes an int.
    return TruncToInt(static_cast<double>(translateX) + x);
}

int Graphics::TranslatedY(int y) const
{
    return TruncToInt(static_cast<double>(translateY) + y);
}

void Graphics::Translate(int dx, int dy)
{
    // Offsets add up across calls, so nested Translate calls compose.
    translateX += static_cast<float>(dx);
    translateY += static_cast<float>(dy);
}

void Graphics::SetClipRect(int x, int y, int w, int h)
{
    // The new clip is not limited by the old one and can grow back to the whole destination.
    // NarrowClipRect below can only shrink it.
    clip = Rect::Intersection(Rect(TranslatedX(x), TranslatedY(y), w, h),
                              Rect(0, 0, destination->mWidth, destination->mHeight));
}

void Graphics::NarrowClipRect(int x, int y, int w, int h)
{
    clip = Rect::Intersection(Rect(TranslatedX(x), TranslatedY(y), w, h), clip);
}

// --- Shapes

void Graphics::FillRect(int x, int y, int w, int h)
{
    // A fully transparent color changes no pixel, so nothing is sent to the image.
    if (color.alpha == 0)
        return;
    Rect r = Rect::Intersection(Rect(TranslatedX(x), TranslatedY(y), w, h), clip);
    // An empty intersection has nothing to fill.
    if (r.width <= 0 || r.height <= 0)
        return;
    destination->FillRect(r, color, drawMode);
}

// The outline covers columns x..x+w and rows y..y+h, which is one pixel more than the width and
// height.
void Graphics::OutlineRect(int x, int y, int w, int h)
{
    // A negative size has no border; the image's outline would reach the
    // pixel left of or above the rectangle, possibly outside the image.
    if (color.alpha == 0 || w < 0 || h < 0)
        return;
    const int tx = TranslatedX(x);
    const int ty = TranslatedY(y);
    // The image draws the outline in one call only when the whole (w+1)×(h+1) area is inside the
    // clip. The guards keep w+1 and h+1 from overflowing.
    if (w < std::numeric_limits<int>::max() && h < std::numeric_limits<int>::max() &&
        clip.Contains(Rect(tx, ty, w + 1, h + 1))) {
        destination->OutlineRect(Rect(tx, ty, w, h), color, drawMode);
        return;
    }
    // Otherwise the outline is built from four clipped fills in untranslated coordinates, because
    // FillRect translates them. With w=4 and h=3, the top and bottom rows are 5 pixels wide at y
    // and y+3, and each side covers rows y+1..y+2. When h=0 the side fills have height -1 and draw
    // nothing.
    const int w1 = ClampToInt(std::int64_t{w} + 1);
    const int bottom = ClampToInt(std::int64_t{y} + h);
    const int right = ClampToInt(std::int64_t{x} + w);
    const int y1 = ClampToInt(std::int64_t{y} + 1);
    FillRect(x, y, w1, 1);
    FillRect(x, bottom, w1, 1);
    FillRect(x, y1, 1, h - 1);
    FillRect(right, y1, 1, h - 1);
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2)
{
    // Translation is applied in double so that ClipLine and the image work on fractional
    // endpoints.
    double fx1 = static_cast<double>(translateX) + x1;
    double fy1 = static_cast<double>(translateY) + y1;
    double fx2 = static_cast<double>(translateX) + x2;
    double fy2 = static_cast<double>(translateY) + y2;
    if (!ClipLine(fx1, fy1, fx2, fy2))
        return;
    destination->DrawLine(fx1, fy1, fx2, fy2, color, drawMode);
}

// Clips in two passes, x and then y, and orders the endpoints along each axis first, so the
// segment may come back reversed. It returns false when the segment lies wholly outside. A
// division only happens when one endpoint is inside and one outside, so the divisor is never zero.
bool Graphics::ClipLine(double& x1, double& y1, double& x2, double& y2) const
{
    const double left = clip.x;
    const double right = static_cast<double>(clip.x) + clip.width;  // first column outside
    const double top = clip.y;
    const double bottom = static_cast<double>(clip.y) + clip.height;

    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (x1 < left) {
        if (x2 < left)
            return false;
        y1 += (y2 - y1) / (x2 - x1) * (left - x1);
        x1 = left;
    }
    if (x2 >= right) {
        if (x1 >= right)
            return false;
        // The end is pulled to the last column inside. With clip x 0..9 and (5,0)-(15,10), y2
        // becomes 10 + 1×(9−15) = 4 and x2 becomes 9.
        y2 += (y2 - y1) / (x2 - x1) * (right - 1 - x2);
        x2 = right - 1;
    }

    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (y1 < top) {
        if (y2 < top)
            return false;
        x1 += (x2 - x1) / (y2 - y1) * (top - y1);
        y1 = top;
    }
    if (y2 >= bottom) {
        if (y1 >= bottom)
            return false;
        x2 += (x2 - x1) / (y2 - y1) * (bottom - 1 - y2);
        y2 = bottom - 1;
    }
    return true;
}

// --- Images

void Graphics::DrawImage(Image* image, int x, int y)
{
    if (image == nullptr)
        return;
    // Scaled drawing goes through DrawImagePart, which has the stretched path.
    if (scaleX != 1 || scaleY != 1) {
        DrawImagePart(image, x, y, Rect(0, 0, image->mWidth, image->mHeight));
        return;
    }
    const int tx = TranslatedX(x);
    const int ty = TranslatedY(y);
    Rect r = Rect::Intersection(Rect(tx, ty, image->mWidth, image->mHeight), clip);
    // The source starts where the clip cut into the image. With tx=-3 and clip.x=0, r.x is 0 and
    // the source x is 3.
    if (r.width >= 1 && r.height >= 1)
        destination->Blit(image, r.x, r.y, Rect(r.x - tx, r.y - ty, r.width, r.height), ImageColor(), drawMode);
}

void Graphics::DrawImagePart(Image* image, int x, int y, const Rect& srcRect)
{
    // A source rectangle reaching outside the image draws nothing.
    if (image == nullptr || !RectInsideImage(srcRect, *image))
        return;
    const int tx = TranslatedX(x);
    const int ty = TranslatedY(y);
    if (scaleX != 1 || scaleY != 1) {
        // Sizes are rounded up and positions scaled about the scale origin. With scaleX 2, origin
        // 10, tx 15 and width 5: dw=10 and dx=floor((15−10)×2)+10=20. The clip goes to the image
        // rather than being applied here.
        const int dw = TruncToInt(std::ceil(static_cast<float>(srcRect.width) * scaleX));
        const int dh = TruncToInt(std::ceil(static_cast<float>(srcRect.height) * scaleY));
        const int dx = TruncToInt(std::floor((static_cast<float>(tx) - scaleOriginX) * scaleX) + scaleOriginX);
        const int dy = TruncToInt(std::floor((static_cast<float>(ty) - scaleOriginY) * scaleY) + scaleOriginY);
        destination->BlitStretched(image, Rect(dx, dy, dw, dh), srcRect, clip, ImageColor(), drawMode, fastStretch);
        return;
    }
    Rect r = Rect::Intersection(Rect(tx, ty, srcRect.width, srcRect.height), clip);
    if (r.width >= 1 && r.height >= 1)
        destination->Blit(image, r.x, r.y,
                          Rect(srcRect.x + (r.x - tx), srcRect.y + (r.y - ty), r.width, r.height), ImageColor(),
                          drawMode);
}

void Graphics::DrawImageMirrored(Image* image, int x, int y, const Rect& srcRect)
{
    if (image == nullptr || !RectInsideImage(srcRect, *image))
        return;
    const int tx = TranslatedX(x);
    const int ty = TranslatedY(y);
    Rect r = Rect::Intersection(Rect(tx, ty, srcRect.width, srcRect.height), clip);
    if (r.width < 1 || r.height < 1)
        return;
    // What the clip cuts on the right comes off the source's left, and the reverse.
    const int sx = srcRect.x + srcRect.width + tx - r.x - r.width;
    // Worked case: source x 0 width 10, tx 0, and a clip keeping r.x 0 width 6 give sx=4, so
    // source columns 4..9 are drawn mirrored onto 0..5.
    destination->BlitMirrored(image, r.x, r.y, Rect(sx, srcRect.y + (r.y - ty), r.width, r.height), ImageColor(),
                              drawMode);
}

void Graphics::DrawImageStretched(Image* image, int x, int y, int w, int h)
{
    if (image == nullptr)
        return;
    // The whole image is stretched to w×h; clipping is left to the image.
    destination->BlitStretched(image, Rect(TranslatedX(x), TranslatedY(y), w, h),
                               Rect(0, 0, image->mWidth, image->mHeight), clip, ImageColor(), drawMode, fastStretch);
}

void Graphics::DrawImageStretchedPart(Image* image, const Rect& destRect, const Rect& srcRect)
{
    if (image == nullptr)
        return;
    destination->BlitStretched(image, Rect(TranslatedX(destRect.x), TranslatedY(destRect.y), destRect.width,
                                           destRect.height),
                               srcRect, clip, ImageColor(), drawMode, fastStretch);
}

void Graphics::DrawImageStretchedMirrored(Image* image, const Rect& destRect, const Rect& srcRect, bool mirror)
{
    if (image == nullptr)
        return;
    if (!mirror) {
        DrawImageStretchedPart(image, destRect, srcRect);
        return;
    }
    destination->BlitStretchedMirrored(image, Rect(TranslatedX(destRect.x), TranslatedY(destRect.y), destRect.width,
                                                   destRect.height),
                                       srcRect, clip, ImageColor(), drawMode, fastStretch);
}

void Graphics::DrawImageFloat(Image* image, float x, float y, const Rect& srcRect)
{
    if (image == nullptr)
        return;
    // The translation is added in float with no rounding, so subpixel positions reach the image.
    destination->BlitFloat(image, translateX + x, translateY + y, srcRect, clip, ImageColor(), drawMode);
}

void Graphics::DrawImageRotatedFloat(Image* image, float x, float y, double angle, float centerX, float centerY,
                                     const Rect* srcRect)
{
    if (image == nullptr)
        return;
    // A null srcRect means the whole image.
    const Rect src = srcRect != nullptr ? *srcRect : Rect(0, 0, image->mWidth, image->mHeight);
    destination->BlitRotated(image, translateX + x, translateY + y, src, clip, ImageColor(), drawMode, angle, centerX,
                             centerY);
}

void Graphics::DrawImageRotated(Image* image, int x, int y, double angle, int centerX, int centerY,
                                const Rect* srcRect)
{
    DrawImageRotatedFloat(image, static_cast<float>(x), static_cast<float>(y), angle, static_cast<float>(centerX),
                          static_cast<float>(centerY), srcRect);
}

void Graphics::DrawImageMatrix(Image* image, const Matrix3x3& matrix, const Rect& srcRect, float x, float y)
{
    if (image == nullptr)
        return;
    // Unlike the blit forms, this passes the state's bilinear flag and has no draw-mode-only
    // shortcut.
    destination->BlitTransformed(image, translateX + x, translateY + y, matrix, clip, ImageColor(), drawMode, srcRect,
                                 bilinear);
}

void Graphics::DrawImageTransformed(Image* image, LazyTransform2D& transform, float x, float y)
{
    if (image == nullptr)
        return;
    DrawImageWithTransform(Rect(0, 0, image->mWidth, image->mHeight), transform, image, x, y, false);
}

void Graphics::DrawImageTransformedFloat(Image* image, LazyTransform2D& transform, float x, float y)
{
    if (image == nullptr)
        return;
    DrawImageWithTransform(Rect(0, 0, image->mWidth, image->mHeight), transform, image, x, y, true);
}

void Graphics::DrawImagePartTransformed(Image* image, LazyTransform2D& transform, const Rect& srcRect, float x,
                                        float y)
{
    // The image is null-checked inside DrawImageWithTransform.
    DrawImageWithTransform(srcRect, transform, image, x, y, false);
}

void Graphics::DrawImagePartTransformedFloat(Image* image, LazyTransform2D& transform, const Rect& srcRect, float x,
                                             float y)
{
    DrawImageWithTransform(srcRect, transform, image, x, y, true);
}

// (x, y) is where the source rectangle's center goes. The cheapest path that can express the
// transform is chosen, and the order matters: complex first, then rotation, then translation only,
// then a pure horizontal mirror, then stretching.
void Graphics::DrawImageWithTransform(const Rect& srcRect, LazyTransform2D& transform, Image* image, float x,
                                      float y, bool floatPositioning)
{
    if (image == nullptr)
        return;
    const float hw = static_cast<float>(srcRect.width) / 2;
    const float hh = static_cast<float>(srcRect.height) / 2;

    // On a 3D screen, float positioning always takes the matrix path, even for simple transforms.
    if (transform.complex || (floatPositioning && IsOn3DScreen(destination))) {
        DrawImageMatrix(image, transform.GetMatrix(), srcRect, x, y);
        return;
    }
    if (transform.hasRotation) {
        // The rotation center in source pixels is the center moved against the pre-translation.
        const float cx = hw - transform.preTransX;
        const float cy = hh - transform.preTransY;
        const float px = x + transform.postTransX - cx + 0.5f;
        const float py = y + transform.postTransY - cy + 0.5f;
        if (floatPositioning)
            DrawImageRotatedFloat(image, px, py, transform.rotation, cx, cy, &srcRect);
        else
            DrawImageRotated(image, TruncToInt(px), TruncToInt(py), transform.rotation, TruncToInt(cx),
                             TruncToInt(cy), &srcRect);
        return;
    }
    // The top-left corner is the center minus half the size, plus both translations and half a
    // pixel.
    const float px = x + transform.preTransX + transform.postTransX - hw + 0.5f;
    const float py = y + transform.preTransY + transform.postTransY - hh + 0.5f;
    if (!transform.hasScale) {
        if (floatPositioning)
            DrawImageFloat(image, px, py, srcRect);
        else
            DrawImagePart(image, TruncToInt(px), TruncToInt(py), srcRect);
        return;
    }
    if (transform.scaleX == -1 && transform.scaleY == 1) {
        DrawImageMirrored(image, TruncToInt(px), TruncToInt(py), srcRect);
        return;
    }
    // The stretched rectangle is centered on (x+postTransX, y+postTransY), and the pre-translation
    // is not used here. With hw 8 and scaleX 2 it starts 16 pixels left of that point and is 32
    // wide.
    const float sw = transform.scaleX * hw;
    const float sh = transform.scaleY * hh;
    const Rect dest(TruncToInt(x + transform.postTransX - sw), TruncToInt(y + transform.postTransY - sh),
                    TruncToInt(2 * sw), TruncToInt(2 * sh));
    DrawImageStretchedMirrored(image, dest, srcRect, transform.scaleX == -1);
}

void Graphics::DrawTriangles(Image* texture, const TriVertex (*triangles)[3], int count)
{
    if (texture == nullptr || triangles == nullptr || count <= 0)
        return;
    // Vertices stay untranslated; the image gets the translation separately.
    destination->BlitTriangles(texture, triangles, count, clip, ImageColor(), drawMode, translateX, translateY,
                               bilinear);
}

void Graphics::DrawImageFrameInRect(Image* image, const Rect& destRect, int col, int row)
{
    // The frame must lie inside the image's column and row grid, otherwise nothing is drawn.
    if (image == nullptr || col < 0 || row < 0 || col >= image->mNumCols || row >= image->mNumRows)
        return;
    const int fw = image->GetFrameWidth();
    const int fh = image->GetFrameHeight();
    // The frame at (col×fw, row×fh) is stretched to fill destRect.
    DrawImageStretchedPart(image, destRect, Rect(col * fw, row * fh, fw, fh));
}

void Graphics::DrawNinePiece(Image* image, const Rect& destRect)
{
    if (image == nullptr)
        return;
    DrawNinePiecePart(image, destRect, Rect(0, 0, image->mWidth, image->mHeight));
}

void Graphics::DrawNinePiecePart(Image* image, const Rect& d, const Rect& s)
{
    if (image == nullptr || s.width <= 0 || s.height <= 0)
        return;
    // The middle third takes the remainder, so it is never empty.
    const int cw = s.width / 3;
    const int mw = s.width - 2 * cw;
    const int ch = s.height / 3;
    const int mh = s.height - 2 * ch;
    // The right and bottom corners sit flush with the destination's far edges.
    const int right = ClampToInt(std::int64_t{d.x} + d.width - cw);
    const int bottom = ClampToInt(std::int64_t{d.y} + d.height - ch);

    DrawImagePart(image, d.x, d.y, Rect(s.x, s.y, cw, ch));
    DrawImagePart(image, right, d.y, Rect(s.x + cw + mw, s.y, cw, ch));
    DrawImagePart(image, d.x, bottom, Rect(s.x, s.y + ch + mh, cw, ch));
    DrawImagePart(image, right, bottom, Rect(s.x + cw + mw, s.y + ch + mh, cw, ch));

    // The edges are tiled, rounding up: (d.width − 2cw) / mw. With d.width 20, cw 3 and mw 4 that
    // is 17/4 = 4 tiles covering 16 ≥ 14 pixels. A destination narrower than both corners gives no
    // tiles.
    const std::int64_t across = (std::int64_t{d.width} + mw - 2 * cw - 1) / mw;
    const std::int64_t down = (std::int64_t{d.height} + mh - 2 * ch - 1) / mh;
    // The addition is done in 64 bits and then clamped, so far-off tiles cannot wrap around.
    auto at = [](int base, std::int64_t offset) { return ClampToInt(base + offset); };

    {
        // Each block narrows the clip on a copy, so the last tile's overhang is cut and this
        // context's clip is left unchanged.
        Graphics g(*this);
        g.NarrowClipRect(at(d.x, cw), d.y, ClampToInt(std::int64_t{d.width} - 2 * cw), d.height);
        for (std::int64_t i = 0; i < across; ++i) {
            const int px = at(d.x, cw + i * mw);
            g.DrawImagePart(image, px, d.y, Rect(s.x + cw, s.y, mw, ch));
            g.DrawImagePart(image, px, bottom, Rect(s.x + cw, s.y + ch + mh, mw, ch));
        }
    }
    {
        Graphics g(*this);
        g.NarrowClipRect(d.x, at(d.y, ch), d.width, ClampToInt(std::int64_t{d.height} - 2 * ch));
        for (std::int64_t j = 0; j < down; ++j) {
            const int py = at(d.y, ch + j * mh);
            g.DrawImagePart(image, d.x, py, Rect(s.x, s.y + ch, cw, mh));
            g.DrawImagePart(image, right, py, Rect(s.x + cw + mw, s.y + ch, cw, mh));
        }
    }
    {
        Graphics g(*this);
        g.NarrowClipRect(at(d.x, cw), at(d.y, ch), ClampToInt(std::int64_t{d.width} - 2 * cw),
                         ClampToInt(std::int64_t{d.height} - 2 * ch));
        for (std::int64_t j = 0; j < down; ++j)
            for (std::int64_t i = 0; i < across; ++i)
                g.DrawImagePart(image, at(d.x, cw + i * mw), at(d.y, ch + j * mh), Rect(s.x + cw, s.y + ch, mw, mh));
    }
}

// --- Text

void SetTextObserver(TextObserver* observer)
{
    // Replaces the observer for every Graphics at once; null stops reports.
    gTextObserver.store(observer, std::memory_order_release);
}

void Graphics::DrawString(const std::u16string& text, int x, int y)
{
    if (font == nullptr)
        return;
    // The observer hears of the string only after the font has drawn it, at the translated pen
    // position, with y treated as the baseline.
    font->DrawString(this, x, y, text, color, clip);
    TellTextObserver(*this, text, TranslatedX(x), TranslatedY(y));
}

void Graphics::DrawStringFloat(const std::u16string& text, float x, float y)
{
    if (font == nullptr)
        return;
    font->DrawStringFloat(this, x, y, text, color, clip);
    // The observer gets whole pixels even though the font drew at a float position.
    TellTextObserver(*this, text, TruncToInt(static_cast<double>(translateX) + x),
                     TruncToInt(static_cast<double>(translateY) + y));
}

}  // namespace Vorn
