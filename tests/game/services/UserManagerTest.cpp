// Profiles and the profile file: the file's exact bytes, level ranks, the
// active profile, exact round trips of awkward names, files cut short,
// unreadable files and failed saves (nothing may be lost), and loading
// during demo recording and playback.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "util/StringUtils.h"
#include "game/services/GameServicesHost.h"
#include "game/services/ProfileFile.h"
#include "game/services/UserManager.h"
#include "platform/Files.h"
#include "tests/support/TempHome.h"

namespace {

using namespace Vorn;
using VornTest::ReadFile;
using VornTest::WriteFile;

// A host that keeps its reports and can record and play the demo stream.
class TestHost : public GameServicesHost {
public:
    enum class Demo { Off, Record, Play } demo = Demo::Off;
    std::vector<std::string> recorded;
    size_t played = 0;
    std::vector<std::string> reports;
    std::vector<std::string> notices;  // the boxes the player saw

    void SyncDemoData(std::string& data) override
    {
        if (demo == Demo::Record)
            recorded.push_back(data);
        else if (demo == Demo::Play)
            data = played < recorded.size() ? recorded[played++] : std::string();
    }
    bool IsPlayingDemo() override { return demo == Demo::Play; }
    void ReportError(std::string_view text) override { reports.emplace_back(text); }
    void ShowNotice(std::string_view text) override { notices.emplace_back(text); }
};

// Every line of a box text is short, or a single word (a path).
bool LinesFitABox(const std::string& text)
{
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (line.size() > 64 && line.find(' ') != std::string::npos)
            return false;
        start = end + 1;
    }
    return true;
}

// UTF-16LE lines, each followed by U+000A.
std::string Utf16Lines(const std::vector<std::u16string>& lines)
{
    std::string out;
    for (const std::u16string& line : lines) {
        for (char16_t c : line + u"\n") {
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
    }
    return out;
}

class UserManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mOldFolder = AppDataFolder();
        AssignAppDataFolder(home.Sub("Orlavent/Tessmere/"));
        host.SetMusicVolume(0.8);
        host.SetSfxVolume(0.8);
    }
    void TearDown() override { AssignAppDataFolder(mOldFolder); }

    std::string Path() const { return home.Sub("Orlavent/Tessmere/data.dat"); }
    // A fresh manager that loads the file, as the next run would.
    std::vector<UserRecord> Reload(std::u16string* active = nullptr)
    {
        UserManager again(host);
        again.LoadUsers();
        if (active)
            *active = again.GetActiveUserName();
        std::vector<UserRecord> users;
        for (int i = 0; i < again.GetUserCount(); ++i)
            users.push_back(again.GetUser(i));
        return users;
    }

    VornTest::TempHome home;
    TestHost host;
    UserManager users{host};

private:
    std::string mOldFolder;
};

TEST_F(UserManagerTest, TheFileHoldsExactlyTheseBytes)
{
    users.LoadUsers();
    EXPECT_EQ(users.GetUserCount(), 0);
    EXPECT_EQ(users.GetActiveUser(), nullptr);
    users.AddUser(u"Anna");
    users.SetLevelRank("L1", u"silver");
    users.SetFlag("tutorial", 1);
    EXPECT_EQ(ReadFile(Path()),
              Utf16Lines({u"active user", u"Anna", u"users info", u"name", u"Anna", u"complete levels",
                          u"level name", u"L1", u"level rank", u"silver", u"complete levels end", u"flags",
                          u"tutorial", u"1", u"flags end", u"scores", u"0", u"money", u"0", u"sound_volume",
                          u"0.800000", u"music_volume", u"0.800000", u"user end"}));
    EXPECT_TRUE(host.reports.empty());
}

