// The game's services on the real application object: volumes, debug
// reports, and the profile file through the application's demo stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "util/StringUtils.h"
#include "game/services/AppServicesHost.h"
#include "game/services/UserManager.h"
#include "tests/app/AppTestSupport.h"

namespace {

using namespace Vorn;

// The host forwards volume settings to the application and sends a reported error to the
// application's debug log as a line of its own.
TEST(AppServicesHostTest, VolumesAndReportsReachTheApplication)
{
    VornTest::HeadlessAppFixture f;
    AppServicesHost host(*f.app);
    host.SetMusicVolume(0.25);
    host.SetSfxVolume(0.5);
    // The music volume is read back from the application itself, so a host that only kept it
    // locally would fail; the sfx volume is read back through the host.
    EXPECT_EQ(f.app->GetMusicVolume(), 0.25);
    EXPECT_EQ(host.GetSfxVolume(), 0.5);
    host.ReportError("profile trouble");
    const auto log = f.app->DebugLog();
    // One line of its own.
    EXPECT_NE(std::find(log.begin(), log.end(), "profile trouble\n"), log.end());
}

TEST(AppServicesHostTest, ADemoPlaysWithTheProfilesItWasRecordedWith)
{
    VornTest::HeadlessAppFixture f;
    // DataFolder points the application data folder at the temporary home and restores the
    // previous folder in its destructor. The member old is initialised before the constructor body
    // runs, so it captures the folder in force before the switch.
    struct DataFolder {
        explicit DataFolder(const std::string& folder) { AssignAppDataFolder(folder); }
        ~DataFolder() { AssignAppDataFolder(old); }
        std::string old = AppDataFolder();
    } folder(f.home.Sub("data/"));
    AppServicesHost host(*f.app);
    // A profile named Recorded is written to disk first so that the recording pass has something
    // to load.
    UserManager(host).AddUser(u"Recorded");

    // Recording: the file's bytes go into the stream.
    f.app->mRecordingDemo = true;
    // The buffer and the update counters are cleared so the stream holds only what LoadUsers
    // writes while recording.
    f.app->mDemoBuffer.Clear();
    f.app->mLastDemoEventUpdate = 0;
    f.app->mUpdateCount = 0;
    UserManager recording(host);
    recording.LoadUsers();
    EXPECT_EQ(recording.GetActiveUserName(), u"Recorded");
    EXPECT_GT(f.app->mDemoBuffer.ByteLength(), 0);

    // Another machine's profiles, then playback of the stream.
    std::filesystem::remove(UserManager::FilePath());
    f.app->mRecordingDemo = false;
    UserManager(host).AddUser(u"Local");
    const std::string local = VornTest::ReadFile(UserManager::FilePath());
    // The stream is copied out and back so the demo buffer holds exactly the recorded bytes; it is
    // then rewound, and the flags and counters are set for playback from its start.
    Buffer stream;
    stream.SetData(f.app->mDemoBuffer.DataPointer(), f.app->mDemoBuffer.ByteLength());
    f.app->mDemoBuffer.Clear();
    f.app->mDemoBuffer.SetData(stream.DataPointer(), stream.ByteLength());
    f.app->mDemoBuffer.RewindRead();
    f.app->mPlayingDemo = true;
    f.app->mLastDemoEventUpdate = 0;
    f.app->mDemoHeaderPending = true;
    f.app->mUpdateCount = 0;

    UserManager playing(host);
    playing.LoadUsers();
    // Playback must load the recorded profiles from the stream, not the Local profile on disk.
    ASSERT_EQ(playing.GetUserCount(), 1);
    EXPECT_EQ(playing.GetActiveUserName(), u"Recorded");
    // A user added during playback must leave the file on disk byte for byte as it was.
    playing.AddUser(u"Made during playback");
    EXPECT_EQ(VornTest::ReadFile(UserManager::FilePath()), local);
    f.app->mPlayingDemo = false;
}

}  // namespace
