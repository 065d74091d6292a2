// Services the application offers to the rest of the system: playing a
// sound, the set of live images, shared images, image loading and copying,
// the crash-report text, the clipboard and reading a whole file.
#include "app/VornAppBase.h"

#include "util/StringUtils.h"
#include "display/DDAppDisplay.h"
#include "display/DDImage.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "graphics/Rect.h"
#include "platform/Clock.h"
#include "resources/ImageLib.h"
#include "resources/PakAccess.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace Vorn {

// On the application's DirectDraw display, or on none (registered with the
// installed services only) when another display serves.
DDImage* VornAppBase::NewDisplayImage()
{
    auto* dd = dynamic_cast<DDAppDisplay*>(mDisplay.get());
    return new DDImage(dd ? &dd->Display() : nullptr);
}

// -------------------------------------------------------------------- sound

void VornAppBase::PlaySample(int soundId)
{
    SoundStartSample(soundId, false, 0);
}

void VornAppBase::PlaySampleAtPan(int soundId, int pan)
{
    SoundStartSample(soundId, true, pan);
}

double VornAppBase::GetMasterVolume()
{
    return SoundGetMixerLevel();
}

void VornAppBase::SetMasterVolume(double volume)
{
    if (!mSoundManager)
        return;
    mSfxVolume = volume;
    SoundSetMixerLevel(volume);
}

// ------------------------------------------------------------ live images
// The loading thread makes and deletes images too, so the set is walked and
// changed only under the display's lock (which is re-entrant: the images'
// own calls into the display take it again).

void VornAppBase::AddMemoryImage(MemoryImage* image)
{
    ScopedSectionLock lock(GetDisplayLock());
    mMemoryImages.insert(image);
}

void VornAppBase::RemoveMemoryImage(MemoryImage* image)
{
    {
        ScopedSectionLock lock(GetDisplayLock());
        mMemoryImages.erase(image);
    }
    RemoveImageTexture(image);
}

bool VornAppBase::IsImageRegistered(MemoryImage* image)
{
    ScopedSectionLock lock(GetDisplayLock());
    return mMemoryImages.count(image) != 0;
}

void VornAppBase::DeleteNativeImageData()
{
    ScopedSectionLock lock(GetDisplayLock());
    for (MemoryImage* image : mMemoryImages)
        image->FreeNativePixels();
}

void VornAppBase::DeleteExtraImageBuffers()
{
    ScopedSectionLock lock(GetDisplayLock());
    for (MemoryImage* image : mMemoryImages)
        image->FreeDerivedData();
}

void VornAppBase::ReInitImages()
{
    ScopedSectionLock lock(GetDisplayLock());
    for (MemoryImage* image : mMemoryImages)
        image->ReapplyStorageMode();
}

// ----------------------------------------------------------- image files

DDImage* VornAppBase::LoadImageFile(const std::string& fileName, bool commit, uint32_t maskOnlyColour)
{
    std::unique_ptr<ImageLib::Image> file = ImageLib::LoadImageFile(fileName, true, maskOnlyColour);
    if (!file || file->GetBits() == nullptr)
        return nullptr;
    DDImage* image = NewDisplayImage();
    image->mPath = fileName;
    image->SetPixels(file->GetBits(), file->GetWidth(), file->GetHeight(), commit);
    return image;
}

// ---------------------------------------------------------- shared images

SharedImageHandle VornAppBase::GetSharedImage(const std::string& fileName, const std::string& variant,
                                              bool* created, uint32_t maskOnlyColour)
{
    SharedImageHandle handle;
    SharedImageRecord* record = nullptr;
    bool inserted = false;
    {
        ScopedSectionLock lock(GetDisplayLock());
        auto found = mSharedImages.try_emplace({fileName, variant});
        record = &found.first->second;
        inserted = found.second;
        if (inserted)
            record->loading = true;
        // Counted under the lock, so the sweep cannot take the record away.
        handle.AssignRecord(record);
    }
    if (created != nullptr)
        *created = inserted;

    if (!inserted) {
        // Made by another thread that may still be loading it: a null image
        // must not pass for a loaded one.
        if (record->loading) {
            std::unique_lock<std::mutex> hold(mSharedLoadMutex);
            mSharedLoadDone.wait(hold, [record] { return !record->loading.load(); });
        }
        return handle;
    }

    // Loaded outside the display's lock: the display and the other thread
    // go on meanwhile.
    auto finish = [this, record](DDImage* image) {
        {
            ScopedSectionLock lock(GetDisplayLock());
            record->image = image;
        }
        {
            std::lock_guard<std::mutex> hold(mSharedLoadMutex);
            record->loading = false;
        }
        mSharedLoadDone.notify_all();
    };
    try {
        DDImage* image = !fileName.empty() && fileName[0] == '!' ? NewDisplayImage()
                                                                 : LoadImageFile(fileName, false, maskOnlyColour);
        finish(image);
    } catch (...) {
        finish(nullptr);  // the waiters must not wait for ever
        throw;
    }
    return handle;
}

