/*
 * Decodes JPEG 2000 images, either JP2 files or raw codestreams, read through caller callbacks
 * into 8-bit BGR or BGRA rows. OpenCustom tells the two formats apart by their signature and
 * checks the image and tile sizes in the main header against the limits itself. It then lets
 * OpenJPEG read the header through the Stream adapters over a Source that tracks the position.
 * GetInfo and GetResolutionDimensions answer from that header, and Decode runs the codec once and
 * converts each component with a ComponentReader. Failures return null or -1 with a message in a
 * thread-local string that LastError returns, and State owns the codec objects and calls the
 * caller's close when destroyed.
 */
#include "platform/Jpeg2000.h"

#include <openjpeg.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Vorn::Plat {

namespace {

// Kept per thread, so decoders on different threads keep separate messages. OnError overwrites it,
// so it holds the codec's last error.
thread_local std::string tLastError;

// Trailing newlines are stripped so the codec's message reads as one line.
void OnError(const char* msg, void*) {
    tLastError = msg ? msg : "";
    while (!tLastError.empty() && (tLastError.back() == '\n' || tLastError.back() == '\r'))
        tLastError.pop_back();
}

// Used for warnings and info messages, which are dropped.
void OnQuiet(const char*, void*) {}

// The caller's handle and callbacks, with the position the codec believes it
// is at (it skips relative to it).
struct Source {
    Jpeg2000Callbacks callbacks{};
    void* handle = nullptr;
    uint64_t length = 0;
    uint64_t position = 0;
};

// A request above INT_MAX is cut to INT_MAX because the callback takes an int. End of data or a
// read error returns (OPJ_SIZE_T)-1, which the codec reads as the end of the stream, and position
// advances only by what was actually read.
OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* src = static_cast<Source*>(user);
    int want = static_cast<int>(std::min<OPJ_SIZE_T>(count, INT_MAX));
    int got = src->callbacks.read(buffer, want, src->handle);
    if (got <= 0)
        return static_cast<OPJ_SIZE_T>(-1);
    src->position += static_cast<uint64_t>(got);
    return static_cast<OPJ_SIZE_T>(got);
}

OPJ_BOOL StreamSeek(OPJ_OFF_T position, void* user) {
    auto* src = static_cast<Source*>(user);
    if (position < 0)
        return OPJ_FALSE;
    // A seek past the end would only make later reads fail; stop at the end.
    uint64_t to = std::min<uint64_t>(static_cast<uint64_t>(position), src->length);
    if (src->callbacks.seek(src->handle, to) != 0)
        return OPJ_FALSE;
    src->position = to;
    return OPJ_TRUE;
}

// The codec skips relative to position, so a skip becomes an absolute seek. With position 100,
// count 50 and length 120, it seeks to 120 and still reports 50 bytes skipped. A backward skip
// before the start fails.
OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* user) {
    auto* src = static_cast<Source*>(user);
    int64_t target = static_cast<int64_t>(src->position) + count;
    if (count < 0 && target < 0)
        return -1;
    if (!StreamSeek(target, user))
        return -1;
    return count;
}

// Turns one component's samples (any precision, signed or not, possibly
// subsampled) into 8-bit values for the output grid.
class ComponentReader {
public:
    // Signed samples are raised by half their range, so a 12-bit signed component's -2048..2047
    // becomes 0..4095. The precision is clamped to 1..31 so the shifts stay defined and the
    // divisor 2^prec - 1 is never 0. mColumns maps each output column to a sample column once: an
    // output width of 100 over a component 50 wide sends x = 99 to column 49.
    ComponentReader(const opj_image_comp_t& comp, int width, int height) : mComp(&comp) {
        mPrec = std::clamp<unsigned>(comp.prec, 1, 31);
        mOffset = comp.sgnd ? int64_t{1} << (mPrec - 1) : 0;
        // Subsampled components: each output pixel takes the nearest sample.
        mColumns.resize(static_cast<size_t>(width));
        for (int x = 0; x < width; ++x)
            mColumns[x] = static_cast<uint32_t>(static_cast<uint64_t>(x) * comp.w /
                                                static_cast<uint64_t>(width));
        mHeight = height;
    }

