// The user settings: values under "SOFTWARE\" + the registry key in the
// settings store. A name "A\B\C" stands for the value "C" under the sub-key
// "A\B".
#include "util/StringUtils.h"
#include "app/VornAppBase.h"

#include <algorithm>
#include <cstring>

namespace Vorn {

namespace {

// Volumes are stored in hundredths; anything outside 0..100 is clamped.
double VolumeFromStored(int value)
{
    return std::clamp(value, 0, 100) / 100.0;
}

}  // namespace

void VornAppBase::SplitRegistryName(std::string_view registryKey, std::string_view name,
                                    std::string& keyPath, std::string& valueName)
{
    keyPath = "SOFTWARE\\";
    keyPath += registryKey;
    const size_t slash = name.rfind('\\');
    if (slash == std::string_view::npos) {
        valueName = std::string(name);
        return;
    }
    keyPath += '\\';
    keyPath += name.substr(0, slash);
    valueName = std::string(name.substr(slash + 1));
}

void VornAppBase::SetSettingsPath(std::string path)
{
    mSettingsPath = std::move(path);
    mSettings.reset();
    mSettingsOpened = false;
}

Plat::Settings* VornAppBase::SettingsStore()
{
    if (!mSettingsOpened) {
        mSettingsOpened = true;
        std::string path = mSettingsPath;
        if (path.empty())
            path = Plat::Settings::DefaultPath(mCompanyName.empty() ? mProductName : mCompanyName, mProductName);
        if (path.empty()) {
            DebugOutput("Settings: no place for the settings file\r\n");
            return nullptr;
        }
        mSettings = std::make_unique<Plat::Settings>();
        // A file that cannot be parsed has been moved aside (never
        // overwritten), one written by hand was read without its first
        // line: say so, the run goes on.
        mSettings->Open(path);
        if (!mSettings->Error().empty())
            DebugOutput("Settings: " + mSettings->Error() + "\r\n");
    }
    return mSettings.get();
}

bool VornAppBase::WriteRegistryValue(std::string_view name, uint32_t type, const void* data, size_t size)
{
    if (mRegKey.empty())
        return false;
    if (mPlayingDemo) {
        // The recorded answer; nothing is written during playback, and once
        // the stream has ended writes claim success.
        return mDemoStreamEnded || PlayDemoFlag(DemoCommand::RegistryWrite);
    }
    std::string path;
    std::string value;
    SplitRegistryName(mRegKey, name, path, value);
    Plat::Settings* store = SettingsStore();
    // Making the key writes the file too: either write may fail.
    bool written = store && store->CreateKey(path) && store->SetValue(path, value, type, data, size);
    if (store && !written)
        DebugOutput("Settings: " + store->Error() + "\r\n");
    if (mRecordingDemo)
        RecordDemoFlag(DemoCommand::RegistryWrite, written);
    return written;
}

bool VornAppBase::ReadRegistryValue(std::string_view name, uint32_t& type, uint8_t* data, size_t& size)
{
    if (mRegKey.empty())
        return false;
    if (mPlayingDemo) {
        // The recorded answer; none once the stream has ended.
        if (mDemoStreamEnded)
            return false;
        DemoEvent recorded;
        if (!TakeDemoAnswer(DemoCommand::RegistryRead, recorded) || !recorded.flag)
            return false;
        // A recorded value larger than the caller's buffer is refused, as
        // the live read refuses it.
        if (recorded.bytes.size() > size)
            return false;
        if (!recorded.bytes.empty())
            std::memcpy(data, recorded.bytes.data(), recorded.bytes.size());
        type = recorded.type;
        size = recorded.bytes.size();
        return true;
    }
    std::string path;
    std::string value;
    SplitRegistryName(mRegKey, name, path, value);
    Plat::Settings* store = SettingsStore();
    Plat::RegType found = 0;
    std::vector<uint8_t> bytes;
    // A value larger than the caller's buffer is not read (nor overrun).
    if (!store || !store->QueryValue(path, value, found, bytes) || bytes.size() > size) {
        if (mRecordingDemo)
            RecordDemoFlag(DemoCommand::RegistryRead, false);
        return false;
    }
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    type = found;
    size = bytes.size();
    if (mRecordingDemo) {
        RecordDemoFlag(DemoCommand::RegistryRead, true);
        mDemoBuffer.WriteLong(type);
        mDemoBuffer.WriteLong(static_cast<uint32_t>(size));
        if (size > 0)
            mDemoBuffer.WriteBytes(data, static_cast<int>(size));
    }
    return true;
}

bool VornAppBase::WriteRegistryString(std::string_view name, std::string_view text)
{
    return WriteRegistryValue(name, Plat::REG_SZ, text.data(), text.size());
}

bool VornAppBase::WriteRegistryInt(std::string_view name, int value)
{
    const uint32_t word = static_cast<uint32_t>(value);
    uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                        static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    return WriteRegistryValue(name, Plat::REG_DWORD, bytes, 4);
}

bool VornAppBase::WriteRegistryBool(std::string_view name, bool flag)
{
    return WriteRegistryInt(name, flag ? 1 : 0);
}

bool VornAppBase::ReadRegistryInt(std::string_view name, int& value)
{
    uint32_t type = 0;
    uint8_t bytes[4] = {};
    size_t size = sizeof bytes;
    if (!ReadRegistryValue(name, type, bytes, size) || type != Plat::REG_DWORD || size != 4)
        return false;
    value = static_cast<int>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                             uint32_t{bytes[3]} << 24);
    return true;
}

