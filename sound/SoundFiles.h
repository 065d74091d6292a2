#pragma once
// Reading sound files into mixer buffers, and the decoded-sound cache.
//
// DSoundManager::LoadSlot tries, for a name N given without extension:
//   1. the cache file AppDataFolder() + "cached\" + N + ".wav" (relative N
//      only, and never a name with a ".." part), WAV reader;
//   2. N + ".wav", WAV reader;
//   3. N + ".mp3" when the manager decodes MP3, then the cache is written;
//   4. N + ".ogg", Ogg Vorbis reader, then the cache is written;
//   5. N + ".au", Sun audio reader, then the cache is written.
// Files are read through the pak layer (archives first, then disk); the
// cache is written on disk.
//
// Cache file layout (little-endian), a WAV file with two chunks of our own:
//   "RIFF", data size + 36, "WAVE", "fmt " 16 {1, channels, rate,
//   rate x block align, block align, bits}, "dep " L + 10 {uint16 L, the
//   source name as tried (N plus extension), its 64-bit file time}, "xor " 1
//   {key byte}, "data" size {each sample byte XORed with the key}.
// A cache whose source's time differs from the stored one is stale.
//
// Every size read from a header is checked against the bytes the file holds
// before anything is allocated.
#include "sound/SoundManager.h"

#include "platform/ByteSource.h"
#include "platform/Mixer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Vorn {

class DSoundManager;

// The byte every cache file is written with.
constexpr uint8_t SoundCacheKeyByte = 0xA7;

// A decoded sound: its buffer and its byte size.
struct LoadedSound {
    std::unique_ptr<Plat::MixerBuffer> buffer;
    uint32_t size = 0;
};

// The decoders proper, on any byte source (the fuzz targets call them).
bool DecodeWave(Plat::ByteSource& source, Plat::Mixer& mixer, LoadedSound& out);
bool DecodeAu(Plat::ByteSource& source, Plat::Mixer& mixer, LoadedSound& out);
bool DecodeOgg(std::unique_ptr<Plat::ByteSource> source, Plat::Mixer& mixer, LoadedSound& out);

// Each reads the file into the manager's slot; false leaves the slot empty.
bool ReadWave(DSoundManager* manager, SoundId id, const std::string& path);
bool ReadMp3(SoundId id, const std::string& path, DSoundManager* manager);
bool ReadOgg(SoundId id, const std::string& path, DSoundManager* manager);
bool ReadAu(DSoundManager* manager, SoundId id, const std::string& path);

// Writes the cache file of a loaded slot (whole, or not at all).
bool WriteSoundCache(DSoundManager* manager, const std::string& cachePath, SoundId id, const std::string& sourcePath);

// The time of the file the pak layer would read under this name: the archive
// entry's when an archive holds it, else the disk file's (sub-second kept).
// False (time 0) when neither exists.
bool GetSourceFileTime(const std::string& path, uint64_t& fileTime);

// One 8-bit mu-law byte as a 16-bit sample.
int16_t MuLawToSample(uint8_t b);

// Whether a name may have a cache file: relative (longer than two
// characters, not from a root, no drive) and without a ".." part.
bool IsCacheableSoundName(const std::string& name);

}  // namespace Vorn