TEST_F(UserManagerTest, LevelRanksOnlyImprove)
{
    const struct {
        const char16_t* stored;  // null: the level has no entry yet
        const char16_t* given;
        const char16_t* result;
    } cases[] = {
        {u"gold", u"silver", u"gold"},     {u"none", u"gold", u"gold"},     {u"silver", u"none", u"silver"},
        {nullptr, u"not_win", u"not_win"}, {u"none", u"silver", u"silver"}, {u"not_win", u"none", u"not_win"},
        {u"silver", u"gold", u"gold"},     {nullptr, u"gold", u"gold"},
    };
    users.AddUser(u"Anna");
    int level = 0;
    for (const auto& c : cases) {
        const std::string name = "data/configs/level_" + std::to_string(++level) + ".xml";
        if (c.stored)
            users.GetActiveUser()->mCompletedLevels.push_back({name, c.stored});
        users.SetLevelRank(name, c.given);
        EXPECT_EQ(users.GetLevelRank(name), c.result) << name;
        EXPECT_TRUE(users.HasCompletedLevel(name));
        EXPECT_EQ(users.GetActiveUser()->mCompletedLevels.size(), static_cast<size_t>(level));
    }
    // Empty names and ranks do nothing at all.
    const std::string before = ReadFile(Path());
    users.SetLevelRank("", u"gold");
    users.SetLevelRank("other", u"");
    EXPECT_FALSE(users.HasCompletedLevel("other"));
    EXPECT_EQ(users.GetLevelRank("other"), u"");
    EXPECT_EQ(ReadFile(Path()), before);
    EXPECT_EQ(Reload()[0].mCompletedLevels, users.GetActiveUser()->mCompletedLevels);
}

TEST_F(UserManagerTest, ActiveProfileThroughAddsDeletesAndAStaleName)
{
    users.AddUser(u"Anna");
    host.SetMusicVolume(0.3);
    users.AddUser(u"Ben");
    users.AddUser(u"Cleo");
    EXPECT_EQ(users.GetActiveUserName(), u"Cleo");
    EXPECT_EQ(users.GetActiveUser()->mMusicVolume, 0.3);

    // Selecting applies the profile's volumes.
    users.SetActiveUser(u"Anna", true);
    EXPECT_EQ(host.GetMusicVolume(), 0.8);
    users.SetMusicVolume(0.5);
    users.SetActiveUser(u"Ben", false);
    users.SetActiveUser(u"Anna", false);
    EXPECT_EQ(host.GetMusicVolume(), 0.5);

    // Deleting the active profile activates the first remaining one.
    users.DeleteUser(u"Anna");
    EXPECT_EQ(users.GetActiveUserName(), u"Ben");
    users.DeleteUser(u"Nobody");
    EXPECT_EQ(users.GetUserCount(), 2);
    // Deleting another keeps the active one.
    users.DeleteUser(u"Cleo");
    EXPECT_EQ(users.GetActiveUserName(), u"Ben");

    // Deleting the last leaves the name behind but no active profile.
    users.DeleteUser(u"Ben");
    EXPECT_EQ(users.GetActiveUser(), nullptr);
    EXPECT_EQ(users.GetFlag("tutorial"), -1);
    EXPECT_FALSE(users.HasCompletedLevel("L1"));
    EXPECT_TRUE(Reload().empty());

    // A stored name that names no profile is corrected to the first one.
    users.AddUser(u"Dora");
    users.AddUser(u"Emil");
    users.SetActiveUser(u"Gone", true);
    std::u16string active;
    ASSERT_EQ(Reload(&active).size(), 2u);
    EXPECT_EQ(active, u"Dora");
}

