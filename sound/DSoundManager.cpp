/*
 * Keeps a fixed table of sound slots, each with a decoded mixer buffer, name, size, base level and
 * base balance, plus a fixed table of voices made from them. Loading runs through LoadSlot into
 * LoadSlotFile, whose decoders hand the buffer back through StoreSlot. Every slot field is read
 * and written under mSlotMutex, while the voice table is touched without it. NewVoice reuses an
 * empty or finished place and reaps the whole table about once a second. With no device, loads
 * succeed without storing anything and voices carry no buffer.
 */
#include "sound/DSoundManager.h"

#include "sound/DSoundInstance.h"
#include "sound/FMOD_INSTANCE.h"
#include "sound/SoundDevice.h"
#include "sound/SoundFiles.h"
#include "sound/SoundServices.h"

#include "util/StringUtils.h"

#include <algorithm>
#include <cmath>

namespace Vorn {

SoundManager::~SoundManager() = default;

DSoundManager::DSoundManager(Plat::WindowId window, bool useMp3) : mUseMp3(useMp3), mWindow(window)
{
    mSlotBaseLevels.fill(1.0);
    // A zero window means sound is off, so neither the device nor the MP3 library is opened.
    if (window == 0)
        return;   // sound is off
    mDevice = OpenSoundDevice();
    if (mUseMp3) {
        AcquireFmod();
        if (FMOD_INSTANCE* library = GetFmod())
            library->Decoder().Init();
    }
}

DSoundManager::~DSoundManager()
{
    // Voices and slot buffers, all made from the device, are dropped before it. The decoder is
    // shut down before the device is reset, and the library is released last.
    FreeAllVoices();
    FreeAllSlots();
    if (mDevice) {
        if (mUseMp3 && GetFmod())
            GetFmod()->Decoder().Exit();
        mDevice.reset();
        if (mUseMp3)
            ReleaseFmod();
    }
}

bool DSoundManager::IsReady()
{
    return mDevice != nullptr;
}

SoundId DSoundManager::FindOrLoadSlot(const std::string& fileName)
{
    SoundId free = -1;
    {
        std::lock_guard<std::mutex> hold(mSlotMutex);
        for (SoundId id = 0; id < kSoundSlotCount; ++id)
            if (mSlotNames[id] == fileName)
                return id;
        // From the top down: the resource manager's FirstFreeSlot fills the
        // table from the bottom up.
        for (SoundId id = kSoundSlotCount - 1; id >= 0 && free < 0; --id)
            if (!mSlotBuffers[id])
                free = id;
    }
    // The lock is let go before loading, since decoding may be slow. A full table gives -1.
    if (free < 0)
        return -1;
    return LoadSlot(free, fileName) ? free : -1;
}

bool DSoundManager::LoadSlot(SoundId id, const std::string& fileName)
{
    if (!IsValidSoundId(id))
        return false;
    // The old buffer and name go first, so a reload never leaves the previous sound under the new
    // name.
    FreeSlot(id);
    // With sound off, the slot stays empty but the load counts as done.
    if (!mDevice)
        return true;
    {
        std::lock_guard<std::mutex> hold(mSlotMutex);
        mSlotNames[id] = fileName;
    }
    return LoadSlotFile(id, fileName);
}

bool DSoundManager::LoadSlotFile(SoundId id, const std::string& name)
{
    // For a name such as "sfx/hit" the tries are: cached\sfx\hit.wav under the app-data folder,
    // then sfx/hit.wav, then .mp3 (only when MP3 is on), .ogg and .au. The first of the last three
    // to decode is written to the cache.
    std::string cachePath;
    if (IsCacheableSoundName(name)) {
        cachePath = AppDataFolder() + "cached\\" + name + ".wav";
        // ReadWave refuses a cache file whose recorded source time no longer matches, so a changed
        // source is decoded again and its cache rewritten.
        if (ReadWave(this, id, cachePath))
            return true;
        // So that the cache can be written below.
        CreateFolderPath(FolderOfPath(cachePath));
    }
    // A plain WAV hit returns before the cache step, so it is never copied into the cache.
    if (ReadWave(this, id, name + ".wav"))
        return true;
    struct Kind {
        const char* extension;
        bool (*read)(DSoundManager*, SoundId, const std::string&);
    };
    const Kind kinds[] = {
        {".mp3", [](DSoundManager* m, SoundId i, const std::string& p) { return m->UsesMp3() && ReadMp3(i, p, m); }},
        {".ogg", [](DSoundManager* m, SoundId i, const std::string& p) { return ReadOgg(i, p, m); }},
        {".au", ReadAu},
    };
    for (const Kind& kind : kinds) {
        const std::string path = name + kind.extension;
        if (kind.read(this, id, path)) {
            if (!cachePath.empty())
                WriteSoundCache(this, cachePath, id, path);
            return true;
        }
    }
    return false;
}

bool DSoundManager::StoreSlot(SoundId id, std::unique_ptr<Plat::MixerBuffer> buffer, uint32_t size)
{
    if (!IsValidSoundId(id))
        return false;
    std::lock_guard<std::mutex> hold(mSlotMutex);
    mSlotBuffers[id] = std::move(buffer);
    mSlotSizes[id] = size;
    return true;
}

void DSoundManager::FreeSlot(SoundId id)
{
    if (!IsValidSoundId(id))
        return;
    std::lock_guard<std::mutex> hold(mSlotMutex);
    // Voices made from the slot keep its samples until they end.
    mSlotBuffers[id].reset();
    // Also after a failed load, so the name is not found again.
    mSlotNames[id].clear();
}

void DSoundManager::SetEffectsLevel(double level)
{
    mEffectsLevel = level;
    // Each live voice recomputes its volume at once from the new level.
    for (auto& voice : mVoices)
        if (voice)
            voice->ApplyVolume();
}

bool DSoundManager::SetBaseLevel(SoundId id, double level)
{
    if (!IsValidSoundId(id))
        return false;
    std::lock_guard<std::mutex> hold(mSlotMutex);
    // Only voices made after this pick up the new base level, because NewVoice copies it at
    // creation.
    mSlotBaseLevels[id] = level;
    return true;
}

bool DSoundManager::SetBaseBalance(SoundId id, int balance)
{
    if (!IsValidSoundId(id))
        return false;
    std::lock_guard<std::mutex> hold(mSlotMutex);
    mSlotBaseBalances[id] = balance;
    return true;
}

void DSoundManager::Reap()
{
    for (auto& voice : mVoices)
        if (voice && voice->IsDiscarded())
            voice.reset();
}

SoundInstance* DSoundManager::NewVoice(SoundId id)
{
    if (!IsValidSoundId(id))
        return nullptr;
    // The sound clock follows the update count, so a replay reaps alike.
    const uint32_t now = GetSoundServices()->SoundTimeMs();
    // Unsigned subtraction keeps the once-a-second reap working when the clock wraps.
    if (now - mLastReapTime > 1000) {
        Reap();
        mLastReapTime = now;
    }
    int place = -1;
    // The first empty place or finished voice is taken. With every place busy, no voice is made.
    for (int i = 0; i < kVoiceCount && place < 0; ++i) {
        if (!mVoices[i]) {
            place = i;
        } else if (mVoices[i]->IsDiscarded()) {
            mVoices[i].reset();
            place = i;
        }
    }
    if (place < 0)
        return nullptr;
    std::unique_ptr<DSoundInstance> voice;
    int baseBalance;
    double baseLevel;
    {
        std::lock_guard<std::mutex> hold(mSlotMutex);
        Plat::MixerBuffer* source = mSlotBuffers[id].get();
        // With a device, an empty slot makes no voice. Without one, a buffer-less silent voice is
        // made for any valid id.
        if (mDevice && !source)
            return nullptr;
        voice = std::make_unique<DSoundInstance>(this, mDevice ? source : nullptr);
        baseBalance = mSlotBaseBalances[id];
        baseLevel = mSlotBaseLevels[id];
    }
    // The base values are applied outside the lock, and each setter pushes its value to the
    // buffer.
    voice->SetBaseBalance(baseBalance);
    voice->SetBaseLevel(baseLevel);
    mVoices[place] = std::move(voice);
    return mVoices[place].get();
}

void DSoundManager::FreeAllSlots()
{
    std::lock_guard<std::mutex> hold(mSlotMutex);
    for (auto& buffer : mSlotBuffers)
        buffer.reset();
}

void DSoundManager::FreeAllVoices()
{
    for (auto& voice : mVoices)
        voice.reset();
}

double DSoundManager::GetMixerLevel()
{
    return mDevice ? mDevice->GetMasterVolume() / 65535.0 : 0;
}

void DSoundManager::SetMixerLevel(double level)
{
    if (!mDevice)
        return;
    // NaN counts as 0 and the level is clamped to 0..1. For example, 0.5 stores 32767, which reads
    // back as about 0.49999.
    const double value = std::clamp(std::isnan(level) ? 0.0 : level, 0.0, 1.0) * 65535;
    mDevice->SetMasterVolume(static_cast<uint32_t>(value));
}

void DSoundManager::AttachWindow(Plat::WindowId window, int)
{
    // The mixer belongs to no window; only the handle is kept.
    if (mDevice)
        mWindow = window;
}

void DSoundManager::HaltAll()
{
    // Halted voices keep their auto-discard flag, so one-shots halted here are still reaped later.
    for (auto& voice : mVoices)
        if (voice)
            voice->HaltKeepingAutoDiscard();
}

SoundId DSoundManager::FirstFreeSlot()
{
    std::lock_guard<std::mutex> hold(mSlotMutex);
    for (SoundId id = 0; id < kSoundSlotCount; ++id)
        if (!mSlotBuffers[id])
            return id;
    return -1;
}

int DSoundManager::CountLoadedSounds()
{
    std::lock_guard<std::mutex> hold(mSlotMutex);
    return static_cast<int>(std::count_if(mSlotBuffers.begin(), mSlotBuffers.end(), [](const auto& b) { return b != nullptr; }));
}

std::string DSoundManager::SlotName(SoundId id)
{
    if (!IsValidSoundId(id))
        return std::string();
    std::lock_guard<std::mutex> hold(mSlotMutex);
    return mSlotNames[id];
}

uint32_t DSoundManager::SlotSize(SoundId id)
{
    if (!IsValidSoundId(id))
        return 0;
    std::lock_guard<std::mutex> hold(mSlotMutex);
    return mSlotSizes[id];
}

bool DSoundManager::SlotLoaded(SoundId id)
{
    if (!IsValidSoundId(id))
        return false;
    std::lock_guard<std::mutex> hold(mSlotMutex);
    return mSlotBuffers[id] != nullptr;
}

SoundInstance* DSoundManager::VoiceAt(int place) const
{
    return place >= 0 && place < kVoiceCount ? mVoices[place].get() : nullptr;
}

}  // namespace Vorn
