/*
 * A software mixer behind a buffer interface that uses DS-style result codes. Buffer calls change
 * a MixerVoice under the shared state mutex, mostly through Guarded, which counts each call and
 * can return an injected failure. Each voice keeps two positions. The logical one is computed from
 * the clock (anchorPos, anchorMs, frequency) and is what GetStatus and GetCurrentPosition report.
 * The render position is advanced only by mixing. Render mixes every rendering voice into a 32-bit
 * stereo sum at Mixer::kRate, then lets the streams add to that sum under their own lock, and
 * finally clamps to 16 bits. Duplicates share one SampleData through shared_ptr.
 */
#include "platform/Mixer.h"

#include "platform/AudioOutput.h"
#include "platform/Clock.h"
#include "platform/SimdLevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <cstdlib>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace Vorn::Plat {

// The samples of a buffer and of all its duplicates. Silence comes from
// calloc (large blocks as fresh zero pages); a buffer its creator fills at
// once is only allocated, so its samples are written once.
struct SampleData {
    // The bytes come from calloc or malloc, so they are released with free, not delete[].
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    WaveFormat format;
    std::unique_ptr<uint8_t[], Free> bytes;
    // frames is size / blockAlign, so a trailing partial frame is never played. For example, 10
    // bytes of 16-bit stereo (blockAlign 4) hold 2 frames.
    uint32_t size = 0;
    uint32_t frames = 0;
};

// One voice per MixerBuffer, owned by MixerState::voices. The buffer refers to it by raw pointer.
struct MixerVoice {
    std::shared_ptr<SampleData> samples;
    // Volume is in hundredths of a decibel, since VolumeToGain computes 10^(volume/2000). Pan uses
    // the same scale for its attenuated side.
    int32_t volume = 0;
    int32_t pan = 0;
    uint32_t frequency = 0;
    // Allows one outstanding Lock at a time.
    bool locked = false;
    // Volume and pan as Q16 factors of each side, kept from their last change.
    uint32_t gainLeft = 65536;
    uint32_t gainRight = 65536;

    // What callers read back, by the mixer's clock: the position in
    // thousandths of a frame at anchorMs, and the rate it moves on at.
    bool playing = false;
    bool looping = false;
    // Milliseconds times Hz gives thousandths of a frame. At 22050 Hz, 100 ms after anchoring at
    // 0, the position is 2,205,000, which is frame 2205.
    uint64_t anchorPos = 0;
    uint32_t anchorMs = 0;

    // What is heard: the output's own position, 32.32 frames.
    bool rendering = false;
    // The high 32 bits hold the frame index and the low 32 bits the fraction, so 1.5 frames is
    // 0x1'80000000.
    uint64_t renderPos = 0;
    // The buffer was released while heard once to its end.
    bool released = false;
};

// count 0 disables the injection. A positive count fails that many calls. A negative count is
// never decremented and so fails every call. skip lets that many calls pass first.
struct Injection {
    DSResult code = DS_OK;
    int count = 0;
    int skip = 0;
};

struct MixerState {
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<MixerVoice>> voices;
    MixerClock* clock = nullptr;
    uint32_t master = 65535;
    std::array<Injection, static_cast<size_t>(MixerOp::Count)> injections{};
    std::array<uint64_t, static_cast<size_t>(MixerOp::Count)> calls{};

    // Rendering: the streams (their own lock) and the scratch sum.
    std::mutex renderMutex;
    std::mutex streamMutex;
    std::vector<MixerStream*> streams;
    // Interleaved left/right sums of one Render call, reused between calls.
    std::vector<int32_t> acc;

    // Counts the call; true (with the code) when an injected failure is due.
    bool Fails(MixerOp op, DSResult& code)
    {
        // Every call is counted, including ones that then fail. Example: with count 2 and skip 1,
        // call 1 passes, calls 2 and 3 fail, and call 4 passes.
        const auto i = static_cast<size_t>(op);
        ++calls[i];
        Injection& inj = injections[i];
        if (inj.count == 0)
            return false;
        if (inj.skip > 0) {
            --inj.skip;
            return false;
        }
        if (inj.count > 0)
            --inj.count;
        code = inj.code;
        return true;
    }

