#pragma once
// JPEG 2000 decoding (raw ".j2k" codestreams and ".jp2" files) over OpenJPEG.
// The codec reads its input through three callbacks so that the caller decides
// where the bytes come from (an archive, a disk file, memory).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Vorn::Plat {

struct Jpeg2000Callbacks {
    // Moves to an absolute position from the start; 0 on success.
    int (*seek)(void* handle, uint64_t position);
    // Reads up to count bytes; the number read (0 at the end).
    int (*read)(void* buffer, int count, void* handle);
    // Called when the stream closes; may do nothing.
    void (*close)(void* handle);
};

// What OpenCustom accepts, checked from the main header before the codec
// sets anything up: the image size, and the number of tiles times the
// number of components (the codec keeps state for each, so a tiny file that
// declares tens of thousands of tiles would cost hundreds of megabytes).
struct Jpeg2000Limits {
    uint32_t maxWidth = 65535;
    uint32_t maxHeight = 65535;
    uint64_t maxPixels = uint64_t{1} << 28;
    uint64_t maxTileComponents = 65536;
};

class Jpeg2000 {
public:
    ~Jpeg2000();   // closes the stream
    Jpeg2000(const Jpeg2000&) = delete;
    Jpeg2000& operator=(const Jpeg2000&) = delete;

    // The codec's version as 0x00MMmmpp.
    static uint32_t GetVersion();

    // Opens a codec stream over `handle`, which holds `length` bytes from
    // position 0, and reads the main header. None when the data is not a
    // JPEG 2000 file or its header is damaged; LastError() tells why.
    static std::unique_ptr<Jpeg2000> OpenCustom(const Jpeg2000Callbacks& callbacks,
                                                void* handle, uint64_t length,
                                                const Jpeg2000Limits& limits = {});

    // The last error text of the calling thread ("" when none).
    static std::string LastError();

    // Full-size dimensions and component count; 0 on success.
    int GetInfo(int& width, int& height, int& components) const;
    // Dimensions at a resolution level (0 full size, each level halves,
    // rounding up); 0 on success.
    int GetResolutionDimensions(int resolution, int& width, int& height) const;

    // Decodes the whole image into buffer. Options: "bpp=N" (3: bytes blue,
    // green, red; 4: blue, green, red, alpha, that is little-endian
    // 0xAARRGGBB words) and "rl=N" (resolution level). pitch is the byte
    // distance between rows. 0 on success; nonzero when the options are not
    // understood, the buffer is too small or the data cannot be decoded.
    int Decode(uint8_t* buffer, size_t size, const char* options, int pitch);

    struct State;

private:
    explicit Jpeg2000(std::unique_ptr<State> state);
    std::unique_ptr<State> mState;
};

}  // namespace Vorn::Plat
