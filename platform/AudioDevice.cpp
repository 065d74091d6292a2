/*
 * Keeps one shared mixer for the process, held weakly under a lock, so repeated opens return the
 * live one. A new mixer gets the default output or, when that cannot be made or attached, the null
 * output.
 */
#include "platform/AudioDevice.h"

#include "platform/AudioOutput.h"
#include "platform/NullAudioOutput.h"

#include <cstdio>
#include <mutex>

namespace Vorn::Plat {

namespace {

std::mutex gDeviceLock;
std::weak_ptr<Mixer> gDevice;

}  // namespace

std::shared_ptr<Mixer> OpenAudioDevice(MixerClock* clock)
{
    std::lock_guard<std::mutex> hold(gDeviceLock);
    if (std::shared_ptr<Mixer> live = gDevice.lock())
        return live;
    auto mixer = std::make_shared<Mixer>(clock);
    const std::string name = DefaultAudioOutputName();
    std::string error;
    std::unique_ptr<AudioOutput> output = CreateAudioOutput(name);
    if (!output)
        error = "unknown output";
    // Either failure falls back to the null output, so a mixer is always returned.
    if (!output || !mixer->AttachOutput(std::move(output), &error)) {
        std::fprintf(stderr, "Sound output \"%s\" could not be opened (%s); mixing to no output.\n", name.c_str(),
                     error.c_str());
        mixer->AttachOutput(std::make_unique<NullAudioOutput>());
    }
    gDevice = mixer;
    return mixer;
}

}  // namespace Vorn::Plat
