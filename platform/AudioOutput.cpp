/*
 * Provides the base output's default Open and Close, and a fixed name table that creates outputs
 * by name. It also holds a lock-guarded default name and implements the capture output, which
 * renders frames from its mixer only when pulled.
 */
#include "platform/AudioOutput.h"

#include "platform/CaptureAudioOutput.h"
#include "platform/Mixer.h"
#include "platform/NullAudioOutput.h"
#include "platform/SdlAudioOutput.h"

#include <mutex>

namespace Vorn::Plat {

AudioOutput::~AudioOutput() = default;

// The base Open succeeds without touching the mixer.
bool AudioOutput::Open(Mixer&, std::string*)
{
    return true;
}

void AudioOutput::Close() {}

namespace {

template <class T>
std::unique_ptr<AudioOutput> Make()
{
    return std::make_unique<T>();
}

std::mutex gNameLock;

std::string& DefaultName()
{
    // A function-local static, read and written only under gNameLock.
    static std::string name = "null";
    return name;
}

}  // namespace

const std::vector<AudioOutputEntry>& AudioOutputTable()
{
    static const std::vector<AudioOutputEntry> table = {
        {"sdl", Make<SdlAudioOutput>},
        {"null", Make<NullAudioOutput>},
        {"capture", Make<CaptureAudioOutput>},
    };
    return table;
}

std::unique_ptr<AudioOutput> CreateAudioOutput(std::string_view name)
{
    // The first entry whose name matches wins; comparison is exact.
    for (const AudioOutputEntry& entry : AudioOutputTable())
        if (name == entry.name)
            return entry.create();
    return nullptr;
}

std::string DefaultAudioOutputName()
{
    std::lock_guard<std::mutex> hold(gNameLock);
    return DefaultName();
}

void SetDefaultAudioOutputName(std::string_view name)
{
    std::lock_guard<std::mutex> hold(gNameLock);
    DefaultName() = std::string(name);
}

// ------------------------------------------------------------------ capture

bool CaptureAudioOutput::Open(Mixer& mixer, std::string*)
{
    mMixer = &mixer;
    return true;
}

void CaptureAudioOutput::Close()
{
    mMixer = nullptr;
}

// Asks the attached mixer for frames x Mixer::kChannels samples on demand. Before Open or after
// Close, it returns an empty vector.
std::vector<int16_t> CaptureAudioOutput::Pull(uint32_t frames)
{
    std::vector<int16_t> out;
    if (!mMixer)
        return out;
    out.resize(static_cast<size_t>(frames) * Mixer::kChannels);
    mMixer->Render(out.data(), frames);
    return out;
}

}  // namespace Vorn::Plat