    // Swaps with the last entry and pops, so the order of voices is not kept. The unique_ptr
    // destroys the voice. A pointer that is not found does nothing.
    void Erase(MixerVoice* voice)
    {
        auto it = std::find_if(voices.begin(), voices.end(), [voice](const auto& v) { return v.get() == voice; });
        if (it != voices.end()) {
            std::swap(*it, voices.back());
            voices.pop_back();
        }
    }
};

namespace {

// Runs a buffer operation under the lock, unless a failure is injected.
template <class Body>
DSResult Guarded(MixerState& state, MixerOp op, Body body)
{
    // The body runs with the state mutex held, and std::mutex is not recursive, so a body must not
    // call anything that takes this mutex again.
    std::lock_guard<std::mutex> hold(state.mutex);
    DSResult code;
    if (state.Fails(op, code))
        return code;
    return body();
}

}  // namespace

MixerClock::~MixerClock() = default;
MixerStream::~MixerStream() = default;

namespace {

class PlatformClock : public MixerClock {
public:
    uint32_t NowMs() override { return GetClock().TickCount(); }
};

void UpdateGains(MixerVoice& v)
{
    // Both Q16 gains depend on volume and pan together. Example: volume -600 at pan 0 gives about
    // 0.501, which becomes Q16 32846 on each side.
    double left, right;
    PanToGains(v.pan, left, right);
    const double gain = VolumeToGain(v.volume);
    v.gainLeft = GainToQ16(gain * left);
    v.gainRight = GainToQ16(gain * right);
}

// The logical position, thousandths of a frame, at now.
uint64_t LogicalPos(const MixerVoice& v, uint32_t now)
{
    // now - anchorMs wraps in 32 bits like a tick count, and the product with the frequency is
    // taken in 64 bits.
    if (!v.playing)
        return v.anchorPos;
    return v.anchorPos + static_cast<uint64_t>(static_cast<uint32_t>(now - v.anchorMs)) * v.frequency;
}

bool LogicallyPlaying(const MixerVoice& v, uint32_t now)
{
    if (!v.playing)
        return false;
    // A single play counts as playing until its position reaches frames * 1000. A looping voice
    // plays until it is stopped.
    return v.looping || LogicalPos(v, now) < static_cast<uint64_t>(v.samples->frames) * 1000;
}

// Where playback stands at now, folded into the buffer for a loop.
uint64_t LogicalFrame(const MixerVoice& v, uint32_t now)
{
    const uint64_t frames = v.samples->frames;
    uint64_t frame = LogicalPos(v, now) / 1000;
    // An empty buffer reports frame 0. Returning here also avoids a modulo by zero.
    if (frames == 0)
        return 0;
    if (v.looping)
        frame %= frames;
    // A single play that has run out is held at frames, one past the last frame, so the byte
    // offset is at most the buffer size.
    return std::min(frame, frames);
}

int32_t SampleAt(const uint8_t* p, int bits)
{
    // 8-bit samples are unsigned around 128 and are scaled to the 16-bit range: 255 becomes 32512
    // and 0 becomes -32768.
    if (bits == 8)
        return (static_cast<int32_t>(p[0]) - 128) * 256;
    int16_t s;
    // memcpy reads a possibly unaligned 16-bit sample in native byte order.
    std::memcpy(&s, p, 2);
    return s;
}

// Mixes one voice into acc (frames x 2). Linear interpolation between the
// frame under the position and the next one (the first again for a loop, the
// same one at the end of a single play); none when the voice runs at the
// output rate. Ends the voice when a single play runs out.
#if defined(__x86_64__) && defined(__GNUC__)
#define VORN_MIXER_AVX2 1

// The interpolated run of MixVoice for 16-bit samples, four frames at a
// time, in the same integer steps: each frame's sample and the next come in
// one gathered load (both lie inside the buffer throughout the run). n is a
// multiple of 4; returns the position after the run.
template <int Channels>
__attribute__((target("avx2"))) uint64_t MixRunAvx2(const uint8_t* data, uint64_t pos, uint64_t step, uint64_t n,
                                                    int32_t* out, int32_t gL, int32_t gR)
{
    // Lane i starts at pos + i * step, and each pass moves every lane on by four steps.
    __m256i p = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(pos)),
                                 _mm256_set_epi64x(static_cast<long long>(3 * step), static_cast<long long>(2 * step),
                                                   static_cast<long long>(step), 0));
    const __m256i advance = _mm256_set1_epi64x(static_cast<long long>(4 * step));
    const __m256i fractionMask = _mm256_set1_epi32(0x7FFF);
    const __m256i gains = _mm256_setr_epi32(gL, gR, gL, gR, gL, gR, gL, gR);
    for (uint64_t k = 0; k < n; k += 4, out += 8) {
        // Same integer steps as the scalar path: the frame is the high 32 bits, and the weight is
        // the top 15 fraction bits, (pos >> 17) & 0x7FFF. Shuffle 0xA0 copies each lane's low
        // dword into both of its dwords, so the left and right samples get the same weight.
        const __m256i index = _mm256_srli_epi64(p, 32);
        // The 15-bit weight of each frame, once for each side.
        const __m256i f = _mm256_and_si256(_mm256_shuffle_epi32(_mm256_srli_epi64(p, 17), 0xA0), fractionMask);
        alignas(32) uint64_t at[4];
        // The indices are stored to memory so that the loads below can be done one frame at a
        // time.
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
        __m256i cur, next;
        if constexpr (Channels == 1) {
            // Per frame a dword: its sample, then the next one.
            uint32_t w[4];
            // Four bytes hold this frame's 16-bit sample followed by the next frame's.
            for (int i = 0; i < 4; ++i)
                std::memcpy(&w[i], data + at[i] * 2, 4);
            const __m128i pairs = _mm_setr_epi32(static_cast<int>(w[0]), static_cast<int>(w[1]), static_cast<int>(w[2]),
                                                 static_cast<int>(w[3]));
            // After sign extension, shuffle 0xA0 repeats the even words (current samples) and 0xF5
            // the odd words (next samples), so mono feeds equal left and right.
            const __m256i wide = _mm256_cvtepi16_epi32(pairs);
            cur = _mm256_shuffle_epi32(wide, 0xA0);
            next = _mm256_shuffle_epi32(wide, 0xF5);
        } else {
            // Per frame a qword: left and right, then the next frame's.
            uint64_t w[4];
            for (int i = 0; i < 4; ++i)
                std::memcpy(&w[i], data + at[i] * 4, 8);
            const __m256i frames = _mm256_setr_epi64x(static_cast<long long>(w[0]), static_cast<long long>(w[1]),
                                                      static_cast<long long>(w[2]), static_cast<long long>(w[3]));
            // Each frame's qword widens to (L, R) of the current frame and (L, R) of the next.
            // Permute 0xD8 reorders the qwords to 0, 2, 1, 3, gathering the current pairs in the
            // low half and the next pairs in the high half. The two 128-bit permutes then give all
            // four current frames and all four next frames.
            const __m256i lo = _mm256_permute4x64_epi64(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(frames)), 0xD8);
            const __m256i hi = _mm256_permute4x64_epi64(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(frames, 1)), 0xD8);
            cur = _mm256_permute2x128_si256(lo, hi, 0x20);
            next = _mm256_permute2x128_si256(lo, hi, 0x31);
        }
        // cur + ((next - cur) * f >> 15), the same interpolation as the scalar loop.
        const __m256i sample =
            _mm256_add_epi32(cur, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(next, cur), f), 15));
        // Weighted by the Q16 gains and added into the four interleaved stereo frames of the sum,
        // as put does.
        const __m256i sum = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(out)),
                                             _mm256_srai_epi32(_mm256_mullo_epi32(sample, gains), 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), sum);
        p = _mm256_add_epi64(p, advance);
    }
    return pos + n * step;
}
#endif

