// The WAV, AU and Ogg Vorbis readers on the same bytes, decoding into a
// mixer without an output. A sound that loads must be whole: its buffer
// holds the size the reader reported, and every byte of it can be read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/ByteSource.h"
#include "platform/Mixer.h"
#include "sound/SoundFiles.h"

using namespace Vorn;

// Tremor itself loses a few bytes when some damaged headers make its open
// fail (inside ov_open_callbacks, after which nothing is left to free);
// leaks of our own are still reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbisidec.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Plat::Mixer mixer;
    for (int reader = 0; reader < 3; ++reader) {
        auto source = std::make_unique<Plat::MemoryByteSource>(data, size);
        LoadedSound loaded;
        bool ok = false;
        if (reader == 0)
            ok = DecodeWave(*source, mixer, loaded);
        else if (reader == 1)
            ok = DecodeAu(*source, mixer, loaded);
        else
            ok = DecodeOgg(std::move(source), mixer, loaded);
        if (!ok)
            continue;
        if (!loaded.buffer || loaded.buffer->Size() != loaded.size)
            std::abort();
        void* bytes = nullptr;
        if (loaded.buffer->Lock(0, loaded.size, &bytes) != Plat::DS_OK)
            std::abort();
        const auto* p = static_cast<const uint8_t*>(bytes);
        volatile uint32_t sum = 0;
        sum = sum + p[0] + p[loaded.size - 1];
        loaded.buffer->Unlock(bytes);
    }
    return 0;
}
