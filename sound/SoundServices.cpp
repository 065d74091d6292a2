/*
 * Implements the default sound services (platform clock, stderr, std::exit) and the process-wide
 * hook that SetSoundServices swaps. GetSoundServices falls back to a function-local default
 * whenever nothing is installed, and FatalSoundError reports through whichever services are
 * current.
 */
#include "sound/SoundServices.h"

#include "platform/Clock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace Vorn {

SoundServices::~SoundServices() = default;

uint32_t SoundServices::SoundTimeMs()
{
    return Plat::GetClock().TickCount();
}

void SoundServices::ShowErrorBox(const std::string& text, const std::string& caption)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

void SoundServices::EndProgram(int code)
{
    std::fflush(nullptr);
    std::exit(code);
}

namespace {

// Atomic, so installing and reading from different threads sees a whole pointer; null selects the
// default.
std::atomic<SoundServices*> gServices{nullptr};

SoundServices& DefaultServices()
{
    // Built on first use, which is why GetSoundServices never returns null.
    static SoundServices services;
    return services;
}

}  // namespace

SoundServices* GetSoundServices()
{
    SoundServices* s = gServices.load();
    return s ? s : &DefaultServices();
}

void SetSoundServices(SoundServices* services)
{
    gServices.store(services);
}

void FatalSoundError(const std::string& text, const std::string& caption)
{
    SoundServices* services = GetSoundServices();
    // An empty text skips only the box; the program still ends.
    if (!text.empty())
        services->ShowErrorBox(text, caption);
    services->EndProgram(1);
    // Services that return from EndProgram (tests) leave through here.
    throw std::runtime_error("sound error: " + text);
}

}  // namespace Vorn
