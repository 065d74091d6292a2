// The application's settings over the settings store: key layout, the typed
// readers and writers, the values the application saves and loads, and what
// happens with missing, mistyped, out-of-range and unreadable values.
#include "app/VornAppBase.h"
#include "platform/Settings.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace Vorn;
using VornTest::TempHome;

// The key the app derives from mRegKey, with "SOFTWARE\\" in front. Dword reads from here unless
// given another path.
constexpr const char* kKeyPath = "SOFTWARE\\Orlavent\\Tessmere";

class AppSettingsTest : public ::testing::Test {
protected:
    // Each new app points at the same file in the temporary home, so a second app acts as the next
    // run.
    std::unique_ptr<VornAppBase> NewApp()
    {
        auto app = std::make_unique<VornAppBase>();
        app->mCompanyName = "Orlavent";
        app->mProductName = "Tessmere";
        app->mRegKey = "Orlavent\\Tessmere";
        app->SetSettingsPath(File());
        return app;
    }
    std::string File() const { return home.Sub("settings/settings.ini"); }
    // Reads the file as it is on disk now.
    bool Query(const std::string& path, const std::string& name, Plat::RegType& type,
               std::vector<uint8_t>& data) const
    {
        // Opens a fresh Settings on each query, so the result is what is on disk, not any state
        // held by the app.
        Plat::Settings s(File());
        return s.QueryValue(path, name, type, data);
    }
    int Dword(const std::string& name, const std::string& path = kKeyPath) const
    {
        Plat::RegType type = 0;
        std::vector<uint8_t> data;
        // A missing value or wrong type is recorded as a failure. A size other than 4 returns
        // -12345, a value no test writes.
        EXPECT_TRUE(Query(path, name, type, data)) << name;
        EXPECT_EQ(type, Plat::REG_DWORD);
        if (data.size() != 4)
            return -12345;
        // Little-endian. The top byte is widened to uint32_t before shifting so it does not go
        // into an int's sign bit. For example, FF FF FF FF casts back to -1.
        return static_cast<int>(data[0] | data[1] << 8 | data[2] << 16 | uint32_t{data[3]} << 24);
    }
    // Writes raw values past the app, to feed LoadSettings types and sizes it would never write
    // itself.
    void Store(const std::string& name, Plat::RegType type, const std::vector<uint8_t>& data)
    {
        Plat::Settings s(File());
        ASSERT_TRUE(s.SetValue(kKeyPath, name, type, data.data(), data.size()));
    }
    void StoreDword(const std::string& name, uint32_t v)
    {
        Store(name, Plat::REG_DWORD,
              {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
               static_cast<uint8_t>(v >> 24)});
    }

    TempHome home;
};

TEST_F(AppSettingsTest, SavedValuesComeBackInTheNextRun)
{
    {
        auto app = NewApp();
        // 0.29 * 100 comes out as 28.999..., and the conversion truncates it to 28.
        app->mMusicVolume = 0.29;  // 28.999... is stored as 28
        app->mSfxVolume = 1.0;
        app->mWantWindowed = false;
        app->mPreferredX = 120;
        app->mPreferredY = -1;
        app->mCustomCursors = true;
        app->mWaitForVSync = true;
        // Two mutes, one automatic: count 2 minus automatic 1 saves Muted as 1.
        app->Mute();          // the user's mute is saved
        app->Mute(true);      // an automatic one is not counted
        app->SaveSettings();
    }
    EXPECT_EQ(Dword("MusicVolume"), 28);
    EXPECT_EQ(Dword("SfxVolume"), 100);
    EXPECT_EQ(Dword("Muted"), 1);
    // ScreenMode is 1 because mWantWindowed is false.
    EXPECT_EQ(Dword("ScreenMode"), 1);
    EXPECT_EQ(Dword("PreferredX"), 120);
    // -1 is stored as the dword FFFFFFFF and read back as -1.
    EXPECT_EQ(Dword("PreferredY"), -1);
    EXPECT_EQ(Dword("CustomCursors"), 1);
    // SaveSettings clears InProgress, which LoadSettings set.
    EXPECT_EQ(Dword("InProgress"), 0);
    EXPECT_EQ(Dword("WaitForVSync"), 1);

    auto app = NewApp();
    app->LoadSettings();
    // The stored 28 is divided by 100.
    EXPECT_DOUBLE_EQ(app->mMusicVolume, 0.28);
    EXPECT_DOUBLE_EQ(app->mSfxVolume, 1.0);
    EXPECT_EQ(app->mMuteCount, 1);
    EXPECT_FALSE(app->mWantWindowed);
    EXPECT_EQ(app->mPreferredX, 120);
    EXPECT_EQ(app->mPreferredY, -1);
    EXPECT_TRUE(app->mCustomCursors);
    EXPECT_TRUE(app->mWaitForVSync);
    // InProgress was 0 when loaded, so the last exit counts as clean.
    EXPECT_TRUE(app->mCleanLastExit);
    EXPECT_TRUE(app->mSettingsLoaded);
}

