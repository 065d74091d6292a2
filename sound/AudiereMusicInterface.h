#pragma once
// The music player over the sound device: each track is a stream decoded
// while it plays (platform/MusicStream). Fades advance only through
// TickMusic, once per update. Main thread only.
#include "sound/MusicInterface.h"

#include "platform/Mixer.h"
#include "platform/MusicStream.h"

#include <map>
#include <memory>
#include <string>

namespace Vorn {

struct MusicTrack {
    std::string fileName;
    double level = 0.0;
    double levelCap = 1.0;
    // Where a fade stands; each tick of the music moves the level one step.
    static constexpr int kFadeNone = 0;
    static constexpr int kFadeIn = 1;    // up to the level cap, then none
    static constexpr int kFadeOut = -1;  // down to silence, then none (and stopped when asked)
    int fadeState = kFadeNone;
    double fadeSpeed = 0.0;
    bool stopWhenFaded = true;
    std::unique_ptr<Plat::MusicStream> stream;
    double savedPosition = 0;
    bool paused = false;
};

class AudiereMusicInterface : public MusicInterface {
public:
    // On the process's sound device.
    AudiereMusicInterface();
    // On the given device; null stands for a device that could not be
    // opened (every LoadTrack then fails).
    explicit AudiereMusicInterface(std::shared_ptr<Plat::Mixer> device);
    ~AudiereMusicInterface() override;

    bool LoadTrack(TrackId id, const std::string& fileName) override;
    bool IsTrackLoaded(TrackId id) override;
    void StartTrack(TrackId id, int startPosition, bool noLoop) override;
    void StopTrack(TrackId id) override;
    void PauseTrack(TrackId id) override;
    void ResumeTrack(TrackId id) override;
    void StopAllTracks() override;
    void UnloadTrack(TrackId id) override;
    void UnloadAllTracks() override;
    void PauseAllTracks() override;
    void ResumeAllTracks() override;
    void FadeTrackIn(TrackId id, int startPosition, double speed, bool noLoop) override;
    void FadeTrackOut(TrackId id, bool stopWhenFaded, double speed) override;
    void FadeAllTracksOut(bool stopWhenFaded, double speed) override;
    void SetTrackLevel(TrackId id, double level) override;
    void SetTrackLevelCap(TrackId id, double cap) override;
    bool IsTrackPlaying(TrackId id) override;
    void SetMusicLevel(double level) override;
    void TickMusic() override;

    float MusicLevel() const { return mMusicLevel; }
    // The track, or null (tests read its level and fade state).
    const MusicTrack* FindTrack(TrackId id) const;

private:
    MusicTrack* Find(TrackId id);
    void ApplyVolume(MusicTrack& track);

    std::shared_ptr<Plat::Mixer> mDevice;
    std::map<TrackId, MusicTrack> mTracks;
    float mMusicLevel = 0.5f;
};

}  // namespace Vorn
