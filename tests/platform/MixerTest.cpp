/*
 * Tests the software Mixer. Buffers are created in a PCM WaveFormat, filled through Lock and
 * Unlock, played, and mixed into a CaptureAudioOutput that the test drains with Pull as
 * interleaved stereo 16-bit values. Whether a buffer reports playing follows a MixerClock that the
 * test moves by hand, not how much output was pulled. A scalar reference mix built from
 * PanToGains, VolumeToGain, GainToQ16 and ApplyMaster must match the mixer exactly on random
 * voices. Other tests cover refused formats and values, injected failures, one-shot ends, loop
 * wraps and duplicated-buffer lifetimes.
 */
#include "platform/AudioOutput.h"
#include "platform/CaptureAudioOutput.h"
#include "platform/Mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace Vorn::Plat;

class TestClock : public MixerClock {
public:
    // Time moves only when a test changes now, which starts at 1000 ms.
    uint32_t NowMs() override { return now; }
    uint32_t now = 1000;
};

// A mixer on the capture output and a clock the test moves.
struct MixerRig {
    TestClock clock;
    // clock is declared first, so it exists before the mixer is given its address.
    Mixer mixer{&clock};
    CaptureAudioOutput* capture = nullptr;

    MixerRig()
    {
        auto output = std::make_unique<CaptureAudioOutput>();
        // A raw pointer is kept before ownership moves to the mixer. It stays valid for as long as
        // the rig lives.
        capture = output.get();
        EXPECT_TRUE(mixer.AttachOutput(std::move(output)));
    }

    // Locks the whole buffer, copies the bytes in and unlocks, so the buffer holds exactly those
    // bytes before any Play.
    std::unique_ptr<MixerBuffer> Make(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& bytes)
    {
        std::unique_ptr<MixerBuffer> b;
        EXPECT_EQ(mixer.CreateBuffer(WaveFormat::Pcm(channels, rate, bits), static_cast<uint32_t>(bytes.size()), b),
                  DS_OK);
        void* p = nullptr;
        EXPECT_EQ(b->Lock(0, static_cast<uint32_t>(bytes.size()), &p), DS_OK);
        std::memcpy(p, bytes.data(), bytes.size());
        EXPECT_EQ(b->Unlock(p), DS_OK);
        return b;
    }
};

