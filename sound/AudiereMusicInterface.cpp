/*
 * Plays music tracks kept by id, each a stream opened through the pak layer on one shared mixer
 * device. LoadTrack checks the file first and records why it was refused in mLoadProblem. The
 * other calls look a track up by id and do nothing when the id is unknown. The volume heard is the
 * global music level times the track's own level. Fades only set a direction and speed; the level
 * moves only when TickMusic is called, so it must be called regularly while a fade runs.
 */
#include "sound/AudiereMusicInterface.h"

#include "sound/PakByteSource.h"
#include "sound/SoundDevice.h"

namespace Vorn {

// If OpenSoundDevice gives no device, every LoadTrack fails, so no track is ever held.
AudiereMusicInterface::AudiereMusicInterface() : AudiereMusicInterface(OpenSoundDevice()) {}

AudiereMusicInterface::AudiereMusicInterface(std::shared_ptr<Plat::Mixer> device) : mDevice(std::move(device)) {}

AudiereMusicInterface::~AudiereMusicInterface()
{
    // The streams leave the device before it may go.
    mTracks.clear();
}

MusicTrack* AudiereMusicInterface::Find(TrackId id)
{
    const auto it = mTracks.find(id);
    return it == mTracks.end() ? nullptr : &it->second;
}

const MusicTrack* AudiereMusicInterface::FindTrack(TrackId id) const
{
    const auto it = mTracks.find(id);
    return it == mTracks.end() ? nullptr : &it->second;
}

void AudiereMusicInterface::ApplyVolume(MusicTrack& track)
{
    // The two levels multiply: a music level of 0.5 and a track level of 0.8 give a volume of 0.4.
    track.stream->SetVolume(static_cast<float>(mMusicLevel * track.level));
}

bool AudiereMusicInterface::LoadTrack(TrackId id, const std::string& fileName)
{
    // Cleared first so the text describes only this call; it stays empty when there is no device.
    mLoadProblem.clear();
    if (!mDevice)
        return false;
    // A file cut short would play its first part and loop as if whole.
    std::unique_ptr<Plat::ByteSource> source = OpenPakSource(fileName);
    // Any non-empty text from MusicFileProblem refuses the file before a stream is made.
    mLoadProblem = MusicFileProblem(source.get());
    if (!mLoadProblem.empty())
        return false;
    std::unique_ptr<Plat::MusicStream> stream = Plat::MusicStream::Open(mDevice, std::move(source));
    if (!stream) {
        mLoadProblem = "is not a stream that can be played";
        return false;
    }
    MusicTrack track;
    track.fileName = fileName;
    track.stream = std::move(stream);
    // Loading an id already in use replaces its track, and its old stream goes with it.
    mTracks[id] = std::move(track);
    return true;
}

bool AudiereMusicInterface::IsTrackLoaded(TrackId id)
{
    return Find(id) != nullptr;
}

void AudiereMusicInterface::StartTrack(TrackId id, int startPosition, bool noLoop)
{
    if (MusicTrack* t = Find(id)) {
        t->stream->SetPosition(startPosition);
        t->stream->SetRepeat(!noLoop);
        ApplyVolume(*t);
        t->stream->Play();
    }
}

void AudiereMusicInterface::StopTrack(TrackId id)
{
    if (MusicTrack* t = Find(id))
        t->stream->Stop();
}

void AudiereMusicInterface::PauseTrack(TrackId id)
{
    if (MusicTrack* t = Find(id)) {
        // The position is saved because pausing uses Stop; ResumeTrack seeks back to it.
        t->savedPosition = t->stream->GetPosition();
        t->stream->Stop();
        t->paused = true;
    }
}

void AudiereMusicInterface::ResumeTrack(TrackId id)
{
    MusicTrack* t = Find(id);
    // Resuming a track that was not paused does nothing.
    if (!t || !t->paused)
        return;
    t->stream->SetPosition(static_cast<int>(t->savedPosition));
    t->stream->Play();
    t->paused = false;
}

void AudiereMusicInterface::StopAllTracks()
{
    for (auto& [id, track] : mTracks)
        track.stream->Stop();
}

void AudiereMusicInterface::UnloadTrack(TrackId id)
{
    if (MusicTrack* t = Find(id)) {
        t->stream->Stop();
        mTracks.erase(id);
    }
}

void AudiereMusicInterface::UnloadAllTracks()
{
    StopAllTracks();
    mTracks.clear();
}

void AudiereMusicInterface::PauseAllTracks()
{
    for (auto& [id, track] : mTracks)
        PauseTrack(id);
}

void AudiereMusicInterface::ResumeAllTracks()
{
    for (auto& [id, track] : mTracks)
        ResumeTrack(id);
}

void AudiereMusicInterface::FadeTrackIn(TrackId id, int startPosition, double speed, bool noLoop)
{
    if (MusicTrack* t = Find(id)) {
        t->fadeState = MusicTrack::kFadeIn;
        t->fadeSpeed = speed;
        t->stream->SetPosition(startPosition);
        t->stream->SetRepeat(!noLoop);
        // The stream starts silent; TickMusic then raises the track's level by speed each tick,
        // starting from the level it already holds.
        t->stream->SetVolume(0);
        t->stream->Play();
    }
}

void AudiereMusicInterface::FadeTrackOut(TrackId id, bool stopWhenFaded, double speed)
{
    if (MusicTrack* t = Find(id)) {
        t->fadeState = MusicTrack::kFadeOut;
        t->fadeSpeed = speed;
        t->stopWhenFaded = stopWhenFaded;
    }
}

void AudiereMusicInterface::FadeAllTracksOut(bool stopWhenFaded, double speed)
{
    for (auto& [id, track] : mTracks)
        FadeTrackOut(id, stopWhenFaded, speed);
}

void AudiereMusicInterface::SetTrackLevel(TrackId id, double level)
{
    if (MusicTrack* t = Find(id)) {
        // The level is clamped to the cap, so 1.5 with a cap of 1.0 stores 1.0. A later change of
        // cap does not clamp the stored level again.
        t->level = level > t->levelCap ? t->levelCap : level;
        ApplyVolume(*t);
    }
}

void AudiereMusicInterface::SetTrackLevelCap(TrackId id, double cap)
{
    if (MusicTrack* t = Find(id))
        t->levelCap = cap;
}

bool AudiereMusicInterface::IsTrackPlaying(TrackId id)
{
    MusicTrack* t = Find(id);
    return t && t->stream->IsPlaying();
}

void AudiereMusicInterface::SetMusicLevel(double level)
{
    mMusicLevel = static_cast<float>(level);
    // Only playing tracks take the new level now; a stopped track takes it when StartTrack applies
    // the volume.
    for (auto& [id, track] : mTracks)
        if (track.stream->IsPlaying())
            ApplyVolume(track);
}

void AudiereMusicInterface::TickMusic()
{
    for (auto& [id, t] : mTracks) {
        // With level 0.9, speed 0.05 and cap 1.0, the level goes 0.95, then 1.0, then 1.05, which
        // is clamped to 1.0 and ends the fade.
        if (t.fadeState == MusicTrack::kFadeIn) {
            t.level += t.fadeSpeed;
            if (t.level > t.levelCap) {
                t.level = t.levelCap;
                t.fadeState = MusicTrack::kFadeNone;
            }
            ApplyVolume(t);
        }
        if (t.fadeState == MusicTrack::kFadeOut) {
            t.level -= t.fadeSpeed;
            // The fade ends only once the level drops below zero, and the stream stops only if
            // stopWhenFaded was asked for.
            if (t.level < 0) {
                t.level = 0;
                t.fadeState = MusicTrack::kFadeNone;
                if (t.stopWhenFaded)
                    t.stream->Stop();
            }
            ApplyVolume(t);
        }
    }
}

}  // namespace Vorn
