#pragma once
// Our own software mixer in place of a sound card's buffers: sample buffers
// in PCM (8 or 16 bits, mono or stereo, any rate from 100 to 100000 Hz) are
// mixed into 44.1 kHz stereo 16-bit frames that an AudioOutput pulls.
// Buffers have the operations a DirectSound-style caller expects: lock and
// unlock, duplicates that share the samples, volume in hundredths of a
// decibel, pan, frequency, play (once or looping), stop and status.
//
// Two clocks. What a caller can read back (whether a buffer still plays, where
// it is) follows the mixer's MixerClock, which the program ties to its update
// count; the output device's pace only decides what is heard. A run with a
// real device and a run with none therefore answer every query alike.
//
// Threading: one lock guards the buffers; the output's thread takes it while
// it mixes, the main and loading threads while they call. Sample bytes handed
// out by Lock are the caller's to write only while no playing buffer shares
// them (a freshly made buffer).
#include "platform/SoundTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Vorn::Plat {

class AudioOutput;
struct MixerState;
struct MixerVoice;

// The time that status and positions follow, in milliseconds.
class MixerClock {
public:
    virtual ~MixerClock();
    virtual uint32_t NowMs() = 0;
};

// The platform clock (GetClock().TickCount()).
MixerClock& PlatformMixerClock();

// Something that adds its own frames to every mix (a music stream). Render
// runs on the output's thread without the buffers' lock.
class MixerStream {
public:
    virtual ~MixerStream();
    // Adds frames x 2 values (left, right) to acc; master is 0..65536.
    virtual void Render(int32_t* acc, uint32_t frames, uint32_t master) = 0;
};

// Operations whose failure tests can inject.
enum class MixerOp {
    CreateBuffer,
    DuplicateBuffer,
    Lock,
    Unlock,
    Play,
    Stop,
    SetVolume,
    SetPan,
    SetFrequency,
    SetCurrentPosition,
    GetStatus,
    GetFrequency,
    GetFormat,
    Count
};

// One buffer. Released (stopped, its samples let go) when destroyed, except
// that a buffer playing once to its end is still heard to its end.
class MixerBuffer {
public:
    ~MixerBuffer();
    MixerBuffer(const MixerBuffer&) = delete;
    MixerBuffer& operator=(const MixerBuffer&) = delete;

    // The whole buffer or a part: offset + bytes must lie inside it.
    DSResult Lock(uint32_t offset, uint32_t bytes, void** data);
    DSResult Unlock(void* data);
    DSResult GetFormat(WaveFormat& format);
    uint32_t Size() const;

    // -10000 (silence) .. 0 (full), in hundredths of a decibel.
    DSResult SetVolume(int32_t volume);
    // -10000 (left only) .. 10000 (right only).
    DSResult SetPan(int32_t pan);
    DSResult SetFrequency(uint32_t hz);
    DSResult GetVolume(int32_t& volume);
    DSResult GetPan(int32_t& pan);
    DSResult GetFrequency(uint32_t& hz);

    // From the current position; DSBPLAY_LOOPING repeats.
    DSResult Play(uint32_t flags);
    DSResult Stop();
    DSResult SetCurrentPosition(uint32_t byteOffset);
    // DSBSTATUS_PLAYING (and DSBSTATUS_LOOPING) by the mixer's clock.
    DSResult GetStatus(uint32_t& status);
    // The position by the mixer's clock, in bytes.
    DSResult GetCurrentPosition(uint32_t& byteOffset);

private:
    friend class Mixer;
    MixerBuffer(std::shared_ptr<MixerState> state, MixerVoice* voice) : mState(std::move(state)), mVoice(voice) {}

    std::shared_ptr<MixerState> mState;
    MixerVoice* mVoice;
};

class Mixer {
public:
    static constexpr uint32_t kRate = 44100;
    static constexpr uint32_t kChannels = 2;

    // Null: the platform clock. The clock must outlive the mixer.
    explicit Mixer(MixerClock* clock = nullptr);
    // Closes the output first, so nothing mixes while the mixer goes.
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Opens the output on this mixer (the previous one is closed); false with
    // the reason when the device cannot be opened (no output is kept then).
    bool AttachOutput(std::unique_ptr<AudioOutput> output, std::string* error = nullptr);
    AudioOutput* Output() const { return mOutput.get(); }

    // What a new buffer's samples hold: silence, or nothing yet, for a caller
    // that writes every byte under its first lock before the buffer is played
    // (a loader: clearing first would write the samples twice).
    enum class BufferStart { Silence, Unwritten };

    // Refused (DSERR_BADFORMAT / DSERR_INVALIDPARAM) unless PCM with 1 or 2
    // channels of 8 or 16 bits at 100..100000 Hz and a size of
    // DSBSIZE_MIN..DSBSIZE_MAX bytes.
    DSResult CreateBuffer(const WaveFormat& format, uint32_t bytes, std::unique_ptr<MixerBuffer>& out,
                          BufferStart start = BufferStart::Silence);
    // A new buffer sharing the source's samples, stopped at position 0 with
    // full volume, centred, at the format's rate.
    DSResult DuplicateBuffer(MixerBuffer& source, std::unique_ptr<MixerBuffer>& out);
    // Buffers alive (released ones still being heard included).
    int BufferCount() const;

    // The program's own master gain, 0..65535 (65535 is unchanged).
    void SetMasterVolume(uint32_t value);
    uint32_t GetMasterVolume() const;

    // Mixes the next frames (stereo, interleaved) into out. Called by the
    // output's thread, or by a test through the capture output.
    void Render(int16_t* out, uint32_t frames);

    void AddStream(MixerStream* stream);
    // After it returns, the stream is not being rendered.
    void RemoveStream(MixerStream* stream);

    MixerClock& Clock() const { return *mClock; }

    // The next `count` calls of op (after `skip` that succeed) fail with code
    // and change nothing; count -1 fails every call from then on.
    void InjectFailure(MixerOp op, DSResult code, int count = 1, int skip = 0);
    void ClearFailures();
    uint64_t CallCount(MixerOp op) const;

private:
    std::shared_ptr<MixerState> mState;
    MixerClock* mClock;
    std::unique_ptr<AudioOutput> mOutput;
};

// Gain factor of a volume in hundredths of a decibel: 10^(v / 2000), 0 at or
// below -10000. Shared with the tests' reference mix.
double VolumeToGain(int32_t volume);
// Left and right factors of a pan: the far side is attenuated by |pan|.
void PanToGains(int32_t pan, double& left, double& right);
// A factor as Q16 (0..65536).
uint32_t GainToQ16(double gain);
// A voice's Q16 factor of one side (GainToQ16 of its volume's and pan's
// factors) under the master gain (0..65536): what that side mixes with.
uint32_t ApplyMaster(uint32_t gain, uint32_t master);

}  // namespace Vorn::Plat
