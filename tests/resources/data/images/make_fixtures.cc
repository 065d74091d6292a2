// Makes the image fixtures of this folder. Kept as .cc so that the test
// build does not pick it up. To rebuild them:
//   g++ -std=c++20 make_fixtures.cc -o /tmp/make_fixtures
//       $(pkg-config --cflags --libs libpng libjpeg libopenjp2)
//   /tmp/make_fixtures tests/resources/data/images
// The pixel patterns are repeated in tests/resources/ImageFileTest.cpp.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

namespace {

// Folder that every fixture is written into, set once by main before any Make call; each output
// path is gDir + "/" + name.
std::string gDir;

// Reports the failure on stderr and ends the whole program with status 1, so a half-written set of
// fixtures is never reported as a success.
void Fail(const std::string& what) {
    std::fprintf(stderr, "make_fixtures: %s\n", what.c_str());
    std::exit(1);
}

// Fails if the file cannot be opened, if fewer bytes than asked are written, or if fclose reports
// an error, since buffered bytes may only fail to reach the file at close.
void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((gDir + "/" + name).c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f))
        Fail("cannot write " + name);
}

// r, g, b, a of the pattern at (x, y).
void Pattern(int x, int y, uint8_t px[4]) {
    // Each channel wraps modulo 256 through the uint8_t cast. For example, (x, y) = (1, 2) gives r
    // = 37 + 22 = 59, g = 5 + 106 + 7 = 118, b = 3 * 17 + 3 = 54 and a = 23 + 58 + 40 = 121.
    px[0] = static_cast<uint8_t>(x * 37 + y * 11);
    px[1] = static_cast<uint8_t>(x * 5 + y * 53 + 7);
    px[2] = static_cast<uint8_t>((x ^ y) * 17 + 3);
    px[3] = static_cast<uint8_t>(x * 23 + y * 29 + 40);
}

// ---- TGA ----

void MakeTga(const std::string& name, int w, int h, int idLength) {
    // The TGA header is 18 bytes. Fields not set here stay zero: no colour map and an image origin
    // of (0, 0).
    std::vector<uint8_t> f(18, 0);
    f[0] = static_cast<uint8_t>(idLength);
    // Image type 2 is uncompressed true colour, so the pixels follow the header and the ID field
    // as raw bytes.
    f[2] = 2;
    // Width and height are little-endian 16-bit fields. Sizes above 65535 would be cut short.
    f[12] = static_cast<uint8_t>(w);
    f[13] = static_cast<uint8_t>(w >> 8);
    f[14] = static_cast<uint8_t>(h);
    f[15] = static_cast<uint8_t>(h >> 8);
    // 32 bits per pixel. The descriptor 0x28 declares 8 alpha bits (0x08) and a top-left origin
    // (0x20), so rows are stored top to bottom, matching y.
    f[16] = 32;
    f[17] = 0x28;
    // The ID field holds idLength bytes 'A', 'B', ... between the header and the pixels, so a
    // reader must skip exactly f[0] bytes to find the image.
    for (int i = 0; i < idLength; ++i)
        f.push_back(static_cast<uint8_t>('A' + i));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t p[4];
            Pattern(x, y, p);
            // TGA stores each pixel as blue, green, red, alpha, so the pattern's r and b are
            // swapped here.
            f.insert(f.end(), {p[2], p[1], p[0], p[3]});
        }
    WriteBytes(name, f);
}

// ---- PNG ----

enum class PngKind { Rgba, Rgb, Gray, Gray2, Palette, Rgba16, Interlaced };