// Copies the values in native byte order, two bytes each.
std::vector<uint8_t> Samples16(const std::vector<int16_t>& values)
{
    std::vector<uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

bool Playing(MixerBuffer& b)
{
    uint32_t status = 0;
    EXPECT_EQ(b.GetStatus(status), DS_OK);
    return (status & DSBSTATUS_PLAYING) != 0;
}

// ----------------------------------------------------------- the outputs

// What every output must do on a mixer; "sdl" needs a sound device and is
// left to the program (unit tests never start SDL).
TEST(AudioOutputContract, EveryOutputInTheTable)
{
    for (const AudioOutputEntry& entry : AudioOutputTable()) {
        SCOPED_TRACE(entry.name);
        if (std::string(entry.name) == "sdl")
            continue;
        // Each output in the table must create under its own name and attach to a mixer.
        std::unique_ptr<AudioOutput> output = CreateAudioOutput(entry.name);
        ASSERT_NE(output, nullptr);
        EXPECT_STREQ(output->Name(), entry.name);
        TestClock clock;
        Mixer mixer(&clock);
        std::string error;
        ASSERT_TRUE(mixer.AttachOutput(std::move(output), &error)) << error;
        // The buffers answer by the mixer's clock whatever the output does.
        std::unique_ptr<MixerBuffer> b;
        // Mono, 16-bit, 2000 bytes makes 1000 frames at 1000 Hz, one second. It is still playing
        // at 999 ms and stopped at 1000 ms.
        ASSERT_EQ(mixer.CreateBuffer(WaveFormat::Pcm(1, 1000, 16), 2000, b), DS_OK);
        ASSERT_EQ(b->Play(0), DS_OK);
        EXPECT_TRUE(Playing(*b));
        clock.now += 999;
        EXPECT_TRUE(Playing(*b));
        clock.now += 1;
        EXPECT_FALSE(Playing(*b));
    }
    EXPECT_EQ(CreateAudioOutput("nonesuch"), nullptr);
    EXPECT_EQ(DefaultAudioOutputName(), "null");
}

TEST(AudioOutputContract, ClosedCaptureGivesNothing)
{
    MixerRig rig;
    // Pull counts frames, and each frame gives two values, so 16 frames give 32. After Close, Pull
    // gives nothing.
    EXPECT_EQ(rig.capture->Pull(16).size(), 32u);
    rig.capture->Close();
    EXPECT_TRUE(rig.capture->Pull(16).empty());
}

// ------------------------------------------------------------ refusals

TEST(MixerBuffers, CreateRefusesWhatCannotPlay)
{
    struct Case {
        uint16_t tag, channels, bits;
        uint32_t rate, bytes;
        DSResult want;
    };
    // Tag 1 is PCM. The accepted cases use 1-2 channels, 8 or 16 bits and rates 100-100000. A
    // 3-byte length for a 2-byte frame and a 0x10000000-byte length are refused.
    const Case cases[] = {
        {1, 1, 16, 22050, 4, DS_OK},
        {1, 2, 8, 100, 4, DS_OK},
        {1, 2, 16, 100000, 4, DS_OK},
        {2, 1, 16, 22050, 100, DSERR_BADFORMAT},   // not PCM
        {1, 0, 16, 22050, 100, DSERR_BADFORMAT},
        {1, 3, 16, 22050, 100, DSERR_BADFORMAT},
        {1, 1, 24, 22050, 100, DSERR_BADFORMAT},
        {1, 1, 0, 22050, 100, DSERR_BADFORMAT},
        {1, 1, 16, 99, 100, DSERR_INVALIDPARAM},
        {1, 1, 16, 100001, 100, DSERR_INVALIDPARAM},
        {1, 1, 16, 22050, 3, DSERR_INVALIDPARAM},
        {1, 1, 16, 22050, 0x10000000, DSERR_INVALIDPARAM},
    };
    Mixer mixer;
    for (const Case& c : cases) {
        WaveFormat f = WaveFormat::Pcm(c.channels, c.rate, c.bits);
        f.formatTag = c.tag;
        std::unique_ptr<MixerBuffer> b;
        EXPECT_EQ(mixer.CreateBuffer(f, c.bytes, b), c.want)
            << c.tag << " " << c.channels << " " << c.bits << " " << c.rate << " " << c.bytes;
        // The out-parameter is set only when creation succeeds.
        EXPECT_EQ(b != nullptr, c.want == DS_OK);
    }
}

TEST(MixerBuffers, OutOfRangeValuesAreRefusedAndChangeNothing)
{
    MixerRig rig;
    auto b = rig.Make(1, 22050, 16, std::vector<uint8_t>(100));
    // Valid values are set first, so the later refusals can be shown to leave them as they were.
    ASSERT_EQ(b->SetVolume(-500), DS_OK);
    ASSERT_EQ(b->SetPan(300), DS_OK);
    ASSERT_EQ(b->SetFrequency(30000), DS_OK);
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(100001), DSERR_INVALIDPARAM);
    int32_t volume = 0, pan = 0;
    uint32_t hz = 0;
    b->GetVolume(volume);
    b->GetPan(pan);
    b->GetFrequency(hz);
    EXPECT_EQ(volume, -500);
    EXPECT_EQ(pan, 300);
    EXPECT_EQ(hz, 30000u);
    void* p = nullptr;
    // Lock takes an offset and a length: 50+51 reaches byte 101 of a 100-byte buffer. Position 101
    // is also past the end.
    EXPECT_EQ(b->Lock(50, 51, &p), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetCurrentPosition(101), DSERR_INVALIDPARAM);
}

