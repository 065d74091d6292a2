#pragma once
// Sound effects played by resource id, with a per-id cooldown so that a burst
// of identical events (many cells removed at once) gives one sound.
#include <map>
#include <string>

#include "game/services/GameServicesHost.h"

namespace Vorn {

class SoundPlayer {
public:
    // The process's sound player, created empty on first call.
    static SoundPlayer* Instance();
    // Deletes it (the application's destruction).
    static void Destroy();

    // Sound ids and playing come from the application (FindSoundId and
    // PlaySample); without one, nothing plays.
    void SetApp(GameServicesHost* app) { mApp = app; }
    GameServicesHost* GetApp() const { return mApp; }

    // Nothing while the id cools down. Otherwise plays it and, with a
    // cooldown above 0, holds it back for that many seconds. An id that is
    // not loaded plays nothing and starts no cooldown.
    void Play(const std::string& resourceId, float cooldown);
    // Once per update: every cooldown falls by 0.01 s and ends at 0.
    void Update();
    bool IsCoolingDown(const std::string& resourceId) const { return mCooldowns.count(resourceId) != 0; }

private:
    GameServicesHost* mApp = nullptr;
    std::map<std::string, float> mCooldowns;
};

}  // namespace Vorn
