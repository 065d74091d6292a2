/*
 * Checks whether an Ogg music file can be played whole by reading its first four bytes and the
 * last page's worth of its end. The checks stop at the first problem, in this order: unreadable,
 * empty, wrong magic, cut short. Also gives the plain music player its do-nothing behaviour.
 */
#include "sound/MusicInterface.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "sound/PakByteSource.h"

namespace Vorn {

namespace {

// The largest Ogg page: its header, 255 lacing values and 255 segments of
// 255 bytes.
constexpr int64_t kMaxOggPage = 27 + 255 + 255 * 255;
// This is the end-of-stream bit of the page header's type flag, the byte at offset 5.
constexpr uint8_t kEndOfStream = 0x04;

// Whether the bytes (the end of a file) end with a whole page that ends its
// stream: a capture pattern whose header and segments add up to the last
// byte exactly.
bool EndsWithLastPage(const std::vector<uint8_t>& tail)
{
    // Scans backwards from the last offset where a 27-byte header fits. A page with one 100-byte
    // segment starting at p ends at p + 27 + 1 + 100, and that must equal the tail's size exactly.
    for (size_t p = tail.size() >= 27 ? tail.size() - 27 + 1 : 0; p-- > 0;) {
        if (std::memcmp(&tail[p], "OggS", 4) != 0)
            continue;
        const size_t segments = tail[p + 26];
        size_t end = p + 27 + segments;
        // A segment table running past the bytes read cannot be this page.
        if (end > tail.size())
            continue;
        for (size_t i = 0; i < segments; ++i)
            end += tail[p + 27 + i];
        if (end == tail.size())
            return (tail[p + 5] & kEndOfStream) != 0;
    }
    return false;
}

}  // namespace

std::string MusicFileProblem(const std::string& fileName)
{
    return MusicFileProblem(OpenPakSource(fileName).get());
}

std::string MusicFileProblem(Plat::ByteSource* source)
{
    if (!source || !source->Seek(0, SEEK_END))
        return "cannot be read";
    const int64_t size = source->Tell();
    if (size <= 0)
        return size == 0 ? "is empty" : "cannot be read";
    char magic[4] = {};
    if (!source->Seek(0, SEEK_SET) || source->Read(magic, 4) != 4)
        return "cannot be read";
    if (std::memcmp(magic, "OggS", 4) != 0)
        return "is not an Ogg stream";
    // At most one largest page is read: for a 100000-byte file, that is 65307 bytes starting at
    // offset 34693.
    std::vector<uint8_t> tail(static_cast<size_t>(std::min(size, kMaxOggPage)));
    if (!source->Seek(size - static_cast<int64_t>(tail.size()), SEEK_SET) ||
        source->Read(tail.data(), tail.size()) != tail.size())
        return "cannot be read";
    if (!EndsWithLastPage(tail))
        return "is cut short";
    // The caller reads the stream from its start.
    return source->Seek(0, SEEK_SET) ? std::string() : "cannot be read";
}

// The plain player does nothing, and its loads and queries all report false, so callers see music
// as off.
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
