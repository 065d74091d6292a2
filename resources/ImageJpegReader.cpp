// JPEG through libjpeg, read through a source manager over the image input
// (for files, the pak layer). Grey and RGB output only.
#include <cstdio>   // jpeglib.h needs FILE and size_t first
#include <csetjmp>

#include <jerror.h>
#include <jpeglib.h>

#include "resources/ImageReaders.h"
#include "resources/JpegError.h"

namespace Vorn::ImageLib {

namespace {

// Bytes requested from the input per refill; SourceFill asks for this many and writes the made-up
// end marker into the same buffer, so the buffer needs at least two bytes.
constexpr size_t kJpegSourceBufferSize = 4096;


// The libjpeg fields come first, so the cinfo->src pointer that libjpeg holds can be cast back to
// the whole struct in each callback.
struct PakJpegSource {
    jpeg_source_mgr pub;
    ImageInput* in;
    JOCTET* buffer;
    // Stays true until the first fill delivers bytes, so an input with no bytes at all can be told
    // apart from one cut short later.
    bool startOfFile;
};

void SourceInit(j_decompress_ptr cinfo) {
    reinterpret_cast<PakJpegSource*>(cinfo->src)->startOfFile = true;
}

// libjpeg calls this when its buffer runs dry. It always returns TRUE, so the decoder never
// suspends: it gets either file bytes or the end marker.
boolean SourceFill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<PakJpegSource*>(cinfo->src);
    size_t n = src->in->Read(src->buffer, kJpegSourceBufferSize);
    if (n == 0) {
        if (src->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A truncated file ends with a made-up end-of-image marker.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // The two bytes 0xFF, EOI let the decoder finish with the rows it already has, after the
        // warning, instead of failing outright.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    src->startOfFile = false;
    return TRUE;
}

// Skips past bytes that may lie beyond the buffer. Example: count 5000 with 100 bytes buffered
// leaves 4900 after the first refill of 4096 bytes, then 804 after the second, and the pointer
// then moves 804 bytes. At the end of the input each refill still yields two bytes, so the loop
// keeps shrinking count.
void SourceSkip(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<PakJpegSource*>(cinfo->src);
    if (count <= 0)
        return;
    while (static_cast<size_t>(count) > src->pub.bytes_in_buffer) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        SourceFill(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void SourceTerm(j_decompress_ptr) {}

// Call this after jpeg_create_decompress. Both allocations come from the permanent pool, so
// jpeg_destroy_decompress frees them and nothing here frees them separately.
void UsePakJpegSource(j_decompress_ptr cinfo, ImageInput* in) {
    auto* src = static_cast<PakJpegSource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT,
                                   sizeof(PakJpegSource)));
    src->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT,
                                   kJpegSourceBufferSize));
    src->in = in;
    src->startOfFile = true;
    src->pub.init_source = SourceInit;
    src->pub.fill_input_buffer = SourceFill;
    src->pub.skip_input_data = SourceSkip;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = SourceTerm;
    // With an empty buffer, libjpeg's first read calls SourceFill.
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    cinfo->src = &src->pub;
}

// Holds the objects that setjmp/longjmp must not lose; the destructor is the single cleanup for
// success and for every failure.
struct JpegReadState {
    ImageInput* in = nullptr;
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err{};
    // Set only once the decompressor exists, so a jump out of jpeg_create_decompress does not
    // destroy an uninitialised struct.
    bool created = false;
    std::unique_ptr<Image> image;

    ~JpegReadState() {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

// Everything that must survive the jump lives in state, outside this frame.
bool RunJpegRead(JpegReadState& state) {
    j_decompress_ptr cinfo = &state.cinfo;
    // The error manager is in place before setjmp and before the create call, so any libjpeg error
    // from here on jumps back to the setjmp below.
    cinfo->err = InstallJpegErrorManager(state.err);
    // A nonzero result means JpegErrorExit jumped here, for example on an empty input; the state
    // destructor then cleans up.
    if (setjmp(state.err.jump))
        return false;
    jpeg_create_decompress(cinfo);
    state.created = true;
    UsePakJpegSource(cinfo, state.in);
    jpeg_read_header(cinfo, TRUE);
    // This checks the header's size before jpeg_start_decompress allocates anything for the image.
    if (!ImageSizeAllowed(cinfo->image_width, cinfo->image_height))
        return false;
    // Four-component (CMYK) files cannot become RGB here: refuse them.
    if (cinfo->num_components != 1 && cinfo->num_components != 3)
        return false;
    cinfo->out_color_space = cinfo->num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(cinfo);
    const int width = static_cast<int>(cinfo->output_width);
    const int height = static_cast<int>(cinfo->output_height);
    const int comps = cinfo->output_components;
    // Output size and component count are final only after jpeg_start_decompress, so they are
    // checked again.
    if ((comps != 1 && comps != 3) || !ImageSizeAllowed(width, height))
        return false;
    state.image = std::make_unique<Image>();
    if (!state.image->Create(width, height))
        return false;
    // The one-row sample buffer lives in the image pool, which libjpeg frees itself.
    JSAMPARRAY line = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                  JPOOL_IMAGE,
                                                  static_cast<JDIMENSION>(width * comps), 1);
    uint32_t* bits = state.image->GetBits();
    while (cinfo->output_scanline < cinfo->output_height) {
        const size_t y = cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, line, 1) != 1)
            return false;
        uint32_t* out = bits + y * static_cast<size_t>(width);
        const JSAMPLE* p = line[0];
        if (comps == 1) {
            for (int x = 0; x < width; ++x) {
                uint32_t v = p[x];
                // A grey sample goes into all three colour bytes with full alpha; for example,
                // 0x80 becomes 0xFF808080.
                out[x] = 0xFF000000u | (v << 16) | (v << 8) | v;
            }
        } else {
            // The three samples, in red, green, blue order, become 0xFFRRGGBB.
            for (int x = 0; x < width; ++x, p += 3)
                out[x] = 0xFF000000u | (static_cast<uint32_t>(p[0]) << 16) |
                         (static_cast<uint32_t>(p[1]) << 8) | p[2];
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

}  // namespace

// Returns null on any failure; the image built so far is dropped with the state.
std::unique_ptr<Image> DecodeJpeg(ImageInput& in) {
    JpegReadState state;
    state.in = &in;
    if (!RunJpegRead(state))
        return nullptr;
    return std::move(state.image);
}

}  // namespace Vorn::ImageLib
