/*
 * Feeds a decoded Ogg file into the mixer as a MixerStream, with two positions kept apart on
 * purpose. What callers read back (playing, position) comes from an anchor: a position in frames
 * times 1000 taken at a mixer-clock time, advanced by the rate for each elapsed millisecond. What
 * is heard comes from a 32.32 fixed-point render position that Render advances at the file's rate
 * against the mixer's 44.1 kHz, decoding into a window of frames on demand. Play, Stop, SetRepeat
 * and SetPosition re-anchor the logical position and, where needed, seek the render position to
 * match. One mutex guards both positions because Render runs on the output's thread.
 */
#include "platform/MusicStream.h"

#include <algorithm>

namespace Vorn::Plat {

// Only files of one or two channels whose frame count is known and fits an int are accepted. The
// stream is registered with the mixer before it is returned.
std::unique_ptr<MusicStream> MusicStream::Open(std::shared_ptr<Mixer> device, std::unique_ptr<ByteSource> source)
{
    if (!device || !source)
        return nullptr;
    auto decoder = std::make_unique<OggDecoder>();
    if (!decoder->Open(std::move(source)) || decoder->Channels() > 2 || decoder->TotalFrames() < 0 ||
        decoder->TotalFrames() > INT32_MAX)
        return nullptr;
    std::unique_ptr<MusicStream> stream(new MusicStream(std::move(device), std::move(decoder)));
    stream->mDevice->AddStream(stream.get());
    return stream;
}

MusicStream::MusicStream(std::shared_ptr<Mixer> device, std::unique_ptr<OggDecoder> decoder)
    : mDevice(std::move(device)), mDecoder(std::move(decoder))
{
    mChannels = mDecoder->Channels();
    mRate = mDecoder->Rate();
    mTotalFrames = mDecoder->TotalFrames();
}

MusicStream::~MusicStream()
{
    mDevice->RemoveStream(this);
}

// Units are frames times 1000, so milliseconds times the rate need no division: at 44,100 Hz, 250
// ms after the anchor adds 11,025,000, which is 11,025 frames. The unsigned difference of clock
// values still gives the elapsed time when the millisecond clock wraps.
uint64_t MusicStream::LogicalPos(uint32_t now) const
{
    if (!mPlaying)
        return mAnchorPos;
    return mAnchorPos + static_cast<uint64_t>(static_cast<uint32_t>(now - mAnchorMs)) * static_cast<uint64_t>(mRate);
}

int64_t MusicStream::LogicalFrame(uint32_t now) const
{
    const auto frame = static_cast<int64_t>(LogicalPos(now) / 1000);
    if (mTotalFrames <= 0)
        return 0;
    // Repeating wraps the frame into the file, while a single play holds at the frame count. A
    // length of zero or less always reads as frame 0.
    return mRepeat ? frame % mTotalFrames : std::min(frame, mTotalFrames);
}

void MusicStream::SeekRender(int64_t frame)
{
    // Drops the decoded frames and restarts the window at frame. The render position's integer
    // part becomes frame and its fraction zero.
    mDecoder->SeekFrame(frame);
    mWindow.clear();
    mWindowStart = frame;
    mDecodedToEnd = false;
    mRenderPos = static_cast<uint64_t>(frame) << 32;
}

void MusicStream::Play()
{
    std::lock_guard<std::mutex> hold(mMutex);
    const uint32_t now = mDevice->Clock().NowMs();
    // A stream already playing that has not yet run out is left alone, so repeated calls do not
    // restart the music.
    if (mPlaying && (mRepeat || LogicalPos(now) < static_cast<uint64_t>(mTotalFrames) * 1000))
        return;
    // A single play that ran out starts again from the beginning.
    int64_t frame = LogicalFrame(now);
    if (frame >= mTotalFrames)
        frame = 0;
    mAnchorPos = static_cast<uint64_t>(frame) * 1000;
    mAnchorMs = now;
    mPlaying = true;
    SeekRender(frame);
    mRendering = true;
}

void MusicStream::Stop()
{
    std::lock_guard<std::mutex> hold(mMutex);
    const uint32_t now = mDevice->Clock().NowMs();
    // The wrapped or capped logical frame becomes the new anchor. Rendering halts at once, and
    // Play seeks the render position again later.
    mAnchorPos = static_cast<uint64_t>(LogicalFrame(now)) * 1000;
    mAnchorMs = now;
    mPlaying = false;
    mRendering = false;
}

bool MusicStream::IsPlaying()
{
    std::lock_guard<std::mutex> hold(mMutex);
    if (!mPlaying)
        return false;
    return mRepeat || LogicalPos(mDevice->Clock().NowMs()) < static_cast<uint64_t>(mTotalFrames) * 1000;
}

void MusicStream::SetRepeat(bool repeat)
{
    std::lock_guard<std::mutex> hold(mMutex);
    const uint32_t now = mDevice->Clock().NowMs();
    // Re-anchoring first keeps the position continuous: the frame reached under the old repeat
    // setting becomes the start under the new one.
    mAnchorPos = static_cast<uint64_t>(LogicalFrame(now)) * 1000;
    mAnchorMs = now;
    mRepeat = repeat;
}

bool MusicStream::GetRepeat()
{
    std::lock_guard<std::mutex> hold(mMutex);
    return mRepeat;
}

void MusicStream::SetVolume(float volume)
{
    std::lock_guard<std::mutex> hold(mMutex);
    mVolume = volume > 1.0f ? 1.0f : (volume > 0.0f ? volume : 0.0f);
}

float MusicStream::GetVolume()
{
    std::lock_guard<std::mutex> hold(mMutex);
    return mVolume;
}

void MusicStream::SetPosition(int frames)
{
    std::lock_guard<std::mutex> hold(mMutex);
    // Clamped to 0 through the length; the playing flag is kept as it was.
    const int64_t frame = std::clamp<int64_t>(frames, 0, mTotalFrames);
    mAnchorPos = static_cast<uint64_t>(frame) * 1000;
    mAnchorMs = mDevice->Clock().NowMs();
    SeekRender(frame);
}

int MusicStream::GetPosition()
{
    std::lock_guard<std::mutex> hold(mMutex);
    return static_cast<int>(LogicalFrame(mDevice->Clock().NowMs()));
}

bool MusicStream::DecodeMore()
{
    if (mDecodedToEnd)
        return false;
    alignas(int16_t) char chunk[4096];
    long got = mDecoder->Read(chunk, sizeof chunk);
    // At the end of the file with repeat on, decoding goes on from frame 0, so the window
    // continues without a gap.
    if (got <= 0 && mRepeat && mTotalFrames > 0) {
        // The timeline goes on with the stream's first frame.
        mDecoder->SeekFrame(0);
        got = mDecoder->Read(chunk, sizeof chunk);
    }
    if (got <= 0) {
        mDecodedToEnd = true;
        return false;
    }
    const auto* samples = reinterpret_cast<const int16_t*>(chunk);
    // The result is in bytes and is cut to whole frames. For example, 4,095 bytes of stereo give
    // 2,047 samples, rounded down to 2,046.
    const size_t count = static_cast<size_t>(got) / 2 / mChannels * mChannels;
    mWindow.insert(mWindow.end(), samples, samples + count);
    return true;
}

void MusicStream::Render(int32_t* acc, uint32_t frames, uint32_t master)
{
    std::lock_guard<std::mutex> hold(mMutex);
    if (!mRendering)
        return;
    // The master value (0..65536) scales the stream's own 0..1 volume, and both go into one Q16
    // factor.
    const uint32_t gain = GainToQ16(mVolume * (master / 65536.0));
    const auto g = static_cast<int32_t>(gain);
    // Source frames per output frame, in 32.32: at 22,050 Hz this is 0x80000000, half a frame per
    // output frame.
    const uint64_t step = (static_cast<uint64_t>(mRate) << 32) / Mixer::kRate;
    const int ch = mChannels;
    for (uint32_t i = 0; i < frames; ++i) {
        const auto idx = static_cast<int64_t>(mRenderPos >> 32);
        // The frame under the position and the next one must be decoded.
        while (idx + 1 >= mWindowStart + static_cast<int64_t>(mWindow.size() / ch) && DecodeMore()) {
        }
        const int64_t have = mWindowStart + static_cast<int64_t>(mWindow.size() / ch);
        // The decoder is exhausted and the position lies past the last decoded frame. Rendering
        // stops here, but the logical timeline goes on by the clock.
        if (idx >= have) {
            mRendering = false;
            break;
        }
        const int16_t* a = mWindow.data() + (idx - mWindowStart) * ch;
        // At the last frame there is no next one, so the frame is interpolated with itself.
        const int16_t* b = idx + 1 < have ? a + ch : a;
        // Bits 17..31 give a 15-bit fraction (0..32767). Each product then stays within int32: a
        // difference of at most 65,535 times 32,767.
        const auto f = static_cast<int32_t>((mRenderPos >> 17) & 0x7FFF);
        const int32_t l = a[0] + (((b[0] - a[0]) * f) >> 15);
        const int32_t r = ch == 2 ? a[1] + (((b[1] - a[1]) * f) >> 15) : l;
        acc[2 * i] += (l * g) >> 16;
        acc[2 * i + 1] += (r * g) >> 16;
        mRenderPos += step;
    }
    // Frames behind the position are not needed again.
    const int64_t keepFrom = static_cast<int64_t>(mRenderPos >> 32);
    const int64_t drop = std::min<int64_t>(keepFrom - mWindowStart, static_cast<int64_t>(mWindow.size() / ch));
    // Trimming only once more than 4,096 frames are behind the position avoids shifting the vector
    // on every call.
    if (drop > 4096) {
        mWindow.erase(mWindow.begin(), mWindow.begin() + drop * ch);
        mWindowStart += drop;
    }
}

}  // namespace Vorn::Plat
