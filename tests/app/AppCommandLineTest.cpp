// Command-line options, numbered demo files and the hand-over from a later
// instance to the first.
#include "util/StringUtils.h"
#include "platform/CommandLine.h"
#include "platform/Files.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace Vorn;
using VornTest::ReadFile;
using VornTest::WriteFile;

using CmdApp = VornTest::ExitingTestApp;
using VornTest::ExitRequested;
using VornTest::InFolder;

// Records the parameters instead of acting on them.
class ParamRecorder : public CmdApp {
public:
    // Every pair is kept in arrival order, duplicates included, so a test can compare the whole
    // split against an expected list.
    std::vector<std::pair<std::string, std::string>> seen;
    // Records the pair and does nothing else, so a parse can be checked without its effects: no
    // flag changes and an unknown name does not end the run.
    void HandleCommandLineParam(const std::string& name, const std::string& value) override
    {
        seen.emplace_back(name, value);
    }
};

// The plain exiting app is the default; the parsing tests pass ParamRecorder instead.
template <class App = CmdApp>
class CmdFixture : public VornTest::AppFixture<App> {
public:
    // Each fixture gets its own data folder under the temporary home, assigned before any option
    // is read, so numbered demos are looked up and created there.
    CmdFixture() : dataFolder(this->home.Sub("appdata/"))
    {
        AssignAppDataFolder(dataFolder);
        // Init would make the default name absolute; a test that records
        // without Init must not write into the process's working folder.
        this->app->mDemoFileName = dataFolder + "vornapp.dmo";
    }
    // The command line is process-wide, so it is reset here to keep one test's arguments from
    // reaching the next fixture.
    ~CmdFixture() { Plat::SetCommandLine(0, nullptr); }

    // Demo(3) writes dataFolder + "vornapp3.dmo"; only the name matters, and the content is a
    // single byte.
    void Demo(int number) { WriteFile(dataFolder + "vornapp" + std::to_string(number) + ".dmo", "d"); }
    bool HasDemo(int number) const
    {
        return Plat::FileExists(dataFolder + "vornapp" + std::to_string(number) + ".dmo");
    }
    // Puts a program name that holds a blank in front of the given arguments as argv[0], then
    // reads them through the app as a start would, without calling Init.
    void Run(const std::vector<const char*>& args)
    {
        std::vector<const char*> argv{"/opt/tess mere/tessmere"};
        argv.insert(argv.end(), args.begin(), args.end());
        // argc counts the program name too, so Run({}) passes 1.
        Plat::SetCommandLine(static_cast<int>(argv.size()), argv.data());
        this->app->ReadCommandLine();
    }

    // It ends with '/', so file names are appended to it directly.
    std::string dataFolder;
};

using Params = std::vector<std::pair<std::string, std::string>>;

TEST(AppCommandLineTest, ParametersSplitAtBlanksAndEqualsSignsWithQuotesGrouping)
{
    struct Case {
        const char* text;
        Params params;
    } cases[] = {
        {"-play", {{"-play", ""}}},
        {"-recnum=3 -play", {{"-recnum", "3"}, {"-play", ""}}},
        {"  -play \t -record  ", {{"-play", ""}, {"-record", ""}}},
        {"-demofile=\"my file.dmo\" -record", {{"-demofile", "my file.dmo"}, {"-record", ""}}},
        {"\"-demofile=my file.dmo\" -play", {{"-demofile", "my file.dmo"}, {"-play", ""}}},
        // A closing quote ends the parameter even without a blank.
        {"-changedir=\"/srv/a b\"next", {{"-changedir", "/srv/a b"}, {"next", ""}}},
        // An unterminated quote runs to the end of the text.
        {"-demofile=\"a b", {{"-demofile", "a b"}}},
        // Only the first '=' separates: names may hold one.
        {"-demofile=a=b.dmo", {{"-demofile", "a=b.dmo"}}},
        // A value without a name is dropped.
        {"=orphan -play", {{"-play", ""}}},
        {"", {}},
    };
    // A fresh fixture for each case starts seen empty and gives each case its own data folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CmdFixture<ParamRecorder> f;
        // The text is passed as one string rather than through argv, so quoting and blank handling
        // are what this test checks.
        f.app->ParseCommandLine(c.text);
        EXPECT_EQ(f.app->seen, c.params);
    }
}