void MakePng(const std::string& name, int w, int h, PngKind kind) {
    FILE* f = std::fopen((gDir + "/" + name).c_str(), "wb");
    if (!f)
        Fail("cannot write " + name);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to this point. Fail then exits, so nothing is cleaned
    // up on that path.
    if (setjmp(png_jmpbuf(png)))
        Fail("libpng failed on " + name);
    png_init_io(png, f);
    // Defaults for Rgba and Interlaced: eight-bit RGBA. Rgba16 keeps the RGBA type and only raises
    // the depth.
    int type = PNG_COLOR_TYPE_RGB_ALPHA, depth = 8, channels = 4;
    switch (kind) {
    case PngKind::Rgb: type = PNG_COLOR_TYPE_RGB; channels = 3; break;
    case PngKind::Gray: type = PNG_COLOR_TYPE_GRAY; channels = 1; break;
    case PngKind::Gray2: type = PNG_COLOR_TYPE_GRAY; channels = 1; depth = 2; break;
    case PngKind::Palette: type = PNG_COLOR_TYPE_PALETTE; channels = 1; break;
    case PngKind::Rgba16: depth = 16; break;
    default: break;
    }
    png_set_IHDR(png, info, w, h, depth, type,
                 kind == PngKind::Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (kind == PngKind::Palette) {
        // Four colours; entries 1 and 2 are partly and wholly transparent.
        png_color colours[4] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {250, 250, 0}};
        png_byte alphas[3] = {255, 128, 0};
        png_set_PLTE(png, info, colours, 4);
        // Only three alphas are given. Palette entry 3 has no tRNS entry, so under the PNG rules
        // it stays fully opaque.
        png_set_tRNS(png, info, alphas, 3, nullptr);
    }
    png_write_info(png, info);
    // Returns 7 for Adam7 and 1 otherwise. Every pass is fed all h full rows, and libpng takes
    // from each row only the pixels that pass needs.
    int passes = png_set_interlace_handling(png);
    // Sized at one or more whole bytes per channel. For Gray2 this is more than the packed row
    // needs, and the unused tail stays zero.
    std::vector<uint8_t> row(static_cast<size_t>(w) * channels * (depth == 16 ? 2 : 1));
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < w; ++x) {
                uint8_t p[4];
                Pattern(x, y, p);
                switch (kind) {
                case PngKind::Rgb: std::memcpy(&row[x * 3], p, 3); break;
                case PngKind::Gray: row[x] = p[0]; break;
                case PngKind::Gray2:
                    // Four 2-bit pixels share a byte, with the first pixel in the top bits. For
                    // example, x = 5, y = 2 puts (7 & 3) = 3 at shift 6 - 2 = 4 in byte 1.
                    row[x / 4] |= static_cast<uint8_t>(((x + y) & 3) << (6 - 2 * (x % 4)));
                    break;
                // Indices cycle 0 to 3 along the row and shift by two per row, so all four palette
                // entries, including both transparent ones, appear in every row.
                case PngKind::Palette: row[x] = static_cast<uint8_t>((x + 2 * y) % 4); break;
                case PngKind::Rgba16:
                    // High byte the pattern, low byte noise that stripping drops.
                    for (int c = 0; c < 4; ++c) {
                        // PNG 16-bit samples are big-endian, so the pattern byte comes first and
                        // each pixel takes 8 bytes.
                        row[x * 8 + c * 2] = p[c];
                        row[x * 8 + c * 2 + 1] = static_cast<uint8_t>(x * 91 + y * 7 + c);
                    }
                    break;
                default: std::memcpy(&row[x * 4], p, 4); break;
                }
            }
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// ---- JPEG ----

// Colours of the 16x16 blocks of the colour JPEG, and grey levels of the
// 8x8 blocks of the grey one.
const uint8_t kJpegBlocks[4][3] = {{220, 40, 40}, {40, 200, 60}, {30, 60, 210}, {230, 230, 230}};
const uint8_t kGrayBlocks[6] = {0, 60, 120, 180, 240, 90};

