#pragma once
// Where the mixer's frames go. An output is chosen by name from a small
// table ("sdl", "null", "capture"); each one has no-op defaults, so a new
// output writes only what it does differently.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vorn::Plat {

class Mixer;

class AudioOutput {
public:
    virtual ~AudioOutput();
    virtual const char* Name() const = 0;
    // Starts taking frames from the mixer; false with the reason when the
    // device cannot be opened.
    virtual bool Open(Mixer& mixer, std::string* error);
    // Stops taking frames; after it returns the mixer is not called any more.
    virtual void Close();
};

struct AudioOutputEntry {
    const char* name;
    std::unique_ptr<AudioOutput> (*create)();
};

// The outputs there are, in the order a default choice tries them.
const std::vector<AudioOutputEntry>& AudioOutputTable();
// Null for an unknown name.
std::unique_ptr<AudioOutput> CreateAudioOutput(std::string_view name);

// The output the program's sound device opens: "null" unless changed, so
// that tools and tests never open a sound card; the program's entry asks for
// "sdl".
std::string DefaultAudioOutputName();
void SetDefaultAudioOutputName(std::string_view name);

}  // namespace Vorn::Plat