template <int Bits, int Channels>
void MixVoice(MixerVoice& v, int32_t* acc, uint32_t frames, uint32_t gl, uint32_t gr)
{
    const SampleData& s = *v.samples;
    const uint8_t* data = s.bytes.get();
    const uint64_t total = s.frames;
    constexpr int kBlock = Bits / 8 * Channels;
    constexpr int kStep = Bits / 8;
    // The rate ratio in 32.32. When the frequency equals kRate, step is 1 << 32, one frame per
    // output frame; at half of kRate it is 0x80000000.
    const uint64_t step = (static_cast<uint64_t>(v.frequency) << 32) / Mixer::kRate;
    const auto gL = static_cast<int32_t>(gl);
    const auto gR = static_cast<int32_t>(gr);
    uint64_t pos = v.renderPos;
    uint32_t done = 0;

    // The gains are Q16, so 65536 passes a sample through unchanged.
    auto put = [&](uint32_t i, int32_t l, int32_t r) {
        acc[2 * i] += (l * gL) >> 16;
        acc[2 * i + 1] += (r * gR) >> 16;
    };

    while (done < frames) {
        uint64_t idx = pos >> 32;
        if (idx >= total) {
            if (v.looping && total > 0) {
                // Whole buffer lengths are removed and the fraction is kept. With 100 frames and
                // index 250, 200 frames come off, leaving index 50.
                pos -= (idx / total * total) << 32;
                continue;
            }
            // A single play ends here. The rest of this call's frames stay silent, and Render
            // drops the voice if its buffer was released.
            v.rendering = false;
            break;
        }
        // Every position below the start of the last frame has a next frame inside the buffer.
        const uint64_t lastStart = (total - 1) << 32;
        if (pos < lastStart) {
            // Every frame of this run has a next frame inside the buffer.
            uint64_t n = (lastStart - pos + step - 1) / step;
            n = std::min<uint64_t>(n, frames - done);
            // At exactly the output rate on a whole frame, samples are copied without
            // interpolation.
            if (step == (uint64_t{1} << 32) && (pos & 0xFFFFFFFFu) == 0) {
                const uint8_t* p = data + idx * kBlock;
                for (uint64_t k = 0; k < n; ++k, p += kBlock) {
                    const int32_t l = SampleAt(p, Bits);
                    const int32_t r = Channels == 2 ? SampleAt(p + kStep, Bits) : l;
                    put(done + static_cast<uint32_t>(k), l, r);
                }
                pos += n << 32;
            } else {
                uint64_t k0 = 0;
#if VORN_MIXER_AVX2
                if (Bits == 16 && GetSimdLevel() >= SimdLevel::Avx2) {
                    // The vector run takes the largest multiple of four frames, and the scalar
                    // loop resumes from the position it returns.
                    k0 = n & ~uint64_t{3};
                    pos = MixRunAvx2<Channels>(data, pos, step, k0, acc + 2 * done, gL, gR);
                }
#endif
                // Interpolated into a small block first, then weighted into
                // the sum: two simple loops run faster than one that does
                // both.
                constexpr uint32_t kBlockFrames = 256;
                int32_t left[kBlockFrames];
                int32_t right[kBlockFrames];
                for (; k0 < n; k0 += kBlockFrames) {
                    const auto m = static_cast<uint32_t>(std::min<uint64_t>(kBlockFrames, n - k0));
                    for (uint32_t k = 0; k < m; ++k, pos += step) {
                        const uint8_t* p = data + (pos >> 32) * kBlock;
                        const auto f = static_cast<int32_t>((pos >> 17) & 0x7FFF);
                        const int32_t a = SampleAt(p, Bits);
                        // p + kBlock is the next frame, which the run's bound keeps inside the
                        // buffer.
                        left[k] = a + (((SampleAt(p + kBlock, Bits) - a) * f) >> 15);
                        if (Channels == 2) {
                            const int32_t a2 = SampleAt(p + kStep, Bits);
                            right[k] = a2 + (((SampleAt(p + kBlock + kStep, Bits) - a2) * f) >> 15);
                        }
                    }
                    int32_t* out = acc + 2 * (done + k0);
                    // Mono has no right block, so the left values feed both sides.
                    const int32_t* r = Channels == 2 ? right : left;
                    for (uint32_t k = 0; k < m; ++k) {
                        out[2 * k] += (left[k] * gL) >> 16;
                        out[2 * k + 1] += (r[k] * gR) >> 16;
                    }
                }
            }
            done += static_cast<uint32_t>(n);
            continue;
        }
        // The last frame: its next is the first frame for a loop, itself
        // otherwise.
        const uint8_t* p = data + idx * kBlock;
        const uint8_t* q = v.looping ? data : p;
        const auto f = static_cast<int32_t>((pos >> 17) & 0x7FFF);
        const int32_t a = SampleAt(p, Bits);
        const int32_t l = a + (((SampleAt(q, Bits) - a) * f) >> 15);
        int32_t r = l;
        if (Channels == 2) {
            const int32_t a2 = SampleAt(p + kStep, Bits);
            r = a2 + (((SampleAt(q + kStep, Bits) - a2) * f) >> 15);
        }
        put(done, l, r);
        ++done;
        // The tail frame is mixed once, then the loop re-checks pos, which now wraps or ends.
        pos += step;
    }
    // Stored back so that the next Render call resumes from exactly here.
    v.renderPos = pos;
}

