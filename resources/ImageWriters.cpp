// PNG and JPEG writing to disk.
#include <sys/stat.h>

#include <cstdio>
#include <csetjmp>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "platform/Files.h"
#include "resources/ImageLib.h"
#include "resources/JpegError.h"

namespace Vorn::ImageLib {

namespace {

// This refuses an empty or oversized image before any file is created, so a refused image leaves
// no file behind.
bool HasPixels(const Image& image) {
    return image.GetBits() && ImageSizeAllowed(image.GetWidth(), image.GetHeight());
}

// ---- PNG ----

struct PngWriteState {
    const Image* image = nullptr;
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;

    // On the normal path, KeptWhole has already closed the file and set it to null, so only the
    // libpng structs are freed here.
    ~PngWriteState() {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file)
            std::fclose(file);
    }
};

[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Everything that must survive the jump lives in state, outside this frame.
bool RunPngWrite(PngWriteState& state) {
    // A nonzero result means PngError jumped here; the caller then sees written as false and the
    // partial file is removed.
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_init_io(state.png, state.file);
    const Image& image = *state.image;
    png_set_IHDR(state.png, state.info, static_cast<png_uint_32>(image.GetWidth()),
                 static_cast<png_uint_32>(image.GetHeight()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // All four channels are declared to carry their full 8 bits.
    png_color_8 significant{};
    significant.red = 8;
    significant.green = 8;
    significant.blue = 8;
    significant.alpha = 8;
    png_set_sBIT(state.png, state.info, &significant);
    png_write_info(state.png, state.info);
    // The 0xAARRGGBB words lie in memory as blue, green, red, alpha.
    png_set_bgr(state.png);
    const uint32_t* bits = image.GetBits();
    for (int y = 0; y < image.GetHeight(); ++y)
        png_write_row(state.png, reinterpret_cast<png_const_bytep>(
                                     bits + static_cast<size_t>(y) * image.GetWidth()));
    png_write_end(state.png, state.info);
    return true;
}

// ---- JPEG ----


struct JpegWriteState {
    const Image* image = nullptr;
    FILE* file = nullptr;
    jpeg_compress_struct cinfo{};
    JpegErrorManager err{};
    bool created = false;
    std::vector<JSAMPLE> row;

    // The compressor is destroyed only if it was created; the file is closed here only if
    // KeptWhole has not already closed it.
    ~JpegWriteState() {
        if (created)
            jpeg_destroy_compress(&cinfo);
        if (file)
            std::fclose(file);
    }
};

bool RunJpegWrite(JpegWriteState& state) {
    j_compress_ptr cinfo = &state.cinfo;
    // The manager is installed before setjmp and before jpeg_create_compress, so errors from
    // creation onward jump back here.
    cinfo->err = InstallJpegErrorManager(state.err);
    if (setjmp(state.err.jump))
        return false;
    jpeg_create_compress(cinfo);
    state.created = true;
    // libjpeg writes into the stdio stream; jpeg_finish_compress flushes its last bytes, and the
    // write errors are checked later by CloseWritten.
    jpeg_stdio_dest(cinfo, state.file);
    const Image& image = *state.image;
    cinfo->image_width = static_cast<JDIMENSION>(image.GetWidth());
    cinfo->image_height = static_cast<JDIMENSION>(image.GetHeight());
    // Only three components are given, which is how alpha is dropped.
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, 80, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    const uint32_t* bits = image.GetBits();
    // SaveJpeg sized this row to width x 3 before the call, and the vector is not resized here, so
    // the pointer stays valid.
    JSAMPROW rows[1] = {state.row.data()};
    for (int y = 0; y < image.GetHeight(); ++y) {
        const uint32_t* in = bits + static_cast<size_t>(y) * image.GetWidth();
        JSAMPLE* out = state.row.data();
        for (int x = 0; x < image.GetWidth(); ++x) {
            *out++ = static_cast<JSAMPLE>(in[x] >> 16);
            *out++ = static_cast<JSAMPLE>(in[x] >> 8);
            *out++ = static_cast<JSAMPLE>(in[x]);
        }
        jpeg_write_scanlines(cinfo, rows, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// Closes the file and tells whether everything reached it: a full disk often
// shows only when the last buffer is flushed.
bool CloseWritten(FILE*& file) {
    // ferror must be read before fclose, because the stream cannot be queried once it is closed;
    // both must succeed.
    bool ok = std::ferror(file) == 0;
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    return ok;
}

// A picture that did not reach the disk whole (a full disk, the file size
// limit) is removed: a broken file would be read back as a picture. Only a
// regular file is: a device written to (/dev/full) stays.
bool KeptWhole(bool written, FILE*& file, const std::string& name) {
    struct stat st;
    // The file's kind is checked while the descriptor is still open, since CloseWritten
    // invalidates it.
    const bool regular = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
    const bool ok = CloseWritten(file) && written;
    if (!ok && regular)
        Plat::RemoveFile(name);
    return ok;
}

}  // namespace

// If either libpng struct cannot be created, written stays false and the new file is removed by
// KeptWhole.
bool SavePng(const std::string& name, const Image& image) {
    if (!HasPixels(image))
        return false;
    PngWriteState state;
    state.image = &image;
    state.file = Plat::OpenFile(name, "wb");
    if (!state.file)
        return false;
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (state.png)
        state.info = png_create_info_struct(state.png);
    const bool written = state.info && RunPngWrite(state);
    return KeptWhole(written, state.file, name);
}

bool SaveJpeg(const std::string& name, const Image& image) {
    if (!HasPixels(image))
        return false;
    JpegWriteState state;
    state.image = &image;
    // The row is sized before the file is opened, so an allocation failure here cannot leave a
    // file behind.
    state.row.resize(static_cast<size_t>(image.GetWidth()) * 3);
    state.file = Plat::OpenFile(name, "wb");
    if (!state.file)
        return false;
    const bool written = RunJpegWrite(state);
    return KeptWhole(written, state.file, name);
}

}  // namespace Vorn::ImageLib
