#pragma once
// Ogg Vorbis decoding through Tremor (the integer decoder) over a
// ByteSource: 16-bit samples, channels interleaved. Used for sound effects
// (decoded whole) and for streamed music.
#include "platform/ByteSource.h"

#include <cstdint>
#include <memory>

namespace Vorn::Plat {

class OggDecoder {
public:
    OggDecoder();
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // False when the bytes are not an Ogg Vorbis stream (nothing is kept).
    bool Open(std::unique_ptr<ByteSource> source);
    bool IsOpen() const { return mOpen; }
    int Channels() const { return mChannels; }
    long Rate() const { return mRate; }
    // Frames of the whole stream; negative when it cannot be told.
    int64_t TotalFrames();
    // Up to bytes of samples (whole frames); 0 at the end, negative on a
    // damaged stream or when the format changes between chained streams.
    long Read(char* buffer, int bytes);
    // False when the stream cannot seek there.
    bool SeekFrame(int64_t frame);
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
    std::unique_ptr<ByteSource> mSource;
    bool mOpen = false;
    int mChannels = 0;
    long mRate = 0;
};

}  // namespace Vorn::Plat
