// Float-positioned, rotated, matrix and triangle blits of software images.
// Float and rotated blits share one bilinear renderer stepping 16.16 source
// coordinates; matrix and triangle blits go to the triangle rasterizer.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "graphics/BlitSources.h"
#include "graphics/MemoryImage.h"
#include "graphics/MemoryImageRaster.h"

namespace Vorn {

namespace {

using BlitSources::DirectSource;
using BlitSources::PaletteSource;

// One unit of the 16.16 fixed-point source coordinates used by the rotated renderer: the whole
// pixel sits above bit 16 and the fraction below it.
constexpr std::int64_t One = 65536;

// Narrows [first, last] so that every sample p + k d of one axis, and its
// neighbour one pixel further on, lies inside a source span of `size` pixels.
// False when the row has no such sample at all.
bool LimitAxis(std::int64_t size, std::int64_t p, std::int64_t d, bool vertical, std::int64_t& first,
               std::int64_t& last)
{
    // A zero step means every sample of the row sits at p, so only that one position is tested and
    // first and last stay as they are.
    if (d == 0)
        return p >= 0 && p < (size - 1) * One;
    if (d > 0) {
        // With a positive step the samples only grow, so a start already at or past the last pixel
        // that has a right neighbour rules out the row.
        if ((p >> 16) >= size - 1)
            return false;
        // Example: size 10, p 0 and d One give first (65536 - 0) / 65536 = 1 and last (655360 -
        // 98303) / 65536 = 8, so samples 1..8 are read along with neighbours up to pixel 9.
        first = std::max(first, (One - p) / d);
        last = std::min(last, (size * One - p - 0x17FFF) / d);
        return true;
    }
    // With a negative step the samples only shrink, so a start left of the source rules out the
    // row.
    if ((p >> 16) < 0)
        return false;
    first = std::max(first, (size * One - p - 0x27FFF) / d);
    last = std::min(last, vertical ? -(p / d) : (0x7FFF - p) / d);
    return true;
}

// This is the same test as the zero-step case: the whole part must be 0..size-2, so the +1
// neighbour read by the bilinear filter is still inside.
inline bool SampleInside(std::int64_t p, std::int64_t size)
{
    return p >= 0 && p < (size - 1) * One;
}

// Parameters of one rotated blit, filled by BlitRotated: destination pixels and stride in pixels,
// source rectangle, clipped destination bounds, position, rotation centre relative to the source
// rectangle, angle, tint and additive mode.
struct RotatedJob {
    std::uint32_t* dst;
    int dstStride;
    int srcX, srcY, srcW, srcH;
    DoubleRect bounds;
    float x, y, cx, cy;
    double angle;
    Color color;
    bool additive;
    const std::uint8_t* addTable;
};

// Draws each destination pixel of job.bounds by mapping it back into the source rectangle,
// filtering four texels bilinearly with their alpha, then writing additively or with over. Tinted
// and Additive are template flags, so those branches are fixed for each instantiation.
template <class Src, bool Tinted, bool Additive>
void RenderRotated(const Src& src, const RotatedJob& job)
{
    const double cs = std::cos(job.angle);
    const double sn = std::sin(job.angle);
    // For each destination column the source position advances by the cosine and sine of the
    // angle; du and dv are that step in 16.16.
    const auto du = static_cast<std::int64_t>(cs * 65536);
    const auto dv = static_cast<std::int64_t>(sn * 65536);
    const int col0 = static_cast<int>(job.bounds.x);
    const int row0 = static_cast<int>(job.bounds.y);
    const auto lastK = static_cast<std::int64_t>(job.bounds.width - 1);

    const std::uint32_t ca = static_cast<std::uint32_t>(job.color.alpha);
    std::uint32_t tr, tg, tb;  // channel factors, applied as x factor >> 16
    if (Additive) {
        // Additive tint folds the colour's alpha into each channel factor, since the additive path
        // below never scales the weights by alpha.
        tr = static_cast<std::uint32_t>(job.color.red) * ca / 255;
        tg = static_cast<std::uint32_t>(job.color.green) * ca / 255;
        tb = static_cast<std::uint32_t>(job.color.blue) * ca / 255;
    } else {
        // Non-additive tint factors are channel + 1 (1..256), so white gives 256 and rs * 256 >>
        // 16 equals the untinted rs >> 8; alpha is applied to the weights instead.
        tr = static_cast<std::uint32_t>(job.color.red) + 1;
        tg = static_cast<std::uint32_t>(job.color.green) + 1;
        tb = static_cast<std::uint32_t>(job.color.blue) + 1;
    }
    const std::uint8_t* add = job.addTable;

    for (int i = 0; i < job.bounds.height; ++i) {
        const int row = row0 + i;
        // This inverts the mapping in GetRotatedBounds: the row's first column, taken relative to
        // x + cx and y + cy, is rotated back by the angle and shifted by the centre to give its
        // position inside the source rectangle.
        const float x0 = static_cast<float>(col0) - job.cx - job.x;
        const float yy = static_cast<float>(row) - job.cy - job.y;
        const double uf = (x0 * cs - yy * sn + job.cx) * 65536;
        const double vf = (x0 * sn + yy * cs + job.cy) * 65536;
        // Far outside any source: no sample of this row can land inside.
        if (!(std::fabs(uf) < 0x1p50) || !(std::fabs(vf) < 0x1p50))
            continue;
        // The negated comparisons above also skip a row whose position is not a number; below 2^50
        // the casts to 64-bit integers stay in range.
        const auto us = static_cast<std::int64_t>(uf);
        const auto vs = static_cast<std::int64_t>(vf);
        // Columns run as k = 0..lastK from col0, and each axis may only narrow this range.
        std::int64_t first = 0;
        std::int64_t last = lastK;
        if (!LimitAxis(job.srcW, us, du, false, first, last) || !LimitAxis(job.srcH, vs, dv, true, first, last))
            continue;
        if (first > last)
            continue;
        // The limits above keep every sample inside; check the two ends anyway
        // (samples are linear in k) so no reading can ever leave the source.
        if (!SampleInside(us + first * du, job.srcW) || !SampleInside(us + last * du, job.srcW) ||
            !SampleInside(vs + first * dv, job.srcH) || !SampleInside(vs + last * dv, job.srcH))
            continue;

        // out is indexed by k, so out[k] is destination column col0 + k of this row.
        std::uint32_t* out = job.dst + static_cast<std::size_t>(row) * job.dstStride + col0;
        std::int64_t u = us + first * du;
        std::int64_t v = vs + first * dv;
        for (std::int64_t k = first; k <= last; ++k, u += du, v += dv) {
            // u and v are relative to the source rectangle; adding srcX and srcY turns them into
            // coordinates in the source image.
            const int iu = job.srcX + static_cast<int>(u >> 16);
            const int iv = job.srcY + static_cast<int>(v >> 16);
            const std::uint32_t t00 = src.At(iu, iv);
            const std::uint32_t t10 = src.At(iu + 1, iv);
            const std::uint32_t t01 = src.At(iu, iv + 1);
            const std::uint32_t t11 = src.At(iu + 1, iv + 1);
            // Forcing the fraction odd keeps fx and 65536 - fx both in 1..65535, so each weight
            // product fits in 32 bits (65535 * 65535 does, 65536 * 65536 would not).
            const std::uint32_t fx = (static_cast<std::uint32_t>(u) & 0xFFFE) + 1;
            const std::uint32_t fy = (static_cast<std::uint32_t>(v) & 0xFFFE) + 1;
            // Each bilinear weight is scaled by its texel's alpha, so together the four give the
            // filtered alpha a on 0..255 and the colour sums below come out premultiplied.
            std::uint32_t w00 = ((((65536 - fx) * (65536 - fy)) >> 16) * (t00 >> 24)) >> 16;
            std::uint32_t w10 = (((fx * (65536 - fy)) >> 16) * (t10 >> 24)) >> 16;
            std::uint32_t w01 = ((((65536 - fx) * fy) >> 16) * (t01 >> 24)) >> 16;
            std::uint32_t w11 = (((fx * fy) >> 16) * (t11 >> 24)) >> 16;
            // A translucent tint scales the weights by alpha / 256; the additive path already
            // carries alpha in its channel factors.
            if (Tinted && !Additive) {
                w00 = (w00 * ca) >> 8;
                w10 = (w10 * ca) >> 8;
                w01 = (w01 * ca) >> 8;
                w11 = (w11 * ca) >> 8;
            }
            const std::uint32_t a = w00 + w10 + w01 + w11;
            // Nothing visible lands here. Skipping also keeps t below from reaching 0: da 0 with a
            // 0 would give kk 256.
            if (a == 0)
                continue;
            // The weights total at most 255, so red and blue sum side by side
            // in one word without carrying into each other.
            const std::uint32_t rb = (t00 & 0xFF00FF) * w00 + (t10 & 0xFF00FF) * w10 + (t01 & 0xFF00FF) * w01 +
                                     (t11 & 0xFF00FF) * w11;
            const std::uint32_t gs =
                ((t00 >> 8) & 0xFF) * w00 + ((t10 >> 8) & 0xFF) * w10 + ((t01 >> 8) & 0xFF) * w01 +
                ((t11 >> 8) & 0xFF) * w11;
            const std::uint32_t rs = rb >> 16;
            const std::uint32_t bs = rb & 0xFFFF;
            std::uint32_t sr, sg, sb;
            if (Tinted) {
                sr = (rs * tr) >> 16;
                sg = (gs * tg) >> 16;
                sb = (bs * tb) >> 16;
            } else {
                sr = rs >> 8;
                sg = gs >> 8;
                sb = bs >> 8;
            }
            const std::uint32_t d = out[k];
            // Additive modes add the premultiplied colour to each destination channel through the
            // application's table and keep the destination alpha.
            if (Additive) {
                out[k] = (d & 0xFF000000) | (std::uint32_t{add[((d >> 16) & 0xFF) + sr]} << 16) |
                         (std::uint32_t{add[((d >> 8) & 0xFF) + sg]} << 8) | add[(d & 0xFF) + sb];
                continue;
            }
            // Coverage of 251 or more is written as opaque, replacing the destination outright
            // with alpha 255.
            if (a >= 251) {
                out[k] = 0xFF000000 | (sr << 16) | (sg << 8) | sb;
                continue;
            }
            // Over on premultiplied values.
            const std::uint32_t da = d >> 24;
            // ia is the source transparency and kk the product of both transparencies; t = 256 -
            // kk is the combined coverage, and dividing by it turns the premultiplied sum back
            // into straight colour. Example: da 0 and a 100 give ia 156, kk 156, t 100, alpha 99
            // and colour sr * 256 / 100.
            const std::uint32_t ia = 256 - a;
            const std::uint32_t kk = ((256 - da) * ia) >> 8;
            const std::uint32_t t = 256 - kk;
            const std::uint32_t r = (((((d >> 16) & 0xFF) * da) >> 8) * ia + sr * 256) / t;
            const std::uint32_t g = (((((d >> 8) & 0xFF) * da) >> 8) * ia + sg * 256) / t;
            const std::uint32_t b = ((((d & 0xFF) * da) >> 8) * ia + sb * 256) / t;
            out[k] = ((255 - kk) << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

// Picks one of the four renderer instantiations: tinted whenever the colour is not white, additive
// as the job says.
template <class Src>
void RenderRotatedFor(const Src& src, const RotatedJob& job)
{
    const bool tinted = job.color.NotEqual(Color::White);
    if (job.additive) {
        if (tinted)
            RenderRotated<Src, true, true>(src, job);
        else
            RenderRotated<Src, false, true>(src, job);
    } else if (tinted) {
        RenderRotated<Src, true, false>(src, job);
    } else {
        RenderRotated<Src, false, false>(src, job);
    }
}

}  // namespace

// Rotates the four corners of the source rectangle about (centerX, centerY), measured from its
// top-left, places them at (x, y) and returns their axis-aligned box cut to the clip. Returns
// false when that box is empty.
bool GetRotatedBounds(float x, float y, const Rect& srcRect, const Rect& clip, double angle, float centerX,
                      float centerY, DoubleRect& bounds)
{
    const float a = static_cast<float>(angle);
    const float c = static_cast<float>(std::cos(static_cast<double>(a)));
    const float s = static_cast<float>(std::sin(static_cast<double>(a)));
    const float w = static_cast<float>(srcRect.width);
    const float h = static_cast<float>(srcRect.height);
    const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    double minX = 10000000, minY = 10000000, maxX = -10000000, maxY = -10000000;
    for (const auto& p : corners) {
        // At angle 0 each corner lands at (x, y) plus its own offset, so the bounds are the
        // plainly placed rectangle.
        const float px = x + centerX + (p[0] - centerX) * c + (p[1] - centerY) * s;
        const float py = y + centerY - (p[0] - centerX) * s + (p[1] - centerY) * c;
        // Written as comparisons so a position that is not a number never
        // enters the bounds (they then stay inverted, and empty).
        if (px < minX)
            minX = px;
        if (px > maxX)
            maxX = px;
        if (py < minY)
            minY = py;
        if (py > maxY)
            maxY = py;
    }
    bounds = DoubleRect::Intersection(DoubleRect(minX, minY, maxX - minX, maxY - minY), DoubleRect(clip));
    return bounds.width > 0 && bounds.height > 0;
}

// A float blit is a rotated blit at angle 0, where du is One and dv is 0. With x = 2.5 and a clip
// starting at or left of it, column 2 samples at -0.5, so LimitAxis starts the row at k = 1.
void MemoryImage::BlitFloat(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                            DrawMode mode)
{
    BlitRotated(src, x, y, srcRect, clip, color, mode, 0.0, 0.0f, 0.0f);
}

void MemoryImage::BlitRotated(Image* src, float x, float y, const Rect& srcRect, const Rect& clip,
                              const Color& color, DrawMode mode, double angle, float centerX, float centerY)
{
    if (src == nullptr)
        return;
    // The source is marked as drawn from before any check, so a source that is then rejected is
    // still marked.
    src->mDrawnFrom = true;
    auto* source = dynamic_cast<MemoryImage*>(src);
    // A source rectangle outside the source would be read out of bounds.
    if (source == nullptr || !RectInsideImage(srcRect, *source))
        return;
    // The clip is kept inside this image so nothing is written past its pixels.
    DoubleRect bounds;
    if (!GetRotatedBounds(x, y, srcRect, Rect::Intersection(clip, Rect(0, 0, mWidth, mHeight)), angle, centerX,
                          centerY, bounds))
        return;

    RotatedJob job{};
    job.dst = GetPixels();
    job.dstStride = mWidth;
    job.srcX = srcRect.x;
    job.srcY = srcRect.y;
    job.srcW = srcRect.width;
    job.srcH = srcRect.height;
    job.bounds = bounds;
    job.x = x;
    job.y = y;
    job.cx = centerX;
    job.cy = centerY;
    job.angle = angle;
    job.color = color;
    // Every mode other than normal draws additively.
    job.additive = mode != DrawMode::Normal;
    job.addTable = mApp->GetAdditiveTable();

    // A non-finite angle draws nothing, though the image is still reported as changed below.
    if (std::isfinite(angle)) {
        // Palette images with index data are read through their colour table, all others through
        // their pixels; both use the source's full width as row stride.
        if (source->HasPalette() && source->GetColorIndices() != nullptr)
            RenderRotatedFor(PaletteSource{source->GetColorTable(), source->GetColorIndices(), source->mWidth}, job);
        else
            RenderRotatedFor(DirectSource{source->GetPixels(), source->mWidth}, job);
    }
    PixelsChanged();
}

// Draws the source rectangle as a textured quad. Its corners, centred on the rectangle's middle,
// go through the matrix, are placed at (x, y) and are handed to the triangle rasterizer with
// texture coordinates normalised to the whole texture.
void RasterizeTransformedImage(const Rect& srcRect, Image* src, float x, float y, const Matrix3x3& matrix,
                               const Rect& clip, const Color& color, void* pixels, int pitch, PixelFormatCode format,
                               bool bilinear)
{
    auto* texture = dynamic_cast<MemoryImage*>(src);
    if (texture == nullptr || texture->GetWidth() <= 0 || texture->GetHeight() <= 0)
        return;
    const float w = static_cast<float>(srcRect.width);
    const float h = static_cast<float>(srcRect.height);
    const float iw = static_cast<float>(texture->GetWidth());
    const float ih = static_cast<float>(texture->GetHeight());
    // Example: srcRect (16, 0, 32, 32) in a 64 by 64 texture gives u 0.25..0.75 and v 0..0.5.
    const float u0 = static_cast<float>(srcRect.x) / iw;
    const float v0 = static_cast<float>(srcRect.y) / ih;
    const float u1 = static_cast<float>(srcRect.x + srcRect.width) / iw;
    const float v1 = static_cast<float>(srcRect.y + srcRect.height) / ih;
    // The matrix maps offsets from the source rectangle's centre to offsets
    // from (x, y).
    const float corners[4][4] = {
        {-w / 2, -h / 2, u0, v0}, {w / 2, -h / 2, u1, v0}, {-w / 2, h / 2, u0, v1}, {w / 2, h / 2, u1, v1}};
    // Corners are listed top-left, top-right, bottom-left, bottom-right, the order a four-vertex
    // strip needs so that its two triangles cover the quad.
    TriVertex strip[4];
    for (int i = 0; i < 4; ++i) {
        const Vector3 r = matrix.TransformVector(Vector3(corners[i][0], corners[i][1], 1));
        strip[i].x = x + r.x - 0.5f;
        strip[i].y = y + r.y - 0.5f;
        strip[i].u = corners[i][2];
        strip[i].v = corners[i][3];
        // Vertices are white and the call below passes vertex colours off, so only the blit colour
        // tints the texture.
        strip[i].color = 0xFFFFFFFF;
    }
    RasterizeTriangleStrip(clip, color, strip, 4, texture, pixels, pitch, static_cast<int>(format), bilinear, false);
}

void RasterizeTexturedTriangles(Image* texture, int count, const TriVertex (*triangles)[3], const Rect& clip,
                                const Color& color, void* pixels, int pitch, PixelFormatCode format, float tx,
                                float ty, bool bilinear)
{
    if (triangles == nullptr)
        return;
    // A texture that is not a software image draws its triangles untextured.
    auto* image = dynamic_cast<MemoryImage*>(texture);
    // Each triangle is drawn on its own as a three-vertex strip; a count of 0 or less draws
    // nothing.
    for (int t = 0; t < count; ++t) {
        TriVertex strip[3];
        bool vertexColor = false;
        for (int i = 0; i < 3; ++i) {
            strip[i] = triangles[t][i];
            strip[i].x += tx;
            strip[i].y += ty;
            // Vertex colours are used for this triangle when any of its three vertices has a
            // nonzero colour.
            vertexColor = vertexColor || strip[i].color != 0;
        }
        RasterizeTriangleStrip(clip, color, strip, 3, image, pixels, pitch, static_cast<int>(format), bilinear,
                               vertexColor);
    }
}

// 32-bit opaque only when the flags are forced to say so; anything else may
// hold alpha.
static PixelFormatCode TargetFormat(const MemoryImage& image)
{
    return image.AlphaFlagsForced() && !image.HasTransparency() && !image.HasAlpha() ? PixelFormatCode::Rgb888
                                                                                      : PixelFormatCode::Argb8888;
}

void MemoryImage::BlitTransformed(Image* src, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                  const Color& color, DrawMode /*mode*/, const Rect& srcRect, bool bilinear)
{
    // The blend mode is ignored. PixelsChanged below runs even when src is null or its rectangle
    // is rejected.
    if (src != nullptr) {
        src->mDrawnFrom = true;
        // A source rectangle outside the source draws nothing; the clip is
        // kept inside this image so nothing is written past its pixels.
        if (RectInsideImage(srcRect, *src))
            RasterizeTransformedImage(srcRect, src, x, y, matrix, Rect::Intersection(clip, Rect(0, 0, mWidth, mHeight)),
                                      color, GetPixels(), mWidth * 4, TargetFormat(*this), bilinear);
    }
    PixelsChanged();
}

// Draws each triangle shifted by (tx, ty), clipped to this image, into its pixels at 4 bytes per
// pixel. The blend mode is ignored and a null texture is allowed.
void MemoryImage::BlitTriangles(Image* texture, const TriVertex (*triangles)[3], int count, const Rect& clip,
                                const Color& color, DrawMode /*mode*/, float tx, float ty, bool bilinear)
{
    if (texture != nullptr)
        texture->mDrawnFrom = true;
    RasterizeTexturedTriangles(texture, count, triangles, Rect::Intersection(clip, Rect(0, 0, mWidth, mHeight)),
                               color, GetPixels(), mWidth * 4, TargetFormat(*this), tx, ty, bilinear);
    PixelsChanged();
}

}  // namespace Vorn
