/*
 * Wraps Tremor's OggVorbis_File behind a private Impl so the header names no Tremor types, and
 * feeds it bytes from the owned ByteSource through four callbacks. TotalFrames, Read and SeekFrame
 * return -1 or false until Open has succeeded. Close, which Open and the destructor also call,
 * puts every field back to the unopened state, so one object can be opened again.
 */
#include "platform/OggDecoder.h"

#include <tremor/ivorbiscodec.h>
#include <tremor/ivorbisfile.h>

#include <cstdio>

namespace Vorn::Plat {

struct OggDecoder::Impl {
    OggVorbis_File file{};
};

namespace {

size_t ReadCallback(void* ptr, size_t size, size_t count, void* source)
{
    if (!source || size == 0)
        return 0;
    // Tremor asks for items of size bytes, so the bytes read are turned back into whole items and
    // any trailing part of an item is dropped.
    return static_cast<ByteSource*>(source)->Read(ptr, size * count) / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence)
{
    if (!source)
        return -1;
    return static_cast<ByteSource*>(source)->Seek(offset, whence) ? 0 : -1;
}

// The decoder owns the source; Tremor's close does nothing.
int CloseCallback(void*)
{
    return 0;
}

long TellCallback(void* source)
{
    if (!source)
        return -1;
    return static_cast<long>(static_cast<ByteSource*>(source)->Tell());
}

}  // namespace

OggDecoder::OggDecoder() : mImpl(std::make_unique<Impl>()) {}

OggDecoder::~OggDecoder()
{
    Close();
}

bool OggDecoder::Open(std::unique_ptr<ByteSource> source)
{
    Close();
    if (!source)
        return false;
    const ov_callbacks callbacks{ReadCallback, SeekCallback, CloseCallback, TellCallback};
    mSource = std::move(source);
    // mSource is set before the call because the callbacks read through its pointer; on failure it
    // is released and mOpen stays false.
    if (ov_open_callbacks(mSource.get(), &mImpl->file, nullptr, 0, callbacks) != 0) {
        mSource.reset();
        return false;
    }
    // Set before the format check so that the Close below also clears the opened file.
    mOpen = true;
    const vorbis_info* info = ov_info(&mImpl->file, -1);
    if (!info || info->channels < 1 || info->rate <= 0) {
        Close();
        return false;
    }
    mChannels = info->channels;
    mRate = info->rate;
    return true;
}

int64_t OggDecoder::TotalFrames()
{
    return mOpen ? ov_pcm_total(&mImpl->file, -1) : -1;
}

long OggDecoder::Read(char* buffer, int bytes)
{
    if (!mOpen)
        return -1;
    int link = 0;
    const long got = ov_read(&mImpl->file, buffer, bytes, &link);
    if (got > 0) {
        // A chained stream may change its format; the caller's buffer
        // cannot follow.
        const vorbis_info* info = ov_info(&mImpl->file, -1);
        // Only successful reads are checked; 0 at the end and negative errors pass through as
        // Tremor gave them.
        if (!info || info->channels != mChannels || info->rate != mRate)
            return -1;
    }
    return got;
}

bool OggDecoder::SeekFrame(int64_t frame)
{
    return mOpen && ov_pcm_seek(&mImpl->file, frame) == 0;
}

void OggDecoder::Close()
{
    if (mOpen)
        ov_clear(&mImpl->file);
    mImpl->file = OggVorbis_File{};
    mOpen = false;
    mSource.reset();
    mChannels = 0;
    mRate = 0;
}

}  // namespace Vorn::Plat