TEST(AppCommandLineTest, ReadingSkipsTheQuotedProgramName)
{
    CmdFixture<ParamRecorder> f;
    // Each argv element stays one parameter even with a blank inside, and the program name, blank
    // and all, yields none.
    f.Run({"-demofile=my file.dmo", "-play"});
    EXPECT_EQ(f.app->seen, (Params{{"-demofile", "my file.dmo"}, {"-play", ""}}));
    EXPECT_TRUE(f.app->mCommandLineRead);

    CmdFixture<ParamRecorder> alone;
    // With only the program name nothing is handed on, yet the read still counts as done.
    alone.Run({});
    EXPECT_TRUE(alone.app->seen.empty());
    EXPECT_TRUE(alone.app->mCommandLineRead);
}

TEST(AppCommandLineTest, OptionsSetTheirFlags)
{
    {
        CmdFixture<> f;
        // The later of -record and -play wins, because each one clears the other.
        f.Run({"-record", "-play"});
        EXPECT_TRUE(f.app->mPlayingDemo);
        EXPECT_FALSE(f.app->mRecordingDemo);
    }
    {
        CmdFixture<> f;
        // -changedir only stores the folder here; Run does not call Init, so the process stays in
        // its folder.
        f.Run({"-play", "-record", "-screensaver", "-changedir=/srv/tess mere"});
        EXPECT_TRUE(f.app->mRecordingDemo);
        EXPECT_FALSE(f.app->mPlayingDemo);
        EXPECT_TRUE(f.app->IsScreenSaverMode());
        EXPECT_EQ(f.app->mWorkingFolder, "/srv/tess mere");
    }
    {
        CmdFixture<> f;
        // -crash raises a runtime_error rather than asking to exit.
        EXPECT_THROW(f.Run({"-crash"}), std::runtime_error);
    }
}

