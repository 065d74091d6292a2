// The mixer and the sound readers beside their peers, on the same data:
//   - 32 voices with volume and pan mixed by our mixer, against 32
//     SDL_MixAudioFormat calls on the same buffers (goal: no slower);
//   - the whole mixer with 32 pitched voices, in multiples of real time
//     (goal: at least 500);
//   - Ogg loading (DecodeOgg into a buffer) against bare Tremor decoding of
//     the same file (goal: at most 1.05);
//   - WAV loading against SDL_LoadWAV_RW on the same bytes.
// The Ogg file is the program's sample music, made by the build beside the
// benchmarks ("../sounds/sample_music.ogg").
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <tremor/ivorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BestTimeReporter.h"
#include "platform/ByteSource.h"
#include "platform/CaptureAudioOutput.h"
#include "platform/Files.h"
#include "platform/Mixer.h"
#include "sound/SoundFiles.h"

namespace {

using namespace Vorn;

// Both the mixer rig and the SDL loop use this count; the SDL volume 100 - v therefore runs from
// 100 down to 69.
constexpr int kVoices = 32;
// kFrames is the unit of SetItemsProcessed and of the real-time figure in main: 1024 / 44100 s is
// about 23.2 ms.
constexpr uint32_t kFrames = 1024;      // one output period
// Each voice holds one second at 44100 frames, so a stereo source has 88200 samples.
constexpr uint32_t kVoiceFrames = 44100;

// Seeded, so every run mixes the same data. rng() % 20001 - 10000 gives samples in [-10000,
// 10000].
std::vector<int16_t> Noise(size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<int16_t> out(count);
    for (auto& s : out)
        s = static_cast<int16_t>(static_cast<int>(rng() % 20001) - 10000);
    return out;
}

// 32 stereo 16-bit voices at the output rate, looping, each with its own
// volume and pan.
struct MixRig {
    Plat::Mixer mixer;
    // Not owning: the mixer owns the output after AttachOutput, and this pointer is taken before
    // the move.
    Plat::CaptureAudioOutput* capture = nullptr;
    std::vector<std::unique_ptr<Plat::MixerBuffer>> buffers;
    // The samples are kept beside the buffers so the SDL benchmark can read the very data the
    // mixer plays.
    std::vector<std::vector<int16_t>> sources;

