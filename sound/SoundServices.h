#pragma once
// What the sound layer needs from the program: the time that voices and
// tracks follow, and the way a fatal error is shown and ends the program.
//
// The application installs itself with SetSoundServices; until then (tools,
// tests) a built-in default serves: the platform clock, errors written to
// stderr, and std::exit.
#include <cstdint>
#include <string>

namespace Vorn {

class SoundServices {
public:
    virtual ~SoundServices();
    // Milliseconds on the clock whose pace game logic follows (the
    // application's update count); never the audio device's.
    virtual uint32_t SoundTimeMs();
    virtual void ShowErrorBox(const std::string& text, const std::string& caption);
    // Ends the program with the exit status; does not return.
    virtual void EndProgram(int code);
};

// The installed services, or the default; never null.
SoundServices* GetSoundServices();
// Installs services; null restores the default.
void SetSoundServices(SoundServices* services);

// A fatal sound error: the box (when text is not empty), then the program
// ends with status 1.
[[noreturn]] void FatalSoundError(const std::string& text, const std::string& caption);

}  // namespace Vorn
