#pragma once
// The sound manager over the platform mixer. Each loaded sound is one buffer
// in one of 256 slots; each voice duplicates its slot's buffer.
//
// Sound is off when the manager is made without a window: loading then
// stores nothing and succeeds, and voices are silent. Without a sound card
// the mixer still runs (into no output), so that everything the program can
// read back behaves as with sound.
//
// Threading: slots may be loaded on the loading thread while the main thread
// makes voices; the slot table has its own lock (decoding runs outside it).
// Voices and the effects level belong to the main thread.
#include "sound/SoundManager.h"

#include "platform/Mixer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Vorn {

class DSoundInstance;

class DSoundManager : public SoundManager {
public:
    DSoundManager(Plat::WindowId window, bool useMp3);
    ~DSoundManager() override;
    DSoundManager(const DSoundManager&) = delete;
    DSoundManager& operator=(const DSoundManager&) = delete;

    bool IsReady() override;
    SoundId FindOrLoadSlot(const std::string& fileName) override;
    bool LoadSlot(SoundId id, const std::string& fileName) override;
    void FreeSlot(SoundId id) override;
    void SetEffectsLevel(double level) override;
    bool SetBaseLevel(SoundId id, double level) override;
    bool SetBaseBalance(SoundId id, int balance) override;
    SoundInstance* NewVoice(SoundId id) override;
    void FreeAllSlots() override;
    void FreeAllVoices() override;
    // The program's own master level (never the system mixer's): 0..1.
    double GetMixerLevel() override;
    void SetMixerLevel(double level) override;
    void SpareOperation() override {}
    void AttachWindow(Plat::WindowId window, int unused) override;
    void HaltAll() override;
    SoundId FirstFreeSlot() override;
    int CountLoadedSounds() override;

    double EffectsLevel() const { return mEffectsLevel; }
    bool UsesMp3() const { return mUseMp3; }
    // The mixer (null while sound is off).
    Plat::Mixer* Device() const { return mDevice.get(); }
    // Stores a decoded sound in a slot; false for an invalid id.
    bool StoreSlot(SoundId id, std::unique_ptr<Plat::MixerBuffer> buffer, uint32_t size);
    // Reads under the slot lock.
    std::string SlotName(SoundId id);
    uint32_t SlotSize(SoundId id);
    bool SlotLoaded(SoundId id);
    // The voice in place 0..31, or null.
    SoundInstance* VoiceAt(int place) const;

private:
    friend bool WriteSoundCache(DSoundManager* manager, const std::string& cachePath, SoundId id,
                                const std::string& sourcePath);
    // Tries the kinds of file in their order.
    bool LoadSlotFile(SoundId id, const std::string& fileName);
    void Reap();

    mutable std::mutex mSlotMutex;
    std::array<std::unique_ptr<Plat::MixerBuffer>, kSoundSlotCount> mSlotBuffers;
    std::array<std::string, kSoundSlotCount> mSlotNames;
    std::array<uint32_t, kSoundSlotCount> mSlotSizes{};
    std::array<double, kSoundSlotCount> mSlotBaseLevels;
    std::array<int, kSoundSlotCount> mSlotBaseBalances{};
    std::array<std::unique_ptr<DSoundInstance>, kVoiceCount> mVoices;
    double mEffectsLevel = 1.0;
    uint32_t mLastReapTime = 0;
    std::shared_ptr<Plat::Mixer> mDevice;
    bool mUseMp3 = false;
    Plat::WindowId mWindow = 0;
};

}  // namespace Vorn
