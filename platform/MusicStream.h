#pragma once
// A streamed music track: Ogg Vorbis decoded by Tremor while it plays, mixed
// into the sound device's mixer. The operations a music player needs: play,
// stop, repeat, volume (0 to 1) and position in frames.
//
// Whether the stream plays and where it stands follow the mixer's clock,
// like the buffers' status; the output decodes and mixes at its own pace.
#include "platform/ByteSource.h"
#include "platform/Mixer.h"
#include "platform/OggDecoder.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Vorn::Plat {

class MusicStream : public MixerStream {
public:
    // Null when the bytes are not a stream this layer can play, or its
    // length cannot be told.
    static std::unique_ptr<MusicStream> Open(std::shared_ptr<Mixer> device, std::unique_ptr<ByteSource> source);
    ~MusicStream() override;
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    void Play();
    void Stop();
    bool IsPlaying();
    void SetRepeat(bool repeat);
    bool GetRepeat();
    // Clamped to 0..1.
    void SetVolume(float volume);
    float GetVolume();
    // Frames from the start; a position past the end is the end.
    void SetPosition(int frames);
    int GetPosition();
    int GetLength() const { return static_cast<int>(mTotalFrames); }
    int Channels() const { return mChannels; }
    long Rate() const { return mRate; }

    void Render(int32_t* acc, uint32_t frames, uint32_t master) override;

private:
    MusicStream(std::shared_ptr<Mixer> device, std::unique_ptr<OggDecoder> decoder);
    uint64_t LogicalPos(uint32_t now) const;
    int64_t LogicalFrame(uint32_t now) const;
    // Moves what is heard to the frame (the decoder seeks there).
    void SeekRender(int64_t frame);
    // Decodes more frames onto the window; false at the end of a single play.
    bool DecodeMore();

    std::shared_ptr<Mixer> mDevice;
    std::mutex mMutex;
    std::unique_ptr<OggDecoder> mDecoder;
    int mChannels = 0;
    long mRate = 0;
    int64_t mTotalFrames = 0;
    float mVolume = 1.0f;
    bool mRepeat = false;

    bool mPlaying = false;
    uint64_t mAnchorPos = 0;   // thousandths of a frame
    uint32_t mAnchorMs = 0;

    // Heard: frames on a timeline that goes on past the end when repeating.
    bool mRendering = false;
    bool mDecodedToEnd = false;
    uint64_t mRenderPos = 0;     // 32.32 frames on the timeline
    int64_t mWindowStart = 0;    // timeline frame of mWindow's first frame
    std::vector<int16_t> mWindow;
};

}  // namespace Vorn::Plat