    // The row is picked the same way as the columns; the stride is the component's own width.
    const OPJ_INT32* Row(int y) const {
        uint64_t cy = static_cast<uint64_t>(y) * mComp->h / static_cast<uint64_t>(mHeight);
        return mComp->data + cy * mComp->w;
    }

    // Above 8 bits only the top 8 bits are kept, so 4095 at 12 bits becomes 255. Below 8 bits the
    // value is stretched to 0..255, so at 4 bits 15 becomes 255 and 7 becomes 119. The final clamp
    // catches values outside the declared precision.
    int At(const OPJ_INT32* row, int x) const {
        int64_t v = static_cast<int64_t>(row[mColumns[x]]) + mOffset;
        if (mPrec > 8)
            v >>= (mPrec - 8);
        else if (mPrec < 8)
            v = v * 255 / ((int64_t{1} << mPrec) - 1);
        return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
    }

private:
    const opj_image_comp_t* mComp;
    unsigned mPrec;
    int64_t mOffset;
    std::vector<uint32_t> mColumns;
    int mHeight;
};

// Options are comma-separated key=value pairs such as "bpp=3,rl=2": bpp is 3 or 4 bytes per pixel
// and rl is a resolution reduction of 0..32. A null or empty string keeps the defaults, 4 and 0.
// An unknown key, a missing '=', an empty or non-numeric value, or an empty item fails the whole
// string.
bool ParseOptions(const char* options, int& bpp, int& resolution) {
    bpp = 4;
    resolution = 0;
    if (!options)
        return true;
    const char* p = options;
    while (*p) {
        const char* end = std::strchr(p, ',');
        std::string item(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
        size_t eq = item.find('=');
        if (eq == std::string::npos)
            return false;
        std::string key = item.substr(0, eq);
        std::string value = item.substr(eq + 1);
        char* stop = nullptr;
        long n = std::strtol(value.c_str(), &stop, 10);
        if (value.empty() || *stop != '\0')
            return false;
        if (key == "bpp") {
            if (n != 3 && n != 4)
                return false;
            bpp = static_cast<int>(n);
        } else if (key == "rl") {
            if (n < 0 || n > 32)
                return false;
            resolution = static_cast<int>(n);
        } else {
            return false;
        }
        if (!end)
            break;
        p = end + 1;
    }
    return true;
}

// Loops over short reads. End of data or an error before count bytes returns false.
bool ReadExactly(const Jpeg2000Callbacks& cb, void* handle, uint8_t* out, int count) {
    int got = 0;
    while (got < count) {
        int n = cb.read(out + got, count - got, handle);
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

// Big-endian, as the box and marker fields are read: bytes 00 00 01 00 give 256.
uint32_t Be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The position of the codestream in a JP2 file: the data of its 'jp2c' box.
bool FindCodestream(const Jpeg2000Callbacks& cb, void* handle, uint64_t length, uint64_t& at) {
    uint64_t pos = 0;
    // Walks the top-level boxes from offset 0. A size of 1 means a 64-bit length in the next 8
    // bytes and a 16-byte header; a size of 0 means the box runs to the end. At most 1024 boxes
    // are looked at. A size smaller than its header, or one that runs past the end, stops the
    // walk, so pos only grows and stays within length.
    for (int boxes = 0; boxes < 1024 && pos + 8 <= length; ++boxes) {
        uint8_t head[16];
        if (cb.seek(handle, pos) != 0 || !ReadExactly(cb, handle, head, 8))
            return false;
        uint64_t size = Be32(head);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (!ReadExactly(cb, handle, head + 8, 8))
                return false;
            size = (uint64_t{Be32(head + 8)} << 32) | Be32(head + 12);
            headerSize = 16;
        } else if (size == 0) {
            size = length - pos;
        }
        // The type is tested before the size, so a codestream box of size 0 (running to the end)
        // is still found.
        if (std::memcmp(head + 4, "jp2c", 4) == 0) {
            at = pos + headerSize;
            return true;
        }
        if (size < headerSize || size > length - pos)
            return false;
        pos += size;
    }
    return false;
}

// Reads the image and tile sizes from the SIZ segment that must follow the
// start of the codestream, and tells whether they are within the limits.
bool MainHeaderWithinLimits(const Jpeg2000Callbacks& cb, void* handle, uint64_t length,
                            bool jp2, const Jpeg2000Limits& limits) {
    // A raw codestream starts at offset 0, so at stays 0 for it.
    uint64_t at = 0;
    if (jp2 && !FindCodestream(cb, handle, length, at))
        return false;
    uint8_t siz[42];
    if (cb.seek(handle, at) != 0 || !ReadExactly(cb, handle, siz, sizeof siz))
        return false;
    // The codestream must begin with its start marker followed at once by the SIZ marker; anything
    // else is refused before the codec sees it.
    if (siz[0] != 0xFF || siz[1] != 0x4F || siz[2] != 0xFF || siz[3] != 0x51)
        return false;
    const uint8_t* p = siz + 8;   // past the markers, Lsiz and Rsiz
    const uint32_t xsiz = Be32(p), ysiz = Be32(p + 4), xo = Be32(p + 8), yo = Be32(p + 12);
    const uint32_t xt = Be32(p + 16), yt = Be32(p + 20), xto = Be32(p + 24), yto = Be32(p + 28);
    const uint32_t comps = (uint32_t{p[32]} << 8) | p[33];
    // The image must be non-empty, tiles must have a size, the tile grid must start at or before
    // the image, and there must be at least one component. These checks also keep the subtractions
    // and divisions below from wrapping or dividing by zero.
    if (xo >= xsiz || yo >= ysiz || xt == 0 || yt == 0 || xto > xo || yto > yo || comps == 0)
        return false;
    const uint64_t w = xsiz - xo, h = ysiz - yo;
    if (w > limits.maxWidth || h > limits.maxHeight || w * h > limits.maxPixels)
        return false;
    // Tiles are counted from the tile grid origin: xsiz 1000, xto 0 and xt 256 give (1000 + 255) /
    // 256 = 4 tiles across.
    const uint64_t tilesAcross = (uint64_t{xsiz} - xto + xt - 1) / xt;
    const uint64_t tilesDown = (uint64_t{ysiz} - yto + yt - 1) / yt;
    return tilesAcross * tilesDown * comps <= limits.maxTileComponents;
}

// Rounds v / 2^shift up, so 1001 with shift 1 gives 501. The sum is done in 64 bits so it cannot
// overflow for any 32-bit v.
uint32_t CeilShift(uint32_t v, int shift) {
    return static_cast<uint32_t>((uint64_t{v} + (uint64_t{1} << shift) - 1) >> shift);
}

}  // namespace

// stream holds a pointer to source, and the destructor body frees the image, codec and stream
// before calling the caller's close. Since OpenCustom creates State first, close also runs when
// opening fails later on.
struct Jpeg2000::State {
    Source source;
    opj_stream_t* stream = nullptr;
    opj_codec_t* codec = nullptr;
    opj_image_t* image = nullptr;
    bool decoded = false;

    ~State() {
        if (image)
            opj_image_destroy(image);
        if (codec)
            opj_destroy_codec(codec);
        if (stream)
            opj_stream_destroy(stream);
        if (source.callbacks.close)
            source.callbacks.close(source.handle);
    }
};

Jpeg2000::Jpeg2000(std::unique_ptr<State> state) : mState(std::move(state)) {}
Jpeg2000::~Jpeg2000() = default;

// Packs major, minor and patch into one byte each, each capped at 255, so "1.2.3" gives 0x010203.
// Parsing stops at the first character that is neither a digit nor a dot.
uint32_t Jpeg2000::GetVersion() {
    // opj_version() is "major.minor.patch".
    const char* text = opj_version();
    unsigned parts[3] = {0, 0, 0};
    int i = 0;
    for (const char* p = text; *p && i < 3; ++p) {
        if (*p >= '0' && *p <= '9')
            parts[i] = parts[i] * 10 + static_cast<unsigned>(*p - '0');
        else if (*p == '.')
            ++i;
        else
            break;
    }
    return (std::min(parts[0], 255u) << 16) | (std::min(parts[1], 255u) << 8) |
           std::min(parts[2], 255u);
}

std::string Jpeg2000::LastError() { return tLastError; }

std::unique_ptr<Jpeg2000> Jpeg2000::OpenCustom(const Jpeg2000Callbacks& callbacks, void* handle,
                                               uint64_t length, const Jpeg2000Limits& limits) {
    tLastError.clear();
    // read and seek are required; close may be null. The first 12 bytes are then read from offset
    // 0, and a shorter file is still tested against the 4-byte codestream signature.
    if (!callbacks.read || !callbacks.seek) {
        tLastError = "missing callbacks";
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->source.callbacks = callbacks;
    state->source.handle = handle;
    state->source.length = length;

    // The signature tells a JP2 file from a raw codestream.
    static const uint8_t kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                              0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    static const uint8_t kJ2kSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};
    uint8_t head[12] = {};
    if (callbacks.seek(handle, 0) != 0) {
        tLastError = "cannot seek";
        return nullptr;
    }
    int got = 0;
    while (got < 12) {
        int n = callbacks.read(head + got, 12 - got, handle);
        if (n <= 0)
            break;
        got += n;
    }
    if (callbacks.seek(handle, 0) != 0) {
        tLastError = "cannot seek";
        return nullptr;
    }
    OPJ_CODEC_FORMAT format;
    if (got >= 12 && std::memcmp(head, kJp2Signature, 12) == 0)
        format = OPJ_CODEC_JP2;
    else if (got >= 4 && std::memcmp(head, kJ2kSignature, 4) == 0)
        format = OPJ_CODEC_J2K;
    else {
        tLastError = "not a JPEG 2000 file";
        return nullptr;
    }
    // The main header is checked against the limits by hand, before any call into the codec, so an
    // oversized image or tile grid never reaches it.
    if (!MainHeaderWithinLimits(callbacks, handle, length, format == OPJ_CODEC_JP2, limits)) {
        tLastError = "image or tile count too large, or no main header";
        return nullptr;
    }
    // The header check moved the callback's position; the stream must start at 0 to match
    // source.position.
    if (callbacks.seek(handle, 0) != 0) {
        tLastError = "cannot seek";
        return nullptr;
    }

    // A 64 KiB input buffer. The user data gets no free function because State owns source.
    state->stream = opj_stream_create(64 * 1024, OPJ_TRUE);
    if (!state->stream) {
        tLastError = "out of memory";
        return nullptr;
    }
    opj_stream_set_user_data(state->stream, &state->source, nullptr);
    opj_stream_set_user_data_length(state->stream, length);
    opj_stream_set_read_function(state->stream, StreamRead);
    opj_stream_set_skip_function(state->stream, StreamSkip);
    opj_stream_set_seek_function(state->stream, StreamSeek);

    state->codec = opj_create_decompress(format);
    if (!state->codec) {
        tLastError = "out of memory";
        return nullptr;
    }
    opj_set_error_handler(state->codec, OnError, nullptr);
    opj_set_warning_handler(state->codec, OnQuiet, nullptr);
    opj_set_info_handler(state->codec, OnQuiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    // A header with no components or an empty area is refused here, so GetInfo and Decode can
    // count on numcomps > 0 and positive extents. A message the codec left in tLastError is kept
    // over the generic one.
    if (!opj_setup_decoder(state->codec, &params) ||
        !opj_read_header(state->stream, state->codec, &state->image) || !state->image ||
        state->image->numcomps == 0 || state->image->x1 <= state->image->x0 ||
        state->image->y1 <= state->image->y0) {
        if (tLastError.empty())
            tLastError = "bad header";
        return nullptr;
    }
    return std::unique_ptr<Jpeg2000>(new Jpeg2000(std::move(state)));
}

// Gives the full-resolution size and the component count; components is set only on success.
int Jpeg2000::GetInfo(int& width, int& height, int& components) const {
    return GetResolutionDimensions(0, width, height) == 0
               ? (components = static_cast<int>(mState->image->numcomps), 0)
               : -1;
}

// Each reduction level halves the image grid, rounding the corners up: x0 1 and x1 1001 at level 1
// give 501 - 1 = 500 columns. A level past 31, or a size of zero, fails.
int Jpeg2000::GetResolutionDimensions(int resolution, int& width, int& height) const {
    const opj_image_t* img = mState->image;
    if (resolution < 0 || resolution > 31)
        return -1;
    uint32_t w = CeilShift(img->x1, resolution) - CeilShift(img->x0, resolution);
    uint32_t h = CeilShift(img->y1, resolution) - CeilShift(img->y0, resolution);
    if (w == 0 || h == 0 || w > INT_MAX || h > INT_MAX)
        return -1;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return 0;
}

int Jpeg2000::Decode(uint8_t* buffer, size_t size, const char* options, int pitch) {
    tLastError.clear();
    int bpp = 4;
    int resolution = 0;
    // Decode runs once per object. A second call is refused even when the first one failed, since
    // decoded is set before the codec runs.
    if (mState->decoded || !buffer || !ParseOptions(options, bpp, resolution)) {
        tLastError = "bad options";
        return -1;
    }
    int width = 0;
    int height = 0;
    // Every row but the last needs pitch bytes, and the last needs only width * bpp: width 100,
    // height 50, bpp 4 and pitch 400 need 400 * 49 + 400 = 20000 bytes.
    if (GetResolutionDimensions(resolution, width, height) != 0 || pitch < width * bpp ||
        static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height - 1) +
                static_cast<uint64_t>(width) * static_cast<uint64_t>(bpp) >
            size) {
        tLastError = "buffer too small";
        return -1;
    }
    mState->decoded = true;
    opj_image_t* img = mState->image;
    if ((resolution > 0 && !opj_set_decoded_resolution_factor(mState->codec, resolution)) ||
        !opj_decode(mState->codec, mState->stream, img) ||
        !opj_end_decompress(mState->codec, mState->stream)) {
        if (tLastError.empty())
            tLastError = "decoding failed";
        return -1;
    }

    // Grey (1 or 2 components) or colour (3 or more); the fourth is alpha.
    const unsigned ncomps = img->numcomps;
    // With two components the alpha is component 1; with four or more it is component 3.
    // Components past the fourth are not read.
    const unsigned colourComps = ncomps >= 3 ? 3 : 1;
    const bool hasAlpha = ncomps >= 4 || ncomps == 2;
    const unsigned alphaComp = ncomps == 2 ? 1 : 3;
    for (unsigned c = 0; c < ncomps && c < 4; ++c) {
        const opj_image_comp_t& comp = img->comps[c];
        // Only the first four components, the ones that are read, must have data.
        if (!comp.data || comp.w == 0 || comp.h == 0) {
            tLastError = "missing component data";
            return -1;
        }
    }
    // SYCC samples are turned into RGB with fixed-point factors in thousandths. For example Y 100
    // with Cr 178 (cr 50) gives R = 100 + 70100 / 1000 = 170.
    const bool ycc = img->color_space == OPJ_CLRSPC_SYCC && colourComps == 3;

    std::vector<ComponentReader> readers;
    readers.reserve(4);
    for (unsigned c = 0; c < ncomps && c < 4; ++c)
        readers.emplace_back(img->comps[c], width, height);
    const ComponentReader* alpha = hasAlpha ? &readers[alphaComp] : nullptr;

    for (int y = 0; y < height; ++y) {
        uint8_t* px = buffer + static_cast<size_t>(pitch) * static_cast<size_t>(y);
        // Each component's source row is looked up once per output row, not once per pixel.
        const OPJ_INT32* rows[4] = {};
        for (size_t c = 0; c < readers.size(); ++c)
            rows[c] = readers[c].Row(y);
        for (int x = 0; x < width; ++x, px += bpp) {
            int r, g, b;
            if (colourComps == 3) {
                r = readers[0].At(rows[0], x);
                g = readers[1].At(rows[1], x);
                b = readers[2].At(rows[2], x);
                if (ycc) {
                    int yy = r, cb = g - 128, cr = b - 128;
                    r = std::clamp(yy + (1402 * cr) / 1000, 0, 255);
                    g = std::clamp(yy - (344 * cb + 714 * cr) / 1000, 0, 255);
                    b = std::clamp(yy + (1772 * cb) / 1000, 0, 255);
                }
            } else {
                r = g = b = readers[0].At(rows[0], x);
            }
            // Bytes go out in B, G, R order, with alpha fourth when bpp is 4; when there is no
            // alpha component it is 255.
            px[0] = static_cast<uint8_t>(b);
            px[1] = static_cast<uint8_t>(g);
            px[2] = static_cast<uint8_t>(r);
            if (bpp == 4)
                px[3] = alpha ? static_cast<uint8_t>(alpha->At(rows[alphaComp], x)) : 0xFF;
        }
    }
    return 0;
}

}  // namespace Vorn::Plat