TEST_F(UserManagerTest, AwkwardNamesAndValuesComeBackExactly)
{
    const std::vector<std::u16string> names = {
        u"line\nbreak",  u"tab\there",      u"carriage\rreturn", u"back\\slash",   u"back\\nslash-n",
        u"\\",           u"trailing\\",     u"name",             u"user end",      u"complete levels",
        u"flags end",    u"active user",    u"users info",       u"",              u"  spaced  ",
        u"\u00C5sa \u6771\u4EAC \U0001F41F",
    };
    for (const std::u16string& name : names)
        users.AddUser(name);
    users.SetActiveUser(u"", true);  // an empty active name must not swallow the next line
    UserRecord& first = users.GetUser(0);
    first.mCompletedLevels = {{"data\\configs\\level_1.xml", u"gold"}, {"user end", u"x\ny"}, {"", u""}};
    first.mFlags = {{u"a\tb", -7}, {u"", 2147483647}, {u"tutorial", -2147483647 - 1}};
    first.mScores = -12345;
    first.mMoney = 2000000000;
    first.mSoundVolume = 0.25;
    first.mMusicVolume = 1.0;
    ASSERT_TRUE(users.SaveUsers());

    std::vector<UserRecord> expected;
    for (int i = 0; i < users.GetUserCount(); ++i)
        expected.push_back(users.GetUser(i));
    std::u16string active = u"unset";
    const std::vector<UserRecord> loaded = Reload(&active);
    EXPECT_EQ(loaded, expected);
    // The empty name was stored as the active one; it names the profile "".
    EXPECT_EQ(active, u"");
}

TEST_F(UserManagerTest, OldFilesReadAsTheyAlwaysDid)
{
    // Backslash-n is a line break; a raw tab reads as four spaces; unknown
    // lines and numbers that are not numbers are passed over.
    WriteFile(Path(), Utf16Lines({u"active user", u"Two\\nLines", u"something else", u"users info", u"name",
                                  u"Two\\nLines", u"junk", u"complete levels", u"level rank", u"gold",
                                  u"level name", u"L1", u"complete levels end", u"flags", u"f", u"3",
                                  u"f", u"4", u"flags end", u"scores", u"12abc", u"money", u"many",
                                  u"sound_volume", u" 0.5", u"music_volume", u"x", u"user end", u"name",
                                  u"tab\tname", u"user end"}));
    std::u16string active;
    const std::vector<UserRecord> loaded = Reload(&active);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(active, u"Two\nLines");
    EXPECT_EQ(loaded[0].mName, u"Two\nLines");
    EXPECT_EQ(loaded[0].mCompletedLevels, (std::vector<CompletedLevel>{{"L1", u""}}));
    EXPECT_EQ(loaded[0].mFlags, (std::map<std::u16string, int>{{u"f", 4}}));
    EXPECT_EQ(loaded[0].mScores, 12);
    EXPECT_EQ(loaded[0].mMoney, 0);
    EXPECT_EQ(loaded[0].mSoundVolume, 0.5);
    EXPECT_EQ(loaded[0].mMusicVolume, 0.0);
    EXPECT_EQ(loaded[1].mName, u"tab    name");
    EXPECT_TRUE(host.reports.empty());
}

TEST_F(UserManagerTest, AFileCutShortKeepsEveryCompleteProfileAndLosesNothing)
{
    for (const char16_t* name : {u"Anna", u"Ben", u"Cleo"}) {
        users.AddUser(name);
        users.SetLevelRank("L1", u"gold");
        users.SetFlag("tutorial", 2);
    }
    const std::string whole = ReadFile(Path());
    ProfileFile original;
    original.Decode(whole);
    ASSERT_EQ(original.users.size(), 3u);

    // Where each profile's "user end" text ends, and where profile data starts.
    std::vector<size_t> complete;
    const std::string end = Utf16Lines({u"user end"});
    for (size_t at = whole.find(end); at != std::string::npos; at = whole.find(end, at + 1))
        complete.push_back(at + end.size() - 2);
    const size_t firstProfile = whole.find(Utf16Lines({u"users info"})) + Utf16Lines({u"users info"}).size();

    // Every offset near a profile's end or the list's start, and a spread of
    // the others (each one costs two flushed writes).
    std::vector<size_t> cuts;
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        bool near = cut % 29 == 0 || (cut + 4 >= firstProfile && cut <= firstProfile + 4);
        for (size_t at : complete)
            near = near || (cut + 4 >= at && cut <= at + 4);
        if (near)
            cuts.push_back(cut);
    }
    for (size_t cut : cuts) {
        std::filesystem::remove(Path() + ".bad");
        const std::string bytes = whole.substr(0, cut);
        WriteFile(Path(), bytes);
        host.reports.clear();
        UserManager loader(host);
        loader.LoadUsers();
        size_t kept = 0;
        while (kept < complete.size() && complete[kept] <= cut)
            ++kept;
        ASSERT_EQ(loader.GetUserCount(), static_cast<int>(kept)) << cut;
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(loader.GetUser(static_cast<int>(i)), original.users[i]) << cut;

        // The next save may only replace the file when its profiles were
        // taken; otherwise the cut file is kept aside and reported.
        loader.AddUser(u"New");
        const bool profileData = cut >= firstProfile + 2;
        if (kept == 0 && (profileData || cut < firstProfile - 2)) {
            ASSERT_EQ(ReadFile(Path() + ".bad"), bytes) << cut;
            ASSERT_EQ(host.reports.size(), 1u) << cut;
        } else if (kept > 0 && kept < 3 && cut >= complete[kept - 1] + 4) {
            ASSERT_EQ(host.reports.size(), 1u) << cut;  // cut short, reported
        }
    }
}