TEST(MixerBuffers, InjectedFailuresChangeNothing)
{
    MixerRig rig;
    // With these arguments the first call passes, the second fails with DSERR_OUTOFMEMORY and the
    // third passes again.
    rig.mixer.InjectFailure(MixerOp::CreateBuffer, DSERR_OUTOFMEMORY, 1, 1);
    std::unique_ptr<MixerBuffer> a, b, c;
    EXPECT_EQ(rig.mixer.CreateBuffer(WaveFormat::Pcm(1, 8000, 8), 8, a), DS_OK);
    EXPECT_EQ(rig.mixer.CreateBuffer(WaveFormat::Pcm(1, 8000, 8), 8, b), DSERR_OUTOFMEMORY);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(rig.mixer.CreateBuffer(WaveFormat::Pcm(1, 8000, 8), 8, c), DS_OK);
    // The failed call still counts, but it leaves no buffer behind, so only two exist.
    EXPECT_EQ(rig.mixer.CallCount(MixerOp::CreateBuffer), 3u);
    EXPECT_EQ(rig.mixer.BufferCount(), 2);
    // Play keeps failing here, and the buffer stays stopped, until ClearFailures.
    rig.mixer.InjectFailure(MixerOp::Play, DSERR_INVALIDCALL, -1);
    EXPECT_EQ(a->Play(0), DSERR_INVALIDCALL);
    EXPECT_FALSE(Playing(*a));
    rig.mixer.ClearFailures();
    EXPECT_EQ(a->Play(0), DS_OK);
}

// ---------------------------------------------------- status by the clock