void VornAppBase::DiscardSharedImage(SharedImageHandle& handle)
{
    SharedImageRecord* record = handle.Record();
    if (record == nullptr) {
        handle.Release();
        return;
    }
    ScopedSectionLock lock(GetDisplayLock());
    // A count of 1 is this handle's own: no other handle exists to be copied,
    // and a lookup that would add one takes this lock first.
    if (record->refCount.load() == 1 && !record->loading.load()) {
        for (auto it = mSharedImages.begin(); it != mSharedImages.end(); ++it) {
            if (&it->second == record) {
                DDImage* image = record->image;
                record->image = nullptr;
                handle.Release();
                mSharedImages.erase(it);
                delete image;
                return;
            }
        }
    }
    handle.Release();
}

std::size_t VornAppBase::SharedImageCount()
{
    ScopedSectionLock lock(GetDisplayLock());
    return mSharedImages.size();
}

// ------------------------------------------------------------ image copies

DDImage* VornAppBase::CopyImageRect(int x, int y, int width, int height, Image* image)
{
    if (image == nullptr)
        return nullptr;
    DDImage* copy = NewDisplayImage();
    copy->CreateEmpty(width, height);
    Graphics g(copy);
    g.DrawImage(image, -x, -y);
    copy->CopyFrameLayout(*image);
    return copy;
}

DDImage* VornAppBase::CopyImage(Image* image)
{
    if (image == nullptr)
        return nullptr;
    return CopyImageRect(0, 0, image->GetWidth(), image->GetHeight(), image);
}

void VornAppBase::MirrorImage(MemoryImage* image)
{
    if (image == nullptr)
        return;
    std::uint32_t* pixels = image->GetPixels();
    if (pixels == nullptr)
        return;
    const int w = image->GetWidth();
    for (int y = 0; y < image->GetHeight(); ++y) {
        std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * w;
        std::reverse(row, row + w);
    }
    image->PixelsChanged();
}

// --------------------------------------------------- crash and clipboard

void VornAppBase::SilenceAndHide()
{
    // The level only: the music volume the player chose is kept, so that a
    // settings save after the crash does not store silence.
    MusicSetLevel(0);
    if (mHost && mMainWindow)
        mHost->ShowWindow(mMainWindow, Plat::SW_HIDE);
    mCrashed = true;
    EnforceCursor();
}

std::string VornAppBase::GetCrashInfoText()
{
    const uint32_t elapsed = Plat::GetClock().TickCount() - mConstructionTick;
    const uint32_t seconds = elapsed / 1000;
    std::string text = "Product: " + mProductName + "\r\n";
    text += "Version: " + mProductVersion + "\r\n";
    text += FormatString("Time Loaded: %02u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    text += "\r\nFullscreen: ";
    text += mWantWindowed ? "No" : "Yes";
    text += FormatString("\r\nPrimary ThreadId: %lX\r\n", mMainThreadId);
    return text;
}

void VornAppBase::CopyToClipboard(std::string_view text)
{
    if (mPlayingDemo || !mHost)
        return;
    mHost->SetClipboardText(text);
}

bool VornAppBase::ReadFileToBuffer(const std::string& fileName, Buffer& buffer)
{
    PakFileHandle* file = PakOpenFile(fileName, "rb");
    if (file == nullptr)
        return false;
    bool ok = false;
    if (PakSeek(file, 0, 2) == 0) {
        const int size = PakTell(file);
        // The buffer counts its size in bits in an int.
        if (size >= 0 && size <= INT_MAX / 8 && PakSeek(file, 0, 0) == 0) {
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            const size_t count = static_cast<size_t>(size);
            if (count == 0 || PakRead(bytes.data(), 1, count, file) == count) {
                buffer.SetData(bytes.data(), size);
                ok = true;
            }
        }
    }
    PakCloseFile(file);
    return ok;
}

}  // namespace Vorn
