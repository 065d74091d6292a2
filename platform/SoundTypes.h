#pragma once
// Shared words of the sound layer: the PCM format of a sample buffer, the
// result codes of the mixer's buffer operations and the value ranges they
// accept. The codes are our own numbers; only their names are ever shown.
#include <cstdint>

namespace Vorn::Plat {

constexpr uint16_t WAVE_FORMAT_PCM = 1;

struct WaveFormat {
    uint16_t formatTag = WAVE_FORMAT_PCM;
    uint16_t channels = 1;
    uint32_t samplesPerSec = 22050;
    uint32_t avgBytesPerSec = 44100;
    uint16_t blockAlign = 2;
    uint16_t bitsPerSample = 16;

    // A PCM format with block align and byte rate worked out.
    static WaveFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits)
    {
        WaveFormat f;
        f.channels = channels;
        f.samplesPerSec = rate;
        f.bitsPerSample = bits;
        // Unsigned: a damaged header may give any channel count and depth.
        f.blockAlign = static_cast<uint16_t>(uint32_t{channels} * bits / 8);
        f.avgBytesPerSec = rate * f.blockAlign;
        return f;
    }
};

enum DSResult : int32_t {
    DS_OK = 0,
    DSERR_ALLOCATED = -1,
    DSERR_INVALIDCALL = -2,
    DSERR_UNINITIALIZED = -3,
    DSERR_OUTOFMEMORY = -4,
    DSERR_INVALIDPARAM = -5,
    DSERR_BADFORMAT = -6,
    DSERR_GENERIC = -7,
};

// "DSERR_ALLOCATED" and so on; null for DS_OK and unknown values.
const char* DSResultName(int32_t result);

constexpr int32_t DSBVOLUME_MIN = -10000;
constexpr int32_t DSBVOLUME_MAX = 0;
constexpr int32_t DSBPAN_LEFT = -10000;
constexpr int32_t DSBPAN_RIGHT = 10000;
constexpr uint32_t DSBFREQUENCY_MIN = 100;
constexpr uint32_t DSBFREQUENCY_MAX = 100000;
constexpr uint32_t DSBSIZE_MIN = 4;
constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;

constexpr uint32_t DSBPLAY_LOOPING = 0x1;
constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
constexpr uint32_t DSBSTATUS_LOOPING = 0x4;

}  // namespace Vorn::Plat