bool VornAppBase::ReadRegistryBool(std::string_view name, bool& flag)
{
    int value = 0;
    if (!ReadRegistryInt(name, value))
        return false;
    flag = value != 0;
    return true;
}

bool VornAppBase::ReadSettingDirect(std::string_view name, uint32_t& type, std::vector<uint8_t>& data)
{
    if (mRegKey.empty())
        return false;
    std::string path;
    std::string value;
    SplitRegistryName(mRegKey, name, path, value);
    const Plat::Settings* store = SettingsStore();
    return store && store->QueryValue(path, value, type, data);
}

bool VornAppBase::WriteSettingDirect(std::string_view name, uint32_t type, const void* data, size_t size)
{
    if (mRegKey.empty())
        return false;
    std::string path;
    std::string value;
    SplitRegistryName(mRegKey, name, path, value);
    // Only into a key that is there already.
    Plat::Settings* store = SettingsStore();
    return store && store->OpenKey(path) && store->SetValue(path, value, type, data, size);
}

void VornAppBase::EraseRegistryValue(std::u16string_view name)
{
    // A played demo changes nothing of the player's settings.
    if (mRegKey.empty() || mPlayingDemo)
        return;
    std::string path;
    std::string value;
    SplitRegistryName(mRegKey, WideToNarrow(name), path, value);
    if (Plat::Settings* store = SettingsStore())
        store->DeleteValue(path, value);
}

void VornAppBase::LoadSettings()
{
    mSettingsLoaded = true;
    mRegKey = WideToNarrow(GetString("RegistryKey", NarrowToWide(mRegKey)));
    if (mRegKey.empty())
        return;

    int value = 0;
    if (ReadRegistryInt("MusicVolume", value))
        mMusicVolume = VolumeFromStored(value);
    if (ReadRegistryInt("SfxVolume", value))
        mSfxVolume = VolumeFromStored(value);
    // Only the user's mute is stored, as 1 or 0.
    if (ReadRegistryInt("Muted", value))
        mMuteCount = std::clamp(value, 0, 1);
    if (ReadRegistryInt("ScreenMode", value))
        mWantWindowed = value == 0;
    ReadRegistryInt("PreferredX", mPreferredX);
    ReadRegistryInt("PreferredY", mPreferredY);
    if (ReadRegistryInt("CustomCursors", value))
        SetCustomCursors(value != 0);
    ReadRegistryBool("WaitForVSync", mWaitForVSync);
    if (ReadRegistryInt("InProgress", value))
        mCleanLastExit = value == 0;

    if (!mScreenSaverMode)
        WriteRegistryInt("InProgress", 1);

    // A developer's own switch, read past the demo stream: it only decides
    // which live keys the developer tools see.
    uint32_t type = 0;
    std::vector<uint8_t> developer;
    if (ReadSettingDirect("DeveloperKeys", type, developer) && type == Plat::REG_DWORD && developer.size() == 4)
        mDeveloperKeys = (developer[0] | developer[1] | developer[2] | developer[3]) != 0;
}

void VornAppBase::SaveSettings()
{
    WriteRegistryInt("MusicVolume", static_cast<int>(mMusicVolume * 100));
    WriteRegistryInt("SfxVolume", static_cast<int>(mSfxVolume * 100));
    WriteRegistryInt("Muted", mMuteCount - mAutoMuteCount > 0 ? 1 : 0);
    WriteRegistryInt("ScreenMode", mWantWindowed ? 0 : 1);
    WriteRegistryInt("PreferredX", mPreferredX);
    WriteRegistryInt("PreferredY", mPreferredY);
    WriteRegistryInt("CustomCursors", mCustomCursors ? 1 : 0);
    WriteRegistryInt("InProgress", 0);
    WriteRegistryBool("WaitForVSync", mWaitForVSync);
}

}  // namespace Vorn
