/*
 * Holds the one process-wide decoder library instance behind an atomic pointer and an atomic use
 * count. AcquireFmod counts first and builds the instance only when none exists. ReleaseFmod
 * deletes it when the count falls to zero. The library name is kept apart under its own lock, so
 * tests can change it before the next acquire.
 */
#include "sound/FMOD_INSTANCE.h"

#include "sound/SoundServices.h"

#include "util/StringUtils.h"

#include <atomic>
#include <mutex>

namespace Vorn {

namespace {

std::atomic<FMOD_INSTANCE*> gInstance{nullptr};
std::atomic<int> gUseCount{0};
std::mutex gNameLock;
std::string gLibraryName = Plat::Mp3Decoder::kLibraryName;

std::string LibraryName()
{
    std::lock_guard<std::mutex> hold(gNameLock);
    return gLibraryName;
}

}  // namespace

FMOD_INSTANCE::FMOD_INSTANCE(std::string_view libraryName) : mDecoder(libraryName)
{
    if (mDecoder.GetStatus() == Plat::Mp3Decoder::Status::MissingFunction)
        FatalSoundError(
            FormatString("%s function not found in %s", mDecoder.MissingFunction().c_str(), mDecoder.LibraryName().c_str()),
            "Error");
}

FMOD_INSTANCE::~FMOD_INSTANCE() = default;

void AcquireFmod()
{
    ++gUseCount;
    if (gInstance.load())
        return;
    FMOD_INSTANCE* instance = nullptr;
    try {
        instance = new FMOD_INSTANCE(LibraryName());
    } catch (...) {
        // Only a test's services return from a fatal error.
        --gUseCount;
        throw;
    }
    // A library that opened but is not fully loaded is deleted and uncounted before the fatal
    // error, so nothing half-made is shared.
    if (!instance->IsLoaded()) {
        const std::string name = instance->Decoder().LibraryName();
        delete instance;
        --gUseCount;
        FatalSoundError("Can't find " + name + ".", "Error");
    }
    gInstance.store(instance);
}

void ReleaseFmod()
{
    // Without an instance the count is left untouched. When it reaches zero it is forced back to 0
    // in case it went below.
    if (!gInstance.load())
        return;
    if (--gUseCount <= 0) {
        delete gInstance.exchange(nullptr);
        gUseCount = 0;
    }
}

FMOD_INSTANCE* GetFmod()
{
    return gInstance.load();
}

int FmodUseCount()
{
    return gUseCount.load();
}

void SetFmodLibraryName(std::string_view name)
{
    std::lock_guard<std::mutex> hold(gNameLock);
    gLibraryName = std::string(name);
}

}  // namespace Vorn