void MakeJpeg(const std::string& name, int comps) {
    FILE* f = std::fopen((gDir + "/" + name).c_str(), "wb");
    if (!f)
        Fail("cannot write " + name);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    // Grey gives 24x16, three 8x8 blocks across and two down. Colour and CMYK give 32x32, two
    // 16x16 blocks each way.
    const int w = comps == 1 ? 24 : 32;
    const int h = comps == 1 ? 16 : 32;
    c.image_width = w;
    c.image_height = h;
    c.input_components = comps;
    c.in_color_space = comps == 1 ? JCS_GRAYSCALE : comps == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    // libjpeg accepts jpeg_write_marker only after jpeg_start_compress and before the first
    // scanline, which is why the marker is written here.
    if (comps == 3) {
        // A large application marker: the reader must skip it across refills.
        std::vector<uint8_t> junk(9000);
        for (size_t i = 0; i < junk.size(); ++i)
            junk[i] = static_cast<uint8_t>(i * 13);
        jpeg_write_marker(&c, JPEG_APP0 + 9, junk.data(), static_cast<unsigned>(junk.size()));
    }
    std::vector<uint8_t> row(static_cast<size_t>(w) * comps);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (comps == 1) {
                // Block index = row of blocks * 3 + column of blocks. For example, (x, y) = (10,
                // 9) is block 1 * 3 + 1 = 4, grey level 240.
                row[x] = kGrayBlocks[(y / 8) * 3 + x / 8];
            } else if (comps == 3) {
                std::memcpy(&row[x * 3], kJpegBlocks[(y / 16) * 2 + x / 16], 3);
            } else {
                // CMYK is a horizontal ramp: ink k at column x is x * 8 + k * 40, the same in
                // every row.
                for (int k = 0; k < 4; ++k)
                    row[x * 4 + k] = static_cast<uint8_t>(x * 8 + k * 40);
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

// ---- JPEG 2000 (lossless, so the pattern comes back exactly) ----

void MakeJpeg2000(const std::string& name, OPJ_CODEC_FORMAT format, int w, int h) {
    // Only three components are made, so the pattern's alpha byte is not stored in the JPEG 2000
    // files.
    opj_image_cmptparm_t parms[3];
    std::memset(parms, 0, sizeof parms);
    for (auto& p : parms) {
        p.dx = p.dy = 1;
        p.w = w;
        p.h = h;
        p.prec = 8;
        p.sgnd = 0;
    }
    opj_image_t* image = opj_image_create(3, parms, OPJ_CLRSPC_SRGB);
    image->x0 = image->y0 = 0;
    image->x1 = w;
    image->y1 = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t p[4];
            Pattern(x, y, p);
            for (int c = 0; c < 3; ++c)
                image->comps[c].data[y * w + x] = p[c];
        }
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    // One quality layer at rate 0 with distortion allocation asks OpenJPEG for no rate limit,
    // which together with the default reversible transform keeps the data lossless.
    params.tcp_rates[0] = 0;
    params.cp_disto_alloc = 1;
    params.numresolution = 3;
    // Turns on the multi-component colour transform across the three sRGB components.
    params.tcp_mct = 1;
    opj_codec_t* codec = opj_create_compress(format);
    opj_stream_t* stream = opj_stream_create_default_file_stream((gDir + "/" + name).c_str(), OPJ_FALSE);
    // The calls run in order and stop at the first that fails. On failure Fail exits without
    // destroying the codec, stream or image.
    if (!codec || !stream || !opj_setup_encoder(codec, &params, image) ||
        !opj_start_compress(codec, image, stream) || !opj_encode(codec, stream) ||
        !opj_end_compress(codec, stream))
        Fail("openjpeg failed on " + name);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
}

// ---- GIF, with our own LZW encoder ----

// Colour of palette entry i of the 16-entry GIF palettes.
void GifColour(int i, uint8_t rgb[3]) {
    rgb[0] = static_cast<uint8_t>(i * 16);
    rgb[1] = static_cast<uint8_t>(255 - i * 15);
    rgb[2] = static_cast<uint8_t>((i * 77) & 255);
}

// Pixel indices: a fixed pseudo-random sequence, so that the code table fills
// up and the encoder has to clear it.
std::vector<uint8_t> GifIndices(int w, int h, int colours) {
    std::vector<uint8_t> v(static_cast<size_t>(w) * h);
    uint32_t s = 12345;
    for (auto& i : v) {
        // A fixed linear congruential step from a fixed seed, so every run writes the same
        // indices. Bits 16 and up are taken before the modulo by colours.
        s = s * 1103515245u + 12345u;
        i = static_cast<uint8_t>((s >> 16) % colours);
    }
    return v;
}

class BitWriter {
public:
    // Packs codes least significant bit first, as GIF needs. Whole bytes are flushed as soon as
    // eight bits collect, so at most 7 leftover bits plus a 12-bit code sit in acc.
    void Put(int code, int width) {
        acc |= static_cast<uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            bytes.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            count -= 8;
        }
    }
    // Pads the last partial byte with zero bits.
    std::vector<uint8_t> Finish() {
        if (count > 0)
            bytes.push_back(static_cast<uint8_t>(acc));
        return bytes;
    }

private:
    uint32_t acc = 0;
    int count = 0;
    std::vector<uint8_t> bytes;
};

