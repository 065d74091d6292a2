#include "sound/MusicInterface.h"

namespace Vorn {

MusicInterface::~MusicInterface() = default;
bool MusicInterface::LoadTrack(TrackId, const std::string&) { return false; }
bool MusicInterface::IsTrackLoaded(TrackId) { return false; }
void MusicInterface::StartTrack(TrackId, int, bool) {}
void MusicInterface::StopTrack(TrackId) {}
void MusicInterface::PauseTrack(TrackId) {}
void MusicInterface::ResumeTrack(TrackId) {}
void MusicInterface::StopAllTracks() {}
void MusicInterface::UnloadTrack(TrackId) {}
void MusicInterface::UnloadAllTracks() {}
void MusicInterface::PauseAllTracks() {}
void MusicInterface::ResumeAllTracks() {}
void MusicInterface::FadeTrackIn(TrackId, int, double, bool) {}
void MusicInterface::FadeTrackOut(TrackId, bool, double) {}
void MusicInterface::FadeAllTracksOut(bool, double) {}
void MusicInterface::SetTrackLevel(TrackId, double) {}
void MusicInterface::SetTrackLevelCap(TrackId, double) {}
bool MusicInterface::IsTrackPlaying(TrackId) { return false; }
void MusicInterface::SetMusicLevel(double) {}
void MusicInterface::SpareOperation(int, int, int) {}
void MusicInterface::TickMusic() {}

}  // namespace Vorn