TEST_F(AppSettingsTest, InProgressMarksAnUncleanExit)
{
    // A run that ends without saving (here: still running) leaves 1 behind.
    auto crashed = NewApp();
    // With no file yet, the exit counts as clean. Loading writes InProgress 1 to disk at once.
    crashed->LoadSettings();
    EXPECT_TRUE(crashed->mCleanLastExit);
    EXPECT_EQ(Dword("InProgress"), 1);

    auto app = NewApp();
    // That 1 is still there because no save followed, so this run sees an unclean exit.
    app->LoadSettings();
    EXPECT_FALSE(app->mCleanLastExit);
    app->SaveSettings();
    EXPECT_EQ(Dword("InProgress"), 0);
}

TEST_F(AppSettingsTest, MissingMistypedAndOutOfRangeValues)
{
    Store("SfxVolume", Plat::REG_SZ, {'5', '0'});  // not a dword: ignored
    Store("ScreenMode", Plat::REG_BINARY, {1, 0});  // wrong size: ignored
    StoreDword("MusicVolume", 250);                 // above 100
    StoreDword("Muted", 7);                         // a count the program never writes
    auto app = NewApp();
    app->LoadSettings();
    // 250 is clamped to 100, giving 1.0.
    EXPECT_DOUBLE_EQ(app->mMusicVolume, 1.0);
    // The string value is ignored, so the default 0.85 stays.
    EXPECT_DOUBLE_EQ(app->mSfxVolume, 0.85);
    // Any nonzero Muted is read as one mute, not as its stored count.
    EXPECT_EQ(app->mMuteCount, 1);
    // The two-byte ScreenMode is ignored, leaving windowed as the default.
    EXPECT_TRUE(app->mWantWindowed);
    EXPECT_EQ(app->mPreferredX, -1);  // absent: centre the window
    EXPECT_EQ(app->mPreferredY, -1);

    // Read as signed -5 and clamped up to 0.
    StoreDword("MusicVolume", 0xFFFFFFFBu);  // -5
    StoreDword("SfxVolume", 40);
    auto again = NewApp();
    again->LoadSettings();
    EXPECT_DOUBLE_EQ(again->mMusicVolume, 0.0);
    EXPECT_DOUBLE_EQ(again->mSfxVolume, 0.40);
}

TEST_F(AppSettingsTest, NamesWithBackslashesGoToSubKeys)
{
    struct Case {
        const char* name;
        const char* path;
        const char* value;
    } cases[] = {
        {"Plain", "SOFTWARE\\Orlavent\\Tessmere", "Plain"},
        {"Test3D\\Version", "SOFTWARE\\Orlavent\\Tessmere\\Test3D", "Version"},
        {"A\\B\\C", "SOFTWARE\\Orlavent\\Tessmere\\A\\B", "C"},
    };
    auto app = NewApp();
    int n = 1;
    for (const Case& c : cases) {
        std::string path;
        std::string value;
        // Everything before the last backslash is appended to the key path as subkeys, and the
        // rest is the value name. For example, "A\\B\\C" gives path ...\\A\\B and value C.
        VornAppBase::SplitRegistryName("Orlavent\\Tessmere", c.name, path, value);
        EXPECT_EQ(path, c.path) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        // n is 1, 2 and 3 across the cases. Each value is checked both on disk and through
        // ReadRegistryInt.
        ASSERT_TRUE(app->WriteRegistryInt(c.name, n));
        EXPECT_EQ(Dword(c.value, c.path), n) << c.name;
        int back = 0;
        EXPECT_TRUE(app->ReadRegistryInt(c.name, back));
        EXPECT_EQ(back, n);
        ++n;
    }
    // Erasing takes a UTF-16 name and splits it the same way, so the later read fails.
    app->EraseRegistryValue(u"A\\B\\C");
    int gone = 0;
    EXPECT_FALSE(app->ReadRegistryInt("A\\B\\C", gone));
}

