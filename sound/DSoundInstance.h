#pragma once
// A voice over the mixer: a duplicate of its slot's buffer (sharing the
// samples), or no buffer at all for a silent voice while sound is off.
#include "sound/SoundInstance.h"

#include "platform/Mixer.h"

#include <cstdint>
#include <memory>

namespace Vorn {

class DSoundManager;

class DSoundInstance : public SoundInstance {
public:
    // A failed duplication of the source is fatal (a box named by the error,
    // caption "Hey").
    DSoundInstance(DSoundManager* manager, Plat::MixerBuffer* source);
    ~DSoundInstance() override;

    void Discard() override;
    void SetBaseLevel(double level) override;
    void SetBaseBalance(int balance) override;
    void ShiftPitch(double steps) override;
    void SetLevel(double level) override;
    void SetBalance(int balance) override;
    bool StartVoice(bool looping, bool autoDiscard) override;
    void HaltVoice() override;
    bool IsSounding() override;
    bool IsDiscarded() override;
    double GetLevel() override { return mLevel; }

    // Applies level x base level x the manager's effects level.
    void ApplyVolume();
    void ApplyPan();
    // HaltVoice that keeps the auto-discard flag (halting every voice).
    void HaltKeepingAutoDiscard();
    Plat::MixerBuffer* Buffer() const { return mBuffer.get(); }
    uint32_t BaseFrequency() const { return mBaseFrequency; }

private:
    DSoundManager* mManager;
    Plat::MixerBuffer* mSourceBuffer;
    std::unique_ptr<Plat::MixerBuffer> mBuffer;
    bool mAutoDiscard = false;
    bool mStarted = false;
    bool mDiscarded = false;
    int mBaseBalance = 0;
    double mBaseLevel = 1.0;
    int mBalance = 0;
    double mLevel = 1.0;
    uint32_t mBaseFrequency = 44100;
};

// The attenuation (hundredths of a decibel) of a level:
// (int)((log10(9v + 1) - 1) x 2333), -10000 below -2000; levels that are not
// above 0 (NaN included) are silence.
int32_t LevelToAttenuation(double level);

}  // namespace Vorn
