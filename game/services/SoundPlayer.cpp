/*
 * Keeps one lazily created SoundPlayer behind a file-local pointer and gates each sample with a
 * countdown per resource id in mCooldowns. Play starts a countdown only after the host found and
 * played the sample, and Update lowers them all.
 */
#include "game/services/SoundPlayer.h"

namespace Vorn {

namespace {
SoundPlayer* gSoundPlayer = nullptr;
}

SoundPlayer* SoundPlayer::Instance()
{
    if (gSoundPlayer == nullptr)
        gSoundPlayer = new SoundPlayer();
    return gSoundPlayer;
}

void SoundPlayer::Destroy()
{
    delete gSoundPlayer;
    gSoundPlayer = nullptr;
}

void SoundPlayer::Play(const std::string& resourceId, float cooldown)
{
    if (mCooldowns.count(resourceId) != 0 || mApp == nullptr)
        return;
    const int soundId = mApp->FindSoundId(resourceId);
    if (soundId < 0)
        return;
    mApp->PlaySample(soundId);
    if (cooldown > 0)
        mCooldowns[resourceId] = cooldown;
}

void SoundPlayer::Update()
{
    for (auto it = mCooldowns.begin(); it != mCooldowns.end();) {
        // The step is fixed per call, not measured time: a cooldown of 0.5 ends after 50 calls to
        // Update.
        it->second -= 0.01f;
        if (it->second <= 0)
            it = mCooldowns.erase(it);
        else
            ++it;
    }
}

}  // namespace Vorn