TEST(AppCommandLineTest, DemoFileNamesThatAreNotAbsoluteGoUnderTheDataFolder)
{
    struct Case {
        const char* value;
        // Values kept as given have a leading '/', a drive letter as in "c:run.dmo", or a
        // backslash as in "ab\run.dmo". All others, the empty value among them, are appended to
        // the data folder, so "" yields the folder itself.
        bool absolute;
    } cases[] = {
        {"my file.dmo", false}, {"sub/run.dmo", false}, {"/var/tmp/run.dmo", true},
        {"c:run.dmo", true},    {"ab\\run.dmo", true},  {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CmdFixture<> f;
        // Calls the handler directly, so only the name rule is tested here, not the splitting.
        f.app->HandleCommandLineParam("-demofile", c.value);
        EXPECT_EQ(f.app->mDemoFileName, c.absolute ? std::string(c.value) : f.dataFolder + c.value);
    }
}

TEST(AppCommandLineTest, AnUnknownOptionShowsAnErrorBoxAndExits)
{
    CmdFixture<> f;
    // Names are compared exactly.
    try {
        // "-PLAY" differs from "-play" only in case and is refused; "-play" before it has already
        // taken effect, and "-record" after it is never handled.
        f.Run({"-play", "-PLAY", "-record"});
        FAIL() << "no exit";
    } catch (const ExitRequested& exit) {
        // The exit arrives as an ExitRequested exception carrying the error status, rather than
        // ending the process.
        EXPECT_EQ(exit.code, Vorn::VornAppBase::kErrorExitStatus);
    }
    ASSERT_EQ(f.host->MessageBoxLog().size(), 1u);
    const Plat::MessageBoxRequest& box = f.host->MessageBoxLog()[0].request;
    EXPECT_EQ(box.text, u"Invalid command line parameter: -PLAY");
    EXPECT_EQ(box.caption, u"FATAL ERROR");
    EXPECT_EQ(box.type, Plat::MB_ICONERROR);
    EXPECT_TRUE(f.app->mPlayingDemo);
    EXPECT_FALSE(f.app->mRecordingDemo);  // nothing after the bad option

    CmdFixture<> texts;
    // Message and caption come from the string table: the text is the stored prefix followed by
    // the option as typed, "Unbekannte Option: " + "-zz".
    texts.app->SetString("INVALID_COMMANDLINE_PARAM", u"Unbekannte Option: ");
    texts.app->SetString("FATAL_ERROR", u"FEHLER");
    EXPECT_THROW(texts.Run({"-zz"}), ExitRequested);
    ASSERT_EQ(texts.host->MessageBoxLog().size(), 1u);
    EXPECT_EQ(texts.host->MessageBoxLog()[0].request.text, u"Unbekannte Option: -zz");
    EXPECT_EQ(texts.host->MessageBoxLog()[0].request.caption, u"FEHLER");
}

// ---------------------------------------------------------- numbered demos

TEST(AppCommandLineTest, RecordNumberedKeepsTheNewestAndTakesTheNextNumber)
{
    CmdFixture<> f;
    for (int n = 3; n <= 7; ++n)
        f.Demo(n);
    // There are five demos, 3 to 7, and a limit of five. The lowest, 3, is deleted to make room,
    // and the new name takes the highest number plus one, which is 8.
    f.Run({"-recnum=5"});
    EXPECT_FALSE(f.HasDemo(3));
    for (int n = 4; n <= 7; ++n)
        EXPECT_TRUE(f.HasDemo(n)) << n;
    EXPECT_EQ(f.app->mDemoFileName, f.dataFolder + "vornapp8.dmo");
    EXPECT_TRUE(f.app->mRecordingDemo);
    EXPECT_FALSE(f.app->mPlayingDemo);
}

TEST(AppCommandLineTest, RecordNumberedWithoutAValueKeepsFive)
{
    struct Case {
        int files;   // 1..files present
        bool firstDeleted;
    } cases[] = {{4, false}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        CmdFixture<> f;
        for (int n = 1; n <= c.files; ++n)
            f.Demo(n);
        // The final -recnum undoes the -play in the middle and turns recording on again. Its value
        // of -2 removes nothing more, since file 1 survives in the four-file case.
        f.Run({"-recnum", "-play", "-recnum=-2"});
        // Each -recnum scans again: the second sees the file the first
        // deleted gone, and counts on from the same highest number.
        EXPECT_EQ(f.app->mDemoFileName, f.dataFolder + "vornapp" + std::to_string(c.files + 1) + ".dmo");
        EXPECT_EQ(f.HasDemo(1), !c.firstDeleted);
        EXPECT_TRUE(f.app->mRecordingDemo);
    }
}

TEST(AppCommandLineTest, PlayNumberedCountsBackFromTheNewest)
{
    struct Case {
        const char* option;
        int number;
    } cases[] = {{"-playnum=2", 6}, {"-playnum=1", 7}, {"-playnum=5", 3}, {"-playnum=99999999999", 7 - 2147483646}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        CmdFixture<> f;
        for (int n = 3; n <= 7; ++n)
            f.Demo(n);
        f.Run({c.option});
        EXPECT_EQ(f.app->mDemoFileName, f.dataFolder + "vornapp" + std::to_string(c.number) + ".dmo");
        EXPECT_TRUE(f.app->mPlayingDemo);
        EXPECT_FALSE(f.app->mRecordingDemo);
        for (int n = 3; n <= 7; ++n)
            EXPECT_TRUE(f.HasDemo(n)) << n;  // playing deletes nothing
    }
}

// 1 is the newest demo: a count below it is out of range, and refused rather
// than read as the newest.
TEST(AppCommandLineTest, APlayCountBelowOneIsRefused)
{
    // Zero, a negative, a missing value and a word all get the same refusal, and play mode is
    // never switched on.
    for (const char* option : {"-playnum=0", "-playnum=-1", "-playnum", "-playnum=newest"}) {
        SCOPED_TRACE(option);
        CmdFixture<> f;
        for (int n = 3; n <= 7; ++n)
            f.Demo(n);
        try {
            f.Run({option});
            FAIL() << "no exit";
        } catch (const ExitRequested& exit) {
            EXPECT_EQ(exit.code, VornAppBase::kErrorExitStatus);
        }
        ASSERT_EQ(f.host->MessageBoxLog().size(), 1u);
        // Only the start of the message is fixed by the test.
        const std::string text = WideToNarrow(f.host->MessageBoxLog()[0].request.text);
        EXPECT_EQ(text.find("The option -playnum needs a number from 1 up"), 0u) << text;
        EXPECT_FALSE(f.app->mPlayingDemo);
    }
}

// A working folder that cannot be entered is named, and the run ends before
// anything is read from the wrong folder.
TEST(AppCommandLineTest, AWorkingFolderThatCannotBeEnteredIsNamed)
{
    class ChangingApp : public CmdApp {
    public:
        // Every change is refused, so each case reaches the error path; the message still tells a
        // missing path, a plain file and an empty value apart.
        bool ChangeDirHook(const std::string&) override { return false; }
    };
    struct Case {
        std::string value;
        std::string says;
    };
    VornTest::TempHome files;
    // A real file, for the case where the named path exists but is not a folder.
    WriteFile(files.Sub("plain"), "x");
    const Case cases[] = {
        {files.Sub("gone"), "The working folder " + files.Sub("gone") + " does not exist."},
        {files.Sub("plain"), "The working folder " + files.Sub("plain") + " is a file, not a folder."},
        {"", "The option -changedir names no folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CmdFixture<ChangingApp> f;
        const std::string option = "-changedir=" + c.value;
        const char* argv[] = {"tessmere", option.c_str()};
        Plat::SetCommandLine(2, argv);
        // Recorded before Init, so the test can show the process folder is unchanged after the
        // refusal.
        const std::string before = std::filesystem::current_path().string();
        try {
            f.app->Init();
            FAIL() << "no exit";
        } catch (const ExitRequested& exit) {
            EXPECT_EQ(exit.code, VornAppBase::kErrorExitStatus);
        }
        EXPECT_EQ(std::filesystem::current_path().string(), before);
        ASSERT_EQ(f.host->MessageBoxLog().size(), 1u);
        EXPECT_EQ(WideToNarrow(f.host->MessageBoxLog()[0].request.text), c.says);
    }
}

TEST(AppCommandLineTest, WithoutNumberedDemosRecordingStartsAtOne)
{
    CmdFixture<> f;
    // The data folder does not exist before the first numbered recording.
    ASSERT_FALSE(Plat::FileExists(f.dataFolder));
    // With no numbered demos the highest number is 0, so recording starts at 1 whatever the limit.
    f.Run({"-recnum=3"});
    EXPECT_EQ(f.app->mDemoFileName, f.dataFolder + "vornapp1.dmo");
    // The folder is there to record into.
    EXPECT_TRUE(Plat::IsFolder(f.dataFolder));

    CmdFixture<> play;
    // Playing counts back from the same 0: -playnum=3 names 0 - (3 - 1) = -2.
    play.Run({"-playnum=3"});
    EXPECT_EQ(play.app->mDemoFileName, play.dataFolder + "vornapp-2.dmo");
}

TEST(AppCommandLineTest, AnAbsoluteBaseNameKeepsNumberedDemosInItsOwnFolder)
{
    CmdFixture<> f;
    const std::string base = f.home.Sub("runs/demo");
    // An absolute base name takes the place of both the data folder and "vornapp" in numbered
    // names, giving base + N + ".dmo".
    f.app->mDemoBaseName = base;
    f.Run({"-recnum=3"});
    EXPECT_EQ(f.app->mDemoFileName, base + "1.dmo");
    // Recording creates the base name's folder; the data folder stays absent to the end.
    EXPECT_TRUE(Plat::IsFolder(f.home.Sub("runs")));
    WriteFile(base + "1.dmo", "d");
    WriteFile(base + "2.dmo", "d");
    // With files 1 and 2 under the base, counting back 2 from the highest gives file 1.
    f.Run({"-playnum=2"});
    EXPECT_EQ(f.app->mDemoFileName, base + "1.dmo");
    EXPECT_FALSE(Plat::FileExists(f.dataFolder));
}

TEST(AppCommandLineTest, OnlyNamesOfExactlyBaseNumberAndExtensionCount)
{
    CmdFixture<> f;
    for (const char* name : {"vornapp2.dmo", "vornapp12.dmo", "vornapp007.dmo", "vornapp95x.dmo", "vornapp.dmo",
                             "vornapp-3.dmo", "vornapp 90.dmo", "Vornapp40.dmo", "other99.dmo", "vornapp80.dmo.bak",
                             "vornapp1234567890.dmo"})
        WriteFile(f.dataFolder + name, "d");
    // A folder with a matching name is not counted, or the result would be 50.
    Plat::CreateFolders(f.dataFolder + "vornapp50.dmo");
    const std::string base = f.dataFolder + "vornapp";
    // The scan returns the highest number it counted, 12, and with a limit of 100 it deletes
    // nothing.
    EXPECT_EQ(f.app->NumberedDemoScan(base, 100, true), 12);
    EXPECT_TRUE(Plat::FileExists(base + "2.dmo"));
    // At the limit the lowest number goes, built from the folder and base.
    EXPECT_EQ(f.app->NumberedDemoScan(base, 2, true), 12);
    EXPECT_FALSE(Plat::FileExists(base + "2.dmo"));
    EXPECT_TRUE(Plat::FileExists(base + "007.dmo"));
    EXPECT_EQ(f.app->NumberedDemoScan(base, 1, true), 12);
    EXPECT_FALSE(Plat::FileExists(base + "12.dmo"));
    // Once nothing that counts is left, the result is 0; a folder that does not exist gives 0 as
    // well.
    EXPECT_EQ(f.app->NumberedDemoScan(base, 1, true), 0);
    EXPECT_EQ(f.app->NumberedDemoScan(f.dataFolder + "missing/vornapp", 1, true), 0);
}

TEST(AppCommandLineTest, NumberedDemosIgnoreTheCurrentFolder)
{
    CmdFixture<> f;
    WriteFile(f.home.Sub("cwd/vornapp9.dmo"), "d");
    f.Demo(2);
    InFolder in(f.home.Sub("cwd"));
    // Limit 1 with file 2 in the data folder deletes it and names file 3; the file numbered 9 in
    // the current folder plays no part.
    f.Run({"-recnum=1"});
    EXPECT_EQ(f.app->mDemoFileName, f.dataFolder + "vornapp3.dmo");
    EXPECT_TRUE(Plat::FileExists(f.home.Sub("cwd/vornapp9.dmo")));
    EXPECT_FALSE(f.HasDemo(2));
}

TEST(AppCommandLineTest, InitReadsTheCommandLineWithTheDataFolderSet)
{
    CmdFixture<> f;
    // This is the folder Init itself picks under the user data folder, not the fixture's folder.
    const std::string folder = Plat::UserDataFolder() + "Orlavent/Tessmere/";
    WriteFile(folder + "vornapp4.dmo", "d");
    // The empty -demofile value points at the data folder itself, and the second -recnum=2 sets a
    // numbered name again. File 4 is still there for both scans, so both name file 5.
    const char* argv[] = {"tessmere", "-recnum=2", "-demofile=", "-recnum=2"};
    Plat::SetCommandLine(4, argv);
    f.app->Init();
    EXPECT_TRUE(f.app->mCommandLineRead);
    EXPECT_EQ(f.app->mDemoFileName, folder + "vornapp5.dmo");
    EXPECT_TRUE(f.app->mRecordingDemo);
}

// ---------------------------------------------------------- single instance

// Runs the first instance's loop machinery by hand until the condition
// holds: timers fire on the fake clock, the socket is read on the timer.
template <class Fixture, class Cond>
bool PumpUntil(Fixture& f, Cond cond)
{
    // Runs at most 200 rounds of 20 ms of fake time; the short real sleep lets the other side's
    // data arrive before the next try.
    for (int i = 0; i < 200 && !cond(); ++i) {
        f.clock.AdvanceMs(20);
        f.host->PumpMessages();
        if (!cond())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A false result means the condition never held within the rounds allowed.
    return cond();
}

TEST(AppCommandLineTest, ALaterInstanceRestoresTheMinimisedFirstAndExits)
{
    CmdFixture<> first;
    first.app->Init();
    ASSERT_NE(first.app->mInstance, nullptr);
    // Init took the instance, so this app is the first.
    ASSERT_TRUE(first.app->mInstance->Held());
    const Plat::WindowId main = first.app->mMainWindow;
    first.host->ShowWindow(main, Plat::SW_SHOWNORMAL);
    // Minimising also takes activation away from the main window, which the next check confirms.
    first.host->Inject(Plat::ScriptedInput::Of(Plat::ScriptedInput::Kind::Minimise));
    first.host->PumpMessages();
    ASSERT_TRUE(first.host->IsMinimised(main));
    ASSERT_NE(first.host->GetActiveWindow(), main);

    // The second application: same product, same user, its own host.
    Plat::FakeClock clock2;
    Plat::HeadlessHost host2(clock2);
    CmdApp second;
    // The second app has its own host and clock but the same product name, so it meets the first
    // app's claim.
    second.SetHost(&host2);
    second.mProductName = "Tessmere";
    try {
        // A later instance asks the first to come forward and then exits with status 0, again by
        // exception.
        second.AcquireSingleInstance();
        FAIL() << "the later instance went on";
    } catch (const ExitRequested& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    // The later instance ends up with a nonzero notice id.
    EXPECT_NE(second.mNotifyMessage, 0u);

    // The first app only sees the notice when its timers fire, hence the pumping.
    EXPECT_TRUE(PumpUntil(first, [&] { return !first.host->IsMinimised(main); }));
    EXPECT_EQ(first.host->GetActiveWindow(), main);
}

TEST(AppCommandLineTest, OnlyAPlainNoticeBringsTheFirstForward)
{
    CmdFixture<> first;
    first.app->Init();
    const Plat::WindowId main = first.app->mMainWindow;
    first.host->ShowWindow(main, Plat::SW_SHOWNORMAL);
    first.host->Inject(Plat::ScriptedInput::Of(Plat::ScriptedInput::Kind::Minimise));
    first.host->PumpMessages();

    Plat::Instance later;
    ASSERT_FALSE(later.TryAcquire("Tessmere"));
    // A notice with a nonzero first value is ignored.
    ASSERT_TRUE(later.NotifyFirst(7, 0));
    // A condition that is always false runs all 200 rounds, and the window is still minimised
    // afterwards.
    PumpUntil(first, [] { return false; });
    EXPECT_TRUE(first.host->IsMinimised(main));

    // Only the (0, 0) notice restores the window.
    ASSERT_TRUE(later.NotifyFirst(0, 0));
    EXPECT_TRUE(PumpUntil(first, [&] { return !first.host->IsMinimised(main); }));
}

TEST(AppCommandLineTest, AScreenSaverOrAnUnguardedRunGoesOnBesideTheFirst)
{
    CmdFixture<> first;
    first.app->Init();
    for (bool screenSaver : {true, false}) {
        SCOPED_TRACE(screenSaver);
        Plat::FakeClock clock2;
        Plat::HeadlessHost host2(clock2);
        CmdApp second;
        second.SetHost(&host2);
        second.mProductName = "Tessmere";
        // A screen saver goes on even while guarded, and a run with mSingleInstance off goes on as
        // well; neither one holds the instance.
        second.mScreenSaverMode = screenSaver;
        second.mSingleInstance = screenSaver;
        EXPECT_NO_THROW(second.AcquireSingleInstance());
        EXPECT_FALSE(second.mInstance->Held());
    }
}

TEST(AppCommandLineTest, TheInstanceIsFreeOnceTheApplicationIsGone)
{
    {
        CmdFixture<> f;
        f.app->Init();
        Plat::Instance other;
        EXPECT_FALSE(other.TryAcquire("Tessmere"));
        // Destroying the application releases the name, so another claim now succeeds.
        f.app.reset();
        EXPECT_TRUE(other.TryAcquire("Tessmere"));
    }
}

}  // namespace