TEST_F(UserManagerTest, AFailedSaveIsReportedAndLeavesTheOldFile)
{
    users.AddUser(u"Anna");
    const std::string before = ReadFile(Path());
    // The temporary file cannot be made where a folder stands in its way.
    const std::string temp = Plat::AtomicWriteTempPath(Plat::ResolvePath(Path()));
    std::filesystem::create_directory(temp);
    users.SetLevelRank("L1", u"gold");
    EXPECT_FALSE(users.SaveUsers());
    EXPECT_FALSE(users.ProgressSaved());
    EXPECT_EQ(ReadFile(Path()), before);
    ASSERT_GE(host.reports.size(), 1u);
    EXPECT_NE(host.reports[0].find("could not be saved"), std::string::npos) << host.reports[0];
    // The player is told once, however many saves fail.
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_NE(host.notices[0].find("could not be saved"), std::string::npos) << host.notices[0];
    EXPECT_TRUE(LinesFitABox(host.notices[0])) << host.notices[0];
    std::filesystem::remove(temp);
    EXPECT_TRUE(users.SaveUsers());
    EXPECT_TRUE(users.ProgressSaved());
    EXPECT_EQ(Reload()[0].mCompletedLevels.size(), 1u);
    EXPECT_EQ(host.notices.size(), 1u);
}

