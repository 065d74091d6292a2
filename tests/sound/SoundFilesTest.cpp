/*
 * Tests how DSoundManager loads sound slots by name. It picks among WAV, AU, Ogg and MP3 sources
 * and decodes them into mixer buffers. Decoded sounds are cached as a WAV under appdata/cached,
 * with a "dep " chunk holding the source name and write time and an xor-scrambled data chunk. A
 * later load reads that cache while the source's time still matches, and decodes again once the
 * source is newer. The tests cover the exact cache layout, which names may be cached, and archive
 * entry times. They also check that writing the cache neither scrambles samples a voice is playing
 * nor holds the slots, and that damaged files in each format are refused without leaving mixer
 * buffers behind. The MP3 tests cover the use count of the shared decoder library and its error
 * texts.
 */
#include "SoundTestSupport.h"

#include "sound/FMOD_INSTANCE.h"
#include "sound/SoundFiles.h"

#include "platform/ByteSource.h"
#include "platform/FileTime.h"
#include "resources/PakInterface.h"
#include "resources/PakWriter.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <cmath>
#include <fstream>
#include <thread>

namespace {

using namespace SoundTest;

// Reads the whole file as raw bytes; a missing file gives an empty string, because the stream
// simply yields nothing.
std::string ReadBinary(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives the file the same access and modification time, so tests control exactly the time the
// cache compares against.
void SetTime(const std::string& path, int64_t seconds, long nanoseconds)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    // An ASSERT inside a void helper returns only from the helper; the calling test goes on unless
    // it checks for the failure.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class SoundFilesTest : public SoundFixture {
protected:
    // Cache files mirror the sound name under appdata/cached with ".wav" appended, so "sfx/tune"
    // maps to appdata/cached/sfx/tune.wav.
    std::string CachePath(const std::string& name) { return home.Sub("appdata/cached/" + name + ".wav"); }
    void CopyFixture(const std::string& fixture, const std::string& to)
    {
        VornTest::WriteFile(home.Sub(to), ReadBinary(Fixture(fixture)));
    }
    // Sound on with MP3 decoding off, going by how the MP3 tests pass these two arguments.
    DSoundManager manager{1, false};
};

// -------------------------------------------------------- kinds and cache

TEST_F(SoundFilesTest, AWavBeatsAnOggAndWritesNoCache)
{
    // A valid WAV is loaded as it stands, so its eight data bytes come back unchanged and the Ogg
    // beside it is never decoded.
    VornTest::WriteFile(home.Sub("both.wav"), Wav(1, 8000, 8, "abcdefgh"));
    CopyFixture("mono.ogg", "both.ogg");
    ASSERT_TRUE(manager.LoadSlot(0, "both"));
    EXPECT_EQ(SlotBytes(manager, 0), "abcdefgh");
    EXPECT_FALSE(Plat::FileExists(CachePath("both")));
    // The cache folder is created even though nothing is written to it.
    EXPECT_TRUE(Plat::IsFolder(home.Sub("appdata/cached")));   // made for a later write
}

TEST_F(SoundFilesTest, TheCacheIsWrittenOnceReadBackAndRenewedWhenTheSourceChanges)
{
    CopyFixture("mono.ogg", "sfx/tune.ogg");
    // Pins the source time so that the rewrite below can restore exactly the same stamp.
    SetTime(home.Sub("sfx/tune.ogg"), 1700000000, 100000000);
    ASSERT_TRUE(manager.LoadSlot(0, "sfx/tune"));
    const std::string decoded = SlotBytes(manager, 0);
    ASSERT_TRUE(Plat::FileExists(CachePath("sfx/tune")));
    const std::string cache = ReadBinary(CachePath("sfx/tune"));

    // Garbage with the same time: the cache is read, nothing is decoded.
    VornTest::WriteFile(home.Sub("sfx/tune.ogg"), "not an ogg file");
    // With the time restored, the stored stamp still matches; loading succeeds only because the
    // cache is read instead of the unreadable source.
    SetTime(home.Sub("sfx/tune.ogg"), 1700000000, 100000000);
    ASSERT_TRUE(manager.LoadSlot(1, "sfx/tune"));
    EXPECT_EQ(SlotBytes(manager, 1), decoded);
    EXPECT_EQ(ReadBinary(CachePath("sfx/tune")), cache);

    // A newer source, half a second later: decoded and cached again.
    CopyFixture("stereo.ogg", "sfx/tune.ogg");
    // Only the nanoseconds move, by 500000000 (half a second), which is enough for the source to
    // count as newer.
    SetTime(home.Sub("sfx/tune.ogg"), 1700000000, 600000000);
    ASSERT_TRUE(manager.LoadSlot(2, "sfx/tune"));
    Plat::WaveFormat format;
    SlotBytes(manager, 2, &format);
    // Two channels prove the stereo fixture was decoded afresh rather than the mono cache being
    // reused.
    EXPECT_EQ(format.channels, 2);
    EXPECT_NE(ReadBinary(CachePath("sfx/tune")), cache);
}

TEST_F(SoundFilesTest, CacheBytesAsLaidOut)
{
    // 8-bit linear AU: four stereo frames.
    std::string au = ".snd";
    // The AU header is big-endian: offset 28, size 8, encoding 2, rate 11025, two channels. The
    // offset of 28 leaves room for the 4-byte "note" annotation after the 24-byte header.
    for (uint32_t v : {28u, 8u, 2u, 11025u, 2u})
        PutBe32(au, v);
    au += "note";
    au += std::string("\x00\x10\x7F\x80\xFF\x01\x02\x03", 8);
    VornTest::WriteFile(home.Sub("au8.au"), au);
    SetTime(home.Sub("au8.au"), 1600000000, 123456700);
    ASSERT_TRUE(manager.LoadSlot(4, "au8"));
    const std::string c = ReadBinary(CachePath("au8"));
    const std::string name = "au8.au";
    std::string want = "RIFF";
    // The RIFF size is written as 36 plus the 8 data bytes.
    Put32(want, 8 + 36);
    want += "WAVEfmt ";
    Put32(want, 16);
    want += FmtBody(1, 2, 11025, 8);
    want += "dep ";
    // The "dep " body is a 2-byte name length, the name, then an 8-byte stamp: for "au8.au" that
    // is 2 + 6 + 8 = 16.
    Put32(want, static_cast<uint32_t>(name.size() + 10));
    Put16(want, static_cast<uint32_t>(name.size()));
    want += name;
    uint64_t stamp = 0;
    ASSERT_TRUE(Plat::GetFileWriteTime(home.Sub("au8.au"), stamp));
    // The expected stamp is the seconds plus a fixed offset, scaled by 10^7, plus the nanoseconds
    // in 100 ns units, so 123456700 ns adds 1234567.
    EXPECT_EQ(stamp, (1600000000ULL + 11644473600ULL) * 10000000ULL + 1234567);
    // The 64-bit stamp is stored as its low 32 bits followed by its high 32 bits.
    Put32(want, static_cast<uint32_t>(stamp));
    Put32(want, static_cast<uint32_t>(stamp >> 32));
    want += "xor ";
    // The "xor " chunk carries a single key byte.
    Put32(want, 1);
    want.push_back(static_cast<char>(SoundCacheKeyByte));
    want += "data";
    Put32(want, 8);
    // Signed AU bytes become offset ones, then the key scrambles them.
    for (uint8_t b : {0x00, 0x10, 0x7F, 0x80, 0xFF, 0x01, 0x02, 0x03})
        want.push_back(static_cast<char>((b ^ 0x80) ^ SoundCacheKeyByte));
    EXPECT_EQ(c, want);
    // The slot holds the unscrambled offset bytes; only the file on disk is xored.
    EXPECT_EQ(SlotBytes(manager, 4), std::string("\x80\x90\xFF\x00\x7F\x81\x82\x83", 8));
}

TEST_F(SoundFilesTest, NamesOutsideTheCacheFolderAreNotCached)
{
    struct Case {
        const char* name;
        bool cacheable;
    };
    // Absolute paths, drive prefixes and any ".." path step make a name uncacheable, while dots
    // inside a component, as in "a..b", are allowed.
    const Case cases[] = {{"a/b", true},        {"abc", true},     {"ab", false},      {"/abs/x", false},
                          {"\\abs\\x", false},  {"c:x\\y", false}, {"../x", false},    {"a/../../x", false},
                          {"a\\..\\x", false},  {"..", false},     {"a..b/c", true},   {"x/..", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsCacheableSoundName(c.name), c.cacheable) << c.name;

    Plat::CreateFolder(home.Sub("inner"));
    Plat::ChangeFolder(home.Sub("inner"));
    CopyFixture("mono.ogg", "esc.ogg");
    // From the inner folder, "../esc" still finds the file in home, yet no cache is written either
    // beside the sound or under appdata.
    ASSERT_TRUE(manager.LoadSlot(0, "../esc"));
    EXPECT_FALSE(Plat::FileExists(home.Sub("appdata/esc.wav")));
    EXPECT_FALSE(Plat::FileExists(home.Sub("esc.wav")));
    ASSERT_TRUE(manager.LoadSlot(1, home.Sub("esc")));   // absolute
    // Unlike a WAV load, an absolute name does not even create the cache folder.
    EXPECT_FALSE(Plat::IsFolder(home.Sub("appdata/cached")));
}

TEST_F(SoundFilesTest, ASoundInAnArchiveUsesTheEntryTime)
{
    PakInterface pak;
    PakWriter writer;
    // The archive entry carries its own time value, which the cache has to record instead of the
    // time of the pak file.
    ASSERT_TRUE(writer.Add("packed/ping.ogg", ReadBinary(Fixture("mono.ogg")), 133000000000000000ULL));
    ASSERT_TRUE(writer.WriteTo(home.Sub("one.pak")));
    ASSERT_TRUE(pak.AddPakFile(home.Sub("one.pak")));
    ASSERT_TRUE(manager.LoadSlot(0, "packed/ping"));
    uint64_t t = 0;
    ASSERT_TRUE(GetSourceFileTime("packed/ping.ogg", t));
    EXPECT_EQ(t, 133000000000000000ULL);
    const std::string c = ReadBinary(CachePath("packed/ping"));
    // The stamp follows 36 bytes of RIFF and fmt, 8 bytes of dep header and the 2-byte name
    // length, which gives 46 plus the name.
    const size_t at = 46 + std::string("packed/ping.ogg").size();
    uint64_t stored = 0;
    std::memcpy(&stored, c.data() + at, 8);
    EXPECT_EQ(stored, 133000000000000000ULL);
    // The second load reads the cache written by the first, with identical samples.
    ASSERT_TRUE(manager.LoadSlot(1, "packed/ping"));   // from the cache
    EXPECT_EQ(SlotBytes(manager, 1), SlotBytes(manager, 0));
}

// The writer scrambles a copy: a voice playing the slot meanwhile hears it
// unchanged.
TEST_F(SoundFilesTest, TheCacheWriterNeverScramblesSharedSamples)
{
    CopyFixture("stereo.ogg", "loud.ogg");
    ASSERT_TRUE(manager.LoadSlot(0, "loud"));
    // Every sample the same, so any scrambled one shows.
    void* data = nullptr;
    // Overwrites the slot's shared buffer with a constant so that any byte the cache writer
    // scrambles in place would show up in the mixed output.
    auto* voice = dynamic_cast<DSoundInstance*>(manager.NewVoice(0));
    Plat::MixerBuffer& b = *voice->Buffer();
    ASSERT_EQ(b.Lock(0, b.Size(), &data), Plat::DS_OK);
    // Size() is in bytes, so halving it gives the number of 16-bit samples.
    for (uint32_t i = 0; i < b.Size() / 2; ++i)
        static_cast<int16_t*>(data)[i] = 1234;
    b.Unlock(data);
    voice->ShiftPitch(0);
    ASSERT_TRUE(voice->StartVoice(true, false));
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    // Pulls mixed output the whole time the cache is being written and counts every sample that
    // differs from 1234.
    std::thread output([&] {
        while (!done)
            for (int16_t s : Capture(manager)->Pull(512))
                if (s != 1234)
                    ++wrong;
    });
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(WriteSoundCache(&manager, CachePath("loud"), 0, "loud.ogg"));
    done = true;
    output.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The file is written with the slots free: a disk that stalls the writer
// (here a pipe nobody reads yet) never stalls the voices of the main thread.
TEST_F(SoundFilesTest, TheCacheFileIsWrittenWithTheSlotsFree)
{
    CopyFixture("mono.ogg", "slow.ogg");
    ASSERT_TRUE(manager.LoadSlot(0, "slow"));
    const std::string cache = CachePath("slow-again");
    // A FIFO sits at the temporary path the atomic write uses, so the writer's file data goes into
    // the pipe.
    const std::string pipe = Plat::AtomicWriteTempPath(Plat::ResolvePath(cache));
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The read end is open (and never read) before the writer starts, with
    // the smallest pipe: once the pipe is full, the writer is known to be
    // held in the middle of writing the file.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // F_SETPIPE_SZ returns the size actually granted, which can be larger than the request, so the
    // wait below uses that value.
    const int pipeSize = fcntl(reader, F_SETPIPE_SZ, 4096);
    ASSERT_GT(pipeSize, 0);
    std::atomic<bool> finished{false};
    std::thread writer([&] {
        WriteSoundCache(&manager, cache, 0, "slow.ogg");
        finished = true;
    });
    int queued = 0;
    // Waits up to about 20 seconds for the pipe to fill, which means the writer is blocked partway
    // through the file.
    for (int i = 0; i < 20000 && !finished && queued < pipeSize; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ioctl(reader, FIONREAD, &queued);
    }
    EXPECT_GE(queued, pipeSize) << "the writer never filled the pipe";
    // Asks about a slot from another thread; if the writer held the slots while writing, this call
    // would block and the 5-second wait would time out.
    auto asked = std::async(std::launch::async, [&] { return manager.SlotLoaded(0); });
    const bool answered = asked.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Let the writer finish, answered or not.
    char sink[4096];
    // Drains the pipe until the writer returns, sleeping whenever a non-blocking read finds
    // nothing; this lets join() finish even after a failure.
    while (!finished) {
        if (read(reader, sink, sizeof sink) <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(reader);
    writer.join();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(asked.get());
}

TEST_F(SoundFilesTest, AFailingReaderLeavesNothingBehind)
{
    CopyFixture("mono.ogg", "f.ogg");
    const int before = manager.Device()->BufferCount();
    // Makes the next buffer Unlock fail, so decoding fails after a buffer has been created.
    manager.Device()->InjectFailure(Plat::MixerOp::Unlock, Plat::DSERR_INVALIDCALL);
    EXPECT_FALSE(manager.LoadSlot(0, "f"));
    // An unchanged buffer count shows the failed load released the buffer it created.
    EXPECT_EQ(manager.Device()->BufferCount(), before);
    EXPECT_FALSE(manager.SlotLoaded(0));
    EXPECT_FALSE(Plat::FileExists(CachePath("f")));
    // A retry succeeds, so the failure leaves no lasting state behind.
    EXPECT_TRUE(manager.LoadSlot(0, "f"));
}

// ---------------------------------------------------------------- WAV

TEST_F(SoundFilesTest, WavFilesGoodAndMalformed)
{
    const std::string fmt16 = Chunk("fmt ", FmtBody(1, 1, 22050, 16));
    const std::string data4 = Chunk("data", "\x01\x02\x03\x04");
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
    };
    std::string hugeData = "data";
    // A data size far beyond the bytes that follow must be refused rather than read past the end.
    Put32(hugeData, 0xFFFFFFF0u);
    std::string wrapData = "data";
    // A size near 2 GB checks that adding it to an offset cannot wrap around and pass the bounds
    // check.
    Put32(wrapData, 0x7FFFFFFFu);
    std::string fmtShort = "fmt ";
    // An fmt body of only 8 bytes is shorter than the 16-byte PCM body the loader needs.
    Put32(fmtShort, 8);
    fmtShort += std::string(8, '\x01');
    // A cut at 50 bytes leaves 12 of RIFF, 24 of fmt, 8 of data header and just 6 of the 8 data
    // bytes.
    const Case cases[] = {
        {"plain", Riff(fmt16 + data4), true},
        {"chunk after data", Riff(fmt16 + data4 + Chunk("LIST", "info")), true},
        {"chunk before fmt", Riff(Chunk("junk", "12345678") + fmt16 + data4), true},
        {"odd chunk with pad", Riff(fmt16 + Chunk("odd ", "abc") + std::string(1, '\0') + data4), true},
        {"odd chunk without pad", Riff(fmt16 + Chunk("odd ", "abc") + data4), true},
        {"8 bit stereo", Riff(Chunk("fmt ", FmtBody(1, 2, 8000, 8)) + data4), true},
        {"defaults without fmt", Riff(data4), true},
        {"empty", "", false},
        {"truncated header", "RIFF\x04\x00\x00", false},
        {"wrong magic", "RIFX" + Riff(fmt16 + data4).substr(4), false},
        {"not WAVE", Riff(fmt16 + data4).replace(8, 4, "AVI "), false},
        {"ADPCM", Riff(Chunk("fmt ", FmtBody(2, 1, 22050, 4)) + data4), false},
        {"short fmt", Riff(fmtShort + data4), false},
        {"no data chunk", Riff(fmt16 + Chunk("LIST", "info")), false},
        {"data size beyond the file", Riff(fmt16 + hugeData + "abcd"), false},
        {"data size near 2 GB", Riff(fmt16 + wrapData + "abcd"), false},
        {"data shorter than its size", Riff(fmt16 + Chunk("data", "abcdefgh")).substr(0, 50), false},
        {"chunk size beyond the file", Riff(fmt16 + "junk\xF0\xFF\xFF\x7F" + data4), false},
        {"three channels", Riff(Chunk("fmt ", FmtBody(1, 3, 8000, 16)) + Chunk("data", "123456")), false},
        {"rate zero", Riff(Chunk("fmt ", FmtBody(1, 1, 0, 16)) + data4), false},
        {"fewer than four bytes", Riff(fmt16 + Chunk("data", "ab")), false},
    };
    Plat::Mixer mixer;
    for (const Case& c : cases) {
        Plat::MemoryByteSource source(c.bytes.data(), c.bytes.size());
        LoadedSound loaded;
        // Every accepted case carries exactly 4 data bytes, so a successful decode always reports
        // size 4.
        EXPECT_EQ(DecodeWave(source, mixer, loaded), c.loads) << c.what;
        EXPECT_EQ(loaded.buffer != nullptr, c.loads) << c.what;
        if (c.loads) {
            EXPECT_EQ(loaded.size, 4u) << c.what;
        }
    }
    // No buffers remain, including from the accepted cases whose LoadedSound was discarded.
    EXPECT_EQ(mixer.BufferCount(), 0);
}

TEST_F(SoundFilesTest, AStaleDependencyIsRefused)
{
    VornTest::WriteFile(home.Sub("src.ogg"), "x");
    SetTime(home.Sub("src.ogg"), 1500000000, 5);
    uint64_t now = 0;
    ASSERT_TRUE(GetSourceFileTime("src.ogg", now));
    // The stored stamp equals the source time in the first pass and is one tick newer in the
    // second; only an exact match is accepted.
    for (uint64_t stamp : {now, now + 1}) {
        std::string dep;
        // 7 is the length of "src.ogg".
        Put16(dep, 7);
        dep += "src.ogg";
        Put32(dep, static_cast<uint32_t>(stamp));
        Put32(dep, static_cast<uint32_t>(stamp >> 32));
        const std::string file = Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("dep ", dep) +
                                      Chunk("xor ", "\x0F") + Chunk("data", "\x0F\x0E\x0D\x0C"));
        Plat::MemoryByteSource source(file.data(), file.size());
        LoadedSound loaded;
        Plat::Mixer mixer;
        EXPECT_EQ(DecodeWave(source, mixer, loaded), stamp == now);
    }
}

// ----------------------------------------------------------------- AU

std::string Au(uint32_t offset, uint32_t size, uint32_t encoding, uint32_t rate, uint32_t channels,
               const std::string& rest)
{
    // Writes the five big-endian header fields after the magic, so the standard data offset is 4 +
    // 5 × 4 = 24.
    std::string out = ".snd";
    for (uint32_t v : {offset, size, encoding, rate, channels})
        PutBe32(out, v);
    return out + rest;
}

TEST_F(SoundFilesTest, AuFilesGoodAndMalformed)
{
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t size;   // 0: refused
    };
    // Mu-law bytes become 16-bit samples, doubling 4 bytes to 8, while linear 8-bit data stays at
    // 4. Linear 16 and float encodings are refused.
    const Case cases[] = {
        {"mu-law", Au(24, 4, 1, 8000, 1, std::string("\x00\x7F\x80\xFF", 4)), 8},
        {"linear 8", Au(24, 4, 2, 8000, 2, std::string("\x00\x7F\x80\xFF", 4)), 4},
        {"annotation before data", Au(32, 4, 1, 8000, 1, "12345678\x01\x02\x03\x04"), 8},
        {"linear 16", Au(24, 4, 3, 8000, 1, "abcd"), 0},
        {"float", Au(24, 4, 6, 8000, 1, "abcd"), 0},
        {"wrong magic", ".SND" + Au(24, 4, 1, 8000, 1, "abcd").substr(4), 0},
        {"truncated header", Au(24, 4, 1, 8000, 1, "").substr(0, 20), 0},
        {"size beyond the file", Au(24, 5, 1, 8000, 1, "abcd"), 0},
        {"unknown size", Au(24, 0xFFFFFFFFu, 1, 8000, 1, "abcd"), 0},
        {"offset beyond the file", Au(4000, 4, 1, 8000, 1, "abcd"), 0},
        {"size that wraps when doubled", Au(24, 0x80000002u, 1, 8000, 1, "abcd"), 0},
        {"three channels", Au(24, 6, 2, 8000, 3, "abcdef"), 0},
        {"no channels", Au(24, 4, 2, 8000, 0, "abcd"), 0},
        {"rate too high", Au(24, 4, 2, 200000, 1, "abcd"), 0},
    };
    Plat::Mixer mixer;
    for (const Case& c : cases) {
        Plat::MemoryByteSource source(c.bytes.data(), c.bytes.size());
        LoadedSound loaded;
        EXPECT_EQ(DecodeAu(source, mixer, loaded), c.size != 0) << c.what;
        EXPECT_EQ(loaded.size, c.size) << c.what;
    }
    EXPECT_EQ(mixer.BufferCount(), 0);
}

TEST(MuLaw, TheTable)
{
    struct Case {
        uint8_t byte;
        int16_t sample;
    };
    const Case cases[] = {
        {255, 0},        {127, 0},        {254, 8},         {126, -8},        {240, 4 * 30},   {239, 4 * 32},
        {224, 4 * 92},   {208, 4 * 216},  {192, 4 * 464},   {176, 4 * 960},   {160, 4 * 1952}, {144, 4 * 3936},
        {143, 4 * 4064}, {129, 4 * 7648},
        // The loudest step follows the formula of its segment: 40672 - 256 x 128.
        {128, 4 * 7904}, {0, -4 * 7904},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MuLawToSample(c.byte), c.sample) << int(c.byte);
    // Symmetric, and louder towards 128 without a step back anywhere.
    for (int b = 129; b < 256; ++b) {
        EXPECT_EQ(MuLawToSample(static_cast<uint8_t>(b)), -MuLawToSample(static_cast<uint8_t>(b - 128)));
        EXPECT_LT(MuLawToSample(static_cast<uint8_t>(b)), MuLawToSample(static_cast<uint8_t>(b - 1))) << b;
    }
}

// ----------------------------------------------------------------- Ogg

// The fixtures decode to the frames of the recipe they were encoded from,
// close to the samples before encoding.
TEST_F(SoundFilesTest, OggMonoAndStereoFixtures)
{
    struct Case {
        const char* name;
        uint16_t channels;
        uint32_t rate;
    };
    // Each fixture's rate and channel count must match the WAV it was encoded from.
    for (const Case& c : {Case{"mono", 1, 22050}, Case{"stereo", 2, 44100}}) {
        SCOPED_TRACE(c.name);
        CopyFixture(std::string(c.name) + ".ogg", std::string(c.name) + ".ogg");
        ASSERT_TRUE(manager.LoadSlot(0, c.name));
        Plat::WaveFormat format;
        const std::string decoded = SlotBytes(manager, 0, &format);
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(format.samplesPerSec, c.rate);
        EXPECT_EQ(format.bitsPerSample, 16);
        const std::string wav = ReadBinary(Fixture(std::string(c.name) + ".wav"));
        // The reference samples start after a 44-byte header in the fixture WAV.
        const std::string original = wav.substr(44);
        ASSERT_EQ(decoded.size(), original.size());
        EXPECT_EQ(manager.SlotSize(0), original.size());
        double error = 0, power = 0;
        for (size_t i = 0; i + 1 < decoded.size(); i += 2) {
            int16_t a, b;
            std::memcpy(&a, &decoded[i], 2);
            std::memcpy(&b, &original[i], 2);
            error += double(a - b) * (a - b);
            power += double(b) * b;
        }
        // The squared error must stay below 1% of the signal power, about 20 dB of
        // signal-to-noise.
        EXPECT_LT(error, power * 0.01);
    }
}

TEST_F(SoundFilesTest, DamagedOggIsRefused)
{
    const std::string ogg = ReadBinary(Fixture("mono.ogg"));
    Plat::Mixer mixer;
    // Cuts inside the first page, early, halfway, and just before the end must all be refused.
    for (size_t cut : {size_t(10), size_t(200), ogg.size() / 2, ogg.size() - 10}) {
        LoadedSound loaded;
        EXPECT_FALSE(DecodeOgg(std::make_unique<Plat::MemoryByteSource>(ogg.data(), cut), mixer, loaded)) << cut;
    }
    // The last page's position is the total: a false one is found out as the
    // samples come up short.
    std::string liar = ogg;
    const size_t last = liar.rfind("OggS");
    ASSERT_NE(last, std::string::npos);
    // In an Ogg page header the granule position is 8 little-endian bytes at offset 6. Setting its
    // byte 5 to 0x7F claims far more samples than the stream holds.
    liar[last + 6 + 5] = '\x7F';   // a huge granule position
    LoadedSound loaded;
    EXPECT_FALSE(DecodeOgg(std::make_unique<Plat::MemoryByteSource>(liar.data(), liar.size()), mixer, loaded));
    EXPECT_EQ(mixer.BufferCount(), 0);
}

// ----------------------------------------------------------------- MP3

class Mp3LoaderTest : public SoundFixture {
protected:
    // Restores the default library name after ErrorTexts points it elsewhere, so later tests load
    // the real decoder.
    ~Mp3LoaderTest() override { SetFmodLibraryName(Plat::Mp3Decoder::kLibraryName); }
};

TEST_F(Mp3LoaderTest, UseCountSharesOneInstance)
{
    // Each manager with MP3 on takes one use of a single shared instance. A manager with sound off
    // takes none, and the last release clears the instance.
    ASSERT_EQ(FmodUseCount(), 0);
    {
        DSoundManager a(1, true);
        FMOD_INSTANCE* shared = GetFmod();
        ASSERT_NE(shared, nullptr);
        DSoundManager b(1, true);
        EXPECT_EQ(GetFmod(), shared);
        EXPECT_EQ(FmodUseCount(), 2);
        DSoundManager off(0, true);   // sound off: no library
        EXPECT_EQ(FmodUseCount(), 2);
    }
    EXPECT_EQ(FmodUseCount(), 0);
    EXPECT_EQ(GetFmod(), nullptr);
    // Releasing with a count of zero leaves the count at zero.
    ReleaseFmod();   // nothing to release
    EXPECT_EQ(FmodUseCount(), 0);
}

TEST_F(Mp3LoaderTest, ErrorTexts)
{
    struct Case {
        const char* library;
        std::string box;
    };
    const Case cases[] = {
        {"libvorn-missing.so", "Error: Can't find libvorn-missing.so."},
        {"libogg.so.0", "Error: mpg123_init function not found in libogg.so.0"},
    };
    for (const Case& c : cases) {
        services.boxes.clear();
        SetFmodLibraryName(c.library);
        try {
            // A failed acquire ends the program, surfaced here as ProgramEnded with code 1, and
            // leaves no instance or use behind.
            AcquireFmod();
            ADD_FAILURE() << "the program went on";
        } catch (const ProgramEnded& e) {
            EXPECT_EQ(e.code, 1);
        }
        EXPECT_EQ(services.boxes, std::vector<std::string>{c.box});
        EXPECT_EQ(FmodUseCount(), 0);
        EXPECT_EQ(GetFmod(), nullptr);
    }
}

TEST_F(Mp3LoaderTest, Mp3IsTriedOnlyWhenAskedForAndIsCached)
{
    // Ten copies of one 417-byte frame that is zero after its four header bytes.
    std::string frame(417, '\0');
    frame.replace(0, 4, "\xFF\xFB\x90\xC0");
    std::string mp3;
    for (int i = 0; i < 10; ++i)
        mp3 += frame;
    VornTest::WriteFile(home.Sub("quiet.mp3"), mp3);
    DSoundManager without(1, false);
    // With MP3 off, the .mp3 file is not tried and the load fails.
    EXPECT_FALSE(without.LoadSlot(0, "quiet"));
    DSoundManager withMp3(1, true);
    ASSERT_TRUE(withMp3.LoadSlot(0, "quiet"));
    Plat::WaveFormat format;
    EXPECT_FALSE(SlotBytes(withMp3, 0, &format).empty());
    EXPECT_EQ(format.samplesPerSec, 44100u);
    // A decoded MP3 is cached like an Ogg.
    EXPECT_TRUE(Plat::FileExists(home.Sub("appdata/cached/quiet.wav")));
}

}  // namespace