using MixFn = void (*)(MixerVoice&, int32_t*, uint32_t, uint32_t, uint32_t);

// CreateBuffer accepts only 8- or 16-bit samples with one or two channels, so these four
// instantiations cover every voice.
MixFn MixFor(const WaveFormat& f)
{
    if (f.bitsPerSample == 8)
        return f.channels == 2 ? MixVoice<8, 2> : MixVoice<8, 1>;
    return f.channels == 2 ? MixVoice<16, 2> : MixVoice<16, 1>;
}

}  // namespace

MixerClock& PlatformMixerClock()
{
    // A single instance serves every Mixer built without a clock.
    static PlatformClock clock;
    return clock;
}

double VolumeToGain(int32_t volume)
{
    // The minimum volume or below is exact silence, not just a tiny gain.
    if (volume <= DSBVOLUME_MIN)
        return 0;
    // Hundredths of a decibel: -2000 gives 0.1 and 0 gives 1.
    return std::pow(10.0, volume / 2000.0);
}

void PanToGains(int32_t pan, double& left, double& right)
{
    // A positive pan lowers the left side by pan and a negative pan lowers the right side. Pan 600
    // gives left about 0.501 and right 1.
    left = pan > 0 ? VolumeToGain(-pan) : 1.0;
    right = pan < 0 ? VolumeToGain(pan) : 1.0;
}

