/*
 * Decodes WAV, AU, Ogg and MP3 files into mixer buffers, stores them in the manager's slots, and
 * writes the cache files that DecodeWave reads back. Each reader opens the file through the pak
 * layer and decodes with the manager's device into a LoadedSound. Only a fully filled buffer
 * reaches StoreSlot. Sizes are checked against the file's length before any buffer is made. A
 * cache file is a WAV with extra chunks naming its source and that source's time, with samples
 * scrambled by one key byte.
 */
#include "sound/SoundFiles.h"

#include "sound/DSoundManager.h"
#include "sound/FMOD_INSTANCE.h"
#include "sound/PakByteSource.h"

#include "util/StringUtils.h"
#include "platform/FileTime.h"
#include "platform/Files.h"
#include "platform/OggDecoder.h"
#include "resources/PakInterface.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Vorn {

namespace {

using Plat::ByteSource;
using Plat::WaveFormat;

bool ReadExact(ByteSource& s, void* p, size_t n)
{
    return s.Read(p, n) == n;
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t* p)
{
    // Little-endian. The top byte is widened first, so shifting it by 24 stays unsigned.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t Be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

void PutLe16(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
}

void PutLe32(std::string& out, uint32_t v)
{
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

// The source's size in bytes; the position is kept. -1 when unknown.
int64_t SourceSize(ByteSource& s)
{
    // A negative Tell means the size cannot be known. Otherwise the caller's position is restored
    // afterwards.
    const int64_t pos = s.Tell();
    if (pos < 0 || !s.Seek(0, SEEK_END))
        return -1;
    const int64_t size = s.Tell();
    s.Seek(pos, SEEK_SET);
    return size;
}

constexpr uint64_t kMaxOggFramesPerByte = 4096;

bool IsChunkId(const uint8_t* id)
{
    // Used only to guess whether an odd-sized chunk is padded: four printable ASCII bytes look
    // like the next chunk's id.
    return std::all_of(id, id + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

// Creates the buffer, locks it whole and lets fill write size bytes into it.
// A fill that returns true has written every byte (a buffer whose fill
// fails is dropped unheard), so the buffer is not cleared first.
template <class Fill>
bool FillNewBuffer(Plat::Mixer& mixer, const WaveFormat& format, uint64_t size, LoadedSound& out, Fill fill)
{
    // Checked before narrowing to 32 bits, so an oversized decode fails rather than being
    // truncated.
    if (size > Plat::DSBSIZE_MAX)
        return false;
    std::unique_ptr<Plat::MixerBuffer> buffer;
    if (mixer.CreateBuffer(format, static_cast<uint32_t>(size), buffer, Plat::Mixer::BufferStart::Unwritten) !=
        Plat::DS_OK)
        return false;
    void* data = nullptr;
    if (buffer->Lock(0, static_cast<uint32_t>(size), &data) != Plat::DS_OK)
        return false;
    const bool filled = fill(static_cast<uint8_t*>(data));
    // The buffer is unlocked even when filling failed, and out is touched only on success.
    if (buffer->Unlock(data) != Plat::DS_OK || !filled)
        return false;
    out.buffer = std::move(buffer);
    out.size = static_cast<uint32_t>(size);
    return true;
}

bool StoreLoaded(DSoundManager* manager, SoundId id, LoadedSound& loaded)
{
    return manager->StoreSlot(id, std::move(loaded.buffer), loaded.size);
}

// Opens the file through the pak layer and decodes it into the slot with
// decode(source, mixer, loaded).
template <class Decode>
bool ReadIntoSlot(DSoundManager* manager, SoundId id, const std::string& path, Decode decode)
{
    Plat::Mixer* mixer = manager->Device();
    std::unique_ptr<ByteSource> source = OpenPakSource(path);
    LoadedSound loaded;
    // This short-circuits: without a device or an open file nothing is decoded, and the slot is
    // stored only after a full decode.
    return mixer && source && decode(std::move(source), *mixer, loaded) && StoreLoaded(manager, id, loaded);
}

}  // namespace

// ---------------------------------------------------------------------- WAV

bool DecodeWave(ByteSource& src, Plat::Mixer& mixer, LoadedSound& out)
{
    uint8_t head[12];
    if (!ReadExact(src, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    const int64_t fileSize = SourceSize(src);
    if (fileSize < 0)
        return false;
    // Used when no fmt chunk comes before data: mono, 22050 Hz, 16-bit.
    WaveFormat format = WaveFormat::Pcm(1, 22050, 16);
    uint8_t key = 0;
    for (;;) {
        uint8_t chunk[8];
        if (!ReadExact(src, chunk, sizeof chunk))
            return false;
        const uint32_t size = Le32(chunk + 4);
        // The position just after the chunk header, from which the chunk's end is found.
        const int64_t pos = src.Tell();
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t f[16];
            // Only PCM is accepted. Any fmt bytes after the first 16 are skipped by the seek
            // below.
            if (size < sizeof f || !ReadExact(src, f, sizeof f) || Le16(f) != Plat::WAVE_FORMAT_PCM)
                return false;
            // Block align and byte rate follow from the rest; the buffer
            // refuses what it cannot play.
            format = WaveFormat::Pcm(Le16(f + 2), Le32(f + 4), Le16(f + 14));
        } else if (std::memcmp(chunk, "dep ", 4) == 0) {
            uint8_t len[2];
            if (!ReadExact(src, len, 2))
                return false;
            // A cache's dep chunk holds a 16-bit name length, the source path, and the source's
            // time as two 32-bit halves.
            std::string name(std::min<uint16_t>(Le16(len), 255), '\0');
            uint8_t stamp[8];
            if (!ReadExact(src, name.data(), name.size()) || !ReadExact(src, stamp, 8))
                return false;
            uint64_t now = 0;
            GetSourceFileTime(name, now);
            // A time that no longer matches means the source changed, so the cache is refused and
            // LoadSlotFile decodes the source again.
            if (now != (Le32(stamp) | static_cast<uint64_t>(Le32(stamp + 4)) << 32))
                return false;
        } else if (std::memcmp(chunk, "xor ", 4) == 0) {
            if (!ReadExact(src, &key, 1))
                return false;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The data must fit in the rest of the file. With 1000 bytes in all and data starting
            // at 44, a size of 2000 is refused before any buffer is made.
            if (size > fileSize - pos)
                return false;
            // The data chunk ends the walk, so chunks after it are never read.
            return FillNewBuffer(mixer, format, size, out, [&](uint8_t* data) {
                if (!ReadExact(src, data, size))
                    return false;
                if (key != 0)
                    for (uint32_t i = 0; i < size; ++i)
                        data[i] ^= key;
                return true;
            });
        }
        // An odd-sized chunk may or may not be followed by its pad byte.
        int64_t next = pos + size;
        // If the four bytes at the unpadded end look like a chunk id, no pad is skipped. The
        // cache's one-byte xor chunk is followed straight by data, so it reads without a pad.
        if (size & 1) {
            uint8_t id[4];
            if (!src.Seek(next, SEEK_SET) || !ReadExact(src, id, 4) || !IsChunkId(id))
                ++next;
        }
        // A chunk reaching past the file's end fails the load.
        if (next > fileSize || !src.Seek(next, SEEK_SET))
            return false;
    }
}

bool ReadWave(DSoundManager* manager, SoundId id, const std::string& path)
{
    return ReadIntoSlot(manager, id, path, [](std::unique_ptr<ByteSource> source, Plat::Mixer& mixer,
                                              LoadedSound& loaded) { return DecodeWave(*source, mixer, loaded); });
}

// ----------------------------------------------------------------------- AU

int16_t MuLawToSample(uint8_t b)
{
    // Bytes 128..255 give positive samples and 0..127 negative ones. Both halves map to the same
    // magnitudes, so only c = b | 0x80 is used below.
    const int sign = b >= 128 ? 1 : -1;
    const int c = b | 0x80;
    int m;
    // Magnitude falls as c rises: c = 255 gives 0, c = 240 gives 30 x 4 = 120, and c = 128 gives
    // 7904 x 4 = 31616, so b = 0 gives -31616.
    if (c >= 240)
        m = 510 - 2 * c;
    else if (c >= 224)
        m = 988 - 4 * c;
    else if (c >= 208)
        m = 1880 - 8 * c;
    else if (c >= 192)
        m = 3536 - 16 * c;
    else if (c >= 176)
        m = 6592 - 32 * c;
    else if (c >= 160)
        m = 12192 - 64 * c;
    else if (c >= 144)
        m = 22368 - 128 * c;
    else
        m = 40672 - 256 * c;   // 128 too: the loudest step of the segment
    return static_cast<int16_t>(sign * m * 4);
}

bool DecodeAu(ByteSource& src, Plat::Mixer& mixer, LoadedSound& out)
{
    uint8_t h[24];
    if (!ReadExact(src, h, sizeof h) || std::memcmp(h, ".snd", 4) != 0)
        return false;
    const uint32_t offset = Be32(h + 4);
    const uint32_t dataSize = Be32(h + 8);
    const uint32_t encoding = Be32(h + 12);
    const uint32_t rate = Be32(h + 16);
    const uint32_t channels = Be32(h + 20);
    const int64_t fileSize = SourceSize(src);
    // Offset and data size are checked against the file's length. The subtraction cannot underflow
    // because offset is checked first.
    if (fileSize < 0 || offset > fileSize || dataSize > fileSize - offset || channels > 2)
        return false;
    int bits;
    // Encoding 1 is expanded by MuLawToSample into 16-bit samples; encoding 2 stays 8-bit.
    if (encoding == 1)
        bits = 16;
    else if (encoding == 2)
        bits = 8;
    else
        return false;
    if (!src.Seek(offset, SEEK_SET))
        return false;
    // Output bytes: with 1000 data bytes, encoding 1 needs 2000 and encoding 2 needs 1000.
    const uint64_t size = static_cast<uint64_t>(bits) * dataSize / 8;
    const WaveFormat format = WaveFormat::Pcm(static_cast<uint16_t>(channels), rate, static_cast<uint16_t>(bits));
    return FillNewBuffer(mixer, format, size, out, [&](uint8_t* data) {
        std::vector<uint8_t> raw(dataSize);
        if (!ReadExact(src, raw.data(), dataSize))
            return false;
        if (encoding == 2) {
            // AU's 8-bit samples are signed, a buffer's are offset by 128.
            for (uint32_t i = 0; i < dataSize; ++i)
                data[i] = static_cast<uint8_t>(raw[i] ^ 0x80);
        } else {
            for (uint32_t i = 0; i < dataSize; ++i) {
                const int16_t s = MuLawToSample(raw[i]);
                std::memcpy(data + 2 * static_cast<size_t>(i), &s, 2);
            }
        }
        return true;
    });
}

bool ReadAu(DSoundManager* manager, SoundId id, const std::string& path)
{
    return ReadIntoSlot(manager, id, path, [](std::unique_ptr<ByteSource> source, Plat::Mixer& mixer,
                                              LoadedSound& loaded) { return DecodeAu(*source, mixer, loaded); });
}

// ---------------------------------------------------------------------- Ogg

bool DecodeOgg(std::unique_ptr<ByteSource> source, Plat::Mixer& mixer, LoadedSound& out)
{
    if (!source)
        return false;
    // Measured before the decoder takes ownership of the source.
    const int64_t fileSize = SourceSize(*source);
    Plat::OggDecoder decoder;
    if (fileSize < 0 || !decoder.Open(std::move(source)))
        return false;
    const int channels = decoder.Channels();
    const int64_t total = decoder.TotalFrames();
    // DSBSIZE_MAX / 4 frames is the most that fits at 2 channels of 2 bytes each.
    if (channels > 2 || total <= 0 || total > static_cast<int64_t>(Plat::DSBSIZE_MAX / 4))
        return false;
    const auto size = static_cast<uint64_t>(total) * channels * 2;
    // The total comes from the last page's header. Every byte of the file
    // yields at most one packet of at most 4096 frames (half the longest
    // block); a total beyond that is a lie, refused before allocating.
    if (size > static_cast<uint64_t>(fileSize) * kMaxOggFramesPerByte * channels * 2)
        return false;
    const WaveFormat format =
        WaveFormat::Pcm(static_cast<uint16_t>(channels), static_cast<uint32_t>(decoder.Rate()), 16);
    return FillNewBuffer(mixer, format, size, out, [&](uint8_t* data) {
        uint64_t filled = 0;
        // The decoder may return less than asked, so reading repeats, with each request capped at
        // INT_MAX for its int parameter. A stop before size bytes fails the whole buffer.
        while (filled < size) {
            const long got = decoder.Read(reinterpret_cast<char*>(data) + filled,
                                          static_cast<int>(std::min<uint64_t>(size - filled, INT_MAX)));
            if (got <= 0)
                break;
            filled += static_cast<uint64_t>(got);
        }
        return filled == size;
    });
}

bool ReadOgg(SoundId id, const std::string& path, DSoundManager* manager)
{
    return ReadIntoSlot(manager, id, path, DecodeOgg);
}

// ---------------------------------------------------------------------- MP3

bool ReadMp3(SoundId id, const std::string& path, DSoundManager* manager)
{
    Plat::Mixer* mixer = manager->Device();
    FMOD_INSTANCE* library = GetFmod();
    if (!manager->UsesMp3() || !mixer || !library)
        return false;
    Plat::Mp3Sample sample;
    // The decoder is given the mixer's buffer-size limit.
    if (!library->Decoder().DecodeFile(path, sample, Plat::DSBSIZE_MAX))
        return false;
    const size_t size = sample.samples.size() * 2;
    const WaveFormat format =
        WaveFormat::Pcm(static_cast<uint16_t>(sample.channels), static_cast<uint32_t>(sample.rate), 16);
    LoadedSound loaded;
    return FillNewBuffer(*mixer, format, size, loaded,
                         [&](uint8_t* data) {
                             std::memcpy(data, sample.samples.data(), size);
                             return true;
                         }) &&
           StoreLoaded(manager, id, loaded);
}

// -------------------------------------------------------------------- cache

bool GetSourceFileTime(const std::string& path, uint64_t& fileTime)
{
    fileTime = 0;
    // A path found in the shared pak uses that entry's time; otherwise the file on disk is asked.
    if (PakInterface* pak = FindSharedPak()) {
        const auto& entries = pak->Entries();
        const auto it = entries.find(NormalizePakPath(path));
        if (it != entries.end()) {
            fileTime = it->second.time;
            return true;
        }
    }
    return Plat::GetFileWriteTime(path, fileTime);
}

bool IsCacheableSoundName(const std::string& name)
{
    // Names that are too short, rooted, or carrying a drive letter ("C:...") are not cached,
    // because the cache path is made by appending the name to the app-data folder.
    if (name.size() <= 2 || name[0] == '\\' || name[0] == '/' || name[1] == ':')
        return false;
    size_t start = 0;
    // Each component between slashes is checked: "sfx/../x" is refused for its ".." part, while
    // "sfx/hit" passes. The last component ends at the string's end, which moves start past it and
    // stops the loop.
    while (start <= name.size()) {
        const size_t end = std::min(name.find_first_of("\\/", start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool WriteSoundCache(DSoundManager* manager, const std::string& cachePath, SoundId id, const std::string& sourcePath)
{
    if (cachePath.empty() || !IsValidSoundId(id))
        return false;
    // The file work happens outside the slots' lock: a loading group must
    // not keep the main thread's voices waiting for a disk.
    uint64_t stamp = 0;
    GetSourceFileTime(sourcePath, stamp);
    // Capped at 0xFFFF bytes so its length fits the 16-bit field that DecodeWave reads.
    const std::string name = sourcePath.substr(0, 0xFFFF);
    std::string file;
    {
        std::lock_guard<std::mutex> hold(manager->mSlotMutex);
        Plat::MixerBuffer* buffer = manager->mSlotBuffers[id].get();
        const uint32_t size = manager->mSlotSizes[id];
        WaveFormat format;
        void* data = nullptr;
        // The whole sound is locked for reading. An empty slot or a failed lock writes nothing.
        if (!buffer || buffer->GetFormat(format) != Plat::DS_OK || buffer->Lock(0, size, &data) != Plat::DS_OK)
            return false;
        // 71 fixed header bytes: 36 through the fmt chunk, 18 around the name, 9 for the xor chunk
        // and 8 for the data header.
        file.reserve(71 + name.size() + size);
        file += "RIFF";
        PutLe32(file, size + 36);
        file += "WAVEfmt ";
        PutLe32(file, 16);
        PutLe16(file, Plat::WAVE_FORMAT_PCM);
        PutLe16(file, format.channels);
        PutLe32(file, format.samplesPerSec);
        PutLe32(file, format.samplesPerSec * format.blockAlign);
        PutLe16(file, format.blockAlign);
        PutLe16(file, format.bitsPerSample);
        file += "dep ";
        // The chunk size is 2 + name + 8: the length field, the name and the two stamp halves.
        PutLe32(file, static_cast<uint32_t>(name.size() + 10));
        PutLe16(file, static_cast<uint32_t>(name.size()));
        file += name;
        PutLe32(file, static_cast<uint32_t>(stamp));
        PutLe32(file, static_cast<uint32_t>(stamp >> 32));
        file += "xor ";
        // A one-byte chunk with no pad byte; DecodeWave's pad guess finds "data" right after it.
        PutLe32(file, 1);
        file.push_back(static_cast<char>(SoundCacheKeyByte));
        file += "data";
        PutLe32(file, size);
        // Scrambled into the file's own bytes: playing voices share the samples.
        const auto* samples = static_cast<const uint8_t*>(data);
        for (uint32_t i = 0; i < size; ++i)
            file.push_back(static_cast<char>(samples[i] ^ SoundCacheKeyByte));
        if (buffer->Unlock(data) != Plat::DS_OK)
            return false;
    }
    // Succeeds when the atomic write returns an empty string. The file is built whole in memory
    // first, so the write happens outside the lock.
    return Plat::WriteFileAtomically(Plat::ResolvePath(cachePath), file).empty();
}

}  // namespace Vorn
