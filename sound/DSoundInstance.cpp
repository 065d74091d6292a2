/*
 * Drives one voice's duplicated mixer buffer. Level and balance are each kept as a per-slot base
 * plus the caller's own value, and both are pushed to the buffer on every change; volume is also
 * scaled by the manager's effects level. A voice with no buffer accepts every call and stays
 * silent. Discarding is lazy: IsDiscarded retires a finished auto-discard voice, and the manager
 * then frees it.
 */
#include "sound/DSoundInstance.h"

#include "sound/DSoundManager.h"
#include "sound/SoundServices.h"

#include <algorithm>
#include <cmath>

namespace Vorn {

SoundInstance::~SoundInstance() = default;

int32_t LevelToAttenuation(double level)
{
    // Not above 0 (negative, NaN): silence, never the log of a negative.
    if (!(level > 0))
        return Plat::DSBVOLUME_MIN;
    // Level 1 gives 0. Level 0.5 gives (log10 5.5 - 1) x 2333 = -605 after truncation. Level 0.01
    // gives about -2245, which is below -2000, so it becomes full silence.
    const auto attenuation = static_cast<int32_t>((std::log10(9 * level + 1) - 1) * 2333);
    return attenuation < -2000 ? Plat::DSBVOLUME_MIN : attenuation;
}

DSoundInstance::DSoundInstance(DSoundManager* manager, Plat::MixerBuffer* source)
    : mManager(manager), mSourceBuffer(source)
{
    // Without a source (sound off) there is no buffer, and every method below checks for that.
    if (!source)
        return;
    const Plat::DSResult result = manager->Device()->DuplicateBuffer(*source, mBuffer);
    if (result != Plat::DS_OK) {
        const char* name = result == Plat::DSERR_ALLOCATED || result == Plat::DSERR_INVALIDCALL ||
                                   result == Plat::DSERR_UNINITIALIZED || result == Plat::DSERR_OUTOFMEMORY ||
                                   result == Plat::DSERR_INVALIDPARAM
                               ? Plat::DSResultName(result)
                               : nullptr;
        FatalSoundError(name ? name : "", "Hey");
    }
    // The duplicate's own frequency is the reference that ShiftPitch scales, so repeated shifts
    // never compound.
    mBuffer->GetFrequency(mBaseFrequency);
    ApplyVolume();
}

DSoundInstance::~DSoundInstance() = default;

void DSoundInstance::ApplyVolume()
{
    if (mBuffer)
        mBuffer->SetVolume(LevelToAttenuation(mLevel * mBaseLevel * mManager->EffectsLevel()));
}

void DSoundInstance::ApplyPan()
{
    // Out-of-range sums are refused by the buffer and change nothing.
    if (mBuffer)
        mBuffer->SetPan(mBalance + mBaseBalance);
}

void DSoundInstance::Discard()
{
    HaltVoice();
    mDiscarded = true;
}

void DSoundInstance::SetBaseLevel(double level)
{
    mBaseLevel = level;
    ApplyVolume();
}

void DSoundInstance::SetBaseBalance(int balance)
{
    mBaseBalance = balance;
    ApplyPan();
}

void DSoundInstance::ShiftPitch(double steps)
{
    if (!mBuffer)
        return;
    // Each step multiplies by the twelfth root of two, so 12 steps from 44100 give 88200. A NaN
    // result or one under 100 becomes 100, and the top is 100000.
    double f = std::pow(1.0594630943592953, steps) * mBaseFrequency;
    if (!(f >= 100))
        f = 100;
    f = std::min(f, 100000.0);
    mBuffer->SetFrequency(static_cast<uint32_t>(f));
}

void DSoundInstance::SetLevel(double level)
{
    mLevel = level;
    ApplyVolume();
}

void DSoundInstance::SetBalance(int balance)
{
    mBalance = balance;
    ApplyPan();
}

bool DSoundInstance::StartVoice(bool looping, bool autoDiscard)
{
    // Halting first rewinds the buffer and clears the old auto-discard flag. mStarted is set even
    // when there is no buffer, so a silent auto-discard voice counts as finished at once.
    HaltVoice();
    mStarted = true;
    mAutoDiscard = autoDiscard;
    return mBuffer && mBuffer->Play(looping ? Plat::DSBPLAY_LOOPING : 0) == Plat::DS_OK;
}

void DSoundInstance::HaltVoice()
{
    if (!mBuffer)
        return;
    mBuffer->Stop();
    mBuffer->SetCurrentPosition(0);
    mAutoDiscard = false;
}

void DSoundInstance::HaltKeepingAutoDiscard()
{
    const bool autoDiscard = mAutoDiscard;
    HaltVoice();
    mAutoDiscard = autoDiscard;
}

bool DSoundInstance::IsSounding()
{
    uint32_t status = 0;
    return mStarted && mBuffer && mBuffer->GetStatus(status) == Plat::DS_OK && (status & Plat::DSBSTATUS_PLAYING);
}

bool DSoundInstance::IsDiscarded()
{
    if (!mDiscarded && mAutoDiscard && mStarted && !IsSounding())
        Discard();
    return mDiscarded;
}

}  // namespace Vorn
