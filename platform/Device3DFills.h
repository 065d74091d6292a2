#pragma once
// The pixels of the 3D device (platform/Device3D.cpp only, and its tests):
// shading a sample (texel and diffuse colour), blending it into the target,
// and the triangle routines that run both over the shared edge walk. One
// general routine reads everything at run time; the table holds routines
// specialised by target layout, texture kind, filter and blend, which must
// match it bit for bit.
#include <cstdint>

#include "platform/DrawTypes.h"
#include "platform/RasterVertex.h"
#include "platform/SimdLevel.h"
#include "platform/TriangleWalk.h"

namespace Vorn::Plat::Device3DFills {

enum class TextureKind { None, Argb8888, Argb4444, Rgb565, Palette8 };
enum class TargetLayout { Any, Xrgb8888, Rgb565 };

struct TargetView {
    std::uint8_t* bits = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    int bytes = 4;                 // 2, 3 or 4
    std::uint32_t mask[3] = {};    // red, green, blue
    int shift[3] = {};
    int size[3] = {};              // bits per channel
    TargetLayout layout = TargetLayout::Any;
};

struct TextureView {
    TextureKind kind = TextureKind::None;
    const std::uint8_t* bits = nullptr;
    int pitch = 0;
    int width = 1;
    int height = 1;
    const std::uint32_t* palette = nullptr;   // 256 ARGB entries (Palette8)
};

// One row of texels (8-8-8-8 or 5-6-5, from the first one read), one texel
// a pixel, times one diffuse colour (ARGB), blended normally or additively
// into n pixels of an 8-8-8 target; the target's top byte is kept.
using TexelRowRoutine = void (*)(std::uint8_t* dst, const std::uint8_t* texels, int n, std::uint32_t diffuse);
// n samples of 8-8-8-8 texels along a span, the interpolants stepping from
// start: texel coordinates clamped to the texture as Sample clamps them,
// point sampled or filtered, times the diffuse colour, blended normally or
// additively into n pixels of an 8-8-8 target (its top byte kept). The
// target's memory ends at end: pixels past the span but before it may be
// read and written back as they were.
using SpanRoutine = void (*)(std::uint8_t* dst, int n, const RasterWalk::Interp& start,
                             const RasterWalk::Interp& step, const TextureView& texture, const std::uint8_t* end);
// n samples filtered from 8-8-8-8 texels at one texel a pixel with the same
// weights all along (a picture moved by a fraction of a pixel): from
// start's coordinates on, texels clamped as Sample clamps them, times
// start's diffuse colour, blended normally or additively into n pixels of
// an 8-8-8 target (its top byte kept).
using ShiftedRowRoutine = void (*)(std::uint8_t* dst, int n, const RasterWalk::Interp& start, const TextureView& texture);
// The rows a vector level speeds up; every routine gives what the plain
// per-pixel code gives, bit for bit.
// Null where the level has none: the per-pixel code draws those rows.
enum RowTexture { kRowArgb8888, kRowRgb565, kRowTextures };
struct RowRoutines {
    TexelRowRoutine texel[kRowTextures][2];   // [texture][additive]
    ShiftedRowRoutine shifted[2];             // [additive]
    SpanRoutine span[2][2];                   // [linear][additive], 8-8-8-8 texels
};
const RowRoutines& RowsFor(SimdLevel level);

struct DrawState {
    TargetView target;
    TextureView texture;
    bool blend = false;
    std::uint32_t srcFactor = 0;    // D3DBLEND_*
    std::uint32_t destFactor = 0;
    bool linear = false;
    const RowRoutines* rows = &RowsFor(GetSimdLevel());
};

TargetView ViewOf(std::uint8_t* bits, int pitch, int width, int height, const PixelFormat& format);

// The pixel word a clear writes for an ARGB colour: the colour channels,
// the alpha into an alpha mask, other bits 0.
std::uint32_t EncodeClear(const PixelFormat& format, std::uint32_t argb);
void StoreWord(const TargetView& t, int x, int y, std::uint32_t word);

// The sample at interpolants c (16.16: u and v in texels, colour channels
// as value << 16), as ARGB: the diffuse colour, times the texel when there
// is a texture.
std::uint32_t Shade(const DrawState& s, const RasterWalk::Interp& c);
// Blends (or writes) an ARGB sample into the pixel at (x, y).
void BlendInto(const DrawState& s, int x, int y, std::uint32_t argb);

using TriangleRoutine = void (*)(const DrawState&, const RasterVertex* triangle);
// The routine for the state (specialised when the table has one).
TriangleRoutine Select(const DrawState& s);
// The general routine: Shade and BlendInto for every covered pixel.
void GeneralTriangle(const DrawState& s, const RasterVertex* triangle);

// An axis-aligned rectangle of whole pixels, [x0, x1) x [y0, y1), drawn with
// one diffuse colour, each pixel once (no edge walk): the texel coordinates
// at the centre of pixel (x, y) are (u + (x - ax) su, v + (y - ay) sv) in
// 16.16 (32-bit wrap). Images drawn at their own size have steps of one
// texel; scaled ones carry their steps, and the coordinates at the anchor
// pixel, to 1/65536 of a texel.
struct TexelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int ax = 0, ay = 0;
    std::int32_t u = 0, v = 0;
    std::int32_t su = 0x10000, sv = 0x10000;
    std::uint32_t diffuse = 0;   // ARGB
    bool operator==(const TexelRect&) const = default;
};
using RectRoutine = void (*)(const DrawState&, const TexelRect&);
// The routine for the state (specialised when the table has one).
RectRoutine SelectRect(const DrawState& s);
// The general routine: Shade and BlendInto for every pixel of the rectangle.
void GeneralRect(const DrawState& s, const TexelRect& r);
// True when what the state writes with one diffuse colour does not depend
// on the pixel it writes over (no blending, a destination factor of zero,
// or opaque samples blended normally): drawing it again over its own
// result changes nothing. opaqueTexels: every texel of the texture has an
// alpha of 255 (5-6-5 texels always have; filtering keeps it 255).
bool IgnoresTarget(const DrawState& s, std::uint32_t diffuse, bool opaqueTexels);
// True when drawing with a diffuse alpha of `diffuseAlpha` leaves every
// pixel as it was: blended normally or added, an alpha of 0 gives samples
// of alpha 0, which blend to the pixel itself in the 8-8-8 and 5-6-5
// targets (read widened, written back to the same bits).
bool WritesNothing(const DrawState& s, std::uint32_t diffuseAlpha);
// True when every texel of an 8-8-8-8 texture has an alpha of 255.
bool AllTexelsOpaque(const TextureView& t);

// One segment of a line strip: the pixels from a up to, not including, b
// along the longer axis, inside [left, right) x [top, bottom).
struct LinePoint {
    float x, y, a, r, g, b, u, v;
};
void DrawSegment(const DrawState& s, const LinePoint& a, const LinePoint& b, int left, int top, int right,
                 int bottom);

}  // namespace Vorn::Plat::Device3DFills