TEST(MixerBuffers, StatusFollowsTheMixerClockNotTheOutput)
{
    MixerRig rig;
    auto b = rig.Make(1, 1000, 16, std::vector<uint8_t>(2000));   // 1000 frames: one second
    ASSERT_EQ(b->Play(0), DS_OK);
    // Three seconds of output are pulled at once, yet status still follows the clock.
    rig.capture->Pull(44100 * 3);   // the output runs far ahead
    EXPECT_TRUE(Playing(*b));
    // At 500 ms, 500 frames remain. At 2000 Hz they take 250 ms, so the buffer is still playing at
    // 249 ms and stopped at 250.
    rig.clock.now += 500;
    // Twice the rate from here: the rest takes 250 ms.
    ASSERT_EQ(b->SetFrequency(2000), DS_OK);
    rig.clock.now += 249;
    EXPECT_TRUE(Playing(*b));
    rig.clock.now += 1;
    EXPECT_FALSE(Playing(*b));

    // Stop keeps the position; a loop never runs out.
    auto l = rig.Make(1, 1000, 16, std::vector<uint8_t>(2000));
    ASSERT_EQ(l->Play(DSBPLAY_LOOPING), DS_OK);
    // 2300 ms at 1000 Hz is 2300 frames. 2300 mod 1000 gives frame 300, which is byte 600 at 2
    // bytes per frame.
    rig.clock.now += 2300;
    uint32_t status = 0, pos = 0;
    l->GetStatus(status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    ASSERT_EQ(l->Stop(), DS_OK);
    l->GetCurrentPosition(pos);
    EXPECT_EQ(pos, 600u);   // frame 300 of the third pass
    rig.clock.now += 5000;
    l->GetCurrentPosition(pos);
    EXPECT_EQ(pos, 600u);
}

// ------------------------------------------------- the mix, by reference

// The mix written out frame by frame from the formulas.
struct RefVoice {
    // 8-bit samples are stored widened as (byte-128)*256, so both widths mix on one scale.
    std::vector<int32_t> samples;   // frames x channels, as 16-bit values
    int channels = 1;
    uint32_t frequency = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    bool looping = false;
    // The upper 32 bits are the frame index and the lower 32 bits are the fraction between frames.
    uint64_t pos = 0;   // 32.32
    bool on = true;
};

// Gains are Q16 with master applied. step is frequency/44100 in 32.32, so 22050 Hz gives
// 0x80000000, half a frame per output frame. Each output frame interpolates linearly between idx
// and next using the top 15 fraction bits. A mono voice feeds both sides. Results add into acc
// without clamping, and the caller clamps them.
void ReferenceMix(std::vector<RefVoice>& voices, std::vector<int32_t>& acc, uint32_t frames, uint32_t master)
{
    for (RefVoice& v : voices) {
        double l, r;
        PanToGains(v.pan, l, r);
        const double gain = VolumeToGain(v.volume);
        const auto gl = static_cast<int32_t>(ApplyMaster(GainToQ16(gain * l), master));
        const auto gr = static_cast<int32_t>(ApplyMaster(GainToQ16(gain * r), master));
        const uint64_t total = v.samples.size() / v.channels;
        const uint64_t step = (uint64_t(v.frequency) << 32) / 44100;
        for (uint32_t i = 0; i < frames && v.on; ++i) {
            uint64_t idx = v.pos >> 32;
            if (idx >= total) {
                if (!v.looping) {
                    v.on = false;
                    break;
                }
                // Removes whole passes in one step. With total 3 and idx 7, six frames go and idx
                // becomes 1.
                v.pos -= (idx / total * total) << 32;
                idx = v.pos >> 32;
            }
            uint64_t next = idx + 1;
            // On the last frame, a loop interpolates toward frame 0 and a one-shot toward itself.
            if (next >= total)
                next = v.looping ? 0 : idx;
            const int32_t f = static_cast<int32_t>((v.pos >> 17) & 0x7FFF);
            for (int c = 0; c < 2; ++c) {
                const int ch = v.channels == 2 ? c : 0;
                const int32_t a = v.samples[idx * v.channels + ch];
                const int32_t b = v.samples[next * v.channels + ch];
                const int32_t s = a + (((b - a) * f) >> 15);
                acc[2 * i + c] += (s * (c == 0 ? gl : gr)) >> 16;
            }
            v.pos += step;
        }
    }
}

TEST(MixerMix, MatchesTheScalarReference)
{
    // A fixed seed makes every round reproducible.
    std::mt19937 rng(20261214);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        MixerRig rig;
        std::vector<RefVoice> ref;
        std::vector<std::unique_ptr<MixerBuffer>> buffers;
        const int count = 1 + static_cast<int>(rng() % 6);
        for (int n = 0; n < count; ++n) {
            RefVoice v;
            v.channels = 1 + static_cast<int>(rng() % 2);
            const uint16_t bits = rng() % 2 ? 16 : 8;
            const uint32_t frames = 1 + rng() % 300;
            // Native rate now and then, so the path without interpolation runs.
            const uint32_t rate = rng() % 3 == 0 ? 44100 : 100 + rng() % 99901;
            std::vector<uint8_t> bytes(frames * v.channels * bits / 8);
            for (auto& b : bytes)
                b = static_cast<uint8_t>(rng() % 4 == 0 ? (rng() % 2 ? 0xFF : 0x00) : rng());
            for (uint32_t i = 0; i < frames * v.channels; ++i) {
                if (bits == 8) {
                    v.samples.push_back((int32_t(bytes[i]) - 128) * 256);
                } else {
                    int16_t s;
                    std::memcpy(&s, &bytes[2 * i], 2);
                    v.samples.push_back(s);
                }
            }
            auto b = rig.Make(static_cast<uint16_t>(v.channels), rate, bits, bytes);
            v.frequency = rng() % 4 == 0 ? 100 + rng() % 99901 : rate;
            v.volume = rng() % 3 == 0 ? 0 : -static_cast<int32_t>(rng() % 10001);
            v.pan = static_cast<int32_t>(rng() % 20001) - 10000;
            v.looping = rng() % 2;
            ASSERT_EQ(b->SetFrequency(v.frequency), DS_OK);
            ASSERT_EQ(b->SetVolume(v.volume), DS_OK);
            ASSERT_EQ(b->SetPan(v.pan), DS_OK);
            ASSERT_EQ(b->Play(v.looping ? DSBPLAY_LOOPING : 0), DS_OK);
            ref.push_back(std::move(v));
            buffers.push_back(std::move(b));
        }
        const uint32_t master = rng() % 2 ? 65535 : rng() % 65535;
        rig.mixer.SetMasterVolume(master);
        // Pulled in uneven pieces: the positions carry over between them.
        for (uint32_t piece : {1u, 257u, 1024u, 3000u}) {
            std::vector<int32_t> acc(piece * 2, 0);
            // Full master 65535 is given to the reference as 65536, which is unity.
            ReferenceMix(ref, acc, piece, master >= 65535 ? 65536 : master);
            const std::vector<int16_t> got = rig.capture->Pull(piece);
            for (uint32_t i = 0; i < piece * 2; ++i)
                ASSERT_EQ(got[i], std::clamp(acc[i], -32768, 32767)) << "value " << i << " of " << piece;
        }
    }
}