    // Unpitched voices are stereo at 44100. Pitched voices are mono at 22050 and get their own
    // frequency, so the mixer must resample them.
    MixRig(bool pitched)
    {
        auto output = std::make_unique<Plat::CaptureAudioOutput>();
        capture = output.get();
        mixer.AttachOutput(std::move(output));
        for (int v = 0; v < kVoices; ++v) {
            const uint16_t channels = pitched ? 1 : 2;
            const uint32_t rate = pitched ? 22050 : 44100;
            // The seed 100 + v gives each voice different noise.
            sources.push_back(Noise(kVoiceFrames * channels, 100 + v));
            std::unique_ptr<Plat::MixerBuffer> b;
            // The buffer size is in bytes, two per sample: 176400 for a stereo voice, 88200 for a
            // mono one.
            mixer.CreateBuffer(Plat::WaveFormat::Pcm(channels, rate, 16),
                               static_cast<uint32_t>(sources.back().size() * 2), b);
            void* p = nullptr;
            // The whole buffer is locked, filled from the source and unlocked before Play, so
            // playback only ever sees complete data.
            b->Lock(0, b->Size(), &p);
            std::memcpy(p, sources.back().data(), b->Size());
            b->Unlock(p);
            // Volumes cycle through ten levels: 0, -100, ..., -900.
            b->SetVolume(-100 * (v % 10));
            // Pan runs from -3000 for voice 0 to +3200 for voice 31, in steps of 200.
            b->SetPan(-3000 + 200 * v);
            if (pitched)
                b->SetFrequency(static_cast<uint32_t>(22050 * std::pow(1.0594630943592953, v % 13 - 6)));
            // Looping keeps every voice sounding however many periods the benchmark renders.
            b->Play(Plat::DSBPLAY_LOOPING);
            buffers.push_back(std::move(b));
        }
    }
};

void BM_MixerMix32(benchmark::State& state)
{
    MixRig rig(false);
    // The output holds kFrames interleaved stereo frames.
    std::vector<int16_t> out(kFrames * 2);
    for (auto _ : state) {
        rig.mixer.Render(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_MixerMix32);

// The same voices, each added with SDL's mixing routine and its volume (SDL
// has no pan: the one volume stands for both sides).
void BM_SdlMixAudioFormat32(benchmark::State& state)
{
    MixRig rig(false);
    std::vector<int16_t> out(kFrames * 2);
    uint32_t pos = 0;
    for (auto _ : state) {
        // SDL_MixAudioFormat adds into the destination, so the period is cleared first. The size
        // is in bytes, two per sample.
        std::memset(out.data(), 0, out.size() * 2);
        for (int v = 0; v < kVoices; ++v)
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()),
                               reinterpret_cast<const Uint8*>(rig.sources[v].data() + pos * 2), AUDIO_S16SYS,
                               kFrames * 4, 100 - v);
        // The read position wraps within kVoiceFrames - kFrames, so a whole period always fits in
        // the source. For example, 42 steps reach 43008; the next step gives 44032 % 43076 = 956.
        pos = (pos + kFrames) % (kVoiceFrames - kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_SdlMixAudioFormat32);

void BM_MixerPitched32(benchmark::State& state)
{
    MixRig rig(true);
    std::vector<int16_t> out(kFrames * 2);
    for (auto _ : state) {
        rig.mixer.Render(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_MixerPitched32);

// ------------------------------------------------------------------ Ogg

std::string OggBytes()
{
    // The static lambda reads the file once per process, and later calls return a copy. A file
    // that fails to open yields an empty string, which the callers test.
    static const std::string bytes = [] {
        std::ifstream in(Plat::ProgramFolder() + "../sounds/sample_music.ogg", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

void BM_OggLoad(benchmark::State& state)
{
    // The bytes are fetched outside the loop, so the file read is never timed.
    const std::string ogg = OggBytes();
    if (ogg.empty()) {
        state.SkipWithError("sounds/sample_music.ogg is missing (build the sample sounds)");
        return;
    }
    Plat::Mixer mixer;
    for (auto _ : state) {
        LoadedSound loaded;
        // Each iteration hands DecodeOgg a fresh source positioned at the first byte.
        if (!DecodeOgg(std::make_unique<Plat::MemoryByteSource>(ogg.data(), ogg.size()), mixer, loaded))
            state.SkipWithError("the file did not load");
        benchmark::DoNotOptimize(loaded.buffer.get());
    }
}
BENCHMARK(BM_OggLoad)->Unit(benchmark::kMillisecond);

// A read cursor over the Ogg bytes for Tremor's callbacks; pos is a byte offset.
struct Memory {
    const std::string* bytes;
    size_t pos;
};

// Behaves like fread: it copies at most what is left and returns whole elements. At the end it
// returns 0, which ends Tremor's reading. For example, with size 1, count 4096 and 100 bytes left,
// it copies and returns 100.
size_t MemRead(void* p, size_t size, size_t count, void* src)
{
    auto* m = static_cast<Memory*>(src);
    const size_t n = std::min(size * count, m->bytes->size() - m->pos);
    std::memcpy(p, m->bytes->data() + m->pos, n);
    m->pos += n;
    return size ? n / size : 0;
}

// Moves pos relative to the start, the current position or the end, as whence chooses, and reports
// success.
int MemSeek(void* src, ogg_int64_t offset, int whence)
{
    auto* m = static_cast<Memory*>(src);
    const auto base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos)
                                                                  : static_cast<ogg_int64_t>(m->bytes->size());
    m->pos = static_cast<size_t>(base + offset);
    return 0;
}

long MemTell(void* src)
{
    return static_cast<long>(static_cast<Memory*>(src)->pos);
}

// Tremor alone: open from memory, one buffer of the stream's length, read
// until it is full.
void BM_TremorDecode(benchmark::State& state)
{
    const std::string ogg = OggBytes();
    if (ogg.empty()) {
        state.SkipWithError("sounds/sample_music.ogg is missing (build the sample sounds)");
        return;
    }
    for (auto _ : state) {
        Memory m{&ogg, 0};
        OggVorbis_File vf;
        // The close callback is null because the Memory cursor lives on the stack and needs no
        // closing.
        ov_open_callbacks(&m, &vf, nullptr, 0, ov_callbacks{MemRead, MemSeek, nullptr, MemTell});
        // The size is samples per channel over the whole stream, times channels, times two bytes.
        // For example, 10 s of stereo at 44100 gives 1,764,000 bytes.
        const size_t size = static_cast<size_t>(ov_pcm_total(&vf, -1)) * ov_info(&vf, -1)->channels * 2;
        std::unique_ptr<char[]> pcm(new char[size]);
        size_t filled = 0;
        int link = 0;
        while (filled < size) {
            // ov_read may return fewer bytes than asked, so the loop repeats until the buffer is
            // full, or stops on 0 (end) or a negative value (error).
            const long got = ov_read(&vf, pcm.get() + filled, static_cast<int>(size - filled), &link);
            if (got <= 0)
                break;
            filled += static_cast<size_t>(got);
        }
        // ov_clear releases the decoder state each iteration, so no iteration leaks into the next.
        ov_clear(&vf);
        benchmark::DoNotOptimize(pcm.get());
    }
}
BENCHMARK(BM_TremorDecode)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------ WAV

std::string WavBytes()
{
    // The lambda builds a canonical 44-byte-header PCM WAV once.
    static const std::string bytes = [] {
        // 44100 * 2 * 10 = 882000 samples.
        const std::vector<int16_t> samples = Noise(44100 * 2 * 10, 7);   // ten seconds, stereo
        auto put32 = [](std::string& s, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                s.push_back(static_cast<char>(v >> (8 * i)));
        };
        std::string w = "RIFF";
        // The RIFF size counts everything after itself: "WAVE" (4 bytes), the fmt chunk (8 + 16)
        // and the data header (8) make 36, plus the data.
        put32(w, static_cast<uint32_t>(36 + samples.size() * 2));
        w += "WAVEfmt ";
        put32(w, 16);
        // Format tag 1 (PCM) and 2 channels, as little-endian 16-bit values.
        w += std::string("\x01\x00\x02\x00", 4);
        put32(w, 44100);
        // The byte rate is 44100 frames times 4 bytes per frame.
        put32(w, 44100 * 4);
        // Block align 4 and 16 bits per sample.
        w += std::string("\x04\x00\x10\x00", 4);
        w += "data";
        put32(w, static_cast<uint32_t>(samples.size() * 2));
        w.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
        return w;
    }();
    return bytes;
}

void BM_WavLoad(benchmark::State& state)
{
    const std::string wav = WavBytes();
    Plat::Mixer mixer;
    for (auto _ : state) {
        // A fresh source each iteration, so every decode starts at offset 0.
        Plat::MemoryByteSource source(wav.data(), wav.size());
        LoadedSound loaded;
        if (!DecodeWave(source, mixer, loaded))
            state.SkipWithError("the file did not load");
        benchmark::DoNotOptimize(loaded.buffer.get());
    }
}
BENCHMARK(BM_WavLoad)->Unit(benchmark::kMillisecond);

void BM_SdlLoadWav(benchmark::State& state)
{
    const std::string wav = WavBytes();
    for (auto _ : state) {
        SDL_AudioSpec format;
        Uint8* data = nullptr;
        Uint32 length = 0;
        // freesrc = 1 makes SDL close the RWops it was given.
        if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1, &format, &data, &length))
            state.SkipWithError(SDL_GetError());
        benchmark::DoNotOptimize(data);
        // The freeing of the decoded data is inside the timed loop, as the allocation is.
        SDL_FreeWAV(data);
    }
}
BENCHMARK(BM_SdlLoadWav)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // A name the reporter has no time for gives 0, and the checks below treat 0 as absent.
    auto best = [&](const char* name) {
        const auto it = reporter.best.find(name);
        return it == reporter.best.end() ? 0.0 : it->second;
    };
    // Each ratio with its goal, the most it may be.
    auto ratio = [&](const char* label, const char* ours, const char* peer, double most) {
        if (best(ours) > 0 && best(peer) > 0) {
            const double r = best(ours) / best(peer);
            std::printf("%s (best CPU time): %.2f (goal: at most %.2f): %s\n", label, r, most,
                        r <= most ? "met" : "NOT met");
        }
    };
    ratio("Mixer, 32 voices with volume and pan / 32 SDL_MixAudioFormat calls", "BM_MixerMix32",
          "BM_SdlMixAudioFormat32", 1.0);
    if (best("BM_MixerPitched32") > 0) {
        // Nanoseconds for one period of kFrames frames against its length.
        const double period = kFrames / 44100.0 * 1e9;
        // For example, a best time of 40,000 ns gives about 580 times real time.
        const double times = period / best("BM_MixerPitched32");
        std::printf("Mixer, 32 pitched voices: %.0f x real time (goal: at least 500): %s\n", times,
                    times >= 500 ? "met" : "NOT met");
    }
    ratio("Ogg loading / bare Tremor decoding", "BM_OggLoad", "BM_TremorDecode", 1.05);
    // The WAV goal is 1.1.
    ratio("WAV loading / SDL_LoadWAV_RW", "BM_WavLoad", "BM_SdlLoadWav", 1.1);
    // The exit code does not depend on whether the goals were met.
    return 0;
}