// A disk that fills up: a child process whose files cannot grow past 64
// bytes. A new player is never saved there, and the player hears of it once.
TEST_F(UserManagerTest, ANewPlayerOnAFullDiskIsToldOnceThatNothingIsSaved)
{
    users.LoadUsers();
    std::filesystem::create_directories(home.Sub("Orlavent/Tessmere"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        users.AddUser(u"Anna");
        const bool toldOnce = host.notices.size() == 1 && users.GetUserCount() == 1 && !users.ProgressSaved();
        users.SetLevelRank("L1", u"gold");
        const bool stillOnce = host.notices.size() == 1 && host.reports.size() == 2;
        _exit(!toldOnce ? 1 : !stillOnce ? 2 : LinesFitABox(host.notices[0]) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

TEST_F(UserManagerTest, AnEmptyFileIsSetAsideAndThePlayerIsTold)
{
    WriteFile(Path(), "");
    users.LoadUsers();
    EXPECT_EQ(users.GetUserCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(Path() + ".bad"));
    EXPECT_FALSE(std::filesystem::exists(Path()));
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_NE(host.reports[0].find("is empty"), std::string::npos) << host.reports[0];
    const std::string notice = users.TakeSetAsideNotice();
    EXPECT_NE(notice.find("data.dat.bad"), std::string::npos) << notice;
    EXPECT_TRUE(LinesFitABox(notice)) << notice;
}

// The active profile's volumes are the ones heard from the start, whatever
// the settings held (a run killed before it saved them leaves none).
TEST_F(UserManagerTest, LoadingAppliesTheActiveProfilesVolumes)
{
    users.AddUser(u"Anna");
    users.AddUser(u"Ben");
    users.SetMusicVolume(0.3);
    users.SetSoundVolume(0.6);
    users.SetActiveUser(u"Anna", false);
    users.SetActiveUser(u"Ben", true);
    host.SetMusicVolume(0);
    host.SetSfxVolume(0);
    UserManager again(host);
    again.LoadUsers();
    EXPECT_EQ(host.GetMusicVolume(), 0.3);
    EXPECT_EQ(host.GetSfxVolume(), 0.6);
}

TEST_F(UserManagerTest, UnreadableOrForeignFilesAreSetAsideNeverOverwritten)
{
    // Not a profile file at all.
    WriteFile(Path(), "hello, this is not a profile file");
    users.LoadUsers();
    EXPECT_EQ(users.GetUserCount(), 0);
    EXPECT_EQ(host.GetMusicVolume(), static_cast<double>(0.8f));
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_NE(host.reports[0].find("data.dat.bad"), std::string::npos) << host.reports[0];
    users.AddUser(u"Anna");
    EXPECT_EQ(ReadFile(Path() + ".bad"), "hello, this is not a profile file");
    EXPECT_EQ(Reload().size(), 1u);

    // A file that cannot be read (here a folder) goes to the next free name.
    std::filesystem::remove(Path());
    std::filesystem::create_directories(Path() + "/inside");
    UserManager second(host);
    second.LoadUsers();
    EXPECT_TRUE(std::filesystem::is_directory(Path() + ".bad1/inside"));
    EXPECT_EQ(host.reports.size(), 2u);

    // When it cannot be moved aside, nothing is saved for the rest of the run.
    std::filesystem::remove_all(Path() + ".bad1");
    for (int n = 1; n < 100; ++n)
        WriteFile(Path() + ".bad" + std::to_string(n), "taken");
    WriteFile(Path(), "still not a profile file");
    UserManager third(host);
    third.LoadUsers();
    third.AddUser(u"Ben");
    EXPECT_FALSE(third.SaveUsers());
    EXPECT_EQ(ReadFile(Path()), "still not a profile file");
}

TEST_F(UserManagerTest, DemoPlaybackReadsTheRecordedProfilesAndWritesNothing)
{
    users.AddUser(u"Recorded");
    users.SetLevelRank("L1", u"gold");
    host.demo = TestHost::Demo::Record;
    UserManager recording(host);
    recording.LoadUsers();
    ASSERT_EQ(host.recorded.size(), 1u);

    // Another machine: other profiles.
    std::filesystem::remove(Path());
    UserManager other(host);
    host.demo = TestHost::Demo::Off;
    other.AddUser(u"Somebody else");
    const std::string otherFile = ReadFile(Path());

    host.demo = TestHost::Demo::Play;
    UserManager playing(host);
    playing.LoadUsers();
    ASSERT_EQ(playing.GetUserCount(), 1);
    EXPECT_EQ(playing.GetActiveUserName(), u"Recorded");
    EXPECT_EQ(playing.GetLevelRank("L1"), u"gold");
    playing.SetLevelRank("L2", u"silver");
    playing.AddUser(u"Added in playback");
    EXPECT_TRUE(playing.SaveUsers());
    EXPECT_EQ(ReadFile(Path()), otherFile);

    // A recording made without a file plays back without profiles.
    std::filesystem::remove(Path());
    host.demo = TestHost::Demo::Record;
    host.recorded.clear();
    UserManager empty(host);
    empty.LoadUsers();
    host.demo = TestHost::Demo::Play;
    host.played = 0;
    WriteFile(Path(), otherFile);
    UserManager emptyPlay(host);
    emptyPlay.LoadUsers();
    EXPECT_EQ(emptyPlay.GetUserCount(), 0);
}

}  // namespace
