// The fills' numeric edge cases, one pixel each, with the expected values
// worked out by hand from the fill rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "raster/TriangleRasterTable.h"

using namespace Vorn;

namespace {

// Converts to 16.16 fixed point, truncating toward zero: Fx(1.5) is 0x18000 and Fx(8) is 0x80000.
constexpr std::int32_t Fx(double v) { return static_cast<std::int32_t>(v * 65536.0); }
// A channel byte as a 16.16 whole number, so Ch(128) is 0x800000. Rows that need a fractional or
// negative interpolant give it raw instead, as 0xF00001 or -1.
constexpr std::int32_t Ch(int byte) { return byte << 16; }

// Picks the texture RunPixel builds; a case's texel field is used only by Uniform4x4.
enum TextureKind {
    Uniform4x4,  // sixteen copies of the texel
    RedBlue2x2,  // texel (1, 0) opaque red, texel (0, 1) opaque blue, the others opaque green
};

// One table entry run on one pixel: the interpolants, texture, tint and starting destination,
// together with the pixel value expected afterwards.
struct PixelCase {
    // Description, turned into the test name by CaseName.
    const char* what;
    // Entry of TriangleRasterTable; entries from 64 draw into 16-bit pixels. The number in a row's
    // name is the entry's low five bits, as in '888 18' at entry 50. Rows named 565 use entries
    // below 96, rows named 555 use 96 and above.
    int index;
    // Starting value of every pixel; for 16-bit entries only its low 16 bits are kept.
    std::uint32_t dst;
    // Value of all sixteen texels of a Uniform4x4 texture; ignored for RedBlue2x2.
    std::uint32_t texel;
    TextureKind kind;
    // Texture coordinates in texel units, not normalised, shared by all three vertices.
    std::int32_t u, v;        // 16.16 texels
    // Vertex alpha and colour, shared by all three vertices; zero where the entry takes no vertex
    // colour.
    std::int32_t a, r, g, b;  // vertex colour, 16.16
    RasterColor tint;         // alpha, red, green, blue
    // Expected pixel. For 16-bit entries the read-back is a uint16 widened to 32 bits, so only
    // values up to 0xFFFF can match.
    std::uint32_t want;
};

// All four components at 255; the tint used by rows that are not about tinting.
constexpr RasterColor kWhite{255, 255, 255, 255};
// Alpha comes first, and the colour components default to 255, so Tint(128) changes only alpha.
constexpr RasterColor Tint(int a, int r = 255, int g = 255, int b = 255) { return RasterColor{a, r, g, b}; }

// Interpolants are the same at all three vertices, so every pixel of the
// triangle sees exactly these values; the pixel (2, 2) is read back.
std::uint32_t RunPixel(const PixelCase& c)
{
    // Uniform4x4 texels are stored row-major with width 4, so texel (col, row) is element row * 4
    // + col.
    std::vector<std::uint32_t> texels;
    int w = 4;
    if (c.kind == Uniform4x4) {
        texels.assign(16, c.texel);
    } else {
        // A 2-wide texture of four texels: element 1 is texel (1, 0) and element 2 is texel (0,
        // 1). A column equal to the width therefore reads the start of the next row: Fx(2),
        // Fx(0.5) gives column 2, row 0, element 2, the blue texel.
        w = 2;
        texels = {0xFF00FF00u, 0xFFFF0000u, 0xFF0000FFu, 0xFF00FF00u};
    }
    // tex and its texel vector live until RunPixel returns, which is after the entry has run.
    // texelCount follows the vector, so for Uniform4x4 the coordinates Fx(4), Fx(3.5) give column
    // 4, row 3 and element 3 * 4 + 4 = 16, equal to the count.
    RasterTexture tex;
    tex.texels = texels.data();
    tex.width = w;
    tex.texelCount = static_cast<std::int32_t>(texels.size());

    // RasterVertex takes x, y, then a, r, g, b, then u, v. Every vertex gets the same case values,
    // so no interpolant changes across the triangle.
    RasterVertex v[3];
    // A right triangle at the origin with 8-pixel legs. Pixel (2, 2) satisfies 2 + 2 < 8 and sits
    // well inside, away from every edge.
    const std::int32_t xy[3][2] = {{0, 0}, {Fx(8), 0}, {0, Fx(8)}};
    for (int i = 0; i < 3; ++i)
        v[i] = RasterVertex{xy[i][0], xy[i][1], c.a, c.r, c.g, c.b, c.u, c.v};

    // Entries below 64 take 32-bit pixels and a 32-byte pitch, entries from 64 take 16-bit pixels
    // and a 16-byte pitch. Either buffer is 8 by 8 pixels.
    const bool is16 = c.index >= 64;
    constexpr int kSide = 8;
    if (is16) {
        // The starting value is cut to 16 bits before the buffer is filled.
        std::vector<std::uint16_t> buf(kSide * kSide, static_cast<std::uint16_t>(c.dst));
        TriangleRasterTable[c.index](v, buf.data(), kSide * 2, &tex, &c.tint);
        // Row 2, column 2 of an 8-wide buffer is element 2 * 8 + 2 = 18.
        return buf[2 * kSide + 2];
    }
    std::vector<std::uint32_t> buf(kSide * kSide, c.dst);
    // The same call for 32-bit entries; the pitch is in bytes, 8 pixels of 4 bytes.
    TriangleRasterTable[c.index](v, buf.data(), kSide * 4, &tex, &c.tint);
    return buf[2 * kSide + 2];
}

constexpr std::int32_t kCentre = Fx(1.5);  // bilinear u' = 1.0: a texel centre
constexpr std::int32_t kMid = Fx(2.0);     // bilinear u' = 1.5: between four centres
// Same value as kCentre, named for point-sampled rows: 1.5 truncates to column 1, row 1, inside
// the 4x4 texture.
constexpr std::int32_t kIn = Fx(1.5);
// Most textured rows draw this texel, so that only the tint, vertex values or coordinates vary
// between them.
constexpr std::uint32_t W = 0xFFFFFFFFu;  // opaque white texel

// Each row gives the description, entry, destination, texel, texture kind, u, v, vertex a, r, g,
// b, tint and expected pixel. Rows with u = -1 put u a hair below zero. Alphas 0xF00000 and
// 0xF00001 sit on and just above 240.0, and 0x80000 is 8.0, so neighbouring rows pin each
// threshold from both sides.
const PixelCase kCases[] = {
    // Untextured vertex colours.
    {"8888 red a128 over (FF,00,00,FF)", 4, 0xFF0000FF, 0, Uniform4x4, 0, 0, Ch(128), Ch(255), 0, 0, kWhite, 0xFF7F007F},
    {"8888 red 200 a128 over clear", 4, 0x00000000, 0, Uniform4x4, 0, 0, Ch(128), Ch(200), 0, 0, kWhite, 0x7FC80000},
    {"888 red a128 over (00,00,00,FF)", 36, 0x000000FF, 0, Uniform4x4, 0, 0, Ch(128), Ch(255), 0, 0, kWhite, 0xFF7F007E},
    {"565 opaque white", 68, 0x0000, 0, Uniform4x4, 0, 0, Ch(255), Ch(255), Ch(255), Ch(255), kWhite, 0xFFFF},
    {"555 opaque white", 100, 0x0000, 0, Uniform4x4, 0, 0, Ch(255), Ch(255), Ch(255), Ch(255), kWhite, 0x7FFF},
    {"565 red a128 over blue", 68, 0x001F, 0, Uniform4x4, 0, 0, Ch(128), Ch(255), 0, 0, kWhite, 0x780E},
    {"555 red a128 over blue", 100, 0x001F, 0, Uniform4x4, 0, 0, Ch(128), Ch(255), 0, 0, kWhite, 0x3C0E},
    {"alpha 240.0 blends", 36, 0xFF000000, 0, Uniform4x4, 0, 0, 0xF00000, Ch(255), 0, 0, kWhite, 0xFFEF0000},
    {"alpha 240 + 1/65536 is opaque", 36, 0xFF000000, 0, Uniform4x4, 0, 0, 0xF00001, Ch(255), 0, 0, kWhite, 0xFFFF0000},
    {"alpha 8.0 leaves the pixel", 36, 0x12345678, 0, Uniform4x4, 0, 0, 0x80000, Ch(255), 0, 0, kWhite, 0x12345678},
    {"alpha a hair below 0 is opaque", 4, 0x12345678, 0, Uniform4x4, 0, 0, -1, Ch(255), 0, 0, kWhite, 0xFFFF0000},
    {"tint 128 halves vertex alpha 255", 38, 0xFF000000, 0, Uniform4x4, 0, 0, Ch(255), Ch(255), 0, 0, Tint(128), 0xFF7E0000},
    {"no vertex colour draws nothing", 2, 0x12345678, 0, Uniform4x4, 0, 0, Ch(255), Ch(255), 0, 0, Tint(128), 0x12345678},

    // Textured into 0x8888 without the blend flag.
    {"18 tint 241 writes opaque", 18, 0x12345678, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(241), 0xFFFEFEFE},
    {"18 tint 240 blends", 18, 0xFF000000, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(240), 0xFFEDEDED},
    {"18 tint 128 over black", 18, 0xFF000000, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(128), 0xFF7E7E7E},
    {"18 tint 128 over clear", 18, 0x00000000, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(128), 0x7EFDFDFD},
    {"19 tint 128 at a texel centre", 19, 0xFF000000, W, Uniform4x4, kCentre, kCentre, 0, 0, 0, 0, Tint(128), 0xFF7E7E7E},
    {"18 tint alpha 0 over opaque", 18, 0xFF0000FF, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(0), 0xFE0000FE},
    {"18 tint alpha 1 over clear", 18, 0x00102030, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(1), 0x00102030},
    {"20 white vertices", 20, 0x12345678, W, Uniform4x4, kIn, kIn, Ch(255), Ch(255), Ch(255), Ch(255), kWhite, 0xFFFEFEFE},
    {"20 vertex alpha 240 blends", 20, 0xFF000000, W, Uniform4x4, kIn, kIn, Ch(240), Ch(255), Ch(255), Ch(255), kWhite, 0xFFEDEDED},
    {"16 past the last texel", 16, 0x12345678, W, Uniform4x4, Fx(4), Fx(3.5), 0, 0, 0, 0, kWhite, 0xFF000000},
    {"16 u just below zero", 16, 0x12345678, W, Uniform4x4, -1, kIn, 0, 0, 0, 0, kWhite, 0xFF000000},
    {"16 column = width reads the next row", 16, 0, 0, RedBlue2x2, Fx(2), Fx(0.5), 0, 0, 0, 0, kWhite, 0xFF0000FF},
    {"16 ignores texel alpha", 16, 0, 0x00123456, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xFF123456},
    {"17 opaque white at a centre", 17, 0, W, Uniform4x4, kCentre, kCentre, 0, 0, 0, 0, kWhite, 0xFFFDFDFD},
    {"17 opaque white between centres", 17, 0, W, Uniform4x4, kMid, kMid, 0, 0, 0, 0, kWhite, 0xFFFBFBFB},
    {"17 mixes in the next row's first texel", 17, 0, 0, RedBlue2x2, Fx(2), Fx(0.5), 0, 0, 0, 0, kWhite, 0xFF7E007E},

    // Textured into 0x8888 with the blend flag.
    {"24 texel alpha 8 skipped", 24, 0x80102030, 0x08FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x80102030},
    {"24 texel alpha 9", 24, 0x80102030, 0x09FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x841E2D3B},
    {"24 texel alpha EF", 24, 0x80102030, 0xEFFFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xF7F6F6F7},
    {"24 texel alpha F0 opaque", 24, 0x80102030, 0xF0123456, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xFF123456},
    {"24 half over opaque", 24, 0xFF102030, 0x80F0E0D0, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xFF7F7F7F},
    {"24 half over clear", 24, 0x00000000, 0x80C86432, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x7FC86432},
    {"24 half over black", 24, 0xFF000000, 0x80C86432, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xFF643219},
    {"24 half over half white", 24, 0x80FFFFFF, 0x80C86432, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xBFDA9776},
    {"24 u just below zero", 24, 0x12345678, W, Uniform4x4, -1, kIn, 0, 0, 0, 0, kWhite, 0x12345678},
    {"25 half texel over clear", 25, 0x00000000, 0x80C86432, Uniform4x4, kCentre, kCentre, 0, 0, 0, 0, kWhite, 0x7EC76230},
    {"25 half texel over black", 25, 0xFF000000, 0x80C86432, Uniform4x4, kCentre, kCentre, 0, 0, 0, 0, kWhite, 0xFF633118},
    {"25 opaque white at a centre", 25, 0x00000000, W, Uniform4x4, kCentre, kCentre, 0, 0, 0, 0, kWhite, 0xFFFDFDFD},
    {"25 opaque white between centres", 25, 0x12345678, W, Uniform4x4, kMid, kMid, 0, 0, 0, 0, kWhite, 0xFFFBFBFB},
    {"26 tint alpha 128", 26, 0xFF000000, 0xFFC86432, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(128), 0xFF623118},
    {"26 tint red 128", 26, 0x12345678, 0xFFC86432, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(255, 128), 0xFF646331},
    {"26 tint 255: texel F1 opaque", 26, 0xFF000000, 0xF1FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(255, 254), 0xFFFDFEFE},
    {"26 tint 255: texel F0 blends", 26, 0xFF000000, 0xF0FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(255, 254), 0xFFECEDED},
    {"26 tint alpha 1 over half", 26, 0x80102030, 0xFFC86432, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(1), 0x7F102030},
    {"26 tint alpha 1 over clear", 26, 0x00102030, 0xFFC86432, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(1), 0x00102030},
    {"27 saturated channel over clear", 27, 0x00000000, W, Uniform4x4, kCentre, kCentre, 0, 0, 0, 0, Tint(20), 0x12FFFFFF},
    {"28 vertex alpha 0xFFFFFFFF", 28, 0x12345678, 0x40C86432, Uniform4x4, kIn, kIn, -1, Ch(255), Ch(255), Ch(255), kWhite, 0xFFC76331},

    // Textured into 0x888 without the blend flag.
    {"888 18 tint 241", 50, 0x12345678, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(241), 0xFFFEFEFE},
    {"888 18 tint 240 over black", 50, 0xFF000000, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(240), 0xFFEDEDED},
    {"888 18 tint 240 over white", 50, 0xFFFFFFFF, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(240), 0xFFFCFCFC},
    {"888 18 tint 128 over black", 50, 0xFF000000, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(128), 0xFF7E7E7E},
    {"888 18 tint 128 over white", 50, 0xFFFFFFFF, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(128), 0xFFFDFDFD},
    {"888 18 top byte never read", 50, 0x00FFFFFF, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(128), 0xFFFDFDFD},
    {"888 18 tint colour", 50, 0x12345678, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(255, 255, 128, 0), 0xFFFE7F00},
    {"888 18 source factor 0", 50, 0x80402001, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(0), 0xFF3F1F00},
    {"888 18 outside, tint 255", 50, 0x12345678, W, Uniform4x4, Fx(4), Fx(3.5), 0, 0, 0, 0, kWhite, 0xFF000000},
    {"888 18 outside, tint 128", 50, 0xFF808080, W, Uniform4x4, Fx(4), Fx(3.5), 0, 0, 0, 0, Tint(128), 0xFF404040},
    {"888 19 tint 128 over white", 51, 0xFFFFFFFF, W, Uniform4x4, kCentre, kCentre, 0, 0, 0, 0, Tint(128), 0xFFFDFDFD},
    {"888 19 tint 128 over black", 51, 0xFF000000, W, Uniform4x4, kCentre, kCentre, 0, 0, 0, 0, Tint(128), 0xFF7E7E7E},
    {"888 16 is the 8888 routine", 48, 0x00000000, 0x00123456, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xFF123456},

    // Textured into 0x888 with the blend flag.
    {"888 24 texel alpha 8 keeps all bytes", 56, 0x12345678, 0x08FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x12345678},
    {"888 24 white a128 over black", 56, 0xFF000000, 0x80FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xFF7F7F7F},
    {"888 24 white EF over grey", 56, 0xAB808080, 0xEFFFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xFFF6F6F6},
    {"888 24 texel F0 opaque", 56, 0x12345678, 0xF0123456, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xFF123456},
    {"888 24 white a128 over white", 56, 0xFFFFFFFF, 0x80FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xFFFDFDFD},
    {"888 26 tint 255: texel F1 opaque", 58, 0xFF000000, 0xF1FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xFFFEFEFE},
    {"888 26 tint 255: texel F0 blends", 58, 0xFF000000, 0xF0FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xFFEDEDED},
    {"888 26 tint alpha 0", 58, 0xAB808080, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(0), 0xFF7F7F7F},
    {"888 25 opaque white at a centre", 57, 0x12345678, W, Uniform4x4, kCentre, kCentre, 0, 0, 0, 0, kWhite, 0xFFFDFDFD},
    {"888 25 opaque white between centres", 57, 0x12345678, W, Uniform4x4, kMid, kMid, 0, 0, 0, 0, kWhite, 0xFFFBFBFB},

    // Textured into 16 bits without the blend flag.
    {"565 16 packs", 80, 0x0000, 0xFF123456, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x11AA},
    {"555 16 packs", 112, 0x0000, 0x00123456, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x08CA},
    {"565 16 outside", 80, 0xFFFF, W, Uniform4x4, -1, kIn, 0, 0, 0, 0, kWhite, 0x0000},
    {"555 16 clears bit 15", 112, 0xFFFF, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x7FFF},
    {"565 18 tint 255", 82, 0x0000, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xFFFF},
    {"555 18 tint 255", 114, 0x0000, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x7FFF},
    {"565 18 tint 240 over black", 82, 0x0000, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(240), 0xEF7D},
    {"565 18 tint 240 over white", 82, 0xFFFF, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(240), 0xF7DE},
    {"555 18 tint 240 over black", 114, 0x0000, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(240), 0x77BD},
    {"555 18 tint 240 over white", 114, 0x7FFF, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(240), 0x7BDE},
    {"565 18 tint 128 over black", 82, 0x0000, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(128), 0x7BEF},
    {"565 18 tint 128 over white", 82, 0xFFFF, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(128), 0xF7DE},
    {"555 18 tint 128 over black", 114, 0x0000, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(128), 0x3DEF},
    {"565 18 source factor 0", 82, 0xFFFF, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(0), 0xF7BE},
    {"555 18 source factor 0", 114, 0x7FFF, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(1), 0x7BDE},
    {"565 19 tint 241 at a centre", 83, 0x1234, W, Uniform4x4, kCentre, kCentre, 0, 0, 0, 0, Tint(241), 0xEF7D},
    {"555 19 tint 241 at a centre", 115, 0x1234, W, Uniform4x4, kCentre, kCentre, 0, 0, 0, 0, Tint(241), 0x77BD},
    {"565 19 tint 255 at a centre", 83, 0x1234, W, Uniform4x4, kCentre, kCentre, 0, 0, 0, 0, kWhite, 0xFFDF},
    {"565 22 tinted vertices over black", 86, 0x0000, W, Uniform4x4, kIn, kIn, Ch(255), Ch(255), Ch(255), Ch(255), Tint(128), 0x7BEF},
    {"565 22 tinted vertices over white", 86, 0xFFFF, W, Uniform4x4, kIn, kIn, Ch(255), Ch(255), Ch(255), Ch(255), Tint(128), 0xF7DE},

    // Textured into 16 bits with the blend flag.
    {"565 24 alpha 8 skipped", 88, 0x1234, 0x08FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x1234},
    {"565 24 alpha 9 over white", 88, 0xFFFF, 0x09FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xF7BE},
    {"565 24 alpha 128 over white", 88, 0xFFFF, 0x80FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xEF9D},
    {"565 24 alpha 239 over white", 88, 0xFFFF, 0xEFFFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xF7DE},
    {"565 24 alpha 240 over white", 88, 0xFFFF, 0xF0FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xFFFF},
    {"565 24 alpha 9 over black", 88, 0x0000, 0x09FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x0841},
    {"565 24 alpha 128 over black", 88, 0x0000, 0x80FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x7BEF},
    {"565 24 alpha 239 over black", 88, 0x0000, 0xEFFFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0xEF7D},
    {"555 24 alpha 9 over white", 120, 0x7FFF, 0x09FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x7BDE},
    {"555 24 alpha 128 over white", 120, 0x7FFF, 0x80FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x77BD},
    {"555 24 alpha 240 over white", 120, 0x7FFF, 0xF0FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x7FFF},
    {"555 24 alpha 9 over black", 120, 0x0000, 0x09FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x0421},
    {"555 24 alpha 239 over black", 120, 0x0000, 0xEFFFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x77BD},
    {"555 24 bit 15 dropped, opaque", 120, 0xFFFF, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x7FFF},
    {"555 24 bit 15 dropped, half", 120, 0xFFFF, 0x80FFFFFF, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x77BD},
    {"565 26 tint 241 opaque", 90, 0x0000, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(241), 0xFFFF},
    {"565 26 tint 240 blends", 90, 0x0000, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(240), 0xEF7D},
    {"565 26 tint alpha 0 over white", 90, 0xFFFF, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(0), 0xF7BE},
    {"565 26 tint alpha 0 over (1,1,1)", 90, 0x0821, W, Uniform4x4, kIn, kIn, 0, 0, 0, 0, Tint(0), 0x0000},
    {"565 28 vertex alpha 0 over white", 92, 0xFFFF, W, Uniform4x4, kIn, kIn, 0, Ch(255), Ch(255), Ch(255), kWhite, 0xF7BE},
    {"565 24 u below zero", 88, 0x1234, W, Uniform4x4, -1, kIn, 0, 0, 0, 0, kWhite, 0x1234},
    {"565 25 opaque white at a centre", 89, 0x0000, W, Uniform4x4, kCentre, kCentre, 0, 0, 0, 0, kWhite, 0xFFFF},
    {"565 25 opaque white between centres", 89, 0x0000, W, Uniform4x4, kMid, kMid, 0, 0, 0, 0, kWhite, 0xFFDF},
    {"555 25 opaque white between centres", 121, 0x0000, W, Uniform4x4, kMid, kMid, 0, 0, 0, 0, kWhite, 0x7FFF},
    {"565 25 half past the bottom row", 89, 0x0000, W, Uniform4x4, kCentre, Fx(4.0), 0, 0, 0, 0, kWhite, 0x7BEF},
    {"565 25 grey is premultiplied", 89, 0x0000, 0xFF808080, Uniform4x4, kCentre, kCentre, 0, 0, 0, 0, kWhite, 0x7BEF},
    {"565 24 grey as it is", 88, 0x0000, 0xFF808080, Uniform4x4, kIn, kIn, 0, 0, 0, 0, kWhite, 0x8410},
};

// Parameterised fixture: each PixelCase becomes one test.
class FillEdgeCase : public ::testing::TestWithParam<PixelCase> {
protected:
    // Runs once before the suite's first test, so the table is initialised before any case indexes
    // it.
    static void SetUpTestSuite() { InitTriangleRasterTable(); }
};

TEST_P(FillEdgeCase, GivesTheExpectedPixel)
{
    const PixelCase& c = GetParam();
    // On failure the message names the entry number in decimal next to the expected and actual
    // pixels.
    EXPECT_EQ(c.want, RunPixel(c)) << std::hex << "entry " << std::dec << c.index;
}

// Builds the test name from the row position and the description. Every character that is not a
// letter or digit becomes '_'. The leading index keeps names unique and non-empty even when two
// descriptions map to the same string.
std::string CaseName(const ::testing::TestParamInfo<PixelCase>& info)
{
    std::string name = std::to_string(info.index) + "_";
    // isalnum needs an unsigned char value; a negative char would be undefined.
    for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// One test per row of kCases, each named Table/FillEdgeCase.GivesTheExpectedPixel/ followed by its
// CaseName.
INSTANTIATE_TEST_SUITE_P(Table, FillEdgeCase, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