uint32_t ApplyMaster(uint32_t gain, uint32_t master)
{
    // Q16 scaling: a master of 65536 leaves the gain unchanged, and 32768 halves it.
    return static_cast<uint32_t>(uint64_t{gain} * master >> 16);
}

uint32_t GainToQ16(double gain)
{
    // Zero, negative and NaN gains all map to 0, since !(gain > 0) is true for NaN.
    if (!(gain > 0))
        return 0;
    const double q = std::round(gain * 65536.0);
    // Capped at 65536 (1.0), so a voice gain never amplifies.
    return q >= 65536.0 ? 65536u : static_cast<uint32_t>(q);
}

// ------------------------------------------------------------------ buffer

MixerBuffer::~MixerBuffer()
{
    // A looping or silent voice is erased at once, so it stops being heard immediately.
    std::lock_guard<std::mutex> hold(mState->mutex);
    // A single play still being heard runs out by itself; the output drops
    // it at its end.
    if (mVoice->rendering && !mVoice->looping)
        mVoice->released = true;
    else
        mState->Erase(mVoice);
}

uint32_t MixerBuffer::Size() const
{
    std::lock_guard<std::mutex> hold(mState->mutex);
    return static_cast<uint32_t>(mVoice->samples->size);
}

DSResult MixerBuffer::Lock(uint32_t offset, uint32_t bytes, void** data)
{
    return Guarded(*mState, MixerOp::Lock, [&] {
        const size_t size = mVoice->samples->size;
        // Checked as bytes > size - offset so the sum cannot overflow. With size 100, offset 90
        // and 20 bytes, the call is rejected.
        if (!data || offset > size || bytes > size - offset)
            return DSERR_INVALIDPARAM;
        // A second Lock before Unlock fails.
        if (mVoice->locked)
            return DSERR_INVALIDCALL;
        mVoice->locked = true;
        *data = mVoice->samples->bytes.get() + offset;
        return DS_OK;
    });
}

DSResult MixerBuffer::Unlock(void*)
{
    return Guarded(*mState, MixerOp::Unlock, [&] {
        // The pointer argument is ignored; only the locked flag matters.
        if (!mVoice->locked)
            return DSERR_INVALIDCALL;
        mVoice->locked = false;
        return DS_OK;
    });
}

DSResult MixerBuffer::GetFormat(WaveFormat& format)
{
    return Guarded(*mState, MixerOp::GetFormat, [&] {
        format = mVoice->samples->format;
        return DS_OK;
    });
}