TEST(MixerMix, OneShotEndsAndLoopWraps)
{
    MixerRig rig;
    auto once = rig.Make(1, 44100, 16, Samples16({1000, 2000, 3000}));
    auto loop = rig.Make(1, 44100, 16, Samples16({-100, 100}));
    ASSERT_EQ(once->Play(0), DS_OK);
    ASSERT_EQ(loop->Play(DSBPLAY_LOOPING), DS_OK);
    const std::vector<int16_t> out = rig.capture->Pull(6);
    // Frame by frame the sum is 1000-100, 2000+100, 3000-100. After that the one-shot has ended
    // and the loop goes on alone: frame 3 wraps to index 1 (100), then -100, then 100.
    const int16_t want[] = {900, 900, 2100, 2100, 2900, 2900, 100, 100, -100, -100, 100, 100};
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.end()), std::vector<int16_t>(std::begin(want), std::end(want)));
}

TEST(MixerMix, ReleasedOneShotIsHeardToItsEndAndSharedSamplesOutliveTheirBuffer)
{
    MixerRig rig;
    auto slot = rig.Make(1, 44100, 16, Samples16(std::vector<int16_t>(100, 1000)));
    std::unique_ptr<MixerBuffer> voice;
    // The duplicate shares the slot's samples, so it keeps sounding after the slot is reset.
    ASSERT_EQ(rig.mixer.DuplicateBuffer(*slot, voice), DS_OK);
    ASSERT_EQ(voice->Play(0), DS_OK);
    slot.reset();   // the slot goes; its voice keeps the samples
    EXPECT_EQ(rig.capture->Pull(10)[0], 1000);
    // 10 frames have been pulled, so 90 remain. The released one-shot still counts as a buffer
    // until its last one, frame 89 of the next pull, and then it goes.
    voice.reset();  // a single play still sounding runs out by itself
    EXPECT_EQ(rig.mixer.BufferCount(), 1);
    const std::vector<int16_t> rest = rig.capture->Pull(100);
    EXPECT_EQ(rest[2 * 89], 1000);
    EXPECT_EQ(rest[2 * 90], 0);
    EXPECT_EQ(rig.mixer.BufferCount(), 0);
    // A loop stops with its buffer.
    auto loop = rig.Make(1, 44100, 16, Samples16({500, 500}));
    ASSERT_EQ(loop->Play(DSBPLAY_LOOPING), DS_OK);
    // A looping buffer that is released falls silent at once.
    loop.reset();
    EXPECT_EQ(rig.capture->Pull(4)[0], 0);
}

TEST(MixerMix, VolumePanAndMasterGains)
{
    struct Case {
        int32_t volume, pan;
        uint32_t master;
        double left, right;
    };
    // Volume is in hundredths of a dB, so -600 gives 10^-0.3. Pan -2000 cuts the right side by 20
    // dB to 0.1, and pan 10000 silences the left. Master 32768 is about half.
    const Case cases[] = {
        {0, 0, 65535, 1, 1},
        {-600, 0, 65535, std::pow(10, -0.3), std::pow(10, -0.3)},
        {0, -2000, 65535, 1, 0.1},
        {0, 2000, 65535, 0.1, 1},
        {0, 10000, 65535, 0, 1},
        {-10000, 0, 65535, 0, 0},
        {0, 0, 32768, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        MixerRig rig;
        // A looping constant 20000 makes each output value just 20000 times the gain on that side.
        auto b = rig.Make(1, 44100, 16, Samples16({20000, 20000}));
        b->SetVolume(c.volume);
        b->SetPan(c.pan);
        rig.mixer.SetMasterVolume(c.master);
        b->Play(DSBPLAY_LOOPING);
        const std::vector<int16_t> out = rig.capture->Pull(1);
        EXPECT_NEAR(out[0], 20000 * c.left, 2) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[1], 20000 * c.right, 2) << c.volume << " " << c.pan;
    }
}

}  // namespace
