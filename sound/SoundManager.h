#pragma once
// The interface through which the whole program loads and plays sound
// effects: 256 numbered slots (SoundId 0..255) of loaded sounds and up to 32
// voices playing them. DSoundManager implements it over the platform mixer.
#include "platform/WinTypes.h"

#include <string>

namespace Vorn {

class SoundInstance;

// The slot of a loaded sound; -1 means none.
using SoundId = int;
constexpr int kSoundSlotCount = 256;
constexpr int kVoiceCount = 32;

// Every operation that takes an id refuses ids outside 0..255 (-1 included).
inline bool IsValidSoundId(SoundId id)
{
    return id >= 0 && id < kSoundSlotCount;
}

class SoundManager {
public:
    virtual ~SoundManager();
    virtual bool IsReady() = 0;
    virtual SoundId FindOrLoadSlot(const std::string& fileName) = 0;
    // fileName without extension.
    virtual bool LoadSlot(SoundId id, const std::string& fileName) = 0;
    virtual void FreeSlot(SoundId id) = 0;
    virtual void SetEffectsLevel(double level) = 0;
    virtual bool SetBaseLevel(SoundId id, double level) = 0;
    virtual bool SetBaseBalance(SoundId id, int balance) = 0;
    virtual SoundInstance* NewVoice(SoundId id) = 0;
    virtual void FreeAllSlots() = 0;
    virtual void FreeAllVoices() = 0;
    virtual double GetMixerLevel() = 0;
    virtual void SetMixerLevel(double level) = 0;
    virtual void SpareOperation() = 0;
    virtual void AttachWindow(Plat::WindowId window, int unused) = 0;
    virtual void HaltAll() = 0;
    virtual SoundId FirstFreeSlot() = 0;
    virtual int CountLoadedSounds() = 0;
};

}  // namespace Vorn
