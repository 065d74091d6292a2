#pragma once
// The application's music player: tracks loaded under integer ids, started,
// paused, faded in and out, and played at a track level times a global music
// level. This plain class does nothing (music switched off);
// AudiereMusicInterface plays through the sound device.
#include <string>

namespace Vorn::Plat {
class ByteSource;
}

namespace Vorn {

using TrackId = int;

class MusicInterface {
public:
    virtual ~MusicInterface();
    virtual bool LoadTrack(TrackId id, const std::string& fileName);
    virtual bool IsTrackLoaded(TrackId id);
    virtual void StartTrack(TrackId id, int startPosition, bool noLoop);
    virtual void StopTrack(TrackId id);
    virtual void PauseTrack(TrackId id);
    virtual void ResumeTrack(TrackId id);
    virtual void StopAllTracks();
    virtual void UnloadTrack(TrackId id);
    virtual void UnloadAllTracks();
    virtual void PauseAllTracks();
    virtual void ResumeAllTracks();
    virtual void FadeTrackIn(TrackId id, int startPosition, double speed, bool noLoop);
    virtual void FadeTrackOut(TrackId id, bool stopWhenFaded, double speed);
    virtual void FadeAllTracksOut(bool stopWhenFaded, double speed);
    virtual void SetTrackLevel(TrackId id, double level);
    virtual void SetTrackLevelCap(TrackId id, double cap);
    virtual bool IsTrackPlaying(TrackId id);
    virtual void SetMusicLevel(double level);
    virtual void SpareOperation(int, int, int);
    // One step of the fades; once per update.
    virtual void TickMusic();

    // Why the last LoadTrack failed, to follow the file's name ("is cut
    // short"); empty when it did not, or when it cannot tell.
    const std::string& LoadProblem() const { return mLoadProblem; }

protected:
    std::string mLoadProblem;
};

// What keeps a music file (read through the pak layer) from playing whole,
// to follow its name; empty when nothing does: "cannot be read", "is empty",
// "is not an Ogg stream", or "is cut short" when its last page is not whole
// or is not the one that ends the stream (a file cut at a page's end).
std::string MusicFileProblem(const std::string& fileName);
// The same for a source already open (null: "cannot be read"), left at its
// start when nothing is wrong.
std::string MusicFileProblem(Plat::ByteSource* source);

}  // namespace Vorn
