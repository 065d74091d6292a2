#pragma once
// The MP3 decoder library, loaded at run time only when the sound manager
// decodes MP3 (the program's setting, off in this game). One instance is
// shared by the process and counted by its users.
#include "platform/Mp3Decoder.h"

#include <string>
#include <string_view>

namespace Vorn {

class FMOD_INSTANCE {
public:
    // Opens the library and looks its entry points up in order; one that is
    // missing is fatal ("<name> function not found in <library>").
    explicit FMOD_INSTANCE(std::string_view libraryName);
    virtual ~FMOD_INSTANCE();
    FMOD_INSTANCE(const FMOD_INSTANCE&) = delete;
    FMOD_INSTANCE& operator=(const FMOD_INSTANCE&) = delete;

    bool IsLoaded() const { return mDecoder.GetStatus() == Plat::Mp3Decoder::Status::Loaded; }
    Plat::Mp3Decoder& Decoder() { return mDecoder; }

private:
    Plat::Mp3Decoder mDecoder;
};

// Count + 1; the first user makes the instance. A library that cannot be
// opened is fatal ("Can't find <library>.").
void AcquireFmod();
// Count - 1; the last user's release deletes the instance.
void ReleaseFmod();
// The shared instance, or null.
FMOD_INSTANCE* GetFmod();
int FmodUseCount();
// The library the next instance opens (tests point it elsewhere).
void SetFmodLibraryName(std::string_view name);

}  // namespace Vorn