// LZW data in sub-blocks, ending with the empty one. The code width follows
// the decoder: it grows when the decoder's next free code reaches a power of
// two, and the table is cleared before the decoder would need entry 4096.
std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& pixels, int minCodeSize) {
    // Codes 0 to clear - 1 are the pixel values, clear is the clear code, clear + 1 is the end
    // code, and the first table entry is clear + 2. With minCodeSize 4 these are 16, 17 and 18.
    const int clear = 1 << minCodeSize;
    BitWriter out;
    std::map<std::pair<int, int>, int> dict;
    int width = minCodeSize + 1;
    int decNext = clear + 2;
    int emitted = 0;   // codes since the last clear
    out.Put(clear, width);
    int prefix = pixels[0];
    // The first code after a clear adds no decoder entry, so decNext only moves from the second
    // code on. With width 5 it is raised to 6 right after the code that takes decNext to 32.
    auto emit = [&](int code) {
        out.Put(code, width);
        if (emitted > 0) {
            ++decNext;
            if (decNext == (1 << width) && width < 12)
                ++width;
        }
        ++emitted;
    };
    for (size_t i = 1; i < pixels.size(); ++i) {
        int k = pixels[i];
        auto it = dict.find({prefix, k});
        if (it != dict.end()) {
            prefix = it->second;
            continue;
        }
        emit(prefix);
        // Once the decoder's table would be full, a clear is sent and the encoder starts again.
        // The pair that just missed gets no entry.
        if (decNext >= 4096) {
            out.Put(clear, width);
            dict.clear();
            width = minCodeSize + 1;
            decNext = clear + 2;
            emitted = 0;
        } else {
            // Matches the decoder's numbering: after the n-th code since a clear the encoder adds
            // entry clear + 2 + n - 1. For example, the first code gives entry 18 when clear is
            // 16.
            dict[{prefix, k}] = clear + 2 + (emitted - 1);
        }
        prefix = k;
    }
    emit(prefix);
    // The end code is written at the width the last emit left.
    out.Put(clear + 1, width);
    std::vector<uint8_t> data = out.Finish();
    std::vector<uint8_t> blocks;
    blocks.push_back(static_cast<uint8_t>(minCodeSize));
    // The code stream is cut into sub-blocks of at most 255 bytes, each led by its length. The
    // zero appended afterwards ends the image data.
    for (size_t i = 0; i < data.size(); i += 255) {
        size_t n = std::min<size_t>(255, data.size() - i);
        blocks.push_back(static_cast<uint8_t>(n));
        blocks.insert(blocks.end(), data.begin() + i, data.begin() + i + n);
    }
    blocks.push_back(0);
    return blocks;
}

struct GifOptions {
    bool interlaced = false;
    int transparent = -1;     // graphic control extension naming this index
    bool localTable = false;  // the image's own table instead of the global one
    bool extras = false;      // comment and application extensions before the image
};