DSResult MixerBuffer::SetVolume(int32_t volume)
{
    return Guarded(*mState, MixerOp::SetVolume, [&] {
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        mVoice->volume = volume;
        // Both gains are recomputed because each depends on volume and pan together.
        UpdateGains(*mVoice);
        return DS_OK;
    });
}

DSResult MixerBuffer::SetPan(int32_t pan)
{
    return Guarded(*mState, MixerOp::SetPan, [&] {
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
            return DSERR_INVALIDPARAM;
        mVoice->pan = pan;
        UpdateGains(*mVoice);
        return DS_OK;
    });
}

DSResult MixerBuffer::SetFrequency(uint32_t hz)
{
    return Guarded(*mState, MixerOp::SetFrequency, [&] {
        if (hz < DSBFREQUENCY_MIN || hz > DSBFREQUENCY_MAX)
            return DSERR_INVALIDPARAM;
        MixerVoice& v = *mVoice;
        // The position so far moved at the old rate.
        const uint32_t now = mState->clock->NowMs();
        // Rebasing keeps the time already played at the old rate. At 1000 Hz for 500 ms the anchor
        // becomes 500,000, and the new rate applies from now on. renderPos is unchanged; Render
        // takes the new step on its next call.
        v.anchorPos = LogicalPos(v, now);
        v.anchorMs = now;
        v.frequency = hz;
        return DS_OK;
    });
}

DSResult MixerBuffer::GetVolume(int32_t& volume)
{
    // The getters for volume and pan bypass Guarded, so they are neither counted nor subject to
    // injected failures.
    std::lock_guard<std::mutex> hold(mState->mutex);
    volume = mVoice->volume;
    return DS_OK;
}

DSResult MixerBuffer::GetPan(int32_t& pan)
{
    std::lock_guard<std::mutex> hold(mState->mutex);
    pan = mVoice->pan;
    return DS_OK;
}

DSResult MixerBuffer::GetFrequency(uint32_t& hz)
{
    return Guarded(*mState, MixerOp::GetFrequency, [&] {
        hz = mVoice->frequency;
        return DS_OK;
    });
}

DSResult MixerBuffer::Play(uint32_t flags)
{
    return Guarded(*mState, MixerOp::Play, [&] {
        MixerVoice& v = *mVoice;
        const uint32_t now = mState->clock->NowMs();
        // Play resumes from the logical position, so after Stop it continues where Stop left off.
        v.anchorPos = LogicalPos(v, now);
        v.anchorMs = now;
        v.looping = (flags & DSBPLAY_LOOPING) != 0;
        v.playing = true;
        // A loop folds the anchor into the buffer. With 100 frames, 250,000 becomes 50,000.
        if (v.looping && v.samples->frames > 0)
            v.anchorPos %= static_cast<uint64_t>(v.samples->frames) * 1000;
        // What is heard starts where the caller's position stands.
        v.renderPos = (v.anchorPos / 1000) << 32;
        v.rendering = true;
        v.released = false;
        return DS_OK;
    });
}

DSResult MixerBuffer::Stop()
{
    return Guarded(*mState, MixerOp::Stop, [&] {
        MixerVoice& v = *mVoice;
        const uint32_t now = mState->clock->NowMs();
        if (v.playing) {
            // The stored position is folded and clamped to a whole frame, so any fraction is lost,
            // and a finished single play stops at frames.
            v.anchorPos = static_cast<uint64_t>(LogicalFrame(v, now)) * 1000;
            v.anchorMs = now;
        }
        v.playing = false;
        v.rendering = false;
        return DS_OK;
    });
}

DSResult MixerBuffer::SetCurrentPosition(uint32_t byteOffset)
{
    return Guarded(*mState, MixerOp::SetCurrentPosition, [&] {
        MixerVoice& v = *mVoice;
        if (byteOffset > v.samples->size)
            return DSERR_INVALIDPARAM;
        // Rounds down to a frame: offset 6 with blockAlign 4 gives frame 1. An offset equal to the
        // size places the voice at its end.
        const uint64_t frame = byteOffset / v.samples->format.blockAlign;
        v.anchorPos = frame * 1000;
        // The playing state is kept. A playing voice moves on from this frame starting now.
        v.anchorMs = mState->clock->NowMs();
        v.renderPos = frame << 32;
        return DS_OK;
    });
}