TEST_F(AppSettingsTest, TypedReadersAndTheCallersBuffer)
{
    auto app = NewApp();
    ASSERT_TRUE(app->WriteRegistryString("Name", "Tessmere player"));
    uint32_t type = 0;
    uint8_t small[4] = {9, 9, 9, 9};
    size_t size = sizeof small;
    // A value larger than the buffer is not read and the buffer is untouched.
    EXPECT_FALSE(app->ReadRegistryValue("Name", type, small, size));
    EXPECT_EQ(small[0], 9);
    uint8_t big[64] = {};
    size = sizeof big;
    ASSERT_TRUE(app->ReadRegistryValue("Name", type, big, size));
    EXPECT_EQ(type, Plat::REG_SZ);
    // On success, size is set to the byte count, 15 here with no terminator counted.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(big), size), "Tessmere player");
    // A string is not an int; the output is left alone.
    int value = 77;
    // A REG_SZ value fails the int read and leaves value at 77.
    EXPECT_FALSE(app->ReadRegistryInt("Name", value));
    EXPECT_EQ(value, 77);
    bool flag = false;
    ASSERT_TRUE(app->WriteRegistryBool("Flag", true));
    ASSERT_TRUE(app->ReadRegistryBool("Flag", flag));
    EXPECT_TRUE(flag);
    // A missing value returns false and leaves flag as it was.
    EXPECT_FALSE(app->ReadRegistryBool("Missing", flag));
    EXPECT_TRUE(flag);
}

TEST_F(AppSettingsTest, TheStringTableCanReplaceTheKey)
{
    auto app = NewApp();
    // LoadSettings takes "RegistryKey" from the string table over mRegKey, so later reads and
    // writes go under the new key.
    app->SetString("RegistryKey", u"Other\\Place");
    app->LoadSettings();
    EXPECT_EQ(app->mRegKey, "Other\\Place");
    app->mMusicVolume = 0.5;
    app->SaveSettings();
    EXPECT_EQ(Dword("MusicVolume", "SOFTWARE\\Other\\Place"), 50);
    Plat::RegType type = 0;
    std::vector<uint8_t> data;
    // Nothing was written under the old key.
    EXPECT_FALSE(Query(kKeyPath, "MusicVolume", type, data));
}

TEST_F(AppSettingsTest, AnEmptyKeyTouchesNothing)
{
    auto app = NewApp();
    app->mRegKey.clear();
    // With no key, load, save and the typed calls all do nothing. The settings file is never even
    // created.
    app->LoadSettings();
    app->SaveSettings();
    EXPECT_FALSE(app->WriteRegistryInt("X", 1));
    int v = 0;
    EXPECT_FALSE(app->ReadRegistryInt("X", v));
    EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(AppSettingsTest, AnUnreadableFileIsKeptAsideAndReported)
{
    const std::string garbage = "this is not a settings file\n[[[\n";
    VornTest::WriteFile(File(), garbage);
    auto app = NewApp();
    app->LoadSettings();
    // The unreadable file yields no values, so the default 0.85 stays.
    EXPECT_DOUBLE_EQ(app->mMusicVolume, 0.85);

    bool reported = false;
    for (const std::string& line : app->DebugLog())
        reported = reported || line.rfind("Settings: ", 0) == 0;
    EXPECT_TRUE(reported);

    // The old file survives beside the new one, byte for byte.
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.Sub("settings"))) {
        const std::string name = entry.path().filename().string();
        // The bad file is renamed with a ".bad-" suffix; exactly one such copy must exist, and its
        // content must be unchanged.
        if (name.rfind("settings.ini.bad-", 0) == 0) {
            ++kept;
            EXPECT_EQ(VornTest::ReadFile(entry.path().string()), garbage);
        }
    }
    EXPECT_EQ(kept, 1);
    // A new file is written in its place, holding the InProgress 1 that loading writes.
    EXPECT_EQ(Dword("InProgress"), 1);
}

TEST_F(AppSettingsTest, TheDefaultFileIsPerUserUnderCompanyAndProduct)
{
    // Without SetSettingsPath, the first write goes to DefaultPath for this company and product.
    auto app = std::make_unique<VornAppBase>();
    app->mCompanyName = "Orlavent";
    app->mProductName = "Tessmere";
    app->mRegKey = "Orlavent\\Tessmere";
    ASSERT_TRUE(app->WriteRegistryInt("Probe", 3));
    EXPECT_TRUE(std::filesystem::exists(Plat::Settings::DefaultPath("Orlavent", "Tessmere")));
    // That default path starts with the temporary home, so the per-user location follows the home
    // the test set up.
    EXPECT_EQ(Plat::Settings::DefaultPath("Orlavent", "Tessmere").rfind(home.Path(), 0), 0u);
}

}  // namespace
