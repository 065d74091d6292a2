/*
 * Turns a triangle strip into calls to the fill routines. Odd triangles are reordered, and any
 * triangle with a non-finite position is dropped. Each remaining triangle is clipped to the clip
 * rectangle as a polygon, converted to 16.16 fixed point, and drawn as a fan through
 * DispatchTriangleRasterizer. The texture description is built only once, on the first triangle
 * that survives clipping, so texelsOf is not called for a strip that is clipped away entirely.
 */
#include "raster/TriangleRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "raster/TriangleClip.h"

namespace Vorn {
namespace {

// float -> 32-bit int, truncating toward zero; out-of-range values saturate
// and NaN gives 0, so no conversion is undefined.
std::int32_t ToFixed(float f)
{
    // NaN is the only value that is not equal to itself.
    if (!(f == f))
        return 0;
    // 2147483648 is 2^31, which is exact in float and one past the int32 maximum; -2^31 is
    // INT32_MIN itself, so the lower bound maps exactly.
    if (f >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (f <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(f);
}

bool FinitePosition(const TriVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Gives floor(log2) for widths of 1 or more, and 0 otherwise: 256 gives 8, and 300 also gives 8.
int Log2Floor(int width)
{
    int n = 0;
    while (width > 1) {
        width >>= 1;
        ++n;
    }
    return n;
}

}  // namespace

void RasterizeTriangleStripTexels(const Rect& clip, const Color& color, const TriVertex* strip, int count,
                                  const RasterTextureSource* texture, void* pixels, int pitch, int format,
                                  bool bilinear, bool vertexColor)
{
    const bool tint = color.NotEqual(Color::White);
    const bool textured = texture != nullptr;
    // Untextured strips never blend, whatever the colour's alpha, and bilinear filtering makes a
    // textured strip blend even when it is opaque.
    const bool blend = textured && (texture->hasAlpha || texture->hasTransparency || bilinear);
    const RasterColor rasterColor{color.alpha, color.red, color.green, color.blue};

    // A negative pitch is rejected because it is passed on as unsigned.
    if (count < 3 || !strip || !pixels || pitch < 0)
        return;

    // Clip limits (right and bottom inclusive), cut to what 16.16 can hold.
    const double limit = kRasterCoordinateLimit;
    const double left = std::max(static_cast<double>(clip.x), -limit);
    // x + width - 1 is the last column inside the clip, worked in double so the sum cannot
    // overflow int; x=10 with width=20 gives columns 10..29.
    const double right = std::min(static_cast<double>(clip.x) + clip.width - 1.0, limit);
    const double top = std::max(static_cast<double>(clip.y), -limit);
    const double bottom = std::min(static_cast<double>(clip.y) + clip.height - 1.0, limit);
    // An empty clip, or one lying wholly past the coordinate limit, leaves left > right.
    if (left > right || top > bottom)
        return;
    const float fl = static_cast<float>(left), fr = static_cast<float>(right);
    const float ft = static_cast<float>(top), fb = static_cast<float>(bottom);

    int texWidth = 0, texHeight = 0;
    // A texture with a zero or negative side is treated as 0x0, so every u and v converts to 0.
    if (textured && texture->width > 0 && texture->height > 0) {
        texWidth = texture->width;
        texHeight = texture->height;
    }
    const float fw = static_cast<float>(texWidth), fh = static_cast<float>(texHeight);
    RasterTexture rasterTexture;
    bool textureReady = false;

    ClipScratch scratch;
    const TriVertex* polygon[kClipListCapacity];
    // Each vertex is set before it is used: left unset, not cleared for
    // every draw (most draws are small sprites, and the list is long).
    struct Unset {
        // The empty user-provided constructor and the anonymous union keep the array from being
        // value-initialised.
        Unset() {}
        union {
            RasterVertex v[kClipListCapacity];
        };
    } vertices;
    RasterVertex* converted = vertices.v;

    for (int k = 0; k + 2 < count; ++k) {
        const TriVertex* a = &strip[k];
        const TriVertex* b = &strip[k + 1];
        const TriVertex* c = &strip[k + 2];
        // Swapping on odd k keeps every triangle of the strip in the same winding as the first.
        if (k & 1)
            std::swap(b, c);
        // A position that is not a finite number has no place to be drawn.
        if (!FinitePosition(*a) || !FinitePosition(*b) || !FinitePosition(*c))
            continue;
        const int n = ClipPolygonToRect(a, b, c, polygon, fl, fr, ft, fb, scratch);
        if (n < 3)
            continue;

        bool usable = true;
        for (int i = 0; i < n && usable; ++i) {
            const TriVertex& src = *polygon[i];
            // Clipping can create a non-finite intersection vertex; when it does, the whole
            // triangle is dropped.
            if (!FinitePosition(src)) {
                usable = false;
                break;
            }
            // New vertices can miss the limit by a rounding error (a large
            // one for far-away vertices); keep them on the rectangle.
            const float x = std::clamp(src.x, fl, fr);
            const float y = std::clamp(src.y, ft, fb);
            RasterVertex& dst = converted[i];
            dst = RasterVertex{};
            // After the clamp |x| <= 32767, so x * 65536 fits in int32 without saturation; 10.5
            // becomes 688128.
            dst.x = static_cast<std::int32_t>(x * 65536.0f);
            dst.y = static_cast<std::int32_t>(y * 65536.0f);
            if (textured) {
                // u and v are fractions of the texture size and are not clamped, hence ToFixed;
                // u=0.5 on a 64-wide texture gives 32<<16 = 2097152.
                dst.u = ToFixed(src.u * fw * 65536.0f);
                dst.v = ToFixed(src.v * fh * 65536.0f);
            }
            if (vertexColor) {
                // Each 8-bit channel of the ARGB colour becomes 16.16, so red 0x80 becomes 128<<16
                // = 8388608.
                dst.a = static_cast<std::int32_t>(((src.color >> 24) & 0xFFu) << 16);
                dst.r = static_cast<std::int32_t>(((src.color >> 16) & 0xFFu) << 16);
                dst.g = static_cast<std::int32_t>(((src.color >> 8) & 0xFFu) << 16);
                dst.b = static_cast<std::int32_t>((src.color & 0xFFu) << 16);
            }
        }
        if (!usable)
            continue;

        if (textured && !textureReady) {
            const std::uint32_t* texels = texture->texelsOf ? texture->texelsOf(texture->owner) : texture->texels;
            const std::int64_t texels64 = texels ? std::int64_t{texWidth} * texHeight : 0;
            rasterTexture.texels = texels;
            // For a 256-wide texture this is 16 - 8 = 8.
            rasterTexture.shift = 16 - Log2Floor(texWidth);
            // The last column and row in 16.16, shifted as unsigned to avoid signed overflow; a
            // 64-wide texture gives 63<<16 = 4128768.
            rasterTexture.maxU = static_cast<std::int32_t>(static_cast<std::uint32_t>(texWidth - 1) << 16);
            rasterTexture.maxV = static_cast<std::int32_t>(static_cast<std::uint32_t>(texHeight - 1) << 16);
            rasterTexture.width = texWidth;
            // The product is taken in 64 bits and capped at INT32_MAX, so a large texture cannot
            // wrap the count to a negative value.
            rasterTexture.texelCount =
                static_cast<std::int32_t>(std::min<std::int64_t>(texels64, std::numeric_limits<std::int32_t>::max()));
            rasterTexture.height = texHeight;
            textureReady = true;
        }

        // The clipped polygon is drawn as a fan from its first vertex, so n vertices give n-2
        // triangles; a pentagon gives (0,1,2), (0,2,3) and (0,3,4).
        for (int j = 2; j < n; ++j) {
            const RasterVertex tri[3] = {converted[0], converted[j - 1], converted[j]};
            DispatchTriangleRasterizer(textured, blend, vertexColor, tint, bilinear, tri, pixels,
                                       static_cast<unsigned>(pitch), &rasterTexture, &rasterColor, format);
        }
    }
}

}  // namespace Vorn