DSResult MixerBuffer::GetStatus(uint32_t& status)
{
    return Guarded(*mState, MixerOp::GetStatus, [&] {
        const MixerVoice& v = *mVoice;
        status = 0;
        // Judged by the clock, not by rendering: a single play that has run out reports 0.
        if (LogicallyPlaying(v, mState->clock->NowMs()))
            status = DSBSTATUS_PLAYING | (v.looping ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    });
}

DSResult MixerBuffer::GetCurrentPosition(uint32_t& byteOffset)
{
    std::lock_guard<std::mutex> hold(mState->mutex);
    const MixerVoice& v = *mVoice;
    // The frame is converted back to bytes, so the result is always a multiple of blockAlign.
    byteOffset = static_cast<uint32_t>(LogicalFrame(v, mState->clock->NowMs()) * v.samples->format.blockAlign);
    return DS_OK;
}

// ------------------------------------------------------------------- mixer

Mixer::Mixer(MixerClock* clock) : mState(std::make_shared<MixerState>()), mClock(clock ? clock : &PlatformMixerClock())
{
    mState->clock = mClock;
}

Mixer::~Mixer()
{
    // The output is closed before it is released.
    if (mOutput)
        mOutput->Close();
    mOutput.reset();
}

bool Mixer::AttachOutput(std::unique_ptr<AudioOutput> output, std::string* error)
{
    // Any current output is closed first, so a failed attach leaves the mixer with no output.
    if (mOutput)
        mOutput->Close();
    mOutput.reset();
    if (!output) {
        if (error)
            *error = "no output";
        return false;
    }
    // On failure the new output is destroyed here, and error holds whatever Open reported.
    if (!output->Open(*this, error))
        return false;
    mOutput = std::move(output);
    return true;
}

DSResult Mixer::CreateBuffer(const WaveFormat& format, uint32_t bytes, std::unique_ptr<MixerBuffer>& out,
                             BufferStart start)
{
    return Guarded(*mState, MixerOp::CreateBuffer, [&] {
        // Only PCM is accepted, with blockAlign equal to channels * bits / 8. For 16-bit stereo
        // that is 4.
        if (format.formatTag != WAVE_FORMAT_PCM || (format.channels != 1 && format.channels != 2) ||
            (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
            format.blockAlign != uint32_t{format.channels} * format.bitsPerSample / 8)
            return DSERR_BADFORMAT;
        if (format.samplesPerSec < DSBFREQUENCY_MIN || format.samplesPerSec > DSBFREQUENCY_MAX || bytes < DSBSIZE_MIN ||
            bytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        auto samples = std::make_shared<SampleData>();
        const bool silence = start == BufferStart::Silence;
        // calloc yields zeros. malloc leaves the contents for the caller to fill.
        samples->bytes.reset(static_cast<uint8_t*>(silence ? std::calloc(bytes, 1) : std::malloc(bytes)));
        if (!samples->bytes)
            return DSERR_OUTOFMEMORY;
        // Silence: 0 for 16-bit samples, 128 for 8-bit ones.
        if (silence && format.bitsPerSample == 8)
            std::memset(samples->bytes.get(), 0x80, bytes);
        samples->size = bytes;
        samples->format = format;
        samples->frames = bytes / format.blockAlign;
        auto voice = std::make_unique<MixerVoice>();
        voice->samples = std::move(samples);
        // The frequency starts at the format's rate. The default gains of 65536 match volume 0 and
        // centre pan.
        voice->frequency = format.samplesPerSec;
        // The buffer gets a raw pointer to the voice, while the voices vector keeps ownership.
        out.reset(new MixerBuffer(mState, voice.get()));
        mState->voices.push_back(std::move(voice));
        return DS_OK;
    });
}

DSResult Mixer::DuplicateBuffer(MixerBuffer& source, std::unique_ptr<MixerBuffer>& out)
{
    return Guarded(*mState, MixerOp::DuplicateBuffer, [&] {
        // A buffer from another mixer is refused.
        if (source.mState != mState)
            return DSERR_INVALIDCALL;
        auto voice = std::make_unique<MixerVoice>();
        // The duplicate shares the samples but has its own volume, pan, position and state. Its
        // frequency is reset to the format's rate, not copied from the source.
        voice->samples = source.mVoice->samples;
        voice->frequency = voice->samples->format.samplesPerSec;
        out.reset(new MixerBuffer(mState, voice.get()));
        mState->voices.push_back(std::move(voice));
        return DS_OK;
    });
}

int Mixer::BufferCount() const
{
    std::lock_guard<std::mutex> hold(mState->mutex);
    // The count includes released voices that are still being heard.
    return static_cast<int>(mState->voices.size());
}

void Mixer::SetMasterVolume(uint32_t value)
{
    std::lock_guard<std::mutex> hold(mState->mutex);
    mState->master = std::min<uint32_t>(value, 65535);
}

uint32_t Mixer::GetMasterVolume() const
{
    std::lock_guard<std::mutex> hold(mState->mutex);
    return mState->master;
}

void Mixer::Render(int16_t* out, uint32_t frames)
{
    MixerState& s = *mState;
    // Serialises Render calls, since acc is shared scratch space.
    std::lock_guard<std::mutex> rendering(s.renderMutex);
    s.acc.assign(static_cast<size_t>(frames) * 2, 0);
    uint32_t master = 0;
    {
        std::lock_guard<std::mutex> hold(s.mutex);
        // 65535 stands for "unchanged", so it maps to a gain of exactly 1.
        master = s.master >= 65535 ? 65536 : s.master;
        // Voices are mixed while the state mutex is held, so buffer calls wait for the mixing to
        // finish.
        for (size_t i = 0; i < s.voices.size();) {
            MixerVoice& v = *s.voices[i];
            if (v.rendering)
                MixFor(v.samples->format)(v, s.acc.data(), frames, ApplyMaster(v.gainLeft, master),
                                          ApplyMaster(v.gainRight, master));
            // A released voice is dropped in the same pass in which it runs out. i is not
            // advanced, so the voice swapped into this slot is still visited.
            if (v.released && !v.rendering) {
                std::swap(s.voices[i], s.voices.back());
                s.voices.pop_back();
                continue;
            }
            ++i;
        }
    }
    {
        std::lock_guard<std::mutex> hold(s.streamMutex);
        // Streams add into the same sum and receive the same master gain.
        for (MixerStream* stream : s.streams)
            stream->Render(s.acc.data(), frames, master);
    }
    // out must hold frames * 2 interleaved samples. Sums beyond 16 bits are clamped, not wrapped.
    for (size_t i = 0; i < s.acc.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(s.acc[i], -32768, 32767));
}

void Mixer::AddStream(MixerStream* stream)
{
    std::lock_guard<std::mutex> hold(mState->streamMutex);
    mState->streams.push_back(stream);
}

void Mixer::RemoveStream(MixerStream* stream)
{
    std::lock_guard<std::mutex> hold(mState->streamMutex);
    auto& list = mState->streams;
    // Removes every entry of that pointer.
    list.erase(std::remove(list.begin(), list.end(), stream), list.end());
}

void Mixer::InjectFailure(MixerOp op, DSResult code, int count, int skip)
{
    std::lock_guard<std::mutex> hold(mState->mutex);
    // Replaces any earlier injection for this op. A count of 0 turns it off.
    mState->injections[static_cast<size_t>(op)] = Injection{code, count, skip};
}

void Mixer::ClearFailures()
{
    std::lock_guard<std::mutex> hold(mState->mutex);
    // The call counts are kept.
    mState->injections.fill(Injection{});
}

uint64_t Mixer::CallCount(MixerOp op) const
{
    std::lock_guard<std::mutex> hold(mState->mutex);
    return mState->calls[static_cast<size_t>(op)];
}

const char* DSResultName(int32_t result)
{
    switch (result) {
    case DSERR_ALLOCATED: return "DSERR_ALLOCATED";
    case DSERR_INVALIDCALL: return "DSERR_INVALIDCALL";
    case DSERR_UNINITIALIZED: return "DSERR_UNINITIALIZED";
    case DSERR_OUTOFMEMORY: return "DSERR_OUTOFMEMORY";
    case DSERR_INVALIDPARAM: return "DSERR_INVALIDPARAM";
    case DSERR_BADFORMAT: return "DSERR_BADFORMAT";
    case DSERR_GENERIC: return "DSERR_GENERIC";
    // DS_OK and any other unlisted code return nullptr.
    default: return nullptr;
    }
}

}  // namespace Vorn::Plat