void MakeGif(const std::string& name, int w, int h, const GifOptions& o) {
    std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a'};
    auto put16 = [&](int v) {
        f.push_back(static_cast<uint8_t>(v));
        f.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto putTable = [&](int shift) {
        for (int i = 0; i < 16; ++i) {
            uint8_t rgb[3];
            GifColour((i + shift) % 16, rgb);
            f.insert(f.end(), rgb, rgb + 3);
        }
    };
    put16(w);
    put16(h);
    // Global table flag 0x80, colour resolution 0x30, and size field 3, which means 2^(3+1) = 16
    // entries. The next two bytes are the background index and the aspect ratio.
    f.push_back(0x80 | 0x30 | 3);   // global table of 16 entries
    f.push_back(0);
    f.push_back(0);
    putTable(0);
    if (o.extras) {
        const char* text = "made for the tests";
        // Comment extension: one sub-block holding the text, then a zero terminator.
        f.insert(f.end(), {0x21, 0xFE, static_cast<uint8_t>(std::strlen(text))});
        f.insert(f.end(), text, text + std::strlen(text));
        f.push_back(0);
        // Application extension with an 11-byte identifier, then a 3-byte sub-block giving a loop
        // count of 0, then the terminator.
        f.insert(f.end(), {0x21, 0xFF, 11});
        const char* app = "NETSCAPE2.0";
        f.insert(f.end(), app, app + 11);
        f.insert(f.end(), {3, 1, 0, 0, 0});
    }
    if (o.transparent >= 0)
        f.insert(f.end(), {0x21, 0xF9, 4, 0x01, 0, 0, static_cast<uint8_t>(o.transparent), 0});
    f.push_back(0x2C);
    put16(0);
    put16(0);
    put16(w);
    put16(h);
    // 0x40 marks interlaced rows. 0x83 sets the local-table flag with size field 3, 16 entries,
    // filled with the global colours rotated by five.
    f.push_back(static_cast<uint8_t>((o.interlaced ? 0x40 : 0) | (o.localTable ? 0x83 : 0)));
    if (o.localTable)
        putTable(5);
    // Rows in stored order: for interlaced files the four passes.
    std::vector<uint8_t> display = GifIndices(w, h, 16);
    std::vector<uint8_t> stored;
    std::vector<int> order;
    if (o.interlaced) {
        // For h = 11 the stored order is 0, 8, then 4, then 2, 6, 10, then 1, 3, 5, 7, 9. The
        // indices themselves stay in display order.
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int p = 0; p < 4; ++p)
            for (int y = start[p]; y < h; y += step[p])
                order.push_back(y);
    } else {
        for (int y = 0; y < h; ++y)
            order.push_back(y);
    }
    for (int y : order)
        stored.insert(stored.end(), display.begin() + y * w, display.begin() + (y + 1) * w);
    // A minimum code size of 4 covers the 16 palette indices.
    std::vector<uint8_t> data = LzwEncode(stored, 4);
    f.insert(f.end(), data.begin(), data.end());
    // The trailer byte ends the GIF.
    f.push_back(0x3B);
    WriteBytes(name, f);
}

}  // namespace

// Takes exactly one argument, the folder to write into. Each call writes one fixed file name
// there, overwriting what is present.
int main(int argc, char** argv) {
    if (argc != 2)
        Fail("usage: make_fixtures <folder>");
    gDir = argv[1];
    MakeTga("rgba.tga", 13, 7, 0);
    MakeTga("id_field.tga", 5, 3, 9);
    MakePng("rgba.png", 13, 7, PngKind::Rgba);
    MakePng("rgb.png", 13, 7, PngKind::Rgb);
    MakePng("gray.png", 13, 7, PngKind::Gray);
    MakePng("gray2.png", 13, 7, PngKind::Gray2);
    MakePng("palette_trns.png", 13, 7, PngKind::Palette);
    MakePng("rgba16.png", 13, 7, PngKind::Rgba16);
    MakePng("interlaced.png", 13, 11, PngKind::Interlaced);
    MakeJpeg("rgb.jpg", 3);
    MakeJpeg("gray.jpg", 1);
    MakeJpeg("cmyk.jpg", 4);
    MakeJpeg2000("rgb.j2k", OPJ_CODEC_J2K, 13, 7);
    MakeJpeg2000("rgb.jp2", OPJ_CODEC_JP2, 13, 7);
    // 128x96 pseudo-random pixels are enough to fill the LZW table, so this file contains clear
    // codes in the middle of its data.
    MakeGif("big.gif", 128, 96, {});
    MakeGif("interlaced.gif", 13, 11, {.interlaced = true});
    MakeGif("transparent.gif", 13, 7, {.transparent = 5, .localTable = true, .extras = true});
    return 0;
}
