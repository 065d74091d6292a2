/*
 * Computes, pixel by pixel, what each triangle fill entry should write. FillTriangle decodes the
 * entry number into a pixel format and feature flags, sorts the vertices by y, and derives edge
 * and interpolant gradients in 16.16 fixed point. It then evaluates each covered pixel's
 * interpolants directly from the top row and the long edge. Each pixel goes to Gouraud,
 * TexturedPlain or TexturedBlend, which sample with Point or Bilinear, modulate, and composite
 * through Read and Write; nothing is kept between calls.
 */
#include "RasterReference.h"

#include <algorithm>
#include <cstring>

namespace RasterRef {
namespace {

using Vorn::RasterColor;
using Vorn::RasterTexture;
using Vorn::RasterVertex;
using u32 = std::uint32_t;
using i64 = std::int64_t;

// Indexed by entry / 32.
enum Format { F8888, F888, F565, F555 };

// ---- fixed-point helpers, evaluated directly rather than stepped -------

i64 Recip(i64 d) { return (i64{1} << 48) / d; }

// Recip gives 2^48 / d, so for a 16.16 difference d this returns n / d in 16.16. For example, n =
// d = Fx(8) gives Recip 2^29 and slope 65536, which is 1.0. The 128-bit product cannot overflow,
// and the result is clamped to the int32 range. FillTriangle's height and width checks keep d from
// being zero.
i64 Slope(i64 n, i64 r)
{
    __int128 s = (static_cast<__int128>(n) * r) >> 32;
    if (s > INT32_MAX)
        s = INT32_MAX;
    if (s < INT32_MIN)
        s = INT32_MIN;
    return static_cast<i64>(s);
}

i64 Prod16(i64 g, i64 d) { return static_cast<i64>((static_cast<__int128>(g) * d) >> 16); }
u32 Low32(i64 v) { return static_cast<u32>(static_cast<std::uint64_t>(v)); }
// Rounds a 16.16 value up to a whole number: 0x18000 (1.5) becomes 0x20000, and -0x8000 (-0.5)
// becomes 0.
i64 Ceil16(i64 v) { return ((v + 0xFFFF) >> 16) << 16; }

// ---- channels ----------------------------------------------------------

u32 Ch(u32 c, int i) { return (c >> (16 - 8 * i)) & 0xFF; }  // i: 0 red, 1 green, 2 blue
u32 Rgb(u32 r, u32 g, u32 b) { return (r << 16) | (g << 8) | b; }

// Truncates u and v to a column and row and reads row-major. The column is not checked against the
// width, so column 2 of a 2-wide texture reads the next row's first texel. As unsigned values,
// negative coordinates become huge indices, and any index at or past texelCount yields 0.
u32 Point(const RasterTexture& t, u32 u, u32 v)
{
    const u32 col = u / 65536u;
    const u32 row = v / 65536u;
    const u32 idx = static_cast<u32>(t.width) * row + col;
    return idx < static_cast<u32>(t.texelCount) ? t.texels[idx] : 0u;
}

u32 Bilinear(const RasterTexture& t, u32 uu, u32 vv)
{
    const std::int32_t u = static_cast<std::int32_t>(uu), v = static_cast<std::int32_t>(vv);
    // Floors even negative coordinates, so -0.5 gives column -1.
    const i64 col = (u - static_cast<i64>(((u % 65536) + 65536) % 65536)) / 65536;  // floor
    const i64 row = (v - static_cast<i64>(((v % 65536) + 65536) % 65536)) / 65536;
    const u32 base = Low32(row * t.width + col);
    const u32 idx[4] = {base, base + 1, base + static_cast<u32>(t.width), base + static_cast<u32>(t.width) + 1};
    u32 tex[4];
    for (int i = 0; i < 4; ++i)
        tex[i] = idx[i] < static_cast<u32>(t.texelCount) ? t.texels[idx[i]] : 0u;
    // Fractions are forced odd, 1 to 65535, so no weight reaches the full 65536: at an exact
    // centre fx = fy = 1 and W = {65534, 0, 0, 0}.
    const u32 fx = (uu & 0xFFFE) + 1, fy = (vv & 0xFFFE) + 1;
    const u32 W[4] = {((65536 - fx) * (65536 - fy)) >> 16, ((65536 - fy) * fx) >> 16, ((65536 - fx) * fy) >> 16,
                      (fx * fy) >> 16};
    u32 w[4], sum = 0;
    for (int i = 0; i < 4; ++i) {
        // Weights are scaled by each tap's alpha, so the colour sums come out premultiplied and
        // the weight sum is the sample's alpha. Opaque white at a centre gives w0 = 254 and
        // channels 255 * 254 >> 8 = 253, so the sample is 0xFEFDFDFD.
        w[i] = (W[i] * (tex[i] >> 24)) >> 16;
        sum += w[i];
    }
    u32 out[3];
    for (int c = 0; c < 3; ++c) {
        u32 acc = 0;
        for (int i = 0; i < 4; ++i)
            acc += Ch(tex[i], c) * w[i];
        out[c] = acc >> 8;
    }
    return ((sum & 0xFF) << 24) | Rgb(out[0], out[1], out[2]);
}

// Scales each channel by its factor / 256, so a factor of 255 turns 255 into 254.
u32 Modulate(u32 c, u32 mr, u32 mg, u32 mb)
{
    return Rgb(((Ch(c, 0) * mr) >> 8) & 0xFF, ((Ch(c, 1) * mg) >> 8) & 0xFF, ((Ch(c, 2) * mb) >> 8) & 0xFF);
}

u32 Weigh(u32 c, u32 f) { return Modulate(c, f, f, f); }

// Over-compositing into a pixel with its own alpha.
u32 OverAlpha(u32 d, u32 x, u32 sa)
{
    const u32 da = d >> 24;
    // F is the result alpha plus 1: 256 minus the product of the two transparencies. With da = 0
    // and sa = 0 that product is 256 and F is 0, so the pixel is returned unchanged rather than
    // divided by zero.
    const u32 F = 256 - (((256 - da) * (256 - sa)) >> 8);
    if (F == 0)
        return d;
    u32 out[3];
    for (int c = 0; c < 3; ++c) {
        // The destination is premultiplied by its own alpha and weighted by 256 - sa, while x is
        // already premultiplied. Dividing by F removes the premultiplication, with the result
        // clamped to 255.
        const u32 n = ((Ch(d, c) * da) >> 8) * (256 - sa) + Ch(x, c) * 256;
        out[c] = std::min<u32>(n / F, 255);
    }
    return ((F - 1) << 24) | Rgb(out[0], out[1], out[2]);
}

u32 OverOpaque(u32 d, u32 x, u32 sa)
{
    u32 out[3];
    for (int c = 0; c < 3; ++c)
        out[c] = (Ch(x, c) + ((Ch(d, c) * (255 - sa)) >> 8)) & 0xFF;
    return 0xFF000000u | Rgb(out[0], out[1], out[2]);
}

// 16-bit fields: red, green, blue and their widths.
struct Fields {
    u32 r, g, b;
};
Fields Unpack16(Format f, u32 p)
{
    // 565 puts red at bit 11 with 6 green bits; 555 puts red at bit 10 and ignores bit 15.
    if (f == F565)
        return {(p >> 11) & 31, (p >> 5) & 63, p & 31};
    return {(p >> 10) & 31, (p >> 5) & 31, p & 31};
}
u32 Pack16(Format f, Fields x)
{
    return f == F565 ? (x.r << 11) | (x.g << 5) | x.b : (x.r << 10) | (x.g << 5) | x.b;
}
u32 Pack16(Format f, u32 c)
{
    // Truncates 8-bit channels to the field widths: 0x123456 becomes 565 fields 2, 13, 10, packed
    // as 0x11AA.
    return Pack16(f, Fields{Ch(c, 0) >> 3, Ch(c, 1) >> (f == F565 ? 2 : 3), Ch(c, 2) >> 3});
}
// Destination fields times w / 32 plus a source already in 16-bit form.
u32 Blend16(Format f, u32 d, u32 w, u32 src16)
{
    // w runs 0 to 31, and every caller derives it as (255 - alpha) >> 3, so alpha 128 keeps 15/32
    // of each destination field.
    const Fields df = Unpack16(f, d);
    const Fields sf = Unpack16(f, src16);
    return Pack16(f, Fields{((df.r * w) >> 5) + sf.r, ((df.g * w) >> 5) + sf.g, ((df.b * w) >> 5) + sf.b});
}

// ---- the per-pixel rules of each family ---------------------------------

struct PixelIn {
    u32 u, v, a, r, g, b;  // interpolants (u, v already lowered for bilinear)
};

struct Variant {
    Format fmt;
    bool textured, blend, vc, tint, bilinear;
};

u32 Read(Format f, const std::uint8_t* p)
{
    if (f == F565 || f == F555) {
        std::uint16_t h;
        std::memcpy(&h, p, 2);
        return h;
    }
    u32 w;
    std::memcpy(&w, p, 4);
    return w;
}
void Write(Format f, std::uint8_t* p, u32 v)
{
    if (f == F565 || f == F555) {
        const std::uint16_t h = static_cast<std::uint16_t>(v);
        std::memcpy(p, &h, 2);
    } else {
        std::memcpy(p, &v, 4);
    }
}

// Untextured vertex-colour fills.
void Gouraud(Format f, std::uint8_t* p, const PixelIn& in)
{
    const u32 R = (in.r >> 16) & 0xFF, G = (in.g >> 16) & 0xFF, B = (in.b >> 16) & 0xFF;
    // Alpha is compared unsigned against 240.0 and 8.0. Above 240.0 the pixel is written opaque,
    // at or below 8.0 it is left alone, and a negative alpha such as -1 counts as above 240.0.
    if (in.a > 0xF00000u) {
        if (f == F565 || f == F555)
            Write(f, p, Pack16(f, Rgb(R, G, B)));
        else
            Write(f, p, 0xFF000000u | Rgb(R, G, B));
        return;
    }
    if (in.a <= 0x80000u)
        return;
    const u32 sa = in.a >> 16;
    const u32 d = Read(f, p);
    if (f == F8888) {
        const u32 da = d >> 24, e = 256 - sa;
        const u32 F = 256 - (((256 - da) * e) >> 8);
        // Each numerator sits at its own byte position: blue at bit 8, green at 16 and red at 24,
        // with the source term taken from the full interpolant. Red 200 at alpha 128 over a clear
        // pixel gives F = 128 and Nr = 0x64000000, which divides back to 0xC8 and writes
        // 0x7FC80000.
        const u32 Nb = ((Ch(d, 2) * da) >> 8) * e + ((B * sa) & 0xFF00u);
        const u32 Ng = (((Ch(d, 1) * da) >> 8) << 8) * e + (((in.g >> 8) * sa) & 0xFF0000u);
        const u32 Nr = (((Ch(d, 0) * da) >> 8) << 16) * e + ((in.r * sa) & 0xFF000000u);
        Write(f, p, ((F - 1) << 24) | Rgb(((Nr / F) >> 16) & 0xFF, ((Ng / F) >> 8) & 0xFF, (Nb / F) & 0xFF));
    } else if (f == F888) {
        // The 888 result is always opaque: destination times (255 - sa) / 256 plus source times sa
        // / 256, masked to a byte.
        const u32 w = 255 - sa;
        const u32 S[3] = {R, G, B};
        u32 o[3];
        for (int c = 0; c < 3; ++c)
            o[c] = (((Ch(d, c) * w) >> 8) + ((S[c] * sa) >> 8)) & 0xFF;
        Write(f, p, 0xFF000000u | Rgb(o[0], o[1], o[2]));
    } else {
        // For 16-bit pixels the source is premultiplied by sa, packed, and added to the weighted
        // destination.
        const u32 w = (255 - sa) >> 3;
        const u32 src = Rgb((R * sa) >> 8, (G * sa) >> 8, (B * sa) >> 8);
        Write(f, p, Blend16(f, d, w, Pack16(f, src)));
    }
}

// Modulator of a pixel: triangle alpha A and colour factors.
struct Mod {
    u32 A, mr, mg, mb;
};
Mod ModOf(const Variant& vt, const PixelIn& in, const RasterColor& c)
{
    // With vertex colour the interpolants' whole parts are the modulator, already tinted by
    // FillTriangle when both flags are set; otherwise the tint colour is.
    if (vt.vc)
        return {in.a >> 16, in.r >> 16, in.g >> 16, in.b >> 16};
    return {static_cast<u32>(c.alpha), static_cast<u32>(c.red), static_cast<u32>(c.green), static_cast<u32>(c.blue)};
}

// Textured, no blend flag: the triangle alpha alone decides (8888 and 888
// share the shape; the write differs).
void TexturedPlain(const Variant& vt, std::uint8_t* p, const PixelIn& in, const RasterTexture& t,
                   const RasterColor& col)
{
    const u32 S = vt.bilinear ? Bilinear(t, in.u, in.v) : Point(t, in.u, in.v);
    const bool is16 = vt.fmt == F565 || vt.fmt == F555;
    if (!vt.vc && !vt.tint) {
        // 888 plain entries are the 8888 ones: texel colour, top byte 0xFF.
        Write(vt.fmt, p, is16 ? Pack16(vt.fmt, S) : (0xFF000000u | (S & 0xFFFFFF)));
        return;
    }
    const Mod m = ModOf(vt, in, col);
    const u32 E = Modulate(S, m.mr, m.mg, m.mb);
    // sa = A * 255 >> 8, so tint 241 gives 240 and writes opaque while tint 240 gives 239 and
    // blends.
    const u32 sa = (m.A * 255) >> 8;
    const u32 E2 = Weigh(E, m.A);
    if (sa >= 0xF0) {
        // Bilinear samples write the colour weighed by A again; point samples write the modulated
        // colour alone.
        const u32 o = vt.bilinear ? E2 : E;
        Write(vt.fmt, p, is16 ? Pack16(vt.fmt, o) : (0xFF000000u | o));
        return;
    }
    const u32 d = Read(vt.fmt, p);
    if (is16) {
        u32 src;
        if (vt.bilinear) {
            src = Pack16(vt.fmt, E2);
        } else {
            const bool g6 = vt.fmt == F565;
            // Point samples are scaled by sa and shifted straight to field width (>> 8 then >> 3,
            // or >> 2 for 6-bit green), with no 8-bit step between.
            src = Pack16(vt.fmt, Fields{(Ch(E, 0) * sa) >> 11, (Ch(E, 1) * sa) >> (g6 ? 10 : 11), (Ch(E, 2) * sa) >> 11});
        }
        Write(vt.fmt, p, Blend16(vt.fmt, d, (255 - sa) >> 3, src));
        return;
    }
    // Point samples are premultiplied by sa here, while bilinear ones already carry their
    // weighting.
    const u32 X = vt.bilinear ? E2 : Weigh(E, sa);
    Write(vt.fmt, p, vt.fmt == F8888 ? OverAlpha(d, X, sa) : OverOpaque(d, X, sa));
}

// Textured with the blend flag: the sample's own alpha takes part.
void TexturedBlend(const Variant& vt, std::uint8_t* p, const PixelIn& in, const RasterTexture& t,
                   const RasterColor& col)
{
    const u32 S = vt.bilinear ? Bilinear(t, in.u, in.v) : Point(t, in.u, in.v);
    const u32 s = S >> 24;
    // Texel alpha is tested before any modulation: 8 or below leaves the pixel untouched.
    if (s <= 8)
        return;
    const bool modulated = vt.vc || vt.tint;
    u32 C = S & 0xFFFFFF, alpha = s;
    if (modulated) {
        const Mod m = ModOf(vt, in, col);
        C = Modulate(S, m.mr, m.mg, m.mb);
        alpha = (m.A * s) >> 8;
        // Bilinear colour already carries texel alpha, so only A is applied; point colour is
        // premultiplied by the combined alpha below.
        if (vt.bilinear)
            C = Weigh(C, m.A);
    }
    const bool is16 = vt.fmt == F565 || vt.fmt == F555;
    // The threshold applies to the combined alpha: an unmodulated texel alpha of 0xF0 writes
    // opaque, while 0xEF blends.
    if (alpha >= 0xF0) {
        Write(vt.fmt, p, is16 ? Pack16(vt.fmt, C) : (0xFF000000u | C));
        return;
    }
    const u32 d = Read(vt.fmt, p);
    const u32 X = vt.bilinear ? C : Weigh(C, alpha);
    if (vt.fmt == F8888)
        Write(vt.fmt, p, OverAlpha(d, X, alpha));
    else if (vt.fmt == F888)
        Write(vt.fmt, p, OverOpaque(d, X, alpha));
    else
        Write(vt.fmt, p, Blend16(vt.fmt, d, (255 - alpha) >> 3, Pack16(vt.fmt, X)));
}

}  // namespace

void FillTriangle(int index, const RasterVertex* vin, void* pixels, unsigned pitch, const RasterTexture& tex,
                  const RasterColor& color)
{
    // The low five bits are flags (16 textured, 8 blend, 4 vertex colour, 2 tint, 1 bilinear) and
    // index / 32 is the format. Entry 50 is 32 + 18: an 888 fill, textured and tinted.
    const int flags = index & 31;
    Variant vt{static_cast<Format>(index / 32), (flags & 16) != 0, (flags & 8) != 0, (flags & 4) != 0,
               (flags & 2) != 0, (flags & 1) != 0};
    if (!vt.textured && !vt.vc)
        return;  // nothing to draw with
    if (!vt.textured)
        vt.blend = vt.bilinear = false;

    RasterVertex v[3] = {vin[0], vin[1], vin[2]};
    // With both vertex colour and tint, the tint is folded into each vertex copy once, each value
    // multiplied as unsigned by the tint byte and shifted right by 8.
    if (vt.vc && vt.tint) {
        for (auto& x : v) {
            x.a = static_cast<std::int32_t>((static_cast<u32>(x.a) * static_cast<u32>(color.alpha)) >> 8);
            x.r = static_cast<std::int32_t>((static_cast<u32>(x.r) * static_cast<u32>(color.red)) >> 8);
            x.g = static_cast<std::int32_t>((static_cast<u32>(x.g) * static_cast<u32>(color.green)) >> 8);
            x.b = static_cast<std::int32_t>((static_cast<u32>(x.b) * static_cast<u32>(color.blue)) >> 8);
        }
    }
    // Stable sort by y.
    std::stable_sort(v, v + 3, [](const RasterVertex& a, const RasterVertex& b) { return a.y < b.y; });
    const RasterVertex &T = v[0], &M = v[1], &B = v[2];
    // Rows drawn run from ceil(T.y) up to, but not including, ceil(B.y); a triangle that covers no
    // row draws nothing.
    const i64 yT = Ceil16(T.y) >> 16, yM = Ceil16(M.y) >> 16, yB = Ceil16(B.y) >> 16;
    if (yT == yB)
        return;
    const i64 RL = Recip(i64{B.y} - T.y);
    const i64 dLx = Slope(i64{B.x} - T.x, RL);
    // xLM is the x of the long edge T to B at M's height. If it equals M.x the triangle has no
    // width, and RW would divide by zero.
    const i64 xLM = T.x + Prod16(dLx, i64{M.y} - T.y);
    if (xLM == M.x)
        return;
    const i64 RW = Recip(M.x - xLM);
    // Distance from T.y to the first drawn row, used to prestep edges and interpolants.
    const i64 pT = (yT << 16) - T.y;

    // Interpolants: 0 u, 1 v, 2 a, 3 r, 4 g, 5 b.
    auto field = [](const RasterVertex& x, int i) -> i64 {
        const std::int32_t f[6] = {x.u, x.v, x.a, x.r, x.g, x.b};
        return f[i];
    };
    i64 dL[6], cL0[6], dX[6];
    for (int i = 0; i < 6; ++i) {
        // dL is each interpolant's change per row along the long edge, and cL0 its value there at
        // the first row. dX is its change per pixel: M's value minus the long edge's value at M's
        // height, over the width.
        dL[i] = Slope(field(B, i) - field(T, i), RL);
        cL0[i] = static_cast<std::int32_t>(Low32(field(T, i) + Prod16(dL[i], pT)));
        const i64 atM = static_cast<std::int32_t>(Low32(Prod16(dL[i], i64{M.y} - T.y)));
        dX[i] = Slope(field(M, i) - field(T, i) - atM, RW);
    }
    // When the long edge passes left of M it bounds every span on the left, with the short edges
    // on the right; otherwise the sides swap.
    const bool longLeft = xLM < M.x;
    const i64 minX = Ceil16(std::min({T.x, M.x, B.x})), maxX = Ceil16(std::max({T.x, M.x, B.x}));
    const int bytes = (vt.fmt == F565 || vt.fmt == F555) ? 2 : 4;
    // The pitch is rounded down to whole pixels: 33 bytes with 4-byte pixels steps 32.
    const i64 stride = (pitch / bytes) * bytes;

    i64 dSu = 0, dSl = 0;
    // Short-edge slopes are computed only where the edge spans a drawn row, which also keeps Recip
    // away from zero.
    if (yM > yT)
        dSu = Slope(i64{M.x} - T.x, Recip(i64{M.y} - T.y));
    if (yB > yM)
        dSl = Slope(i64{B.x} - M.x, Recip(i64{B.y} - M.y));
    const i64 pM = (yM << 16) - M.y;

    for (i64 y = yT; y < yB; ++y) {
        const i64 k = y - yT;
        const i64 xL = T.x + Prod16(dLx, pT) + k * dLx;
        const i64 xS = y < yM ? T.x + Prod16(dSu, pT) + k * dSu : M.x + Prod16(dSl, pM) + (y - yM) * dSl;
        const i64 left = longLeft ? xL : xS, right = longLeft ? xS : xL;
        // A pixel is covered when its x is at or past ceil(left) and before ceil(right), within
        // the vertices' bounding box.
        const i64 first = std::max(Ceil16(left), minX), end = std::min(Ceil16(right), maxX);
        for (i64 x = first; x < end; x += 65536) {
            const i64 j = (x - first) >> 16;
            u32 c[6];
            for (int i = 0; i < 6; ++i)
                c[i] = Low32(cL0[i] + k * dL[i] + static_cast<std::int32_t>(Low32(Prod16(dX[i], first - xL))) +
                             j * dX[i]);
            PixelIn in{c[0], c[1], c[2], c[3], c[4], c[5]};
            if (vt.bilinear) {
                // Subtracting half a texel puts texel centres on whole coordinates: u = 1.5
                // becomes 1.0, column 1 with zero fraction.
                in.u -= 0x8000;
                in.v -= 0x8000;
            }
            std::uint8_t* p = static_cast<std::uint8_t*>(pixels) + y * stride + (x >> 16) * bytes;
            if (!vt.textured)
                Gouraud(vt.fmt, p, in);
            else if (!vt.blend)
                TexturedPlain(vt, p, in, tex, color);
            else
                TexturedBlend(vt, p, in, tex, color);
        }
    }
}

}  // namespace RasterRef
