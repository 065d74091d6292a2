// PNG through libpng: every colour type and depth becomes 8-bit BGRA rows,
// which on a little-endian machine are the image's 0xAARRGGBB words.
#include <png.h>

#include <bit>
#include <csetjmp>

#include "resources/ImageReaders.h"

namespace Vorn::ImageLib {

static_assert(std::endian::native == std::endian::little,
              "rows are read straight into 0xAARRGGBB words");

namespace {

struct PngReadState {
    ImageInput* in = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::unique_ptr<Image> image;

    ~PngReadState() {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// libpng's errors leave through the jump point; nothing is printed.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (state->in->Read(data, length) != length)
        png_error(png, "Read Error");
}

// Everything that must survive the jump lives in state, outside this frame.
bool RunPngRead(PngReadState& state) {
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_set_read_fn(state.png, &state, PngRead);
    png_set_user_limits(state.png, kMaxImageSide, kMaxImageSide);
    png_read_info(state.png, state.info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(state.png, state.info, &width, &height, &depth, &colourType, &interlace,
                 nullptr, nullptr);
    if (!ImageSizeAllowed(width, height))
        return false;

    png_set_expand(state.png);
    png_set_strip_16(state.png);
    png_set_filler(state.png, 0xFF, PNG_FILLER_AFTER);
    png_set_gray_to_rgb(state.png);
    png_set_bgr(state.png);
    const int passes = png_set_interlace_handling(state.png);
    png_read_update_info(state.png, state.info);
    // Whatever the file holds, each row must now be exactly one word per pixel.
    if (png_get_rowbytes(state.png, state.info) != static_cast<size_t>(width) * 4 ||
        png_get_bit_depth(state.png, state.info) != 8 ||
        png_get_channels(state.png, state.info) != 4)
        return false;

    state.image = std::make_unique<Image>();
    if (!state.image->Create(static_cast<int>(width), static_cast<int>(height)))
        return false;
    uint32_t* bits = state.image->GetBits();
    // Interlaced files are read pass by pass; libpng puts each pass's pixels
    // into their places in the row.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(state.png, reinterpret_cast<png_bytep>(bits + static_cast<size_t>(y) * width),
                         nullptr);
    png_read_end(state.png, nullptr);
    return true;
}

}  // namespace

std::unique_ptr<Image> DecodePng(ImageInput& in) {
    PngReadState state;
    state.in = &in;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!state.png)
        return nullptr;
    state.info = png_create_info_struct(state.png);
    if (!state.info)
        return nullptr;
    if (!RunPngRead(state))
        return nullptr;
    return std::move(state.image);
}

}  // namespace Vorn::ImageLib
